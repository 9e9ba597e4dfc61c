// Developer overlays drawn at the end of every scene: the frame-time graph
// and two memory graphs (free engine heap, free physical memory), each a
// 320-sample history; also the device format names of the start-up report,
// frame statistics and the DirectX report forwarder. The enable calls and
// zDrawTimeGraphs are declared in display_hooks.h.
#pragma once

#include <cstdint>

#include "engine/display/vertexformat.h"

// Samples in a graph's history.
constexpr int32_t ZTIMEGRAPH_SAMPLES = 320;

class CZTimeGraph {
 public:
  // Colours are colour-table indices; `gridSpacing` the distance of the four
  // grid lines. A graph whose buffer could not be made has no `samples`.
  CZTimeGraph(int32_t red, int32_t green, int32_t blue, float gridSpacing);
  virtual ~CZTimeGraph() = 0;
  // Takes a sample and draws (the base only draws).
  virtual void Update();
  void SetMarker(int32_t red, int32_t green, int32_t blue);
  void AddSample(float value);
  void Draw();

  // One heap block: the samples, 332 vertices (the curve, the base line,
  // four grid lines, a marker line) and a marker word per sample (flag, red,
  // green, blue).
  float* samples;
  int32_t current;  // where the next sample goes; the oldest is drawn first
  ZVertex* vertices;
  uint8_t* markers;
};

class CZFrameTimeGraph : public CZTimeGraph {
 public:
  CZFrameTimeGraph();
  ~CZFrameTimeGraph() override;
  void Update() override;
  int64_t ticksPerUnit;  // 40 units are one frame at the target rate
};

class CZMemoryGraph : public CZTimeGraph {
 public:
  // kind 0: free engine heap; other: free physical memory.
  CZMemoryGraph(int32_t kind, int32_t unitBytes, int32_t red, int32_t green, int32_t blue,
                int32_t baselineBytes);
  ~CZMemoryGraph() override;
  void Update() override;
  float scale;
  int32_t kind;
  int32_t baseline;
};

// The enabled graphs (null when off) and their common origin in 2D screen
// coordinates.
extern CZFrameTimeGraph* zdFrameTimeGraph;
extern CZMemoryGraph* zdHeapMemoryGraph;
extern CZMemoryGraph* zdPhysicalMemoryGraph;
extern float zdTimeGraphOriginX, zdTimeGraphOriginY;

// Marks the current slot of every enabled graph.
void zdSetTimeGraphMarker(int32_t red, int32_t green, int32_t blue);

// Frame statistics (nothing in the game calls them): per counter the current
// frame, the last frame, the running sum and the last second's sum.
constexpr int32_t ZFRAMESTAT_COUNT = 22;
struct ZFrameStats {
  int32_t current[ZFRAMESTAT_COUNT];
  int32_t last[ZFRAMESTAT_COUNT];
  int32_t sum[ZFRAMESTAT_COUNT];
  int32_t perSecond[ZFRAMESTAT_COUNT];
  int64_t ticks;
};
extern ZFrameStats zdFrameStats;
void zdResetFrameStats();
// Ends a frame of `frameTicks` clock ticks.
void zdUpdateFrameStats(int64_t frameTicks);

// Writes the DirectX report into the log.
void zdLogDirectXInfo();
