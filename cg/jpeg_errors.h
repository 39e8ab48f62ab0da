// libjpeg's error handling for the JPEG decoder and writer: an error jumps
// back to the function that called setjmp on `resume` (libjpeg's error_exit
// must not return), and warnings are not shown.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace qv {

struct JpegErrors {
  jpeg_error_mgr library;  // first, so libjpeg's pointer is ours
  std::jmp_buf resume;
};

[[noreturn]] inline void JpegErrorExit(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->resume, 1);
}

inline void JpegSilentMessage(j_common_ptr /*info*/) {}

// The error manager for a compressor or decompressor; set `resume` with
// setjmp before any libjpeg call that can fail.
inline jpeg_error_mgr* InstallJpegErrors(JpegErrors& errors) {
  jpeg_error_mgr* library = jpeg_std_error(&errors.library);
  errors.library.error_exit = JpegErrorExit;
  errors.library.output_message = JpegSilentMessage;
  return library;
}

}  // namespace qv
