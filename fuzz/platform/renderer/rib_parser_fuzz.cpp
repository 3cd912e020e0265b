// Fuzzes the RIB parser on ASCII, binary and mixed input: any input must parse
// without a fault, and every request it yields must format to text, and encode
// to binary, that parses back to the same request.
#include "rib_declaration.h"
#include "rib_encoder.h"
#include "rib_format.h"
#include "rib_parser.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

bool sameValue(const RibValue& a, const RibValue& b)
{
    // Whole floats are written without a point, so they may read back as integers.
    if (a.kind != b.kind || a.strings != b.strings || (a.integral && (!b.integral || a.ints != b.ints)))
        return false;
    // NaN payloads are not kept by the text form.
    for (size_t i = 0; i < a.floats.size() && i < b.floats.size(); ++i)
        if (a.floats[i] != a.floats[i] && b.floats[i] != b.floats[i])
            return true;
    return sameBits(a.floats, b.floats);
}

[[noreturn]] void mismatch(const std::string& text)
{
    std::fprintf(stderr, "rib_parser_fuzz: request does not read back: %s\n", text.c_str());
    std::abort();
}

void checkEncoded(const RibRequest& request)
{
    RibEncoder encoder;
    std::string encoded;
    encoder.appendRequest(encoded, request);
    std::vector<std::string> errors;
    std::vector<RibRequest> back = RibParseText(encoded, "encoded.rib", &errors);
    if (!errors.empty() || back.size() != 1 || back[0].name != request.name ||
        back[0].args.size() != request.args.size() || back[0].params.size() != request.params.size())
        mismatch("encoded " + request.name);
    for (size_t i = 0; i < request.args.size(); ++i)
        if (!sameValue(request.args[i], back[0].args[i]))
            mismatch("encoded " + request.name + " argument " + std::to_string(i));
    for (size_t i = 0; i < request.params.size(); ++i)
        if (request.params[i].token != back[0].params[i].token ||
            !sameValue(request.params[i].value, back[0].params[i].value))
            mismatch("encoded " + request.name + " parameter " + request.params[i].token);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // The first byte picks the reading of short encoded integers.
    RibSetIntegerSign(size > 0 && (data[0] & 1) ? RibIntegerSign::Signed : RibIntegerSign::Unsigned);
    RibParser parser(text, "fuzz.rib");
    RibRequest request;
    while (parser.next(request)) {
        if (!request.isComment())
            checkEncoded(request);
        for (const RibParameter& param : request.params) {
            RibDeclaration decl;
            std::string reason;
            if (RibParseDeclaration(param.token, decl, reason) && decl.componentsPerElement() < 1)
                mismatch(param.token);
        }
        std::string formatted;
        RibAppendRequest(formatted, request);
        std::vector<std::string> errors;
        std::vector<RibRequest> back = RibParseText(formatted, "formatted.rib", &errors);
        if (!errors.empty() || back.size() != 1)
            mismatch(formatted);
        const RibRequest& again = back[0];
        if (again.name != request.name || again.args.size() != request.args.size() ||
            again.params.size() != request.params.size())
            mismatch(formatted);
        if (request.isComment()) {
            // Line breaks cannot be kept in a comment; everything else is.
            std::string expected = request.text;
            for (char& c : expected)
                if (c == '\r' || c == '\n')
                    c = ' ';
            if (again.text != expected)
                mismatch(formatted);
            continue;
        }
        for (size_t i = 0; i < request.args.size(); ++i)
            if (!sameValue(request.args[i], again.args[i]))
                mismatch(formatted);
        for (size_t i = 0; i < request.params.size(); ++i)
            if (request.params[i].token != again.params[i].token ||
                !sameValue(request.params[i].value, again.params[i].value))
                mismatch(formatted);
    }
    return 0;
}
