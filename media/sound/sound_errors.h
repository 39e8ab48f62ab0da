// The codes sound operations return when they fail; the sound thread shows
// each one's text and ends the run.
#pragma once

#include <cstdint>

namespace qv::sound_error {

// Every code is negative, since 0 means success, as in InspectOggImage. A new one must be negative
// too and differ from the rest, or its failure could not be told apart.
inline constexpr int32_t kNoBuffer = -1;
inline constexpr int32_t kPlayFromIdle = -110, kPlayFromLoaded = -120;
inline constexpr int32_t kPositionNoBuffer = -310, kPositionCursor = -320;
inline constexpr int32_t kRefillNoBuffer = -330, kRefillCursor = -340;
inline constexpr int32_t kPauseNoBuffer = -410, kPauseCursor = -420;
inline constexpr int32_t kResumeNoBuffer = -430, kResumePlay = -440;
inline constexpr int32_t kImagePresent = -1010;
inline constexpr int32_t kFileNotOpened = -1020;
// InspectOggImage returns these. kNotOgg covers both an image without an intact page and one the
// decoder cannot open; kOggChained comes either from the page scan or from the opened file's
// stream count.
inline constexpr int32_t kNotOgg = -1030, kOggNotSeekable = -1040, kOggChained = -1045, kOggNoInfo = -1050;
inline constexpr int32_t kCarryExists = -1060, kCarryAllocation = -1070;
inline constexpr int32_t kHalfExists = -1080, kHalfAllocation = -1090;
inline constexpr int32_t kBufferCreation = -1120;
inline constexpr int32_t kSeekOpen = -2010, kSeekOgg = -2020;
inline constexpr int32_t kFillOpen = -3010, kFillSeek = -3020, kFillWrite = -3030;
inline constexpr int32_t kBufferLock = -3040, kBufferUnlock = -3050;
// The engine's own numbers, not libvorbisfile's: the values ov_read returns are compared through
// OggHoleCode and OggBadLinkCode.
inline constexpr int32_t kOggHole = -90001, kOggBadLink = -90002;

// WAV files.
inline constexpr int32_t kWavOpen = -10030;
inline constexpr int32_t kWavNotRiff = -10040, kWavNotWave = -10050;
inline constexpr int32_t kWavNoFormat = -10060, kWavFormatUnreadable = -10070;
inline constexpr int32_t kWavNoData = -10080, kWavBadChunks = -10090;
// Conversion of compressed WAV data to PCM.
inline constexpr int32_t kWavNoConversion = -10200, kWavConversionMemory = -10210;
inline constexpr int32_t kWavOutputMemory = -10220;
inline constexpr int32_t kWavConversionFailed = -10310;

}  // namespace qv::sound_error
