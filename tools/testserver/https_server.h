#ifndef FXQ_TOOLS_TESTSERVER_HTTPS_SERVER_H_
#define FXQ_TOOLS_TESTSERVER_HTTPS_SERVER_H_

// A small real HTTPS/1.1 server on 127.0.0.1 for tests, the demo and benchmarks. It binds before
// its thread starts, so clients can connect as soon as the constructor returns.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/handles.h"
#include "tools/testserver/listener.h"
#include "tools/testserver/pki.h"

namespace fxq::testserver {

struct HttpRequest {
  std::string raw;  // request line and header block exactly as received
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> fields;
  std::string body;
  const std::string* Field(std::string_view name) const;  // case-insensitive
};

// What the server does with the connection once the reply is written.
enum class AfterReply {
  kKeepAlive,     // read the next request
  kCloseNotify,   // TLS close_notify, then close
  kCloseAbruptly  // close the TCP connection without close_notify (a cut, as an attacker would)
};

struct Reply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> fields{};  // Content-Length added when absent
  std::string body{};
  std::chrono::milliseconds delay_head{0};  // before anything is sent
  std::chrono::milliseconds delay_body{0};  // after the header, before the body
  bool silent = false;                      // never answer
  bool hang_up = false;  // close the connection at once without any reply or close_notify
  std::string raw{};     // when not empty: sent verbatim instead of status, fields and body
  AfterReply after = AfterReply::kKeepAlive;
};

using Handler = std::function<Reply(const HttpRequest&)>;

struct ServerOptions {
  std::uint16_t port = 0;   // 0 picks a free one
  int max_tls_version = 0;  // e.g. TLS1_1_VERSION for an outdated server; 0 = library default
  bool silent = false;      // accept connections, never handshake or answer
};

class HttpsServer {
 public:
  HttpsServer(const Credential& leaf, Handler handler, ServerOptions options = {});
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  std::uint16_t port() const { return listener_.port(); }
  std::string Origin() const { return "https://127.0.0.1:" + std::to_string(port()); }
  std::vector<HttpRequest> Requests() const;
  void Stop();

 private:
  void AcceptLoop();
  void Serve(int fd);
  bool Wait(std::chrono::milliseconds d);  // false when stopping

  Handler handler_;
  ServerOptions options_;
  SslCtxPtr ctx_;
  LoopbackListener listener_;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<int> conn_fds_;
  std::vector<std::thread> conn_threads_;
  std::vector<HttpRequest> requests_;
  std::thread accept_thread_;
};

// gzip-compresses `data` (for replies with Content-Encoding: gzip).
std::string Gzip(std::string_view data);

}  // namespace fxq::testserver

#endif  // FXQ_TOOLS_TESTSERVER_HTTPS_SERVER_H_
