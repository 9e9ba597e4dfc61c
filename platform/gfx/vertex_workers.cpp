// The vertex stage of large draws, shared out over the rasteriser's threads.
// The caller takes part in every run, so one thread means no extra threads.
#include "platform/gfx/device_internal.h"

namespace gfx {

void VertexWorkers::run(uint32_t total, uint32_t grain, const Job& job)
{
    raster_.parallelFor(
        total, grain, [](void* context, uint32_t begin, uint32_t end) { (*static_cast<const Job*>(context))(begin, end); },
        const_cast<Job*>(&job));
}

}  // namespace gfx
