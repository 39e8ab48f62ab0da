#include "pixels/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "pixels/frame_scaling.h"

namespace qv {
namespace {

TEST(WorkerPoolTest, RowBandsSplitEvenly) {
  struct Case {
    int32_t first, rows;
    int workers;
    std::vector<RowBand> bands;
  };
  const Case cases[] = {
      {0, 10, 3, {{0, 3}, {3, 6}, {6, 10}}},
      {0, 2, 3, {{0, 0}, {0, 1}, {1, 2}}},  // the first band is empty
      {0, 7, 1, {{0, 7}}},
      {5, 8, 4, {{5, 7}, {7, 9}, {9, 11}, {11, 13}}},
      {3, 0, 2, {{3, 3}, {3, 3}}},
      {0, 1, 4, {{0, 0}, {0, 0}, {0, 0}, {0, 1}}},
      // i * rows passes 2^31: still exact
      {0, 0x7fff0000, 4, {{0, 0x1fffc000}, {0x1fffc000, 0x3fff8000}, {0x3fff8000, 0x5fff4000}, {0x5fff4000, 0x7fff0000}}},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < c.workers; ++i) {
      const RowBand band = WorkerRowBand(c.first, c.rows, i, c.workers);
      EXPECT_EQ(band.first, c.bands[i].first) << c.rows << " rows, worker " << i << " of " << c.workers;
      EXPECT_EQ(band.end, c.bands[i].end) << c.rows << " rows, worker " << i << " of " << c.workers;
    }
  }
}

// A routine, registered under a code of its own, that records what each
// worker was given. The pool's events order these writes before Post
// returns.
struct SeenJob {
  int calls = 0;
  WorkerJob job;
  int32_t waiting_flag_during_job = -1;
};
SeenJob g_seen[kMaxWorkers];
WorkerPool* g_pool_under_test = nullptr;

void RecordJob(const WorkerJob& job) {
  SeenJob& seen = g_seen[job.worker_index];
  ++seen.calls;
  seen.job = job;
  seen.waiting_flag_during_job = g_pool_under_test->WorkerWaitingFlag().load();
}

void ResetSeen(WorkerPool* pool) {
  for (SeenJob& seen : g_seen) seen = SeenJob{};
  g_pool_under_test = pool;
}

// The code the test routines are registered under: one no pixel routine
// takes.
constexpr WorkerJobCode kTestJob = kWorkerJobQcgHalfFirst;

WorkerJob TestJob() {
  WorkerJob job;
  job.code = kTestJob;
  return job;
}

// Starts `workers` workers that run `routine` for kTestJob.
int StartWith(WorkerPool& pool, int workers, WorkerJobRoutine routine) {
  EXPECT_TRUE(pool.RegisterJobRoutine(kTestJob, routine));
  return pool.Start(workers);
}

TEST(WorkerPoolTest, EveryWorkerRunsItsOwnBandOfTheSameJob) {
  struct Case {
    int workers;
    int32_t first, rows;
  };
  for (const Case c : {Case{1, 0, 10}, Case{3, 0, 10}, Case{3, 0, 2}, Case{4, 100, 1080}}) {
    WorkerPool pool;
    ResetSeen(&pool);
    ASSERT_EQ(StartWith(pool, c.workers, RecordJob), c.workers);
    WorkerJob job = TestJob();
    job.scale.source_width = 1234;
    ASSERT_TRUE(pool.Post(job, c.first, c.rows));
    for (int i = 0; i < kMaxWorkers; ++i) {
      if (i >= c.workers) {
        EXPECT_EQ(g_seen[i].calls, 0);
        continue;
      }
      // Even an empty band goes through the handshake.
      EXPECT_EQ(g_seen[i].calls, 1) << "worker " << i;
      EXPECT_EQ(g_seen[i].job.worker_index, i);
      EXPECT_EQ(g_seen[i].job.code, kTestJob);
      EXPECT_EQ(g_seen[i].job.scale.source_width, 1234);
      const RowBand band = WorkerRowBand(c.first, c.rows, i, c.workers);
      EXPECT_EQ(g_seen[i].job.first_row, band.first);
      EXPECT_EQ(g_seen[i].job.end_row, band.end);
    }
    if (c.workers == 1) {
      EXPECT_EQ(g_seen[0].waiting_flag_during_job, 0);
    }
  }
}

TEST(WorkerPoolTest, WorkerLimitUsesOnlyTheFirstWorkers) {
  WorkerPool pool;
  ResetSeen(&pool);
  ASSERT_EQ(StartWith(pool, 4, RecordJob), 4);
  ASSERT_TRUE(pool.Post(TestJob(), 0, 0, 2));
  EXPECT_EQ(g_seen[0].calls, 1);
  EXPECT_EQ(g_seen[1].calls, 1);
  EXPECT_EQ(g_seen[2].calls, 0);
  EXPECT_EQ(g_seen[3].calls, 0);
}

TEST(WorkerPoolTest, WorkersSignalWaitingOnceIdle) {
  WorkerPool pool;
  ASSERT_EQ(pool.Start(2), 2);
  ASSERT_TRUE(pool.Post(WorkerJob{}, 0, 4));
  // Set by each worker on its way back to sleep; poll, since that happens
  // after Post has returned.
  for (int tries = 0; tries < 10000 && pool.WorkerWaitingFlag().load() != 1; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(pool.WorkerWaitingFlag().load(), 1);
}

TEST(WorkerPoolTest, CodeWithoutRoutineChangesNothing) {
  std::vector<uint8_t> destination(64, 0xAB);
  std::vector<uint8_t> source(64, 0x11);
  WorkerPool pool;
  pool.Start(4);
  WorkerJob job;
  job.code = static_cast<WorkerJobCode>(999);
  job.scale.destination = destination.data();
  job.scale.source = source.data();
  job.scale.destination_width = 4;
  EXPECT_TRUE(pool.Post(job, 0, 4));
  EXPECT_EQ(destination, std::vector<uint8_t>(64, 0xAB));
}

TEST(WorkerPoolTest, PoolWithoutWorkersRunsOnTheCallingThread) {
  WorkerPool pool;
  ASSERT_EQ(pool.worker_count(), 0);
  // No runner was given to an unstarted pool: use scaling to see it work.
  std::vector<uint8_t> source(2 * 2 * 4, 7);
  std::vector<uint8_t> destination(4 * 4 * 4, 0xAB);
  ScaleRequest request{destination.data(), source.data(), 0, 0, 1, 1, 2, 2, 4, 4};
  EXPECT_TRUE(ScaleNearestThreaded(pool, request));
  EXPECT_EQ(destination, std::vector<uint8_t>(64, 7));
}

TEST(WorkerPoolTest, StartStopAndJoinWithoutHang) {
  for (int workers = 1; workers <= kMaxWorkers; ++workers) {
    WorkerPool pool;
    ASSERT_EQ(pool.Start(workers), workers);
    EXPECT_TRUE(pool.Post(WorkerJob{}, 0, 100));
    pool.Shutdown();
    EXPECT_TRUE(pool.stopped());
    // Every later job returns at once, undone.
    EXPECT_FALSE(pool.Post(WorkerJob{}, 0, 100));
    std::vector<uint8_t> source(16, 1), destination(16, 0xAB);
    EXPECT_FALSE(ScaleNearestThreaded(pool, {destination.data(), source.data(), 0, 0, 1, 1, 2, 2, 2, 2}));
    pool.Shutdown();  // a second stop is harmless
    EXPECT_EQ(pool.Start(workers), 0);  // and a stopped pool stays stopped
  }
  {
    WorkerPool never_posted;
    never_posted.Start(3);
  }  // the destructor stops and joins
}

TEST(WorkerPoolTest, WorkerCountIsClampedAndPreferencesAreOnlyPreferences) {
  WorkerPool many;
  EXPECT_EQ(many.Start(9), kMaxWorkers);
  WorkerPool none;
  EXPECT_EQ(none.Start(0), 1);

  const std::vector<int> offered = ProcessorsForWorkers(kMaxWorkers);
  ASSERT_GE(offered.size(), 1u);
  EXPECT_LE(offered.size(), size_t{kMaxWorkers});
  for (size_t i = 1; i < offered.size(); ++i) EXPECT_LT(offered[i - 1], offered[i]);

  // Processors that do not exist, or none at all, cost only the preference.
  const int impossible[] = {-1, 100000, 1 << 20, offered[0]};
  WorkerPool pinned;
  ASSERT_EQ(pinned.Start(4, impossible), 4);
  std::vector<uint8_t> source(8 * 8 * 4, 9), destination(16 * 16 * 4, 0);
  EXPECT_TRUE(ScaleNearestThreaded(pinned, {destination.data(), source.data(), 0, 0, 7, 7, 8, 8, 16, 16}));
  EXPECT_EQ(destination, std::vector<uint8_t>(16 * 16 * 4, 9));
}

// A routine that holds every worker inside its job until released.
std::atomic<int> g_inside_job{0};
std::atomic<bool> g_release_jobs{false};
void HoldJob(const WorkerJob&) {
  g_inside_job.fetch_add(1);
  while (!g_release_jobs.load()) std::this_thread::yield();
}

TEST(WorkerPoolTest, ShutdownDuringAJobEndsWithoutHang) {
  g_inside_job = 0;
  g_release_jobs = false;
  WorkerPool pool;
  ASSERT_EQ(StartWith(pool, 3, HoldJob), 3);
  std::atomic<bool> posted_result{true};
  std::thread producer([&] { posted_result = pool.Post(TestJob(), 0, 30); });
  while (g_inside_job.load() < 3) std::this_thread::yield();
  std::thread stopper([&] { pool.Shutdown(); });
  // The stop waits for the job under way; a producer arriving now is turned
  // away at once.
  while (!pool.stopped()) std::this_thread::yield();
  EXPECT_FALSE(pool.Post(WorkerJob{}, 0, 30));
  g_release_jobs = true;
  producer.join();
  stopper.join();
  EXPECT_TRUE(posted_result.load());  // every worker had started its band
}

// A routine of a subsystem above the pixel layer: it marks every row of its
// band in the buffer that its producer passed as the job's parameters.
struct MarkRowsParams {
  uint8_t* marks;
};
void MarkRows(const WorkerJob& job) {
  const auto* params = static_cast<const MarkRowsParams*>(job.registered_params);
  for (int32_t row = job.first_row; row < job.end_row; ++row) ++params->marks[row];
}

// The rows of a marking job, and jobs that mark them.
struct MarkedRows {
  explicit MarkedRows(int32_t rows) : marks(static_cast<size_t>(rows), 0), params{marks.data()} {}
  MarkedRows(const MarkedRows&) = delete;
  MarkedRows& operator=(const MarkedRows&) = delete;

  WorkerJob Job(WorkerJobCode code) const {
    WorkerJob job;
    job.code = code;
    job.registered_params = &params;
    return job;
  }
  int32_t rows() const { return static_cast<int32_t>(marks.size()); }
  // Every row marked this many times.
  bool All(uint8_t times) const { return marks == std::vector<uint8_t>(marks.size(), times); }

  std::vector<uint8_t> marks;
  const MarkRowsParams params;
};

TEST(WorkerPoolTest, ARegisteredRoutineRunsForItsCode) {
  for (int workers = 0; workers <= kMaxWorkers; ++workers) {
    SCOPED_TRACE(workers);
    WorkerPool pool;  // without workers the jobs run on this thread
    if (workers > 0) {
      ASSERT_EQ(pool.Start(workers), workers);
    }
    ASSERT_TRUE(pool.RegisterJobRoutine(kWorkerJobQcgHalfFirst, MarkRows));
    MarkedRows rows(37);
    ASSERT_TRUE(pool.Post(rows.Job(kWorkerJobQcgHalfFirst), 0, rows.rows()));
    EXPECT_TRUE(rows.All(1));
    // On the first two workers only, as the QCG halves run.
    ASSERT_TRUE(pool.Post(rows.Job(kWorkerJobQcgHalfFirst), 0, rows.rows(), 2));
    EXPECT_TRUE(rows.All(2));
    // A reserved code that nobody registered completes with nothing done.
    ASSERT_TRUE(pool.Post(rows.Job(kWorkerJobQcgHalfLast), 0, rows.rows()));
    EXPECT_TRUE(rows.All(2));
  }
}

TEST(WorkerPoolTest, UnknownAndTakenCodesAreRefusedWithoutHarm) {
  WorkerPool pool;
  ASSERT_EQ(pool.Start(3), 3);
  // Each code has one routine: the pixel layer's own and a registered one
  // stay as they are.
  EXPECT_FALSE(pool.RegisterJobRoutine(kWorkerJobScaleNearest, MarkRows));
  EXPECT_FALSE(pool.RegisterJobRoutine(kWorkerJobBlendOpaque, MarkRows));
  ASSERT_TRUE(pool.RegisterJobRoutine(kWorkerJobQcgHalfFirst, MarkRows));
  EXPECT_FALSE(pool.RegisterJobRoutine(kWorkerJobQcgHalfFirst, HoldJob));
  EXPECT_FALSE(pool.RegisterJobRoutine(kWorkerJobQcgHalfLast, nullptr));
  const int32_t outside[] = {INT32_MIN, -1, kWorkerJobCodeLimit, INT32_MAX};
  for (int32_t code : outside) {
    EXPECT_FALSE(pool.RegisterJobRoutine(static_cast<WorkerJobCode>(code), MarkRows)) << code;
  }

  // Jobs of codes without routine, in the table or outside it, complete at
  // once and touch nothing.
  MarkedRows rows(20);
  for (int32_t code : {INT32_MIN, -1, 0, 5, 999, int32_t{kWorkerJobQcgHalfLast}, kWorkerJobCodeLimit, INT32_MAX}) {
    EXPECT_TRUE(pool.Post(rows.Job(static_cast<WorkerJobCode>(code)), 0, rows.rows())) << code;
  }
  EXPECT_TRUE(rows.All(0));

  // The refused registration left the scaler's own routine in place.
  std::vector<uint8_t> source(2 * 2 * 4, 7), destination(4 * 4 * 4, 0xAB);
  EXPECT_TRUE(ScaleNearestThreaded(pool, {destination.data(), source.data(), 0, 0, 1, 1, 2, 2, 4, 4}));
  EXPECT_EQ(destination, std::vector<uint8_t>(64, 7));
}

// Registration may meet a producer's jobs: it waits for the job under way,
// and the workers see the routine from the next job on.
TEST(WorkerPoolTest, RegisteringWhileAnotherThreadPostsIsSafe) {
  WorkerPool pool;
  ASSERT_EQ(pool.Start(4), 4);
  std::atomic<bool> stop{false};
  int failures = 0;
  std::thread producer([&] {
    std::vector<uint8_t> source(8 * 8 * 4, 3), destination(16 * 16 * 4, 0);
    while (!stop.load()) {
      if (!ScaleNearestThreaded(pool, {destination.data(), source.data(), 0, 0, 7, 7, 8, 8, 16, 16})) ++failures;
    }
  });
  for (int code = kWorkerJobQcgHalfFirst; code <= kWorkerJobQcgHalfLast; ++code) {
    EXPECT_TRUE(pool.RegisterJobRoutine(static_cast<WorkerJobCode>(code), MarkRows));
  }
  MarkedRows rows(64);
  EXPECT_TRUE(pool.Post(rows.Job(kWorkerJobQcgHalfLast), 0, rows.rows()));
  stop = true;
  producer.join();
  EXPECT_EQ(failures, 0);
  EXPECT_TRUE(rows.All(1));
}

// The frame thread and the main thread both post: each job still gets all
// of its rows, and neither sees the other's.
TEST(WorkerPoolTest, TwoProducersPostSafely) {
  WorkerPool pool;
  ASSERT_EQ(pool.Start(4), 4);
  auto producer = [&pool](uint8_t seed, int32_t size, bool bilinear) {
    std::vector<uint8_t> source(size_t(size) * size * 4);
    for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 37 + seed);
    std::vector<uint8_t> destination(size_t(size) * 2 * size * 2 * 4);
    const int32_t extent = bilinear ? (size - 1) * 100 : size - 1;
    const int32_t target = bilinear ? size * 200 : size * 2;
    const ScaleRequest request{destination.data(), source.data(), 0, 0, extent, extent, size, size, target, target};
    // The expected rows, from the reference routines on this thread alone.
    ScaleTables tables;
    const ScalePlan plan = bilinear ? PlanBilinear(request, tables) : PlanNearest(request, tables);
    if (bilinear) {
      reference::ScaleRowsBilinearJob(plan.job, plan.first_row, plan.end_row);
    } else {
      reference::ScaleRowsNearestJob(plan.job, plan.first_row, plan.end_row);
    }
    const std::vector<uint8_t> expected = destination;
    int failures = 0;
    for (int round = 0; round < 50; ++round) {
      std::fill(destination.begin(), destination.end(), 0);
      const bool done = bilinear ? ScaleBilinearThreaded(pool, request) : ScaleNearestThreaded(pool, request);
      if (!done || destination != expected) ++failures;
    }
    return failures;
  };
  int main_failures = -1, frame_failures = -1;
  std::thread frame_thread([&] { frame_failures = producer(40, 37, false); });
  main_failures = producer(200, 29, true);
  frame_thread.join();
  EXPECT_EQ(main_failures, 0);
  EXPECT_EQ(frame_failures, 0);
}

}  // namespace
}  // namespace qv
