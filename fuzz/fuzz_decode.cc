// The reply decoder on any bytes: it decodes or fails with a message, and never crashes.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/check.h"
#include "quotes/decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const auto decoded = fxq::quotes::DecodeLatestBody(body);
  // A failure must say something: the program prints it as its only error line.
  FXQ_FUZZ_CHECK(decoded.has_value() || !decoded.error().text.empty());
  return 0;
}
