/*
 * Logs the opening and closing of edit controls to a transcript, as a hook on each side of a
 * control's life. Both entries carry the window number and the text of the form's first control,
 * converted from CP932 to UTF-8; the opening one adds the rectangle.
 */
#include "platform/null/null_edit_controls.h"

#include <string>

#include "base/text_encoding.h"

namespace qv::platform {

// A null transcript is replaced by a private one, so the hooks can record without testing the
// pointer.
NullEditControls::NullEditControls(MessageQueue& messages, std::shared_ptr<Transcript> transcript)
    : EditControlSet(messages), transcript_(transcript ? std::move(transcript) : std::make_shared<Transcript>()) {}

void NullEditControls::Opened(const Control& control) {
  transcript_->Record("editbox", {{"action", "create"},
                                  {"window", std::to_string(control.window)},
                                  {"x", std::to_string(control.rect.x)},
                                  {"y", std::to_string(control.rect.y)},
                                  {"width", std::to_string(control.rect.width)},
                                  {"height", std::to_string(control.rect.height)},
                                  {"text", Cp932ToUtf8Lossy(control.form.controls.front().text)}});
}

void NullEditControls::Closing(const Control& control) {
  // front() needs a form with at least one control, here as in Opened.
  transcript_->Record("editbox", {{"action", "close"},
                                  {"window", std::to_string(control.window)},
                                  {"text", Cp932ToUtf8Lossy(control.form.controls.front().text)}});
}

}  // namespace qv::platform
