#ifndef FXQ_QUOTES_RESULT_H_
#define FXQ_QUOTES_RESULT_H_

// A value or an error text, carried up unchanged and printed once by the entry point.

#include <string>
#include <utility>
#include <variant>

namespace fxq {

struct Error {
  std::string text;
};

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

}  // namespace fxq

#endif  // FXQ_QUOTES_RESULT_H_
