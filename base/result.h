#ifndef FXQ_BASE_RESULT_H_
#define FXQ_BASE_RESULT_H_

// The one error model: an operation gives a value or an Error (Result<T>), or nothing or an
// Error (Status). An Error is carried up unchanged and printed once, by the entry point, as
// Message(); callers decide on its kind, never on its text.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace fxq {

// What went wrong, as far as a caller may act on it.
enum class ErrorKind : std::uint8_t {
  kOther,        // a fault of the program or its build: a bad URL, a library that refuses
  kTimeLimit,    // the exchange's time limit ran out
  kNetwork,      // no connection to the service, or it broke below TLS
  kTls,          // the handshake or the server's certificate failed, or TLS ended unsafely
  kHttp,         // a reply that cannot be read as one HTTP reply, or a redirect not followed
  kDecoding,     // the reply's body is not the JSON the service sends
  kService,      // the service answered with an error code of its own
  kOutOfMemory,  // memory ran out
};

struct Error {
  // A text alone is an error of kind kOther.
  explicit Error(std::string what) : text(std::move(what)) {}
  Error(ErrorKind k, std::string what) : kind(k), text(std::move(what)) {}
  Error(ErrorKind k, std::string what, Error why)
      : kind(k), text(std::move(what)), cause(std::make_shared<const Error>(std::move(why))) {}

  // The text followed by the causes, each after ": ".
  std::string Message() const {
    std::string m = text;
    for (const Error* c = cause.get(); c != nullptr; c = c->cause.get()) {
      m += ": ";
      m += c->text;
    }
    return m;
  }

  ErrorKind kind = ErrorKind::kOther;
  std::string text;
  // The failure this one reports, if any; kept so a caller can see the whole chain.
  std::shared_ptr<const Error> cause;
};

// A new error with `text` that keeps `cause`, and its kind.
inline Error Wrap(std::string text, Error cause) {
  const ErrorKind kind = cause.kind;
  return Error(kind, std::move(text), std::move(cause));
}

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}      // NOLINT: implicit by design
  Result(Error error) : v_(std::move(error)) {}  // NOLINT: implicit by design
  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

// No error, or one error: what an operation that yields nothing else returns.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error e) : err_(std::move(e)) {}  // NOLINT: implicit so `return Error{...};` reads well
  bool ok() const { return !err_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *err_; }

 private:
  std::optional<Error> err_;
};

}  // namespace fxq

#endif  // FXQ_BASE_RESULT_H_
