// Camera and option calls, and the option queries a procedural makes (Rx).
#include "ri_context.h"
#include "ri_varargs.h"
#include "rib_format.h"
#include "rx.h"

#include <cstring>

extern "C" {

// Turns camera, display and option calls into requests on the current context, and answers option
// queries from the values that context keeps. A call either builds its line between beginLine and
// endLine or hands its values to RiWriteFloats or RiWriteNamed. The variadic forms collect their
// arguments into a list and pass it to the V form of the same call. RiShutter also stores its
// values in the context's options, where RxOption reads them back.
RtVoid RiFormat(RtInt xres, RtInt yres, RtFloat aspect)
{
    RiContext* context = RiContextFor("RiFormat");
    if (!context)
        return;
    std::string& line = context->beginLine();
    line += "Format ";
    RibAppendInt(line, xres);
    line += ' ';
    RibAppendInt(line, yres);
    line += ' ';
    RibAppendFloat(line, aspect);
    context->endLine();
}

RtVoid RiFrameAspectRatio(RtFloat aspect)
{
    RiWriteFloats("RiFrameAspectRatio", "FrameAspectRatio", &aspect, 1);
}

RtVoid RiScreenWindow(RtFloat left, RtFloat right, RtFloat bottom, RtFloat top)
{
    const RtFloat values[] = {left, right, bottom, top};
    RiWriteFloats("RiScreenWindow", "ScreenWindow", values, 4);
}

RtVoid RiClipping(RtFloat hither, RtFloat yon)
{
    const RtFloat values[] = {hither, yon};
    RiWriteFloats("RiClipping", "Clipping", values, 2);
}

RtVoid RiProjectionV(RtToken name, RtInt n, RtToken tokens[], RtPointer parms[])
{
    RiWriteNamed("RiProjectionV", "Projection", name, n, tokens, parms, false);
}

RtVoid RiProjection(RtToken name, ...)
{
    va_list args;
    va_start(args, name);
    RiParameterList list = RiCollectParameters(args);
    va_end(args);
    // The token and parameter arrays belong to list, which stays alive until the V call has
    // returned.
    RiProjectionV(name, list.count(), list.tokenArray(), list.parmArray());
}

RtVoid RiDisplayV(char* name, RtToken type, RtToken mode, RtInt n, RtToken tokens[], RtPointer parms[])
{
    RiContext* context = RiContextFor("RiDisplayV");
    if (!context)
        return;
    // Checked before beginLine, so a refused call leaves no half-built line behind, and strlen
    // below never gets a null pointer.
    if (!name || !type || !mode) {
        RiReport(RIE_MISSINGDATA, RIE_ERROR, "RiDisplayV: no name, type or mode");
        return;
    }
    std::string& line = context->beginLine();
    line += "Display ";
    RibAppendString(line, name, std::strlen(name));
    line += ' ';
    RibAppendString(line, type, std::strlen(type));
    line += ' ';
    RibAppendString(line, mode, std::strlen(mode));
    RiAppendParameters(*context, line, "RiDisplayV", "", RibClassSizes(), n, tokens, parms);
    context->endLine();
}

RtVoid RiDisplay(char* name, RtToken type, RtToken mode, ...)
{
    va_list args;
    va_start(args, mode);
    RiParameterList list = RiCollectParameters(args);
    va_end(args);
    RiDisplayV(name, type, mode, list.count(), list.tokenArray(), list.parmArray());
}

RtVoid RiShutter(RtFloat open, RtFloat close)
{
    RiContext* context = RiContextFor("RiShutter");
    if (!context)
        return;
    // Kept as well as written, so that a procedural expanded later can ask for "Shutter" through
    // RxOption. RiFrameEnd puts back the options saved at RiFrameBegin, so a shutter set inside a
    // frame does not outlast it.
    context->options.shutter[0] = open;
    context->options.shutter[1] = close;
    const RtFloat values[] = {open, close};
    RiWriteFloats("RiShutter", "Shutter", values, 2);
}

RtVoid RiOptionV(RtToken name, RtInt n, RtToken tokens[], RtPointer parms[])
{
    // Before RiBegin, Option "rib" "format" ["binary"] or ["ascii"] chooses the
    // encoding of the next context's output.
    if (!RiCurrentContext() && name && std::strcmp(name, "rib") == 0) {
        // Each pair is judged on its own: a bad one is reported and skipped, and the ones after it
        // still count. With n of 0 nothing is changed or reported.
        for (RtInt i = 0; i < n; ++i) {
            // A string parameter is an array of strings, so parms[i] points to char pointers and
            // the word to compare is value[0].
            const char* const* value = parms ? static_cast<const char* const*>(parms[i]) : nullptr;
            bool isFormat = tokens && tokens[i] &&
                            (std::strcmp(tokens[i], "format") == 0 || std::strcmp(tokens[i], "string format") == 0);
            if (!isFormat || !value || !value[0] ||
                (std::strcmp(value[0], "binary") != 0 && std::strcmp(value[0], "ascii") != 0)) {
                RiReport(RIE_BADTOKEN, RIE_ERROR, "RiOptionV: before RiBegin only \"rib\" \"format\" "
                                                  "[\"ascii\"] or [\"binary\"] is known");
                continue;
            }
            // RiBegin asks for this choice through RiNextEncodingIsBinary when it creates the
            // context.
            RiSetNextEncodingBinary(std::strcmp(value[0], "binary") == 0);
        }
        return;
    }
    RiWriteNamed("RiOptionV", "Option", name, n, tokens, parms, true, true);
}

RtVoid RiOption(RtToken name, ...)
{
    va_list args;
    va_start(args, name);
    RiParameterList list = RiCollectParameters(args);
    va_end(args);
    RiOptionV(name, list.count(), list.tokenArray(), list.parmArray());
}

// Returns 0 when the value was copied, -1 for a null or unknown name, and otherwise the number of
// bytes needed. With 4-byte floats, "Shutter" needs 2 * 4 = 8 bytes, so a resultlen of 4 returns 8
// and leaves the result, type and count untouched.
int RxOption(const char* name, void* result, int resultlen, RxInfoType_t* resulttype, int* resultcount)
{
    if (!name)
        return -1;
    // Outside a context the options have their defaults.
    RiOptions defaults;
    RiContext* context = RiCurrentContext();
    // Both choices are named objects, so this binds without a copy, and values may point into it
    // until the memcpy below.
    const RiOptions& options = context ? context->options : defaults;
    const RtFloat* values = nullptr;
    int count = 0;
    if (std::strcmp(name, "Shutter") == 0) {
        values = options.shutter;
        count = 2;
    } else if (std::strcmp(name, "shutter:offset") == 0) {
        values = &options.shutterOffset;
        count = 1;
    } else {
        return -1;
    }
    int needed = int(sizeof(RtFloat)) * count;
    // A caller may pass a null result to learn the size first, then call again with a large enough
    // buffer.
    if (!result || resultlen < needed)
        return needed;
    std::memcpy(result, values, size_t(needed));
    if (resulttype)
        *resulttype = RxInfoFloat;
    if (resultcount)
        *resultcount = count;
    return 0;
}

const char* RxCacheFile(const char* name)
{
    // No local cache directory is configured, so files are read where they are.
    return name ? name : "";
}

} // extern "C"
