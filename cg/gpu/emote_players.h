// E-mote players on layers: the binding of the wrapper "ZORoviv.dll", the
// shared object made for the 3D device, one player per E-mote CG registered
// in a table of 128 slots, and the calls that position, advance and draw a
// player. On Linux the wrapper's libraries do not exist: the binding fails
// as when they are absent, E-mote stays off and so does GPU drawing. Tests
// hand the binding a loader with a fake wrapper.
#pragma once

#include <cstddef>
#include <cstdint>

#include "companion/library_loader.h"

namespace qv {

struct Engine;
struct CgRecord;

// Loads "emotedriver.dll" (only to see that it loads), then "ZORoviv.dll",
// takes its 80 entries by ordinal (missing ones stay null) and sets the
// E-mote enabled byte. Nothing is set when either library fails to load.
void BindEmoteDll(Engine& engine, const companion::LibraryLoader& loader);

// Releases every player and the shared object, then makes the shared
// object for the current device. 0 when it exists afterwards, else 1.
int InitEmoteDevice(Engine& engine);

// Makes the record's player from a ".psb" file image and registers it in
// the first free slot. 0, or 1 after a box: the record already has a
// player, the wrapper made none, or all 128 slots are taken (the player
// then stays in the record and goes with it).
int LoadEmotePlayer(Engine& engine, CgRecord& record, const uint8_t* image, size_t size);

// The default transforms (width 1, height 1, no offset or angle), when
// E-mote is bound.
void EmoteResetTransforms(Engine& engine);

// Whether any registered player reports a change; never while E-mote is
// not bound.
bool EmotePlayersChanged(Engine& engine);

// The record's player released: its slots freed, the wrapper told, its
// kind back to 0. Nothing for a record without a player.
void ReleaseEmotePlayer(Engine& engine, CgRecord& record);
// The player of an E-mote CG moves to `destination` (whose own player is
// released first) with its slots; the source becomes a textured CG without
// a player. Nothing when the source has no player.
void MoveEmotePlayer(Engine& engine, CgRecord& source, CgRecord& destination);
// Every registered player, then the shared object.
void ReleaseEmotePlayers(Engine& engine);

// The frame pacing's share: players with pending time are advanced by it,
// then every registered player's pending time becomes `elapsed_ms` (16
// when that is above 10 seconds).
void FeedEmoteClocks(Engine& engine, uint32_t elapsed_ms);

// The calls of the drawing, each nothing for a record without a player.
void SetEmotePosition(Engine& engine, CgRecord& record, float x, float y);
void SetEmoteScale(Engine& engine, CgRecord& record, float scale);
void SetEmoteRotation(Engine& engine, CgRecord& record, float radians);
void AdvanceEmotePlayer(Engine& engine, CgRecord& record, float milliseconds);
void DrawEmotePlayer(Engine& engine, CgRecord& record);

// The first slot holding the record, or -1.
int EmoteSlotOf(const Engine& engine, const CgRecord& record);

}  // namespace qv
