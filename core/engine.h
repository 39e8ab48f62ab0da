// The engine context: every piece of the engine's process-wide state, grouped
// by subsystem, reached through one object. A test makes a fresh Engine for
// each run, so several engines can run one after another in one process.
//
// The context lives in the core, so it holds by value only the state of
// the core and of the layers below it. The groups of the layers above the
// core (script runtime, layer engine, shell) are declared here but defined
// by their own layers, which make them (AttachScriptState, AttachCgState,
// AttachShellState; the top layer makes them all at start-up). A layer
// reaches the groups of its own rung and those below it, never above.
#pragma once

#include <memory>
#include <mutex>

#include "base/random.h"
#include "core/command_line.h"
#include "core/companion_binding.h"
#include "core/debug_log.h"
#include "core/engine_settings.h"
#include "core/file_locator.h"
#include "core/frame_state.h"
#include "core/message_pump.h"
#include "core/messages.h"
#include "core/object_roots.h"
#include "core/program_paths.h"
#include "core/system_probe.h"
#include "core/window_state.h"
#include "core/run_state.h"
#include "platform/platform.h"
#include "pixels/render_state.h"
#include "pixels/worker_pool.h"

namespace qv {

struct CgState;
struct MediaState;
struct ScriptState;
struct ShellState;

// A group of the context that a layer above the core defines: the layer
// makes it and names how it is freed, so that the core never needs its
// definition.
template <typename State>
using UpperLayerState = std::unique_ptr<State, void (*)(State*)>;

// The random generators: MT19937 for scripts, the C run-time generator for
// the scatter effect.
struct EngineRandom {
  Mt19937 mt;
  CRand crand;
};

// The engine core: settings, paths, system facts, companions, the object
// trees, the numbered messages and the debug log.
struct CoreState {
  CommandLine command_line;
  ProgramPaths paths;
  EngineSettings settings;
  SaveFolderMode save_folder_mode = SaveFolderMode::kProgramFolder;
  SystemFacts system;
  EngineRandom random;
  CompanionEntries companions;
  ObjectTrees objects;
  ErrorState errors;
  DebugLogState debug_log;
  FileState files;
  // The window procedure, filled by the top layer.
  WindowMessageTable window_procedure{};
};

struct Engine {
  explicit Engine(platform::Platform& platform_services) : platform(platform_services) {}
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  platform::Platform& platform;
  // The run flags and what start-up keeps.
  RunState run;
  // The process-wide lock: shared records that several threads touch (the
  // thread states, the debug log, the sound tree, the dropped-file list).
  std::recursive_mutex process_lock;
  CoreState core;
  // The records of the four windows, which every layer reads; the shell
  // makes and changes them.
  WindowRecords windows;
  // The script runtime: variables, evaluator, command table and handlers,
  // script files, interpreter, pause, saves and the project tables.
  UpperLayerState<ScriptState> script{nullptr, nullptr};
  // The main window's screen geometry, the window requests, the input
  // state and the dropped files.
  UpperLayerState<ShellState> shell{nullptr, nullptr};
  FrameState frame;
  // Shared by the compositor, the resizing and the image decoders; started
  // at start-up, stopped at shutdown.
  WorkerPool worker_pool;
  // The pixel primitives and blend tables of the compositor.
  RenderState render;
  // The layer engine's process-wide state.
  UpperLayerState<CgState> cg{nullptr, nullptr};
  // Sound and video: the sound device, the request ring and the sound
  // thread. Last, so that it goes first: its thread walks the trees.
  UpperLayerState<MediaState> media{nullptr, nullptr};
};

// The script generator: SeedRandom seeds MT19937, RandomNext is its next
// 32-bit output.
inline void SeedRandom(Engine& engine, uint32_t seed) { engine.core.random.mt.Seed(seed); }
inline uint32_t RandomNext(Engine& engine) { return engine.core.random.mt.Next(); }

}  // namespace qv
