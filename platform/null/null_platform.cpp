#include "platform/null/null_platform.h"

#include "base/sjis.h"
#include "base/text_encoding.h"
#include "platform/null/null_audio.h"
#include "platform/null/null_edit_controls.h"
#include "platform/null/null_input.h"
#include "platform/null/null_menus.h"
#include "platform/null/null_monitors.h"
#include "platform/null/null_screensaver_preview.h"
#include "platform/null/null_windows.h"
#include "platform/posix/child_process.h"
#include "platform/posix/desktop_associations.h"
#include "platform/recorded_processes.h"
#include "platform/threaded_windows.h"

namespace qv::platform {

namespace {

class NullDisplay final : public Display {
 public:
  NullDisplay(Rect primary, std::shared_ptr<const NullDevices> devices)
      : primary_(primary), devices_(std::move(devices)) {}
  DesktopInfo Desktop() override { return DesktopInfo{primary_.width, primary_.height, 32, 60}; }
  std::optional<ScreenPoint> CursorOnDesktop() override {
    if (!devices_) return std::nullopt;
    return devices_->Pointer();
  }

 private:
  Rect primary_;
  std::shared_ptr<const NullDevices> devices_;
};

class NullDialogs final : public Dialogs {
 public:
  NullDialogs(std::shared_ptr<Transcript> transcript, std::shared_ptr<AnswerQueue> answers)
      : transcript_(std::move(transcript)), answers_(std::move(answers)) {}

  DialogAnswer ShowMessageBox(const MessageBoxRequest& request) override {
    DialogAnswer answer = DefaultAnswer(request.buttons, request.default_button);
    if (std::optional<DialogAnswer> scripted = ScriptedBoxAnswer(NextAnswer())) {
      // An answer that is not one of the box's buttons closes it by its default.
      if (BoxHasAnswer(request.buttons, *scripted)) answer = *scripted;
    }
    const std::string title =
        request.title ? Cp932ToUtf8Lossy(*request.title) : std::string(kDefaultBoxTitleUtf8);
    transcript_->Record("box", {{"title", title},
                                {"text", Cp932ToUtf8Lossy(request.text)},
                                {"answer", std::string(AnswerName(answer))}});
    return answer;
  }

  ErrorDialogResult ShowErrorDialog(const ErrorDialogRequest& request) override {
    // The dialog takes its turn in the answer list, but headless there is
    // no editor to open: it is always closed.
    NextAnswer();
    transcript_->Record("error", {{"title", Cp932ToUtf8Lossy(request.title)},
                                  {"text", Cp932ToUtf8Lossy(request.text)},
                                  {"answer", "ok"}});
    return ErrorDialogResult::kClose;
  }

  // Recorded answers: "cancel", or "text:" and the text entered, as the
  // answer list writes them.
  std::optional<std::string> AskText(const TextInputRequest& request) override {
    std::optional<ScriptedAnswer> scripted = NextAnswer();
    std::optional<std::string> entered = std::string(request.initial_text);
    if (scripted && scripted->kind == ScriptedAnswer::Kind::kCancel) {
      entered.reset();
    } else if (scripted && scripted->kind == ScriptedAnswer::Kind::kText) {
      // A text with no CP932 form cannot be typed into the engine: the
      // dialog is closed by its default button instead.
      if (std::optional<std::string> cp932 = Utf8ToCp932(scripted->text)) entered = std::move(cp932);
    }
    // The edit line takes no more than its limit, never half a character.
    if (entered && request.limit > 0) entered->resize(SjisCutLength(*entered, request.limit));
    transcript_->Record("text", {{"title", Cp932ToUtf8Lossy(request.title)},
                                 {"prompt", Cp932ToUtf8Lossy(request.prompt)},
                                 {"answer", entered ? "text:" + Cp932ToUtf8Lossy(*entered) : "cancel"}});
    return entered;
  }

  // The text-entry dialog: "text:" replaces the text, "cancel" cancels; by
  // its default button it keeps the initial text.
  std::optional<std::string> EditText(const TextEntryRequest& request) override {
    std::optional<std::string> entered = AnsweredText(request.initial_text, request.limit);
    transcript_->Record("edit", {{"text", Cp932ToUtf8Lossy(request.initial_text)}, {"answer", AnswerText(entered)}});
    return entered;
  }

  // The save prompt's default button saves under the proposed name; with
  // no name it cannot close but by cancelling.
  std::optional<std::string> AskSaveFile(const SaveFileRequest& request) override {
    std::optional<std::string> chosen = AnsweredText(request.proposed_name, 0);
    if (chosen && chosen->empty()) chosen.reset();
    transcript_->Record("save", {{"title", Cp932ToUtf8Lossy(request.title)},
                                 {"filter", Cp932ToUtf8Lossy(request.filter_name)},
                                 {"name", Cp932ToUtf8Lossy(request.proposed_name)},
                                 {"answer", AnswerText(chosen)}});
    return chosen;
  }

  // The folder chooser's OK takes the folder it opened on.
  std::optional<std::string> ChooseFolder(const FolderRequest& request) override {
    std::optional<std::string> chosen = AnsweredText(request.start_folder, 0);
    if (chosen && chosen->empty()) chosen.reset();
    transcript_->Record("folder", {{"title", Cp932ToUtf8Lossy(request.title)},
                                   {"folder", Cp932ToUtf8Lossy(request.start_folder)},
                                   {"answer", AnswerText(chosen)}});
    return chosen;
  }

 private:
  // The next answer applied to a text dialog: "cancel", "text:" (cut on a
  // character boundary at `limit` bytes when there is one), or the default.
  std::optional<std::string> AnsweredText(std::string_view initial, size_t limit) {
    std::optional<ScriptedAnswer> scripted = NextAnswer();
    std::optional<std::string> entered = std::string(initial);
    if (scripted && scripted->kind == ScriptedAnswer::Kind::kCancel) return std::nullopt;
    if (scripted && scripted->kind == ScriptedAnswer::Kind::kText) {
      if (std::optional<std::string> cp932 = Utf8ToCp932(scripted->text)) entered = std::move(cp932);
    }
    if (limit > 0) entered->resize(SjisCutLength(*entered, limit));
    return entered;
  }

  static std::string AnswerText(const std::optional<std::string>& entered) {
    return entered ? "text:" + Cp932ToUtf8Lossy(*entered) : "cancel";
  }

  std::optional<ScriptedAnswer> NextAnswer() { return answers_ ? answers_->Next() : std::nullopt; }

  static std::optional<DialogAnswer> ScriptedBoxAnswer(const std::optional<ScriptedAnswer>& scripted) {
    if (!scripted) return std::nullopt;
    switch (scripted->kind) {
      case ScriptedAnswer::Kind::kOk: return DialogAnswer::kOk;
      case ScriptedAnswer::Kind::kYes: return DialogAnswer::kYes;
      case ScriptedAnswer::Kind::kNo: return DialogAnswer::kNo;
      case ScriptedAnswer::Kind::kCancel: return DialogAnswer::kCancel;
      case ScriptedAnswer::Kind::kText:
      case ScriptedAnswer::Kind::kItem:
      case ScriptedAnswer::Kind::kUnknown: return std::nullopt;
    }
    return std::nullopt;
  }

  std::shared_ptr<Transcript> transcript_;
  std::shared_ptr<AnswerQueue> answers_;
};

// Programs the engine launches are recorded (RecordProcessRequests) and not
// started: a headless run opens nothing on the desktop. A watched program
// really runs, because the engine waits for what it does.
class NullProcesses final : public Processes {
 public:
  explicit NullProcesses(std::optional<std::string> text_editor) : text_editor_(std::move(text_editor)) {}

  bool Launch(std::string_view /*command_line*/) override { return true; }

  bool LaunchProgram(std::span<const std::string> argv) override { return !argv.empty() && !argv[0].empty(); }

  std::unique_ptr<WatchedProcess> StartWatched(std::span<const std::string> argv) override {
    return StartChildProcess(argv);
  }

  std::optional<std::string> TextEditorFor(std::string_view /*host_file*/) override { return text_editor_; }

  bool OpenWithDesktop(std::string_view target) override { return !target.empty(); }

  // Without a desktop only a program is its own opener; the answers of
  // the host's desktop would make headless runs differ between machines.
  std::optional<std::string> AssociatedProgram(std::string_view host_file) override {
    const std::string path(host_file);
    return IsHostProgram(path) ? std::optional<std::string>(path) : std::nullopt;
  }

 private:
  std::optional<std::string> text_editor_;
};

}  // namespace

std::unique_ptr<Display> CreateNullDisplay(Rect primary_monitor, std::shared_ptr<const NullDevices> devices) {
  return std::make_unique<NullDisplay>(primary_monitor, std::move(devices));
}

std::unique_ptr<Dialogs> CreateNullDialogs(std::shared_ptr<Transcript> transcript,
                                           std::shared_ptr<AnswerQueue> answers) {
  if (!transcript) transcript = std::make_shared<Transcript>();
  return std::make_unique<NullDialogs>(std::move(transcript), std::move(answers));
}

std::unique_ptr<Processes> CreateNullProcesses(std::shared_ptr<Transcript> transcript,
                                               std::optional<std::string> text_editor) {
  return RecordProcessRequests(std::move(transcript), std::make_unique<NullProcesses>(std::move(text_editor)));
}

std::unique_ptr<Platform> CreateNullPlatform(const PlatformOptions& options, NullWindows** windows_out,
                                             std::string* error) {
  std::vector<ScriptedEvent> events;
  if (!options.events_path.empty()) {
    std::optional<std::vector<ScriptedEvent>> read = ReadScriptedEvents(options.events_path, error);
    if (!read) return nullptr;
    events = std::move(*read);
  }
  std::unique_ptr<Platform> platform = CreateCommonServices(options);
  platform->backend = Backend::kNull;
  // Monitors (QV_MONITORS): CreatePlatform refused a bad list already;
  // the default desktop stands in for one given directly.
  std::vector<Rect> monitors = ParseMonitorList(options.monitors, nullptr).value_or(std::vector<Rect>{});
  if (monitors.empty()) monitors = *ParseMonitorList("", nullptr);
  // The user's pointer starts in the middle of the primary monitor.
  auto devices = std::make_shared<NullDevices>();
  const Rect& primary = monitors.front();
  devices->MovePointer(ScreenPoint{primary.x + primary.width / 2, primary.y + primary.height / 2});
  platform->display = CreateNullDisplay(primary, devices);
  platform->input = CreateNullInput(devices);
  // Dialogs, boxes and popup menus take their answers from one list, in the
  // order they appear.
  auto answers = std::make_shared<AnswerQueue>(options.answers);
  platform->dialogs = CreateNullDialogs(platform->transcript, answers);
  platform->processes = CreateNullProcesses(platform->transcript);
  auto windows = std::make_unique<NullWindows>(*platform->messages, NullWorkArea(monitors.front()));
  windows->SetScriptedEvents(std::move(events));
  windows->AttachDevices(devices);
  auto menus = std::make_unique<NullMenus>(platform->transcript, answers);
  NullMenus& host_menus = *menus;
  windows->SetMenuChoiceObserver([&host_menus](int64_t id) { host_menus.RecordMenuBarChoice(id); });
  if (windows_out != nullptr) *windows_out = windows.get();
  NullWindows& host_windows = *windows;
  platform->windows = CreateMainThreadWindows(std::move(windows), platform->main_thread);
  // Monitors place the host windows directly: both run on the main thread.
  platform->monitors =
      CreateMainThreadMonitors(CreateNullMonitors(std::move(monitors), host_windows), platform->main_thread);
  platform->menus = CreateMainThreadMenus(std::move(menus), platform->main_thread);
  platform->cursor = CreateMainThreadCursor(std::make_unique<NullCursor>(&host_windows), platform->main_thread);
  platform->clipboard = CreateMemoryClipboard(platform->transcript);
  auto edit_controls = std::make_shared<NullEditControls>(*platform->messages, platform->transcript);
  edit_controls->AttachClipboard(platform->clipboard.get());
  host_windows.AttachEditControls(edit_controls);
  platform->edit_controls = CreateMainThreadEditControls(std::move(edit_controls), platform->main_thread);
  platform->audio = std::make_unique<NullAudioDevice>(*platform->clock, options.dump_audio_path);
  platform->preview = CreateNullScreensaverPreview(ParseForeignWindow(options.preview_window), platform->transcript,
                                                   options.dump_frame_path);
  return platform;
}

}  // namespace qv::platform
