// The engine's windows as SDL windows. Presentation goes through the window
// surface, which SDL keeps at exactly the window's drawable size: pixels are
// copied, never scaled. A window with a menu bar is that much taller: the
// bar takes the surface's top rows and the engine's client lies below it
// (platform/ui/menu_bar_frame.h). The host's events become messages in
// sdl_events.cpp.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "base/text_encoding.h"
#include "platform/sdl/sdl_edit_controls.h"
#include "platform/sdl/sdl_events.h"
#include "platform/sdl/sdl_input.h"
#include "platform/sdl/sdl_menu_window.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/sdl/x11_window.h"
#include "platform/ui/menu_bar_frame.h"
#include "platform/ui/menu_popup.h"
#include "platform/window_geometry.h"

namespace qv::platform {

namespace {

// The B, G, R, A byte order of the engine's pixels.
constexpr Uint32 kEnginePixelFormat = SDL_PIXELFORMAT_BGRA32;

struct SdlWindowRecord {
  SDL_Window* window = nullptr;
  WindowStyle style;  // as last asked
  // A new surface holds whatever memory it got: it is cleared to black
  // before the first present shows any of it.
  bool clear_surface = true;
  ShowTracking show;
  // The menu bar above the client, when the window carries one.
  std::unique_ptr<SdlMenuBar> bar;
  PointerCapture capture;
  // The client sizes the engine last limited the window to (0: free).
  HostSize min_client, max_client;
  MenuBarFrame Frame() const { return MenuBarFrame{bar != nullptr ? kMenuBarHeight : 0}; }
};

// The frame the window manager drew; none known (no manager, not mapped
// yet): no frame.
FrameEdges BordersOf(SDL_Window* window) {
  FrameEdges borders;
  if (SDL_GetWindowBordersSize(window, &borders.top, &borders.left, &borders.bottom, &borders.right) != 0) {
    return FrameEdges{};
  }
  return borders;
}

WindowResult ResultOf(int sdl_status) { return sdl_status == 0 ? WindowResult::kOk : WindowResult::kFailed; }

class SdlWindows final : public Windows {
 public:
  SdlWindows(MessageQueue& messages, std::shared_ptr<SdlInputDevices> input)
      : messages_(messages), input_(std::move(input)) {}
  ~SdlWindows() override {
    for (int window = 0; window < kEngineWindowCount; ++window) Destroy(window);
  }

  void PumpEvents() override {
    if (message_source_) {
      for (const WindowMessage& message : message_source_()) messages_.Post(message);
    }
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
      if (foreign_hook_ && TakenByForeignWindow(event)) continue;
      // The input method's composition is for a control only.
      if (event.type == SDL_TEXTEDITING && controls_ != nullptr) {
        const int window = event.edit.windowID != 0 ? IndexOf(event.edit.windowID) : -1;
        if (window >= 0 && controls_->TakeInput(event, window)) continue;
      }
      if (input_ != nullptr && SdlInputDevices::Takes(event)) {
        const uint32_t id = SdlInputDevices::WindowIdOf(event);
        const int window = id != 0 ? IndexOf(id) : -1;
        if (window >= 0 && records_[static_cast<size_t>(window)].bar != nullptr) {
          TakeInputBesideBar(event, window);
          continue;
        }
        TakeClientInput(event, window);
        continue;
      }
      // Events of no window are not taken.
      const uint32_t id = SdlEventWindowId(event);
      const int window = id != 0 ? IndexOf(id) : -1;
      if (window < 0) {
        // A dropped name or text that nobody takes is SDL's to free.
        if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) SDL_free(event.drop.file);
        continue;
      }
      if (event.type == SDL_DROPBEGIN || event.type == SDL_DROPFILE || event.type == SDL_DROPCOMPLETE) {
        CollectDrop(event, window);
        continue;
      }
      SdlWindowRecord& record = records_[static_cast<size_t>(window)];
      for (WindowMessage message : TranslateSdlEvent(event, window, BordersOf(record.window), record.show)) {
        // SDL makes a new surface for the new size.
        if (message.kind == MessageKind::kSize) {
          record.clear_surface = true;
          const HostSize client = ClientSizeOfHost(record.Frame(), static_cast<int>(message.wparam),
                                                   static_cast<int>(message.lparam));
          message.wparam = client.width;
          message.lparam = client.height;
        }
        // What the window manager uncovered or resized, the bar draws again.
        if ((message.kind == MessageKind::kPaint || message.kind == MessageKind::kSize) && record.bar != nullptr) {
          Surface(record);
          record.bar->Paint();
        }
        messages_.Post(message);
      }
    }
  }

  bool Create(int window, const CreateWindowRequest& request) override {
    if (!IsEngineWindowIndex(window) || Find(window) != nullptr) return false;
    if (request.client_width <= 0 || request.client_height <= 0) return false;
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (request.style.frame == WindowFrame::kPopup) flags |= SDL_WINDOW_BORDERLESS;
    if (request.style.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (request.style.topmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    // No taskbar button, but a normal window: a window manager neither
    // focuses a utility window when it maps nor gives it the keyboard back.
    if (request.style.tool_window) flags |= SDL_WINDOW_SKIP_TASKBAR;
    // The frame is unknown until the manager maps the window: the client
    // starts at the corner asked for the outer window.
    const ScreenPoint corner =
        request.position.value_or(CentreInWorkArea(WorkArea(), request.client_width, request.client_height));
    SDL_Window* handle = SDL_CreateWindow(Cp932ToUtf8Lossy(request.title).c_str(), corner.x, corner.y,
                                          request.client_width, request.client_height, flags);
    if (handle == nullptr) return false;
    SdlWindowRecord& record = records_[static_cast<size_t>(window)];
    record = SdlWindowRecord{};
    record.window = handle;
    record.style = request.style;
    return true;
  }

  void Destroy(int window) override {
    SdlWindowRecord* record = Find(window);
    if (record == nullptr) return;
    record->bar.reset();
    SDL_DestroyWindow(record->window);
    *record = SdlWindowRecord{};
  }

  WindowResult Show(int window, ShowCommand command) override {
    SDL_Window* handle = Handle(window);
    if (handle == nullptr) return WindowResult::kFailed;
    // The show state the engine asks for is not the user's when the
    // window manager reports it.
    ShowTracking& show = records_[static_cast<size_t>(window)].show;
    if (command == ShowCommand::kMinimize) show.requested = ShowState::kMinimized;
    if (command == ShowCommand::kMaximize) show.requested = ShowState::kMaximized;
    if (command == ShowCommand::kRestore && show.shown != ShowState::kNormal) show.requested = ShowState::kNormal;
    switch (command) {
      case ShowCommand::kShow: {
        // Shown as the system shows a window: in front, with the keyboard.
        const bool hidden = (SDL_GetWindowFlags(handle) & SDL_WINDOW_SHOWN) == 0;
        SDL_ShowWindow(handle);
        if (hidden) ActivateX11Window(handle);
        break;
      }
      case ShowCommand::kHide: SDL_HideWindow(handle); break;
      case ShowCommand::kMinimize: SDL_MinimizeWindow(handle); break;
      case ShowCommand::kMaximize:
        SDL_ShowWindow(handle);
        SDL_MaximizeWindow(handle);
        break;
      case ShowCommand::kRestore:
        SDL_ShowWindow(handle);
        SDL_RestoreWindow(handle);
        break;
    }
    return WindowResult::kOk;
  }

  WindowResult SetStyle(int window, const WindowStyle& style) override {
    SdlWindowRecord* record = Find(window);
    if (record == nullptr) return WindowResult::kFailed;
    SDL_SetWindowBordered(record->window, style.frame == WindowFrame::kCaption ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(record->window, style.resizable ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowAlwaysOnTop(record->window, style.topmost ? SDL_TRUE : SDL_FALSE);
    // SDL keeps the maximise box of every framed window and fixes the tool
    // window kind at creation.
    const bool unsupported = style.maximize_box != record->style.maximize_box ||
                             style.tool_window != record->style.tool_window;
    record->style = style;
    return unsupported ? WindowResult::kUnsupported : WindowResult::kOk;
  }

  WindowResult SetZOrder(int window, ZOrder order, int other) override {
    SdlWindowRecord* record = Find(window);
    if (record == nullptr) return WindowResult::kFailed;
    switch (order) {
      case ZOrder::kTopmost:
      case ZOrder::kNotTopmost:
        record->style.topmost = order == ZOrder::kTopmost;
        SDL_SetWindowAlwaysOnTop(record->window, record->style.topmost ? SDL_TRUE : SDL_FALSE);
        return WindowResult::kOk;
      case ZOrder::kTop:
      case ZOrder::kBottom:
        return RestackX11Window(record->window, order, nullptr);
      case ZOrder::kBehind: {
        SDL_Window* sibling = Handle(other);
        if (sibling == nullptr || other == window) return WindowResult::kFailed;
        return RestackX11Window(record->window, order, sibling);
      }
    }
    return WindowResult::kFailed;
  }

  WindowResult Activate(int window) override {
    SDL_Window* handle = Handle(window);
    if (handle == nullptr) return WindowResult::kFailed;
    SDL_RaiseWindow(handle);
    return WindowResult::kOk;
  }

  WindowResult Move(int window, int x, int y) override {
    SDL_Window* handle = Handle(window);
    if (handle == nullptr) return WindowResult::kFailed;
    const FrameEdges borders = BordersOf(handle);
    SDL_SetWindowPosition(handle, x + borders.left, y + borders.top);
    return WindowResult::kOk;
  }

  WindowResult ResizeClient(int window, int width, int height) override {
    SdlWindowRecord* record = Find(window);
    if (record == nullptr || width <= 0 || height <= 0) return WindowResult::kFailed;
    const HostSize host = HostSizeForClient(record->Frame(), width, height);
    SDL_SetWindowSize(record->window, host.width, host.height);
    record->clear_surface = true;
    return WindowResult::kOk;
  }

  WindowResult SetTitle(int window, std::string_view cp932) override {
    SDL_Window* handle = Handle(window);
    if (handle == nullptr) return WindowResult::kFailed;
    SDL_SetWindowTitle(handle, Cp932ToUtf8Lossy(cp932).c_str());
    return WindowResult::kOk;
  }

  // SDL limits the drawable area; the limits come as outer sizes, which hold
  // the menu bar as Info's do. They are kept as client sizes, so that a bar
  // put on or taken off later moves them with the window.
  WindowResult SetSizeLimits(int window, const FrameSize& min_outer, const FrameSize& max_outer) override {
    SdlWindowRecord* record = Find(window);
    if (record == nullptr) return WindowResult::kFailed;
    const FrameEdges borders = BordersOf(record->window);
    const int frame_width = borders.left + borders.right;
    const int frame_height = borders.top + borders.bottom;
    if (min_outer.width > frame_width && min_outer.height > frame_height) {
      record->min_client = ClientSizeOfHost(record->Frame(), min_outer.width - frame_width, min_outer.height - frame_height);
    }
    if (max_outer.width > frame_width && max_outer.height > frame_height) {
      record->max_client = ClientSizeOfHost(record->Frame(), max_outer.width - frame_width, max_outer.height - frame_height);
    }
    ApplySizeLimits(*record);
    return WindowResult::kOk;
  }

  // SDL flashes briefly or until the window is focused; it has no count and
  // no pace.
  WindowResult Flash(int window, int count, int /*timeout_ms*/) override {
    SDL_Window* handle = Handle(window);
    if (handle == nullptr) return WindowResult::kFailed;
    const SDL_FlashOperation operation =
        count <= 0 ? SDL_FLASH_CANCEL : count == 1 ? SDL_FLASH_BRIEFLY : SDL_FLASH_UNTIL_FOCUSED;
    return SDL_FlashWindow(handle, operation) == 0 ? WindowResult::kOk : WindowResult::kUnsupported;
  }

  WindowInfo Info(int window) override {
    WindowInfo info;
    const SdlWindowRecord* record = Find(window);
    if (record == nullptr) return info;
    SDL_Window* handle = record->window;
    const Uint32 flags = SDL_GetWindowFlags(handle);
    info.exists = true;
    info.visible = (flags & SDL_WINDOW_SHOWN) != 0 && (flags & SDL_WINDOW_HIDDEN) == 0;
    info.active = (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
    info.show_state = (flags & SDL_WINDOW_MINIMIZED) != 0   ? ShowState::kMinimized
                      : (flags & SDL_WINDOW_MAXIMIZED) != 0 ? ShowState::kMaximized
                                                            : ShowState::kNormal;
    info.style = record->style;
    info.title = SDL_GetWindowTitle(handle);
    int host_width = 0, host_height = 0;
    SDL_GetWindowSize(handle, &host_width, &host_height);
    const HostSize client = ClientSizeOfHost(record->Frame(), host_width, host_height);
    info.client_width = client.width;
    info.client_height = client.height;
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(handle, &x, &y);
    // SDL places windows by their drawable area: the pointer's client point
    // needs no guess at the frame, only the bar's rows above the client.
    const ScreenPoint origin = HostPointOfClient(record->Frame(), ScreenPoint{x, y});
    info.client_origin = origin;
    const FrameEdges borders = BordersOf(handle);
    info.outer = Rect{x - borders.left, y - borders.top, host_width + borders.left + borders.right,
                      host_height + borders.top + borders.bottom};
    return info;
  }

  Rect WorkArea() override {
    SDL_Rect area{};
    if (SDL_GetDisplayUsableBounds(0, &area) != 0) return Rect{};
    return Rect{area.x, area.y, area.w, area.h};
  }

  WindowResult SetShape(int window, std::span<const ShapeRect> rectangles) override {
    SDL_Window* handle = Handle(window);
    if (handle == nullptr) return WindowResult::kFailed;
    return SetX11Shape(handle, rectangles);
  }

  WindowResult ClearShape(int window) override {
    SDL_Window* handle = Handle(window);
    if (handle == nullptr) return WindowResult::kFailed;
    return ClearX11Shape(handle);
  }

  WindowResult Present(int window, const BgraImage& image, const Rect& source, ScreenPoint destination) override {
    SdlWindowRecord* record = Find(window);
    if (record == nullptr || !IsUsableImage(image)) return WindowResult::kFailed;
    SDL_Surface* surface = Surface(*record);
    if (surface == nullptr) return WindowResult::kFailed;
    const HostSize client = ClientSizeOfHost(record->Frame(), surface->w, surface->h);
    const std::optional<BlitPlan> plan =
        PlanBlit(image.width, image.height, source, destination, client.width, client.height);
    if (!plan) return WindowResult::kOk;
    const int top = record->Frame().bar_height;
    const int bytes = surface->format->BytesPerPixel;
    const uint8_t* from = image.pixels + plan->source_y * image.stride + ptrdiff_t{plan->source_x} * 4;
    uint8_t* to = static_cast<uint8_t*>(surface->pixels) + ptrdiff_t{plan->dest_y + top} * surface->pitch +
                  ptrdiff_t{plan->dest_x} * bytes;
    if (SDL_ConvertPixels(plan->width, plan->height, kEnginePixelFormat, from, static_cast<int>(image.stride),
                          surface->format->format, to, surface->pitch) != 0) {
      return WindowResult::kFailed;
    }
    const SDL_Rect changed{plan->dest_x, plan->dest_y + top, plan->width, plan->height};
    PaintControls(window, surface, changed);
    return ResultOf(SDL_UpdateWindowSurfaceRects(record->window, &changed, 1));
  }

  WindowResult FillBlack(int window, const Rect& area) override {
    SdlWindowRecord* record = Find(window);
    if (record == nullptr) return WindowResult::kFailed;
    SDL_Surface* surface = Surface(*record);
    if (surface == nullptr) return WindowResult::kFailed;
    const HostSize client = ClientSizeOfHost(record->Frame(), surface->w, surface->h);
    const std::optional<Rect> clipped = ClipToClient(area, client.width, client.height);
    if (!clipped) return WindowResult::kOk;
    const SDL_Rect rect{clipped->x, clipped->y + record->Frame().bar_height, clipped->width, clipped->height};
    if (SDL_FillRect(surface, &rect, SDL_MapRGB(surface->format, 0, 0, 0)) != 0) return WindowResult::kFailed;
    PaintControls(window, surface, rect);
    return ResultOf(SDL_UpdateWindowSurfaceRects(record->window, &rect, 1));
  }

  std::optional<ClientPixels> ReadClient(int window) override {
    SdlWindowRecord* record = Find(window);
    if (record == nullptr) return std::nullopt;
    SDL_Surface* surface = Surface(*record);
    if (surface == nullptr) return std::nullopt;
    // The client only: the bar's rows are not the engine's.
    const HostSize client = ClientSizeOfHost(record->Frame(), surface->w, surface->h);
    ClientPixels pixels;
    pixels.width = client.width;
    pixels.height = client.height;
    pixels.bgra.resize(static_cast<size_t>(client.width) * static_cast<size_t>(client.height) * 4);
    const auto* rows = static_cast<const uint8_t*>(surface->pixels) + ptrdiff_t{record->Frame().bar_height} * surface->pitch;
    if (client.height > 0 && SDL_ConvertPixels(client.width, client.height, surface->format->format, rows,
                                               surface->pitch, kEnginePixelFormat, pixels.bgra.data(),
                                               client.width * 4) != 0) {
      return std::nullopt;
    }
    for (size_t i = 3; i < pixels.bgra.size(); i += 4) pixels.bgra[i] = 255;
    return pixels;
  }

 // The SDL window of an engine window, for the monitors' full screen.
  SDL_Window* HandleOf(int window) { return Handle(window); }

  // The keyboard back from a modal loop of the engine's own, which took the
  // releases of whatever was held meanwhile.
  void EndModalLoop(int window) {
    ReturnX11Focus(Handle(window), nullptr);
    ActivateX11Window(Handle(window));
    if (input_ != nullptr) input_->ReleaseAllKeys();
  }

  // Puts a menu bar above the client of `window`, or takes it away (null,
  // or a table without a top menu). The client keeps its size: the window
  // grows or shrinks by the bar. Under a video driver nobody sees, the bar
  // stays the engine's model only.
  void SetMenuBar(int window, const MenuTable* table) {
    SdlWindowRecord* record = Find(window);
    if (record == nullptr || !SdlVideoDriverShowsWindows()) return;
    const bool attach = table != nullptr && table->slots[0].made;
    if (attach && record->bar != nullptr) {
      record->bar->SetMenu(table);
      return;
    }
    if (!attach && record->bar == nullptr) return;
    int host_width = 0, host_height = 0;
    SDL_GetWindowSize(record->window, &host_width, &host_height);
    const HostSize client = ClientSizeOfHost(record->Frame(), host_width, host_height);
    if (attach) {
      record->bar = std::make_unique<SdlMenuBar>(record->window);
    } else {
      record->bar.reset();
    }
    record->capture = PointerCapture{};
    // The limits first: SDL would hold the new size to the old ones.
    ApplySizeLimits(*record);
    const HostSize host = HostSizeForClient(record->Frame(), client.width, client.height);
    if (host.width > 0 && host.height > 0) SDL_SetWindowSize(record->window, host.width, host.height);
    record->clear_surface = true;
    if (record->bar != nullptr) {
      Surface(*record);
      record->bar->SetMenu(table);
    }
  }

  // How far below the window's drawable top its client starts.
  int ClientTop(int window) {
    const SdlWindowRecord* record = Find(window);
    return record != nullptr ? record->Frame().bar_height : 0;
  }

  void SetClientControls(std::shared_ptr<SdlClientControls> controls) { controls_ = std::move(controls); }

  // Draws the controls over the whole client again and shows them.
  void RepaintControls(int window) {
    SdlWindowRecord* record = Find(window);
    if (record == nullptr || controls_ == nullptr) return;
    SDL_Surface* surface = Surface(*record);
    if (surface == nullptr) return;
    const int top = record->Frame().bar_height;
    const SDL_Rect client{0, top, surface->w, std::max(0, surface->h - top)};
    PaintControls(window, surface, client);
    SDL_UpdateWindowSurfaceRects(record->window, &client, 1);
  }

  void SetForeignEventHook(SdlForeignEventHook hook) { foreign_hook_ = std::move(hook); }
  void SetMessageSource(SdlMessageSource source) { message_source_ = std::move(source); }

 private:
  SdlWindowRecord* Find(int window) {
    if (!IsEngineWindowIndex(window)) return nullptr;
    SdlWindowRecord& record = records_[static_cast<size_t>(window)];
    return record.window != nullptr ? &record : nullptr;
  }
  SDL_Window* Handle(int window) {
    SdlWindowRecord* record = Find(window);
    return record != nullptr ? record->window : nullptr;
  }

  // The window surface, at the client size; SDL makes a new one after
  // every size change.
  SDL_Surface* Surface(SdlWindowRecord& record) {
    SDL_Surface* surface = SDL_GetWindowSurface(record.window);
    if (surface != nullptr && record.clear_surface) {
      SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
      record.clear_surface = false;
      if (record.bar != nullptr) record.bar->Paint();
    }
    return surface;
  }

  void ApplySizeLimits(const SdlWindowRecord& record) {
    if (record.min_client.width > 0) {
      const HostSize host = HostSizeForClient(record.Frame(), record.min_client.width, record.min_client.height);
      SDL_SetWindowMinimumSize(record.window, host.width, host.height);
    }
    if (record.max_client.width > 0) {
      const HostSize host = HostSizeForClient(record.Frame(), record.max_client.width, record.max_client.height);
      SDL_SetWindowMaximumSize(record.window, host.width, host.height);
    }
  }

  // A keyboard, text or mouse event of a window with a menu bar: the
  // pointer over the bar is the bar's (a left click opens the title under
  // it), the rest reaches the engine in client coordinates; Alt with a
  // title's mnemonic opens that title from the keyboard. Alt or F10 alone
  // does not: games read both as keys.
  void TakeInputBesideBar(SDL_Event event, int window) {
    SdlWindowRecord& record = records_[static_cast<size_t>(window)];
    std::optional<PointerRoute> route;
    if (event.type == SDL_MOUSEMOTION) {
      route = RoutePointer(record.Frame(), record.capture, PointerAction::kMove, 0, event.motion.x, event.motion.y);
      if (route->part == PointerPart::kClient) event.motion.y = route->y;
    } else if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) {
      const PointerAction action = event.type == SDL_MOUSEBUTTONDOWN ? PointerAction::kPress : PointerAction::kRelease;
      route = RoutePointer(record.Frame(), record.capture, action, event.button.button, event.button.x, event.button.y);
      if (route->part == PointerPart::kClient) event.button.y = route->y;
    }
    if (route && route->part == PointerPart::kBar) {
      if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT) {
        const int title = record.bar->TitleAt(route->x, route->y);
        if (title >= 0) TrackBar(window, *record.bar, title, false);
      }
      return;
    }
    if (TakeClientInput(event, window)) return;
    if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
      const Uint16 mods = event.key.keysym.mod;
      const SDL_Keycode key = event.key.keysym.sym;
      if ((mods & KMOD_ALT) != 0 && (mods & KMOD_CTRL) == 0 && key > 0 && key < 128 &&
          std::isalnum(static_cast<int>(key)) != 0) {
        const int title = record.bar->TitleWithMnemonic(static_cast<char>(key));
        if (title >= 0) TrackBar(window, *record.bar, title, true);
      }
    }
  }

  // A keyboard, text or mouse event in client coordinates: the controls
  // over the client see it first (a key they take still counts as held);
  // the rest is the engine's. True when a control took it.
  bool TakeClientInput(const SDL_Event& event, int window) {
    if (controls_ != nullptr && window >= 0 && controls_->TakeInput(event, window)) {
      input_->Take(event, -1);
      return true;
    }
    for (const WindowMessage& message : input_->Take(event, window)) messages_.Post(message);
    return false;
  }

  void PaintControls(int window, SDL_Surface* surface, const SDL_Rect& area) {
    if (controls_ == nullptr) return;
    const int client_top = records_[static_cast<size_t>(window)].Frame().bar_height;
    controls_->Paint(window, surface, client_top, Rect{area.x, area.y, area.w, area.h});
  }

  // Runs a bar until the user leaves it; a choice reaches the window as the
  // menu command a popup's choice is.
  void TrackBar(int window, SdlMenuBar& bar, int title, bool by_keyboard) {
    const uint32_t chosen = bar.Track(title, by_keyboard);
    AfterMenuLoop(window, chosen);
  }

  void AfterMenuLoop(int window, uint32_t chosen) {
    EndModalLoop(window);
    if (chosen != 0) messages_.Post(WindowMessage{MessageKind::kCommand, window, static_cast<int64_t>(chosen), 0});
  }

  // An event of a window that is none of the engine's, offered to the
  // hook (the menu strip's clicks and repaints).
  bool TakenByForeignWindow(const SDL_Event& event) {
    uint32_t id = SdlInputDevices::Takes(event) ? SdlInputDevices::WindowIdOf(event) : SdlEventWindowId(event);
    if (id == 0 && event.type == SDL_WINDOWEVENT) id = event.window.windowID;
    if (id == 0 || IndexOf(id) >= 0) return false;
    const ForeignEventResult result = foreign_hook_(event);
    if (result.tracked) AfterMenuLoop(0, result.chosen);
    return result.taken;
  }

  // SDL reports a drop one file at a time between a begin and a complete;
  // the engine takes them as one drop at the pointer.
  void CollectDrop(SDL_Event& event, int window) {
    switch (event.type) {
      case SDL_DROPBEGIN: dropped_.clear(); return;
      case SDL_DROPFILE:
        if (event.drop.file != nullptr) dropped_.emplace_back(event.drop.file);
        SDL_free(event.drop.file);
        return;
      default: break;
    }
    if (dropped_.empty()) return;
    int x = 0;
    int y = 0;
    SDL_GetMouseState(&x, &y);
    y -= ClientTop(window);
    WindowMessage drop{MessageKind::kDropFiles, window, x, y};
    drop.files = std::make_shared<const std::vector<std::string>>(std::move(dropped_));
    dropped_.clear();
    messages_.Post(drop);
  }

  // The engine's index of an SDL window id; -1 for a window not ours (or
  // id 0, no window).
  int IndexOf(Uint32 window_id) {
    for (int window = 0; window < kEngineWindowCount; ++window) {
      SDL_Window* handle = Handle(window);
      if (handle != nullptr && SDL_GetWindowID(handle) == window_id) return window;
    }
    return -1;
  }

  MessageQueue& messages_;
  std::shared_ptr<SdlInputDevices> input_;
  std::array<SdlWindowRecord, kEngineWindowCount> records_;
  std::vector<std::string> dropped_;
  SdlForeignEventHook foreign_hook_;
  SdlMessageSource message_source_;
  std::shared_ptr<SdlClientControls> controls_;
};

}  // namespace

std::unique_ptr<Windows> CreateSdlWindows(MessageQueue& messages, std::shared_ptr<SdlInputDevices> input) {
  return std::make_unique<SdlWindows>(messages, std::move(input));
}

SDL_Window* SdlWindowHandle(Windows& sdl_windows, int window) {
  return static_cast<SdlWindows&>(sdl_windows).HandleOf(window);
}

void SetSdlMenuBarOfWindow(Windows& sdl_windows, int window, const MenuTable* bar) {
  static_cast<SdlWindows&>(sdl_windows).SetMenuBar(window, bar);
}

int SdlClientTop(Windows& sdl_windows, int window) { return static_cast<SdlWindows&>(sdl_windows).ClientTop(window); }

void SetSdlClientControls(Windows& sdl_windows, std::shared_ptr<SdlClientControls> controls) {
  static_cast<SdlWindows&>(sdl_windows).SetClientControls(std::move(controls));
}

void RepaintSdlClientControls(Windows& sdl_windows, int window) {
  static_cast<SdlWindows&>(sdl_windows).RepaintControls(window);
}

void EndSdlModalLoop(Windows& sdl_windows, int window) { static_cast<SdlWindows&>(sdl_windows).EndModalLoop(window); }

void SetSdlForeignEventHook(Windows& sdl_windows, SdlForeignEventHook hook) {
  static_cast<SdlWindows&>(sdl_windows).SetForeignEventHook(std::move(hook));
}

void SetSdlMessageSource(Windows& sdl_windows, SdlMessageSource source) {
  static_cast<SdlWindows&>(sdl_windows).SetMessageSource(std::move(source));
}

}  // namespace qv::platform
