// 4x4 transforms as the interface writes them: row vectors, a point p goes to p * M, and a
// transform given to RiConcatTransform applies before the current one (CTM = M * CTM).
#ifndef RI_TRANSFORM_H
#define RI_TRANSFORM_H

#include <array>

using RiMatrix = std::array<float, 16>; // row after row

RiMatrix RiIdentityMatrix();
// a * b: first a, then b.
RiMatrix RiMultiply(const RiMatrix& a, const RiMatrix& b);
RiMatrix RiTranslateMatrix(float dx, float dy, float dz);
// `angle` degrees about the axis (dx, dy, dz), counter-clockwise looking down the axis.
RiMatrix RiRotateMatrix(float angle, float dx, float dy, float dz);
RiMatrix RiScaleMatrix(float sx, float sy, float sz);
// False when the matrix is singular (`inverse` is then untouched).
bool RiInvert(const RiMatrix& m, RiMatrix& inverse);
// The point (x, y, z) through m, divided by the homogeneous coordinate.
void RiTransformPoint(const RiMatrix& m, const float in[3], float out[3]);
// The largest factor by which m stretches a length (an upper bound from its rows).
float RiMaxScale(const RiMatrix& m);

#endif
