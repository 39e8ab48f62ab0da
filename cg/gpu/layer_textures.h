// Layer textures: a textured CG cut into a grid of power-of-two tiles on the
// 3D device and filled from its pixels through system-memory staging
// surfaces; an E-mote CG's one render texture of the main window's size.
#pragma once

#include <cstdint>

#include "platform/software_gpu/gpu_types.h"

namespace qv {

struct Engine;
struct CgRecord;
struct ObjectNode;
struct PasteParameters;

// A8R8G8B8, or A4R4G4B4 with the 16-bit texture setting.
platform::gpu::GpuFormat LayerTextureFormat(const Engine& engine);

enum class TextureBuildMode : uint8_t { kCut = 0, kFill = 1 };

// Cuts the CG into new tiles and fills them from its own pixels, with the
// caller's caps. 0 or -1 (after a message).
int UploadLayerTextures(Engine& engine, CgRecord& record, int32_t width_cap, int32_t height_cap);
// Runs the upload the shared arguments describe: kCut makes the target's
// tiles anew, kFill fills its existing tiles from the source's pixels.
int BuildLayerTextures(Engine& engine, TextureBuildMode mode);
// Releases every texture of the record.
void ReleaseLayerTextures(Engine& engine, CgRecord& record);

enum class TreeTextureAction : uint8_t { kRelease = 1, kUpload = 2 };
// Releases or uploads (with their kept caps) the textures of every textured
// or E-mote CG below the group, nested groups first. 0, or -1 when an
// upload failed.
int RefreshTreeTextures(Engine& engine, ObjectNode* group, TreeTextureAction action);
// The same for the main window's shown group, as the device release and
// the reset do it.
void ReleaseMainTreeTextures(Engine& engine);
int UploadMainTreeTextures(Engine& engine);

// Command 2's paste: the source's pixels into the destination's existing
// tiles, read as if the source had the size the parameters publish. 0 or
// -1.
int PasteSprite(Engine& engine, const PasteParameters& parameters, ObjectNode* source, ObjectNode* destination);

}  // namespace qv
