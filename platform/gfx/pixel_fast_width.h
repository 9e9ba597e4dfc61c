// The fused pixel routines of one width and one depth function: FAST_WIDTH
// lanes, in namespace FAST_NAMESPACE, for the depth function GFX_FAST_DEPTH
// (set by the build for each part, platform/gfx/CMakeLists.txt), with that
// namespace's pickDepth() for it as their entry. Included by the per-width
// files, each after its headers and inside its instruction set's region.
#ifndef GFX_FAST_DEPTH
#error "GFX_FAST_DEPTH names the depth function whose routines this part builds"
#endif

namespace gfx {
namespace FAST_NAMESPACE {
namespace {
#include "platform/gfx/pixel_fast_impl.h"
}  // namespace

template <>
FastRowsFn pickDepth<GFX_FAST_DEPTH>(int tex, bool flat, int blend, bool modulate, bool projected) {
    return pickShading<GFX_FAST_DEPTH>(tex, flat, blend, modulate, projected);
}
}  // namespace FAST_NAMESPACE
}  // namespace gfx
