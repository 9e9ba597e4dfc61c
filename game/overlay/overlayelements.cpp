// Text, image and model elements.
#include "game/overlay/overlayelements.h"

#include <cmath>
#include <cstring>

#include "engine/actor/zactor.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "game/shell/bootgamestate.h"
#include "game/shell/gamesettings.h"
#include "game/shell/resources.h"
#include "game/shell/util.h"

namespace {

// Draws the text, image and model elements of the overlay tree, each in its own space centred on
// 0,0 and placed by the matrix the base class builds. Setters and constructors store only state.
// Sizes left at 0 are filled in later: a text is measured in UpdateMatrix, an image takes its
// texture's size in Draw. The text code hands a static callback to the printer, which calls it
// back for inline images and glyph vertices, so fields such as drawMode and glyphScaleX must be
// set before a print call and put back after it.
const char16_t kTooLong[] = u"String too long";

// A font that is not loaded yet counts as no font, so callers need a single null test and simply
// try again on a later frame.
ZFont* engineFont(ResourceFont* f) { return f != nullptr && f->loaded ? f->font : nullptr; }

// Counts 16-bit units up to the terminator, so a surrogate pair counts as two. t must not be null;
// SetText and Draw both test their pointers before calling.
int32_t wideLength(const char16_t* t) {
  int32_t n = 0;
  while (t[n] != 0) ++n;
  return n;
}

// The texture coordinate is called tv because v is the vertex. The normal is the same for every
// vertex and points towards negative z.
void setVertex(ZVertex* v, float x, float y, float z, uint32_t colour, float u, float tv) {
  v->x = x;
  v->y = y;
  v->z = z;
  v->nx = 0.0f;
  v->ny = 0.0f;
  v->nz = -1.0f;
  v->diffuse = colour;
  v->u = u;
  v->v = tv;
}

}  // namespace

// Maps the letter of an inline image token to a PadIcons slot. N and T share slot 0, X and Y share
// slot 3. Case matters: a letter without an entry, lower case included, gives null, and
// GlyphCallback then reports that there is no image.
ResourceTexture* InlineImageTexture(char letter) {
  int slot = -1;
  switch (letter) {
    case 'A': slot = 21; break;
    case 'B': slot = 20; break;
    case 'C': slot = 2; break;
    case 'I': slot = 19; break;
    case 'L': slot = 4; break;
    case 'N':
    case 'T': slot = 0; break;
    case 'R': slot = 5; break;
    case 'S': slot = 1; break;
    case 'U': slot = 22; break;
    case 'V': slot = 23; break;
    case 'X':
    case 'Y': slot = 3; break;
    case 'Z': slot = 8; break;
    default: return nullptr;
  }
  return PadIcons[slot];
}

// ---- Text -------------------------------------------------------------------

void COverlayText::InitText(const char16_t* t, ResourceFont* f, uint32_t tf) {
  textFlags = tf;
  font = f;
  SetText(t, nullptr);
}

COverlayText::COverlayText(float x, float y, const char16_t* t, ResourceFont* f, float r, float g, float b, float a,
                           uint32_t overlayFlags, uint32_t tf, float er, float eg, float eb) {
  Init(x, y, 0.0f, 0.0f, r, g, b, a, er, eg, eb, overlayFlags);
  InitText(t, f, tf);
}

COverlayText::COverlayText(float x, float y, const char16_t* t, ResourceFont* f, const float colour[4],
                           const float gradient[4], float er, float eg, float eb, uint32_t overlayFlags,
                           uint32_t tf) {
  InitGradient(x, y, 0.0f, 0.0f, colour, gradient, er, eg, eb, overlayFlags);
  InitText(t, f, tf);
}

// The size is set a second time at the end because SetText zeroes halfWidth when tf lacks OTF_BOX.
// Without the last call such a text would lose the width passed in and be measured instead.
COverlayText::COverlayText(float x, float y, float width, float height, float gap, const char16_t* t,
                           ResourceFont* f, const float colour[4], uint32_t overlayFlags, uint32_t bf, uint32_t tf,
                           float er, float eg, float eb) {
  Init(x, y, width, height, colour[0], colour[1], colour[2], colour[3], er, eg, eb, overlayFlags);
  boxFlags = bf;
  lineGap = gap;
  InitText(t, f, tf);
  SetSize(width, height);
}

// A null f keeps the current font and a null t empties the text. The string is copied, so the
// caller may free t afterwards.
void COverlayText::SetText(const char16_t* t, ResourceFont* f) {
  if (f != nullptr) font = f;
  if (t == nullptr) {
    text[0] = 0;
  } else {
    const int32_t n = wideLength(t);
    // Only a string shorter than kMaxText units is copied, together with its terminator, hence n +
    // 1. If both case flags are set, upper case wins.
    if (n < kMaxText) {
      std::memcpy(text, t, size_t(n + 1) * sizeof(char16_t));
      if (textFlags & OTF_UPPER) WideStringToUpper(text);
      else if (textFlags & OTF_LOWER) WideStringToLower(text);
    } else {
      // An overlong string is replaced as a whole, not cut. sizeof takes the terminator along, and
      // the notice skips the case conversion.
      std::memcpy(text, kTooLong, sizeof kTooLong);
    }
  }
  length = wideLength(text);
  // A box text is drawn through external and keeps the size of its box. For other texts a
  // halfWidth of 0 is the mark that makes UpdateMatrix measure the new string.
  if (textFlags & OTF_BOX) external = text;
  else halfWidth = 0.0f;
  dirty = 2;
}

// The first new character appears after the delay plus one full interval. With interval 0.1, delay
// 0.5 and startCount 0, nothing shows for about 0.6 seconds. A startCount above 0 shows that many
// units from the beginning.
void COverlayText::StartTypewriter(float interval, float delay, int32_t startCount) {
  textFlags |= OTF_TYPEWRITER;
  typeInterval = interval;
  typeCountdown = interval;
  typeDelay = delay;
  revealed = startCount;
}

// Stored as 0..127 integers, the form the printer takes: 0.5 becomes 63. GlyphCallback divides by
// 127 again when it needs floats.
void COverlayText::SetModeColour(float r, float g, float b, float outline) {
  modeR = int32_t(r * 127.0f);
  modeG = int32_t(g * 127.0f);
  modeB = int32_t(b * 127.0f);
  outlineOffset = outline;
}

void COverlayText::Update() {
  // The typewriter waits until setAlpha has reached 1, so no characters are used up while the text
  // is still fading in.
  if ((textFlags & OTF_TYPEWRITER) && setAlpha >= 1.0f) {
    if (typeDelay > 0.0f) {
      typeDelay -= FrameTime;
    } else {
      typeCountdown -= FrameTime;
      if (typeCountdown <= 0.0f) {
        // The countdown restarts from the full interval and drops any overshoot, so at most one
        // step happens per frame. An interval shorter than a frame therefore runs at frame rate.
        typeCountdown = typeInterval;
        ++revealed;
        // A token is revealed whole: "@@" is one at sign, "@(X)" one image.
        if (revealed - 1 < length && revealed - 1 >= 0 && text[revealed - 1] == u'@') {
          revealed += (revealed < length && text[revealed] == u'@') ? 1 : 2;
        }
        // Clearing the flag makes Draw go back to the full length and allows the trail passes,
        // which it leaves out while the typewriter runs.
        if (revealed >= length) {
          revealed = length;
          textFlags &= ~uint32_t(OTF_TYPEWRITER);
        }
      }
    }
  }
  COverlay::Update();
}

// Called by the printer both while measuring and while printing. Being static, it finds its
// overlay through info->user. Reason 1 asks for an inline image and reason 0 offers the finished
// vertices for changes; anything else is accepted untouched.
int COverlayText::GlyphCallback(int reason, ZTextCallbackInfo* info) {
  auto* self = static_cast<COverlayText*>(info->user);
  if (reason == 1) {
    const char* name = info->escapeName;
    // Only one-letter names can be images; an empty or longer name gives null and ends in the
    // return of 0 below.
    ResourceTexture* t = name != nullptr && name[0] != 0 && name[1] == 0 ? InlineImageTexture(name[0]) : nullptr;
    ZFont* f = engineFont(self->font);
    if (t == nullptr || !t->loaded || t->texture == nullptr || f == nullptr) return 0;
    ZTextGlyph* g = info->current;
    g->texture = t->texture;
    g->height = f->lineHeight;
    // The image is as high as a text line and keeps its aspect ratio: a 64 x 32 texture in a line
    // of height 20 becomes 40 wide. A texture height of 0 falls back to a square.
    g->width = t->height > 0 ? f->lineHeight * float(t->width) / float(t->height) : f->lineHeight;
    const float u[4] = {0, 0, 1, 1};
    const float v[4] = {0, 1, 1, 0};
    std::memcpy(g->u, u, sizeof u);
    std::memcpy(g->v, v, sizeof v);
    return 1;
  }
  if (reason != 0 || info->glyphVertices == nullptr) return 1;
  ZVertex* v = info->glyphVertices;
  // The printer gives inline images the whole texture: (0,0) at the top left.
  const bool image = v[1].u == 0.0f && v[1].v == 0.0f && v[2].u == 1.0f && v[2].v == 1.0f;
  // The printer's callback does not receive Draw's alpha argument, so colours computed here are
  // scaled by setAlpha.
  const float sa = self->setAlpha;
  // Images keep their own colours this way instead of being tinted by the text colour. The return
  // also leaves them out of the gradient and of the trail scaling below.
  if ((self->textFlags & OTF_WHITE_IMAGES) && image) {
    const uint32_t white = OverlayColourWord(1.0f, 1.0f, 1.0f, self->GetCornerColour(3, 0) * sa);
    for (int i = 0; i < 4; ++i) v[i].diffuse = white;
    return 1;
  }
  // The printer has already coloured all four vertices with the colour of the pass, so only the
  // lower edge is replaced here. drawMode tells which pass is running, because outline and shadow
  // must not take the text's own lower colours.
  if (self->flags & OVF_VGRADIENT) {
    // The lower edge (vertices 0 and 2) takes corners 2 and 3.
    for (int k = 0; k < 2; ++k) {
      const int corner = 2 + k;
      const float a = self->GetCornerColour(3, corner) * sa;
      uint32_t c;
      if (self->drawMode == 1) {
        c = OverlayColourWord(self->modeR / 127.0f, self->modeG / 127.0f, self->modeB / 127.0f, a / 2.0f);
      } else if (self->drawMode == 2) {
        c = OverlayColourWord(0.5f, 0.5f, 0.5f, a / 2.0f);
      } else {
        c = OverlayColourWord(self->GetCornerColour(0, corner), self->GetCornerColour(1, corner),
                              self->GetCornerColour(2, corner), a);
      }
      v[k == 0 ? 0 : 2].diffuse = c;
    }
    return 1;
  }
  // Each glyph grows about its own centre, so the letters swell in place and do not drift apart. A
  // glyph from x 10 to 20 at scale 2 has its centre at 15 and ends up from 5 to 25.
  if ((self->textFlags & OTF_TRAIL) && (self->glyphScaleX > 1.0f || self->glyphScaleY > 1.0f)) {
    float cx = 0.0f, cy = 0.0f;
    for (int i = 0; i < 4; ++i) {
      cx += v[i].x / 4.0f;
      cy += v[i].y / 4.0f;
    }
    for (int i = 0; i < 4; ++i) {
      v[i].x = cx + (v[i].x - cx) * self->glyphScaleX;
      v[i].y = cy + (v[i].y - cy) * self->glyphScaleY;
    }
  }
  return 1;
}

bool COverlayText::UpdateMatrix() {
  ZFont* f = engineFont(font);
  // Measures once per text, when the font is there; until then halfWidth stays 0 and the next call
  // tries again. It comes before the base call so that the matrix is built with the new size in
  // place. The callback is passed so that inline images count towards the width.
  if (halfWidth == 0.0f && f != nullptr && length > 0) {
    float w = 0.0f, h = 0.0f;
    zdGetTextSize(f, text, length, &w, &h, &COverlayText::GlyphCallback, this);
    SetSize(w, h);
  }
  return COverlay::UpdateMatrix();
}

void COverlayText::Draw(float alpha, float) {
  ZFont* f = engineFont(font);
  if (f == nullptr || length == 0) return;
  int32_t r, g, b;
  if (flags & OVF_GREY_TEXT) {
    r = g = b = 57;
  } else {
    r = OverlayIntensity(GetCornerColour(0, 0));
    g = OverlayIntensity(GetCornerColour(1, 0));
    b = OverlayIntensity(GetCornerColour(2, 0));
  }
  // Scaled to the engine's 0..127 range, with negative products held at 0: corner alpha 1 and
  // alpha 0.5 give 63.
  const float aFloat = GetCornerColour(3, 0) * alpha * 127.0f;
  const int32_t a = aFloat > 0.0f ? int32_t(aFloat) : 0;
  ZTextFormat layout{};
  // The origin is the centre of the text and y points upwards, so the top left corner is at
  // -halfWidth, +halfHeight.
  layout.x = -halfWidth;
  layout.y = halfHeight;
  layout.width = 2.0f * halfWidth;
  layout.height = 2.0f * halfHeight;
  if (textFlags & OTF_BOX) {
    // Left wins over right and top over bottom when both bits are set; with neither bit the text
    // is centred on that axis.
    layout.horizontalAlign = (boxFlags & 1) ? ZTEXTALIGN_LEFT : (boxFlags & 2) ? ZTEXTALIGN_RIGHT : ZTEXTALIGN_CENTRE;
    layout.verticalAlign = (boxFlags & 4) ? ZTEXTALIGN_TOP : (boxFlags & 8) ? ZTEXTALIGN_BOTTOM : 2;
    layout.wrap = 1;
    layout.lineSpacing = lineGap;
  } else {
    layout.horizontalAlign = ZTEXTALIGN_LEFT;
    layout.verticalAlign = ZTEXTALIGN_TOP;
  }
  const char16_t* s = (textFlags & OTF_BOX) && external != nullptr ? external : text;
  int32_t count = length;
  if (textFlags & OTF_TYPEWRITER) count = revealed;
  else if ((textFlags & OTF_BOX) && external != nullptr) count = wideLength(external);
  if (count <= 0) return;
  // Every pass of a text of alpha 0 is transparent (a vertical gradient gives
  // its lower edge an alpha of its own).
  if (a == 0 && !(flags & OVF_VGRADIENT) && OverlayTransparentDrawsNothing()) return;
  // Shadow and outline are printed before the face so that it covers them. Both use half the
  // alpha.
  if (textFlags & OTF_SHADOW) {
    drawMode = 2;
    ZTextFormat moved = layout;
    moved.x += shadowOffset;
    // y points upwards, so subtracting moves the shadow down while adding to x moves it right.
    moved.y -= shadowOffset;
    zdPrintTextFormatted(f, s, count, &moved, 0, 0, 0, a / 2, &COverlayText::GlyphCallback, this);
    drawMode = 0;
  }
  if (textFlags & OTF_OUTLINE) {
    drawMode = 1;
    const float dx[4] = {outlineOffset, -outlineOffset, 0.0f, 0.0f};
    const float dy[4] = {0.0f, 0.0f, outlineOffset, -outlineOffset};
    // Four shifted copies, right, left, up and down, make the outline; the diagonals are left out.
    for (int i = 0; i < 4; ++i) {
      ZTextFormat moved = layout;
      moved.x += dx[i];
      moved.y += dy[i];
      zdPrintTextFormatted(f, s, count, &moved, modeR, modeG, modeB, a / 2, &COverlayText::GlyphCallback, this);
    }
    drawMode = 0;
  }
  const float* extra = props[OVP_EXTRA];
  if ((textFlags & OTF_TRAIL) && !(textFlags & (OTF_TYPEWRITER | OTF_BOX)) && (extra[0] > 1.0f || extra[1] > 1.0f)) {
    const int32_t n = int32_t(extra[2]);
    if (n < 1) return;
    for (int32_t i = 1; i <= n; ++i) {
      // The passes shrink from the full scale while their alpha rises. With scale 3, four passes
      // and a = 100 the scales are 3, 2.5, 2 and 1 and the alphas 25, 50, 75 and 100. The last
      // pass is forced to 1, where the formula would give 1.5, so the solid text has its normal
      // size.
      glyphScaleX = extra[0] - (extra[0] - 1.0f) * float(i - 1) / float(n);
      glyphScaleY = extra[1] - (extra[1] - 1.0f) * float(i - 1) / float(n);
      if (i == n) glyphScaleX = glyphScaleY = 1.0f;
      zdPrintTextFormatted(f, s, count, &layout, r, g, b, i * a / n, &COverlayText::GlyphCallback, this);
    }
    // Back to 1 so that the shadow and outline passes of the next draw are not enlarged by the
    // callback.
    glyphScaleX = glyphScaleY = 1.0f;
    return;
  }
  zdPrintTextFormatted(f, s, count, &layout, r, g, b, a, &COverlayText::GlyphCallback, this);
}

// ---- Image ------------------------------------------------------------------

void COverlayImage::InitImage(ResourceTexture* t, uint32_t f) {
  texture = t;
  imageFlags = f;
}

COverlayImage::COverlayImage(float x, float y, float width, float height, ResourceTexture* t, float r, float g,
                             float b, float a, uint32_t overlayFlags, uint32_t f) {
  Init(x, y, width, height, r, g, b, a, 1.0f, 1.0f, 1.0f, overlayFlags);
  InitImage(t, f);
}

COverlayImage::COverlayImage(float x, float y, float width, float height, ResourceTexture* t,
                             const float colour[4], const float gradient[4], uint32_t overlayFlags, uint32_t f) {
  InitGradient(x, y, width, height, colour, gradient, 1.0f, 1.0f, 1.0f, overlayFlags);
  InitImage(t, f);
}

// A non-zero resetSize zeroes the size, and the next Draw with a loaded texture then takes the
// size from that texture. Otherwise the new texture is stretched to the old size.
void COverlayImage::SetTexture(ResourceTexture* t, int32_t resetSize) {
  texture = t;
  if (resetSize) SetSize(0.0f, 0.0f);
}

// Vertices run top left, bottom left, top right, bottom right. The values take effect only with
// OIF_EXPLICIT_UV; an index outside 0..3 is ignored.
void COverlayImage::SetVertexUV(int32_t vertex, float u, float v) {
  if (vertex < 0 || vertex > 3) return;
  uv[vertex][0] = u;
  uv[vertex][1] = v;
}

bool COverlayImage::UpdateMatrix() {
  const bool r = COverlay::UpdateMatrix();
  // With this flag the scale property also sets how often the texture repeats: a scale of 2, 1
  // puts it twice across the quad.
  if (flags & OVF_TEXTURE_SCALE) {
    scaleU = props[OVP_SCALE][0];
    scaleV = props[OVP_SCALE][1];
  }
  return r;
}

void COverlayImage::Draw(float alpha, float) {
  const bool textured = texture != nullptr && texture->loaded && texture->texture != nullptr;
  // Without a loaded texture the unit is set to none, so the quad comes out in plain vertex colour
  // and not with the texture of an earlier draw.
  zdSetTexture(0, textured ? texture->texture : nullptr);
  if (textured) {
    const float tw = float(texture->width) / 2.0f, th = float(texture->height) / 2.0f;
    // Zero means "take it from the texture", which has to wait until it is loaded. With
    // OIF_KEEP_ASPECT a missing side follows the given one: a 256 x 128 texture with halfHeight 32
    // gives 128 * 32 / 64 = 64. dirty is raised because the matrix was built with the old size.
    if (halfWidth == 0.0f) {
      halfWidth = tw;
      if (halfHeight != 0.0f && (imageFlags & OIF_KEEP_ASPECT) && th > 0.0f) halfWidth *= halfHeight / th;
      dirty = 2;
    }
    if (halfHeight == 0.0f) {
      halfHeight = th;
      if ((imageFlags & OIF_KEEP_ASPECT) && tw > 0.0f) halfHeight *= halfWidth / tw;
      dirty = 2;
    }
  }
  float u0 = 0.0f, v0 = 0.0f;
  if ((imageFlags & OIF_BORDER_TEXEL) && textured) {
    // The coordinates start two texels before the edge: for a width of 64, u0 is -0.03125. The far
    // edge does not move.
    if (texture->width > 0) u0 = -2.0f / float(texture->width);
    if (texture->height > 0) v0 = -2.0f / float(texture->height);
  }
  float uL = u0, uR = scaleU, vT = v0, vB = scaleV;
  if (imageFlags & OIF_MIRROR_U) std::swap(uL, uR);
  if (imageFlags & OIF_MIRROR_V) std::swap(vT, vB);
  float tex[4][2] = {{uL, vT}, {uL, vB}, {uR, vT}, {uR, vB}};
  // Explicit coordinates replace everything worked out above, including the mirroring and the
  // two-texel offset.
  if (imageFlags & OIF_EXPLICIT_UV) std::memcpy(tex, uv, sizeof tex);
  // Each axis chooses its own bit by whether its scale is exactly 1: scaleU 2 with scaleV 1 gives
  // 1 | 8 = 9.
  const uint32_t wrap = (scaleU == 1.0f ? 4u : 1u) | (scaleV == 1.0f ? 8u : 2u);
  zdPushRenderState(ZRENDERSTATE_TEXTUREWRAP, wrap, 0);
  uint32_t colours[4];
  static const int kCorner[4] = {0, 2, 1, 3};  // strip order: TL, BL, TR, BR
  // An inheriting image takes one colour for all four corners, so its gradient is not used. Only
  // the direct parent's colour is multiplied in. The branch counts on InheritsColour being true
  // only when a parent is set.
  if (InheritsColour()) {
    float c[4];
    for (int k = 0; k < 4; ++k) c[k] = props[OVP_COLOUR][k] * parent->props[OVP_COLOUR][k];
    const uint32_t w = OverlayColourWord(c[0], c[1], c[2], c[3] * alpha);
    for (uint32_t& cw : colours) cw = w;
  } else {
    for (int i = 0; i < 4; ++i) {
      const int corner = kCorner[i];
      colours[i] = OverlayColourWord(GetCornerColour(0, corner), GetCornerColour(1, corner),
                                     GetCornerColour(2, corner), GetCornerColour(3, corner) * alpha);
    }
  }
  // A wholly transparent quad is not sent (its own alpha test would let it through).
  if ((imageFlags & OIF_ALPHA_TEST) || !OverlayQuadInvisible(colours)) {
    ZVertex q[4];
    setVertex(&q[0], -halfWidth, halfHeight, 0.0f, colours[0], tex[0][0], tex[0][1]);
    setVertex(&q[1], -halfWidth, -halfHeight, 0.0f, colours[1], tex[1][0], tex[1][1]);
    setVertex(&q[2], halfWidth, halfHeight, 0.0f, colours[2], tex[2][0], tex[2][1]);
    setVertex(&q[3], halfWidth, -halfHeight, 0.0f, colours[3], tex[3][0], tex[3][1]);
    if (imageFlags & OIF_PERSPECTIVE) {
      zdPushProjectionMode(1);
      zdPushRenderState(ZRENDERSTATE_DEPTHTEST, 1, 0);
    }
    if (imageFlags & OIF_ALPHA_TEST) zdPushRenderState(ZRENDERSTATE_ALPHATEST, 3, uint32_t(alphaRef * 255.0f));
    zdDrawPrimitive(ZPRIM_TRISTRIP, q, 4, ZFVF_VERTEX);
    if (imageFlags & OIF_ALPHA_TEST) zdPopRenderState(ZRENDERSTATE_ALPHATEST);
    if (imageFlags & OIF_PERSPECTIVE) {
      zdPopRenderState(ZRENDERSTATE_DEPTHTEST);
      zdPopProjectionMode();
    }
  }
  // Popped outside the test above, so that the push is matched even when the quad was skipped.
  zdPopRenderState(ZRENDERSTATE_TEXTUREWRAP);
  // The bevel is independent of the quad and is drawn even if that was skipped. White goes left
  // and top for a raised look and grey right and bottom; sunken swaps them and wins if both flags
  // are set.
  if (imageFlags & (OIF_RAISED | OIF_SUNKEN)) {
    zdSetTexture(0, nullptr);
    zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
    zdPushRenderState(ZRENDERSTATE_BLENDMODE, 0, 0);
    const float a = alpha * 0.25f;
    const uint32_t white = OverlayColourWord(1.0f, 1.0f, 1.0f, a);
    const uint32_t grey = OverlayColourWord(0.5f, 0.5f, 0.5f, a);
    const uint32_t first = (imageFlags & OIF_SUNKEN) ? grey : white;
    const uint32_t second = (imageFlags & OIF_SUNKEN) ? white : grey;
    const float w = halfWidth, h = halfHeight, bw = borderWidth;
    // Left then top edge band, as one strip.
    ZVertex s1[6];
    // Vertices alternate between the outer edge and a point borderWidth further in on both axes,
    // which mitres the corners. With w 50, h 20 and bw 2 the first pair is (-50,-20) and
    // (-48,-18).
    setVertex(&s1[0], -w, -h, 0, first, 0, 0);
    setVertex(&s1[1], -w + bw, -h + bw, 0, first, 0, 0);
    setVertex(&s1[2], -w, h, 0, first, 0, 0);
    setVertex(&s1[3], -w + bw, h - bw, 0, first, 0, 0);
    setVertex(&s1[4], w, h, 0, first, 0, 0);
    setVertex(&s1[5], w - bw, h - bw, 0, first, 0, 0);
    zdDrawPrimitive(ZPRIM_TRISTRIP, s1, 6, ZFVF_VERTEX);
    ZVertex s2[6];
    // The second strip starts at the same bottom left corner, runs along the bottom and up the
    // right side, and meets the first one at the top right.
    setVertex(&s2[0], -w, -h, 0, second, 0, 0);
    setVertex(&s2[1], -w + bw, -h + bw, 0, second, 0, 0);
    setVertex(&s2[2], w, -h, 0, second, 0, 0);
    setVertex(&s2[3], w - bw, -h + bw, 0, second, 0, 0);
    setVertex(&s2[4], w, h, 0, second, 0, 0);
    setVertex(&s2[5], w - bw, h - bw, 0, second, 0, 0);
    zdDrawPrimitive(ZPRIM_TRISTRIP, s2, 6, ZFVF_VERTEX);
    zdPopRenderState(ZRENDERSTATE_BLENDMODE);
    zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
  }
}

// ---- Model ------------------------------------------------------------------

COverlayModel::COverlayModel(float x, float y, float width, float height, OverlayModelSource* m,
                             const float centre[4], float distance, float r, float g, float b, float a,
                             uint32_t overlayFlags, uint32_t mf, int32_t lookAt) {
  Init(x, y, width, height, r, g, b, a, 1.0f, 1.0f, 1.0f, overlayFlags);
  model = m;
  std::memcpy(viewCentre, centre, sizeof viewCentre);
  cameraDistance = distance;
  light[0] = r * 127.0f;
  light[1] = g * 127.0f;
  light[2] = b * 127.0f;
  light[3] = a * 127.0f;
  modelFlags = mf;
  lookAtPosition = lookAt;
}

// The rotation is kept in the actor instance and not in the overlay, so a call made before there
// is an instance has no effect.
void COverlayModel::SetModelRotation(float x, float y, float z, float w) {
  if (model == nullptr || model->instance == nullptr) return;
  model->instance->orientation = ZQuaternion{x, y, z, w};
}

void COverlayModel::Update() {
  COverlay::Update();
  // Keeps the view centre on a point fixed in the space of the model's node, so the camera moves
  // with the animation. Only x, y and z are replaced.
  if ((flags & OVF_MODEL_FOLLOW) && model != nullptr && model->instance != nullptr && model->node != nullptr) {
    ZVector local{0.0f, 120.0f, cameraDistance, 1.0f};
    ZVector out{};
    zaNodePointToWorld(model->instance, model->node, &out, &local);
    viewCentre[0] = out.x;
    viewCentre[1] = out.y;
    viewCentre[2] = out.z;
  }
}

bool COverlayModel::UpdateMatrix() {
  COverlay::UpdateMatrix();
  ZMatrix stretch, out;
  zMatrixScale(&stretch, 1.0f, 1.15f, 1.0f);
  zMatrixMultiply(&out, &stretch, &matrix);
  matrix = out;
  // Draw reads its placement back from the current world matrix, so the stretched matrix has to be
  // made current here.
  zdSetWorldMatrix(&matrix);
  return true;
}

void COverlayModel::Draw(float alpha, float) {
  if (modelFlags & OMF_LIGHTING) zdPushRenderState(ZRENDERSTATE_LIGHTING, 1, 0);
  const float b = GetCornerColour(3, 0) * alpha;
  ZActorInstance* inst = model != nullptr ? model->instance : nullptr;
  if (inst != nullptr && inst->model != nullptr && b > 0.0f && TheGameSettings != nullptr) {
    // The camera is global view state that this draw overwrites; the copies are written back at
    // the end, on the off-screen path too.
    const ZVector savedPos = zdViewState.cameraPosition;
    const ZMatrix savedOrient = zdViewState.cameraOrientation;
    ZCamera* previous = zaSetActiveCamera(nullptr);
    // Taken from the colour property at each draw so that a colour animation also changes the
    // ambient light.
    for (int i = 0; i < 3; ++i) light[i] = props[OVP_COLOUR][i] * 127.0f;
    // The overlay's matrix is turned into a view: translation and scale give the viewport,
    // rotation gives the camera. It has to be copied before the world matrix is set to identity
    // further down.
    ZMatrix world = zdViewState.world;
    ZVector t{}, s{};
    ZQuaternion q{};
    zMatrixDecompose(&world, &t, &s, &q);
    // The camera stands camera distance behind the view centre, turned by the inverse of q.
    ZQuaternion inv{-q.x, -q.y, -q.z, q.w};
    ZMatrix r;
    zMatrixFromQuaternion(&r, &inv);
    // Only the z entry is non-zero, so the third row of the rotation is enough. Without rotation,
    // a centre of (0,100,0) and a distance of 300 put the eye at (0,100,-300).
    const float back[3] = {0.0f, 0.0f, -cameraDistance};
    ZVector eye{viewCentre[0], viewCentre[1], viewCentre[2], 1.0f};
    eye.x += back[2] * r.m[2][0];
    eye.y += back[2] * r.m[2][1];
    eye.z += back[2] * r.m[2][2];
    const float sw = float(TheGameSettings->screenWidth), sh = float(TheGameSettings->screenHeight);
    // The size given to the constructor is replaced by the screen's, so scale 1 fills the screen
    // and the scale property alone sizes the view.
    SetSize(sw, sh);
    // Overlay space is centred with y up, the viewport starts at the top left with y down. On a
    // 640 x 480 screen, t = (100,50) and s = 0.5 on both axes give x 260, y 70, width 320, height
    // 240.
    viewport[0] = int32_t(sw / 2.0f + t.x - s.x * halfWidth);
    viewport[1] = int32_t(sh / 2.0f - t.y - s.y * halfHeight);
    viewport[2] = int32_t(2.0f * s.x * halfWidth);
    viewport[3] = int32_t(2.0f * s.y * halfHeight);
    zdPushRenderState(ZRENDERSTATE_DEPTHTEST, 1, 0);
    zdClear(0, 0, 0, 0, 1.0f, 0, 16);
    zdPopRenderState(ZRENDERSTATE_DEPTHTEST);
    zdPushProjectionMode(1);
    zdSetWorldMatrixIdentity();
    ZVector target = lookAtPosition ? ZVector{t.x, t.y, t.z, 1.0f}
                                    : ZVector{viewCentre[0], viewCentre[1], viewCentre[2], 1.0f};
    zdSetCameraLookAt(&eye, &target, 0.0f);
    zdApplyCamera();
    // A viewport wholly outside the screen is not drawn. Touching an edge counts as outside: x
    // -320 with width 320 ends at 0.
    const bool off = viewport[0] >= int32_t(sw) || viewport[1] >= int32_t(sh) || viewport[0] + viewport[2] <= 0 ||
                     viewport[1] + viewport[3] <= 0;
    if (off) {
      zdPopProjectionMode();
    } else {
      zdSetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
      zdSetFieldOfView(0.8726646f, 0.0f);
      if (modelFlags & OMF_AMBIENT) zaSetAmbientLight(int(light[0]), int(light[1]), int(light[2]));
      // The mirrored model is turned upside down at unit size; modelScale applies only without the
      // flag.
      if (modelFlags & OMF_MIRROR) inst->scale = ZVector{1.0f, -1.0f, 1.0f, 1.0f};
      else inst->scale = ZVector{modelScale, modelScale, modelScale, 1.0f};
      zaUpdateActorInstance(inst, 1);
      zdSetDepthBias(-5.0f);
      zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
      zdPushRenderState(ZRENDERSTATE_BLENDMODE, 0, 0);
      zdPushRenderState(ZRENDERSTATE_DEPTHTEST, 3, 0);
      zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 1, 0);
      zdPushRenderState(ZRENDERSTATE_CULLMODE, 1, 0);
      if (b < 1.0f) {
        // Global alpha runs to 256, so b = 0.5 gives 128. It is set back to 256 after the draw, or
        // later actors would be faded as well.
        zaSetGlobalAlpha(int(b * 256.0f));
        if (modelFlags & OMF_TWO_PASS) {
          // The first pass writes depth but no colour. The second is then tested against the
          // nearest surface, so a half transparent model does not show its own far parts through
          // the near ones.
          zdPushRenderState(ZRENDERSTATE_COLOURWRITE, 0, 0);
          zaDrawActorInstance(inst, 7, 6);
          zdPopRenderState(ZRENDERSTATE_COLOURWRITE);
          zdPushRenderState(ZRENDERSTATE_DEPTHTEST, 2, 0);
          zaDrawActorInstance(inst, 7, 6);
          zdPopRenderState(ZRENDERSTATE_DEPTHTEST);
        } else {
          zaDrawActorInstance(inst, 7, 6);
        }
        zaSetGlobalAlpha(256);
      } else {
        zaDrawActorInstance(inst, 7, 6);
      }
      zdSetClipDistances(TheGameSettings->nearClip, TheGameSettings->farClip);
      zdPopRenderState(ZRENDERSTATE_CULLMODE);
      zdPopRenderState(ZRENDERSTATE_BLENDMODE);
      zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
      zdSetDepthBias(0.0f);
      zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
      zdPopRenderState(ZRENDERSTATE_DEPTHTEST);
      zdPopProjectionMode();
      zaSetActiveCamera(previous);
      // The full viewport must be back before the rectangle below is drawn, or it would be
      // confined to the model's view.
      TheGameSettings->ApplyViewport();
      if (modelFlags & OMF_RECT) {
        zdSetTexture(0, nullptr);
        zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
        zdPushRenderState(ZRENDERSTATE_BLENDMODE, 0, 0);
        const uint32_t c = OverlayColourWord(1.0f, 0.5f, 0.5f, 1.0f);
        ZVertex v[4];
        setVertex(&v[0], -halfWidth, halfHeight, 1.0f, c, 0, 0);
        setVertex(&v[1], -halfWidth, -halfHeight, 1.0f, c, 0, 0);
        setVertex(&v[2], halfWidth, halfHeight, 1.0f, c, 0, 0);
        setVertex(&v[3], halfWidth, -halfHeight, 1.0f, c, 0, 0);
        zdDrawPrimitive(ZPRIM_TRISTRIP, v, 4, ZFVF_VERTEX);
        zdPopRenderState(ZRENDERSTATE_BLENDMODE);
        zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
      }
    }
    zdViewState.cameraPosition = savedPos;
    zdViewState.cameraOrientation = savedOrient;
    zdApplyCamera();
  }
  if (modelFlags & OMF_LIGHTING) zdPopRenderState(ZRENDERSTATE_LIGHTING);
}
