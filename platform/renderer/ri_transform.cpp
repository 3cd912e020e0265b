// Matrix arithmetic for tracking the current transform.
#include "ri_transform.h"

#include <algorithm>
#include <cmath>

namespace {

// M_PI is not standard C++ (MinGW leaves it out in strict mode).
const double pi = 3.14159265358979323846;

} // namespace

// A matrix is 16 floats stored row by row and meant for row vectors, so a translation sits in
// elements 12 to 14.
RiMatrix RiIdentityMatrix()
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// With row vectors the product applies a first and then b, so swapping the arguments changes the
// result.
RiMatrix RiMultiply(const RiMatrix& a, const RiMatrix& b)
{
    RiMatrix out{};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            // Summed in double and rounded to float once, which keeps error from building up over
            // chains of products.
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += double(a[4 * row + k]) * double(b[4 * k + column]);
            out[4 * row + column] = float(sum);
        }
    return out;
}

RiMatrix RiTranslateMatrix(float dx, float dy, float dz)
{
    RiMatrix m = RiIdentityMatrix();
    m[12] = dx;
    m[13] = dy;
    m[14] = dz;
    return m;
}

// The angle is in degrees and the axis may have any length; a zero axis gives the identity.
// Turning 90 degrees about z gives c = 0 and s = 1, so the first row is (0, 1, 0) and the x axis
// moves onto y.
RiMatrix RiRotateMatrix(float angle, float dx, float dy, float dz)
{
    const double length = std::sqrt(double(dx) * dx + double(dy) * dy + double(dz) * dz);
    if (length == 0)
        return RiIdentityMatrix();
    const double x = dx / length, y = dy / length, z = dz / length;
    const double radians = double(angle) * pi / 180.0, c = std::cos(radians), s = std::sin(radians), t = 1 - c;
    // The transpose of the column-vector rotation, for row vectors.
    return {float(t * x * x + c),     float(t * x * y + s * z), float(t * x * z - s * y), 0,
            float(t * x * y - s * z), float(t * y * y + c),     float(t * y * z + s * x), 0,
            float(t * x * z + s * y), float(t * y * z - s * x), float(t * z * z + c),     0,
            0,                        0,                        0,                        1};
}

RiMatrix RiScaleMatrix(float sx, float sy, float sz)
{
    return {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1};
}

// Returns false for a matrix it takes as singular, and then leaves inverse untouched, since it is
// filled only at the end.
bool RiInvert(const RiMatrix& m, RiMatrix& inverse)
{
    // Gauss-Jordan elimination with partial pivoting, in double precision.
    double a[4][8];
    // The right half starts as the identity; the row steps that reduce the left half to the
    // identity turn it into the inverse.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c)
            a[r][c] = c < 4 ? double(m[4 * r + c]) : (c - 4 == r ? 1.0 : 0.0);
    for (int column = 0; column < 4; ++column) {
        int pivot = column;
        for (int r = column + 1; r < 4; ++r)
            if (std::abs(a[r][column]) > std::abs(a[pivot][column]))
                pivot = r;
        // The limit is absolute, so tiny scales count as singular too: a uniform scale of 1e-13
        // fails at the first column.
        if (std::abs(a[pivot][column]) < 1e-12)
            return false;
        std::swap(a[pivot], a[column]);
        const double scale = a[column][column];
        for (double& value : a[column])
            value /= scale;
        for (int r = 0; r < 4; ++r) {
            if (r == column)
                continue;
            // Copied out first, because the loop overwrites a[r][column] on its way along the row.
            const double factor = a[r][column];
            for (int c = 0; c < 8; ++c)
                a[r][c] -= factor * a[column][c];
        }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            inverse[4 * r + c] = float(a[r][c + 4]);
    return true;
}

void RiTransformPoint(const RiMatrix& m, const float in[3], float out[3])
{
    // All four sums are finished before out is written, so in and out may be the same array.
    double h[4];
    for (int c = 0; c < 4; ++c)
        h[c] = in[0] * double(m[c]) + in[1] * double(m[4 + c]) + in[2] * double(m[8 + c]) + double(m[12 + c]);
    // A point whose w comes out as 0 is left undivided.
    const double w = h[3] != 0 ? h[3] : 1;
    for (int c = 0; c < 3; ++c)
        out[c] = float(h[c] / w);
}

// Takes the longest of the first three rows, leaving out translation: a scale of (2, 3, 1) gives
// 3.
float RiMaxScale(const RiMatrix& m)
{
    float scale = 0;
    for (int row = 0; row < 3; ++row)
        scale = std::max(scale, std::sqrt(m[4 * row] * m[4 * row] + m[4 * row + 1] * m[4 * row + 1] +
                                          m[4 * row + 2] * m[4 * row + 2]));
    return scale;
}
