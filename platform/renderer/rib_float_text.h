// The text of a float exactly as std::to_chars(float) writes it (the shortest
// that reads back to the same bits, fixed or scientific, whichever is
// shorter), several times faster.
#ifndef RIB_FLOAT_TEXT_H
#define RIB_FLOAT_TEXT_H

#include <cstddef>
#include <cstdint>

// Writes into [at, end) and returns the end of the text, or end when there is
// no room (the same contract as std::to_chars).
char* RibWriteFloat(char* at, char* end, float value);
// count floats separated by single spaces, with a space first when continuing
// a list; faster per value than one call each.
char* RibWriteFloatList(char* at, char* end, const float* values, size_t count, bool continuing);

#endif
