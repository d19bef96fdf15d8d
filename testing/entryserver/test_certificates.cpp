/*
 * Makes a P-256 root with OpenSSL and signs a fresh key and certificate with it for each server
 * context. The constructor builds the self-signed root and writes its PEM file; server_context
 * then reuses the root's key, name and serial counter. Failures to add an extension, write the
 * file or set up the context throw std::runtime_error.
 */
#include "testing/entryserver/test_certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>

#include "base/net/tls_policy.h"

namespace brelk::entryserver {
namespace {

template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* held) const { Free(held); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Extension = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;

// `value` is in OpenSSL's configuration syntax. The context supplies what it refers to: "hash"
// reads the subject's public key and "keyid" the issuer's subject key identifier, so these must be
// set beforehand. X509_add_ext stores a copy, hence the local extension is still freed here.
void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  Extension extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
  if (!extension || X509_add_ext(cert, extension.get(), -1) != 1) {
    throw std::runtime_error("test certificate: extension refused");
  }
}

// The result has no issuer, extensions or signature yet; callers add these in that order, as the
// signature covers the rest.
Cert make_cert(const std::string& common_name, EVP_PKEY* key, long serial) {
  Cert cert(X509_new());
  // Versions count from zero, so 2 means X.509 v3, which extensions need.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Valid from an hour ago until 24 hours from now, which tolerates a peer clock that runs
  // slightly behind.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0);
  return cert;
}

}  // namespace

struct TestCertificates::Authority {
  Key key{EVP_EC_gen("P-256")};
  Cert cert;
  // Serial 1 is the root's own, so the first server certificate gets 2.
  std::atomic<long> next_serial{2};
};

TestCertificates::TestCertificates(const std::filesystem::path& folder)
    : authority_(std::make_unique<Authority>()), roots_file_(folder / "test-roots.pem") {
  auto& ca = *authority_;
  ca.cert = make_cert("Brelk test authority", ca.key.get(), 1);
  X509_set_issuer_name(ca.cert.get(), X509_get_subject_name(ca.cert.get()));
  add_extension(ca.cert.get(), ca.cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  add_extension(ca.cert.get(), ca.cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  add_extension(ca.cert.get(), ca.cert.get(), NID_subject_key_identifier, "hash");
  X509_sign(ca.cert.get(), ca.key.get(), EVP_sha256());

  std::FILE* file = std::fopen(roots_file_.c_str(), "w");
  if (file == nullptr || PEM_write_X509(file, ca.cert.get()) != 1) {
    if (file != nullptr) {
      std::fclose(file);
    }
    throw std::runtime_error("test certificate: " + roots_file_.string() + " cannot be written");
  }
  std::fclose(file);
}

TestCertificates::~TestCertificates() = default;

boost::asio::ssl::context TestCertificates::server_context(const std::string& host) const {
  Key key(EVP_EC_gen("P-256"));
  Cert cert = make_cert(host, key.get(), authority_->next_serial++);
  X509_set_issuer_name(cert.get(), X509_get_subject_name(authority_->cert.get()));
  add_extension(cert.get(), authority_->cert.get(), NID_subject_alt_name, ("DNS:" + host).c_str());
  add_extension(cert.get(), authority_->cert.get(), NID_authority_key_identifier, "keyid");
  X509_sign(cert.get(), authority_->key.get(), EVP_sha256());

  // SSL_CTX takes its own references, so the local key and certificate may go at return. The root
  // signs directly, so no intermediate has to be sent.
  boost::asio::ssl::context context(boost::asio::ssl::context::tls_server);
  if (!net::apply_tls_policy(context.native_handle()) ||
      SSL_CTX_use_certificate(context.native_handle(), cert.get()) != 1 ||
      SSL_CTX_use_PrivateKey(context.native_handle(), key.get()) != 1) {
    throw std::runtime_error("test certificate: the server context refused it");
  }
  return context;
}

}  // namespace brelk::entryserver
