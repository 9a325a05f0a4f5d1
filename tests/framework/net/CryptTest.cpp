#include "framework/net/Crypt.h"

#include <string>

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace {

struct DigestCase
{
    std::string data;
    std::string crc32;
    std::string sha256;
};

// Reference values of the CRC-32 check string and the SHA-256 test vectors,
// plus inputs that catch a cut at a zero byte, a leading zero written out and
// a digest step that silently drops the tail.
const DigestCase DigestCases[] = {
    {"", "0", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "352441c2", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"c", "6b9df6f", "2e7d2c03a9507ae265ecf5b5356885a53393a2029d241394997265a1a25aefc6"},
    {"123456789", "cbf43926", "15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225"},
    {"a\0b"s, "15e87871", "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138"},
    {"\0\0\0"s, "ff41d912", "709e80c88487a2411e1ee4dfb9f22a861492d20c4765150c0c794abd70f8147c"},
    {std::string(1000000, 'a'), "dc25bfbc", "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

class CryptDigest : public testing::TestWithParam<DigestCase>
{
};

TEST_P(CryptDigest, Crc32IsLowerCaseHexWithoutLeadingZeros)
{
    EXPECT_EQ(g_crypt.crc32(GetParam().data, false), GetParam().crc32);
}

TEST_P(CryptDigest, Sha256IsSixtyFourLowerCaseHexDigits)
{
    EXPECT_EQ(g_crypt.sha256(GetParam().data), GetParam().sha256);
}

INSTANTIATE_TEST_SUITE_P(KnownValues, CryptDigest, testing::ValuesIn(DigestCases));

TEST(Crypt, UpperCaseCrc32ChangesOnlyTheLetters)
{
    EXPECT_EQ(g_crypt.crc32("abc", true), "352441C2");
    EXPECT_EQ(g_crypt.crc32("c", true), "6B9DF6F");
    EXPECT_EQ(g_crypt.crc32("", true), "0");
}

}
