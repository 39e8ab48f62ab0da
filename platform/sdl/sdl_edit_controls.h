// The edit controls on SDL: the shared model (platform/edit_control_set.h)
// drawn by the engine over the client of its SDL window, after every
// present, in the look of the engine's dialogs (a static edge, the 14-pixel
// face, the caret, the selection and the input method's composition). The
// window's events reach the controls first (SdlClientControls).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/edit_control_set.h"
#include "platform/ui/ui_font.h"

struct SDL_Surface;
union SDL_Event;

namespace qv::platform {

class Windows;

// Controls an SDL window draws over its client: SdlWindows offers them the
// window's input before the engine, and lets them paint after each present.
class SdlClientControls {
 public:
  virtual ~SdlClientControls() = default;
  // An input event of engine window `window` (pointer positions in client
  // coordinates): true when a control took it.
  virtual bool TakeInput(const SDL_Event& event, int window) = 0;
  // Draws the controls of `window` over `surface`, whose client begins
  // `client_top` rows down, within `area` (surface coordinates) only.
  virtual void Paint(int window, SDL_Surface* surface, int client_top, const Rect& area) = 0;
};

// The windows of CreateSdlWindows (not wrapped) hand their input to
// `controls` first and let them paint; null: none.
void SetSdlClientControls(Windows& sdl_windows, std::shared_ptr<SdlClientControls> controls);
// Draws the controls of `window` again at once (they changed).
void RepaintSdlClientControls(Windows& sdl_windows, int window);

class SdlEditControls final : public EditControlSet, public SdlClientControls {
 public:
  // `sdl_windows` (made by CreateSdlWindows, not wrapped) must outlive the
  // controls' use; they draw into its windows.
  SdlEditControls(MessageQueue& messages, Windows& sdl_windows);
  ~SdlEditControls() override;

  bool TakeInput(const SDL_Event& event, int window) override;
  void Paint(int window, SDL_Surface* surface, int client_top, const Rect& area) override;

 private:
  void Changed(int window) override;
  void Closing(const Control& control) override;
  // Text input (and the input method's window at the caret) while a
  // control has the keyboard; as it was before once none has.
  void FollowKeyboard();
  const std::vector<uint8_t>& PictureOf(const Control& control);

  Windows& windows_;
  std::unique_ptr<UiFont> font_;
  std::string composition_;  // UTF-8, the input method's text being composed
  bool press_taken_ = false;  // the left button went down on a control
  bool text_input_ours_ = false;
  bool text_input_was_active_ = false;
  // Each control's picture (B, G, R, A rows of its width), drawn again
  // after a change.
  struct Picture {
    std::vector<uint8_t> bgra;
    bool stale = true;
  };
  std::map<EditControlHandle, Picture> pictures_;
};

}  // namespace qv::platform
