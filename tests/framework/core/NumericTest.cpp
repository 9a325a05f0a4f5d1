/*
 * Checks the stdext number helpers: random draws, Adler-32, IPv4 text and subnet listing, hash
 * folding and saturating casts. Expected results are mostly fixed constants, with zlib as a second
 * opinion for the checksum. The tests need no particular order, but the refused subnet masks are
 * observed through the shared g_logger history, which other code may already have filled.
 */
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "framework/core/Logger.h"
#include "framework/core/stdext/Checksum.h"
#include "framework/core/stdext/Hash.h"
#include "framework/core/stdext/Net.h"
#include "framework/core/stdext/Random.h"
#include "framework/core/stdext/Saturate.h"

namespace {

TEST(RandomTest, IntStaysWithinSwappedInclusiveBounds)
{
    // With 2000 draws over five values, missing one by chance is practically impossible, so a set
    // smaller than five means an end is excluded.
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int value = stdext::randomInt(5, 1);
        ASSERT_GE(value, 1);
        ASSERT_LE(value, 5);
        seen.insert(value);
    }
    EXPECT_EQ(seen.size(), 5u); // both ends are reachable
    EXPECT_EQ(stdext::randomInt(7, 7), 7);
    // This range holds 2^32 values, more than an int can count. Any int is a valid result, so the
    // call only has to return.
    const int extreme = stdext::randomInt(INT32_MIN, INT32_MAX);
    (void)extreme;
}

TEST(RandomTest, FloatStaysWithinSwappedHalfOpenBounds)
{
    for (int i = 0; i < 2000; ++i) {
        const float value = stdext::randomFloat(3.0f, -1.0f);
        ASSERT_GE(value, -1.0f);
        ASSERT_LT(value, 3.0f);
    }
    // Equal bounds leave a half-open range empty, so the bound itself is expected back.
    EXPECT_EQ(stdext::randomFloat(2.0f, 2.0f), 2.0f);
}

TEST(RandomTest, EachThreadHasItsOwnGenerator)
{
    const std::mt19937* mainGenerator = &stdext::randomGenerator();
    EXPECT_EQ(&stdext::randomGenerator(), mainGenerator);
    // The thread has ended when this pointer is compared, so it must not be dereferenced.
    const std::mt19937* otherGenerator = nullptr;
    std::thread([&otherGenerator] { otherGenerator = &stdext::randomGenerator(); }).join();
    EXPECT_NE(otherGenerator, mainGenerator);
}

TEST(ChecksumTest, Adler32MatchesZlib)
{
    // The step 131 is odd, so the low byte runs through all 256 values before repeating: 7, 138,
    // 13 and so on.
    std::string large(200000, '\0');
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    // Bytes of 0xff make the checksum's running sums grow fastest, which strains an implementation
    // that postpones its modulo.
    for (const std::string& bytes : {std::string(), std::string("a"), std::string("Wikipedia"),
                                     std::string(5552, '\xff'), std::string(5553, '\xff'), large}) {
        // The inner call with Z_NULL returns zlib's starting value, 1, which the outer call
        // continues from.
        const uLong expected = ::adler32(::adler32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()),
                                         static_cast<uInt>(bytes.size()));
        EXPECT_EQ(stdext::adler32(bytes), expected) << bytes.size() << " bytes";
        EXPECT_EQ(stdext::adler32(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), expected);
    }
    EXPECT_EQ(stdext::adler32(""), 1u);
    EXPECT_EQ(stdext::adler32("Wikipedia"), 0x11E60398u);
}

uint32_t ip(const char* text) { return stdext::stringToIp(text); }

TEST(NetTest, AddressTextRoundTrip)
{
    const uint32_t address = ip("10.0.0.1");
    EXPECT_EQ(stdext::ipToString(address), "10.0.0.1");
    // On a little-endian host this address is the number 0x0100000A. The memcpy check below states
    // the same rule without depending on host byte order.
    EXPECT_EQ(address & 0xFF, 10u); // first octet first in memory
    uint8_t bytes[4];
    std::memcpy(bytes, &address, 4);
    EXPECT_EQ((std::array<uint8_t, 4>{bytes[0], bytes[1], bytes[2], bytes[3]}), (std::array<uint8_t, 4>{10, 0, 0, 1}));
    EXPECT_EQ(stdext::ipToString(ip("255.255.255.255")), "255.255.255.255");
    EXPECT_EQ(stdext::ipToString(0), "0.0.0.0");
}

TEST(NetTest, NonAddressTextThrows)
{
    for (const std::string& text : {std::string(), std::string("1.2.3"), std::string("1.2.3.4.5"),
                                    std::string("256.0.0.1"), std::string("a.b.c.d"), std::string(" 1.2.3.4"),
                                    std::string("1.2.3.4 "), std::string("::1"), std::string("1.2.3.4\0junk", 12)})
        EXPECT_THROW(stdext::stringToIp(text), std::system_error) << testing::PrintToString(text);
}

std::vector<std::string> listAsText(const char* address, uint8_t maskBits)
{
    std::vector<std::string> texts;
    for (const uint32_t value : stdext::listSubnetAddresses(ip(address), maskBits))
        texts.push_back(stdext::ipToString(value));
    return texts;
}

TEST(NetTest, SmallSubnets)
{
    using Texts = std::vector<std::string>;
    // A /30 block holds .0 to .3. The .0 is skipped for its last octet, but .3 stays, although it
    // is the block's broadcast address, because only 0 and 255 are left out.
    EXPECT_EQ(listAsText("192.168.0.0", 30), (Texts{"192.168.0.1", "192.168.0.2", "192.168.0.3"}));
    // The start address is first cut down to its block, so .2 lists the same addresses as .0.
    EXPECT_EQ(listAsText("192.168.0.2", 30), (Texts{"192.168.0.1", "192.168.0.2", "192.168.0.3"}));
    EXPECT_EQ(listAsText("192.168.0.254", 31), (Texts{"192.168.0.254"})); // .255 skipped
    EXPECT_EQ(listAsText("192.168.0.0", 32), (Texts{"192.168.0.0"})); // the address alone, whatever its octets
    // Mask lengths above 32 behave like 32, and here too the 255 octet is kept.
    EXPECT_EQ(listAsText("10.1.2.255", 33), (Texts{"10.1.2.255"}));
    EXPECT_EQ(listAsText("10.1.2.3", 255), (Texts{"10.1.2.3"}));
}

TEST(NetTest, LargerSubnetSkipsEveryZeroAndBroadcastLookingOctet)
{
    const auto addresses = stdext::listSubnetAddresses(ip("172.16.200.9"), 16);
    // A /16 has 256 values of the third octet, each with 254 usable last octets, or 65024
    // addresses.
    ASSERT_EQ(addresses.size(), 256u * 254u);
    EXPECT_EQ(stdext::ipToString(addresses.front()), "172.16.0.1");
    EXPECT_EQ(stdext::ipToString(addresses[254]), "172.16.1.1");
    EXPECT_EQ(stdext::ipToString(addresses.back()), "172.16.255.254");
    for (const uint32_t address : addresses) {
        // The first octet sits in the lowest byte, which puts the last one in the top byte.
        const uint32_t lastOctet = address >> 24;
        ASSERT_NE(lastOctet, 0u);
        ASSERT_NE(lastOctet, 255u);
    }
}

TEST(NetTest, MasksCoveringMoreThan65536AddressesAreRefusedWithAnError)
{
    // 15 is the nearest refused length: it spans 2^17 = 131072 addresses, while 16 spans exactly
    // 65536 and is accepted above.
    for (const uint8_t maskBits : {uint8_t{0}, uint8_t{1}, uint8_t{8}, uint8_t{15}}) {
        const size_t linesBefore = g_logger.getHistory().size();
        EXPECT_TRUE(stdext::listSubnetAddresses(ip("10.0.0.0"), maskBits).empty()) << int(maskBits);
        const auto history = g_logger.getHistory();
        ASSERT_FALSE(history.empty());
        // A full history cannot grow when a line is added, so its size counts as proof only below
        // MaxHistory.
        EXPECT_TRUE(history.size() > linesBefore || history.size() == Logger::MaxHistory);
        EXPECT_EQ(history.back().level, Fw::LogError);
        EXPECT_NE(history.back().text.find("/" + std::to_string(maskBits)), std::string::npos) << history.back().text;
    }
}

TEST(HashTest, CombineFoldsTheValueHashAsGiven)
{
    struct Case
    {
        uint64_t seed;
        uint64_t valueHash;
        uint64_t result;
    };
    // The rows fit seed ^= hash + 0x9e3779b9 + (seed << 6) + (seed >> 2), wrapping at 64 bits. For
    // seed 1 and hash 2 the sum is 2 + 0x9e3779b9 + 64 = 0x9e3779fb, and XOR with 1 gives
    // 0x9e3779fa.
    for (const Case& c : {Case{0, 0, 0x9e3779b9}, Case{1, 2, 0x9e3779fa},
                          Case{0xffffffffffffffffull, 1, 0xbfffffff61c88686ull}}) {
        uint64_t seed = c.seed;
        stdext::hash_combine(seed, c.valueHash);
        EXPECT_EQ(seed, c.result) << std::hex << c.seed << " " << c.valueHash;
    }
}

TEST(HashTest, ScalarsHashAsFnv1aOfTheirLittleEndianBytes)
{
    EXPECT_EQ(stdext::hashScalar(uint8_t{0x61}), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(stdext::hashScalar(uint32_t{0x64636261}), 0xfc179f83ee0724ddull); // the bytes "abcd"
    // As two little-endian bytes, -2 is fe ff; widening it before hashing would change the result.
    EXPECT_EQ(stdext::hashScalar(int16_t{-2}), 0x0a9dc907b6fa303aull);
    EXPECT_EQ(stdext::hashScalar(0.0f), 0x4d25767f9dce13f5ull);
    EXPECT_EQ(stdext::hashScalar(1.0f), 0x4b72477f9c5c2f98ull);
    // This literal is a double, so eight bytes are hashed instead of four.
    EXPECT_EQ(stdext::hashScalar(0.5), 0xaae7e93229e886a8ull);
    // Equal numbers hash alike: -0.0 is 0.0.
    EXPECT_EQ(stdext::hashScalar(-0.0f), stdext::hashScalar(0.0f));
    EXPECT_EQ(stdext::hashScalar(-0.0), stdext::hashScalar(0.0));
}

// hashCombine takes the value and hashes it itself, whereas hash_combine expects a finished hash.
// Mixing them up would hash twice or not at all.
TEST(HashTest, HashCombineOfAScalarFoldsItsScalarHash)
{
    uint64_t viaScalar = 5;
    stdext::hashCombine(viaScalar, 0.75f);
    uint64_t viaRule = 5;
    stdext::hash_combine(viaRule, stdext::hashScalar(0.75f));
    EXPECT_EQ(viaScalar, viaRule);
}

TEST(SaturateTest, TruncatesTowardZeroAndHoldsAtTheRangeEnds)
{
    constexpr int Max = std::numeric_limits<int>::max();
    constexpr int Min = std::numeric_limits<int>::min();
    struct Case
    {
        float value;
        int result;
    };
    // Floats near 2^31 are 128 apart below it, so 2147483520 is the largest one that fits an int.
    // Max itself rounds up to 2147483648.0f, which must already saturate. NaN has no nearest end
    // and gives 0.
    for (const Case& c : {Case{1.9f, 1}, Case{-1.9f, -1}, Case{-0.5f, 0}, Case{2147483520.0f, 2147483520},
                          Case{2147483648.0f, Max}, Case{-2147483648.0f, Min}, Case{-3e9f, Min}, Case{1e30f, Max},
                          Case{std::numeric_limits<float>::infinity(), Max},
                          Case{-std::numeric_limits<float>::infinity(), Min},
                          Case{std::numeric_limits<float>::quiet_NaN(), 0}})
        EXPECT_EQ(stdext::saturatingTruncate<int>(c.value), c.result) << c.value;

    // 255.9 fits after truncation, while 256 is held at the end; likewise -0.9 truncates to 0 and
    // -1 is clamped to it.
    EXPECT_EQ(stdext::saturatingTruncate<uint8_t>(255.9f), 255);
    EXPECT_EQ(stdext::saturatingTruncate<uint8_t>(256.0f), 255);
    EXPECT_EQ(stdext::saturatingTruncate<uint8_t>(-0.9f), 0);
    EXPECT_EQ(stdext::saturatingTruncate<uint8_t>(-1.0f), 0);
    EXPECT_EQ(stdext::saturatingTruncate<int64_t>(1e19), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(stdext::saturatingTruncate<int64_t>(-9.3e18), std::numeric_limits<int64_t>::min());
}

}
