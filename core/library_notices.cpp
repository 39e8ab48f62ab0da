#include "core/library_notices.h"

#include <string_view>

#include "base/text_encoding.h"

namespace qv {

namespace {

// Short and accurate: who holds the copyright, under which licence the
// library is used, and the words each licence asks a binary to carry.
constexpr std::string_view kNotices[] = {
    "zlib\n"
    "Copyright (C) 1995-2022 Jean-loup Gailly and Mark Adler.\n"
    "zlib License. This software is provided 'as-is', without any express or implied warranty.",

    "libpng\n"
    "Copyright (C) 1995-2022 The PNG Reference Library Authors; 2018-2022 Cosmin Truta; "
    "1998-2018 Glenn Randers-Pehrson; 1996-1997 Andreas Dilger; 1995-1996 Guy Eric Schalnat, "
    "Group 42, Inc.\n"
    "PNG Reference Library License version 2. Provided \"as is\", without warranty of any kind.",

    "libjpeg-turbo\n"
    "This software is based in part on the work of the Independent JPEG Group.\n"
    "Copyright (C) 1991-2020 Thomas G. Lane, Guido Vollbeding; 2009-2023 D. R. Commander; "
    "The libjpeg-turbo Project.\n"
    "IJG License, Modified (3-clause) BSD License and zlib License. Provided \"as is\", "
    "without warranty of any kind.",

    "libwebp\n"
    "Copyright (C) 2010 Google Inc. All rights reserved.\n"
    "BSD 3-Clause License. Provided by the copyright holders and contributors \"as is\"; "
    "any express or implied warranties are disclaimed.",

    "giflib\n"
    "Copyright (C) 1989 Gershon Elber; 1992, 1997 Eric S. Raymond.\n"
    "MIT License. The software is provided \"as is\", without warranty of any kind.",

    "Snappy\n"
    "Copyright (C) 2005 and onwards Google Inc. All rights reserved.\n"
    "BSD 3-Clause License. Provided by the copyright holders and contributors \"as is\"; "
    "any express or implied warranties are disclaimed.",

    "Ogg Vorbis (libogg, libvorbis)\n"
    "Copyright (C) 1994-2020 Xiph.Org Foundation.\n"
    "BSD 3-Clause License. Provided by the copyright holders and contributors \"as is\"; "
    "any express or implied warranties are disclaimed.",

    "Theora (libtheora)\n"
    "Copyright (C) 2002-2009 Xiph.Org Foundation.\n"
    "BSD 3-Clause License. Provided by the copyright holders and contributors \"as is\"; "
    "any express or implied warranties are disclaimed.",

    "SDL2\n"
    "Copyright (C) 1997-2023 Sam Lantinga.\n"
    "zlib License. This software is provided 'as-is', without any express or implied warranty.",

    "FreeType\n"
    "Portions of this software are copyright (C) 2022 The FreeType Project (www.freetype.org). "
    "All rights reserved.\n"
    "FreeType License (FTL).",

    "FFmpeg\n"
    "This software uses libraries from the FFmpeg project (ffmpeg.org) under the GNU Lesser "
    "General Public License version 2.1 or later. Copyright (C) the FFmpeg developers.",
};

}  // namespace

std::string LibraryNoticesText() {
  std::string text = BuiltinText("■ライセンスについて");
  for (std::string_view notice : kNotices) {
    text += "\n\n";
    text += BuiltinText(notice);
  }
  return text;
}

}  // namespace qv
