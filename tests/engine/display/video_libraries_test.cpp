// The display links the video player, yet a program that plays no video never
// maps the codec libraries: they are opened with the first video, so starting
// (or listing the tests of) any program of the engine stays cheap.
#include <gtest/gtest.h>
#include <link.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> loadedObjects() {
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* user) {
        auto* names = static_cast<std::vector<std::string>*>(user);
        names->push_back(info->dlpi_name ? info->dlpi_name : "");
        return 0;
      },
      &names);
  return names;
}

TEST(VideoLibraries, AreNotLoadedBeforeTheFirstVideo) {
  const std::vector<std::string> loaded = loadedObjects();
  bool sawSdl = false;
  for (const std::string& name : loaded) {
    sawSdl = sawSdl || name.find("libSDL2") != std::string::npos;
    for (const char* codec :
         {"libavformat", "libavcodec", "libavutil", "libswscale", "libswresample"})
      EXPECT_EQ(name.find(codec), std::string::npos) << name;
  }
  // The list holds the libraries the program was linked with.
  EXPECT_TRUE(sawSdl);
}

}  // namespace
