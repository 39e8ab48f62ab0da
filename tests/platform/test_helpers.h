// Small helpers of the platform tests.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/text_encoding.h"
#include "platform/shared_memory.h"
#include "platform/windows.h"
#include "tests/support/temp_folder.h"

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

// Polls until `done()` holds; false when a generous deadline passes. The
// deadline only stops a hung test: it measures nothing.
template <typename Condition>
bool Eventually(Condition&& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Waits for a file that a started program writes below `folder`.
inline bool WaitForFile(const qv::test::TempFolder& folder, std::string_view relative) {
  return Eventually([&] { return folder.Exists(relative); });
}

// Writes an executable shell script below `folder` and returns its host path.
inline std::string WriteScript(const qv::test::TempFolder& folder, std::string_view relative, std::string_view body) {
  folder.WriteFile(relative, "#!/bin/sh\n" + std::string(body));
  const std::string path = folder.Join(relative);
  chmod(path.c_str(), 0755);
  return path;
}

// A script line that writes the script's arguments, one a line, to the host
// file `out`, renamed into place so that a reader never sees half of it.
inline std::string WriteArgumentsLine(const std::string& out) {
  return "printf '%s\\n' \"$@\" > '" + out + ".part' && mv '" + out + ".part' '" + out + "'\n";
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

// An object planted under the machine-wide shared memory name of `name`
// and `suffix` as if another user had made it first: readable by all, and
// as root also owned by another user. Removed when the test ends.
class ForeignSharedObject {
 public:
  ForeignSharedObject(std::string_view name, std::string_view suffix)
      : host_name_(SharedMemoryHostName(name, geteuid()) + std::string(suffix)) {
    const int fd = shm_open(host_name_.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return;
    planted_ = ftruncate(fd, 4096) == 0 && fchmod(fd, 0666) == 0 &&
               (geteuid() != 0 || fchown(fd, 65534, 65534) == 0);
    close(fd);
  }
  ~ForeignSharedObject() { shm_unlink(host_name_.c_str()); }
  ForeignSharedObject(const ForeignSharedObject&) = delete;
  ForeignSharedObject& operator=(const ForeignSharedObject&) = delete;

  bool planted() const { return planted_; }
  const std::string& host_name() const { return host_name_; }
  // Still there, neither used nor replaced.
  bool LeftAlone() const {
    struct stat info {};
    return stat(("/dev/shm" + host_name_).c_str(), &info) == 0 && (info.st_mode & 0777) == 0666;
  }

 private:
  std::string host_name_;
  bool planted_ = false;
};

}  // namespace qv::platform::test
