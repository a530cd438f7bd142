// 4x4 single-precision matrix of the point-cloud view: row-major storage acting on column vectors,
// with the transposed copy that glLoadMatrixf expects.
#pragma once

constexpr float DEG2RAD = 0.017453294f;

class Matrix4 {
public:
    Matrix4() : m{}, tm{} { identity(); }

    Matrix4& identity();
    Matrix4 multiply(const Matrix4& other) const;
    // Each of these pre-multiplies: the new transform applies after those already held.
    Matrix4& rotateX(float degrees);
    Matrix4& rotateY(float degrees);
    Matrix4& rotateZ(float degrees);
    Matrix4& translate(float x, float y, float z);
    // Column-major copy for OpenGL.
    const float* getTranspose();

    // The glFrustum matrix, and the perspective built on it.
    static Matrix4 frustum(float l, float r, float b, float t, float n, float f);
    static Matrix4 perspective(float fovY, float aspect, float n, float f);

    float m[16];
    float tm[16];
};
