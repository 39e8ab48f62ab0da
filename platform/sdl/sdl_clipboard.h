// The desktop's clipboard through SDL, for the main thread only (wrap it
// with CreateMainThreadClipboard).
#pragma once

#include <memory>

#include "platform/clipboard.h"

namespace qv::platform {

std::unique_ptr<Clipboard> CreateSdlClipboard();

}  // namespace qv::platform
