#include "platform/messages.h"

#include <atomic>

namespace qv::platform {

void MessageQueue::Post(const WindowMessage& message) {
  std::lock_guard lock(mutex_);
  queue_.push_back(message);
}

bool MessageQueue::HasMessage() {
  std::lock_guard lock(mutex_);
  return !queue_.empty();
}

bool MessageQueue::HasUserClose() {
  std::lock_guard lock(mutex_);
  for (const WindowMessage& message : queue_) {
    if (message.window != 0) continue;
    // The close box arrives as the close system command; the frame limit
    // closes as the user would.
    if (message.kind == MessageKind::kSysCommand && message.wparam == kScClose) return true;
    if (message.kind == MessageKind::kClose && message.lparam == kCloseFromUser) return true;
  }
  return false;
}

std::optional<WindowMessage> MessageQueue::Take() {
  std::lock_guard lock(mutex_);
  if (queue_.empty()) return std::nullopt;
  WindowMessage message = queue_.front();
  queue_.pop_front();
  return message;
}

namespace {

class NullMessageQueue final : public MessageQueue {
 public:
  explicit NullMessageQueue(uint64_t frame_limit) : frame_limit_(frame_limit) {}

  // Frames may end on the game thread while the main thread posts.
  void FrameEnded() override {
    const uint64_t ended = frames_.fetch_add(1) + 1;
    if (frame_limit_ != 0 && ended == frame_limit_) Post(WindowMessage{MessageKind::kClose, 0, 0, kCloseFromUser});
  }
  uint64_t FramesEnded() const override { return frames_.load(); }

 private:
  const uint64_t frame_limit_;
  std::atomic<uint64_t> frames_{0};
};

}  // namespace

std::unique_ptr<MessageQueue> CreateNullMessageQueue(uint64_t frame_limit) {
  return std::make_unique<NullMessageQueue>(frame_limit);
}

}  // namespace qv::platform
