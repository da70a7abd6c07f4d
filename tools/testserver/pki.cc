/*
 * Makes X.509 certificates and keys with OpenSSL and converts them to and from PEM. Each issuing
 * function fills a certificate with a subject, validity and public key, then sets the issuer, adds
 * extensions and signs with the CA's key. The root has to exist first, because leaves take their
 * issuer name and authority key identifier from its certificate.
 */
#include "tools/testserver/pki.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace fxq::testserver {
namespace {

std::string BioText(const BioPtr& bio) {
  char* data = nullptr;
  // The pointer refers to the BIO's own buffer, which has no terminating NUL, so the text is
  // copied by length while the BIO is alive.
  long n = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(n));
}

KeyPtr NewKey() {
  KeyPtr key{EVP_EC_gen("P-256")};
  if (!key) throw std::runtime_error("EC key generation failed");
  return key;
}

void AddExt(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context supplies the certificates behind computed values: "hash" digests the subject's
  // public key, and "keyid" copies the issuer's key identifier. Both must be in place before this
  // call.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  ExtensionPtr ext{X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str())};
  if (!ext) throw std::runtime_error("bad extension " + value);
  // OpenSSL adds a copy, so `ext` still frees its own object; -1 appends at the end.
  X509_add_ext(cert, ext.get(), -1);
}

X509Ptr NewCert(EVP_PKEY* key, const std::string& cn, Validity v) {
  X509Ptr cert{X509_new()};
  // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  // With the top bit clear, the serial fits in 16 bytes of DER without a leading zero byte; a
  // first byte of 0xFF becomes 0x7F.
  serial[0] &= 0x7F;
  BignumPtr bn{BN_bin2bn(serial, sizeof serial, nullptr)};
  BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert.get()));
  // Offsets are seconds from now; the default -3600 puts the start an hour in the past.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), static_cast<long>(v.not_before_offset.count()));
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), static_cast<long>(v.not_after_offset.count()));
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  return cert;
}

}  // namespace

std::string Credential::CertPem() const {
  BioPtr bio{BIO_new(BIO_s_mem())};
  PEM_write_bio_X509(bio.get(), cert.get());
  return BioText(bio);
}

std::string Credential::KeyPem() const {
  BioPtr bio{BIO_new(BIO_s_mem())};
  PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  return BioText(bio);
}

Credential MakeRootCa(const std::string& common_name, Validity validity) {
  Credential ca{NewKey(), nullptr};
  ca.cert = NewCert(ca.key.get(), common_name, validity);
  // Issuer equals subject, as a self-signed root requires.
  X509_set_issuer_name(ca.cert.get(), X509_get_subject_name(ca.cert.get()));
  AddExt(ca.cert.get(), ca.cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  AddExt(ca.cert.get(), ca.cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  // Leaves copy this identifier into their authority key identifier, which ties them to this key.
  AddExt(ca.cert.get(), ca.cert.get(), NID_subject_key_identifier, "hash");
  // Signing comes last because the signature covers the names, dates and extensions set above.
  X509_sign(ca.cert.get(), ca.key.get(), EVP_sha256());
  return ca;
}

Credential IssueLeaf(const Credential& ca, const std::vector<std::string>& dns_names,
                     const std::vector<std::string>& ips, Validity validity) {
  return IssueLeafWithKey(ca, NewKey(), dns_names, ips, validity);
}

Credential IssueRsaLeaf(const Credential& ca, const std::vector<std::string>& dns_names,
                        const std::vector<std::string>& ips) {
  KeyPtr key{EVP_RSA_gen(2048)};
  if (!key) throw std::runtime_error("RSA key generation failed");
  return IssueLeafWithKey(ca, std::move(key), dns_names, ips, {});
}

Credential IssueLeafWithKey(const Credential& ca, KeyPtr key,
                            const std::vector<std::string>& dns_names,
                            const std::vector<std::string>& ips, Validity validity) {
  Credential leaf{std::move(key), nullptr};
  // The Common Name is the first DNS name, else the first IP address, else "leaf".
  std::string cn = !dns_names.empty() ? dns_names.front() : !ips.empty() ? ips.front() : "leaf";
  leaf.cert = NewCert(leaf.key.get(), cn, validity);
  X509_set_issuer_name(leaf.cert.get(), X509_get_subject_name(ca.cert.get()));
  std::string san;
  auto add = [&san](const char* kind, const std::string& name) {
    if (!san.empty()) san += ',';
    san += kind;
    san += name;
  };
  for (const auto& d : dns_names) add("DNS:", d);
  for (const auto& ip : ips) add("IP:", ip);
  // Without names the extension is left out rather than built from an empty value.
  if (!san.empty()) AddExt(leaf.cert.get(), ca.cert.get(), NID_subject_alt_name, san);
  AddExt(leaf.cert.get(), ca.cert.get(), NID_basic_constraints, "critical,CA:FALSE");
  AddExt(leaf.cert.get(), ca.cert.get(), NID_ext_key_usage, "serverAuth");
  AddExt(leaf.cert.get(), ca.cert.get(), NID_authority_key_identifier, "keyid");
  X509_sign(leaf.cert.get(), ca.key.get(), EVP_sha256());
  return leaf;
}

Credential IssueLeafWithoutAltNames(const Credential& ca, const std::string& common_name) {
  Credential leaf{NewKey(), nullptr};
  leaf.cert = NewCert(leaf.key.get(), common_name, {});
  X509_set_issuer_name(leaf.cert.get(), X509_get_subject_name(ca.cert.get()));
  AddExt(leaf.cert.get(), ca.cert.get(), NID_basic_constraints, "critical,CA:FALSE");
  AddExt(leaf.cert.get(), ca.cert.get(), NID_ext_key_usage, "serverAuth");
  AddExt(leaf.cert.get(), ca.cert.get(), NID_authority_key_identifier, "keyid");
  X509_sign(leaf.cert.get(), ca.key.get(), EVP_sha256());
  return leaf;
}

Credential LoadCredential(const std::string& cert_pem, const std::string& key_pem) {
  Credential c;
  // The BIO reads straight from the caller's string without copying it, so the string must outlive
  // the BIO.
  BioPtr cb{BIO_new_mem_buf(cert_pem.data(), static_cast<int>(cert_pem.size()))};
  c.cert.reset(PEM_read_bio_X509(cb.get(), nullptr, nullptr, nullptr));
  BioPtr kb{BIO_new_mem_buf(key_pem.data(), static_cast<int>(key_pem.size()))};
  // Certificate and key are parsed independently, so one can be null while the other is set;
  // callers need to check both.
  c.key.reset(PEM_read_bio_PrivateKey(kb.get(), nullptr, nullptr, nullptr));
  return c;
}

}  // namespace fxq::testserver
