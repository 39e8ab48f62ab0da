// Calls that must run on the main thread (the host's windows, dialogs and
// desktop queries), made from any thread.
//
// The rule: a call made on the main thread runs at once. A call made on
// another thread (the game thread) is queued and its caller blocks until the
// main thread runs it in Serve(), which the main loop reaches on every turn
// (Windows::PumpEvents) and inside every wait of its own. So that this can
// never deadlock:
//   - the main thread never blocks on another thread without serving: a wait
//     for the game thread is a loop of Serve() and a short sleep, or comes
//     after Stop();
//   - a served call only talks to the host; it never waits for an engine
//     thread or takes an engine lock.
// Stop() (shutdown) answers every waiting and later call from another thread
// as refused, so threads that are still calling come out at once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace qv::platform {

class MainThreadCalls {
 public:
  // The constructing thread is the main thread.
  MainThreadCalls();
  MainThreadCalls(const MainThreadCalls&) = delete;
  MainThreadCalls& operator=(const MainThreadCalls&) = delete;

  bool OnMainThread() const { return std::this_thread::get_id() == main_thread_; }

  // Runs `call` on the main thread and returns once it ran: true, or false
  // when it was refused (Stop) and did not run.
  bool Run(const std::function<void()>& call);

  // `call`'s result, or `refused` when it did not run.
  template <typename Result, typename Fn>
  Result Ask(Fn&& fn, Result refused) {
    Result result = refused;
    Run([&] { result = fn(); });
    return result;
  }

  // Main thread: runs the calls queued so far; returns how many ran.
  size_t Serve();

  // Refuses every waiting and later call from another thread.
  void Stop();

 private:
  struct Pending {
    const std::function<void()>* call;
    bool finished = false;
    bool ran = false;
  };

  const std::thread::id main_thread_;
  std::mutex mutex_;
  std::condition_variable finished_;
  std::deque<Pending*> queue_;
  bool stopped_ = false;
};

}  // namespace qv::platform
