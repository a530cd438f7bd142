// The point-cloud view's matrix type: rotations, translation, their order, the transpose handed to
// OpenGL and the perspective.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>

#include "Matrix4.h"

namespace {

using Vec3 = std::array<float, 3>;

// Reads m.m in row-major order: element 4r+3 is the translation of row r. The fourth row is
// ignored, so no perspective divide is applied.
Vec3 mapPoint(const Matrix4& m, Vec3 p) {
    Vec3 out{};
    for (int r = 0; r < 3; ++r)
        out[r] = m.m[4 * r] * p[0] + m.m[4 * r + 1] * p[1] + m.m[4 * r + 2] * p[2] + m.m[4 * r + 3];
    return out;
}

// The name is also the test's suffix, through the name generator in the instantiation.
struct TransformCase {
    std::string name;
    std::function<void(Matrix4&)> build;
    Vec3 point;
    Vec3 expected;
};

// Fixture for MapsThePoint, parameterised by TransformCase.
class Matrix4Transform : public ::testing::TestWithParam<TransformCase> {};

TEST_P(Matrix4Transform, MapsThePoint) {
    const TransformCase& c = GetParam();
    Matrix4 m;
    c.build(m);
    const Vec3 got = mapPoint(m, c.point);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], c.expected[i], 1e-5f) << c.name << " axis " << i;
}

// cos 30°; the tests pass angles in degrees.
const float kCos30 = 0.8660254f;

// Each call applies to the point after the calls made before it. In translateLast, (1, 0, 0) is
// turned 30° about Y to (cos 30, 0, -0.5) and then moved to z = -10.5. In viewOrder, (1, 0, 0)
// goes to (0, 1, 0), stays there under Y, goes to (0, 0, 1) under X, and is then moved to z = -9.
INSTANTIATE_TEST_SUITE_P(
    Cases, Matrix4Transform,
    ::testing::Values(
        TransformCase{"rotateX90", [](Matrix4& m) { m.rotateX(90); }, {0, 1, 0}, {0, 0, 1}},
        TransformCase{"rotateY90", [](Matrix4& m) { m.rotateY(90); }, {0, 0, 1}, {1, 0, 0}},
        TransformCase{"rotateZ90", [](Matrix4& m) { m.rotateZ(90); }, {1, 0, 0}, {0, 1, 0}},
        TransformCase{"translateLast",
                      [](Matrix4& m) { m.identity().rotateY(30).translate(0, 0, -10); },
                      {1, 0, 0},
                      {kCos30, 0, -10.5f}},
        TransformCase{"translateFirstThenRotate",
                      [](Matrix4& m) { m.translate(1, 0, 0).rotateZ(90); },
                      {0, 0, 0},
                      {0, 1, 0}},
        TransformCase{"viewOrder",  // turned about Z, then Y, then X, then moved
                      [](Matrix4& m) { m.rotateZ(90).rotateY(90).rotateX(90).translate(0, 0, -10); },
                      {1, 0, 0},
                      {0, 0, 1 - 10}},
        TransformCase{
            "identityLeavesPoints", [](Matrix4& m) { m.rotateX(33).identity(); }, {3, 4, 5}, {3, 4, 5}}),
    [](const auto& info) { return info.param.name; });

// m.m[3] is row 0, column 3, so the column-major array holds it at index 12. Element i lands at
// 4·(i % 4) + i / 4.
TEST(Matrix4, TransposeIsTheColumnMajorArray) {
    Matrix4 m;
    m.m[3] = 5;
    const float* t = m.getTranspose();
    EXPECT_EQ(t[12], 5.0f);
    EXPECT_EQ(t[3], 0.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(t[4 * (i % 4) + i / 4], m.m[i]);
}

// a.multiply(b) equals the sequence rotateY(50) then rotateX(30), which is the call-order rule
// above. The products in both orders must differ by more than 1e-4 in at least one element.
TEST(Matrix4, MultiplyOrder) {
    Matrix4 a;
    a.rotateX(30);
    Matrix4 b;
    b.rotateY(50);
    const Matrix4 id;
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(a.multiply(id).m[i], a.m[i]);
        EXPECT_FLOAT_EQ(id.multiply(a).m[i], a.m[i]);
    }
    const Matrix4 ab = a.multiply(b);
    const Matrix4 ba = b.multiply(a);
    bool differs = false;
    for (int i = 0; i < 16; ++i)
        differs = differs || std::fabs(ab.m[i] - ba.m[i]) > 1e-4f;
    EXPECT_TRUE(differs);
    // this * other applies other first: b (about Y) then a (about X).
    Matrix4 seq;
    seq.rotateY(50).rotateX(30);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(ab.m[i], seq.m[i], 1e-6f);
}

// With a 60° field and aspect 1, both scales are 1 / tan 30° = 1.7320508. m[10] is -(100 + 1) /
// (100 - 1), m[11] is -2·100·1 / 99, and m[14] = -1 puts -z into w.
TEST(Matrix4, Perspective) {
    const Matrix4 p = Matrix4::perspective(60, 1, 1, 100);
    EXPECT_NEAR(p.m[0], 1.7320508f, 1e-5f);
    EXPECT_NEAR(p.m[5], 1.7320508f, 1e-5f);
    EXPECT_FLOAT_EQ(p.m[2], 0.0f);
    EXPECT_FLOAT_EQ(p.m[6], 0.0f);
    EXPECT_NEAR(p.m[10], -101.0f / 99.0f, 1e-6f);
    EXPECT_NEAR(p.m[11], -200.0f / 99.0f, 1e-6f);
    EXPECT_FLOAT_EQ(p.m[14], -1.0f);
    EXPECT_FLOAT_EQ(p.m[15], 0.0f);
}

}  // namespace
