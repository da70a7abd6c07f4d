// The client and the latest-quotes exchange against a real HTTPS server on 127.0.0.1.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "quotes/client.h"
#include "quotes/latest.h"
#include "tools/testserver/https_server.h"
#include "tools/testserver/pki.h"

namespace fxq::quotes {
namespace {

using std::chrono::milliseconds;
using testserver::Credential;
using testserver::HttpRequest;
using testserver::HttpsServer;
using testserver::Reply;
using testing::HasSubstr;
using testing::StartsWith;

constexpr const char* kTwoQuotes =
    R"({"code":0,"message":"ok","data":[{"currencyCHName":"美元","currencyENName":"USD"},)"
    R"({"currencyCHName":"欧元","currencyENName":"EUR"}]})";

class ClientTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ca_ = new Credential(testserver::MakeRootCa("test root"));
    leaf_ = new Credential(testserver::IssueLeaf(*ca_, {"localhost"}, {"127.0.0.1"}));
  }
  static void TearDownTestSuite() {
    delete leaf_;
    delete ca_;
  }

  // A server answering with `handler`, and a client trusting `roots` (the test root by default).
  void Serve(testserver::Handler handler, const Credential* leaf = nullptr,
             testserver::ServerOptions options = {}) {
    server_ = std::make_unique<HttpsServer>(leaf ? *leaf : *leaf_, std::move(handler), options);
  }
  Result<std::vector<GetLatestData>> Fetch(milliseconds limit = kTimeLimit,
                                           const std::string& roots = "") {
    Client client(limit);
    client.InstallTransport(BuildTrustStore(roots.empty() ? ca_->CertPem() : roots));
    return GetLatest(client, {server_->Origin(), "https://www.bank.test"});
  }
  std::string Url() const { return server_->Origin() + "/exchanges/ns/getLatest"; }

  static Credential* ca_;
  static Credential* leaf_;
  std::unique_ptr<HttpsServer> server_;
};

Credential* ClientTest::ca_ = nullptr;
Credential* ClientTest::leaf_ = nullptr;

Reply Json(std::string body, int status = 200) {
  return Reply{status, {{"Content-Type", "application/json"}}, std::move(body)};
}

TEST_F(ClientTest, SendsTheExactRequestAndDecodesTheReply) {
  Serve([](const HttpRequest&) { return Json(kTwoQuotes); });
  auto r = Fetch();
  ASSERT_TRUE(r.has_value()) << r.error().text;
  ASSERT_EQ(r.value().size(), 2u);
  EXPECT_EQ(r.value()[1].CurrencyCHName, "欧元");

  auto requests = server_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].raw,
            "POST /exchanges/ns/getLatest HTTP/1.1\r\n"
            "Host: 127.0.0.1:" + std::to_string(server_->port()) + "\r\n"
            "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
            "Gecko) Chrome/116.0.0.0 Safari/537.36 Edg/116.0.1938.76\r\n"
            "Content-Length: 0\r\n"
            "Accept: */*\r\n"
            "Accept-Language: zh-CN,zh;q=0.9,en;q=0.8,en-GB;q=0.7,en-US;q=0.6\r\n"
            "Connection: keep-alive\r\n"
            "Content-Type: application/json\r\n"
            "Dnt: 1\r\n"
            "Origin: https://www.bank.test\r\n"
            "Referer: https://www.bank.test/\r\n"
            "Sec-Ch-Ua: \"Chromium\";v=\"116\", \"Not)A;Brand\";v=\"24\", \"Microsoft Edge\";v=\"116\"\r\n"
            "Sec-Ch-Ua-Mobile: ?0\r\n"
            "Sec-Ch-Ua-Platform: \"Windows\"\r\n"
            "Sec-Fetch-Dest: empty\r\n"
            "Sec-Fetch-Mode: cors\r\n"
            "Sec-Fetch-Site: same-site\r\n"
            "Accept-Encoding: gzip\r\n"
            "\r\n");
  EXPECT_EQ(requests[0].body, "");
}

TEST_F(ClientTest, StatusIsNeverExamined) {
  Serve([](const HttpRequest&) { return Json(kTwoQuotes, 500); });
  auto r = Fetch();
  ASSERT_TRUE(r.has_value()) << r.error().text;
  EXPECT_EQ(r.value().size(), 2u);
}

TEST_F(ClientTest, ServiceCodeErrorShowsTheWholeDecompressedReply) {
  const std::string body = "{\"code\":1,\n\"message\":\"系统繁忙\"}\n";
  Serve([&](const HttpRequest&) {
    Reply r = Json(testserver::Gzip(body));
    r.fields.emplace_back("Content-Encoding", "gzip");
    return r;
  });
  auto r = Fetch();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text, "resp code is 1, body is " + body);
}

TEST_F(ClientTest, GzipReplyIsDecoded) {
  Serve([](const HttpRequest&) {
    Reply r = Json(testserver::Gzip(kTwoQuotes));
    r.fields.emplace_back("Content-Encoding", "gzip");
    return r;
  });
  auto r = Fetch();
  ASSERT_TRUE(r.has_value()) << r.error().text;
  EXPECT_EQ(r.value()[0].CurrencyENName, "USD");
}

TEST_F(ClientTest, CorruptGzipFailsWhileReadingTheBody) {
  Serve([](const HttpRequest&) {
    Reply r = Json("this is not gzip at all");
    r.fields.emplace_back("Content-Encoding", "gzip");
    return r;
  });
  auto r = Fetch();
  ASSERT_FALSE(r.has_value());
  EXPECT_THAT(r.error().text, testing::Not(StartsWith("Post ")));
}

TEST_F(ClientTest, HtmlPageIsADecodingError) {
  Serve([](const HttpRequest&) { return Reply{200, {}, "<html>maintenance</html>"}; });
  auto r = Fetch();
  ASSERT_FALSE(r.has_value());
  EXPECT_THAT(r.error().text, HasSubstr("syntax error"));
}

struct TrustCase {
  const char* name;
  std::function<Credential(const Credential& ca)> leaf;
  bool other_roots;  // the client trusts an unrelated root instead of the test root
  const char* cause;
  friend void PrintTo(const TrustCase& c, std::ostream* os) { *os << c.name; }
};

class TrustTest : public ClientTest, public testing::WithParamInterface<TrustCase> {};

TEST_P(TrustTest, VerificationFailsWithItsCause) {
  Credential leaf = GetParam().leaf(*ca_);
  Serve([](const HttpRequest&) { return Json(kTwoQuotes); }, &leaf);
  std::string roots = GetParam().other_roots ? testserver::MakeRootCa("other").CertPem() : "";
  auto r = Fetch(kTimeLimit, roots.empty() ? "" : roots);
  ASSERT_FALSE(r.has_value());
  EXPECT_THAT(r.error().text, StartsWith("Post \"" + Url() + "\": "));
  EXPECT_THAT(r.error().text, HasSubstr(GetParam().cause));
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, TrustTest,
    testing::Values(
        TrustCase{"UnknownRoot",
                  [](const Credential& ca) { return testserver::IssueLeaf(ca, {}, {"127.0.0.1"}); },
                  true, "unknown authority"},
        TrustCase{"SelfSignedLeaf",
                  [](const Credential&) { return testserver::MakeRootCa("127.0.0.1"); }, false,
                  "unknown authority"},
        TrustCase{"Expired",
                  [](const Credential& ca) {
                    return testserver::IssueLeaf(ca, {}, {"127.0.0.1"},
                                                 {std::chrono::hours(-48), std::chrono::hours(-24)});
                  },
                  false, "expired"},
        TrustCase{"NotYetValid",
                  [](const Credential& ca) {
                    return testserver::IssueLeaf(ca, {}, {"127.0.0.1"},
                                                 {std::chrono::hours(24), std::chrono::hours(48)});
                  },
                  false, "not yet valid"},
        TrustCase{"WrongHost",
                  [](const Credential& ca) { return testserver::IssueLeaf(ca, {"other.test"}, {}); },
                  false, "not valid for this host name"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ClientTest, RootsSharingASubjectAreAllTried) {
  Credential first = testserver::MakeRootCa("shared name");
  Credential second = testserver::MakeRootCa("shared name");
  Credential leaf = testserver::IssueLeaf(second, {}, {"127.0.0.1"});
  Serve([](const HttpRequest&) { return Json(kTwoQuotes); }, &leaf);
  auto r = Fetch(kTimeLimit, first.CertPem() + second.CertPem());
  ASSERT_TRUE(r.has_value()) << r.error().text;
}

TEST_F(ClientTest, EmptyTrustStoreTrustsNothing) {
  Serve([](const HttpRequest&) { return Json(kTwoQuotes); });
  Client client;
  client.InstallTransport(BuildTrustStore(""));
  auto r = GetLatest(client, {server_->Origin(), "https://www.bank.test"});
  ASSERT_FALSE(r.has_value());
  EXPECT_THAT(r.error().text, HasSubstr("unknown authority"));
}

TEST_F(ClientTest, OutdatedTlsIsRefused) {
  testserver::ServerOptions old;
  old.max_tls_version = TLS1_1_VERSION;
  Serve([](const HttpRequest&) { return Json(kTwoQuotes); }, nullptr, old);
  auto r = Fetch();
  ASSERT_FALSE(r.has_value());
  EXPECT_THAT(r.error().text, StartsWith("Post \"" + Url() + "\": "));
  EXPECT_TRUE(server_->Requests().empty());
}

TEST_F(ClientTest, ProxyVariablesAreIgnored) {
  Serve([](const HttpRequest&) { return Json(kTwoQuotes); });
  for (const char* v : {"https_proxy", "HTTPS_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"}) {
    setenv(v, "http://127.0.0.1:9", 1);  // nothing listens on the discard port
  }
  auto r = Fetch();
  for (const char* v : {"https_proxy", "HTTPS_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"}) {
    unsetenv(v);
  }
  ASSERT_TRUE(r.has_value()) << r.error().text;
}

TEST_F(ClientTest, TimeLimitBeforeTheHeader) {
  Serve([](const HttpRequest&) {
    Reply r = Json(kTwoQuotes);
    r.delay_head = milliseconds(3000);
    return r;
  });
  auto r = Fetch(milliseconds(300));
  ASSERT_FALSE(r.has_value());
  EXPECT_THAT(r.error().text, StartsWith("Post \"" + Url() + "\": "));
  EXPECT_THAT(r.error().text, HasSubstr("time limit exceeded while awaiting headers"));
}

TEST_F(ClientTest, TimeLimitWhileReadingTheBody) {
  Serve([](const HttpRequest&) {
    Reply r = Json(kTwoQuotes);
    r.delay_body = milliseconds(3000);
    return r;
  });
  auto r = Fetch(milliseconds(300));
  ASSERT_FALSE(r.has_value());
  EXPECT_THAT(r.error().text, testing::Not(StartsWith("Post ")));
  EXPECT_THAT(r.error().text, HasSubstr("time limit or cancellation struck while reading body"));
}

TEST_F(ClientTest, TimeLimitCoversAllRedirects) {
  // Each hop is quick, together they are not.
  Serve([](const HttpRequest& req) {
    Reply r = Json(kTwoQuotes, 307);
    r.fields.emplace_back("Location", req.target + "x");
    r.delay_head = milliseconds(150);
    return r;
  });
  auto r = Fetch(milliseconds(400));
  ASSERT_FALSE(r.has_value());
  EXPECT_THAT(r.error().text, HasSubstr("awaiting headers"));
  EXPECT_LE(server_->Requests().size(), 4u);
}

// Redirects: `hops` redirect replies with `status`, then the quotes.
Reply RedirectThenQuotes(const HttpRequest& req, int hops, int status) {
  int n = static_cast<int>(std::count(req.target.begin(), req.target.end(), 'r'));
  if (req.target.find("/exchanges") == 0) n = 0;
  if (n >= hops) return Json(kTwoQuotes);
  Reply r{status, {{"Location", "/" + std::string(static_cast<std::size_t>(n + 1), 'r')}}, ""};
  return r;
}

TEST_F(ClientTest, NineRedirectsAreFollowedTheTenthStops) {
  Serve([](const HttpRequest& req) { return RedirectThenQuotes(req, 9, 307); });
  auto ok = Fetch();
  ASSERT_TRUE(ok.has_value()) << ok.error().text;
  EXPECT_EQ(server_->Requests().size(), 10u);

  Serve([](const HttpRequest& req) { return RedirectThenQuotes(req, 10, 307); });
  auto r = Fetch();
  ASSERT_FALSE(r.has_value());
  EXPECT_THAT(r.error().text, StartsWith("Post \""));
  EXPECT_THAT(r.error().text, HasSubstr("\": stopped after 10 redirects"));
  EXPECT_EQ(server_->Requests().size(), 10u);
}

TEST_F(ClientTest, SeeOtherBecomesAGetWithoutBodyFields) {
  for (int status : {301, 302, 303}) {
    SCOPED_TRACE(status);
    Serve([=](const HttpRequest& req) { return RedirectThenQuotes(req, 1, status); });
    auto r = Fetch();
    ASSERT_TRUE(r.has_value()) << r.error().text;
    auto reqs = server_->Requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[1].method, "GET");
    EXPECT_EQ(reqs[1].Field("Content-Type"), nullptr);
    EXPECT_EQ(reqs[1].Field("Content-Length"), nullptr);
    ASSERT_NE(reqs[1].Field("Origin"), nullptr);  // the other fields are carried over
    EXPECT_EQ(*reqs[1].Field("Accept-Encoding"), "gzip");
  }
}

TEST_F(ClientTest, TemporaryRedirectRepeatsThePost) {
  for (int status : {307, 308}) {
    SCOPED_TRACE(status);
    Serve([=](const HttpRequest& req) { return RedirectThenQuotes(req, 1, status); });
    auto r = Fetch();
    ASSERT_TRUE(r.has_value()) << r.error().text;
    auto reqs = server_->Requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[1].method, "POST");
    EXPECT_EQ(*reqs[1].Field("Content-Type"), "application/json");
    EXPECT_EQ(*reqs[1].Field("Content-Length"), "0");
  }
}

TEST_F(ClientTest, RedirectWithoutLocationIsTheReply) {
  Serve([](const HttpRequest&) { return Json(kTwoQuotes, 302); });
  auto r = Fetch();
  ASSERT_TRUE(r.has_value()) << r.error().text;
  EXPECT_EQ(server_->Requests().size(), 1u);
}

TEST_F(ClientTest, MalformedEndpointIsReportedByTheUrlParser) {
  Client client;
  client.InstallTransport(BuildTrustStore(""));
  auto r = GetLatest(client, {"https://exa mple.test:99999", ""});
  ASSERT_FALSE(r.has_value());
  EXPECT_THAT(r.error().text, StartsWith("parse \"https://exa mple.test:99999"));
}

}  // namespace
}  // namespace fxq::quotes
