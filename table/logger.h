#ifndef FXQ_TABLE_LOGGER_H_
#define FXQ_TABLE_LOGGER_H_

// Diagnostic logger of the table and its renderer. It writes only into an in-memory trace,
// never to a stream of the process, and is off and suspended unless a table asks for it.

#include <charconv>
#include <concepts>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace fxq::table {

class Logger {
 public:
  // A logger that is off and suspended, with a fresh trace.
  explicit Logger(std::string name) : state_(std::make_shared<State>()), name_(std::move(name)) {}

  // A logger sharing this one's switches and trace, logging under "<name>.<sub>".
  Logger Sub(std::string_view sub) const {
    Logger l = *this;
    l.name_ += '.';
    l.name_ += sub;
    return l;
  }

  void Enable(bool on) { state_->enabled = on; }
  void Suspend() { state_->suspended = true; }
  void Resume() { state_->suspended = false; }
  bool Active() const { return state_->enabled && !state_->suspended; }

  // One trace line: the name and the parts (text or integers) one after another. Returns at
  // once, before formatting anything, while the logger is off or suspended.
  template <class... Parts>
  void Debug(const Parts&... parts) const {
    if (!Active()) return;
    std::string line = name_;
    line += ": ";
    (append(line, parts), ...);
    line += '\n';
    state_->trace += line;
  }

  const std::string& name() const { return name_; }
  const std::string& trace() const { return state_->trace; }

 private:
  static void append(std::string& line, std::string_view text) { line += text; }
  static void append(std::string& line, char c) { line += c; }
  template <std::integral T>
  requires(!std::is_same_v<T, char> &&
           !std::is_same_v<T, bool>) static void append(std::string& line, T n) {
    char buf[24];
    line.append(buf, std::to_chars(buf, buf + sizeof buf, n).ptr);
  }

  struct State {
    bool enabled = false;
    bool suspended = true;
    std::string trace;
  };
  std::shared_ptr<State> state_;
  std::string name_;
};

}  // namespace fxq::table

#endif  // FXQ_TABLE_LOGGER_H_
