/*
 * Pins down the conventions of the engine's math types: vectors are rows, a product applies its
 * left operand first, and rotations are left-handed. Expected values are mostly small numbers
 * worked by hand, compared exactly where the arithmetic is exact and with a tolerance where sines,
 * cosines or roots take part. Quaternion tests turn points through RotateByQuat, which relies on
 * FromQuat and Transform, so a fault in either of those shows up in many tests at once. Many cases
 * pass the same object as input and output, because callers may do so. The array tests at the end
 * of the first part cover ownership and growth.
 */
#include "engine/core/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

namespace {

// Rounded to float, so quarter turns leave tiny residues where the exact result is 0; their
// results are compared with a tolerance.
constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;

// The tolerance is absolute and applies to x, y and z separately, so larger coordinates may need a
// larger one. A failure is reported at the lines below, not at the caller's.
void ExpectVecNear(const vzVec3& expected, const vzVec3& actual, float tolerance = 1e-5f) {
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

// Entries 1..16 in reading order, so that any mix-up of rows and columns shows.
vzMatrix NumberedMatrix() {
    vzMatrix m;
    // Entry (i, j) is i * 4 + j + 1, so (1, 2) holds 7 and the last row is 13, 14, 15, 16.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m.m[i][j] = static_cast<float>(i * 4 + j + 1);
    return m;
}

vzQuat AxisAngle(const vzVec3& axis, float angle) {
    vzQuat q;
    // RotateAxisAngle appends to what the quaternion already holds, so this depends on a new
    // vzQuat being the identity. The tests here pass axes of unit length.
    q.RotateAxisAngle(axis, angle);
    return q;
}

vzVec3 RotateByQuat(const vzVec3& v, const vzQuat& q) {
    vzMatrix m;
    // FromQuat leaves the last row alone; the new matrix is the identity, so its translation stays
    // zero and the point is only turned.
    m.FromQuat(q);
    return v.Transform(m);
}

// --- vectors ---------------------------------------------------------------------------------

TEST(MathVec3, NormalizeScalesToUnitLengthAndZeroBecomesUnitAxis) {
    struct Case {
        vzVec3 in, out;
    };
    // (0, 3, 4) has length 5, which gives 0.6 and 0.8. The square of 1e-30 is 1e-60, far below the
    // smallest float of about 1.4e-45, so that case ends like the zero vector.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 1}},
        {{0, 3, 4}, {0, 0.6f, 0.8f}},
        {{-2, 0, 0}, {-1, 0, 0}},
        {{1e-30f, 0, 0}, {0, 0, 1}},  // length squared underflows to zero
    };
    for (const Case& c : cases) {
        vzVec3 v = c.in;
        v.Normalize();
        EXPECT_FLOAT_EQ(c.out.x, v.x);
        EXPECT_FLOAT_EQ(c.out.y, v.y);
        EXPECT_FLOAT_EQ(c.out.z, v.z);
    }
}

TEST(MathVec3, CrossFollowsTheAxesAndIsExact) {
    EXPECT_EQ((vzVec3{0, 0, 1}), vzVec3::Cross({1, 0, 0}, {0, 1, 0}));
    EXPECT_EQ((vzVec3{1, 0, 0}), vzVec3::Cross({0, 1, 0}, {0, 0, 1}));
    // x = 2*6 - 3*5 = -3, y = 3*4 - 1*6 = 6, z = 1*5 - 2*4 = -3. Swapping the operands flips the
    // signs.
    EXPECT_EQ((vzVec3{-3, 6, -3}), vzVec3::Cross({1, 2, 3}, {4, 5, 6}));
    EXPECT_EQ((vzVec3{3, -6, 3}), vzVec3::Cross({4, 5, 6}, {1, 2, 3}));
}

TEST(MathVec3, ArithmeticIntoOutputMayAliasThis) {
    vzVec3 v{1, 2, 3};
    v.Add({10, 20, 30}, v);
    EXPECT_EQ((vzVec3{11, 22, 33}), v);
    v.Sub({1, 2, 3}, v);
    EXPECT_EQ((vzVec3{10, 20, 30}), v);
    v.Scale(0.5f, v);
    EXPECT_EQ((vzVec3{5, 10, 15}), v);
    v.Divide(5.0f, v);
    // EXPECT_FLOAT_EQ allows 4 units in the last place, which leaves Divide free to multiply by a
    // rounded reciprocal.
    EXPECT_FLOAT_EQ(1.0f, v.x);
    EXPECT_FLOAT_EQ(2.0f, v.y);
    EXPECT_FLOAT_EQ(3.0f, v.z);
    v.Negate(v);
    EXPECT_FLOAT_EQ(-2.0f, v.y);

    const vzVec3 a{3, 4, 12};
    // 9 + 16 + 144 = 169, the square of 13, so the root is exact.
    EXPECT_FLOAT_EQ(169.0f, a.LengthSquared());
    EXPECT_FLOAT_EQ(13.0f, a.Length());
    EXPECT_EQ((vzVec3{4, 6, 15}), (a + vzVec3{1, 2, 3}));
    EXPECT_EQ((vzVec3{6, 8, 24}), 2.0f * a);
}

TEST(MathVec3, TransformUsesRowVectorsAndAddsTheTranslationRow) {
    vzMatrix translation;
    translation.m[3][0] = 10;
    translation.m[3][1] = 20;
    translation.m[3][2] = 30;
    EXPECT_EQ((vzVec3{11, 22, 33}), (vzVec3{1, 2, 3}.Transform(translation)));

    // x' = 1*m00 + 2*m10 + 3*m20 + m30 and so on; column 3 (w) plays no part.
    EXPECT_EQ((vzVec3{51, 58, 65}), (vzVec3{1, 2, 3}.Transform(NumberedMatrix())));

    vzVec3 v{1, 2, 3};
    // With the output aliasing the input, x may not be stored before y and z are computed: with x
    // already 51, y would be 51*2 + 2*6 + 3*10 + 14 = 158 instead of 58.
    v.Transform(NumberedMatrix(), v);
    EXPECT_EQ((vzVec3{51, 58, 65}), v);
}

TEST(MathVec2, ToPointTruncatesTowardZero) {
    // Rounding down would give -2 for -1.5, so the negative value tells truncation from floor.
    EXPECT_EQ((vzIntPoint{2, -1}), (vzVec2{2.9f, -1.5f}.ToPoint()));
    EXPECT_EQ((vzIntPoint{0, 0}), (vzVec2{-0.99f, 0.99f}.ToPoint()));
    // Out of range saturates, NaN gives 0 (a bare cast would be undefined).
    EXPECT_EQ((vzIntPoint{INT32_MAX, INT32_MIN}), (vzVec2{1e20f, -1e20f}.ToPoint()));
    EXPECT_EQ(0, (vzVec2{std::numeric_limits<float>::quiet_NaN(), 0}.ToPoint().x));
}

// --- quaternions -----------------------------------------------------------------------------

TEST(MathQuat, IdentityIsNeutralInEitherOrder) {
    const vzQuat identity{0, 0, 0, 1};
    const vzQuat samples[] = {{0.1f, 0.2f, 0.3f, 0.9f}, {1, 0, 0, 0}, {-0.5f, 0.5f, -0.5f, 0.5f}};
    for (const vzQuat& q : samples) {
        vzQuat out;
        identity.Multiply(q, out);
        // Exact equality holds because the products involve only factors 0 and 1; the samples need
        // not have unit length for this.
        EXPECT_EQ(q, out);
        q.Multiply(identity, out);
        EXPECT_EQ(q, out);
    }
}

TEST(MathQuat, ProductRotatesByTheFirstThenTheSecond) {
    const vzQuat q1 = AxisAngle({0, 1, 0}, 0.7f);
    const vzQuat q2 = AxisAngle({0.6f, 0, 0.8f}, -1.9f);
    vzQuat q12;
    vzQuat::Multiply(q1, q2, q12);

    const vzVec3 points[] = {{1, 0, 0}, {0, 1, 0}, {0.3f, -2.0f, 5.0f}};
    for (const vzVec3& p : points) ExpectVecNear(RotateByQuat(RotateByQuat(p, q1), q2), RotateByQuat(p, q12));

    // The two orders differ for these rotations, so the check above pins the order.
    vzQuat q21;
    // The member form takes its own object as the first rotation, so this turns by q2 and then by
    // q1.
    q2.Multiply(q1, q21);
    const vzVec3 a = RotateByQuat(points[2], q12);
    const vzVec3 b = RotateByQuat(points[2], q21);
    EXPECT_GT((a - b).Length(), 0.1f);
}

TEST(MathQuat, RotationsTurnAsDirect3DDoes) {
    // A quarter turn about +y takes +x to -z (left-handed).
    vzQuat q;
    q.RotateY(kHalfPi);
    ExpectVecNear({0, 0, -1}, RotateByQuat({1, 0, 0}, q));

    // RotateAxisAngle appends the new rotation: +x goes to -z, and a quarter turn about +x
    // then takes -z to +y.
    q.RotateAxisAngle({1, 0, 0}, kHalfPi);
    ExpectVecNear({0, 1, 0}, RotateByQuat({1, 0, 0}, q));
}

TEST(MathQuat, ConjugateUndoesTheRotation) {
    const vzQuat q{1, 2, 3, 4};
    // Only x, y and z change sign. The conjugate is the inverse only at unit length, which is why
    // the product below uses a rotation r and not this q.
    EXPECT_EQ((vzQuat{-1, -2, -3, 4}), q.Conjugate());

    const vzQuat r = AxisAngle({0, 0.6f, 0.8f}, 1.2f);
    vzQuat inverse, product;
    r.Conjugate(inverse);
    r.Multiply(inverse, product);
    EXPECT_NEAR(0.0f, product.x, 1e-6f);
    EXPECT_NEAR(0.0f, product.y, 1e-6f);
    EXPECT_NEAR(0.0f, product.z, 1e-6f);
    EXPECT_NEAR(1.0f, product.w, 1e-6f);
}

// --- matrices --------------------------------------------------------------------------------

TEST(MathMatrix, FromQuatGivesTheRotationBlockAndKeepsTheLastRow) {
    // q = (1, 2, 3, 4) / sqrt(30); each entry below is the formula worked by hand, times 30.
    const float n = std::sqrt(30.0f);
    const vzQuat q{1 / n, 2 / n, 3 / n, 4 / n};
    // With x, y, z, w = 1, 2, 3, 4, entry (0, 0) is 30 - 2*(4 + 9) = 4, (0, 1) is 2*(1*2 + 3*4) =
    // 28 and (1, 0) is 2*(1*2 - 3*4) = -20. The sign of the w terms sets the turning direction.
    const float expected[3][3] = {{4, 28, -10}, {-20, 10, 20}, {22, 4, 20}};

    // Starting from distinct values shows which entries FromQuat writes: the first three rows,
    // including their zero fourth column, but not row 3.
    vzMatrix m = NumberedMatrix();
    m.FromQuat(q);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(expected[i][j] / 30.0f, m.m[i][j], 1e-6f) << i << j;
        EXPECT_EQ(0.0f, m.m[i][3]);
    }
    EXPECT_EQ(13.0f, m.m[3][0]);
    EXPECT_EQ(14.0f, m.m[3][1]);
    EXPECT_EQ(15.0f, m.m[3][2]);
    EXPECT_EQ(16.0f, m.m[3][3]);

    // Unlike FromQuat, this sets row 3 as well, replacing 13, 14, 15, 16 with the position and 1.
    m.FromQuatAndPosition(q, {7, 8, 9});
    EXPECT_EQ(7.0f, m.m[3][0]);
    EXPECT_EQ(8.0f, m.m[3][1]);
    EXPECT_EQ(9.0f, m.m[3][2]);
    EXPECT_EQ(1.0f, m.m[3][3]);
    EXPECT_NEAR(28.0f / 30.0f, m.m[0][1], 1e-6f);
}

TEST(MathMatrix, ProductTransformsByTheFirstThenTheSecond) {
    vzMatrix a;
    a.FromQuatAndPosition(AxisAngle({0, 1, 0}, 0.5f), {1, 2, 3});
    vzMatrix b;
    b.FromQuatAndPosition(AxisAngle({1, 0, 0}, -1.1f), {-4, 0, 2});
    // The uneven scale comes after b's turn and move, so swapping a and b, or the steps inside b,
    // would change the result.
    b.Scale({2, 3, 0.5f});

    vzMatrix ab;
    vzMatrix::Multiply(a, b, ab);
    const vzVec3 p{0.5f, -1.0f, 2.0f};
    ExpectVecNear(p.Transform(a).Transform(b), p.Transform(ab));

    vzMatrix viaMember, viaMultiplyBy = a;
    a.Multiply(b, viaMember);
    viaMultiplyBy.MultiplyBy(b);
    // The forms must agree bit for bit, not just nearly.
    EXPECT_EQ(ab, viaMember);
    EXPECT_EQ(ab, viaMultiplyBy);
    EXPECT_EQ(ab, a * b);

    // Entry (1, 2) of the numbered matrix squared: row (5, 6, 7, 8) by column (3, 7, 11, 15).
    vzMatrix square = NumberedMatrix();
    // Both operands and the result are the same matrix. Entry (1, 2) should be 15 + 42 + 77 + 120
    // = 254, but if the new row 0 were stored first, the factor 3 from (0, 2) would already have
    // become 110.
    square.MultiplyBy(square);
    EXPECT_EQ(5.0f * 3 + 6.0f * 7 + 7.0f * 11 + 8.0f * 15, square.m[1][2]);
}

TEST(MathMatrix, TranslateAndScaleApplyAfterTheMatrix) {
    vzMatrix m;
    m.FromQuat(AxisAngle({0, 1, 0}, kHalfPi));
    m.Translate({10, 0, 0});
    ExpectVecNear({10, 0, -1}, vzVec3{1, 0, 0}.Transform(m));

    m.Scale({2, 3, 4});
    // The scale also multiplies the translation made before it: (10, 0, -1) becomes (20, 0, -4).
    // Translating after scaling would leave x at 10.
    ExpectVecNear({20, 0, -4}, vzVec3{1, 0, 0}.Transform(m));
}

TEST(MathMatrix, TransposeSwapsRowsAndColumnsAndIdentityResets) {
    vzMatrix t = NumberedMatrix();
    // In place, each pair across the diagonal has to be swapped through a temporary, or one of the
    // two values is lost.
    t.Transpose(t);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(static_cast<float>(j * 4 + i + 1), t.m[i][j]);

    t.Identity();
    EXPECT_EQ(IdentityMatrix, t);
    EXPECT_EQ(IdentityMatrix, vzMatrix{});
    EXPECT_EQ(1.0f, IdentityMatrix.m[3][3]);
    EXPECT_EQ((vzVec3{0, 0, 1}), UnitAxis);
}

// --- boxes, rectangles, colours --------------------------------------------------------------

TEST(MathBox, GetEdgesGivesCornersAndEdgesInDrawingOrder) {
    const vzBox box{{10, 20, 30}, {1, 2, 3}};
    vzVec3 corners[8];
    uint16_t indices[24];
    box.GetEdges(corners, indices);

    // Corners 0 to 3 go round the low-z face starting at the minimum, (10 - 1, 20 - 2, 30 - 3);
    // corners 4 to 7 repeat the same x and y at high z.
    const vzVec3 expectedCorners[8] = {{9, 18, 27}, {11, 18, 27}, {11, 22, 27}, {9, 22, 27},
                                       {9, 18, 33}, {11, 18, 33}, {11, 22, 33}, {9, 22, 33}};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(expectedCorners[i], corners[i]) << "corner " << i;

    // Pairs of corner indices, one pair per line. The first four edges go round the low-y face (0,
    // 1, 5, 4), the next four round the high-y face (3, 2, 6, 7), and the last four join the two
    // along y.
    const uint16_t expectedIndices[24] = {0, 1, 1, 5, 5, 4, 4, 0, 3, 2, 2, 6, 6, 7, 7, 3, 3, 0, 2, 1, 6, 5, 7, 4};
    for (int i = 0; i < 24; ++i) EXPECT_EQ(expectedIndices[i], indices[i]) << "index " << i;

    // Every edge runs along exactly one axis.
    for (int e = 0; e < 12; ++e) {
        const vzVec3 d = corners[indices[2 * e]] - corners[indices[2 * e + 1]];
        // An edge along one axis has exactly two zero differences; a diagonal would have fewer.
        EXPECT_EQ(2, (d.x == 0) + (d.y == 0) + (d.z == 0)) << "edge " << e;
    }
}

TEST(MathRect, ContainsIsHalfOpen) {
    // The last two numbers are the right and bottom edges, not a size. Left and top belong to the
    // rectangle while right and bottom do not, so rectangles that touch never share a point.
    const vzRect r{10, 20, 30, 40};
    const vzIntRect ir{10, 20, 30, 40};
    struct Case {
        float x, y;
        bool inside;
    };
    const Case cases[] = {
        {10, 20, true},  // top-left corner
        {29.9f, 39.9f, true}, {30, 25, false},  // right edge
        {15, 40, false},  // bottom edge
        {9.9f, 25, false},    {15, 19.9f, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.inside, r.Contains({c.x, c.y})) << c.x << "," << c.y;
    }
    EXPECT_TRUE(ir.Contains({10, 20}));
    EXPECT_FALSE(ir.Contains({30, 20}));
    EXPECT_FALSE(ir.Contains({10, 40}));
    EXPECT_TRUE(ir.Contains({29, 39}));
}

TEST(MathRect, FromPosSizeAndToIntRect) {
    const vzRect r = vzRect::FromPosSize({-1.5f, 2.25f}, {4, 0.5f});
    EXPECT_EQ((vzRect{-1.5f, 2.25f, 2.5f, 2.75f}), r);
    // Each edge is truncated toward zero on its own: -1.5 gives -1, and both 2.25 and 2.75 give 2.
    // A thin rectangle can therefore lose its whole height.
    EXPECT_EQ((vzIntRect{-1, 2, 2, 2}), r.ToIntRect());
}

TEST(MathColour, FromBytesScalesBy255) {
    // The three colour bytes are divided by 255, so 51 gives 0.2, while alpha is already a
    // fraction and passes through unscaled.
    const vzColour c = vzColour::FromBytes(255, 51, 0, 0.5f);
    EXPECT_FLOAT_EQ(1.0f, c.r);
    EXPECT_FLOAT_EQ(0.2f, c.g);
    EXPECT_EQ(0.0f, c.b);
    EXPECT_EQ(0.5f, c.a);
}

// --- scalars ---------------------------------------------------------------------------------

TEST(MathScalar, ClampTestsTheLowerBoundFirst) {
    EXPECT_EQ(0.0f, Clamp(-1.0f, 0, 1));
    EXPECT_EQ(1.0f, Clamp(2.0f, 0, 1));
    EXPECT_EQ(0.25f, Clamp(0.25f, 0, 1));
    // Low above high: below low gives low, everything else high.
    EXPECT_EQ(5.0f, Clamp(0.0f, 5, 1));
    EXPECT_EQ(5.0f, Clamp(3.0f, 5, 1));
    // 5 is not below the low bound 5, so the first test fails and the comparison with the high
    // bound 1 decides.
    EXPECT_EQ(1.0f, Clamp(5.0f, 5, 1));
    EXPECT_EQ(1.0f, Clamp(10.0f, 5, 1));
    EXPECT_EQ(7, Clamp(9, 0, 7));
}

TEST(MathScalar, LerpClampsTheFactor) {
    // A factor of 2 counts as 1 and one of -1 as 0, so the result stays between the two ends.
    EXPECT_EQ(20.0f, Lerp(10, 20, 2));
    EXPECT_EQ(10.0f, Lerp(10, 20, -1));
    EXPECT_EQ(12.5f, Lerp(10, 20, 0.25f));
    EXPECT_EQ(15.0f, Lerp(20, 10, 0.5f));
}

TEST(MathScalar, SignMinMax) {
    EXPECT_EQ(1.0f, Sign(0.001f));
    EXPECT_EQ(-1.0f, Sign(-3.0f));
    EXPECT_EQ(0.0f, Sign(0.0f));
    // Zero and negative zero compare equal, so this does not tell which of them Sign returns.
    EXPECT_EQ(0.0f, Sign(-0.0f));
    // NaN is neither above nor below zero, so it ends at 0 like a real zero.
    EXPECT_EQ(0.0f, Sign(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(-2.0f, MinFloat(3, -2));
    EXPECT_EQ(3.0f, MaxFloat(3, -2));
}

TEST(MathScalar, SafeDeleteUsesTheVirtualDestructorAndClears) {
    struct Base {
        virtual ~Base() = default;
    };
    struct Derived : Base {
        explicit Derived(bool& flag) : destroyed(flag) {}
        ~Derived() override { destroyed = true; }
        bool& destroyed;
    };
    bool destroyed = false;
    Base* p = new Derived(destroyed);
    // The pointer is taken by reference and set to null, which is what makes the second call below
    // harmless.
    SafeDelete(p);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(nullptr, p);
    SafeDelete(p);  // null: nothing happens
    EXPECT_EQ(nullptr, p);
}

// --- engine array ----------------------------------------------------------------------------

TEST(MathArray, ByteResizeKeepsTheFirstBytesAndFillsTheRest) {
    vzByteArray bytes;
    EXPECT_EQ(nullptr, bytes.Data());
    bytes.Resize(3, 0xAA);
    bytes[1] = 7;
    // The fill value goes only into the three new bytes; the existing 0xAA, 7, 0xAA stay as they
    // are.
    bytes.Resize(6, 0x55);
    EXPECT_EQ((vzByteArray{0xAA, 7, 0xAA, 0x55, 0x55, 0x55}), bytes);
    // Shrinking ignores the fill value. Without a fill argument, the growth that follows adds
    // zeros.
    bytes.Resize(2, 0x11);
    EXPECT_EQ((vzByteArray{0xAA, 7}), bytes);
    bytes.Resize(4);
    EXPECT_EQ((vzByteArray{0xAA, 7, 0, 0}), bytes);
    bytes.Resize(0, 1);
    EXPECT_EQ(0, bytes.Count());
    // Resizing to zero gives up the storage, so the array looks like a newly made one.
    EXPECT_EQ(nullptr, bytes.Data());
}

TEST(MathArray, CopiesAreDeepAndMovesEmptyTheSource) {
    vzArray<std::string> a{"one", "two"};
    a.Append(std::string(40, 'x'));  // long enough to live on the heap

    vzArray<std::string> copy = a;
    copy[0] = "changed";
    EXPECT_EQ("one", a[0]);
    EXPECT_EQ(3, copy.Count());

    vzArray<std::string> moved = std::move(copy);
    // The moved-from array must be empty and hold no pointer, or both arrays would destroy the
    // same strings; it is then reused as an assignment target.
    EXPECT_EQ(0, copy.Count());
    EXPECT_EQ(nullptr, copy.Data());
    EXPECT_EQ("changed", moved[0]);

    copy = moved;  // assigning into a moved-from array
    EXPECT_EQ(moved, copy);
    moved = std::move(a);
    EXPECT_EQ("one", moved[0]);
    EXPECT_EQ(std::string(40, 'x'), moved[2]);

    auto& self = moved;
    // Assignment must not destroy its own elements before copying them. Going through a reference
    // keeps compilers from warning about a plain self-assignment.
    moved = self;
    EXPECT_EQ(3, moved.Count());
}

TEST(MathArray, GrowthKeepsElementsEvenWhenTheNewOneComesFromTheArray) {
    vzArray<std::string> a;
    a.Append(std::string(30, 'a'));
    // a[0] refers into the block that growth replaces, so Append has to copy the new element
    // before it releases the old block.
    for (int i = 0; i < 100; ++i) a.Append(a[0]);  // reallocates while reading from the array
    ASSERT_EQ(101, a.Count());
    for (const std::string& s : a) EXPECT_EQ(std::string(30, 'a'), s);

    // The fill value lies in the array as well, so Resize has the same duty when it reallocates.
    a.Resize(200, a[5]);
    EXPECT_EQ(std::string(30, 'a'), a[199]);
    a.Resize(2);
    a.RemoveAt(0);
    ASSERT_EQ(1, a.Count());
    EXPECT_EQ(std::string(30, 'a'), a[0]);
}

}  // namespace

// --- box, axis rotation and quaternion-from-matrix helpers --------------------------------------

TEST(MathHelpers, TransformBoxTurnsExtentsAndMovesTheCentre) {
    vzMatrix m;
    m.FromQuat(AxisAngle({0, 1, 0}, kHalfPi));  // x and z swap places
    m.m[3][0] = 10;
    m.m[3][1] = 20;
    m.m[3][2] = 30;
    vzBox out;
    TransformBox({{1, 2, 3}, {1, 2, 3}}, m, out);
    // The centre is moved like a point: (1, 2, 3) turns to (3, 2, -1) and ends at (13, 22, 29).
    ExpectVecNear(vzVec3{1, 2, 3}.Transform(m), out.centre);
    // Extents are lengths, so they ignore the translation and take no sign: 1 and 3 swap places
    // with the axes.
    ExpectVecNear({3, 2, 1}, out.halfExtents);

    // A 45-degree turn widens the box; a negative scale keeps extents positive.
    m.FromQuat(AxisAngle({0, 0, 1}, kHalfPi / 2));
    // FromQuat keeps row 3, so the translation from the first case has to be cleared by hand.
    m.m[3][0] = m.m[3][1] = m.m[3][2] = 0;
    TransformBox({{0, 0, 0}, {1, 1, 1}}, m, out);
    // Each of x and y collects both turned extents: cos 45 + sin 45 = 1.414, the half diagonal of
    // the unit square.
    ExpectVecNear({std::sqrt(2.0f), std::sqrt(2.0f), 1}, out.halfExtents);
    vzMatrix mirror;
    mirror.Scale({-2, 1, 1});
    TransformBox({{1, 0, 0}, {1, 1, 1}}, mirror, out);
    ExpectVecNear({-2, 0, 0}, out.centre);
    ExpectVecNear({2, 1, 1}, out.halfExtents);
}

TEST(MathHelpers, RotateAxisPreTurnsFirstAndPostTurnsLast) {
    vzMatrix move;
    move.Translate({5, 0, 0});
    // Pre: the point turns about the origin, then moves. Post: it moves, then turns.
    vzMatrix pre = move, post = move;
    MatrixRotateAxisPre(pre, {0, 1, 0}, kHalfPi);
    MatrixRotateAxisPost(post, {0, 1, 0}, kHalfPi);
    // Pre: (1, 0, 0) turns to (0, 0, -1), then moves by 5. Post: it first moves to (6, 0, 0), and
    // the turn then carries all of that to (0, 0, -6).
    ExpectVecNear({5, 0, -1}, vzVec3{1, 0, 0}.Transform(pre));
    ExpectVecNear({0, 0, -6}, vzVec3{1, 0, 0}.Transform(post));

    // The rotation is the quaternion (axis sin(a/2), cos(a/2)), the axis taken as given.
    vzMatrix m;
    MatrixRotateAxisPost(m, {0, 0, 1}, 1.0f);
    vzMatrix expected;
    expected.FromQuat(AxisAngle({0, 0, 1}, 1.0f));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(expected.m[i][j], m.m[i][j], 1e-6f);
}

TEST(MathHelpers, QuaternionFromMatrixTakesEveryBranch) {
    vzMatrix halfTurnY;
    halfTurnY.m[0][0] = -1;
    halfTurnY.m[2][2] = -1;
    EXPECT_EQ(QuaternionFromMatrix(IdentityMatrix), (vzQuat{0, 0, 0, 1}));
    // A half turn has w = cos 90 degrees = 0, so the other components cannot be found by dividing
    // by w; y must come from the diagonal.
    EXPECT_EQ(QuaternionFromMatrix(halfTurnY), (vzQuat{0, 1, 0, 0}));

    // Round trips through the matrix of a quaternion: the trace branch and the x, y, z branches.
    const struct {
        vzVec3 axis;
        float angle;
    } cases[] = {
        {{0, 1, 0}, 0.5f}, {{1, 0, 0}, 3.0f},       {{0, 1, 0}, 3.0f},
        {{0, 0, 1}, 3.0f}, {{0.6f, 0.8f, 0}, 2.5f}, {{0, 0.6f, -0.8f}, -2.9f},
    };
    for (const auto& c : cases) {
        // The trace of a rotation is 1 + 2 cos(angle): about 2.76 for 0.5, but negative for the
        // other angles here. In those cases the axis component of largest size is the one to
        // divide by.
        const vzQuat q = AxisAngle(c.axis, c.angle);
        vzMatrix m;
        m.FromQuat(q);
        const vzQuat back = QuaternionFromMatrix(m);
        // q and -q describe the same rotation, so the result may come back negated; the sign of
        // the dot product lines the two up before comparing.
        const float sign = (back.w * q.w + back.x * q.x + back.y * q.y + back.z * q.z) < 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(back.x * sign, q.x, 1e-5f) << c.angle;
        EXPECT_NEAR(back.y * sign, q.y, 1e-5f) << c.angle;
        EXPECT_NEAR(back.z * sign, q.z, 1e-5f) << c.angle;
        EXPECT_NEAR(back.w * sign, q.w, 1e-5f) << c.angle;
    }
}

// --- rigid transforms and the effects' helpers ------------------------------------------------

TEST(MathRigid, InvertRigidUndoesRotationAndTranslation) {
    const vzQuat q = AxisAngle({0.6f, 0.0f, 0.8f}, 1.2f);
    const vzVec3 t{7, -3, 11};
    vzMatrix m;
    m.FromQuatAndPosition(q, t);
    vzMatrix inv = m;
    inv.InvertRigid(inv);  // in place
    // The matrix carries the origin to t, so its inverse has to bring t back to the origin.
    ExpectVecNear({0, 0, 0}, t.Transform(inv));
    const vzVec3 p{1, 2, 3};
    // Two transforms with offsets up to 11 add up more rounding than the default tolerance is
    // meant for.
    ExpectVecNear(p, p.Transform(m).Transform(inv), 1e-4f);
    EXPECT_EQ(0.0f, inv.m[0][3]);
    EXPECT_EQ(1.0f, inv.m[3][3]);
}

TEST(MathRigid, FromQuatOfIdentityAndFromRotationRows) {
    vzMatrix m = NumberedMatrix();
    m.FromQuatAndPosition({0, 0, 0, 1}, {});
    EXPECT_EQ(IdentityMatrix, m);

    // The rows send +x to +y and +y to -x. The 9s in the fourth column must be dropped, or w would
    // no longer be 1.
    const float rows[3][4] = {{0, 1, 0, 9}, {-1, 0, 0, 9}, {0, 0, 1, 9}};
    m.FromRotationAndPosition(rows, {4, 5, 6});
    ExpectVecNear({4, 6, 6}, vzVec3{1, 0, 0}.Transform(m));
    EXPECT_EQ(0.0f, m.m[1][3]);  // the fourth column of the rows is forced to 0
    EXPECT_EQ(1.0f, m.m[3][3]);
}

TEST(MathRigid, RotateAxisTurnsTheRowsAndKeepsTheTranslation) {
    vzMatrix m;
    m.Translate({5, 0, 0});
    m.RotateAxis({0, 1, 0}, kHalfPi);
    // The point turns to (0, 0, -1) and the offset of 5 stays put; MatrixRotateAxisPost would have
    // turned the offset too.
    ExpectVecNear({5, 0, -1}, vzVec3{1, 0, 0}.Transform(m));
    // RotateByMatrix uses the 3x3 part alone, so the offset of 5 does not show.
    ExpectVecNear({0, 0, -1}, vzVec3{1, 0, 0}.RotateByMatrix(m));

    // Multiply3x3 writes rows 0..2 only, with column 3 zero, and may write into an input.
    vzMatrix a = NumberedMatrix(), b;
    b.FromQuat(AxisAngle({0, 0, 1}, kHalfPi));
    vzMatrix full = a * b;
    a.Multiply3x3(b, a);
    for (int i = 0; i < 3; ++i) {
        // A full product adds a[i][3] * b[3][j], which Multiply3x3 leaves out. Row 3 of b is (0,
        // 0, 0, 1), so that term is zero and the two results agree.
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(full.m[i][j] - a.m[i][3] * b.m[3][j], a.m[i][j], 1e-4f);
        EXPECT_EQ(0.0f, a.m[i][3]);
    }
    EXPECT_EQ(13.0f, a.m[3][0]);
}

TEST(MathQuatHelpers, MultiplyBySelfSquaresAndAxisTurnsAreWorldAxes) {
    vzQuat q = AxisAngle({0, 0.6f, 0.8f}, 0.7f);
    const vzQuat twice = AxisAngle({0, 0.6f, 0.8f}, 1.4f);
    // Squaring a rotation doubles its angle, 0.7 to 1.4. The operand is also the result, so its
    // components must be read before they are overwritten.
    q.MultiplyBy(q);
    EXPECT_NEAR(twice.x, q.x, 1e-6f);
    EXPECT_NEAR(twice.y, q.y, 1e-6f);
    EXPECT_NEAR(twice.z, q.z, 1e-6f);
    EXPECT_NEAR(twice.w, q.w, 1e-6f);

    // A quarter turn about y, then about world z: x goes to -z, and stays (z is the axis).
    vzQuat r = AxisAngle({0, 1, 0}, kHalfPi);
    r.RotateZ(kHalfPi);
    // This pins the order: turning about z first would take x to +y, where the y turn would leave
    // it.
    ExpectVecNear({0, 0, -1}, RotateByQuat({1, 0, 0}, r));
    vzQuat n;
    n.RotateNegX(kHalfPi);
    ExpectVecNear({0, 1, 0}, RotateByQuat({0, 0, 1}, n));  // a turn about +x takes z to -y

    vzQuat big{0, 3, 0, 4};
    big.Normalize();
    EXPECT_EQ((vzQuat{0, 0.6f, 0, 0.8f}), big);
    vzQuat zero{0, 0, 0, 0};
    // A zero quaternion has no direction to scale, so it becomes the identity and avoids a
    // division by zero.
    zero.Normalize();
    EXPECT_EQ(vzQuat{}, zero);
}

TEST(MathScalar, MaxRefAndVectorLerp) {
    float a = 2.0f, b = 2.0f, c = 3.0f;
    // Addresses are compared because a and b hold equal values; only the address tells which one
    // was returned.
    EXPECT_EQ(&a, &MaxRef(a, b));  // ties give the first
    EXPECT_EQ(&c, &MaxRef(a, c));
    // The result is a reference to the larger argument, so the assignment lands in c and leaves a
    // at 2.
    MaxRef(c, a) = 9.0f;
    EXPECT_EQ(9.0f, c);
    ExpectVecNear({5, 0, -5}, vzVec3::Lerp({0, 0, 0}, {10, 0, -10}, 0.5f));
    ExpectVecNear({10, 0, -10}, vzVec3::Lerp({0, 0, 0}, {10, 0, -10}, 4.0f));
}
