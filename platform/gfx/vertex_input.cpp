// Vertex input: the layout of flexible vertex format codes, fetching one
// vertex from a stream, and the 4x4 matrix helpers of the vertex stage.
#include <cmath>
#include <cstring>

#include "platform/gfx/device_internal.h"

namespace gfx {

// ---------------------------------------------------------------- formats

bool fvfDecode(uint32_t fvf, FvfLayout* l)
{
    *l = FvfLayout{};
    // Offsets are filled in as the fields are met, so a false return can leave the layout partly
    // filled; use it only after true.
    l->fvf = fvf;
    // Bits the format code does not define make it invalid.
    constexpr uint32_t known = FVF_POSITION_MASK | FVF_NORMAL | FVF_PSIZE | FVF_DIFFUSE | FVF_SPECULAR |
                               FVF_TEXCOUNT_MASK | FVF_LASTBETA_UBYTE4 | 0xFFFF0000u;
    if (fvf & ~known) return false;
    uint32_t pos = fvf & FVF_POSITION_MASK;
    uint32_t offset = 0;
    int betas = 0;
    switch (pos) {
        case FVF_XYZ: offset = 12; break;
        case FVF_XYZRHW: offset = 16; l->pretransformed = true; break;
        case FVF_XYZB1: betas = 1; break;
        case FVF_XYZB2: betas = 2; break;
        case FVF_XYZB3: betas = 3; break;
        case FVF_XYZB4: betas = 4; break;
        case FVF_XYZB5: betas = 5; break;
        default: return false;  // no position
    }
    if (betas) {
        // The betas follow the three position floats. With FVF_XYZB3 and a packed index, two
        // weights sit at 12 and 16, the four index bytes at 20, and the next field starts at 24.
        offset = 12;
        l->weights = int(offset);
        l->indexedBeta = (fvf & FVF_LASTBETA_UBYTE4) != 0;
        l->weightCount = l->indexedBeta ? betas - 1 : betas;
        // Five betas are accepted only when the last one holds the indices, since VertexInput has
        // room for four weights.
        if (l->weightCount > 4) return false;
        offset += uint32_t(l->weightCount) * 4;
        if (l->indexedBeta) {
            l->indices = int(offset);
            offset += 4;
        }
    } else if (fvf & FVF_LASTBETA_UBYTE4) {
        // The packed index replaces a beta, so the flag is invalid on a position that has none.
        return false;
    }
    // Fields are packed without gaps in the order tested here, so these blocks must not be
    // reordered. Position, normal, diffuse and one 2D set give offsets 0, 12, 24 and 28, and a
    // size of 36.
    if (fvf & FVF_NORMAL) {
        if (l->pretransformed) return false;
        l->normal = int(offset);
        offset += 12;
    }
    if (fvf & FVF_PSIZE) {
        l->pointSize = int(offset);
        offset += 4;
    }
    if (fvf & FVF_DIFFUSE) {
        l->diffuse = int(offset);
        offset += 4;
    }
    if (fvf & FVF_SPECULAR) {
        l->specular = int(offset);
        offset += 4;
    }
    l->texCount = int((fvf & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT);
    if (l->texCount > int(kMaxTexCoords)) return false;
    for (int i = 0; i < l->texCount; ++i) {
        // Each set has two bits, starting at bit 16, and the codes do not follow the sizes: 0
        // means two floats, 1 three, 2 four and 3 one.
        uint32_t code = (fvf >> (16 + 2 * i)) & 3;
        int size = code == 0 ? 2 : code == 1 ? 3 : code == 2 ? 4 : 1;
        l->tex[i] = int(offset);
        l->texSize[i] = size;
        offset += uint32_t(size) * 4;
    }
    l->size = offset;
    return true;
}

// Alpha is in the top byte and red below it: 0xFF804000 becomes red 0.502, green 0.251, blue 0 and
// alpha 1.
static void colourToFloats(uint32_t c, float* out)
{
    out[0] = float((c >> 16) & 0xFF) / 255.0f;
    out[1] = float((c >> 8) & 0xFF) / 255.0f;
    out[2] = float(c & 0xFF) / 255.0f;
    out[3] = float(c >> 24) / 255.0f;
}

void fvfFetch(const FvfLayout& l, const uint8_t* v, VertexInput* out)
{
    // Fields are copied bytewise because a stream address need not be aligned for floats. Nothing
    // is bounds-checked, so v must have l.size readable bytes.
    std::memcpy(out->position, v, 12);
    if (l.pretransformed)
        std::memcpy(&out->position[3], v + 12, 4);
    else
        out->position[3] = 1.0f;
    out->weights[0] = out->weights[1] = out->weights[2] = out->weights[3] = 0.0f;
    // fvfDecode limits weightCount to 4, which keeps this loop inside weights.
    for (int k = 0; k < l.weightCount; ++k) std::memcpy(&out->weights[k], v + l.weights + 4 * k, 4);
    // Without stored indices, slot i refers to matrix i, matching the unindexed path of
    // fixedVertexStage.
    if (l.indices >= 0)
        std::memcpy(out->indices, v + l.indices, 4);
    else
        out->indices[0] = 0, out->indices[1] = 1, out->indices[2] = 2, out->indices[3] = 3;
    if (l.normal >= 0)
        std::memcpy(out->normal, v + l.normal, 12);
    else
        out->normal[0] = out->normal[1] = out->normal[2] = 0.0f;
    if (l.pointSize >= 0)
        std::memcpy(&out->pointSize, v + l.pointSize, 4);
    else
        out->pointSize = 0.0f;
    uint32_t c;
    if (l.diffuse >= 0) {
        std::memcpy(&c, v + l.diffuse, 4);
        colourToFloats(c, out->diffuse);
    } else {
        // Absent diffuse is opaque white and absent specular below is zero, the neutral values
        // when colours are multiplied and added.
        out->diffuse[0] = out->diffuse[1] = out->diffuse[2] = out->diffuse[3] = 1.0f;
    }
    if (l.specular >= 0) {
        std::memcpy(&c, v + l.specular, 4);
        colourToFloats(c, out->specular);
    } else {
        out->specular[0] = out->specular[1] = out->specular[2] = out->specular[3] = 0.0f;
    }
    // (Copies of fixed sizes only: this runs for every vertex, and a copy of
    // a varying length is a library call.)
    static constexpr float kAbsent[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    // Every set is written, even those the format lacks, so no values from an earlier vertex
    // remain in a reused record.
    for (int i = 0; i < int(kMaxTexCoords); ++i) {
        float* t = out->tex[i];
        if (i < l.texCount) {
            int n = l.texSize[i];
            // Missing components: the one after the last given is 1, the
            // rest 0, so a 2D set meets a texture matrix as (u, v, 1, 0).
            for (int k = 0; k < 4; ++k) {
                // One given component yields (u, 1, 0, 0), three yield (u, v, w, 1), and four
                // leave nothing to fill.
                if (k < n) std::memcpy(&t[k], v + l.tex[i] + 4 * k, 4);
                else t[k] = (k == n) ? 1.0f : 0.0f;
            }
        } else {
            std::memcpy(t, kAbsent, sizeof kAbsent);
        }
    }
}

// ---------------------------------------------------------------- matrices

Matrix matrixIdentity()
{
    Matrix m{};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
    return m;
}

// With row vectors, the product applies a first and then b, so swapping the arguments changes the
// result.
Matrix matrixMultiply(const Matrix& a, const Matrix& b)
{
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

Matrix matrixTranspose(const Matrix& m)
{
    // Building into a local keeps the source intact while it is being read, so a caller may assign
    // the result back to its own argument.
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = m.m[j][i];
    return r;
}

// General inverse by cofactors, in double precision so that nearly singular
// projections stay usable.
bool matrixInverse(const Matrix& src, Matrix* out)
{
    // All work happens in these copies. The output is written only at the end, so it stays
    // untouched on failure and may be the same matrix as src.
    double a[4][4], inv[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) a[i][j] = src.m[i][j];
    // Gauss-Jordan with partial pivoting.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) inv[i][j] = i == j ? 1.0 : 0.0;
    // Each pass turns column c of a into a column of the identity, and applies every row step to
    // inv as well. Once a is the identity, inv holds the inverse.
    for (int c = 0; c < 4; ++c) {
        int p = c;
        // Taking the largest remaining entry as pivot avoids dividing by a zero on the diagonal
        // and limits rounding error.
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
        // If even the largest candidate is practically zero, the matrix has no usable inverse. The
        // threshold is absolute, not relative to the matrix's scale.
        if (std::fabs(a[p][c]) < 1e-30) return false;
        if (p != c)
            for (int k = 0; k < 4; ++k) {
                std::swap(a[p][k], a[c][k]);
                std::swap(inv[p][k], inv[c][k]);
            }
        // The pivot is saved first because the loop overwrites a[c][c] with 1 at k == c, and later
        // divisions still need the old value.
        double d = a[c][c];
        for (int k = 0; k < 4; ++k) {
            a[c][k] /= d;
            inv[c][k] /= d;
        }
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            // The factor is saved for the same reason: a[r][c] becomes 0 partway through the loop.
            // Rows above the pivot are cleared too, so no back substitution is needed.
            double f = a[r][c];
            if (f == 0.0) continue;
            for (int k = 0; k < 4; ++k) {
                a[r][k] -= f * a[c][k];
                inv[r][k] -= f * inv[c][k];
            }
        }
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out->m[i][j] = float(inv[i][j]);
    return true;
}

}  // namespace gfx
