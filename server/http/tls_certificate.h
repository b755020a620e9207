// The server's TLS context: one OpenSSL context for every TLS listener,
// whose certificate and key can be read anew while the server runs. Each
// handshake takes the pair loaded last; connections already open keep the
// one they began with.
#pragma once

#include <openssl/ssl.h>

#include <memory>
#include <mutex>
#include <string>

namespace quintara {

class TlsCertificate {
 public:
  // Reads both files; throws std::runtime_error saying what is wrong.
  TlsCertificate(std::string certificate_file, std::string key_file);
  ~TlsCertificate();
  TlsCertificate(const TlsCertificate &) = delete;
  TlsCertificate &operator=(const TlsCertificate &) = delete;

  // Reads both files again. On success new handshakes use them; else the
  // pair in use stays, and the error says why.
  bool reload(std::string &error);

  SSL_CTX *context() const { return context_; }

  struct Pair;  // a certificate, its chain and its key, as loaded

 private:
  static int on_handshake(SSL *ssl, void *self);
  std::shared_ptr<const Pair> current() const;

  std::string certificate_file_;
  std::string key_file_;
  SSL_CTX *context_ = nullptr;
  mutable std::mutex mutex_;
  std::shared_ptr<const Pair> pair_;
};

}  // namespace quintara
