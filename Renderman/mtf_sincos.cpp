// Float sine and cosine: x in double precision, reduced by the nearest
// multiple of pi/2 (|x| < 120 keeps that exact enough), then the sine or
// cosine polynomial of the quadrant, rounded to float once at the end.
#include "mtf_sincos.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Coefficients of one quadrant pair; the second table serves the quadrants
// where the cosine polynomial changes sign.
struct Quadrants
{
    double sign[4];
    double halfPiInverse;  // 2/pi scaled by 2^24: the quadrant lands in bits 24 and up
    double halfPi;
    double c0, c1, c2, c3, c4;
    double s1, s2, s3;
};

const Quadrants kQuadrants[2] = {
    {{1.0, -1.0, -1.0, 1.0}, 0x1.45F306DC9C883p+23, 0x1.921FB54442D18p0, 0x1p0, -0x1.ffffffd0c621cp-2,
     0x1.55553e1068f19p-5, -0x1.6c087e89a359dp-10, 0x1.99343027bf8c3p-16, -0x1.555545995a603p-3,
     0x1.1107605230bc4p-7, -0x1.994eb3774cf24p-13},
    {{1.0, -1.0, -1.0, 1.0}, 0x1.45F306DC9C883p+23, 0x1.921FB54442D18p0, -0x1p0, 0x1.ffffffd0c621cp-2,
     -0x1.55553e1068f19p-5, 0x1.6c087e89a359dp-10, -0x1.99343027bf8c3p-16, -0x1.555545995a603p-3,
     0x1.1107605230bc4p-7, -0x1.994eb3774cf24p-13}};

// The exponent bits and the top of the mantissa: compares magnitudes coarsely.
uint32_t Top12(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits >> 20) & 0x7ff;
}

// The sine polynomial for an even `quadrant`, the cosine's for an odd one.
float Polynomial(double x, double x2, const Quadrants& q, int quadrant)
{
    if ((quadrant & 1) == 0) {
        const double x3 = x * x2;
        const double s1 = q.s2 + x2 * q.s3;
        const double x7 = x3 * x2;
        const double s = x + x3 * q.s1;
        return static_cast<float>(s + x7 * s1);
    }
    const double x4 = x2 * x2;
    const double c2 = q.c3 + x2 * q.c4;
    const double c1 = q.c0 + x2 * q.c1;
    const double x6 = x4 * x2;
    const double c = c1 + x4 * q.c2;
    return static_cast<float>(c + x6 * c2);
}

// x minus its nearest multiple of pi/2; the multiple's count in `quadrant`.
double Reduce(double x, int& quadrant)
{
    const double r = x * kQuadrants[0].halfPiInverse;
    quadrant = (static_cast<int32_t>(r) + 0x800000) >> 24;
    return x - quadrant * kQuadrants[0].halfPi;
}

const float kQuarterPi = 0x1.921FB6p-1f;
const float kTiny = 0x1p-12f;
const float kReducible = 120.0f;

// `cosine` shifts the polynomial by one quadrant.
float Evaluate(float y, bool cosine)
{
    const int shift = cosine ? 1 : 0;
    if (Top12(y) < Top12(kQuarterPi)) {
        if (Top12(y) < Top12(kTiny))
            return cosine ? 1.0f : y;
        const double x = y;
        return Polynomial(x, x * x, kQuadrants[0], shift);
    }
    if (Top12(y) < Top12(kReducible)) {
        int quadrant = 0;
        const double x = Reduce(y, quadrant);
        const double sign = kQuadrants[0].sign[quadrant & 3];
        const Quadrants& q = kQuadrants[(quadrant & 2) ? 1 : 0];
        return Polynomial(x * sign, x * x, q, quadrant ^ shift);
    }
    return cosine ? std::cos(y) : std::sin(y);
}

}  // namespace

float PortableSin(float x) { return Evaluate(x, false); }
float PortableCos(float x) { return Evaluate(x, true); }

#if defined(__GLIBC__)
float JitterSin(float x) { return std::sin(x); }
float JitterCos(float x) { return std::cos(x); }
#else
float JitterSin(float x) { return PortableSin(x); }
float JitterCos(float x) { return PortableCos(x); }
#endif
