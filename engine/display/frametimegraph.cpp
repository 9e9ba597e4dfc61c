// The frame-time and memory graphs: a 320-sample history each, drawn as a
// curve over a base line and four grid lines near the bottom-left corner.
#include <cstring>

#include "engine/display/display_device.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"

// Keeps up to three optional graphs behind these pointers, where null means switched off. Enabling
// one sets the shared origin and builds the graph; each zDrawTimeGraphs call then adds one sample
// to every enabled graph and redraws it. Samples and markers sit in rings that share one write
// position, so a marker belongs to the sample added next. Separately, the frame statistics gather
// counters during a frame, copy them at its end and publish sums about once a second.
CZFrameTimeGraph* zdFrameTimeGraph = nullptr;
CZMemoryGraph* zdHeapMemoryGraph = nullptr;
CZMemoryGraph* zdPhysicalMemoryGraph = nullptr;
float zdTimeGraphOriginX = 0.0f, zdTimeGraphOriginY = 0.0f;

namespace {

constexpr int32_t kN = ZTIMEGRAPH_SAMPLES;
constexpr int32_t kVertices = kN + 12;  // curve, base line, four grid lines, marker line
// One block holds the sample floats, then the vertices, then four marker bytes per sample: a flag
// and r, g, b.
constexpr uint32_t kBlockBytes = kN * 4 + kVertices * sizeof(ZVertex) + kN * 4;
const char kGraphOwner[] = "FrameTimeGraph";
constexpr float kDepth = 0.1f;

uint32_t colour(int32_t r, int32_t g, int32_t b, int32_t a) {
  return zdColourTableRed[r & 255] | zdColourTableGreen[g & 255] | zdColourTableBlue[b & 255] |
         zdColourTableAlpha[a & 255];
}

void setVertex(ZVertex* v, float x, float y, uint32_t c) {
  *v = ZVertex{};
  v->x = x;
  v->y = y;
  v->z = kDepth;
  v->diffuse = c;
}

void setOrigin() {
  int32_t w = 0, h = 0;
  zdGetDisplayMode(&w, &h, nullptr, nullptr);
  // Coordinates are centred on the screen, so this is 60 units in from the left and bottom edges.
  // A 1280 by 720 mode gives -580 and -300.
  zdTimeGraphOriginX = float(60 - w / 2);
  zdTimeGraphOriginY = float(60 - h / 2);
}

// A graph whose buffer could not be made is not kept.
template <typename Graph>
Graph* keep(Graph* g) {
  if (g && !g->samples) {
    zkPrintf("zdEnableFrameTimeGraph: OUT OF MEMORY, graph not enabled\n");
    delete g;
    return nullptr;
  }
  return g;
}

}  // namespace

CZTimeGraph::CZTimeGraph(int32_t r, int32_t g, int32_t b, float spacing)
    : samples(nullptr), current(0), vertices(nullptr), markers(nullptr) {
  auto* block = static_cast<uint8_t*>(zkHeapAllocDebug(
      kBlockBytes, "frametimegraph", __LINE__, ZHEAPFLAG_MALLOC | ZHEAPCAT_USER, kGraphOwner));
  // All three pointers stay null here. keep() recognises the failed graph by that, and the
  // sampling, marker and drawing methods return early on it.
  if (!block) return;
  std::memset(block, 0, kBlockBytes);
  samples = reinterpret_cast<float*>(block);
  vertices = reinterpret_cast<ZVertex*>(block + kN * 4);
  markers = block + kN * 4 + kVertices * sizeof(ZVertex);
  const float ox = zdTimeGraphOriginX, oy = zdTimeGraphOriginY;
  const uint32_t curve = colour(r, g, b, 255);
  // The curve's x positions and colour are fixed here; Draw changes only y.
  for (int32_t i = 0; i < kN; ++i) setVertex(&vertices[i], ox + float(i), oy, curve);
  const uint32_t yellow = colour(255, 255, 0, 255);
  // One unit below the origin, so a curve of zeros runs just above the base line.
  setVertex(&vertices[kN], ox, oy - 1.0f, yellow);
  setVertex(&vertices[kN + 1], ox + float(kN), oy - 1.0f, yellow);
  for (int32_t j = 1; j <= 4; ++j) {
    const float y = oy + float(j) * spacing;
    // Pairs kN + 2 to kN + 9, after the base line's two vertices. A spacing of 40 puts the lines
    // at 40, 80, 120 and 160.
    setVertex(&vertices[kN + 2 * j], ox - 5.0f, y, colour(128, 128, 128, 255));
    setVertex(&vertices[kN + 2 * j + 1], ox + float(kN) + 5.0f, y, colour(150, 150, 150, 255));
  }
}

// The samples pointer is the start of the block, so this releases the vertices and markers as
// well.
CZTimeGraph::~CZTimeGraph() { zkHeapFree(samples); }

void CZTimeGraph::Update() { Draw(); }

void CZTimeGraph::SetMarker(int32_t r, int32_t g, int32_t b) {
  if (!markers) return;
  // Marks the slot that the next AddSample fills, not the newest sample. A second marker before
  // that sample replaces the first.
  uint8_t* m = &markers[4 * current];
  m[0] = 1;
  m[1] = uint8_t(r);
  m[2] = uint8_t(g);
  m[3] = uint8_t(b);
}

void CZTimeGraph::AddSample(float value) {
  if (!samples) return;
  samples[current] = value;
  current = (current + 1) % kN;
  // The new write position holds the oldest sample. Clearing its flag stops a marker from the
  // previous round from sticking to the next sample; the marker of the sample just stored is kept.
  markers[4 * current] = 0;
}

void CZTimeGraph::Draw() {
  if (!samples) return;
  // Remembered so that the projection can be put back after the graph is drawn.
  const int32_t mode = zdViewState.projectionMode;
  zdSetProjectionMode(0, 0);
  zdSetWorldMatrixIdentity();
  zdPushRenderState(ZRENDERSTATE_DEPTHTEST, 1, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  zdPushRenderState(ZRENDERSTATE_LIGHTING, 0, 0);
  zdSetTexture(0, nullptr);
  zdDrawPrimitiveLit(ZPRIM_LINES, &vertices[kN], 10);
  const float ox = zdTimeGraphOriginX, oy = zdTimeGraphOriginY;
  ZVertex* marker = &vertices[kN + 10];
  for (int32_t i = 0; i < kN; ++i) {
    // The write position is the oldest sample, so it lands at the left edge. With current at 5, i
    // = 0 reads slot 5 and i = 319 reads slot 4, the newest.
    const int32_t s = (current + i) % kN;
    vertices[i].y = oy + samples[s];
    const uint8_t* m = &markers[4 * s];
    if (m[0]) {
      const uint32_t c = colour(m[1], m[2], m[3], 255);
      // Every marker reuses the same two vertices, so each is drawn before the next overwrites
      // them. The line reaches 160, the height of the top grid line at a spacing of 40.
      setVertex(&marker[0], ox + float(i), oy, c);
      setVertex(&marker[1], ox + float(i), oy + 160.0f, c);
      zdDrawPrimitiveLit(ZPRIM_LINES, marker, 2);
    }
  }
  zdDrawPrimitiveLit(ZPRIM_LINESTRIP, vertices, kN);
  zdPopRenderState(ZRENDERSTATE_LIGHTING);
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdPopRenderState(ZRENDERSTATE_DEPTHTEST);
  zdSetProjectionMode(mode, 0);
}

CZFrameTimeGraph::CZFrameTimeGraph() : CZTimeGraph(255, 0, 0, 40.0f) {
  // Scales a frame at the target rate to 40 units, the first grid line. At 60 frames a second and
  // 2,400,000 ticks a second, a unit is 1000 ticks, and a frame of 80,000 ticks reaches 80, the
  // second grid line.
  ticksPerUnit = zkTicksPerSecond / zdGetTargetFrameRate() / 40;
  // A clock slower than 2400 ticks a second would divide by zero.
  if (ticksPerUnit <= 0) ticksPerUnit = 1;
}

CZFrameTimeGraph::~CZFrameTimeGraph() = default;

void CZFrameTimeGraph::Update() {
  AddSample(float(zdFrameTicks / ticksPerUnit));
  Draw();
}

CZMemoryGraph::CZMemoryGraph(int32_t kind_, int32_t unitBytes, int32_t r, int32_t g, int32_t b,
                             int32_t baselineBytes)
    : CZTimeGraph(r, g, b, 40.0f),
      scale(40.0f / float(unitBytes)),
      kind(kind_),
      baseline(baselineBytes) {}

CZMemoryGraph::~CZMemoryGraph() = default;

void CZMemoryGraph::Update() {
  const int64_t free = kind == 0 ? int64_t(zkHeapGetFree(nullptr))
                                 : int64_t(zkGetFreePhysicalMemory());
  int64_t above = free - baseline;
  // Free memory below the baseline is drawn as 0, so the curve never dips under the base line.
  if (above < 0) above = 0;
  AddSample(float(above) * scale);
  Draw();
}

void zdEnableFrameTimeGraph(int enable) {
  // Asking for the state already in force does nothing, so repeated enabling keeps the recorded
  // history.
  if ((zdFrameTimeGraph != nullptr) == (enable != 0)) return;
  if (!enable) {
    delete zdFrameTimeGraph;
    zdFrameTimeGraph = nullptr;
    return;
  }
  // Must come before the constructor, which bakes the origin into the curve and grid vertices.
  setOrigin();
  zdFrameTimeGraph = keep(new CZFrameTimeGraph());
}

void zdEnableMemoryGraph(int enable, int kind, int unitKB, int baselineKB) {
  // A reference to the global pointer, so the code below creates or deletes whichever graph was
  // chosen. Any kind other than 0 selects the physical memory graph. A new unit or baseline takes
  // effect only after disabling and enabling again.
  CZMemoryGraph*& graph = kind == 0 ? zdHeapMemoryGraph : zdPhysicalMemoryGraph;
  if ((graph != nullptr) == (enable != 0)) return;
  if (!enable) {
    delete graph;
    graph = nullptr;
    return;
  }
  setOrigin();
  // A unit of 0 KB would scale every sample to infinity.
  if (unitKB <= 0) unitKB = 1;
  if (kind == 0) graph = keep(new CZMemoryGraph(0, unitKB * 1024, 0, 0, 255, baselineKB * 1024));
  else graph = keep(new CZMemoryGraph(kind, unitKB * 1024, 40, 180, 0, baselineKB * 1024));
}

void zdSetTimeGraphMarker(int32_t r, int32_t g, int32_t b) {
  if (zdFrameTimeGraph) zdFrameTimeGraph->SetMarker(r, g, b);
  if (zdHeapMemoryGraph) zdHeapMemoryGraph->SetMarker(r, g, b);
  if (zdPhysicalMemoryGraph) zdPhysicalMemoryGraph->SetMarker(r, g, b);
}

void zDrawTimeGraphs() {
  if (zdFrameTimeGraph) zdFrameTimeGraph->Update();
  if (zdHeapMemoryGraph) zdHeapMemoryGraph->Update();
  if (zdPhysicalMemoryGraph) zdPhysicalMemoryGraph->Update();
}

// ---- Frame statistics -------------------------------------------------------

ZFrameStats zdFrameStats;

void zdResetFrameStats() { zdFrameStats = ZFrameStats{}; }

void zdUpdateFrameStats(int64_t frameTicks) {
  ZFrameStats& s = zdFrameStats;
  // Slots 0, 1 and 11 are totals of other slots, computed before the copy below; a value counted
  // directly into them is overwritten.
  s.current[0] = s.current[2] + s.current[3] + s.current[4] + s.current[5];
  s.current[1] = s.current[6] + s.current[7];
  s.current[11] = s.current[12] + s.current[13] + s.current[14];
  for (int32_t i = 0; i < ZFRAMESTAT_COUNT; ++i) {
    s.last[i] = s.current[i];
    s.sum[i] += s.current[i];
    s.current[i] = 0;
  }
  s.ticks += frameTicks;
  // Publishes the sums once more than a second has built up. Frames of 33 ms reach 990 ms after 30
  // and 1023 ms after 31, so perSecond then covers 31 frames. The excess 23 ms is not carried
  // over.
  if (s.ticks > zkMsToTicks(1000.0f)) {
    s.ticks = 0;
    for (int32_t i = 0; i < ZFRAMESTAT_COUNT; ++i) {
      s.perSecond[i] = s.sum[i];
      s.sum[i] = 0;
    }
  }
}

void zdLogDirectXInfo() { zLogDirectXInfo(); }
