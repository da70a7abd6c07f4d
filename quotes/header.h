#ifndef FXQ_QUOTES_HEADER_H_
#define FXQ_QUOTES_HEADER_H_

// Request header fields, keyed by canonical name, in the order they were set.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fxq::quotes {

// "sec-ch-ua" -> "Sec-Ch-Ua", "DNT" -> "Dnt": first letter and letters after '-' upper case.
std::string CanonicalHeaderKey(std::string_view name);

class Header {
 public:
  // Replaces any value the field had; the field keeps its first position.
  void Set(std::string_view name, std::string_view value);
  void Del(std::string_view name);
  const std::string* Get(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& Fields() const { return fields_; }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

// The field lines ("Name: value") as they go on the wire after the request line and Host:
// User-Agent, then "Content-Length: 0" for a body-less request that should carry one, then the
// rest in ascending byte order of their names, then "Accept-Encoding: gzip" when `add_gzip`.
std::vector<std::string> WireFieldLines(const Header& header, bool zero_content_length,
                                        bool add_gzip);

}  // namespace fxq::quotes

#endif  // FXQ_QUOTES_HEADER_H_
