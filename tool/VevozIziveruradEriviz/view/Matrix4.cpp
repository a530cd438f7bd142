/*
 * Row-major 4x4 transforms for the point-cloud camera. Rotations and translation update the held
 * matrix in place by pre-multiplying, so calls chain and each later call applies after the earlier
 * ones. frustum and perspective build projections, and getTranspose hands OpenGL a column-major
 * copy.
 */
#include "Matrix4.h"

#include <cmath>

Matrix4& Matrix4::identity() {
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    return *this;
}

Matrix4 Matrix4::multiply(const Matrix4& other) const {
    Matrix4 out;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += m[4 * r + k] * other.m[4 * k + c];
            out.m[4 * r + c] = sum;
        }
    }
    return out;
}

Matrix4& Matrix4::rotateX(float degrees) {
    const float a = degrees * DEG2RAD;
    const float c = std::cos(a);
    const float s = std::sin(a);
    // Only rows 1 and 2 change, each column mixed as by a rotation matrix on the left; rotateY and
    // rotateZ do the same on their own row pairs.
    for (int k = 0; k < 4; ++k) {
        const float r1 = m[4 + k];
        const float r2 = m[8 + k];
        m[4 + k] = c * r1 - s * r2;
        m[8 + k] = s * r1 + c * r2;
    }
    return *this;
}

Matrix4& Matrix4::rotateY(float degrees) {
    const float a = degrees * DEG2RAD;
    const float c = std::cos(a);
    const float s = std::sin(a);
    for (int k = 0; k < 4; ++k) {
        const float r0 = m[k];
        const float r2 = m[8 + k];
        m[k] = c * r0 + s * r2;
        m[8 + k] = c * r2 - s * r0;
    }
    return *this;
}

Matrix4& Matrix4::rotateZ(float degrees) {
    const float a = degrees * DEG2RAD;
    const float c = std::cos(a);
    const float s = std::sin(a);
    for (int k = 0; k < 4; ++k) {
        const float r0 = m[k];
        const float r1 = m[4 + k];
        m[k] = c * r0 - s * r1;
        m[4 + k] = s * r0 + c * r1;
    }
    return *this;
}

Matrix4& Matrix4::translate(float x, float y, float z) {
    // Adding x, y, z times row 3 to rows 0 to 2 equals pre-multiplying by a translation; with row
    // 3 at (0, 0, 0, 1) only the last column moves.
    for (int k = 0; k < 4; ++k) {
        const float r3 = m[12 + k];
        m[k] += x * r3;
        m[4 + k] += y * r3;
        m[8 + k] += z * r3;
    }
    return *this;
}

const float* Matrix4::getTranspose() {
    // Fills the member tm, so the pointer lives as long as the matrix and the next call overwrites
    // it.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            tm[4 * c + r] = m[4 * r + c];
    return tm;
}

Matrix4 Matrix4::frustum(float l, float r, float b, float t, float n, float f) {
    Matrix4 p;
    p.m[0] = 2 * n / (r - l);
    p.m[2] = (r + l) / (r - l);
    p.m[5] = 2 * n / (t - b);
    p.m[6] = (t + b) / (t - b);
    p.m[10] = -(f + n) / (f - n);
    p.m[11] = -(2 * f * n) / (f - n);
    p.m[14] = -1;
    // p starts as identity, so the last diagonal entry must be cleared for w to come out as -z.
    p.m[15] = 0;
    return p;
}

Matrix4 Matrix4::perspective(float fovY, float aspect, float n, float f) {
    // Half-height of the near plane; e.g. fovY 90 and n 1 give h 1, and aspect 2 gives w 2.
    const float h = n * std::tan(fovY * 0.5f * DEG2RAD);
    const float w = h * aspect;
    return frustum(-w, w, -h, h, n, f);
}
