// Transformation matrices.
#include "preview_math.h"

#include <cmath>

// Builds, combines and applies row-vector matrices. The builders start from the identity a default
// Matrix4 holds and overwrite just the entries they need, so a translation goes in the last row.
// Products accumulate in double and round to float once per entry.
Matrix4 Matrix4::fromValues(const float* sixteen)
{
    Matrix4 r;
    // The input is row by row: sixteen[12] lands in m[3][0], the x translation.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = sixteen[4 * i + j];
    return r;
}

Matrix4 Matrix4::translation(float dx, float dy, float dz)
{
    Matrix4 r;
    r.m[3][0] = dx;
    r.m[3][1] = dy;
    r.m[3][2] = dz;
    return r;
}

Matrix4 Matrix4::scaling(float sx, float sy, float sz)
{
    Matrix4 r;
    r.m[0][0] = sx;
    r.m[1][1] = sy;
    r.m[2][2] = sz;
    return r;
}

Matrix4 Matrix4::rotation(float degrees, float ax, float ay, float az)
{
    Matrix4 r;
    double length = std::sqrt(double(ax) * ax + double(ay) * ay + double(az) * az);
    // A zero axis has no direction to normalise, so the result stays the identity instead of
    // filling with NaN.
    if (length == 0)
        return r;
    double x = ax / length, y = ay / length, z = az / length;
    double angle = degrees * M_PI / 180.0;
    double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    // Row-vector form: (1, 0, 0) about z by 90 degrees gives (0, 1, 0).
    const double rows[3][3] = {{t * x * x + c, t * x * y + s * z, t * x * z - s * y},
                               {t * x * y - s * z, t * y * y + c, t * y * z + s * x},
                               {t * x * z + s * y, t * y * z - s * x, t * z * z + c}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = float(rows[i][j]);
    return r;
}

Vec3 Matrix4::apply(const Vec3& p) const
{
    float x = p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0];
    float y = p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1];
    float z = p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2];
    float w = p.x * m[0][3] + p.y * m[1][3] + p.z * m[2][3] + m[3][3];
    // Affine matrices give w = 1 and skip the division. With w = 0 there is no finite point, so
    // the undivided coordinates are returned.
    if (w != 1 && w != 0)
        return {x / w, y / w, z / w};
    return {x, y, z};
}

float Matrix4::lengthScale() const
{
    // Scaling by 2 on each axis gives a determinant of 8 and a result of 2; scaling by (1, 1, 8)
    // also gives 2. The absolute value lets mirroring transformations yield a positive length.
    double det = double(m[0][0]) * (double(m[1][1]) * m[2][2] - double(m[1][2]) * m[2][1]) -
                 double(m[0][1]) * (double(m[1][0]) * m[2][2] - double(m[1][2]) * m[2][0]) +
                 double(m[0][2]) * (double(m[1][0]) * m[2][1] - double(m[1][1]) * m[2][0]);
    return float(std::cbrt(std::fabs(det)));
}

Matrix4 operator*(const Matrix4& a, const Matrix4& b)
{
    // Order matters: translation(1, 0, 0) * scaling(2, 2, 2) takes the origin to (2, 0, 0), the
    // reverse order to (1, 0, 0).
    Matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += double(a.m[i][k]) * b.m[k][j];
            r.m[i][j] = float(sum);
        }
    return r;
}
