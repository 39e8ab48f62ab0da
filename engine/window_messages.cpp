#include "engine/window_messages.h"

#include "core/engine.h"
#include "render/presentation.h"

namespace qv {
namespace {

using platform::MessageKind;
using platform::WindowMessage;

// The main window closes and takes the run with it; the close question of
// the user's close comes with the window procedure.
void OnClose(Engine& engine, const WindowMessage& message) {
  if (message.window != 0) return;
  engine.run.flags.quit.store(true);
  engine.platform.messages->Post(WindowMessage{MessageKind::kQuit, 0, 0, 0});
}

// The frame's input step turns this into the inactive pause.
void OnActivate(Engine& engine, const WindowMessage& message) {
  engine.windows.windows[static_cast<size_t>(message.window)].active = message.wparam != 0 ? 1 : 0;
}

void OnPaint(Engine& engine, const WindowMessage& message) { RepaintWindow(engine, message.window); }

}  // namespace

void InstallWindowMessageHandlers(WindowMessageTable& table) {
  table.fill(nullptr);
  table[static_cast<size_t>(MessageKind::kClose)] = OnClose;
  table[static_cast<size_t>(MessageKind::kActivate)] = OnActivate;
  table[static_cast<size_t>(MessageKind::kPaint)] = OnPaint;
  // Menu commands reach the script once the menus exist; window geometry
  // (move, size, show state) comes with the window procedure. The quit
  // message never gets here: the drain takes it.
}

}  // namespace qv
