// The client against a production web server: Debian's nginx, started with a configuration of
// the test's own on loopback ports the kernel picks (so that checkouts running their tests at
// once do not meet), one server block per TLS setting.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "quotes/client.h"
#include "tools/testserver/https_server.h"
#include "tools/testserver/pki.h"

// Sends real exchanges from the quotes client to a local nginx process and judges each from both
// ends: the result the client returns and the lines nginx writes to its access log. The suite's
// setup issues certificates from a fresh root and starts one server, which the cases share; each
// case names a server block, a method, a path and what must be seen. The access log only grows, so
// a case notes its length before sending and reads only what follows, which requires the cases to
// run one after another. Where nginx is not installed, the setup leaves the server pointer null
// and every case skips.
extern char** environ;

namespace fxq::quotes {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// An absolute path is needed: posix_spawn does not search PATH, and the same string is tested with
// access() to decide whether the suite runs.
constexpr const char* kNginx = "/usr/sbin/nginx";

// This text is pasted between single quotes into nginx's "return" directives as well as written to
// files, so it must hold no single quote and no dollar sign, which nginx would take as the
// string's end or a variable.
constexpr const char* kQuotes =
    R"({"code":0,"message":"ok","data":[{"currencyCHName":"美元","currencyENName":"USD"},)"
    R"({"currencyCHName":"欧元","currencyENName":"EUR"}]})";

// RFC 7919's ffdhe2048, for the server that offers only finite-field DHE.
constexpr const char* kDhParams =
    "-----BEGIN DH PARAMETERS-----\n"
    "MIIBCAKCAQEA//////////+t+FRYortKmq/cViAnPTzx2LnFg84tNpWp4TZBFGQz\n"
    "+8yTnc4kmz75fS/jY2MMddj2gbICrsRhetPfHtXV/WVhJDP1H18GbtCFY2VVPe0a\n"
    "87VXE15/V8k1mE8McODmi3fipona8+/och3xWKE2rec1MKzKT0g6eXq8CrGCsyT7\n"
    "YdEIqUuyyOP7uWrat2DX9GgdT0Kj3jlN9K5W7edjcrsZCwenyO4KbXCeAvzhzffi\n"
    "7MA0BM0oNC9hkXL+nOmFg/+OTxIy7vKBg8P+OxtMb61zO7X8vC7CIAXFjvGDfRaD\n"
    "ssbzSibBsu/6iGtCOGEoXJf//////////wIBAg==\n"
    "-----END DH PARAMETERS-----\n";

// The server blocks: each listens on a socket of its own with the TLS settings given.
struct Block {
  // Key of the port map and the value an InteropCase refers to; it must be unique, or a later
  // block would replace the earlier one's port.
  const char* name;
  // Pasted as is into the server block, so each directive needs its closing semicolon.
  const char* tls;  // nginx directives
};
// The blocks that restrict ssl_ciphers also pin TLSv1.2, because that directive does not govern
// the TLS 1.3 suites: with 1.3 enabled, a handshake could succeed without touching the listed
// ones. A block with a single curve leaves the client no other group to agree on.
const Block kBlocks[] = {
    {"main", "ssl_protocols TLSv1.2 TLSv1.3;"},
    {"tls12", "ssl_protocols TLSv1.2;"},
    {"tls13", "ssl_protocols TLSv1.3;"},
    {"x25519", "ssl_protocols TLSv1.2 TLSv1.3; ssl_ecdh_curve X25519;"},
    {"p256", "ssl_protocols TLSv1.2 TLSv1.3; ssl_ecdh_curve prime256v1;"},
    {"p384", "ssl_protocols TLSv1.2 TLSv1.3; ssl_ecdh_curve secp384r1;"},
    {"p521", "ssl_protocols TLSv1.2 TLSv1.3; ssl_ecdh_curve secp521r1;"},
    {"rsa", "ssl_protocols TLSv1.2; ssl_ciphers AES128-GCM-SHA256:AES256-GCM-SHA384;"},
    {"dhe",
     "ssl_protocols TLSv1.2; ssl_ciphers DHE-RSA-AES128-GCM-SHA256:DHE-RSA-AES256-GCM-SHA384;"},
    // Servers that never gained AES-GCM, with each kind of key.
    {"cbc-rsa", "ssl_protocols TLSv1.2; ssl_ciphers ECDHE-RSA-AES128-SHA;"},
    {"cbc-ecdsa", "ssl_protocols TLSv1.2; ssl_ciphers ECDHE-ECDSA-AES256-SHA;"},
};

// A file that is missing or cannot be opened reads as an empty string, the same as an empty file.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Owns a temporary directory and the nginx process that runs out of it. A constructed object means
// a server that is ready for connections; failures on the way there are thrown as
// std::runtime_error.
class Nginx {
 public:
  Nginx(const testserver::Credential& leaf, const testserver::Credential& rsa_leaf) {
    std::string tmpl = (fs::temp_directory_path() / "fxq-nginx-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so the string must be writable, and it holds the
    // real directory name only after the call.
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
    dir_ = tmpl;
    // Each stream here is a temporary that closes at the end of its statement, so the files are
    // complete on disk before nginx is started.
    std::ofstream(dir_ / "cert.pem") << leaf.CertPem();
    std::ofstream(dir_ / "key.pem") << leaf.KeyPem();
    std::ofstream(dir_ / "rsa-cert.pem") << rsa_leaf.CertPem();
    std::ofstream(dir_ / "rsa-key.pem") << rsa_leaf.KeyPem();
    std::ofstream(dir_ / "dh.pem") << kDhParams;
    fs::create_directories(dir_ / "html/static");
    std::ofstream(dir_ / "html/static/quotes.json") << kQuotes;
    std::ofstream(dir_ / "html/static/gzipped.json") << kQuotes;
    // gzip_static sends this file in place of gzipped.json to a client that accepts gzip, with a
    // length known in advance. quotes.json has no such companion, so under /static/ it goes out
    // uncompressed.
    std::ofstream(dir_ / "html/static/gzipped.json.gz") << testserver::Gzip(kQuotes);

    // The kernel picks free ports; nginx binds them again right after.
    std::string servers;
    for (const Block& b : kBlocks) {
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const int one = 1;
      setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      socklen_t len = sizeof addr;
      // The port in addr is still zero, which asks the kernel for a free one; getsockname then
      // writes the chosen port back into addr, in network byte order.
      if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
          getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        throw std::runtime_error("cannot bind on 127.0.0.1");
      }
      fds_.push_back(fd);  // held until every block has its port: no two get the same one
      ports_[b.name] = ntohs(addr.sin_port);
      servers += Server(ports_[b.name], b.tls);
    }
    // The sockets must be closed before nginx starts, as it binds the same ports. Clearing the
    // list keeps the destructor from closing these numbers again once they may belong to other
    // files.
    for (int fd : fds_) close(fd);
    fds_.clear();
    // With "daemon off" and "master_process off" nginx stays the very process that was spawned, so
    // pid_ is the one to wait for and to signal. The relative names (certificates, html, the
    // temporary paths) all resolve inside dir_. In the log format a variable without a value is
    // written as "-", which is why the cases look for pieces such as "te=[-]".
    std::ofstream(dir_ / "nginx.conf")
        << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
        << "pid " << (dir_ / "nginx.pid").string() << ";\n"
        << "error_log " << (dir_ / "error.log").string() << " notice;\n"
        << "events { worker_connections 64; }\n"
        << "http {\n"
        << "  default_type application/json;\n"
        << "  client_body_temp_path body; proxy_temp_path proxy; fastcgi_temp_path fastcgi;\n"
        << "  uwsgi_temp_path uwsgi; scgi_temp_path scgi;\n"
        << "  log_format fx '$server_port $request_method $uri $server_protocol $ssl_protocol "
           "$ssl_curve ct=[$http_content_type] cl=[$http_content_length] "
           "te=[$sent_http_transfer_encoding] ce=[$sent_http_content_encoding] "
           "ka=[$http_connection] cs=[$ssl_cipher]';\n"
        << "  access_log " << (dir_ / "access.log").string() << " fx;\n"
        << "  ssl_certificate cert.pem; ssl_certificate_key key.pem; ssl_dhparam dh.pem;\n"
        // An RSA key as well: the static-RSA and DHE-RSA suites need one to be refused for
        // their key exchange alone, and ECDHE-RSA-AES128-SHA needs one to be served.
        << "  ssl_certificate rsa-cert.pem; ssl_certificate_key rsa-key.pem;\n"
        << "  keepalive_timeout 60;\n"
        << servers << "}\n";

    // The -p prefix makes relative paths resolve in the test's directory. The -e option sends even
    // the messages written before the configuration is read to the file that the exceptions and
    // test failures quote.
    std::vector<std::string> args = {kNginx,
                                     "-p",
                                     dir_.string() + "/",
                                     "-c",
                                     (dir_ / "nginx.conf").string(),
                                     "-e",
                                     (dir_ / "error.log").string()};
    std::vector<char*> argv;
    // The pointers refer to the strings' own buffers, so args must be complete by now and stay
    // unchanged until the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // nginx gets this environment alone, so settings in the shell that runs the tests do not reach
    // it.
    std::vector<std::string> env = {"PATH=/usr/sbin:/usr/bin:/bin"};
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // posix_spawn reports failure through its return value, an error number, so any value other
    // than zero means that no server runs.
    if (posix_spawn(&pid_, kNginx, nullptr, nullptr, argv.data(), envp.data()) != 0) {
      throw std::runtime_error("cannot start nginx");
    }
    // Ready once its pid file is written, after it has bound its sockets. The wait ends then;
    // its bound only keeps a stuck start from holding the suite, and a loaded machine is far
    // from it.
    for (int i = 0; i < 600 && !fs::exists(dir_ / "nginx.pid"); ++i) {
      // With WNOHANG the call returns 0 while nginx runs and its pid once it has ended, for
      // example over a bad directive. The child is then reaped and its number may be reused, so
      // pid_ is dropped. The loop's bound is 600 rounds of 50 ms, about 30 s.
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        throw std::runtime_error("nginx ended: " + ReadFile(dir_ / "error.log"));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The loop also ends when its rounds run out, so the file is checked once more to tell a ready
    // server from a stuck one.
    if (!fs::exists(dir_ / "nginx.pid")) throw std::runtime_error("nginx did not start");
  }
  // nginx is stopped and reaped before its directory goes, so nothing is still writing there. The
  // removal takes an error_code because an exception leaving a destructor would end the test
  // program.
  ~Nginx() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : fds_) close(fd);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  // A copy would signal the same process and remove the same directory a second time.
  Nginx(const Nginx&) = delete;
  Nginx& operator=(const Nginx&) = delete;

  std::string Origin(const std::string& block) const {
    return "https://127.0.0.1:" + std::to_string(ports_.at(block));
  }
  std::string AccessLog() const { return ReadFile(dir_ / "access.log"); }
  std::string ErrorLog() const { return ReadFile(dir_ / "error.log"); }

 private:
  static std::string Server(int port, const char* tls) {
    // Builds a pair of locations for each status: /r301 answers 301 with /target301 as its
    // destination, and /target301 answers 200 with the quotes. A target per status lets the log
    // show which redirect was followed.
    const std::string redirects = [] {
      std::string out;
      for (int status : {301, 302, 303, 307, 308}) {
        out += "    location = /r" + std::to_string(status) + " { return " +
               std::to_string(status) + " /target" + std::to_string(status) + "; }\n";
        out += "    location = /target" + std::to_string(status) + " { return 200 '" + kQuotes +
               "'; }\n";
      }
      return out;
    }();
    // /chunked/ serves the files of html/static but compresses them while sending, so the length
    // is not known beforehand and the reply goes out chunked. /error carries the usual quotes
    // under status 500, to show that the client hands over the body of a failed status too.
    return "  server {\n    listen 127.0.0.1:" + std::to_string(port) + " ssl http2;\n    " + tls +
           "\n    root html;\n" + "    location = /exchanges/ns/getLatest { return 200 '" +
           kQuotes + "'; }\n" + "    location = /error { return 500 '" + kQuotes + "'; }\n" +
           "    location /static/ { gzip_static on; }\n" +
           "    location /chunked/ { alias html/static/; gzip on; gzip_types application/json; "
           "gzip_min_length 0; }\n" +
           redirects + "  }\n";
  }

  fs::path dir_;
  // Holds sockets only while the ports are being chosen; empty once the constructor has closed
  // them.
  std::vector<int> fds_;
  std::map<std::string, int> ports_;
  // Stays at -1 when there is no child to stop; the destructor signals only a positive value,
  // since kill() with -1 would address every process it may signal.
  pid_t pid_ = -1;
};

struct InteropCase {
  const char* name;
  const char* block;
  const char* method;
  const char* path;
  // When false, the client must fail with a TLS error and nginx must log no request; status and
  // logged are then not looked at.
  bool succeeds;
  long status = 200;
  std::vector<std::string> logged = {};  // pieces of the access log's line(s) for the exchange
  // How many log lines to wait for: 2 for a followed redirect, 0 for a refused handshake.
  long requests = 1;
  friend void PrintTo(const InteropCase& c, std::ostream* os) { *os << c.name; }
};

class InteropTest : public testing::TestWithParam<InteropCase> {
 protected:
  static void SetUpTestSuite() {
    // Leaves all four pointers null, which the test reads as a reason to skip and the teardown can
    // delete without harm.
    if (access(kNginx, X_OK) != 0) return;
    ca_ = new testserver::Credential(testserver::MakeRootCa("interop root"));
    leaf_ = new testserver::Credential(testserver::IssueLeaf(*ca_, {"localhost"}, {"127.0.0.1"}));
    rsa_leaf_ = new testserver::Credential(testserver::IssueRsaLeaf(*ca_, {}, {"127.0.0.1"}));
    // Both kinds of leaf come from the same root, so the one trust store of a case covers
    // whichever certificate nginx picks for the cipher.
    nginx_ = new Nginx(*leaf_, *rsa_leaf_);
  }
  static void TearDownTestSuite() {
    delete nginx_;
    delete rsa_leaf_;
    delete leaf_;
    delete ca_;
  }
  static testserver::Credential* ca_;
  static testserver::Credential* leaf_;
  static testserver::Credential* rsa_leaf_;
  static Nginx* nginx_;
};

testserver::Credential* InteropTest::ca_ = nullptr;
testserver::Credential* InteropTest::leaf_ = nullptr;
testserver::Credential* InteropTest::rsa_leaf_ = nullptr;
Nginx* InteropTest::nginx_ = nullptr;

TEST_P(InteropTest, Exchange) {
  if (nginx_ == nullptr) GTEST_SKIP() << kNginx << " is not installed";
  const InteropCase& c = GetParam();
  // A byte offset into the shared log: what earlier cases wrote lies before it.
  const std::size_t logged_before = nginx_->AccessLog().size();
  Client client;
  // The test's own root is installed as the trust store, since nginx presents certificates issued
  // by it.
  client.InstallTransport(BuildTrustStore(ca_->CertPem()));
  Result<Request> request = NewRequest(c.method, nginx_->Origin(c.block) + c.path);
  ASSERT_TRUE(request.has_value());
  // Set on every request so that the log can tell, after a redirect, whether the field was dropped
  // (ct=[-]) or repeated (ct=[application/json]).
  request.value().header.Set("Content-Type", "application/json");
  request.value().header.Set("Connection", "keep-alive");
  Result<Response> r = client.Do(request.value());
  // nginx logs a request once its reply is sent: wait for the lines of this exchange, for as
  // long as a busy machine may keep nginx from writing them (the wait ends with them).
  std::string log;
  for (int i = 0; i < 1500; ++i) {
    log = nginx_->AccessLog().substr(logged_before);
    // Counting line ends means a half-written line is not taken as done. A redirect case goes on
    // until it has two; a refused one needs none and leaves in the first round. The bound is 1500
    // rounds of 20 ms, about 30 s.
    if (std::count(log.begin(), log.end(), '\n') >= c.requests) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!c.succeeds) {
    ASSERT_FALSE(r.has_value()) << r.value().body;
    // The kind matters: a refused connection or a time limit would also be an error, but would not
    // show that the handshake was turned down.
    EXPECT_EQ(r.error().kind, ErrorKind::kTls) << r.error().Message();
    EXPECT_EQ(log, "");
    return;
  }
  ASSERT_TRUE(r.has_value()) << r.error().Message() << "\n" << nginx_->ErrorLog();
  EXPECT_EQ(r.value().status, c.status);
  // The comparison is with the plain text, so the gzip cases pass only if the client has
  // decompressed the body.
  EXPECT_EQ(r.value().body, kQuotes);
  // HTTP/2 is enabled on every listener; the client speaks HTTP/1.1 all the same.
  EXPECT_THAT(log, HasSubstr(" HTTP/1.1 TLSv1."));
  // Pieces are looked for anywhere in the new lines, in no particular order.
  for (const std::string& piece : c.logged) EXPECT_THAT(log, HasSubstr(piece)) << log;
}

// The follow-up of a redirect as nginx logs it.
std::string FollowUp(const std::string& method, int status, const std::string& fields) {
  // FollowUp("GET", 301, "ct=[-] cl=[-]") gives "GET /target301 HTTP/1.1 TLSv1.3 X25519 ct=[-]
  // cl=[-]". It must keep the order and spacing of the log format, and it holds only where TLS 1.3
  // with X25519 is agreed on, as the redirect cases expect of "main".
  return method + " /target" + std::to_string(status) + " HTTP/1.1 TLSv1.3 X25519 " + fields;
}

// Must match the exact location in Server(); another path would fall through to the files under
// html.
constexpr const char* kLatest = "/exchanges/ns/getLatest";

// The case name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores; block names such as "cbc-rsa" would not do.
INSTANTIATE_TEST_SUITE_P(
    Nginx, InteropTest,
    testing::Values(
        InteropCase{"Tls12Only",
                    "tls12",
                    "POST",
                    kLatest,
                    true,
                    200,
                    {"POST /exchanges/ns/getLatest HTTP/1.1 TLSv1.2 "}},
        InteropCase{"Tls13Only",
                    "tls13",
                    "POST",
                    kLatest,
                    true,
                    200,
                    {"POST /exchanges/ns/getLatest HTTP/1.1 TLSv1.3 "}},
        InteropCase{"X25519Alone", "x25519", "POST", kLatest, true, 200, {"TLSv1.3 X25519 "}},
        InteropCase{"P256Alone", "p256", "POST", kLatest, true, 200, {"TLSv1.3 prime256v1 "}},
        InteropCase{"P384Alone", "p384", "POST", kLatest, true, 200, {"TLSv1.3 secp384r1 "}},
        InteropCase{"P521Alone", "p521", "POST", kLatest, true, 200, {"TLSv1.3 secp521r1 "}},
        InteropCase{"StaticRsaOnlyIsRefused", "rsa", "POST", kLatest, false, 0, {}, 0},
        InteropCase{"DheOnlyIsRefused", "dhe", "POST", kLatest, false, 0, {}, 0},
        InteropCase{
            "EcdheRsaAes128CbcOnly",
            "cbc-rsa",
            "POST",
            kLatest,
            true,
            200,
            {"POST /exchanges/ns/getLatest HTTP/1.1 TLSv1.2 X25519 ", "cs=[ECDHE-RSA-AES128-SHA]"}},
        InteropCase{"EcdheEcdsaAes256CbcOnly",
                    "cbc-ecdsa",
                    "POST",
                    kLatest,
                    true,
                    200,
                    {"POST /exchanges/ns/getLatest HTTP/1.1 TLSv1.2 X25519 ",
                     "cs=[ECDHE-ECDSA-AES256-SHA]"}},
        InteropCase{"GzipWithFixedLength",
                    "main",
                    "GET",
                    "/static/gzipped.json",
                    true,
                    200,
                    {"GET /static/gzipped.json", "te=[-] ce=[gzip]"}},
        InteropCase{"GzipChunked",
                    "main",
                    "GET",
                    "/chunked/quotes.json",
                    true,
                    200,
                    {"GET /chunked/quotes.json", "te=[chunked] ce=[gzip]"}},
        // nginx keeps the connection open after the reply; its length ends the exchange.
        InteropCase{"KeepAlive",
                    "main",
                    "GET",
                    "/static/quotes.json",
                    true,
                    200,
                    {"GET /static/quotes.json", "ka=[keep-alive]"}},
        // A 301, 302 or 303 is followed by a GET without the fields of a body; 307 and 308
        // repeat the POST with every field.
        InteropCase{"Redirect301",
                    "main",
                    "POST",
                    "/r301",
                    true,
                    200,
                    {"POST /r301 ", FollowUp("GET", 301, "ct=[-] cl=[-]")},
                    2},
        InteropCase{"Redirect302",
                    "main",
                    "POST",
                    "/r302",
                    true,
                    200,
                    {"POST /r302 ", FollowUp("GET", 302, "ct=[-] cl=[-]")},
                    2},
        InteropCase{"Redirect303",
                    "main",
                    "POST",
                    "/r303",
                    true,
                    200,
                    {"POST /r303 ", FollowUp("GET", 303, "ct=[-] cl=[-]")},
                    2},
        InteropCase{"Redirect307",
                    "main",
                    "POST",
                    "/r307",
                    true,
                    200,
                    {"POST /r307 ", FollowUp("POST", 307, "ct=[application/json] cl=[0]")},
                    2},
        InteropCase{"Redirect308",
                    "main",
                    "POST",
                    "/r308",
                    true,
                    200,
                    {"POST /r308 ", FollowUp("POST", 308, "ct=[application/json] cl=[0]")},
                    2},
        InteropCase{
            "Status500WithJson", "main", "POST", "/error", true, 500, {"POST /error HTTP/1.1 "}}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace fxq::quotes
