// Watching RiPointsV calls: extent, points outside a bound, counts.
#include "rib_emission.h"

#include "rib_format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The pointers refer to the arrays of the RiPointsV call being watched and are good only while
// that call lasts.
struct PointValues {
    const RtFloat* positions = nullptr;
    int stride = 3; // 4 for "Pw"
    const RtFloat* widths = nullptr;
    bool varyingWidth = false;
    bool objectSpaceWidth = true;
};

// Picks positions and widths whatever order the tokens come in: "P" replaces a "Pw" already seen
// and "width" a "constantwidth", while the reverse is blocked by the null tests. Null entries and
// unresolved tokens are skipped.
PointValues findValues(const RiContext& context, RtInt n, RtToken tokens[], RtPointer parms[])
{
    PointValues values;
    for (RtInt i = 0; i < n; ++i) {
        if (!tokens || !tokens[i] || !parms || !parms[i])
            continue;
        RibDeclaration decl;
        std::string reason;
        if (!context.declarations.resolve(tokens[i], "", decl, reason))
            continue;
        // Only used after the type test in a branch below, since the array may hold integers or
        // string pointers.
        const RtFloat* floats = static_cast<const RtFloat*>(parms[i]);
        if (decl.name == "P" && decl.type == RibType::Point) {
            values.positions = floats;
            values.stride = 3;
        } else if (decl.name == "Pw" && decl.type == RibType::Hpoint && !values.positions) {
            values.positions = floats;
            values.stride = 4;
        } else if (decl.name == "width" && decl.type == RibType::Float) {
            values.widths = floats;
            // Constant and uniform widths have a single value, so they must not be indexed by
            // point.
            values.varyingWidth = decl.storage != RibClass::Constant && decl.storage != RibClass::Uniform;
        } else if (decl.name == "constantwidth" && decl.type == RibType::Float && !values.widths) {
            values.widths = floats;
            values.varyingWidth = false;
        } else if (decl.name == "widthspace" && decl.type == RibType::String) {
            // The parameter points to an array of strings, hence the extra indirection. A space
            // other than "object", or a null one, leaves the widths out of the extent.
            const char* space = *static_cast<const char* const*>(parms[i]);
            values.objectSpaceWidth = space && std::strcmp(space, "object") == 0;
        }
    }
    return values;
}

} // namespace

// outer_ takes the current observer before it is replaced below. startInverse_ must stay declared
// ahead of invertible_, because RiInvert writes to it while invertible_ is being initialized.
RibEmissionWatch::RibEmissionWatch(RiContext& context, const RtFloat* bound)
    : context_(context), outer_(context.pointsObserver), invertible_(RiInvert(context.transform, startInverse_)),
      hasBound_(bound != nullptr),
      start_(std::chrono::steady_clock::now())
{
    if (bound)
        std::copy(bound, bound + 6, bound_);
    // The lambda holds `this`, so the watch must stay at its address while installed.
    context_.pointsObserver = [this](RtInt npoints, RtInt n, RtToken tokens[], RtPointer parms[]) {
        observe(npoints, n, tokens, parms);
        if (outer_)
            outer_(npoints, n, tokens, parms);
    };
}

RibEmissionWatch::~RibEmissionWatch()
{
    // Puts back what was there at construction, so nested watches must end in reverse order.
    context_.pointsObserver = outer_;
}

double RibEmissionWatch::seconds() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

// Call it once the last motion sample is in: closing clears the flags, so a further sample of the
// same primitive could count a point again. Repeated calls add nothing.
long long RibEmissionWatch::pointsOutside()
{
    closePrimitive();
    return outside_;
}

void RibEmissionWatch::closePrimitive()
{
    outside_ += std::count(outsideNow_.begin(), outsideNow_.end(), true);
    outsideNow_.clear();
}

void RibEmissionWatch::observe(RtInt npoints, RtInt n, RtToken tokens[], RtPointer parms[])
{
    // A later sample of a motion block is the same primitive, and the same points, again.
    const bool newPrimitive = !context_.inMotion || context_.motionSamples == 0;
    // The first sample of a motion block is recognized by motionSamples still being zero when the
    // observer runs.
    if (newPrimitive) {
        closePrimitive();
        ++primitives_;
        points_ += npoints;
        outsideNow_.assign(size_t(npoints), false);
    } else if (outsideNow_.size() != size_t(npoints)) {
        // Keeps the flags of earlier samples and makes room for the indexing by point below.
        outsideNow_.resize(size_t(npoints), false);
    }
    const PointValues values = findValues(context_, n, tokens, parms);
    if (!values.positions)
        return;
    // From the points' space into the procedural's: through the current transform, then back.
    const RiMatrix toStart = RiMultiply(context_.transform, invertible_ ? startInverse_ : RiIdentityMatrix());
    // An exact comparison is enough: if rounding leaves a near identity, the points just take the
    // transform. As an example, a start translated by 1 and a current transform translated by 3
    // give a toStart of 2.
    const bool moved = toStart != RiIdentityMatrix();
    const float stretch = moved ? RiMaxScale(toStart) : 1.0f;
    for (RtInt i = 0; i < npoints; ++i) {
        const RtFloat* p = values.positions + size_t(i) * size_t(values.stride);
        RtFloat x[3] = {p[0], p[1], p[2]};
        // The homogeneous point (2, 4, 6, 2) becomes (1, 2, 3).
        if (values.stride == 4 && p[3] != 0)
            for (RtFloat& c : x)
                c /= p[3];
        if (moved) {
            const RtFloat local[3] = {x[0], x[1], x[2]};
            RiTransformPoint(toStart, local, x);
        }
        RtFloat half = 0;
        // A width is a diameter: 0.2 under a stretch of 2 gives a half of 0.2. As stretch is an
        // upper bound, the extent can come out larger than the points need, not smaller.
        if (values.widths && values.objectSpaceWidth)
            half = 0.5f * stretch * std::abs(values.varyingWidth ? values.widths[i] : values.widths[0]);
        bool outside = false;
        for (int axis = 0; axis < 3; ++axis) {
            const RtFloat low = x[axis] - half, high = x[axis] + half;
            if (!sampled_) {
                extent_[2 * axis] = low;
                extent_[2 * axis + 1] = high;
            } else {
                extent_[2 * axis] = std::min(extent_[2 * axis], low);
                extent_[2 * axis + 1] = std::max(extent_[2 * axis + 1], high);
            }
            // With an upper bound of 1, a point at 0.9 with half 0.2 reaches 1.1 and is outside;
            // touching the bound exactly is still inside.
            if (hasBound_ && (low < bound_[2 * axis] || high > bound_[2 * axis + 1]))
                outside = true;
        }
        // Set after all three axes, since extent_ has no initial values and each axis must store
        // its first range before min and max can read it.
        sampled_ = true;
        // Flags are only raised here, so a point outside in several samples counts once.
        if (outside)
            outsideNow_[size_t(i)] = true;
    }
}

std::string RibBoundText(const RtFloat* bound)
{
    std::string text;
    RibAppendFloatArray(text, bound, 6);
    return text;
}
