#include "base/net/tls_policy.h"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <vector>

namespace brelk::net {
namespace {

template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using Ctx = std::unique_ptr<SSL_CTX, Deleter<SSL_CTX, SSL_CTX_free>>;
using Ssl = std::unique_ptr<SSL, Deleter<SSL, SSL_free>>;
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;

TEST(TlsPolicy, OffersTheHybridOnlyWhenTheLibraryHasIt) {
  TlsPolicy policy = decide_tls_policy();
  if (OpenSSL_version_num() < 0x30500000L) {
    EXPECT_FALSE(policy.hybrid_offered);
  }
  EXPECT_EQ(policy.groups,
            policy.hybrid_offered ? "X25519MLKEM768:X25519:P-256:P-384" : "X25519:P-256:P-384");
}

TEST(TlsPolicy, InstallingTwiceChangesNothing) {
  install_tls_policy();
  const TlsPolicy* first = &tls_policy();
  EXPECT_FALSE(install_tls_policy());
  EXPECT_EQ(&tls_policy(), first);
}

TEST(TlsPolicy, ContextOffersTheNineSuitesInOrderOverTls12And13) {
  Ctx context(SSL_CTX_new(TLS_client_method()));
  ASSERT_TRUE(apply_tls_policy(context.get()).has_value());
  EXPECT_EQ(SSL_CTX_get_min_proto_version(context.get()), TLS1_2_VERSION);
  EXPECT_EQ(SSL_CTX_get_max_proto_version(context.get()), TLS1_3_VERSION);

  std::vector<std::string> suites;
  STACK_OF(SSL_CIPHER)* ciphers = SSL_CTX_get_ciphers(context.get());
  for (int i = 0; i < sk_SSL_CIPHER_num(ciphers); ++i) {
    suites.emplace_back(SSL_CIPHER_standard_name(sk_SSL_CIPHER_value(ciphers, i)));
  }
  EXPECT_EQ(suites,
            (std::vector<std::string>{
                "TLS_AES_256_GCM_SHA384", "TLS_AES_128_GCM_SHA256", "TLS_CHACHA20_POLY1305_SHA256",
                "TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384", "TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256",
                "TLS_ECDHE_ECDSA_WITH_CHACHA20_POLY1305_SHA256", "TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384",
                "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256", "TLS_ECDHE_RSA_WITH_CHACHA20_POLY1305_SHA256"}));
}

// A server with a fresh self-signed P-256 certificate, limited to the given protocol versions.
Ctx make_server(int min_version, int max_version, const char* groups) {
  Key key(EVP_EC_gen("P-256"));
  Cert cert(X509_new());
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"),
                             -1, -1, 0);
  X509_set_issuer_name(cert.get(), name);
  X509_sign(cert.get(), key.get(), EVP_sha256());

  Ctx context(SSL_CTX_new(TLS_server_method()));
  SSL_CTX_use_certificate(context.get(), cert.get());
  SSL_CTX_use_PrivateKey(context.get(), key.get());
  SSL_CTX_set_min_proto_version(context.get(), min_version);
  SSL_CTX_set_max_proto_version(context.get(), max_version);
  SSL_CTX_set_security_level(context.get(), 0);
  SSL_CTX_set_cipher_list(context.get(), "ALL:@SECLEVEL=0");
  SSL_CTX_set1_groups_list(context.get(), groups);
  return context;
}

struct Handshake {
  bool done = false;
  std::string cipher;
  std::string group;
  std::vector<int> offered_groups;  // as the server saw them, in the client's order
};

// Runs client and server over a memory pipe until both finish or one fails.
Handshake shake(SSL_CTX* client_context, SSL_CTX* server_context) {
  Ssl client(SSL_new(client_context));
  Ssl server(SSL_new(server_context));
  BIO* client_end = nullptr;
  BIO* server_end = nullptr;
  BIO_new_bio_pair(&client_end, 0, &server_end, 0);
  SSL_set_bio(client.get(), client_end, client_end);
  SSL_set_bio(server.get(), server_end, server_end);
  SSL_set_connect_state(client.get());
  SSL_set_accept_state(server.get());

  Handshake result;
  for (int round = 0; round < 20; ++round) {
    int c = SSL_do_handshake(client.get());
    int s = SSL_do_handshake(server.get());
    if (c == 1 && s == 1) {
      result.done = true;
      result.cipher = SSL_CIPHER_standard_name(SSL_get_current_cipher(client.get()));
      result.group = OBJ_nid2sn(SSL_get_negotiated_group(client.get()));
      result.offered_groups.resize(SSL_get1_groups(server.get(), nullptr));
      SSL_get1_groups(server.get(), result.offered_groups.data());
      break;
    }
    if ((c != 1 && SSL_get_error(client.get(), c) != SSL_ERROR_WANT_READ) ||
        (s != 1 && SSL_get_error(server.get(), s) != SSL_ERROR_WANT_READ)) {
      break;
    }
  }
  ERR_clear_error();
  return result;
}

struct ServerCase {
  const char* name;
  int min_version;
  int max_version;
  bool done;
  const char* server_groups;
  const char* cipher;
  const char* group;
};

class Handshakes : public testing::TestWithParam<ServerCase> {};

TEST_P(Handshakes, ClientNegotiatesOnlyWhatThePolicyAllows) {
  Ctx client(SSL_CTX_new(TLS_client_method()));
  ASSERT_TRUE(apply_tls_policy(client.get()).has_value());
  Ctx server = make_server(GetParam().min_version, GetParam().max_version, GetParam().server_groups);
  Handshake result = shake(client.get(), server.get());
  ASSERT_EQ(result.done, GetParam().done);
  if (result.done) {
    EXPECT_EQ(result.cipher, GetParam().cipher);
    EXPECT_EQ(result.group, GetParam().group);
    std::vector<int> expected{NID_X25519, NID_X9_62_prime256v1, NID_secp384r1};
    std::vector<int> offered = result.offered_groups;
    if (tls_policy().hybrid_offered) {
      ASSERT_FALSE(offered.empty());
      offered.erase(offered.begin());
    }
    EXPECT_EQ(offered, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Servers, Handshakes,
    testing::Values(ServerCase{"tls13", TLS1_3_VERSION, TLS1_3_VERSION, true, "X25519:P-256:P-384",
                               "TLS_AES_256_GCM_SHA384", "X25519"},
                    ServerCase{"tls13_p384_only", TLS1_3_VERSION, TLS1_3_VERSION, true, "P-384",
                               "TLS_AES_256_GCM_SHA384", "secp384r1"},
                    ServerCase{"tls12", TLS1_2_VERSION, TLS1_2_VERSION, true, "P-256",
                               "TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384", "prime256v1"},
                    ServerCase{"tls11_refused", TLS1_VERSION, TLS1_1_VERSION, false, "X25519", "", ""},
                    ServerCase{"no_common_group", TLS1_2_VERSION, TLS1_3_VERSION, false, "P-521", "", ""}),
    [](const auto& test_case) { return test_case.param.name; });

}  // namespace
}  // namespace brelk::net
