// The reference command table: the names this project's games give the 121
// command slots and their keywords, with how each keyword's value is taken
// (ArgKind) and range-checked (ArgCheckKind) as the engine's handlers expect.
// The engine itself fixes only the numbers; the names appear in its messages.
#pragma once

#include "tools/project_files.h"

namespace qv::tools {

// ArgCheckKind values used by the table (the full list runs 0 to 28).
enum ArgCheck : uint8_t {
  kCheckNone = 0,
  kCheckNonNegative = 1,
  kCheckPositive = 2,
  kCheck0To1 = 3,
  kCheck0To2 = 4,
  kCheck0To3 = 5,
  kCheck1To3 = 6,
  kCheck0To4 = 7,
  kCheck0To8 = 8,
  kCheck1To8 = 9,
  kCheck0To15 = 10,
  kCheck0To18 = 11,
  kCheck0To256 = 12,
  kCheck1To256 = 13,
  kCheck0To512 = 14,
  kCheck0To1024 = 15,
  kCheck1To1024 = 16,
  kCheck128To1024 = 17,
  kCheck0To2048 = 18,
  kCheck1To2048 = 19,
  kCheck0To8192 = 20,
  kCheck1To8192 = 21,
  kCheck16To8192 = 22,
  kCheck128To8192 = 23,
  kCheckColourOrMinus1 = 24,
  kCheckColour = 25,
  kCheckGameX = 26,
  kCheckGameY = 27,
  kCheckWindow0To3 = 28,
};

// Every slot 0 to 120 is named; every keyword that a handler reads has its
// id, name, kind and check. Keyword ids that no handler reads are filled
// with placeholders ("_7") that evaluate nothing. The 37 errno texts are the
// C run-time library's; the key map is the identity (key slot s is key s).
const CommandTable& ReferenceCommandTable();

}  // namespace qv::tools
