#include "platform/sdl/sdl_dialog_window.h"

#include <SDL.h>

#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sdl/x11_window.h"
#include "platform/ui/form_painter.h"
#include "platform/ui/ui_font.h"

namespace qv::platform {

namespace {

// The dialog font: "ＭＳ Ｐゴシック" at 9 points is 12 pixels high.
constexpr int kDialogFontPixels = 12;

}  // namespace

std::optional<FormKey> SdlFormKey(const SDL_Keysym& key) {
  switch (key.sym) {
    case SDLK_TAB: return (key.mod & KMOD_SHIFT) != 0 ? FormKey::kBackTab : FormKey::kTab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return FormKey::kEnter;
    case SDLK_ESCAPE: return FormKey::kEscape;
    case SDLK_LEFT: return FormKey::kLeft;
    case SDLK_RIGHT: return FormKey::kRight;
    case SDLK_UP: return FormKey::kUp;
    case SDLK_DOWN: return FormKey::kDown;
    case SDLK_HOME: return FormKey::kHome;
    case SDLK_END: return FormKey::kEnd;
    case SDLK_BACKSPACE: return FormKey::kBackspace;
    case SDLK_DELETE: return FormKey::kDelete;
    default: return std::nullopt;
  }
}

namespace {

bool IsEditFocused(const DialogForm& form) {
  if (form.focus < 0 || form.focus >= static_cast<int>(form.controls.size())) return false;
  const ControlKind kind = form.controls[static_cast<size_t>(form.focus)].kind;
  return kind == ControlKind::kEditLine || kind == ControlKind::kEditArea;
}

// The window of an input event, 0 for events that have none.
Uint32 EventWindow(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: return event.key.windowID;
    case SDL_TEXTINPUT: return event.text.windowID;
    case SDL_TEXTEDITING: return event.edit.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return event.button.windowID;
    case SDL_MOUSEMOTION: return event.motion.windowID;
    case SDL_MOUSEWHEEL: return event.wheel.windowID;
    case SDL_WINDOWEVENT: return event.window.windowID;
    default: return 0;
  }
}

bool IsUserInput(Uint32 type) {
  return type == SDL_KEYDOWN || type == SDL_KEYUP || type == SDL_TEXTINPUT || type == SDL_TEXTEDITING ||
         type == SDL_MOUSEBUTTONDOWN || type == SDL_MOUSEBUTTONUP || type == SDL_MOUSEMOTION ||
         type == SDL_MOUSEWHEEL;
}

class FormWindow {
 public:
  FormWindow(DialogForm& form, SDL_Window* owner, UiFont& font) : form_(form), font_(font) {
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    if (owner != nullptr) {
      int ox = 0, oy = 0, ow = 0, oh = 0;
      SDL_GetWindowPosition(owner, &ox, &oy);
      SDL_GetWindowSize(owner, &ow, &oh);
      x = ox + (ow - form.width) / 2;
      y = oy + (oh - form.height) / 2;
    }
    window_ = SDL_CreateWindow(form.title.c_str(), x, y, form.width, form.height,
                               SDL_WINDOW_HIDDEN | SDL_WINDOW_SKIP_TASKBAR);
    if (window_ == nullptr) return;
    MarkX11Dialog(window_);
    // Transient for the owner and modal: the window manager keeps it above.
    if (owner != nullptr) SDL_SetWindowModalFor(window_, owner);
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
    id_ = SDL_GetWindowID(window_);
    x11_presses_ = HasX11Events(window_);
    pixels_.assign(static_cast<size_t>(form.width) * form.height * 4, 0);
  }
  ~FormWindow() {
    if (window_ != nullptr) SDL_DestroyWindow(window_);
  }

  bool ok() const { return window_ != nullptr; }

  FormOutcome Run(const FormHandler& handler) {
    std::vector<SDL_Event> kept;  // other windows' events, delivered afterwards
    FormOutcome outcome;
    bool done = false;
    // The X server's own events, for where a click landed.
    const Uint8 window_events = SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    // What an outcome does: the handler decides whether it ends the dialog.
    const auto apply = [&](const FormOutcome& step) {
      if (step.closed || step.list_chosen) {
        done = handler ? handler(form_, step) : step.closed;
        outcome = step;
        if (!done) ResizeToForm();
      }
      Paint();
    };
    Paint();
    while (!done) {
      SDL_Event event;
      if (SDL_WaitEventTimeout(&event, 100) == 0) {
        Paint();
        continue;
      }
      if (event.type == SDL_SYSWMEVENT) {
        if (std::optional<ScreenPoint> point = X11LeftPressPoint(event, window_)) {
          apply(ClickForm(form_, point->x, point->y, IsDoubleClick(*point)));
        }
        continue;
      }
      // Input without a window (an input method's or a test's pushed
      // event) goes to the dialog, which has the keyboard.
      const Uint32 target = EventWindow(event);
      if (target != id_ && !(target == 0 && IsUserInput(event.type))) {
        // The owner takes no input while its dialog is up.
        if (!IsUserInput(event.type)) kept.push_back(event);
        RepaintExposed(event);
        continue;
      }
      if (std::optional<FormOutcome> step = Handle(event)) {
        apply(*step);
      } else {
        Paint();
      }
    }
    SDL_StopTextInput();
    SDL_EventState(SDL_SYSWMEVENT, window_events);
    for (SDL_Event& event : kept) SDL_PushEvent(&event);
    return outcome;
  }

 private:
  std::optional<FormOutcome> Handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_KEYDOWN: {
        const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
        if (std::optional<FormKey> key = SdlFormKey(event.key.keysym)) return PressFormKey(form_, *key);
        if (event.key.keysym.sym == SDLK_SPACE && !IsEditFocused(form_)) return PressFormKey(form_, FormKey::kSpace);
        if (event.key.keysym.sym < 128 && std::isalpha(static_cast<int>(event.key.keysym.sym))) {
          suppress_text_ = alt;
          return PressFormMnemonic(form_, static_cast<char>(event.key.keysym.sym), alt);
        }
        return std::nullopt;
      }
      case SDL_TEXTINPUT:
        composition_.clear();
        if (!suppress_text_) TypeFormText(form_, event.text.text);
        suppress_text_ = false;
        return std::nullopt;
      case SDL_TEXTEDITING:
        composition_ = event.edit.text;
        return std::nullopt;
      case SDL_MOUSEBUTTONDOWN:
        // On X11 the presses come from the X server's own events (above):
        // SDL places a press where the pointer last moved, and drops one
        // sent by another client (a test, an accessibility tool) while the
        // pointer is elsewhere.
        if (event.button.button != SDL_BUTTON_LEFT || x11_presses_) return std::nullopt;
        return ClickForm(form_, event.button.x, event.button.y, event.button.clicks >= 2);
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) return CloseForm(form_);
        return std::nullopt;
      default:
        return std::nullopt;
    }
  }

  void ResizeToForm() {
    int width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    if (width != form_.width || height != form_.height) SDL_SetWindowSize(window_, form_.width, form_.height);
    SDL_SetWindowTitle(window_, form_.title.c_str());
    pixels_.assign(static_cast<size_t>(form_.width) * form_.height * 4, 0);
  }

  void Paint() {
    UiPixels pixels{pixels_.data(), form_.width, form_.height, form_.width * 4};
    PaintForm(form_, font_, pixels, composition_);
    // Text input (and the input method) only while an edit field has the
    // keyboard, its candidate window next to the caret.
    if (IsEditFocused(form_)) {
      const FormCaret caret = CaretOf(form_, font_);
      SDL_Rect rect{caret.x, caret.y, 1, caret.height};
      SDL_SetTextInputRect(&rect);
      if (!SDL_IsTextInputActive()) SDL_StartTextInput();
    } else if (SDL_IsTextInputActive()) {
      SDL_StopTextInput();
    }
    SDL_Surface* target = SDL_GetWindowSurface(window_);
    if (target == nullptr) return;
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(pixels_.data(), form_.width, form_.height, 32,
                                                             form_.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (source == nullptr) return;
    SDL_BlitSurface(source, nullptr, target, nullptr);
    SDL_FreeSurface(source);
    SDL_UpdateWindowSurface(window_);
  }

  DialogForm& form_;
  UiFont& font_;
  SDL_Window* window_ = nullptr;
  Uint32 id_ = 0;
  std::vector<uint8_t> pixels_;
  std::string composition_;
  bool suppress_text_ = false;  // the text event of an Alt+letter mnemonic
  // A press close in time and place to the one before.
  bool IsDoubleClick(ScreenPoint point) {
    const Uint32 now = SDL_GetTicks();
    const bool twice = last_press_time_ != 0 && now - last_press_time_ <= 500 &&
                       std::abs(point.x - last_press_.x) <= 4 && std::abs(point.y - last_press_.y) <= 4;
    last_press_time_ = twice ? 0 : now;
    last_press_ = point;
    return twice;
  }

  bool x11_presses_ = false;  // presses are read from the X server's events
  ScreenPoint last_press_;
  Uint32 last_press_time_ = 0;
};

}  // namespace

void RepaintExposed(const SDL_Event& event) {
  if (event.type != SDL_WINDOWEVENT || event.window.event != SDL_WINDOWEVENT_EXPOSED) return;
  // The window's surface still holds its last frame; a window without one
  // answers with an error, which is of no concern here.
  if (SDL_Window* window = SDL_GetWindowFromID(event.window.windowID)) SDL_UpdateWindowSurface(window);
}

UiFont* SdlDialogFont() {
  static const std::unique_ptr<UiFont> font = [] {
    std::unique_ptr<UiFont> opened = UiFont::Open(kDialogFontPixels);
    if (!opened) std::fprintf(stderr, "qvengine: no Japanese font for the dialogs (install fonts-ipafont)\n");
    return opened;
  }();
  return font.get();
}

FormOutcome RunSdlForm(DialogForm& form, SDL_Window* owner, UiFont& font, const FormHandler& handler) {
  FormWindow window(form, owner, font);
  if (!window.ok()) {
    std::fprintf(stderr, "qvengine: a dialog window could not be made: %s\n", SDL_GetError());
    return {};
  }
  return window.Run(handler);
}

}  // namespace qv::platform
