// Self-signed TLS certificates made for a test with `openssl req -x509`,
// each with a subject and serial of its own, so a client can tell which one
// a server shows.
#pragma once

#include <string>

namespace kit {

struct CertificateFiles {
    std::string certificate;  // PEM
    std::string key;          // PEM, unencrypted
};

// dir/NAME.pem and dir/NAME.key for CN=commonName, serial number `serial`
// (decimal), valid for a day; throws std::runtime_error when openssl fails.
CertificateFiles makeCertificate(const std::string &dir, const std::string &name, const std::string &commonName,
                                 long serial);

}  // namespace kit
