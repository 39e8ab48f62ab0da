// The parts of the window procedure that its handler files share: the
// host's default answer to a message the engine passes on, and the
// handlers of the sizing family and of the system commands.
#pragma once

#include "platform/messages.h"

namespace qv {

struct Engine;
struct WindowRecord;

// What the host does with a message the engine does not keep for itself
// (DefWindowProc): a system command is carried out (the window minimised,
// maximised, restored or closed), a dragged frame takes its rectangle, an
// erase paints the client black. Everything else needs nothing from the
// engine's side.
void PassOn(Engine& engine, const platform::WindowMessage& message);

// The non-client width and height the window's current style adds.
platform::FrameSize GetFrameSize(Engine& engine, int window);

// The sizing family (window_sizing.cpp).
void OnSizeMessage(Engine& engine, const platform::WindowMessage& message);
void OnSizingMessage(Engine& engine, const platform::WindowMessage& message);
void OnGetMinMaxInfoMessage(Engine& engine, const platform::WindowMessage& message);
void OnWindowPosChangedMessage(Engine& engine, const platform::WindowMessage& message);
void OnMoveMessage(Engine& engine, const platform::WindowMessage& message);

// The system commands, the close box and the window's end
// (window_system_commands.cpp).
void OnSysCommandMessage(Engine& engine, const platform::WindowMessage& message);
void OnCloseMessage(Engine& engine, const platform::WindowMessage& message);

}  // namespace qv
