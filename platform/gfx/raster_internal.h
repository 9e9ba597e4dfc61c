// Private to the rasteriser's sources: the queue's types and helpers, and
// the state behind Rasteriser. raster.cpp holds the workers, binning, tiles,
// spans and clears; raster_setup.cpp turns draws into queued primitives.
// Members defined in those files are declared inline here: each is used
// only in the file that defines it, where it stays open to inlining into
// the loops that call it.
#pragma once

#include "platform/gfx/raster.h"

#include "platform/gfx/formats_texel.h"
#include "platform/gfx/pixel.h"
#include "platform/gfx/raster_cover.h"
#include "platform/gfx/raster_depth_bound.h"
#include "platform/gfx/raster_planes.h"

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

namespace raster_detail {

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

// Whether Rasteriser::Impl::frontOfEight may run here (fixed when the
// program starts).
extern const bool kFrontEightAtOnce;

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
    // Depth-stencil words become (word & dsKeep) | dsValue; dsStencil: the
    // stencil's bits of a word (0 where the clear leaves the stencil alone).
    uint32_t dsKeep, dsValue, dsBytes, dsStencil;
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
    // The edge narrows each row from the left (dir 1, a > 0), from the right
    // (dir -1, a < 0), or, along a row (a == 0), keeps it whole or empties
    // it. value is a * x + rest at x, and lies in [0, size) for a sloped
    // edge: x is then the first (last) pixel inside, as firstInside
    // (lastInside) finds it.
    int64_t x = 0, value = 0, stepX = 0, drop = 0, size = 0, dir = 0;
    void start(int64_t a, int64_t b, int64_t rest) {
        if (a > 0) {
            x = firstInside(a, rest);
            stepX = floorDiv(-b, a);
            size = a, dir = 1;
        } else if (a < 0) {
            x = lastInside(a, rest);
            stepX = ceilDiv(b, -a);
            size = -a, dir = -1;
        }
        value = a * x + rest;  // for a == 0, the row's rest itself
        // A row down, x moves by stepX (the quotient rounded towards the
        // outside) and value falls by drop, in [0, size): one pixel further
        // inside restores the range where it went below 0.
        drop = -(b + a * stepX);
    }
    // Narrows [xl, xr] to this edge's inside on the current row.
    void limit(int64_t& xl, int64_t& xr) const {
        if (dir > 0) xl = std::max(xl, x);
        else if (dir < 0) xr = std::min(xr, x);
        else if (value < 0) xr = xl - 1;
    }
    void next() {
        x += stepX;
        value -= drop;
        const int64_t below = value >> 63;  // all ones where value < 0
        x += dir & below;
        value += size & below;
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

}  // namespace raster_detail
using namespace raster_detail;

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
    // The programs built last, most recent first: this queue's, or an
    // earlier queue's that stay untouched in `programs` past programCount.
    // A draw whose state returns to one of them (the shadow volumes' two
    // passes, one after the other for every actor) takes it up again
    // instead of building it anew. A program depends on its state and the
    // pixel paths alone, and nothing changes it once built.
    static constexpr uint32_t kRecentPrograms = 8;
    DrawProgram* recent[kRecentPrograms] = {};
    uint32_t recentCount = 0;
    bool isRecent(const DrawProgram* p) const {
        for (uint32_t i = 0; i < recentCount; ++i)
            if (recent[i] == p) return true;
        return false;
    }
    void noteRecent(DrawProgram* p) {
        uint32_t i = 0;
        while (i < recentCount && recent[i] != p) ++i;
        if (i == recentCount) {
            if (recentCount < kRecentPrograms) ++recentCount;
            i = recentCount - 1;  // (the oldest drops out when all are taken)
        }
        for (; i > 0; --i) recent[i] = recent[i - 1];
        recent[0] = p;
    }
    // The slot at programCount, holding no recent program, for a new one.
    DrawProgram& freeSlot() {
        if (programCount == programs.size()) programs.push_back(std::make_unique<DrawProgram>());
        if (isRecent(programs[programCount].get())) {
            size_t j = programCount + 1;
            while (j < programs.size() && isRecent(programs[j].get())) ++j;
            if (j == programs.size()) programs.push_back(std::make_unique<DrawProgram>());
            std::swap(programs[programCount], programs[j]);
        }
        return *programs[programCount];
    }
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
    // Tiles taken by a worker (its own band first, see run()).
    std::unique_ptr<std::atomic<uint8_t>[]> tileTaken;
    uint32_t tileTakenSize = 0;
    uint32_t firstBinned = 0;  // items before it were drawn in order before the tiles
    Arena<Plane> planes;
    std::vector<ClearCmd> clears;
    std::vector<uint8_t> ignoresTarget;  // per program of the flush: drawIgnoresTarget
    bool anyIgnoresTarget = false;
    const FlushCopy* flushCopy = nullptr;  // of the flush running
    // Per tile, the farthest stored depth and the stencil values of its
    // blocks, each taken when a draw whose failing pixels change nothing
    // first meets the tile, and good until something writes depth or
    // stencil there: the epochs move on at every flush and wherever the
    // queue drawn in order writes them; a tile forgets its own where the
    // tile's list writes them. A draw that writes stencil may itself use
    // what was taken before it or during it (a block none of whose values
    // pass its test keeps them through its own pixels, which fail there),
    // but what follows it may not.
    std::vector<TileDepthBound> depthBounds;
    uint32_t depthEpoch = 0, stencilEpoch = 0;
    void nextDepthEpoch() {
        if (++depthEpoch == 0) {
            for (TileDepthBound& b : depthBounds) b.epoch = 0;
            depthEpoch = 1;
        }
    }
    void nextStencilEpoch() {
        if (++stencilEpoch == 0) {
            for (TileDepthBound& b : depthBounds) b.stencilEpoch = 0;
            stencilEpoch = 1;
        }
    }
    // Per program of the flush: whether it may change stored depths (1),
    // or stencil values (2).
    std::vector<uint8_t> programWrites;
    // Per program of the flush: whether its fused routines' runs may be cut
    // where stored depths (1) or stencil values (2) make every pixel fail.
    std::vector<uint8_t> programCuts;
    // Whether a queued item may change stored depths, or stencil values.
    bool writesDepth(const Prim& pr) const {
        return pr.kind == PRIM_CLEAR ? (clears[pr.program].flags & CLEAR_ZBUFFER) != 0
                                     : (programWrites[pr.program] & 1) != 0;
    }
    bool writesStencil(const Prim& pr) const {
        return pr.kind == PRIM_CLEAR ? (clears[pr.program].flags & CLEAR_STENCIL) != 0
                                     : (programWrites[pr.program] & 2) != 0;
    }
    RasterStats stats;
    PixelPaths pixelPaths = PixelPaths::Best;

    inline ~Impl();

    inline void startWorkers(unsigned n);

    inline void stopWorkers();

    inline void workerLoop(unsigned index);

    inline void workInJob(std::unique_lock<std::mutex>& lock, unsigned index);

    uint32_t tileCount() const { return uint32_t(tileCols * tileRows); }

    __attribute__((always_inline)) inline void binPrim(std::vector<uint32_t>* mineBins, const Prim& pr,
                                                       uint32_t ref) const;

    inline void setUpChunk(uint32_t chunk, uint32_t first, uint32_t last);

    template <bool FinishFirst = false, typename Place, typename Use>
    inline void setUpTriangles(const Batch& bt, uint32_t first, uint32_t last, Arena<Plane>& planes, Place&& place,
                               Use&& use);

    static inline bool culledAtSetup(uint32_t cull, const float* a, const float* b, const float* d);

    static inline bool missesTile(const Prim& pr, int32_t col, int32_t row);

    // The tile's items in (from, to) (chunk, then place in its list), but
    // for the covering draw's own (`program`, at `to`): work a later draw
    // hides (raster_cover.h), skipped within `hidden` (the whole tile, or a
    // band of whole rows at its top or bottom that the cover shades) and run
    // within `shown`, the rest of the tile (empty for the whole tile); but
    // for the clear at `stencilOnly` (0: none), whose colour and depth are
    // hidden and whose stencil is not: within `hidden` it clears the stencil
    // alone.
    struct Hidden {
        uint64_t from = 0, to = 0, stencilOnly = 0;
        uint32_t program = 0;
        Tile hidden{}, shown{};
        // Item k of chunk w's list as a place in the tile's order; 0 comes
        // before every item.
        static uint64_t at(uint32_t w, size_t k) { return (uint64_t(w) << 32 | k) + 1; }
        bool covers(uint32_t w, size_t k) const { return at(w, k) > from && at(w, k) < to; }
    };
    inline Hidden hiddenWork(uint32_t tile, const Tile& t) const;

    inline void runTile(uint32_t tile, unsigned index);

    inline void run(unsigned index);

    inline bool mostlySmall() const;

    inline uint32_t runInOrder(bool mayStop = false);

    // cuts: the program's programCuts.
    inline void runOnTiles(const DrawProgram& p, const Prim& pr, const Plane* pl, SpanData& s, uint8_t cuts);

    inline void runEverywhere(const Prim& pr, const Plane* planeBase, SpanData& s);

    template <typename F>
    inline void runOnAll(F& job);

    inline void refuseGuest();

    inline void joinAsGuest();

    static inline void copyOutsideTiles(const FlushCopy& fc, int32_t tilesRight, int32_t tilesBottom);

    // The queue drawn in the background, when this is the queue being filled.
    Background* background = nullptr;

    inline void swapQueue(Impl& o);

    void flush(const FlushCopy* copy = nullptr);

    inline void flushHere(const FlushCopy* copy = nullptr);

    inline void shadeRun(const DrawProgram& p, const Prim& pr, const Plane* pl, SpanData& s, int32_t y, int32_t x0,
                         int32_t x1);

    inline void computeLod(const DrawProgram& p, const Prim& pr, const Plane* pl, SpanData& s, int st);

    static inline bool cornerOutside(const Prim& pr, int e, int64_t top, int64_t bottom, int64_t left, int64_t right);

    static inline bool wholeInside(const Prim& pr, int64_t top, int64_t bottom, int64_t left, int64_t right);

    static inline bool smallCover(const Prim& pr, int32_t yStart, int32_t rows, int64_t left, int64_t right,
                                  SmallCover* c);

    // These two and pushPrim run for every primitive: they stay inlined
    // into their callers.
    __attribute__((always_inline)) static inline bool smallTriangleRows(const Prim& pr, int32_t yStart, int32_t rows,
                                                                        int64_t left, int64_t right, int32_t* x0s,
                                                                        int32_t* x1s);

#if defined(__SSE2__)
    template <int Chunks>
    static inline void rowsOfChunks(const int32_t* e0, const int32_t* a, const int32_t* b, int32_t rows, int32_t left,
                                    uint32_t inWidth, int32_t* x0s, int32_t* x1s);
#endif

    static inline bool runNarrow(const DrawProgram& p, const Prim& pr, const Plane* pl, SpanData& s, int32_t yStart,
                                 int32_t rows, int32_t left, int32_t right, int32_t tileRight);

    static inline bool runPair(const DrawProgram& p, const Prim& a, const Plane* pa, const Prim& b, const Plane* pb,
                               SpanData& s, const Tile& t);

    template <int Cuts>
    __attribute__((always_inline)) static inline void walkEdges(const Prim& pr, const int* cut, int32_t yStart,
                                                                int32_t rows, int64_t left, int64_t right, int32_t* x0s,
                                                                int32_t* x1s);

    inline void runTriangle(const DrawProgram& p, const Prim& pr, const Plane* pl, SpanData& s, const Tile& t,
                            uint8_t cuts);

    __attribute__((noinline)) uint64_t cutBlocks(const DrawProgram& p, const Prim& pr, const Plane* pl, SpanData& s,
                                                 uint8_t blockCuts, int32_t left, int32_t right, int32_t yStart,
                                                 int32_t rows, int32_t* x0s, int32_t* x1s);

    inline void runLine(const DrawProgram& p, const Prim& pr, const Plane* pl, SpanData& s, const Tile& t);

    // stencilOnly: the stencil's part of the clear alone (Hidden).
    inline void runClear(const ClearCmd& c, const Tile& t, bool stencilOnly = false);

    DrawProgram* program() { return current >= 0 ? programs[size_t(current)].get() : nullptr; }

    // Runs the queue when it grows too long; called before a primitive's
    // planes are added, so that they land in the fresh queue.
    // Folds a clear into the one queued just before it when nothing lies
    // between and both cover the same rectangle; false when it cannot.
    bool mergeIntoLastClear(const ClearCmd& c);

    void makeRoom() {
        if (itemCount < kMaxQueuedPrims) return;
        flush();
    }

    // Queues a primitive (of the current program unless a clear).
    __attribute__((always_inline)) void pushPrim(Prim pr) {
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

    inline void deferTriangles(const DrawProgram& p, const RasterVertex* v, uint32_t vertexCount, const uint32_t* idx,
                               uint32_t triCount);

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

    inline void setupTriangle(const DrawProgram& p, const RasterVertex& a, const RasterVertex& b,
                              const RasterVertex& c);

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

    // What a triangle's primitive takes from its front as it is.
    static void takeFront(const TriangleFront& f, Prim& pr) {
        pr.kind = PRIM_TRIANGLE;
        pr.yMin = f.yMin;
        pr.yMax = f.yMax;
        pr.xMin = f.xMin;
        pr.xMax = f.xMax;
        pr.small = f.small != 0;
    }

    // The rest of set-up, once the front found the triangle covers pixels:
    // its edge functions into `pr`, its planes added to `out`.
    static void finishTriangle(const DrawProgram& p, const float* a, const float* b, const float* c,
                               const TriangleFront& f, Prim& pr, Arena<Plane>& out) {
        const int32_t* X = f.X;
        const int32_t* Y = f.Y;
        const float *v0 = a, *v1 = f.swapped ? c : b, *v2 = f.swapped ? b : c;
        takeFront(f, pr);
#pragma GCC unroll 3
        for (int e = 0; e < 3; ++e) {
            const int i = e, j = e == 2 ? 0 : e + 1;
            const int32_t dX = X[j] - X[i], dY = Y[j] - Y[i];
            pr.a[e] = -dY * kSubPixel;
            pr.b[e] = dX * kSubPixel;
            // Pixel centres exactly on an edge belong to the triangle only
            // for top and left edges.
            const bool topLeft = (dY < 0) | ((dY == 0) & (dX > 0));
            pr.c[e] = int64_t(dY) * X[i] - int64_t(dX) * Y[i] - int64_t(!topLeft);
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
        planesFromCopy(p, v0, v1, v2, a, pr.affine, count, x10, y10, x20, y20, f.inv, pl);
    }

    // finishTriangle for a draw whose planes are the vertices' own values
    // (it neither wraps nor shades flat), where kPlanesFourAtOnce
    // (raster_planes_avx.cpp): the three edges at once in vector lanes and
    // the planes in the same call, to the bit what finishTriangle gives.
    static void finishPlain(const DrawProgram& p, const float* a, const float* b, const float* c,
                            const TriangleFront& f, Prim& pr, Arena<Plane>& out);

    // The planes of a draw that wraps or shades flat, from a copy of the
    // values (attrValues); apart, so that the common case above keeps a
    // small frame.
    __attribute__((noinline)) static void planesFromCopy(const DrawProgram& p, const float* v0, const float* v1,
                                                         const float* v2, const float* flatFrom, bool affine,
                                                         int count, double x10, double y10, double x20,
                                                         double y20, double inv, Plane* pl) {
        const float* v[3] = {v0, v1, v2};
        float vals[3][kMaxAttrs + 2];
        attrValues(p, v, flatFrom, vals, 3, affine);
        planesFrom<false>(vals[0], vals[1], vals[2], count, x10, y10, x20, y20, inv, pl);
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

    // The same for eight triangles at once (raster_front_avx2.cpp), where
    // kFrontEightAtOnce.
    static uint32_t frontOfEight(const DrawProgram& p, const float* const (*tri)[3], uint32_t cull,
                                 TriangleFront* f);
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
    // Eight or four at a time where the processor can (the same planes).
    template <bool Scaled>
    static void planesFrom(const float* v0, const float* v1, const float* v2, int count, double x10, double y10,
                           double x20, double y20, double inv, Plane* pl) {
        if (count >= 8 && kPlanesEightAtOnce) {
            planesEight(Scaled, v0, v1, v2, count, x10, y10, x20, y20, inv, pl);
            return;
        }
        if (count >= 4 && kPlanesFourAtOnce) {
            planesFour(Scaled, v0, v1, v2, count, x10, y10, x20, y20, inv, pl);
            return;
        }
        planesFromTwo<Scaled>(v0, v1, v2, count, x10, y10, x20, y20, inv, pl);
    }
    template <bool Scaled>
    static void planesFromTwo(const float* v0, const float* v1, const float* v2, int count, double x10, double y10,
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

    inline void setupLine(const DrawProgram& p, const RasterVertex& a, const RasterVertex& b,
                          const RasterVertex* flatFrom, bool lastPixel);

    inline void setupPoint(const DrawProgram& p, const RasterVertex& v, bool sprite, float size);
};

}  // namespace gfx
