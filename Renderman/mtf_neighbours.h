// The exact nearest-other-point search behind the adaptive jitter.
#pragma once

#include <cstdint>

// How the search is run: the grid or the tree by the balance of the layout,
// or one of them whatever the layout (both are exact; the choice is speed).
enum class NeighbourSearch { Automatic, Grid, Tree };

// For each of the `n` points at `coords` (x, y, z each), the distance to the
// nearest other point, written at the point's own index of `distances`: the
// single-precision square root of the squared coordinate differences summed
// in double, as a brute-force search gives it. Points sharing a position get
// 0; a lone point gets 0; a point with a non-finite coordinate, or one with
// no other finite point, gets infinity.
void NearestOtherDistances(const float* coords, int64_t n, float* distances,
                           NeighbourSearch method = NeighbourSearch::Automatic);
