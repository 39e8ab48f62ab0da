// SIGINT and SIGTERM end a run as the close box does. The handler only
// notes the signal; the main loop and the interpreter (between instructions,
// so that a script turn that never yields ends too) look at the note.
#pragma once

namespace qv::platform {

// Installs the handlers for this process. A second signal of the same kind
// takes its default action, for a run stuck where nobody looks.
void InstallStopSignalHandlers();

// Whether a stop signal has arrived.
bool StopSignalReceived();

// Forgets an arrived signal (tests that raise one).
void ClearStopSignal();

}  // namespace qv::platform
