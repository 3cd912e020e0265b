// The float writer gives exactly the text of std::to_chars, alone and in lists.
#include "rib_float_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

float fromBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

std::string expectedText(float value)
{
    char buffer[64];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof(buffer), value).ptr);
}

// Edge values, both neighbours of every power of two and of ten, the smallest
// subnormals, and random bit patterns.
std::vector<float> testValues()
{
    std::vector<float> values = {0.0f, -0.0f, INFINITY, -INFINITY, NAN, -NAN, FLT_MIN, FLT_MAX, FLT_TRUE_MIN,
                                 FLT_EPSILON, 0.1f, 1.0f / 3.0f, 100.0f, 123456792.0f, 1e15f, 1e16f, 9999999.0f};
    for (uint32_t bits = 1; bits < 64; ++bits)
        values.push_back(fromBits(bits));
    for (uint32_t exponent = 0; exponent < 255; ++exponent)
        for (uint32_t fraction : {0u, 1u, 0x7fffffu})
            values.push_back(fromBits(exponent << 23 | fraction));
    for (int power = -45; power <= 38; ++power) {
        float p = std::pow(10.0f, float(power));
        values.insert(values.end(), {p, std::nextafter(p, 0.0f), std::nextafter(p, INFINITY)});
    }
    std::mt19937 random(11);
    for (int i = 0; i < 1000000; ++i)
        values.push_back(fromBits(random()));
    return values;
}

TEST(RibFloatText, WritesWhatToCharsWrites)
{
    std::vector<float> values = testValues();
    size_t mismatches = 0;
    std::string expectedList;
    for (float value : values) {
        char buffer[64];
        std::string text(buffer, RibWriteFloat(buffer, buffer + sizeof(buffer), value));
        std::string expected = expectedText(value);
        if (text != expected && mismatches++ < 5)
            ADD_FAILURE() << expected << " written as " << text;
        expectedList += (expectedList.empty() ? "" : " ") + expected;
    }
    EXPECT_EQ(mismatches, 0u);

    // A list needs 17 bytes of room per value.
    std::string list(17 * values.size(), '\0');
    char* end = RibWriteFloatList(&list[0], &list[0] + list.size(), values.data(), values.size(), false);
    list.resize(size_t(end - list.data()));
    EXPECT_TRUE(list == expectedList);
    // Continuing a list starts with a space; a short room still ends in place.
    char small[17 * 3];
    end = RibWriteFloatList(small, small + sizeof(small), values.data() + 5, 3, true);
    EXPECT_EQ(std::string(small, end), " " + expectedText(values[5]) + " " + expectedText(values[6]) + " " +
                                           expectedText(values[7]));
}

} // namespace
