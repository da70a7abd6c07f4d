// The program's entry run in-process: dispatch, the about block, the error line and the table,
// through a string writer, a fixed clock and a real loopback HTTPS service.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "base/writer.h"
#include "quotes/client.h"
#include "report/report.h"
#include "tests/golden.h"
#include "tools/testserver/https_server.h"
#include "tools/testserver/pki.h"

namespace fxq::app {
namespace {

using test::ReadGolden;

// std::tm counts years from 1900 and months from 0, so this is 2026/03/04 09:05:07.
std::tm FixedTime() {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 4;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  return t;
}

// The service's default reply, from which the program must print the table in worked_example.txt.
constexpr const char* kTwoQuotes = R"({"code":0,"message":"ok","data":[
  {"currencyCHName":"美元","currencyENName":"USD","foreignBuy":"711.20","cashBuy":"705.40",
   "foreignSell":"714.10","cashSell":"714.10","publishDate":"2025-01-02","publishTime":"10:30:00"},
  {"currencyCHName":"欧元","currencyENName":"EUR","foreignBuy":"826.50","cashBuy":"800.80",
   "foreignSell":"832.60","cashSell":"835.30","publishDate":"2025-01-02","publishTime":"10:30:00"}]})";

// The certificates are made once for the suite, while server, reply and settings are new for each
// test. The client is given the test root as its trust anchor, so the HTTPS connection to the
// local server can be verified.
class MainTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ca_ = new testserver::Credential(testserver::MakeRootCa("main test root"));
    // Signed by the root made just before, and valid for the host name and the address of the
    // loopback service.
    leaf_ = new testserver::Credential(testserver::IssueLeaf(*ca_, {"localhost"}, {"127.0.0.1"}));
  }
  static void TearDownTestSuite() {
    delete leaf_;
    delete ca_;
  }
  void SetUp() override {
    // The handler reads `reply_` at each request, so a test may change the body after SetUp and
    // the next request gets the new one.
    server_ = std::make_unique<testserver::HttpsServer>(
        *leaf_, [this](const testserver::HttpRequest&) { return reply_; });
    reply_.body = kTwoQuotes;
    // Must come before `settings_`, which takes a view of this table and relies on it for as long
    // as the settings are used.
    roots_ = quotes::ParseRootBundle(ca_->CertPem());
    settings_ = {{server_->Origin(), "https://www.bank.test"},
                 roots_.View(),
                 "https://about.test",
                 "测试程序",
                 "12345",
                 "test@example.test"};
  }

  // All that a run shows to the outside, plus how often it asked for the time.
  struct Run {
    int status;
    std::string out;
    std::string err;
    int clock_reads;
  };
  Run Main(std::vector<std::string_view> args) {
    // The program name goes in front as in argv, so the tests list only the flags.
    args.insert(args.begin(), "fxquote");
    quotes::Client client;
    StringWriter out;
    StringWriter err;
    int reads = 0;
    // The clock counts its calls, which lets tests check that the time is read only when an error
    // line needs it.
    int status = app::Main(args, settings_, client, out, err, [&reads] {
      ++reads;
      return FixedTime();
    });
    return {status, out.str(), err.str(), reads};
  }

  static testserver::Credential* ca_;
  static testserver::Credential* leaf_;
  std::unique_ptr<testserver::HttpsServer> server_;
  testserver::Reply reply_;
  quotes::RootTable roots_;
  BuildSettings settings_;
};

testserver::Credential* MainTest::ca_ = nullptr;
testserver::Credential* MainTest::leaf_ = nullptr;

// Which of the three endings a command line takes, and that only the quote table asks the
// service anything.
TEST_F(MainTest, DispatchesOnTheCommandLine) {
  const std::string about =
      "welcome to our website https://about.test\n"
      "----------------------------------------\n"
      "软件名称：测试程序\n"
      "腾讯扣扣：12345\n"
      "电子邮箱：test@example.test\n"
      "----------------------------------------\n";
  // Asking for help prints this on the error writer with status 0; an unknown flag puts its
  // message in front and ends with 2.
  const std::string usage = "Usage of fxquote:\n  -author\n    \t\n";
  const struct {
    std::vector<std::string_view> args;
    int status;
    std::string out;
    std::string err;
    std::size_t requests;
  } kCases[] = {
      {{"-author"}, 0, about, "", 0},
      {{"--author=true"}, 0, about, "", 0},
      {{"-author=false"}, 0, ReadGolden("worked_example.txt"), "", 1},
      {{}, 0, ReadGolden("worked_example.txt"), "", 1},
      {{"-h"}, 0, "", usage, 0},
      {{"-nope"}, 2, "", "flag provided but not defined: -nope\n" + usage, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : std::string(c.args[0]));
    // The server's request list grows over the cases, so each case compares the difference.
    std::size_t before = server_->Requests().size();
    Run r = Main(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(server_->Requests().size() - before, c.requests);
    // No case here reports a failed fetch, so the clock must stay untouched.
    EXPECT_EQ(r.clock_reads, 0);
  }
}

// A failed fetch is one line on the error writer, stamped by the clock read once, and nothing
// on the output.
TEST_F(MainTest, FailureIsOneStampedLine) {
  // The reply is well-formed JSON with a code other than 0, so the fetch fails although the HTTPS
  // exchange works. The status is still 0: a caller learns of the failure only from the error
  // writer.
  reply_.body = R"({"code":3,"message":"busy"})";
  Run r = Main({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.clock_reads, 1);
  EXPECT_EQ(r.err, FormatReportLine(FixedTime(), "resp code is 3, body is " + reply_.body));

  // The settings still hold the old origin, so the next run fails while connecting. Only the start
  // and end of its message are checked, as the middle depends on the system's error text.
  server_.reset();  // nothing listens any more
  r = Main({});
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.err, testing::StartsWith("2026/03/04 09:05:07 获取Zelvora牌价错误：Post \""));
  EXPECT_THAT(r.err, testing::EndsWith("\r\n"));
  // The first line feed is also the last character, so the report takes a single line.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);
}

// The stamp is built from the fields as given, without normalizing them, and an empty message
// still gets the prefix and the line ending.
TEST(FormatReportLineTest, StampsTheMessageAndEndsInCrLf) {
  std::tm t = FixedTime();
  EXPECT_EQ(FormatReportLine(t, "x"), "2026/03/04 09:05:07 获取Zelvora牌价错误：x\r\n");
  // tm_year becomes -1801, which must print as 0099.
  t.tm_year = 99 - 1900;  // a year before 1000 keeps four digits
  t.tm_mon = 11;
  t.tm_mday = 31;
  t.tm_hour = 23;
  t.tm_min = 59;
  t.tm_sec = 60;  // a leap second is printed as given
  EXPECT_EQ(FormatReportLine(t, ""), "0099/12/31 23:59:60 获取Zelvora牌价错误：\r\n");
}

}  // namespace
}  // namespace fxq::app
