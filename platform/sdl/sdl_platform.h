// The SDL2 back end: real windows, presentation, desktop facts, message
// boxes and real processes. SDL is started once per platform and talked to
// on the main thread only; the services made here route other threads'
// calls through the platform's MainThreadCalls.
//
// What each service really does on Linux (docs/linux-services.md has the
// whole story):
//   Real
//   - windows: SDL windows, presented from the root layer; styles, order,
//     placement, minimise and maximise (reported after they happen), flash.
//   - input: keys as Windows virtual-key codes, mouse, up to 16 joysticks
//     and game controllers (also in the background).
//   - monitors and display: SDL's video displays; a mode other than the
//     desktop's is a real mode switch, the desktop's own a borderless
//     window over the monitor.
//   - menus, dialogs, message boxes, the edit control: the engine's own,
//     drawn with its fonts in SDL windows, with their own event loops.
//   - cursor (SDL's shapes and shapes from layers), clipboard (text, CP932
//     to and from UTF-8), audio (SDL's device at 44100 Hz, the engine's
//     own mix).
//   - processes: programs really start, detached, never through a shell;
//     documents and URLs go to xdg-open.
//   - clock, files, instance locks, shared memory: the common POSIX
//     services (lock files, private mapped files or POSIX shared memory).
//   Partial
//   - tray icon: only in an X11 tray of the XEmbed protocol; GNOME without
//     an extension, Wayland and the dummy and offscreen drivers have none,
//     and the icon is then silently absent. No hover tooltip window.
//   - window shapes: X11's shape extension only; refused on Wayland.
//   - window style: SDL keeps every framed window's maximise box and fixes
//     the tool window kind at creation (both answer kUnsupported).
//   - screensaver preview: a child made with Xlib, so X11 only (kNoWindow
//     elsewhere).
//   - under a driver nobody sees (dummy, offscreen): dialogs and popups
//     answer as closed, menu bars stay the engine's model.
//   Unsupported
//   - desktop composition cannot be switched off; the other applications'
//     windows are not saved and put back around a mode change (the window
//     manager owns them on X11, Wayland gives no access).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/display.h"
#include "platform/main_thread_calls.h"
#include "platform/messages.h"
#include "platform/menus.h"
#include "platform/monitors.h"
#include "platform/platform.h"
#include "platform/windows.h"

struct SDL_Window;
union SDL_Event;

namespace qv::platform {

class SdlInputDevices;

// The SDL bundle (CreatePlatform makes it for Backend::kSdl): SDL's windows,
// display and dialogs, the host's processes (programs really start) and
// POSIX shared memory. Process requests are also written to the transcript
// when it has a file (QV_TRANSCRIPT), so that real runs can be followed.
// nullptr with `error` set when SDL's video cannot start.
std::unique_ptr<Platform> CreateSdlPlatform(const PlatformOptions& options, std::string* error);

// Starts SDL's video on the calling thread (the main thread). The result
// keeps it running until released; nullptr with `error` set when no display
// can be opened.
std::shared_ptr<void> StartSdlVideo(std::string* error);

// The windows of the running SDL video, for the main thread only (wrap them
// with CreateMainThreadWindows). Their events go to `messages`, which must
// outlive them; the keyboard, mouse and joystick events go to `input`
// (none: they are dropped).
std::unique_ptr<Windows> CreateSdlWindows(MessageQueue& messages, std::shared_ptr<SdlInputDevices> input = nullptr);

// The SDL window behind engine window `window` of windows made by
// CreateSdlWindows (not wrapped); nullptr when it does not exist.
SDL_Window* SdlWindowHandle(Windows& sdl_windows, int window);

// The menu bar of engine window `window` of windows made by
// CreateSdlWindows (not wrapped): drawn above the client, which keeps its
// size (the window grows by the bar); null takes it away. A copy of `bar`
// is kept.
void SetSdlMenuBarOfWindow(Windows& sdl_windows, int window, const MenuTable* bar);
// How far below the SDL window's drawable top the engine's client starts
// (the height of its menu bar; 0 without one).
int SdlClientTop(Windows& sdl_windows, int window);
// A modal loop of the engine's own (a dialog, a box, a popup or a menu) has
// ended: `window` is raised and gets the keyboard back, and the keys held
// meanwhile count as released, since the loop took their releases.
void EndSdlModalLoop(Windows& sdl_windows, int window);

// What a hook made of an event of a window that is none of the engine's.
struct ForeignEventResult {
  bool taken = false;    // the event is the hook's
  bool tracked = false;  // a menu ran its own event loop
  uint32_t chosen = 0;   // the menu item chosen there, 0 for none
};
using SdlForeignEventHook = std::function<ForeignEventResult(const SDL_Event&)>;
// Events of windows that are none of the engine's (the full-screen menu
// strip) go to `hook` first; a chosen item reaches window 0 as its menu
// command. An empty hook takes nothing.
void SetSdlForeignEventHook(Windows& sdl_windows, SdlForeignEventHook hook);

// Messages from a source beside SDL's events (the tray icon's own X
// connection), taken at the start of every pump and posted as they come.
// An empty source gives none.
using SdlMessageSource = std::function<std::vector<WindowMessage>()>;
void SetSdlMessageSource(Windows& sdl_windows, SdlMessageSource source);

// Whether windows of the current video driver reach a person: not the
// dummy or offscreen drivers, which tests and headless runs use.
bool SdlVideoDriverShowsWindows();

// The monitors of the running SDL video, for the main thread only (wrap
// them with CreateMainThreadMonitors); `sdl_windows` (made by
// CreateSdlWindows, not wrapped) must outlive them.
std::unique_ptr<Monitors> CreateSdlMonitors(Windows& sdl_windows);

// The menus and cursor of the running SDL video, for the main thread only
// (wrap them with CreateMainThreadMenus and CreateMainThreadCursor).
// `sdl_windows` (not wrapped) must outlive them; popups are owned by its
// window 0.
std::unique_ptr<Menus> CreateSdlMenus(Windows& sdl_windows);
std::unique_ptr<Cursor> CreateSdlCursor(Windows& sdl_windows);

// The desktop of the running SDL video; the pointer is asked of the X server
// through the windows of `sdl_windows` (made by CreateSdlWindows, not
// wrapped, alive while the display is asked) when there is one.
std::unique_ptr<Display> CreateSdlDisplay(std::shared_ptr<MainThreadCalls> calls, Windows* sdl_windows = nullptr);
// Message boxes and the error dialog as SDL message boxes. SDL has no text
// input box: AskText answers as a cancelled dialog.
// The engine's dialogs drawn by the engine, owned by window 0 of
// `sdl_windows` (may be null); `files` (may be null) maps the choosers'
// paths.
std::unique_ptr<Dialogs> CreateSdlDialogs(std::shared_ptr<MainThreadCalls> calls, Windows* sdl_windows,
                                          const FileSystem* files);

}  // namespace qv::platform
