// Binary (encoded) RIB writing. Requests are defined once per stream and then
// written by code, strings used more than once are defined and referenced,
// floats are 32-bit IEEE values, and integers take widths that read the same
// whether a reader sign-extends short integers or not. Comments stay ASCII
// lines. Reading the result gives the requests of the ASCII text it encodes.
#ifndef RIB_ENCODER_H
#define RIB_ENCODER_H

#include "rib_request.h"

#include <string>
#include <string_view>
#include <unordered_map>

class RibEncoder {
public:
    // Appends the encoded form of ASCII RIB made of whole tokens (as the ASCII
    // writer formats it: a request, or the start of one up to a token).
    void appendText(std::string& out, std::string_view text);
    void appendRequest(std::string& out, const RibRequest& request);
    void appendName(std::string& out, const std::string& name);
    void appendString(std::string& out, std::string_view text);
    static void appendInteger(std::string& out, int value);
    static void appendFloat(std::string& out, float value);
    // A float array is its header, then the count values.
    static void appendFloatArrayHeader(std::string& out, size_t count);
    static void appendFloatValues(std::string& out, const float* values, size_t count);
    // The count values as they are written: 4 bytes each, big-endian.
    static void encodeFloatValues(unsigned char* to, const float* values, size_t count);
    // "[" i0 i1 ... "]", or an empty float array for no values (as the reader
    // reads "[]").
    static void appendIntArray(std::string& out, const int* values, size_t count);
    static void appendComment(std::string& out, bool structure, std::string_view text);

private:
    void appendValue(std::string& out, const RibValue& value);

    std::unordered_map<std::string, int> requestCodes_;
    // String number, or -1 for a string seen once and not yet defined.
    std::unordered_map<std::string, int> strings_;
    int nextString_ = 0;
};

#endif
