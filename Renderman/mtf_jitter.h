// Helpers of the positional jitter: the clamped fifth-order smooth step and
// the spherical-to-Cartesian conversion, all in single precision.
#pragma once

// high if x > high, else low if low > x, else x (a NaN x comes back unchanged).
template <typename T>
T clamp(const T& x, const T& low, const T& high)
{
    if (x > high)
        return high;
    if (low > x)
        return low;
    return x;
}

// 6t^5 - 15t^4 + 10t^3 of t = clamp((x - edge0) / (edge1 - edge0), 0, 1).
template <typename T>
T smootherstep(T edge0, T edge1, T x)
{
    const T t = clamp<T>((x - edge0) / (edge1 - edge0), T(0), T(1));
    return (T(10) + (t * T(6) - T(15)) * t) * ((t * t) * t);
}

// in = (radius, azimuth theta from x toward y, polar angle phi from z);
// out = (x, y, z).
void SphericalCoordToCartesianCoord(float* in, float* out);
