#pragma once

#include <string>

// A certificate and its private key, both PEM.
struct TestCertificate
{
    std::string certificate;
    std::string key;
};

// Certificates made at test time with OpenSSL's X.509 functions: a P-256 CA and
// leaves it signed, plus one that signs itself. Made once per process.
struct TestCertificates
{
    // The CA a trusting client is given.
    std::string authority;
    // For DNS "localhost" and IP 127.0.0.1, valid now.
    TestCertificate localhost;
    // For DNS "other.test" only.
    TestCertificate otherName;
    // For localhost and 127.0.0.1, but its validity ended yesterday.
    TestCertificate expired;
    // For localhost and 127.0.0.1, signed by its own key.
    TestCertificate selfSigned;

    static const TestCertificates& get();
};
