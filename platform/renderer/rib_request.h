// One RIB request as read from a scene: its name, positional arguments and
// parameter list. Shared by the RIB parser, the writer and the scene runner.
#ifndef RIB_REQUEST_H
#define RIB_REQUEST_H

#include <string>
#include <vector>

// A RIB argument: a bare number or string, or a bracketed array of either.
struct RibValue {
    enum Kind { Number, String, NumberArray, StringArray };
    Kind kind = NumberArray;
    // Every number of the value as a 32-bit float (the RIB reading of a number).
    std::vector<float> floats;
    // The same numbers as integers; filled only when integral is true.
    std::vector<int> ints;
    // True when every number was written as an integer (no point, no exponent)
    // that fits in 32 bits. An empty numeric array counts as integral.
    bool integral = true;
    std::vector<std::string> strings;

    bool isString() const { return kind == String || kind == StringArray; }
    bool isArray() const { return kind == NumberArray || kind == StringArray; }
    size_t size() const { return isString() ? strings.size() : floats.size(); }

    static RibValue number(float f);
    static RibValue integer(int i);
    static RibValue string(std::string s);
    static RibValue floatArray(std::vector<float> values);
    static RibValue intArray(std::vector<int> values);
    static RibValue stringArray(std::vector<std::string> values);
};

// A parameter of a request: its token as written (an inline declaration such as
// "varying float width" or a plain name) and its value.
struct RibParameter {
    std::string token;
    RibValue value;
};

// A request, or a comment when name is "#" (a "#" comment) or "##" (a "##"
// structure comment); text then holds what follows the "#" or "##".
struct RibRequest {
    std::string name;
    std::vector<RibValue> args;
    std::vector<RibParameter> params;
    std::string text;
    int line = 0;
    // Where the request starts in its input; encoded is true when its name was
    // an encoded token, which is placed by byte offset rather than by line.
    size_t offset = 0;
    bool encoded = false;

    bool isComment() const { return !name.empty() && name[0] == '#'; }
    // The first parameter whose token is name, or whose inline declaration
    // names it ("vertex color Cd" matches "Cd"); null when absent.
    const RibParameter* find(const std::string& name) const;
};

#endif
