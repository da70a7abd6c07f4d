#include "quotes/trust_store.h"

#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <string>

#include "assets/root_bundle.h"
#include "tools/testserver/pki.h"

namespace fxq::quotes {
namespace {

TEST(TrustStoreTest, EmbeddedBundleGivesAllItsRoots) {
  EXPECT_EQ(assets::RootBundle().size(), 230814u);
  TrustStore roots = BuildTrustStore(assets::RootBundle());
  ASSERT_NE(roots.store, nullptr);
  EXPECT_EQ(roots.count, 148u);
}

TEST(TrustStoreTest, SkipsWhatIsNotAPlainCertificateAndDuplicates) {
  std::string a = testserver::MakeRootCa("root a").CertPem();
  std::string b = testserver::MakeRootCa("root b").CertPem();
  std::string with_header = b;
  with_header.insert(with_header.find('\n') + 1, "Proc-Type: 4,ENCRYPTED\n\n");
  // Valid Base64, but only the first bytes of a certificate.
  std::string broken = "-----BEGIN CERTIFICATE-----\n" + b.substr(b.find('\n') + 1, 64) +
                       "\n-----END CERTIFICATE-----\n";
  std::string pem = "## comment\nRoot A\n======\n" + a + "\n" + a +  // a twice
                    with_header + broken +
                    "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n" +
                    "-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----\n" +
                    "-----BEGIN CERTIFICATE-----\nunterminated\n";
  EXPECT_EQ(BuildTrustStore(pem).count, 1u);
  EXPECT_EQ(BuildTrustStore(pem + b).count, 2u);
}

TEST(TrustStoreTest, NothingParsableGivesAnEmptyStoreNotNone) {
  TrustStore roots = BuildTrustStore("not a bundle");
  EXPECT_NE(roots.store, nullptr);
  EXPECT_EQ(roots.count, 0u);
}

}  // namespace
}  // namespace fxq::quotes
