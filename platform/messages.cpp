#include "platform/messages.h"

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

}  // namespace qv::platform
