// Writes one well-formed file per fuzz target into DIR/<target>/seed, so the
// fuzzers start from real tables rather than from nothing.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/compiler_blocks.h"
#include "tools/expr.h"
#include "tools/game_builder.h"
#include "tools/generated_movie.h"
#include "tools/gif_writer.h"
#include "tools/ogv_writer.h"

#include "tools/jpeg_sequence_writer.h"
#include "tools/pack_writer.h"
#include "tools/qcg_writer.h"
#include "tools/script_file.h"

namespace t = qv::tools;

namespace {

// The expression fuzzer's input: a mode byte, then tokens that name its
// variables (1000 integer [4], 1001 real, 1002 string [2][2], 50 indirect).
std::vector<uint8_t> ExpressionSeed() {
  using t::Expr;
  const Expr expr = Expr::Str("n=") + (Expr::Element(1000, {Expr::Int(1)}) * Expr::Int(3) + Expr::Var(1001)).ToStr() +
                    Expr::Element(1002, {Expr::Int(1), Expr::Int(0)}) + Expr::Str("0x1f").ToNum().ToStr() +
                    Expr::Element(50, {Expr::Ref(1000), Expr::Int(2)}).ToStr();
  std::vector<uint8_t> seed = {3};
  seed.insert(seed.end(), expr.bytes().begin(), expr.bytes().end());
  return seed;
}

// A pack with a stored entry, a compressed one and one without repair data.
std::vector<uint8_t> PackSeed() {
  const std::vector<uint8_t> text(1500, 'x');
  std::vector<t::PackInput> files = {{"qvbin/qvcfg.qbn", {1, 2, 3}, true, true, {}, {}},
                                     {"bg.png", text, false, true, {}, {}},
                                     {"se.ogg", text, true, false, {}, {}}};
  return t::WritePack(files).bytes;
}

// The save fuzzer's compact form of an image ("QVSD" 480) holding record 1:
// the header, the offsets of records 1, 2, 3 and 1024, then the bytes from
// 4112: the whole integer variable 1000 [4], its snappy form one literal.
std::vector<uint8_t> SaveSeed() {
  std::vector<uint8_t> image = {1, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 32, 0, 0, 0};
  for (int i = 0; i < 32; ++i) image.push_back(static_cast<uint8_t>(i % 8 == 0 ? i : 0));
  std::vector<uint8_t> stored = {static_cast<uint8_t>(image.size()), static_cast<uint8_t>((image.size() - 1) << 2)};
  stored.insert(stored.end(), image.begin(), image.end());
  std::vector<uint8_t> file = {'Q', 'V', 'S', 'D', 0xE0, 1, 0, 0, 1, 0, 0, 0, 0, 4, 0, 0};
  file.resize(32, 0);
  file[16] = 0x10;  // record 1 at 4112
  file[17] = 0x10;
  const uint8_t record[16] = {1, 0, 0, 0, 0, 1, 0xE8, 3, static_cast<uint8_t>(stored.size()), 0, 0, 0,
                              static_cast<uint8_t>(image.size()), 0, 0, 0};
  file.insert(file.end(), std::begin(record), std::end(record));
  file.insert(file.end(), stored.begin(), stored.end());
  return file;
}

// The settings fuzzer's seed: a qvcfg.dat of 32 values, some of them set
// to values the engine knows, and index 21 (the save folder) at 2.
std::vector<uint8_t> SettingsSeed() {
  std::vector<uint8_t> file(128, 0);
  for (const auto& [index, value] : {std::pair{0, 1}, {4, 1}, {7, 2}, {8, 3}, {13, 1}, {21, 2}, {22, 1}}) {
    file[static_cast<size_t>(index) * 4] = static_cast<uint8_t>(value);
  }
  return file;
}

// The smallest program file the ELF reader accepts: a 64-byte header whose
// section table (one empty 64-byte entry) follows it; the bare size is 128.
std::vector<uint8_t> ElfProgramSeed() {
  std::vector<uint8_t> elf(128, 0);
  const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
  std::copy(std::begin(ident), std::end(ident), elf.begin());
  elf[0x28] = 64;  // e_shoff
  elf[0x3A] = 64;  // e_shentsize
  elf[0x3C] = 1;   // e_shnum
  return elf;
}

// A base pack, then an update pack that replaces one entry and adds one.
std::vector<uint8_t> UpdatePackSeed() {
  const std::vector<uint8_t> base = PackSeed();
  std::vector<t::PackInput> files = {{"bg.png", {9, 9, 9}, true, true, {}, {}},
                                     {"new.txt", {'n'}, false, true, {}, {}}};
  const std::vector<uint8_t> update = t::WritePack(files).bytes;
  const uint32_t n = static_cast<uint32_t>(base.size());
  std::vector<uint8_t> seed = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
                               static_cast<uint8_t>(n >> 24)};
  seed.insert(seed.end(), base.begin(), base.end());
  seed.insert(seed.end(), update.begin(), update.end());
  return seed;
}

// ---- Seeds of the hostile-input targets: snapshots, CG saves, text lines,
// the compiler's answer.

// A task snapshot: magic, one IF, one call frame and one loop, the text-end
// value, the instruction and the script name, numbers as letters a..p.
std::vector<uint8_t> SnapshotSeed() {
  std::string text = "\1\2\3\4\5\6\7\10";
  auto number = [&](uint32_t value, int letters) {
    for (int shift = 4 * (letters - 1); shift >= 0; shift -= 4) text += static_cast<char>('a' + (value >> shift & 0xF));
  };
  number(1, 2), number(0, 2), number(3, 8), number(9, 8);                    // IF: loop depth, IF, end
  number(1, 2), number(1, 2), number(0, 2), number(77, 8), number(1, 8);     // call: IF, loop, return, file
  number(1, 2), number(1, 2), number(5, 8), number(9, 8), number(2, 8), number(4, 8);  // loop
  number(0, 8), number(12, 8), number(9, 8);
  text += "start.txt";
  return {text.begin(), text.end()};
}

// `raw` as a zlib stream of one stored block.
std::vector<uint8_t> StoredZlib(const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> out = {0x78, 0x01, 0x01, static_cast<uint8_t>(raw.size()), static_cast<uint8_t>(raw.size() >> 8),
                              static_cast<uint8_t>(~raw.size()), static_cast<uint8_t>(~raw.size() >> 8)};
  out.insert(out.end(), raw.begin(), raw.end());
  uint32_t a = 1, b = 0;
  for (uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  const uint32_t adler = b << 16 | a;
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(adler >> shift));
  return out;
}

// The save fuzzer's compact form (see SaveSeed) holding record 1 as a CG
// image of 2 x 1 pixels: the record image's size, the pixel bytes, the
// record image with the width and height, the pixels.
std::vector<uint8_t> CgSaveSeed() {
  constexpr uint32_t kRecordImageBytes = 1680;
  std::vector<uint8_t> raw(8 + kRecordImageBytes + 8, 0);
  auto put = [&](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) raw[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  put(0, kRecordImageBytes);
  put(4, 8);
  put(8 + 136, 2);
  put(8 + 140, 1);
  put(8 + kRecordImageBytes, 0xFF102030);
  put(12 + kRecordImageBytes, 0x80405060);
  const std::vector<uint8_t> stored = StoredZlib(raw);
  std::vector<uint8_t> file = {'Q', 'V', 'S', 'D', 0xE0, 1, 0, 0, 1, 0, 0, 0, 0, 4, 0, 0};
  file.resize(32, 0);
  file[16] = 0x10;  // record 1 at 4112
  file[17] = 0x10;
  const uint8_t record[16] = {1, 0, 0, 0, 1, 1, 0, 0, static_cast<uint8_t>(stored.size()),
                              static_cast<uint8_t>(stored.size() >> 8), 0, 0, static_cast<uint8_t>(raw.size()),
                              static_cast<uint8_t>(raw.size() >> 8), 0, 0};
  file.insert(file.end(), std::begin(record), std::end(record));
  file.insert(file.end(), stored.begin(), stored.end());
  return file;
}

// Lines ended every way, double-byte characters, one holding a line-end
// byte, and a lead byte at the very end.
std::vector<uint8_t> TextLinesSeed() {
  const std::string text = "\x08first\r\nsecond\rthird\n\x93\xfa\x96\x7b\x8c\xea\r\n\x81\r\n\nlast\x81";
  return {text.begin(), text.end()};
}

// Lines of every kind the CSV reader tells apart: quotes, apostrophes over a
// line end, blanks, every line end, double-byte characters and a lead byte
// at the very end.
std::vector<uint8_t> CsvSeed() {
  const std::string text = "\x10" "a,b\r\n c ,\"d,e\"\r'f,\ng',h\r\n\r\n\x95\x5c,\x93\xfa\n,,x\x81";
  return {text.begin(), text.end()};
}

// An export with every kind of line the import reads.
std::vector<uint8_t> RegistryExportSeed() {
  const std::string text =
      "REGEDIT4\r\n; a comment\r\n[HKEY_CURRENT_USER\\Software\\Maker\\Game]\r\n\"Name\"=\"a \\\"b\\\" \x95\x5c\"\r\n"
      "@=\"default\"\r\n\"Count\"=dword:0000002a\r\n\"Blob\"=hex:01,02,\\\r\n  ff\r\n\"Multi\"=hex(7):41,00,00\r\n"
      "\"Old\"=-\r\n[-HKEY_CURRENT_USER\\Software\\Old]\r\n[HKEY_LOCAL_MACHINE\\Software\\Game]\r\n";
  return {text.begin(), text.end()};
}

// Registry Editor's own form of an export: UTF-16LE with a byte-order
// mark, "ア" (U+30A2) in a value.
std::vector<uint8_t> RegistryUtf16ExportSeed() {
  const std::u16string text =
      u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Game]\r\n"
      u"\"Name\"=\"\u30a2\"\r\n\"Blob\"=hex:01,\\\r\n  02\r\n";
  std::vector<uint8_t> seed = {0xFF, 0xFE};
  for (const char16_t unit : text) {
    seed.push_back(static_cast<uint8_t>(unit & 0xFF));
    seed.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return seed;
}

// The exchange block of a compiler that succeeded with two files and a
// project folder, then its file block.
std::vector<uint8_t> CompilerAnswerSeed() {
  const std::vector<uint8_t> files = t::WriteCompilerFileBlock({{"qvbin\\qvcfg.qbn", {1, 2, 3}}, {"a.txt", {}}});
  std::vector<uint8_t> seed(512, 0);
  seed[0] = 1;   // ready
  seed[12] = 1;  // success
  seed[16] = 2;  // two files
  seed[20] = static_cast<uint8_t>(files.size());
  seed[128] = 555 & 0xFF;
  seed[129] = 555 >> 8;
  const std::string folder = "c:\\game\\";
  std::copy(folder.begin(), folder.end(), seed.begin() + 132);
  seed.insert(seed.end(), files.begin(), files.end());
  return seed;
}

}  // namespace

// DIR/TARGET/NAME holds `bytes`.
void WriteSeed(const std::filesystem::path& root, const std::string& target, const std::string& name,
               const std::vector<uint8_t>& bytes) {
  const std::filesystem::path folder = root / target;
  std::filesystem::create_directories(folder);
  std::ofstream(folder / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A small picture with clear pixels, for the QCG seeds.
t::ImagePixels QcgSeedPicture() {
  t::ImagePixels image(12, 7);
  for (int32_t y = 0; y < 7; ++y) {
    for (int32_t x = 0; x < 12; ++x) image.Set(x, y, static_cast<uint8_t>(x * 20), static_cast<uint8_t>(y * 30), 99, x == y ? 0 : 255);
  }
  return image;
}

// An interlaced, partly transparent two-frame GIF whose data fills the
// LZW table without a clear code.
std::vector<uint8_t> GifSeed() {
  std::vector<uint8_t> palette;
  for (int i = 0; i < 16; ++i) palette.insert(palette.end(), {static_cast<uint8_t>(i * 16), 7, static_cast<uint8_t>(255 - i)});
  t::GifImage image;
  image.width = 40;
  image.height = 30;
  image.interlaced = true;
  image.minimum_code_size = 4;
  image.clear_when_full = false;
  for (int i = 0; i < 40 * 30; ++i) image.indices.push_back(static_cast<uint8_t>((i * 7 + i / 13) % 16));
  t::GifImage second = image;
  second.left = 3;
  second.interlaced = false;
  second.width = 10;
  second.height = 4;
  second.indices.resize(40);
  return t::GifWriter(44, 33, palette).Loop(0).GraphicControl(1, true, 5, 3).Image(image).Image(second).Trailer().bytes();
}

// A small movie of every pixel format's commonest kind, with a sound track:
// four frames of 24 x 16 at an odd picture offset.
std::vector<uint8_t> OgvSeed() {
  t::OgvSpec spec;
  spec.width = 24;
  spec.height = 16;
  spec.pic_x = 3;
  spec.pic_y = 1;
  spec.frames = 4;
  spec.keyframe_interval = 2;
  spec.sound_rate = 8000;
  return t::WriteOgv(spec, [&spec](int32_t frame, int32_t x, int32_t y) { return t::MovingSquarePicture(spec, frame, x, y); });
}

// A short movie of two coloured segments with their tones.
std::vector<uint8_t> MovieSeed(t::MovieCodec codec) {
  t::GeneratedMovie movie;
  movie.codec = codec;
  movie.width = 32;
  movie.height = 24;
  movie.frames_per_second = 25;
  movie.segments = {{0xFF0000, 0.12, 440}, {0x0000FF, 0.12, 0}};
  return t::EncodeMovie(movie);
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  t::GameData game;
  game.config.title = "seed";
  game.messages = {{901030, "a"}, {105000, "b"}};
  game.definitions.push_back({t::VariableScope::kGlobal, 1, 0, 1000, t::VariableType::kInt, {2, 3}, int64_t{1}});
  game.definitions.push_back({t::VariableScope::kLocal, 2, 0, 1001, t::VariableType::kString, {},
                              t::Expr::Str("s").bytes()});
  t::ScriptBuilder start;
  start.Label("SYSTEM_START").Wait(1).Label("NEXT").Wait(1);
  game.scripts.push_back({"start.txt", 1, start.Build()});
  auto files = t::BuildGameFiles(game);

  std::vector<uint8_t> block = {2, 0, 0, 0};
  const std::vector<uint8_t> file_block = t::WriteCompilerFileBlock({{"a", {1, 2, 3}}, {"bb", {}}});
  block.insert(block.end(), file_block.begin(), file_block.end());

  std::map<std::string, std::vector<uint8_t>> seeds = {
      {"fuzz_project_config", files["qvbin\\qvcfg.qbn"]}, {"fuzz_message_catalog", files["qvbin\\qve.qbn"]},
      {"fuzz_variable_counts", files["qvbin\\qvt.qbn"]},  {"fuzz_script_list", files["qvbin\\qvt_list.qbn"]},
      {"fuzz_variable_definitions", files["qvbin\\qvv.qbn"]}, {"fuzz_label_table", files["qvbin\\qvl.qbn"]},
      {"fuzz_compiler_files", block},
      {"fuzz_command_table", files["qvbin\\qvc.qbn"]},
      {"fuzz_script_file", files[t::ScriptFileName(0)]},
      {"fuzz_expression", ExpressionSeed()},
      {"fuzz_pack_index", PackSeed()},
      {"fuzz_pack_entry", PackSeed()},
      {"fuzz_save_load", SaveSeed()},
      // A blur of "a" (row 15) into "b" (one destination), p1 3, p2 0, the
      // left and right edges 1 and 3.
      {"fuzz_cg_edit", {15, 0, 1 | 1 << 2, 0x05, 3, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0}},
      {"fuzz_task_snapshot", SnapshotSeed()},
      {"fuzz_save_cg_restore", CgSaveSeed()},
      {"fuzz_text_lines", TextLinesSeed()},
      // Out of a comment: words, an operator, a string, an opened comment
      // with a CR inside, and a double-byte word.
      {"fuzz_source_tokenizer", {0, 'x', '+', '=', '-', '1', ' ', '"', 'a', '"', ' ', '/', '*', '\r', '*', '/', 0x82,
                                 0xA0, '(', ')', '/', '/', '\r'}},
      {"fuzz_variable_definitions_applied", files["qvbin\\qvv.qbn"]},
      {"fuzz_compiler_answer", CompilerAnswerSeed()},
      // Size 20, height 20, edge 3 at (2, 2), a quarter turn, gradient 5,
      // anti-aliased, drawn over, bold, face 0, white to blue, "あA".
      {"fuzz_glyph_drawing", {20, 0, 0, 0, 20, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 5, 1, 1, 1, 0,
                              0xFF, 0xFF, 0xFF, 0, 0xFF, 0, 0, 0, 0x82, 0xA0, 'A'}},
  };
  // The appended game, update packs and the path mapper.
  const std::map<std::string, std::vector<uint8_t>> file_seeds = {
      {"fuzz_appended_game", t::AppendGame(ElfProgramSeed(), PackSeed())},
      {"fuzz_update_pack", UpdatePackSeed()},
      {"fuzz_path_mapper", {'Z', ':', '\\', 's', 'a', 'v', 'e', '\\', '.', '.', '/', 'D', 'A', 'T', 'A'}},
  };
  seeds.insert(file_seeds.begin(), file_seeds.end());
  seeds["fuzz_settings"] = SettingsSeed();
  seeds["fuzz_csv_reader"] = CsvSeed();
  seeds["fuzz_registry_import"] = RegistryExportSeed();
  seeds["fuzz_gif_image"] = GifSeed();
  seeds["fuzz_gif_load"] = GifSeed();
  seeds["fuzz_ogv_movie"] = OgvSeed();
  WriteSeed(argv[1], "fuzz_registry_import", "seed-utf16", RegistryUtf16ExportSeed());
  WriteSeed(argv[1], "fuzz_movie_decoder", "seed-mpeg1", MovieSeed(t::MovieCodec::kMpeg1));
  WriteSeed(argv[1], "fuzz_movie_decoder", "seed-h264", MovieSeed(t::MovieCodec::kH264));
  const auto text_seed = [](std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); };
  seeds["fuzz_events_file"] = text_seed(
      "# a session\n1 key down 0x41\n1 mouse move 10 -20\n2 mouse down left\n2 wheel -120\n3 joy 1 plug\n"
      "3 joy 1 axis 0 65535\n3 joy 1 button 4 down\n3 joy 1 pov 9000\n4 size 640 480\n"
      "5 drop 3 4 /tmp/a\\ b /tmp/c\n6 menu 0x10\n7 text hello there\n8 focus out\n9 close\n");
  seeds["fuzz_answer_list"] = text_seed("ok, yes,no,cancel,text:a\\,b\\\\c,item:0x20,TEXT:x");
  seeds["fuzz_monitor_list"] = text_seed("1920x1080+0+0;1280x1024+1920+-100");
  seeds["fuzz_preview_window"] = text_seed("0x1a2b:152x112");
  seeds["fuzz_command_line"] = text_seed("\"c:\\prog dir\\a.exe\" one \"two three\" a\\\"b c\\\\\"d e\" \"\"\"q");
  seeds["fuzz_desktop_entry"] = text_seed(
      "[Desktop Entry]\nName=Viewer\nExec=\"/usr/bin/env\" --x %f\n[Desktop Action new]\nExec=other\n");
  for (const auto& [target, bytes] : seeds) WriteSeed(argv[1], target, "seed", bytes);
  // Frame sequences with and without alpha images (three small frames of
  // the generated animation).
  for (const bool alpha : {false, true}) {
    std::vector<t::ImagePixels> frames;
    for (int32_t f = 0; f < 3; ++f) frames.push_back(t::GeneratedSequenceFrame(24, 16, f, 3));
    t::JpegSequenceOptions options;
    options.alpha = alpha;
    options.quality = 50;
    WriteSeed(argv[1], "fuzz_jpeg_sequence", alpha ? "seed-alpha" : "seed", t::WriteJpegSequence(frames, options));
  }
  // One QCG seed per method, for both QCG targets.
  for (const char* target : {"fuzz_qcg_image", "fuzz_qcg_load"}) {
    for (const char* method : {"raw", "zlib", "snappy", "webp"}) {
      WriteSeed(argv[1], target, std::string("seed-") + method,
                t::WriteQcg(QcgSeedPicture(), {*t::QcgMethodNamed(method)}));
    }
  }
  return 0;
}
