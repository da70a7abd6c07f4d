#include "tests/quotes/peer_server.h"

#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <stdexcept>

namespace fxq::testserver {
namespace {

using Clock = std::chrono::steady_clock;

void PinTo(int cpu) {
  if (cpu < 0) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

// Reads up to the end of a request's header (no request of the client has a body).
bool ReadRequest(SSL* ssl) {
  std::string got;
  char buf[4096];
  while (got.find("\r\n\r\n") == std::string::npos) {
    const int n = SSL_read(ssl, buf, sizeof buf);
    if (n <= 0) return false;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

template <class Send>
bool Flood(SSL* ssl, long count, std::chrono::milliseconds for_at_most, Send send) {
  const auto end = Clock::now() + for_at_most;
  for (long i = 0; count < 0 || i < count; ++i) {
    if (count < 0 && Clock::now() >= end) return true;
    // The client has nothing to say during a flood: anything from it (its close_notify, its
    // FIN) means it has gone.
    pollfd peer{SSL_get_fd(ssl), POLLIN | POLLRDHUP, 0};
    if (poll(&peer, 1, 0) != 0) return false;
    if (send(ssl) != 1 || SSL_do_handshake(ssl) != 1) return false;
  }
  return true;
}

}  // namespace

bool WriteText(SSL* ssl, const std::string& text) {
  return text.empty() || SSL_write(ssl, text.data(), static_cast<int>(text.size())) > 0;
}

bool SendKeyUpdates(SSL* ssl, long count, std::chrono::milliseconds for_at_most) {
  return Flood(ssl, count, for_at_most,
               [](SSL* s) { return SSL_key_update(s, SSL_KEY_UPDATE_NOT_REQUESTED); });
}

bool SendTickets(SSL* ssl, long count, std::chrono::milliseconds for_at_most) {
  return Flood(ssl, count, for_at_most, [](SSL* s) { return SSL_new_session_ticket(s); });
}

void Renegotiate(SSL* ssl, const Credential& next) {
  SSL_use_certificate(ssl, next.cert.get());
  SSL_use_PrivateKey(ssl, next.key.get());
  if (SSL_renegotiate(ssl) != 1 || SSL_do_handshake(ssl) != 1) return;
  // The client's new handshake is run by the next read; it sends no data of its own, so the read
  // ends when the client goes, or after a while.
  const timeval patience{5, 0};
  setsockopt(SSL_get_fd(ssl), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
  char c;
  (void)SSL_read(ssl, &c, 1);
}

// A thread's nice value is its own on Linux.
bool SetNice(int nice) { return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice) == 0; }

// The server's thread outranks the client's on their shared CPU. Raised above the normal
// priority where the system allows it, so that the client keeps its share against the rest of a
// busy machine; otherwise the client is lowered instead (RunSlow).
std::atomic<bool> g_server_raised{false};

void RunSlow(int cpu, const std::function<void()>& f) {
  std::thread t([&] {
    PinTo(cpu);
    if (!g_server_raised) (void)SetNice(19);
    f();
  });
  t.join();
}

PeerServer::PeerServer(const Credential& leaf, PeerScript script, PeerOptions options)
    : script_(std::move(script)), options_(std::move(options)), listener_(0, 8) {
  signal(SIGPIPE, SIG_IGN);
  ctx_.reset(SSL_CTX_new(TLS_server_method()));
  SSL_CTX* ctx = ctx_.get();
  if (ctx == nullptr) throw std::runtime_error("SSL_CTX_new failed");
  if (options_.max_version != 0) SSL_CTX_set_max_proto_version(ctx, options_.max_version);
  if (!options_.cipher_list.empty() &&
      SSL_CTX_set_cipher_list(ctx, options_.cipher_list.c_str()) != 1) {
    throw std::runtime_error("bad cipher list " + options_.cipher_list);
  }
  SSL_CTX_set_dh_auto(ctx, 1);
  if (options_.no_resumption) {
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET);
  }
  SSL_CTX_set_client_hello_cb(ctx, &PeerServer::OnClientHello, this);
  if (SSL_CTX_use_certificate(ctx, leaf.cert.get()) != 1 ||
      SSL_CTX_use_PrivateKey(ctx, leaf.key.get()) != 1) {
    throw std::runtime_error("bad server credential");
  }
  // The thread has pinned and raised itself by the time a client starts (RunSlow): a client that
  // came first would find the server not raised, lower itself, and starve on a busy machine.
  std::promise<void> started;
  thread_ = std::thread([this, &started] { Loop(started); });
  started.get_future().wait();
}

PeerServer::~PeerServer() {
  {
    // A script still at work (a flood the client left behind) ends at once: the test does not
    // wait out its time.
    std::lock_guard lock(mu_);
    stopping_ = true;
    if (serving_fd_ >= 0) shutdown(serving_fd_, SHUT_RDWR);
  }
  listener_.Wake();
  thread_.join();
}

std::vector<std::vector<std::uint16_t>> PeerServer::OfferedSuites() const {
  std::lock_guard lock(mu_);
  return offered_;
}

std::vector<std::vector<int>> PeerServer::OfferedExtensions() const {
  std::lock_guard lock(mu_);
  return extensions_;
}

int PeerServer::OnClientHello(SSL* ssl, int*, void* self) {
  const unsigned char* p = nullptr;
  const std::size_t n = SSL_client_hello_get0_ciphers(ssl, &p);
  std::vector<std::uint16_t> suites;
  for (std::size_t i = 0; i + 1 < n; i += 2) {
    suites.push_back(static_cast<std::uint16_t>(p[i] << 8 | p[i + 1]));
  }
  int* types = nullptr;
  std::size_t count = 0;
  std::vector<int> extensions;
  if (SSL_client_hello_get1_extensions_present(ssl, &types, &count) == 1) {
    extensions.assign(types, types + count);
    OPENSSL_free(types);
  }
  auto* server = static_cast<PeerServer*>(self);
  std::lock_guard lock(server->mu_);
  server->offered_.push_back(std::move(suites));
  server->extensions_.push_back(std::move(extensions));
  return SSL_CLIENT_HELLO_SUCCESS;
}

void PeerServer::Loop(std::promise<void>& started) {
  PinTo(options_.cpu);
  if (options_.cpu >= 0) g_server_raised = SetNice(-10);
  started.set_value();
  while (!stopping_) {
    UniqueFd fd = listener_.Accept();
    if (!fd.valid()) return;
    {
      std::lock_guard lock(mu_);
      if (stopping_) return;
      serving_fd_ = fd.get();
    }
    SslPtr ssl(SSL_new(ctx_.get()));
    SSL_set_fd(ssl.get(), fd.get());
    if (SSL_accept(ssl.get()) == 1 && ReadRequest(ssl.get())) {
      script_(ssl.get());
      SSL_shutdown(ssl.get());
    }
    std::lock_guard lock(mu_);
    serving_fd_ = -1;
  }
}

}  // namespace fxq::testserver
