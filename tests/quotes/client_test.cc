// The client and the latest-quotes exchange against a real HTTPS server on 127.0.0.1.

#include "quotes/client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "quotes/latest.h"
#include "tools/testserver/https_server.h"
#include "tools/testserver/pki.h"

namespace fxq::quotes {
namespace {

using std::chrono::milliseconds;
using testing::HasSubstr;
using testing::StartsWith;
using testserver::Credential;
using testserver::HttpRequest;
using testserver::HttpsServer;
using testserver::Reply;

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
  Result<QuoteList> Fetch(milliseconds limit = kTimeLimit, const std::string& roots = "") {
    Client client(limit);
    client.InstallTransport(BuildTrustStore(roots.empty() ? ca_->CertPem() : roots));
    return GetLatest(client, {server_->Origin(), "https://www.bank.test"});
  }
  std::string Url() const { return server_->Origin() + "/exchanges/ns/getLatest"; }

  // One exchange through the client alone: the reply body exactly as the decoder would get it.
  Result<Response> Exchange(const std::string& path = "/exchanges/ns/getLatest",
                            const Header& header = {}) {
    Client client;
    client.InstallTransport(BuildTrustStore(ca_->CertPem()));
    Result<Request> request = NewRequest("POST", server_->Origin() + path);
    if (!request) return request.error();
    request.value().header = header;
    return client.Do(request.value());
  }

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
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  ASSERT_EQ(r.value().size(), 2u);
  EXPECT_EQ(r.value()[1].CurrencyCHName, "欧元");

  auto requests = server_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(
      requests[0].raw,
      "POST /exchanges/ns/getLatest HTTP/1.1\r\n"
      "Host: 127.0.0.1:" +
          std::to_string(server_->port()) +
          "\r\n"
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
          "Sec-Ch-Ua: \"Chromium\";v=\"116\", \"Not)A;Brand\";v=\"24\", \"Microsoft "
          "Edge\";v=\"116\"\r\n"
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
  ASSERT_TRUE(r.has_value()) << r.error().Message();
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
  EXPECT_EQ(r.error().kind, ErrorKind::kService);
  EXPECT_EQ(r.error().Message(), "resp code is 1, body is " + body);
}

TEST_F(ClientTest, GzipReplyIsDecoded) {
  Serve([](const HttpRequest&) {
    Reply r = Json(testserver::Gzip(kTwoQuotes));
    r.fields.emplace_back("Content-Encoding", "gzip");
    return r;
  });
  auto r = Fetch();
  ASSERT_TRUE(r.has_value()) << r.error().Message();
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
  EXPECT_EQ(r.error().kind, ErrorKind::kHttp);
  EXPECT_EQ(r.error().text, "reading body");
}

TEST_F(ClientTest, HtmlPageIsADecodingError) {
  Serve([](const HttpRequest&) { return Reply{200, {}, "<html>maintenance</html>"}; });
  auto r = Fetch();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, ErrorKind::kDecoding);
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
  EXPECT_EQ(r.error().kind, ErrorKind::kTls);
  EXPECT_EQ(r.error().text, "Post \"" + Url() + "\"");
  // The kind says TLS; the cause says which of the certificate's faults.
  EXPECT_THAT(r.error().Message(), HasSubstr(GetParam().cause));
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
                    return testserver::IssueLeaf(
                        ca, {}, {"127.0.0.1"}, {std::chrono::hours(-48), std::chrono::hours(-24)});
                  },
                  false, "expired"},
        TrustCase{"NotYetValid",
                  [](const Credential& ca) {
                    return testserver::IssueLeaf(ca, {}, {"127.0.0.1"},
                                                 {std::chrono::hours(24), std::chrono::hours(48)});
                  },
                  false, "not yet valid"},
        // Only subjectAltName names a certificate's hosts; the Common Name is not read.
        TrustCase{"CommonNameOnly",
                  [](const Credential& ca) {
                    return testserver::IssueLeafWithoutAltNames(ca, "127.0.0.1");
                  },
                  false, "not valid for this host name"},
        TrustCase{
            "WrongHost",
            [](const Credential& ca) { return testserver::IssueLeaf(ca, {"other.test"}, {}); },
            false, "not valid for this host name"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(ClientTest, RootsSharingASubjectAreAllTried) {
  Credential first = testserver::MakeRootCa("shared name");
  Credential second = testserver::MakeRootCa("shared name");
  Credential leaf = testserver::IssueLeaf(second, {}, {"127.0.0.1"});
  Serve([](const HttpRequest&) { return Json(kTwoQuotes); }, &leaf);
  auto r = Fetch(kTimeLimit, first.CertPem() + second.CertPem());
  ASSERT_TRUE(r.has_value()) << r.error().Message();
}

TEST_F(ClientTest, EmptyTrustStoreTrustsNothing) {
  Serve([](const HttpRequest&) { return Json(kTwoQuotes); });
  Client client;
  client.InstallTransport(BuildTrustStore(""));
  auto r = GetLatest(client, {server_->Origin(), "https://www.bank.test"});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, ErrorKind::kTls);
  EXPECT_THAT(r.error().Message(), HasSubstr("unknown authority"));
}

TEST_F(ClientTest, OutdatedTlsIsRefused) {
  testserver::ServerOptions old;
  old.max_tls_version = TLS1_1_VERSION;
  Serve([](const HttpRequest&) { return Json(kTwoQuotes); }, nullptr, old);
  auto r = Fetch();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, ErrorKind::kTls);
  EXPECT_EQ(r.error().text, "Post \"" + Url() + "\"");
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
  ASSERT_TRUE(r.has_value()) << r.error().Message();
}

// The server's delays are a hundred times the client's limit, so that a client slowed by a busy
// machine still meets its limit first; the server ends its wait when the test ends.
TEST_F(ClientTest, TimeLimitBeforeTheHeader) {
  Serve([](const HttpRequest&) {
    Reply r = Json(kTwoQuotes);
    r.delay_head = milliseconds(30000);
    return r;
  });
  auto r = Fetch(milliseconds(300));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, ErrorKind::kTimeLimit);
  EXPECT_EQ(r.error().text, "Post \"" + Url() + "\"");
}

TEST_F(ClientTest, TimeLimitWhileReadingTheBody) {
  Serve([](const HttpRequest&) {
    Reply r = Json(kTwoQuotes);
    r.delay_body = milliseconds(30000);
    return r;
  });
  auto r = Fetch(milliseconds(300));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, ErrorKind::kTimeLimit);
  EXPECT_EQ(r.error().text, "reading body");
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
  EXPECT_EQ(r.error().kind, ErrorKind::kTimeLimit);
  EXPECT_THAT(r.error().text, StartsWith("Post \""));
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
  ASSERT_TRUE(ok.has_value()) << ok.error().Message();
  EXPECT_EQ(server_->Requests().size(), 10u);

  Serve([](const HttpRequest& req) { return RedirectThenQuotes(req, 10, 307); });
  auto r = Fetch();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, ErrorKind::kHttp);
  EXPECT_THAT(r.error().text, StartsWith("Post \""));
  ASSERT_NE(r.error().cause, nullptr);
  EXPECT_EQ(r.error().cause->text, "stopped after 10 redirects");
  EXPECT_EQ(server_->Requests().size(), 10u);
}

TEST_F(ClientTest, SeeOtherBecomesAGetWithoutBodyFields) {
  for (int status : {301, 302, 303}) {
    SCOPED_TRACE(status);
    Serve([=](const HttpRequest& req) { return RedirectThenQuotes(req, 1, status); });
    auto r = Fetch();
    ASSERT_TRUE(r.has_value()) << r.error().Message();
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
    ASSERT_TRUE(r.has_value()) << r.error().Message();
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
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(server_->Requests().size(), 1u);
}

TEST_F(ClientTest, MalformedEndpointIsReportedByTheUrlParser) {
  Client client;
  client.InstallTransport(BuildTrustStore(""));
  auto r = GetLatest(client, {"https://exa mple.test:99999", ""});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, ErrorKind::kOther);
  EXPECT_EQ(r.error().text, "parse \"https://exa mple.test:99999/exchanges/ns/getLatest\"");
}

// Replaces "{host}" by the server's host and port.
std::string WithHost(std::string text, const HttpsServer& server) {
  if (std::size_t at = text.find("{host}"); at != std::string::npos) {
    text.replace(at, 6, "127.0.0.1:" + std::to_string(server.port()));
  }
  return text;
}

std::string Chunked(std::string_view data) {
  std::string out;
  for (std::size_t at = 0; at < data.size(); at += 8192) {
    std::string_view piece = data.substr(at, 8192);
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    out += size;
    out += piece;
    out += "\r\n";
  }
  return out + "0\r\n\r\n";
}

// Content decoding: only gzip, only when the transport asked for it, members decoded whole, and
// a stream that is cut or damaged is a body-reading failure.
struct EncodingCase {
  const char* name;
  const char* encoding = nullptr;  // the Content-Encoding field; nullptr for none
  std::string sent = {};
  bool caller_accepts_gzip = false;  // the request already carries Accept-Encoding
  bool transfer_coding = false;      // `encoding` comes as Transfer-Encoding, chunked
  std::string body = {};             // expected body, when `error` is empty
  const char* error = "";            // expected part of the cause
  friend void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }
};

class EncodingTest : public ClientTest, public testing::WithParamInterface<EncodingCase> {};

TEST_P(EncodingTest, BodyReachesTheCallerAsDecoded) {
  const EncodingCase& c = GetParam();
  Serve([&](const HttpRequest&) {
    if (c.transfer_coding) {
      return Reply{.raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: " + std::string(c.encoding) +
                          ", chunked\r\n\r\n" + Chunked(c.sent)};
    }
    Reply r{200, {}, c.sent};
    if (c.encoding != nullptr) r.fields.emplace_back("Content-Encoding", c.encoding);
    return r;
  });
  Header header;
  if (c.caller_accepts_gzip) header.Set("Accept-Encoding", "gzip");
  auto r = Exchange("/exchanges/ns/getLatest", header);
  if (*c.error == '\0') {
    ASSERT_TRUE(r.has_value()) << r.error().Message();
    EXPECT_EQ(r.value().body, c.body);
  } else {
    ASSERT_FALSE(r.has_value()) << "got a body of " << r.value().body.size() << " bytes";
    EXPECT_EQ(r.error().kind, ErrorKind::kHttp);
    EXPECT_EQ(r.error().text, "reading body");
    EXPECT_THAT(r.error().Message(), HasSubstr(c.error));
  }
}

const std::string kText = std::string(kTwoQuotes) + std::string(40000, ' ');
const std::string kGzipped = testserver::Gzip(kText);

std::string Damaged(std::string s, std::size_t from_end) {
  s[s.size() - from_end] = static_cast<char>(s[s.size() - from_end] ^ 0x01);
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Transport, EncodingTest,
    testing::Values(
        EncodingCase{.name = "Gzip", .encoding = "gzip", .sent = kGzipped, .body = kText},
        EncodingCase{
            .name = "GzipInAnyLetterCase", .encoding = "GZip", .sent = kGzipped, .body = kText},
        EncodingCase{
            .name = "SeveralMembers",
            .encoding = "gzip",
            .sent = testserver::Gzip("first,") + testserver::Gzip("") + testserver::Gzip("last"),
            .body = "first,last"},
        EncodingCase{.name = "EmptyGzipBody", .encoding = "gzip", .sent = "", .body = ""},
        EncodingCase{.name = "NoEncoding", .encoding = nullptr, .sent = kGzipped, .body = kGzipped},
        EncodingCase{
            .name = "DeflateIsRaw", .encoding = "deflate", .sent = kGzipped, .body = kGzipped},
        EncodingCase{
            .name = "BrIsRaw", .encoding = "br", .sent = "\x0b\x02\x80", .body = "\x0b\x02\x80"},
        EncodingCase{.name = "Utf8IsRaw", .encoding = "UTF-8", .sent = kText, .body = kText},
        EncodingCase{.name = "UnknownIsRaw", .encoding = "foo", .sent = kGzipped, .body = kGzipped},
        EncodingCase{
            .name = "ListIsRaw", .encoding = "gzip, identity", .sent = kGzipped, .body = kGzipped},
        EncodingCase{.name = "NotAskedByTheTransport",
                     .encoding = "gzip",
                     .sent = kGzipped,
                     .caller_accepts_gzip = true,
                     .body = kGzipped},
        // libcurl would pass a transfer coding it was not asked to decode as it is: refused.
        EncodingCase{.name = "GzipTransferCodingIsRefused",
                     .encoding = "gzip",
                     .sent = kGzipped,
                     .transfer_coding = true,
                     .error = "a transfer coding other than chunked"},
        EncodingCase{.name = "NoTrailer",
                     .encoding = "gzip",
                     .sent = kGzipped.substr(0, kGzipped.size() - 8),
                     .error = "unexpected end"},
        EncodingCase{.name = "CutInTheMiddle",
                     .encoding = "gzip",
                     .sent = kGzipped.substr(0, kGzipped.size() / 2),
                     .error = "unexpected end"},
        EncodingCase{.name = "CutInTheSecondMember",
                     .encoding = "gzip",
                     .sent = kGzipped + kGzipped.substr(0, 5),
                     .error = "unexpected end"},
        EncodingCase{.name = "WrongCrc",
                     .encoding = "gzip",
                     .sent = Damaged(kGzipped, 8),
                     .error = "incorrect data check"},
        EncodingCase{.name = "WrongLength",
                     .encoding = "gzip",
                     .sent = Damaged(kGzipped, 1),
                     .error = "incorrect length check"},
        EncodingCase{.name = "NotGzip",
                     .encoding = "gzip",
                     .sent = "this is not gzip at all",
                     .error = "gzip: "},
        EncodingCase{.name = "GarbageAfterAMember",
                     .encoding = "gzip",
                     .sent = kGzipped + "garbage",
                     .error = "gzip: "}),
    [](const auto& p) { return std::string(p.param.name); });

// The size limit counts the body after decompression and ends the exchange as soon as it is
// passed, however the bytes arrive.
struct SizeCase {
  const char* name;
  std::size_t size;  // of the decoded body
  bool gzip;
  friend void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }
};

class SizeLimitTest : public ClientTest, public testing::WithParamInterface<SizeCase> {};

TEST_P(SizeLimitTest, BodiesOverTheLimitFail) {
  const SizeCase& c = GetParam();
  std::string text(c.size, '{');
  Serve([&](const HttpRequest&) {
    if (!c.gzip) return Reply{200, {}, text};
    return Reply{200, {{"Content-Encoding", "gzip"}}, testserver::Gzip(text)};
  });
  auto r = Exchange();
  if (c.size <= kMaxBodySize) {
    ASSERT_TRUE(r.has_value()) << r.error().Message();
    EXPECT_EQ(r.value().body.size(), c.size);
  } else {
    ASSERT_FALSE(r.has_value()) << r.value().body.size() << " " << r.value().body.substr(0, 40);
    EXPECT_EQ(r.error().kind, ErrorKind::kHttp);
    EXPECT_EQ(r.error().Message(), "reading body: body larger than the limit of 1048576 bytes");
  }
}

INSTANTIATE_TEST_SUITE_P(Transport, SizeLimitTest,
                         testing::Values(SizeCase{"PlainAtTheLimit", kMaxBodySize, false},
                                         SizeCase{"PlainOneOver", kMaxBodySize + 1, false},
                                         SizeCase{"PlainFarOver", 8 * kMaxBodySize, false},
                                         SizeCase{"GzipAtTheLimit", kMaxBodySize, true},
                                         SizeCase{"GzipOneOver", kMaxBodySize + 1, true},
                                         SizeCase{"GzipBomb", 64 * kMaxBodySize, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// A body whose end is not proven (its connection cut without TLS close_notify, fewer bytes than
// announced, no last chunk) is a body-reading failure, not a short body.
struct CutCase {
  const char* name;
  std::string raw;
  testserver::AfterReply after;
  bool complete;
  ErrorKind kind = ErrorKind::kOther;  // of the failure, when not complete: TLS ended unsafely, or
                                       // the connection ended before the length
  friend void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }
};

class TruncationTest : public ClientTest, public testing::WithParamInterface<CutCase> {};

TEST_P(TruncationTest, OnlyAProvenEndCompletesTheBody) {
  const CutCase& c = GetParam();
  Serve([&](const HttpRequest&) { return Reply{.raw = c.raw, .after = c.after}; });
  auto r = Exchange();
  if (c.complete) {
    ASSERT_TRUE(r.has_value()) << r.error().Message();
    EXPECT_EQ(r.value().body, "{\"code\":0}");
  } else {
    ASSERT_FALSE(r.has_value()) << r.value().body;
    EXPECT_EQ(r.error().text, "reading body");
    EXPECT_EQ(r.error().kind, c.kind);
  }
}

constexpr const char* kCloseDelimited = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n{\"code\":0}";

INSTANTIATE_TEST_SUITE_P(
    Transport, TruncationTest,
    testing::Values(
        CutCase{"CloseDelimitedWithCloseNotify", kCloseDelimited,
                testserver::AfterReply::kCloseNotify, true},
        CutCase{"CloseDelimitedCutWithoutCloseNotify", kCloseDelimited,
                testserver::AfterReply::kCloseAbruptly, false, ErrorKind::kTls},
        CutCase{"GzipCloseDelimitedCutWithoutCloseNotify",
                "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nConnection: close\r\n\r\n" +
                    testserver::Gzip("{\"code\":0}"),
                testserver::AfterReply::kCloseAbruptly, false, ErrorKind::kTls},
        CutCase{"FewerBytesThanAnnounced",
                "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"code\":0}",
                testserver::AfterReply::kCloseNotify, false, ErrorKind::kNetwork},
        CutCase{"NoLastChunk",
                "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\na\r\n{\"code\":0}\r\n",
                testserver::AfterReply::kCloseNotify, false, ErrorKind::kNetwork}),
    [](const auto& p) { return std::string(p.param.name); });

// Replies that a careless reader could read two ways: the client either reads them the way the
// HTTP library frames them or refuses them, and a line that only looks like a status line, a
// folded line or a line of blanks never changes what the reply is. `after` ends every reply.
struct FramingCase {
  const char* name;
  std::string raw;  // the first reply; a follow-up request gets the quotes
  testserver::AfterReply after;
  std::string body;        // expected body when `error` is empty
  const char* error = "";  // expected start of the error, the URL standing for "{url}"
  std::size_t requests = 1;
  friend void PrintTo(const FramingCase& c, std::ostream* os) { *os << c.name; }
};

class FramingTest : public ClientTest, public testing::WithParamInterface<FramingCase> {};

TEST_P(FramingTest, OneReadingOfEachReply) {
  const FramingCase& c = GetParam();
  Serve([&](const HttpRequest& req) {
    if (req.target != "/exchanges/ns/getLatest") return Json(kTwoQuotes);
    return Reply{.raw = c.raw, .after = c.after};
  });
  auto r = Exchange();
  EXPECT_EQ(server_->Requests().size(), c.requests);
  if (*c.error == '\0') {
    ASSERT_TRUE(r.has_value()) << r.error().Message();
    EXPECT_EQ(r.value().body, c.body);
  } else {
    ASSERT_FALSE(r.has_value()) << r.value().body;
    std::string want = c.error;
    if (std::size_t at = want.find("{url}"); at != std::string::npos) want.replace(at, 5, Url());
    EXPECT_THAT(r.error().Message(), StartsWith(want));
  }
}

constexpr const char* kBody = "{\"code\":0}";
constexpr auto kNotify = testserver::AfterReply::kCloseNotify;
constexpr auto kCut = testserver::AfterReply::kCloseAbruptly;

std::string Head(std::string lines) { return lines + "\r\n"; }

INSTANTIATE_TEST_SUITE_P(
    Transport, FramingTest,
    testing::Values(
        FramingCase{"InterimReplyThenTheReply",
                    Head("HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n") +
                        Head("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n") + kBody,
                    kCut, kBody},
        FramingCase{"EndsInsideTheHeader", "HTTP/1.1 200 OK\r\nX-Note: a\r\n", kNotify, "",
                    "Post \"{url}\": reply ended inside its header"},
        FramingCase{"StatusWithoutReason", Head("HTTP/1.1 200\r\nContent-Length: 10\r\n") + kBody,
                    kCut, kBody},
        FramingCase{"BareLineFeeds", "HTTP/1.1 200 OK\nContent-Length: 10\n\n" + std::string(kBody),
                    kCut, kBody},
        // A line that looks like a status line inside a header is a malformed field, not a
        // second reply: it is neither followed nor ignored.
        FramingCase{"RedirectStatusAsAField",
                    Head("HTTP/1.1 200 OK\r\nHTTP/1.1 307 Temporary: Redirect\r\nLocation: /x\r\n"
                         "Content-Length: 10\r\n") +
                        kBody,
                    kNotify, "", "Post \"{url}\": unreadable reply header: a field name"},
        FramingCase{"OkStatusAsAField",
                    Head("HTTP/1.1 307 Temporary Redirect\r\nLocation: /x\r\nHTTP/1.1 200 OK: x\r\n"
                         "Content-Length: 0\r\n"),
                    kNotify, "", "Post \"{url}\": unreadable reply header: a field name"},
        FramingCase{"TwoBlanksInTheStatusLine",
                    Head("HTTP/1.1  302 Found\r\nLocation: /x\r\nContent-Length: 0\r\n"), kNotify,
                    "", "Post \"{url}\": unreadable reply header: malformed status line"},
        FramingCase{"LowerCaseProtocol",
                    Head("http/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 0\r\n"), kNotify,
                    "", "Post \"{url}\": unreadable reply header: malformed status line"},
        FramingCase{
            "TwoDigitInterimStatus",
            Head("HTTP/1.1 099 X\r\n") + Head("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n") + kBody,
            kNotify, "", "Post \"{url}\": "},
        FramingCase{"FourDigitStatus", Head("HTTP/1.1 1000 X\r\nContent-Length: 10\r\n") + kBody,
                    kNotify, "", "Post \"{url}\": "},
        // A folded line continues the field before it.
        FramingCase{"FoldedLocationIsNotALocation",
                    Head("HTTP/1.1 307 Temporary Redirect\r\nX-Note: a\r\n Location: /folded\r\n"
                         "Location: /x\r\nContent-Length: 0\r\n"),
                    kNotify, kTwoQuotes, "", 2},
        FramingCase{"FoldAfterTheStatusLine",
                    Head("HTTP/1.1 200 OK\r\n Content-Length: 10\r\n") + kBody, kNotify, "",
                    "Post \"{url}\": "},
        FramingCase{"FoldedContentLengthDoesNotFrame",
                    Head("HTTP/1.1 200 OK\r\nX-Note: a\r\n Content-Length: 10\r\n") + kBody, kCut,
                    "", "reading body: connection closed without TLS close_notify"},
        FramingCase{"FoldedContentLengthWithCloseNotify",
                    Head("HTTP/1.1 200 OK\r\nX-Note: a\r\n Content-Length: 10\r\n") + kBody,
                    kNotify, kBody},
        // Only an empty line ends the header: a line of blanks is a fold, and what follows is
        // still a field.
        FramingCase{"LineOfBlanksIsAFold",
                    Head("HTTP/1.1 200 OK\r\nX-Note: a\r\n \r\nTransfer-Encoding: chunked\r\n") +
                        "a\r\n" + kBody + "\r\n0\r\n\r\n",
                    kCut, kBody},
        FramingCase{"LineStartingWithCr",
                    Head("HTTP/1.1 200 OK\r\n\rX: y\r\nContent-Length: 10\r\n") + kBody, kNotify,
                    "", "Post \"{url}\": unreadable reply header: a CR"},
        // Content-Length: one plain number, however often it is repeated.
        FramingCase{
            "RepeatedEqualLengths",
            Head("HTTP/1.1 200 OK\r\nContent-Length: 10\r\nContent-Length: 10, 10\r\n") + kBody,
            kCut, kBody},
        FramingCase{"ConflictingLengthFields",
                    Head("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 536\r\n") + kBody,
                    kNotify, "",
                    "reading body: unreadable reply header: conflicting Content-Length"},
        FramingCase{"ConflictingLengthList",
                    Head("HTTP/1.1 200 OK\r\nContent-Length: 536, 5\r\n") + kBody, kNotify, "",
                    "reading body: unreadable reply header: conflicting Content-Length"},
        FramingCase{"LengthOverflows",
                    Head("HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n") + kBody,
                    kCut, "", "reading body: unreadable reply header: Content-Length"},
        FramingCase{"SignedLength", Head("HTTP/1.1 200 OK\r\nContent-Length: +10\r\n") + kBody,
                    kCut, "", "reading body: unreadable reply header: Content-Length"},
        FramingCase{"BlankBeforeTheColon",
                    Head("HTTP/1.1 200 OK\r\nContent-Length : 10\r\n") + kBody, kCut, "",
                    "Post \"{url}\": unreadable reply header: a field name"},
        FramingCase{"BlankBeforeTheColonOfTransferEncoding",
                    Head("HTTP/1.1 200 OK\r\nTransfer-Encoding : chunked\r\n") + kBody, kCut, "",
                    "Post \"{url}\": unreadable reply header: a field name"},
        FramingCase{
            "LengthAndChunked",
            Head("HTTP/1.1 200 OK\r\nContent-Length: 10\r\nTransfer-Encoding: chunked\r\n") +
                "a\r\n" + kBody + "\r\n0\r\n\r\n",
            kNotify, "", "reading body: unreadable reply header: both"},
        FramingCase{"ChunkedNotLast",
                    Head("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, identity\r\n") + kBody,
                    kNotify, "", "reading body: unreadable reply header: chunked is not the last"},
        FramingCase{"CodingOtherThanChunkedIsRefused",
                    Head("HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\n") + kBody, kCut, "",
                    "reading body: unreadable reply header: a transfer coding other than chunked"}),
    [](const auto& p) { return std::string(p.param.name); });

// The header's size is limited by this client, and the error names the limit.
TEST_F(ClientTest, HeaderSizeLimitsAreNamed) {
  const struct {
    const char* name;
    std::string raw;
    const char* cause;
  } cases[] = {
      {"LineOverTheLimit", Head("HTTP/1.1 200 OK\r\nX-Big: " + std::string(20000, 'a') + "\r\n"),
       "reply header line larger than the limit of 16384 bytes"},
      {"LineOverLibcurlsBuffer",
       Head("HTTP/1.1 200 OK\r\nX-Big: " + std::string(300000, 'a') + "\r\n"),
       "reply header line larger than the limit of 16384 bytes"},
      {"HeaderOverTheLimit",
       [] {
         std::string h = "HTTP/1.1 200 OK\r\n";
         for (int i = 0; i < 20; ++i) h += "X-Field: " + std::string(4000, 'a') + "\r\n";
         return Head(h);
       }(),
       "reply header larger than the limit of 65536 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Serve([&](const HttpRequest&) { return Reply{.raw = c.raw, .after = kNotify}; });
    auto r = Exchange();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().Message(), "Post \"" + Url() + "\": " + c.cause);
  }
}

// A redirect to an https URL without a host is refused, however the missing host is written.
TEST_F(ClientTest, RedirectWithoutAHostIsRefused) {
  const std::pair<const char*, const char*> cases[] = {
      {"https:///{host}/x", "https:///{host}/x"},
      {"///{host}/x", "https:///{host}/x"},
      {"https:/..//{host}/x", "https:/.//{host}/x"},
  };
  for (const auto& [location, shown] : cases) {
    SCOPED_TRACE(location);
    Serve([&](const HttpRequest&) {
      return Reply{302, {{"Location", WithHost(location, *server_)}}, ""};
    });
    auto r = Fetch();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().Message(), "Post \"" + Url() + "\": refusing redirect to non-HTTPS URL \"" +
                                       WithHost(shown, *server_) + "\"");
    EXPECT_EQ(server_->Requests().size(), 1u);
  }
}

TEST_F(ClientTest, AClientWithoutTransportMasksThePassword) {
  Client client;
  auto request = NewRequest("POST", "https://user:secret@127.0.0.1:9/x");
  ASSERT_TRUE(request.has_value());
  auto r = client.Do(request.value());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, ErrorKind::kOther);
  EXPECT_EQ(r.error().Message(), "Post \"https://user:***@127.0.0.1:9/x\": no transport");
}

// Location values resolved against "/exchanges/ns/getLatest?a=1"; fragments are never sent.
struct LocationCase {
  const char* name;
  const char* location;  // "{host}" stands for the server's host and port
  const char* target;    // what the follow-up requests; nullptr: not followed
  friend void PrintTo(const LocationCase& c, std::ostream* os) { *os << c.name; }
};

class LocationTest : public ClientTest, public testing::WithParamInterface<LocationCase> {};

TEST_P(LocationTest, FollowUpTarget) {
  const LocationCase& c = GetParam();
  Serve([&](const HttpRequest&) {
    if (server_->Requests().size() > 1) return Json(kTwoQuotes);
    Reply r = Json("redirect body", 307);
    r.fields.emplace_back("Location", WithHost(c.location, *server_));
    return r;
  });
  auto r = Exchange("/exchanges/ns/getLatest?a=1");
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  auto reqs = server_->Requests();
  if (c.target == nullptr) {
    EXPECT_EQ(reqs.size(), 1u);
    EXPECT_EQ(r.value().status, 307);
    EXPECT_EQ(r.value().body, "redirect body");
    return;
  }
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[1].target, c.target);
  EXPECT_EQ(r.value().body, kTwoQuotes);
}

INSTANTIATE_TEST_SUITE_P(
    Transport, LocationTest,
    testing::Values(LocationCase{"FragmentOnly", "#frag", "/exchanges/ns/getLatest?a=1"},
                    LocationCase{"QueryOnly", "?q#f", "/exchanges/ns/getLatest?q"},
                    LocationCase{"RelativePath", "x", "/exchanges/ns/x"},
                    LocationCase{"DotSegments", "../y/./z/../w?b=2#f", "/exchanges/y/w?b=2"},
                    LocationCase{"AboveTheRoot", "../../../../r", "/r"},
                    LocationCase{"AbsolutePath", "/a/b/../c", "/a/c"},
                    LocationCase{"NetworkPath", "//{host}/n?m", "/n?m"},
                    LocationCase{"AbsoluteUrl", "https://{host}/up#x", "/up"},
                    LocationCase{"SchemeInAnyCase", "HTTPS://{host}/up", "/up"},
                    LocationCase{"UnsafeBytesEncoded", "/a b/\xc3\xbc", "/a%20b/%C3%BC"},
                    LocationCase{"Empty", "", nullptr}, LocationCase{"Blank", "   ", nullptr}),
    [](const auto& p) { return std::string(p.param.name); });

// Only HTTPS is followed: a redirect anywhere else ends the exchange before any connection.
class DowngradeTest : public ClientTest, public testing::WithParamInterface<const char*> {};

TEST_P(DowngradeTest, RedirectIsRefused) {
  const std::string target = GetParam();
  Serve([&](const HttpRequest&) {
    return Reply{302, {{"Location", WithHost(target, *server_)}}, ""};
  });
  auto r = Fetch();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), "Post \"" + Url() + "\": refusing redirect to non-HTTPS URL \"" +
                                     WithHost(target, *server_) + "\"");
  EXPECT_EQ(server_->Requests().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Transport, DowngradeTest,
                         testing::Values("http://{host}/exchanges/ns/getLatest", "HTTP://{host}/x",
                                         "ftp://{host}/x", "file:///etc/passwd", "data:,{}"));

TEST_F(ClientTest, CredentialsInAUrlAreNeverSent) {
  for (bool in_redirect : {false, true}) {
    SCOPED_TRACE(in_redirect ? "redirect target" : "endpoint");
    Serve([this](const HttpRequest& req) {
      if (req.target == "/x") return Json(kTwoQuotes);
      return Reply{307, {{"Location", WithHost("https://user:secret@{host}/x", *server_)}}, ""};
    });
    std::string origin = server_->Origin();
    if (!in_redirect) origin.insert(8, "user:secret@");
    Client client;
    client.InstallTransport(BuildTrustStore(ca_->CertPem()));
    auto r = GetLatest(client, {origin, "https://www.bank.test"});
    ASSERT_TRUE(r.has_value()) << r.error().Message();
    for (const HttpRequest& req : server_->Requests()) {
      EXPECT_EQ(req.Field("Authorization"), nullptr) << req.raw;
      EXPECT_THAT(req.raw, testing::Not(HasSubstr("secret")));
    }
  }
}

TEST_F(ClientTest, APasswordInARedirectIsMaskedInTheError) {
  Serve([this](const HttpRequest& req) {
    if (req.target == "/x") return Reply{302, {{"Location", "http://user:secret@127.0.0.1/y"}}, ""};
    return Reply{307, {{"Location", WithHost("https://user:secret@{host}/x", *server_)}}, ""};
  });
  auto r = Fetch();
  ASSERT_FALSE(r.has_value());
  EXPECT_THAT(r.error().Message(), HasSubstr("user:***@"));
  EXPECT_THAT(r.error().Message(), testing::Not(HasSubstr("secret")));
}

TEST_F(ClientTest, APostIsNeverSentTwice) {
  // The redirect leaves its connection open; the follow-up is then dropped without a reply,
  // which a client reusing connections would take as a cue to resend.
  Serve([](const HttpRequest& req) {
    if (req.target == "/x") return Reply{.hang_up = true};
    return Reply{307, {{"Location", "/x"}}, ""};
  });
  auto r = Fetch();
  ASSERT_FALSE(r.has_value());
  EXPECT_THAT(r.error().Message(), StartsWith("Post \"" + server_->Origin() + "/x\": "));
  auto reqs = server_->Requests();
  EXPECT_EQ(std::count_if(reqs.begin(), reqs.end(),
                          [](const HttpRequest& q) { return q.target == "/x"; }),
            1);
}

}  // namespace
}  // namespace fxq::quotes
