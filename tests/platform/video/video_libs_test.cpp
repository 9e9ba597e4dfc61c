// The codec libraries are loaded when the first video opens; without them
// every video is one that cannot be opened, and the reason is said once.
#include <gtest/gtest.h>

#include <string>

#include "platform/video/video.h"
#include "platform/video/video_libs.h"
#include "video_fixture.h"

namespace {

using Names = const char* [video::kCodecLibraryCount];

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class CodecLibrariesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = videotest::MakeTempFolder();
    path_ = folder_ + "clip.bik";
    ASSERT_TRUE(videotest::WriteVideo(path_, videotest::FixtureOptions{}));
  }
  void TearDown() override {
    video::SetCodecLibrariesForTests(nullptr);
    videotest::RemoveFolder(folder_);
  }
  std::string folder_;
  std::string path_;
};

TEST_F(CodecLibrariesTest, AMissingLibraryOrFunctionOpensNoVideoAndIsSaidOnce) {
  const auto& real = video::CodecLibraryNames();
  struct Case {
    int replaced;        // the library whose name is replaced (-1: all of them)
    const char* name;    // by this file
    const char* reason;  // what stderr says
  };
  const Case cases[] = {
      {0, "libzv-missing-util.so.0", "libzv-missing-util.so.0 could not be loaded"},
      {1, "libzv-missing-resample.so.0", "libzv-missing-resample.so.0 could not be loaded"},
      {2, "libzv-missing-scale.so.0", "libzv-missing-scale.so.0 could not be loaded"},
      {3, "libzv-missing-codec.so.0", "libzv-missing-codec.so.0 could not be loaded"},
      {4, "libzv-missing-format.so.0", "libzv-missing-format.so.0 could not be loaded"},
      // Libraries that load but hold none of the functions.
      {-1, "libc.so.6", "lack the function av_log_set_level"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Names names;
    for (int i = 0; i < video::kCodecLibraryCount; ++i)
      names[i] = c.replaced < 0 || i == c.replaced ? c.name : real[i];
    video::SetCodecLibrariesForTests(&names);
    testing::internal::CaptureStderr();
    EXPECT_EQ(video::Open(path_.c_str()), nullptr);
    EXPECT_EQ(video::Open(path_.c_str()), nullptr);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(said, "Videos cannot be played: "), 1u) << said;
    EXPECT_EQ(count(said, c.reason), 1u) << said;

    // With the real libraries the same file plays.
    video::SetCodecLibrariesForTests(nullptr);
    testing::internal::CaptureStderr();
    video::Video* v = video::Open(path_.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(video::DoFrame(v));
    video::Close(v);
  }
}

}  // namespace
