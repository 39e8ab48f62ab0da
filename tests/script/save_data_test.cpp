// SAVE and LOAD through their argument blocks (filled by argument fetching
// from instructions built here), save files and memory slots, and hostile
// save files.
#include "script/save_data.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "companion/zlib_companion.h"
#include "script/command_args.h"
#include "script/command_table.h"
#include "script/save_commands.h"
#include "script/script_state.h"
#include "tests/script/script_fixture.h"
#include "tests/script/test_instruction.h"
#include "tests/support/peak_memory.h"
#include "tools/command_reference.h"
#include "tools/expr.h"
#include "tools/project_files.h"

namespace qv {
namespace {

using tools::Expr;

constexpr int kSave = kCommandSaveData;
constexpr int kLoad = kCommandLoadData;

using Arg = test::TestArg;

// The keywords of SAVE and LOAD.
Arg File(std::string_view name) { return {0, Expr::Str(name)}; }
Arg Slot(int64_t slot) { return {1, Expr::Int(slot)}; }
Arg Record(int64_t number) { return {2, Expr::Int(number)}; }
// One element by its indices; a variable without dimensions by none.
Arg Element(uint16_t variable, std::initializer_list<int64_t> indices = {}) {
  std::vector<Expr> index_exprs;
  for (int64_t index : indices) index_exprs.push_back(Expr::Int(index));
  if (index_exprs.empty()) return {3, Expr::Ref(variable)};
  return {3, Expr::Element(variable, index_exprs, tools::VarPrefix::kRef)};
}
Arg Whole(uint16_t variable) { return {3, Expr::Whole(variable)}; }
Arg List(uint8_t keyword) { return {keyword, Expr::Int(1)}; }

class SaveDataTest : public test::ScriptFixture {
 protected:
  SaveDataTest() {
    for (MessageNumber number : {101250, 102100, 102110, 102120, 102140, 102150, 102160, 102170, 108030, 108040,
                                 108050, 108070, 108080, 108090, 108100, 900000}) {
      AddCatalogText(engine().core.errors.catalog, number, "#" + std::to_string(number));
    }
    EXPECT_EQ(InstallCommandTable(engine(), tools::WriteCommandTable(tools::ReferenceCommandTable())), 0);
    BindCompanionLibraries(engine(), companion::BuiltinLibraryLoader());
    engine().core.paths.save_folder = "save\\";
  }

  // Fetches the arguments as the interpreter would and runs the command's
  // work; the result and the message it reported ("" when none).
  std::string Run(int command, const std::vector<Arg>& args, int* result_out = nullptr) {
    test::TestInstruction instruction;
    for (const Arg& arg : args) instruction.Add(arg);
    EXPECT_EQ(FetchCommandArgs(engine(), command, instruction.view()), 0);
    const int result = command == kSave ? SaveDataWithArgs(engine()) : LoadDataWithArgs(engine());
    if (result_out != nullptr) *result_out = result;
    const std::string message = TakeMessage();
    return message.empty() ? std::to_string(result) : message;
  }

  // The host path of a save file and its bytes.
  std::string HostSavePath(std::string_view name) {
    return engine().core.paths.host_program_folder + "/save/" + std::string(name);
  }
  std::vector<uint8_t> SaveFileBytes(std::string_view name) {
    return engine().platform.files->ReadWholeFile("save\\" + std::string(name)).value_or(std::vector<uint8_t>{});
  }
  void WriteSaveFileBytes(std::string_view name, const std::vector<uint8_t>& bytes) {
    engine().platform.files->CreateDirectoryChain("save");
    ASSERT_TRUE(engine().platform.files->WriteWholeFile("save\\" + std::string(name), bytes));
  }
  // The last message box or dialog the headless platform recorded.
  std::string LastBox() {
    const auto lines = engine().platform.transcript->Lines();
    return lines.empty() ? "" : lines.back();
  }

  VariableRecord& Ints(int number, std::initializer_list<uint32_t> dims = {}) {
    return Declare(number, VariableType::kInt, dims);
  }
  VariableRecord& Strings(int number, std::initializer_list<uint32_t> dims = {}) {
    return Declare(number, VariableType::kString, dims);
  }
  VariableRecord& Reals(int number, std::initializer_list<uint32_t> dims = {}) {
    return Declare(number, VariableType::kReal, dims);
  }
  VariableRecord& Var(int number) { return *FindVariable(engine(), number); }
};

// Every type, one element and whole arrays, through a file and through a
// memory slot: saved, overwritten, loaded back.
TEST_F(SaveDataTest, EveryVariableTypeRoundTripsThroughFilesAndSlots) {
  struct Case {
    const char* label;
    VariableType type;
    bool whole;
    bool to_slot;
  };
  const Case cases[] = {
      {"int element, file", VariableType::kInt, false, false},   {"int array, file", VariableType::kInt, true, false},
      {"real element, slot", VariableType::kReal, false, true},  {"real array, file", VariableType::kReal, true, false},
      {"string element, file", VariableType::kString, false, false},
      {"string array, slot", VariableType::kString, true, true}, {"int array, slot", VariableType::kInt, true, true},
  };
  const int v = 1500;
  for (const Case& c : cases) {
    Declare(v, c.type, {2, 3});
    VariableRecord& record = Var(v);
    auto fill = [&](int seed) {
      for (int i = 0; i < 6; ++i) {
        if (c.type == VariableType::kInt) record.ints[i] = seed * 1000003LL * (i + 1) - (int64_t{1} << 40);
        if (c.type == VariableType::kReal) record.reals[i] = seed * 0.5 + i / 3.0;
        if (c.type == VariableType::kString) {
          WriteStringElement(engine(), v, i, std::string(static_cast<size_t>(seed * i), static_cast<char>('a' + i)));
        }
      }
    };
    auto snapshot = [&]() {
      return std::make_tuple(record.ints, record.reals, record.strings);
    };
    fill(7);
    const auto saved = snapshot();
    const Arg target = c.whole ? Whole(v) : Element(v, {1, 2});  // element 5
    const Arg where = c.to_slot ? Slot(499) : File("game01");
    ASSERT_EQ(Run(kSave, {where, Record(3), target}), "0") << c.label;
    fill(2);
    auto expected = snapshot();
    if (c.whole) {
      expected = saved;
    } else {
      std::get<0>(expected).empty() ? void() : void(std::get<0>(expected)[5] = std::get<0>(saved)[5]);
      std::get<1>(expected).empty() ? void() : void(std::get<1>(expected)[5] = std::get<1>(saved)[5]);
      std::get<2>(expected).empty() ? void() : void(std::get<2>(expected)[5] = std::get<2>(saved)[5]);
    }
    ASSERT_EQ(Run(kLoad, {where, Record(3), target}), "0") << c.label;
    EXPECT_EQ(snapshot(), expected) << c.label;
  }
  EXPECT_TRUE(std::filesystem::exists(HostSavePath("game01.sd")));
}

TEST_F(SaveDataTest, PendingRecordsAreKeptUntilWrittenOrDropped) {
  Ints(1000);
  EXPECT_EQ(Run(kSave, {Record(5), Element(1000)}), "0");
  EXPECT_EQ(Run(kSave, {Record(5), Element(1000)}), "#102170");
  EXPECT_FALSE(engine().script->saves.pending[5].empty());
  FreeSaveBuffers(engine(), -1);  // what command 87 does
  EXPECT_TRUE(engine().script->saves.pending[5].empty());
  EXPECT_EQ(Run(kSave, {Record(5), Element(1000)}), "0");
  // A write takes every pending record along and leaves none.
  EXPECT_EQ(Run(kSave, {File("f")}), "0");
  EXPECT_TRUE(engine().script->saves.pending[5].empty());
}

// Saves merge with the records a file holds: new numbers are appended at
// their own offsets, a saved number is replaced in place.
TEST_F(SaveDataTest, AFileKeepsItsOtherRecordsWhenOneIsReplaced) {
  VariableRecord& a = Ints(1000);
  auto save_value = [&](int number, int64_t value) {
    a.ints[0] = value;
    EXPECT_EQ(Run(kSave, {Record(number), Element(1000)}), "0");
  };
  auto load_value = [&](int number) {
    a.ints[0] = -1;
    const std::string result = Run(kLoad, {File("merge"), Record(number), Element(1000)});
    return result == "0" ? std::to_string(a.ints[0]) : result;
  };
  save_value(5, 50);
  EXPECT_EQ(Run(kSave, {File("merge")}), "0");
  save_value(1, 10);
  save_value(7, 70);
  EXPECT_EQ(Run(kSave, {File("merge")}), "0");  // two new records at once
  EXPECT_EQ(LoadU32Le(SaveFileBytes("merge.sd").data() + 8), 3u);
  save_value(5, 55);
  save_value(2, 20);
  EXPECT_EQ(Run(kSave, {File("merge")}), "0");  // one replaced, one new
  const std::vector<uint8_t> file = SaveFileBytes("merge.sd");
  EXPECT_EQ(LoadU32Le(file.data() + 8), 4u);
  EXPECT_EQ(LoadU32Le(file.data() + 12), 1024u);
  EXPECT_EQ(load_value(1), "10");
  EXPECT_EQ(load_value(2), "20");
  EXPECT_EQ(load_value(5), "55");
  EXPECT_EQ(load_value(7), "70");
  EXPECT_EQ(load_value(8), "#102110");
  // A memory slot holds only what was pending at its last write.
  save_value(1, 11);
  EXPECT_EQ(Run(kSave, {Slot(0)}), "0");
  save_value(2, 22);
  EXPECT_EQ(Run(kSave, {Slot(0)}), "0");
  EXPECT_EQ(Run(kLoad, {Slot(0), Record(2), Element(1000)}), "0");
  EXPECT_EQ(a.ints[0], 22);
  EXPECT_EQ(Run(kLoad, {Slot(0), Record(1), Element(1000)}), "#102110");
  EXPECT_EQ(Run(kLoad, {Slot(1), Record(1), Element(1000)}), "#108030");  // never written
}

// A save that cannot be written completely leaves the old file as it was.
TEST_F(SaveDataTest, AFailedWriteLeavesTheOldFileIntact) {
  VariableRecord& big = Ints(1000, {20000});
  VariableRecord& small = Ints(1001);
  small.ints[0] = 4;
  ASSERT_EQ(Run(kSave, {File("keep"), Record(1), Element(1001)}), "0");
  const std::vector<uint8_t> before = SaveFileBytes("keep.sd");
  ASSERT_FALSE(before.empty());

  for (size_t i = 0; i < big.ints.size(); ++i) big.ints[i] = static_cast<int64_t>(i * 2654435761u);
  // The file-size limit makes every write past it fail as a full disk does.
  struct rlimit saved_limit {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved_limit), 0);
  const auto saved_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = saved_limit;
  limit.rlim_cur = before.size() + 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const std::string message = Run(kSave, {File("keep"), Record(2), Whole(1000)});
  setrlimit(RLIMIT_FSIZE, &saved_limit);
  std::signal(SIGXFSZ, saved_handler);

  EXPECT_EQ(message, "#102140");
  EXPECT_EQ(SaveFileBytes("keep.sd"), before);
  size_t files = 0;
  for (const auto& item : std::filesystem::directory_iterator(HostSavePath(""))) files += item.is_regular_file();
  EXPECT_EQ(files, 1u);  // no temporary file left behind
  small.ints[0] = 0;
  EXPECT_EQ(Run(kLoad, {File("keep"), Record(1), Element(1001)}), "0");
  EXPECT_EQ(small.ints[0], 4);
}

TEST_F(SaveDataTest, TheWholeSaveFolderChainIsCreated) {
  engine().core.paths.save_folder = "users\\me\\saves\\game\\";
  Ints(1000);
  EXPECT_EQ(Run(kSave, {File("x"), Record(1), Element(1000)}), "0");
  EXPECT_TRUE(std::filesystem::exists(engine().core.paths.host_program_folder + "/users/me/saves/game/x.sd"));
}

TEST_F(SaveDataTest, SaveFileNames) {
  Ints(1000);
  struct Case {
    std::string name;
    std::string result;
    const char* file;  // the file written, or nullptr
  };
  const Case cases[] = {
      {std::string(32, 'a'), "0", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.sd"},
      {std::string(33, 'a'), "#102160", nullptr},
      {"dir/name", "#102150", nullptr},
      {"dir\\name", "#102150", nullptr},
      {"Upper.SD", "0", "upper.sd"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(kSave, {File(c.name), Record(1), Element(1000)}), c.result) << c.name;
    FreeSaveBuffers(engine(), -1);
    if (c.file != nullptr) {
      EXPECT_TRUE(std::filesystem::exists(HostSavePath(c.file))) << c.name;
    }
  }
}

// Lists: every variable of a group and type, many of them small (the
// buffer is sized per chunk).
TEST_F(SaveDataTest, ListsOfManySmallVariablesRoundTrip) {
  for (int v = 1000; v < 1900; ++v) {
    Ints(v).group = 2;
    Var(v).ints[0] = v * 3;
  }
  Strings(1900, {3}).group = 2;
  WriteStringElement(engine(), 1900, 2, "text");
  Ints(1901).group = 1;  // another group
  Var(1901).ints[0] = 99;

  ASSERT_EQ(Run(kSave, {File("list"), Record(9), List(7)}), "0");  // integers of group 2
  ASSERT_EQ(Run(kSave, {File("list"), Record(10), List(15)}), "0");  // strings of group 2
  for (int v = 1000; v < 1900; ++v) Var(v).ints[0] = 0;
  Var(1901).ints[0] = 0;
  WriteStringElement(engine(), 1900, 2, "");
  // A list ends the task's turn whether or not it loaded.
  EXPECT_EQ(Run(kLoad, {File("list"), Record(9)}), "-1");
  EXPECT_EQ(Run(kLoad, {File("list"), Record(10)}), "-1");
  for (int v = 1000; v < 1900; ++v) ASSERT_EQ(Var(v).ints[0], v * 3) << v;
  EXPECT_EQ(Var(1901).ints[0], 0);
  EXPECT_EQ(Var(1900).strings[2], "text");
}

TEST_F(SaveDataTest, MemorySlotsPackIntoRecord1024) {
  VariableRecord& a = Ints(1000);
  a.ints[0] = 1;
  ASSERT_EQ(Run(kSave, {Slot(0), Record(1), Element(1000)}), "0");
  a.ints[0] = 499;
  ASSERT_EQ(Run(kSave, {Slot(499), Record(4), Element(1000)}), "0");
  ASSERT_EQ(Run(kSave, {Slot(kPackMemorySlotsValue)}), "0");
  ASSERT_EQ(Run(kSave, {File("slots")}), "0");
  const std::vector<uint8_t> slot0 = engine().script->saves.slots[0].data;
  for (MemorySaveSlot& slot : engine().script->saves.slots) slot = {};

  EXPECT_EQ(Run(kLoad, {File("slots"), Record(1024)}), "0");
  EXPECT_EQ(engine().script->saves.slots[0].data, slot0);
  EXPECT_EQ(Run(kLoad, {Slot(499), Record(4), Element(1000)}), "0");
  EXPECT_EQ(a.ints[0], 499);
  EXPECT_EQ(Run(kLoad, {Slot(0), Record(1), Element(1000)}), "0");
  EXPECT_EQ(a.ints[0], 1);
  EXPECT_TRUE(engine().script->saves.slots[250].data.empty());
}

// What LOAD refuses when the record does not fit its target.
TEST_F(SaveDataTest, LoadsIntoTheWrongTargetAreRefused) {
  Ints(1000, {2, 3});
  Ints(1001, {3, 2});
  Ints(1002, {2});
  Reals(1003);
  Ints(1004);
  ASSERT_EQ(Run(kSave, {File("t"), Record(1), Whole(1000)}), "0");
  ASSERT_EQ(Run(kSave, {File("t"), Record(2), Element(1000, {0, 1})}), "0");
  struct Case {
    const char* label;
    std::vector<Arg> args;
    std::string result;
  };
  const Case cases[] = {
      {"other dimension sizes", {File("t"), Record(1), Whole(1001)}, "#108090"},
      {"other dimension count", {File("t"), Record(1), Whole(1002)}, "#108080"},
      {"whole into one element", {File("t"), Record(1), Element(1001)}, "#108080"},
      {"other type", {File("t"), Record(2), Element(1003)}, "#102120"},
      {"no such record", {File("t"), Record(3), Element(1004)}, "#102110"},
      {"no such file", {File("none"), Record(1), Element(1004)}, "#102100"},
      {"no such CG", {File("t"), Record(2), {4, Expr::Str("bg")}}, "#101250"},
      {"into a single element", {File("t"), Record(2), Element(1004)}, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(kLoad, c.args), c.result) << c.label;
  // An element the evaluator would never name still stays inside the target.
  std::vector<uint8_t> image;
  ASSERT_TRUE(BuildVariableImage(Var(1004), 0, false, image));
  EXPECT_EQ(RestoreVariable(engine(), 1002, false, image, 2, ""), -1);
  EXPECT_EQ(TakeMessage(), "#108070");
}

// Save files are read from disk: every field is bounded.
TEST_F(SaveDataTest, HostileSaveFilesAreRefused) {
  VariableRecord& s = Strings(1000, {2});
  WriteStringElement(engine(), 1000, 1, "hello");
  ASSERT_EQ(Run(kSave, {File("good"), Record(1), Whole(1000)}), "0");
  const std::vector<uint8_t> good = SaveFileBytes("good.sd");
  const size_t record_at = LoadU32Le(good.data() + 16);
  ASSERT_EQ(record_at, kSaveRecordsStart);

  // A record whose raw image says what the case needs, stored uncompressed
  // through snappy's literal form.
  auto with_image = [&](std::vector<uint8_t> raw) {
    std::vector<uint8_t> stored(companion::SnappyCompressedLength(static_cast<uint32_t>(raw.size())));
    uint32_t length = static_cast<uint32_t>(stored.size());
    companion::SnappyCompress(raw.data(), static_cast<uint32_t>(raw.size()), stored.data(), &length);
    stored.resize(length);
    std::vector<uint8_t> file(good.begin(), good.begin() + static_cast<ptrdiff_t>(record_at));
    const uint8_t head[] = {1, 0, 0, 0, 0, 1, 0xE8, 0x03};
    file.insert(file.end(), std::begin(head), std::end(head));
    uint8_t sizes[8];
    StoreU32Le(sizes, length);
    StoreU32Le(sizes + 4, static_cast<uint32_t>(raw.size()));
    file.insert(file.end(), std::begin(sizes), std::end(sizes));
    file.insert(file.end(), stored.begin(), stored.end());
    return file;
  };
  auto patched = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> file = good;
    StoreU32Le(file.data() + at, value);
    return file;
  };
  // type 3, two dimensions of 2 ... then the strings.
  const std::vector<uint8_t> long_string = {3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 12, 0, 0, 0,
                                            4, 0, 0, 0, 'a', 'b', 'c', 'd', 0x01, 0x10, 0, 0};
  struct Case {
    const char* label;
    std::vector<uint8_t> file;
    std::string result;
    const char* box = nullptr;
  };
  const Case cases[] = {
      {"empty file", {}, "#108030"},
      {"wrong magic", patched(0, 0x44535651 ^ 1), "#108030"},
      {"version 479", patched(4, 479), "#108040"},
      {"header cut inside the offsets", std::vector<uint8_t>(good.begin(), good.begin() + 16), "#102110"},
      {"offset past the end", patched(16, 0x7FFFFFF0), "#102110"},
      {"stored size past the end", patched(record_at + 8, 0xFFFFFF00), "#108030"},
      {"record cut short", std::vector<uint8_t>(good.begin(), good.end() - 3), "#108030"},
      {"raw size larger than the data", patched(record_at + 12, 4000), "-1", "Snp Uncompress Error."},
      {"raw size far too large", patched(record_at + 12, 0xFFFFFFF0), "-1", "Snp Uncompress Error."},
      {"string longer than 4096", with_image(long_string), "-1", "不正セーブファイル"},
      {"data size above 40,000,000", with_image({3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0x01, 0x5A, 0x62, 0x02}),
       "#108070"},
      {"nine dimensions", with_image({3, 0, 0, 0, 9, 0, 0, 0}), "#900000"},
      {"unknown type", with_image({7, 0, 0, 0, 0, 0, 0, 0}), "#900000"},
      {"string data cut short", with_image({3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 8, 0, 0, 0, 9, 0, 0, 0}),
       "#108070"},
  };
  for (const Case& c : cases) {
    WriteSaveFileBytes("bad.sd", c.file);
    EXPECT_EQ(Run(kLoad, {File("bad"), Record(1), Whole(1000)}), c.result) << c.label;
    if (c.box != nullptr) {
      EXPECT_NE(LastBox().find(c.box), std::string::npos) << c.label << ": " << LastBox();
    }
  }
  EXPECT_EQ(s.strings[1], "hello");

  // A file with a record number no save writes is not merged into.
  std::vector<uint8_t> bad_number = good;
  StoreU32Le(bad_number.data() + record_at, 2000);
  WriteSaveFileBytes("bad.sd", bad_number);
  EXPECT_EQ(Run(kSave, {File("bad"), Record(1), Whole(1000)}), "-1");
  EXPECT_NE(LastBox().find("DNO = 2000"), std::string::npos) << LastBox();
  EXPECT_EQ(SaveFileBytes("bad.sd"), bad_number);
  FreeSaveBuffers(engine(), -1);
  WriteSaveFileBytes("bad.sd", patched(4, 1));
  EXPECT_EQ(Run(kSave, {File("bad"), Record(1), Whole(1000)}), "#108040");
}

// A damaged save must not take its slot for good: it is kept aside, the
// save goes into a fresh file, and a box says so. Another version is not
// damage and still refuses the save.
TEST_F(SaveDataTest, ASaveOverADamagedFileKeepsTheOldOneAside) {
  VariableRecord& value = Ints(1000);
  value.ints[0] = 7;
  ASSERT_EQ(Run(kSave, {File("good"), Record(1), Element(1000)}), "0");
  value.ints[0] = 8;
  ASSERT_EQ(Run(kSave, {File("good"), Record(2), Element(1000)}), "0");
  const std::vector<uint8_t> good = SaveFileBytes("good.sd");
  std::vector<uint8_t> wrong_magic = good;
  wrong_magic[0] = 'X';
  const struct {
    const char* label;
    std::vector<uint8_t> file;
  } cases[] = {
      {"zero-length", {}},
      {"cut inside the header", std::vector<uint8_t>(good.begin(), good.begin() + 6)},
      {"cut inside the offsets", std::vector<uint8_t>(good.begin(), good.begin() + 100)},
      {"cut inside the last record", std::vector<uint8_t>(good.begin(), good.end() - 2)},
      {"wrong magic", wrong_magic},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(HostSavePath(""));
    WriteSaveFileBytes("slot.sd", c.file);
    value.ints[0] = 42;
    EXPECT_EQ(Run(kSave, {File("slot"), Record(3), Element(1000)}), "0");
    EXPECT_NE(LastBox().find("slot.sd.damaged"), std::string::npos) << LastBox();
    EXPECT_EQ(SaveFileBytes("slot.sd.damaged"), c.file);
    value.ints[0] = 0;
    EXPECT_EQ(Run(kLoad, {File("slot"), Record(3), Element(1000)}), "0");
    EXPECT_EQ(value.ints[0], 42);
    // The fresh file takes later saves as any other.
    value.ints[0] = 43;
    EXPECT_EQ(Run(kSave, {File("slot"), Record(3), Element(1000)}), "0");
    EXPECT_EQ(Run(kLoad, {File("slot"), Record(3), Element(1000)}), "0");
    EXPECT_EQ(value.ints[0], 43);
  }
  // A second damaged file does not replace the first one kept aside.
  WriteSaveFileBytes("slot.sd", {});
  EXPECT_EQ(Run(kSave, {File("slot"), Record(3), Element(1000)}), "0");
  EXPECT_EQ(SaveFileBytes("slot.sd.damaged"), wrong_magic);
  EXPECT_TRUE(std::filesystem::exists(HostSavePath("slot.sd.damaged-2")));

  // Not damage: another version, and a sound file merged as before.
  std::vector<uint8_t> other_version = good;
  StoreU32Le(other_version.data() + 4, 481);
  WriteSaveFileBytes("slot.sd", other_version);
  EXPECT_EQ(Run(kSave, {File("slot"), Record(3), Element(1000)}), "#108040");
  EXPECT_EQ(SaveFileBytes("slot.sd"), other_version);
  FreeSaveBuffers(engine(), -1);
  WriteSaveFileBytes("good.sd", good);
  ASSERT_EQ(Run(kSave, {File("good"), Record(3), Element(1000)}), "0");
  EXPECT_FALSE(std::filesystem::exists(HostSavePath("good.sd.damaged")));
  EXPECT_EQ(Run(kLoad, {File("good"), Record(2), Element(1000)}), "0");
  EXPECT_EQ(value.ints[0], 8);
}

// A FIFO in place of a save file is refused at once, for SAVE as for LOAD.
TEST_F(SaveDataTest, AFifoInPlaceOfASaveFileIsRefused) {
  Ints(1000);
  engine().platform.files->CreateDirectoryChain("save");
  ASSERT_EQ(mkfifo(HostSavePath("pipe.sd").c_str(), 0600), 0);
  EXPECT_EQ(Run(kLoad, {File("pipe"), Record(1), Element(1000)}), "#102100");
  EXPECT_EQ(Run(kSave, {File("pipe"), Record(1), Element(1000)}), "#102140");
  EXPECT_TRUE(std::filesystem::is_fifo(HostSavePath("pipe.sd")));
}

// Sizes a save claims are checked against what its data can expand to, and
// the memory slots against their cap, before anything is allocated.
TEST_F(SaveDataTest, ClaimedSizesAreRefusedBeforeTheyAreAllocated) {
  Strings(1000, {2});
  ASSERT_EQ(Run(kSave, {File("good"), Record(1), Whole(1000)}), "0");
  const std::vector<uint8_t> good = SaveFileBytes("good.sd");
  auto put = [](std::vector<uint8_t>& out, uint32_t value) {
    out.resize(out.size() + 4);
    StoreU32Le(out.data() + out.size() - 4, value);
  };
  // A save holding only record `number`, with these stored bytes.
  auto save_with = [&](int number, uint32_t raw_size, const std::vector<uint8_t>& stored) {
    std::vector<uint8_t> file(good.begin(), good.begin() + kSaveRecordsStart);
    StoreU32Le(file.data() + 16, 0);
    StoreU32Le(file.data() + 12 + 4 * static_cast<size_t>(number), kSaveRecordsStart);
    std::vector<uint8_t> record;
    put(record, static_cast<uint32_t>(number));
    PutRecordHeader(record, SaveRecordKind::kVariable, 1000, static_cast<uint32_t>(stored.size()), raw_size);
    record.insert(record.end(), stored.begin(), stored.end());
    file.insert(file.end(), record.begin(), record.end());
    return file;
  };

  // Snappy data whose own length field agrees with the record on 4 GiB.
  const std::vector<uint8_t> snappy_4g = {0xF0, 0xFF, 0xFF, 0xFF, 0x0F, 0x08, 'a', 'b', 'c'};
  WriteSaveFileBytes("claims.sd", save_with(1, 0xFFFFFFF0, snappy_4g));
  EXPECT_LT(test::PeakGrowthMiB([&] { EXPECT_EQ(Run(kLoad, {File("claims"), Record(1), Whole(1000)}), "-1"); }),
            256);
  EXPECT_NE(LastBox().find("Snp Uncompress Error."), std::string::npos) << LastBox();

  // Record 1024: 300 slots of 4 MiB each, true zlib streams that fit the
  // ratio one by one, 1.2 GiB together.
  std::vector<uint8_t> zeros(4 << 20, 0);
  uint32_t length = companion::ZlibCompressBound(static_cast<uint32_t>(zeros.size()));
  std::vector<uint8_t> stream(length);
  ASSERT_EQ(companion::ZlibCompress(stream.data(), &length, zeros.data(), static_cast<uint32_t>(zeros.size()), 9), 0);
  stream.resize(length);
  std::vector<uint8_t> slots;
  for (int slot = 0; slot < kMemorySlotCount; ++slot) {
    const bool filled = slot < 300;
    put(slots, filled ? static_cast<uint32_t>(zeros.size()) : 0);
    put(slots, filled ? length : 0);
    if (filled) slots.insert(slots.end(), stream.begin(), stream.end());
  }
  engine().script->saves.slots[7].data = {1, 2, 3};
  WriteSaveFileBytes("slots.sd", save_with(kPackedSlotsRecord, 0, slots));
  EXPECT_LT(test::PeakGrowthMiB([&] { EXPECT_EQ(Run(kLoad, {File("slots"), Record(kPackedSlotsRecord)}), "-1"); }),
            256);
  EXPECT_NE(LastBox().find("Load Error."), std::string::npos) << LastBox();
  EXPECT_EQ(engine().script->saves.slots[7].data, (std::vector<uint8_t>{1, 2, 3}));
}

TEST(SaveErrnoTest, HostNumbersMapToTheNumbersOfTheTexts) {
  struct Case {
    int host;
    int number;
  };
  const Case cases[] = {{ENOENT, 2}, {EACCES, 13}, {EEXIST, 17}, {ENOSPC, 28}, {EROFS, 30},
                        {EFBIG, 27}, {EDEADLK, 36}, {ENAMETOOLONG, 38}, {ENOTEMPTY, 41}, {EDQUOT, 28}};
  for (const Case& c : cases) EXPECT_EQ(SaveErrnoNumber(c.host), c.number) << c.host;
}

}  // namespace
}  // namespace qv
