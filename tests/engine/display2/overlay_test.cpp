// Developer overlays: the console window's line ring and drawing, the time
// graphs' history and drawing, the format names and the frame statistics.
#include <string>
#include <vector>

#include "display2_support.h"
#include "engine/display/display_device.h"
#include "engine/kernel/zkernel.h"
#include "tools/assetkit/font_writer.h"
#include "tools/assetkit/package_writer.h"
#include "tools/assetkit/texr_writer.h"

namespace {

using d2test::near;

std::string narrow(const char16_t* w) {
  std::string s;
  for (; *w; ++w) s += char(*w & 0xFF);
  return s;
}

class ConsoleTest : public d2test::DisplayFixture {
 protected:
  void TearDown() override {
    zdEnableConsoleWindow(0);
    DisplayFixture::TearDown();
  }
  // The line `back` places before the open one.
  static std::string line(int back) {
    const CZConsoleWindow* c = zdConsoleWindow;
    return narrow(c->lines[((c->currentLine - back) % 50 + 50) % 50]);
  }
};

TEST_F(ConsoleTest, EnablingTwiceOrPrintingWithoutAConsoleChangesNothing) {
  zdConsolePrintf("nobody hears this\n");
  zdEnableConsoleWindow(1);
  CZConsoleWindow* c = zdConsoleWindow;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->x, -100);
  EXPECT_EQ(c->height, 200);
  EXPECT_EQ(c->red, 127);
  EXPECT_EQ(c->shown, 1);
  EXPECT_EQ(line(0), "");
  zdEnableConsoleWindow(1);
  EXPECT_EQ(zdConsoleWindow, c);
  zdEnableConsoleWindow(0);
  EXPECT_EQ(zdConsoleWindow, nullptr);
  zdEnableConsoleWindow(0);
}

TEST_F(ConsoleTest, LinesBreakOnLineFeedsAndBackslashN) {
  zdEnableConsoleWindow(1);
  struct Case {
    const char* text;
  } cases[] = {{"a\\nb"}, {"a\nb"}};
  for (const Case& c : cases) {
    zdClearConsoleWindow();
    zdConsolePrintf("%s", c.text);
    EXPECT_EQ(line(1), "a") << c.text;
    EXPECT_EQ(line(0), "b") << c.text;  // the open line
    EXPECT_EQ(zdConsoleWindow->currentColumn, 1);
  }
  // A lone backslash is dropped; the line stays open across prints.
  zdClearConsoleWindow();
  zdConsolePrintf("x\\y");
  zdConsolePrintf("z\xE9");
  const CZConsoleWindow* w = zdConsoleWindow;
  EXPECT_EQ(w->lines[0][0], u'x');
  EXPECT_EQ(w->lines[0][1], u'y');
  EXPECT_EQ(w->lines[0][2], u'z');
  EXPECT_EQ(w->lines[0][3], char16_t(0xFFE9));  // widened as a signed byte
}

TEST_F(ConsoleTest, LongLinesAreCutAndTheRingWraps) {
  zdEnableConsoleWindow(1);
  zdConsolePrintf("%s\n", std::string(200, 'q').c_str());
  EXPECT_EQ(line(1), std::string(127, 'q'));
  zdClearConsoleWindow();
  for (int i = 0; i < 51; ++i) zdConsolePrintf("line %d\n", i);
  EXPECT_EQ(zdConsoleWindow->currentLine, 1);
  EXPECT_EQ(narrow(zdConsoleWindow->lines[0]), "line 50");  // the 51st overwrote the first
  // The open line is terminated where it stands: empty.
  EXPECT_EQ(narrow(zdConsoleWindow->lines[1]), "");
  EXPECT_EQ(narrow(zdConsoleWindow->lines[2]), "line 2");
}

TEST_F(ConsoleTest, LogLinesAreEchoedWhileEnabled) {
  zdEnableConsoleWindow(1);
  zkPrintf("echoed %d\n", 7);
  EXPECT_EQ(line(1), "echoed 7");
  zdEnableConsoleWindow(0);
  zkPrintf("not echoed\n");  // no console: nothing happens
}

TEST_F(ConsoleTest, SettersKeepValuesGivenAsMinusOne) {
  zdEnableConsoleWindow(1);
  zdSetConsoleWindowArea(-1, 50, 120);
  EXPECT_EQ(zdConsoleWindow->x, -100);
  EXPECT_EQ(zdConsoleWindow->y, 50);
  EXPECT_EQ(zdConsoleWindow->height, 120);
  EXPECT_EQ(zdConsoleWindow->width, 200);
  zdSetConsoleWindowFont(nullptr, 2.0f, 10, -1, 30, -1);
  EXPECT_EQ(zdConsoleWindow->red, 10);
  EXPECT_EQ(zdConsoleWindow->green, 127);
  EXPECT_EQ(zdConsoleWindow->blue, 30);
  EXPECT_FLOAT_EQ(zdConsoleWindow->scale, 2.0f);
  zdShowConsoleWindow(0);
  EXPECT_EQ(zdConsoleWindow->shown, 0);
}

TEST_F(ConsoleTest, DrawsTheCompletedLinesThatFitItsHeight) {
  // A solid white 8x16 glyph for every letter.
  assetkit::TexrWriter tex(8, 16, assetkit::kTexr8888ARGB, 1);
  ASSERT_TRUE(tex.AddFrame(1, std::vector<uint32_t>(8 * 16, 0xFFFFFFFFu)));
  assetkit::FontWriter fw(false, 16.0f, tex);
  for (uint32_t c = 'a'; c <= 'z'; ++c) fw.SetGlyph(c, {0, 0, 8, 16});
  fw.SetGlyph(160, {0, 0, 8, 16});
  assetkit::PackageWriter pw(7);
  ASSERT_TRUE(assetkit::AddFont(pw, "console.fnt", fw));
  ZPackage* p = residentPackage(pw.Build());
  auto* font = reinterpret_cast<ZFont*>(zLoadResource(p, "console.fnt", ZRESOURCETYPE_FONT, 0xDEFA));
  ASSERT_NE(font, nullptr) << log();

  zdEnableConsoleWindow(1);
  zdSetConsoleWindowFont(font, 1.0f, 128, 128, 128, 128);
  // Height 200 and line height 16: the last 12 completed lines are drawn.
  for (int i = 0; i < 14; ++i) zdConsolePrintf("%s\n", std::string(i + 1, 'a').c_str());
  zdConsolePrintf("open");
  zdPresentFrame(0, 0, 0, 128, 0);
  zdBeginScene();
  zdEndScene();  // draws the console
  // Console at (-100, 100): screen column 220, top row 140; line k of the
  // shown 12 is the (k + 3)-th printed, k + 3 glyphs wide.
  EXPECT_TRUE(near(pixel(221, 148), 0xFFFFFF)) << std::hex << pixel(221, 148);
  EXPECT_TRUE(near(pixel(220 + 8 * 3 - 2, 148), 0xFFFFFF));
  EXPECT_EQ(pixel(220 + 8 * 3 + 2, 148), 0u);  // line "aaa" is 24 wide
  EXPECT_TRUE(near(pixel(220 + 8 * 14 - 2, 140 + 16 * 11 + 8), 0xFFFFFF));
  EXPECT_EQ(pixel(221, 140 + 16 * 12 + 8), 0u);  // the open line is not drawn
}

class GraphTest : public d2test::DisplayFixture {
 protected:
  void TearDown() override {
    zdEnableFrameTimeGraph(0);
    zdEnableMemoryGraph(0, 0, 0, 0);
    zdEnableMemoryGraph(0, 1, 0, 0);
    DisplayFixture::TearDown();
  }
};

TEST_F(GraphTest, EnablingBuildsTheReferenceLinesAtTheCorner) {
  zdEnableFrameTimeGraph(1);
  CZFrameTimeGraph* g = zdFrameTimeGraph;
  ASSERT_NE(g, nullptr);
  zdEnableFrameTimeGraph(1);
  EXPECT_EQ(zdFrameTimeGraph, g);
  EXPECT_FLOAT_EQ(zdTimeGraphOriginX, -260);
  EXPECT_FLOAT_EQ(zdTimeGraphOriginY, -180);
  EXPECT_EQ(g->ticksPerUnit, zkTicksPerSecond / 60 / 40);
  const ZVertex* v = g->vertices;
  EXPECT_FLOAT_EQ(v[5].x, -255);
  EXPECT_FLOAT_EQ(v[5].z, 0.1f);
  EXPECT_FLOAT_EQ(v[320].y, -181);
  EXPECT_FLOAT_EQ(v[321].x, 60);
  EXPECT_FLOAT_EQ(v[322].x, -265);
  EXPECT_FLOAT_EQ(v[322].y, -140);  // the first grid line: one frame
  EXPECT_FLOAT_EQ(v[329].y, -20);
  EXPECT_EQ(v[0].diffuse, zdColourTableRed[255] | zdColourTableAlpha[255]);
  zdEnableFrameTimeGraph(0);
  EXPECT_EQ(zdFrameTimeGraph, nullptr);
}

TEST_F(GraphTest, OneFrameAtSixtyHertzPlotsFortyUnitsAndTheHistoryScrolls) {
  zdEnableFrameTimeGraph(1);
  CZFrameTimeGraph* g = zdFrameTimeGraph;
  const int64_t saved = zdFrameTicks;
  zdFrameTicks = g->ticksPerUnit * 40;
  g->Update();
  EXPECT_FLOAT_EQ(g->samples[0], 40.0f);
  EXPECT_EQ(g->current, 1);
  // After 320 more samples the slot has gone round; the oldest is drawn at
  // the left edge.
  for (int i = 0; i < 320; ++i) g->AddSample(float(i));
  EXPECT_EQ(g->current, 1);
  g->Draw();
  EXPECT_FLOAT_EQ(g->vertices[0].y, zdTimeGraphOriginY + 0.0f);
  EXPECT_FLOAT_EQ(g->vertices[319].y, zdTimeGraphOriginY + 319.0f);
  zdFrameTicks = saved;
}

TEST_F(GraphTest, MarkersAndMemoryGraphs) {
  zdEnableMemoryGraph(1, 0, 64, 0);
  zdEnableMemoryGraph(1, 1, 1024, 0);
  ASSERT_NE(zdHeapMemoryGraph, nullptr);
  ASSERT_NE(zdPhysicalMemoryGraph, nullptr);
  EXPECT_FLOAT_EQ(zdHeapMemoryGraph->scale, 40.0f / 65536.0f);
  EXPECT_EQ(zdHeapMemoryGraph->vertices[0].diffuse,
            zdColourTableBlue[255] | zdColourTableAlpha[255]);
  zdSetTimeGraphMarker(1, 2, 3);
  EXPECT_EQ(zdHeapMemoryGraph->markers[0], 1);
  EXPECT_EQ(zdHeapMemoryGraph->markers[3], 3);
  zdHeapMemoryGraph->Update();
  const float expected = float(zkHeapGetFree(nullptr)) * (40.0f / 65536.0f);
  EXPECT_NEAR(zdHeapMemoryGraph->samples[0], expected, expected * 0.01f);
  EXPECT_EQ(zdHeapMemoryGraph->markers[4], 0);  // the new slot's marker is cleared
  // A baseline above what is free plots 0.
  zdEnableMemoryGraph(0, 0, 0, 0);
  zdEnableMemoryGraph(1, 0, 64, 0x7FFFFFFF / 1024);
  zdHeapMemoryGraph->Update();
  EXPECT_FLOAT_EQ(zdHeapMemoryGraph->samples[0], 0.0f);
}

TEST_F(GraphTest, GraphIsDrawnAtTheEndOfTheScene) {
  zdEnableFrameTimeGraph(1);
  zdPresentFrame(0, 0, 0, 128, 0);
  zdBeginScene();
  zdEndScene();
  // The yellow base line one pixel under the origin: screen row 240 + 181.
  EXPECT_TRUE(near(pixel(150, 421), 0xFFFF00) || near(pixel(150, 420), 0xFFFF00))
      << std::hex << pixel(150, 421);
  EXPECT_NE(pixel(150, 300), 0u);  // the grid line of three frames
  EXPECT_EQ(pixel(150, 320), 0u);
}

TEST(FormatNames, TableAndUnknownValues) {
  EXPECT_STREQ(zGetDisplayFormatName(21), "D3DFMT_A8R8G8B8");
  EXPECT_STREQ(zGetDisplayFormatName(0), "D3DFMT_UNKNOWN");
  EXPECT_STREQ(zGetDisplayFormatName(102), "D3DFMT_INDEX32");
  EXPECT_STREQ(zGetDisplayFormatName(uint32_t(gfx::FMT_DXT5)), "D3DFMT_DXT5");
  EXPECT_STREQ(zGetDisplayFormatName(33), "<Unknown Format>");
}

TEST(FrameStats, SumsAndPerSecondTotals) {
  zInitTimer();
  zdResetFrameStats();
  zdFrameStats.current[2] = 1;
  zdFrameStats.current[5] = 2;
  zdFrameStats.current[6] = 3;
  zdFrameStats.current[12] = 4;
  zdUpdateFrameStats(zkMsToTicks(600.0f));
  EXPECT_EQ(zdFrameStats.last[0], 3);
  EXPECT_EQ(zdFrameStats.last[1], 3);
  EXPECT_EQ(zdFrameStats.last[11], 4);
  EXPECT_EQ(zdFrameStats.current[2], 0);
  EXPECT_EQ(zdFrameStats.perSecond[0], 0);
  zdFrameStats.current[2] = 5;
  zdUpdateFrameStats(zkMsToTicks(600.0f));
  EXPECT_EQ(zdFrameStats.perSecond[0], 8);
  EXPECT_EQ(zdFrameStats.sum[0], 0);
  EXPECT_EQ(zdFrameStats.ticks, 0);
}

}  // namespace
