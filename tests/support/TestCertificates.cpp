/*
 * Generates P-256 keys and X.509 certificates with OpenSSL and hands them out as PEM text. make()
 * creates the authority first, because the leaves take their issuer name from it and are signed
 * with its key; the self-signed certificate needs neither. The OpenSSL objects are owned by smart
 * pointers and freed once converted, so only strings live on in the result that get() keeps.
 */
#include "support/TestCertificates.h"

#include <memory>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertificatePtr = std::unique_ptr<X509, decltype(&X509_free)>;

void check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(std::string("test certificate: ") + what);
}

KeyPtr makeKey()
{
    KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), &EVP_PKEY_free);
    check(key != nullptr, "key generation");
    return key;
}

// Parses the value in OpenSSL's configuration syntax. The context names issuer and subject because
// some values are computed: "hash" is derived from the subject's public key, which therefore has
// to be set before this is called.
void addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    check(extension != nullptr, "extension");
    // Position -1 appends. The certificate takes a copy, so the extension is still ours to free.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// Both bounds are offsets in seconds from the moment the certificate is made; negative ones lie in
// the past.
struct Validity
{
    long notBeforeSeconds;
    long notAfterSeconds;
};

constexpr long Day = 24 * 60 * 60;
// Starts a day back, so a slightly slow clock doesn't make the certificate not yet valid.
constexpr Validity Current{-Day, 30 * Day};
// A two-day window that closed a day ago.
constexpr Validity Ended{-3 * Day, -Day};

// Signed by issuerKey as issuer; issuer null makes the certificate sign itself.
CertificatePtr makeCertificate(const char* commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, bool authority,
                               const char* subjectAltName, Validity validity, long serial)
{
    CertificatePtr certificate(X509_new(), &X509_free);
    check(certificate != nullptr, "allocation");
    X509* cert = certificate.get();
    // The field counts from zero, so 2 means version 3, the version that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), validity.notBeforeSeconds);
    X509_gmtime_adj(X509_getm_notAfter(cert), validity.notAfterSeconds);
    X509_set_pubkey(cert, key);

    // Points into the certificate, so adding the common name changes the subject in place. This
    // has to happen before the name is reused as issuer of a self-signed certificate.
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);

    X509* signer = issuer ? issuer : cert;
    if (authority) {
        addExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert, signer, NID_key_usage, "critical,digitalSignature");
        addExtension(cert, signer, NID_ext_key_usage, "serverAuth");
    }
    addExtension(cert, signer, NID_subject_key_identifier, "hash");
    if (subjectAltName)
        addExtension(cert, signer, NID_subject_alt_name, subjectAltName);
    // Signing comes last because the signature covers all fields and extensions set above.
    // X509_sign returns the signature's length, or 0 on failure.
    check(X509_sign(cert, issuerKey, EVP_sha256()) > 0, "signing");
    return certificate;
}

// The data pointer refers to the BIO's own buffer, which has no terminating zero, so the text is
// copied by length before the BIO is freed.
std::string toPem(X509* certificate)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    check(PEM_write_bio_X509(bio.get(), certificate) == 1, "certificate PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(size));
}

std::string toPem(EVP_PKEY* key)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    // No cipher and no passphrase: the key is written unencrypted and can be loaded without a
    // prompt.
    check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "key PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(size));
}

TestCertificates make()
{
    constexpr const char* LocalNames = "DNS:localhost,IP:127.0.0.1";
    const KeyPtr authorityKey = makeKey();
    const CertificatePtr authority = makeCertificate("Loopback Test CA", authorityKey.get(), nullptr, authorityKey.get(), true, nullptr, Current, 1);

    // Each leaf gets a key of its own. Key and certificate are freed on return, after both have
    // become PEM text.
    const auto leaf = [&](const char* subjectAltName, Validity validity, long serial) {
        const KeyPtr key = makeKey();
        const CertificatePtr certificate = makeCertificate("loopback", key.get(), authority.get(), authorityKey.get(), false, subjectAltName, validity, serial);
        return TestCertificate{toPem(certificate.get()), toPem(key.get())};
    };

    TestCertificates certificates;
    certificates.authority = toPem(authority.get());
    certificates.localhost = leaf(LocalNames, Current, 2);
    certificates.otherName = leaf("DNS:other.test", Current, 3);
    // Has the same names as localhost, so a name check passes and the dates are what makes it
    // fail.
    certificates.expired = leaf(LocalNames, Ended, 4);

    const KeyPtr selfKey = makeKey();
    // No issuer and its own key as signer, with CA:FALSE, so it does not chain to the authority
    // above.
    const CertificatePtr self = makeCertificate("localhost", selfKey.get(), nullptr, selfKey.get(), false, LocalNames, Current, 5);
    certificates.selfSigned = {toPem(self.get()), toPem(selfKey.get())};
    return certificates;
}

}

const TestCertificates& TestCertificates::get()
{
    // Initialised on the first call, and by one thread only if several arrive together. If make()
    // throws, nothing is stored and the next call tries again.
    static const TestCertificates certificates = make();
    return certificates;
}
