/*
 * Parses game descriptions given as text and compares the resulting GameData with values built
 * directly through ScriptBuilder, Expr or WritePack. Scripts and packs are compared in encoded
 * form, so parser and builders must agree byte for byte. The refusal tests instead check that a
 * bad statement raises DescriptionError with the right line, counted from 1 over the whole
 * description.
 */
#include "tools/game_description.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/text_encoding.h"
#include "tools/command_numbers.h"
#include "tools/engine_messages.h"
#include "tools/pack_writer.h"

namespace qv::tools {
namespace {

// Stands in for the file reader where a description should need no files: a statement that asks
// for one fails with a plain runtime_error, which carries no line.
std::vector<uint8_t> NoFiles(const std::string& path) { throw std::runtime_error("no file " + path); }

GameData Parse(std::string_view text) { return ParseGameDescription(text, NoFiles); }

TEST(GameDescriptionTest, SettingsVariablesAndMessages) {
  GameData game = Parse(
      "title \"デモ\"  # comment\n"
      "size 800 600\n"
      "sound 0\n"
      "debug 1\n"
      "images 3 1\n"
      "message 900001 \"a\\\"b\"\n"
      "var score 1000 int = -5\n"
      "var ratio 1001 real [2][3] = 0.25\n"
      "var name 1002 str = \"x\"\n");
  EXPECT_EQ(game.config.title, BuiltinText("デモ"));
  EXPECT_EQ(game.config.width, 800);
  EXPECT_EQ(game.config.height, 600);
  EXPECT_EQ(game.config.sound_mode, 0);
  EXPECT_EQ(game.config.debug_mode, 1);
  // The two numbers given fill the front of the order, and the other six places stay 0.
  EXPECT_EQ(game.config.image_extension_order, (std::array<uint8_t, 8>{3, 1, 0, 0, 0, 0, 0, 0}));
  ASSERT_EQ(game.messages.size(), 1u);
  EXPECT_EQ(game.messages[0].text, "a\"b");
  ASSERT_EQ(game.definitions.size(), 3u);
  // The initial value is a variant, and std::get throws when another alternative is held, so these
  // checks cover the type as well as the value. A string's initial value is kept as the bytes of a
  // literal expression, not as bare text.
  EXPECT_EQ(std::get<int64_t>(game.definitions[0].initial), -5);
  EXPECT_EQ(game.definitions[1].dims, (std::vector<uint32_t>{2, 3}));
  EXPECT_EQ(std::get<double>(game.definitions[1].initial), 0.25);
  EXPECT_EQ(std::get<std::vector<uint8_t>>(game.definitions[2].initial), Expr::Str("x").bytes());
}

TEST(GameDescriptionTest, FilesComeFromTheReader) {
  std::string asked;
  GameData game = ParseGameDescription("file cg\\bg.png images/bg.png\n", [&](const std::string& path) {
    asked = path;
    return std::vector<uint8_t>{9};
  });
  // The second word goes to the reader unchanged, forward slash included, while the first becomes
  // the key of the stored file.
  EXPECT_EQ(asked, "images/bg.png");
  EXPECT_EQ(game.extra_files.at("cg\\bg.png"), std::vector<uint8_t>{9});
}

// packentry takes a file given before out of the loose files into its
// pack, with the type of the file's extension under the entry's name.
TEST(GameDescriptionTest, PackEntriesLeaveTheLooseFiles) {
  // The reader returns the path's own characters as the contents, so the byte 'a' in the pack
  // shows which source file an entry came from.
  GameData game = ParseGameDescription(
      "file cg\\a.qcg a\n"
      "file cg\\b.bmp b\n"
      "file cg\\c.png c\n"
      "packentry pac\\pics.qpf cg\\qa.png cg\\a.qcg\n"
      "packentry pac\\pics.qpf cg\\b.bmp cg\\b.bmp\n",
      [](const std::string& path) { return std::vector<uint8_t>(path.begin(), path.end()); });
  EXPECT_EQ(game.extra_files.count("cg\\a.qcg"), 0u);
  EXPECT_EQ(game.extra_files.count("cg\\b.bmp"), 0u);
  EXPECT_EQ(game.extra_files.at("cg\\c.png"), (std::vector<uint8_t>{'c'}));
  // The first entry is named .png but keeps type 8 from cg\a.qcg, its source. Both statements name
  // the same pack, so their entries are gathered into one file in the order given.
  const std::vector<PackInput> expected = {{.name = "cg\\qa.png", .data = {'a'}, .type = 8, .hash = {}},
                                           {.name = "cg\\b.bmp", .data = {'b'}, .type = 1, .hash = {}}};
  EXPECT_EQ(game.extra_files.at("pac\\pics.qpf"), WritePack(expected).bytes);
}

class PackEntryRefusalTest : public ::testing::TestWithParam<const char*> {};

// The last line of each is refused, after a first that makes "x.qcg".
TEST_P(PackEntryRefusalTest, IsRefusedWithItsLine) {
  const std::string lines = GetParam();
  try {
    Parse("image x.qcg 2 2 ramp\n" + lines);
    ADD_FAILURE() << "accepted";
  } catch (const DescriptionError& error) {
    EXPECT_EQ(error.line(), 1 + std::count(lines.begin(), lines.end(), '\n')) << error.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, PackEntryRefusalTest,
                         ::testing::Values("packentry p.qpf x.png y.qcg\n",                 // no such file
                                           "packentry p.zip x.png x.qcg\n",                 // not a pack
                                           "packentry p.qpf x.png\n",                       // no file
                                           "packentry p.qpf x.png x.qcg extra\n",
                                           "packentry p.qpf x.png x.qcg\nimage z.qcg 2 2 ramp\n"
                                           "packentry p.qpf X.PNG z.qcg\n"));  // an entry twice

TEST(GameDescriptionTest, ScriptStatementsMatchTheBuilder) {
  GameData game = Parse(
      "var n 1000 int\n"
      "var r 1001 real\n"
      "script start.txt\n"
      "label SYSTEM_START\n"
      "if $n >= 10 && $r < 1.5\n"
      "  let $n += 1\n"
      "else\n"
      "  wait frames=2, ms=-0x10\n"
      "endif\n"
      "loop -1\n"
      "  break\n"
      "endloop\n"
      "call SUB 1, 2.5, \"s\"\n"
      "text \"hi\"\n"
      "label SUB\n"
      "return ref($n) - num(str($r))\n");
  ScriptBuilder s;
  s.Label("SYSTEM_START");
  // The declared type of a variable decides how it is read: $r was declared real and is marked so,
  // while $n needs no mark. The comparisons bind tighter than &&, as in C++.
  s.Line(5).If(Expr::Var(1000) >= Expr::Int(10) && Expr::Var(1001).As(ValueKind::kReal) < Expr::Real(1.5));
  s.Line(6).Assign(Expr::Var(1000), Expr::Int(1), AssignOp::kAdd);
  s.Line(7).Else();
  // A minus before a number is folded into the literal, so -0x10 is the single token for -16 and
  // not 16 followed by a negation.
  s.Line(8).Cmd(kCmdWait).Arg("frames", Expr::Int(2)).Arg("ms", Expr::Int(-16));
  s.Line(9).EndIf();
  s.Line(10).Loop(Expr::Int(-1));
  s.Line(11).Break();
  s.Line(12).EndLoop();
  // The call's arguments are sorted by kind into three lists, for integers, reals and strings.
  // Return takes the same three, and its integer result leaves the last two empty.
  s.Line(13).Call("SUB", {{Expr::Int(1)}, {Expr::Real(2.5)}, {Expr::Str("s")}});
  s.Line(14).Cmd(kCmdAppendText).Arg(0, Expr::Raw("hi"), AssignOp::kSet, 3);
  s.Label("SUB");
  s.Line(16).Return({{Expr::Ref(1000) - Expr::Var(1001).As(ValueKind::kReal).ToStr().ToNum()}, {}, {}});
  BuiltScript expected = s.Build();

  ASSERT_EQ(game.scripts.size(), 1u);
  EXPECT_EQ(game.scripts[0].name, "start.txt");
  EXPECT_EQ(EncodeScriptFile(game.scripts[0].script.image), EncodeScriptFile(expected.image));
  ASSERT_EQ(game.scripts[0].script.labels.size(), 2u);
  // The encoded images are compared above, but label positions are held beside the image and need
  // their own check. Index 1 is SUB, the second label in the script.
  EXPECT_EQ(game.scripts[0].script.labels[1].instruction, expected.labels[1].instruction);
}

TEST(GameDescriptionTest, JumpsAndCallsTakeALabelNamedByAnExpression) {
  GameData game = Parse(
      "var labels 1000 str [2]\n"
      "script start.txt\n"
      "call $labels[1] 7\n"
      "jump \"SUB\"\n"
      "label SUB\n"
      "return\n");
  ScriptBuilder s;
  // An unquoted name after call is a fixed label, while $labels[1] and the quoted "SUB" are
  // expressions whose value names the label. The element is marked as a string because the array
  // was declared str.
  s.Line(3).Call(Expr::Element(1000, {Expr::Int(1)}).As(ValueKind::kString), {{Expr::Int(7)}, {}, {}});
  s.Line(4).Jump(Expr::Str("SUB"));
  s.Label("SUB");
  s.Line(6).Return();
  ASSERT_EQ(game.scripts.size(), 1u);
  EXPECT_EQ(EncodeScriptFile(game.scripts[0].script.image), EncodeScriptFile(s.Build().image));
}

// A described game's catalogue is the engine's texts under its own: the
// engine reads 256 texts, so a game's own numbers fill only what is left.
TEST(GameDescriptionTest, TheCatalogueHoldsTheEngineTextsUnderTheGamesOwn) {
  std::string own = "message 108180 \"mine\"\n";
  // Message 108180 replaces an engine text and so takes no extra place. With 250 engine texts,
  // say, there would be room for 6: the game's 7 messages and the 249 engine texts left make 256.
  const size_t room = 256 - EngineMessages().size();
  for (size_t i = 0; i < room; ++i) own += "message " + std::to_string(700000 + i) + " \"x\"\n";
  const std::vector<uint8_t> catalogue = BuildGameFiles(Parse(own)).at("qvbin\\qve.qbn");
  EXPECT_EQ(catalogue[8] | catalogue[9] << 8, 256);
  // The game's own text comes first, so the engine takes it.
  const std::string bytes(catalogue.begin() + 16, catalogue.begin() + 16 + 4 + 5);
  // The record is the number as four little-endian bytes, 108180 being 0x1A694, then the text and
  // its terminator. The explicit length 8 is needed because the literal contains a zero byte,
  // where the string would otherwise end.
  EXPECT_EQ(bytes, std::string("\x94\xA6\x01\x00mine", 8) + '\0');

  // One more new number makes 257 texts, and the description is refused while it is parsed, before
  // any files are built.
  EXPECT_THROW(Parse(own + "message 799999 \"one too many\"\n"), DescriptionError);
}

TEST(GameDescriptionTest, ErrorsNameTheirLine) {
  struct Case {
    const char* text;
    int line;
  };
  const Case cases[] = {
      {"wait frames=1\n", 1},                            // outside a script
      {"script a\nwait nonsense=1\n", 2},                // unknown keyword
      {"script a\nfrobnicate\n", 2},                     // unknown command
      {"script a\nlet $x = 1\n", 2},                     // unknown variable
      {"script a\nif 1\n", 2},                           // IF left open
      {"script a\nendif\n", 2},
      {"var a 1000 int\nvar a 1001 int\n", 2},
      {"script a\nlet $1000 = (1 + 2\n", 2},
      {"title \"unterminated\n", 1},
      {"script a\ntext \"\xF0\x9F\x98\x80\"\n", 2},      // no CP932 form
      {"file a\\b.png b.png\n", 0},                      // the reader refuses
      {"theora m.ogv 8 8 3\n", 1},                      // a movie too small
      {"theora m.ogv 32 32 0\n", 1},                    // no frames
      {"theora m.ogv 32 32\n", 1},                      // no frame count
      {"theora m.ogv 32 32 3 100\n", 1},                // no such sound rate
      {"theora m.ogv 32 32 3\ntheora m.ogv 32 32 3\n", 2},
  };
  for (const Case& c : cases) {
    if (c.line == 0) {
      EXPECT_THROW(Parse(c.text), std::runtime_error) << c.text;
      continue;
    }
    try {
      Parse(c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const DescriptionError& e) {
      EXPECT_EQ(e.line(), c.line) << c.text << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace qv::tools
