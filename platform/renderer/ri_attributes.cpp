// Attribute, shading and transformation calls.
#include "ri_context.h"
#include "ri_varargs.h"
#include "rib_format.h"

namespace {

// Writes a request whose values stand in one bracketed array, such as "Color [1 0 0]". The context
// is checked before the values, so a call outside RiBegin/RiEnd reports only that misuse, and a
// null array is reported before a line is begun, leaving no half-written request.
void writeArray(const char* call, const char* request, const RtFloat* values, int count)
{
    RiContext* context = RiContextFor(call);
    if (!context)
        return;
    if (!values) {
        RiReport(RIE_MISSINGDATA, RIE_ERROR, std::string(call) + ": no values");
        return;
    }
    std::string& line = context->beginLine();
    line += request;
    line += ' ';
    RibAppendFloatArray(line, values, size_t(count));
    context->endLine();
}

// Records the transform on the current context (before writing, as the sample count of a motion
// block is raised by the write).
template <class Change>
void track(Change change)
{
    // Without a context this does nothing and stays silent: the write that follows in each caller
    // reports the misuse.
    if (RiContext* context = RiCurrentContext())
        change(*context);
}

// Flattens row by row: element 6 comes from row 6 / 4 = 1, column 6 % 4 = 2.
RiMatrix matrixOf(const RtMatrix m)
{
    RiMatrix out;
    for (int i = 0; i < 16; ++i)
        out[size_t(i)] = m[i / 4][i % 4];
    return out;
}

} // namespace

extern "C" {

// The name also serves as the name space in which the tokens are resolved, unlike in RiSurfaceV,
// which resolves them without one.
RtVoid RiAttributeV(RtToken name, RtInt n, RtToken tokens[], RtPointer parms[])
{
    RiWriteNamed("RiAttributeV", "Attribute", name, n, tokens, parms, true);
}

RtVoid RiAttribute(RtToken name, ...)
{
    va_list args;
    va_start(args, name);
    RiParameterList list = RiCollectParameters(args);
    va_end(args);
    // The list has to live until this call returns, because its arrays are handed over as
    // pointers.
    RiAttributeV(name, list.count(), list.tokenArray(), list.parmArray());
}

RtVoid RiColor(RtColor color)
{
    writeArray("RiColor", "Color", color, 3);
}

RtVoid RiOpacity(RtColor color)
{
    writeArray("RiOpacity", "Opacity", color, 3);
}

RtVoid RiSurfaceV(RtToken name, RtInt n, RtToken tokens[], RtPointer parms[])
{
    RiWriteNamed("RiSurfaceV", "Surface", name, n, tokens, parms, false);
}

RtVoid RiSurface(RtToken name, ...)
{
    va_list args;
    va_start(args, name);
    RiParameterList list = RiCollectParameters(args);
    va_end(args);
    RiSurfaceV(name, list.count(), list.tokenArray(), list.parmArray());
}

RtVoid RiIdentity(void)
{
    track([](RiContext& c) { c.setTransform(RiIdentityMatrix()); });
    // With a count of 0 the null pointer is never read, and the line holds the request name alone.
    RiWriteFloats("RiIdentity", "Identity", nullptr, 0);
}

RtVoid RiTransform(RtMatrix transform)
{
    // A null matrix leaves the tracked transform alone; writeArray then gets a null pointer and
    // reports the missing values.
    if (transform)
        track([&](RiContext& c) { c.setTransform(matrixOf(transform)); });
    writeArray("RiTransform", "Transform", transform ? &transform[0][0] : nullptr, 16);
}

RtVoid RiConcatTransform(RtMatrix transform)
{
    if (transform)
        track([&](RiContext& c) { c.concatTransform(matrixOf(transform)); });
    writeArray("RiConcatTransform", "ConcatTransform", transform ? &transform[0][0] : nullptr, 16);
}

RtVoid RiTranslate(RtFloat dx, RtFloat dy, RtFloat dz)
{
    // In a motion block of two Translates, the first finds a sample count of 0 and is applied, and
    // its write raises the count to 1; the second is then written but not tracked. Writing first
    // would lose both.
    track([&](RiContext& c) { c.concatTransform(RiTranslateMatrix(dx, dy, dz)); });
    const RtFloat values[] = {dx, dy, dz};
    RiWriteFloats("RiTranslate", "Translate", values, 3);
}

RtVoid RiRotate(RtFloat angle, RtFloat dx, RtFloat dy, RtFloat dz)
{
    track([&](RiContext& c) { c.concatTransform(RiRotateMatrix(angle, dx, dy, dz)); });
    const RtFloat values[] = {angle, dx, dy, dz};
    RiWriteFloats("RiRotate", "Rotate", values, 4);
}

RtVoid RiScale(RtFloat sx, RtFloat sy, RtFloat sz)
{
    track([&](RiContext& c) { c.concatTransform(RiScaleMatrix(sx, sy, sz)); });
    const RtFloat values[] = {sx, sy, sz};
    RiWriteFloats("RiScale", "Scale", values, 3);
}

} // extern "C"
