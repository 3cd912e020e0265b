// ASCII RIB formatting of numbers, strings, values and whole requests into a
// text buffer. Floats use the shortest text that reads back to the same bits.
#ifndef RIB_FORMAT_H
#define RIB_FORMAT_H

#include "rib_request.h"

#include <string>

void RibAppendFloat(std::string& out, float value);
void RibAppendInt(std::string& out, int value);
// A quoted string with RIB escapes, so that reading it gives back the same bytes.
void RibAppendString(std::string& out, const char* text, size_t length);
inline void RibAppendString(std::string& out, const std::string& text)
{
    RibAppendString(out, text.data(), text.size());
}
// "v0 v1 ..." without brackets, with a space first when continuing a list.
void RibAppendFloats(std::string& out, const float* values, size_t count, bool continuing);
void RibAppendInts(std::string& out, const int* values, size_t count, bool continuing);
// "[v0 v1 ...]" of count floats / ints / strings.
void RibAppendFloatArray(std::string& out, const float* values, size_t count);
void RibAppendIntArray(std::string& out, const int* values, size_t count);
void RibAppendStringArray(std::string& out, const char* const* values, size_t count);
// A value as it was read: bare or bracketed, integers as integers.
void RibAppendValue(std::string& out, const RibValue& value);
// The request on one line without the newline ("#"/"##" comments included).
void RibAppendRequest(std::string& out, const RibRequest& request);

#endif
