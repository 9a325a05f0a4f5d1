#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "framework/core/stdext/Hash.h"

// A 3 x 3 float matrix (transforms, projections, texture matrices) stored as
// three rows of three, with a hash of its nine values kept beside them so
// that draw states compare by one word. The values change only as a whole,
// and the hash with them; matrices with equal hashes are equal.
class Matrix3
{
public:
    constexpr Matrix3() : Matrix3(1, 0, 0, 0, 1, 0, 0, 0, 1) {}
    // The nine values row by row.
    constexpr Matrix3(float m11, float m12, float m13, float m21, float m22, float m23, float m31, float m32, float m33)
    {
        assign(m11, m12, m13, m21, m22, m23, m31, m32, m33);
    }

    constexpr void assign(float m11, float m12, float m13, float m21, float m22, float m23, float m31, float m32,
                          float m33)
    {
        m_values = {m11, m12, m13, m21, m22, m23, m31, m32, m33};
        updateHash();
    }

    // 1-based, as the matrix is written: (1, 1) is the top-left value.
    constexpr float operator()(int row, int column) const { return m_values[index(row, column)]; }

    constexpr Matrix3 transposed() const
    {
        const auto& v = m_values;
        return {v[0], v[3], v[6], v[1], v[4], v[7], v[2], v[5], v[8]};
    }

    // (A * B)(i, j) = sum over k of A(i, k) * B(k, j).
    constexpr Matrix3 operator*(const Matrix3& other) const
    {
        std::array<float, 9> product{};
        for (int row = 1; row <= 3; ++row)
            for (int column = 1; column <= 3; ++column)
                for (int k = 1; k <= 3; ++k)
                    product[index(row, column)] += (*this)(row, k) * other(k, column);
        const auto& p = product;
        return {p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]};
    }

    constexpr bool operator==(const Matrix3& other) const { return m_hash == other.m_hash; }
    constexpr bool operator!=(const Matrix3& other) const { return m_hash != other.m_hash; }

    constexpr uint64_t hash() const { return m_hash; }
    // The nine values row by row (uploaded untransposed, each row becomes a
    // column of the shader's matrix).
    constexpr const float* data() const { return m_values.data(); }

private:
    static constexpr std::size_t index(int row, int column) { return static_cast<std::size_t>((row - 1) * 3 + (column - 1)); }

    constexpr void updateHash()
    {
        m_hash = 0;
        for (const float value : m_values)
            stdext::hashCombine(m_hash, value);
    }

    std::array<float, 9> m_values{};
    uint64_t m_hash = 0;
};
