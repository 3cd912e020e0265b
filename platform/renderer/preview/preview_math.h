// Points and 4x4 transformations with RenderMan's conventions: points are row
// vectors multiplied on the left (p' = p M), and a transformation request
// applies before the ones already in place (M' = T M).
#ifndef PREVIEW_MATH_H
#define PREVIEW_MATH_H

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

struct Matrix4 {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    static Matrix4 fromValues(const float* sixteen);
    static Matrix4 translation(float dx, float dy, float dz);
    static Matrix4 scaling(float sx, float sy, float sz);
    // Degrees about the axis, the way RiRotate turns.
    static Matrix4 rotation(float degrees, float ax, float ay, float az);

    Vec3 apply(const Vec3& p) const;
    // How much the transformation scales lengths: the cube root of the absolute
    // determinant of its 3x3 part (exact for uniform scales).
    float lengthScale() const;
};

// a then b: p (a b).
Matrix4 operator*(const Matrix4& a, const Matrix4& b);

#endif
