// The memory file cache changed by the script thread while another thread
// searches and reads it, as the sound thread does. Also run under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "core/engine.h"
#include "core/file_locator.h"
#include "tests/core/engine_fixture.h"

namespace qv {
namespace {

TEST(FileCacheThreadTest, SearchesWhileTheCacheChangesOnAnotherThread) {
  test::EngineFixture fixture;
  Engine& engine = fixture.engine();
  engine.core.files.search.sound_extension_order = {1, 2, 0, 0};
  for (int i = 0; i < 8; ++i) {
    fixture.root.WriteFile("Game Folder/s" + std::to_string(i) + ".ogg", std::string(100, static_cast<char>('a' + i)));
  }
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop) {
      for (int i = 0; i < 8; ++i) {
        FileLocation location;
        const std::string name = "s" + std::to_string(i) + ".ogg";
        if (ReadWholeFile(engine, location, name, false, true) == 0) {
          ASSERT_EQ(location.data.size(), 100u);
          ASSERT_EQ(location.data[0], 'a' + i);
        }
      }
    }
  });
  for (int round = 0; round < 200; ++round) {
    FileCacheInsert(engine, round % 4, "s" + std::to_string(round % 8), 1);
    if (round % 3 == 0) FileCacheRemove(engine, round % 4, 0);
  }
  stop = true;
  reader.join();
}

}  // namespace
}  // namespace qv
