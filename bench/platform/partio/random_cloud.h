// The particles the read benchmarks write: positions in a 100-unit cube, velocities, colours and
// radii from one fixed generator (the same file content in every run), ids 0..n-1.
#pragma once

#include <cstddef>
#include <cstdint>

inline void fillRandomCloud(size_t n, float* position, float* velocity, float* colour, float* radius, int32_t* id)
{
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1 << 24);
    };
    for (size_t i = 0; i < n; ++i) {
        for (size_t k = 0; k < 3; ++k) {
            position[3 * i + k] = next() * 100.0f - 50.0f;
            velocity[3 * i + k] = next() - 0.5f;
            colour[3 * i + k] = next();
        }
        id[i] = int32_t(i);
        radius[i] = 0.01f + 0.1f * next();
    }
}
