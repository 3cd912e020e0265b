// Bulk byte-order conversion for 2-, 4- and 8-byte values, in place.
#ifndef PARTIO_IO_ENDIAN_H
#define PARTIO_IO_ENDIAN_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Partio {

constexpr bool hostIsBigEndian()
{
#if defined(__BYTE_ORDER__) && defined(__ORDER_BIG_ENDIAN__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return true;
#else
    return false;
#endif
}

inline uint16_t byteSwap(uint16_t v) { return uint16_t((v >> 8) | (v << 8)); }
inline uint32_t byteSwap(uint32_t v) { return __builtin_bswap32(v); }
inline uint64_t byteSwap(uint64_t v) { return __builtin_bswap64(v); }

template <class U>
inline void swapEach(unsigned char* p, size_t count)
{
    for (size_t i = 0; i < count; ++i, p += sizeof(U)) {
        U v;
        std::memcpy(&v, p, sizeof v);
        v = byteSwap(v);
        std::memcpy(p, &v, sizeof v);
    }
}

// Reverses the bytes of `count` values of `width` bytes (2, 4 or 8) starting at `data`.
// memcpy keeps it valid for unaligned buffers; compilers turn each loop into bswap instructions.
inline void swapBytes(void* data, size_t count, int width)
{
    unsigned char* p = static_cast<unsigned char*>(data);
    switch (width) {
    case 2: swapEach<uint16_t>(p, count); break;
    case 4: swapEach<uint32_t>(p, count); break;
    case 8: swapEach<uint64_t>(p, count); break;
    default: break;
    }
}

// Converts `count` values between big-endian file order and host order (the same operation both ways).
template <class T>
inline void swapBigEndian(T* data, size_t count)
{
    if (!hostIsBigEndian()) swapBytes(data, count, int(sizeof(T)));
}
// Converts `count` values between little-endian file order and host order.
template <class T>
inline void swapLittleEndian(T* data, size_t count)
{
    if (hostIsBigEndian()) swapBytes(data, count, int(sizeof(T)));
}

template <class T>
inline T fromBigEndian(T value)
{
    swapBigEndian(&value, 1);
    return value;
}
template <class T>
inline T fromLittleEndian(T value)
{
    swapLittleEndian(&value, 1);
    return value;
}

// Unaligned load and store of one value in host order.
template <class T>
inline T loadValue(const unsigned char* bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}
template <class T>
inline void storeValue(unsigned char* bytes, T value)
{
    std::memcpy(bytes, &value, sizeof value);
}

} // namespace Partio

#endif
