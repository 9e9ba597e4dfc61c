// The draw calls: fetch from the stream or user memory, run the vertex stage
// (fixed-function or a vertex program) once per referenced vertex, then
// assemble, clip, cull and hand over to the pixel back end.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gfx/device_core.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gfx {

namespace {

// Render states hold floats as raw 32-bit words; memcpy takes over the bits unchanged.
float bitsToFloat(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// Alpha is the top byte and blue the lowest. 0x80FF0000 gives red 1, green and blue 0, and alpha
// 128 / 255, about 0.502.
ColorValue argbToColour(uint32_t c)
{
    return ColorValue{float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float(c & 0xFF) / 255.0f,
                      float(c >> 24) / 255.0f};
}

// Fills the sixteen input registers of one vertex from its declared elements. The fields are
// copied with memcpy because a stream offset need not be aligned for a float. Element registers
// must be below 16, the number of rows in regs.
void fetchDeclared(const VertexShaderObject& shader, const uint8_t* v, float (*regs)[4])
{
    // Components the vertex does not supply keep 0, 0, 0, 1. A three-float position therefore
    // arrives with w = 1 and is moved by the translation of a matrix; registers with no element at
    // all read the same.
    for (int r = 0; r < 16; ++r) regs[r][0] = regs[r][1] = regs[r][2] = 0.0f, regs[r][3] = 1.0f;
    for (const VertexDeclElement& e : shader.elements) {
        float* o = regs[e.reg];
        const uint8_t* p = v + e.offset;
        switch (e.type) {
            case VSDT_FLOAT1: std::memcpy(o, p, 4); break;
            case VSDT_FLOAT2: std::memcpy(o, p, 8); break;
            case VSDT_FLOAT3: std::memcpy(o, p, 12); break;
            case VSDT_FLOAT4: std::memcpy(o, p, 16); break;
            case VSDT_COLOR: {
                uint32_t c;
                std::memcpy(&c, p, 4);
                ColorValue cv = argbToColour(c);
                // The packed order is ARGB, but the register receives red, green, blue, alpha in
                // x, y, z, w.
                o[0] = cv.r, o[1] = cv.g, o[2] = cv.b, o[3] = cv.a;
                break;
            }
            // The bytes keep their values of 0 to 255 and are not scaled to 1, unlike the colour
            // type.
            case VSDT_UBYTE4:
                for (int k = 0; k < 4; ++k) o[k] = float(p[k]);
                break;
            case VSDT_SHORT2:
            case VSDT_SHORT4: {
                // Shorts are not scaled either. The two-component form leaves z at 0 and w at 1
                // from the defaults.
                int n = e.type == VSDT_SHORT2 ? 2 : 4;
                for (int k = 0; k < n; ++k) {
                    int16_t s;
                    std::memcpy(&s, p + 2 * k, 2);
                    o[k] = float(s);
                }
                break;
            }
            default: break;
        }
    }
}

// The smallest and largest of n 16-bit indices, and each less `base` as
// 32 bits into out (values below base wrap; the caller then refuses the
// draw). One pass, eight at a time.
void indexRangeAndCopy(const uint16_t* idx, uint32_t n, uint32_t base, uint32_t* out, uint32_t* lo, uint32_t* hi)
{
    // The extremes start crossed, so the first index replaces both. With no indices they stay at
    // 0xFFFF and 0, which is why the caller looks at its count before using them.
    uint32_t k = 0, l = 0xFFFFu, h = 0;
#if defined(__SSE2__)
    if (n >= 8) {
        // Unsigned 16-bit order through the signed instructions: flip the top bit.
        const __m128i flip = _mm_set1_epi16(int16_t(0x8000)), zero = _mm_setzero_si128();
        const __m128i vbase = _mm_set1_epi32(int32_t(base));
        // The start values are the largest and the smallest signed 16-bit numbers; with the top
        // bit flipped they stand for 0xFFFF and 0, the same start as in the scalar variables.
        __m128i vl = _mm_set1_epi16(0x7FFF), vh = _mm_set1_epi16(int16_t(0x8000));
        for (; k + 8 <= n; k += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(idx + k));
            const __m128i f = _mm_xor_si128(v, flip);
            vl = _mm_min_epi16(vl, f);
            vh = _mm_max_epi16(vh, f);
            // Interleaving with zero widens the indices to 32 bits without a sign, low four first
            // and high four after, so the order in out is that of the list.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_sub_epi32(_mm_unpacklo_epi16(v, zero), vbase));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k + 4), _mm_sub_epi32(_mm_unpackhi_epi16(v, zero), vbase));
        }
        alignas(16) uint16_t ls[8], hs[8];
        // The flip is undone before the eight lanes are folded into l and h, which hold ordinary
        // unsigned values.
        _mm_store_si128(reinterpret_cast<__m128i*>(ls), _mm_xor_si128(vl, flip));
        _mm_store_si128(reinterpret_cast<__m128i*>(hs), _mm_xor_si128(vh, flip));
        for (int j = 0; j < 8; ++j) {
            l = std::min<uint32_t>(l, ls[j]);
            h = std::max<uint32_t>(h, hs[j]);
        }
    }
#endif
    // Finishes the last indices, up to seven after the vector loop, carrying on with the same l
    // and h.
    for (; k < n; ++k) {
        l = std::min<uint32_t>(l, idx[k]);
        h = std::max<uint32_t>(h, idx[k]);
        out[k] = uint32_t(idx[k]) - base;
    }
    *lo = l;
    *hi = h;
}

}  // namespace

// Tells the vertex map which floats of RasterVertex are wanted as attributes. Returns false for a
// position outside the struct, for one of its first four floats, or for a longer list than the map
// can hold; attrCount is then left as it was.
bool ProgramVertices::setAttributes(const uint16_t* floats, int count)
{
    // Any float of RasterVertex past the position: the map gives them all.
    constexpr int kFloats = int(sizeof(RasterVertex) / sizeof(float));
    if (count > int(sizeof map->attrFloats / sizeof map->attrFloats[0])) return false;
    for (int a = 0; a < count; ++a) {
        if (floats[a] < 4 || floats[a] >= kFloats) return false;
        map->attrFloats[a] = floats[a];
    }
    map->attrCount = count;
    // settle follows the list and its count because both have to be in place when it runs.
    map->settle();
    return true;
}

// Gathers states, matrices and lights for the fixed vertex stage. World entries from index
// `matrices` on are not written, nor are the normal matrices without needNormals. They may hold
// values of an earlier draw, so the caller's reuse test must include both arguments.
void DeviceImpl::buildFixedSetup(FixedStageSetup* s, int matrices, bool needNormals)
{
    const uint32_t* rs = renderStates_;
    // Only the matrices the vertices mix, and normal matrices only when
    // something reads normals: small draws come often.
    for (int i = 0; i < matrices; ++i) {
        s->world[i] = world_[i];
        // Vectors are rows here, so the product reads from left to right: first to the world, then
        // to the eye.
        s->worldView[i] = matrixMultiply(world_[i], view_);
        if (!needNormals) continue;
        // The draws of one mesh's parts mostly share their matrices: the
        // inverse of the last world-view matrix is kept with it.
        NormalMatrixMemo& memo = normalMemo_[i];
        // The comparison is by bytes. A zero of the other sign merely costs a new inverse, and
        // equal bytes give an equal result even where an entry is not a number.
        if (!memo.valid || std::memcmp(&memo.worldView, &s->worldView[i], sizeof(Matrix)) != 0) {
            Matrix inv;
            memo.worldView = s->worldView[i];
            // Normals need the inverse transpose to stay at right angles to a surface scaled
            // unevenly: stretching x by 2 halves the x of a normal. A matrix without an inverse is
            // used as it is.
            memo.normal = matrixInverse(s->worldView[i], &inv) ? matrixTranspose(inv) : s->worldView[i];
            memo.valid = true;
        }
        s->normalMatrix[i] = memo.normal;
    }
    s->view = view_;
    s->projection = projection_;
    s->lighting = rs[RS_LIGHTING] != 0;
    s->specular = rs[RS_SPECULARENABLE] != 0;
    s->localViewer = rs[RS_LOCALVIEWER] != 0;
    s->normalize = rs[RS_NORMALIZENORMALS] != 0;
    s->colourVertex = rs[RS_COLORVERTEX] != 0;
    s->diffuseSource = rs[RS_DIFFUSEMATERIALSOURCE];
    s->specularSource = rs[RS_SPECULARMATERIALSOURCE];
    s->ambientSource = rs[RS_AMBIENTMATERIALSOURCE];
    s->emissiveSource = rs[RS_EMISSIVEMATERIALSOURCE];
    s->ambient = argbToColour(rs[RS_AMBIENT]);
    s->material = material_;
    s->lights.clear();
    if (s->lighting) {
        // Lights are taken in the order of lightEnabled_ until the cap is reached; enabled ones
        // beyond it are passed over.
        for (auto& [index, enabled] : lightEnabled_) {
            if (!enabled || s->lights.size() >= caps_.maxActiveLights) continue;
            const Light& l = lights_[index];
            FixedStageSetup::ActiveLight a{};
            a.light = l;
            // The light goes to eye space once here, so the vertex stage can work there
            // throughout. The position picks up the translation in row 3; the direction below
            // leaves that row out, as moving the viewer does not turn it.
            float p[4] = {l.position.x, l.position.y, l.position.z, 1.0f};
            for (int j = 0; j < 3; ++j)
                a.pos[j] = p[0] * view_.m[0][j] + p[1] * view_.m[1][j] + p[2] * view_.m[2][j] + view_.m[3][j];
            float d[3] = {l.direction.x, l.direction.y, l.direction.z};
            for (int j = 0; j < 3; ++j) a.dir[j] = d[0] * view_.m[0][j] + d[1] * view_.m[1][j] + d[2] * view_.m[2][j];
            // The view matrix may scale, so the direction is brought back to length one. A zero
            // direction stays zero, as dividing would fill it with values that are not numbers.
            float len = std::sqrt(a.dir[0] * a.dir[0] + a.dir[1] * a.dir[1] + a.dir[2] * a.dir[2]);
            if (len > 0.0f)
                for (float& c : a.dir) c /= len;
            // The cone angles are full angles, so half of each is measured from the axis. Having
            // the cosines ready lets a vertex be compared by a dot product.
            a.cosHalfTheta = std::cos(l.theta * 0.5f);
            a.cosHalfPhi = std::cos(l.phi * 0.5f);
            // A directional light has no place to measure from; with an infinite range no finite
            // distance lies beyond it.
            if (l.type == LIGHT_DIRECTIONAL) a.light.range = INFINITY;
            s->lights.push_back(a);
        }
    }
    // Vertex fog gives way to table fog: it is computed when fog is on, no table mode is set and a
    // vertex mode is.
    s->fogVertex = rs[RS_FOGENABLE] && rs[RS_FOGTABLEMODE] == FOG_NONE && rs[RS_FOGVERTEXMODE] != FOG_NONE;
    s->fogMode = rs[RS_FOGVERTEXMODE];
    s->rangeFog = rs[RS_RANGEFOGENABLE] != 0;
    s->fogStart = bitsToFloat(rs[RS_FOGSTART]);
    s->fogEnd = bitsToFloat(rs[RS_FOGEND]);
    s->fogDensity = bitsToFloat(rs[RS_FOGDENSITY]);
    // Stages after the first disabled one sample nothing: their coordinates
    // are not worth computing.
    s->stageCount = 0;
    while (s->stageCount < kMaxStages && stageStates_[s->stageCount][TSS_COLOROP] != TOP_DISABLE) ++s->stageCount;
    for (uint32_t st = 0; st < kMaxStages; ++st) {
        // The index state carries two things: the low 16 bits name a coordinate set and the high
        // 16 bits say how coordinates are generated. drawVertices takes it apart with the same two
        // masks.
        s->stages[st].index = stageStates_[st][TSS_TEXCOORDINDEX];
        s->stages[st].flags = stageStates_[st][TSS_TEXTURETRANSFORMFLAGS];
        s->stages[st].transform = textureTransform_[st];
    }
    s->pointSize = bitsToFloat(rs[RS_POINTSIZE]);
}

// Collects what clipping, culling and point sizes need. drawVertices calls it for every kind of
// vertex and adds stageCount later for the fixed stage.
void DeviceImpl::buildClipSetup(ClipSetup* c, bool programmable)
{
    const uint32_t* rs = renderStates_;
    c->planeCount = 0;
    // Bits above the last supported plane are masked off, so they cannot start the work below.
    // With clipping switched off, enabled planes count for nothing.
    if (rs[RS_CLIPPING] && (rs[RS_CLIPPLANEENABLE] & ((1u << kMaxClipPlanes) - 1))) {
        // (Most draws enable no plane: the inverse is worth forming only for one.)
        Matrix inv;
        // For vertex programs the test stops before the inverse is computed.
        bool invertible = !programmable && matrixInverse(matrixMultiply(view_, projection_), &inv);
        for (uint32_t i = 0; i < kMaxClipPlanes; ++i) {
            if (!(rs[RS_CLIPPLANEENABLE] & (1u << i))) continue;
            // Planes are packed without gaps: with bits 0 and 2 set, plane 0 goes to slot 0 and
            // plane 2 to slot 1, and planeCount is 2.
            float* out = c->planes[c->planeCount++];
            const float* p = clipPlanes_[i];
            if (programmable || !invertible) {
                // Vertex programs write clip space; their planes are in it.
                std::copy(p, p + 4, out);
            } else {
                // A world-space plane p meets v_clip = v_world x VP as
                // v_clip . (VP^-1 p).
                for (int r = 0; r < 4; ++r)
                    out[r] = inv.m[r][0] * p[0] + inv.m[r][1] * p[1] + inv.m[r][2] * p[2] + inv.m[r][3] * p[3];
            }
        }
    }
    c->clipping = rs[RS_CLIPPING] != 0;
    c->cull = rs[RS_CULLMODE];
    c->flat = rs[RS_SHADEMODE] == SHADE_FLAT;
    c->viewport = RasterViewport{viewport_.x, viewport_.y, viewport_.width, viewport_.height, viewport_.minZ,
                                 viewport_.maxZ};
    // The caps bound the size; states that are not a number fall back to it.
    c->pointSizeMax = bitsToFloat(rs[RS_POINTSIZE_MAX]);
    // The negated comparisons are true for a value that is not a number as well as for one out of
    // range. The order counts too: the maximum is settled first because the minimum is then held
    // to it, which leaves 0 <= min <= max.
    if (!(c->pointSizeMax <= caps_.maxPointSize)) c->pointSizeMax = caps_.maxPointSize;
    if (!(c->pointSizeMax >= 0.0f)) c->pointSizeMax = 0.0f;
    c->pointSizeMin = bitsToFloat(rs[RS_POINTSIZE_MIN]);
    if (!(c->pointSizeMin >= 0.0f)) c->pointSizeMin = 0.0f;
    if (c->pointSizeMin > c->pointSizeMax) c->pointSizeMin = c->pointSizeMax;
    c->pointScale = rs[RS_POINTSCALEENABLE] != 0;
    c->pointScaleA = bitsToFloat(rs[RS_POINTSCALE_A]);
    c->pointScaleB = bitsToFloat(rs[RS_POINTSCALE_B]);
    c->pointScaleC = bitsToFloat(rs[RS_POINTSCALE_C]);
    c->defaultPointSize = bitsToFloat(rs[RS_POINTSIZE]);
}

// The common path of the four draw calls. It checks everything before it touches the device's
// state, so a refused draw changes nothing bound. firstIndex counts indices, not bytes; without an
// index list minIndex and vertexCount are ignored.
Result DeviceImpl::drawVertices(PrimitiveType type, uint32_t primitiveCount, const uint8_t* vertexBase, uint32_t stride,
                                uint32_t vertexBytes, const void* indices, uint32_t firstIndex, int32_t baseVertex,
                                uint32_t minIndex, uint32_t vertexCount)
{
    if (type < PT_POINTLIST || type > PT_TRIANGLEFAN) return ERR_INVALIDCALL;
    if (!inScene_) return ERR_INVALIDCALL;
    // Drawing nothing succeeds here, before the vertex layout and the buffers are looked at.
    if (primitiveCount == 0) return OK;
    if (primitiveCount > caps_.maxPrimitiveCount) return ERR_INVALIDCALL;

    // The vertex source: an FVF layout or a declared program.
    FvfLayout layout;
    const VertexShaderObject* shader = nullptr;
    uint32_t vertexSize;
    if (isShaderHandle(vertexShader_)) {
        uint32_t i = shaderSlot(vertexShader_);
        if (i >= shaders_.size() || !shaders_[i]) return ERR_INVALIDCALL;
        shader = shaders_[i].get();
        vertexSize = shader->streamStride;
    } else {
        if (!fvfDecode(vertexShader_, &layout)) return ERR_INVALIDCALL;
        vertexSize = layout.size;
    }
    // Besides refusing overlapping vertices, this keeps stride - vertexSize in the byte check
    // below from going under zero.
    if (stride < vertexSize) return ERR_INVALIDCALL;

    // Which vertices are referenced, and where the indices point.
    uint32_t count = primitiveVertexCount(type, primitiveCount);
    // Without indices the vertices are used in order, so as many are processed as the primitives
    // take.
    uint32_t first = 0, processed = count, indexBound = count;
    if (indices) {
        first = minIndex;
        processed = vertexCount;
        const uint16_t* idx = static_cast<const uint16_t*>(indices) + firstIndex;
        // The list only grows: every slot used is written below.
        if (indexScratch_.size() < count) indexScratch_.resize(count);
        uint32_t lo = 0, hi = 0;
        // The copied indices count from minIndex. src is set to that same vertex further down, so
        // index 0 there and entry 0 of the scratch arrays are the same vertex.
        indexRangeAndCopy(idx, count, minIndex, indexScratch_.data(), &lo, &hi);
        // With minIndex 10 and vertexCount 4 the indices 10 to 13 pass. The lower bound is tested
        // first so that hi - minIndex cannot wrap, and the test guarantees that the copied indices
        // stay inside the processed vertices.
        if (count && (lo < minIndex || hi - minIndex >= vertexCount)) return ERR_INVALIDCALL;
        // One more than the highest index used. It can be less than vertexCount when the caller's
        // range is wider than what the list refers to.
        indexBound = count ? hi - minIndex + 1 : 0;
    }
    // Signed 64-bit arithmetic, because the base vertex may be negative: base -5 with minIndex 10
    // and stride 32 starts at byte 160. A sum below zero is caught in the next test.
    int64_t firstByte = (int64_t(baseVertex) + first) * stride;
    // The last vertex needs its own bytes but not the padding up to the next. Three vertices of 24
    // bytes at stride 32 need 96 - 8 = 88 bytes.
    if (firstByte < 0 || uint64_t(firstByte) + uint64_t(processed) * stride - (stride - vertexSize) > vertexBytes)
        return ERR_INVALIDCALL;
    // Comes after the checks, so a wrong call is still reported as an error on a lost device.
    if (!drawingAllowed()) return OK;  // a lost device draws nothing

    flushIfSamplingQueuedTarget();
    flushIfTargetSampled();
    // Between flushes nothing bound can change behind the device's back, so
    // a state equal to the last one needs no new pixel routines.
    if (lastStateValid_ && pipelineStateIs(lastState_, statesAsLast_)) {
        raster_.betweenDraws();
    } else if (raster_.beginRecentDraw([this](const PipelineState& st) { return pipelineStateIs(st); })) {
        // A state drawn a moment ago (the other pass of a shadow volume):
        // its pixel routines are taken up again.
        std::memcpy(static_cast<void*>(&lastState_), &raster_.currentDrawState(), sizeof lastState_);
        lastStateValid_ = true;
    } else {
        // The state is rebuilt in full only when neither the last nor a recent draw matches. One
        // buffer for each thread serves all its draws.
        thread_local PipelineState ps;
        buildPipelineState(&ps);
        // When the back end declines the state the draw is dropped without an error, and the
        // remembered state is marked invalid so that the next draw cannot match it.
        if (!raster_.beginDraw(ps)) {
            lastStateValid_ = false;
            return OK;
        }
        std::memcpy(static_cast<void*>(&lastState_), &ps, sizeof ps);
        lastStateValid_ = true;
    }
    // Each way the states now equal lastState_'s.
    statesAsLast_ = true;
    retainForQueue();
    noteSampledTextures();
    ClipSetup clip;
    buildClipSetup(&clip, shader != nullptr);
    // Points at the first processed vertex, not at the start of the stream, to suit the rebased
    // indices.
    const uint8_t* src = vertexBase + firstByte;
    const uint32_t* idx = indices ? indexScratch_.data() : nullptr;
    const uint32_t* rs = renderStates_;

    if (!shader && layout.pretransformed) {
        // Screen-space vertices: no transform, lighting or clipping.
        bool fogFromSpecular = rs[RS_FOGENABLE] && rs[RS_FOGTABLEMODE] == FOG_NONE;
        screenScratch_.resize(processed);
        VertexInput in;
        for (uint32_t k = 0; k < processed; ++k) {
            fvfFetch(layout, src + size_t(k) * stride, &in);
            RasterVertex& r = screenScratch_[k];
            r.x = in.position[0];
            r.y = in.position[1];
            r.z = in.position[2];
            r.rhw = in.position[3];
            std::copy(in.diffuse, in.diffuse + 4, r.diffuse);
            std::copy(in.specular, in.specular + 4, r.specular);
            // With vertex fog the specular alpha carries the fog factor; in other cases 1 stands
            // for no fog.
            r.fog = fogFromSpecular ? in.specular[3] : 1.0f;
            float size = layout.pointSize >= 0 ? in.pointSize : clip.defaultPointSize;
            // Written so that a size that is not a number fails the comparison and becomes the
            // minimum.
            r.pointSize = size >= clip.pointSizeMin ? std::min(size, clip.pointSizeMax) : clip.pointSizeMin;
            for (uint32_t st = 0; st < kMaxTexCoords; ++st) {
                // The high half of the state asks for generated coordinates, which need eye-space
                // data that these vertices lack, so just the set number is used. A set out of
                // range falls back to set 0.
                uint32_t set = stageStates_[st][TSS_TEXCOORDINDEX] & 0xFFFFu;
                std::copy(in.tex[set < kMaxTexCoords ? set : 0], in.tex[set < kMaxTexCoords ? set : 0] + 4, r.tex[st]);
            }
        }
        assembleScreenAndDraw(raster_, clip, type, screenScratch_.data(), idx, primitiveCount);
        return OK;
    }

    // Sized before any range is produced: several threads write to their own entries, and a resize
    // during that would move the array under them.
    clipScratch_.resize(processed);
    if (shader) {
        const bool fogOne = !(rs[RS_FOGENABLE] && rs[RS_FOGTABLEMODE] == FOG_NONE);
        // Runs beside the mapping to the screen, a few vertices at a time.
        auto produceRange = [&](uint32_t begin, uint32_t end) {
            // A few vertices at a time: the program may run them side by side.
            constexpr uint32_t kBlock = 16;
            // Local to the call, so ranges running on different threads do not share registers.
            // Sixteen vertices of 16 registers take 4 KB of stack.
            float regs[kBlock][16][4];
            for (uint32_t b = begin; b < end; b += kBlock) {
                const uint32_t n = std::min(kBlock, end - b);
                for (uint32_t k = 0; k < n; ++k) {
                    fetchDeclared(*shader, src + size_t(b + k) * stride, regs[k]);
                    VertexStageOutput& o = clipScratch_[b + k].v;
                    // Outputs the program does not write would otherwise keep values from an
                    // earlier draw in the reused scratch array. Position w and fog start at 1
                    // instead of 0.
                    std::memset(&o, 0, sizeof o);
                    o.position[3] = 1.0f;
                    o.fog = 1.0f;
                }
                // The step between outputs is the size of ClipVertex, as each output sits inside
                // one.
                shader->program->runMany(n, regs, constants_, &clipScratch_[b].v, sizeof(ClipVertex));
                for (uint32_t k = b; k < b + n; ++k) {
                    ClipVertex& cv = clipScratch_[k];
                    // Eye distance for point scaling: w of a perspective projection.
                    cv.eyeDistance = std::fabs(cv.v.position[3]);
                    // Has to follow the program, which may have written a fog value of its own.
                    if (fogOne) cv.v.fog = 1.0f;
                }
            }
        };
        const VertexWorkers::Job produce = VertexWorkers::ref(produceRange);
        // Triangles inside the view volume go from the stream to the
        // screen in one pass, when the program and layout allow.
        thread_local ProgramVertexMap map;
        // The direct path covers triangle types without user clip planes, and declarations that
        // fit the map's fixed element array. Any other draw goes through produce alone.
        bool mapped = programVertexMapEnabled() && type >= PT_TRIANGLELIST && clip.planeCount == 0 &&
                      shader->elements.size() <= ProgramVertexMap::kMaxElements;
        if (mapped) {
            map.elementCount = uint32_t(shader->elements.size());
            for (uint32_t e = 0; e < map.elementCount; ++e) {
                const VertexDeclElement& d = shader->elements[e];
                map.elements[e] = ProgramVertexMap::Element{d.reg, d.type, d.offset};
            }
            map.stride = stride;
            map.vertexSize = vertexSize;
            map.constants = constants_;
            map.fogOne = fogOne;
            const RasterViewport& vp = clip.viewport;
            map.vpX = float(vp.x), map.vpY = float(vp.y), map.vpW = float(vp.width), map.vpH = float(vp.height);
            // Depth maps linearly as minZ + z * zRange, so the range is taken once here.
            map.minZ = vp.minZ, map.zRange = vp.maxZ - vp.minZ;
            // prepare has the last word: if it cannot handle the program, mapped turns false and
            // no map is handed on.
            mapped = map.prepare(shader->program.get());
        }
        ProgramVertices mapSource(&map, src);
        assembleAndDraw(raster_, vertexWorkers_, clip, type, clipScratch_.data(), idx, primitiveCount, &produce,
                        processed, mapped ? &mapSource : nullptr, indexBound);
        return OK;
    } else {
        thread_local FixedStageSetup setup;
        int n = int(rs[RS_VERTEXBLEND]);
        // Each weight adds a matrix, and one more takes what is left to 1. Blend state 2 with one
        // weight in the vertex gives min(2, 1) + 1 = 2 matrices; without weights, or with a state
        // outside 1 to 3, there is one.
        int matrices = (n >= 1 && n <= 3 && layout.weightCount > 0) ? std::min(n, layout.weightCount) + 1 : 1;
        // Normal matrices cost an inverse, so they are asked for just when lighting reads normals
        // or an active stage generates coordinates from them.
        bool needNormals = layout.normal >= 0 && rs[RS_LIGHTING] != 0;
        for (uint32_t st = 0; st < kMaxStages && !needNormals; ++st) {
            if (stageStates_[st][TSS_COLOROP] == TOP_DISABLE) break;
            uint32_t gen = stageStates_[st][TSS_TEXCOORDINDEX] & 0xFFFF0000u;
            needNormals = gen == TSS_TCI_CAMERASPACENORMAL || gen == TSS_TCI_CAMERASPACEREFLECTIONVECTOR;
        }
        bool indexed = rs[RS_INDEXEDVERTEXBLENDENABLE] && layout.indexedBeta;
        // Built anew only where this thread's last was built for another
        // device, other inputs or other matrices (draws mostly follow one
        // another with nothing of it set between).
        thread_local const DeviceImpl* setupDevice = nullptr;
        thread_local uint64_t setupInputs = 0;
        thread_local int setupMatrices = 0;
        thread_local bool setupNormals = false;
        // Indexed blending may pick other matrices than the first few, so four are prepared
        // however many the vertex mixes.
        const int setupFor = indexed ? 4 : matrices;
        if (setupDevice != this || setupInputs != fixedInputs_ || setupMatrices != setupFor ||
            setupNormals != needNormals) {
            buildFixedSetup(&setup, setupFor, needNormals);
            setupDevice = this, setupInputs = fixedInputs_, setupMatrices = setupFor, setupNormals = needNormals;
        }
        // These fields depend on the vertex layout and the primitive type, which the reuse test
        // above does not compare, so they are set for each draw.
        setup.blendMatrices = matrices;
        setup.needNormals = needNormals;
        clip.stageCount = setup.stageCount;
        // The eye distance costs a square root, so it is asked for by range-based fog and by
        // scaled points alone.
        setup.needEyeDistance = (setup.fogVertex && setup.rangeFog) || (type == PT_POINTLIST && clip.pointScale);
        setup.indexedBlend = indexed;
        // Fog comes from the specular alpha when fog is on and neither a table nor a vertex mode
        // computes it.
        bool fogFromSpecular = rs[RS_FOGENABLE] && rs[RS_FOGTABLEMODE] == FOG_NONE && rs[RS_FOGVERTEXMODE] == FOG_NONE;
        const FixedStageSetup& shared = setup;
        // Run beside the mapping to the screen, on the same threads.
        auto produceRange = [&](uint32_t begin, uint32_t end) {
            VertexInput in;
            for (uint32_t k = begin; k < end; ++k) {
                fvfFetch(layout, src + size_t(k) * stride, &in);
                ClipVertex& cv = clipScratch_[k];
                fixedVertexStage(shared, layout, in, &cv.v, &cv.eyeDistance);
                if (fogFromSpecular) cv.v.fog = cv.v.specular[3];
            }
        };
        const VertexWorkers::Job produce = VertexWorkers::ref(produceRange);
        thread_local LeanVertexPath leanPath;
        // Called after setup and clip are complete, since it decides from them whether the short
        // path can give the same vertices. When it refuses, no lean source is passed and produce
        // does the work.
        const bool lean = leanVertexPathEnabled() && type >= PT_TRIANGLELIST && leanPath.prepare(shared, layout, clip, fogFromSpecular);
        LeanVertices leanSource(&leanPath, src, stride);
        assembleAndDraw(raster_, vertexWorkers_, clip, type, clipScratch_.data(), idx, primitiveCount, &produce,
                        processed, lean ? &leanSource : nullptr, indexBound);
        return OK;
    }
}

// Draws from the bound stream. The start vertex is handed on as the base vertex, and drawVertices
// checks the range against the stream's size.
Result DeviceImpl::drawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    if (!stream_) return ERR_INVALIDCALL;
    const auto& bytes = stream_->bytes;
    // The product is taken in 64 bits so that a large start vertex cannot wrap round to a small
    // offset.
    uint64_t offset = uint64_t(startVertex) * streamStride_;
    if (offset > bytes.size()) return ERR_INVALIDCALL;
    return drawVertices(type, primitiveCount, bytes.data(), streamStride_, uint32_t(bytes.size()), nullptr, 0,
                        int32_t(startVertex), 0, 0);
}

Result DeviceImpl::drawIndexedPrimitive(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                        uint32_t startIndex, uint32_t primitiveCount)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    if (!stream_ || !indices_ || vertexCount == 0) return ERR_INVALIDCALL;
    // Counted in 64 bits, at two bytes an index: starting at 6, two listed triangles need 12
    // indices, or 24 bytes. drawVertices is not told the size of the index buffer, so it has to be
    // checked here.
    uint64_t needed = uint64_t(startIndex) + primitiveVertexCount(type, primitiveCount);
    if (needed * 2 > indices_->bytes.size()) return ERR_INVALIDCALL;
    const auto& bytes = stream_->bytes;
    return drawVertices(type, primitiveCount, bytes.data(), streamStride_, uint32_t(bytes.size()),
                        indices_->bytes.data(), startIndex, int32_t(baseVertexIndex_), minIndex, vertexCount);
}

Result DeviceImpl::drawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices, uint32_t stride)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    if (!vertices || stride == 0) return ERR_INVALIDCALL;
    // User memory comes without a size, so the length is taken from what the primitives use. The
    // bound must fit 32 bits because drawVertices takes it as such.
    uint64_t bytes = uint64_t(primitiveVertexCount(type, primitiveCount)) * stride;
    if (bytes > 0xFFFFFFFFu) return ERR_INVALIDCALL;
    Result r = drawVertices(type, primitiveCount, static_cast<const uint8_t*>(vertices), stride, uint32_t(bytes),
                            nullptr, 0, 0, 0, 0);
    // Drawing from user memory leaves no stream or indices selected.
    stream_.reset(nullptr);
    streamStride_ = 0;
    indices_.reset(nullptr);
    return r;
}

Result DeviceImpl::drawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                          uint32_t primitiveCount, const void* indices, Format indexFormat,
                                          const void* vertices, uint32_t stride)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    if (!vertices || !indices || stride == 0 || vertexCount == 0) return ERR_INVALIDCALL;
    // indexRangeAndCopy reads 16-bit indices, so no other format can be passed on.
    if (indexFormat != FMT_INDEX16) return ERR_INVALIDCALL;
    // The user's pointer names vertex 0, not vertex minIndex, so the skipped vertices count as
    // well: minIndex 10, four vertices and stride 32 make 448 bytes.
    uint64_t bytes = (uint64_t(minIndex) + vertexCount) * stride;
    if (bytes > 0xFFFFFFFFu) return ERR_INVALIDCALL;
    Result r = drawVertices(type, primitiveCount, static_cast<const uint8_t*>(vertices), stride, uint32_t(bytes),
                            indices, 0, 0, minIndex, vertexCount);
    // The selection is cleared after the draw, as in drawPrimitiveUP, and whatever drawVertices
    // returned. Calls turned away by the checks above leave it alone.
    stream_.reset(nullptr);
    streamStride_ = 0;
    indices_.reset(nullptr);
    return r;
}

}  // namespace gfx
