// The rasteriser: a queue of primitives and clears, set up and binned into
// screen tiles at the flush, and worked through tile by tile by a fixed set
// of threads.
//
// Solid triangles are queued as compact vertices (position, depth, rhw and
// the program's attributes) and index triples; at the flush each worker sets
// up its equal share of the queue (vertices snapped to 1/16 pixel, three
// integer edge functions with the top-left rule, one plane per interpolated
// value) and sorts it into per-tile lists. Clears, lines and points are set
// up when queued and sorted the same way. Then each worker first runs the
// tiles whose primitives it mostly set up itself (they are in its cache),
// then takes any tile left, and runs every primitive of a tile in queue
// order, so draws stay ordered per pixel without locks, no worker is tied to
// a fixed share of the screen, and a clear is done tile by tile just before
// the draws that follow it. Tiles run in no set order: a draw never reads
// pixels another tile writes in the same queue (the device flushes before a
// texture that queued draws sample is drawn into, and before one drawn into
// is sampled). One thread with a queue of mostly small triangles skips the
// lists: it sets up each triangle (four at a time) and draws it at once, on
// the tiles it touches, in queue order. Within a row, a triangle covers one
// run of pixels found from the edge functions; runs go to the draw's fused
// routine, or are shaded kSpan pixels at a time by the general steps.
#include "platform/gfx/raster.h"

#include "platform/gfx/formats_texel.h"
#include "platform/gfx/pixel.h"
#include "platform/gfx/raster_cover.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gfx {

namespace {

constexpr int kTile = 64;  // pixels on a side of the tiles the screen is binned into
constexpr int32_t kNarrowRows = 16;  // triangles narrower than this take the narrower fused routine
constexpr uint32_t kChunksPerThread = 4;  // parts of the queue per worker, for balance
constexpr int kSubPixel = 16;  // vertex positions snap to 1/16 pixel
constexpr double kMaxCoord = 1.0e6;
constexpr size_t kMaxQueuedPrims = 1u << 18;
constexpr uint32_t kGlobalRef = 0x80000000u;  // a bin entry naming a primitive of the shared queue
constexpr uint32_t kReadyRun = ~0u;           // a run of primitives set up when drawn
constexpr int kMaxCompact = 4 + kMaxAttrs;    // floats of a vertex as set-up reads it
constexpr uint32_t kFinishedAhead = 8;        // triangles one thread sets up before drawing them (fours)
// Drawing in order, one thread looks for a guest after every slice of this
// many triangles (a multiple of kFinishedAhead), and hands the rest to the
// tiles when one came and at least kTiledRest items are left.
constexpr uint32_t kInOrderSlice = 512, kTiledRest = 1024;
// A small triangle spans less than this (in sixteenths): its edge functions
// at pixels within 16 columns and a tile's rows of it stay below 2^22.
constexpr int32_t kSmallWidth = 32 * 16, kSmallHeight = 64 * 16;

static_assert(sizeof(RasterVertex) % sizeof(float) == 0, "vertex must be an array of floats");

enum PrimKind : uint8_t { PRIM_TRIANGLE, PRIM_LINE, PRIM_CLEAR };

// Lines: endpoints in pixels, and the pixel range along the major axis.
struct LineEnds {
    float x0, y0, x1, y1;
    int32_t m0, m1;  // inclusive, stepping by sign
};

// A primitive as the tiles run it; small, as every tile it touches reads it.
struct Prim {
    uint8_t kind;
    bool xMajor;  // lines
    // Every vertex has the same rhw: interpolation is plain screen-space
    // and the per-pixel divide is skipped.
    bool affine;
    // Triangles: less than kSmallWidth x kSmallHeight pixels before any
    // clipping, so that the edge functions stay far inside 32 bits within
    // a tile's reach of the triangle.
    bool small;
    uint32_t program;    // the draw's program; for clears, the clear
    int32_t xMin, xMax;  // columns, inclusive
    int32_t yMin, yMax;  // rows, inclusive
    float ox, oy;        // origin of the planes
    uint32_t plane;      // first plane: z, q, then the program's attributes
    // Triangles: E_i(px, py) = a[i]*px + b[i]*py + c[i] >= 0 inside. (a and
    // b are sixteen times a difference of snapped coordinates below 2^25.)
    int32_t a[3], b[3];
    union {
        int64_t c[3];
        LineEnds line;
    };
};
static_assert(sizeof(Prim) <= 88, "primitives stay small");

struct ClearCmd {
    uint32_t flags;
    RasterRect rect;  // already clipped
    uint8_t colourBytes[4];
    uint32_t colourSize;
    SurfaceView target, depth;
    // Depth-stencil words become (word & dsKeep) | dsValue.
    uint32_t dsKeep, dsValue, dsBytes;
};

// A growing array of plain values that keeps its memory when cleared and,
// unlike a vector, leaves new elements as they are: every one is written
// before it is read. Its memory starts on a cache line, so that records of
// 32 or 64 bytes never straddle two.
template <typename T>
class Arena {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>, "plain values only");
    static constexpr std::align_val_t kAlign{64};
    struct Release {
        void operator()(T* p) const { ::operator delete[](static_cast<void*>(p), kAlign); }
    };

public:
    size_t size() const { return size_; }
    T* data() { return data_.get(); }
    const T* data() const { return data_.get(); }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }
    void clear() { size_ = 0; }
    void truncate(size_t size) { size_ = std::min(size_, size); }
    // Adds n elements at the end; returns the first.
    T* grow(size_t n) {
        if (size_ + n > capacity_) {
            size_t cap = std::max(size_ + n, capacity_ * 2);
            std::unique_ptr<T[], Release> bigger(static_cast<T*>(::operator new[](cap * sizeof(T), kAlign)));
            std::uninitialized_default_construct_n(bigger.get(), cap);
            if (size_) std::memcpy(static_cast<void*>(bigger.get()), data_.get(), size_ * sizeof(T));
            data_ = std::move(bigger);
            capacity_ = cap;
        }
        T* first = data_.get() + size_;
        size_ += n;
        return first;
    }

private:
    std::unique_ptr<T[], Release> data_;
    size_t size_ = 0, capacity_ = 0;
};

// A screen tile: [left, right) x [top, bottom).
struct Tile {
    int32_t left, top, right, bottom;
};
// Where a primitive run over the whole target may draw (within its clip).
constexpr Tile kEverywhere{-(1 << 30), -(1 << 30), 1 << 30, 1 << 30};

inline int64_t floorDiv(int64_t a, int64_t b) {  // b > 0
    int64_t q = a / b;
    if ((a % b != 0) && (a < 0)) --q;
    return q;
}
inline int64_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); }

// For an edge a*x + rest >= 0: the first x inside when a > 0, the last when
// a < 0. A floating-point quotient, then corrected in exact integers (it can
// be one off); cheaper than an integer division per edge and row.
inline int64_t firstInside(int64_t a, int64_t rest) {
    int64_t x = int64_t(double(-rest) / double(a));
    while (a * (x - 1) + rest >= 0) --x;
    while (a * x + rest < 0) ++x;
    return x;
}
inline int64_t lastInside(int64_t a, int64_t rest) {
    int64_t x = int64_t(double(rest) / double(-a));
    while (a * (x + 1) + rest >= 0) ++x;
    while (a * x + rest < 0) --x;
    return x;
}

// n copies of a 32-bit word from p on, four at a time.
inline void fillWords(uint8_t* p, int32_t n, uint32_t v) {
    int32_t k = 0;
#if defined(__SSE2__)
    const __m128i w = _mm_set1_epi32(int(v));
    for (; k + 4 <= n; k += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4 * size_t(k)), w);
#endif
    for (; k < n; ++k) store32(p + 4 * size_t(k), v);
}

inline void cpuRelax() {
#if defined(__SSE2__)
    _mm_pause();
#endif
}

// How long a thread waits awake: a worker for the next job, and any thread
// for the others to finish the part of a job it waits on. A worker's wait is
// kept short: the jobs of one frame mostly follow each other within a few
// hundred microseconds, and a longer wait only burns a processor on every
// worker after each job while the game works between flushes or sleeps
// until its next frame is due (a menu over an animated backdrop cost a
// whole core more that way).
constexpr std::chrono::microseconds kIdleSpin{200}, kJoinSpin{4000};

// Waits for done() by polling, briefly without giving the processor up,
// then letting other threads run between polls; false when `budget` ran
// out first (the caller then sleeps on a condition). Spinning alone would
// hold processors that threads with work to do are waiting for.
template <typename Done>
bool spinUntil(Done&& done, std::chrono::microseconds budget) {
    for (int i = 0; i < 64; ++i) {
        if (done()) return true;
        cpuRelax();
    }
    const auto until = std::chrono::steady_clock::now() + budget;
    for (unsigned i = 0;; ++i) {
        if (done()) return true;
        if ((i & 15) == 15) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::yield();
        } else {
            cpuRelax();
        }
    }
}

// One edge a*x + rest >= 0 walked down the rows (rest grows by b per row):
// the first pixel inside when a > 0, the last when a < 0, kept with the
// edge's value there so that each row needs only additions.
struct EdgeWalk {
    int64_t a = 0, b = 0, x = 0, value = 0, stepX = 0, stepValue = 0;
    void start(int64_t ea, int64_t eb, int64_t rest) {
        a = ea;
        b = eb;
        if (a > 0) x = firstInside(a, rest);
        else if (a < 0) x = lastInside(a, rest);
        value = a * x + rest;  // for a == 0, the row's rest itself
        // An estimate is enough: each row corrects it in a step or two.
        stepX = a != 0 ? int64_t(double(-b) / double(a)) : 0;
        stepValue = b + a * stepX;
    }
    // Narrows [xl, xr] to this edge's inside on the current row.
    void limit(int64_t& xl, int64_t& xr) const {
        if (a > 0) xl = std::max(xl, x);
        else if (a < 0) xr = std::min(xr, x);
        else if (value < 0) xr = xl - 1;
    }
    void next() {
        x += stepX;
        value += stepValue;
        if (a > 0) {
            while (value < 0) x++, value += a;
            while (value - a >= 0) x--, value -= a;
        } else if (a < 0) {
            while (value < 0) x--, value -= a;
            while (value + a >= 0) x++, value += a;
        }
    }
};

inline const float* vf(const RasterVertex& v) { return reinterpret_cast<const float*>(&v); }

// A plane's values along a run: out[k] = (c + dx * fx[k]) + dyfy, times
// w[k] when w is given, where fx[k] is the pixel's column less the origin's
// and dyfy the plane's dy times the row's. A pixel's value thus depends on
// the pixel alone, never on where its run starts, so routines that cover a
// triangle in other shapes than runs give the same values.
inline void planeRun(float c, float dx, float dyfy, const float* fx, int n, float* out, const float* w) {
    if (w) {
        for (int k = 0; k < n; ++k) out[k] = ((c + dx * fx[k]) + dyfy) * w[k];
    } else {
        for (int k = 0; k < n; ++k) out[k] = (c + dx * fx[k]) + dyfy;
    }
}

// Nearest integer, halves away from zero, for |x| well inside 2^52; no
// library call.
inline int64_t roundToInt64(double x) {
    double a = x < 0 ? -x : x;
    int64_t i = int64_t(a + 0.5);
    return x < 0 ? -i : i;
}

inline bool anyLive(const uint8_t* live, int n) {
    uint64_t acc = 0;
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        uint64_t v;
        std::memcpy(&v, live + k, 8);
        acc |= v;
    }
    for (; k < n; ++k) acc |= live[k];
    return acc != 0;
}

}  // namespace

struct Rasteriser::Impl {
    unsigned threads = 1;
    std::vector<std::thread> workers;
    std::mutex m;
    std::condition_variable go, done, binned;
    uint64_t generation = 0;
    // A job open to workers, and the workers inside it. Workers join a job
    // only while it is open; the caller waits for those inside, never for
    // one the system has not yet run (the caller and the others take its
    // share), and closes the job before touching the queue again. Changed
    // under m; `posted` and `active` may also be read without it, by threads
    // spinning before they sleep.
    bool open = false;
    std::atomic<uint64_t> posted{0};
    std::atomic<unsigned> active{0};
    bool quit = false;
    // A queue drawn in the background may take one guest: the thread that
    // would otherwise wait for it (the one filling the next queue, come to
    // its flush) joins the job as worker `threads`. `accepting` (under m)
    // holds from the hand-over until the flush opens its job or draws
    // without one.
    unsigned guestSlots = 0;
    bool accepting = false;
    // Set by a guest come while the queue is drawn in order on one thread:
    // the rest of the queue then goes to the tiles, shared with the guest.
    std::atomic<bool> guestWaiting{false};
    std::vector<std::unique_ptr<SpanData>> scratch;
    // What the workers run, set under m.
    void (*taskFn)(void* context, unsigned worker) = nullptr;
    void* taskContext = nullptr;

    // The queue, in draw order, is a list of runs: primitives set up when
    // drawn (clears, lines, points, wireframe), or the solid triangles of a
    // draw, kept as compact vertices and index triples and set up at the
    // flush by the workers, each taking an equal share of the queue.
    struct Batch {
        uint32_t program;
        uint32_t vertexBase, stride;  // in vertexArena
        uint32_t indexBase;           // in indexArena, three per triangle
        uint32_t cull;                // DirectTriangles::cull
    };
    struct Run {
        uint32_t batch;        // kReadyRun: prims[first ..]
        uint32_t first, count; // primitives, or triangles of the batch
    };
    std::vector<Batch> batches;
    std::vector<Run> runs;
    Arena<float> vertexArena;
    uint32_t directVertexBase = 0, directIndexBase = 0;  // of the direct batch being filled
    Arena<uint32_t> indexArena;
    uint32_t itemCount = 0;  // primitives and triangles queued
    // What each worker set up at the flush.
    struct alignas(64) WorkerQueue {
        Arena<Prim> prims;  // written whole by set-up: no zeroing first
        Arena<Plane> planes;
    };
    std::vector<WorkerQueue> workerQueues;

    std::vector<std::unique_ptr<DrawProgram>> programs;
    size_t programCount = 0;
    int current = -1;
    std::vector<Prim> prims;
    int32_t extentR = 0, extentB = 0;  // pixels the queued primitives may touch

    // Binning: the queue is cut into chunks of equal length; the workers take
    // chunks from a shared counter, set them up and sort them into per-tile
    // lists (bins[chunk * tileCount + tile], in queue order); then they take
    // tiles and run, per tile, the lists in chunk order, which is queue
    // order. A worker the system runs late holds nobody up. Lists keep their
    // memory from flush to flush.
    std::vector<std::vector<uint32_t>> bins;
    int32_t tileCols = 0, tileRows = 0;
    uint32_t chunkCount = 1;
    std::atomic<uint32_t> nextChunk{0}, chunksDone{0};
    // A tile goes first to the worker that set up most of what it holds:
    // those primitives and planes are in that worker's cache, and another
    // core would have to fetch each of them from it, which costs more than
    // drawing them. Then every worker takes what is left. Per chunk: the
    // worker that set it up, and the length of each of its tile lists.
    std::vector<uint16_t> chunkOwner;
    Arena<uint16_t> tileCounts;
    std::unique_ptr<std::atomic<uint8_t>[]> tileTaken;
    uint32_t tileTakenSize = 0;
    std::vector<std::vector<uint32_t>> tileBest;  // per worker, per tile: list length << 16 | its owner
    uint32_t firstBinned = 0;  // items before it were drawn in order before the tiles
    Arena<Plane> planes;
    std::vector<ClearCmd> clears;
    std::vector<uint8_t> ignoresTarget;  // per program of the flush: drawIgnoresTarget
    bool anyIgnoresTarget = false;
    const FlushCopy* flushCopy = nullptr;  // of the flush running
    RasterStats stats;
    PixelPaths pixelPaths = PixelPaths::Best;

    ~Impl() { stopWorkers(); }

    void startWorkers(unsigned n) {
        threads = std::max(1u, n);
        scratch.clear();
        for (unsigned i = 0; i < threads + guestSlots; ++i) scratch.push_back(std::make_unique<SpanData>());
        workerQueues.clear();
        workerQueues.resize(size_t(threads + guestSlots) * kChunksPerThread);
        chunkOwner.assign(workerQueues.size(), 0);
        tileBest.assign(threads + guestSlots, {});
        quit = false;
        for (unsigned i = 1; i < threads; ++i) workers.emplace_back([this, i] { workerLoop(i); });
    }

    void stopWorkers() {
        {
            std::lock_guard<std::mutex> lock(m);
            quit = true;
        }
        go.notify_all();
        for (auto& t : workers) t.join();
        workers.clear();
    }

    void workerLoop(unsigned index) {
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
    void workInJob(std::unique_lock<std::mutex>& lock, unsigned index) {
        active.fetch_add(1, std::memory_order_relaxed);
        void (*fn)(void*, unsigned) = taskFn;
        void* context = taskContext;
        lock.unlock();
        fn(context, index);
        lock.lock();
        if (active.fetch_sub(1, std::memory_order_release) == 1) done.notify_all();
    }

    uint32_t tileCount() const { return uint32_t(tileCols * tileRows); }

    // Sorts a primitive into this worker's tile lists.
    void binPrim(std::vector<uint32_t>* mineBins, const Prim& pr, uint32_t ref) const {
        const int32_t c0 = pr.xMin / kTile, c1 = pr.xMax / kTile;
        const int32_t r0 = pr.yMin / kTile, r1 = pr.yMax / kTile;
        for (int32_t r = r0; r <= r1; ++r)
            for (int32_t c = c0; c <= c1; ++c) {
                if (pr.kind == PRIM_TRIANGLE && c0 != c1 && r0 != r1 && missesTile(pr, c, r)) continue;
                mineBins[r * tileCols + c].push_back(ref);
            }
    }

    // Sets up and bins queue items [first, last): one chunk.
    void setUpChunk(uint32_t chunk, uint32_t first, uint32_t last) {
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
    template <bool FinishFirst = false, typename Place, typename Use>
    void setUpTriangles(const Batch& bt, uint32_t first, uint32_t last, Arena<Plane>& planes, Place&& place,
                        Use&& use) {
        const DrawProgram& p = *programs[bt.program];
        const float* v = &vertexArena[bt.vertexBase];
        const uint32_t* idx = &indexArena[bt.indexBase];
        auto corners = [&](uint32_t t, const float** c) {
            const uint32_t* i = idx + 3 * size_t(t);
            c[0] = v + size_t(i[0]) * bt.stride;
            c[1] = v + size_t(i[1]) * bt.stride;
            c[2] = v + size_t(i[2]) * bt.stride;
        };
        uint32_t t = first;
#if defined(__SSE2__)
        constexpr uint32_t kGroup = FinishFirst ? kFinishedAhead : 4;
        for (; t + kGroup <= last; t += kGroup) {
            Prim* ready[kGroup];
            int n = 0;
            for (uint32_t g = t; g < t + kGroup; g += 4) {
                const float* tri[4][3];
                for (uint32_t k = 0; k < 4; ++k) corners(g + k, tri[k]);
                TriangleFront f[4];
                for (uint32_t keep = frontOfFour(p, tri, bt.cull, f); keep; keep &= keep - 1) {
                    const int k = __builtin_ctz(keep);
                    Prim& pr = place();
                    finishTriangle(p, tri[k][0], tri[k][1], tri[k][2], f[k], pr, planes);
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
            finishTriangle(p, c[0], c[1], c[2], f, pr, planes);
            if constexpr (FinishFirst) {
                Prim* one = &pr;
                use(&one, 1);
            } else {
                use(pr);
            }
        }
    }

    // The front's culling, on the workers: x and y lead the packed vertex.
    static bool culledAtSetup(uint32_t cull, const float* a, const float* b, const float* d) {
        const float area = (a[0] * b[1] - b[0] * a[1]) + (b[0] * d[1] - d[0] * b[1]) + (d[0] * a[1] - a[0] * d[1]);
        if (!(area != 0.0f) || !std::isfinite(area)) return true;
        if (cull == CULL_CCW) return area < 0.0f;
        if (cull == CULL_CW) return area > 0.0f;
        return false;
    }

    // Whether one of the triangle's edges has the whole tile outside.
    static bool missesTile(const Prim& pr, int32_t col, int32_t row) {
        const int64_t x0 = int64_t(col) * kTile, x1 = x0 + kTile - 1;
        const int64_t y0 = int64_t(row) * kTile, y1 = y0 + kTile - 1;
        for (int e = 0; e < 3; ++e) {
            const int64_t x = pr.a[e] > 0 ? x1 : x0, y = pr.b[e] > 0 ? y1 : y0;
            if (pr.a[e] * x + pr.b[e] * y + pr.c[e] < 0) return true;
        }
        return false;
    }

    // The tile's items in (from, to) (chunk, then place in its list), but
    // for the covering draw's own (`program`, at `to`): work a later draw
    // hides (raster_cover.h), skipped.
    struct Hidden {
        uint64_t from = 0, to = 0;
        uint32_t program = 0;
        // Item k of chunk w's list as a place in the tile's order; 0 comes
        // before every item.
        static uint64_t at(uint32_t w, size_t k) { return (uint64_t(w) << 32 | k) + 1; }
        bool covers(uint32_t w, size_t k) const { return at(w, k) > from && at(w, k) < to; }
    };
    Hidden hiddenWork(uint32_t tile, const Tile& t) const {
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
                } else if (pr.program == h.program || drawHiddenBy(*programs[pr.program], cover)) {
                    continue;
                }
                h.from = Hidden::at(w, k);
                return h;
            }
        }
        return h;  // everything before it (from 0)
    }

    void runTile(uint32_t tile, unsigned index) {
        SpanData& s = *scratch[index];
        const int32_t col = int32_t(tile) % tileCols, row = int32_t(tile) / tileCols;
        const Tile t{col * kTile, row * kTile, col * kTile + kTile, row * kTile + kTile};
        const Hidden hidden = hiddenWork(tile, t);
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
                const Prim& pr = primOf(bin[k]);
                if (hidden.covers(w, k) && (pr.kind == PRIM_CLEAR || pr.program != hidden.program)) continue;
                if (pr.kind == PRIM_CLEAR) {
                    runClear(clears[pr.program], t);
                    continue;
                }
                const Plane* pl = planesOf(bin[k], pr);
                if (pr.kind != PRIM_TRIANGLE) {
                    runLine(*programs[pr.program], pr, pl, s, t);
                    continue;
                }
                if (k + 1 < bin.size()) {
                    const Prim& next = primOf(bin[k + 1]);
                    if (next.kind == PRIM_TRIANGLE && next.program == pr.program &&
                        runPair(*programs[pr.program], pr, pl, next, planesOf(bin[k + 1], next), s, t)) {
                        ++k;
                        continue;
                    }
                }
                runTriangle(*programs[pr.program], pr, pl, s, t);
            }
        }
        if (flushCopy) {
            // The tile is done: its part of the copy, while it is in the cache.
            const RasterRect r{t.left, t.top, std::min(t.right, int32_t(flushCopy->width)),
                               std::min(t.bottom, int32_t(flushCopy->height))};
            if (r.left < r.right && r.top < r.bottom) flushCopy->copy(flushCopy->context, r);
        }
    }

    void run(unsigned index) {
        const uint32_t from = firstBinned, n = itemCount - from;
        for (;;) {
            const uint32_t c = nextChunk.fetch_add(1, std::memory_order_relaxed);
            if (c >= chunkCount) break;
            setUpChunk(c, from + uint32_t(uint64_t(n) * c / chunkCount),
                       from + uint32_t(uint64_t(n) * (c + 1) / chunkCount));
            const uint32_t tiles = tileCount();
            const std::vector<uint32_t>* lists = &bins[size_t(c) * tiles];
            uint16_t* counts = &tileCounts[size_t(c) * tiles];
            for (uint32_t t = 0; t < tiles; ++t) counts[t] = uint16_t(std::min<size_t>(lists[t].size(), 0xffff));
            chunkOwner[c] = uint16_t(index);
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
        // Each tile's owner: the worker of its longest list (the table is
        // small and read in order, so every worker works it out itself).
        std::vector<uint32_t>& best = tileBest[index];
        best.assign(tiles, 0);
        for (uint32_t c = 0; c < chunkCount; ++c) {
            const uint16_t* counts = &tileCounts[size_t(c) * tiles];
            const uint32_t owner = chunkOwner[c];
            for (uint32_t t = 0; t < tiles; ++t)
                if (counts[t] > best[t] >> 16) best[t] = uint32_t(counts[t]) << 16 | owner;
        }
        for (uint32_t t = 0; t < tiles; ++t)
            if ((best[t] & 0xffff) == index && (best[t] >> 16) != 0 && take(t)) runTile(t, index);
        // Then the rest, from the far end, away from the owners' own walks.
        for (uint32_t t = tiles; t-- > 0;)
            if (take(t)) runTile(t, index);
    }

    // Whether the queued primitives are mostly small, judged by the bounding
    // boxes of a few triangles of each draw. One thread draws small ones in
    // order (runInOrder), which saves their lists; large ones gain more from
    // the tiles, where a tile's pixels stay in the cache for every primitive
    // over it.
    bool mostlySmall() const {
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
    uint32_t runInOrder(bool mayStop = false) {
        SpanData& s = *scratch[0];
        WorkerQueue& q = workerQueues[0];
        auto stopAt = [&](uint32_t pos) {
            return mayStop && itemCount - pos >= kTiledRest && guestWaiting.load(std::memory_order_relaxed);
        };
        uint32_t pos = 0;
        for (const Run& run : runs) {
            if (run.batch == kReadyRun) {
                if (stopAt(pos)) return pos;
                for (uint32_t k = run.first; k < run.first + run.count; ++k)
                    runEverywhere(prims[k], planes.data(), s);
                pos += run.count;
                continue;
            }
            const Batch& bt = batches[run.batch];
            const DrawProgram& p = *programs[bt.program];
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
                                runOnTiles(p, t, pl, s);
                        }
                    });
            }
            pos += run.count;
        }
        return itemCount;
    }

    // A triangle on each tile it touches, as the tiles would run it
    // (runTriangle works within one tile).
    void runOnTiles(const DrawProgram& p, const Prim& pr, const Plane* pl, SpanData& s) {
        for (int32_t top = pr.yMin - pr.yMin % kTile; top <= pr.yMax; top += kTile)
            for (int32_t left = pr.xMin - pr.xMin % kTile; left <= pr.xMax; left += kTile)
                runTriangle(p, pr, pl, s, Tile{left, top, left + kTile, top + kTile});
    }

    // A primitive set up when drawn, over the whole target.
    void runEverywhere(const Prim& pr, const Plane* planeBase, SpanData& s) {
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
        runOnTiles(p, pr, pl, s);
    }

    // Runs job(index) on every worker, the calling thread being worker 0,
    // and returns when all are done.
    template <typename F>
    void runOnAll(F& job) {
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
    void refuseGuest() {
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
    void joinAsGuest() {
        std::unique_lock<std::mutex> lock(m);
        if (accepting) guestWaiting.store(true, std::memory_order_relaxed);
        go.wait(lock, [&] { return open || !accepting; });
        if (open) workInJob(lock, threads);
    }

    // Copies [0, w) x [0, h) outside the tiles of the pass.
    static void copyOutsideTiles(const FlushCopy& fc, int32_t tilesRight, int32_t tilesBottom) {
        const int32_t w = int32_t(fc.width), h = int32_t(fc.height);
        const int32_t r = std::min(w, tilesRight), b = std::min(h, tilesBottom);
        if (r < w && b > 0) fc.copy(fc.context, RasterRect{std::max(r, 0), 0, w, b});
        if (b < h) fc.copy(fc.context, RasterRect{0, std::max(b, 0), w, h});
    }

    // The queue drawn in the background, when this is the queue being filled.
    Background* background = nullptr;

    // Hands the queued work over to o, whose own queue is empty, taking its
    // (empty) queue; the programs go with the work.
    void swapQueue(Impl& o) {
        std::swap(batches, o.batches);
        std::swap(runs, o.runs);
        std::swap(vertexArena, o.vertexArena);
        std::swap(indexArena, o.indexArena);
        std::swap(itemCount, o.itemCount);
        std::swap(programs, o.programs);
        std::swap(programCount, o.programCount);
        std::swap(current, o.current);
        std::swap(prims, o.prims);
        std::swap(extentR, o.extentR);
        std::swap(extentB, o.extentB);
        std::swap(planes, o.planes);
        std::swap(clears, o.clears);
    }

    void flush(const FlushCopy* copy = nullptr);

    void flushHere(const FlushCopy* copy = nullptr) {
        if (copy && !copy->copy) copy = nullptr;
        flushCopy = copy;
        if (itemCount == 0) {
            refuseGuest();
            if (copy) copyOutsideTiles(*copy, 0, 0);
            return;
        }
        tileCols = (extentR + kTile - 1) / kTile;
        tileRows = (extentB + kTile - 1) / kTile;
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
            tileCounts.clear();
            tileCounts.grow(lists);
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
    void shadeRun(const DrawProgram& p, const Prim& pr, const Plane* pl, SpanData& s, int32_t y, int32_t x0,
                  int32_t x1) {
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
    void computeLod(const DrawProgram& p, const Prim& pr, const Plane* pl, SpanData& s, int st) {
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
    static bool cornerOutside(const Prim& pr, int e, int64_t top, int64_t bottom, int64_t left, int64_t right) {
        const int64_t x = pr.a[e] > 0 ? left : right, y = pr.b[e] > 0 ? top : bottom;
        return pr.a[e] * x + pr.b[e] * y + pr.c[e] < 0;
    }

    // Whether the rectangle of pixels lies inside all three edges.
    static bool wholeInside(const Prim& pr, int64_t top, int64_t bottom, int64_t left, int64_t right) {
        for (int e = 0; e < 3; ++e)
            if (cornerOutside(pr, e, top, bottom, left, right)) return false;
        return true;
    }

    // The edge functions of a narrow triangle for the fused routine, in 32
    // bits; false when a value met could leave them.
    static bool smallCover(const Prim& pr, int32_t yStart, int32_t rows, int64_t left, int64_t right,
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
    static bool smallTriangleRows(const Prim& pr, int32_t yStart, int32_t rows, int64_t left, int64_t right,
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
    static void rowsOfChunks(const int32_t* e0, const int32_t* a, const int32_t* b, int32_t rows, int32_t left,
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
    static bool runNarrow(const DrawProgram& p, const Prim& pr, const Plane* pl, SpanData& s, int32_t yStart,
                          int32_t rows, int32_t left, int32_t right, int32_t tileRight) {
        if (!p.fastRows || right - left >= std::max(p.fastLanes, p.fastNarrowLanes)) return false;
        SmallCover c;
        if (pr.small) {
            // Known to fit: 32-bit arithmetic, which wraps as the exact values do not.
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
    // tile lie within a vector's width and a tile's height: the fused
    // routine shades them in one pass. False when not done that way.
    static bool runPair(const DrawProgram& p, const Prim& a, const Plane* pa, const Prim& b, const Plane* pb,
                        SpanData& s, const Tile& t) {
        if (!p.fastRows || !a.small || !b.small || a.affine != b.affine) return false;
        const int32_t columns = p.fastLanes;
        const int32_t left = std::max(std::min(a.xMin, b.xMin), t.left);
        const int32_t right = std::min(std::max(a.xMax, b.xMax), t.right - 1);
        const int32_t top = std::max(std::min(a.yMin, b.yMin), t.top);
        const int32_t bottom = std::min(std::max(a.yMax, b.yMax), t.bottom - 1);
        if (right - left >= columns || bottom - top >= kTile || left > right || top > bottom) return false;
        // Small, and this near: 32-bit arithmetic, which wraps as the exact
        // values do not.
        SmallCover c[2];
        const Prim* both[2] = {&a, &b};
        for (int k = 0; k < 2; ++k) {
            const Prim& pr = *both[k];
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
    static void walkEdges(const Prim& pr, const int* cut, int32_t yStart, int32_t rows, int64_t left, int64_t right,
                          int32_t* x0s, int32_t* x1s) {
        EdgeWalk e[Cuts];
        for (int k = 0; k < Cuts; ++k) {
            const int i = cut[k];
            e[k].start(pr.a[i], pr.b[i], int64_t(pr.b[i]) * yStart + pr.c[i]);
        }
        for (int32_t r = 0; r < rows; ++r) {
            int64_t xl = left, xr = right;
            for (EdgeWalk& w : e) {
                w.limit(xl, xr);
                w.next();
            }
            x0s[r] = int32_t(xl);
            x1s[r] = int32_t(std::max(xl, xr + 1));
        }
    }

    // The rows of a triangle inside a tile. Each edge's first or last pixel
    // inside is solved once, then stepped from row to row in integers.
    void runTriangle(const DrawProgram& p, const Prim& pr, const Plane* pl, SpanData& s, const Tile& t) {
        const int32_t yStart = std::max(pr.yMin, t.top), yEnd = std::min(pr.yMax, t.bottom - 1);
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
        if (p.fastRows) {
            const FastRowsFn fast = right - left >= kNarrowRows ? p.fastRows : p.fastRowsNarrow;
            s.shaded += fast(p, FastPrim{pl, pr.ox, pr.oy, pr.affine}, yStart, rows, x0s, x1s,
                             std::min(t.right, p.surfaceRight));
            return;
        }
        for (int32_t r = 0; r < rows; ++r)
            if (x0s[r] < x1s[r]) shadeRun(p, pr, pl, s, yStart + r, x0s[r], x1s[r]);
    }

    void runLine(const DrawProgram& p, const Prim& pr, const Plane* pl, SpanData& s, const Tile& t) {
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

    void runClear(const ClearCmd& c, const Tile& t) {
        const RasterRect r{std::max(c.rect.left, t.left), std::max(c.rect.top, t.top), std::min(c.rect.right, t.right),
                           std::min(c.rect.bottom, t.bottom)};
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

    // ------------------------------------------------------------ set-up

    DrawProgram* program() { return current >= 0 ? programs[size_t(current)].get() : nullptr; }

    // Runs the queue when it grows too long; called before a primitive's
    // planes are added, so that they land in the fresh queue.
    void makeRoom() {
        if (itemCount < kMaxQueuedPrims) return;
        flush();
    }

    // Queues a primitive (of the current program unless a clear).
    void pushPrim(Prim pr) {
        if (pr.kind != PRIM_CLEAR) pr.program = uint32_t(current);
        extentR = std::max(extentR, pr.xMax + 1);
        extentB = std::max(extentB, pr.yMax + 1);
        const uint32_t index = uint32_t(prims.size());
        prims.push_back(pr);
        if (!runs.empty() && runs.back().batch == kReadyRun && runs.back().first + runs.back().count == index)
            runs.back().count++;
        else
            runs.push_back(Run{kReadyRun, index, 1});
        ++itemCount;
    }

    // Queues the solid triangles of a draw for set-up at the flush.
    void deferTriangles(const DrawProgram& p, const RasterVertex* v, uint32_t vertexCount, const uint32_t* idx,
                        uint32_t triCount) {
        for (uint32_t done = 0; done < triCount;) {
            if (itemCount >= kMaxQueuedPrims) flush();
            const uint32_t n = std::min(triCount - done, uint32_t(kMaxQueuedPrims - itemCount));
            Batch bt{uint32_t(current), uint32_t(vertexArena.size()), uint32_t(4 + p.attrCount),
                     uint32_t(indexArena.size()), 0};
            float* out = vertexArena.grow(size_t(vertexCount) * bt.stride);
            for (uint32_t i = 0; i < vertexCount; ++i, out += bt.stride) compactVertex(p, v[i], out);
            uint32_t kept = 0;
            uint32_t* tri = indexArena.grow(3 * size_t(n));
            for (uint32_t t = done; t < done + n; ++t) {
                const uint32_t i0 = idx ? idx[3 * t] : 3 * t, i1 = idx ? idx[3 * t + 1] : 3 * t + 1;
                const uint32_t i2 = idx ? idx[3 * t + 2] : 3 * t + 2;
                if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) continue;
                tri[0] = i0, tri[1] = i1, tri[2] = i2;
                tri += 3;
                ++kept;
            }
            indexArena.truncate(bt.indexBase + 3 * size_t(kept));
            done += n;
            if (!kept) continue;
            batches.push_back(bt);
            runs.push_back(Run{uint32_t(batches.size() - 1), 0, kept});
            itemCount += kept;
            extentR = std::max(extentR, p.clipR);
            extentB = std::max(extentB, p.clipB);
        }
    }

    // A vertex as set-up reads it: x, y, z, rhw, then the program's attributes.
    static void compactVertex(const DrawProgram& p, const RasterVertex& v, float* out) {
        const float* f = vf(v);
        out[0] = v.x;
        out[1] = v.y;
        out[2] = v.z;
        out[3] = v.rhw;
        for (int a = 0; a < p.attrCount; ++a) out[4 + a] = f[p.attrs[a].vertexFloat];
    }

    // The values a vertex gives to the program's attributes, wrapped and
    // multiplied by rhw where interpolated in perspective.
    static void attrValues(const DrawProgram& p, const float* const v[3], const float* flatFrom,
                           float out[3][kMaxAttrs + 2], int count, bool affine) {
        const bool flatSource = p.flat && flatFrom;
        for (int i = 0; i < count; ++i) {
            out[i][0] = v[i][2];
            out[i][1] = v[i][3];
            if (!flatSource) {
                for (int a = 0; a < p.attrCount; ++a) out[i][2 + a] = v[i][4 + a];
                continue;
            }
            for (int a = 0; a < p.attrCount; ++a)
                out[i][2 + a] = (p.attrs[a].perspective ? v[i] : flatFrom)[4 + a];
        }
        // Cylindrical wrapping: the shorter way round between coordinates.
        if (p.anyWrap) {
            for (int st = 0; st < int(kMaxStages); ++st) {
                if (!p.wrap[st]) continue;
                for (int c = 0; c < 2; ++c) {
                    if (!(p.wrap[st] & (c == 0 ? WRAP_U : WRAP_V)) || p.coordAttr[st][c] < 0) continue;
                    int a = 2 + p.coordAttr[st][c];
                    for (int i = 1; i < count; ++i) {
                        float d = out[i][a] - out[0][a];
                        out[i][a] -= std::round(d);
                    }
                }
            }
        }
        if (affine) return;
        for (int i = 0; i < count; ++i) {
            for (int a = 0; a < p.attrCount; ++a)
                if (p.attrs[a].perspective) out[i][2 + a] *= out[i][1];
        }
    }

    // Position and depth usable (compact vertex).
    static bool finite(const float* v) {
        return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]) && std::isfinite(v[3]) &&
               std::fabs(v[0]) < kMaxCoord && std::fabs(v[1]) < kMaxCoord;
    }

    void setupTriangle(const DrawProgram& p, const RasterVertex& a, const RasterVertex& b,
                       const RasterVertex& c) {
        float ca[kMaxCompact], cb[kMaxCompact], cc[kMaxCompact];
        compactVertex(p, a, ca);
        compactVertex(p, b, cb);
        compactVertex(p, c, cc);
        makeRoom();
        Prim pr;
        if (setupTriangleInto(p, ca, cb, cc, pr, planes)) pushPrim(pr);
    }

    // What set-up finds from the three positions alone: the snapped
    // positions with the interior made positive (the first vertex stays
    // first; `swapped` when the other two traded places), the pixels the
    // triangle may cover, and the planes' scale.
    struct alignas(16) TriangleFront {
        int32_t X[3], Y[3];
        int32_t xMin, xMax, yMin, yMax;
        int32_t swapped;
        int32_t small;  // spans less than kSmallWidth x kSmallHeight (twelve words: three vectors of four)
        double inv;
    };

    // The front of set-up for one triangle; false when it covers nothing.
    static bool frontOfTriangle(const DrawProgram& p, const float* a, const float* b, const float* c,
                                TriangleFront& f) {
        if (!finiteTriangle(a, b, c)) return false;
        int32_t* X = f.X;
        int32_t* Y = f.Y;
        snap(a, b, c, X, Y);
        // Twice the area in 1/256 pixel: products below 2^50, exact.
        int64_t area = int64_t(X[1] - X[0]) * (Y[2] - Y[0]) - int64_t(X[2] - X[0]) * (Y[1] - Y[0]);
        if (area == 0) return false;
        f.swapped = area < 0;
        if (area < 0) {
            std::swap(X[1], X[2]);
            std::swap(Y[1], Y[2]);
            area = -area;
        }
        // (x10 * y20 - x20 * y10 of the planes is area / 256 exactly.)
        f.inv = 256.0 / double(area);
        // (Floor and ceiling of a sixteenth by arithmetic shifts.)
        static_assert(kSubPixel == 16, "the shifts below divide by 16");
        f.yMin = std::max(-(-std::min({Y[0], Y[1], Y[2]}) >> 4), p.clipT);
        f.yMax = std::min(std::max({Y[0], Y[1], Y[2]}) >> 4, p.clipB - 1);
        f.xMin = std::max(-(-std::min({X[0], X[1], X[2]}) >> 4), p.clipL);
        f.xMax = std::min(std::max({X[0], X[1], X[2]}) >> 4, p.clipR - 1);
        f.small = std::max({X[0], X[1], X[2]}) - std::min({X[0], X[1], X[2]}) < kSmallWidth &&
                  std::max({Y[0], Y[1], Y[2]}) - std::min({Y[0], Y[1], Y[2]}) < kSmallHeight;
        return f.yMin <= f.yMax && f.xMin <= f.xMax;
    }

    // The rest of set-up, once the front found the triangle covers pixels:
    // its edge functions into `pr`, its planes added to `out`.
    static void finishTriangle(const DrawProgram& p, const float* a, const float* b, const float* c,
                               const TriangleFront& f, Prim& pr, Arena<Plane>& out) {
        const int32_t* X = f.X;
        const int32_t* Y = f.Y;
        const float *v0 = a, *v1 = f.swapped ? c : b, *v2 = f.swapped ? b : c;
        pr.kind = PRIM_TRIANGLE;
        pr.yMin = f.yMin;
        pr.yMax = f.yMax;
        pr.xMin = f.xMin;
        pr.xMax = f.xMax;
        pr.small = f.small != 0;
        for (int e = 0; e < 3; ++e) {
            const int i = e, j = e == 2 ? 0 : e + 1;
            const int32_t dX = X[j] - X[i], dY = Y[j] - Y[i];
            pr.a[e] = -dY * kSubPixel;
            pr.b[e] = dX * kSubPixel;
            // Pixel centres exactly on an edge belong to the triangle only
            // for top and left edges.
            const bool topLeft = dY < 0 || (dY == 0 && dX > 0);
            pr.c[e] = int64_t(dY) * X[i] - int64_t(dX) * Y[i] - (topLeft ? 0 : 1);
        }

        // Planes, from the snapped positions (exact in floats: below 2^24).
        constexpr double kSixteenth = 1.0 / kSubPixel;
        pr.ox = float(X[0]) * float(kSixteenth);
        pr.oy = float(Y[0]) * float(kSixteenth);
        const double x10 = double(X[1] - X[0]) * kSixteenth, y10 = double(Y[1] - Y[0]) * kSixteenth;
        const double x20 = double(X[2] - X[0]) * kSixteenth, y20 = double(Y[2] - Y[0]) * kSixteenth;
        const int count = p.setUpPlanes;
        pr.affine = v0[3] == v1[3] && v0[3] == v2[3];
        pr.plane = uint32_t(out.size());
        Plane* pl = out.grow(size_t(count));
        if (!p.anyWrap && !p.flat) {
            // The values are the vertices' own, from z on, and in perspective
            // every attribute is interpolated times rhw (attrValues' rule
            // when nothing is flat): no copy.
            if (pr.affine) planesFrom<false>(v0 + 2, v1 + 2, v2 + 2, count, x10, y10, x20, y20, f.inv, pl);
            else planesFrom<true>(v0 + 2, v1 + 2, v2 + 2, count, x10, y10, x20, y20, f.inv, pl);
            return;
        }
        const float* v[3] = {v0, v1, v2};
        float vals[3][kMaxAttrs + 2];
        attrValues(p, v, a, vals, 3, pr.affine);
        planesFrom<false>(vals[0], vals[1], vals[2], count, x10, y10, x20, y20, f.inv, pl);
    }

    // Sets up a triangle into `pr`, adding its planes to `out`; false when
    // it covers nothing. Touches no shared state, so workers may run it.
    static bool setupTriangleInto(const DrawProgram& p, const float* a, const float* b, const float* c,
                                  Prim& result, Arena<Plane>& out) {
        TriangleFront f;
        if (!frontOfTriangle(p, a, b, c, f)) return false;
        finishTriangle(p, a, b, c, f, result, out);
        return true;
    }

#if defined(__SSE2__)
    // The front of set-up (with the front's culling when `cull` is set) for
    // four triangles at once, one to a lane, in the same operations as
    // culledAtSetup and frontOfTriangle; returns a bit per triangle that
    // covers pixels, its front in f[lane].
    static uint32_t frontOfFour(const DrawProgram& p, const float* const (*tri)[3], uint32_t cull,
                                TriangleFront* f) {
        __m128 x[3], y[3];
        __m128i bad = _mm_setzero_si128();
        const __m128i exponent = _mm_set1_epi32(0x7f800000);
        auto notFinite = [&](__m128 v) {
            return _mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(v), exponent), exponent);
        };
        const __m128 sign = _mm_set1_ps(-0.0f), limit = _mm_set1_ps(float(kMaxCoord));
        for (int j = 0; j < 3; ++j) {
            __m128 r0 = _mm_loadu_ps(tri[0][j]), r1 = _mm_loadu_ps(tri[1][j]), r2 = _mm_loadu_ps(tri[2][j]),
                   r3 = _mm_loadu_ps(tri[3][j]);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);  // x, y, z, rhw of each triangle's vertex j
            x[j] = r0;
            y[j] = r1;
            bad = _mm_or_si128(bad, _mm_or_si128(_mm_or_si128(notFinite(r0), notFinite(r1)),
                                                 _mm_or_si128(notFinite(r2), notFinite(r3))));
            // |x| and |y| below the limit (NaN already caught).
            bad = _mm_or_si128(bad, _mm_castps_si128(_mm_or_ps(_mm_cmpge_ps(_mm_andnot_ps(sign, r0), limit),
                                                               _mm_cmpge_ps(_mm_andnot_ps(sign, r1), limit))));
        }
        uint32_t keep = ~uint32_t(_mm_movemask_ps(_mm_castsi128_ps(bad))) & 15;
        if (cull) {
            const __m128 area = _mm_add_ps(
                _mm_add_ps(_mm_sub_ps(_mm_mul_ps(x[0], y[1]), _mm_mul_ps(x[1], y[0])),
                           _mm_sub_ps(_mm_mul_ps(x[1], y[2]), _mm_mul_ps(x[2], y[1]))),
                _mm_sub_ps(_mm_mul_ps(x[2], y[0]), _mm_mul_ps(x[0], y[2])));
            __m128i dropped = _mm_or_si128(_mm_castps_si128(_mm_cmpeq_ps(area, _mm_setzero_ps())), notFinite(area));
            if (cull == CULL_CCW) dropped = _mm_or_si128(dropped, _mm_castps_si128(_mm_cmplt_ps(area, _mm_setzero_ps())));
            if (cull == CULL_CW) dropped = _mm_or_si128(dropped, _mm_castps_si128(_mm_cmpgt_ps(area, _mm_setzero_ps())));
            keep &= ~uint32_t(_mm_movemask_ps(_mm_castsi128_ps(dropped)));
        }
        if (!keep) return 0;
        __m128i X[3], Y[3];
        for (int j = 0; j < 3; ++j) {
            X[j] = snapLanes(x[j]);
            Y[j] = snapLanes(y[j]);
        }
        // Twice the areas in doubles, exact (below 2^51), two lanes at a time.
        const __m128i x10 = _mm_sub_epi32(X[1], X[0]), y10 = _mm_sub_epi32(Y[1], Y[0]);
        const __m128i x20 = _mm_sub_epi32(X[2], X[0]), y20 = _mm_sub_epi32(Y[2], Y[0]);
        auto area2 = [&](int half) {
            auto d = [&](__m128i v) { return _mm_cvtepi32_pd(half ? _mm_unpackhi_epi64(v, v) : v); };
            return _mm_sub_pd(_mm_mul_pd(d(x10), d(y20)), _mm_mul_pd(d(x20), d(y10)));
        };
        const __m128d areaLo = area2(0), areaHi = area2(1), zero = _mm_setzero_pd();
        const uint32_t empty = uint32_t(_mm_movemask_pd(_mm_cmpeq_pd(areaLo, zero)) |
                                        (_mm_movemask_pd(_mm_cmpeq_pd(areaHi, zero)) << 2));
        keep &= ~empty;
        const __m128i negative = _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(_mm_cmplt_pd(areaLo, zero)),
                                                                 _mm_castpd_ps(_mm_cmplt_pd(areaHi, zero)),
                                                                 _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128d signD = _mm_set1_pd(-0.0), scale = _mm_set1_pd(256.0);
        alignas(16) double inv[4];
        _mm_store_pd(inv, _mm_div_pd(scale, _mm_andnot_pd(signD, areaLo)));
        _mm_store_pd(inv + 2, _mm_div_pd(scale, _mm_andnot_pd(signD, areaHi)));
        auto pick = [](__m128i m, __m128i a, __m128i b) {  // a where m, else b
            return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
        };
        const __m128i X1 = pick(negative, X[2], X[1]), X2 = pick(negative, X[1], X[2]);
        const __m128i Y1 = pick(negative, Y[2], Y[1]), Y2 = pick(negative, Y[1], Y[2]);
        auto min3 = [&](__m128i a, __m128i b, __m128i c) {
            const __m128i ab = pick(_mm_cmpgt_epi32(a, b), b, a);
            return pick(_mm_cmpgt_epi32(ab, c), c, ab);
        };
        auto max3 = [&](__m128i a, __m128i b, __m128i c) {
            const __m128i ab = pick(_mm_cmpgt_epi32(b, a), b, a);
            return pick(_mm_cmpgt_epi32(c, ab), c, ab);
        };
        auto ceil16 = [](__m128i v) {
            return _mm_sub_epi32(_mm_setzero_si128(), _mm_srai_epi32(_mm_sub_epi32(_mm_setzero_si128(), v), 4));
        };
        auto atLeast = [&](__m128i v, int32_t lo) {
            const __m128i l = _mm_set1_epi32(lo);
            return pick(_mm_cmpgt_epi32(l, v), l, v);
        };
        auto atMost = [&](__m128i v, int32_t hi) {
            const __m128i h = _mm_set1_epi32(hi);
            return pick(_mm_cmpgt_epi32(v, h), h, v);
        };
        const __m128i loX = min3(X[0], X1, X2), hiX = max3(X[0], X1, X2);
        const __m128i loY = min3(Y[0], Y1, Y2), hiY = max3(Y[0], Y1, Y2);
        const __m128i xMin = atLeast(ceil16(loX), p.clipL), xMax = atMost(_mm_srai_epi32(hiX, 4), p.clipR - 1);
        const __m128i yMin = atLeast(ceil16(loY), p.clipT), yMax = atMost(_mm_srai_epi32(hiY, 4), p.clipB - 1);
        const __m128i small = _mm_and_si128(_mm_cmpgt_epi32(_mm_set1_epi32(kSmallWidth), _mm_sub_epi32(hiX, loX)),
                                            _mm_cmpgt_epi32(_mm_set1_epi32(kSmallHeight), _mm_sub_epi32(hiY, loY)));
        const __m128i none = _mm_or_si128(_mm_cmpgt_epi32(xMin, xMax), _mm_cmpgt_epi32(yMin, yMax));
        keep &= ~uint32_t(_mm_movemask_ps(_mm_castsi128_ps(none)));
        // Lanes to triangles: the twelve words of each front, four at a time.
        static_assert(offsetof(TriangleFront, swapped) == 40 && offsetof(TriangleFront, small) == 44 &&
                          offsetof(TriangleFront, inv) == 48,
                      "a front's words are three vectors");
        __m128 rows[3][4] = {{_mm_castsi128_ps(X[0]), _mm_castsi128_ps(X1), _mm_castsi128_ps(X2), _mm_castsi128_ps(Y[0])},
                             {_mm_castsi128_ps(Y1), _mm_castsi128_ps(Y2), _mm_castsi128_ps(xMin), _mm_castsi128_ps(xMax)},
                             {_mm_castsi128_ps(yMin), _mm_castsi128_ps(yMax), _mm_castsi128_ps(negative),
                              _mm_castsi128_ps(small)}};
        for (int r = 0; r < 3; ++r) {
            _MM_TRANSPOSE4_PS(rows[r][0], rows[r][1], rows[r][2], rows[r][3]);
            for (int k = 0; k < 4; ++k) _mm_store_ps(reinterpret_cast<float*>(&f[k]) + 4 * r, rows[r][k]);
        }
        for (int k = 0; k < 4; ++k) f[k].inv = inv[k];
        return keep;
    }
#endif

    // Whether three compact vertices have usable positions and depths: as
    // finite() for each, several values at once.
    static bool finiteTriangle(const float* a, const float* b, const float* c) {
#if defined(__SSE2__)
        const __m128i exponent = _mm_set1_epi32(0x7f800000);
        const __m128 va = _mm_loadu_ps(a), vb = _mm_loadu_ps(b), vc = _mm_loadu_ps(c);
        auto notFinite = [&](__m128 v) {
            return _mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(v), exponent), exponent);
        };
        const __m128i bad = _mm_or_si128(_mm_or_si128(notFinite(va), notFinite(vb)), notFinite(vc));
        // |x| and |y| below the limit (NaN already caught).
        const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        const __m128 limit = _mm_set1_ps(float(kMaxCoord));
        const __m128 farAB = _mm_cmpge_ps(_mm_and_ps(_mm_movelh_ps(va, vb), absMask), limit);
        const __m128 farC = _mm_cmpge_ps(_mm_and_ps(vc, absMask), limit);
        return _mm_movemask_epi8(bad) == 0 && _mm_movemask_ps(farAB) == 0 && (_mm_movemask_ps(farC) & 3) == 0;
#else
        return finite(a) && finite(b) && finite(c);
#endif
    }

#if defined(__SSE2__)
    // Four coordinates in sixteenths of a pixel, rounded to nearest with
    // halves away from zero (|coordinates| are below kMaxCoord, so the
    // results stay below 2^24). In floats: the product by 16 is exact, and
    // so are the whole part and what is left of it below 2^24.
    static __m128i snapLanes(__m128 v) {
        const __m128 s = _mm_mul_ps(v, _mm_set1_ps(float(kSubPixel)));
        const __m128 mag = _mm_andnot_ps(_mm_set1_ps(-0.0f), s);
        __m128i i = _mm_cvttps_epi32(mag);
        const __m128 up = _mm_cmpge_ps(_mm_sub_ps(mag, _mm_cvtepi32_ps(i)), _mm_set1_ps(0.5f));
        i = _mm_sub_epi32(i, _mm_castps_si128(up));  // (true is -1)
        const __m128i neg = _mm_srai_epi32(_mm_castps_si128(s), 31);
        return _mm_sub_epi32(_mm_xor_si128(i, neg), neg);
    }
#endif

    // The vertices' positions in sixteenths of a pixel, rounded as snapLanes.
    static void snap(const float* a, const float* b, const float* c, int32_t* X, int32_t* Y) {
#if defined(__SSE2__)
        auto xy = [](const float* f) { return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(f))); };
        alignas(16) int32_t r[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(r), snapLanes(_mm_movelh_ps(xy(a), xy(b))));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(r + 4), snapLanes(xy(c)));
        X[0] = r[0], Y[0] = r[1], X[1] = r[2], Y[1] = r[3], X[2] = r[4], Y[2] = r[5];
#else
        const float* v[3] = {a, b, c};
        for (int i = 0; i < 3; ++i) {
            X[i] = int32_t(roundToInt64(double(v[i][0]) * kSubPixel));
            Y[i] = int32_t(roundToInt64(double(v[i][1]) * kSubPixel));
        }
#endif
    }

    // count planes from the values at three vertices: value = c + dx * (x -
    // x0) + dy * (y - y0), solved in doubles from the differences. The
    // values are v[k] (from z on); with Scaled, those from the third on
    // (the attributes) are taken times the vertex's rhw, v[1], in floats.
    template <bool Scaled>
    static void planesFrom(const float* v0, const float* v1, const float* v2, int count, double x10, double y10,
                           double x20, double y20, double inv, Plane* pl) {
        int k = 0;
#if defined(__SSE2__)
        // Two planes at a time in double lanes: the same operations per plane.
        const __m128d vx10 = _mm_set1_pd(x10), vy10 = _mm_set1_pd(y10), vx20 = _mm_set1_pd(x20),
                      vy20 = _mm_set1_pd(y20), vinv = _mm_set1_pd(inv);
        const __m128 w0 = _mm_set1_ps(v0[1]), w1 = _mm_set1_ps(v1[1]), w2 = _mm_set1_ps(v2[1]);
        auto twoFloats = [&](const float* f, __m128 w) {
            const __m128 raw = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(f)));
            return Scaled && k >= 2 ? _mm_mul_ps(raw, w) : raw;
        };
        for (; k + 2 <= count; k += 2) {
            const __m128 cs = twoFloats(v0 + k, w0);
            const __m128d a0 = _mm_cvtps_pd(cs), a1 = _mm_cvtps_pd(twoFloats(v1 + k, w1)),
                          a2 = _mm_cvtps_pd(twoFloats(v2 + k, w2));
            const __m128d d10 = _mm_sub_pd(a1, a0), d20 = _mm_sub_pd(a2, a0);
            const __m128 dx = _mm_cvtpd_ps(_mm_mul_pd(_mm_sub_pd(_mm_mul_pd(d10, vy20), _mm_mul_pd(d20, vy10)), vinv));
            const __m128 dy = _mm_cvtpd_ps(_mm_mul_pd(_mm_sub_pd(_mm_mul_pd(d20, vx10), _mm_mul_pd(d10, vx20)), vinv));
            // c0 dx0 dy0 c1 | dx1 dy1
            const __m128 cdx = _mm_unpacklo_ps(cs, dx), dyc = _mm_unpacklo_ps(dy, cs);
            float* o = reinterpret_cast<float*>(pl + k);
            _mm_storeu_ps(o, _mm_shuffle_ps(cdx, dyc, _MM_SHUFFLE(3, 0, 1, 0)));
            _mm_storel_pi(reinterpret_cast<__m64*>(o + 4), _mm_movehl_ps(cdx, _mm_unpacklo_ps(dx, dy)));
        }
#endif
        for (; k < count; ++k) {
            const bool scale = Scaled && k >= 2;
            const float c0 = scale ? v0[k] * v0[1] : v0[k], c1 = scale ? v1[k] * v1[1] : v1[k],
                        c2 = scale ? v2[k] * v2[1] : v2[k];
            double d10 = double(c1) - c0, d20 = double(c2) - c0;
            pl[k].c = c0;
            pl[k].dx = float((d10 * y20 - d20 * y10) * inv);
            pl[k].dy = float((d20 * x10 - d10 * x20) * inv);
        }
    }

    void setupLine(const DrawProgram& p, const RasterVertex& a, const RasterVertex& b,
                   const RasterVertex* flatFrom, bool lastPixel) {
        float ca[kMaxCompact], cb[kMaxCompact], cf[kMaxCompact];
        compactVertex(p, a, ca);
        compactVertex(p, b, cb);
        compactVertex(p, flatFrom ? *flatFrom : a, cf);
        if (!finite(ca) || !finite(cb)) return;
        makeRoom();
        Prim pr{};
        pr.kind = PRIM_LINE;
        pr.line.x0 = a.x;
        pr.line.y0 = a.y;
        pr.line.x1 = b.x;
        pr.line.y1 = b.y;
        float dx = b.x - a.x, dy = b.y - a.y;
        pr.xMajor = std::fabs(dx) >= std::fabs(dy);
        float s0 = pr.xMajor ? a.x : a.y, s1 = pr.xMajor ? b.x : b.y;
        int32_t m0 = int32_t(std::floor(s0 + 0.5f)), m1 = int32_t(std::floor(s1 + 0.5f));
        if (m0 == m1 && !lastPixel) return;
        if (!lastPixel) m1 += m1 > m0 ? -1 : 1;
        pr.line.m0 = m0;
        pr.line.m1 = m1;
        // Pixels the walk may touch, within where pixels may go.
        pr.xMin = int32_t(std::max<float>(std::floor(std::min(a.x, b.x)), float(p.clipL)));
        pr.xMax = int32_t(std::min<float>(std::ceil(std::max(a.x, b.x)), float(p.clipR - 1)));
        pr.yMin = int32_t(std::max<float>(std::floor(std::min(a.y, b.y)), float(p.clipT)));
        pr.yMax = int32_t(std::min<float>(std::ceil(std::max(a.y, b.y)), float(p.clipB - 1)));
        if (pr.xMin > pr.xMax || pr.yMin > pr.yMax) return;
        pr.ox = a.x;
        pr.oy = a.y;
        const float* v[3] = {ca, cb, cb};
        float vals[3][kMaxAttrs + 2];
        pr.affine = a.rhw == b.rhw;
        attrValues(p, v, cf, vals, 2, pr.affine);
        float len2 = dx * dx + dy * dy;
        pr.plane = uint32_t(planes.size());
        for (int k = 0; k < 2 + p.attrCount; ++k) {
            float d = vals[1][k] - vals[0][k];
            Plane pl;
            pl.c = vals[0][k];
            pl.dx = len2 > 0.0f ? d * dx / len2 : 0.0f;
            pl.dy = len2 > 0.0f ? d * dy / len2 : 0.0f;
            *planes.grow(1) = pl;
        }
        pushPrim(pr);
    }

    // A point as a screen-aligned square of two triangles; sprites get
    // texture coordinates running from (0,0) at the top left to (1,1).
    void setupPoint(const DrawProgram& p, const RasterVertex& v, bool sprite, float size) {
        const float position[4] = {v.x, v.y, v.z, v.rhw};
        if (!finite(position)) return;
        if (!(size > 0.0f)) size = 1.0f;
        float h = size * 0.5f;
        RasterVertex c[4];
        const float xs[4] = {v.x - h, v.x + h, v.x - h, v.x + h};
        const float ys[4] = {v.y - h, v.y - h, v.y + h, v.y + h};
        for (int i = 0; i < 4; ++i) {
            c[i] = v;
            c[i].x = xs[i];
            c[i].y = ys[i];
            if (sprite) {
                for (uint32_t st = 0; st < kMaxTexCoords; ++st) {
                    c[i].tex[st][0] = (i & 1) ? 1.0f : 0.0f;
                    c[i].tex[st][1] = (i & 2) ? 1.0f : 0.0f;
                    c[i].tex[st][2] = 0.0f;
                    c[i].tex[st][3] = 1.0f;
                }
            }
        }
        setupTriangle(p, c[0], c[1], c[2]);
        setupTriangle(p, c[2], c[1], c[3]);
    }
};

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
    if (threadCount == 0) threadCount = std::max(1u, std::thread::hardware_concurrency());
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
    if (threadCount == 0) threadCount = std::max(1u, std::thread::hardware_concurrency());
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
        if (d.programs.empty()) d.programs.push_back(std::make_unique<DrawProgram>());
        if (buildDrawProgram(spare_->programs[size_t(spare_->current)]->st, *d.programs.front(), d.pixelPaths)) {
            d.current = 0;
            d.programCount = 1;
        }
    }
    background_->start(spare_.get());
}

void Rasteriser::betweenDraws() { handOver(true); }

bool Rasteriser::beginDraw(const PipelineState& state) {
    handOver(false);
    Impl& d = *impl_;
    if (d.programCount == d.programs.size()) d.programs.push_back(std::make_unique<DrawProgram>());
    DrawProgram& p = *d.programs[d.programCount];
    if (!buildDrawProgram(state, p, d.pixelPaths)) {
        d.current = -1;
        return false;
    }
    d.current = int(d.programCount++);
    return true;
}

namespace {
template <typename F>
void forIndices(uint32_t vertexCount, const uint32_t* indices, uint32_t indexCount, uint32_t group,
                F&& f) {
    uint32_t n = indices ? indexCount : vertexCount;
    n -= n % group;
    for (uint32_t i = 0; i < n; i += group) {
        uint32_t idx[3];
        bool ok = true;
        for (uint32_t g = 0; g < group; ++g) {
            idx[g] = indices ? indices[i + g] : i + g;
            ok &= idx[g] < vertexCount;
        }
        if (ok) f(idx);
    }
}
}  // namespace

void Rasteriser::drawTriangles(const RasterVertex* vertices, uint32_t vertexCount,
                               const uint32_t* indices, uint32_t indexCount) {
    Impl& d = *impl_;
    DrawProgram* p = d.program();
    if (!p || !vertices) return;
    const uint32_t triCount = (indices ? indexCount : vertexCount) / 3;
    if (p->fillMode == FILL_SOLID) {
        d.deferTriangles(*p, vertices, vertexCount, indices, triCount);
        d.stats.trianglesDrawn += triCount;
        return;
    }
    forIndices(vertexCount, indices, indexCount, 3, [&](const uint32_t* i) {
        const RasterVertex &a = vertices[i[0]], &b = vertices[i[1]], &c = vertices[i[2]];
        switch (p->fillMode) {
        case FILL_POINT:
            d.setupPoint(*p, a, false, 1.0f);
            d.setupPoint(*p, b, false, 1.0f);
            d.setupPoint(*p, c, false, 1.0f);
            break;
        case FILL_WIREFRAME:
            d.setupLine(*p, a, b, &a, false);
            d.setupLine(*p, b, c, &a, false);
            d.setupLine(*p, c, a, &a, false);
            break;
        default:
            d.setupTriangle(*p, a, b, c);
            break;
        }
    });
    d.stats.trianglesDrawn += (indices ? indexCount : vertexCount) / 3;
}

bool Rasteriser::beginDirectTriangles(uint32_t vertexCount, uint32_t maxTriangles, DirectTriangles* out) {
    Impl& d = *impl_;
    const DrawProgram* p = d.program();
    if (!p || p->fillMode != FILL_SOLID || maxTriangles == 0 || maxTriangles > kMaxQueuedPrims) return false;
    if (d.itemCount + maxTriangles > kMaxQueuedPrims) d.flush();  // the current program stays
    p = d.program();
    out->stride = uint32_t(4 + p->attrCount);
    out->vertexCount = vertexCount;
    out->maxTriangles = maxTriangles;
    d.directVertexBase = uint32_t(d.vertexArena.size());
    d.directIndexBase = uint32_t(d.indexArena.size());
    out->vertices = d.vertexArena.grow(size_t(vertexCount) * out->stride);
    out->indices = d.indexArena.grow(3 * size_t(maxTriangles));
    return true;
}

void Rasteriser::packVertex(const RasterVertex& v, float* out) const {
    Impl::compactVertex(*impl_->programs[size_t(impl_->current)], v, out);
}

int Rasteriser::packedAttributes(uint16_t* floats) const {
    if (impl_->current < 0) return 0;
    const DrawProgram& p = *impl_->programs[size_t(impl_->current)];
    for (int a = 0; a < p.attrCount; ++a) floats[a] = p.attrs[a].vertexFloat;
    return p.attrCount;
}

void Rasteriser::commitDirectTriangles(const DirectTriangles& batch, uint32_t triangles) {
    Impl& d = *impl_;
    d.indexArena.truncate(d.directIndexBase + 3 * size_t(triangles));
    if (!triangles) {
        d.vertexArena.truncate(d.directVertexBase);
        return;
    }
    const DrawProgram& p = *d.program();
    d.batches.push_back(Impl::Batch{uint32_t(d.current), d.directVertexBase, batch.stride, d.directIndexBase, batch.cull});
    d.runs.push_back(Impl::Run{uint32_t(d.batches.size() - 1), 0, triangles});
    d.itemCount += triangles;
    d.extentR = std::max(d.extentR, p.clipR);
    d.extentB = std::max(d.extentB, p.clipB);
    d.stats.trianglesDrawn += triangles;
}

void Rasteriser::drawLines(const RasterVertex* vertices, uint32_t vertexCount, const uint32_t* indices,
                           uint32_t indexCount) {
    Impl& d = *impl_;
    DrawProgram* p = d.program();
    if (!p || !vertices) return;
    forIndices(vertexCount, indices, indexCount, 2, [&](const uint32_t* i) {
        d.setupLine(*p, vertices[i[0]], vertices[i[1]], nullptr, p->lastPixel);
    });
}

void Rasteriser::drawPoints(const RasterVertex* vertices, uint32_t vertexCount, const uint32_t* indices,
                            uint32_t indexCount) {
    Impl& d = *impl_;
    DrawProgram* p = d.program();
    if (!p || !vertices) return;
    forIndices(vertexCount, indices, indexCount, 1, [&](const uint32_t* i) {
        const RasterVertex& v = vertices[i[0]];
        d.setupPoint(*p, v, p->pointSprite, v.pointSize);
    });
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
    impl_->pixelPaths = paths;
    if (spare_) spare_->pixelPaths = paths;
}

}  // namespace gfx
