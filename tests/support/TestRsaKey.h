#pragma once

// A fresh RSA key made by OpenSSL, with its numbers as decimal texts (the form
// scripts hand to g_crypt) and a textbook raw RSA step to check results with.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

struct TestRsaKey
{
    std::string n, e, d, p, q;
    size_t size = 0;

    static TestRsaKey generate(unsigned bits = 1024)
    {
        const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(bits), &EVP_PKEY_free);
        if (!key)
            throw std::runtime_error("RSA key generation failed");
        TestRsaKey result;
        result.n = decimal(key.get(), OSSL_PKEY_PARAM_RSA_N);
        result.e = decimal(key.get(), OSSL_PKEY_PARAM_RSA_E);
        result.d = decimal(key.get(), OSSL_PKEY_PARAM_RSA_D);
        result.p = decimal(key.get(), OSSL_PKEY_PARAM_RSA_FACTOR1);
        result.q = decimal(key.get(), OSSL_PKEY_PARAM_RSA_FACTOR2);
        result.size = static_cast<size_t>(EVP_PKEY_get_size(key.get()));
        return result;
    }

    // block ^ exponent mod n, as big-endian bytes of the modulus size.
    std::vector<uint8_t> power(const std::vector<uint8_t>& block, const std::string& exponent) const
    {
        BIGNUM* modulus = nullptr;
        BIGNUM* power = nullptr;
        BN_dec2bn(&modulus, n.c_str());
        BN_dec2bn(&power, exponent.c_str());
        BIGNUM* value = BN_bin2bn(block.data(), static_cast<int>(block.size()), nullptr);
        BN_CTX* context = BN_CTX_new();
        BN_mod_exp(value, value, power, modulus, context);
        std::vector<uint8_t> out(size);
        BN_bn2binpad(value, out.data(), static_cast<int>(out.size()));
        BN_CTX_free(context);
        BN_free(value);
        BN_free(power);
        BN_free(modulus);
        return out;
    }

private:
    static std::string decimal(EVP_PKEY* key, const char* name)
    {
        BIGNUM* number = nullptr;
        if (EVP_PKEY_get_bn_param(key, name, &number) != 1)
            throw std::runtime_error("RSA key without its number");
        char* text = BN_bn2dec(number);
        std::string result(text);
        OPENSSL_free(text);
        BN_free(number);
        return result;
    }
};

// One 1024-bit key per test program, made on first use: generating keys is slow.
inline const TestRsaKey& sharedTestRsaKey()
{
    static const TestRsaKey key = TestRsaKey::generate();
    return key;
}
