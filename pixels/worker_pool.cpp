#include "pixels/worker_pool.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>

namespace qv {
namespace {

// A waiter spins for about 10 to 40 microseconds, long enough to catch the
// answer of a thread that is awake, short enough not to burn a processor
// between frames, and then sleeps.
constexpr int kSpinsBeforeSleep = 512;
// When the workers and the producer outnumber the processors the process
// may use, a spinning waiter would hold up the very thread it waits for
// until its time slice ran out: after this many spins it offers its
// processor instead. Only then: on a machine busy with other programs an
// offer hands the processor away for a whole time slice (milliseconds).
constexpr int kSpinsBeforeOffer = 64;

int AllowedProcessorCount() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
  return std::max(CPU_COUNT(&allowed), 1);
}

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

void PreferProcessor(std::thread& thread, int processor) {
  if (processor < 0 || processor >= CPU_SETSIZE) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(processor, &set);
  // A refusal (processor offline or outside this process's set) only costs
  // the preference.
  (void)pthread_setaffinity_np(thread.native_handle(), sizeof set, &set);
}

}  // namespace

void WorkerEvent::Set() {
  // Either the waiter sees the signal before it sleeps, or this sees it
  // asleep (both orders are sequentially consistent) and wakes it under
  // the lock, which it holds from its last check until it sleeps.
  signalled_.store(true);
  if (!sleeping_.load()) return;
  { std::lock_guard lock(mutex_); }
  wake_.notify_one();
}

void WorkerEvent::Wait(bool offer_processor) {
  for (int spin = 0; spin < kSpinsBeforeSleep; ++spin) {
    if (signalled_.load(std::memory_order_relaxed) && signalled_.exchange(false, std::memory_order_acquire)) return;
    if (offer_processor && spin >= kSpinsBeforeOffer) {
      std::this_thread::yield();
    } else {
      CpuRelax();
    }
  }
  std::unique_lock lock(mutex_);
  sleeping_.store(true);
  wake_.wait(lock, [this] { return signalled_.exchange(false); });
  sleeping_.store(false, std::memory_order_relaxed);
}

RowBand WorkerRowBand(int32_t first, int32_t rows, int worker, int workers) {
  // 64-bit products: i * rows may pass 2^31 for tall jobs.
  auto edge = [&](int i) { return first + static_cast<int32_t>(int64_t{i} * rows / workers); };
  return {edge(worker), edge(worker + 1)};
}

std::vector<int> ProcessorsForWorkers(int count) {
  std::vector<int> processors;
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return processors;
  for (int cpu = 0; cpu < CPU_SETSIZE && static_cast<int>(processors.size()) < count; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) processors.push_back(cpu);
  }
  return processors;
}

int WorkerPool::Start(int worker_count, std::span<const int> preferred_processors) {
  std::lock_guard producer(producer_mutex_);
  if (quit_.load()) return 0;
  if (worker_count_ > 0) return worker_count_;
  const int wanted = std::clamp(worker_count, 1, kMaxWorkers);
  oversubscribed_.store(wanted + 1 > AllowedProcessorCount(), std::memory_order_relaxed);
  for (int i = 0; i < wanted; ++i) {
    Worker& worker = workers_[i];
    worker.job.worker_index = i;
    try {
      worker.thread = std::thread([this, &worker] { WorkerThreadProc(worker); });
    } catch (const std::system_error&) {
      break;  // run with the workers that did start
    }
    if (static_cast<size_t>(i) < preferred_processors.size()) PreferProcessor(worker.thread, preferred_processors[i]);
    worker_count_ = i + 1;
  }
  return worker_count_;
}

bool WorkerPool::RegisterJobRoutine(WorkerJobCode code, WorkerJobRoutine routine) {
  std::lock_guard producer(producer_mutex_);
  return SetWorkerJobRoutine(routines_, code, routine);
}

void WorkerPool::Run(const WorkerJob& job) const {
  RunWorkerJob(routines_, job);  // a code without routine does nothing
}

void WorkerPool::FinishBand() {
  if (bands_left_.fetch_sub(1, std::memory_order_acq_rel) == 1) job_done_.Set();
}

void WorkerPool::WorkerThreadProc(Worker& worker) {
  for (;;) {
    waiting_flag_.store(1);
    worker.go.Wait(oversubscribed_.load(std::memory_order_relaxed));
    waiting_flag_.store(0);
    if (quit_.load(std::memory_order_acquire)) {
      // Woken by the stop, or by a job that the stop cut short: the latter
      // still counts this band as over.
      worker.ran_job = false;
      FinishBand();
      return;
    }
    Run(worker.job);
    worker.ran_job = true;
    FinishBand();
  }
}

bool WorkerPool::Post(const WorkerJob& job, int32_t first_row, int32_t rows, int worker_limit) {
  // Checked before the lock too: a stop may be waiting behind a job under
  // way, and a producer arriving then must not queue behind it.
  if (quit_.load(std::memory_order_acquire)) return false;
  std::lock_guard producer(producer_mutex_);
  if (quit_.load(std::memory_order_acquire)) return false;
  if (worker_count_ == 0) {
    WorkerJob whole = job;
    whole.worker_index = 0;
    whole.first_row = first_row;
    whole.end_row = first_row + rows;
    Run(whole);
    return true;
  }
  const int used = std::clamp(worker_limit, 1, worker_count_);
  // Counted before any worker wakes: the last band to end, whichever it
  // is, wakes this producer once, and its count orders every worker's
  // rows before the return.
  bands_left_.store(used, std::memory_order_relaxed);
  for (int i = 0; i < used; ++i) {
    Worker& worker = workers_[i];
    worker.job = job;
    worker.job.worker_index = i;
    const RowBand band = WorkerRowBand(first_row, rows, i, used);
    worker.job.first_row = band.first;
    worker.job.end_row = band.end;
    worker.go.Set();
  }
  job_done_.Wait(oversubscribed_.load(std::memory_order_relaxed));
  bool all_ran = true;
  for (int i = 0; i < used; ++i) all_ran = all_ran && workers_[i].ran_job;
  return all_ran;
}

void WorkerPool::Shutdown() {
  // Raised before the lock: a job under way is cut short at the workers it
  // has not woken yet, and producers queued behind the lock return at once.
  quit_.store(true, std::memory_order_release);
  std::lock_guard producer(producer_mutex_);
  for (int i = 0; i < worker_count_; ++i) workers_[i].go.Set();
  for (int i = 0; i < worker_count_; ++i) {
    if (workers_[i].thread.joinable()) workers_[i].thread.join();
  }
}

}  // namespace qv
