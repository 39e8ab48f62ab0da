// Opening, decoding and closing the Theora movie, and its frame tick: one
// frame per 1/30 second of elapsed time, written into the target CG.
#pragma once

#include <cstdint>
#include <string_view>

namespace qv {

struct Engine;
struct ObjectNode;
struct OgvState;

// The largest frame the engine makes a buffer for (either side).
inline constexpr int32_t kTheoraMaxFrameSide = 8192;

// Unloads any earlier copy and loads "TheoraLib.dll" with its entries by
// name. 1 when it loaded with every entry the engine calls, else 0.
int LoadTheoraLib(Engine& engine);

// Opens the movie file: 0, or -1 after the failure was shown (a missing
// library, a missing or unreadable file, a file that holds no movie the
// library can play, a frame too large for its buffer).
int OpenOgv(Engine& engine, std::string_view file_name);

// Makes the frame buffer width x height with its row table, showing the
// sizes first. 0, or -1 after the failure box.
int AllocOgvFrame(Engine& engine, int32_t width, int32_t height);

// Gives the node's CG the frame's size (a new, cleared buffer) unless it
// has it already. False when the CG is gone or its buffer was not
// obtained (reported; the run ends).
bool FitTheoraTargetToFrame(Engine& engine, ObjectNode* node);

// Decodes the current frame number and, when a new frame came, copies it
// into the node's CG (which is made the frame's size first) and
// invalidates it.
void UploadOgvFrame(Engine& engine, ObjectNode* node);

// Frees the decoders, the frame buffer and the file image, and unloads the
// library. Nothing happens when nothing is open.
void CloseOgv(Engine& engine);

// Frees the library's movie and sound-track handles (the engine's state
// going away with a movie open).
void ReleaseTheoraHandles(OgvState& state);

// Ends the playback: the movie closed, the target forgotten.
void StopTheoraPlayback(Engine& engine);

// The frame step's tick, while a movie plays.
void TickTheoraMovie(Engine& engine);

}  // namespace qv
