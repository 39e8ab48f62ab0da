/*
 * Keeps the licence notices of the linked libraries in one compile-time table and offers it in two
 * forms. LibraryNotices hands out the records themselves, while LibraryNoticesText joins their
 * headings and notices into one string for display. Both read the same table, so a library added
 * there appears in both. The table never changes and the text is built afresh on each call, so the
 * two can be called in any order.
 */
#include "core/library_notices.h"

#include "base/text_encoding.h"

namespace qv {

namespace {

// Short and accurate: who holds the copyright, under which licence the
// library is used, and the words each licence asks a binary to carry.
constexpr LibraryNotice kNotices[] = {
    {"SDL2", {"libSDL2-2.0.so"},
     "Copyright (C) 1997-2023 Sam Lantinga.\n"
     "zlib License. This software is provided 'as-is', without any express or implied warranty."},
    {"Xlib (libX11, libXext)", {"libX11.so", "libXext.so"},
     "Copyright (C) 1985-2022 The Open Group, X Consortium and the X.Org Foundation.\n"
     "MIT/X11 License. The software is provided \"as is\", without warranty of any kind."},
    {"FreeType", {"libfreetype.so"},
     "Portions of this software are copyright (C) 2022 The FreeType Project (www.freetype.org). "
     "All rights reserved.\n"
     "FreeType License (FTL)."},
    {"Fontconfig", {"libfontconfig.so"},
     "Copyright (C) 2000-2022 Keith Packard, Patrick Lam, Red Hat, Inc., Google, Inc. and others.\n"
     "MIT-style Fontconfig License. The software is provided \"as is\", without warranty of any kind."},
    {"zlib", {"libz.so"},
     "Copyright (C) 1995-2022 Jean-loup Gailly and Mark Adler.\n"
     "zlib License. This software is provided 'as-is', without any express or implied warranty."},
    {"Snappy", {"libsnappy.so"},
     "Copyright (C) 2005 and onwards Google Inc. All rights reserved.\n"
     "BSD 3-Clause License. Provided by the copyright holders and contributors \"as is\"; "
     "any express or implied warranties are disclaimed."},
    {"libpng", {"libpng16.so"},
     "Copyright (C) 1995-2022 The PNG Reference Library Authors; 2018-2022 Cosmin Truta; "
     "1998-2018 Glenn Randers-Pehrson; 1996-1997 Andreas Dilger; 1995-1996 Guy Eric Schalnat, "
     "Group 42, Inc.\n"
     "PNG Reference Library License version 2. Provided \"as is\", without warranty of any kind."},
    {"libjpeg-turbo", {"libjpeg.so"},
     "This software is based in part on the work of the Independent JPEG Group.\n"
     "Copyright (C) 1991-2020 Thomas G. Lane, Guido Vollbeding; 2009-2023 D. R. Commander; "
     "The libjpeg-turbo Project.\n"
     "IJG License, Modified (3-clause) BSD License and zlib License. Provided \"as is\", "
     "without warranty of any kind."},
    {"libwebp", {"libwebp.so"},
     "Copyright (C) 2010 Google Inc. All rights reserved.\n"
     "BSD 3-Clause License. Provided by the copyright holders and contributors \"as is\"; "
     "any express or implied warranties are disclaimed."},
    {"Ogg Vorbis (libogg, libvorbis, libvorbisfile)", {"libogg.so", "libvorbis.so", "libvorbisfile.so"},
     "Copyright (C) 1994-2020 Xiph.Org Foundation.\n"
     "BSD 3-Clause License. Provided by the copyright holders and contributors \"as is\"; "
     "any express or implied warranties are disclaimed."},
    {"Theora (libtheoradec)", {"libtheoradec.so"},
     "Copyright (C) 2002-2009 Xiph.Org Foundation.\n"
     "BSD 3-Clause License. Provided by the copyright holders and contributors \"as is\"; "
     "any express or implied warranties are disclaimed."},
    {"FFmpeg (libavformat, libavcodec, libavutil, libswscale, libswresample)",
     {"libavformat.so", "libavcodec.so", "libavutil.so", "libswscale.so", "libswresample.so"},
     "This software uses libraries from the FFmpeg project (ffmpeg.org). Copyright (C) the FFmpeg "
     "developers.\n"
     "GNU Lesser General Public License version 2.1 or later; builds configured with its GPL parts, "
     "as the Debian packages are, fall under the GNU General Public License version 2 or later."},
    {"SQLite", {"libsqlite3.so"},
     "Public domain: no licence is needed; its authors disclaim copyright to its source code."},
};

}  // namespace

// The span points straight at the constant table, so it stays valid for the whole run and the
// caller frees nothing. A record naming fewer than five shared objects leaves the other slots as
// empty views, which a reader has to skip: zlib fills one slot, FFmpeg all five.
std::span<const LibraryNotice> LibraryNotices() { return kNotices; }

std::string LibraryNoticesText() {
  std::string text = BuiltinText("■ライセンスについて");
  for (const LibraryNotice& library : kNotices) {
    // The separator goes before each record, so a blank line also follows the title and the text
    // ends without a newline. The result starts with the title, a blank line, "SDL2", a line break
    // and the SDL2 notice.
    text += "\n\n";
    // Appended without conversion, which works because the headings are plain ASCII and have the
    // same bytes in CP932. A heading with other characters would have to pass through BuiltinText,
    // as the notice does.
    text += library.heading;
    text += '\n';
    text += BuiltinText(library.notice);
  }
  return text;
}

}  // namespace qv
