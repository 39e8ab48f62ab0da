// The keyword ids of FILE (20) and FILEINFO (21).
#pragma once

namespace qv {

// kFileBmp to kFileWebp count only with the value 1, while kFileCopy, kFileDelete, kFileOpen and
// kFileRun act whenever given.
enum FileKeyword : int {
  kFilePath = 0,
  kFileTarget = 1,
  kFileFolder = 2,
  kFileMakeFolder = 3,
  kFileCopy = 4,
  kFileDelete = 5,
  kFileOpen = 6,
  kFileRun = 7,
  kFileParameters = 8,
  kFileQuality = 9,
  kFileLayer = 10,
  kFileLayerNumber = 11,
  kFileBmp = 12,
  kFilePng = 13,
  kFileJpeg = 14,
  kFileWebp = 15,
  kFileCacheImage = 16,
  kFileCacheSound = 17,
};

// Of kInfoExists, kInfoSize and kInfoProgram the first given is answered.
enum FileInfoKeyword : int {
  kInfoFolder = 0,
  kInfoFile = 1,
  kInfoImage = 2,
  kInfoSound = 3,
  kInfoExists = 4,
  kInfoSize = 5,
  kInfoProgram = 6,
  kInfoResult = 7,
};

}  // namespace qv
