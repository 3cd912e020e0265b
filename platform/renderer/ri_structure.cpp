// Context and block structure: RiBegin/RiEnd, frames, world, attribute and
// transform blocks, declarations and archive records.
#include "ri_context.h"
#include "ri_varargs.h"
#include "rib_format.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Opens and closes the context and keeps its nested blocks balanced while writing the matching
// requests. beginBlock and endBlock work as a pair on two stacks, one of block kinds and one of
// transforms, so that closing a block brings back the transform in force when it was opened;
// frames use a further stack for options. RiBegin makes the context current, the other calls look
// it up, and RiEnd flushes and deletes it. The character arrays give the public RI_ tokens their
// storage.
char tokenFramebuffer[] = "framebuffer", tokenFile[] = "file", tokenRgb[] = "rgb",
     tokenRgba[] = "rgba", tokenRgbz[] = "rgbz", tokenRgbaz[] = "rgbaz", tokenA[] = "a",
     tokenZ[] = "z", tokenAz[] = "az", tokenPerspective[] = "perspective",
     tokenOrthographic[] = "orthographic", tokenFov[] = "fov", tokenP[] = "P", tokenPz[] = "Pz",
     tokenPw[] = "Pw", tokenN[] = "N", tokenNp[] = "Np", tokenCs[] = "Cs", tokenOs[] = "Os",
     tokenS[] = "s", tokenT[] = "t", tokenSt[] = "st", tokenWidth[] = "width",
     tokenConstantwidth[] = "constantwidth", tokenComment[] = "comment",
     tokenStructure[] = "structure", tokenVerbatim[] = "verbatim";

void beginBlock(const char* call, const char* request, RiContext::Block block)
{
    RiContext* context = RiContextFor(call);
    if (!context)
        return;
    // Tested before anything is written or pushed, so a refused call leaves the output and both
    // stacks as they were.
    if (context->inMotion) {
        RiReport(RIE_BADMOTION, RIE_ERROR, std::string(call) + ": not allowed inside a motion block");
        return;
    }
    std::string& line = context->beginLine();
    line += request;
    context->endLine();
    context->blocks.push_back(block);
    // Pushed in step with the block kind; endBlock pops both together.
    context->savedTransforms.push_back(context->transform);
}

// Returns true only if the block was really closed, which RiFrameEnd relies on before it restores
// the options.
bool endBlock(const char* call, const char* request, RiContext::Block block)
{
    RiContext* context = RiContextFor(call);
    if (!context)
        return false;
    if (context->inMotion) {
        RiReport(RIE_BADMOTION, RIE_ERROR, std::string(call) + ": not allowed inside a motion block");
        return false;
    }
    // Only the innermost block can be closed. With an attribute block open inside the world,
    // RiWorldEnd reports the mismatch, writes nothing and leaves both blocks open.
    if (context->blocks.empty() || context->blocks.back() != block) {
        std::string message = std::string(call) + ": no " + RiBlockName(block) + " is open";
        if (!context->blocks.empty())
            message += " (the innermost block is " + std::string(RiBlockName(context->blocks.back())) + ")";
        RiReport(RIE_NESTING, RIE_ERROR, message);
        return false;
    }
    context->blocks.pop_back();
    if (!context->savedTransforms.empty()) {
        context->transform = context->savedTransforms.back();
        context->savedTransforms.pop_back();
    }
    std::string& line = context->beginLine();
    line += request;
    context->endLine();
    return true;
}

} // namespace

extern "C" {

RtToken RI_FRAMEBUFFER = tokenFramebuffer, RI_FILE = tokenFile;
RtToken RI_RGB = tokenRgb, RI_RGBA = tokenRgba, RI_RGBZ = tokenRgbz, RI_RGBAZ = tokenRgbaz,
        RI_A = tokenA, RI_Z = tokenZ, RI_AZ = tokenAz;
RtToken RI_PERSPECTIVE = tokenPerspective, RI_ORTHOGRAPHIC = tokenOrthographic;
RtToken RI_FOV = tokenFov;
RtToken RI_P = tokenP, RI_PZ = tokenPz, RI_PW = tokenPw, RI_N = tokenN, RI_NP = tokenNp,
        RI_CS = tokenCs, RI_OS = tokenOs, RI_S = tokenS, RI_T = tokenT, RI_ST = tokenSt;
RtToken RI_WIDTH = tokenWidth, RI_CONSTANTWIDTH = tokenConstantwidth;
// RiArchiveRecord compares the record type by its text, so a caller's own "comment" string works
// as well as RI_COMMENT.
RtToken RI_COMMENT = tokenComment, RI_STRUCTURE = tokenStructure, RI_VERBATIM = tokenVerbatim;

RtVoid RiBegin(RtToken name)
{
    if (RiCurrentContext()) {
        RiReport(RIE_NESTING, RIE_ERROR, "RiBegin: a context is already open");
        return;
    }
    RiContext* context = new RiContext;
    // Set by RiOptionV when it is called before RiBegin; without it the context gets no encoder
    // here.
    if (RiNextEncodingIsBinary())
        context->encoder = std::make_unique<RibEncoder>();
    std::string reason;
    // A failed open is reported, yet the context still becomes current. Later calls therefore find
    // a context, and RiEnd cleans up as usual, closing the sink only if it is open.
    if (!context->sink.open(name, reason))
        RiReport(RIE_NOFILE, RIE_ERROR, std::string("RiBegin: cannot open \"") + (name ? name : "-") +
                                            "\" for writing: " + reason);
    RiSetCurrentContext(context);
}

RtVoid RiEnd(void)
{
    RiContext* context = RiContextFor("RiEnd");
    if (!context)
        return;
    // RiProcDynamicLoad is still on the call stack and will touch the context and the library's
    // code again, so neither may be torn down yet.
    if (context->proceduralDepth > 0) {
        RiReport(RIE_ILLSTATE, RIE_ERROR, "RiEnd: called from inside a procedural");
        return;
    }
    // Unlike the check above, an open motion block or an open nested block is only reported, and
    // the context is ended all the same.
    if (context->inMotion)
        RiReport(RIE_BADMOTION, RIE_ERROR, "RiEnd: a motion block is still open");
    if (!context->blocks.empty())
        RiReport(RIE_NESTING, RIE_ERROR, std::string("RiEnd: ") + RiBlockName(context->blocks.back()) +
                                             " is still open");
    // Must come before the sink is closed, so that pending output still reaches it.
    context->flush();
    std::string reason;
    bool wasOpen = context->sink.isOpen();
    std::string name = context->sink.name();
    if (wasOpen && !context->sink.close(reason))
        RiReport(RIE_SYSTEM, RIE_ERROR, "RiEnd: cannot write " + name + ": " + reason);
    // Cleared before the context is deleted, so that RiCurrentContext does not hand out a dangling
    // pointer.
    RiSetCurrentContext(nullptr);
    // Procedural libraries stay loaded until here: the data they returned may
    // still be in use until the context ends.
    RiUnloadProcedurals(*context);
    delete context;
}

// Returns the caller's own name pointer on success, not a copy, and null on failure.
RtToken RiDeclare(char* name, char* declaration)
{
    RiContext* context = RiContextFor("RiDeclare");
    if (!context || !name)
        return nullptr;
    std::string reason;
    // The declaration is entered in the context's table first, and the request is written only if
    // the table accepts it. A null declaration stops at the first test and is not passed on.
    if (!declaration || !context->declarations.declare(name, declaration, reason)) {
        RiReport(RIE_SYNTAX, RIE_ERROR, std::string("RiDeclare: \"") + name + "\": " +
                                            (declaration ? reason : "no declaration"));
        return nullptr;
    }
    std::string& line = context->beginLine();
    line += "Declare ";
    RibAppendString(line, name, std::strlen(name));
    line += ' ';
    RibAppendString(line, declaration, std::strlen(declaration));
    context->endLine();
    return name;
}

// Does the work of beginBlock itself, because the request carries the frame number and the options
// must be saved too.
RtVoid RiFrameBegin(RtInt frame)
{
    RiContext* context = RiContextFor("RiFrameBegin");
    if (!context)
        return;
    if (context->inMotion) {
        RiReport(RIE_BADMOTION, RIE_ERROR, "RiFrameBegin: not allowed inside a motion block");
        return;
    }
    std::string& line = context->beginLine();
    line += "FrameBegin ";
    RibAppendInt(line, frame);
    context->endLine();
    context->blocks.push_back(RiContext::Frame);
    context->savedTransforms.push_back(context->transform);
    context->savedOptions.push_back(context->options);
}

RtVoid RiFrameEnd(void)
{
    RiContext* context = RiCurrentContext();
    // endBlock runs first and returns false when there is no context, so the null pointer is not
    // dereferenced after the &&.
    if (endBlock("RiFrameEnd", "FrameEnd", RiContext::Frame) && !context->savedOptions.empty()) {
        // Options set inside a frame apply to that frame only.
        context->options = context->savedOptions.back();
        context->savedOptions.pop_back();
    }
}

RtVoid RiWorldBegin(void)
{
    beginBlock("RiWorldBegin", "WorldBegin", RiContext::World);
}

RtVoid RiWorldEnd(void)
{
    // No options were saved for a world, attribute or transform block, so these calls can ignore
    // the result of endBlock.
    endBlock("RiWorldEnd", "WorldEnd", RiContext::World);
}

RtVoid RiAttributeBegin(void)
{
    beginBlock("RiAttributeBegin", "AttributeBegin", RiContext::Attribute);
}

RtVoid RiAttributeEnd(void)
{
    endBlock("RiAttributeEnd", "AttributeEnd", RiContext::Attribute);
}

RtVoid RiTransformBegin(void)
{
    beginBlock("RiTransformBegin", "TransformBegin", RiContext::Transform);
}

RtVoid RiTransformEnd(void)
{
    endBlock("RiTransformEnd", "TransformEnd", RiContext::Transform);
}

// Formats the text in two passes, first to measure and then to write, and then sends it out either
// raw or as marked comment lines.
RtVoid RiArchiveRecord(RtToken type, char* format, ...)
{
    RiContext* context = RiContextFor("RiArchiveRecord");
    if (!context)
        return;
    if (!type || !format) {
        RiReport(RIE_MISSINGDATA, RIE_ERROR, "RiArchiveRecord: no record type or format");
        return;
    }
    std::string text;
    va_list args;
    va_start(args, format);
    va_list copy;
    // The measuring pass uses up the argument list it is given, so it works on a copy and leaves
    // args for the real one.
    va_copy(copy, args);
    int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // The size leaves out the terminating null: "ab" gives 2, the buffer grows to 3 for the second
    // pass and is cut back to 2. An empty result or a formatting error leaves the text empty.
    if (size > 0) {
        text.resize(size_t(size) + 1);
        std::vsnprintf(&text[0], text.size(), format, args);
        text.resize(size_t(size));
    }
    va_end(args);

    // Verbatim text gets no marker and is not split into lines.
    if (std::strcmp(type, "verbatim") == 0) {
        context->writeRaw(text);
        return;
    }
    const char* marker = std::strcmp(type, "comment") == 0     ? "#"
                         : std::strcmp(type, "structure") == 0 ? "##"
                                                               : nullptr;
    if (!marker) {
        RiReport(RIE_BADTOKEN, RIE_ERROR, std::string("RiArchiveRecord: unknown record type \"") + type + "\"");
        return;
    }
    // A comment is one line: a line break in its text starts a new comment line.
    size_t start = 0;
    // The body runs at least once, so an empty comment still writes a bare marker. "a\nb" gives
    // "#a" and "#b", while "a\n" gives only "#a", because start then equals the size.
    do {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string& line = context->beginLine(false); // comments are not motion samples
        line += marker;
        line.append(text, start, end - start);
        context->endLine();
        start = end + 1;
    } while (start < text.size());
}

// The callback is not used: the archive is named in the output and not read here. Its parameters
// follow the name on the same line.
RtVoid RiReadArchiveV(RtToken name, RtArchiveCallback, RtInt n, RtToken tokens[], RtPointer parms[])
{
    RiContext* context = RiContextFor("RiReadArchiveV");
    if (!context)
        return;
    if (!name) {
        RiReport(RIE_MISSINGDATA, RIE_ERROR, "RiReadArchiveV: no archive name");
        return;
    }
    std::string& line = context->beginLine();
    line += "ReadArchive ";
    RibAppendString(line, name, std::strlen(name));
    RiAppendParameters(*context, line, "RiReadArchiveV", "", RibClassSizes(), n, tokens, parms);
    context->endLine();
}

RtVoid RiReadArchive(RtToken name, RtArchiveCallback callback, ...)
{
    va_list args;
    va_start(args, callback);
    RiParameterList list = RiCollectParameters(args);
    va_end(args);
    RiReadArchiveV(name, callback, list.count(), list.tokenArray(), list.parmArray());
}

} // extern "C"
