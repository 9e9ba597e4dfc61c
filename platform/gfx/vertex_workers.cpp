// The vertex stage of large draws, shared out over the rasteriser's threads.
// The caller takes part in every run, so one thread means no extra threads.
#include <algorithm>

#include "platform/gfx/device_internal.h"

namespace gfx {

void VertexWorkers::run(uint32_t total, uint32_t grain, const Job& job)
{
    // Pieces of at most grain, and small enough that each thread gets about
    // two of a draw of a thousand vertices (an actor's): otherwise the caller
    // does such a draw alone while the other threads wait for the frame's
    // pixels. Never below kLeast, where handing out a piece costs more than
    // it saves; a multiple of 32, the vertex programs' and mapping's blocks.
    constexpr uint32_t kLeast = 128;
    const uint32_t threads = raster_.threadCount();
    if (threads > 1) {
        const uint32_t share = (total + 2 * threads - 1) / (2 * threads);
        grain = std::min(grain, std::max(kLeast, (share + 31) & ~31u));
    }
    raster_.parallelFor(
        total, grain, [](void* context, uint32_t begin, uint32_t end) { (*static_cast<const Job*>(context))(begin, end); },
        const_cast<Job*>(&job));
}

}  // namespace gfx
