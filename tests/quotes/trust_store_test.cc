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
#include <span>
#include <string>
#include <vector>

#include "assets/root_bundle.h"
#include "assets/root_bundle_pem.h"
#include "base/handles.h"
#include "quotes/internal/trust_store_parts.h"
#include "tests/quotes/odd_roots.h"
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

// A root as the tests identify it: the SHA-224 digest of its DER and its raw subject.
struct RootId {
  std::string digest;
  std::string subject;
  auto operator<=>(const RootId&) const = default;
};

std::string Sha224Of(std::string_view der) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(der.data(), der.size(), digest, &size, EVP_sha224(), nullptr);
  return std::string(reinterpret_cast<char*>(digest), size);
}

// The roots of a PEM text as OpenSSL's own PEM reader and full certificate parse find them: a
// reading that shares no code with the table's.
std::set<RootId> OpenSslRoots(std::string_view pem) {
  BioPtr bio{BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()))};
  std::set<RootId> roots;
  for (long left = BIO_pending(bio.get()); left > 0;) {
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long size = 0;
    const bool read = PEM_read_bio(bio.get(), &name, &header, &data, &size) == 1;
    const OpenSslBytesPtr owned[] = {OpenSslBytesPtr{reinterpret_cast<unsigned char*>(name)},
                                     OpenSslBytesPtr{reinterpret_cast<unsigned char*>(header)},
                                     OpenSslBytesPtr{data}};
    if (read && std::string_view(name) == "CERTIFICATE" && *header == '\0') {
      const unsigned char* p = data;
      X509Ptr cert{d2i_X509(nullptr, &p, size)};
      if (cert && p == data + size) {
        unsigned char* subject = nullptr;
        const int n = i2d_X509_NAME(X509_get_subject_name(cert.get()), &subject);
        const OpenSslBytesPtr subject_owned{subject};
        roots.insert({Sha224Of(Der(cert.get())),
                      std::string(reinterpret_cast<char*>(subject), static_cast<std::size_t>(n))});
      }
    }
    const long now = BIO_pending(bio.get());
    if (now >= left) break;  // nothing more consumed: the end, or no further block
    left = now;
  }
  ERR_clear_error();
  return roots;
}

std::size_t OpenSslCount(std::string_view pem) { return OpenSslRoots(pem).size(); }

// The tables compiled into test programs when they were built, each with the bundle it came from:
// the shipped extract (or whatever FXQUOTE_ROOT_BUNDLE named), and one with broken, duplicate and
// foreign blocks.
TEST(TrustStoreTest, CompiledTablesHoldWhatTheBundleHolds) {
  const struct {
    const char* name;
    RootTableView table;
    std::string_view pem;
    std::size_t count;  // 0: whatever the bundle holds
  } cases[] = {
      {"program bundle", assets::Roots(), assets::RootBundlePem(), 0},
      {"odd bundle", test::OddRoots(), test::OddBundlePem(), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::set<RootId> expected = OpenSslRoots(c.pem);
    if (c.count != 0) {
      EXPECT_EQ(expected.size(), c.count);
    }
    ASSERT_GT(expected.size(), 0u);
    std::vector<RootId> ids;
    for (const RootEntry& e : c.table.entries) {
      ids.push_back({Sha224Of(c.table.Der(e)), std::string(c.table.Subject(e))});
      // Ordered by subject, and found by it.
      if (ids.size() > 1) {
        EXPECT_LE(ids[ids.size() - 2].subject, ids.back().subject);
      }
      std::span<const RootEntry> found = c.table.Find(c.table.Subject(e));
      EXPECT_TRUE(found.data() <= &e && &e < found.data() + found.size());
    }
    EXPECT_EQ(std::set<RootId>(ids.begin(), ids.end()), expected);
    EXPECT_EQ(ids.size(), expected.size());  // each root once
    // What the build made is what a run-time reading of the same text makes.
    const RootTable parsed = ParseRootBundle(c.pem);
    EXPECT_EQ(parsed.bytes, c.table.bytes);
    ASSERT_EQ(parsed.entries.size(), c.table.entries.size());
    EXPECT_EQ(0, std::memcmp(parsed.entries.data(), c.table.entries.data(),
                             parsed.entries.size() * sizeof(RootEntry)));
    TrustStore roots = BuildTrustStore(c.table);
    ASSERT_NE(roots.store, nullptr);
    EXPECT_EQ(roots.count, expected.size());
  }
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
  std::vector<std::string> ders = DersOf(assets::RootBundlePem());
  ASSERT_EQ(ders.size(), OpenSslCount(assets::RootBundlePem()));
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
