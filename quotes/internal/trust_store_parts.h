#ifndef FXQ_QUOTES_INTERNAL_TRUST_STORE_PARTS_H_
#define FXQ_QUOTES_INTERNAL_TRUST_STORE_PARTS_H_

// The steps of ParseRootBundle, open to tests and fuzzing. Not part of the quotes interface.

#include <cstddef>
#include <string>
#include <string_view>

namespace fxq::quotes::internal {

struct PemBlock {
  std::string_view label;
  std::string_view body;  // between the BEGIN and END lines
};

// Finds the next PEM block at or after `pos` and moves `pos` past it; text outside blocks is
// skipped. Gives false when no further block exists.
bool NextPemBlock(std::string_view text, std::size_t& pos, PemBlock& block);

// Decodes a block body to DER; gives false for header fields or bad Base64.
bool DecodePemBody(std::string_view body, std::string& der);

// Parses `der` as one whole X.509 certificate, every field but the public key, which stays an
// algorithm and a bit string until a chain needs it. Trailing bytes fail. On success `subject`
// holds the DER of the subject name.
bool ParseRoot(std::string_view der, std::string& subject);

}  // namespace fxq::quotes::internal

#endif  // FXQ_QUOTES_INTERNAL_TRUST_STORE_PARTS_H_
