/*
 * Opens a listening TCP socket on the loopback address and hands out its connections one by one,
 * while a pipe lets another thread end the blocking wait.
 */
#include "tools/testserver/listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace fxq::testserver {

LoopbackListener::LoopbackListener(std::uint16_t port, int backlog) {
  fd_.reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  int one = 1;
  setsockopt(fd_.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(fd_.get(), backlog) != 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  // With port 0 the kernel picks the number during bind, so the real port must be read back from
  // the socket.
  socklen_t len = sizeof addr;
  getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  int wake[2];
  if (pipe2(wake, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  wake_read_.reset(wake[0]);
  wake_write_.reset(wake[1]);
}

UniqueFd LoopbackListener::Accept() {
  while (true) {
    pollfd fds[2] = {{fd_.get(), POLLIN, 0}, {wake_read_.get(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    // The pipe is checked first, so a wake wins over a pending connection. Its byte is never read,
    // so later calls return empty too.
    if (fds[1].revents != 0) return UniqueFd{};
    UniqueFd conn(accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    // A failed accept is not reported; the loop waits again.
    if (conn.valid()) return conn;
  }
}

void LoopbackListener::Wake() {
  char c = 1;
  (void)!write(wake_write_.get(), &c, 1);
}

void LoopbackListener::Close() {
  fd_.reset();
  wake_read_.reset();
  wake_write_.reset();
}

}  // namespace fxq::testserver
