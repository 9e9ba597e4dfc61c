// The fused pixel routines of one width: FAST_WIDTH lanes, in namespace
// FAST_NAMESPACE, with that namespace's pick() as their entry. Included by
// the per-width files, each after its headers and inside its instruction
// set's region.
namespace gfx {
namespace FAST_NAMESPACE {
namespace {
#include "platform/gfx/pixel_fast_impl.h"
}  // namespace

FastRowsFn pick(uint32_t depthFunc, int tex, bool flat, int blend, bool modulate) {
    return pickFor(depthFunc, tex, flat, blend, modulate);
}
}  // namespace FAST_NAMESPACE
}  // namespace gfx
