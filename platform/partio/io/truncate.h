// Float-to-integer conversion that is defined for every input, for readers and writers that turn
// stored floating-point numbers into ints.
#ifndef PARTIO_IO_TRUNCATE_H
#define PARTIO_IO_TRUNCATE_H

#include <climits>

namespace Partio {

// Truncation toward zero. NaN and values no int can hold give INT_MIN, the x86 conversion result
// that files written by other tools on that platform reflect.
inline int truncateToInt(double value)
{
    if (!(value > double(INT_MIN) - 1.0 && value < double(INT_MAX) + 1.0)) return INT_MIN;
    return int(value);
}

} // namespace Partio

#endif
