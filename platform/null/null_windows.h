// The headless windows: every window lives in memory with its state and a
// client pixel buffer that Present and FillBlack write into, so that tests
// and QV_DUMP_FRAME can read the frame. Changes post the messages a desktop
// would (activation, paint, move, size, show state) to the engine's queue.
// Nothing is written to the transcript: a run presents every frame.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <functional>
#include <optional>
#include <vector>

#include "platform/edit_control_set.h"
#include "platform/messages.h"
#include "platform/null/null_events.h"
#include "platform/null/null_input.h"
#include "platform/window_geometry.h"
#include "platform/windows.h"

namespace qv::platform {

// The default null desktop's work area: 1920 x 1080 less a 40-pixel task
// bar.
inline constexpr Rect kNullWorkArea{0, 0, 1920, 1040};

// The frame of a style, as the original platform's default theme draws it.
FrameEdges NullFrameEdges(const WindowStyle& style);

class NullWindows final : public Windows {
 public:
  // Messages go to `messages`, which must outlive this object. The work
  // area is the primary monitor's (QV_MONITORS).
  explicit NullWindows(MessageQueue& messages, Rect work_area = kNullWorkArea);

  // Delivers the scripted user's events that are due (SetScriptedEvents).
  void PumpEvents() override;
  bool Create(int window, const CreateWindowRequest& request) override;
  void Destroy(int window) override;
  WindowResult Show(int window, ShowCommand command) override;
  WindowResult SetStyle(int window, const WindowStyle& style) override;
  WindowResult SetZOrder(int window, ZOrder order, int other = 0) override;
  WindowResult Activate(int window) override;
  WindowResult Move(int window, int x, int y) override;
  WindowResult ResizeClient(int window, int width, int height) override;
  WindowResult SetTitle(int window, std::string_view cp932) override;
  WindowResult SetSizeLimits(int window, const FrameSize& min_outer, const FrameSize& max_outer) override;
  WindowResult Flash(int window, int count, int timeout_ms) override;
  WindowInfo Info(int window) override;
  Rect WorkArea() override { return work_area_; }
  WindowResult SetShape(int window, std::span<const ShapeRect> rectangles) override;
  WindowResult ClearShape(int window) override;
  WindowResult Present(int window, const BgraImage& image, const Rect& source, ScreenPoint destination) override;
  WindowResult FillBlack(int window, const Rect& area) override;
  std::optional<ClientPixels> ReadClient(int window) override;
  // While the left button stays down, pointer moves move the window.
  WindowResult BeginCaptionDrag(int window) override;

  // QV_EVENTS: the user's events, each delivered by PumpEvents once the
  // frame before its own has ended (`messages` counts the frames).
  void SetScriptedEvents(std::vector<ScriptedEvent> events);
  // The devices the user's keys, mouse and joysticks change; without them
  // those events change nothing.
  void AttachDevices(std::shared_ptr<NullDevices> devices);
  // The pointer moves to a desktop point, or to a client point of an
  // engine window, as when the user moves the mouse there: the main window
  // hears of a move over its client. Nothing moves without devices.
  void MovePointer(ScreenPoint desktop);
  void MovePointerToClient(int window, ScreenPoint client_point);
  // The edit controls over the main window's client: a left press on one
  // gives it the keyboard, and keys and text go to the one that has it.
  void AttachEditControls(std::shared_ptr<EditControlSet> controls) { edit_controls_ = std::move(controls); }
  // Told of each scripted menu-bar choice before it is posted.
  void SetMenuChoiceObserver(std::function<void(int64_t)> observer) { menu_choice_observer_ = std::move(observer); }

  // What only the headless desktop can tell, for tests.
  // The drag limits set last (outer sizes).
  std::pair<FrameSize, FrameSize> SizeLimits(int window) const;
  // The shape set last; nullopt: no shape.
  std::optional<std::vector<ShapeRect>> Shape(int window) const;
  // The count of the last flash request; 0 when none or stopped.
  int FlashCount(int window) const;
  // The existing windows from the top of the desktop's order down.
  std::vector<int> StackingOrder() const;
  // Presents since the window was made.
  uint64_t PresentCount(int window) const;

 private:
  struct State {
    WindowInfo info;
    Rect normal_outer;  // where a restore puts the window back
    std::optional<std::vector<ShapeRect>> shape;
    int flash_count = 0;
    FrameSize min_outer, max_outer;
    uint64_t presents = 0;
    ClientPixels client;
  };

  State* Find(int window);
  const State* Find(int window) const;
  void Post(MessageKind kind, int window, int64_t wparam = 0, int64_t lparam = 0);
  void SetClientSize(State& state, int window, int width, int height);
  void ChangeActive(int window);  // -1: none
  void ToTop(int window);
  void Deliver(const ScriptedEvent& event);
  void DeliverInput(const ScriptedEvent& event);
  void DeliverKey(int virtual_key, bool down);
  void DeliverMouseButton(int button, bool down);
  void DeliverText(const std::string& utf8);
  // The main window's client point under the pointer; nullopt without a
  // main window.
  std::optional<ScreenPoint> PointerInMainClient() const;

  MessageQueue& messages_;
  const Rect work_area_;
  std::array<State, kEngineWindowCount> windows_;
  std::vector<int> stacking_;  // top first
  int active_ = -1;
  std::vector<ScriptedEvent> scripted_;
  size_t next_scripted_ = 0;
  std::shared_ptr<NullDevices> devices_;
  // A caption drag: the window, and the pointer's offset from its corner.
  struct CaptionDrag {
    int window = -1;
    ScreenPoint grip;
  };
  CaptionDrag caption_drag_;
  std::function<void(int64_t)> menu_choice_observer_;
  std::shared_ptr<EditControlSet> edit_controls_;
};

}  // namespace qv::platform
