// Houdini's JSON in both encodings, ASCII text and binary JSON ("bjson": one-byte token ids, key
// strings defined once and then referenced by id, uniform arrays of packed values), read as a pull
// cursor over a PullSource: values are inspected, read or skipped one by one, and number arrays
// are converted in bulk straight into the caller's storage.
#ifndef PARTIO_IO_HJSON_H
#define PARTIO_IO_HJSON_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "bytesource.h"

namespace Partio {

// A number as stored: an integer token of any width, or a real one.
struct JsonNumber {
    bool integer = true;
    int64_t i = 0;
    double d = 0;
};

class JsonCursor {
public:
    enum Kind { Null, Bool, Integer, Real, String, Array, Map, End, Bad };

    explicit JsonCursor(PullSource& source);

    // Recognises the encoding from the first bytes: the bjson magic (either byte order) or
    // optional white space and '['. False (with error() set) for anything else.
    bool start();
    bool binary() const { return binary_; }

    // The kind of the next value of the current array or map; End when it is closed next, Bad
    // after a fault. Keys and values of a map are consecutive values.
    Kind peek();
    // Steps into the array or map that comes next.
    bool enter();
    // Steps out of the current array or map, which must be at its end.
    bool leave();
    // Skips the next value whole (a bjson uniform array without looking at its elements).
    bool skip();

    bool readString(std::string& out);
    bool readNumber(JsonNumber& out);
    bool readBool(bool& out);
    // Reads the next `count` numbers of the current array, converted to float32 (round to
    // nearest) or to int32 (reals truncated toward zero, wider integers keep their low 32 bits and
    // set `outOfRange`). False when the array holds fewer numbers or something else.
    bool readFloats(float* out, size_t count);
    bool readInts(int32_t* out, size_t count, bool& outOfRange);

    // Records the first fault; always false so that callers can `return json.fail(...)`.
    bool fail(const std::string& what);
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    // At least the bytes still to come (window and source).
    uint64_t remaining() const { return source_.remaining() + (end_ - pos_); }
    // Why the source ended early, even where the cursor did not need the missing bytes.
    const std::string& sourceFault() const { return source_.fault(); }
    // Bytes of the stream consumed so far, for messages.
    uint64_t offset() const { return consumed_ + pos_; }

private:
    struct Level {
        unsigned char kind;    // '[', '{', or 'u' for a bjson uniform array
        bool afterKey = false; // map: the next value is a key's value
        uint64_t items = 0;
        unsigned char element = 0; // uniform: element token
        uint64_t left = 0;         // uniform: elements still to come
        uint32_t word = 0;         // uniform bool: the current 32-flag word
    };

    bool ensure(size_t bytes);
    size_t fillUpTo(size_t bytes);
    bool failEnd();
    bool readRaw(void* out, size_t bytes);
    size_t readDirect(void* out, size_t bytes, size_t width);
    bool skipRaw(uint64_t bytes);
    template <class T>
    bool readScalar(T& value);
    bool readLength(uint64_t& value);
    bool readBinaryNumber(unsigned char token, JsonNumber& out);
    bool readBinaryString(unsigned char token, std::string* out);
    bool skipUniformPayload(unsigned char element, uint64_t count);
    void valueDone();

    static bool isBlank(unsigned char c);
    Kind peekBinary();
    Kind peekText();
    bool scanTextNumber(size_t& length, Kind& kind);
    bool readTextString(std::string* out);
    bool readTextNumber(JsonNumber& out);
    bool readTextLiteral(const char* word);

    template <class T, class Convert>
    bool readUniform(T* out, size_t count, Convert& convert);
    template <class T, class Convert>
    bool readEach(T* out, size_t count, Convert& convert);

    PullSource& source_;
    std::vector<unsigned char> buffer_;
    size_t pos_ = 0, end_ = 0;
    uint64_t consumed_ = 0;
    bool binary_ = false, swap_ = false;
    std::vector<Level> levels_;
    bool peeked_ = false;
    Kind next_ = Bad;
    unsigned char token_ = 0; // bjson: the token id of the peeked value
    bool done_ = false;       // the top-level value is complete
    std::unordered_map<uint64_t, std::string> tokens_;
    std::string error_;
};

} // namespace Partio

#endif
