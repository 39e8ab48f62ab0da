// The transcript's record of process requests: every program the engine
// asks to start is written as {"kind":"process","command":...}, the command
// line in UTF-8, before the back end's own service starts it (or, headless,
// does not). A request of host arguments with no program is passed on
// unrecorded. A document or URL opened with the desktop's opener is written
// as {"kind":"shell","open":...}.
#pragma once

#include <memory>

#include "platform/processes.h"
#include "platform/transcript.h"

namespace qv::platform {

std::unique_ptr<Processes> RecordProcessRequests(std::shared_ptr<Transcript> transcript,
                                                 std::unique_ptr<Processes> processes);

}  // namespace qv::platform
