// QV_DUMP_FRAME: a window's client pixels written as a PNG file, so that a
// headless run's last frame can be compared with the expected picture.
#pragma once

#include <string>

#include "platform/windows.h"

namespace qv::platform {

// Writes the pixels as an 8-bit RGB PNG (a screen has no alpha) at a host
// path. False with `error` set when they cannot be written.
bool WriteClientPng(const ClientPixels& pixels, const std::string& host_path, std::string* error);

// Reads `window`'s client back and writes it (WriteClientPng).
bool DumpWindowFrame(Windows& windows, int window, const std::string& host_path, std::string* error);

}  // namespace qv::platform
