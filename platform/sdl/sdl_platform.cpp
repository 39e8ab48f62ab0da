#include "platform/sdl/sdl_platform.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "base/sjis.h"
#include "base/text_encoding.h"
#include "platform/posix/posix_processes.h"
#include "platform/recorded_processes.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/sdl/sdl_clipboard.h"
#include "platform/sdl/sdl_edit_controls.h"
#include "platform/sdl/sdl_dialog_window.h"
#include "platform/sdl/sdl_input.h"
#include "platform/sdl/x11_preview.h"
#include "platform/sdl/x11_window.h"
#include "platform/threaded_windows.h"
#include "platform/ui/dialog_layouts.h"
#include "platform/ui/ui_font.h"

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

// A folder's entries as a chooser lists them: ".." and the sub-folders
// (with "/"), then the files matching `suffix` (none when empty), each
// group sorted.
std::vector<std::string> ChooserEntries(const std::string& folder, std::string_view suffix, bool files) {
  std::vector<std::string> folders, names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::error_code kind_error;
    if (entry.is_directory(kind_error)) {
      folders.push_back(name + "/");
    } else if (files && name.size() >= suffix.size() &&
               SjisEqualsIgnoreCase(std::string_view(name).substr(name.size() - suffix.size()), suffix)) {
      names.push_back(name);
    }
  }
  std::sort(folders.begin(), folders.end());
  std::sort(names.begin(), names.end());
  std::vector<std::string> entries;
  if (folder != "/") entries.push_back("../");
  entries.insert(entries.end(), folders.begin(), folders.end());
  entries.insert(entries.end(), names.begin(), names.end());
  return entries;
}

std::string ParentFolder(const std::string& folder) {
  const std::filesystem::path parent = std::filesystem::path(folder).parent_path();
  return parent.empty() ? std::string("/") : parent.string();
}

// The host folder a chooser opens on: the engine path's folder when it
// names one, else the current folder.
std::string StartFolder(const FileSystem* files, std::string_view engine_path, bool path_is_folder) {
  std::error_code error;
  if (files != nullptr && !engine_path.empty()) {
    if (std::optional<std::string> host = files->ToHostPath(engine_path)) {
      std::filesystem::path path(*host);
      if (!path_is_folder) path = path.parent_path();
      if (!path.empty() && std::filesystem::is_directory(path, error)) {
        return std::filesystem::absolute(path, error).lexically_normal().string();
      }
    }
  }
  return std::filesystem::current_path(error).string();
}

// The engine form of a host path, cut on a character boundary to the
// engine's 520-byte path buffer; nullopt when it has no CP932 form.
std::optional<std::string> EnginePathFor(const FileSystem* files, const std::string& host) {
  std::optional<std::string> engine = files != nullptr ? files->EnginePathOf(host) : FileSystem::ToEnginePath(host);
  if (engine) engine->resize(SjisCutLength(*engine, 520));
  return engine;
}

class SdlDialogs final : public Dialogs {
 public:
  SdlDialogs(std::shared_ptr<MainThreadCalls> calls, Windows* sdl_windows, const FileSystem* files)
      : calls_(std::move(calls)), sdl_windows_(sdl_windows), files_(files) {}

  DialogAnswer ShowMessageBox(const MessageBoxRequest& request) override {
    const DialogAnswer fallback = DefaultAnswer(request.buttons, request.default_button);
    const std::optional<int> pressed = Run([&](UiFont& font) {
      const FormTextMetrics metrics{[&font](std::string_view text) { return font.Width(text); }, font.line_height()};
      return MessageBoxForm(request, metrics);
    });
    if (!pressed) {
      // No box could be shown: an answer that commits to nothing. Cancel
      // where the box has it, else No (a question such as "quit?" is not
      // answered yes), else its one button.
      if (BoxHasAnswer(request.buttons, DialogAnswer::kCancel)) return DialogAnswer::kCancel;
      if (BoxHasAnswer(request.buttons, DialogAnswer::kNo)) return DialogAnswer::kNo;
      return fallback;
    }
    return static_cast<DialogAnswer>(*pressed);
  }

  ErrorDialogResult ShowErrorDialog(const ErrorDialogRequest& request) override {
    const std::optional<int> pressed = Run([&](UiFont&) { return ErrorDialogForm(request); });
    return pressed == kErrorEditorId ? ErrorDialogResult::kOpenEditor : ErrorDialogResult::kClose;
  }

  std::optional<std::string> AskText(const TextInputRequest& request) override {
    std::optional<std::string> entered;
    const std::optional<int> pressed = Run([&](UiFont&) { return TextInputForm(request); }, {},
                                           [&](const DialogForm& form) { entered = EditedText(form); });
    // Only OK closes the input dialog; without a window it is as cancelled.
    return pressed ? entered : std::nullopt;
  }

  std::optional<std::string> EditText(const TextEntryRequest& request) override {
    std::optional<std::string> entered;
    const std::optional<int> pressed = Run([&](UiFont&) { return TextEntryForm(request); }, {},
                                           [&](const DialogForm& form) { entered = EditedText(form); });
    if (pressed != static_cast<int>(DialogAnswer::kOk)) return std::nullopt;
    return entered;
  }

  std::optional<std::string> AskSaveFile(const SaveFileRequest& request) override {
    std::string folder = StartFolder(files_, request.proposed_name, false);
    const std::string suffix = Cp932ToUtf8Lossy(request.pattern).substr(std::min<size_t>(1, request.pattern.size()));
    std::optional<std::string> chosen;
    // The proposed name without its folder.
    std::string_view name = request.proposed_name;
    if (const size_t slash = FindLastSjisChar(name, '\\'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    SaveFileRequest shown = request;
    shown.proposed_name = name;
    const FormHandler handler = [&](DialogForm& form, const FormOutcome& outcome) {
      DialogForm& f = form;
      std::string typed = f.controls[static_cast<size_t>(EditControlOf(f))].text;
      if (outcome.closed && outcome.id == static_cast<int>(DialogAnswer::kCancel)) return true;
      if (ChooserStep(f, outcome, folder, &typed)) {
        f = SaveFileForm(shown, folder, ChooserEntries(folder, suffix, true));
        FormControl& line = f.controls[static_cast<size_t>(EditControlOf(f))];
        line.text = typed;
        line.caret = typed.size();
        return false;
      }
      if (typed.empty()) return false;  // nothing to save under yet
      std::filesystem::path path(Cp932ToUtf8Lossy(typed));
      if (path.is_relative()) path = std::filesystem::path(folder) / path;
      chosen = EnginePathFor(files_, path.lexically_normal().string());
      return true;
    };
    Run([&](UiFont&) { return SaveFileForm(shown, folder, ChooserEntries(folder, suffix, true)); }, handler);
    return chosen;
  }

  std::optional<std::string> ChooseFolder(const FolderRequest& request) override {
    std::string folder = StartFolder(files_, request.start_folder, true);
    std::optional<std::string> chosen;
    const FormHandler handler = [&](DialogForm& form, const FormOutcome& outcome) {
      if (outcome.closed && outcome.id == static_cast<int>(DialogAnswer::kCancel)) return true;
      if (ChooserStep(form, outcome, folder, nullptr)) {
        form = FolderForm(request, folder, ChooserEntries(folder, "", false));
        return false;
      }
      chosen = EnginePathFor(files_, folder);
      return true;
    };
    Run([&](UiFont&) { return FolderForm(request, folder, ChooserEntries(folder, "", false)); }, handler);
    return chosen;
  }

 private:
  // Runs the form made by `make` on the main thread, owned by the main
  // window: the id of the button that closed it, or nullopt when no
  // dialog could be shown. `read` sees the form as it closed.
  std::optional<int> Run(const std::function<DialogForm(UiFont&)>& make, const FormHandler& handler = {},
                         const std::function<void(const DialogForm&)>& read = {}) {
    return calls_->Ask(
        [&]() -> std::optional<int> {
          // Under a video driver nobody can see (dummy, offscreen) a box
          // would wait for ever: it is not shown, as a box that cannot be.
          if (!SdlVideoDriverShowsWindows()) {
            std::fprintf(stderr, "a dialog cannot be shown: the video driver has no display\n");
            return std::nullopt;
          }
          UiFont* font = SdlDialogFont();
          if (font == nullptr) return std::nullopt;
          DialogForm form = make(*font);
          SDL_Window* owner = sdl_windows_ != nullptr ? SdlWindowHandle(*sdl_windows_, 0) : nullptr;
          const FormOutcome outcome = RunSdlForm(form, owner, *font, handler);
          // The box is gone: the main window has the keyboard again.
          if (sdl_windows_ != nullptr) EndSdlModalLoop(*sdl_windows_, 0);
          if (!outcome.closed) return std::nullopt;
          if (read) read(form);
          return outcome.id;
        },
        std::optional<int>());
  }

  // The folder buttons and list rows of a chooser: true when they moved
  // the chooser to another folder (or a file row filled in the name).
  static bool ChooserStep(const DialogForm& form, const FormOutcome& outcome, std::string& folder, std::string* name) {
    if (outcome.closed && outcome.id == kFolderUpId) {
      folder = ParentFolder(folder);
      return true;
    }
    if (!outcome.list_chosen) return false;
    const FormControl& list = form.controls[static_cast<size_t>(ListControlOf(form))];
    const std::string& row = list.items[static_cast<size_t>(list.selected)];
    if (row == "../") {
      folder = ParentFolder(folder);
    } else if (!row.empty() && row.back() == '/') {
      folder = (std::filesystem::path(folder) / row.substr(0, row.size() - 1)).string();
    } else if (name != nullptr) {
      *name = Utf8ToCp932(row).value_or(*name);
    }
    return true;
  }

  static std::optional<std::string> EditedText(const DialogForm& form) {
    const int edit = EditControlOf(form);
    if (edit < 0) return std::nullopt;
    return form.controls[static_cast<size_t>(edit)].text;
  }

  std::shared_ptr<MainThreadCalls> calls_;
  Windows* sdl_windows_;     // may be null
  const FileSystem* files_;  // may be null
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

bool SdlVideoDriverShowsWindows() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
}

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

std::unique_ptr<Dialogs> CreateSdlDialogs(std::shared_ptr<MainThreadCalls> calls, Windows* sdl_windows,
                                          const FileSystem* files) {
  return std::make_unique<SdlDialogs>(std::move(calls), sdl_windows, files);
}

std::unique_ptr<Platform> CreateSdlPlatform(const PlatformOptions& options, std::string* error) {
  std::shared_ptr<void> session = StartSdlVideo(error);
  if (!session) return nullptr;
  std::unique_ptr<Platform> platform = CreateCommonServices(options);
  platform->host_session = std::move(session);
  platform->backend = Backend::kSdl;
  platform->processes = CreatePosixProcesses(*platform->files);
  if (!options.transcript_path.empty()) {
    platform->processes = RecordProcessRequests(platform->transcript, std::move(platform->processes));
  }
  auto input = std::make_shared<SdlInputDevices>(GameControllerMappingsPath());
  platform->input = CreateSdlInput(input, platform->main_thread);
  std::unique_ptr<Windows> windows = CreateSdlWindows(*platform->messages, std::move(input));
  Windows& host_windows = *windows;
  platform->dialogs = CreateSdlDialogs(platform->main_thread, &host_windows, platform->files.get());
  platform->display = CreateSdlDisplay(platform->main_thread, &host_windows);
  platform->windows = CreateMainThreadWindows(std::move(windows), platform->main_thread);
  platform->monitors = CreateMainThreadMonitors(CreateSdlMonitors(host_windows), platform->main_thread);
  platform->menus = CreateMainThreadMenus(CreateSdlMenus(host_windows), platform->main_thread);
  platform->cursor = CreateMainThreadCursor(CreateSdlCursor(host_windows), platform->main_thread);
  platform->clipboard = CreateMainThreadClipboard(CreateSdlClipboard(), platform->main_thread);
  auto edit_controls = std::make_shared<SdlEditControls>(*platform->messages, host_windows);
  edit_controls->AttachClipboard(platform->clipboard.get());
  SetSdlClientControls(host_windows, edit_controls);
  platform->edit_controls = CreateMainThreadEditControls(std::move(edit_controls), platform->main_thread);
  platform->audio = CreateSdlAudioDevice();
  platform->preview = CreateX11ScreensaverPreview();
  return platform;
}

}  // namespace qv::platform
