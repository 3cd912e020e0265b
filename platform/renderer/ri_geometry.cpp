// Motion blocks and geometric primitives.
#include "ri_context.h"
#include "ri_varargs.h"
#include "rib_format.h"

#include <cstring>

namespace {

// Looks at the declared name and not at the token text, so "vertex point P" counts as well as "P".
// Tokens that are null or cannot be resolved are passed over silently, because writing the
// parameters reports them.
bool hasPosition(RiContext& context, RtInt n, RtToken tokens[])
{
    for (RtInt i = 0; i < n; ++i) {
        if (!tokens || !tokens[i])
            continue;
        RibDeclaration decl;
        std::string reason;
        if (context.declarations.resolve(tokens[i], "", decl, reason) &&
            (decl.name == "P" || decl.name == "Pw" || decl.name == "Pz"))
            return true;
    }
    return false;
}

} // namespace

extern "C" {

RtVoid RiMotionBeginV(RtInt n, RtFloat times[])
{
    RiContext* context = RiContextFor("RiMotionBeginV");
    if (!context)
        return;
    // Motion blocks do not nest; the open block keeps its times and sample count.
    if (context->inMotion) {
        RiReport(RIE_BADMOTION, RIE_ERROR, "RiMotionBeginV: a motion block is already open");
        return;
    }
    if (n < 1 || !times) {
        RiReport(RIE_BADMOTION, RIE_ERROR, "RiMotionBeginV: a motion block needs at least one time");
        return;
    }
    std::string& line = context->beginLine();
    line += "MotionBegin ";
    RibAppendFloatArray(line, times, size_t(n));
    context->endLine();
    // Set only after the line is written: otherwise MotionBegin would be indented as part of its
    // own block and counted as a sample.
    context->inMotion = true;
    context->motionTimes = n;
    context->motionSamples = 0;
}

RtVoid RiMotionBegin(RtInt n, ...)
{
    std::vector<RtFloat> times;
    va_list args;
    va_start(args, n);
    // Floats passed through "..." are promoted to double, so they must be read as double.
    for (RtInt i = 0; i < n; ++i)
        times.push_back(RtFloat(va_arg(args, double)));
    va_end(args);
    // A count below 1 collects nothing and passes null, which RiMotionBeginV reports.
    RiMotionBeginV(n, times.empty() ? nullptr : times.data());
}

RtVoid RiMotionEnd(void)
{
    RiContext* context = RiContextFor("RiMotionEnd");
    if (!context)
        return;
    if (!context->inMotion) {
        RiReport(RIE_BADMOTION, RIE_ERROR, "RiMotionEnd: no motion block is open");
        return;
    }
    // A mismatch is reported, but the block is closed all the same. Two times with one call give
    // the error and still a MotionEnd, so later requests are not taken for samples.
    if (context->motionSamples != context->motionTimes)
        RiReport(RIE_BADMOTION, RIE_ERROR,
                 "RiMotionEnd: the motion block has " + std::to_string(context->motionTimes) +
                     " times but " + std::to_string(context->motionSamples) + " calls");
    // Cleared before the line begins, so that MotionEnd lines up with its MotionBegin and is not
    // counted as a sample.
    context->inMotion = false;
    std::string& line = context->beginLine();
    line += "MotionEnd";
    context->endLine();
}

RtVoid RiPointsV(RtInt npoints, RtInt n, RtToken tokens[], RtPointer parms[])
{
    RiContext* context = RiContextFor("RiPointsV");
    if (!context)
        return;
    // A negative count would be turned into array sizes further down, so the call ends here; zero
    // points are accepted.
    if (npoints < 0) {
        RiReport(RIE_RANGE, RIE_ERROR, "RiPointsV: negative point count " + std::to_string(npoints));
        return;
    }
    // Missing positions are reported without ending the call; the observer and the output still
    // receive the points.
    if (!hasPosition(*context, n, tokens))
        RiReport(RIE_MISSINGDATA, RIE_ERROR, "RiPointsV: no \"P\" among the parameters");
    if (context->pointsObserver)
        context->pointsObserver(npoints, n, tokens, parms);
    // With a request sink the values are passed on directly, which spares large point sets the
    // detour through text and parser that other requests take in endLine.
    if (context->requests) {
        RiSendPrimitive(*context, "RiPointsV", "Points", RibClassSizes::points(npoints), n, tokens, parms);
        return;
    }
    std::string& line = context->beginLine();
    line += "Points";
    RiAppendParameters(*context, line, "RiPointsV", "", RibClassSizes::points(npoints), n, tokens, parms);
    context->endLine();
}

RtVoid RiPoints(RtInt npoints, ...)
{
    va_list args;
    va_start(args, npoints);
    RiParameterList list = RiCollectParameters(args);
    va_end(args);
    // The collected list must outlive this call, which reads its token and value arrays.
    RiPointsV(npoints, list.count(), list.tokenArray(), list.parmArray());
}

// Unlike points, a sphere is always written as text; with a request sink, endLine parses that line
// and delivers it.
RtVoid RiSphereV(RtFloat radius, RtFloat zmin, RtFloat zmax, RtFloat thetamax, RtInt n, RtToken tokens[],
                 RtPointer parms[])
{
    RiContext* context = RiContextFor("RiSphereV");
    if (!context)
        return;
    std::string& line = context->beginLine();
    line += "Sphere";
    for (RtFloat value : {radius, zmin, zmax, thetamax}) {
        line += ' ';
        RibAppendFloat(line, value);
    }
    // A quadric has four corners for varying and vertex values.
    RibClassSizes sizes;
    // A varying float therefore needs 4 values and a varying colour 4 * 3 = 12.
    sizes.varying = sizes.vertex = sizes.faceVarying = sizes.faceVertex = 4;
    RiAppendParameters(*context, line, "RiSphereV", "", sizes, n, tokens, parms);
    context->endLine();
}

RtVoid RiSphere(RtFloat radius, RtFloat zmin, RtFloat zmax, RtFloat thetamax, ...)
{
    va_list args;
    // The interface puts a float before the "...": va_start on it is what every
    // binding of RiSphere does, and the ABIs this builds for handle it.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif
    va_start(args, thetamax);
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
    RiParameterList list = RiCollectParameters(args);
    va_end(args);
    RiSphereV(radius, zmin, zmax, thetamax, list.count(), list.tokenArray(), list.parmArray());
}

} // extern "C"
