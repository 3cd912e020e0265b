// The portable float sine and cosine: within an ulp of the exact values
// everywhere, and, where the C library is the GNU one, its very bits, so
// builds on other systems jitter alike.
#include "mtf_sincos.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

float FromBits(uint32_t bits)
{
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// Distance in representable floats between two finite values.
int64_t UlpsApart(float a, float b)
{
    auto ordered = [](float x) {
        int32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        return bits >= 0 ? int64_t(bits) : -int64_t(bits & 0x7fffffff);
    };
    return std::llabs(ordered(a) - ordered(b));
}

// Every 997th float of each sign up to 4 (the jitter's angles lie in
// [-pi, pi]), the branch edges, and a few beyond the reduction's range.
std::vector<float> Arguments()
{
    std::vector<float> xs;
    for (uint32_t bits = 0; bits <= 0x40800000u; bits += 997) {
        xs.push_back(FromBits(bits));
        xs.push_back(-FromBits(bits));
    }
    for (float x : {0x1p-12f, 0x1.fffffep-13f, 0x1.921FB6p-1f, 0x1.921FB4p-1f, 1.5707964f, 3.1415927f, 119.99999f,
                    120.0f, 1000.5f, 1e30f, 1e-45f}) {
        xs.push_back(x);
        xs.push_back(-x);
    }
    return xs;
}

TEST(PortableSinCos, WithinOneUlpOfTheExactValue)
{
    for (float x : Arguments()) {
        ASSERT_LE(UlpsApart(PortableSin(x), static_cast<float>(std::sin(static_cast<double>(x)))), 1) << x;
        ASSERT_LE(UlpsApart(PortableCos(x), static_cast<float>(std::cos(static_cast<double>(x)))), 1) << x;
    }
}

#if defined(__GLIBC__)
TEST(PortableSinCos, SameBitsAsTheGnuLibrary)
{
    int64_t differing = 0;
    for (float x : Arguments()) {
        const float sines[2] = {PortableSin(x), std::sin(x)};
        const float cosines[2] = {PortableCos(x), std::cos(x)};
        differing += std::memcmp(&sines[0], &sines[1], sizeof(float)) != 0;
        differing += std::memcmp(&cosines[0], &cosines[1], sizeof(float)) != 0;
    }
    EXPECT_EQ(differing, 0);
}
#endif

}  // namespace
