// End to end, headless: the built engine runs the built demo game for a
// fixed number of frames on the virtual clock, and the frame it writes
// through QV_DUMP_FRAME is the picture computed from the image and blend
// formulas.
#include <gtest/gtest.h>

#include "tests/demo/demo_run.h"

namespace qv::test::demo {
namespace {

TEST(DemoRunTest, TheDumpedFrameIsTheExpectedPicture) {
  const DumpedRun run = RunAndCompareFrame("null", 45);
  EXPECT_EQ(run.mismatch, "");
  // Nothing but the compiler hand-over reached the transcript: no box, no
  // error.
  EXPECT_EQ(run.transcript.find("\"box\""), std::string::npos) << run.transcript;
  EXPECT_EQ(run.transcript.find("\"error\""), std::string::npos) << run.transcript;
}

}  // namespace
}  // namespace qv::test::demo
