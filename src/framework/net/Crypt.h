#pragma once

#include "framework/net/Uuid.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

typedef struct bignum_st BIGNUM;
typedef struct evp_pkey_st EVP_PKEY;

// The program's cryptographic helpers (g_crypt): the RSA block of the login,
// digests as hexadecimal text, UUIDs, base64 and the machine-bound text codec
// that scripts keep stored secrets in. The program holds no RSA key of its
// own: scripts hand the numbers over as decimal texts.
class Crypt
{
public:
    Crypt();
    ~Crypt();

    // The application's compact name takes part in the codec key. The
    // application sits above the network layer and installs this lookup at
    // start-up; until then the name counts as empty.
    using CompactNameLookup = std::function<std::string()>;
    void setCompactNameLookup(CompactNameLookup lookup) { m_compactNameLookup = std::move(lookup); }

    // CRC-32 (zlib polynomial, initial value 0) in hexadecimal without leading
    // zeros: "0" for no bytes, upper-case letters when asked.
    std::string crc32(std::string_view data, bool upperCase);
    // SHA-256 as 64 lower-case hexadecimal digits; empty when the digest
    // cannot be computed.
    std::string sha256(std::string_view data);

    // Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks). A text
    // that is not exactly that decodes to no bytes.
    static std::string base64Encode(std::string_view bytes);
    static std::string base64Decode(std::string_view text);

    // Identifiers.
    std::string genUUID();
    // The machine UUID, made at random on first use, in the codec's fixed mode.
    std::string getMachineUUID();
    // False for the empty text and for anything that does not decode to 36
    // characters; a 36-character result that is no UUID throws.
    bool setMachineUUID(std::string_view text);

    // The codec bound to this machine, this user and the machine UUID.
    std::string encrypt(std::string_view text) { return encodeMachineBound(text, true); }
    std::string decrypt(std::string_view text) { return decodeMachineBound(text, true); }

    // This codec is obfuscation, not encryption: its key is derived from facts
    // anyone on the machine can read. It only keeps a stored text from being
    // readable as it is or usable elsewhere. The format is fixed: texts stored
    // by earlier runs must stay readable.
    std::string encodeMachineBound(std::string_view text, bool machineBound);
    // The plain text, or empty when the text is no base64, too short, made
    // with another key or altered.
    std::string decodeMachineBound(std::string_view text, bool machineBound);
    std::array<uint8_t, 8> getCryptKey(bool machineBound);
    static void xorCrypt(std::span<uint8_t> buffer, std::span<const uint8_t> key);

    // RSA without padding, one block of the modulus size at a time. The
    // private parts need the public ones: set the public key first.
    void rsaSetPublicKey(std::string_view n, std::string_view e);
    void rsaSetPrivateKey(std::string_view p, std::string_view q, std::string_view d);
    // The modulus size in bytes; 0 before any public key, which makes every
    // RSA operation fail.
    int rsaGetSize();
    // In place; false, with the block untouched, when the length is not the
    // RSA size, the key lacks its part or OpenSSL refuses the number.
    bool encryptWithPublicKey(uint8_t* buffer, size_t length);
    bool decryptWithPrivateKey(uint8_t* buffer, size_t length);

private:
    struct BignumFree
    {
        void operator()(BIGNUM* number) const;
    };
    struct KeyFree
    {
        void operator()(EVP_PKEY* key) const;
    };
    using Bignum = std::unique_ptr<BIGNUM, BignumFree>;

    static Bignum parseDecimal(std::string_view text);
    void rebuildKey();
    bool rsaApply(uint8_t* buffer, size_t length, bool encrypt);

    CompactNameLookup m_compactNameLookup;
    Uuid m_machineUuid;
    Bignum m_n, m_e, m_d, m_p, m_q;
    std::unique_ptr<EVP_PKEY, KeyFree> m_rsaKey;
};

extern Crypt g_crypt;
