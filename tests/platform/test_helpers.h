// Small helpers of the platform tests.
#pragma once

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/text_encoding.h"
#include "platform/windows.h"

namespace qv::platform::test {

// A text written as UTF-8 in the test, in the engine's CP932.
inline std::string Cp932(std::string_view utf8) { return Utf8ToCp932(utf8).value(); }

// Runs `work` on a thread of its own (as the game thread would) while this
// thread pumps the windows, as the main loop does, until the work is done.
template <typename Work>
void RunOnGameThreadWhilePumping(Windows& windows, Work&& work) {
  std::atomic<bool> done{false};
  std::thread game([&] {
    work();
    done.store(true);
  });
  while (!done.load()) {
    windows.PumpEvents();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  game.join();
}

// Sets or clears environment variables for one test and restores them after.
class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) Apply(it->first, it->second);
  }

  void Set(const std::string& name, std::optional<std::string> value) {
    const char* old = getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    Apply(name, value);
  }

 private:
  static void Apply(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace qv::platform::test
