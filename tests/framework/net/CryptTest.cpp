/*
 * Checks checksums, UUIDs, Base64, the machine-bound text codec and raw RSA against published
 * values or results worked out independently. Digest and Base64 tables feed parameterized tests,
 * so a new row is picked up by the tests of its suite. The codec and RSA fixtures each hold a
 * fresh Crypt per test, because machine UUID, name lookup and RSA key are state kept in the
 * object, and the order of calls on it matters. Codec tests take the key apart with expectedKey,
 * while RSA tests compare with the test key's own modular power.
 */
#include "framework/net/Crypt.h"

#include "framework/core/stdext/Exception.h"
#include "framework/platform/Platform.h"
#include "framework/resources/ResourceManager.h"
#include "support/LogCapture.h"
#include "support/TestRsaKey.h"

#include <array>
#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

using namespace std::string_literals;

namespace {

struct DigestCase
{
    // May hold zero bytes, so such rows need the s suffix: a plain literal would be cut at its
    // first zero.
    std::string data;
    // Hexadecimal without padding: the checksum 06b9df6f of "c" is written as seven digits, and a
    // checksum of zero as a single 0.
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
    // The digits stay as they are, and the upper-case form drops leading zeros just as the
    // lower-case one does.
    EXPECT_EQ(g_crypt.crc32("abc", true), "352441C2");
    EXPECT_EQ(g_crypt.crc32("c", true), "6B9DF6F");
    EXPECT_EQ(g_crypt.crc32("", true), "0");
}

// ---------------------------------------------------------------------------
// UUIDs

TEST(Uuid, NameBasedFollowsTheVersionFiveRules)
{
    // The DNS namespace UUID of the standard; its 16 bytes are hashed ahead of the name.
    const auto dns = Uuid::fromString("6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    ASSERT_TRUE(dns);
    const Uuid uuid = Uuid::nameBased(*dns, "www.example.com");
    EXPECT_EQ(uuid.toString(), "2ed6657d-e927-568b-95e1-2665a8aea6a2");
    EXPECT_EQ(uuid.version(), 5);
}

TEST(Uuid, RandomOnesCarryVersionFourAndTheVariantBits)
{
    const Uuid first = Uuid::random();
    const Uuid second = Uuid::random();
    // With 122 random bits in each UUID, two equal ones mean a broken generator rather than bad
    // luck.
    EXPECT_NE(first, second);
    for (const Uuid& uuid : {first, second}) {
        EXPECT_EQ(uuid.version(), 4);
        // The variant is the top two bits of byte 8, which must be binary 10. The mask 0xC0 keeps
        // those two, so 0x80 to 0xBF pass.
        EXPECT_EQ(uuid.bytes()[8] & 0xC0, 0x80) << uuid.toString();
    }
}

TEST(Uuid, GeneratedTextIsThirtySixLowerCaseCharacters)
{
    const std::string text = g_crypt.genUUID();
    ASSERT_EQ(text.size(), 36u);
    for (size_t i = 0; i < text.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(text[i], '-') << text;
        else
            EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(text[i])) && !std::isupper(text[i])) << text;
    }
    // Position 14 is the first digit of the third group (8 digits, hyphen, 4 digits, hyphen),
    // where the version stands.
    EXPECT_EQ(text[14], '4') << text;
    EXPECT_EQ(Uuid::fromString(text)->toString(), text);
}

TEST(Uuid, ParsesEitherCase)
{
    const auto lower = Uuid::fromString("2ed6657d-e927-568b-95e1-2665a8aea6a2");
    const auto upper = Uuid::fromString("2ED6657D-E927-568B-95E1-2665A8AEA6A2");
    ASSERT_TRUE(lower && upper);
    EXPECT_EQ(*lower, *upper);
    // Case is not remembered: the parsed value is just bytes, and printing them gives lower case.
    EXPECT_EQ(upper->toString(), "2ed6657d-e927-568b-95e1-2665a8aea6a2");
}

TEST(Uuid, RefusesEverythingButTheHyphenatedForm)
{
    // Several entries are exactly 36 characters long, so a length check cannot refuse them. The
    // one in braces gives up two digits to make room for them.
    for (const std::string_view text : {
             "",
             "2ed6657d-e927-568b-95e1-2665a8aea6a",   // 35 characters
             "2ed6657d-e927-568b-95e1-2665a8aea6a20", // 37
             "2ed6657de927-568b-95e1-2665a8aea6a2-",  // hyphen moved
             "2ed6657d-e927-568b-95e1-2665a8aea6g2",  // not hexadecimal
             "2ed6657d+e927-568b-95e1-2665a8aea6a2",
             "{2ed6657d-e927-568b-95e1-2665a8aea6}",
             "2ed6657d-e927-568b-95e1-2665a8aea\0a2",
         })
        EXPECT_FALSE(Uuid::fromString(text)) << text;
}

TEST(Uuid, HashXorsTheTwoHalvesReadBigEndian)
{
    const auto uuid = Uuid::fromString("00010203-0405-0607-0809-0a0b0c0d0e0f");
    ASSERT_TRUE(uuid);
    // Bytes 0 to 7 form the first number and bytes 8 to 15 the second, the lowest index being the
    // most significant.
    EXPECT_EQ(uuid->hash(), 0x0001020304050607ull ^ 0x08090a0b0c0d0e0full);
    EXPECT_EQ(Uuid().hash(), 0u);
}

// ---------------------------------------------------------------------------
// Base64

struct Base64Case
{
    // Raw bytes, not text: rows hold zero bytes and bytes above 0x7F.
    std::string bytes;
    std::string text;
};

// RFC 4648's vectors, and both letters that differ from the URL alphabet.
const Base64Case Base64Cases[] = {
    {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "+/8="},
    {"\0\0\0"s, "AAAA"},
};

class CryptBase64 : public testing::TestWithParam<Base64Case>
{
};

TEST_P(CryptBase64, EncodesAndDecodesTheStandardForm)
{
    // For the bytes fb ff the bits split into 62, 63 and 60, the last one filled up with two zero
    // bits, which gives "+/8" and one padding sign.
    EXPECT_EQ(Crypt::base64Encode(GetParam().bytes), GetParam().text);
    EXPECT_EQ(Crypt::base64Decode(GetParam().text), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Rfc4648, CryptBase64, testing::ValuesIn(Base64Cases));

TEST(Crypt, Base64DecodeRefusesAnyOtherForm)
{
    // A refusal is reported as an empty string, which is also the result for empty input, so a
    // caller that must tell them apart has to check the input itself.
    for (const std::string_view text : {
             "Zg=",       // not a multiple of 4
             "Zm9vY",     // neither
             "Zg=a",      // padding inside
             "=Zg=",
             "Z===",      // more padding than a quantum can have
             "Zm9v====",
             "Zg==Zg==",  // padding before the end
             "Zm9v\n",
             " Zm9",
             "Zm 9",
             "Zm-_",      // the URL alphabet
             "Zm9\x80",
         })
        EXPECT_EQ(Crypt::base64Decode(text), "") << text;
}

TEST(Crypt, Base64RoundTripsLongBinaryData)
{
    std::string bytes(100001, '\0');
    // 131 is odd, so each run of 256 positions goes through all 256 byte values.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 131 + 7) % 256);
    const std::string text = Crypt::base64Encode(bytes);
    // Three bytes become four characters, rounded up: 100001 bytes leave a remainder of two, so
    // there are 33334 groups and 133336 characters, the last one padding.
    EXPECT_EQ(text.size(), (bytes.size() + 2) / 3 * 4);
    EXPECT_EQ(Crypt::base64Decode(text), bytes);
}

// ---------------------------------------------------------------------------
// The machine-bound codec

// The codec key as its format describes it, computed here without the crypt:
// the version 5 UUID (SHA-1) of the name text in the namespace, its two halves
// xor-ed, the 64-bit result's bytes in little-endian order.
std::array<uint8_t, 8> expectedKey(const Uuid& nameSpace, const std::string& name)
{
    // The namespace goes in as its 16 raw bytes, not as its 36-character text.
    std::string input(reinterpret_cast<const char*>(nameSpace.bytes().data()), 16);
    input += name;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha1(), nullptr);
    // Version and variant replace digest bits before the halves are combined, since they are part
    // of the UUID and so affect the key. SHA-1 gives 20 bytes, of which the first 16 are used.
    digest[6] = static_cast<unsigned char>((digest[6] & 0x0F) | 0x50);
    digest[8] = static_cast<unsigned char>((digest[8] & 0x3F) | 0x80);
    uint64_t hash = 0;
    // Byte 0 lands in the top eight bits, with a shift of 56, so the operand must be widened to 64
    // bits before shifting.
    for (int i = 0; i < 8; ++i)
        hash ^= (static_cast<uint64_t>(digest[i]) ^ digest[8 + i]) << (8 * (7 - i));
    std::array<uint8_t, 8> key;
    // Lowest byte first, so key[0] comes from digest bytes 7 and 15, and key[7] from bytes 0 and
    // 8.
    for (int i = 0; i < 8; ++i)
        key[i] = static_cast<uint8_t>(hash >> (8 * i));
    return key;
}

// Gives each test a codec with a known application name. The other name parts come from the
// platform and the resource manager, so expected keys are computed at run time rather than written
// down.
class CryptCodec : public testing::Test
{
protected:
    void SetUp() override { useCompactName("talvuren"); }

    void useCompactName(std::string name)
    {
        // The lambda keeps its own copy of the name, as the lookup is called long after this
        // function has returned. Setting a new lookup changes the keys derived afterwards.
        crypt.setCompactNameLookup([name] { return name; });
    }

    std::string nameText(const std::string& compactName)
    {
        // The order of the parts and the lack of separators belong to the format: any change gives
        // another key, and text stored earlier no longer decrypts.
        return compactName + g_platform.getCPUName() + g_platform.getOSName() + g_resources.getUserDir();
    }

    // The machine UUID, read back through the fixed mode.
    Uuid machineUuid()
    {
        // Asking for the machine UUID creates one if there is none yet, so this call also changes
        // the key that later encrypt calls use.
        return *Uuid::fromString(crypt.decodeMachineBound(crypt.getMachineUUID(), false));
    }

    Crypt crypt;
};

TEST_F(CryptCodec, EncryptedTextHasTheStoredFormat)
{
    // Before any machine UUID is made the nil UUID stands in.
    for (const bool withMachineUuid : {false, true}) {
        // The pass with false must come first: it does not call machineUuid(), so the nil UUID is
        // still in force. Once a UUID is made, this object has no nil case left to test.
        const Uuid uuid = withMachineUuid ? machineUuid() : Uuid();
        std::string bytes = Crypt::base64Decode(crypt.encrypt("secret text"));
        // Four checksum bytes and the eleven characters of the text.
        ASSERT_EQ(bytes.size(), 4 + 11u);
        const auto key = expectedKey(uuid, nameText("talvuren"));
        // The key runs on across the checksum, so the first text byte meets key[4] and the fifth
        // meets key[0] again.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(bytes[i] ^ key[i % 8]);
        // Adler-32 starts from the value zlib returns for a null buffer, which is 1, not 0. It is
        // taken over the plain text, before the xor.
        const auto checksum = static_cast<uint32_t>(
            adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>("secret text"), 11));
        // The checksum is stored lowest byte first.
        EXPECT_EQ(bytes.substr(0, 4), std::string({static_cast<char>(checksum), static_cast<char>(checksum >> 8),
                                                   static_cast<char>(checksum >> 16),
                                                   static_cast<char>(checksum >> 24)}));
        EXPECT_EQ(bytes.substr(4), "secret text");
    }
}

TEST_F(CryptCodec, KeyFollowsTheMachineUuidAndTheNames)
{
    const Uuid uuid = machineUuid();
    EXPECT_EQ(crypt.getCryptKey(true), expectedKey(uuid, nameText("talvuren")));
    useCompactName("other");
    EXPECT_EQ(crypt.getCryptKey(true), expectedKey(uuid, nameText("other")));
    // The flag picks machine-bound or fixed mode, and the two must not share a key.
    EXPECT_NE(crypt.getCryptKey(false), crypt.getCryptKey(true));
}

TEST_F(CryptCodec, DecryptGivesBackWhatEncryptMade)
{
    // 5000 characters make the eight-byte key repeat hundreds of times; the zero and 0xFF bytes
    // show that the text is treated as binary.
    for (const std::string& text : {""s, "a"s, "password with \0 and \xff bytes"s, std::string(5000, 'x')})
        EXPECT_EQ(crypt.decrypt(crypt.encrypt(text)), text);
}

TEST_F(CryptCodec, AnotherMachineUuidOrApplicationCannotDecrypt)
{
    // Fetched before encrypting, so that the text is bound to a made UUID that can be put back
    // later, not to the nil one.
    const std::string machine = crypt.getMachineUUID();
    const std::string stored = crypt.encrypt("secret");
    Crypt other;
    other.setCompactNameLookup([] { return "talvuren"s; });
    // Accepted because both objects have the same names, and the stored form of a machine UUID is
    // encoded in fixed mode.
    ASSERT_TRUE(crypt.setMachineUUID(other.getMachineUUID()));
    EXPECT_EQ(crypt.decrypt(stored), "");

    ASSERT_TRUE(crypt.setMachineUUID(machine));
    // The failed decrypt changed nothing: with the old UUID back, the same text reads again.
    EXPECT_EQ(crypt.decrypt(stored), "secret");
    useCompactName("another");
    EXPECT_EQ(crypt.decrypt(stored), "");
}

TEST_F(CryptCodec, DecryptOfWhatItCannotDecodeIsEmpty)
{
    std::string altered = Crypt::base64Decode(crypt.encrypt("secret"));
    // One flipped bit in the last text byte no longer fits the checksum.
    altered.back() = static_cast<char>(altered.back() ^ 1);
    // "Zm9v" and "Zg==" are valid Base64 but decode to three bytes and one, too few for the
    // four-byte checksum.
    for (const std::string& text : {""s, "not base64!"s, "Zm9v"s, "Zg=="s, Crypt::base64Encode(altered)})
        EXPECT_EQ(crypt.decrypt(text), "") << text;
}

TEST_F(CryptCodec, MachineUuidIsMadeOnceAndKept)
{
    const std::string first = crypt.getMachineUUID();
    EXPECT_EQ(crypt.getMachineUUID(), first);
    EXPECT_EQ(machineUuid().version(), 4);

    Crypt restarted;
    restarted.setCompactNameLookup([] { return "talvuren"s; });
    // Stands for a program start that loads the stored UUID text into a new object.
    EXPECT_TRUE(restarted.setMachineUUID(first));
    EXPECT_EQ(restarted.getMachineUUID(), first);
}

TEST_F(CryptCodec, SetMachineUuidRefusesTextsThatGiveNoUuid)
{
    const std::string before = crypt.getMachineUUID();
    EXPECT_FALSE(crypt.setMachineUUID(""));
    EXPECT_FALSE(crypt.setMachineUUID("garbage"));
    // Decodes correctly, but the nine characters inside are no UUID text, which is an ordinary
    // refusal.
    EXPECT_FALSE(crypt.setMachineUUID(crypt.encodeMachineBound("too short", false)));
    // Made in machine-bound mode, not the fixed one.
    EXPECT_FALSE(crypt.setMachineUUID(crypt.encrypt("2ed6657d-e927-568b-95e1-2665a8aea6a2")));
    Crypt elsewhere;
    elsewhere.setCompactNameLookup([] { return "elsewhere"s; });
    // Fixed mode leaves out the machine UUID but not the application name, so another
    // application's stored text does not decode.
    EXPECT_FALSE(crypt.setMachineUUID(elsewhere.getMachineUUID()));
    EXPECT_EQ(crypt.getMachineUUID(), before);

    // This one decodes and has the 36 characters of a UUID, but ends in a digit that is not
    // hexadecimal. That case throws instead of returning false, so callers have to expect both.
    const std::string notUuid = crypt.encodeMachineBound("2ed6657d-e927-568b-95e1-2665a8aea6ax", false);
    EXPECT_THROW(crypt.setMachineUUID(notUuid), stdext::exception);
    // The exception, like the refusals above, must leave the current UUID in place.
    EXPECT_EQ(crypt.getMachineUUID(), before);
}

TEST(Crypt, XorCryptCyclesTheKeyAndIgnoresAnEmptyOne)
{
    std::array<uint8_t, 5> buffer{1, 2, 3, 4, 5};
    const std::array<uint8_t, 2> key{0xF0, 0x0F};
    Crypt::xorCrypt(buffer, key);
    // The two key bytes alternate: 1 xor F0 is F1, 2 xor 0F is 0D, and the fifth byte meets F0
    // again.
    EXPECT_EQ(buffer, (std::array<uint8_t, 5>{0xF1, 0x0D, 0xF3, 0x0B, 0xF5}));
    // An empty key has no byte to cycle through, so the buffer must stay unchanged.
    Crypt::xorCrypt(buffer, {});
    EXPECT_EQ(buffer, (std::array<uint8_t, 5>{0xF1, 0x0D, 0xF3, 0x0B, 0xF5}));
}

// ---------------------------------------------------------------------------
// RSA

class CryptRsa : public testing::Test
{
protected:

    void setWholeKey()
    {
        // The public key goes first, because the private one is refused without it.
        crypt.rsaSetPublicKey(key->n, key->e);
        crypt.rsaSetPrivateKey(key->p, key->q, key->d);
    }

    // A block below the modulus: its first byte is 0.
    std::vector<uint8_t> block() const
    {
        // The block is read as one big-endian number, so a zero first byte keeps it below a
        // modulus that fills key->size bytes.
        std::vector<uint8_t> bytes(key->size);
        for (size_t i = 1; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(i * 7 + 3);
        return bytes;
    }

    const TestRsaKey* key = &sharedTestRsaKey();
    Crypt crypt;
    // Captures from the start of each test, so a count covers every matching message logged in it.
    LogCapture log;
};

TEST_F(CryptRsa, WithoutAKeySizeIsZeroAndEveryOperationFails)
{
    EXPECT_EQ(crypt.rsaGetSize(), 0);
    uint8_t byte = 0;
    // Length 0 equals the reported size of 0, so comparing sizes is not enough: the missing key
    // itself must cause the failure.
    EXPECT_FALSE(crypt.encryptWithPublicKey(&byte, 0));
    EXPECT_FALSE(crypt.decryptWithPrivateKey(&byte, 0));
    EXPECT_FALSE(crypt.encryptWithPublicKey(&byte, 1));
}

TEST_F(CryptRsa, RawEncryptionIsTheTextbookPowerAndDecryptionUndoesIt)
{
    setWholeKey();
    ASSERT_EQ(crypt.rsaGetSize(), static_cast<int>(key->size));
    const std::vector<uint8_t> plain = block();
    std::vector<uint8_t> buffer = plain;
    ASSERT_TRUE(crypt.encryptWithPublicKey(buffer.data(), buffer.size()));
    // No padding is added, so the result depends on block and key alone and can be compared byte
    // for byte.
    EXPECT_EQ(buffer, key->power(plain, key->e));
    ASSERT_TRUE(crypt.decryptWithPrivateKey(buffer.data(), buffer.size()));
    EXPECT_EQ(buffer, plain);
}

TEST_F(CryptRsa, ABlockOfAnotherSizeFailsAndStaysAsItWas)
{
    setWholeKey();
    for (const size_t length : {key->size - 1, key->size + 1}) {
        // One byte longer than the key, so that both lengths tried stay inside the buffer.
        std::vector<uint8_t> buffer(key->size + 1, 0x11);
        // Keeps the number small, so that the length is what gets refused.
        buffer[0] = 0;
        const std::vector<uint8_t> before = buffer;
        EXPECT_FALSE(crypt.encryptWithPublicKey(buffer.data(), length));
        EXPECT_FALSE(crypt.decryptWithPrivateKey(buffer.data(), length));
        EXPECT_EQ(buffer, before);
    }
}

TEST_F(CryptRsa, ANumberAboveTheModulusFailsAndStaysAsItWas)
{
    setWholeKey();
    // The largest number this many bytes can hold, so it lies above the modulus.
    std::vector<uint8_t> buffer(key->size, 0xFF);
    EXPECT_FALSE(crypt.encryptWithPublicKey(buffer.data(), buffer.size()));
    EXPECT_EQ(buffer, std::vector<uint8_t>(key->size, 0xFF));
}

TEST_F(CryptRsa, APublicKeyAloneCannotDecrypt)
{
    crypt.rsaSetPublicKey(key->n, key->e);
    std::vector<uint8_t> buffer = block();
    EXPECT_TRUE(crypt.encryptWithPublicKey(buffer.data(), buffer.size()));
    const std::vector<uint8_t> encrypted = buffer;
    EXPECT_FALSE(crypt.decryptWithPrivateKey(buffer.data(), buffer.size()));
    // The operation works in place, so a failed decrypt must leave the encrypted bytes intact for
    // the caller.
    EXPECT_EQ(buffer, encrypted);
}

TEST_F(CryptRsa, ThePrivateKeyNeedsThePublicKeyFirst)
{
    crypt.rsaSetPrivateKey(key->p, key->q, key->d);
    // The size comes from the public modulus, so it stays 0 after the refused call.
    EXPECT_EQ(crypt.rsaGetSize(), 0);
    EXPECT_EQ(log.count(Fw::LogError, "public key must be set first"), 1);
}

TEST_F(CryptRsa, TheLatestPublicKeyCountsAndKeepsThePrivateExponent)
{
    const TestRsaKey small = TestRsaKey::generate(512);
    crypt.rsaSetPublicKey(small.n, small.e);
    // 512 bits are 64 bytes.
    EXPECT_EQ(crypt.rsaGetSize(), 64);
    setWholeKey();
    // Setting the same public key again must not discard the private exponent, or the decryption
    // below would fail.
    crypt.rsaSetPublicKey(key->n, key->e);
    std::vector<uint8_t> buffer = block();
    ASSERT_TRUE(crypt.encryptWithPublicKey(buffer.data(), buffer.size()));
    ASSERT_TRUE(crypt.decryptWithPrivateKey(buffer.data(), buffer.size()));
    EXPECT_EQ(buffer, block());
}

TEST_F(CryptRsa, KeyNumbersThatAreNotWhollyDecimalAreRefused)
{
    // A whole key is in place first, so each refusal below can be seen to leave it untouched.
    setWholeKey();
    for (const auto& [n, e] : std::vector<std::pair<std::string, std::string>>{
             {"", key->e}, {key->n + "x", key->e}, {key->n, " 65537"}, {"-" + key->n, key->e}, {"0x10001", key->e}}) {
        crypt.rsaSetPublicKey(n, e);
        EXPECT_EQ(crypt.rsaGetSize(), static_cast<int>(key->size)) << n << " " << e;
    }
    // Refused for the trailing dot. The earlier private key stays, which the round trip below
    // proves.
    crypt.rsaSetPrivateKey(key->p, key->q, key->d + ".");
    std::vector<uint8_t> buffer = block();
    ASSERT_TRUE(crypt.encryptWithPublicKey(buffer.data(), buffer.size()));
    ASSERT_TRUE(crypt.decryptWithPrivateKey(buffer.data(), buffer.size()));
    EXPECT_EQ(buffer, block());
    // Five refused public keys and one refused private key, one message each.
    EXPECT_EQ(log.count(Fw::LogError, "must be decimal texts"), 6);
}

}
