// Loading a certificate chain and its key with OpenSSL, and handing the pair
// loaded last to each handshake from the context's certificate callback.
#include "http/tls_certificate.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <stdexcept>

#define H2O_USE_LIBUV 0
#include <h2o.h>

namespace quintara {

struct TlsCertificate::Pair {
  X509 *certificate = nullptr;
  STACK_OF(X509) *chain = nullptr;  // the certificates after the first in the file
  EVP_PKEY *key = nullptr;
  ~Pair() {
    X509_free(certificate);
    sk_X509_pop_free(chain, X509_free);
    EVP_PKEY_free(key);
  }
};

namespace {

std::string openssl_error() {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "not PEM";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

// The pair from the two PEM files, or none and the error.
std::shared_ptr<const TlsCertificate::Pair> load_pair(const std::string &certificate_file, const std::string &key_file,
                                                      std::string &error) {
  auto pair = std::make_shared<TlsCertificate::Pair>();
  FILE *file = std::fopen(certificate_file.c_str(), "r");
  if (file == nullptr) {
    error = certificate_file + ": cannot read";
    return nullptr;
  }
  pair->certificate = PEM_read_X509(file, nullptr, nullptr, nullptr);
  pair->chain = sk_X509_new_null();
  while (pair->certificate != nullptr) {
    X509 *next = PEM_read_X509(file, nullptr, nullptr, nullptr);
    if (next == nullptr) break;
    sk_X509_push(pair->chain, next);
  }
  ERR_clear_error();  // the end of the file reads as an error
  std::fclose(file);
  if (pair->certificate == nullptr) {
    error = certificate_file + ": no certificate in it";
    return nullptr;
  }
  file = std::fopen(key_file.c_str(), "r");
  if (file == nullptr) {
    error = key_file + ": cannot read";
    return nullptr;
  }
  pair->key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
  std::fclose(file);
  if (pair->key == nullptr) {
    error = key_file + ": no private key in it (" + openssl_error() + ")";
    return nullptr;
  }
  if (X509_check_private_key(pair->certificate, pair->key) != 1) {
    ERR_clear_error();
    error = key_file + ": not the key of the certificate in " + certificate_file;
    return nullptr;
  }
  return pair;
}

}  // namespace

TlsCertificate::TlsCertificate(std::string certificate_file, std::string key_file)
    : certificate_file_(std::move(certificate_file)), key_file_(std::move(key_file)) {
  std::string error;
  pair_ = load_pair(certificate_file_, key_file_, error);
  if (!pair_) throw std::runtime_error(error);
  context_ = SSL_CTX_new(TLS_server_method());
  if (context_ == nullptr) throw std::runtime_error("cannot make a TLS context: " + openssl_error());
  SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
  SSL_CTX_set_options(context_, SSL_OP_NO_COMPRESSION | SSL_OP_CIPHER_SERVER_PREFERENCE);
  SSL_CTX_set_session_cache_mode(context_, SSL_SESS_CACHE_SERVER);
  SSL_CTX_set_cert_cb(context_, on_handshake, this);
  // Pages are HTTP/1.1; saying so lets a client that asks settle at once.
  static const h2o_iovec_t http1_only[] = {{const_cast<char *>("http/1.1"), 8}, {nullptr, 0}};
  h2o_ssl_register_alpn_protocols(context_, http1_only);
}

TlsCertificate::~TlsCertificate() { SSL_CTX_free(context_); }

bool TlsCertificate::reload(std::string &error) {
  std::shared_ptr<const Pair> loaded = load_pair(certificate_file_, key_file_, error);
  if (!loaded) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  pair_ = std::move(loaded);
  return true;
}

std::shared_ptr<const TlsCertificate::Pair> TlsCertificate::current() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pair_;
}

// Runs in every handshake, on the event loop's thread: the connection takes
// its own references, so a reload meanwhile frees nothing it uses.
int TlsCertificate::on_handshake(SSL *ssl, void *self) {
  std::shared_ptr<const Pair> pair = static_cast<TlsCertificate *>(self)->current();
  return SSL_use_cert_and_key(ssl, pair->certificate, pair->key, pair->chain, 1) == 1 ? 1 : 0;
}

}  // namespace quintara
