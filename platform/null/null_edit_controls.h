// The headless edit controls: the shared model (platform/edit_control_set.h)
// with nothing drawn. Making and closing a control are written to the
// transcript ({"kind":"editbox","action":"create"|"close",...}); what the
// user types through QV_EVENTS reaches the control with the keyboard.
#pragma once

#include <memory>

#include "platform/edit_control_set.h"
#include "platform/transcript.h"

namespace qv::platform {

class NullEditControls final : public EditControlSet {
 public:
  NullEditControls(MessageQueue& messages, std::shared_ptr<Transcript> transcript);

 private:
  void Opened(const Control& control) override;
  void Closing(const Control& control) override;

  std::shared_ptr<Transcript> transcript_;
};

}  // namespace qv::platform
