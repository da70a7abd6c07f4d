#ifndef FXQ_QUOTES_DECODE_H_
#define FXQ_QUOTES_DECODE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quotes/quote.h"
#include "quotes/result.h"

namespace fxq::quotes {

// The service's reply envelope.
struct GetLatestBody {
  std::int32_t Code = 0;
  std::string Message;
  std::vector<GetLatestData> Data;
};

// Decodes a reply: exactly one JSON value; keys matched exactly, else ignoring letter case;
// null leaves a field empty; any other type mismatch fails the whole decode.
Result<GetLatestBody> DecodeLatestBody(std::string_view body);

}  // namespace fxq::quotes

#endif  // FXQ_QUOTES_DECODE_H_
