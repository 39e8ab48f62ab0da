/*
 * Asks the kernel, the C library and the environment afresh on each call and keeps nothing between
 * calls. A failed query shows in the result instead of an error code: one processor, zeroed memory
 * figures, nullopt, or a folder under the root.
 */
#include "platform/system_info.h"

#include <pwd.h>
#include <sched.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace qv::platform {

int ProcessorCount() {
  // The processors this process may run on, which a container or taskset
  // can make fewer than the machine has.
  for (int capacity = 1024; capacity <= 65536; capacity *= 2) {
    cpu_set_t* set = CPU_ALLOC(capacity);
    if (set == nullptr) break;
    size_t bytes = CPU_ALLOC_SIZE(capacity);
    CPU_ZERO_S(bytes, set);
    // The kernel refuses a mask smaller than its own, so a failed call is repeated with twice the
    // capacity.
    if (sched_getaffinity(0, bytes, set) == 0) {
      int count = CPU_COUNT_S(bytes, set);
      CPU_FREE(set);
      return count > 0 ? count : 1;
    }
    CPU_FREE(set);
  }
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

MemoryStatus ReadMemoryStatus() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return {};
  const auto saturate = [](unsigned long long bytes) {
    return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
  };
  // The kernel counts memory in units of mem_unit bytes, so each amount is multiplied by it.
  const unsigned long long unit = info.mem_unit != 0 ? info.mem_unit : 1;
  const unsigned long long total = info.totalram * unit;
  const unsigned long long available = (info.freeram + info.bufferram) * unit;
  MemoryStatus status;
  status.total_bytes = saturate(total);
  status.available_bytes = saturate(available);
  // Worked out from the full 64-bit amounts, since the saturated ones would distort it above 4
  // GiB: 8 GiB in total with 2 GiB available gives 100 - 25 = 75.
  status.load_percent = total == 0 ? 0 : static_cast<uint32_t>(100 - available * 100 / total);
  return status;
}

bool UserIsAdministrator() { return geteuid() == 0; }

std::optional<uint64_t> FreeBytesForUser(const std::string& host_path) {
  if (host_path.empty()) return std::nullopt;
  std::filesystem::path path(host_path);
  std::error_code error;
  // A file or folder not made yet lies on the file system of its parent.
  while (!std::filesystem::exists(path, error) && path.has_relative_path()) path = path.parent_path();
  struct statvfs info {};
  if (statvfs(path.c_str(), &info) != 0) return std::nullopt;
  // f_bavail leaves out the blocks reserved for the superuser, and f_frsize is the unit it is
  // counted in.
  return static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
}

std::string HostConfigFolder() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') return config;
  const char* home = std::getenv("HOME");
  // A missing or relative HOME gives way to the password database's entry for the real user.
  if (home == nullptr || home[0] != '/') {
    const struct passwd* entry = getpwuid(getuid());
    home = entry != nullptr ? entry->pw_dir : "/";
  }
  return std::string(home) + "/.config";
}

}  // namespace qv::platform
