// The reply-header reader against libcurl: the input is sent as a server's whole reply over a
// loopback TCP connection to a libcurl transfer set up like the client's (HTTP/1.1, no decoding),
// and its header lines go to the reader as they do in the client. Wherever the reader does not
// refuse the reply, it must make libcurl's decisions: the same status for every reply, the end
// of the header where libcurl starts the body, and the same body length (the declared one, all
// the rest for a body that runs to the close, nothing for 204 and 304).
//
// Plain HTTP stands in for TLS here: the header is read by the same code either way.

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/handles.h"
#include "fuzz/check.h"
#include "quotes/internal/reply_header.h"

namespace {

using fxq::quotes::internal::Framing;
using fxq::quotes::internal::ReplyHeaderReader;

struct Transfer {
  CURL* handle = nullptr;
  ReplyHeaderReader reader;
  bool refused = false;
  bool final_end = false;
  std::size_t header_bytes = 0;
  std::size_t body_bytes = 0;
};

std::size_t OnHeader(char* data, std::size_t size, std::size_t n, void* self) {
  auto* t = static_cast<Transfer*>(self);
  const std::size_t handed = size * n;
  if (t->final_end) {
    // Trailer fields change nothing but count against the header's limits, as in the client.
    if (t->reader.TakeTrailer(std::string_view(data, handed)) !=
        ReplyHeaderReader::Step::kRefused) {
      return handed;
    }
    t->refused = true;
    return 0;
  }
  t->header_bytes += handed;
  const ReplyHeaderReader::Step step = t->reader.Take(std::string_view(data, handed));
  if (step == ReplyHeaderReader::Step::kRefused) {
    t->refused = true;
    return 0;  // as the client does: the transfer ends here
  }
  if (step == ReplyHeaderReader::Step::kMore) return handed;
  long status = 0;
  curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &status);
  FXQ_FUZZ_CHECK(status == t->reader.head().status);
  if (step == ReplyHeaderReader::Step::kFinalEnd) {
    t->final_end = true;
    curl_off_t length = -1;
    curl_easy_getinfo(t->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    const auto& head = t->reader.head();
    if (head.framing == Framing::kLength) {
      FXQ_FUZZ_CHECK(length == static_cast<curl_off_t>(head.length));
    }
    if (head.framing == Framing::kClose || head.framing == Framing::kChunked) {
      FXQ_FUZZ_CHECK(length == -1);
    }
  }
  return handed;
}

std::size_t OnBody(char*, std::size_t size, std::size_t n, void* self) {
  auto* t = static_cast<Transfer*>(self);
  // libcurl starts a body only where the reader ended the header.
  FXQ_FUZZ_CHECK(t->final_end);
  t->body_bytes += size * n;
  return size * n;
}

int g_listener = -1;
int g_port = 0;
std::string_view g_reply;
int g_server_fd = -1;

// Called once libcurl's connection is made, before it sends the request: the server's side
// takes the connection, writes the whole reply and ends its sending side.
int SendReply(void*, char*, char*, int, int) {
  g_server_fd = accept(g_listener, nullptr, nullptr);
  FXQ_FUZZ_CHECK(g_server_fd >= 0);
  for (std::size_t at = 0; at < g_reply.size();) {
    const ssize_t put = write(g_server_fd, g_reply.data() + at, g_reply.size() - at);
    FXQ_FUZZ_CHECK(put > 0);
    at += static_cast<std::size_t>(put);
  }
  shutdown(g_server_fd, SHUT_WR);
  return CURL_PREREQFUNC_OK;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  g_listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  FXQ_FUZZ_CHECK(bind(g_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0);
  FXQ_FUZZ_CHECK(listen(g_listener, 4) == 0);
  socklen_t len = sizeof addr;
  getsockname(g_listener, reinterpret_cast<sockaddr*>(&addr), &len);
  g_port = ntohs(addr.sin_port);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  g_reply = reply;
  g_server_fd = -1;

  Transfer t;
  fxq::CurlPtr curl{curl_easy_init()};
  CURL* h = curl.get();
  t.handle = h;
  const std::string url = "http://127.0.0.1:" + std::to_string(g_port) + "/exchanges/ns/getLatest";
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, 0L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 5000L);
  curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &SendReply);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  const CURLcode rc = curl_easy_perform(h);
  curl.reset();                      // closes the client's socket
  FXQ_FUZZ_CHECK(g_server_fd >= 0);  // the reply was sent: libcurl's transfer did happen
  // Reset rather than close: a run makes more connections than TIME_WAIT leaves ports for.
  const linger reset{1, 0};
  setsockopt(g_server_fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  close(g_server_fd);

  if (t.refused) return 0;
  // libcurl also ends well a reply cut inside its header; the client refuses that one, and no
  // body reached it (OnBody checks).
  if (rc != CURLE_OK || !t.final_end) return 0;
  const auto& head = t.reader.head();
  const std::size_t rest = reply.size() - t.header_bytes;
  switch (head.framing) {
    case Framing::kNone:
      FXQ_FUZZ_CHECK(t.body_bytes == 0);
      break;
    case Framing::kLength:
      FXQ_FUZZ_CHECK(t.body_bytes == head.length);
      break;
    case Framing::kClose:
      FXQ_FUZZ_CHECK(t.body_bytes == rest);
      break;
    case Framing::kChunked:
      FXQ_FUZZ_CHECK(t.body_bytes < rest);
      break;
  }
  return 0;
}
