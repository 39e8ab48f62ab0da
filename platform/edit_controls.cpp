/*
 * Passes every edit control call to the host's method of the same name inside a lambda given to
 * MainThreadCalls, and hands the result back to the caller.
 */
#include "platform/edit_controls.h"

#include <utility>

namespace qv::platform {

namespace {

class MainThreadEditControls final : public EditControls {
 public:
  MainThreadEditControls(std::shared_ptr<EditControls> host, std::shared_ptr<MainThreadCalls> calls)
      : host_(std::move(host)), calls_(std::move(calls)) {}

  EditControlHandle Create(const EditControlRequest& request) override {
    // The lambda holds the request by reference, and its text is only a view, so Ask must not
    // return while the lambda can still run.
    return calls_->Ask([&] { return host_->Create(request); }, EditControlHandle{0});
  }
  void Close(EditControlHandle control) override {
    calls_->Run([&] { host_->Close(control); });
  }
  std::vector<uint16_t> SetText(EditControlHandle control, std::string_view cp932) override {
    return calls_->Ask([&] { return host_->SetText(control, cp932); }, std::vector<uint16_t>{});
  }
  std::optional<std::string> Text(EditControlHandle control) override {
    std::optional<std::string> text;
    // The result is read right after Run, so the lambda must have ended by then; if it never ran,
    // the caller gets nullopt, as for a handle without a control.
    calls_->Run([&] { text = host_->Text(control); });
    return text;
  }
  std::vector<uint16_t> SetFocus(EditControlHandle control, bool focused) override {
    return calls_->Ask([&] { return host_->SetFocus(control, focused); }, std::vector<uint16_t>{});
  }
  EditControlFacts Facts(EditControlHandle control) override {
    return calls_->Ask([&] { return host_->Facts(control); }, EditControlFacts{});
  }

 private:
  std::shared_ptr<EditControls> host_;
  std::shared_ptr<MainThreadCalls> calls_;
};

}  // namespace

std::unique_ptr<EditControls> CreateMainThreadEditControls(std::shared_ptr<EditControls> host,
                                                           std::shared_ptr<MainThreadCalls> calls) {
  return std::make_unique<MainThreadEditControls>(std::move(host), std::move(calls));
}

}  // namespace qv::platform
