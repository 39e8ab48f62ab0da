// A folder nobody may write into, also for a test that runs as root: the
// folder loses its write permission, and while the guard lives the calling
// thread does without the capability that lets root ignore permissions
// (capabilities belong to each thread, so the engine called from this
// thread meets the refusal a user would).
#pragma once

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

namespace qv::test {

class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(std::string host_folder) : folder_(std::move(host_folder)) {
    chmod(folder_.c_str(), 0555);
    if (Capabilities(false, data_) && (data_[0].effective & kOverrideBit) != 0) {
      __user_cap_data_struct reduced[2] = {data_[0], data_[1]};
      reduced[0].effective &= ~kOverrideBit;
      dropped_ = Capabilities(true, reduced);
    }
  }
  ~ReadOnlyFolder() {
    if (dropped_) Capabilities(true, data_);
    chmod(folder_.c_str(), 0755);
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

 private:
  static constexpr __u32 kOverrideBit = 1u << CAP_DAC_OVERRIDE;

  // Reads or sets the calling thread's capabilities.
  static bool Capabilities(bool set, __user_cap_data_struct* data) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
  }

  std::string folder_;
  __user_cap_data_struct data_[2] = {};
  bool dropped_ = false;
};

}  // namespace qv::test
