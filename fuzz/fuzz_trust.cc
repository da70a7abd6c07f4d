// The trust store built from any text as the PEM bundle: never a crash, and never more roots
// than there are CERTIFICATE blocks.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/check.h"
#include "quotes/trust_store.h"

namespace {

std::size_t countOf(std::string_view text, std::string_view what) {
  std::size_t count = 0;
  for (std::size_t pos = text.find(what); pos != std::string_view::npos;
       pos = text.find(what, pos + 1)) {
    ++count;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view pem(reinterpret_cast<const char*>(data), size);
  const fxq::quotes::TrustStore trust = fxq::quotes::BuildTrustStore(pem);
  FXQ_FUZZ_CHECK(trust.store != nullptr);
  FXQ_FUZZ_CHECK(trust.count <= countOf(pem, "-----BEGIN CERTIFICATE-----"));
  return 0;
}
