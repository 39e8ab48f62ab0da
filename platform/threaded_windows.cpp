/*
 * Wraps a back end's windows so that a call from another thread is carried out on the main one.
 * Each window operation is packed into a lambda and handed to the shared MainThreadCalls, which
 * either has it run or refuses it; PumpEvents is the exception and returns at once off the main
 * thread. A refused operation yields a fallback value, so callers must be ready for failures and
 * empty answers once shutdown has begun.
 */
#include "platform/threaded_windows.h"

#include <utility>

namespace qv::platform {

namespace {

// The lambdas capture arguments by reference, including string views, spans and images. This
// relies on Ask and Run not returning while a lambda can still run, and on the caller leaving the
// data unchanged until then.
class MainThreadWindows final : public Windows {
 public:
  MainThreadWindows(std::unique_ptr<Windows> host, std::shared_ptr<MainThreadCalls> calls)
      : host_(std::move(host)), calls_(std::move(calls)) {}

  void PumpEvents() override {
    // Another thread must not pump: its events would be read off the main
    // thread. Its turn is the main loop's.
    if (!calls_->OnMainThread()) return;
    calls_->Serve();
    host_->PumpEvents();
  }

  bool Create(int window, const CreateWindowRequest& request) override {
    // The second argument is the answer to a refused call, so the caller sees a window that was
    // not created.
    return calls_->Ask([&] { return host_->Create(window, request); }, false);
  }
  void Destroy(int window) override {
    // There is no result to fall back on, so a refused Destroy goes unreported.
    calls_->Run([&] { host_->Destroy(window); });
  }
  WindowResult Show(int window, ShowCommand command) override {
    return Ask([&] { return host_->Show(window, command); });
  }
  WindowResult SetStyle(int window, const WindowStyle& style) override {
    return Ask([&] { return host_->SetStyle(window, style); });
  }
  WindowResult SetZOrder(int window, ZOrder order, int other) override {
    return Ask([&] { return host_->SetZOrder(window, order, other); });
  }
  WindowResult Activate(int window) override {
    return Ask([&] { return host_->Activate(window); });
  }
  WindowResult BeginCaptionDrag(int window) override {
    return Ask([&] { return host_->BeginCaptionDrag(window); });
  }
  WindowResult Move(int window, int x, int y) override {
    return Ask([&] { return host_->Move(window, x, y); });
  }
  WindowResult ResizeClient(int window, int width, int height) override {
    return Ask([&] { return host_->ResizeClient(window, width, height); });
  }
  WindowResult SetTitle(int window, std::string_view cp932) override {
    return Ask([&] { return host_->SetTitle(window, cp932); });
  }
  WindowResult SetSizeLimits(int window, const FrameSize& min_outer, const FrameSize& max_outer) override {
    return Ask([&] { return host_->SetSizeLimits(window, min_outer, max_outer); });
  }
  WindowResult Flash(int window, int count, int timeout_ms) override {
    return Ask([&] { return host_->Flash(window, count, timeout_ms); });
  }
  WindowInfo Info(int window) override {
    // WindowInfo has no failure code here: a refused call gives a default-constructed one, as
    // WorkArea gives a default Rect.
    return calls_->Ask([&] { return host_->Info(window); }, WindowInfo{});
  }
  Rect WorkArea() override {
    return calls_->Ask([&] { return host_->WorkArea(); }, Rect{});
  }
  WindowResult SetShape(int window, std::span<const ShapeRect> rectangles) override {
    return Ask([&] { return host_->SetShape(window, rectangles); });
  }
  WindowResult ClearShape(int window) override {
    return Ask([&] { return host_->ClearShape(window); });
  }
  WindowResult Present(int window, const BgraImage& image, const Rect& source, ScreenPoint destination) override {
    return Ask([&] { return host_->Present(window, image, source, destination); });
  }
  WindowResult FillBlack(int window, const Rect& area) override {
    return Ask([&] { return host_->FillBlack(window, area); });
  }
  std::optional<ClientPixels> ReadClient(int window) override {
    // Filled in by the lambda through its reference; if the lambda does not run, it stays nullopt.
    std::optional<ClientPixels> pixels;
    calls_->Run([&] { pixels = host_->ReadClient(window); });
    return pixels;
  }

 private:
  // A call refused at shutdown fails.
  template <typename Fn>
  WindowResult Ask(Fn&& fn) {
    return calls_->Ask(std::forward<Fn>(fn), WindowResult::kFailed);
  }

  // Owned by this wrapper and destroyed with it, on whichever thread drops the wrapper, without
  // going through calls_.
  std::unique_ptr<Windows> host_;
  std::shared_ptr<MainThreadCalls> calls_;
};

}  // namespace

std::unique_ptr<Windows> CreateMainThreadWindows(std::unique_ptr<Windows> host,
                                                 std::shared_ptr<MainThreadCalls> calls) {
  return std::make_unique<MainThreadWindows>(std::move(host), std::move(calls));
}

}  // namespace qv::platform
