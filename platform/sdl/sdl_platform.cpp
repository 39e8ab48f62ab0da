#include "platform/sdl/sdl_platform.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/text_encoding.h"
#include "platform/posix/posix_processes.h"
#include "platform/recorded_processes.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_input.h"
#include "platform/sdl/x11_window.h"
#include "platform/threaded_windows.h"

namespace qv::platform {

namespace {

class SdlDisplay final : public Display {
 public:
  SdlDisplay(std::shared_ptr<MainThreadCalls> calls, Windows* sdl_windows)
      : calls_(std::move(calls)), sdl_windows_(sdl_windows) {}

  DesktopInfo Desktop() override {
    return calls_->Ask(
        [] {
          SDL_DisplayMode mode{};
          if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return DesktopInfo{};
          // A 32-bit desktop stores 24 bits of colour in 4 bytes; the engine
          // asks for the bits a pixel takes, as the original platform reports.
          const int bytes = SDL_BYTESPERPIXEL(mode.format);
          const int bits = bytes == 4 ? 32 : static_cast<int>(SDL_BITSPERPIXEL(mode.format));
          return DesktopInfo{mode.w, mode.h, bits, mode.refresh_rate};
        },
        DesktopInfo{});
  }

  std::optional<ScreenPoint> CursorOnDesktop() override {
    return calls_->Ask(
        [this] {
          // The X server knows where the pointer is; SDL's own answer may be
          // a move or more behind.
          for (int window = 0; sdl_windows_ != nullptr && window < kEngineWindowCount; ++window) {
            if (SDL_Window* handle = SdlWindowHandle(*sdl_windows_, window)) {
              if (std::optional<ScreenPoint> point = QueryX11Pointer(handle)) return point;
            }
          }
          ScreenPoint point;
          SDL_GetGlobalMouseState(&point.x, &point.y);
          return std::optional<ScreenPoint>(point);
        },
        std::optional<ScreenPoint>());
  }

 private:
  std::shared_ptr<MainThreadCalls> calls_;
  Windows* sdl_windows_;  // as CreateSdlWindows made them; may be null
};

// The labels the Japanese system gives its box buttons.
const char* ButtonLabel(DialogAnswer answer) {
  switch (answer) {
    case DialogAnswer::kOk: return "OK";
    case DialogAnswer::kCancel: return "キャンセル";
    case DialogAnswer::kRetry: return "再試行(R)";
    case DialogAnswer::kYes: return "はい(Y)";
    case DialogAnswer::kNo: return "いいえ(N)";
  }
  return "OK";
}

Uint32 IconFlags(MessageBoxIcon icon) {
  switch (icon) {
    case MessageBoxIcon::kError: return SDL_MESSAGEBOX_ERROR;
    case MessageBoxIcon::kWarning: return SDL_MESSAGEBOX_WARNING;
    case MessageBoxIcon::kNone:
    case MessageBoxIcon::kInformation:
    case MessageBoxIcon::kQuestion: return SDL_MESSAGEBOX_INFORMATION;
  }
  return SDL_MESSAGEBOX_INFORMATION;
}

// Shows a box and returns the id of the button pressed, or -1 when it was
// closed otherwise or could not be shown.
int RunMessageBox(Uint32 flags, const std::string& title, const std::string& text,
                  const std::vector<SDL_MessageBoxButtonData>& buttons) {
  SDL_MessageBoxData data{};
  data.flags = flags | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
  data.title = title.c_str();
  data.message = text.c_str();
  data.numbuttons = static_cast<int>(buttons.size());
  data.buttons = buttons.data();
  int pressed = -1;
  if (SDL_ShowMessageBox(&data, &pressed) != 0) {
    // Without the X server's core fonts SDL cannot draw its box.
    std::fprintf(stderr, "qvengine: a message box could not be shown: %s\n", SDL_GetError());
    return -1;
  }
  return pressed;
}

class SdlDialogs final : public Dialogs {
 public:
  explicit SdlDialogs(std::shared_ptr<MainThreadCalls> calls) : calls_(std::move(calls)) {}

  DialogAnswer ShowMessageBox(const MessageBoxRequest& request) override {
    const DialogAnswer fallback = DefaultAnswer(request.buttons, request.default_button);
    const std::string title =
        request.title ? Cp932ToUtf8Lossy(*request.title) : std::string(kDefaultBoxTitleUtf8);
    const std::string text = Cp932ToUtf8Lossy(request.text);
    std::vector<SDL_MessageBoxButtonData> buttons;
    for (DialogAnswer answer : {DialogAnswer::kOk, DialogAnswer::kYes, DialogAnswer::kNo, DialogAnswer::kRetry,
                                DialogAnswer::kCancel}) {
      if (!BoxHasAnswer(request.buttons, answer)) continue;
      Uint32 flags = 0;
      if (answer == fallback) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
      if (answer == DialogAnswer::kCancel) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
      buttons.push_back(SDL_MessageBoxButtonData{flags, static_cast<int>(answer), ButtonLabel(answer)});
    }
    const int pressed = calls_->Ask([&] { return RunMessageBox(IconFlags(request.icon), title, text, buttons); }, -1);
    if (pressed < 0) {
      // Closed by the box's own close box, or no box could be shown: an
      // answer that commits to nothing. Cancel where the box has it, else
      // No (a question such as "quit?" is not answered yes by dismissing
      // it), else its one button.
      if (BoxHasAnswer(request.buttons, DialogAnswer::kCancel)) return DialogAnswer::kCancel;
      if (BoxHasAnswer(request.buttons, DialogAnswer::kNo)) return DialogAnswer::kNo;
      return fallback;
    }
    return static_cast<DialogAnswer>(pressed);
  }

  ErrorDialogResult ShowErrorDialog(const ErrorDialogRequest& request) override {
    const std::string title = Cp932ToUtf8Lossy(request.title);
    const std::string text = Cp932ToUtf8Lossy(request.text);
    constexpr int kClose = 0;
    constexpr int kEditor = 1;
    // A message box cannot grey a button out: a disabled editor button is
    // left out.
    std::vector<SDL_MessageBoxButtonData> buttons;
    if (request.editor_button == EditorButton::kEnabled) {
      buttons.push_back(SDL_MessageBoxButtonData{0, kEditor, "エディタで開く"});
    }
    buttons.push_back(SDL_MessageBoxButtonData{
        SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kClose, "閉じる"});
    const int pressed = calls_->Ask([&] { return RunMessageBox(SDL_MESSAGEBOX_ERROR, title, text, buttons); }, -1);
    return pressed == kEditor ? ErrorDialogResult::kOpenEditor : ErrorDialogResult::kClose;
  }

  std::optional<std::string> AskText(const TextInputRequest& /*request*/) override { return std::nullopt; }

 private:
  std::shared_ptr<MainThreadCalls> calls_;
};

// A game may ship SDL's game controller mappings for pads SDL does not
// know: gamecontrollerdb.txt in the program folder (QV_GAME_DIR, else the
// executable's folder).
std::string GameControllerMappingsPath() {
  std::string folder;
  if (const char* game_folder = std::getenv("QV_GAME_DIR"); game_folder != nullptr && *game_folder != '\0') {
    folder = game_folder;
  } else {
    folder = HostExecutablePath();
    folder.erase(std::min(folder.size(), folder.rfind('/') + 1));
  }
  if (folder.empty()) return {};
  if (folder.back() != '/') folder += '/';
  return folder + "gamecontrollerdb.txt";
}

}  // namespace

std::shared_ptr<void> StartSdlVideo(std::string* error) {
  // Ctrl+C in a terminal ends the program as usual; SDL would turn it into
  // a quit event that nothing reads.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Only a display the user can see: SDL would otherwise settle for its
  // offscreen driver. X11 first, where window shapes work. SDL_VIDEODRIVER,
  // when set, still decides.
  std::string drivers;
  if (const char* x11 = std::getenv("DISPLAY"); x11 != nullptr && *x11 != '\0') drivers = "x11";
  if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland != nullptr && *wayland != '\0') {
    drivers += drivers.empty() ? "wayland" : ",wayland";
  }
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (drivers.empty() && (asked == nullptr || *asked == '\0')) {
    if (error != nullptr) *error = "SDL video cannot start: no display (DISPLAY and WAYLAND_DISPLAY are not set)";
    return nullptr;
  }
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  // An X server now and then refuses a connection that follows closely on
  // another one's end: a few tries before giving up.
  int status = -1;
  for (int attempt = 0; attempt < 5 && status != 0; ++attempt) {
    if (attempt > 0) SDL_Delay(20);
    status = SDL_InitSubSystem(SDL_INIT_VIDEO);
  }
  if (status != 0) {
    if (error != nullptr) *error = std::string("SDL video cannot start: ") + SDL_GetError();
    return nullptr;
  }
  // On X11 the window surface is the X server's own image: exactly the
  // client's pixels, with no renderer in between that could scale them.
  if (const char* driver = SDL_GetCurrentVideoDriver(); driver != nullptr && std::strcmp(driver, "x11") == 0) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
  struct VideoSession {
    ~VideoSession() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
  };
  return std::make_shared<VideoSession>();
}

std::unique_ptr<Display> CreateSdlDisplay(std::shared_ptr<MainThreadCalls> calls, Windows* sdl_windows) {
  return std::make_unique<SdlDisplay>(std::move(calls), sdl_windows);
}

std::unique_ptr<Dialogs> CreateSdlDialogs(std::shared_ptr<MainThreadCalls> calls) {
  return std::make_unique<SdlDialogs>(std::move(calls));
}

std::unique_ptr<Platform> CreateSdlPlatform(const PlatformOptions& options, std::string* error) {
  std::shared_ptr<void> session = StartSdlVideo(error);
  if (!session) return nullptr;
  std::unique_ptr<Platform> platform = CreateCommonServices(options);
  platform->host_session = std::move(session);
  platform->backend = Backend::kSdl;
  platform->dialogs = CreateSdlDialogs(platform->main_thread);
  platform->processes = CreatePosixProcesses(*platform->files);
  if (!options.transcript_path.empty()) {
    platform->processes = RecordProcessRequests(platform->transcript, std::move(platform->processes));
  }
  auto input = std::make_shared<SdlInputDevices>(GameControllerMappingsPath());
  platform->input = CreateSdlInput(input, platform->main_thread);
  std::unique_ptr<Windows> windows = CreateSdlWindows(*platform->messages, std::move(input));
  Windows& host_windows = *windows;
  platform->display = CreateSdlDisplay(platform->main_thread, &host_windows);
  platform->windows = CreateMainThreadWindows(std::move(windows), platform->main_thread);
  platform->monitors = CreateMainThreadMonitors(CreateSdlMonitors(host_windows), platform->main_thread);
  platform->menus = CreateMainThreadMenus(CreateSdlMenus(), platform->main_thread);
  platform->cursor = CreateMainThreadCursor(CreateSdlCursor(host_windows), platform->main_thread);
  platform->audio = CreateSdlAudioDevice();
  return platform;
}

}  // namespace qv::platform
