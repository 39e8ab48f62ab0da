/*
 * Stands in for a host that shows a preview: one Run call checks the parent id, composes the
 * picture to the foreign window's size, records the outcome and returns, so no state carries over
 * between calls.
 */
#include "platform/null/null_screensaver_preview.h"

#include <cstdio>

#include "platform/frame_dump.h"

namespace qv::platform {

namespace {

class NullScreensaverPreview final : public ScreensaverPreview {
 public:
  NullScreensaverPreview(std::optional<ForeignWindow> foreign, std::shared_ptr<Transcript> transcript,
                         std::string dump_path)
      : foreign_(foreign), transcript_(std::move(transcript)), dump_path_(std::move(dump_path)) {}

  PreviewResult Run(uint64_t parent, const BgraImage& picture) override {
    // With no foreign window every parent is refused. A refused request is still recorded, but
    // nothing is composed or dumped.
    if (!foreign_ || parent != foreign_->id) {
      transcript_->Record("preview", {{"parent", std::to_string(parent)}, {"answer", "no window"}});
      return PreviewResult::kNoWindow;
    }
    const ClientPixels pixels = ComposePreview(picture, foreign_->width, foreign_->height);
    // A picture without pixels is recorded as 0x0 whatever its width and height say, which tells
    // an empty preview from a drawn one.
    transcript_->Record("preview", {{"parent", std::to_string(parent)},
                                    {"size", std::to_string(pixels.width) + "x" + std::to_string(pixels.height)},
                                    {"picture", std::to_string(picture.pixels != nullptr ? picture.width : 0) + "x" +
                                                    std::to_string(picture.pixels != nullptr ? picture.height : 0)},
                                    {"answer", "closed"}});
    std::string error;
    // A failed dump is only reported on stderr: the transcript entry is already made and the
    // result stays kClosed.
    if (!dump_path_.empty() && !WriteClientPng(pixels, dump_path_, &error)) {
      std::fprintf(stderr, "qvengine: QV_DUMP_FRAME: %s\n", error.c_str());
    }
    return PreviewResult::kClosed;
  }

 private:
  std::optional<ForeignWindow> foreign_;
  std::shared_ptr<Transcript> transcript_;
  std::string dump_path_;
};

}  // namespace

std::unique_ptr<ScreensaverPreview> CreateNullScreensaverPreview(std::optional<ForeignWindow> foreign,
                                                                 std::shared_ptr<Transcript> transcript,
                                                                 std::string dump_path) {
  return std::make_unique<NullScreensaverPreview>(foreign, std::move(transcript), std::move(dump_path));
}

}  // namespace qv::platform
