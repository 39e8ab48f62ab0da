// Runs one of the engine's dialog forms as a modal SDL window: centred on
// and transient for its owner (the main window), drawn with the dialogs'
// font, fed keys, clicks and the input method's text until it closes.
#pragma once

#include <functional>
#include <optional>

#include "platform/ui/dialog_form.h"
#include "platform/ui/ui_font.h"

struct SDL_Window;
struct SDL_Keysym;
union SDL_Event;

namespace qv::platform {

// Decides what an outcome of the form does: true ends the dialog; false
// keeps it open (the handler may have changed the form, as a chooser
// descends into a folder). Without a handler a closing outcome ends it.
using FormHandler = std::function<bool(DialogForm& form, const FormOutcome& outcome)>;

// The outcome that ended the dialog; {closed = false} when no window or
// font could be made (the caller answers as when nothing was chosen).
FormOutcome RunSdlForm(DialogForm& form, SDL_Window* owner, UiFont& font, const FormHandler& handler = {});

// The form key of a key press (Space is left to the caller: in an edit
// field it is text).
std::optional<FormKey> SdlFormKey(const SDL_Keysym& key);

// An engine window uncovered while a dialog or menu runs its own loop is
// shown again from the frame it last presented.
void RepaintExposed(const SDL_Event& event);

// The dialogs' font, opened on first use; null (with a message on stderr)
// when no Japanese font is installed.
UiFont* SdlDialogFont();

}  // namespace qv::platform
