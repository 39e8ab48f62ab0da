#include "platform/main_thread_calls.h"

namespace qv::platform {

MainThreadCalls::MainThreadCalls() : main_thread_(std::this_thread::get_id()) {}

bool MainThreadCalls::Run(const std::function<void()>& call) {
  if (OnMainThread()) {
    call();
    return true;
  }
  Pending pending{&call};
  std::unique_lock lock(mutex_);
  if (stopped_) return false;
  queue_.push_back(&pending);
  finished_.wait(lock, [&] { return pending.finished; });
  return pending.ran;
}

size_t MainThreadCalls::Serve() {
  // Only what is queued now: a caller that queues again at once waits for
  // the next turn instead of holding the main thread here.
  std::unique_lock lock(mutex_);
  size_t count = queue_.size();
  size_t served = 0;
  while (served < count && !queue_.empty()) {
    Pending* pending = queue_.front();
    queue_.pop_front();
    lock.unlock();
    (*pending->call)();
    lock.lock();
    pending->ran = true;
    pending->finished = true;
    ++served;
    finished_.notify_all();
  }
  return served;
}

void MainThreadCalls::Stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  for (Pending* pending : queue_) pending->finished = true;
  queue_.clear();
  finished_.notify_all();
}

}  // namespace qv::platform
