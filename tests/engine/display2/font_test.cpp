// Fonts: loading FONT files, the unformatted printer drawn on the software
// device, and the formatted layout (line breaks, wrap, alignment, escapes).
#include <cstring>
#include <string>
#include <vector>

#include "display2_support.h"
#include "engine/kernel/zfiles.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zsave.h"
#include "tools/assetkit/font_writer.h"
#include "tools/assetkit/label_font.h"
#include "tools/assetkit/package_writer.h"
#include "tools/assetkit/texr_writer.h"

namespace {

using d2test::near;

// A 64x16 glyph texture: four 16-texel columns red, green, blue, grey.
assetkit::TexrWriter glyphTexture() {
  assetkit::TexrWriter w(64, 16, assetkit::kTexr8888ARGB, 1);
  std::vector<uint32_t> texels(64 * 16);
  const uint32_t columns[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF808080u};
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 64; ++x) texels[y * 64 + x] = columns[x / 16];
  EXPECT_TRUE(w.AddFrame(1, texels));
  return w;
}

// 'A' red, 'B' green, code 160 blue (16 wide), the space 8 wide; line 16.
assetkit::FontWriter testFont(bool wide, bool with160 = true) {
  assetkit::FontWriter f(wide, 16.0f, glyphTexture());
  f.SetGlyph('A', {0, 0, 16, 16});
  f.SetGlyph('B', {16, 0, 16, 16});
  f.SetGlyph(' ', {48, 0, 8, 16});
  if (with160) f.SetGlyph(160, {32, 0, 16, 16});
  if (wide) f.SetGlyph(0x3042, {48, 0, 12, 8});
  return f;
}

class FontTest : public d2test::DisplayFixture {
 protected:
  ZFont* loadFont(const assetkit::FontWriter& writer, const char* name = "fonts\\test.fnt") {
    assetkit::PackageWriter pw(7);
    EXPECT_TRUE(assetkit::AddFont(pw, name, writer));
    ZPackage* p = residentPackage(pw.Build());
    if (!p) return nullptr;
    return reinterpret_cast<ZFont*>(zLoadResource(p, name, ZRESOURCETYPE_FONT, 0xDEFA));
  }
  void SetUp() override {
    DisplayFixture::SetUp();
    font = loadFont(testFont(false));
    ASSERT_NE(font, nullptr) << log();
  }
  // Lays `text` out in a box; the line count.
  int layout(const std::u16string& text, ZTextFormat box, ZTextCallback cb = nullptr,
             void* user = nullptr) {
    return zdPrintFont(vertices.data(), lines, font, text.data(), int32_t(text.size()), &box,
                       128, 128, 128, 128, cb, user);
  }
  static ZTextFormat box(float w, float h, int32_t hAlign = 0, int32_t vAlign = 1,
                         int32_t wrap = 0) {
    return ZTextFormat{-100.0f, 100.0f, w, h, hAlign, vAlign, wrap, 0.0f};
  }
  ZFont* font = nullptr;
  std::vector<ZVertex> vertices = std::vector<ZVertex>(4096);
  ZTextLine lines[ZTEXT_MAX_LINES];
};

TEST_F(FontTest, LoadedNarrowFontKeepsItsTableAndTexture) {
  EXPECT_EQ(font->type, 0);
  EXPECT_FLOAT_EQ(font->lineHeight, 16.0f);
  ZTexture* t = zdGetFontTexture(font);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->width, 64);
  EXPECT_NE(t->keptImage, nullptr);  // resident: rebuilt after a display stop
  EXPECT_EQ(zdNarrowGlyphs(font)['B' - 32].x, 16);
  // The font's texture is its own, not a TEXR resource.
  EXPECT_EQ(zGetNextResource(ZRESOURCETYPE_TEXR, nullptr), nullptr);
}

TEST_F(FontTest, PrintTextDrawsOneQuadPerCharacterWithFallbackGlyph) {
  begin2D();
  // 'A', 'B', then code 300 (absent: glyph 160) from the top-left (-100, 100).
  const char16_t text[] = {u'A', u'B', char16_t(300)};
  EXPECT_EQ(zdPrintText(font, text, 3, -100.0f, 100.0f, 128, 128, 128, 128, nullptr, nullptr),
            12);
  end2D();
  // Screen pixel = (320 + x, 240 - y).
  EXPECT_TRUE(near(pixel(228, 148), 0xFF0000)) << std::hex << pixel(228, 148);
  EXPECT_TRUE(near(pixel(244, 148), 0x00FF00)) << std::hex << pixel(244, 148);
  EXPECT_TRUE(near(pixel(260, 148), 0x0000FF)) << std::hex << pixel(260, 148);
  EXPECT_EQ(pixel(276, 148), 0u);  // beyond the text
  EXPECT_EQ(pixel(228, 160), 0u);  // below the line
}

TEST_F(FontTest, FontTextureIsRebuiltAfterTheDisplayReopens) {
  zdCloseDisplay();
  ASSERT_EQ(zdOpenDisplay(640, 480, 32, 24, 0x01), 1);
  begin2D();
  const std::u16string t = u"BA";
  EXPECT_EQ(zdPrintText(font, t.data(), 2, -100.0f, 100.0f, 128, 128, 128, 128, nullptr, nullptr),
            8);
  end2D();
  EXPECT_TRUE(near(pixel(228, 148), 0x00FF00)) << std::hex << pixel(228, 148);
  EXPECT_TRUE(near(pixel(244, 148), 0xFF0000)) << std::hex << pixel(244, 148);
}

TEST_F(FontTest, FillTextWritesCornersCallsBackAndCutsLongText) {
  std::vector<ZVertex> v(4 * 1024);
  struct Seen {
    int calls = 0, lastIndex = -1, lastEmitted = 0;
  } seen;
  auto cb = +[](int reason, ZTextCallbackInfo* info) {
    auto* s = static_cast<Seen*>(info->user);
    EXPECT_EQ(reason, 0);
    ++s->calls;
    s->lastIndex = info->glyphInLine;
    s->lastEmitted = info->emitted;
    return 1;
  };
  const std::u16string ab = u"AB";
  ASSERT_EQ(zdFillTextVertices(v.data(), font, ab.data(), 2, 10, 50, 128, 0, 0, 128, cb, &seen), 8);
  EXPECT_EQ(seen.calls, 2);
  EXPECT_EQ(seen.lastIndex, 1);
  EXPECT_EQ(seen.lastEmitted, 2);
  // 'B': bottom-left, top-left, bottom-right, top-right.
  EXPECT_FLOAT_EQ(v[4].x, 26);
  EXPECT_FLOAT_EQ(v[4].y, 34);
  EXPECT_FLOAT_EQ(v[4].u, 0.25f);
  EXPECT_FLOAT_EQ(v[4].v, 1.0f);
  EXPECT_FLOAT_EQ(v[5].y, 50);
  EXPECT_FLOAT_EQ(v[5].v, 0.0f);
  EXPECT_FLOAT_EQ(v[7].x, 42);
  EXPECT_FLOAT_EQ(v[7].u, 0.5f);
  EXPECT_EQ(v[7].diffuse, zdColourTableRed[128] | zdColourTableAlpha[128]);

  const std::u16string many(2000, u'A');
  EXPECT_EQ(zdFillTextVertices(v.data(), font, many.data(), 2000, 0, 0, 0, 0, 0, 0, nullptr,
                               nullptr),
            4096);
}

TEST_F(FontTest, LineBreakStartsANewLineAtTheBoxEdge) {
  struct Case {
    int32_t hAlign;
    float thirdX;  // left edge of the third letter
  } cases[] = {{ZTEXTALIGN_LEFT, -100}, {ZTEXTALIGN_CENTRE, -100 + (200 - 16) / 2.0f},
               {ZTEXTALIGN_RIGHT, -100 + 200 - 16}, {99, -100}};
  for (const Case& c : cases) {
    ASSERT_EQ(layout(u"AB\\nA", box(200, 100, c.hAlign)), 2) << c.hAlign;
    EXPECT_EQ(lines[0].count, 2);
    EXPECT_EQ(lines[1].count, 1);
    // Line 0 is 8 vertices; the third glyph's bottom-left vertex is 8.
    EXPECT_FLOAT_EQ(vertices[8].x, c.thirdX) << c.hAlign;
    EXPECT_FLOAT_EQ(vertices[9].y, 100 - 16) << c.hAlign;  // its top: one line down
  }
  // Character 30 breaks as well.
  const std::u16string rs = std::u16string(u"A") + char16_t(30) + u"B";
  EXPECT_EQ(layout(rs, box(200, 100)), 2);
}

TEST_F(FontTest, VerticalAlignmentAndLineSpacing) {
  ZTextFormat b = box(200, 100, 0, ZTEXTALIGN_BOTTOM);
  b.lineSpacing = 4;
  ASSERT_EQ(layout(u"A\\nB", b), 2);
  // Total 16 + 4 + 16 = 36; the first line's top is 100 - (100 - 36).
  EXPECT_FLOAT_EQ(vertices[1].y, 36);
  EXPECT_FLOAT_EQ(vertices[5].y, 36 - 20);
  b.verticalAlign = ZTEXTALIGN_CENTRE;
  ASSERT_EQ(layout(u"A\\nB", b), 2);
  EXPECT_FLOAT_EQ(vertices[1].y, 100 - 32);
}

TEST_F(FontTest, WrapCutsWordsAndDropsTheBreakingSpace) {
  struct Case {
    const char16_t* text;
    float width;
    std::vector<int> counts;  // glyphs per line
  } cases[] = {
      // 16-wide glyphs in a 40 box: the line takes glyphs while its width is
      // at most 40, so it ends with the first glyph past the width.
      {u"AAAAA", 40, {3, 2}},
      // A glyph wider than the box sits alone, and the last one's overflow
      // leaves an empty line after it.
      {u"AB", 10, {1, 1, 0}},
      // "AB AB" in 40: overflow at the fourth glyph goes back to the space.
      {u"AB AB", 40, {2, 2}},
      {u"AB", 40, {2}},
  };
  for (const Case& c : cases) {
    const int n = layout(c.text, box(c.width, 200, 0, 1, 1));
    ASSERT_EQ(n, int(c.counts.size())) << std::string(c.text, c.text + 5);
    for (int i = 0; i < n; ++i) EXPECT_EQ(lines[i].count, c.counts[i]) << i;
  }
  // The empty line counts in the height: bottom alignment lifts the text by it.
  ASSERT_EQ(layout(u"AB", box(10, 100, 0, ZTEXTALIGN_BOTTOM, 1)), 3);
  EXPECT_FLOAT_EQ(vertices[1].y, 100 - (100 - 48));
}

TEST_F(FontTest, JustifiedLinesGrowTheirSpacesOnlyWithTwoOrMore) {
  ASSERT_EQ(layout(u"A B", box(100, 50, ZTEXTALIGN_JUSTIFIED)), 1);
  EXPECT_FLOAT_EQ(vertices[8].x, -100 + 16 + 8);  // one space: left-aligned
  ASSERT_EQ(layout(u"A B A", box(100, 50, ZTEXTALIGN_JUSTIFIED)), 1);
  // 16 + 8 + 16 + 8 + 16 = 64; each space grows by 18.
  EXPECT_FLOAT_EQ(vertices[16].x, -100 + 16 + 26 + 16 + 26);
  EXPECT_FLOAT_EQ(vertices[19].x, 0);  // the right edge of the box
}

TEST_F(FontTest, EscapesDoubledAndTrailingCharacters) {
  struct Case {
    const char16_t* text;
    std::vector<int32_t> codes;  // records left in line 0
    bool unknownLogged;
  } cases[] = {
      {u"@@", {'@' - 32}, false},
      {u"\\\\", {'\\' - 32}, false},
      {u"A@xB", {'A' - 32, 'B' - 32}, true},
      {u"A\\xB", {'A' - 32, 'B' - 32}, false},
      {u"A@", {'A' - 32, '@' - 32}, false},
      {u"A\\", {'A' - 32, '\\' - 32}, false},
      {u"\x01\x02", {'@' - 32, '\\' - 32}, false},
  };
  for (const Case& c : cases) {
    log().clear();
    const std::u16string t(c.text);
    ASSERT_EQ(layout(t, box(500, 50)), 1) << int(t[0]);
    ASSERT_EQ(lines[0].count, int(c.codes.size())) << int(t[1]);
    for (size_t i = 0; i < c.codes.size(); ++i) EXPECT_EQ(lines[0].first[i].code, c.codes[i]);
    EXPECT_EQ(logged("Unknown escape sequence 'x'\n"), c.unknownLogged) << log();
  }
  EXPECT_EQ(layout(u"@x", box(500, 50)), 0);  // nothing left: no lines
}

TEST_F(FontTest, AbsentCharactersTakeGlyph160WithHalfTexelOffset) {
  for (char16_t code : {char16_t(10), char16_t(300), char16_t('C')}) {
    const std::u16string t(1, code);
    ASSERT_EQ(layout(t, box(500, 50)), 1);
    const ZTextGlyph& g = lines[0].first[0];
    EXPECT_FLOAT_EQ(g.width, 16);
    EXPECT_FLOAT_EQ(g.u[0], 32.0f / 64 + 0.5f / 64) << int(code);
    EXPECT_FLOAT_EQ(g.u[2], 32.0f / 64 + 0.5f / 64 + 0.25f);
    EXPECT_FLOAT_EQ(g.v[1], 0.5f / 16 + 1.0f);
  }
}

TEST_F(FontTest, InlineImagesAndTokens) {
  // A missing image: glyph 160's width, the line height, no texture.
  ASSERT_EQ(layout(u"A@[nothing.tex]B", box(500, 50)), 1);
  ASSERT_EQ(lines[0].count, 3);
  EXPECT_EQ(lines[0].first[1].code, -1);
  EXPECT_EQ(lines[0].first[1].texture, nullptr);
  EXPECT_FLOAT_EQ(lines[0].first[1].width, 16);
  EXPECT_FLOAT_EQ(lines[0].first[1].height, 16);
  EXPECT_FLOAT_EQ(lines[0].first[1].v[1], 1.0f);

  // A loaded texture gives its size; the taller record raises the line.
  assetkit::PackageWriter pw(7);
  assetkit::TexrWriter tall(8, 32, assetkit::kTexr8888ARGB, 1);
  ASSERT_TRUE(tall.AddFrame(1, std::vector<uint32_t>(8 * 32, 0xFFFFFFFFu)));
  ASSERT_TRUE(assetkit::AddTexture(pw, "icon.tex", tall));
  ZPackage* p = residentPackage(pw.Build());
  ZResource* icon = zLoadResource(p, "icon.tex", ZRESOURCETYPE_TEXR, 0xDEFA);
  ASSERT_NE(icon, nullptr);
  ASSERT_EQ(layout(u"A@[icon.tex]", box(500, 50)), 1);
  EXPECT_EQ(lines[0].first[1].texture, reinterpret_cast<ZTexture*>(icon));
  EXPECT_FLOAT_EQ(lines[0].first[1].width, 8);
  EXPECT_FLOAT_EQ(lines[0].height, 32);
  EXPECT_FLOAT_EQ(vertices[1].y, 100 - 8);  // 'A' centred in the 32 line

  // Tokens: dropped without a callback; kept when the callback says so.
  EXPECT_EQ(layout(u"@(tok)", box(500, 50)), 0);
  struct Seen {
    std::string name;
    int reason = -1;
  } seen;
  auto cb = +[](int reason, ZTextCallbackInfo* info) {
    if (reason == 0) return 1;
    auto* s = static_cast<Seen*>(info->user);
    s->reason = reason;
    s->name = info->escapeName;
    info->current->width = 5;
    return 1;
  };
  ASSERT_EQ(layout(u"@(tok)A", box(500, 50), cb, &seen), 1);
  EXPECT_EQ(seen.reason, 1);
  EXPECT_EQ(seen.name, "tok");
  EXPECT_EQ(lines[0].count, 2);
  EXPECT_FLOAT_EQ(lines[0].width, 21);
  auto refuse = +[](int reason, ZTextCallbackInfo*) { return reason == 0 ? 1 : 0; };
  ASSERT_EQ(layout(u"@[nothing]A", box(500, 50), refuse), 1);
  EXPECT_EQ(lines[0].count, 1);
}

TEST_F(FontTest, OverlongTextIsCutWithAWarning) {
  const std::u16string t(1500, u'A');
  ASSERT_EQ(layout(t, box(100000, 50)), 1);
  EXPECT_EQ(lines[0].count, 1024);
  EXPECT_TRUE(logged("zdPrintFont: *** WARNING : String length truncated to 1024 chars ***\n"));
}

TEST_F(FontTest, TextSizeAndBounds) {
  float w = -1, h = -1;
  zdGetTextSize(font, u"", 0, &w, &h, nullptr, nullptr);
  EXPECT_EQ(w, -1);
  EXPECT_EQ(h, -1);
  zdGetTextSize(font, u"AB\\nA", 5, &w, nullptr, nullptr, nullptr);
  EXPECT_FLOAT_EQ(w, 32);
  zdGetTextSize(font, u"AB\\nA", 5, nullptr, &h, nullptr, nullptr);
  EXPECT_FLOAT_EQ(h, 32);
  float r[4];
  ZTextFormat b = box(200, 100);
  ASSERT_EQ(zdGetTextBounds(r, font, u"A", 1, &b, nullptr, nullptr), 1);
  EXPECT_FLOAT_EQ(r[0], -100);
  EXPECT_FLOAT_EQ(r[1], 84);
  EXPECT_FLOAT_EQ(r[2], -84);
  EXPECT_FLOAT_EQ(r[3], 100);
}

TEST_F(FontTest, FormattedPrintBindsEachTextureAndDraws) {
  begin2D();
  ZTextFormat b = box(200, 100, ZTEXTALIGN_LEFT, ZTEXTALIGN_TOP);
  zdPrintTextFormatted(font, u"BA\\nA", 5, &b, 128, 128, 128, 128, nullptr, nullptr);
  end2D();
  EXPECT_TRUE(near(pixel(228, 148), 0x00FF00)) << std::hex << pixel(228, 148);
  EXPECT_TRUE(near(pixel(244, 148), 0xFF0000)) << std::hex << pixel(244, 148);
  EXPECT_TRUE(near(pixel(228, 164), 0xFF0000)) << std::hex << pixel(228, 164);
  EXPECT_EQ(pixel(244, 164), 0u);
}

TEST_F(FontTest, SaveGameMessagesPrintThroughTheFormattedPrinter) {
  begin2D();
  ZTextFormat b = box(200, 100, ZTEXTALIGN_LEFT, ZTEXTALIGN_TOP);
  zdPrintSaveGameText(font, u"AB", &b, 128, 128, 128, 128);
  zdPrintSaveGameText(font, nullptr, &b, 128, 128, 128, 128);
  // The kernel's default text callback reaches the printer (no interface is
  // open: no font, nothing drawn, nothing broken).
  zGameSaveDrawText(0, u"B", &b, 0, 0, nullptr);
  end2D();
  EXPECT_TRUE(near(pixel(228, 148), 0xFF0000)) << std::hex << pixel(228, 148);
  EXPECT_TRUE(near(pixel(244, 148), 0x00FF00)) << std::hex << pixel(244, 148);
}

TEST_F(FontTest, WideFontFindsCodesAndSkipsWhatItLacks) {
  ZFont* wide = loadFont(testFont(true), "fonts\\wide.fnt");
  ASSERT_NE(wide, nullptr) << log();
  EXPECT_EQ(wide->type, ZFONT_WIDE);
  EXPECT_EQ(wide->glyphCount, 5);
  ASSERT_NE(zFindWideGlyph(wide, 0x3042), nullptr);
  EXPECT_EQ(zFindWideGlyph(wide, 0x3042)->width, 12);
  EXPECT_EQ(zFindWideGlyph(wide, 31), nullptr);
  EXPECT_EQ(zFindWideGlyph(wide, 0x3043), nullptr);
  EXPECT_EQ(zFindWideGlyph(wide, 'C'), nullptr);
  std::vector<ZVertex> v(16);
  const std::u16string t = u"A\u3042C";
  EXPECT_EQ(zdFillTextVertices(v.data(), wide, t.data(), 3, 0, 0, 0, 0, 0, 0, nullptr, nullptr),
            12);  // 'C' falls back to 160
  EXPECT_FLOAT_EQ(v[8].u, 0.5f);
  ZTextFormat b = box(500, 50);
  font = wide;
  ASSERT_EQ(layout(u"A B", b), 1);
  EXPECT_EQ(lines[0].first[1].code, 32);

  ZFont* sparse = loadFont(testFont(true, false), "fonts\\sparse.fnt");
  ASSERT_NE(sparse, nullptr);
  EXPECT_EQ(zdFillTextVertices(v.data(), sparse, t.data(), 3, 0, 0, 0, 0, 0, 0, nullptr, nullptr),
            8);
}

TEST_F(FontTest, MalformedFontFilesAreRefused) {
  const assetkit::Bytes good = testFont(false).Build();
  const assetkit::Bytes goodWide = testFont(true).Build();
  struct Case {
    const char* what;
    assetkit::Bytes bytes;
    const char* message;
  };
  std::vector<Case> cases;
  cases.push_back({"header only", assetkit::Bytes(good.begin(), good.begin() + 40), "too short"});
  cases.push_back({"narrow table cut", assetkit::Bytes(good.begin(), good.begin() + 1000), "too short"});
  assetkit::Bytes far = good;
  assetkit::WriteU32(far.data() + 36, 0x7FFFFFF0u);
  cases.push_back({"texture offset outside", far, "outside the file"});
  assetkit::Bytes badCount = goodWide;
  assetkit::WriteU32(badCount.data() + 44, 0x80000000u);
  cases.push_back({"negative glyph count", badCount, "Bad glyph count"});
  assetkit::Bytes longCount = goodWide;
  assetkit::WriteU32(longCount.data() + 44, 60000);
  cases.push_back({"glyph count past the end", longCount, "too short"});
  assetkit::Bytes cutTexture(good.begin(), good.end() - 100);
  cases.push_back({"texture truncated", cutTexture, "zdLoadTexture"});
  for (const Case& c : cases) {
    log().clear();
    assetkit::PackageWriter pw(7);
    ASSERT_TRUE(pw.AddFile("bad.fnt", c.bytes, {assetkit::Tag("FONT")}));
    ZPackage* p = residentPackage(pw.Build());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(zLoadResource(p, "bad.fnt", ZRESOURCETYPE_FONT, 0xDEFA), nullptr) << c.what;
    EXPECT_TRUE(logged(c.message)) << c.what << ": " << log();
  }
}


// The generated bitmap font: a filtered sample on the edge of a glyph's
// rectangle reaches one texel beyond it, which must be transparent (else the
// neighbouring glyph shows as a thin bar after letters such as D, E or K);
// the rectangles keep their size, and each glyph starts at its left edge.
TEST(LabelFont, GlyphRectanglesHaveTransparentTexelsAroundThem) {
  for (int scale : {1, 2}) {
    const assetkit::Bytes image = assetkit::MakeLabelFont(scale).Build();
    auto u32 = [&](size_t at) {
      uint32_t v = 0;
      std::memcpy(&v, image.data() + at, 4);
      return v;
    };
    auto i16 = [&](size_t at) {
      int16_t v = 0;
      std::memcpy(&v, image.data() + at, 2);
      return int(v);
    };
    const size_t texr = u32(36);
    const int width = int(u32(texr)), height = int(u32(texr + 4));
    ASSERT_EQ(u32(texr + 8), uint32_t(assetkit::kTexr8888ARGB));
    const size_t texels = texr + 32;  // header and the one frame time
    ASSERT_LE(texels + size_t(width) * size_t(height) * 4, image.size());
    auto alpha = [&](int x, int y) { return u32(texels + (size_t(y) * size_t(width) + size_t(x)) * 4) >> 24; };
    for (int code = 32; code < 127; ++code) {
      const size_t g = 48 + size_t(code - 32) * 8;
      const int x = i16(g), y = i16(g + 2), w = i16(g + 4), h = i16(g + 6);
      SCOPED_TRACE(testing::Message() << "scale " << scale << " code " << code);
      EXPECT_EQ(w, (assetkit::kLabelGlyphWidth + 1) * scale);
      EXPECT_EQ(h, (assetkit::kLabelGlyphHeight + 2) * scale);
      ASSERT_LE(x + w, width);
      ASSERT_LE(y + h, height);
      for (int row = y; row < y + h; ++row) {
        if (x > 0) {
          EXPECT_EQ(alpha(x - 1, row), 0u) << "left of the glyph, row " << row;
        }
        if (x + w < width) {
          EXPECT_EQ(alpha(x + w, row), 0u) << "right of the glyph, row " << row;
        }
      }
      if (code == 'E') {
        for (int row = y + scale; row < y + h - scale; ++row) {
          EXPECT_EQ(alpha(x, row), 0xFFu) << row;
        }
      }
    }
  }
}

}  // namespace
