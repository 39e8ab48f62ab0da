// The worker pool: up to four threads that share row-parallel pixel work.
// A producer hands the pool one job; every worker runs it over its own band
// of rows, and Post returns when all bands are done, so to the producer a
// pooled job is an ordinary blocking call. Each worker runs the routine that
// the pool's table holds for the job's code: the pixel layer's own from the
// start, and those that the subsystems above it register.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "pixels/worker_job.h"

namespace qv {

constexpr int kMaxWorkers = 4;

// An auto-reset event: Set wakes the one waiter, whose Wait consumes the
// signal. A short spin before sleeping keeps the per-job handshake cheap,
// and a Set that finds its waiter still spinning takes no lock.
class WorkerEvent {
 public:
  explicit WorkerEvent(bool initially_set = false) : signalled_(initially_set) {}
  WorkerEvent(const WorkerEvent&) = delete;
  WorkerEvent& operator=(const WorkerEvent&) = delete;

  void Set();
  // `offer_processor`: the waiter's own threads outnumber the processors,
  // so a long spin gives way to them.
  void Wait(bool offer_processor = false);

 private:
  std::atomic<bool> signalled_;
  std::atomic<bool> sleeping_{false};  // the waiter is (about to be) asleep
  std::mutex mutex_;
  std::condition_variable wake_;
};

// Worker `worker` of `workers` gets rows first + floor(i * rows / workers)
// up to first + floor((i + 1) * rows / workers); the last band ends exactly
// at the last row and a band may be empty.
struct RowBand {
  int32_t first;
  int32_t end;
};
RowBand WorkerRowBand(int32_t first, int32_t rows, int worker, int workers);

// The processors this process may run on, lowest first, at most `count`:
// worker i is offered the i-th of them.
std::vector<int> ProcessorsForWorkers(int count);

class WorkerPool {
 public:
  WorkerPool() = default;
  ~WorkerPool() { Shutdown(); }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Starts worker_count workers (clamped to 1..4). Worker i prefers the
  // processor preferred_processors[i] when there is one and it is >= 0; the
  // preference is a pinning that is silently dropped when the system refuses
  // it. Returns the number of workers running.
  int Start(int worker_count, std::span<const int> preferred_processors = {});

  // Gives job `code` its routine: how a subsystem above the pixel layer
  // (the CG layer's QCG halves) adds its jobs at start-up. Waits for a job
  // under way. False, and nothing changes, for a code outside the table, a
  // null routine, or a code that has a routine already.
  bool RegisterJobRoutine(WorkerJobCode code, WorkerJobRoutine routine);

  // Runs `job` over rows first..first + rows - 1, split into equal bands over
  // the first min(worker_limit, worker count) workers, and waits until every
  // band is done. A pool that has no workers (never started) runs the job on
  // the calling thread. After Shutdown it returns false at once; it also
  // returns false when a shutdown cut the job short. Safe to call from
  // several threads: jobs run one after another.
  bool Post(const WorkerJob& job, int32_t first_row, int32_t rows, int worker_limit = kMaxWorkers);

  // Ends every worker and joins it. A job under way finishes or is cut short
  // first; every later Post returns at once. Idempotent.
  void Shutdown();

  int worker_count() const { return worker_count_; }
  bool stopped() const { return quit_.load(std::memory_order_acquire); }

  // 1 while the last worker to move is waiting for work, 0 while it runs a
  // job (every worker writes it as it goes to sleep and as it wakes).
  std::atomic<int32_t>& WorkerWaitingFlag() { return waiting_flag_; }

 private:
  // A cache line of its own each: the workers write theirs as they go.
  struct alignas(64) Worker {
    WorkerJob job;
    WorkerEvent go{false};
    bool ran_job = false;  // written before the worker counts itself done
    std::thread thread;
  };

  void WorkerThreadProc(Worker& worker);
  // The worker's band is over (run or cut short): the last one of the job
  // wakes the producer.
  void FinishBand();
  // The job through its code's routine.
  void Run(const WorkerJob& job) const;

  std::array<Worker, kMaxWorkers> workers_;
  int worker_count_ = 0;
  // Written only under the producer lock, while no job runs; the workers
  // read it inside a job, ordered after the write by the go event.
  WorkerJobRoutines routines_ = PixelJobRoutines();
  std::atomic<bool> quit_{false};
  std::atomic<int32_t> waiting_flag_{0};
  // The bands of the job under way not yet finished, and the producer's
  // wake-up once they all are.
  alignas(64) std::atomic<int32_t> bands_left_{0};
  WorkerEvent job_done_{false};
  // The workers and the producer outnumber the processors this process may
  // use (set by Start).
  std::atomic<bool> oversubscribed_{false};
  // Serialises producers (the frame thread and the main thread both post)
  // and keeps Shutdown from ending workers under a job.
  std::mutex producer_mutex_;
};

}  // namespace qv
