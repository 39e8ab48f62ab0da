/*
 * Keeps the engine's windows in a fixed array with a separate stacking list, and turns engine
 * calls and scripted user events into queued messages. PumpEvents hands each due event to Deliver,
 * which passes keys, mouse, joystick and text on to DeliverInput; the handlers behind it update
 * the shared devices first and then post to the window concerned. Show, SetStyle, SetZOrder and
 * Activate share ToTop for the order, and focus changes go through ChangeActive, except in
 * Destroy. Messages are only queued here, so the window state has already changed by the time the
 * engine reads about it.
 */
#include "platform/null/null_windows.h"

#include <algorithm>

#include "base/text_encoding.h"
#include "platform/key_messages.h"
#include "platform/window_geometry.h"

namespace qv::platform {

namespace {

// A client pixel buffer of this size, black.
ClientPixels BlackClient(int width, int height) {
  ClientPixels client;
  client.width = width;
  client.height = height;
  client.bgra.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
  // Byte 3 of each BGRA pixel is its alpha: starting there and stepping by 4 makes the zeroed
  // buffer opaque.
  for (size_t i = 3; i < client.bgra.size(); i += 4) client.bgra[i] = 255;
  return client;
}

// Larger than any real client; also keeps the pixel buffer's size in range.
constexpr int kMaxClientSide = 16384;

// Each side must be 1 to 16384. At the limit the buffer takes 16384 x 16384 x 4 bytes, which is 1
// GiB.
bool ValidClientSize(int width, int height) {
  return width > 0 && height > 0 && width <= kMaxClientSide && height <= kMaxClientSide;
}

}  // namespace

// A popup has no frame whatever `resizable` says, so that test has to come first.
FrameEdges NullFrameEdges(const WindowStyle& style) {
  if (style.frame == WindowFrame::kPopup) return FrameEdges{};
  if (style.resizable) return FrameEdges{8, 31, 8, 8};
  return FrameEdges{3, 26, 3, 3};
}

NullWindows::NullWindows(MessageQueue& messages, Rect work_area) : messages_(messages), work_area_(work_area) {}

// Gives nullptr both for an index out of range and for a slot without a window, so callers need a
// single check. ChangeActive relies on this when it passes -1 for "none".
NullWindows::State* NullWindows::Find(int window) {
  if (!IsEngineWindowIndex(window)) return nullptr;
  State& state = windows_[static_cast<size_t>(window)];
  return state.info.exists ? &state : nullptr;
}

// The cast only shares the lookup: the other Find changes nothing itself, and its result becomes
// const again here.
const NullWindows::State* NullWindows::Find(int window) const {
  return const_cast<NullWindows*>(this)->Find(window);
}

void NullWindows::Post(MessageKind kind, int window, int64_t wparam, int64_t lparam) {
  messages_.Post(WindowMessage{kind, window, wparam, lparam});
}

// Fails for an index in use, so a window must be destroyed before its slot is made again. No
// message is posted and the window is not activated; that is left to Show or Activate.
bool NullWindows::Create(int window, const CreateWindowRequest& request) {
  if (!IsEngineWindowIndex(window) || Find(window) != nullptr) return false;
  if (!ValidClientSize(request.client_width, request.client_height)) return false;
  State& state = windows_[static_cast<size_t>(window)];
  state = State{};
  const FrameEdges edges = NullFrameEdges(request.style);
  // The corner is that of the outer rectangle, frame included, whether it was requested or
  // computed.
  const ScreenPoint corner =
      request.position.value_or(CentreInWorkArea(work_area_, request.client_width, request.client_height));
  state.info.exists = true;
  state.info.style = request.style;
  state.info.title = Cp932ToUtf8Lossy(request.title);
  state.info.client_width = request.client_width;
  state.info.client_height = request.client_height;
  state.info.outer = Rect{corner.x, corner.y, request.client_width + edges.left + edges.right,
                          request.client_height + edges.top + edges.bottom};
  // A window minimised before it was ever maximised skips the save in Show, so a later maximise
  // and restore falls back on this rectangle.
  state.normal_outer = state.info.outer;
  state.client = BlackClient(request.client_width, request.client_height);
  stacking_.insert(stacking_.begin(), window);
  return true;
}

// Clears everything that names the window along with its slot. A drag left running would move the
// next window made under the same index, and ToTop reads the style of each index in `stacking_`.
// The active index is reset directly, so a destroyed window gets no deactivation message.
void NullWindows::Destroy(int window) {
  if (Find(window) == nullptr) return;
  if (active_ == window) active_ = -1;
  if (caption_drag_.window == window) caption_drag_.window = -1;
  windows_[static_cast<size_t>(window)] = State{};
  std::erase(stacking_, window);
}

// The old window is told first, with 0, and then the new one, with 1, so the engine never reads of
// two active windows at once. Asking for the window that is already active posts nothing.
void NullWindows::ChangeActive(int window) {
  if (active_ == window) return;
  if (State* old = Find(active_)) {
    old->info.active = false;
    Post(MessageKind::kActivate, active_, 0);
  }
  active_ = window;
  if (State* now = Find(window)) {
    now->info.active = true;
    Post(MessageKind::kActivate, window, 1);
  }
}

// Takes the window out of the list and puts it back as high as its style allows. With the order T,
// A, B and only T topmost, raising B gives T, B, A. The index is used unchecked, so callers must
// have found the window first.
void NullWindows::ToTop(int window) {
  std::erase(stacking_, window);
  // Topmost windows stay above the others.
  auto place = stacking_.begin();
  if (!windows_[static_cast<size_t>(window)].info.style.topmost) {
    place = std::find_if(stacking_.begin(), stacking_.end(),
                         [&](int other) { return !windows_[static_cast<size_t>(other)].info.style.topmost; });
  }
  stacking_.insert(place, window);
}

// Replaces the pixel buffer and adjusts the outer size to match, leaving the outer corner alone.
// It neither validates nor compares sizes; ResizeClient does both before calling. The size message
// is queued before the paint, so the engine knows the new size when it draws.
void NullWindows::SetClientSize(State& state, int window, int width, int height) {
  ClientPixels resized = BlackClient(width, height);
  // What was shown stays where it was; new area is black.
  const int keep_width = std::min(width, state.client.width);
  const int keep_height = std::min(height, state.client.height);
  CopyPixelsOpaque(state.client.bgra.data(), ptrdiff_t{state.client.width} * 4, resized.bgra.data(),
                   ptrdiff_t{width} * 4, keep_width, keep_height);
  state.client = std::move(resized);
  // Taken while the stored outer and client sizes still belong together, before either is changed.
  // With a frame 16 wide, a new client width of 800 gives an outer width of 816.
  const FrameSize frame = FrameSizeOf(state.info);
  state.info.client_width = width;
  state.info.client_height = height;
  state.info.outer.width = width + frame.width;
  state.info.outer.height = height + frame.height;
  Post(MessageKind::kWindowPosChanged, window);
  Post(MessageKind::kSize, window, width, height);
  Post(MessageKind::kPaint, window);
}

WindowResult NullWindows::Show(int window, ShowCommand command) {
  State* state = Find(window);
  if (state == nullptr) return WindowResult::kFailed;
  WindowInfo& info = state->info;
  // Remembered so that the end of the method posts kShowState only for a real change. kShow and
  // kHide never touch the show state and return early.
  const ShowState before = info.show_state;
  switch (command) {
    case ShowCommand::kShow:
      info.visible = true;
      // A minimised window is only marked visible; it is not raised, activated or painted until it
      // is restored or maximised.
      if (info.show_state != ShowState::kMinimized) {
        ToTop(window);
        ChangeActive(window);
        Post(MessageKind::kPaint, window);
      }
      return WindowResult::kOk;
    case ShowCommand::kHide:
      info.visible = false;
      // No other window inherits the keyboard: the desktop is left without an active engine
      // window.
      if (active_ == window) ChangeActive(-1);
      return WindowResult::kOk;
    case ShowCommand::kMinimize:
      info.visible = true;
      info.show_state = ShowState::kMinimized;
      if (active_ == window) ChangeActive(-1);
      break;
    case ShowCommand::kMaximize: {
      info.visible = true;
      // Saved from the normal state only. A second maximise would otherwise overwrite the restore
      // rectangle with the maximised one.
      if (info.show_state == ShowState::kNormal) state->normal_outer = info.outer;
      info.show_state = ShowState::kMaximized;
      const FrameSize frame = FrameSizeOf(info);
      // Only the corner moves here; the size is left to SetClientSize, which needs the old width
      // and height to be intact. With a frame of 16 x 39 the default 1920 x 1040 work area leaves
      // a client of 1904 x 1001.
      info.outer = Rect{work_area_.x, work_area_.y, info.outer.width, info.outer.height};
      if (work_area_.width - frame.width != info.client_width ||
          work_area_.height - frame.height != info.client_height) {
        SetClientSize(*state, window, work_area_.width - frame.width, work_area_.height - frame.height);
      }
      ToTop(window);
      ChangeActive(window);
      break;
    }
    case ShowCommand::kRestore: {
      info.visible = true;
      // Must be read before the next line overwrites the state, or the saved rectangle would never
      // be put back.
      const bool was_maximized = info.show_state == ShowState::kMaximized;
      info.show_state = ShowState::kNormal;
      if (was_maximized) {
        const FrameSize frame = FrameSizeOf(info);
        info.outer.x = state->normal_outer.x;
        info.outer.y = state->normal_outer.y;
        // The saved rectangle includes the frame, so the frame comes off here and SetClientSize
        // adds it again.
        SetClientSize(*state, window, state->normal_outer.width - frame.width,
                      state->normal_outer.height - frame.height);
      }
      ToTop(window);
      ChangeActive(window);
      Post(MessageKind::kPaint, window);
      break;
    }
  }
  if (info.show_state != before) Post(MessageKind::kShowState, window, static_cast<int64_t>(info.show_state));
  return WindowResult::kOk;
}

WindowResult NullWindows::SetStyle(int window, const WindowStyle& style) {
  State* state = Find(window);
  if (state == nullptr) return WindowResult::kFailed;
  // The client size and the outer top-left corner stay; the frame follows
  // the style.
  const FrameEdges edges = NullFrameEdges(style);
  state->info.style = style;
  state->info.outer.width = state->info.client_width + edges.left + edges.right;
  state->info.outer.height = state->info.client_height + edges.top + edges.bottom;
  // ToTop reads the stored style, so the new one has to be in place by now: its topmost flag
  // decides where the window lands. No message is posted and the client pixels stay.
  ToTop(window);
  return WindowResult::kOk;
}

// Changes the order without activating the window or posting a message. `other` counts for kBehind
// alone. For kTopmost and kNotTopmost the flag is set first because ToTop places the window by it.
WindowResult NullWindows::SetZOrder(int window, ZOrder order, int other) {
  State* state = Find(window);
  if (state == nullptr) return WindowResult::kFailed;
  switch (order) {
    case ZOrder::kTopmost:
      state->info.style.topmost = true;
      ToTop(window);
      return WindowResult::kOk;
    case ZOrder::kNotTopmost:
      state->info.style.topmost = false;
      ToTop(window);  // the top of the ordinary windows
      return WindowResult::kOk;
    case ZOrder::kTop:
      ToTop(window);
      return WindowResult::kOk;
    case ZOrder::kBottom:
      std::erase(stacking_, window);
      stacking_.push_back(window);
      // A topmost window at the bottom would break the order ToTop counts on, with the topmost
      // windows ahead of the ordinary ones.
      state->info.style.topmost = false;
      return WindowResult::kOk;
    case ZOrder::kBehind: {
      // Checked before the list is touched, so a refused request leaves the order as it was.
      if (other == window || Find(other) == nullptr) return WindowResult::kFailed;
      std::erase(stacking_, window);
      // The position is looked up after the erase, which shifts the entries. From A, B, C, putting
      // A behind B leaves B, C and then gives B, A, C. An existing window is always in the list,
      // so the search cannot end at end().
      stacking_.insert(std::find(stacking_.begin(), stacking_.end(), other) + 1, window);
      return WindowResult::kOk;
    }
  }
  return WindowResult::kFailed;
}

WindowResult NullWindows::Activate(int window) {
  if (Find(window) == nullptr) return WindowResult::kFailed;
  ToTop(window);
  ChangeActive(window);
  return WindowResult::kOk;
}

WindowResult NullWindows::Move(int window, int x, int y) {
  State* state = Find(window);
  if (state == nullptr) return WindowResult::kFailed;
  // Moving to the same corner succeeds without a message. Otherwise kMove carries the outer
  // corner, not the client's origin.
  if (state->info.outer.x == x && state->info.outer.y == y) return WindowResult::kOk;
  state->info.outer.x = x;
  state->info.outer.y = y;
  Post(MessageKind::kWindowPosChanged, window);
  Post(MessageKind::kMove, window, x, y);
  return WindowResult::kOk;
}

WindowResult NullWindows::ResizeClient(int window, int width, int height) {
  State* state = Find(window);
  if (state == nullptr || !ValidClientSize(width, height)) return WindowResult::kFailed;
  // An unchanged size keeps the buffer and posts nothing, but still counts as success.
  if (state->info.client_width != width || state->info.client_height != height) {
    SetClientSize(*state, window, width, height);
  }
  return WindowResult::kOk;
}

WindowResult NullWindows::SetTitle(int window, std::string_view cp932) {
  State* state = Find(window);
  if (state == nullptr) return WindowResult::kFailed;
  state->info.title = Cp932ToUtf8Lossy(cp932);
  return WindowResult::kOk;
}

// The limits are stored for SizeLimits to report; ResizeClient does not apply them.
WindowResult NullWindows::SetSizeLimits(int window, const FrameSize& min_outer, const FrameSize& max_outer) {
  State* state = Find(window);
  if (state == nullptr) return WindowResult::kFailed;
  state->min_outer = min_outer;
  state->max_outer = max_outer;
  return WindowResult::kOk;
}

WindowResult NullWindows::Flash(int window, int count, int /*timeout_ms*/) {
  State* state = Find(window);
  if (state == nullptr) return WindowResult::kFailed;
  // A negative count is stored as 0, which FlashCount reports as no flashing.
  state->flash_count = std::max(count, 0);
  return WindowResult::kOk;
}

WindowInfo NullWindows::Info(int window) {
  const State* state = Find(window);
  // A missing window yields a default WindowInfo, whose `exists` is false, rather than an error.
  return state != nullptr ? state->info : WindowInfo{};
}

WindowResult NullWindows::SetShape(int window, std::span<const ShapeRect> rectangles) {
  State* state = Find(window);
  if (state == nullptr) return WindowResult::kFailed;
  // The whole list is checked before any of it is stored, so one empty or inverted rectangle
  // leaves the previous shape in force. An empty list passes and sets a shape without rectangles,
  // which differs from the no-shape state ClearShape restores.
  for (const ShapeRect& rect : rectangles) {
    if (rect.right <= rect.left || rect.bottom <= rect.top) return WindowResult::kFailed;
  }
  state->shape.emplace(rectangles.begin(), rectangles.end());
  return WindowResult::kOk;
}

WindowResult NullWindows::ClearShape(int window) {
  State* state = Find(window);
  if (state == nullptr) return WindowResult::kFailed;
  state->shape.reset();
  return WindowResult::kOk;
}

WindowResult NullWindows::Present(int window, const BgraImage& image, const Rect& source, ScreenPoint destination) {
  State* state = Find(window);
  if (state == nullptr || !IsUsableImage(image)) return WindowResult::kFailed;
  // Counted before the blit is planned, so a present that copies nothing still counts and
  // succeeds. One with a missing window or an unusable image does not.
  ++state->presents;
  const std::optional<BlitPlan> plan =
      PlanBlit(image.width, image.height, source, destination, state->client.width, state->client.height);
  if (!plan) return WindowResult::kOk;
  // Client rows are packed, while the image brings its own stride. In a client 640 wide a row is
  // 2560 bytes, so destination (10, 2) starts at byte 2 x 2560 + 10 x 4 = 5160.
  const ptrdiff_t client_stride = ptrdiff_t{state->client.width} * 4;
  CopyPixelsOpaque(image.pixels + plan->source_y * image.stride + ptrdiff_t{plan->source_x} * 4, image.stride,
                   state->client.bgra.data() + plan->dest_y * client_stride + ptrdiff_t{plan->dest_x} * 4,
                   client_stride, plan->width, plan->height);
  return WindowResult::kOk;
}

WindowResult NullWindows::FillBlack(int window, const Rect& area) {
  State* state = Find(window);
  if (state == nullptr) return WindowResult::kFailed;
  // Clipping keeps the writes below inside the buffer. An area with no part in the client is a
  // success that changes nothing.
  const std::optional<Rect> clipped = ClipToClient(area, state->client.width, state->client.height);
  if (!clipped) return WindowResult::kOk;
  for (int row = clipped->y; row < clipped->y + clipped->height; ++row) {
    uint8_t* pixel = state->client.bgra.data() + (static_cast<size_t>(row) * state->client.width + clipped->x) * 4;
    for (int x = 0; x < clipped->width; ++x, pixel += 4) {
      pixel[0] = pixel[1] = pixel[2] = 0;
      pixel[3] = 255;
    }
  }
  return WindowResult::kOk;
}

std::optional<ClientPixels> NullWindows::ReadClient(int window) {
  const State* state = Find(window);
  if (state == nullptr) return std::nullopt;
  // This is a copy, so later presents do not alter what the caller holds.
  return state->client;
}

std::optional<std::vector<ShapeRect>> NullWindows::Shape(int window) const {
  const State* state = Find(window);
  return state != nullptr ? state->shape : std::nullopt;
}

int NullWindows::FlashCount(int window) const {
  const State* state = Find(window);
  return state != nullptr ? state->flash_count : 0;
}

std::pair<FrameSize, FrameSize> NullWindows::SizeLimits(int window) const {
  const State* state = Find(window);
  return state != nullptr ? std::pair{state->min_outer, state->max_outer} : std::pair<FrameSize, FrameSize>{};
}

// Replaces the whole script and starts it from the beginning. The events must be in frame order,
// since PumpEvents stops at the first one that is not yet due.
void NullWindows::SetScriptedEvents(std::vector<ScriptedEvent> events) {
  scripted_ = std::move(events);
  next_scripted_ = 0;
}

void NullWindows::PumpEvents() {
  if (next_scripted_ >= scripted_.size()) return;
  // An event of frame N reaches the engine before frame N's input step:
  // once frame N - 1 has ended.
  const uint64_t ended = messages_.FramesEnded();
  // With 4 frames ended, everything up to frame 5 is delivered in one call, including events of
  // earlier frames not yet handed over.
  while (next_scripted_ < scripted_.size() && scripted_[next_scripted_].frame <= ended + 1) {
    Deliver(scripted_[next_scripted_++]);
  }
}

// Window events of the script concern window 0. Close, minimise, maximise, restore, size and menu
// events merely post: the window itself changes only when Show, ResizeClient or another call
// follows.
void NullWindows::Deliver(const ScriptedEvent& event) {
  State* state = Find(0);
  switch (event.kind) {
    case ScriptedEventKind::kFocusOut:
      // Only the main window loses the keyboard this way; another active engine window keeps it.
      if (active_ == 0) ChangeActive(-1);
      return;
    case ScriptedEventKind::kFocusIn:
      if (state == nullptr) return;
      ToTop(0);
      ChangeActive(0);
      return;
    case ScriptedEventKind::kClose: Post(MessageKind::kSysCommand, 0, kScClose); return;
    case ScriptedEventKind::kMinimize: Post(MessageKind::kSysCommand, 0, kScMinimize); return;
    case ScriptedEventKind::kMaximize: Post(MessageKind::kSysCommand, 0, kScMaximize); return;
    case ScriptedEventKind::kRestore: Post(MessageKind::kSysCommand, 0, kScRestore); return;
    case ScriptedEventKind::kSize: {
      // The bottom-right corner dragged until the client has this size:
      // the limits are asked for, the rectangle is offered, and the drag
      // ends.
      if (state == nullptr) return;
      const FrameSize frame = FrameSizeOf(state->info);
      WindowMessage sizing{MessageKind::kSizing, 0, kEdgeBottomRight, 0};
      // The event gives a client size but the message offers an outer rectangle: 800 x 600 with a
      // frame of 16 x 39 becomes 816 x 639. The corner stays because the bottom-right one is
      // dragged.
      sizing.rect = Rect{state->info.outer.x, state->info.outer.y, static_cast<int>(event.numbers[0]) + frame.width,
                         static_cast<int>(event.numbers[1]) + frame.height};
      Post(MessageKind::kGetMinMaxInfo, 0);
      messages_.Post(sizing);
      Post(MessageKind::kExitSizeMove, 0);
      return;
    }
    case ScriptedEventKind::kDrop: {
      WindowMessage drop{MessageKind::kDropFiles, 0, event.numbers[0], event.numbers[1]};
      // The paths are copied into a shared list, so the queued message does not depend on the
      // script, which may be replaced before it is read.
      drop.files = std::make_shared<const std::vector<std::string>>(event.paths);
      messages_.Post(drop);
      return;
    }
    case ScriptedEventKind::kMenu:
      if (menu_choice_observer_) menu_choice_observer_(event.numbers[0]);
      Post(MessageKind::kCommand, 0, event.numbers[0]);
      return;
    default: DeliverInput(event); return;
  }
}

void NullWindows::AttachDevices(std::shared_ptr<NullDevices> devices) { devices_ = std::move(devices); }

std::optional<ScreenPoint> NullWindows::PointerInMainClient() const {
  const State* state = Find(0);
  if (state == nullptr || !devices_) return std::nullopt;
  const ScreenPoint origin = ClientOriginOf(state->info);
  const ScreenPoint pointer = devices_->Pointer();
  // The result may be negative or past the client's edge; callers test it with InClient. Widening
  // before the minus keeps the negation from overflowing.
  return OffsetPoint(pointer, -int64_t{origin.x}, -int64_t{origin.y});
}

namespace {

// The virtual-key codes of the buttons as QV_EVENTS numbers them: left,
// right, middle, x1, x2.
constexpr int kButtonKeys[] = {kVkLeftButton, kVkRightButton, kVkMiddleButton, kVkExtraButton1, kVkExtraButton2};

// The right and bottom edges are outside: in a client 640 wide, x = 639 is in and x = 640 is not.
bool InClient(const WindowInfo& info, ScreenPoint point) {
  return point.x >= 0 && point.y >= 0 && point.x < info.client_width && point.y < info.client_height;
}

}  // namespace

void NullWindows::DeliverInput(const ScriptedEvent& event) {
  // Without devices every event that gets here is dropped, wheel and text included. DeliverKey and
  // DeliverMouseButton rely on this check and use `devices_` directly.
  if (!devices_) return;
  const int slot = static_cast<int>(event.numbers[0]);
  switch (event.kind) {
    case ScriptedEventKind::kKeyDown: DeliverKey(static_cast<int>(event.numbers[0]), true); return;
    case ScriptedEventKind::kKeyUp: DeliverKey(static_cast<int>(event.numbers[0]), false); return;
    case ScriptedEventKind::kMouseDown: DeliverMouseButton(static_cast<int>(event.numbers[0]), true); return;
    case ScriptedEventKind::kMouseUp: DeliverMouseButton(static_cast<int>(event.numbers[0]), false); return;
    case ScriptedEventKind::kMouseMove: {
      const State* state = Find(0);
      if (state == nullptr) return;
      const ScreenPoint origin = ClientOriginOf(state->info);
      const ScreenPoint client{static_cast<int>(event.numbers[0]), static_cast<int>(event.numbers[1])};
      // The script gives client coordinates, while MovePointer takes a desktop point.
      MovePointer(OffsetPoint(origin, client.x, client.y));
      return;
    }
    case ScriptedEventKind::kWheel:
      // The wheel belongs to the window with the keyboard, not the one under the pointer, and is
      // lost when no window is active.
      if (active_ >= 0) Post(MessageKind::kMouseWheel, active_, event.numbers[0]);
      return;
    case ScriptedEventKind::kJoyPlug: devices_->Plug(slot); return;
    case ScriptedEventKind::kJoyUnplug: devices_->Unplug(slot); return;
    case ScriptedEventKind::kJoyAxis:
      devices_->SetAxis(slot, static_cast<int>(event.numbers[1]), static_cast<uint32_t>(event.numbers[2]));
      return;
    case ScriptedEventKind::kJoyButtonDown: devices_->SetButton(slot, static_cast<int>(event.numbers[1]), true); return;
    case ScriptedEventKind::kJoyButtonUp: devices_->SetButton(slot, static_cast<int>(event.numbers[1]), false); return;
    case ScriptedEventKind::kJoyPov: devices_->SetPov(slot, static_cast<uint32_t>(event.numbers[1])); return;
    case ScriptedEventKind::kText: DeliverText(event.text); return;
    default: return;
  }
}

void NullWindows::MovePointer(ScreenPoint pointer) {
  if (!devices_) return;
  // The device moves first, so its position is current even when the move posts no message.
  devices_->MovePointer(pointer);
  // A caption drag moves the window with the pointer; the window hears
  // nothing else of the move.
  if (caption_drag_.window >= 0) {
    // Taking the grip off the pointer gives the new outer corner: with a grip of (30, 10), a
    // pointer at (520, 305) puts the window at (490, 295).
    const ScreenPoint outer = OffsetPoint(pointer, -int64_t{caption_drag_.grip.x}, -int64_t{caption_drag_.grip.y});
    Move(caption_drag_.window, outer.x, outer.y);
    return;
  }
  const State* state = Find(0);
  if (state == nullptr) return;
  const ScreenPoint origin = ClientOriginOf(state->info);
  const ScreenPoint client = OffsetPoint(pointer, -int64_t{origin.x}, -int64_t{origin.y});
  // The window hears of moves over its client, and of every move while it
  // holds a button pressed in it.
  const bool captured = std::any_of(std::begin(kButtonKeys), std::end(kButtonKeys),
                                    [&](int key) { return devices_->KeyDown(key); });
  // While a button is held the coordinates can be negative or beyond the client size, so a reader
  // must not take them for pixel positions.
  if (InClient(state->info, client) || captured) Post(MessageKind::kMouseMove, 0, client.x, client.y);
}

void NullWindows::MovePointerToClient(int window, ScreenPoint client_point) {
  const State* state = Find(window);
  if (state == nullptr) return;
  const ScreenPoint origin = ClientOriginOf(state->info);
  // Any engine window can serve as the reference, but a resulting kMouseMove still goes to window
  // 0, in that window's coordinates.
  MovePointer(OffsetPoint(origin, client_point.x, client_point.y));
}

// Keys reach the engine only while one of its windows has the keyboard; a
// release always does, so that nothing stays held.
void NullWindows::DeliverKey(int virtual_key, bool down) {
  // A release changes the device state alone; no message is posted for it.
  if (!down) {
    devices_->SetKey(virtual_key, false);
    return;
  }
  if (active_ < 0) return;
  // Set before the Alt test below, so a press of kVkMenu itself already counts as a system key.
  devices_->SetKey(virtual_key, true);
  // F10 and anything typed with Alt held are system keys.
  const bool system = virtual_key == kVkF10 || devices_->KeyDown(static_cast<int>(kVkMenu));
  // An edit control with the keyboard takes the rest; the key still counts
  // as held.
  constexpr int kVkShift = 0x10, kVkControl = 0x11;
  // The order of the conditions matters: PressKey acts on the key, so it must run only for
  // ordinary keys while the main window is active. When it returns false the key goes on to the
  // window.
  if (!system && active_ == 0 && edit_controls_ != nullptr &&
      edit_controls_->PressKey(0, virtual_key, devices_->KeyDown(kVkShift), devices_->KeyDown(kVkControl))) {
    return;
  }
  // The device holds the key code as scripted, while the message carries its unsided form.
  Post(system ? MessageKind::kSysKeyDown : MessageKind::kKeyDown, active_, UnsidedVirtualKey(static_cast<uint8_t>(virtual_key)));
}

// A press over the main window's client activates the window and reaches
// it; a press elsewhere belongs to another program. A release always
// reaches the window that holds the button.
void NullWindows::DeliverMouseButton(int button, bool down) {
  // `button` indexes the table directly, so it must be 0 to 4.
  const int key = kButtonKeys[button];
  const std::optional<ScreenPoint> client = PointerInMainClient();
  State* state = Find(0);
  if (!client || state == nullptr) return;
  if (!down) {
    // A press outside the client was never marked as held, so its release is dropped here and the
    // engine gets no kLeftButtonUp without a press.
    if (!devices_->KeyDown(key)) return;
    devices_->SetKey(key, false);
    // Only the left button has a release message; for the others the device state is all that
    // changes.
    if (key != kVkLeftButton) return;
    if (caption_drag_.window >= 0) {
      // The drag ends as the host's move loop does.
      Post(MessageKind::kExitSizeMove, caption_drag_.window);
      caption_drag_.window = -1;
      return;
    }
    Post(MessageKind::kLeftButtonUp, 0, client->x, client->y);
    return;
  }
  if (!InClient(state->info, *client)) return;
  // Activation is queued ahead of the press, so the engine already knows it has the keyboard when
  // the click arrives.
  if (active_ != 0) {
    ToTop(0);
    ChangeActive(0);
  }
  // Marked as held before an edit control may take the press, since the release is recognised by
  // this state alone.
  devices_->SetKey(key, true);
  // A press on an edit control is the control's.
  if (key == kVkLeftButton && edit_controls_ != nullptr && edit_controls_->Click(0, *client)) return;
  switch (key) {
    case kVkLeftButton: Post(MessageKind::kLeftButtonDown, 0, client->x, client->y); return;
    case kVkRightButton: Post(MessageKind::kRightButtonDown, 0, client->x, client->y); return;
    case kVkMiddleButton: Post(MessageKind::kMiddleButtonDown, 0, client->x, client->y); return;
    default: return;  // the extra buttons have no message the engine reads
  }
}

// Typed text goes to the window that has the keyboard, a character a
// message; characters the engine's encoding cannot hold are dropped.
void NullWindows::DeliverText(const std::string& utf8) {
  if (active_ < 0) return;
  // The control gets the text as a whole; only when it declines is the text split into character
  // messages. The held keys do not change either way.
  if (active_ == 0 && edit_controls_ != nullptr && edit_controls_->Type(0, utf8)) return;
  for (const int64_t code : Cp932CharacterCodes(utf8)) Post(MessageKind::kCharacter, active_, code);
}

WindowResult NullWindows::BeginCaptionDrag(int window) {
  const State* state = Find(window);
  if (state == nullptr || !devices_) return WindowResult::kFailed;
  // The button was let go before the drag could begin: nothing to drag.
  if (!devices_->KeyDown(kVkLeftButton)) return WindowResult::kOk;
  const ScreenPoint pointer = devices_->Pointer();
  // The grip stays fixed for the whole drag, which keeps the same spot of the window under the
  // pointer. A pointer at (500, 300) on a window at (470, 290) gives (30, 10).
  caption_drag_ = CaptionDrag{window, ScreenPoint{pointer.x - state->info.outer.x, pointer.y - state->info.outer.y}};
  return WindowResult::kOk;
}

std::vector<int> NullWindows::StackingOrder() const { return stacking_; }

uint64_t NullWindows::PresentCount(int window) const {
  const State* state = Find(window);
  // The count goes with the window: Destroy resets it, and a missing window reads as 0.
  return state != nullptr ? state->presents : 0;
}

}  // namespace qv::platform
