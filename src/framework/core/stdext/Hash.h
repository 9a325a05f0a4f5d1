#pragma once

#include <bit>
#include <concepts>
#include <cstdint>
#include <type_traits>

namespace stdext {

// The one combine rule of every change-detecting hash (draw states, frames,
// lights): the value's hash is folded into the seed as given.
constexpr void hash_combine(uint64_t& seed, uint64_t valueHash)
{
    seed ^= valueHash + uint64_t{0x9e3779b9} + (seed << 6) + (seed >> 2);
}

// The 64-bit FNV-1a hash of a scalar's little-endian bytes. -0.0 hashes like
// 0.0, so that equal numbers hash alike.
template<typename T>
    requires std::is_arithmetic_v<T>
constexpr uint64_t hashScalar(T value)
{
    using Bits = std::conditional_t<sizeof(T) == 1, uint8_t,
                                    std::conditional_t<sizeof(T) == 2, uint16_t,
                                                       std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
    static_assert(sizeof(Bits) == sizeof(T));
    if constexpr (std::is_floating_point_v<T>) {
        if (value == T(0))
            value = T(0);
    }
    const Bits bits = std::bit_cast<Bits>(value);
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned i = 0; i < sizeof(T); ++i) {
        hash ^= static_cast<uint8_t>(bits >> (8 * i));
        hash *= 0x100000001b3ull;
    }
    return hash;
}

template<typename T>
concept SelfHashing = requires(const T& value) {
    { value.hash() } -> std::convertible_to<uint64_t>;
};

// Folds a value into the seed through its own hash: scalars by hashScalar,
// records (points, rectangles) by their hash() member.
template<typename T>
    requires std::is_arithmetic_v<T> || SelfHashing<T>
constexpr void hashCombine(uint64_t& seed, const T& value)
{
    if constexpr (std::is_arithmetic_v<T>)
        hash_combine(seed, hashScalar(value));
    else
        hash_combine(seed, static_cast<uint64_t>(value.hash()));
}

}
