// The mouse cursor: its visibility requests (applied once a frame by the
// input step), the auto-hide settings, the system shapes and cursors made
// from a layer.
#pragma once

#include <cstdint>

namespace qv {

struct Engine;
struct ObjectNode;

// How the main window hides an idle cursor (command 69): mode 0 off.
struct AutoHideSettings {
  uint8_t mode = 1;
  uint32_t delay_ms = 2500;
};

enum class CursorRequestKind : uint8_t { kNone = 0, kShow = 1, kHide = 2 };

struct CursorState {
  CursorRequestKind request = CursorRequestKind::kNone;
  uint8_t visible = 1;
  AutoHideSettings auto_hide;
};

// Shows a hidden cursor at the next ApplyCursorRequest and stops the
// main window's auto-hide timer.
void RequestCursorShow(Engine& engine);
// Hides a shown cursor at the next ApplyCursorRequest.
void RequestCursorHide(Engine& engine);
// Hands the pending request to the host; the host's show counter moves by
// one per applied request.
void ApplyCursorRequest(Engine& engine);

// Makes the pointer's shape from the layer's pixels, which must be
// width x height, with the hot spot inside the picture. False (after a
// message box for a wrong size or a failure of the host) when the cursor
// was not changed.
bool CursorFromLayer(Engine& engine, const ObjectNode* layer, int32_t width, int32_t height, int32_t hot_x,
                     int32_t hot_y);

}  // namespace qv
