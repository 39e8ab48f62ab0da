/*
 * One process-wide atomic flag links the signal handler, which sets it, to ordinary code, which
 * polls and clears it. Clearing the flag does not reinstall a handler that has already fired.
 */
#include "platform/stop_signals.h"

#include <signal.h>

#include <atomic>

namespace qv::platform {
namespace {

// Lock-free, so the handler may set it.
std::atomic<bool> g_stop_signal{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void NoteStopSignal(int /*signal*/) { g_stop_signal.store(true, std::memory_order_relaxed); }

}  // namespace

void InstallStopSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = NoteStopSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESETHAND restores the default action once the handler has run; SA_RESTART lets restartable
  // system calls resume instead of failing with EINTR.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool StopSignalReceived() { return g_stop_signal.load(std::memory_order_relaxed); }

void ClearStopSignal() { g_stop_signal.store(false, std::memory_order_relaxed); }

}  // namespace qv::platform
