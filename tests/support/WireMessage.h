#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// Writes protocol-buffer messages byte by byte from the binary wire format's
// description (base-128 varints, keys of field number and wire type,
// length-delimited and fixed 32-bit fields), so that test files do not come
// from the generated serializer they are meant to check. It also records where
// each field ends, for tests that cut a file at every byte.
class WireMessage
{
public:
    enum WireType : uint32_t {
        Varint = 0,
        Fixed64 = 1,
        LengthDelimited = 2,
        StartGroup = 3,
        EndGroup = 4,
        Fixed32 = 5
    };

    static std::string varintBytes(uint64_t value)
    {
        std::string out;
        while (value >= 0x80) {
            out.push_back(static_cast<char>((value & 0x7F) | 0x80));
            value >>= 7;
        }
        out.push_back(static_cast<char>(value));
        return out;
    }

    WireMessage& key(uint32_t field, WireType type)
    {
        m_bytes += varintBytes(static_cast<uint64_t>(field) << 3 | type);
        return *this;
    }

    // uint32, bool and enum values.
    WireMessage& varint(uint32_t field, uint64_t value)
    {
        key(field, Varint);
        m_bytes += varintBytes(value);
        return endField();
    }

    // int32 and enum values are sign-extended to 64 bits: a negative one takes ten bytes.
    WireMessage& int32(uint32_t field, int32_t value)
    {
        return varint(field, static_cast<uint64_t>(static_cast<int64_t>(value)));
    }

    WireMessage& fixed32(uint32_t field, uint32_t value)
    {
        key(field, Fixed32);
        for (int shift = 0; shift < 32; shift += 8)
            m_bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
        return endField();
    }

    WireMessage& float32(uint32_t field, float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return fixed32(field, bits);
    }

    WireMessage& bytes(uint32_t field, std::string_view value)
    {
        key(field, LengthDelimited);
        m_bytes += varintBytes(value.size());
        m_bytes += value;
        return endField();
    }

    WireMessage& message(uint32_t field, const WireMessage& value) { return bytes(field, value.str()); }

    // One length-delimited block holding the values' varints back to back.
    WireMessage& packed(uint32_t field, const std::vector<uint64_t>& values)
    {
        std::string block;
        for (uint64_t value : values)
            block += varintBytes(value);
        return bytes(field, block);
    }

    // One key per element.
    WireMessage& unpacked(uint32_t field, const std::vector<uint64_t>& values)
    {
        for (uint64_t value : values)
            varint(field, value);
        return *this;
    }

    // Bytes as they are, for malformed input.
    WireMessage& raw(std::string_view value)
    {
        m_bytes += value;
        return *this;
    }

    const std::string& str() const { return m_bytes; }
    size_t size() const { return m_bytes.size(); }
    // The offsets at which a top-level field written by the typed writers ends.
    const std::vector<size_t>& fieldEnds() const { return m_fieldEnds; }

private:
    WireMessage& endField()
    {
        m_fieldEnds.push_back(m_bytes.size());
        return *this;
    }

    std::string m_bytes;
    std::vector<size_t> m_fieldEnds;
};
