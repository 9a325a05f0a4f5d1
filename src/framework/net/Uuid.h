#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A 16-byte UUID in its network byte order, as its text reads from left to
// right. Only what the crypt helpers need: random (version 4) and name-based
// (version 5) identifiers, the 36-character text both ways, and the 64-bit
// hash that the machine-bound codec key is taken from.
class Uuid
{
public:
    using Bytes = std::array<uint8_t, 16>;

    constexpr Uuid() = default;
    constexpr explicit Uuid(const Bytes& bytes) : m_bytes(bytes) {}

    // Version 4 from the operating system's random source; throws
    // stdext::exception when that source fails, never falling back to a
    // predictable generator.
    static Uuid random();
    // Version 5: SHA-1 over the namespace's 16 bytes followed by the name.
    static Uuid nameBased(const Uuid& nameSpace, std::string_view name);
    // Five groups of 8, 4, 4, 4 and 12 hexadecimal digits joined by hyphens,
    // digits in either case; anything else is no UUID.
    static std::optional<Uuid> fromString(std::string_view text);

    // 36 lower-case characters.
    std::string toString() const;
    // The first 8 bytes read as a big-endian number xor the last 8 bytes read
    // the same way.
    uint64_t hash() const;

    bool isNil() const { return m_bytes == Bytes{}; }
    int version() const { return m_bytes[6] >> 4; }
    const Bytes& bytes() const { return m_bytes; }

    bool operator==(const Uuid&) const = default;

private:
    Bytes m_bytes{};
};
