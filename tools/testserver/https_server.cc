/*
 * Serves scripted HTTPS replies to test clients, including delayed, silent and broken ones. One
 * thread accepts connections and gives each its own thread, which does the handshake, then parses,
 * records and answers requests until either side ends the connection. mu_ guards the open sockets,
 * the threads and the recorded requests, while stopping_ tells every loop and timed wait to end.
 * Stopping wakes the blocked threads first and joins them afterwards. Gzip stands apart and
 * compresses a body in memory.
 */
#include "tools/testserver/https_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <stdexcept>

#include "base/ascii.h"

namespace fxq::testserver {
namespace {

using ascii::EqualFold;

const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

// SSL_write takes an int length, so data goes out in pieces of at most 1 MiB: 2.5 MiB takes three
// calls. Empty data succeeds without a call.
bool WriteAll(SSL* ssl, std::string_view data) {
  while (!data.empty()) {
    int n =
        SSL_write(ssl, data.data(), static_cast<int>(std::min<std::size_t>(data.size(), 1 << 20)));
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

// Returns the first match, ignoring case, or null. The pointer is into fields and lasts only as
// long as they stay unchanged.
const std::string* HttpRequest::Field(std::string_view name) const {
  for (const auto& [k, v] : fields) {
    if (EqualFold(k, name)) return &v;
  }
  return nullptr;
}

// listener_ is built from options_.port, so options_ must be declared before it in the class. The
// handler runs on the connection threads and may be called by several at once.
HttpsServer::HttpsServer(const Credential& leaf, Handler handler, ServerOptions options)
    : handler_(std::move(handler)), options_(options), listener_(options_.port, 64) {
  signal(SIGPIPE, SIG_IGN);  // a client that hangs up must not kill the process
  ctx_.reset(SSL_CTX_new(TLS_server_method()));
  SSL_CTX* ctx = ctx_.get();
  if (ctx == nullptr) throw std::runtime_error("SSL_CTX_new failed");
  if (options_.max_tls_version != 0) {
    // An outdated server: old protocol versions need the lowest security level.
    SSL_CTX_set_security_level(ctx, 0);
    SSL_CTX_set_cipher_list(ctx, "DEFAULT:@SECLEVEL=0");
    SSL_CTX_set_min_proto_version(ctx, TLS1_VERSION);
    SSL_CTX_set_max_proto_version(ctx, options_.max_tls_version);
  }
  if (SSL_CTX_use_certificate(ctx, leaf.cert.get()) != 1 ||
      SSL_CTX_use_PrivateKey(ctx, leaf.key.get()) != 1) {
    throw std::runtime_error("bad server credential");
  }
  // Comes last, because the loop may use the context as soon as the thread starts.
  accept_thread_ = std::thread([this] { AcceptLoop(); });
}

HttpsServer::~HttpsServer() { Stop(); }

void HttpsServer::Stop() {
  // Only the first call does the work, so the destructor may follow an explicit Stop.
  if (stopping_.exchange(true)) return;
  {
    std::lock_guard lock(mu_);
    // Ends blocked reads but leaves closing to Serve, which owns the descriptor.
    for (int fd : conn_fds_) shutdown(fd, SHUT_RDWR);
  }
  // stopping_ was set before mu_ was taken, so a waiter has either seen it or is already asleep
  // and gets this wake-up.
  cv_.notify_all();
  listener_.Wake();
  accept_thread_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mu_);
    // The accept thread has ended, so no thread can be added now. Joining happens without mu_,
    // which each Serve needs in order to finish.
    threads.swap(conn_threads_);
  }
  for (auto& t : threads) t.join();
  listener_.Close();
}

std::vector<HttpRequest> HttpsServer::Requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

// True when the whole time passed, false as soon as the server is stopping.
bool HttpsServer::Wait(std::chrono::milliseconds d) {
  std::unique_lock lock(mu_);
  return !cv_.wait_for(lock, d, [this] { return stopping_.load(); });
}

void HttpsServer::AcceptLoop() {
  while (!stopping_) {
    UniqueFd conn = listener_.Accept();
    if (!conn.valid()) break;
    std::lock_guard lock(mu_);
    // Checked again under mu_: a connection added after Stop went through conn_fds_ would never be
    // shut down, and its join could hang.
    if (stopping_) break;
    int fd = conn.release();
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    conn_fds_.push_back(fd);
    conn_threads_.emplace_back([this, fd] { Serve(fd); });
  }
}

void HttpsServer::Serve(int fd) {
  SslPtr ssl;
  auto finish = [&] {
    ssl.reset();
    // Removal and close share one lock, so Stop cannot shut down a descriptor number that has
    // already been reused.
    std::lock_guard lock(mu_);
    std::erase(conn_fds_, fd);
    close(fd);
  };
  if (options_.silent) {
    while (Wait(std::chrono::milliseconds(1000))) {
    }
    return finish();
  }
  ssl.reset(SSL_new(ctx_.get()));
  SSL_set_fd(ssl.get(), fd);
  if (SSL_accept(ssl.get()) != 1) return finish();
  // Outlives each request, as a read may bring in the start of the next one.
  std::string buffer;
  char chunk[16384];
  while (!stopping_) {
    std::size_t end;
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
      int n = SSL_read(ssl.get(), chunk, sizeof chunk);
      if (n <= 0) return finish();
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
    HttpRequest req;
    req.raw = buffer.substr(0, end + 4);
    buffer.erase(0, end + 4);
    std::size_t line_end = req.raw.find("\r\n");
    std::string_view line(req.raw.data(), line_end);
    // First and last space: in "POST /a HTTP/1.1" they are at 4 and 7, so the target is the 2
    // characters from 5.
    std::size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
    req.method = std::string(line.substr(0, sp1));
    req.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
    // The last field's line break is at end, so the search in the loop finds one for each field.
    for (std::size_t pos = line_end + 2; pos < end;) {
      std::size_t next = req.raw.find("\r\n", pos);
      std::string_view f(req.raw.data() + pos, next - pos);
      std::size_t colon = f.find(':');
      const std::string_view value = ascii::TrimBlanks(f.substr(colon + 1));
      req.fields.emplace_back(std::string(f.substr(0, colon)), std::string(value));
      pos = next + 2;
    }
    std::size_t length = 0;
    if (const std::string* cl = req.Field("Content-Length")) length = std::stoul(*cl);
    while (buffer.size() < length) {
      int n = SSL_read(ssl.get(), chunk, sizeof chunk);
      if (n <= 0) return finish();
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
    req.body = buffer.substr(0, length);
    buffer.erase(0, length);
    {
      std::lock_guard lock(mu_);
      // Recorded before the handler runs, so a client that has its reply can already find the
      // request here.
      requests_.push_back(req);
    }
    Reply reply = handler_(req);
    if (reply.silent) {
      while (Wait(std::chrono::milliseconds(1000))) {
      }
      return finish();
    }
    if (reply.hang_up) return finish();
    if (!Wait(reply.delay_head)) return finish();
    std::string head;
    if (reply.raw.empty()) {
      head = "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) + "\r\n";
      bool has_length = false;
      for (const auto& [k, v] : reply.fields) {
        head += k + ": " + v + "\r\n";
        has_length = has_length || EqualFold(k, "Content-Length");
      }
      // A length given by the handler is kept even if it does not match the body.
      if (!has_length) head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
      head += "\r\n";
    }
    // A raw reply replaces head and body alike; head stays empty then.
    const std::string& body = reply.raw.empty() ? reply.body : reply.raw;
    if (reply.delay_body.count() == 0) {
      if (!WriteAll(ssl.get(), head + body)) return finish();  // one record, no Nagle stall
    } else {
      if (!WriteAll(ssl.get(), head)) return finish();
      if (!Wait(reply.delay_body)) return finish();
      if (!WriteAll(ssl.get(), body)) return finish();
    }
    if (reply.after == AfterReply::kCloseNotify) {
      SSL_shutdown(ssl.get());
      return finish();
    }
    if (reply.after == AfterReply::kCloseAbruptly) return finish();  // FIN, no close_notify
  }
  finish();
}

std::string Gzip(std::string_view data) {
  DeflateStream stream;
  // Adding 16 to the window bits asks zlib for a gzip wrapper.
  if (!stream.Started(
          deflateInit2(stream.get(), Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY))) {
    throw std::runtime_error("deflateInit2 failed");
  }
  z_stream& z = *stream.get();
  // Sized for the worst case, so a single deflate call can finish the stream; the excess is cut
  // off below.
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  return out;
}

}  // namespace fxq::testserver
