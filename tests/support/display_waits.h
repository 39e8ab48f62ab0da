// Waiting on a real display and acting through the X server's test
// extension, for the display tests.
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace qv::test {

// The X server and a sanitized engine on two cores take their time; every
// wait polls and gives up after this.
inline constexpr auto kDisplayPatience = std::chrono::seconds(20);

inline bool PollUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kDisplayPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Runs `xdotool ARGUMENTS` quietly; true when it succeeded.
inline bool Xdotool(const std::string& arguments) {
  return std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace qv::test
