// The rasteriser: a queue of primitives and clears, set up and binned into
// screen tiles at the flush, and worked through tile by tile by a fixed set
// of threads.
//
// Solid triangles are queued as compact vertices (position, depth, rhw and
// the program's attributes) and index triples; at the flush each worker sets
// up its equal share of the queue (vertices snapped to 1/16 pixel, three
// integer edge functions with the top-left rule, one plane per interpolated
// value) and sorts it into per-tile lists. Clears, lines and points are set
// up when queued and sorted the same way. Then each worker first runs its
// own band of tiles, the same at every flush (their pixels are in its
// cache), then takes any tile left, and runs every primitive of a tile in
// queue order, so draws stay ordered per pixel without locks, no worker is
// tied to its band, and a clear is done tile by tile just before
// the draws that follow it. Tiles run in no set order: a draw never reads
// pixels another tile writes in the same queue (the device flushes before a
// texture that queued draws sample is drawn into, and before one drawn into
// is sampled). One thread with a queue of mostly small triangles skips the
// lists: it sets up each triangle (four at a time) and draws it at once, on
// the tiles it touches, in queue order. Within a row, a triangle covers one
// run of pixels found from the edge functions; runs go to the draw's fused
// routine, or are shaded kSpan pixels at a time by the general steps. A
// draw whose failing pixels change nothing (the shadow volumes behind what
// was drawn, the shade where no volume counted) first has its runs cut
// where a tile's 8x8 blocks, by their farthest depth or their stencil
// values, make every pixel fail (raster_depth_bound.h).
#include "platform/gfx/raster_internal.h"

#include <sched.h>

namespace gfx {

// One per processor this process may run on (its affinity mask, which a
// pinned run narrows). More threads than that only take turns on the same
// processors, and one put aside while it holds a part of the queue keeps
// every other waiting for it at the flush.
unsigned defaultThreadCount() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return unsigned(CPU_COUNT(&set));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

Rasteriser::Impl::~Impl() { stopWorkers(); }

void Rasteriser::Impl::startWorkers(unsigned n) {
    threads = std::max(1u, n);
    scratch.clear();
    for (unsigned i = 0; i < threads + guestSlots; ++i) scratch.push_back(std::make_unique<SpanData>());
    workerQueues.clear();
    workerQueues.resize(size_t(threads + guestSlots) * kChunksPerThread);
    quit = false;
    for (unsigned i = 1; i < threads; ++i) workers.emplace_back([this, i] { workerLoop(i); });
}

void Rasteriser::Impl::stopWorkers() {
    {
        std::lock_guard<std::mutex> lock(m);
        quit = true;
    }
    go.notify_all();
    for (auto& t : workers) t.join();
    workers.clear();
}

void Rasteriser::Impl::workerLoop(unsigned index) {
    uint64_t seen = 0;
    for (;;) {
        // A frame hands work over more than once, and a sleeping thread
        // can take long to be run again: stay awake a while first.
        spinUntil([&] { return posted.load(std::memory_order_acquire) != seen; }, kIdleSpin);
        std::unique_lock<std::mutex> lock(m);
        if (!quit && !open && generation != seen) {
            seen = generation;  // a job that closed before this thread came: none of its work is left
            continue;
        }
        go.wait(lock, [&] { return quit || (open && generation != seen); });
        if (quit) return;
        seen = generation;
        workInJob(lock, index);
    }
}

// Works in the open job as worker `index`: called and returns with m
// held (by `lock`), which it lets go of meanwhile.
void Rasteriser::Impl::workInJob(std::unique_lock<std::mutex>& lock, unsigned index) {
    active.fetch_add(1, std::memory_order_relaxed);
    void (*fn)(void*, unsigned) = taskFn;
    void* context = taskContext;
    lock.unlock();
    fn(context, index);
    lock.lock();
    if (active.fetch_sub(1, std::memory_order_release) == 1) done.notify_all();
}

// Sorts a primitive into this worker's tile lists.
void Rasteriser::Impl::binPrim(std::vector<uint32_t>* mineBins, const Prim& pr, uint32_t ref) const {
    // (A primitive's pixels lie within the target: no column or row is
    // negative.)
    const int32_t c0 = int32_t(uint32_t(pr.xMin) / kTile), c1 = int32_t(uint32_t(pr.xMax) / kTile);
    const int32_t r0 = int32_t(uint32_t(pr.yMin) / kTile), r1 = int32_t(uint32_t(pr.yMax) / kTile);
    if (c0 == c1 && r0 == r1) {  // most often: one tile
        mineBins[r0 * tileCols + c0].push_back(ref);
        return;
    }
    for (int32_t r = r0; r <= r1; ++r)
        for (int32_t c = c0; c <= c1; ++c) {
            if (pr.kind == PRIM_TRIANGLE && c0 != c1 && r0 != r1 && missesTile(pr, c, r)) continue;
            mineBins[r * tileCols + c].push_back(ref);
        }
}

// Sets up and bins queue items [first, last): one chunk.
void Rasteriser::Impl::setUpChunk(uint32_t chunk, uint32_t first, uint32_t last) {
    std::vector<uint32_t>* mineBins = &bins[size_t(chunk) * tileCount()];
    WorkerQueue& q = workerQueues[chunk];
    uint32_t pos = 0;
    for (const Run& run : runs) {
        const uint32_t b = std::max(first, pos), e = std::min(last, pos + run.count);
        if (b < e && run.batch == kReadyRun) {
            for (uint32_t k = run.first + (b - pos); k < run.first + (e - pos); ++k)
                binPrim(mineBins, prims[k], kGlobalRef | k);
        } else if (b < e) {
            const Batch& bt = batches[run.batch];
            setUpTriangles(
                bt, b - pos, e - pos, q.planes, [&]() -> Prim& { return *q.prims.grow(1); },
                [&](Prim& pr) {
                    pr.program = bt.program;
                    binPrim(mineBins, pr, uint32_t(q.prims.size() - 1));
                });
        }
        pos += run.count;
        if (pos >= last) break;
    }
}

// Sets up triangles [first, last) of a batch, four at a time where the
// processor has the lanes: each one that covers pixels is finished into
// place() and handed to use() before the next is placed.
// With FinishFirst, the (up to) kFinishedAhead set up together are all
// finished before any is used, so that their set-ups overlap, and use()
// takes them together (an array and its length): place() must then give
// places that stay put.
template <bool FinishFirst, typename Place, typename Use>
void Rasteriser::Impl::setUpTriangles(const Batch& bt, uint32_t first, uint32_t last, Arena<Plane>& planes,
                                      Place&& place, Use&& use) {
    const DrawProgram& p = *programs[bt.program];
    const float* v = &vertexArena[bt.vertexBase];
    const uint32_t* idx = &indexArena[bt.indexBase];
    auto corners = [&](uint32_t t, const float** c) {
        const uint32_t* i = idx + 3 * size_t(t);
        c[0] = v + size_t(i[0]) * bt.stride;
        c[1] = v + size_t(i[1]) * bt.stride;
        c[2] = v + size_t(i[2]) * bt.stride;
    };
    // Draws that neither wrap nor shade flat finish in one call where the
    // processor has the lanes for it (where it has wider ones, finishTriangle
    // takes the planes eight at a time).
    const bool plain = kPlanesFourAtOnce && !kPlanesEightAtOnce && !p.anyWrap && !p.flat;
    auto finish = [&](const float* const* c, const TriangleFront& f, Prim& pr) {
        if (plain) finishPlain(p, c[0], c[1], c[2], f, pr, planes);
        else finishTriangle(p, c[0], c[1], c[2], f, pr, planes);
    };
    uint32_t t = first;
#if defined(__SSE2__)
    // Fronts eight at a time where the processor has the lanes, else four.
    constexpr uint32_t kGroup = kFinishedAhead;
    static_assert(kGroup % 8 == 0, "groups of whole eights");
    const uint32_t lanes = kFrontEightAtOnce ? 8 : 4;
    for (; t + kGroup <= last; t += kGroup) {
        Prim* ready[kGroup];
        int n = 0;
        for (uint32_t g = t; g < t + kGroup; g += lanes) {
            const float* tri[8][3];
            for (uint32_t k = 0; k < lanes; ++k) corners(g + k, tri[k]);
            TriangleFront f[8];
            const uint32_t front = lanes == 8 ? frontOfEight(p, tri, bt.cull, f) : frontOfFour(p, tri, bt.cull, f);
            for (uint32_t keep = front; keep; keep &= keep - 1) {
                const int k = __builtin_ctz(keep);
                Prim& pr = place();
                finish(tri[k], f[k], pr);
                if constexpr (FinishFirst) ready[n++] = &pr;
                else use(pr);
            }
        }
        if constexpr (FinishFirst) use(ready, n);
    }
#endif
    for (; t < last; ++t) {
        const float* c[3];
        corners(t, c);
        TriangleFront f;
        if (bt.cull && culledAtSetup(bt.cull, c[0], c[1], c[2])) continue;
        if (!frontOfTriangle(p, c[0], c[1], c[2], f)) continue;
        Prim& pr = place();
        finish(c, f, pr);
        if constexpr (FinishFirst) {
            Prim* one = &pr;
            use(&one, 1);
        } else {
            use(pr);
        }
    }
}

// The front's culling, on the workers: x and y lead the packed vertex.
bool Rasteriser::Impl::culledAtSetup(uint32_t cull, const float* a, const float* b, const float* d) {
    const float area = (a[0] * b[1] - b[0] * a[1]) + (b[0] * d[1] - d[0] * b[1]) + (d[0] * a[1] - a[0] * d[1]);
    if (!(area != 0.0f) || !std::isfinite(area)) return true;
    if (cull == CULL_CCW) return area < 0.0f;
    if (cull == CULL_CW) return area > 0.0f;
    return false;
}

// Whether one of the triangle's edges has the whole tile outside.
bool Rasteriser::Impl::missesTile(const Prim& pr, int32_t col, int32_t row) {
    const int64_t x0 = int64_t(col) * kTile, x1 = x0 + kTile - 1;
    const int64_t y0 = int64_t(row) * kTile, y1 = y0 + kTile - 1;
    for (int e = 0; e < 3; ++e) {
        const int64_t x = pr.a[e] > 0 ? x1 : x0, y = pr.b[e] > 0 ? y1 : y0;
        if (pr.a[e] * x + pr.b[e] * y + pr.c[e] < 0) return true;
    }
    return false;
}

Rasteriser::Impl::Hidden Rasteriser::Impl::hiddenWork(uint32_t tile, const Tile& t) const {
    Hidden h;
    uint32_t coverW = 0;
    size_t coverK = 0;
    auto item = [&](uint32_t w, size_t k) -> const Prim& {
        const uint32_t ref = bins[size_t(w) * tileCount() + tile][k];
        return (ref & kGlobalRef) ? prims[ref & ~kGlobalRef] : workerQueues[w].prims[ref];
    };
    auto planesAt = [&](uint32_t w, size_t k, const Prim& pr) {
        const uint32_t ref = bins[size_t(w) * tileCount() + tile][k];
        return ((ref & kGlobalRef) ? planes.data() : workerQueues[w].planes.data()) + pr.plane;
    };
    // The last triangle that shades every pixel of the tile within its
    // target, whatever the target held.
    bool found = false;
    if (!anyIgnoresTarget) return h;
    for (uint32_t w = chunkCount; w-- > 0 && !found;) {
        const size_t n = bins[size_t(w) * tileCount() + tile].size();
        for (size_t k = n; k-- > 0;) {
            const Prim& pr = item(w, k);
            if (pr.kind != PRIM_TRIANGLE || !ignoresTarget[pr.program]) continue;
            const DrawProgram& p = *programs[pr.program];
            const int32_t right = std::min<int32_t>(t.right, int32_t(p.st.renderTarget.width)) - 1;
            const int32_t bottom = std::min<int32_t>(t.bottom, int32_t(p.st.renderTarget.height)) - 1;
            if (right < t.left || bottom < t.top || pr.xMin > t.left || pr.xMax < right || pr.yMin > t.top ||
                pr.yMax < bottom || !wholeInside(pr, t.top, bottom, t.left, right) ||
                !coverAlphaPasses(p, planesAt(w, k, pr), pr.affine))
                continue;
            h.to = Hidden::at(w, k);
            h.program = pr.program;
            h.hidden = t;
            h.shown = Tile{t.left, t.top, t.left, t.top};
            coverW = w;
            coverK = k;
            found = true;
            break;
        }
    }
    // Else the last triangle that shades whole rows of the tile at its top
    // or bottom (the edge of a border bar across the tile): under them.
    for (uint32_t w = chunkCount; w-- > 0 && !found;) {
        const size_t n = bins[size_t(w) * tileCount() + tile].size();
        for (size_t k = n; k-- > 0;) {
            const Prim& pr = item(w, k);
            if (pr.kind != PRIM_TRIANGLE || !ignoresTarget[pr.program]) continue;
            const DrawProgram& p = *programs[pr.program];
            const int32_t right = std::min<int32_t>(t.right, int32_t(p.st.renderTarget.width)) - 1;
            const int32_t bottom = std::min<int32_t>(t.bottom, int32_t(p.st.renderTarget.height)) - 1;
            if (right < t.left || bottom < t.top || pr.xMin > t.left || pr.xMax < right) continue;
            // The rows inside over the tile's columns are one run (the
            // triangle is convex): from the top row down, or from the
            // bottom row up, as far as they go.
            int32_t down = t.top - 1, up = bottom + 1;
            if (pr.yMin <= t.top && wholeInside(pr, t.top, t.top, t.left, right)) {
                int32_t lo = t.top, hi = std::min(bottom, pr.yMax);
                while (lo < hi) {
                    const int32_t mid = lo + (hi - lo + 1) / 2;
                    if (wholeInside(pr, t.top, mid, t.left, right)) lo = mid;
                    else hi = mid - 1;
                }
                down = lo;
            }
            if (down < bottom && pr.yMax >= bottom && wholeInside(pr, bottom, bottom, t.left, right)) {
                int32_t lo = std::max(t.top, pr.yMin), hi = bottom;
                while (lo < hi) {
                    const int32_t mid = lo + (hi - lo) / 2;
                    if (wholeInside(pr, mid, bottom, t.left, right)) hi = mid;
                    else lo = mid + 1;
                }
                up = lo;
            }
            if (down < t.top && up > bottom) continue;
            if (!coverAlphaPasses(p, planesAt(w, k, pr), pr.affine)) continue;
            h.to = Hidden::at(w, k);
            h.program = pr.program;
            if (down - t.top + 1 >= bottom + 1 - up) {
                h.hidden = Tile{t.left, t.top, t.right, down + 1};
                h.shown = Tile{t.left, down + 1, t.right, t.bottom};
            } else {
                h.hidden = Tile{t.left, up, t.right, t.bottom};
                h.shown = Tile{t.left, t.top, t.right, up};
            }
            coverW = w;
            coverK = k;
            found = true;
            break;
        }
    }
    if (!found) return h;
    // Back from it to the first item whose work shows.
    const DrawProgram& cover = *programs[h.program];
    for (uint32_t w = coverW + 1; w-- > 0;) {
        const size_t n = w == coverW ? coverK : bins[size_t(w) * tileCount() + tile].size();
        for (size_t k = n; k-- > 0;) {
            const Prim& pr = item(w, k);
            if (pr.kind == PRIM_CLEAR) {
                const ClearCmd& c = clears[pr.program];
                if (clearHiddenBy(c.flags, c.rect, c.target, c.depth, cover)) continue;
                // The front end clears the stencil with the rest every frame
                // though nothing there reads it: the cover keeps the
                // stencil, so only that part of the clear runs. (One such
                // clear: an earlier one's stencil would show through it.)
                if (!h.stencilOnly && c.dsStencil &&
                    clearHiddenBy(c.flags & ~uint32_t(CLEAR_STENCIL), c.rect, c.target, c.depth, cover)) {
                    h.stencilOnly = Hidden::at(w, k);
                    continue;
                }
            } else if (pr.program == h.program || drawHiddenBy(*programs[pr.program], cover)) {
                continue;
            }
            h.from = Hidden::at(w, k);
            return h;
        }
    }
    return h;  // everything before it (from 0)
}

void Rasteriser::Impl::runTile(uint32_t tile, unsigned index) {
    SpanData& s = *scratch[index];
    const int32_t col = int32_t(tile) % tileCols, row = int32_t(tile) / tileCols;
    const Tile t{col * kTile, row * kTile, col * kTile + kTile, row * kTile + kTile};
    const Hidden hidden = hiddenWork(tile, t);
    bool stencilBefore = false;  // the item before wrote stencil
    uint32_t writer = ~0u;       // its program (~0: a clear)
    for (uint32_t w = 0; w < chunkCount; ++w) {
        const WorkerQueue& q = workerQueues[w];
        const std::vector<uint32_t>& bin = bins[size_t(w) * tileCount() + tile];
        auto primOf = [&](uint32_t ref) -> const Prim& {
            return (ref & kGlobalRef) ? prims[ref & ~kGlobalRef] : q.prims[ref];
        };
        auto planesOf = [&](uint32_t ref, const Prim& pr) {
            return ((ref & kGlobalRef) ? planes.data() : q.planes.data()) + pr.plane;
        };
        for (size_t k = 0; k < bin.size(); ++k) {
            // The records and planes were written at set-up, often by the
            // other thread and long enough ago to have left the cache: ask
            // for a primitive eight ahead (both lines it spans), and for the
            // planes of the one four ahead (whose record was asked for four
            // turns ago; small triangles mostly go two to a turn).
            if (k + 8 < bin.size()) {
                const char* ahead = reinterpret_cast<const char*>(&primOf(bin[k + 8]));
                __builtin_prefetch(ahead);
                __builtin_prefetch(ahead + sizeof(Prim) - 1);
            }
            if (k + 4 < bin.size()) {
                const Prim& ahead = primOf(bin[k + 4]);
                const char* pa = reinterpret_cast<const char*>(planesOf(bin[k + 4], ahead));
                __builtin_prefetch(pa);
                __builtin_prefetch(pa + 64);
                __builtin_prefetch(pa + 127);
            }
            const Prim& pr = primOf(bin[k]);
            if (writesDepth(pr)) depthBounds[tile].epoch = 0;
            // Stencil values taken before a draw that writes stencil serve
            // it, but not what follows it.
            const uint32_t self = pr.kind == PRIM_CLEAR ? ~0u : pr.program;
            if (stencilBefore && (self != writer || self == ~0u)) depthBounds[tile].stencilEpoch = 0;
            stencilBefore = writesStencil(pr);
            writer = self;
            // Work under the cover runs only where the tile shows it.
            auto underCover = [&](size_t i, const Prim& item) {
                return hidden.covers(w, i) && (item.kind == PRIM_CLEAR || item.program != hidden.program);
            };
            const bool under = underCover(k, pr);
            if (hidden.stencilOnly == Hidden::at(w, k)) runClear(clears[pr.program], hidden.hidden, true);
            const Tile where = under ? hidden.shown : t;
            if (where.top >= where.bottom) continue;
            if (pr.kind == PRIM_CLEAR) {
                runClear(clears[pr.program], where);
                continue;
            }
            const Plane* pl = planesOf(bin[k], pr);
            if (pr.kind != PRIM_TRIANGLE) {
                runLine(*programs[pr.program], pr, pl, s, where);
                continue;
            }
            if (k + 1 < bin.size()) {
                const Prim& next = primOf(bin[k + 1]);
                if (next.kind == PRIM_TRIANGLE && next.program == pr.program && underCover(k + 1, next) == under &&
                    runPair(*programs[pr.program], pr, pl, next, planesOf(bin[k + 1], next), s, where)) {
                    ++k;
                    continue;
                }
            }
            runTriangle(*programs[pr.program], pr, pl, s, where, programCuts[pr.program]);
        }
    }
    if (flushCopy) {
        // The tile is done: its part of the copy, while it is in the cache.
        const RasterRect r{t.left, t.top, std::min(t.right, int32_t(flushCopy->width)),
                           std::min(t.bottom, int32_t(flushCopy->height))};
        if (r.left < r.right && r.top < r.bottom) flushCopy->copy(flushCopy->context, r);
    }
}

namespace {
// Where chunk c of `chunks` starts among n items. The chunks shrink from the
// first to the last, the last an eighth of the first: every tile waits for
// the last chunk to be set up, and the threads the system runs late take the
// last chunks, so that what they hold everyone up for stays short, while
// the first ones, which the thread that opened the job takes before the
// others come, cost few turns at the shared counter.
uint32_t chunkStart(uint32_t c, uint32_t chunks, uint32_t n) {
    if (c == 0 || chunks < 2) return c == 0 ? 0 : n;
    if (c >= chunks) return n;
    const double r = std::pow(8.0, -1.0 / double(chunks - 1));
    const double share = (1.0 - std::pow(r, double(c))) / (1.0 - std::pow(r, double(chunks)));
    return std::min(n, uint32_t(double(n) * share));
}
}  // namespace

void Rasteriser::Impl::run(unsigned index) {
    const uint32_t from = firstBinned, n = itemCount - from;
    for (;;) {
        const uint32_t c = nextChunk.fetch_add(1, std::memory_order_relaxed);
        if (c >= chunkCount) break;
        setUpChunk(c, from + chunkStart(c, chunkCount, n), from + chunkStart(c + 1, chunkCount, n));
        if (chunksDone.fetch_add(1, std::memory_order_acq_rel) + 1 == chunkCount && threads + guestSlots > 1) {
            std::lock_guard<std::mutex> lock(m);  // (a waiter checks under it before it sleeps)
            binned.notify_all();
        }
    }
    // Every chunk must be set up and binned before any tile runs: the
    // wait is short unless a thread setting one up was not being run.
    if (!spinUntil([&] { return chunksDone.load(std::memory_order_acquire) >= chunkCount; }, kJoinSpin)) {
        std::unique_lock<std::mutex> lock(m);
        binned.wait(lock, [&] { return chunksDone.load(std::memory_order_acquire) >= chunkCount; });
    }
    const uint32_t tiles = tileCount();
    auto take = [&](uint32_t t) {
        return !tileTaken[t].load(std::memory_order_relaxed) &&
               !tileTaken[t].exchange(1, std::memory_order_relaxed);
    };
    // First this worker's own band of rows of tiles, the same at every flush
    // of the same size: a tile's pixels, in the target and in the depth
    // buffer, are then still in the cache of the processor that drew them
    // at the flush before. Drawn by another, every line of them came from that
    // processor's cache or from memory: with all threads, large triangles
    // shaded a third slower per pixel than on one, and that cost more than
    // fetching the primitives another worker set up. A guest's band is the
    // last, which the others take first when it comes late or not at all.
    const unsigned shares = threads + guestSlots;
    const uint32_t bandFirst = uint32_t(uint64_t(tiles) * index / shares);
    const uint32_t bandEnd = uint32_t(uint64_t(tiles) * (index + 1) / shares);
    for (uint32_t t = bandFirst; t < bandEnd; ++t)
        if (take(t)) runTile(t, index);
    // Then the rest, from the far end: the tiles their owners reach last.
    for (uint32_t t = tiles; t-- > 0;)
        if (take(t)) runTile(t, index);
}

// Whether the queued primitives are mostly small, judged by the bounding
// boxes of a few triangles of each draw. One thread draws small ones in
// order (runInOrder), which saves their lists; large ones gain more from
// the tiles, where a tile's pixels stay in the cache for every primitive
// over it.
bool Rasteriser::Impl::mostlySmall() const {
    constexpr double kSmallBox = 256.0;  // pixels, on average
    constexpr float kSide = 4096.0f;     // a side counts as at most this
    auto box = [&](float w, float h) {
        w = w < kSide ? w + 1.0f : kSide;  // (not a number too)
        h = h < kSide ? h + 1.0f : kSide;
        return double(w) * double(h);
    };
    double area = 0.0, count = 0.0;
    // The runs' counts add up to itemCount, and the area only grows: once
    // it reaches the bound for the whole queue, the answer is known.
    const double bound = kSmallBox * double(itemCount);
    for (const Run& run : runs) {
        if (area >= bound) return false;
        count += run.count;
        if (run.batch == kReadyRun) {
            for (uint32_t k = run.first; k < run.first + run.count; ++k)
                area += box(float(prims[k].xMax - prims[k].xMin), float(prims[k].yMax - prims[k].yMin));
            continue;
        }
        const Batch& bt = batches[run.batch];
        const uint32_t samples = std::min(run.count, 16u);
        double sampled = 0.0;
        for (uint32_t i = 0; i < samples; ++i) {
            const uint32_t* tri = &indexArena[bt.indexBase + 3 * (run.first + run.count / samples * i)];
            const float* a = &vertexArena[bt.vertexBase + size_t(tri[0]) * bt.stride];
            const float* b = &vertexArena[bt.vertexBase + size_t(tri[1]) * bt.stride];
            const float* c = &vertexArena[bt.vertexBase + size_t(tri[2]) * bt.stride];
            sampled += box(std::max({a[0], b[0], c[0]}) - std::min({a[0], b[0], c[0]}),
                           std::max({a[1], b[1], c[1]}) - std::min({a[1], b[1], c[1]}));
        }
        area += sampled / samples * run.count;
    }
    return area < kSmallBox * count;
}

// One thread: each primitive runs as soon as it is set up, with no tile
// lists between; its planes are still in the cache. With mayStop, stops
// between slices once a guest waits and enough is left for the tiles to
// share: returns the queue position it stopped at (itemCount when done).
uint32_t Rasteriser::Impl::runInOrder(bool mayStop) {
    SpanData& s = *scratch[0];
    WorkerQueue& q = workerQueues[0];
    auto stopAt = [&](uint32_t pos) {
        return mayStop && itemCount - pos >= kTiledRest && guestWaiting.load(std::memory_order_relaxed);
    };
    uint32_t pos = 0;
    for (const Run& run : runs) {
        if (run.batch == kReadyRun) {
            if (stopAt(pos)) return pos;
            for (uint32_t k = run.first; k < run.first + run.count; ++k) {
                if (writesDepth(prims[k])) nextDepthEpoch();
                const bool stencil = writesStencil(prims[k]);
                if (stencil) nextStencilEpoch();
                runEverywhere(prims[k], planes.data(), s);
                if (stencil) nextStencilEpoch();
            }
            pos += run.count;
            continue;
        }
        const Batch& bt = batches[run.batch];
        const DrawProgram& p = *programs[bt.program];
        const uint8_t cuts = programCuts[bt.program];
        if (p.depthWrite) nextDepthEpoch();
        const bool stencil = gfx::writesStencil(p);
        if (stencil) nextStencilEpoch();
        Prim pr[kFinishedAhead];
        uint32_t placed = 0, used = 0;
        for (uint32_t b = 0; b < run.count; b += kInOrderSlice) {
            if (stopAt(pos + b)) return pos + b;
            setUpTriangles<true>(
                bt, run.first + b, run.first + std::min(run.count, b + kInOrderSlice), q.planes,
                [&]() -> Prim& {
                    if (placed == used) {
                        q.planes.clear();  // (the triangles placed before are drawn)
                        placed = used = 0;
                    }
                    return pr[placed++];
                },
                [&](Prim* const* ready, int n) {
                    used += uint32_t(n);
                    for (int i = 0; i < n; ++i) {
                        const Prim& t = *ready[i];
                        const Plane* pl = q.planes.data() + t.plane;
                        // Most are small: two in a row over the same few
                        // columns (a quad's halves) are shaded together.
                        if (i + 1 < n && runPair(p, t, pl, *ready[i + 1], q.planes.data() + ready[i + 1]->plane,
                                                 s, kEverywhere)) {
                            ++i;
                            continue;
                        }
                        // Most are narrow and inside one tile: no tile to clip to.
                        const int32_t col = t.xMin / kTile, row = t.yMin / kTile;
                        if (col != t.xMax / kTile || row != t.yMax / kTile ||
                            !runNarrow(p, t, pl, s, t.yMin, t.yMax - t.yMin + 1, t.xMin, t.xMax,
                                       (col + 1) * kTile))
                            runOnTiles(p, t, pl, s, cuts);
                    }
                });
        }
        if (stencil) nextStencilEpoch();
        pos += run.count;
    }
    return itemCount;
}

// A triangle on each tile it touches, as the tiles would run it
// (runTriangle works within one tile).
void Rasteriser::Impl::runOnTiles(const DrawProgram& p, const Prim& pr, const Plane* pl, SpanData& s,
                                  uint8_t cuts) {
    for (int32_t top = pr.yMin - pr.yMin % kTile; top <= pr.yMax; top += kTile)
        for (int32_t left = pr.xMin - pr.xMin % kTile; left <= pr.xMax; left += kTile)
            runTriangle(p, pr, pl, s, Tile{left, top, left + kTile, top + kTile}, cuts);
}

// A primitive set up when drawn, over the whole target.
void Rasteriser::Impl::runEverywhere(const Prim& pr, const Plane* planeBase, SpanData& s) {
    if (pr.kind == PRIM_CLEAR) {
        runClear(clears[pr.program], kEverywhere);
        return;
    }
    const DrawProgram& p = *programs[pr.program];
    const Plane* pl = planeBase + pr.plane;
    if (pr.kind == PRIM_LINE) {
        runLine(p, pr, pl, s, kEverywhere);
        return;
    }
    runOnTiles(p, pr, pl, s, programCuts[pr.program]);
}

// Runs job(index) on every worker, the calling thread being worker 0,
// and returns when all are done.
template <typename F>
void Rasteriser::Impl::runOnAll(F& job) {
    if (workers.empty() && !guestSlots) {
        job(0u);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m);
        taskFn = [](void* context, unsigned worker) { (*static_cast<F*>(context))(worker); };
        taskContext = &job;
        open = true;
        accepting = false;
        posted.store(++generation, std::memory_order_release);
    }
    go.notify_all();  // no system call when every worker is awake
    job(0u);  // returns once every piece of work is taken
    spinUntil([&] { return active.load(std::memory_order_acquire) == 0; }, kJoinSpin);
    std::unique_lock<std::mutex> lock(m);
    done.wait(lock, [&] { return active.load(std::memory_order_relaxed) == 0; });
    open = false;
}

// No job for a guest comes from the flush running.
void Rasteriser::Impl::refuseGuest() {
    if (!guestSlots) return;
    {
        std::lock_guard<std::mutex> lock(m);
        accepting = false;
    }
    go.notify_all();
}

// The guest: waits until the flush running here opens its job or draws
// without one, and works in the job as worker `threads` if open. Its
// coming makes a queue being drawn in order open a job for the rest.
void Rasteriser::Impl::joinAsGuest() {
    std::unique_lock<std::mutex> lock(m);
    if (accepting) guestWaiting.store(true, std::memory_order_relaxed);
    go.wait(lock, [&] { return open || !accepting; });
    if (open) workInJob(lock, threads);
}

// Copies [0, w) x [0, h) outside the tiles of the pass.
void Rasteriser::Impl::copyOutsideTiles(const FlushCopy& fc, int32_t tilesRight, int32_t tilesBottom) {
    const int32_t w = int32_t(fc.width), h = int32_t(fc.height);
    const int32_t r = std::min(w, tilesRight), b = std::min(h, tilesBottom);
    if (r < w && b > 0) fc.copy(fc.context, RasterRect{std::max(r, 0), 0, w, b});
    if (b < h) fc.copy(fc.context, RasterRect{0, std::max(b, 0), w, h});
}

// Hands the queued work over to o, whose own queue is empty, taking its
// (empty) queue; the programs go with the work.
void Rasteriser::Impl::swapQueue(Impl& o) {
    std::swap(batches, o.batches);
    std::swap(runs, o.runs);
    std::swap(vertexArena, o.vertexArena);
    std::swap(indexArena, o.indexArena);
    std::swap(itemCount, o.itemCount);
    std::swap(programs, o.programs);
    std::swap(programCount, o.programCount);
    std::swap(current, o.current);
    std::swap(recent, o.recent);
    std::swap(recentCount, o.recentCount);
    std::swap(prims, o.prims);
    std::swap(extentR, o.extentR);
    std::swap(extentB, o.extentB);
    std::swap(planes, o.planes);
    std::swap(clears, o.clears);
}

void Rasteriser::Impl::flushHere(const FlushCopy* copy) {
    if (copy && !copy->copy) copy = nullptr;
    flushCopy = copy;
    if (itemCount == 0) {
        refuseGuest();
        if (copy) copyOutsideTiles(*copy, 0, 0);
        return;
    }
    tileCols = (extentR + kTile - 1) / kTile;
    tileRows = (extentB + kTile - 1) / kTile;
    // The surfaces may have changed since the last flush.
    nextDepthEpoch();
    nextStencilEpoch();
    if (depthBounds.size() < tileCount()) depthBounds.resize(tileCount());
    programWrites.resize(programCount);
    programCuts.resize(programCount);
    for (size_t i = 0; i < programCount; ++i) {
        const DrawProgram& p = *programs[i];
        programWrites[i] = uint8_t((p.depthWrite ? 1 : 0) | (gfx::writesStencil(p) ? 2 : 0));
        programCuts[i] = p.fastRows ? uint8_t((depthBoundApplies(p) ? 1 : 0) | (stencilBoundApplies(p) ? 2 : 0)) : 0;
    }
    // Drawn in order on one thread, unless a guest comes: the rest is
    // then shared in tiles.
    firstBinned = threads == 1 && mostlySmall() ? runInOrder(guestSlots != 0) : 0;
    if (firstBinned == itemCount) {
        refuseGuest();
        if (copy) copyOutsideTiles(*copy, 0, 0);
    } else {
        // Chunks of at least a few hundred items, a few per thread.
        chunkCount = std::clamp<uint32_t>((itemCount - firstBinned) / 256, 1,
                                          (threads + guestSlots) * kChunksPerThread);
        const size_t lists = size_t(chunkCount) * tileCount();
        if (bins.size() < lists) bins.resize(lists);  // never shrunk: the lists keep their memory
        for (size_t i = 0; i < lists; ++i) bins[i].clear();
        workerQueues[0].planes.clear();  // (what the in-order part left)
        if (tileTakenSize < tileCount()) {
            tileTakenSize = tileCount();
            tileTaken = std::make_unique<std::atomic<uint8_t>[]>(tileTakenSize);
        }
        for (uint32_t t = 0; t < tileCount(); ++t) tileTaken[t].store(0, std::memory_order_relaxed);
        ignoresTarget.resize(programCount);
        anyIgnoresTarget = false;
        for (size_t i = 0; i < programCount; ++i)
            anyIgnoresTarget |= (ignoresTarget[i] = drawIgnoresTarget(*programs[i])) != 0;
        nextChunk.store(0);
        chunksDone.store(0);
        auto job = [this](unsigned index) { run(index); };
        runOnAll(job);
        if (copy) copyOutsideTiles(*copy, tileCols * kTile, tileRows * kTile);
    }
    firstBinned = 0;
    guestWaiting.store(false, std::memory_order_relaxed);
    flushCopy = nullptr;
    for (auto& s : scratch) {
        stats.pixelsShaded += s->shaded;
        s->shaded = 0;
    }
    prims.clear();
    extentR = extentB = 0;
    runs.clear();
    batches.clear();
    vertexArena.clear();
    indexArena.clear();
    itemCount = 0;
    for (WorkerQueue& q : workerQueues) {
        q.prims.clear();
        q.planes.clear();
    }
    planes.clear();
    clears.clear();
    // Keep the current program for draws that follow.
    if (current >= 0) {
        std::swap(programs[0], programs[size_t(current)]);
        current = 0;
        programCount = 1;
    } else {
        programCount = 0;
    }
}

// ------------------------------------------------------------ spans

// Interpolates and shades pixels [x0, x1) of row y.
void Rasteriser::Impl::shadeRun(const DrawProgram& p, const Prim& pr, const Plane* pl, SpanData& s, int32_t y,
                                int32_t x0, int32_t x1) {
    if (p.fastRows) {
        s.shaded += p.fastRows(p, FastPrim{pl, pr.ox, pr.oy, pr.affine}, y, 1, &x0, &x1, x1);
        return;
    }
    const float fy = float(y) - pr.oy;
    float fx[kSpan];
    for (int32_t xs = x0; xs < x1; xs += kSpan) {
        const int n = int(std::min<int32_t>(kSpan, x1 - xs));
        s.x = xs;
        s.y = y;
        s.n = n;
        std::memset(s.live, 1, size_t(n));
        for (int k = 0; k < n; ++k) fx[k] = float(xs + k) - pr.ox;
        {
            // The depth bias is taken off the plane's value at the origin.
            const Plane& z = pl[0];
            planeRun(z.c - p.zBias, z.dx, z.dy * fy, fx, n, s.z, nullptr);
        }
        if (p.earlyDepth) {
            p.earlyDepth(p, s);
            if (!anyLive(s.live, n)) continue;
        }
        const bool perspective = !pr.affine;
        if (p.needWAlways && pr.affine) {
            const float w = 1.0f / std::max(pl[1].c, 1e-30f);
            for (int k = 0; k < n; ++k) s.w[k] = w;
        } else if (p.needW && !pr.affine) {
            const Plane& q = pl[1];
            // rhw is positive after clipping; the floor keeps a stray
            // zero from turning into infinities.
            planeRun(q.c, q.dx, q.dy * fy, fx, n, s.w, nullptr);
            int k = 0;
#if defined(__SSE2__)
            const __m128 tiny = _mm_set1_ps(1e-30f), one = _mm_set1_ps(1.0f);
            for (; k + 4 <= n; k += 4)
                _mm_storeu_ps(s.w + k, _mm_div_ps(one, _mm_max_ps(_mm_loadu_ps(s.w + k), tiny)));
#endif
            for (; k < n; ++k) s.w[k] = 1.0f / (s.w[k] > 1e-30f ? s.w[k] : 1e-30f);
        }
        float* spanFloats = reinterpret_cast<float*>(&s);
        for (int i = 0; i < p.attrCount; ++i) {
            const AttrSlot& a = p.attrs[i];
            const Plane& ap = pl[2 + i];
            planeRun(ap.c, ap.dx, ap.dy * fy, fx, n, spanFloats + a.spanOffset,
                     a.perspective && perspective ? s.w : nullptr);
        }
        for (int i = 0; i < p.lodOrProjectedCount; ++i) {
            const int st = p.lodOrProjected[i];
            if (p.samplers[st].needLod) computeLod(p, pr, pl, s, st);
            if (p.projected[st]) {
                const float* d = s.coord[st][p.projComponent[st]];
                for (int k = 0; k < n; ++k) {
                    float inv = d[k] != 0.0f ? 1.0f / d[k] : 0.0f;
                    s.coord[st][0][k] *= inv;
                    s.coord[st][1][k] *= inv;
                }
            }
        }
        uint32_t count = 0;
        for (int k = 0; k < n; ++k) count += s.live[k];
        s.shaded += count;
        shadeSpan(p, s);
    }
}

// log2 of the larger screen-space footprint of a pixel in level-0 texels.
void Rasteriser::Impl::computeLod(const DrawProgram& p, const Prim& pr, const Plane* pl, SpanData& s, int st) {
    const Plane& q = pl[1];
    const Plane& up = pl[2 + p.coordAttr[st][0]];
    const Plane& vp = pl[2 + p.coordAttr[st][1]];
    const TextureView& t = *p.samplers[st].tex;
    const float W = float(t.levels[0].width), H = float(t.levels[0].height);
    const float* u = s.coord[st][0];
    const float* v = s.coord[st][1];
    for (int k = 0; k < s.n; ++k) {
        // Affine primitives keep u and v themselves in their planes.
        float w = pr.affine ? 1.0f : s.w[k];
        float dudx = (up.dx - u[k] * q.dx) * w * W, dvdx = (vp.dx - v[k] * q.dx) * w * H;
        float dudy = (up.dy - u[k] * q.dy) * w * W, dvdy = (vp.dy - v[k] * q.dy) * w * H;
        float rx = dudx * dudx + dvdx * dvdx, ry = dudy * dudy + dvdy * dvdy;
        float r = std::max(rx, ry);
        s.lod[st][k] = r > 0.0f ? 0.5f * std::log2(r) : -64.0f;
    }
}

// Whether edge e has the rectangle's pixel nearest to it (where its
// function is smallest) outside.
bool Rasteriser::Impl::cornerOutside(const Prim& pr, int e, int64_t top, int64_t bottom, int64_t left, int64_t right) {
    const int64_t x = pr.a[e] > 0 ? left : right, y = pr.b[e] > 0 ? top : bottom;
    return pr.a[e] * x + pr.b[e] * y + pr.c[e] < 0;
}

// Whether the rectangle of pixels lies inside all three edges.
bool Rasteriser::Impl::wholeInside(const Prim& pr, int64_t top, int64_t bottom, int64_t left, int64_t right) {
    for (int e = 0; e < 3; ++e)
        if (cornerOutside(pr, e, top, bottom, left, right)) return false;
    return true;
}

// The edge functions of a narrow triangle for the fused routine, in 32
// bits; false when a value met could leave them.
bool Rasteriser::Impl::smallCover(const Prim& pr, int32_t yStart, int32_t rows, int64_t left, int64_t right,
                                  SmallCover* c) {
    const int64_t width = right - left + 1;
    for (int i = 0; i < 3; ++i) {
        const int64_t a = pr.a[i], b = pr.b[i], e = a * left + b * yStart + pr.c[i];
        const int64_t bound = std::abs(e) + 16 * std::abs(a) + int64_t(rows) * std::abs(b);
        if (bound >= (int64_t(1) << 30)) return false;
        c->e0[i] = int32_t(e);
        c->a[i] = int32_t(a);
        c->b[i] = int32_t(b);
    }
    c->left = int32_t(left);
    c->width = int32_t(width);
    return true;
}

// The runs of a triangle at most 16 pixels wide (within the tile): the
// three edge functions at every pixel of a row at once, in 32 bits where
// every value met fits; false (nothing done) otherwise.
bool Rasteriser::Impl::smallTriangleRows(const Prim& pr, int32_t yStart, int32_t rows, int64_t left, int64_t right,
                                         int32_t* x0s, int32_t* x1s) {
#if defined(__SSE2__)
    const int64_t width = right - left + 1;
    if (width > 16) return false;
    int32_t e0[3], a32[3], b32[3];
    for (int i = 0; i < 3; ++i) {
        const int64_t a = pr.a[i], b = pr.b[i], e = a * left + b * yStart + pr.c[i];
        const int64_t bound = std::abs(e) + 16 * std::abs(a) + int64_t(rows) * std::abs(b);
        if (bound >= (int64_t(1) << 30)) return false;
        e0[i] = int32_t(e);
        a32[i] = int32_t(a);
        b32[i] = int32_t(b);
    }
    const uint32_t inWidth = (1u << width) - 1;
    switch ((width + 3) / 4) {
    case 1: rowsOfChunks<1>(e0, a32, b32, rows, int32_t(left), inWidth, x0s, x1s); break;
    case 2: rowsOfChunks<2>(e0, a32, b32, rows, int32_t(left), inWidth, x0s, x1s); break;
    case 3: rowsOfChunks<3>(e0, a32, b32, rows, int32_t(left), inWidth, x0s, x1s); break;
    default: rowsOfChunks<4>(e0, a32, b32, rows, int32_t(left), inWidth, x0s, x1s); break;
    }
    return true;
#else
    (void)pr, (void)yStart, (void)rows, (void)left, (void)right, (void)x0s, (void)x1s;
    return false;
#endif
}

#if defined(__SSE2__)
template <int Chunks>
void Rasteriser::Impl::rowsOfChunks(const int32_t* e0, const int32_t* a, const int32_t* b, int32_t rows, int32_t left,
                                    uint32_t inWidth, int32_t* x0s, int32_t* x1s) {
    __m128i e[3][Chunks], step[3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < Chunks; ++j) {
            const int32_t at = e0[i] + a[i] * 4 * j;
            e[i][j] = _mm_setr_epi32(at, at + a[i], at + 2 * a[i], at + 3 * a[i]);
        }
        step[i] = _mm_set1_epi32(b[i]);
    }
    const __m128i below = _mm_set1_epi32(-1);
    for (int32_t r = 0; r < rows; ++r) {
        uint32_t bits = 0;
        for (int j = 0; j < Chunks; ++j) {
            const __m128i in = _mm_and_si128(
                _mm_and_si128(_mm_cmpgt_epi32(e[0][j], below), _mm_cmpgt_epi32(e[1][j], below)),
                _mm_cmpgt_epi32(e[2][j], below));
            bits |= uint32_t(_mm_movemask_ps(_mm_castsi128_ps(in))) << (4 * j);
            for (int i = 0; i < 3; ++i) e[i][j] = _mm_add_epi32(e[i][j], step[i]);
        }
        bits &= inWidth;
        // A triangle covers one run per row: from the first pixel inside to the last.
        x0s[r] = left + (bits ? __builtin_ctz(bits) : 0);
        x1s[r] = bits ? left + 32 - __builtin_clz(bits) : x0s[r];
    }
}
#endif

// Columns [left, right] of rows yStart .. yStart + rows - 1 of a
// triangle, within a tile ending at column tileRight, when they are
// narrow enough for one vector per row: the fused routine finds each
// row's run from the edge functions itself (the same pixels as runs
// would give, even where the rectangle is all inside). False when not
// done that way.
bool Rasteriser::Impl::runNarrow(const DrawProgram& p, const Prim& pr, const Plane* pl, SpanData& s, int32_t yStart,
                                 int32_t rows, int32_t left, int32_t right, int32_t tileRight) {
    if (!p.fastRows || right - left >= std::max(p.fastLanes, p.fastNarrowLanes)) return false;
    SmallCover c;
    if (pr.small) {
        // Known to fit: 32-bit arithmetic, which wraps as the exact values do not.
#pragma GCC unroll 3
        for (int i = 0; i < 3; ++i) {
            c.e0[i] = int32_t(uint32_t(pr.a[i]) * uint32_t(left) + uint32_t(pr.b[i]) * uint32_t(yStart) +
                              uint32_t(uint64_t(pr.c[i])));
            c.a[i] = pr.a[i];
            c.b[i] = pr.b[i];
        }
        c.left = left;
        c.width = right - left + 1;
    } else if (!smallCover(pr, yStart, rows, left, right, &c)) {
        return false;
    }
    FastPrim fp{pl, pr.ox, pr.oy, pr.affine};
    fp.cover = &c;
    // Sixteen lanes take the narrowest two rows at a time.
    const FastRowsFn fast = right - left < p.fastNarrowLanes && p.fastLanes != 16 ? p.fastRowsNarrow : p.fastRows;
    s.shaded += fast(p, fp, yStart, rows, nullptr, nullptr, std::min(tileRight, p.surfaceRight));
    return true;
}

// Two small triangles of one program, a then b, whose pixels within the
// tile lie within a tile's height and sixteen columns (or a vector's width,
// if wider): the fused routine shades them in one call, a strip of a
// vector's width at a time, left to right. A quad's halves a little wider
// than one vector (a grid's cells) thus take two passes of whole vectors
// rather than a run per triangle and row. Each pixel lies in one strip and
// is shaded there by a, then b, as two calls would. False when not done
// that way.
bool Rasteriser::Impl::runPair(const DrawProgram& p, const Prim& a, const Plane* pa, const Prim& b, const Plane* pb,
                               SpanData& s, const Tile& t) {
    if (!p.fastRows || !a.small || !b.small || a.affine != b.affine) return false;
    const int32_t left = std::max(std::min(a.xMin, b.xMin), t.left);
    const int32_t right = std::min(std::max(a.xMax, b.xMax), t.right - 1);
    const int32_t top = std::max(std::min(a.yMin, b.yMin), t.top);
    const int32_t bottom = std::min(std::max(a.yMax, b.yMax), t.bottom - 1);
    // (Within sixteen columns of either triangle its edge functions stay
    // far inside 32 bits: kSmallWidth.)
    if (right - left >= std::max(p.fastLanes, 16) || bottom - top >= kTile || left > right || top > bottom)
        return false;
    // Small, and this near: 32-bit arithmetic, which wraps as the exact
    // values do not.
    // (Unrolled: a loop's bookkeeping cost the pair as much as its sums.)
    SmallCover c[2];
    const Prim* both[2] = {&a, &b};
#pragma GCC unroll 2
    for (int k = 0; k < 2; ++k) {
        const Prim& pr = *both[k];
#pragma GCC unroll 3
        for (int i = 0; i < 3; ++i) {
            c[k].e0[i] = int32_t(uint32_t(pr.a[i]) * uint32_t(left) + uint32_t(pr.b[i]) * uint32_t(top) +
                                 uint32_t(uint64_t(pr.c[i])));
            c[k].a[i] = pr.a[i];
            c[k].b[i] = pr.b[i];
        }
        c[k].left = left;
        c[k].width = right - left + 1;
    }
    FastPrim second{pb, b.ox, b.oy, b.affine};
    second.cover = &c[1];
    FastPrim first{pa, a.ox, a.oy, a.affine};
    first.cover = &c[0];
    first.second = &second;
    s.shaded += p.fastRows(p, first, top, bottom - top + 1, nullptr, nullptr, std::min(t.right, p.surfaceRight));
    return true;
}

// Each row's run of columns [left, right] inside the edges `cut` lists.
template <int Cuts>
void Rasteriser::Impl::walkEdges(const Prim& pr, const int* cut, int32_t yStart, int32_t rows, int64_t left,
                                 int64_t right, int32_t* x0s, int32_t* x1s) {
    EdgeWalk e[Cuts];
    for (int k = 0; k < Cuts; ++k) {
        const int i = cut[k];
        e[k].start(pr.a[i], pr.b[i], int64_t(pr.b[i]) * yStart + pr.c[i]);
    }
    for (int32_t r = 0; r < rows; ++r) {
        int64_t xl = left, xr = right;
#pragma GCC unroll 3
        for (int k = 0; k < Cuts; ++k) {
            e[k].limit(xl, xr);
            e[k].next();
        }
        x0s[r] = int32_t(xl);
        x1s[r] = int32_t(std::max(xl, xr + 1));
    }
}

// Cuts from a triangle's runs within a tile the blocks where every pixel
// fails (blockCuts: programCuts); returns the first row and the number of
// rows left, as (first << 32 | rows).
uint64_t Rasteriser::Impl::cutBlocks(const DrawProgram& p, const Prim& pr, const Plane* pl, SpanData& s,
                                     uint8_t blockCuts, int32_t left, int32_t right, int32_t yStart, int32_t rows,
                                     int32_t* x0s, int32_t* x1s) {
    const int32_t col = left / kTile, row = yStart / kTile;
    // (The stencil values only under a large triangle, the shade of a whole
    // target: the many small ones of a draw that counts into the stencil
    // would take them again after every one.)
    const bool byDepth = (blockCuts & 1) != 0;
    const bool byStencil = (blockCuts & 2) != 0 && (right - left + 1) * rows >= kTile * kTile / 4;
    if ((!byDepth && !byStencil) || left < 0 || yStart < 0 || col >= tileCols || row >= tileRows)
        return uint64_t(uint32_t(yStart)) << 32 | uint32_t(rows);
    TileDepthBound& b = depthBounds[size_t(row) * size_t(tileCols) + size_t(col)];
    const SurfaceView& ds = p.st.depthStencil;
    if (byDepth && (b.epoch != depthEpoch || b.bits != ds.bits)) {
        takeDepthBound(b, ds, col * kTile, row * kTile, kTile);
        b.epoch = depthEpoch;
    }
    uint64_t hidden = 0;
    if (byStencil) {
        if (b.stencilEpoch != stencilEpoch || b.stencilBits != ds.bits) {
            takeStencilBound(b, ds, col * kTile, row * kTile, kTile);
            b.stencilEpoch = stencilEpoch;
        }
        hidden = stencilHiddenBlocks(p, b);
    }
    s.shaded += cutHiddenRuns(p, byDepth ? &pl[0] : nullptr, pr.ox, pr.oy, b, hidden, col * kTile, row * kTile,
                              left, right, yStart, rows, x0s, x1s);
    return uint64_t(uint32_t(yStart)) << 32 | uint32_t(rows);
}

// The rows of a triangle inside a tile. Each edge's first or last pixel
// inside is solved once, then stepped from row to row in integers.
void Rasteriser::Impl::runTriangle(const DrawProgram& p, const Prim& pr, const Plane* pl, SpanData& s, const Tile& t,
                                   uint8_t blockCuts) {
    const int32_t yStart = std::max(pr.yMin, t.top);
    const int32_t yEnd = std::min(pr.yMax, t.bottom - 1);
    if (yStart > yEnd) return;
    const int64_t left = std::max(pr.xMin, t.left), right = std::min(pr.xMax, t.right - 1);
    int32_t x0s[kTile], x1s[kTile];
    const int32_t rows = yEnd - yStart + 1;
    if (left > right) return;
    if (runNarrow(p, pr, pl, s, yStart, rows, int32_t(left), int32_t(right), t.right)) return;
    if (wholeInside(pr, yStart, yEnd, left, right)) {
        // Every pixel of the rectangle is inside: no edge to solve.
        for (int32_t r = 0; r < rows; ++r) {
            x0s[r] = int32_t(left);
            x1s[r] = int32_t(right + 1);
        }
    } else if (!smallTriangleRows(pr, yStart, rows, left, right, x0s, x1s)) {
        // A large triangle over the tile, which most often only one of
        // its edges cuts: an edge with the rectangle's corner nearest to
        // it inside has every pixel inside, and narrows no row.
        int cut[3] = {0, 1, 2}, cuts = 0;
        for (int e = 0; e < 3; ++e)
            if (cornerOutside(pr, e, yStart, yEnd, left, right)) cut[cuts++] = e;
        if (cuts == 1) walkEdges<1>(pr, cut, yStart, rows, left, right, x0s, x1s);
        else if (cuts == 2) walkEdges<2>(pr, cut, yStart, rows, left, right, x0s, x1s);
        else walkEdges<3>(pr, cut, yStart, rows, left, right, x0s, x1s);
    }
    // Blocks where the stored depths or stencil values make every pixel fail
    // are cut from the runs the fused routines shade (the general steps,
    // which tests hold them to, shade every covered pixel).
    int32_t shadeStart = yStart, shadeRows = rows;
    if (blockCuts) {
        const uint64_t kept =
            cutBlocks(p, pr, pl, s, blockCuts, int32_t(left), int32_t(right), yStart, rows, x0s, x1s);
        shadeStart = int32_t(kept >> 32);
        shadeRows = int32_t(uint32_t(kept));
        if (shadeRows == 0) return;
    }
    if (p.fastRows) {
        const FastRowsFn fast = right - left >= kNarrowRows ? p.fastRows : p.fastRowsNarrow;
        s.shaded += fast(p, FastPrim{pl, pr.ox, pr.oy, pr.affine}, shadeStart, shadeRows, x0s, x1s,
                         std::min(t.right, p.surfaceRight));
        return;
    }
    for (int32_t r = 0; r < shadeRows; ++r)
        if (x0s[r] < x1s[r]) shadeRun(p, pr, pl, s, shadeStart + r, x0s[r], x1s[r]);
}

void Rasteriser::Impl::runLine(const DrawProgram& p, const Prim& pr, const Plane* pl, SpanData& s, const Tile& t) {
    const int32_t step = pr.line.m1 >= pr.line.m0 ? 1 : -1;
    const float dx = pr.line.x1 - pr.line.x0, dy = pr.line.y1 - pr.line.y0;
    for (int32_t m = pr.line.m0;; m += step) {
        int32_t px, py;
        if (pr.xMajor) {
            px = m;
            float t = dx != 0.0f ? (float(m) - pr.line.x0) / dx : 0.0f;
            py = int32_t(std::floor(pr.line.y0 + t * dy + 0.5f));
        } else {
            py = m;
            float t = dy != 0.0f ? (float(m) - pr.line.y0) / dy : 0.0f;
            px = int32_t(std::floor(pr.line.x0 + t * dx + 0.5f));
        }
        if (px >= p.clipL && px < p.clipR && py >= p.clipT && py < p.clipB && px >= t.left && px < t.right &&
            py >= t.top && py < t.bottom)
            shadeRun(p, pr, pl, s, py, px, px + 1);
        if (m == pr.line.m1) break;
    }
}

// ------------------------------------------------------------ clears

void Rasteriser::Impl::runClear(const ClearCmd& c, const Tile& t, bool stencilOnly) {
    const RasterRect r{std::max(c.rect.left, t.left), std::max(c.rect.top, t.top), std::min(c.rect.right, t.right),
                       std::min(c.rect.bottom, t.bottom)};
    if (stencilOnly) {
        // The other bits of each word as they are.
        const uint32_t keep = ~c.dsStencil, value = c.dsValue & c.dsStencil;
        for (int32_t y = r.top; y < r.bottom; ++y) {
            uint8_t* row = c.depth.bits + size_t(y) * c.depth.pitch;
            if (c.dsBytes == 4) {
                uint32_t* words = reinterpret_cast<uint32_t*>(row) + r.left;
                for (int32_t x = 0, n = r.right - r.left; x < n; ++x) words[x] = (words[x] & keep) | value;
            } else {
                for (int32_t x = r.left; x < r.right; ++x)
                    store16(row + 2 * x, uint16_t((load16(row + 2 * x) & keep) | value));
            }
        }
        return;
    }
    for (int32_t y = r.top; y < r.bottom; ++y) {
        if (c.flags & CLEAR_TARGET) {
            uint8_t* row = c.target.bits + size_t(y) * c.target.pitch;
            if (c.colourSize == 4) {
                uint32_t v;
                std::memcpy(&v, c.colourBytes, 4);
                fillWords(row + 4 * size_t(r.left), r.right - r.left, v);
            } else {
                for (int32_t x = r.left; x < r.right; ++x)
                    std::memcpy(row + size_t(x) * c.colourSize, c.colourBytes, c.colourSize);
            }
        }
        if (c.flags & (CLEAR_ZBUFFER | CLEAR_STENCIL)) {
            uint8_t* row = c.depth.bits + size_t(y) * c.depth.pitch;
            if (c.dsBytes == 4 && c.dsKeep == 0) {  // nothing kept: no need to read
                fillWords(row + 4 * size_t(r.left), r.right - r.left, c.dsValue);
            } else if (c.dsBytes == 4) {
                for (int32_t x = r.left; x < r.right; ++x)
                    store32(row + 4 * x, (load32(row + 4 * x) & c.dsKeep) | c.dsValue);
            } else {
                for (int32_t x = r.left; x < r.right; ++x)
                    store16(row + 2 * x, uint16_t((load16(row + 2 * x) & c.dsKeep) | c.dsValue));
            }
        }
    }
}

// ---------------------------------------------------------------- background

// The thread that draws a handed-over queue. One queue at a time: a second
// hand-over, and anything that runs the queue being filled, waits until the
// one before is drawn, so primitives reach the pixels in draw order.
struct Rasteriser::Background {
    std::mutex m;
    std::condition_variable cv;
    Impl* job = nullptr;
    bool quit = false;
    std::atomic<bool> busy{false};
    std::thread thread;

    Background() : thread([this] { loop(); }) {}
    ~Background() {
        {
            std::lock_guard<std::mutex> lock(m);
            quit = true;
        }
        cv.notify_all();
        thread.join();
    }
    void loop() {
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            cv.wait(lock, [&] { return quit || job; });
            if (!job) return;
            Impl* queue = job;
            lock.unlock();
            queue->flushHere();
            lock.lock();
            job = nullptr;
            busy.store(false, std::memory_order_release);
            cv.notify_all();
        }
    }
    void wait() {
        if (!busy.load(std::memory_order_acquire)) return;
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return job == nullptr; });
    }
    // Waits for the queue being drawn, working in its job meanwhile where
    // it has one (a queue being drawn in order opens one for its rest).
    void help() {
        if (!busy.load(std::memory_order_acquire)) return;
        Impl* queue;
        {
            std::lock_guard<std::mutex> lock(m);
            queue = job;
        }
        if (queue) queue->joinAsGuest();
        wait();
    }
    void start(Impl* queue) {
        {
            std::lock_guard<std::mutex> lock(queue->m);
            queue->accepting = queue->guestSlots != 0;
        }
        std::lock_guard<std::mutex> lock(m);
        job = queue;
        busy.store(true, std::memory_order_release);
        cv.notify_all();
    }
};

void Rasteriser::Impl::flush(const FlushCopy* copy) {
    if (background) background->help();
    flushHere(copy);
}

// ---------------------------------------------------------------- public

Rasteriser::Rasteriser(unsigned threadCount) : impl_(std::make_unique<Impl>()) {
    if (threadCount == 0) threadCount = defaultThreadCount();
    impl_->startWorkers(threadCount);
    startBackground(threadCount);
}

Rasteriser::~Rasteriser() {
    flush();
    background_.reset();
}

void Rasteriser::startBackground(unsigned threadCount) {
    background_.reset();
    impl_->background = nullptr;
    if (spare_) impl_->stats.pixelsShaded += spare_->stats.pixelsShaded;  // (drawn: the queue ran first)
    spare_.reset();
    if (threadCount < 2) return;
    spare_ = std::make_unique<Impl>();
    spare_->guestSlots = 1;
    spare_->startWorkers(threadCount - 1);
    spare_->pixelPaths = impl_->pixelPaths;
    background_ = std::make_unique<Background>();
    impl_->background = background_.get();
}

void Rasteriser::setThreadCount(unsigned threadCount) {
    flush();
    if (threadCount == 0) threadCount = defaultThreadCount();
    if (threadCount == impl_->threads) return;
    impl_->stopWorkers();
    impl_->startWorkers(threadCount);
    startBackground(threadCount);
}

unsigned Rasteriser::threadCount() const { return impl_->threads; }

void Rasteriser::handOver(bool keepState) {
    // A long queue goes to the background between draws (never inside one:
    // a direct draw's slots lie in the queue being filled), when the
    // background is free: while it draws, the queue grows on and is drawn
    // later, on every thread, so heavy pixel work never holds the draws up.
    constexpr uint32_t kHandOver = 8192;
    if (!background_ || impl_->itemCount < kHandOver || background_->busy.load(std::memory_order_acquire))
        return;
    background_->wait();
    const RasterStats drawn = spare_->stats;
    impl_->swapQueue(*spare_);
    spare_->stats = RasterStats{};
    impl_->stats.pixelsShaded += drawn.pixelsShaded;
    Impl& d = *impl_;
    // The fresh queue keeps none of its own programs; the draws that follow
    // in the same state get the handed-over queue's current one again.
    d.current = -1;
    d.programCount = 0;
    if (keepState && spare_->current >= 0) {
        DrawProgram& p = d.freeSlot();
        if (buildDrawProgram(spare_->programs[size_t(spare_->current)]->st, p, d.pixelPaths)) {
            d.current = 0;
            d.programCount = 1;
            d.noteRecent(&p);
        }
    }
    background_->start(spare_.get());
}

void Rasteriser::betweenDraws() { handOver(true); }

bool Rasteriser::beginDraw(const PipelineState& state) {
    handOver(false);
    Impl& d = *impl_;
    DrawProgram& p = d.freeSlot();
    if (!buildDrawProgram(state, p, d.pixelPaths)) {
        d.current = -1;
        return false;
    }
    d.current = int(d.programCount++);
    d.noteRecent(&p);
    return true;
}

void Rasteriser::prepareDraw() { handOver(false); }

const PipelineState& Rasteriser::currentDrawState() const { return impl_->programs[size_t(impl_->current)]->st; }

uint32_t Rasteriser::recentDrawCount() const { return impl_->recentCount; }

const PipelineState& Rasteriser::recentDrawState(uint32_t i) const { return impl_->recent[i]->st; }

void Rasteriser::reuseDraw(uint32_t i) {
    Impl& d = *impl_;
    DrawProgram* p = d.recent[i];
    // In this queue already, or kept from an earlier one past its end.
    size_t j = d.programs.size();
    while (j-- > 0 && d.programs[j].get() != p) {
    }
    if (j >= d.programCount) {
        std::swap(d.programs[j], d.programs[d.programCount]);
        j = d.programCount++;
    }
    d.current = int(j);
    d.noteRecent(p);
}

void Rasteriser::clear(uint32_t flags, const RasterRect* rects, uint32_t rectCount, uint32_t colour,
                       float z, uint32_t stencil, const SurfaceView* target,
                       const SurfaceView* depthStencil, const RasterViewport& viewport) {
    Impl& d = *impl_;
    ClearCmd c{};
    c.flags = 0;
    if ((flags & CLEAR_TARGET) && target && target->bits && formatIsRenderTarget(target->format) &&
        target->pitch >= int32_t(formatRowBytes(target->format, target->width))) {
        c.flags |= CLEAR_TARGET;
        c.target = *target;
        c.colourSize = formatBitsPerPixel(target->format) / 8;
        SurfaceView one{c.colourBytes, 4, 1, 1, target->format};
        writePixelARGB(one, 0, 0, colour);
    }
    if (depthStencil && depthStencil->bits && formatIsDepth(depthStencil->format) &&
        depthStencil->pitch >= int32_t(formatRowBytes(depthStencil->format, depthStencil->width))) {
        if (flags & CLEAR_ZBUFFER) c.flags |= CLEAR_ZBUFFER;
        if ((flags & CLEAR_STENCIL) && formatStencilBits(depthStencil->format)) c.flags |= CLEAR_STENCIL;
        c.depth = *depthStencil;
        // Build the cleared word from the format's own layout: write a
        // word of all-ones depth and stencil to find which bits are which.
        Format f = depthStencil->format;
        uint8_t probe[4] = {};
        SurfaceView one{probe, 4, 1, 1, f};
        uint32_t depthMaxv = formatDepthBits(f) >= 32 ? 0xffffffffu : (1u << formatDepthBits(f)) - 1;
        writeDepthStencil(one, 0, 0, depthMaxv, 0);
        uint32_t depthBits = load32(probe);
        std::memset(probe, 0, 4);
        writeDepthStencil(one, 0, 0, 0, 0xffffffffu);
        uint32_t stencilBits = load32(probe);
        std::memset(probe, 0, 4);
        writeDepthStencil(one, 0, 0, quantiseDepth(f, z), stencil);
        uint32_t word = load32(probe);
        c.dsBytes = formatBitsPerPixel(f) / 8;
        uint32_t all = c.dsBytes == 4 ? 0xffffffffu : 0xffffu;
        uint32_t cleared = ((c.flags & CLEAR_ZBUFFER) ? depthBits : 0) |
                           ((c.flags & CLEAR_STENCIL) ? stencilBits : 0);
        // Bits of neither (the X of D24X8) are cleared along with the depth.
        if (c.flags & CLEAR_ZBUFFER) cleared |= all & ~(depthBits | stencilBits);
        c.dsKeep = all & ~cleared;
        c.dsValue = word & cleared;
        c.dsStencil = (c.flags & CLEAR_STENCIL) ? stencilBits : 0;
    }
    if (!c.flags) return;
    // The area: the viewport, within every surface being cleared.
    int64_t l = viewport.x, t = viewport.y;
    int64_t r = int64_t(viewport.x) + viewport.width, b = int64_t(viewport.y) + viewport.height;
    if (c.flags & CLEAR_TARGET) {
        r = std::min<int64_t>(r, c.target.width);
        b = std::min<int64_t>(b, c.target.height);
    }
    if (c.flags & (CLEAR_ZBUFFER | CLEAR_STENCIL)) {
        r = std::min<int64_t>(r, c.depth.width);
        b = std::min<int64_t>(b, c.depth.height);
    }
    RasterRect whole{int32_t(l), int32_t(t), int32_t(r), int32_t(b)};
    uint32_t count = rects && rectCount ? rectCount : 1;
    for (uint32_t i = 0; i < count; ++i) {
        RasterRect rc = whole;
        if (rects && rectCount) {
            rc.left = std::max(rc.left, rects[i].left);
            rc.top = std::max(rc.top, rects[i].top);
            rc.right = std::min(rc.right, rects[i].right);
            rc.bottom = std::min(rc.bottom, rects[i].bottom);
        }
        if (rc.left >= rc.right || rc.top >= rc.bottom) continue;
        c.rect = rc;
        if (count == 1 && d.mergeIntoLastClear(c)) continue;
        d.makeRoom();
        d.clears.push_back(c);
        Prim pr{};
        pr.kind = PRIM_CLEAR;
        pr.program = uint32_t(d.clears.size() - 1);
        pr.xMin = rc.left;
        pr.xMax = rc.right - 1;
        pr.yMin = rc.top;
        pr.yMax = rc.bottom - 1;
        d.pushPrim(pr);
    }
}

// A frame often clears the depth buffer twice with nothing drawn between: all
// of the back buffer at the frame's start, then its depth again as the game
// sets the back buffer as its target. The second clear, of the same area,
// folds into the first: one pass over the memory does both.
bool Rasteriser::Impl::mergeIntoLastClear(const ClearCmd& c) {
    if (prims.empty() || clears.empty() || runs.empty()) return false;
    const Prim& last = prims.back();
    const Run& run = runs.back();
    if (last.kind != PRIM_CLEAR || last.program != clears.size() - 1 || run.batch != kReadyRun ||
        run.first + run.count != prims.size())
        return false;
    ClearCmd& e = clears.back();
    if (e.rect.left != c.rect.left || e.rect.top != c.rect.top || e.rect.right != c.rect.right ||
        e.rect.bottom != c.rect.bottom)
        return false;
    constexpr uint32_t kDepthStencil = CLEAR_ZBUFFER | CLEAR_STENCIL;
    const bool bothColour = (e.flags & CLEAR_TARGET) && (c.flags & CLEAR_TARGET);
    const bool bothDepth = (e.flags & kDepthStencil) && (c.flags & kDepthStencil);
    if (bothColour && (e.target.bits != c.target.bits || e.target.pitch != c.target.pitch ||
                       e.target.format != c.target.format || e.colourSize != c.colourSize))
        return false;
    if (bothDepth && (e.depth.bits != c.depth.bits || e.depth.pitch != c.depth.pitch ||
                      e.depth.format != c.depth.format || e.dsBytes != c.dsBytes))
        return false;
    if (c.flags & CLEAR_TARGET) {  // the later colour wins
        e.target = c.target;
        e.colourSize = c.colourSize;
        std::memcpy(e.colourBytes, c.colourBytes, sizeof e.colourBytes);
    }
    if (bothDepth) {
        // Word -> ((word & k1) | v1) & k2 | v2, the two clears one after the other.
        e.dsValue = (e.dsValue & c.dsKeep) | c.dsValue;
        e.dsKeep &= c.dsKeep;
        e.dsStencil |= c.dsStencil;
    } else if (c.flags & kDepthStencil) {
        e.depth = c.depth;
        e.dsKeep = c.dsKeep, e.dsValue = c.dsValue, e.dsBytes = c.dsBytes, e.dsStencil = c.dsStencil;
    }
    e.flags |= c.flags;
    return true;
}

void Rasteriser::flush(const FlushCopy* copy) { impl_->flush(copy); }

void Rasteriser::parallelFor(uint32_t total, uint32_t grain, void (*job)(void*, uint32_t, uint32_t), void* context) {
    Impl& d = *impl_;
    grain = std::max(grain, 1u);
    // While a queue is drawn in the background its threads are busy: the
    // caller alone then, so that no more threads run than were asked for.
    const bool drawing = background_ && background_->busy.load(std::memory_order_acquire);
    if (d.threads == 1 || d.workers.empty() || total <= grain || drawing) {
        if (total) job(context, 0, total);
        return;
    }
    std::atomic<uint32_t> next{0};
    auto work = [&](unsigned) {
        for (;;) {
            const uint32_t begin = next.fetch_add(grain, std::memory_order_relaxed);
            if (begin >= total) break;
            job(context, begin, std::min(total, begin + grain));
        }
    };
    d.runOnAll(work);
}

RasterStats Rasteriser::stats() const {
    RasterStats s = impl_->stats;
    if (background_) {
        background_->wait();
        s.pixelsShaded += spare_->stats.pixelsShaded;
    }
    return s;
}

void Rasteriser::setPixelPaths(PixelPaths paths) {
    // Programs built for other paths are not taken up again.
    impl_->pixelPaths = paths;
    impl_->recentCount = 0;
    if (spare_) {
        spare_->pixelPaths = paths;
        spare_->recentCount = 0;
    }
}

}  // namespace gfx
