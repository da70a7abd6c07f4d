// The reply decoder on any bytes: it decodes or fails with a message, and never crashes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "quotes/decode.h"

namespace {

// A syntax message says where: "parse error at line L, column C: ...". Gives the byte offset of
// that place in `body`, or npos when the message names none or a place beyond the end.
std::size_t placeOf(std::string_view body, const std::string& message) {
  unsigned long line = 0, column = 0;
  if (std::sscanf(message.c_str(), "parse error at line %lu, column %lu:", &line, &column) != 2) {
    return std::string_view::npos;
  }
  std::size_t start = 0;
  for (unsigned long l = 1; l < line; ++l) {
    start = body.find('\n', start);
    if (start == std::string_view::npos) return start;
    ++start;
  }
  const std::size_t at = start + column - 1;
  const std::size_t next_line = body.find('\n', start);
  if (column == 0 || at > body.size() || (next_line != std::string_view::npos && at > next_line)) {
    return std::string_view::npos;
  }
  return at;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const auto decoded = fxq::quotes::DecodeLatestBody(body);
  if (decoded.has_value()) return 0;
  // A failure must say something: the program prints it as its only error line.
  const std::string& message = decoded.error().text;
  FXQ_FUZZ_CHECK(!message.empty());
  if (!message.starts_with("parse error")) return 0;
  // A syntax message points into the reply and says either that the input ended there, at its
  // very end, or what was expected where something else stands.
  const std::size_t at = placeOf(body, message);
  FXQ_FUZZ_CHECK(at != std::string_view::npos);
  // Only the part before the quoted input may say so: the reply can hold any text.
  const std::string head = message.substr(0, message.find("; last read: '"));
  if (head.find("unexpected end of input") != std::string::npos) {
    FXQ_FUZZ_CHECK(at == body.size());
  } else {
    FXQ_FUZZ_CHECK(at < body.size());
  }
  FXQ_FUZZ_CHECK(message.find("; expected ") != std::string::npos);
  return 0;
}
