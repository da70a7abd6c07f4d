#ifndef FXQ_TESTS_QUOTES_PEER_SERVER_H_
#define FXQ_TESTS_QUOTES_PEER_SERVER_H_

// A TLS server on 127.0.0.1 that misbehaves after the handshake, as an attacker's server would:
// it floods post-handshake messages, renegotiates in the middle of a reply, or offers only the
// cipher suites it is told to. It serves one connection at a time, each with the script given.

#include <openssl/ssl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/handles.h"
#include "base/unique_fd.h"
#include "tools/testserver/listener.h"
#include "tools/testserver/pki.h"

namespace fxq::testserver {

// What the server does once it has read a request's header, on the connection `ssl`.
using PeerScript = std::function<void(SSL* ssl)>;

struct PeerOptions {
  int max_version = 0;        // 0: the library's highest
  std::string cipher_list{};  // TLS 1.2 suites; empty: the library's default
  int cpu = -1;  // when >= 0, the server's thread runs on this CPU only, above normal priority
  bool no_resumption = false;  // every handshake is a full one, with the current certificate
};

class PeerServer {
 public:
  PeerServer(const Credential& leaf, PeerScript script, PeerOptions options = {});
  ~PeerServer();
  PeerServer(const PeerServer&) = delete;
  PeerServer& operator=(const PeerServer&) = delete;

  std::string Origin() const { return "https://127.0.0.1:" + std::to_string(listener_.port()); }
  // The cipher suites of each ClientHello received, as their two-byte identifiers.
  std::vector<std::vector<std::uint16_t>> OfferedSuites() const;
  // The extension types of each ClientHello received, in the order sent.
  std::vector<std::vector<int>> OfferedExtensions() const;

 private:
  void Loop(std::promise<void>& started);
  static int OnClientHello(SSL* ssl, int* alert, void* self);

  PeerScript script_;
  PeerOptions options_;
  SslCtxPtr ctx_;
  LoopbackListener listener_;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mu_;
  std::vector<std::vector<std::uint16_t>> offered_;
  std::vector<std::vector<int>> extensions_;
  int serving_fd_ = -1;  // the connection a script is at, under mu_
  std::thread thread_;
};

// Helpers for scripts. Each returns false once the client has gone away.
bool WriteText(SSL* ssl, const std::string& text);
// Sends `count` post-handshake messages of TLS 1.3 (count < 0: until the client goes away or
// `for_at_most` has passed).
bool SendKeyUpdates(SSL* ssl, long count, std::chrono::milliseconds for_at_most);
bool SendTickets(SSL* ssl, long count, std::chrono::milliseconds for_at_most);
// Asks for a TLS 1.2 renegotiation in which the server presents `next`, and takes part in it as
// far as the client does.
void Renegotiate(SSL* ssl, const Credential& next);
// Runs `f` on a thread of its own, confined to `cpu` (that of a server with PeerOptions::cpu,
// whose thread then runs at a higher priority than this one): a client that is slower than its
// server, as on a small router.
void RunSlow(int cpu, const std::function<void()>& f);

}  // namespace fxq::testserver

#endif  // FXQ_TESTS_QUOTES_PEER_SERVER_H_
