// The glass fracture tree: every triangle of a breaking pane is a node of a
// bisection tree. Splitting a node cuts its triangle at the midpoint of its
// base edge (corners a, b, c and m the midpoint of a and b give the children
// (c, a, m) and (b, c, m)); neighbours are split along with it so that the
// pieces always meet edge to edge. Corner positions are not kept here: the
// glass system derives them while walking the tree.
#pragma once

#include <cstdint>

struct GlassFractureNode {
  GlassFractureNode* first;
  GlassFractureNode* second;
  GlassFractureNode* base;   // across the edge from the first corner to the second
  GlassFractureNode* left;   // across the edge from the third corner to the first
  GlassFractureNode* right;  // across the edge from the second corner to the third
};

struct GlassFractureTree {
  GlassFractureNode* roots;  // one per triangle of the pane; owned
  int32_t rootCount;
  int32_t pieceCount;  // leaves; each split adds one
  uint8_t built;
};

// The shared pool the children come from, emptied before each break.
class GlassFracturePool {
 public:
  static constexpr int32_t kNodes = 600;
  // A cleared node, or null when all are in use.
  GlassFractureNode* Alloc();
  int32_t Free() const { return kNodes - used; }
  void Reset() { used = 0; }
  GlassFractureNode nodes[kNodes] = {};
  int32_t used = 0;
};

// Live shards of all glass plus a tree's pieces never go past this.
constexpr int32_t kGlassShardBudget = 8192;

// Roots null, no pieces, not built; the root count stays.
void InitFractureTree(GlassFractureTree* tree);
// Frees the roots (pool nodes are reused); counts and the built flag stay.
void FreeFractureTree(GlassFractureTree* tree);
// Splits the node and every node that must split with it while the pool
// lasts and liveShards plus the tree's pieces stay within the budget; a node
// already split is left alone. The caller tests whether it got children.
void SplitFractureNode(GlassFractureTree* tree, GlassFractureNode* node, GlassFracturePool* pool,
                       int32_t liveShards);
