#ifndef FXQ_QUOTES_DECODE_H_
#define FXQ_QUOTES_DECODE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "quotes/quote.h"

namespace fxq::quotes {

// The service's reply envelope.
struct GetLatestBody {
  std::int32_t Code = 0;
  std::string Message;
  QuoteList Data;
};

// Decodes a reply: exactly one JSON value with only JSON white space around it (no byte order
// mark), an object or null. Keys are applied in the order they appear, matched exactly, else
// under Unicode simple case folding; each occurrence replaces the field, so the last one wins.
// Null leaves a field empty; any other type mismatch, in any occurrence, fails the whole decode.
// Values under other keys only have to be valid JSON, at any depth. Strings must be well-formed
// UTF-8; an escaped surrogate that is not part of a pair stands for U+FFFD. Memory is the records
// kept, in a compact store.
Result<GetLatestBody> DecodeLatestBody(std::string_view body);

}  // namespace fxq::quotes

#endif  // FXQ_QUOTES_DECODE_H_
