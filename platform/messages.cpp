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

std::optional<WindowMessage> MessageQueue::Take() {
  std::lock_guard lock(mutex_);
  if (queue_.empty()) return std::nullopt;
  WindowMessage message = queue_.front();
  queue_.pop_front();
  return message;
}

}  // namespace qv::platform
