// A certificate authority made at test time, and server certificates signed by it.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "net/test_seams.hpp"
#include "support/fixture_server.hpp"

namespace pellux::testing {

namespace {

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* c) const { X509_free(c); }
};
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

void check(bool ok) {
  if (!ok) std::abort();  // a broken OpenSSL leaves no test worth running
}

// Each call makes a new P-256 key, so every server certificate has its own.
Key new_key() {
  Key key(EVP_EC_gen("P-256"));
  check(key != nullptr);
  return key;
}

// Giving the context both issuer and subject lets extensions such as a "hash" subject key
// identifier be worked out.
void add_ext(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  check(ext != nullptr);
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Version value 2 means X.509 v3, which extensions need. Validity runs from an hour ago, to allow
// for clock skew, to seven days ahead. The caller sets the issuer and signs.
Cert new_cert(EVP_PKEY* key, const std::string& common_name, long serial) {
  Cert cert(X509_new());
  check(cert != nullptr);
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0);
  return cert;
}

std::string pem_of(X509* cert) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_X509(bio.get(), cert);
  char* data = nullptr;
  // The BIO's buffer has no terminating NUL, so the length is used, and the bytes are copied
  // before the BIO is freed.
  long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(n));
}

std::string pem_of(EVP_PKEY* key) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(n));
}

struct Authority {
  Key key;
  Cert cert;
  std::string pem;

  // Self-signed: the issuer is its own subject and the signature uses its own key. It takes serial
  // 1, and server certificates count on from 2.
  Authority() : key(new_key()), cert(new_cert(key.get(), "Pellux Test CA", 1)) {
    X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get()));
    add_ext(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    add_ext(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    add_ext(cert.get(), cert.get(), NID_subject_key_identifier, "hash");
    check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0);
    pem = pem_of(cert.get());
  }
};

const Authority& authority() {
  // Built once on first use with thread-safe initialisation, so every certificate in the process
  // chains to one authority.
  static const Authority ca;
  return ca;
}

}  // namespace

const std::string& test_ca_pem() { return authority().pem; }

TestCertificates make_server_certificate(const std::vector<std::string>& dns_names) {
  // The atomic counter gives each server certificate a distinct serial, even when callers run at
  // once.
  static std::atomic<long> serial{2};
  const Authority& ca = authority();
  Key key = new_key();
  Cert cert = new_cert(key.get(), "127.0.0.1", serial++);
  X509_set_issuer_name(cert.get(), X509_get_subject_name(ca.cert.get()));
  std::string san = "IP:127.0.0.1,DNS:localhost";
  for (const std::string& name : dns_names) san += ",DNS:" + name;
  add_ext(cert.get(), ca.cert.get(), NID_subject_alt_name, san);
  add_ext(cert.get(), ca.cert.get(), NID_basic_constraints, "critical,CA:FALSE");
  add_ext(cert.get(), ca.cert.get(), NID_ext_key_usage, "serverAuth");
  check(X509_sign(cert.get(), ca.key.get(), EVP_sha256()) > 0);
  return TestCertificates{ca.pem, pem_of(cert.get()), pem_of(key.get())};
}

void trust_test_ca() { net::testing::set_trusted_ca(test_ca_pem()); }

}  // namespace pellux::testing
