// Subtitles: the SUBT resource, the entries started one a frame, their
// colours and times, and damaged files.
#include <cstring>
#include <string>
#include <vector>

#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "tools/assetkit/font_writer.h"
#include "tools/assetkit/package_writer.h"
#include "tools/assetkit/subtitle_writer.h"
#include "tools/assetkit/texr_writer.h"
#include "video_support.h"

namespace {

using assetkit::SubtitleColour;

// What collect() saw and what it answers with. A restart of the subtitles doesn't empty the lists,
// so a second run with the same object appends to them.
struct Lines {
  std::vector<std::string> text1, text2;
  std::vector<float> starts;
  int showFrom = 0;  // calls before this one return 0
  std::u16string text = u"A";
};

int32_t collect(int32_t reason, ZSubtitleLine* line, void* user) {
  auto* l = static_cast<Lines*>(user);
  EXPECT_EQ(reason, 0);
  l->text1.push_back(line->text1 ? line->text1 : "<none>");
  l->text2.push_back(line->text2 ? line->text2 : "<none>");
  l->starts.push_back(line->startTime);
  // This lends out the buffer of Lines::text, so the object has to outlive the subtitles' use of
  // it, and text may change only when no line shows.
  line->show = l->text.c_str();
  // The size already counts this call. With showFrom = 1 the first call compares 1 > 1 and
  // declines, the second 2 > 1 and shows.
  return int32_t(l->starts.size()) > l->showFrom ? 1 : 0;
}

// A narrow font whose 'A' is a solid white 16 x 16 block.
assetkit::FontWriter whiteFont() {
  // White texels let the text's own colour through, so the pixel frame() reads gives the
  // subtitle's colour.
  assetkit::TexrWriter w(16, 16, assetkit::kTexr8888ARGB, 1);
  EXPECT_TRUE(w.AddFrame(1, std::vector<uint32_t>(16 * 16, 0xFFFFFFFFu)));
  assetkit::FontWriter f(false, 16.0f, w);
  f.SetGlyph('A', {0, 0, 16, 16});
  return f;
}

class SubtitleTest : public vtest::VideoFixture {
 protected:
  void SetUp() override {
    VideoFixture::SetUp();
    // The settings last for the run: each test starts from the start values.
    zdSetSubtitleBox(-256, -64, 512, 128, 0, 0, 0, 96);
    zdSetSubtitleTextColour(128, 128, 128, 128, 1);
  }
  void TearDown() override {
    // Stopped while the packages still exist, since the active subtitles and font live in them and
    // the base class closes them.
    zdStopVideoSubtitles();
    VideoFixture::TearDown();
  }
  ZPackage* package(const assetkit::SubtitleWriter& s) {
    assetkit::PackageWriter pw(9);
    EXPECT_TRUE(assetkit::AddSubtitles(pw, "video\\clip.sub", s));
    EXPECT_TRUE(assetkit::AddFont(pw, "fonts\\white.fnt", whiteFont()));
    return residentPackage(pw.Build());
  }
  ZSubtitles* load(ZPackage* p) {
    return reinterpret_cast<ZSubtitles*>(
        zLoadResource(p, "video\\clip.sub", ZRESOURCETYPE_SUBT, 0xDEFA));
  }
  ZFont* font(ZPackage* p) {
    return reinterpret_cast<ZFont*>(
        zLoadResource(p, "fonts\\white.fnt", ZRESOURCETYPE_FONT, 0xDEFA));
  }
  // One video frame's worth of subtitles as the player draws them; the
  // colour at the centre of the box (the text's place).
  uint32_t frame(float ms) {
    zdPresentFrame(0, 0, 0, 128, 0);
    zdBeginScene();
    zdSetRenderState(ZRENDERSTATE_TEXTUREFILTER, 1, 0);
    zdSetRenderState(ZRENDERSTATE_BLENDMODE, 0, 0);
    zdSetRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
    zdSetRenderState(ZRENDERSTATE_ALPHATEST, 5, 0);
    lastResult = zDrawVideoSubtitles(ms, 0.0f);
    // The box from SetUp() reaches from -256 to 256 across and from -64 to 64 down, so its centre
    // is the point it is placed by, here (320, 368).
    const uint32_t c = pixel(320, 240 + 128);
    zdEndScene();
    return c;
  }
  int32_t lastResult = -1;
};

// Which of red, green and blue stands out, or 0 for none (grey or black).
char dominant(uint32_t c) {
  // The margin of 60 leaves room for blending: 0x800000 gives 'r' since 128 > 0 + 60, while
  // 0xFFFF00 gives 0 because red and green tie.
  const int r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
  if (r > g + 60 && r > b + 60) return 'r';
  if (g > r + 60 && g > b + 60) return 'g';
  if (b > r + 60 && b > g + 60) return 'b';
  return 0;
}

TEST_F(SubtitleTest, EntriesStartOneAFrameWithTheirTextsAndColours) {
  assetkit::SubtitleWriter s;
  s.Add(0, 500, {128, 0, 0, 128}, "INTRO_1", "speaker");
  s.Add(0, 500, {}, "INTRO_2");            // no colour, default off: stays red
  s.Add(0, 500, {}, "INTRO_3");            // no colour, default on: the default
  s.Add(10000, 500, {0, 0, 128, 128}, ""); // never reached
  ZPackage* p = package(s);
  ASSERT_NE(p, nullptr);
  ZSubtitles* subtitles = load(p);
  ASSERT_NE(subtitles, nullptr) << log();
  EXPECT_EQ(subtitles->count, 4);
  ZFont* f = font(p);
  ASSERT_NE(f, nullptr) << log();

  Lines lines;
  EXPECT_EQ(zDrawVideoSubtitles(16, 0), 0) << "not active";
  EXPECT_EQ(zdStartVideoSubtitles(nullptr, f, collect, &lines), 0);
  EXPECT_EQ(zdStartVideoSubtitles(subtitles, nullptr, collect, &lines), 0);
  EXPECT_EQ(zdStartVideoSubtitles(subtitles, f, nullptr, &lines), 0);
  EXPECT_EQ(zDrawVideoSubtitles(16, 0), 0) << "null arguments leave it inactive";
  ASSERT_EQ(zdStartVideoSubtitles(subtitles, f, collect, &lines), 1);

  zdSetSubtitleTextColour(0, 128, 0, 128, 0);
  EXPECT_EQ(dominant(frame(40)), 'r');
  EXPECT_EQ(lastResult, 1);
  EXPECT_EQ(dominant(frame(40)), 'r') << "an entry without colour keeps the last one";
  zdSetSubtitleTextColour(0, 128, 0, 128, 1);
  EXPECT_EQ(dominant(frame(40)), 'g') << "the default colour";
  frame(40);
  ASSERT_EQ(lines.text1.size(), 3u);
  EXPECT_EQ(lines.text1, (std::vector<std::string>{"INTRO_1", "INTRO_2", "INTRO_3"}));
  EXPECT_EQ(lines.text2, (std::vector<std::string>{"speaker", "<none>", "<none>"}));
  // All three entries are due at 0, but only one starts in each 40 ms frame. The callback is given
  // the time at which its line really starts, not the one in the file.
  EXPECT_EQ(lines.starts, (std::vector<float>{0, 40, 80}));

  zdStopVideoSubtitles();
  EXPECT_EQ(zDrawVideoSubtitles(16, 0), 0);
}

TEST_F(SubtitleTest, LineShowsForItsDurationUnlessTheCallbackDeclines) {
  assetkit::SubtitleWriter s;
  s.Add(0, 50, {0, 0, 128, 128}, "ONE");
  s.Add(200, 50, {0, 0, 128, 128}, "TWO");
  ZPackage* p = package(s);
  ZSubtitles* subtitles = load(p);
  ZFont* f = font(p);
  ASSERT_TRUE(subtitles && f) << log();

  Lines lines;
  lines.showFrom = 1;  // the first line is declined
  ASSERT_EQ(zdStartVideoSubtitles(subtitles, f, collect, &lines), 1);
  EXPECT_EQ(dominant(frame(100)), 0) << "declined: nothing drawn";
  // Moves the clock from 100 to 200 ms, so that the second entry is due at the start of the next
  // frame.
  frame(100);
  EXPECT_EQ(dominant(frame(40)), 'b') << "the second line at 200 ms";
  EXPECT_EQ(dominant(frame(40)), 'b') << "10 ms of its 50 left";
  EXPECT_EQ(dominant(frame(40)), 0) << "its time is over";
  EXPECT_EQ(lines.text1.size(), 2u);

  // The box's colour changes by component; negative keeps it.
  zdSetSubtitleBox(-256, -64, 512, 128, 128, -1, -1, 128);
  // The box is now red 128, with green and blue still at the 0 of SetUp(), so it reads as 'r'
  // although the entry's own colour is blue.
  lines.showFrom = 0;
  lines.text = u"";  // an empty text draws the box alone
  // Starting again goes back to the first entry: it shows within 16 ms although the run before had
  // passed 200 ms.
  ASSERT_EQ(zdStartVideoSubtitles(subtitles, f, collect, &lines), 1);
  EXPECT_EQ(dominant(frame(16)), 'r');

  // Subtitles freed while shown are dropped, never read again.
  zFreeResource(&subtitles->resource);
  EXPECT_EQ(zDrawVideoSubtitles(16, 0), 0);
}

TEST_F(SubtitleTest, MalformedSubtitleFilesAreRefused) {
  assetkit::SubtitleWriter good;
  good.Add(0, 100, {}, "KEY", "two");
  const assetkit::Bytes image = good.Build();
  auto withWord = [&](size_t at, uint32_t v) {
    assetkit::Bytes b = image;
    std::memcpy(&b[at], &v, 4);
    return b;
  };
  // The count is the word at 32, and the 20-byte entries follow from 36 with their text offsets at
  // +12 and +16. The one entry ends at 56, so an offset of 40 points into it, and 20 bytes stop
  // short of the count. The huge count times 20 wraps to -20 in 32 bits, which a careless size
  // check would let through.
  struct Case {
    const char* what;
    assetkit::Bytes bytes;
  } cases[] = {
      {"short", assetkit::Bytes(image.begin(), image.begin() + 20)},
      {"negative count", withWord(32, 0xFFFFFFFFu)},
      {"count past the end", withWord(32, 1000)},
      {"huge count", withWord(32, 0x7FFFFFFFu)},
      {"text past the end", withWord(36 + 12, uint32_t(image.size()) + 4)},
      {"text inside the entries", withWord(36 + 16, 40)},
      {"text without its end", [&] {
         assetkit::Bytes b = image;
         // Reading this text as a C string would run on past the end of the file.
         b.back() = 'x';  // the second text loses its terminator
         return b;
       }()},
  };
  for (const Case& c : cases) {
    assetkit::PackageWriter pw(11);
    ASSERT_TRUE(pw.AddFile("video\\bad.sub", c.bytes, {assetkit::Tag("SUBT")}));
    ZPackage* p = residentPackage(pw.Build());
    ASSERT_NE(p, nullptr);
    log().clear();
    EXPECT_EQ(zLoadResource(p, "video\\bad.sub", ZRESOURCETYPE_SUBT, 0xDEFA), nullptr) << c.what;
    EXPECT_TRUE(logged("zLoadSubtitleResource:")) << c.what << ": " << log();
  }
  // The sound file loads, opened or resident.
  assetkit::PackageWriter pw(12);
  ASSERT_TRUE(pw.AddFile("video\\good.sub", image, {assetkit::Tag("SUBT")}));
  // With the seven refused files this is the eighth package, as many as the fixture keeps for
  // closing at tear-down.
  ZPackage* p = residentPackage(pw.Build());
  auto* s = reinterpret_cast<ZSubtitles*>(
      zLoadResource(p, "video\\good.sub", ZRESOURCETYPE_SUBT, 0xDEFA));
  ASSERT_NE(s, nullptr) << log();
  EXPECT_STREQ(zSubtitleText(s, zSubtitleEntries(s)[0].text1), "KEY");
  EXPECT_STREQ(zSubtitleText(s, zSubtitleEntries(s)[0].text2), "two");
  zFreeResource(&s->resource);
}

}  // namespace
