#include "engine/startup.h"

#include <cstdio>
#include <ctime>

#include "base/sjis.h"
#include "base/text_encoding.h"
#include "cg/cg_record.h"
#include "cg/text/font_list.h"
#include "cg/text/glyph_drawing.h"
#include "cg/gpu/emote_players.h"
#include "cg/gpu/gpu_renderer.h"
#include "core/engine.h"
#include "core/error_output.h"
#include "core/message_box.h"
#include "core/messages.h"
#include "core/object_roots.h"
#include "core/pack_file.h"
#include "core/pack_index.h"
#include "engine/frame_loop.h"
#include "engine/layers.h"
#include "media/media_state.h"
#include "media/movie/movie_playback.h"
#include "media/sound/sound_thread.h"
#include "media/sound/sound_tree.h"
#include "platform/frame_dump.h"
#include "script/compiler_bridge.h"
#include "script/interpreter.h"
#include "script/pause.h"
#include "script/project_config.h"
#include "script/project_tables.h"
#include "script/script_files.h"
#include "script/script_state.h"
#include "script/task_context.h"
#include "shell/input_poll.h"
#include "shell/menus/menu_items.h"
#include "shell/screen_modes.h"
#include "shell/shell_state.h"
#include "shell/window_creation.h"
#include "shell/window_records.h"

namespace qv {
namespace {

constexpr char kSystemTaskName[] = "SYSTEM";

// The switches of the first argument, compared without regard to case.
// Both end the start-up: "/qvcfg" starts the settings program, "/info"
// shows the notices of the outside libraries. False when neither was given.
bool HandleCommandLineSwitch(Engine& engine) {
  const std::string& first = engine.core.command_line.texts[1];
  if (SjisEqualsIgnoreCase(first, "/qvcfg")) {
    // The settings program lies in the program folder, the current folder.
    engine.platform.processes->Launch(BuiltinText("\"エンジン設定.exe\" /qvcfg"));
    return true;
  }
  if (SjisEqualsIgnoreCase(first, "/info")) {
    engine.core.errors.dialog_title = std::string(kLicenseDialogTitle);
    ShowError(engine, kLibraryNoticesMessage, StopRun::kYes);
    return true;
  }
  return false;
}

// A running copy of the game keeps its window; the window back end brings
// it to the front once it exists. Headless there is nothing to show.
void ActivateRunningInstance(Engine& /*engine*/) {}

// Takes the lock of the folder's instance name, so that from here on one
// copy runs per folder. False when another copy holds it.
bool TakeFolderLock(Engine& engine) {
  StartupState& startup = engine.run.startup;
  startup.folder_lock = engine.platform.locks->TryAcquire(engine.core.paths.folder_instance_name);
  if (!startup.folder_lock) {
    ActivateRunningInstance(engine);
    ReleaseInstanceMutexes(engine);
    return false;
  }
  startup.instance_lock.reset();
  return true;
}

// Without the script compiler a development-mode start can only show the
// library notices. When the game's folder cannot be listed or one of its
// packs was skipped as damaged, that is the real trouble: it is named
// instead (a pack too short for its header cannot be read, another magic is
// a damaged pack). True after such a message. The standard error names the
// folder and what was looked for there.
bool ReportGameMissingItsData(Engine& engine) {
  const platform::FileSystem& files = *engine.platform.files;
  if (files.Exists(kCompilerProgram)) return false;
  const std::string& folder = engine.core.paths.host_program_folder;
  if (!files.ListDirectory(".")) {
    WriteErrorLine(engine, "the game folder " + folder + " cannot be read");
    ShowErrorF(engine, kFileUnreadableMessage, StopRun::kYes, engine.core.paths.program_folder);
    return true;
  }
  const std::vector<std::string>& skipped = engine.core.files.packs.skipped_packs;
  if (skipped.empty()) {
    const std::string compiler = "the script compiler system/ZERuz/ZERuz.exe";
    if (files.Exists(kProjectConfigFile)) {
      WriteErrorLine(engine, "no " + compiler + " in " + folder + " for the game's uncompiled tables");
    } else {
      WriteErrorLine(engine, "no game data in " + folder + ": looked for the project table qvbin/qvcfg.qbn, " +
                                 "pack files (*.qpf, also in pac/), a game appended to the executable and " +
                                 compiler);
    }
    return false;
  }
  const std::string& pack = skipped.front();
  const bool too_short = files.FileSize(pack).value_or(0) < kPackHeaderBytes;
  ShowErrorF(engine, too_short ? kFileUnreadableMessage : kPackVersionMessage, StopRun::kYes, pack);
  return true;
}

// The E-mote gate: the system counts as new enough, so the binding always
// runs. Once bound, the GPU renderer is on and full screen keeps the
// display mode.
void BindEmote(Engine& engine, const companion::LibraryLoader& loader) {
  BindEmoteDll(engine, loader);
  if (engine.cg->renderer.emote.enabled == 0) return;
  engine.render.mode.gpu_drawing.store(1);
  engine.shell->screen.same_aspect_mode = 0;
}

// The main window's screen geometry in windowed mode: the client at the
// game size, the monitor at the desktop, and the output with its
// presentation buffer. A screensaver's game is the size of the desktop.
// False when the output cannot be made (reported; the run ends).
bool SetUpOutput(Engine& engine) {
  ScreenGeometry& screen = engine.shell->screen;
  WindowRecord& main_window = engine.windows.windows[0];
  const SystemFacts& system = engine.core.system;
  if (engine.core.files.packs.appended.screensaver) {
    main_window.width = system.desktop_width;
    main_window.height = system.desktop_height;
  }
  screen.client = {main_window.width, main_window.height};
  screen.monitor = {0, 0, system.desktop_width, system.desktop_height};
  screen.monitor_size = {system.desktop_width, system.desktop_height};
  screen.scaling_mode = engine.core.settings.scaling_mode;
  screen.same_aspect_mode = engine.core.settings.same_aspect_mode ? 1 : 0;
  const OutputSize size = OutputSizeFor(main_window.width, main_window.height, system.desktop_width,
                                        system.desktop_height);
  return ReallocatePresentationBuffer(engine, size.width, size.height);
}

}  // namespace

void DumpMainWindowFrame(Engine& engine) {
  const std::string& path = engine.platform.dump_frame_path;
  if (path.empty() || engine.run.startup.frame_dumped) return;
  engine.run.startup.frame_dumped = true;
  std::string error;
  if (!platform::DumpWindowFrame(*engine.platform.windows, 0, path, &error)) {
    std::fprintf(stderr, "qvengine: QV_DUMP_FRAME: %s\n", error.c_str());
  }
}

OutputSize OutputSizeFor(int32_t game_width, int32_t game_height, int32_t desktop_width, int32_t desktop_height) {
  if (game_width > desktop_width || game_height > desktop_height) return {desktop_width / 2, desktop_height / 2};
  return {game_width, game_height};
}

void InitEngineTables(Engine& engine) {
  if (engine.run.startup.tables_built) return;
  engine.run.startup.tables_built = true;
  SeedRandom(engine, engine.platform.clock->Milliseconds());
  engine.core.random.crand.Seed(static_cast<uint32_t>(std::time(nullptr)));
  // The evaluator's tables are fixed in the program; the operator table
  // starts with variables allowed.
  InitExprOpTable(engine, true);
  InitBlendTables(engine.render);
  // The per-command switches and the text style come with the script
  // runtime's state (AttachScriptState).
  EnumerateFonts(engine);
}

bool AttachFirstTaskContexts(Engine& engine) {
  ObjectNode* root = engine.core.objects.task.root();
  ObjectNode* group = FindObjectByPath(root, "", FindMode::kGroup);
  ObjectNode* system = FindObjectByPath(root, kSystemTaskName, FindMode::kLeaf);
  if (AttachTaskContext(engine, group) == nullptr) return false;
  TaskContext* context = AttachTaskContext(engine, system);
  if (context == nullptr) return false;
  context->system_task = true;
  return true;
}

// The menu tree's first group is an item captioned with its own name,
// which scripts ask about and change as any other.
bool AttachFirstMenuItem(Engine& engine) {
  ObjectNode* group = FindObjectByPath(engine.core.objects.menu.root(), kFirstMenuGroup, FindMode::kGroup);
  return AttachMenuItem(engine, group, kFirstMenuGroup) != nullptr;
}

bool CreateFirstObjects(Engine& engine) {
  return CreateRootObjects(engine) && AttachLayerRootRecords(engine) && AttachFirstTaskContexts(engine) &&
         AttachSoundRootObjects(engine) && AttachFirstMenuItem(engine);
}

bool StartSoundDevice(Engine& engine) {
  uint8_t& mode = engine.script->project.config.sound_mode;
  if (mode == 0) return true;
  if (InitDirectSound(engine) == 1) {
    mode = 1;
    return true;
  }
  // Sound required: the game does not start without it.
  const bool required = mode == 2;
  mode = 0;
  return !required;
}

int PointSystemTaskAtStart(Engine& engine, const LabelRecord& start) {
  ObjectNode* system = FindObjectByPath(engine.core.objects.task.root(), kSystemTaskName, FindMode::kLeaf);
  TaskContext* context = TaskContextOf(system);
  if (context == nullptr) return -1;
  // Depths a task cannot hold are damage in the label table.
  if (start.if_depth >= kMaxStackDepth || start.loop_depth >= kMaxStackDepth) {
    return ReportDamagedProjectFile(engine, kLabelTableFile);
  }
  switch (LoadScriptFileWithResult(engine, start.script_file)) {
    case ScriptLoadResult::kLoaded: break;
    case ScriptLoadResult::kMissing:
      // Without its first script the game cannot start.
      ShowErrorF(engine, kFileMissingMessage, StopRun::kYes, ScriptFilePath(start.script_file));
      return 1;
    case ScriptLoadResult::kDamaged: return 1;
  }
  // The file is loaded: entering it cannot fail.
  if (!EnterScriptFile(engine, *context, start.script_file, static_cast<int32_t>(start.instruction))) return 1;
  context->if_depth = static_cast<int8_t>(start.if_depth);
  context->loop_depth = static_cast<int8_t>(start.loop_depth);
  return 0;
}

int InitEngine(Engine& engine, const StartupOptions& options) {
  CoreState& core = engine.core;
  InstallEngineLayers(engine);
  InstallScriptPositionQuery(engine);

  // The command line for the script, and the key of its script files.
  CopyCommandLine(core.command_line, options.arguments);
  engine.script->files.key = options.script_key;

  // Settings and the save folder.
  LoadEngineSettings(engine);
  LoadSaveFolderSetting(engine);

  // Pixel primitives for this processor, as the settings allow.
  InitPixelPrimitives(engine.render, DetectCpuFeatures(), core.settings.allow_sse, core.settings.allow_sse2);

  // The system; systems older than the engine supports are refused.
  ProbeSystem(engine);
  if (IsUnsupportedOsCode(core.system.os_code)) {
    ShowMessageText(engine, BuiltinText("エラー"), BuiltinText("Windows95/NT3.5/NT4 では起動できません。"));
    return -1;
  }

  // Switches that start something else instead of the game.
  if (HandleCommandLineSwitch(engine)) {
    engine.run.startup.ended_by_switch = true;
    return -1;
  }

  // Companion libraries.
  BindCompanionLibraries(engine, options.library_loader);

  // Pack files. Saves are compressed in the snappy format, so the engine
  // cannot run without it.
  if (BuildPackIndex(engine) != 0) return -1;
  if (!core.companions.snappy_loaded) return -1;

  // One copy per folder, unless the game is inside the executable.
  if (!core.files.search.appended_game && !TakeFolderLock(engine)) return -1;

  // Which game: release mode plays the program folder's; development mode
  // takes the freshly compiled files from the script compiler.
  if (core.files.search.release_mode) {
    core.paths.project_folder = core.paths.program_folder;
  } else if (ReportGameMissingItsData(engine) || RunCompilerBridge(engine, InitEngineTables) != 0) {
    return -1;
  }

  // Fixed tables (unless the compiler hand-over built them).
  InitEngineTables(engine);
  // Temporary files of saves that a crash or a kill cut off (the save
  // folder is final now that the project folder is).
  engine.platform.files->RemoveLeftoverTemporaries(core.paths.save_folder);

  // Whether the script may write into the project folder.
  TestFolderWritable(engine);

  // Window records, then the project configuration: game size, title,
  // thread mode.
  if (CreateWindowRecords(engine) != 0 || LoadProjectConfig(engine) != 0) return -1;

  // Output size: an output the engine cannot draw ends the run
  // here rather than leaving it running without a window.
  if (!SetUpOutput(engine)) return -1;

  // The main window, hidden until its first frame.
  if (CreateMainWindow(engine) != 0) return -1;

  // Timer resolution.
  InitTimerResolution(engine);

  // The four object trees and the first tasks.
  if (!CreateFirstObjects(engine)) return -1;

  // The sound device when the game has sound; system variable 4 reads
  // whether it runs.
  if (!StartSoundDevice(engine)) return -1;

  // Input and clocks: the joysticks the system offers are counted (touch
  // arrives with its subsystem); the pacer's time stamp starts at 0; the
  // script reads the local time of the start.
  InitJoysticks(engine);
  engine.frame.clock.time_stamp = 0;
  engine.script->start_time = engine.platform.clock->Now();

  // E-mote, and with it the GPU renderer. The system is always reported
  // as new enough; the libraries do not exist on Linux, so only a loader
  // that a test hands in binds them.
  BindEmote(engine, options.library_loader);
  // The WebP library; without it WebP files are refused as they load.
  BindWebpDll(engine, options.library_loader);
  // The video library is loaded while a movie is open, from the same place.
  engine.media->theora.loader = options.library_loader;

  // The project tables and the "SYSTEM" task at "SYSTEM_START".
  if (LoadProjectData(engine, PointSystemTaskAtStart) != 0) {
    RequestClose(engine);
    return 1;
  }

  // The GPU renderer, when E-mote turned it on; made before the game
  // thread starts, whose frames would otherwise race its creation.
  if (!StartGpuRenderer(engine)) return -1;

  // Threads: the workers, the sound thread (with "ROOT" when the game
  // has sound), then (in game-thread mode) the game thread.
  const int workers = core.system.worker_count;
  engine.worker_pool.Start(workers, ProcessorsForWorkers(workers));
  if (StartSound(engine) != 0) return -1;
  StartGameThread(engine);

  // The script timers start now. The save-slot tables arrive with the
  // save commands.
  StartScriptTimers(engine);

  return 0;
}

void RequestClose(Engine& engine) {
  engine.run.flags.quit.store(true);
  engine.windows.windows[0].close_mode = 2;
  engine.platform.messages->Post(platform::WindowMessage{platform::MessageKind::kClose, 0, 0,
                                                         platform::kCloseFromEngine});
}

void ShutdownEngine(Engine& engine) {
  RunFlags& flags = engine.run.flags;
  // The sound thread and the game thread end after the close request;
  // wait for them before anything they use goes away.
  StopSoundThread(engine);
  if (engine.frame.game_thread.joinable()) {
    for (;;) {
      {
        std::lock_guard lock(engine.process_lock);
        if (flags.game_thread_state.load() == kGameThreadEnded) break;
      }
      // The game thread's last frame may wait for a window call (a paint,
      // the black fill) that only this thread can serve.
      if (engine.platform.main_thread) engine.platform.main_thread->Serve();
      engine.platform.clock->Sleep(1);
    }
    engine.frame.game_thread.join();
  }
  DumpMainWindowFrame(engine);
  flags.quit.store(true);
  engine.worker_pool.Shutdown();
  // The desktop gets its own display mode back.
  if (engine.shell != nullptr && engine.shell->screen.fullscreen != 0 && SwitchToWindowed(engine) == 0) {
    engine.shell->screen.fullscreen = 0;
    engine.shell->screen.scaled = 0;
  }
  // The E-mote players and the GPU renderer's device, then the sound.
  if (engine.cg != nullptr) StopGpuRenderer(engine);
  // The movie's sound buffer goes before the device.
  ReleaseMovies(engine);
  ReleaseDirectSound(engine);
  // Save buffers are released by their subsystem as it arrives; the Flash
  // host holds nothing to release.
  RestoreTimerResolution(engine);
  ReleaseGlyphSlots(engine);
}

void ReleaseInstanceMutexes(Engine& engine) {
  StartupState& startup = engine.run.startup;
  startup.startup_lock.reset();
  startup.instance_lock.reset();
  startup.folder_lock.reset();
}

}  // namespace qv
