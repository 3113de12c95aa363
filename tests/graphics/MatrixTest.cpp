/*
 * Checks the fixed-point 4 x 4 matrix functions against exact integer entries. Entries are 8.8, so
 * 0x100 is 1.0, while translations go in as 16.16 and land in column 3 shifted down by 8. Tests
 * build matrices with the library's own builders or from literal rows, run one operation, then
 * compare whole matrices or push a point through them. The suite setup must run
 * CalculateTrigAngles before the rotation tests.
 */
#include <cstring>
#include <gtest/gtest.h>
#include "core/Math.hpp"
#include "core/Types.hpp"
#include "graphics/Scene3D.hpp"

using namespace Zelk;

namespace
{

// A named array type passed by reference keeps its 4 x 4 shape and lets a test write the expected
// matrix as a braced list right in the call.
typedef int32 Rows[4][4];

Matrix Make(const Rows &rows)
{
    Matrix m;
    memcpy(m.values, rows, sizeof(m.values));
    return m;
}

::testing::AssertionResult RowsAre(const Matrix &m, const Rows &rows)
{
    // Stops at the first differing entry in row order and names it, so a failure shows the
    // position and both values, where Same can only say that two matrices differ.
    for (int32 r = 0; r < 4; ++r)
        for (int32 c = 0; c < 4; ++c)
            if (m.values[r][c] != rows[r][c])
                return ::testing::AssertionFailure() << "entry [" << r << "][" << c << "] is " << m.values[r][c] << ", expected " << rows[r][c];
    return ::testing::AssertionSuccess();
}

bool Same(const Matrix &a, const Matrix &b) { return memcmp(a.values, b.values, sizeof(a.values)) == 0; }

// A point through a matrix the way the 3D scenes transform vertices.
void Apply(const Matrix &m, int32 x, int32 y, int32 z, int32 out[3])
{
    // Column vector convention: row r gives output r and column 3 is added unscaled, so it must be
    // in the same units as the point. Row 3 is ignored. The products are 32-bit, so with entries
    // of 0x100 a coordinate has to stay below 0x800000.
    for (int32 r = 0; r < 3; ++r)
        out[r] = ((m.values[r][0] * x) >> 8) + ((m.values[r][1] * y) >> 8) + ((m.values[r][2] * z) >> 8) + m.values[r][3];
}

class MatrixTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Google Test calls this once, before the suite's first test. The seed is put back so
        // that, whatever CalculateTrigAngles does to it, later tests find randSeed as it was.
        const int32 seed = randSeed;
        CalculateTrigAngles();
        randSeed = seed;
    }
};

} // namespace

TEST_F(MatrixTest, MultiplyAppliesTheFirstMatrixFirst)
{
    // A moves 10 pixels along x; B is a quarter turn about z, which takes x to -y.
    Matrix move, turn, both;
    MatrixTranslateXYZ(&move, 10 << 16, 0, 0, true);
    MatrixRotateZ(&turn, 256);
    // The result is turn x move in column vector terms: entry [1][3] is (-0x100 * 0xA00) >> 8 =
    // -0xA00, the moved x turned into -y.
    MatrixMultiply(&both, &move, &turn);

    int32 p[3];
    Apply(both, 0, 0, 0, p);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], -(10 << 8)); // moved first, then turned
    EXPECT_EQ(p[2], 0);
    EXPECT_TRUE(RowsAre(both, { { 0, 0x100, 0, 0 }, { -0x100, 0, 0, -0xA00 }, { 0, 0, 0x100, 0 }, { 0, 0, 0, 0x100 } }));

    // The other order turns the origin (nothing) and then moves it.
    Matrix other;
    MatrixMultiply(&other, &turn, &move);
    Apply(other, 0, 0, 0, p);
    EXPECT_EQ(p[0], 10 << 8);
    EXPECT_EQ(p[1], 0);
}

TEST_F(MatrixTest, MultiplyIntoEitherOperandGivesTheSeparateResult)
{
    Matrix a, b, expected;
    MatrixRotateXYZ(&a, 100, 200, 300);
    MatrixTranslateXYZ(&a, 3 << 16, -5 << 16, 7 << 16, false);
    MatrixScaleXYZ(&b, 0x180, 0x200, 0x80);
    // An entry off the diagonal gives b a translation as well, so the products mix more than plain
    // scaling.
    b.values[0][3] = 0x1234;
    MatrixMultiply(&expected, &a, &b);

    Matrix destA = a;
    // Writing straight into dest would overwrite entries of the operand that later sums still
    // read; the result must match the one made in a separate matrix.
    MatrixMultiply(&destA, &destA, &b);
    EXPECT_TRUE(Same(destA, expected));

    Matrix destB = b;
    MatrixMultiply(&destB, &a, &destB);
    EXPECT_TRUE(Same(destB, expected));

    Matrix square = a, squared;
    MatrixMultiply(&squared, &a, &a);
    // The hardest overlap: both operands and the destination are one matrix.
    MatrixMultiply(&square, &square, &square);
    EXPECT_TRUE(Same(square, squared));
}

TEST_F(MatrixTest, ProductsShiftOneByOneAndSumsWrapIn32Bits)
{
    // 0x180 x 0x101 >> 8 is 0x181.8, twice: the terms are truncated before they are added (0x302,
    // not 0x303).
    Matrix a = Make({ { 0x101, 0, 0, 0 }, { 0x101, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 } });
    // Entry [0][0] of the product sums b[0][k] * a[k][0], so only row 0 of b and column 0 of a
    // matter here.
    Matrix b = Make({ { 0x180, 0x180, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 } });
    Matrix dest;
    MatrixMultiply(&dest, &a, &b);
    EXPECT_EQ(dest.values[0][0], 0x302);

    // Two terms of 0x40000000 sum past INT32_MAX and wrap.
    Matrix big = Make({ { 0x40000000, 0, 0, 0 }, { 0x40000000, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 } });
    // Each product is 0x40000000 * 0x100, which needs more than 32 bits before the shift. Cut to
    // 32 bits it would be 0 and the sum 0, so INT32_MIN also shows that the products are wide.
    Matrix pick = Make({ { 0x100, 0x100, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 } });
    MatrixMultiply(&dest, &big, &pick);
    EXPECT_EQ(dest.values[0][0], INT32_MIN);
}

TEST_F(MatrixTest, RotationsAndBuildersSetTheWholeMatrix)
{
    Matrix m;
    const Rows quarterZ = { { 0, 0x100, 0, 0 }, { -0x100, 0, 0, 0 }, { 0, 0, 0x100, 0 }, { 0, 0, 0, 0x100 } };
    // A full turn is 1024 units, so -768 and 256 are the same quarter turn.
    for (int16 angle : { (int16)256, (int16)-768 }) {
        // Prefilled with a nonzero pattern, so an entry the builder fails to write shows up as
        // 0x5A5A5A5A instead of passing as a lucky 0.
        memset(&m, 0x5A, sizeof(m));
        MatrixRotateZ(&m, angle);
        EXPECT_TRUE(RowsAre(m, quarterZ)) << "angle " << angle;
    }

    memset(&m, 0x5A, sizeof(m));
    MatrixRotateX(&m, 256);
    EXPECT_TRUE(RowsAre(m, { { 0x100, 0, 0, 0 }, { 0, 0, -0x100, 0 }, { 0, 0x100, 0, 0 }, { 0, 0, 0, 0x100 } }));
    memset(&m, 0x5A, sizeof(m));
    MatrixRotateY(&m, 256);
    EXPECT_TRUE(RowsAre(m, { { 0, 0, -0x100, 0 }, { 0, 0x100, 0, 0 }, { 0x100, 0, 0, 0 }, { 0, 0, 0, 0x100 } }));
    memset(&m, 0x5A, sizeof(m));
    MatrixScaleXYZ(&m, 0x200, 0x80, -0x100);
    EXPECT_TRUE(RowsAre(m, { { 0x200, 0, 0, 0 }, { 0, 0x80, 0, 0 }, { 0, 0, -0x100, 0 }, { 0, 0, 0, 0x100 } }));
    memset(&m, 0x5A, sizeof(m));
    MatrixRotateXYZ(&m, 0, 0, 0);
    EXPECT_TRUE(RowsAre(m, { { 0x100, 0, 0, 0 }, { 0, 0x100, 0, 0 }, { 0, 0, 0x100, 0 }, { 0, 0, 0, 0x100 } }));

    Matrix copy;
    MatrixRotateXYZ(&m, 12, 345, 678);
    MatrixCopy(&copy, &m);
    EXPECT_TRUE(Same(copy, m));
}

TEST_F(MatrixTest, TranslateWithoutIdentityKeepsTheRestAndShiftsArithmetically)
{
    Matrix m, turned;
    MatrixRotateZ(&turned, 100);
    m = turned;
    // With false only column 3 may change. 0x18000 is 1.5 in 16.16 and becomes 0x180; the sign
    // survives the shift, and 0x7FFFFFFF loses its low 8 bits.
    MatrixTranslateXYZ(&m, 0x18000, -0x18000, 0x7FFFFFFF, false);
    for (int32 r = 0; r < 4; ++r)
        for (int32 c = 0; c < 3; ++c) EXPECT_EQ(m.values[r][c], turned.values[r][c]);
    EXPECT_EQ(m.values[0][3], 0x180);
    EXPECT_EQ(m.values[1][3], -0x180);
    EXPECT_EQ(m.values[2][3], 0x7FFFFF);
    EXPECT_EQ(m.values[3][3], 0x100);

    // With true the old rotation is discarded for an identity before the move is set.
    MatrixTranslateXYZ(&m, 1 << 16, 2 << 16, 3 << 16, true);
    EXPECT_TRUE(RowsAre(m, { { 0x100, 0, 0, 0x100 }, { 0, 0x100, 0, 0x200 }, { 0, 0, 0x100, 0x300 }, { 0, 0, 0, 0x100 } }));
}

// With two of its angles 0 the combined rotation is the single-axis one: x and y as they are, z the
// opposite turn (its upper 2 x 2 part transposed).
TEST_F(MatrixTest, CombinedRotationWithTwoZeroAnglesIsTheSingleAxisRotation)
{
    // Covers quarter turns and their neighbours, negative angles, and 2047, which is more than one
    // full turn.
    for (int16 angle : { 0, 1, 3, 64, 100, 255, 256, 300, 511, 512, 700, 768, 1000, 1023, -1, -256, -513, 2047 }) {
        Matrix combined, single;
        MatrixRotateXYZ(&combined, angle, 0, 0);
        MatrixRotateX(&single, angle);
        EXPECT_TRUE(Same(combined, single)) << "x " << angle;

        MatrixRotateXYZ(&combined, 0, angle, 0);
        MatrixRotateY(&single, angle);
        EXPECT_TRUE(Same(combined, single)) << "y " << angle;

        MatrixRotateXYZ(&combined, 0, 0, angle);
        MatrixRotateZ(&single, angle);
        std::swap(single.values[0][1], single.values[1][0]);
        EXPECT_TRUE(Same(combined, single)) << "z " << angle;
    }
}

TEST_F(MatrixTest, InverseOfAScaleAndOfARigidMove)
{
    Matrix scale, inverse;
    MatrixScaleXYZ(&scale, 0x200, 0x200, 0x200);
    // Scaling by 2.0 (0x200) inverts to 0.5 (0x80).
    MatrixInverse(&inverse, &scale);
    EXPECT_TRUE(RowsAre(inverse, { { 0x80, 0, 0, 0 }, { 0, 0x80, 0, 0 }, { 0, 0, 0x80, 0 }, { 0, 0, 0, 0x100 } }));

    // A turn and a move: the inverse undoes them to within the 8.8 rounding, also in place.
    Matrix move, turn, both;
    MatrixTranslateXYZ(&move, 20 << 16, -8 << 16, 5 << 16, true);
    MatrixRotateXYZ(&turn, 40, 130, 300);
    MatrixMultiply(&both, &move, &turn);
    MatrixInverse(&inverse, &both);
    Matrix back;
    MatrixMultiply(&back, &both, &inverse);
    // The product should be the identity, but rounded table values and truncated products leave
    // small errors; 12 allows about 0.047 in 8.8.
    for (int32 r = 0; r < 4; ++r)
        for (int32 c = 0; c < 4; ++c) EXPECT_NEAR(back.values[r][c], r == c ? 0x100 : 0, 12) << r << "," << c;

    Matrix inPlace = both;
    MatrixInverse(&inPlace, &inPlace);
    EXPECT_TRUE(Same(inPlace, inverse));
}

TEST_F(MatrixTest, InverseOfASingularMatrixLeavesDestAlone)
{
    Matrix dest, zeros = {}, flat;
    MatrixScaleXYZ(&flat, 0x100, 0, 0x100); // squashes y: no inverse
    for (const Matrix *singular : { &zeros, &flat }) {
        // The pattern is renewed for each matrix, so any write to dest shows against the copy
        // taken before the call.
        memset(&dest, 0x5A, sizeof(dest));
        Matrix before = dest;
        MatrixInverse(&dest, (Matrix *)singular);
        EXPECT_TRUE(Same(dest, before));
    }

    // Nearly singular: entries beyond 32 bits are held at the ends, never undefined.
    Matrix sliver = Make({ { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 1, 0x7FFFFFFF }, { 0, 0, 0, 1 } });
    // An entry of 1 is 1/256, whose reciprocal 256 is 0x10000 in 8.8 and still fits. The inverse
    // translation is the huge move negated and scaled up by both reciprocals, far below INT32_MIN,
    // so it is held there.
    MatrixInverse(&dest, &sliver);
    EXPECT_EQ(dest.values[0][0], 0x10000);
    EXPECT_EQ(dest.values[2][3], INT32_MIN);
}
