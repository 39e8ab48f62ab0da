// Packs written by our own pack writer, read back through the file layer:
// the folder search, update packs, the limits, the repair from parity,
// hostile directories and the game appended to the program file.
#include "core/pack_index.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/hash.h"
#include "core/appended_data.h"
#include "core/engine.h"
#include "core/pack_file.h"
#include "tests/core/engine_fixture.h"
#include "tests/support/peak_memory.h"
#include "tools/pack_writer.h"

namespace qv {
namespace {

using tools::PackInput;

// Copies the characters without a terminating zero, so the entry size equals the text length.
std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Bytes that compress poorly, so that they span several 1024-byte blocks
// also when deflated.
std::vector<uint8_t> Noise(size_t count, uint32_t seed) {
  // A linear congruential generator whose unsigned arithmetic wraps by definition. Each byte comes
  // from bits 16 to 23, because the lowest bits of such a generator repeat after a short period.
  // The same seed gives the same bytes on every run.
  std::vector<uint8_t> bytes(count);
  for (auto& b : bytes) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  return bytes;
}

// By default an entry is compressed and has repair data. Tests that damage stored bytes at known
// places turn compression off.
PackInput Entry(std::string name, std::vector<uint8_t> data, bool compress = true, bool repair = true) {
  PackInput input;
  input.name = std::move(name);
  input.data = std::move(data);
  input.compress = compress;
  input.repair = repair;
  return input;
}

class PackTest : public ::testing::Test {
 protected:
  // The constructor body runs after fixture_ has been built, so the engine can already be used
  // here.
  PackTest() { BindCompanionLibraries(engine(), companion::BuiltinLibraryLoader()); }

  Engine& engine() { return fixture_.engine(); }

  // Writes a pack below the program folder; returns where its entries are.
  tools::WrittenPack WritePackFile(const std::string& relative, const std::vector<PackInput>& files,
                                   uint32_t version = 234) {
    // The bytes and the entry positions come from the same write, so callers can use the returned
    // offsets to find places in the file on disk.
    tools::WrittenPack pack = tools::WritePack(files, {version});
    fixture_.root.WriteFile("Game Folder/" + relative, pack.bytes);
    return pack;
  }
  // Writes raw bytes in place of an existing file of that name. The damage tests use it to put one
  // altered pack after another under the same name.
  void WriteGameFile(const std::string& relative, std::span<const uint8_t> bytes) {
    fixture_.root.WriteFile("Game Folder/" + relative, bytes);
  }

  // The file's bytes as the engine reads them, or "<result N: message>".
  std::string Read(std::string_view name) {
    FileLocation location;
    const int result = ReadWholeFile(engine(), location, name, true, true);
    // Taking the message also resets the error state, so a failed read does not hide the report of
    // the next one.
    if (result != 0) return "<result " + std::to_string(result) + ": " + TakeMessage() + ">";
    return std::string(location.data.begin(), location.data.end());
  }
  // Builds the same text as Read gives for a failure, so one string comparison checks the result
  // code and the message together.
  std::string Failure(int result, MessageNumber number) {
    return "<result " + std::to_string(result) + ": " + std::string(LookupMessage(engine(), number)) + ">";
  }

  // Returns the composed error text and clears what the report left behind: the text, the mark
  // that a dialog was shown and the request to quit. Without this a later failure in the same test
  // could go unreported, and a check for no message would see the old one.
  std::string TakeMessage() {
    std::string text = engine().core.errors.composed;
    engine().core.errors.composed.clear();
    engine().core.errors.dialog_shown = false;
    engine().run.flags.quit = false;
    return text;
  }
  std::string Text(MessageNumber number) { return std::string(LookupMessage(engine(), number)); }

  test::EngineFixture fixture_;
};

TEST(PackNameTest, EveryLengthAndByteRoundTrips) {
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never end.
  for (int n = 0; n < 256; ++n) {
    const auto length = static_cast<uint8_t>(n);
    EXPECT_EQ(PackNameLengthFromCode(PackNameLengthCode(length)), length);
    EXPECT_EQ(UnscramblePackNameByte(ScramblePackNameByte(length)), length);
  }
  // The twelve exchanged pairs and nothing else.
  EXPECT_EQ(kPackNamePermutation[3], 72);
  EXPECT_EQ(kPackNamePermutation[72], 3);
  EXPECT_EQ(kPackNamePermutation[50], 46);
  EXPECT_EQ(kPackNamePermutation[4], 4);
  EXPECT_EQ(PackNameLengthCode(0), 255);
  // The formula traced for 'a': 0x61 XOR 0xA7 is 0xC6, and its complement is 0x39. The cast is
  // needed because the complement is computed as an int with its high bits set.
  EXPECT_EQ(ScramblePackNameByte('a'), static_cast<uint8_t>(~('a' ^ 0xA7)));
}

TEST_F(PackTest, EntriesOfThePackFoldersAreFoundAndRead) {
  // With ".txt" the name has 255 bytes, the largest length that one byte can hold.
  const std::string name255(251, 'n');
  WritePackFile("data.qpf", {Entry("bg/Title.PNG", Bytes("title image")),
                             Entry("se.ogg", Bytes("stored sound"), false),
                             Entry(name255 + ".txt", Bytes("long name")),
                             Entry("empty.txt", {}, false)});
  WritePackFile("PAC/More.QPF", {Entry("qvbin/qvcfg.qbn", Bytes("config"))});
  // A pac folder below some other folder is not searched, and neither is the folder "other"
  // further down. Files in both are valid packs, so only their place keeps them out.
  WritePackFile("PAC/deeper/pac/ignored.qpf", {Entry("deep.txt", Bytes("x"))});
  // This file has the right extension but not the content of a pack. It is passed over, and
  // building the index still succeeds.
  WriteGameFile("notapack.qpf", Bytes("PK\x03\x04 whatever"));
  WriteGameFile("other/hidden.qpf", tools::WritePack(std::vector{Entry("other.txt", Bytes("x"))}).bytes);

  ASSERT_EQ(BuildPackIndex(engine()), 0) << TakeMessage();
  // Pack names are kept in lower case with backslashes, and the packs of the program folder come
  // before those of pac.
  EXPECT_EQ(engine().core.files.packs.pack_names, (std::vector<std::string>{".\\data.qpf", ".\\pac\\more.qpf"}));
  EXPECT_TRUE(engine().core.files.search.release_mode);

  // The entry was written as bg/Title.PNG, so the stored name is found in lower case with a
  // backslash as separator. A request has to use that form already.
  EXPECT_EQ(Read("bg\\title.png"), "title image");
  EXPECT_EQ(Read("BG\\TITLE.PNG"), Failure(-1, kFileMissingMessage));  // the hash is of the name as given
  EXPECT_EQ(Read("se.ogg"), "stored sound");
  EXPECT_EQ(Read(name255 + ".txt"), "long name");
  EXPECT_EQ(Read("empty.txt"), "");
  EXPECT_EQ(Read("qvbin\\qvcfg.qbn"), "config");
  EXPECT_EQ(Read("deep.txt"), Failure(-1, kFileMissingMessage));
  EXPECT_EQ(Read("other.txt"), Failure(-1, kFileMissingMessage));

  FileLocation location;
  // A result of 2 means that the file was located in a pack. The entry holds plain text, so the
  // sound type can only come from its name.
  ASSERT_EQ(LocateFile(engine(), location, "se.ogg", true), 2);
  EXPECT_EQ(location.type, kFileTypeOgg);
  EXPECT_EQ(location.source, FileSource::kPack);
}

TEST_F(PackTest, UpdatePacksHideEarlierEntriesAndOrdinaryDuplicatesStop) {
  // The three names show one level of replacement each: a.txt is only in the base, b.txt is
  // replaced once and c.txt twice. The last update pack wins, also when its own name and its entry
  // name are in upper case.
  WritePackFile("base.qpf", {Entry("a.txt", Bytes("base a")), Entry("b.txt", Bytes("base b")),
                             Entry("c.txt", Bytes("base c"))});
  WritePackFile("update1.qpf", {Entry("b.txt", Bytes("update1 b")), Entry("c.txt", Bytes("update1 c"))});
  WritePackFile("pac/UPDATE3.QPF", {Entry("C.TXT", Bytes("update3 c"))});
  ASSERT_EQ(BuildPackIndex(engine()), 0) << TakeMessage();
  EXPECT_FALSE(engine().core.files.search.release_mode);
  EXPECT_EQ(Read("a.txt"), "base a");
  EXPECT_EQ(Read("b.txt"), "update1 b");
  EXPECT_EQ(Read("c.txt"), "update3 c");

  // second.qpf is no update pack, so its a.txt clashes with the one in base.qpf and does not
  // replace it. Building the index fails as a whole.
  WritePackFile("second.qpf", {Entry("a.txt", Bytes("again"))});
  EXPECT_EQ(BuildPackIndex(engine()), -1);
  EXPECT_FALSE(engine().run.flags.quit);  // reported without ending the run; start-up stops
  EXPECT_EQ(TakeMessage(), Text(kDuplicatePackEntryMessage));

  // A pack that disappears after the index was built cannot be opened.
  std::remove(fixture_.root.Join("Game Folder/second.qpf").c_str());
  ASSERT_EQ(BuildPackIndex(engine()), 0);
  // The index still lists a.txt, so the read fails when opening the pack and not with the message
  // for a missing file. b.txt is still readable because its bytes come from update1.qpf.
  std::remove(fixture_.root.Join("Game Folder/base.qpf").c_str());
  EXPECT_EQ(Read("a.txt"), Failure(-1, kPackOpenFailedMessage));
  EXPECT_EQ(Read("b.txt"), "update1 b");
}

TEST_F(PackTest, EqualHashesAreToldApartByName) {
  PackInput first = Entry("first.txt", Bytes("one"));
  PackInput second = Entry("second.txt", Bytes("two"));
  // Gives the first entry the hash of the second name, so both share one hash. A lookup that
  // compared hashes alone could return "one" for second.txt.
  first.hash = MurmurHash2(std::string_view("second.txt"));
  WritePackFile("data.qpf", {first, second});
  ASSERT_EQ(BuildPackIndex(engine()), 0);
  EXPECT_EQ(Read("second.txt"), "two");
}

TEST_F(PackTest, DamagedBlocksAreRebuiltFromParity) {
  struct Case {
    const char* label;
    bool compress;
    bool repair;
    std::vector<size_t> damaged_bytes;  // offsets into the stored bytes
    bool readable;
  };
  // Parity can restore one block of 1024 bytes per entry. Offset 1500 lies in block 1, and 1030
  // and 2040 also share that block, so two damaged bytes there are still repairable. Offsets 10
  // and 2500 lie in blocks 0 and 2, which is one too many. Offset 3100 is in the last block, which
  // has only 138 of the 3210 bytes.
  const Case cases[] = {
      {"stored, one block", false, true, {1500}, true},
      {"stored, one block twice", false, true, {1030, 2040}, true},
      {"stored, short last block", false, true, {3100}, true},
      {"stored, two blocks", false, true, {10, 2500}, false},
      {"stored, no repair data", false, false, {10}, false},
      {"compressed, one block", true, true, {1200}, true},
      {"compressed, two blocks", true, true, {100, 1200}, false},
      {"compressed, no repair data", true, false, {100}, false},
  };
  const std::vector<uint8_t> content = Noise(3210, 7);
  for (const Case& c : cases) {
    tools::WrittenPack pack = tools::WritePack(std::vector{Entry("e.bin", content, c.compress, c.repair)});
    // Makes sure that the compressed form is long enough too. If the noise shrank too far, the
    // damage would miss the data or fall into fewer blocks than the case intends.
    ASSERT_GT(pack.entries[0].stored_size, 2600u) << c.label;
    // XOR with a value other than zero is certain to change the byte, whatever it was before.
    for (size_t at : c.damaged_bytes) pack.bytes[pack.entries[0].data_offset + at] ^= 0x5A;
    WriteGameFile("data.qpf", pack.bytes);
    ASSERT_EQ(BuildPackIndex(engine()), 0) << c.label;
    const std::string expected = c.readable ? std::string(content.begin(), content.end())
                                            : Failure(-2, kPackDamagedMessage);
    EXPECT_EQ(Read("e.bin"), expected) << c.label;
  }
}

TEST_F(PackTest, LimitsOfPacksAndEntries) {
  // 200000 entries in all are accepted, one more is refused.
  std::vector<PackInput> many(kMaxPackEntries - 1);
  // Empty entries without repair data keep a pack with this many entries small and quick to write.
  for (size_t i = 0; i < many.size(); ++i) many[i] = Entry("f" + std::to_string(i), {}, false, false);
  WritePackFile("big.qpf", many);
  WritePackFile("one.qpf", {Entry("last", Bytes("L"), false)});
  ASSERT_EQ(BuildPackIndex(engine()), 0) << TakeMessage();
  // The limit is on the sum over all packs: one entry less than the maximum in big.qpf plus one in
  // one.qpf reaches it exactly. The single entry of two.qpf then goes over it.
  EXPECT_EQ(engine().core.files.packs.hashes.size(), kMaxPackEntries);
  EXPECT_EQ(Read("f123456"), "");
  EXPECT_EQ(Read("last"), "L");

  WritePackFile("two.qpf", {Entry("more", {}, false)});
  EXPECT_EQ(BuildPackIndex(engine()), -1);
  EXPECT_EQ(TakeMessage(), Text(kTooManyPackEntriesMessage));
}

TEST_F(PackTest, AHundredPacksAtMost) {
  // The files run from p1000 to p1100, which is 101 packs. Each has an entry name of its own, so
  // the failure cannot come from duplicates. Removing p1100 leaves exactly 100.
  for (int i = 0; i < 101; ++i) {
    WritePackFile("p" + std::to_string(1000 + i) + ".qpf", {Entry("n" + std::to_string(i), {}, false, false)});
  }
  EXPECT_EQ(BuildPackIndex(engine()), -1);
  EXPECT_EQ(TakeMessage(), Text(kTooManyPacksMessage));
  std::remove(fixture_.root.Join("Game Folder/p1100.qpf").c_str());
  EXPECT_EQ(BuildPackIndex(engine()), 0) << TakeMessage();
  EXPECT_EQ(engine().core.files.packs.pack_names.size(), 100u);
}

TEST_F(PackTest, TheFolderSearchStopsAtItsDepthLimit) {
  std::string deep;
  // Nests 32 folders whose names alternate in case, so the search has to accept both spellings to
  // get down to the pack.
  for (int depth = 0; depth < 32; ++depth) deep += (depth % 2 == 0 ? "pac/" : "PAC/");
  WritePackFile(deep + "deep.qpf", {Entry("deep.txt", Bytes("x"))});
  EXPECT_EQ(FindPackFiles(engine(), 64, "."), -1);
  EXPECT_EQ(TakeMessage(), Text(kFoldersTooDeepMessage));
  EXPECT_EQ(FindPackFiles(engine(), 30, "."), 0);  // never enters that deep
  EXPECT_TRUE(engine().core.files.packs.pack_names.empty());
}

// Every pack field comes from the file: each damage gives its message and
// no access outside the file's bytes.
TEST_F(PackTest, HostilePacksAreRefused) {
  // One stored and one compressed entry, so that damage to either form can be tried on copies of
  // the same pack.
  const tools::WrittenPack good =
      tools::WritePack(std::vector{Entry("a.txt", Noise(2000, 1), false), Entry("b.txt", Noise(900, 2))});
  // The middle 5 is the length of the name "a.txt". The cases count from this compression byte:
  // the size follows 1 byte after it and the eight-byte data offset 9 bytes after it.
  const size_t a_tail = good.entries[0].directory_position + 5 + 5 + 1;  // compression byte of "a.txt"
  const size_t b_tail = good.entries[1].directory_position + 5 + 5 + 1;
  struct Case {
    const char* label;
    size_t offset;  // where to write
    std::vector<uint8_t> bytes;
    size_t truncate = 0;  // keep this many bytes (0: all)
    int build_result;
    MessageNumber build_message;
    // The read fields count only when the index can be built. A message of 0 stands for no
    // message.
    int read_result = 0;
    MessageNumber read_message = 0;
  };
  // Numbers are written low byte first. 0x0F, 0x27 is 9999, and the huge entry count is
  // 0x00030D41, or 200001, one above the limit. The data offset is 2^32, which would look like 0
  // if only its low half were used. For the 900 bytes of b.txt the claimed sizes are 1 GiB, 1040
  // and 528, and only the one that is too small gives the message about the inflate buffer.
  const Case cases[] = {
      {"version 233", 4, {233, 0, 0, 0}, 0, -1, kPackVersionMessage},
      {"version 9999", 4, {0x0F, 0x27, 0, 0}, 0, 0, 0},
      {"header only", 0, {}, 16, -1, kPackVersionMessage},
      {"entry count past the directory", 8, {3, 0, 0, 0}, 0, -1, kPackVersionMessage},
      {"huge entry count", 8, {0x41, 0x0D, 0x03, 0}, 0, -1, kTooManyPackEntriesMessage},
      {"directory past the end", 12, {0xFF, 0xFF, 0xFF, 0x7F}, 0, -1, kPackVersionMessage},
      {"directory cut short", 0, {}, 50, -1, kPackVersionMessage},
      {"data offset past the end", a_tail + 9, {0, 0, 0, 0, 1, 0, 0, 0}, 0, 0, 0, -2, kPackDamagedMessage},
      {"stored size past the end", a_tail + 1, {0xFF, 0xFF, 0xFF, 0xFF}, 0, 0, 0, -2, kPackDamagedMessage},
      {"unknown compression", a_tail, {7}, 0, 0, 0, -3, kPackOpenFailedMessage},
      {"inflated size beyond any stream", b_tail + 1, {0, 0, 0, 0x40}, 0, 0, 0, -2, kPackDamagedMessage},
      {"inflated size larger than the stream", b_tail + 1, {0x10, 0x04, 0, 0}, 0, 0, 0, -2, kPackDamagedMessage},
      {"inflated size smaller than the stream", b_tail + 1, {0x10, 0x02, 0, 0}, 0, 0, 0, -2, kInflateBufferMessage},
      {"entry cut inside its data", 0, {}, 0, 0, 0, -2, kPackDamagedMessage},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good.bytes;
    std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<ptrdiff_t>(c.offset));
    size_t keep = c.truncate;
    // The length to keep depends on where the writer put the data, so it is worked out here. The
    // directory comes before the data, and that is why the index can still be built from the
    // shortened file.
    if (std::string_view(c.label) == "entry cut inside its data") keep = good.entries[0].data_offset + 100;
    if (keep != 0) bytes.resize(keep);
    WriteGameFile("data.qpf", bytes);
    EXPECT_EQ(BuildPackIndex(engine()), c.build_result) << c.label;
    EXPECT_EQ(TakeMessage(), c.build_message ? Text(c.build_message) : "") << c.label;
    if (c.build_result != 0) continue;
    for (std::string_view name : {"a.txt", "b.txt"}) {
      FileLocation location;
      if (LocateFile(engine(), location, name, false) != 2) continue;
      const int result = ReadPackEntry(engine(), location, name);
      // In most cases only one of the two entries is damaged, and the other may read normally. An
      // entry that does fail must do so with the code and the message of the case.
      if (result == 0) continue;
      EXPECT_EQ(result, c.read_result) << c.label << " " << name;
      EXPECT_EQ(TakeMessage(), Text(c.read_message)) << c.label << " " << name;
    }
  }
}

// An entry that claims far more than its stream holds is refused without
// taking the memory it names: beyond 1 GiB at once, below it by inflating
// into a buffer that grows only with what the stream gives.
TEST_F(PackTest, ClaimedEntrySizesAreNeverAllocatedUpFront) {
  const tools::WrittenPack good = tools::WritePack(std::vector{Entry("big.bin", Noise(4400 << 10, 3))});
  // Here the name "big.bin" adds 7 bytes. The entry really holds about 4.3 MiB.
  const size_t tail = good.entries[0].directory_position + 5 + 7 + 1;  // compression byte of "big.bin"
  // The first claim is 3.75 GiB and lies above the limit of 1 GiB. The second is one byte below
  // that limit, so it has to get past the first check and fail while inflating.
  for (const uint32_t claimed : {0xF0000000u, (1u << 30) - 1}) {
    std::vector<uint8_t> bytes = good.bytes;
    StoreU32Le(bytes.data() + tail + 1, claimed);
    WriteGameFile("data.qpf", bytes);
    ASSERT_EQ(BuildPackIndex(engine()), 0);
    FileLocation location;
    ASSERT_EQ(LocateFile(engine(), location, "big.bin", false), 2);
    const int64_t growth = test::PeakGrowthMiB([&] { EXPECT_EQ(ReadPackEntry(engine(), location, "big.bin"), -2); });
    // The bound lies well above what the real data needs and far below both claims, so a buffer of
    // the claimed size would stand out.
    EXPECT_LT(growth, 256) << claimed;
    EXPECT_EQ(TakeMessage(), Text(kPackDamagedMessage)) << claimed;
  }
}

// A copy of this very executable stands in for the engine program.
std::vector<uint8_t> OwnExecutable() {
  // This path exists on Linux only. If it cannot be opened the result is empty, and the tests find
  // that out when they check or use the program.
  std::ifstream in("/proc/self/exe", std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(PackTest, AGameAppendedToTheProgramIsTheOnlyPack) {
  const std::vector<uint8_t> program = OwnExecutable();
  ASSERT_GT(program.size(), kElfHeaderBytes);
  const std::vector<uint8_t> pack =
      tools::WritePack(std::vector{Entry("qvbin/qvcfg.qbn", Bytes("appended config")), Entry("a.txt", Bytes("A"))})
          .bytes;
  // An ordinary pack next to the program shows which source is in use: it must be readable when no
  // game is appended and must not be found when one is.
  WritePackFile("beside.qpf", {Entry("beside.txt", Bytes("B"))});

  struct Case {
    const char* label;
    std::vector<uint8_t> file;
    int result;
    bool screensaver;
  };
  const Case cases[] = {
      {"bare program", program, 0, false},
      {"appended game", tools::AppendGame(program, pack), 1, false},
      {"appended with preview", tools::AppendGame(program, pack, Bytes("preview image")), 1, true},
      {"other data appended", [&] { auto f = program; f.insert(f.end(), {'Q', 'V', 'E', 'X', 0, 0, 0, 0}); return f; }(),
       0, false},
      {"empty program file", {}, 0, false},
  };
  // The program file lies outside the program folder, as with QV_GAME_DIR.
  const std::string program_file = *platform::FileSystem::ToEnginePath(fixture_.root.Join("bin/engine"));
  for (const Case& c : cases) {
    fixture_.root.WriteFile("bin/engine", c.file);
    // Clears what the case before has set. Otherwise the flags of an appended game would still
    // stand when a file without one is examined.
    engine().core.files.search = {};
    engine().core.files.packs.appended = {};
    // The result is 1 when a game was found behind the program and 0 when there is none. Extra
    // bytes alone are not enough, and an empty file is no error either.
    EXPECT_EQ(DetectAppendedData(engine(), program_file), c.result) << c.label;
    EXPECT_EQ(engine().core.files.search.appended_game, c.result == 1) << c.label;
    EXPECT_EQ(engine().core.files.search.release_mode, c.result == 1) << c.label;
    EXPECT_EQ(engine().core.files.packs.appended.screensaver, c.screensaver) << c.label;
    ASSERT_EQ(BuildPackIndex(engine()), 0) << c.label;
    if (c.result == 1) {
      EXPECT_EQ(Read("qvbin\\qvcfg.qbn"), "appended config") << c.label;
      EXPECT_EQ(Read("beside.txt"), Failure(-1, kFileMissingMessage)) << c.label;
    } else {
      EXPECT_EQ(Read("beside.txt"), "B") << c.label;
    }
  }

  // A program that is no ELF image has no bare size: the box "FS", and the
  // program ends.
  fixture_.root.WriteFile("bin/engine", "#!/bin/sh\nexit 0\n");
  // The script cannot be parsed as ELF, so there is no end of the program to search from. Unlike
  // the empty file it gives -1 and a dialog.
  EXPECT_EQ(DetectAppendedData(engine(), program_file), -1);
  const std::vector<std::string> transcript = fixture_.transcript();
  ASSERT_FALSE(transcript.empty());
  EXPECT_NE(transcript.back().find("\"text\":\"FS\""), std::string::npos) << transcript.back();
}

// The command-line writer: a folder into a pack, the pack appended to a
// copy of a program, the game read back from that copy.
TEST_F(PackTest, TheWriterToolPacksAFolderAndAppendsIt) {
  fixture_.root.WriteFile("src/qvbin/qvcfg.qbn", "config");
  fixture_.root.WriteFile("src/Bg/Title.png", "image");
  const std::vector<uint8_t> program = OwnExecutable();
  fixture_.root.WriteFile("engine", program);
  // The path of the tool is a macro that the build has to define.
  const std::string tool = QV_PACK_TOOL;
  const std::string pack = fixture_.root.Join("game.qpf");
  // The file names are put in single quotes because the command goes through a shell, where a
  // space would split them. With --store the entries are kept without compression.
  ASSERT_EQ(std::system((tool + " pack --store '" + pack + "' '" + fixture_.root.Join("src") + "'").c_str()), 0);
  ASSERT_EQ(std::system((tool + " append '" + fixture_.root.Join("engine") + "' '" + pack + "' '" +
                         fixture_.root.Join("game") + "'").c_str()),
            0);
  // An unknown command must give a failing exit status. Its error output is discarded to keep the
  // test log short.
  EXPECT_NE(std::system((tool + " frobnicate 2>/dev/null").c_str()), 0);

  ASSERT_EQ(DetectAppendedData(engine(), *platform::FileSystem::ToEnginePath(fixture_.root.Join("game"))), 1);
  ASSERT_EQ(BuildPackIndex(engine()), 0) << TakeMessage();
  EXPECT_EQ(Read("qvbin\\qvcfg.qbn"), "config");
  // The source file was Bg/Title.png, so the tool stores names in the same lower-case form as the
  // packs written directly by the tests.
  EXPECT_EQ(Read("bg\\title.png"), "image");
  FileLocation location;
  ASSERT_EQ(LocateFile(engine(), location, "bg\\title.png", false), 2);
  EXPECT_EQ(location.type, kFileTypePng);
}

TEST(ElfImageTest, TheBareSizeIsTheLaterOfTableAndSections) {
  std::vector<uint8_t> header(kElfHeaderBytes, 0);
  const uint8_t magic[] = {0x7F, 'E', 'L', 'F', 2, 1};
  std::copy(std::begin(magic), std::end(magic), header.begin());
  // The header is little-endian, so the bytes 0x00 and 0x10 at 0x28 give the table offset 0x1000.
  // Three entries of 64 bytes take 192 bytes, and the table ends at 0x10C0.
  header[0x28] = 0x00;  // table at 0x1000
  header[0x29] = 0x10;
  header[0x3A] = 64;  // entry size
  header[0x3C] = 3;   // three sections
  const std::optional<ElfSectionTable> where = ParseElfHeader(header);
  ASSERT_TRUE(where.has_value());
  EXPECT_EQ(where->end(), 0x1000u + 3 * 64);

  std::vector<uint8_t> table(3 * 64, 0);
  // Fills in only the fields that decide the end of the image, low byte first: the type at 4, the
  // file offset at 0x18 and the size at 0x20. Section 0 stays all zero, as ELF requires of the
  // first entry.
  auto section = [&](int i, uint32_t type, uint64_t offset, uint64_t size) {
    uint8_t* s = table.data() + i * 64;
    for (int b = 0; b < 4; ++b) s[4 + b] = static_cast<uint8_t>(type >> (8 * b));
    for (int b = 0; b < 8; ++b) s[0x18 + b] = static_cast<uint8_t>(offset >> (8 * b));
    for (int b = 0; b < 8; ++b) s[0x20 + b] = static_cast<uint8_t>(size >> (8 * b));
  };
  // This section ends at 0x140, far before the end of the table at 0x10C0, so the table decides
  // the result.
  section(1, 1, 0x40, 0x100);
  EXPECT_EQ(ElfImageEnd(*where, table), 0x10C0u);  // the table is last
  section(2, 1, 0x2000, 0x10);
  EXPECT_EQ(ElfImageEnd(*where, table), 0x2010u);  // a section after the table
  // Type 8 is SHT_NOBITS. Counting its offset and size would put the end at 0x3010, beyond the
  // last byte in the file, so the result falls back to the end of the table.
  section(2, 8, 0x3000, 0x10);                     // .bss holds no file bytes
  EXPECT_EQ(ElfImageEnd(*where, table), 0x10C0u);

  // Byte 4 is the ELF class, where 1 means 32-bit. Such a header has its fields at other offsets,
  // so the parser must refuse it and not read wrong values.
  header[4] = 1;  // 32-bit
  EXPECT_FALSE(ParseElfHeader(header).has_value());
}

}  // namespace
}  // namespace qv
