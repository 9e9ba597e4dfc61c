#include "game/fx/glassfracture.h"

GlassFractureNode* GlassFracturePool::Alloc() {
  if (used >= kNodes) return nullptr;
  GlassFractureNode* n = &nodes[used++];
  *n = GlassFractureNode{};
  return n;
}

void InitFractureTree(GlassFractureTree* tree) {
  tree->roots = nullptr;
  tree->pieceCount = 0;
  tree->built = 0;
}

void FreeFractureTree(GlassFractureTree* tree) {
  delete[] tree->roots;
  tree->roots = nullptr;
}

namespace {
void Replace(GlassFractureNode* in, const GlassFractureNode* from, GlassFractureNode* to) {
  if (in == nullptr) return;
  if (in->base == from)
    in->base = to;
  else if (in->left == from)
    in->left = to;
  else if (in->right == from)
    in->right = to;
}
}  // namespace

void SplitFractureNode(GlassFractureTree* tree, GlassFractureNode* t, GlassFracturePool* pool, int32_t liveShards) {
  if (tree == nullptr || t == nullptr || pool == nullptr || t->first != nullptr) return;
  while (liveShards + tree->pieceCount <= kGlassShardBudget) {
    GlassFractureNode* b = t->base;
    // Not a diamond: the neighbour is split first, and one of its children
    // then faces this node across the base edge.
    if (b != nullptr && b->base != t) SplitFractureNode(tree, b, pool, liveShards);
    if (pool->Free() < 2) return;
    GlassFractureNode* first = pool->Alloc();
    GlassFractureNode* second = pool->Alloc();
    t->first = first;
    t->second = second;
    ++tree->pieceCount;
    first->base = t->left;
    first->left = second;
    second->base = t->right;
    second->right = first;
    Replace(t->left, t, first);
    Replace(t->right, t, second);
    b = t->base;
    if (b == nullptr) {
      first->right = nullptr;
      second->left = nullptr;
      return;
    }
    if (b->first != nullptr) {
      b->first->right = second;
      b->second->left = first;
      first->right = b->second;
      second->left = b->first;
      return;
    }
    // The partner across the base edge must split too; its base neighbour is
    // this node, already split, so the next pass closes the pair.
    t = b;
  }
}
