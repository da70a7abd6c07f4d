// The client against a server that misbehaves after the handshake: post-handshake floods under
// the time limit, renegotiation, the TLS 1.2 key exchange, trailer fields without end.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "quotes/client.h"
#include "quotes/latest.h"
#include "tests/quotes/peer_server.h"
#include "tools/testserver/https_server.h"
#include "tools/testserver/pki.h"

namespace fxq::quotes {
namespace {

using std::chrono::milliseconds;
using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;
using testserver::Credential;
using testserver::PeerOptions;
using testserver::PeerServer;

constexpr const char* kTwoQuotes =
    R"({"code":0,"message":"ok","data":[{"currencyCHName":"美元","currencyENName":"USD"},)"
    R"({"currencyCHName":"欧元","currencyENName":"EUR"}]})";

std::string Reply(std::string_view body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

class PeerTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ca_ = new Credential(testserver::MakeRootCa("peer test root"));
    leaf_ = new Credential(testserver::IssueLeaf(*ca_, {"localhost"}, {"127.0.0.1"}));
  }
  static void TearDownTestSuite() {
    delete leaf_;
    delete ca_;
  }

  Result<QuoteList> Fetch(const std::string& origin, milliseconds limit = kTimeLimit) {
    Client client(limit);
    client.InstallTransport(BuildTrustStore(ca_->CertPem()));
    return GetLatest(client, {origin, "https://www.bank.test"});
  }

  static Credential* ca_;
  static Credential* leaf_;
};

Credential* PeerTest::ca_ = nullptr;
Credential* PeerTest::leaf_ = nullptr;

// Post-handshake messages of TLS 1.3, sent faster than the client can take them: the client runs
// on the server's CPU at a lower priority, so the socket is never empty when it reads. The
// server goes on for kFloodCap unless the client goes away first; a client that never regains
// control from its TLS library ends only then, without the time-limit remark. A starved client
// on a loaded machine may end many seconds after its limit, so its time is bounded far below
// kFloodCap: only a client that ran until the server gave up crosses the bound.
constexpr milliseconds kLimit{1000};
constexpr milliseconds kFloodCap{60000};
constexpr milliseconds kFloodBound = kFloodCap - milliseconds{20000};

struct FloodCase {
  const char* name;
  testserver::PeerScript script;
  const char* starts;  // the message's start, "{url}" standing for the request's URL
  const char* ends;
  // The body case needs the handshake and the header read within the limit before the flood
  // can meet the body: a starved client under a sanitizer takes more than a second for that.
  milliseconds limit = kLimit;
  friend void PrintTo(const FloodCase& c, std::ostream* os) { *os << c.name; }
};

class FloodTest : public PeerTest, public testing::WithParamInterface<FloodCase> {};

TEST_P(FloodTest, TheTimeLimitHolds) {
  const int cpu = sched_getcpu();
  PeerServer server(*leaf_, GetParam().script, {.cpu = cpu});
  Result<QuoteList> r = QuoteList{};
  const auto start = std::chrono::steady_clock::now();
  testserver::RunSlow(cpu, [&] { r = Fetch(server.Origin(), GetParam().limit); });
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r.has_value());
  std::string want = GetParam().starts;
  if (std::size_t at = want.find("{url}"); at != std::string::npos) {
    want.replace(at, 5, server.Origin() + "/exchanges/ns/getLatest");
  }
  EXPECT_EQ(r.error().kind, ErrorKind::kTimeLimit) << r.error().Message();
  EXPECT_THAT(r.error().Message(), StartsWith(want));
  EXPECT_THAT(r.error().Message(), EndsWith(GetParam().ends));
  // Scheduling slack aside, the exchange ends at its limit, long before the server gives up.
  EXPECT_LT(took, kFloodBound);
}

constexpr const char* kHeaders = " (client time limit exceeded while awaiting headers)";
constexpr const char* kBody = " (client time limit or cancellation struck while reading body)";

INSTANTIATE_TEST_SUITE_P(
    Transport, FloodTest,
    testing::Values(FloodCase{"KeyUpdatesBeforeTheHeader",
                              [](SSL* ssl) { testserver::SendKeyUpdates(ssl, -1, kFloodCap); },
                              "Post \"{url}\": ", kHeaders},
                    FloodCase{"TicketsBeforeTheHeader",
                              [](SSL* ssl) { testserver::SendTickets(ssl, -1, kFloodCap); },
                              "Post \"{url}\": ", kHeaders},
                    FloodCase{"KeyUpdatesInTheBody",
                              [](SSL* ssl) {
                                const std::string whole = Reply(kTwoQuotes);
                                const std::size_t cut =
                                    whole.size() - std::string(kTwoQuotes).size() + 30;
                                if (!testserver::WriteText(ssl, whole.substr(0, cut))) return;
                                testserver::SendKeyUpdates(ssl, -1, kFloodCap);
                              },
                              "reading body: ", kBody, milliseconds{4000}}),
    [](const auto& p) { return std::string(p.param.name); });

// A bounded number of them is no attack: the reply after them is read as usual.
TEST_F(PeerTest, ManyPostHandshakeMessagesThenTheReply) {
  const struct {
    const char* name;
    testserver::PeerScript script;
  } cases[] = {
      {"KeyUpdates",
       [](SSL* ssl) {
         if (testserver::SendKeyUpdates(ssl, 1000, {}))
           testserver::WriteText(ssl, Reply(kTwoQuotes));
       }},
      {"Tickets",
       [](SSL* ssl) {
         if (testserver::SendTickets(ssl, 200, {})) testserver::WriteText(ssl, Reply(kTwoQuotes));
       }},
  };
  const int cpu = sched_getcpu();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PeerServer server(*leaf_, c.script, {.cpu = cpu});
    Result<QuoteList> r = QuoteList{};
    // A limit that a slow client on a machine busy with other tests cannot reach: the case is
    // about reading on after the messages, not about time.
    testserver::RunSlow(cpu, [&] { r = Fetch(server.Origin(), milliseconds(30000)); });
    ASSERT_TRUE(r.has_value()) << r.error().Message();
    ASSERT_EQ(r.value().size(), 2u);
    EXPECT_EQ(r.value()[1].CurrencyENName, "EUR");
  }
}

// A TLS 1.2 server that asks to renegotiate, to present a certificate the first handshake would
// not have accepted. The client starts no renegotiation and accepts none: the request ends the
// exchange, before the header as in the body.
TEST_F(PeerTest, RenegotiationIsRefused) {
  const Credential other_host = testserver::IssueLeaf(*ca_, {"other.test"}, {});
  const Credential other_root = testserver::MakeRootCa("not trusted");
  const Credential unknown = testserver::IssueLeaf(other_root, {}, {"127.0.0.1"});
  const std::string whole = Reply(kTwoQuotes);
  const std::size_t in_body = whole.size() - std::string(kTwoQuotes).size() + 30;
  const struct {
    const char* name;
    const Credential& next;
    std::size_t sent_before;  // bytes of the reply sent before the request
    const char* starts;
  } cases[] = {
      {"OtherHostBeforeTheHeader", other_host, 0, "Post \"{url}\": "},
      {"OtherHostInTheBody", other_host, in_body, "reading body: "},
      {"UnknownAuthorityInTheBody", unknown, in_body, "reading body: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PeerServer server(*leaf_,
                      [&](SSL* ssl) {
                        if (!testserver::WriteText(ssl, whole.substr(0, c.sent_before))) return;
                        testserver::Renegotiate(ssl, c.next);
                        testserver::WriteText(ssl, whole.substr(c.sent_before));
                      },
                      {.max_version = TLS1_2_VERSION, .no_resumption = true});
    auto r = Fetch(server.Origin());
    ASSERT_FALSE(r.has_value());
    std::string want = c.starts;
    if (std::size_t at = want.find("{url}"); at != std::string::npos) {
      want.replace(at, 5, server.Origin() + "/exchanges/ns/getLatest");
    }
    EXPECT_EQ(r.error().kind, ErrorKind::kTls);
    EXPECT_EQ(r.error().Message(), want +
                                       "the server asked to renegotiate TLS, which this client "
                                       "refuses");
  }
}

// For TLS 1.2 the client offers only key exchanges over the groups it names (ECDHE), with AES-GCM
// or ChaCha20-Poly1305 first and then AES-CBC, and asks for encrypt-then-MAC for the CBC ones;
// TLS 1.3 keeps the library's suites.
TEST_F(PeerTest, ClientHelloOffersOnlyEcdheSuites) {
  PeerServer server(*leaf_, [](SSL* ssl) { testserver::WriteText(ssl, Reply(kTwoQuotes)); });
  auto r = Fetch(server.Origin());
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  const auto offered = server.OfferedSuites();
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_THAT(offered[0], testing::ElementsAre(0x1302, 0x1303,
                                               0x1301,  // TLS 1.3: AES-256-GCM, ChaCha20, AES-128
                                               0xC02C, 0xC030,  // ECDHE-ECDSA/RSA-AES256-GCM-SHA384
                                               0xCCA9, 0xCCA8,  // ECDHE-ECDSA/RSA-CHACHA20-POLY1305
                                               0xC02B, 0xC02F,  // ECDHE-ECDSA/RSA-AES128-GCM-SHA256
                                               0xC009, 0xC013,  // ECDHE-ECDSA/RSA-AES128-SHA
                                               0xC00A, 0xC014,  // ECDHE-ECDSA/RSA-AES256-SHA
                                               0x00FF));        // the renegotiation-info signal
  const auto extensions = server.OfferedExtensions();
  ASSERT_EQ(extensions.size(), 1u);
  EXPECT_THAT(extensions[0], testing::Contains(TLSEXT_TYPE_encrypt_then_mac));
}

// A TLS 1.2 server limited to a key exchange outside those groups finds nothing in common. (Its
// key is RSA, which all these suites can use; the same server with ECDHE is read, with AES-GCM as
// with AES-CBC.)
TEST_F(PeerTest, ServersWithoutEcdheAreRefused) {
  const Credential rsa = testserver::IssueRsaLeaf(*ca_, {}, {"127.0.0.1"});
  for (const char* suite : {"ECDHE-RSA-AES128-GCM-SHA256", "ECDHE-RSA-AES128-SHA"}) {
    SCOPED_TRACE(suite);
    PeerServer server(rsa, [](SSL* ssl) { testserver::WriteText(ssl, Reply(kTwoQuotes)); },
                      {.max_version = TLS1_2_VERSION, .cipher_list = suite});
    auto r = Fetch(server.Origin());
    ASSERT_TRUE(r.has_value()) << r.error().Message();
  }
  for (const char* suites : {"AES128-GCM-SHA256:AES256-GCM-SHA384:AES128-SHA",
                             "DHE-RSA-AES128-GCM-SHA256:DHE-RSA-AES256-GCM-SHA384:"
                             "DHE-RSA-CHACHA20-POLY1305"}) {
    SCOPED_TRACE(suites);
    std::atomic<bool> served = false;
    PeerServer server(rsa,
                      [&](SSL* ssl) {
                        served = true;
                        testserver::WriteText(ssl, Reply(kTwoQuotes));
                      },
                      {.max_version = TLS1_2_VERSION, .cipher_list = suites});
    auto r = Fetch(server.Origin());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, ErrorKind::kTls) << r.error().Message();
    EXPECT_THAT(r.error().Message(),
                StartsWith("Post \"" + server.Origin() + "/exchanges/ns/getLatest\": "));
    EXPECT_FALSE(served);
  }
}

// Trailer fields count against the header's limits: libcurl keeps every one of them.
TEST_F(PeerTest, TrailerFieldsCountAgainstTheHeaderLimits) {
  const std::string head =
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\na\r\n{\"code\":0}\r\n0\r\n";
  std::string many;
  for (int i = 0; i < 100; ++i) many += "X-T: " + std::string(1000, 'a') + "\r\n";
  const struct {
    const char* name;
    std::string trailer;
    const char* error;  // the error's start; empty: the reply is read
  } cases[] = {
      {"AFewFields", "X-Checksum: 1\r\nX-Other: 2\r\n", ""},
      {"ManyFields", many, "reading body: reply header larger than the limit of 65536 bytes"},
      {"ManyFieldsUnderTheLineLimit",
       [] {
         std::string t;
         for (int i = 0; i < 2000; ++i) t += "X-T: " + std::string(60, 'a') + "\r\n";
         return t;
       }(),
       "reading body: reply header larger than the limit of 65536 bytes"},
      // libcurl holds a trailer line in a smaller buffer than a header line, and refuses a longer
      // one itself.
      {"OneLongLine", "X-T: " + std::string(20000, 'a') + "\r\n", "reading body: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testserver::HttpsServer server(*leaf_, [&](const testserver::HttpRequest&) {
      return testserver::Reply{.raw = head + c.trailer + "\r\n",
                               .after = testserver::AfterReply::kCloseNotify};
    });
    auto r = Fetch(server.Origin());
    if (*c.error == '\0') {
      EXPECT_TRUE(r.has_value()) << r.error().Message();
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_THAT(r.error().Message(), StartsWith(c.error));
    }
  }
}

// A framing field is read from its first line alone by libcurl: a folded one, or a transfer
// coding that is not chunked, would frame the body one way there and another way here.
TEST_F(PeerTest, FramingFieldsHaveOneReading) {
  const char* const kRefused = "reading body: unreadable reply header: ";
  const struct {
    const char* name;
    std::string raw;
    std::string error;  // empty: the reply is read
  } cases[] = {
      // Found by the header fuzz target (fuzz/regressions/header).
      {"FoldedTransferEncoding",
       "HTTP/1.1 200 OK\xde\r\nTransfer-Encoding: gzip,\r\n chkp, chunked\r\n\r\na\r\n{\"\n0\r\n"
       "X-T: 1\r\n\r\n",
       std::string(kRefused) + "a folded Transfer-Encoding"},
      {"FoldedChunked",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding:\r\n chunked\r\n\r\na\r\n{\"code\":0}"
       "\r\n0\r\n\r\n",
       std::string(kRefused) + "a folded Transfer-Encoding"},
      {"FoldedContentLength", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n 0\r\n\r\n{\"code\":0}",
       std::string(kRefused) + "a folded Content-Length"},
      {"GzipThenChunked",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\na\r\n"
       "{\"code\":0}\r\n0\r\n\r\n",
       std::string(kRefused) + "a transfer coding other than chunked"},
      {"TwoFieldsOneChunked",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\n"
       "Transfer-Encoding: chunked\r\n\r\na\r\n{\"code\":0}\r\n0\r\n\r\n",
       std::string(kRefused) + "a transfer coding other than chunked"},
      {"ChunkedAlone",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\na\r\n{\"code\":0}"
       "\r\n0\r\n\r\n",
       ""},
      // A fold elsewhere changes nothing.
      {"FoldedOtherField",
       "HTTP/1.1 200 OK\r\nX-Note: a\r\n b\r\nContent-Length: 10\r\n\r\n"
       "{\"code\":0}",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testserver::HttpsServer server(*leaf_, [&](const testserver::HttpRequest&) {
      return testserver::Reply{.raw = c.raw, .after = testserver::AfterReply::kCloseNotify};
    });
    auto r = Fetch(server.Origin());
    if (c.error.empty()) {
      EXPECT_TRUE(r.has_value()) << r.error().Message();
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().Message(), c.error);
    }
  }
}

}  // namespace
}  // namespace fxq::quotes
