// Constructors and look-up of the RIB request model.
#include "rib_request.h"

// Builds the values that requests carry and looks up parameters by name. The numeric kinds all
// fill floats, and those made from integers fill ints as well, so a reader can use floats without
// asking how a number was written.
RibValue RibValue::number(float f)
{
    RibValue v;
    v.kind = Number;
    v.floats = {f};
    v.integral = false;
    return v;
}

RibValue RibValue::integer(int i)
{
    RibValue v;
    v.kind = Number;
    v.floats = {float(i)};
    v.ints = {i};
    return v;
}

RibValue RibValue::string(std::string s)
{
    RibValue v;
    v.kind = String;
    v.strings.push_back(std::move(s));
    return v;
}

RibValue RibValue::floatArray(std::vector<float> values)
{
    RibValue v;
    v.kind = NumberArray;
    v.floats = std::move(values);
    // An empty array counts as integral, which lets readArray() start from one and clear the flag
    // at the first non-integer.
    v.integral = v.floats.empty();
    return v;
}

RibValue RibValue::intArray(std::vector<int> values)
{
    RibValue v;
    v.kind = NumberArray;
    v.ints = std::move(values);
    v.floats.assign(v.ints.begin(), v.ints.end());
    return v;
}

RibValue RibValue::stringArray(std::vector<std::string> values)
{
    RibValue v;
    v.kind = StringArray;
    v.strings = std::move(values);
    return v;
}

const RibParameter* RibRequest::find(const std::string& wanted) const
{
    for (const RibParameter& param : params) {
        const std::string& token = param.token;
        if (token == wanted)
            return &param;
        // The name is the last word of an inline declaration.
        size_t end = token.find_last_not_of(" \t");
        if (end == std::string::npos)
            continue;
        // For "vertex point P" end is 13 and the blank before it is at 12, so start becomes 13 and
        // only "P" is compared.
        size_t start = token.find_last_of(" \t", end);
        start = start == std::string::npos ? 0 : start + 1;
        if (start > 0 && token.compare(start, end + 1 - start, wanted) == 0)
            return &param;
    }
    return nullptr;
}
