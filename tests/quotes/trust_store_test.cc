#include "quotes/trust_store.h"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "assets/root_bundle.h"
#include "base/handles.h"
#include "quotes/internal/trust_store_parts.h"
#include "tools/testserver/pki.h"

namespace fxq::quotes {
namespace {

using testserver::Credential;

std::string Der(const X509* cert) {
  unsigned char* buf = nullptr;
  const int n = i2d_X509(cert, &buf);
  const OpenSslBytesPtr owned{buf};
  return std::string(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n > 0 ? n : 0));
}

// DER as a PEM block with lines of `width` Base64 characters.
std::string Pem(const std::string& der, std::size_t width = 64) {
  std::string b64(4 * ((der.size() + 2) / 3), '\0');
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()),
                  reinterpret_cast<const unsigned char*>(der.data()), static_cast<int>(der.size()));
  std::string pem = "-----BEGIN CERTIFICATE-----\n";
  for (std::size_t i = 0; i < b64.size(); i += width) pem += b64.substr(i, width) + "\n";
  return pem + "-----END CERTIFICATE-----\n";
}

// The certificates of a PEM text, in order, as DER.
std::vector<std::string> DersOf(std::string_view pem) {
  std::vector<std::string> ders;
  std::size_t pos = 0;
  internal::PemBlock block;
  std::string der;
  while (internal::NextPemBlock(pem, pos, block)) {
    if (internal::DecodePemBody(block.body, der)) ders.push_back(der);
  }
  return ders;
}

// Whether `leaf` verifies against `roots` alone (chain building asks the store for the issuer).
int Verify(const TrustStore& roots, X509* leaf, int& error) {
  StoreCtxPtr ctx{X509_STORE_CTX_new()};
  if (!ctx || X509_STORE_CTX_init(ctx.get(), roots.store.get(), leaf, nullptr) != 1) return -1;
  int ok = X509_verify_cert(ctx.get());
  error = X509_STORE_CTX_get_error(ctx.get());
  return ok;
}

// Distinct certificates of a PEM text as OpenSSL's own PEM reader finds them, so the store's
// count is checked against a parse that shares no code with it.
std::size_t OpenSslCount(std::string_view pem) {
  BioPtr bio{BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()))};
  std::set<std::string> seen;
  while (X509Ptr cert{PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)}) {
    seen.insert(Der(cert.get()));
  }
  ERR_clear_error();
  return seen.size();
}

// Whatever bundle the build compiled in (FXQUOTE_ROOT_BUNDLE), every root of it is trusted.
TEST(TrustStoreTest, EmbeddedBundleGivesAllItsRoots) {
  std::size_t expected = OpenSslCount(assets::RootBundle());
  ASSERT_GT(expected, 0u);
  TrustStore roots = BuildTrustStore(assets::RootBundle());
  ASSERT_NE(roots.store, nullptr);
  EXPECT_EQ(roots.count, expected);
}

// The bundle the repository ships is the Mozilla extract of 4 November 2025, byte for byte.
TEST(TrustStoreTest, DefaultBundleIsTheShippedExtract) {
  std::ifstream in(FXQ_TEST_DEFAULT_BUNDLE, std::ios::binary);
  ASSERT_TRUE(in) << FXQ_TEST_DEFAULT_BUNDLE;
  std::string pem{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(pem.size(), 230814u);
  EXPECT_NE(pem.find("as of: Tue Nov  4 04:12:02 2025 GMT"), std::string::npos);
  EXPECT_EQ(BuildTrustStore(pem).count, 148u);
  EXPECT_EQ(OpenSslCount(pem), 148u);
}

TEST(TrustStoreTest, SkipsWhatIsNotAPlainCertificateAndDuplicates) {
  std::string a = testserver::MakeRootCa("root a").CertPem();
  std::string b = testserver::MakeRootCa("root b").CertPem();
  std::string with_header = b;
  with_header.insert(with_header.find('\n') + 1, "Proc-Type: 4,ENCRYPTED\n\n");
  // Valid Base64, but only the first bytes of a certificate.
  std::string broken = "-----BEGIN CERTIFICATE-----\n" + b.substr(b.find('\n') + 1, 64) +
                       "\n-----END CERTIFICATE-----\n";
  // The same DER in other line lengths is the same certificate.
  std::string a_rewrapped = Pem(DersOf(a).at(0), 76);
  std::string pem = "## comment\nRoot A\n======\n" + a + "\n" + a +  // a twice
                    a_rewrapped + with_header + broken +
                    "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n" +
                    "-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----\n" +
                    "-----BEGIN CERTIFICATE-----\nunterminated\n";
  EXPECT_EQ(BuildTrustStore(pem).count, 1u);
  EXPECT_EQ(BuildTrustStore(pem + b).count, 2u);
}

// Only roots sharing a subject are digested to find duplicates: distinct roots of one subject
// all stay, a repeated one does not.
TEST(TrustStoreTest, RootsOfOneSubjectAreDuplicatesOnlyWhenIdentical) {
  std::string first = testserver::MakeRootCa("shared name").CertPem();
  std::string second = testserver::MakeRootCa("shared name").CertPem();
  EXPECT_EQ(BuildTrustStore(first + second).count, 2u);
  EXPECT_EQ(BuildTrustStore(first + second + first + second).count, 2u);
}

TEST(TrustStoreTest, NothingParsableGivesAnEmptyStoreNotNone) {
  TrustStore roots = BuildTrustStore("not a bundle");
  EXPECT_NE(roots.store, nullptr);
  EXPECT_EQ(roots.count, 0u);
}

// Offsets into the DER of a small root: 30 82 LL LL | 30 82 LL LL (to be signed) | a0 03 02 01 02
// (version) | 02 ... (serial).
TEST(TrustStoreTest, StructurallyBrokenDerIsSkipped) {
  const std::string good = Der(testserver::MakeRootCa("broken root").cert.get());
  ASSERT_EQ(good.substr(0, 2), "\x30\x82");
  ASSERT_EQ(good.substr(4, 2), "\x30\x82");
  ASSERT_EQ(good.substr(8, 6), std::string("\xa0\x03\x02\x01\x02\x02", 6));
  auto with = [&](std::size_t at, char byte) {
    std::string der = good;
    der[at] = byte;
    return der;
  };
  // Cut inside the signature, with the outer length made to match, so only the inner
  // structure shows the cut.
  std::string cut = good.substr(0, good.size() - 5);
  cut[2] = static_cast<char>((cut.size() - 4) >> 8);
  cut[3] = static_cast<char>((cut.size() - 4) & 0xff);
  struct Case {
    const char* name;
    std::string der;
  } cases[] = {
      {"truncated", good.substr(0, good.size() - 1)},
      {"truncated with consistent outer length", cut},
      {"trailing bytes", good + std::string("\0\0", 2)},
      {"outer tag a SET", with(0, '\x31')},
      {"version under the wrong context tag", with(8, '\xa1')},
      {"serial a BOOLEAN", with(13, '\x01')},
      {"inner length too long", with(7, static_cast<char>(good[7] + 1))},
  };
  ASSERT_EQ(BuildTrustStore(Pem(good)).count, 1u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string subject;
    EXPECT_FALSE(internal::ParseRoot(c.der, subject));
    EXPECT_EQ(BuildTrustStore(Pem(c.der)).count, 0u);
  }
}

// The root parse leaves the key undecoded but must accept and refuse the same encodings as a
// full certificate parse. Compared on every root of the bundle and on damaged copies of a few.
TEST(TrustStoreTest, RootParseAgreesWithTheFullParse) {
  auto full_parse = [](const std::string& der) {
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    const X509Ptr cert{d2i_X509(nullptr, &p, static_cast<long>(der.size()))};
    return cert && p == reinterpret_cast<const unsigned char*>(der.data()) + der.size();
  };
  std::vector<std::string> ders = DersOf(assets::RootBundle());
  ASSERT_EQ(ders.size(), OpenSslCount(assets::RootBundle()));
  std::string subject;
  for (const std::string& der : ders) {
    ASSERT_TRUE(internal::ParseRoot(der, subject));
    EXPECT_TRUE(full_parse(der));
  }
  int accepted = 0;
  int refused = 0;
  for (std::size_t i = 0; i < ders.size(); i += 37) {  // RSA and EC roots among them
    const std::string& der = ders[i];
    for (std::size_t at = 0; at < der.size(); at += (at < 300 ? 1 : 11)) {
      for (int byte : {0x00, 0x02, 0x13, 0x30, 0x81, 0xa0}) {
        std::string damaged = der;
        damaged[at] = static_cast<char>(byte);
        bool ours = internal::ParseRoot(damaged, subject);
        ASSERT_EQ(ours, full_parse(damaged))
            << "root " << i << ", byte " << at << " set to " << byte;
        ++(ours ? accepted : refused);
      }
    }
  }
  // Both outcomes occur, so the comparison means something.
  EXPECT_GT(accepted, 100);
  EXPECT_GT(refused, 100);
}

// Overwrites the public key of `cert` in its DER, keeping every length: the structure still
// parses, the key does not decode.
std::string WithGarbageKey(const X509* cert) {
  std::string der = Der(cert);
  const ASN1_BIT_STRING* key = X509_get0_pubkey_bitstr(cert);
  std::string bits(reinterpret_cast<const char*>(ASN1_STRING_get0_data(key)),
                   static_cast<std::size_t>(ASN1_STRING_length(key)));
  std::size_t at = der.find(bits);
  if (at != std::string::npos) std::memset(der.data() + at + 1, 0x5a, bits.size() - 1);
  return der;
}

TEST(TrustStoreTest, ChainVerifiesAgainstARootDecodedOnDemand) {
  Credential ca = testserver::MakeRootCa("on demand root");
  Credential leaf = testserver::IssueLeaf(ca, {"localhost"}, {});
  Credential other = testserver::MakeRootCa("unrelated root");
  TrustStore roots = BuildTrustStore(other.CertPem() + ca.CertPem());
  ASSERT_EQ(roots.count, 2u);
  int error = 0;
  EXPECT_EQ(Verify(roots, leaf.cert.get(), error), 1) << X509_verify_cert_error_string(error);
  // Asked again, the root now comes from the store's cache.
  EXPECT_EQ(Verify(roots, leaf.cert.get(), error), 1) << X509_verify_cert_error_string(error);
}

// A root whose structure parses but whose key is garbage cannot be told apart at start-up without
// decoding its key: it is added (as a full parse adds it too, keeping the key undecoded), and a
// chain that needs it fails verification cleanly: with no usable key it is never taken for the
// issuer, so the chain ends at an unknown authority.
TEST(TrustStoreTest, RootWithAnUndecodableKeyIsKeptButVerifiesNothing) {
  Credential ca = testserver::MakeRootCa("garbage key root");
  Credential leaf = testserver::IssueLeaf(ca, {"localhost"}, {});
  std::string damaged = WithGarbageKey(ca.cert.get());
  ASSERT_NE(damaged, Der(ca.cert.get()));
  TrustStore roots = BuildTrustStore(Pem(damaged));
  EXPECT_EQ(roots.count, 1u);
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    int error = X509_V_OK;
    EXPECT_EQ(Verify(roots, leaf.cert.get(), error), 0);
    EXPECT_TRUE(error == X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY ||
                error == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY)
        << X509_verify_cert_error_string(error);
  }
}

}  // namespace
}  // namespace fxq::quotes
