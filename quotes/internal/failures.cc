#include "quotes/internal/failures.h"

#include "quotes/internal/urls.h"

namespace fxq::quotes::internal {

std::string MethodOp(std::string_view method) {
  std::string op(method);
  for (std::size_t i = 1; i < op.size(); ++i) {
    if (op[i] >= 'A' && op[i] <= 'Z') op[i] = static_cast<char>(op[i] - 'A' + 'a');
  }
  return op;
}

Error SendingFailed(std::string_view method_op, const std::string& url, std::string_view cause) {
  return Error{std::string(method_op) + " \"" + ShownUrl(url) + "\": " + std::string(cause)};
}

Error ReadingFailed(std::string_view cause) { return Error{"reading body: " + std::string(cause)}; }

}  // namespace fxq::quotes::internal
