/*
 * Checks a 3x3 float matrix through its public calls, with expected values written out by hand.
 * Element reads go through one-based (row, column) calls, while data() is zero-based, so both
 * numberings meet here. The hash test rebuilds the expected value from the stdext hash functions,
 * tying the matrix hash to them.
 */
#include "framework/core/Matrix3.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "framework/core/stdext/Hash.h"

namespace {

void expectValues(const Matrix3& m, const float (&rows)[3][3])
{
    for (int row = 1; row <= 3; ++row)
        for (int column = 1; column <= 3; ++column)
            EXPECT_FLOAT_EQ(m(row, column), rows[row - 1][column - 1]) << "(" << row << ", " << column << ")";
}

}

TEST(Matrix3, DefaultIsIdentityAndValuesAreAddressedByRowThenColumn)
{
    expectValues(Matrix3(), {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    const Matrix3 m(1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_EQ(m(1, 3), 3);
    EXPECT_EQ(m(3, 1), 7);
    EXPECT_EQ(m.data()[1], 2); // stored row by row
    expectValues(m.transposed(), {{1, 4, 7}, {2, 5, 8}, {3, 6, 9}});
}

TEST(Matrix3, ProductSumsRowTimesColumn)
{
    const Matrix3 a(1, 2, 3, 4, 5, 6, 7, 8, 9);
    const Matrix3 b(9, 8, 7, 6, 5, 4, 3, 2, 1);
    // Top left is row 1 of a times column 1 of b: 1*9 + 2*6 + 3*3 = 30.
    expectValues(a * b, {{30, 24, 18}, {84, 69, 54}, {138, 114, 90}});
    expectValues(b * a, {{90, 114, 138}, {54, 69, 84}, {18, 24, 30}}); // not commutative
    EXPECT_EQ(a * Matrix3(), a);
    EXPECT_EQ(Matrix3() * a, a);
}

TEST(Matrix3, HashFoldsTheNineValuesInRowOrderAndFollowsEveryChange)
{
    const Matrix3 m(1, 2, 3, 4, 5, 6, 7, 8, 9);
    uint64_t expected = 0;
    for (const float value : {1.f, 2.f, 3.f, 4.f, 5.f, 6.f, 7.f, 8.f, 9.f})
        stdext::hash_combine(expected, stdext::hashScalar(value));
    EXPECT_EQ(m.hash(), expected);

    EXPECT_NE(m, m.transposed()); // the order of the values counts
    Matrix3 changed = m;
    changed.assign(1, 0, 0, 0, 1, 0, 0, 0, 1);
    EXPECT_EQ(changed, Matrix3());
    EXPECT_EQ(changed.hash(), Matrix3().hash());
    // The two zeros differ in their sign bit, yet matching hashes are required because -0.f ==
    // 0.f.
    EXPECT_EQ(Matrix3(-0.f, 0, 0, 0, 1, 0, 0, 0, 1).hash(), Matrix3(0, 0, 0, 0, 1, 0, 0, 0, 1).hash());
}
