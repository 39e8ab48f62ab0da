// How the JPEG decoders turn libjpeg's rows into B, G, R, A pixels: colour
// and grey images come out straight as B, G, R, 255 (libjpeg-turbo's
// extended colour spaces); other spaces (CMYK) are read one byte a pixel
// as grey, 255.
#pragma once

#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace qv {

// Before jpeg_start_decompress: asks for B, G, R, A output where libjpeg
// can give it. True when it will.
bool RequestBgraOutput(jpeg_decompress_struct& info);

// After jpeg_start_decompress: every row into `pixels`, output_width x
// output_height B, G, R, A pixels. False when a row was not delivered (our
// sources never suspend, so that is a damaged file); libjpeg's own errors
// leave through the error exit.
bool ReadRowsAsBgra(jpeg_decompress_struct& info, bool direct, uint8_t* pixels);

}  // namespace qv
