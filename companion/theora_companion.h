// The video companion ("TheoraLib.dll"), on libogg, libtheora and
// libvorbis, bound by name while a movie is open. A movie handle ("m")
// decodes the Theora stream of an Ogg file into B, G, R, A rows that its
// caller provides; a sound-track handle ("w") decodes the file's Vorbis
// stream. Both read the file through the caller's callbacks, once, at load.
#pragma once

#include <cstdint>

namespace qv::companion {

struct TheoraMovie;
struct TheoraSound;

// Reads up to `count` bytes of the file at `offset` into `destination`;
// the number read.
using OgvReadFn = int64_t (*)(void* file, uint8_t* destination, int64_t offset, int64_t count);
// The file's size in bytes.
using OgvSizeFn = int64_t (*)(void* file);
// The address of output row `row` (pic-width x 4 bytes), or null to leave
// that row out.
using OgvRowFn = uint8_t* (*)(void* context, int32_t row);
// The picture's size, told once at load before any row is asked for.
using OgvFrameSizeFn = void (*)(void* context, int32_t width, int32_t height);

// The largest frame a movie may declare (either side, in pixels).
inline constexpr int32_t kTheoraMaxFrameSide = 16384;

// Results of the loads.
inline constexpr int32_t kTheoraOk = 0;
inline constexpr int32_t kTheoraNoStream = -1;   // no Theora (Vorbis) stream in the file
inline constexpr int32_t kTheoraBadHeader = -2;  // its headers are damaged or not understood
inline constexpr int32_t kTheoraTooLarge = -3;   // the frame is larger than the limit
inline constexpr int32_t kTheoraBadFile = -4;    // the file could not be read through the callbacks

// What m_info tells: the picture size, the frame rate and the pixel format
// (0 4:2:0, 2 4:2:2, 3 4:4:4).
struct TheoraMovieInfo {
  int32_t width;
  int32_t height;
  int32_t fps_numerator;
  int32_t fps_denominator;
  int32_t pixel_format;
};

struct TheoraSoundInfo {
  int32_t channels;
  int32_t rate;
};

using TheoraMCreateFn = TheoraMovie* (*)();
using TheoraMFreeFn = void (*)(TheoraMovie* movie);
using TheoraMInitFn = int32_t (*)(TheoraMovie* movie);
using TheoraMLoadFn = int32_t (*)(TheoraMovie* movie, void* file, OgvReadFn read, OgvSizeFn size, void* context,
                                  OgvRowFn row, OgvFrameSizeFn frame_size, int32_t flags);
using TheoraMExistsFn = int32_t (*)(TheoraMovie* movie);
using TheoraMDecodeFrameFn = int32_t (*)(TheoraMovie* movie, int32_t frame);
using TheoraMSetVReversFn = void (*)(TheoraMovie* movie, int32_t top_down);
using TheoraMNowFrameFn = int32_t (*)(TheoraMovie* movie);
using TheoraMTotalFrameFn = int32_t (*)(TheoraMovie* movie);
using TheoraMTotalTimeFn = int32_t (*)(TheoraMovie* movie);
using TheoraMInfoFn = int32_t (*)(TheoraMovie* movie, TheoraMovieInfo* info);
using TheoraWCreateFn = TheoraSound* (*)();
using TheoraWFreeFn = void (*)(TheoraSound* sound);
using TheoraWInitFn = int32_t (*)(TheoraSound* sound);
using TheoraWLoadFn = int32_t (*)(TheoraSound* sound, void* file, OgvReadFn read, OgvSizeFn size);
using TheoraWExistsFn = int32_t (*)(TheoraSound* sound);
using TheoraWDecodeSampleFn = int32_t (*)(TheoraSound* sound, int16_t* pcm, int32_t count);
using TheoraWNowSampleFn = int64_t (*)(TheoraSound* sound);
using TheoraWTotalSampleFn = int64_t (*)(TheoraSound* sound);
using TheoraWTotalTimeFn = int32_t (*)(TheoraSound* sound);
using TheoraWInfoFn = int32_t (*)(TheoraSound* sound, TheoraSoundInfo* info);

// A new, empty movie handle (null when memory ran out).
TheoraMovie* TheoraMCreate();
void TheoraMFree(TheoraMovie* movie);
// Back to before the first frame: the next decode starts from the nearest
// key frame.
int32_t TheoraMInit(TheoraMovie* movie);
// Reads the file, opens its Theora stream and tells the picture size;
// kTheoraOk or one of the failures above (the handle is then empty).
// `context` is passed back to `row` and `frame_size`.
int32_t TheoraMLoad(TheoraMovie* movie, void* file, OgvReadFn read, OgvSizeFn size, void* context, OgvRowFn row,
                    OgvFrameSizeFn frame_size, int32_t flags);
int32_t TheoraMExists(TheoraMovie* movie);
// Decodes frame `frame` (from 0) and writes it into the rows: 1 when a new
// picture was written, 0 when the frame is the one last written, out of
// range, or could not be decoded. Frames between are decoded from the
// nearest key frame, not written.
int32_t TheoraMDecodeFrame(TheoraMovie* movie, int32_t frame);
// 1 (the default): row 0 is the picture's top row; 0: its bottom row.
void TheoraMSetVRevers(TheoraMovie* movie, int32_t top_down);
// The frame last written, -1 before the first.
int32_t TheoraMNowFrame(TheoraMovie* movie);
int32_t TheoraMTotalFrame(TheoraMovie* movie);
// The movie's length in milliseconds at its frame rate.
int32_t TheoraMTotalTime(TheoraMovie* movie);
int32_t TheoraMInfo(TheoraMovie* movie, TheoraMovieInfo* info);

TheoraSound* TheoraWCreate();
void TheoraWFree(TheoraSound* sound);
int32_t TheoraWInit(TheoraSound* sound);
int32_t TheoraWLoad(TheoraSound* sound, void* file, OgvReadFn read, OgvSizeFn size);
int32_t TheoraWExists(TheoraSound* sound);
// Decodes up to `count` sample frames, interleaved 16-bit, into `pcm` (null
// to pass over them); the number taken. The position moves on by as many.
int32_t TheoraWDecodeSample(TheoraSound* sound, int16_t* pcm, int32_t count);
// The position of the next sample frame to decode.
int64_t TheoraWNowSample(TheoraSound* sound);
int64_t TheoraWTotalSample(TheoraSound* sound);
int32_t TheoraWTotalTime(TheoraSound* sound);
int32_t TheoraWInfo(TheoraSound* sound, TheoraSoundInfo* info);

}  // namespace qv::companion
