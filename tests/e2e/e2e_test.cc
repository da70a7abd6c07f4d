// The program as a user runs it: a real process against a loopback HTTPS service.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_fd.h"
#include "tools/testserver/https_server.h"
#include "tools/testserver/pki.h"

extern char** environ;

namespace fxq {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
  double seconds = 0;
};

// Runs `argv` (argv[0] is what the program sees as its name) with only the given environment.
// With `broken_pipe_fd` 1 or 2, that stream is a pipe whose reading end is already closed.
Outcome Spawn(const std::string& binary, const std::vector<std::string>& argv,
              std::vector<std::string> env = {}, const std::string& wrapper_log = "",
              int broken_pipe_fd = -1) {
  fs::path dir = fs::temp_directory_path() / ("fxq-e2e-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string out_path = (dir / "out").string(), err_path = (dir / "err").string();
  std::vector<std::string> args;
  if (!wrapper_log.empty()) {
    args = {"strace", "-f", "-qq", "-e", "trace=%file,write", "-o", wrapper_log, binary};
  } else {
    args = {binary};
  }
  std::vector<char*> cargv;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // The program's own argv[0] is argv[0] of the case; strace execs the binary path.
    cargv.push_back(const_cast<char*>(
        (wrapper_log.empty() && i == 0 && !argv.empty()) ? argv[0].c_str() : args[i].c_str()));
  }
  for (std::size_t i = 1; i < argv.size(); ++i) cargv.push_back(const_cast<char*>(argv[i].c_str()));
  cargv.push_back(nullptr);
  env.push_back("PATH=/usr/local/bin:/usr/bin:/bin");
  std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
  if (!wrapper_log.empty()) asan += (asan.empty() ? "" : ":") + std::string("detect_leaks=0");
  if (!asan.empty()) env.push_back("ASAN_OPTIONS=" + asan);
  std::vector<char*> cenv;
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  UniqueFd pipe_write_end;
  if (int pipe_fds[2]; broken_pipe_fd >= 0 && pipe2(pipe_fds, O_CLOEXEC) == 0) {
    close(pipe_fds[0]);  // no reader from the start: every write meets a broken pipe
    pipe_write_end.reset(pipe_fds[1]);
    posix_spawn_file_actions_adddup2(&fa, pipe_write_end.get(), broken_pipe_fd);
  }
  const std::string exe = wrapper_log.empty() ? binary : "/usr/bin/strace";
  auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  Outcome r;
  // The test server ignores SIGPIPE, and an ignored signal stays ignored across exec: the
  // program starts with the default action, as from a shell.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  if (posix_spawn(&pid, exe.c_str(), &fa, &attr, cargv.data(), cenv.data()) == 0) {
    int ws = 0;
    waitpid(pid, &ws, 0);
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  pipe_write_end.reset();
  r.out = ReadFile(out_path);
  r.err = ReadFile(err_path);
  fs::remove_all(dir);
  return r;
}

// The programs under test: the ones built here, or others built with the same settings (the
// release programs, tests/release) named by FXQ_E2E_BIN and FXQ_E2E_NAMED_BIN.
std::string Program(const char* variable, const char* built) {
  const char* given = std::getenv(variable);
  return given != nullptr && *given != '\0' ? given : built;
}
const std::string kProgram = Program("FXQ_E2E_BIN", FXQ_E2E_BIN);
const std::string kNamedProgram = Program("FXQ_E2E_NAMED_BIN", FXQ_E2E_NAMED_BIN);

constexpr const char* kTwoQuotes = R"({"code":0,"message":"ok","data":[
  {"currencyCHName":"美元","currencyENName":"USD","foreignBuy":"711.20","cashBuy":"705.40",
   "foreignSell":"714.10","cashSell":"714.10","publishDate":"2025-01-02","publishTime":"10:30:00"},
  {"currencyCHName":"欧元","currencyENName":"EUR","foreignBuy":"826.50","cashBuy":"800.80",
   "foreignSell":"832.60","cashSell":"835.30","publishDate":"2025-01-02","publishTime":"10:30:00"}]})";

constexpr const char* kAbout =
    "welcome to our website https://about.test\n"
    "----------------------------------------\n"
    "软件名称：测试程序\n"
    "腾讯扣扣：12345\n"
    "电子邮箱：test@example.test\n"
    "----------------------------------------\n";

constexpr const char* kUsage = "Usage of fxquote:\n  -author\n    \t\n";

class ProgramTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    const fs::path ca = FXQ_E2E_CA_DIR;
    ca_ = new testserver::Credential(
        testserver::LoadCredential(ReadFile(ca / "ca.pem"), ReadFile(ca / "ca.key")));
    ASSERT_TRUE(ca_->cert && ca_->key);
    leaf_ = new testserver::Credential(
        testserver::IssueLeaf(*ca_, {"localhost", "quotes.fxq-e2e.test"}, {"127.0.0.1"}));
  }
  static void TearDownTestSuite() {
    delete leaf_;
    delete ca_;
  }
  void SetUp() override {
    testserver::ServerOptions options;
    options.port = FXQ_E2E_PORT;
    server_ = std::make_unique<testserver::HttpsServer>(
        *leaf_, [this](const testserver::HttpRequest&) { return reply_; }, options);
    reply_.body = kTwoQuotes;
  }
  Outcome Fxquote(std::vector<std::string> args, std::vector<std::string> env = {}) {
    args.insert(args.begin(), "fxquote");
    return Spawn(kProgram, args, std::move(env));
  }

  static testserver::Credential* ca_;
  static testserver::Credential* leaf_;
  testserver::Reply reply_;
  std::unique_ptr<testserver::HttpsServer> server_;
};

testserver::Credential* ProgramTest::ca_ = nullptr;
testserver::Credential* ProgramTest::leaf_ = nullptr;

enum class Does { kFetch, kShowsAbout, kNothing };

struct CommandLineCase {
  const char* name;
  std::vector<std::string> args;
  Does does;
  std::string err;  // exact standard error
  int status;
  friend void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }
};

class CommandLineTest : public ProgramTest, public testing::WithParamInterface<CommandLineCase> {};

TEST_P(CommandLineTest, OutputsAndStatus) {
  const CommandLineCase& c = GetParam();
  Outcome r = Fxquote(c.args);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.err, c.err);
  switch (c.does) {
    case Does::kFetch:
      EXPECT_EQ(server_->Requests().size(), 1u);
      break;
    case Does::kShowsAbout:
      EXPECT_EQ(r.out, kAbout);
      EXPECT_TRUE(server_->Requests().empty());
      break;
    case Does::kNothing:
      EXPECT_EQ(r.out, "");
      EXPECT_TRUE(server_->Requests().empty());
      break;
  }
}

std::string Bad(const std::string& message) { return message + "\n" + kUsage; }

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    testing::Values(
        CommandLineCase{"None", {}, Does::kFetch, "", 0},
        CommandLineCase{"Author", {"-author"}, Does::kShowsAbout, "", 0},
        CommandLineCase{"AuthorTwoHyphens", {"--author"}, Does::kShowsAbout, "", 0},
        CommandLineCase{"AuthorOne", {"-author=1"}, Does::kShowsAbout, "", 0},
        CommandLineCase{"AuthorTrueWord", {"--author=True"}, Does::kShowsAbout, "", 0},
        CommandLineCase{"AuthorZero", {"-author=0"}, Does::kFetch, "", 0},
        CommandLineCase{"AuthorFalse", {"-author=false"}, Does::kFetch, "", 0},
        CommandLineCase{"LastOccurrenceWins", {"-author", "-author=F"}, Does::kFetch, "", 0},
        CommandLineCase{"NonOptionEndsParsing", {"extra", "-author"}, Does::kFetch, "", 0},
        CommandLineCase{"FollowingValueIsNotTaken", {"-author", "false"}, Does::kShowsAbout, "", 0},
        CommandLineCase{"LoneHyphenEndsParsing", {"-", "-author"}, Does::kFetch, "", 0},
        CommandLineCase{"DoubleHyphenEndsParsing", {"--", "-author"}, Does::kFetch, "", 0},
        CommandLineCase{"BadBoolean",
                        {"-author=yes"},
                        Does::kNothing,
                        Bad(R"(invalid boolean value "yes" for -author: parse error)"),
                        2},
        CommandLineCase{"EmptyBoolean",
                        {"-author="},
                        Does::kNothing,
                        Bad(R"(invalid boolean value "" for -author: parse error)"),
                        2},
        CommandLineCase{"QuotedValue",
                        {"-author=a\"\\\x01\n美"},
                        Does::kNothing,
                        Bad(R"(invalid boolean value "a\"\\\x01\n美" for -author: parse error)"),
                        2},
        CommandLineCase{"CaseMatters",
                        {"-Author"},
                        Does::kNothing,
                        Bad("flag provided but not defined: -Author"),
                        2},
        CommandLineCase{"UndefinedWithValue",
                        {"--x=1"},
                        Does::kNothing,
                        Bad("flag provided but not defined: -x"),
                        2},
        CommandLineCase{"ThreeHyphens", {"---x"}, Does::kNothing, Bad("bad flag syntax: ---x"), 2},
        CommandLineCase{"EmptyName", {"-=x"}, Does::kNothing, Bad("bad flag syntax: -=x"), 2},
        CommandLineCase{"ErrorAfterAuthor",
                        {"-author", "-nope"},
                        Does::kNothing,
                        Bad("flag provided but not defined: -nope"),
                        2},
        CommandLineCase{"H", {"-h"}, Does::kNothing, kUsage, 0},
        CommandLineCase{"Help", {"-help"}, Does::kNothing, kUsage, 0},
        CommandLineCase{"HelpTwoHyphens", {"--help"}, Does::kNothing, kUsage, 0},
        CommandLineCase{"HelpWithValue", {"-h=1"}, Does::kNothing, kUsage, 0}),
    [](const auto& p) { return std::string(p.param.name); });

// Golden output: the table and notes byte for byte. FXQ_UPDATE_GOLDEN=1 rewrites the files from
// the program's output (do it on purpose and review the diff).
struct GoldenCase {
  const char* name;
  std::string reply;
  std::vector<std::string> env;
  friend void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }
};

class GoldenTest : public ProgramTest, public testing::WithParamInterface<GoldenCase> {};

TEST_P(GoldenTest, OutputMatchesByteForByte) {
  reply_.body = GetParam().reply;
  Outcome r = Fxquote({}, GetParam().env);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const fs::path golden = fs::path(FXQ_GOLDEN_DIR) / (std::string(GetParam().name) + ".txt");
  if (std::getenv("FXQ_UPDATE_GOLDEN") != nullptr) std::ofstream(golden, std::ios::binary) << r.out;
  EXPECT_EQ(r.out, ReadFile(golden));
}

std::string OneQuote(const std::string& fields) {
  return R"({"code":0,"data":[{"currencyCHName":"美元","currencyENName":"USD",)"
         R"("foreignBuy":"711.20","cashBuy":"705.40","foreignSell":"714.10","cashSell":"714.10",)"
         R"("publishDate":"2025-01-02","publishTime":"10:30:00",)" +
         fields + "}]}";
}

INSTANTIATE_TEST_SUITE_P(
    Tables, GoldenTest,
    testing::Values(GoldenCase{"worked_example", kTwoQuotes, {}},
                    GoldenCase{"empty", R"({"code":0,"message":"ok","data":[]})", {}},
                    GoldenCase{"spaces_kept", OneQuote(R"("currencyENName":" USD ")"), {}},
                    GoldenCase{"empty_time", OneQuote(R"("publishDate":"","publishTime":"")"), {}},
                    GoldenCase{"multi_line_cell", OneQuote(R"j("foreignBuy":"711.20\n(估)")j"), {}},
                    GoldenCase{"tab_in_cell", OneQuote(R"("cashBuy":"705\t.40")"), {"TABWIDTH=4"}},
                    GoldenCase{"ambiguous_width_cjk",
                               OneQuote(R"("currencyCHName":"美元·现汇")"),
                               {"LANG=zh_CN.UTF-8", "TERM=linux"}},
                    GoldenCase{"ambiguous_width_other",
                               OneQuote(R"("currencyCHName":"美元·现汇")"),
                               {"LANG=en_US.UTF-8", "TERM=linux"}}),
    [](const auto& p) { return std::string(p.param.name); });

// "2026/03/04 09:05:07 获取Zelvora牌价错误：<text>\r\n"
const std::regex kReportLine(
    R"(^(\d{4})/(\d\d)/(\d\d) (\d\d):(\d\d):(\d\d) 获取Zelvora牌价错误：([^]*)\r\n$)");

TEST_F(ProgramTest, FailureIsOneStampedLineOnStandardError) {
  reply_.body = "{\"code\":1,\n\"message\":\"busy\"}";
  Outcome r = Fxquote({}, {"TZ=UTC0"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(r.err, m, kReportLine)) << r.err;
  EXPECT_EQ(m[7].str(), "resp code is 1, body is " + reply_.body);
}

TEST_F(ProgramTest, StampUsesTheLocalTimeZone) {
  reply_.body = R"({"code":2})";
  std::smatch utc, east;
  Outcome a = Fxquote({}, {"TZ=UTC0"});
  Outcome b = Fxquote({}, {"TZ=CST-8"});
  ASSERT_TRUE(std::regex_match(a.err, utc, kReportLine)) << a.err;
  ASSERT_TRUE(std::regex_match(b.err, east, kReportLine)) << b.err;
  int diff = (std::stoi(east[4].str()) - std::stoi(utc[4].str()) + 24) % 24;
  EXPECT_TRUE(diff == 8 || (diff == 9 && east[5] == "00")) << a.err << b.err;
}

// A zone setting naming a FIFO holds no run: the table comes out, and an error line's stamp is in
// UTC, as for a zone file that cannot be read. Should a run wait on the FIFO after all, a writer
// opens it after 60 s (and then every tenth of a second, for the runs that follow), so that run
// takes a minute: the bound of 30 s tells that from a slow run on a loaded machine.
TEST_F(ProgramTest, ZoneSettingNamingAFifoHoldsNothing) {
  const fs::path dir = fs::temp_directory_path() / ("fxq-tz-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::shared_ptr<void> cleanup(nullptr, [&](void*) { fs::remove_all(dir); });
  const std::string fifo = (dir / "zone").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<bool> done = false;
  std::thread release([&] {
    for (int i = 0; !done; ++i) {
      usleep(100000);
      // Opening succeeds only while a reader waits on the FIFO; closing at once gives it an end.
      if (i >= 600) {
        if (const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) close(fd);
      }
    }
  });
  Outcome ok = Fxquote({}, {"TZ=" + fifo});
  Outcome ok_colon = Fxquote({}, {"TZ=:" + fifo});
  reply_.body = R"({"code":2})";
  Outcome failed = Fxquote({}, {"TZ=" + fifo});
  Outcome utc = Fxquote({}, {"TZ=UTC0"});
  done = true;
  release.join();
  for (const Outcome* r : {&ok, &ok_colon}) {
    EXPECT_THAT(r->out, HasSubstr("USD")) << r->err;
    EXPECT_LT(r->seconds, 30);
  }
  std::smatch a, b;
  ASSERT_TRUE(std::regex_match(failed.err, a, kReportLine)) << failed.err;
  ASSERT_TRUE(std::regex_match(utc.err, b, kReportLine)) << utc.err;
  EXPECT_LT(failed.seconds, 30);
  // The same hour as UTC (or the next one, across an hour's end between the runs).
  const int diff = (std::stoi(b[4].str()) - std::stoi(a[4].str()) + 24) % 24;
  EXPECT_TRUE(diff == 0 || (diff == 1 && b[5] == "00")) << failed.err << utc.err;
}

TEST_F(ProgramTest, UnreachableServiceIsReported) {
  server_.reset();  // nothing listens on the port now
  Outcome r = Fxquote({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, testing::ContainsRegex(
                         "错误：Post \"https://127.0.0.1:[0-9]+/exchanges/ns/getLatest\": "));
}

// Trust and TLS settings come from the program alone: no CA file or directory and no OpenSSL
// configuration file is opened even when the environment points at them, and the report goes
// out in a single write.
TEST_F(ProgramTest, ReadsNoTrustOrConfigurationFromTheSystem) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  const fs::path probe = fs::temp_directory_path() / ("fxq-probe-" + std::to_string(getpid()));
  fs::create_directories(probe / "certs");
  std::shared_ptr<void> cleanup(nullptr, [&](void*) { fs::remove_all(probe); });
  {
    std::ofstream(probe / "cert.pem") << ca_->CertPem();
    std::ofstream(probe / "openssl.cnf") << "openssl_conf = x\n[x]\n";
  }
  const std::string log = (probe / "trace").string();
  reply_.body = R"({"code":5})";
  Outcome r = Spawn(kProgram, {"fxquote"},
                    {"SSL_CERT_FILE=" + (probe / "cert.pem").string(),
                     "SSL_CERT_DIR=" + (probe / "certs").string(),
                     "CURL_CA_BUNDLE=" + (probe / "cert.pem").string(),
                     "OPENSSL_CONF=" + (probe / "openssl.cnf").string()},
                    log);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("resp code is 5"));
  std::string trace = ReadFile(log);
  for (const char* path : {"fxq-probe", "/etc/ssl", "/usr/lib/ssl", "ca-certificates", ".pem",
                           ".crt", "openssl.cnf"}) {
    EXPECT_THAT(trace, testing::Not(HasSubstr(path))) << trace;
  }
  std::regex stderr_write(R"(write\(2, )");
  auto writes = std::distance(std::sregex_iterator(trace.begin(), trace.end(), stderr_write),
                              std::sregex_iterator());
  EXPECT_EQ(writes, 1) << trace;
}

// The TLS traffic secrets never leave the process: a key-log file named in the environment is
// neither created nor written, on a run that completes a TLS exchange.
TEST_F(ProgramTest, WritesNoKeyLog) {
  const fs::path dir = fs::temp_directory_path() / ("fxq-keylog-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::shared_ptr<void> cleanup(nullptr, [&](void*) { fs::remove_all(dir); });
  Outcome r = Fxquote({}, {"SSLKEYLOGFILE=" + (dir / "keys.log").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_THAT(r.out, HasSubstr("USD"));
  EXPECT_FALSE(fs::exists(dir / "keys.log"));
}

// Writes that fail change nothing: a reader that went away does not kill the program, and the
// exit status is the one of a normal run.
TEST_F(ProgramTest, ClosedPipeChangesNothing) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string reply;
    int fd;
    int status;
  } kCases[] = {
      {"TableToClosedStdout", {}, kTwoQuotes, 1, 0},
      {"AboutToClosedStdout", {"-author"}, kTwoQuotes, 1, 0},
      {"ReportToClosedStderr", {}, R"({"code":3})", 2, 0},
      {"UsageToClosedStderr", {"-h"}, kTwoQuotes, 2, 0},
      {"OptionErrorToClosedStderr", {"-nope"}, kTwoQuotes, 2, 2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    reply_.body = c.reply;
    std::vector<std::string> argv = c.args;
    argv.insert(argv.begin(), "fxquote");
    Outcome r = Spawn(kProgram, argv, {}, "", c.fd);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.fd == 1) {
      EXPECT_EQ(r.err, "");
    }
  }
}

TEST_F(ProgramTest, TimeLimitHoldsWhenNameResolutionHangs) {
#ifdef FXQ_SANITIZED
  GTEST_SKIP() << "preloading a library conflicts with the sanitizer runtime";
#endif
  if (std::getenv("FXQ_E2E_STATIC") != nullptr) {
    GTEST_SKIP() << "a static program loads no library; tests/release hangs its resolver in a jail";
  }
  Outcome r = Spawn(kNamedProgram, {"fxquote"}, {std::string("LD_PRELOAD=") + FXQ_HANG_RESOLVER});
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.err, HasSubstr("time limit exceeded while awaiting headers"));
  // The limit is 5 s; joining the stuck resolver would take the full 60 s of the stub. The bound
  // lies far from both, so that a slow start on a loaded machine stays under it.
  EXPECT_LT(r.seconds, 40.0) << r.err;
}

}  // namespace
}  // namespace fxq
