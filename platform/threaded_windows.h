// Any back end's windows made callable from every thread: each call runs on
// the main thread through MainThreadCalls (see there for the rule).
#pragma once

#include <memory>

#include "platform/main_thread_calls.h"
#include "platform/windows.h"

namespace qv::platform {

// `host` is used on the main thread only. PumpEvents serves `calls` first,
// then lets the host turn its events into messages.
std::unique_ptr<Windows> CreateMainThreadWindows(std::unique_ptr<Windows> host,
                                                 std::shared_ptr<MainThreadCalls> calls);

}  // namespace qv::platform
