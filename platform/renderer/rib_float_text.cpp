// The shortest decimal that reads back to a float, found with the Schubfach
// method (R. Giulietti, "The Schubfach way to render doubles", 2020): the
// float's rounding interval is scaled by a power of ten with one 64-bit
// multiplication, and the shortest decimal in it is read off the result.
// Written out the way std::to_chars(float) writes it, byte for byte.
#include "rib_float_text.h"

#include <charconv>
#include <cstring>

namespace {

// floor(10^-k * 2^(125 - floor(-k * log2(10)))) + 1, high 63 bits, for k from
// kMinimum: the scale factors every float needs.
constexpr int kMinimum = -45;
constexpr uint64_t scales[] = {
    0x59aedfc10d7279c5, 0x47bf19673df52e37, 0x72cb5bd86321e38c, 0x5bd5e313828182d6,
    0x4977e8dc68679bdf, 0x758ca7c70d7292fe, 0x5e0a1fd271287598, 0x4b3b4ca85a86c47a,
    0x785ee10d5da46d90, 0x604be73de4838ad9, 0x4d0985cb1d3608ae, 0x7b426fab61f00de3,
    0x629b8c891b267182, 0x4ee2d6d415b85ace, 0x7e37be2022c0914b, 0x64f964e68233a76f,
    0x50c783eb9b5c85f2, 0x409f9cbc7c4a04c2, 0x6765c793fa10079d, 0x52b7d2dcc80cd2e4,
    0x422ca8b0a00a4250, 0x69e10de76676d080, 0x54b40b1f852bda00, 0x43c33c1937564800,
    0x6c6b935b8bbd4000, 0x56bc75e2d6310000, 0x4563918244f40000, 0x6f05b59d3b200000,
    0x58d15e1762800000, 0x470de4df82000000, 0x71afd498d0000000, 0x5af3107a40000000,
    0x48c2739500000000, 0x746a528800000000, 0x5d21dba000000000, 0x4a817c8000000000,
    0x7735940000000000, 0x5f5e100000000000, 0x4c4b400000000000, 0x7a12000000000000,
    0x61a8000000000000, 0x4e20000000000000, 0x7d00000000000000, 0x6400000000000000,
    0x5000000000000000, 0x4000000000000000, 0x6666666666666666, 0x51eb851eb851eb85,
    0x4189374bc6a7ef9d, 0x68db8bac710cb295, 0x53e2d6238da3c211, 0x431bde82d7b634da,
    0x6b5fca6af2bd215e, 0x55e63b88c230e77e, 0x44b82fa09b5a52cb, 0x6df37f675ef6eadf,
    0x57f5ff85e592557f, 0x465e6604b7a84465, 0x709709a125da0709, 0x5a126e1a84ae6c07,
    0x480ebe7b9d58566c, 0x734aca5f6226f0ad, 0x5c3bd5191b525a24, 0x49c97747490eae83,
    0x760f253edb4ab0d2, 0x5e72843249088d75, 0x4b8ed0283a6d3df7, 0x78e480405d7b9658,
    0x60b6cd004ac94513, 0x4d5f0a66a23a9da9, 0x7bcb43d769f762a8, 0x63090312bb2c4eed,
    0x4f3a68dbc8f03f24, 0x7ec3daf941806506, 0x65697bfa9acd1d9f, 0x51212ffbaf0a7e18,
    0x40e7599625a1fe7a,
};

int floorLog10Pow2(int e)
{
    return int((int64_t(e) * 661971961083LL) >> 41);
}

int floorLog10ThreeQuartersPow2(int e)
{
    return int((int64_t(e) * 661971961083LL - 274743187321LL) >> 41);
}

int floorLog2Pow10(int e)
{
    return int((int64_t(e) * 913124641741LL) >> 38);
}

// The scaled value cp * g / 2^95, rounded to odd.
uint64_t roundToOdd(uint64_t g, uint64_t cp)
{
    uint64_t high = uint64_t((unsigned __int128)g * cp >> 64);
    return (high >> 31) | (((high & 0xffffffffu) + 0xffffffffu) >> 32);
}

struct Decimal {
    uint32_t digits; // the significand, without trailing zeros
    int exponent;    // value = digits * 10^exponent
};

// Removes a trailing zero when there is one, without a branch.
template <int count>
void removeZeros(Decimal& d)
{
    static_assert(count == 1, "one zero at a time");
    uint32_t quotient = d.digits / 10;
    uint32_t divisible = quotient * 10 == d.digits;
    uint32_t mask = -divisible;
    d.digits = (quotient & mask) | (d.digits & ~mask);
    d.exponent += int(divisible);
}

// The shortest decimal in the rounding interval of c * 2^q (closest to it, and
// even on a tie).
Decimal shortest(int q, uint32_t c)
{
    constexpr uint32_t smallestNormalSignificand = 1u << 23;
    constexpr int smallestExponent = -149;
    uint64_t odd = c & 1;
    uint64_t cb = uint64_t(c) << 2, cbr = cb + 2, cbl;
    int k;
    if (c != smallestNormalSignificand || q == smallestExponent) {
        cbl = cb - 2;
        k = floorLog10Pow2(q);
    } else {
        // A power of two: the interval below is half as wide.
        cbl = cb - 1;
        k = floorLog10ThreeQuartersPow2(q);
    }
    int h = q + floorLog2Pow10(-k) + 33;
    uint64_t g = scales[k - kMinimum] + 1;
    uint64_t vb = roundToOdd(g, cb << h), vbl = roundToOdd(g, cbl << h), vbr = roundToOdd(g, cbr << h);

    // Both candidates are worked out and one is picked, without branches:
    // random digits make branches on them mispredict.
    uint64_t s = vb >> 2, t = s + 1;
    // One digit fewer: at most one multiple of ten lies in the interval.
    uint64_t sp10 = s / 10 * 10, tp10 = sp10 + 10;
    // (Bitwise operations on the conditions keep the compiler from branching.)
    unsigned lowIn10 = vbl + odd <= sp10 << 2, highIn10 = (tp10 << 2) + odd <= vbr;
    unsigned lowIn = vbl + odd <= s << 2, highIn = (t << 2) + odd <= vbr;
    int64_t toMiddle = int64_t(vb) - int64_t((s + t) << 1);
    unsigned closerToS = unsigned(toMiddle < 0) | (unsigned(toMiddle == 0) & unsigned(~s & 1));
    unsigned oneIn = lowIn ^ highIn;
    uint64_t full = s + ((oneIn & (lowIn ^ 1)) | ((oneIn ^ 1) & (closerToS ^ 1)));
    uint64_t shorter = sp10 + 10 * uint64_t(lowIn10 ^ 1);
    uint64_t useShorter = -uint64_t(lowIn10 ^ highIn10);
    uint64_t digits = (shorter & useShorter) | (full & ~useShorter);

    // The shorter candidate ends in a zero; more zeros are rare enough to
    // be worth a branch.
    Decimal result = {uint32_t(digits), k};
    removeZeros<1>(result);
    while (result.digits % 10 == 0) {
        result.digits /= 10;
        ++result.exponent;
    }
    return result;
}

constexpr uint64_t powersOfTen[] = {1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull,
                                    100000000ull, 1000000000ull, 10000000000ull, 100000000000ull,
                                    1000000000000ull, 10000000000000ull, 100000000000000ull,
                                    1000000000000000ull, 10000000000000000ull, 100000000000000000ull,
                                    1000000000000000000ull, 10000000000000000000ull};

int digitCount(uint64_t value)
{
    int log10Estimate = ((64 - __builtin_clzll(value | 1)) * 1233) >> 12; // 1233 / 4096 ~ log10(2)
    return log10Estimate + (value >= powersOfTen[log10Estimate] ? 1 : 0);
}

// The count low decimal digits of value, two at a time.
template <typename Unsigned>
char* writeDigits(char* at, Unsigned value, int count)
{
    static const char pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                "8081828384858687888990919293949596979899";
    for (int i = count; i >= 2; i -= 2) {
        std::memcpy(at + i - 2, pairs + 2 * (value % 100), 2);
        value /= 100;
    }
    if (count & 1)
        at[0] = char('0' + value % 10);
    return at + count;
}

// The 8 decimal digits of value (below 10^8) as characters, the first in the
// lowest byte, computed in a register: lanes of 4, then 2, then 1 digit.
uint64_t eightDigits(uint32_t value)
{
    uint64_t fours = value / 10000 | uint64_t(value % 10000) << 32;
    uint64_t hundreds = (fours * 10486 >> 20) & 0x0000007f0000007full; // / 100 in each lane
    uint64_t twos = hundreds | (fours - hundreds * 100) << 16;
    uint64_t tens = (twos * 103 >> 10) & 0x000f000f000f000full; // / 10 in each lane
    return (tens | (twos - tens * 10) << 8) + 0x3030303030303030ull;
}

// Writes the n digits (1-9) of value with a point after the first point of
// them (none when point is n), in stores of 8 bytes that may run past the
// text: needs 24 bytes of room.
char* writeSignificand(char* at, uint32_t value, int n, int point)
{
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "digits are stored first byte lowest");
    uint64_t low = eightDigits(value % 100000000);
    uint64_t shifted = low >> (8 * (n < 9 ? 8 - n : 0)); // the leading zeros dropped
    // The first digit, then up to 8 more.
    uint64_t first = n == 9 ? '0' + value / 100000000 : shifted & 0xff;
    uint64_t rest = n == 9 ? low : shifted >> 8;
    at[0] = char(first);
    std::memcpy(at + 1, &rest, 8);
    at[point] = '.';
    uint64_t fraction = rest >> (8 * ((point - 1) & 7));
    std::memcpy(at + point + 1, &fraction, 8);
    return at + n + (point < n ? 1 : 0);
}

// A float taken apart for writing.
struct Parts {
    Decimal decimal;
    uint64_t exactInteger; // the value when it is a whole number below 2^41, else 0
    bool negative;
};

// False for the values left to std::to_chars: non-finite values, zeros, and
// the seven smallest subnormals, whose rounding interval is wider than the
// method's scaling allows for.
bool takeApart(float value, Parts& parts)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    uint32_t fraction = bits & 0x7fffff, biased = (bits >> 23) & 0xff;
    parts.negative = bits >> 31;
    parts.exactInteger = 0;
    if (biased == 0xff || (bits << 1) == 0 || (biased == 0 && fraction < 8))
        return false;
    if (biased == 0) {
        parts.decimal = shortest(-149, fraction);
        return true;
    }
    int q = int(biased) - 150;
    uint32_t c = fraction | (1u << 23);
    if (q >= 0 && q <= 40)
        parts.exactInteger = uint64_t(c) << q;
    else if (q < 0 && q > -24 && (c & ((1u << -q) - 1)) == 0)
        parts.exactInteger = c >> -q;
    parts.decimal = shortest(q, c);
    return true;
}

// The text of the parts, fixed or scientific, whichever is shorter (fixed on
// a tie), as std::to_chars chooses; needs 24 bytes of room.
char* writeParts(char* at, const Parts& parts)
{
    const Decimal& d = parts.decimal;
    *at = '-';
    at += parts.negative;
    int n = digitCount(d.digits);
    int x = d.exponent + n - 1; // value = d.ddd * 10^x
    int absX = x < 0 ? -x : x;
    int scientificLength = n + (n > 1 ? 1 : 0) + 2 + (absX >= 100 ? 3 : 2);
    int fixedLength = x >= 0 ? (n > x + 1 ? n + 1 : x + 1) : n + 1 - x;
    if (fixedLength <= scientificLength) {
        if (x < 0) {
            // 0.000ddd: at most three zeros, or the other form is shorter
            std::memcpy(at, "0.000000", 8);
            return writeSignificand(at + 1 - x, d.digits, n, n);
        }
        if (n > x + 1)
            return writeSignificand(at, d.digits, n, x + 1); // ddd.ddd
        // A whole number is written exactly, not as its shortest digits and
        // zeros; fixed is shorter only below 10^15, so exactInteger holds it.
        return writeDigits(at, parts.exactInteger, digitCount(parts.exactInteger));
    }
    // d.ddde+xx
    at = writeSignificand(at, d.digits, n, 1);
    *at++ = 'e';
    *at++ = x < 0 ? '-' : '+';
    return writeDigits(at, unsigned(absX), absX >= 100 ? 3 : 2);
}

} // namespace

char* RibWriteFloat(char* at, char* end, float value)
{
    Parts parts;
    if (end - at < 24 || !takeApart(value, parts))
        return std::to_chars(at, end, value).ptr;
    return writeParts(at, parts);
}

char* RibWriteFloatList(char* at, char* end, const float* values, size_t count, bool continuing)
{
    // Blocks are taken apart first, then written: the decimals of a block do
    // not wait on each other, only the positions of their texts do.
    constexpr size_t block = 64;
    Parts parts[block];
    bool fast[block];
    for (size_t start = 0; start < count; start += block) {
        size_t n = count - start < block ? count - start : block;
        for (size_t i = 0; i < n; ++i)
            fast[i] = takeApart(values[start + i], parts[i]);
        for (size_t i = 0; i < n; ++i) {
            if (continuing || start + i > 0)
                *at++ = ' ';
            at = fast[i] && end - at >= 24 ? writeParts(at, parts[i]) : std::to_chars(at, end, values[start + i]).ptr;
        }
    }
    return at;
}
