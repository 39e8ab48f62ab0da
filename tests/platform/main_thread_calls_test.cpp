// Calls from other threads run on the main thread when it pumps.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/main_thread_calls.h"
#include "platform/null/null_platform.h"
#include "platform/null/null_windows.h"
#include "platform/platform.h"
#include "tests/platform/test_helpers.h"

namespace qv::platform {
namespace {

// Serves `calls` until `done` is set, as the main loop does on every turn.
void ServeUntil(MainThreadCalls& calls, const std::atomic<bool>& done) {
  while (!done.load()) {
    calls.Serve();
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

TEST(MainThreadCallsTest, RunsAtOnceOnTheMainThread) {
  MainThreadCalls calls;
  EXPECT_TRUE(calls.OnMainThread());
  int value = 0;
  EXPECT_TRUE(calls.Run([&] { value = 5; }));
  EXPECT_EQ(value, 5);
  EXPECT_EQ(calls.Ask([] { return 9; }, -1), 9);
  EXPECT_EQ(calls.Serve(), 0u);
}

TEST(MainThreadCallsTest, OtherThreadsWaitForTheMainThread) {
  MainThreadCalls calls;
  const std::thread::id main_thread = std::this_thread::get_id();
  std::atomic<bool> done{false};
  std::atomic<int> ran_on_main{0};
  std::thread game([&] {
    for (int i = 0; i < 50; ++i) {
      // Each call has run by the time it returns: its result is there.
      const int answer = calls.Ask(
          [&] {
            if (std::this_thread::get_id() == main_thread) ran_on_main.fetch_add(1);
            return i * 2;
          },
          -1);
      EXPECT_EQ(answer, i * 2);
    }
    done.store(true);
  });
  ServeUntil(calls, done);
  game.join();
  EXPECT_EQ(ran_on_main.load(), 50);
}

TEST(MainThreadCallsTest, StopReleasesWaitingAndLaterCallers) {
  MainThreadCalls calls;
  std::atomic<bool> queued{false};
  std::atomic<int> ran{0};
  bool first_result = true;
  std::thread game([&] {
    queued.store(true);
    first_result = calls.Run([&] { ran.fetch_add(1); });
  });
  while (!queued.load()) std::this_thread::yield();
  // The main thread ends without serving (shutdown): the caller comes out
  // unserved instead of waiting for ever.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  calls.Stop();
  game.join();
  EXPECT_FALSE(first_result);
  EXPECT_EQ(ran.load(), 0);
  bool later_result = true;
  std::thread late([&] { later_result = calls.Run([&] { ran.fetch_add(1); }); });
  late.join();
  EXPECT_FALSE(later_result);
  EXPECT_EQ(ran.load(), 0);
  // The main thread itself still runs its own calls.
  EXPECT_TRUE(calls.Run([&] { ran.fetch_add(1); }));
}

TEST(MainThreadCallsTest, GameThreadWindowCallsAreServedByThePump) {
  NullWindows* null_windows = nullptr;
  std::unique_ptr<Platform> platform = CreateNullPlatform(PlatformOptions{}, &null_windows);
  ASSERT_NE(platform, nullptr);
  Windows& windows = *platform->windows;
  bool created = false;
  WindowInfo info;
  test::RunOnGameThreadWhilePumping(windows, [&] {
    CreateWindowRequest request;
    request.client_width = 64;
    request.client_height = 32;
    request.title = "sub";
    created = windows.Create(1, request);
    windows.Show(1, ShowCommand::kShow);
    info = windows.Info(1);
  });
  EXPECT_TRUE(created);
  EXPECT_TRUE(info.visible);
  EXPECT_EQ(info.client_width, 64);
  EXPECT_TRUE(platform->messages->HasMessage());  // the show's activation and paint

  // At shutdown the queue is stopped: a late call fails instead of hanging.
  platform->main_thread->Stop();
  WindowResult late = WindowResult::kOk;
  std::thread after([&] { late = windows.Move(1, 0, 0); });
  after.join();
  EXPECT_EQ(late, WindowResult::kFailed);
  EXPECT_EQ(null_windows->Info(1).outer.x, info.outer.x);
}

}  // namespace
}  // namespace qv::platform
