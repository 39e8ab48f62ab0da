/*
 * Feeds SDL input to the engine's edit controls and draws them over a window's surface. Changed
 * marks a window's cached pictures stale, points SDL's text input at the focused control and asks
 * for a repaint; Paint then redraws stale pictures and copies their visible parts. Text input is a
 * state shared with the rest of the program, so its earlier setting is noted on takeover and put
 * back when focus leaves or the set is destroyed.
 */
#include "platform/sdl/sdl_edit_controls.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/sdl/sdl_key_codes.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/ui/form_painter.h"

namespace qv::platform {

namespace {

// The face the control is given: the system's default at 14 pixels.
constexpr int kControlFontPixels = 14;

// Rectangles that merely touch do not intersect: x 0 width 10 against x 10 gives left 10 and right
// 10, so false, with `out` untouched. `out` may be one of the inputs, because the edges are
// computed before it is written; Paint relies on this.
bool Intersect(const Rect& a, const Rect& b, Rect* out) {
  const int left = std::max(a.x, b.x), top = std::max(a.y, b.y);
  const int right = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
  if (right <= left || bottom <= top) return false;
  *out = Rect{left, top, right - left, bottom - top};
  return true;
}

}  // namespace

SdlEditControls::SdlEditControls(MessageQueue& messages, Windows& sdl_windows)
    : EditControlSet(messages), windows_(sdl_windows), font_(UiFont::Open(kControlFontPixels)) {}

SdlEditControls::~SdlEditControls() {
  if (text_input_ours_ && !text_input_was_active_) SDL_StopTextInput();
}

bool SdlEditControls::TakeInput(const SDL_Event& event, int window) {
  switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
      if (event.button.button != SDL_BUTTON_LEFT) return false;
      // Remembered so that the release goes where its press went: after a press that no control
      // took, the release is left to the window.
      press_taken_ = Click(window, ScreenPoint{event.button.x, event.button.y});
      return press_taken_;
    case SDL_MOUSEBUTTONUP:
      if (event.button.button != SDL_BUTTON_LEFT || !press_taken_) return false;
      press_taken_ = false;
      return true;
    case SDL_KEYDOWN: {
      const Uint16 mods = event.key.keysym.mod;
      // Alt keys are the window's (its menu bar, the system's keys).
      if ((mods & KMOD_ALT) != 0 || !HasFocus(window)) return false;
      const uint8_t virtual_key = VirtualKeyOfScancode(event.key.keysym.scancode, (mods & KMOD_NUM) != 0);
      return PressKey(window, virtual_key, (mods & KMOD_SHIFT) != 0, (mods & KMOD_CTRL) != 0);
    }
    case SDL_TEXTINPUT:
      if (!HasFocus(window)) return false;
      // Cleared before the text goes in, or the unfinished composition would still be drawn beside
      // its committed form.
      composition_.clear();
      return Type(window, std::string_view(event.text.text, strnlen(event.text.text, sizeof event.text.text)));
    case SDL_TEXTEDITING:
      if (!HasFocus(window)) return false;
      composition_.assign(event.edit.text, strnlen(event.edit.text, sizeof event.edit.text));
      // The composition is kept here and not in the control's form, so the cached picture has to
      // be marked stale explicitly.
      Changed(window);
      return true;
    default:
      return false;
  }
}

void SdlEditControls::Paint(int window, SDL_Surface* surface, int client_top, const Rect& area) {
  if (surface == nullptr) return;
  const Rect whole{0, 0, surface->w, surface->h};
  for (const Control& control : Controls()) {
    if (control.window != window || control.form.width <= 0 || control.form.height <= 0) continue;
    const Rect placed{control.rect.x, control.rect.y + client_top, control.rect.width, control.rect.height};
    Rect shown;
    // The menu bar's rows are not the client's.
    const Rect client{0, client_top, surface->w, surface->h - client_top};
    // Each call narrows the result of the one before. With client_top 20, a control at y -5 and
    // height 30 is placed at 15 to 45; the client clip leaves 20 to 45, so the copy starts at
    // picture row 5 and is 25 rows high.
    if (!Intersect(placed, area, &shown) || !Intersect(shown, whole, &shown) || !Intersect(shown, client, &shown)) {
      continue;
    }
    const std::vector<uint8_t>& picture = PictureOf(control);
    // The surface borrows the cached pixels without copying them, and the cast only satisfies
    // SDL's signature: the surface is used purely as a blit source.
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(picture.data()), control.form.width,
                                                             control.form.height, 32, control.form.width * 4,
                                                             SDL_PIXELFORMAT_ARGB8888);
    if (source == nullptr) continue;
    // SDL blends surfaces that have an alpha channel by default; this copies the pixels whatever
    // their alpha.
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    SDL_Rect from{shown.x - placed.x, shown.y - placed.y, shown.width, shown.height};
    SDL_Rect to{shown.x, shown.y, shown.width, shown.height};
    SDL_BlitSurface(source, &from, surface, &to);
    SDL_FreeSurface(source);
  }
}

void SdlEditControls::Changed(int window) {
  for (const Control& control : Controls()) {
    // Indexing also creates the entry for a control that has none yet.
    if (control.window == window) pictures_[control.handle].stale = true;
  }
  FollowKeyboard();
  RepaintSdlClientControls(windows_, window);
}

void SdlEditControls::Closing(const Control& control) { pictures_.erase(control.handle); }

void SdlEditControls::FollowKeyboard() {
  const Control* focused = nullptr;
  for (const Control& control : Controls()) {
    if (control.Focused()) focused = &control;
  }
  if (focused == nullptr) {
    composition_.clear();
    if (text_input_ours_) {
      if (!text_input_was_active_) SDL_StopTextInput();
      text_input_ours_ = false;
    }
    return;
  }
  // The earlier state is read once, at takeover. Read again later, it would show the input started
  // below, which would then never be stopped.
  if (!text_input_ours_) {
    text_input_was_active_ = SDL_IsTextInputActive() == SDL_TRUE;
    text_input_ours_ = true;
  }
  if (font_ != nullptr) {
    const FormCaret caret = CaretOf(focused->form, *font_);
    // The caret is relative to the control and the control to the client area, so the client's top
    // is added: control y 40, caret y 3 and top 20 give 63.
    SDL_Rect rect{focused->rect.x + caret.x, focused->rect.y + caret.y + SdlClientTop(windows_, focused->window), 1,
                  caret.height};
    SDL_SetTextInputRect(&rect);
  }
  if (SDL_IsTextInputActive() != SDL_TRUE) SDL_StartTextInput();
}

const std::vector<uint8_t>& SdlEditControls::PictureOf(const Control& control) {
  Picture& picture = pictures_[control.handle];
  // Paint describes this buffer by the form's current size, so a form that changes size must be
  // marked stale before it is painted again.
  if (!picture.stale) return picture.bgra;
  picture.stale = false;
  picture.bgra.assign(static_cast<size_t>(control.form.width) * static_cast<size_t>(control.form.height) * 4, 0);
  UiPixels pixels{picture.bgra.data(), control.form.width, control.form.height, control.form.width * 4};
  if (font_ != nullptr) {
    PaintForm(control.form, *font_, pixels, control.Focused() ? std::string_view(composition_) : std::string_view());
  } else {
    // Without a font the field shows empty.
    FillUiRect(pixels, 0, 0, pixels.width, pixels.height, 0xFFFFFF);
  }
  return picture.bgra;
}

}  // namespace qv::platform
