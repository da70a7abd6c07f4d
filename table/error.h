#ifndef FXQ_TABLE_ERROR_H_
#define FXQ_TABLE_ERROR_H_

// Errors of the table library as values. The library links only the standard library, so it
// carries its own small error type; callers may turn Message() into their own error.

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace fxq::table {

struct Error {
  std::string text;
  // The failure this one reports, if any; kept so a caller can see the whole chain.
  std::shared_ptr<const Error> cause = nullptr;

  // The text followed by the causes, each after ": ".
  std::string Message() const {
    std::string m = text;
    for (const Error* c = cause.get(); c != nullptr; c = c->cause.get()) {
      m += ": ";
      m += c->text;
    }
    return m;
  }
};

// A new error with `text` that keeps `cause` as its cause.
inline Error Wrap(std::string text, Error cause) {
  return Error{std::move(text), std::make_shared<const Error>(std::move(cause))};
}

// No error, or one error: what an operation that yields nothing else returns.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error e) : err_(std::move(e)) {}  // NOLINT: implicit so `return Error{...};` reads well
  bool ok() const { return !err_.has_value(); }
  const Error& error() const { return *err_; }

 private:
  std::optional<Error> err_;
};

}  // namespace fxq::table

#endif  // FXQ_TABLE_ERROR_H_
