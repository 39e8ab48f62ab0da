// The engine's registry store: root prefixes, key and value names without
// regard to case (but never inside a double-byte character), the deletion
// rules, the import of exported values, what a missing or foreign file does,
// and several writers at once (threads and processes).
#include "shell/registry/registry_store.h"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace qv::registry {
namespace {

using R = RegistryRoot;

// The terminating NUL is part of the stored data, so Text("1") is two bytes long. Read cuts at the
// first NUL, which makes the two helpers a matching pair.
RegistryValue Text(std::string text) {
  text += '\0';
  return RegistryValue{ValueType::kString, std::move(text)};
}

// GoogleTest builds a fresh fixture for every TEST_F, so no test sees another's keys, and the
// tests can run in any order.
class RegistryStoreTest : public ::testing::Test {
 protected:
  test::TempFolder folder_;
  // The initializer calls folder_.Join, and members are initialized in declaration order, so
  // folder_ must stay declared above this one.
  RegistryLocation where_{folder_.Join("config/qvengine/registry.sqlite")};

  void Write(R root, std::string_view key, std::string_view name, std::string text) {
    std::string error;
    // A failed ASSERT returns only from this helper. The calling test is marked as failed but goes
    // on.
    ASSERT_EQ(WriteRegistryValue(where_, root, key, name, Text(std::move(text)), &error), 0) << error;
  }
  // The value's text, or "<none>" when the read fails.
  std::string Read(R root, std::string_view key, std::string_view name) const {
    RegistryValue value;
    // Every failure looks the same here: a missing store, key or value, or a refused path. Tests
    // that care about the status or the value's type call ReadRegistryValue themselves.
    if (ReadRegistryValue(where_, root, key, name, &value) != 0) return "<none>";
    // Without a NUL, find gives npos and substr returns the whole data.
    return value.data.substr(0, value.data.find('\0'));
  }
};

TEST(RegistryRootPrefix, OnlyTheSevenRootNamesWithTheirBackslashAsWritten) {
  struct Case {
    std::string_view path;
    bool found;
    R root;
    std::string_view sub_key;
  };
  const Case cases[] = {
      {"HKEY_CLASSES_ROOT\\.txt", true, R::kClassesRoot, ".txt"},
      {"HKEY_CURRENT_USER\\Software\\Maker", true, R::kCurrentUser, "Software\\Maker"},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE", true, R::kLocalMachine, "SOFTWARE"},
      {"HKEY_USERS\\.DEFAULT", true, R::kUsers, ".DEFAULT"},
      {"HKEY_PERFORMANCE_DATA\\x", true, R::kPerformanceData, "x"},
      {"HKEY_CURRENT_CONFIG\\System", true, R::kCurrentConfig, "System"},
      {"HKEY_DYN_DATA\\", true, R::kDynData, ""},
      {"hkey_current_user\\Software", false, {}, {}},   // letter case counts
      {"HKEY_CURRENT_USER/Software", false, {}, {}},    // the command turns "/" first
      {"HKEY_CURRENT_USER", false, {}, {}},             // no backslash
      {"HKEY_CURRENT_USERS\\x", false, {}, {}},
      {"HKCU\\Software", false, {}, {}},
      {"", false, {}, {}},
  };
  for (const Case& c : cases) {
    R root = R::kUsers;
    // The preset proves that a match writes sub_key even when the rest is empty, as for
    // "HKEY_DYN_DATA\\". For a refused path only the return value is checked.
    std::string_view sub_key = "untouched";
    EXPECT_EQ(SplitRootPrefix(c.path, &root, &sub_key), c.found) << c.path;
    if (!c.found) continue;
    EXPECT_EQ(root, c.root) << c.path;
    EXPECT_EQ(sub_key, c.sub_key) << c.path;
  }
}

TEST_F(RegistryStoreTest, NamesMatchWithoutLetterCaseButDoubleByteCharactersExactly) {
  Write(R::kCurrentUser, "Software\\Maker\\Game", "InstallDir", "c:\\games");
  // "\x95\x5c" is one character whose trail byte is a backslash; "\x82\x60"
  // and "\x82\x81" are two characters whose trail bytes are letters.
  Write(R::kCurrentUser, "Software\\\x95\x5c", "\x82\x60", "upper");
  // If the store folded the trail bytes of the two names into one, this write would replace
  // "upper" and the read of "\x82\x60" below would fail.
  Write(R::kCurrentUser, "Software\\\x95\x5c", "\x82\x81", "lower");

  EXPECT_EQ(Read(R::kCurrentUser, "SOFTWARE\\maker\\GAME", "installdir"), "c:\\games");
  // One trailing backslash is accepted and names the same key, unlike a leading or a doubled one,
  // which the bounds test expects to be refused.
  EXPECT_EQ(Read(R::kCurrentUser, "software\\maker\\game\\", "INSTALLDIR"), "c:\\games");
  EXPECT_EQ(Read(R::kLocalMachine, "Software\\Maker\\Game", "InstallDir"), "<none>");  // another root
  EXPECT_EQ(Read(R::kCurrentUser, "Software\\\x95\x5c", "\x82\x60"), "upper");
  EXPECT_EQ(Read(R::kCurrentUser, "Software\\\x95\x5c", "\x82\x81"), "lower");
  // The trail byte is not a separator: the key has no sub-key "" below "\x95".
  EXPECT_EQ(Read(R::kCurrentUser, "Software\\\x95", "\x82\x60"), "<none>");
  // Writing a value made the keys above it.
  RegistryValue none;
  // A key that exists but lacks the value gives the same -1 as a key that does not exist.
  EXPECT_EQ(ReadRegistryValue(where_, R::kCurrentUser, "Software\\Maker", "x", &none), -1);
  EXPECT_EQ(DeleteRegistryKey(where_, R::kCurrentUser, "Software\\Maker"), -1);  // it has a sub-key
}

TEST_F(RegistryStoreTest, PathsOutsideTheBoundsAreRefusedEverywhere) {
  Write(R::kCurrentUser, "Ok", "v", "kept");
  const std::string bad_paths[] = {
      "a\\\\b",                                    // an empty name
      "\\a",                                       // starts with a separator
      std::string(256, 'n'),                       // a name of 256 bytes
      std::string(4, 'a') + "\\" + std::string(1021, 'b'),  // 1026 bytes
      "a\\b\x81",                                  // a lead byte without its trail byte
  };
  // Writing, reading and deleting must agree on what a valid path is, so each path goes through
  // all three. Only the write is also asked for an error text.
  for (const std::string& path : bad_paths) {
    std::string error;
    EXPECT_EQ(WriteRegistryValue(where_, R::kCurrentUser, path, "v", Text("x"), &error), -1) << path;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Read(R::kCurrentUser, path, "v"), "<none>");
    EXPECT_EQ(DeleteRegistryKey(where_, R::kCurrentUser, path), -1);
  }
  // 255 bytes is the longest name accepted, one less than the refused case above. The error
  // pointer may be left out.
  EXPECT_EQ(WriteRegistryValue(where_, R::kCurrentUser, std::string(255, 'n'), "v", Text("x")), 0);
  // One byte over the limit. The key "Ok" exists and the name is valid, so the size alone can
  // cause the refusal.
  RegistryValue huge{ValueType::kBinary, std::string(kMaxValueDataBytes + 1, 'x')};
  EXPECT_EQ(WriteRegistryValue(where_, R::kCurrentUser, "Ok", "big", huge), -1);
  EXPECT_EQ(Read(R::kCurrentUser, "Ok", "v"), "kept");
}

TEST_F(RegistryStoreTest, DeletionsFollowTheOriginalsRules) {
  Write(R::kCurrentUser, "Software\\Game", "A", "1");
  Write(R::kCurrentUser, "Software\\Game", "B", "2");
  Write(R::kCurrentUser, "Software\\Game\\Sub", "C", "3");
  // The same key path and value name under another root serve as a control: no deletion under the
  // current user may touch them.
  Write(R::kLocalMachine, "Software\\Game", "A", "machine");

  // A value: only when the key and the value exist.
  EXPECT_EQ(DeleteRegistryValue(where_, R::kCurrentUser, "Software\\Game", "a"), 0);
  EXPECT_EQ(Read(R::kCurrentUser, "Software\\Game", "A"), "<none>");
  EXPECT_EQ(DeleteRegistryValue(where_, R::kCurrentUser, "Software\\Game", "A"), -1);
  EXPECT_EQ(DeleteRegistryValue(where_, R::kCurrentUser, "Software\\Nope", "A"), -1);
  EXPECT_EQ(Read(R::kLocalMachine, "Software\\Game", "A"), "machine");

  // A key with a sub-key stays; the value-then-key deletion has deleted the
  // value all the same.
  EXPECT_EQ(DeleteRegistryValueThenKey(where_, R::kCurrentUser, "Software\\Game", "B"), -1);
  EXPECT_EQ(Read(R::kCurrentUser, "Software\\Game", "B"), "<none>");
  EXPECT_EQ(Read(R::kCurrentUser, "Software\\Game\\Sub", "C"), "3");
  // A missing value keeps the key.
  EXPECT_EQ(DeleteRegistryValueThenKey(where_, R::kCurrentUser, "Software\\Game\\Sub", "nope"), -1);
  EXPECT_EQ(Read(R::kCurrentUser, "Software\\Game\\Sub", "C"), "3");
  // Sub has no sub-keys and its value exists, so both steps succeed. That also frees its parent
  // for the plain deletion below.
  EXPECT_EQ(DeleteRegistryValueThenKey(where_, R::kCurrentUser, "Software\\Game\\Sub", "C"), 0);
  // Now the parent has no sub-key; a key goes with its values.
  Write(R::kCurrentUser, "Software\\Game", "D", "4");
  EXPECT_EQ(DeleteRegistryKey(where_, R::kCurrentUser, "software\\game"), 0);
  EXPECT_EQ(Read(R::kCurrentUser, "Software\\Game", "D"), "<none>");
  Write(R::kCurrentUser, "Software\\Game", "D", "new");  // a new key has no old values
  EXPECT_EQ(Read(R::kCurrentUser, "Software\\Game", "A"), "<none>");
  // A root is never deleted; a sibling whose name starts the same is not a sub-key.
  EXPECT_EQ(DeleteRegistryKey(where_, R::kCurrentUser, ""), -1);
  Write(R::kCurrentUser, "Software\\Gamer", "E", "5");
  // Software\Game now has a value but no sub-key. A search for children by bare prefix, without
  // the separator, would count Software\Gamer as one and refuse the deletion.
  EXPECT_EQ(DeleteRegistryKey(where_, R::kCurrentUser, "Software\\Game"), 0);
  EXPECT_EQ(Read(R::kCurrentUser, "Software\\Gamer", "E"), "5");
  EXPECT_EQ(Read(R::kLocalMachine, "Software\\Game", "A"), "machine");
}

TEST_F(RegistryStoreTest, ReadingAndDeletingNeverCreateTheStore) {
  RegistryValue value;
  EXPECT_EQ(ReadRegistryValue(where_, R::kCurrentUser, "Software", "x", &value), -1);
  EXPECT_EQ(DeleteRegistryKey(where_, R::kCurrentUser, "Software"), -1);
  EXPECT_EQ(DeleteRegistryValue(where_, R::kCurrentUser, "Software", "x"), -1);
  // The failed calls must leave no file behind, not even an empty one.
  EXPECT_EQ(access(where_.path.c_str(), F_OK), -1);
}

TEST_F(RegistryStoreTest, AFileThatIsNotAStoreIsLeftAsItIs) {
  const std::string parent = where_.path.substr(0, where_.path.rfind('/'));
  // No store call has succeeded here, and ofstream does not create folders, so the parent has to
  // be made first.
  ASSERT_EQ(system(("mkdir -p '" + parent + "'").c_str()), 0);
  const std::string foreign = "not a database, and it must stay so\n";
  // The temporary stream is destroyed at the end of this statement, so the bytes are flushed and
  // the file is closed before the store opens it.
  std::ofstream(where_.path, std::ios::binary) << foreign;
  RegistryValue value;
  std::string error;
  EXPECT_EQ(ReadRegistryValue(where_, R::kCurrentUser, "Software", "x", &value, &error), -1);
  EXPECT_EQ(WriteRegistryValue(where_, R::kCurrentUser, "Software", "x", Text("y"), &error), -1);
  // An import reports failure through its result instead of an error pointer. The text itself is
  // well formed, so the foreign file is what makes it fail.
  EXPECT_EQ(ImportRegistryValues(where_, "[HKEY_CURRENT_USER\\A]\n\"x\"=\"y\"\n").status, -1);
  std::stringstream kept;
  kept << std::ifstream(where_.path, std::ios::binary).rdbuf();
  EXPECT_EQ(kept.str(), foreign);
}

TEST_F(RegistryStoreTest, AStoreThatCannotBeWrittenStillAnswersReads) {
  // Permission bits don't bind the superuser, so the deletion below would succeed and the test
  // would fail for no good reason.
  if (geteuid() == 0) GTEST_SKIP() << "the superuser writes read-only files";
  Write(R::kCurrentUser, "Software\\Game", "A", "1");
  // The store must exist before it turns read-only, which is why the write comes first.
  ASSERT_EQ(chmod(where_.path.c_str(), 0400), 0);
  EXPECT_EQ(Read(R::kCurrentUser, "Software\\Game", "A"), "1");
  EXPECT_EQ(DeleteRegistryValue(where_, R::kCurrentUser, "Software\\Game", "A"), -1);
  chmod(where_.path.c_str(), 0600);
  // Reading again with write permission restored shows that the refused deletion left the value in
  // place.
  EXPECT_EQ(Read(R::kCurrentUser, "Software\\Game", "A"), "1");
}

TEST_F(RegistryStoreTest, ImportSetsTypedValuesAndDeletes) {
  // The import's [-key] section removes a whole tree, so Deep must go with Old. DeleteRegistryKey,
  // by contrast, refuses a key that has a sub-key.
  Write(R::kCurrentUser, "Software\\Old\\Deep", "x", "gone");
  Write(R::kCurrentUser, "Software\\Game", "Stale", "gone");
  // The text mixes CRLF, LF and lone CR line ends on purpose, and a backslash at the end of a hex
  // line continues it on the next.
  const std::string text =
      "REGEDIT4\r\n"
      "\r\n"
      "; the game's settings\r\n"
      "[HKEY_CURRENT_USER\\Software\\Game]\r\n"
      "\"Path\"=\"c:\\\\games\\\\\x95\x5c\"\r\n"  // an escaped backslash, then a trail byte 5C
      "@=\"default\"\r\n"
      "\"Quote\"=\"say \\\"hi\\\"\"\n"
      "\"Count\"=dword:0000002a\r"
      "\"Blob\"=hex:01,02,\\\r\n"
      "  ff\r\n"
      "\"Expand\"=hex(2):41,00\r\n"
      "\"Stale\"=-\r\n"
      "[-HKEY_CURRENT_USER\\Software\\Old]\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Game]\r\n"
      "\"Empty\"=hex:\r\n";
  const ImportResult result = ImportRegistryValues(where_, text);
  ASSERT_EQ(result.status, 0) << result.error;
  // Seven values are set (Path, the default, Quote, Count, Blob, Expand, Empty) and the deletion
  // of Stale counts as the eighth. Section lines and the deleted key don't count.
  EXPECT_EQ(result.values, 8u);
  // The last character's trail byte 5C stands right before the closing quote. Read as an escape,
  // it would swallow the quote and leave the string open.
  EXPECT_EQ(Read(R::kCurrentUser, "Software\\Game", "Path"), "c:\\games\\\x95\x5c");
  // "@" in the text is the value with the empty name.
  EXPECT_EQ(Read(R::kCurrentUser, "Software\\Game", ""), "default");
  EXPECT_EQ(Read(R::kCurrentUser, "Software\\Game", "quote"), "say \"hi\"");
  EXPECT_EQ(Read(R::kCurrentUser, "Software\\Game", "Stale"), "<none>");
  EXPECT_EQ(Read(R::kCurrentUser, "Software\\Old\\Deep", "x"), "<none>");
  struct Typed {
    R root;
    const char* name;
    ValueType type;
    std::string data;
  };
  // A dword is stored as four bytes, lowest first, so 0000002a becomes 2a 00 00 00. Data holding a
  // NUL needs the explicit length, as a plain literal would be cut there.
  const Typed typed[] = {
      {R::kCurrentUser, "Count", ValueType::kDword, std::string("\x2a\0\0\0", 4)},
      {R::kCurrentUser, "Blob", ValueType::kBinary, "\x01\x02\xff"},
      {R::kCurrentUser, "Expand", ValueType::kExpandString, std::string("A\0", 2)},
      {R::kLocalMachine, "Empty", ValueType::kBinary, ""},
  };
  for (const Typed& t : typed) {
    RegistryValue value;
    // "Empty" must read with status 0: a value with no data is not a missing value.
    ASSERT_EQ(ReadRegistryValue(where_, t.root, "Software\\Game", t.name, &value), 0) << t.name;
    EXPECT_EQ(value.type, t.type) << t.name;
    EXPECT_EQ(value.data, t.data) << t.name;
  }
}

TEST_F(RegistryStoreTest, ABadLineStopsTheImportAndChangesNothing) {
  Write(R::kCurrentUser, "Software\\Game", "Kept", "before");
  struct Case {
    std::string_view bad_line;
  };
  // Each line breaks one rule: for example nine dword digits where eight is the most, a hex byte
  // of a single digit, a root name in lower case, or the deletion of a whole root.
  const Case cases[] = {
      {"\"Name\"=\"not closed"},
      {"\"Name\"=dword:123456789"},
      {"\"Name\"=dword:xyz"},
      {"\"Name\"=hex:1,2"},
      {"\"Name\"=hex:01;02"},
      {"\"Name\"=hex(zz):01"},
      {"\"Name\"=text"},
      {"\"Name\" \"x\""},
      {"Name=\"x\""},
      {"[HKEY_NOWHERE\\Software]"},
      {"[hkey_current_user\\Software]"},
      {"[HKEY_CURRENT_USER\\a\\\\b]"},
      {"[-HKEY_CURRENT_USER]"},
      {"[HKEY_CURRENT_USER\\Software"},
      {"\"Bad\\escape\"=\"x\""},
  };
  for (const Case& c : cases) {
    // The bad line is always the fourth: header, section and "Kept" come before it, "Late" after
    // it. "Kept" is valid and already parsed by then, so its new text must be dropped too.
    const std::string text = std::string("REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Game]\n\"Kept\"=\"after\"\n") +
                             std::string(c.bad_line) + "\n\"Late\"=\"x\"\n";
    const ImportResult result = ImportRegistryValues(where_, text);
    EXPECT_EQ(result.status, -1) << c.bad_line;
    EXPECT_EQ(result.bad_line, 4u) << c.bad_line;
    EXPECT_NE(result.error.find("line 4"), std::string::npos) << result.error;
  }
  // A value before any section has no key to go to. Lines count from 1.
  const ImportResult early = ImportRegistryValues(where_, "\"Orphan\"=\"x\"\n");
  EXPECT_EQ(early.status, -1);
  EXPECT_EQ(early.bad_line, 1u);
  // Checked once after all the imports, so a change that leaked from any of them would show here.
  EXPECT_EQ(Read(R::kCurrentUser, "Software\\Game", "Kept"), "before");
  EXPECT_EQ(Read(R::kCurrentUser, "Software\\Game", "Late"), "<none>");
}

// Writers with a connection each: every value of every writer arrives, and
// the store stays readable.
void WriteMany(const RegistryLocation& where, int writer, int count, int* failures) {
  for (int i = 0; i < count; ++i) {
    // The name doubles as the value's text, so a reader can tell a lost write from a mixed-up one
    // without further bookkeeping.
    const std::string name = "w" + std::to_string(writer) + "_" + std::to_string(i);
    if (WriteRegistryValue(where, R::kCurrentUser, "Software\\Race", name, Text(name)) != 0) ++*failures;
    // Every sixteenth round also runs an import, so whole imports compete with single writes. Each
    // writer imports into its own sub-key.
    if (i % 16 == 0) {
      // The decimal digits of i are read as hex, so 16 is stored as 0x16, which is 22. That does
      // no harm, as only the import's status is checked.
      const std::string text = "[HKEY_CURRENT_USER\\Software\\Race\\W" + std::to_string(writer) + "]\n\"n\"=dword:" +
                               std::to_string(i) + "\n";
      if (ImportRegistryValues(where, text).status != 0) ++*failures;
    }
  }
}

TEST_F(RegistryStoreTest, ThreadsWithAConnectionEachLoseNoWrite) {
  constexpr int kWriters = 4;
  constexpr int kCount = 120;
  // The store and the key exist before the threads start, so they compete over writes and not over
  // creating the file.
  Write(R::kCurrentUser, "Software\\Race", "start", "0");
  // Each thread counts in its own slot, and the slots are read only after the joins, so no lock is
  // needed.
  int failures[kWriters] = {};
  std::vector<std::thread> threads;
  // std::thread copies its arguments, so each thread works on its own copy of where_.
  for (int w = 0; w < kWriters; ++w) threads.emplace_back(WriteMany, where_, w, kCount, &failures[w]);
  // Destroying a thread that is still joinable ends the program, so the joins must come before any
  // assertion that can return early.
  for (std::thread& t : threads) t.join();
  for (int w = 0; w < kWriters; ++w) {
    EXPECT_EQ(failures[w], 0);
    for (int i = 0; i < kCount; ++i) {
      const std::string name = "w" + std::to_string(w) + "_" + std::to_string(i);
      ASSERT_EQ(Read(R::kCurrentUser, "Software\\Race", name), name);
    }
  }
}

TEST_F(RegistryStoreTest, TwoProcessesWritingAtOnceLoseNoWrite) {
  constexpr int kCount = 150;
  // Written before the fork, so both children find an existing store.
  Write(R::kCurrentUser, "Software\\Race", "start", "0");
  pid_t children[2];
  for (int w = 0; w < 2; ++w) {
    children[w] = fork();
    // The child passes this check too, since fork returns 0 there.
    ASSERT_GE(children[w], 0);
    if (children[w] == 0) {
      int failures = 0;
      WriteMany(where_, w, kCount, &failures);
      // The child's memory is separate, so its exit code is the only way to report failures. _exit
      // also keeps it from running the fixture's destructors or the remaining tests.
      _exit(failures == 0 ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal fails WIFEXITED, so a crash is not mistaken for success.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int w = 0; w < 2; ++w) {
    for (int i = 0; i < kCount; ++i) {
      const std::string name = "w" + std::to_string(w) + "_" + std::to_string(i);
      ASSERT_EQ(Read(R::kCurrentUser, "Software\\Race", name), name);
    }
  }
}

TEST(RegistryLocationTest, TheUsersConfigurationFolder) {
  const char* saved_config = std::getenv("XDG_CONFIG_HOME");
  // Copied at once, because setenv may invalidate the pointer that getenv returned. Afterwards
  // saved_config serves only to tell whether the variable was set.
  const std::string config = saved_config ? saved_config : "";
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
  // The environment belongs to the whole process, so it must be restored below. EXPECT, unlike
  // ASSERT, lets the test reach that part after a mismatch.
  EXPECT_EQ(DefaultRegistryPath(), "/tmp/cfg/qvengine/registry.sqlite");
  setenv("XDG_CONFIG_HOME", "relative/cfg", 1);  // not absolute: ignored
  setenv("HOME", "/home/player", 1);
  EXPECT_EQ(DefaultRegistryPath(), "/home/player/.config/qvengine/registry.sqlite");
  setenv("HOME", home.c_str(), 1);
  if (saved_config) {
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  } else {
    // A variable that was unset is removed again, because set but empty is a different state.
    unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
}  // namespace qv::registry
