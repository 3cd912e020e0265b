// What a procedural emits, watched while it runs: primitives, points and the extent of every
// motion sample's positions, grown by the widths where those are in object space. The scene
// runner compares that extent with the procedural's bound and reports statistics from it.
//
// Positions are taken into the space current when the procedural was called, through the
// transforms emitted since (widths scaled by the largest stretch of those transforms).
#ifndef RIB_EMISSION_H
#define RIB_EMISSION_H

#include "ri_context.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// Watches the context's RiPointsV calls from construction to destruction; watches nest, and an
// outer one sees what inner ones see.
class RibEmissionWatch {
public:
    // `bound` (xmin xmax ymin ymax zmin zmax) is what points are checked against; may be null.
    RibEmissionWatch(RiContext& context, const RtFloat* bound);
    ~RibEmissionWatch();
    RibEmissionWatch(const RibEmissionWatch&) = delete;
    RibEmissionWatch& operator=(const RibEmissionWatch&) = delete;

    long long primitives() const { return primitives_; }
    long long points() const { return points_; }
    // Points with a sample (grown by its width) outside the bound.
    long long pointsOutside();
    bool emittedAny() const { return sampled_; }
    // xmin xmax ymin ymax zmin zmax of everything emitted.
    const RtFloat* extent() const { return extent_; }
    double seconds() const;

private:
    void observe(RtInt npoints, RtInt n, RtToken tokens[], RtPointer parms[]);
    void closePrimitive();

    RiContext& context_;
    std::function<void(RtInt, RtInt, RtToken[], RtPointer[])> outer_;
    RiMatrix startInverse_; // the inverse of the transform at the start
    bool invertible_;
    RtFloat bound_[6];
    bool hasBound_;
    long long primitives_ = 0, points_ = 0, outside_ = 0;
    std::vector<bool> outsideNow_; // per point of the primitive being sampled
    bool sampled_ = false;
    RtFloat extent_[6];
    std::chrono::steady_clock::time_point start_;
};

// "[a b c d e f]" with the numbers as RIB writes them.
std::string RibBoundText(const RtFloat* bound);

#endif
