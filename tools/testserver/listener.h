#ifndef FXQ_TOOLS_TESTSERVER_LISTENER_H_
#define FXQ_TOOLS_TESTSERVER_LISTENER_H_

#include <cstdint>

#include "base/unique_fd.h"

namespace fxq::testserver {

// A listening TCP socket on 127.0.0.1 for the one thread that accepts on it, and a pipe by which
// another thread wakes that one to stop it.
class LoopbackListener {
 public:
  // Listens on `port` (0: one the kernel picks); throws when it cannot.
  LoopbackListener(std::uint16_t port, int backlog);

  std::uint16_t port() const { return port_; }
  // The next connection, or none once Wake has been called.
  UniqueFd Accept();
  void Wake();
  // Closes the socket and the pipe; call after the accepting thread has ended.
  void Close();

 private:
  UniqueFd fd_;
  UniqueFd wake_read_;
  UniqueFd wake_write_;
  std::uint16_t port_ = 0;
};

}  // namespace fxq::testserver

#endif  // FXQ_TOOLS_TESTSERVER_LISTENER_H_
