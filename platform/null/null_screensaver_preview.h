// The headless screensaver preview: the host has at most one foreign window
// (QV_PREVIEW_WINDOW). A preview into it is composed in memory, recorded in
// the transcript, written to the QV_DUMP_FRAME file when one is named, and
// then the host's window closes at once.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/screensaver_preview.h"
#include "platform/transcript.h"

namespace qv::platform {

std::unique_ptr<ScreensaverPreview> CreateNullScreensaverPreview(std::optional<ForeignWindow> foreign,
                                                                 std::shared_ptr<Transcript> transcript,
                                                                 std::string dump_path);

}  // namespace qv::platform
