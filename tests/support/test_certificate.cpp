// Making test certificates with the openssl command.
#include "support/test_certificate.h"

#include <stdexcept>

#include "support/child_process.h"

namespace kit {

CertificateFiles makeCertificate(const std::string &dir, const std::string &name, const std::string &commonName,
                                 long serial)
{
    CertificateFiles files{dir + "/" + name + ".pem", dir + "/" + name + ".key"};
    // -nodes leaves the key unencrypted, -subj avoids interactive prompts, -set_serial gives each
    // certificate its own serial, and the command has 30 s to finish.
    CommandResult made = runCommand({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                                     "/CN=" + commonName, "-set_serial", std::to_string(serial), "-keyout", files.key,
                                     "-out", files.certificate},
                                    30000);
    // The exception carries openssl's error output so a failing test shows the cause.
    if (made.status != 0)
        throw std::runtime_error("openssl req failed: " + made.err);
    return files;
}

}  // namespace kit
