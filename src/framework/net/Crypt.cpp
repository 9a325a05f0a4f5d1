/*
 * Provides checksums, Base64, a keyed text codec and raw RSA on top of OpenSSL and the stdext
 * helpers. The codec puts a checksum before the text, XORs both with a key derived from machine
 * properties and a namespace UUID, and wraps the result in Base64; decoding runs the same steps
 * backwards. The machine UUID is itself stored through this codec in fixed mode, and then serves
 * as the namespace of the machine-bound mode. RSA numbers arrive as decimal texts, the public pair
 * before the private ones, and each accepted change rebuilds the OpenSSL key that encryption and
 * decryption share.
 */
#include "framework/net/Crypt.h"

#include "framework/core/Logger.h"
#include "framework/core/stdext/Checksum.h"
#include "framework/core/stdext/Exception.h"
#include "framework/platform/Platform.h"
#include "framework/resources/ResourceManager.h"

#include <algorithm>
#include <cstring>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

Crypt g_crypt;

namespace {

// The namespace of the fixed-mode codec key. Any value serves, but it must
// never change: texts stored with it (the machine UUID) would stop decoding.
constexpr Uuid FixedNamespace(Uuid::Bytes{0x9e, 0xd3, 0xf9, 0xf3, 0x70, 0x1b, 0x42, 0x29, 0x89, 0x77, 0x39, 0xf3, 0x24,
                                          0x05, 0x63, 0x68});

// Base64 goes through OpenSSL's block coder in pieces, so that no length ever
// nears its int arguments.
constexpr size_t Base64Quanta = 4096;

// The padding sign is left out on purpose: base64Decode strips up to two of them from the end
// first, so one found anywhere else makes the text invalid.
bool isBase64Digit(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

uint8_t* bytesOf(std::string& text)
{
    return reinterpret_cast<uint8_t*>(text.data());
}

using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;

}

Crypt::Crypt() = default;
Crypt::~Crypt() = default;

// Wipes the number's memory before freeing it, because the private exponent and the prime factors
// are held in this type too.
void Crypt::BignumFree::operator()(BIGNUM* number) const
{
    BN_clear_free(number);
}

void Crypt::KeyFree::operator()(EVP_PKEY* key) const
{
    EVP_PKEY_free(key);
}

// ---------------------------------------------------------------------------
// Digests

std::string Crypt::crc32(std::string_view data, bool upperCase)
{
    return stdext::crc32Hex(data, upperCase);
}

std::string Crypt::sha256(std::string_view data)
{
    return stdext::sha256Hex(data);
}

// ---------------------------------------------------------------------------
// Base64

std::string Crypt::base64Encode(std::string_view bytes)
{
    // Every started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    std::string text((bytes.size() + 2) / 3 * 4, '\0');
    size_t written = 0;
    // A full piece is 12288 bytes, a multiple of three, so only the last piece can produce padding
    // and the pieces join into one valid text.
    for (size_t offset = 0; offset < bytes.size(); offset += 3 * Base64Quanta) {
        const size_t piece = std::min(bytes.size() - offset, 3 * Base64Quanta);
        // EVP_EncodeBlock also writes a NUL behind its output. The next piece overwrites it, and
        // after the last piece it falls on the string's own terminator.
        written += static_cast<size_t>(EVP_EncodeBlock(bytesOf(text) + written,
                                                       reinterpret_cast<const unsigned char*>(bytes.data() + offset),
                                                       static_cast<int>(piece)));
    }
    text.resize(written);
    return text;
}

// Returns an empty string for malformed text as well as for empty text, so a caller cannot tell
// the two apart by the result.
std::string Crypt::base64Decode(std::string_view text)
{
    // OpenSSL's block decoder skips surrounding blanks and counts padding as
    // zero bytes, so the form is checked here and the padding taken off after.
    if (text.size() % 4 != 0)
        return {};
    // At most two signs count as padding. In "A===" the third one is left for the digit check
    // below, which refuses the text.
    size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    if (!std::all_of(text.begin(), text.end() - static_cast<ptrdiff_t>(padding), isBase64Digit))
        return {};

    std::string bytes(text.size() / 4 * 3, '\0');
    size_t decoded = 0;
    for (size_t offset = 0; offset < text.size(); offset += 4 * Base64Quanta) {
        const size_t piece = std::min(text.size() - offset, 4 * Base64Quanta);
        const int length = EVP_DecodeBlock(bytesOf(bytes) + decoded,
                                           reinterpret_cast<const unsigned char*>(text.data() + offset),
                                           static_cast<int>(piece));
        if (length < 0)
            return {};
        decoded += static_cast<size_t>(length);
    }
    // The block decoder yields three bytes for every four characters, padding included: "QQ=="
    // decodes to 3 bytes, and taking off 2 leaves the single byte "A".
    bytes.resize(decoded - padding);
    return bytes;
}

// ---------------------------------------------------------------------------
// Identifiers and the machine-bound codec

std::string Crypt::genUUID()
{
    return Uuid::random().toString();
}

// Creates the UUID on first use and keeps it afterwards. The text is encoded in fixed mode because
// the machine-bound key depends on this very UUID, which a later run does not know until it has
// decoded the text.
std::string Crypt::getMachineUUID()
{
    if (m_machineUuid.isNil())
        m_machineUuid = Uuid::random();
    return encodeMachineBound(m_machineUuid.toString(), false);
}

bool Crypt::setMachineUUID(std::string_view text)
{
    if (text.empty())
        return false;
    const std::string decoded = decodeMachineBound(text, false);
    // A UUID text has 32 hex digits and 4 hyphens. A failed decode comes back empty and ends here
    // with false, whereas 36 characters that decode properly but do not parse throw below.
    if (decoded.size() != 36)
        return false;
    const std::optional<Uuid> uuid = Uuid::fromString(decoded);
    if (!uuid)
        throw stdext::exception("the stored machine UUID is no UUID");
    m_machineUuid = *uuid;
    return true;
}

// Derives the 8-byte codec key from the optional lookup's name, the CPU name, the OS name and the
// user directory. Both modes use these, so a change in any of them, or in their order, makes
// earlier texts undecodable; the mode only selects the namespace UUID.
std::array<uint8_t, 8> Crypt::getCryptKey(bool machineBound)
{
    std::string name = m_compactNameLookup ? m_compactNameLookup() : std::string();
    name += g_platform.getCPUName();
    name += g_platform.getOSName();
    name += g_resources.getUserDir();

    const uint64_t hash = Uuid::nameBased(machineBound ? m_machineUuid : FixedNamespace, name).hash();
    std::array<uint8_t, 8> key;
    // Bytes are taken from the lowest upwards by shifting, so the key does not depend on the
    // processor's byte order.
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<uint8_t>(hash >> (8 * i));
    return key;
}

// XOR undoes itself, so encoding and decoding both call this with the same key. The key repeats
// over the buffer, and an empty one leaves the buffer unchanged.
void Crypt::xorCrypt(std::span<uint8_t> buffer, std::span<const uint8_t> key)
{
    if (key.empty())
        return;
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] ^= key[i % key.size()];
}

// Lays out the checksum in 4 bytes, lowest first, then the text, and encrypts both together. A
// 36-character UUID becomes 40 bytes and finally 56 Base64 characters.
std::string Crypt::encodeMachineBound(std::string_view text, bool machineBound)
{
    std::string buffer(4 + text.size(), '\0');
    const uint32_t checksum = stdext::adler32(text);
    for (size_t i = 0; i < 4; ++i)
        buffer[i] = static_cast<char>(checksum >> (8 * i));
    std::copy(text.begin(), text.end(), buffer.begin() + 4);
    xorCrypt({bytesOf(buffer), buffer.size()}, getCryptKey(machineBound));
    return base64Encode(buffer);
}

// Returns the text only if its checksum matches, which is how a wrong key or a damaged text is
// noticed. An empty result can also be a correctly stored empty text.
std::string Crypt::decodeMachineBound(std::string_view text, bool machineBound)
{
    std::string buffer = base64Decode(text);
    if (buffer.size() < 4)
        return {};
    xorCrypt({bytesOf(buffer), buffer.size()}, getCryptKey(machineBound));
    uint32_t stored = 0;
    // The inner cast to uint8_t keeps a negative char from being sign-extended, which would set
    // all the higher bits of the checksum.
    for (size_t i = 0; i < 4; ++i)
        stored |= static_cast<uint32_t>(static_cast<uint8_t>(buffer[i])) << (8 * i);
    buffer.erase(0, 4);
    if (stdext::adler32(buffer) != stored)
        return {};
    return buffer;
}

// ---------------------------------------------------------------------------
// RSA

Crypt::Bignum Crypt::parseDecimal(std::string_view text)
{
    // OpenSSL reads the leading digits and ignores the rest, which would turn a
    // mistyped key into another key without a word.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return nullptr;
    const std::string terminated(text);
    BIGNUM* number = nullptr;
    // BN_dec2bn returns how many characters it consumed, so anything but the full length means the
    // conversion failed.
    if (BN_dec2bn(&number, terminated.c_str()) != static_cast<int>(terminated.size())) {
        BN_clear_free(number);
        return nullptr;
    }
    return Bignum(number);
}

void Crypt::rsaSetPublicKey(std::string_view n, std::string_view e)
{
    // Both numbers are parsed before either is stored, so a refused text leaves the previous key
    // in use.
    Bignum modulus = parseDecimal(n);
    Bignum exponent = parseDecimal(e);
    if (!modulus || !exponent) {
        g_logger.error("RSA public key refused: its numbers must be decimal texts");
        return;
    }
    m_n = std::move(modulus);
    m_e = std::move(exponent);
    rebuildKey();
}

void Crypt::rsaSetPrivateKey(std::string_view p, std::string_view q, std::string_view d)
{
    // rebuildKey pushes the modulus and public exponent whether or not there is a private part, so
    // they have to exist before it runs.
    if (!m_n || !m_e) {
        g_logger.error("RSA private key refused: the public key must be set first");
        return;
    }
    Bignum factor1 = parseDecimal(p);
    Bignum factor2 = parseDecimal(q);
    Bignum exponent = parseDecimal(d);
    if (!factor1 || !factor2 || !exponent) {
        g_logger.error("RSA private key refused: its numbers must be decimal texts");
        return;
    }
    // The three private numbers are replaced together, which lets rebuildKey test m_d alone to
    // know that the factors are present as well.
    m_p = std::move(factor1);
    m_q = std::move(factor2);
    m_d = std::move(exponent);
    rebuildKey();
}

void Crypt::rebuildKey()
{
    // The old key goes first, so any failure below leaves no key at all: rsaGetSize then reports 0
    // and rsaApply refuses every buffer.
    m_rsaKey.reset();
    const std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> builder(OSSL_PARAM_BLD_new(),
                                                                                  &OSSL_PARAM_BLD_free);
    if (!builder || !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, m_n.get()) ||
        !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, m_e.get()))
        return;
    const bool withPrivate = m_d != nullptr;
    if (withPrivate && (!OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_D, m_d.get()) ||
                        !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_FACTOR1, m_p.get()) ||
                        !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_FACTOR2, m_q.get())))
        return;

    const std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(builder.get()),
                                                                         &OSSL_PARAM_free);
    const PkeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr), &EVP_PKEY_CTX_free);
    EVP_PKEY* key = nullptr;
    if (params && context && EVP_PKEY_fromdata_init(context.get()) == 1 &&
        EVP_PKEY_fromdata(context.get(), &key, withPrivate ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params.get()) == 1)
        m_rsaKey.reset(key);
    else
        g_logger.error("RSA key refused by OpenSSL");
    // Empties OpenSSL's per-thread error queue, so that a failure here is not mistaken for one of
    // a later OpenSSL call on this thread.
    ERR_clear_error();
}

// The size is in bytes, for example 128 for a 1024-bit modulus, and 0 while there is no key. It is
// also the exact buffer length that encryption and decryption accept.
int Crypt::rsaGetSize()
{
    return m_rsaKey ? EVP_PKEY_get_size(m_rsaKey.get()) : 0;
}

bool Crypt::encryptWithPublicKey(uint8_t* buffer, size_t length)
{
    return rsaApply(buffer, length, true);
}

bool Crypt::decryptWithPrivateKey(uint8_t* buffer, size_t length)
{
    return rsaApply(buffer, length, false);
}

// Transforms exactly one block in place. No padding is added or removed, so the caller fills the
// whole block, and its value, read as a big-endian number, must be below the modulus or OpenSSL
// refuses it.
bool Crypt::rsaApply(uint8_t* buffer, size_t length, bool encrypt)
{
    const int size = rsaGetSize();
    if (size <= 0 || length != static_cast<size_t>(size))
        return false;

    const PkeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, m_rsaKey.get(), nullptr), &EVP_PKEY_CTX_free);
    // The output goes to a separate buffer and is copied back only on full success, so a failed
    // call leaves the caller's bytes as they were.
    std::vector<uint8_t> result(length);
    size_t resultLength = result.size();
    const bool done =
        context &&
        (encrypt ? EVP_PKEY_encrypt_init(context.get()) : EVP_PKEY_decrypt_init(context.get())) == 1 &&
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_NO_PADDING) == 1 &&
        (encrypt ? EVP_PKEY_encrypt(context.get(), result.data(), &resultLength, buffer, length)
                 : EVP_PKEY_decrypt(context.get(), result.data(), &resultLength, buffer, length)) == 1 &&
        resultLength == length;
    ERR_clear_error();
    if (done)
        std::memcpy(buffer, result.data(), length);
    // After a decryption this buffer holds plaintext. OPENSSL_cleanse is used because a plain
    // memset before the vector is freed could be optimised away.
    OPENSSL_cleanse(result.data(), result.size());
    return done;
}
