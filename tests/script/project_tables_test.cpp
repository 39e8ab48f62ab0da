/*
 * Checks the readers of a game's project tables twice over: first the bare parsers against
 * truncated, miscounted and out-of-range bytes, then the loaders that find those tables on disk
 * and fill an engine. SmallGame describes a tiny game, BuildGameFiles turns it into named files,
 * and the engine tests write these below the fixture's root before calling a loader. Loaders leave
 * their outcome in a return code, in the composed error text and in the quit flag, so tests read
 * these as well as the loaded state. LoadProjectData runs the loaders in sequence and ends by
 * handing the start label to a callback.
 */
#include "script/project_tables.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "core/engine.h"
#include "script/script_state.h"
#include "tests/core/engine_fixture.h"
#include "tools/damaged_files.h"
#include "tools/expr.h"
#include "tools/game_builder.h"
#include "tools/project_files.h"

namespace qv {
namespace {

using Bytes = std::vector<uint8_t>;
namespace t = tools;

// The tests below lean on details of this game: SYSTEM_START exists only in script 0, the three
// definitions have different scopes, and the local one belongs to script 1. Changing any of these
// shifts expected values elsewhere.
t::GameData SmallGame() {
  t::GameData game;
  game.config.width = 800;
  game.config.height = 600;
  game.config.title = "demo";
  // Each text is its own number after a #, so a reported text shows which message was raised and
  // that it came from the catalogue, not from the built-in texts.
  game.messages = {{901030, "#901030"}, {105000, "#105000"}, {900070, "#900070"}};
  // Dimensions 3 and 2 make 6 elements, with flat indices 0 to 5, and 7 is the initial value the
  // whole-game test expects to find in the last of them.
  game.definitions.push_back({t::VariableScope::kGlobal, 2, 0, 1001, t::VariableType::kInt, {3, 2}, int64_t{7}});
  // The initial value of a string is given as the bytes of an expression, not as plain text;
  // loading has to evaluate it to get "hi".
  game.definitions.push_back({t::VariableScope::kGlobalLate, 4, 0, 1002, t::VariableType::kString, {},
                              t::Expr::Str("hi").bytes()});
  game.definitions.push_back({t::VariableScope::kLocal, 1, 1, 1003, t::VariableType::kReal, {}, 2.5});
  t::ScriptBuilder start;
  // The Wait in front puts the label at instruction 1, so a start position left at 0 by mistake
  // would be noticed.
  start.Wait(1).Label("SYSTEM_START").Wait(1);
  t::ScriptBuilder other;
  other.Label("OTHER").Wait(2);
  game.scripts.push_back({"start.txt", 11, start.Build()});
  game.scripts.push_back({"other.txt", 22, other.Build()});
  return game;
}

class ProjectTablesTest : public ::testing::Test {
 protected:
  Engine& engine() { return fixture_.engine(); }
  void WriteGame(const std::map<std::string, Bytes>& files) {
    // The loaders look for their files in this folder under the fixture's root; written anywhere
    // else, a file counts as missing.
    t::WriteFilesToFolder(files, fixture_.root.Join("Game Folder"));
  }
  void WriteGameFile(const std::string& name, const Bytes& bytes) { WriteGame({{name, bytes}}); }
  std::string Reported() const { return engine_const().core.errors.composed; }
  const Engine& engine_const() const { return const_cast<test::EngineFixture&>(fixture_).engine(); }
  void ForgetReport() {
    engine().core.errors.composed.clear();
    engine().run.flags.quit = false;
  }

  // AttachScriptState gives the engine its script part, which the loaders fill and the tests read
  // through engine().script.
  test::EngineFixture fixture_{AttachScriptState};
};

// ---- The parsers against damaged copies -------------------------------------

struct TableCase {
  const char* name;
  Bytes file;
  // Wraps one parser so that its own output type and result type disappear behind a plain accepted
  // or refused, which lets one loop drive them all.
  std::function<bool(std::span<const uint8_t>)> parse;
};

// Each lambda parses into a fresh local, so nothing from an earlier call can help a later one
// succeed. Parsers that return an enum count as accepting only on kOk.
std::vector<TableCase> WellFormedTables() {
  const auto files = t::BuildGameFiles(SmallGame());
  return {
      {"config", files.at("qvbin\\qvcfg.qbn"),
       [](std::span<const uint8_t> f) {
         ProjectConfig c;
         return ParseProjectConfig(f, c) == ProjectConfigResult::kOk;
       }},
      {"catalogue", files.at("qvbin\\qve.qbn"),
       [](std::span<const uint8_t> f) {
         std::vector<MessageCatalogEntry> e;
         return ParseMessageCatalog(f, e);
       }},
      {"counts", files.at("qvbin\\qvt.qbn"),
       [](std::span<const uint8_t> f) {
         VariableCounts c;
         return ParseVariableCounts(f, c);
       }},
      {"script list", files.at("qvbin\\qvt_list.qbn"),
       [](std::span<const uint8_t> f) {
         ScriptList l;
         return ParseScriptList(f, l) == ScriptListResult::kOk;
       }},
      {"definitions", files.at("qvbin\\qvv.qbn"),
       [](std::span<const uint8_t> f) {
         std::vector<VariableDefinition> d;
         return ParseVariableDefinitions(f, d);
       }},
      {"labels", files.at("qvbin\\qvl.qbn"),
       [](std::span<const uint8_t> f) {
         LabelTable l;
         return ParseLabelTable(f, l);
       }},
  };
}

TEST(ProjectTableParsersTest, EveryTruncatedCopyIsRefused) {
  for (const TableCase& table : WellFormedTables()) {
    // The uncut file has to parse first; otherwise the refusals below would prove nothing about
    // the cuts.
    EXPECT_TRUE(table.parse(table.file)) << table.name;
    // Runs from an empty file up to one that lacks just its last byte, so a parser may not ignore
    // missing bytes at the end either.
    for (size_t keep = 0; keep < table.file.size(); ++keep) {
      // A copy in a buffer of its own size, so a read past it is caught.
      const Bytes truncated = t::Truncated(table.file, keep);
      ASSERT_FALSE(table.parse(truncated)) << table.name << " cut to " << keep;
    }
  }
}

TEST(ProjectTableParsersTest, OversizedCountsAreRefused) {
  const auto files = t::BuildGameFiles(SmallGame());
  struct Case {
    const char* name;
    Bytes file;
    std::function<bool(std::span<const uint8_t>)> parse;
  };
  std::vector<Case> cases;
  for (TableCase& table : WellFormedTables()) {
    // These two are not patched here. An oversized variable count is tried through
    // LoadVariableCounts in LoadersReportTheirFailures, where it ends in the out of memory
    // message.
    if (std::string(table.name) == "config" || std::string(table.name) == "counts") continue;
    // Counts at offset 8: the largest, and one more than the file holds.
    if (std::string(table.name) != "definitions") {
      // With the largest count, a size worked out as count times record size in 32 bits could wrap
      // to a small number and pass a bounds check. The count raised by one, below, catches a check
      // that is off by a single record.
      cases.push_back({table.name, t::WithU32At(table.file, 8, 0xFFFFFFFFu), table.parse});
    }
    // Only the low byte is raised, which is enough while it is below 255: SmallGame's three
    // definitions turn into a count of 4 with three records behind it.
    if (std::string(table.name) == "definitions") {
      // A 16-bit count: one more than written.
      cases.push_back({table.name, t::WithU8At(table.file, 8, static_cast<uint8_t>(table.file[8] + 1)), table.parse});
    } else {
      cases.push_back({table.name, t::WithU32At(table.file, 8, LoadU32Le(table.file.data() + 8) + 1), table.parse});
    }
  }
  // More than 256 catalogue records, each well-formed.
  std::vector<t::CatalogMessage> many;
  // Builds 257 records to go one over the limit; dropping the last one then shows that exactly 256
  // are still accepted.
  for (uint32_t i = 0; i < 257; ++i) many.push_back({100000 + i, "x"});
  std::vector<MessageCatalogEntry> entries;
  EXPECT_FALSE(ParseMessageCatalog(t::WriteMessageCatalog(many), entries));
  many.pop_back();
  EXPECT_TRUE(ParseMessageCatalog(t::WriteMessageCatalog(many), entries));

  for (const Case& c : cases) EXPECT_FALSE(c.parse(c.file)) << c.name;
}

TEST(ProjectTableParsersTest, ConfigChecksSizeTitleAndThreadMode) {
  struct Case {
    int32_t width, height;
    size_t title_bytes;
    int32_t thread_mode;
    ProjectConfigResult expected;
  };
  // Width may run from 128 to 8192 and height from 16 to 8192, both ends included. The pair 0 by 0
  // is accepted as well, but a single 0 is not, as 0 by 600 shows. Titles may take up to 128
  // bytes, and the thread mode must be 0 or 1.
  const Case cases[] = {
      {0, 0, 4, 0, ProjectConfigResult::kOk},          {128, 16, 4, 0, ProjectConfigResult::kOk},
      {8192, 8192, 4, 1, ProjectConfigResult::kOk},    {127, 600, 4, 0, ProjectConfigResult::kBadGameSize},
      {800, 8193, 4, 0, ProjectConfigResult::kBadGameSize}, {0, 600, 4, 0, ProjectConfigResult::kBadGameSize},
      {800, 15, 4, 0, ProjectConfigResult::kBadGameSize},   {-1, -1, 4, 0, ProjectConfigResult::kBadGameSize},
      {INT32_MIN, 600, 4, 0, ProjectConfigResult::kBadGameSize},
      {800, INT32_MIN, 4, 0, ProjectConfigResult::kBadGameSize},
      {800, 600, 128, 0, ProjectConfigResult::kOk},    {800, 600, 129, 0, ProjectConfigResult::kTitleTooLong},
      {800, 600, 4, 2, ProjectConfigResult::kBadThreadMode},
      {800, 600, 4, -1, ProjectConfigResult::kBadThreadMode},
  };
  for (const Case& c : cases) {
    // A new config for each case keeps the other fields at their defaults, so the result depends
    // on the four values under test.
    t::ProjectConfig written;
    written.width = c.width;
    written.height = c.height;
    written.title = std::string(c.title_bytes, 'T');
    written.game_thread_mode = c.thread_mode;
    ProjectConfig config;
    EXPECT_EQ(ParseProjectConfig(t::WriteProjectConfig(written), config), c.expected)
        << c.width << "x" << c.height << " title " << c.title_bytes << " mode " << c.thread_mode;
  }
  // The title ends at a nul inside its field; an empty one is a space.
  t::ProjectConfig written;
  // The explicit length of 5 is needed: built from the literal alone, the string would end at the
  // nul and the bytes after it would never reach the file.
  written.title = std::string("ab\0cd", 5);
  ProjectConfig config;
  ASSERT_EQ(ParseProjectConfig(t::WriteProjectConfig(written), config), ProjectConfigResult::kOk);
  EXPECT_EQ(config.title, "ab");
  written.title.clear();
  ASSERT_EQ(ParseProjectConfig(t::WriteProjectConfig(written), config), ProjectConfigResult::kOk);
  EXPECT_EQ(config.title, " ");
  // A length field past the end of the file is damage, not a long title.
  written.title_length_field = 263;
  EXPECT_EQ(ParseProjectConfig(t::WriteProjectConfig(written), config), ProjectConfigResult::kDamaged);
}

TEST(ProjectTableParsersTest, LabelBucketsMustLieInsideTheTable) {
  // The bucket entries start at offset 12 and take 4 bytes each, so 12 + 4 * 200 below addresses
  // entry 200.
  const Bytes labels = t::WriteLabelTable({{"A", 1, 0, 0, 0}, {"B", 2, 0, 0, 0}});
  LabelTable table;
  ASSERT_TRUE(ParseLabelTable(labels, table));
  // Only the sign is checked, because the position a label gets in the table is not part of what
  // this test promises; -1 means not found.
  EXPECT_GE(FindLabel(table, "A"), 0);
  EXPECT_GE(FindLabel(table, "B"), 0);
  EXPECT_EQ(FindLabel(table, "C"), -1);
  EXPECT_TRUE(ParseLabelTable(t::WithU32At(labels, 12, 0xFFFFFFFFu), table));  // entry 0 is forced to 0
  // With two labels a bucket may hold at most 2, the position just past the last label, so 3 is
  // refused and 2 is accepted. 0x80000000 would be negative if read as signed and could slip under
  // an upper limit.
  EXPECT_FALSE(ParseLabelTable(t::WithU32At(labels, 12 + 4 * 200, 3), table));
  EXPECT_FALSE(ParseLabelTable(t::WithU32At(labels, 12 + 4 * 200, 0x80000000u), table));
  EXPECT_TRUE(ParseLabelTable(t::WithU32At(labels, 12 + 4 * 200, 2), table));
}

TEST(ProjectTableParsersTest, DefinitionsWithUnknownTypesOrTooManyDimensionsAreRefused) {
  // The header takes 10 bytes, the last two being the count. Within the record that follows,
  // offset 6 holds the type and offset 7 the number of dimensions, which are the bytes patched
  // below.
  const Bytes one =
      t::WriteVariableDefinitions({{t::VariableScope::kGlobal, 1, 0, 1000, t::VariableType::kInt, {2}, int64_t{1}}});
  std::vector<VariableDefinition> definitions;
  ASSERT_TRUE(ParseVariableDefinitions(one, definitions));
  EXPECT_EQ(definitions.at(0).dims[0], 2u);
  EXPECT_FALSE(ParseVariableDefinitions(t::WithU8At(one, 10 + 6, 4), definitions));  // type 4
  EXPECT_FALSE(ParseVariableDefinitions(t::WithU8At(one, 10 + 6, 0), definitions));  // type 0
  EXPECT_FALSE(ParseVariableDefinitions(t::WithU8At(one, 10 + 7, 9), definitions));  // nine dimensions
}

// ---- The loaders in the engine ----------------------------------------------

TEST_F(ProjectTablesTest, ConfigFillsTheMainWindowAndTheSearchSettings) {
  t::ProjectConfig written;
  written.width = 1024;
  written.height = 768;
  // Values above one byte show how wide the loader reads: this one must arrive as 1 rather than
  // 257, and 0x300 further down as 0 although the whole number is not zero.
  written.window_visible = 0x101;
  written.title = "My Game";
  written.game_thread_mode = 1;
  written.debug_mode = 1;
  written.sound_mode = 2;
  written.image_extension_order = {3, 1, 0, 0, 0, 0, 0, 0};
  written.sound_extension_order = {2, 1, 0, 0};
  written.development_search_option = 1;
  written.release_search_option = 0x300;
  WriteGameFile("qvbin\\qvcfg.qbn", t::WriteProjectConfig(written));
  ASSERT_EQ(LoadProjectConfig(engine()), 0);
  // This reference is used again after the second load, so the loader has to update window 0 in
  // place.
  const WindowRecord& window = engine().windows.windows[0];
  EXPECT_EQ(window.width, 1024);
  EXPECT_EQ(window.height, 768);
  EXPECT_EQ(window.visible, 1);
  EXPECT_EQ(window.title, "My Game");
  EXPECT_TRUE(engine().run.flags.game_thread_mode);
  EXPECT_TRUE(engine().core.errors.debug_mode);
  EXPECT_EQ(engine().script->project.config.sound_mode, 2);
  const FileSearchSettings& search = engine().core.files.search;
  EXPECT_EQ(search.image_extension_order[0], 3);
  EXPECT_EQ(search.sound_extension_order[0], 2);
  EXPECT_EQ(search.development_search_option, 1);
  EXPECT_EQ(search.release_search_option, 0);  // the low byte

  // A size of 0 by 0 asks for the desktop's size, which the loader fills in; the parser itself
  // accepts the zeros.
  written.width = 0;
  written.height = 0;
  WriteGameFile("qvbin\\qvcfg.qbn", t::WriteProjectConfig(written));
  ASSERT_EQ(LoadProjectConfig(engine()), 0);
  const platform::DesktopInfo desktop = engine().platform.display->Desktop();
  EXPECT_EQ(window.width, desktop.width);
  EXPECT_EQ(window.height, desktop.height);
}

// Return codes differ by loader: an absent or damaged config gives -1, while a config with a bad
// value and the failures of the other tables give 1. An absent label table is the quiet case, with
// no report and no request to quit.
TEST_F(ProjectTablesTest, LoadersReportTheirFailures) {
  struct Case {
    const char* what;
    std::map<std::string, Bytes> files;
    int (*load)(Engine&);
    int expected;
    std::string report;
  };
  t::ProjectConfig too_long;
  too_long.title = std::string(129, 'x');
  t::ProjectConfig too_narrow;
  too_narrow.width = 127;
  const std::string unreadable(*BuiltinMessageText(kFileUnreadableMessage));
  const std::string missing(*BuiltinMessageText(kFileMissingMessage));
  // Some inputs are chosen by size or position: 100 bytes cannot hold the label buckets, since
  // entry 200 alone sits at offset 812; the script list jumps from index 0 to 2; and the damaged
  // definitions announce one record but end right after the count.
  std::vector<Case> cases = {
      {"no config", {}, LoadProjectConfig, -1, missing},
      {"damaged config", {{"qvbin\\qvcfg.qbn", Bytes(40)}}, LoadProjectConfig, -1, unreadable},
      {"title", {{"qvbin\\qvcfg.qbn", t::WriteProjectConfig(too_long)}}, LoadProjectConfig, 1, "#901000"},
      {"size", {{"qvbin\\qvcfg.qbn", t::WriteProjectConfig(too_narrow)}}, LoadProjectConfig, 1, "#901020"},
      {"version", {{"qvbin\\qvt.qbn", t::WriteVariableCounts({554, 10, 0})}}, LoadVariableCounts, 1, "#105000"},
      {"huge count", {{"qvbin\\qvt.qbn", t::WriteVariableCounts({555, 0xFFFFFFFFu, 0})}}, LoadVariableCounts, 1,
       std::string(*BuiltinMessageText(kOutOfMemoryMessage))},
      {"index", {{"qvbin\\qvt_list.qbn", t::WriteScriptList({{0, "a", 0}, {2, "b", 0}})}}, LoadScriptList, 1,
       "#901030"},
      {"no labels", {}, LoadLabelTable, 1, ""},
      {"damaged labels", {{"qvbin\\qvl.qbn", Bytes(100)}}, LoadLabelTable, 1, unreadable},
      {"no catalogue", {}, LoadMessageCatalog, 1, missing},
      {"damaged definitions", {{"qvbin\\qvv.qbn", Bytes{0, 0, 0, 0, 0, 0, 0, 0, 1, 0}}}, LoadVariableDefinitions, 1,
       unreadable},
  };
  for (const Case& c : cases) {
    // A new engine for each case, because the composed text and the quit flag would otherwise
    // carry over from the case before.
    test::EngineFixture fixture{AttachScriptState};
    // The catalogue is filled by hand since no catalogue file is loaded here. Cases that expect a
    // # text thus prove the lookup in it, the others the built-in text.
    for (MessageNumber number : {901000, 901020, 105000, 100010, 901030}) {
      AddCatalogText(fixture.engine().core.errors.catalog, number, "#" + std::to_string(number));
    }
    t::WriteFilesToFolder(c.files, fixture.root.Join("Game Folder"));
    EXPECT_EQ(c.load(fixture.engine()), c.expected) << c.what;
    EXPECT_EQ(fixture.engine().core.errors.composed, c.report) << c.what;
    // A report and a request to quit go together: the flag must be set exactly when some text was
    // composed.
    EXPECT_EQ(fixture.engine().run.flags.quit.load(), !c.report.empty()) << c.what;
  }
}

// RecordStart leaves what it was given here for the test to read. File index -1 cannot come from a
// real label, so it tells "never called" apart from a start in file 0.
int StartedAtFile = -1;
uint32_t StartedAtInstruction = 0;
int RecordStart(Engine& /*engine*/, const LabelRecord& start) {
  StartedAtFile = start.script_file;
  StartedAtInstruction = start.instruction;
  return 0;
}
// Stands for a start that fails; LoadProjectData must pass its -1 on to the caller.
int TaskMissing(Engine& /*engine*/, const LabelRecord& /*start*/) { return -1; }

TEST_F(ProjectTablesTest, LoadsAWholeGameInOrderAndStartsAtSystemStart) {
  WriteGame(t::BuildGameFiles(SmallGame()));
  ASSERT_EQ(LoadProjectData(engine(), RecordStart), 0) << Reported();
  EXPECT_EQ(StartedAtFile, 0);
  EXPECT_EQ(StartedAtInstruction, 1u);
  // The catalogue, the script list and the globals are in place; the local
  // variable of file 1 waits for its script.
  EXPECT_EQ(FindCatalogText(engine().core.errors.catalog, 901030).value_or(""), "#901030");
  EXPECT_EQ(engine().script->project.scripts.names, (std::vector<std::string>{"start.txt", "other.txt"}));
  EXPECT_EQ(engine().script->project.scripts.values, (std::vector<uint32_t>{11, 22}));
  // Records are indexed by variable number, so the highest number, 1003, needs 1004 of them
  // counting number 0.
  EXPECT_EQ(engine().script->variables.records.size(), 1004u);
  const VariableRecord& grid = *FindVariable(engine(), 1001);
  EXPECT_EQ(grid.group, 2);
  EXPECT_EQ(grid.element_count, 6u);
  EXPECT_EQ(ReadIntElement(engine(), 1001, 5), 7);
  EXPECT_EQ(*ReadStringElement(engine(), 1002, 0), "hi");
  // The record of the local variable already exists but has no type yet; InitScriptVariables for
  // script 1 gives it its type and its value 2.5.
  EXPECT_EQ(FindVariable(engine(), 1003)->type, VariableType::kNone);
  ASSERT_EQ(InitScriptVariables(engine(), 1), 0);
  EXPECT_EQ(ReadRealElement(engine(), 1003, 0), 2.5);

  // Loads the same files again into the engine that already holds them, so the tables have to load
  // a second time before the callback's failure can come through.
  EXPECT_EQ(LoadProjectData(engine(), TaskMissing), -1);
}

TEST_F(ProjectTablesTest, StopsAtTheFirstFailingTable) {
  auto files = t::BuildGameFiles(SmallGame());
  // This file is read before the variable counts, so its absence must leave the variable records
  // empty.
  files.erase("qvbin\\qvc.qbn");
  WriteGame(files);
  EXPECT_EQ(LoadProjectData(engine(), RecordStart), 1);
  EXPECT_EQ(Reported(), *BuiltinMessageText(kFileMissingMessage));
  EXPECT_TRUE(engine().script->variables.records.empty());  // the counts were never read
}

TEST_F(ProjectTablesTest, AGameWithoutItsStartLabelOrLabelTableDoesNotStart) {
  t::GameData game = SmallGame();
  // Leaves only the script with the label OTHER, so the label table itself is sound but the search
  // for SYSTEM_START finds nothing.
  game.scripts.erase(game.scripts.begin());
  WriteGame(t::BuildGameFiles(game));
  EXPECT_EQ(LoadProjectData(engine(), RecordStart), 1);
  EXPECT_EQ(Reported(), *BuiltinMessageText(kFileUnreadableMessage));

  // A second engine is needed because the first already holds a report, and this half has to show
  // that a missing label table adds none.
  test::EngineFixture fresh{AttachScriptState};
  auto files = t::BuildGameFiles(SmallGame());
  files.erase("qvbin\\qvl.qbn");
  t::WriteFilesToFolder(files, fresh.root.Join("Game Folder"));
  EXPECT_EQ(LoadProjectData(fresh.engine(), RecordStart), 1);
  EXPECT_EQ(fresh.engine().core.errors.composed, "");
}

TEST_F(ProjectTablesTest, DefinitionOfAMissingVariableIsReported) {
  t::GameData game = SmallGame();
  game.variables.count = 1001;  // records 0..1001: 1002 is beyond
  WriteGame(t::BuildGameFiles(game));
  EXPECT_EQ(LoadProjectData(engine(), RecordStart), 1);
  // The text comes from SmallGame's catalogue, so this also shows that the catalogue is loaded
  // before the definitions are applied.
  EXPECT_EQ(Reported(), "#900070");
}

TEST_F(ProjectTablesTest, CompilerFilesWinOverLooseFiles) {
  WriteGame(t::BuildGameFiles(SmallGame()));
  t::ProjectConfig compiled;
  compiled.title = "compiled";
  const Bytes bytes = t::WriteProjectConfig(compiled);
  // The name is in capitals while the loose file's is not, so the match must ignore case. The
  // loose config carries the title "demo", which tells the two sources apart.
  engine().core.files.compiler_files.push_back({"QVBIN\\QVCFG.QBN", bytes});
  ASSERT_EQ(LoadProjectConfig(engine()), 0);
  EXPECT_EQ(engine().windows.windows[0].title, "compiled");
}

}  // namespace
}  // namespace qv
