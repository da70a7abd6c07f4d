#include "quotes/internal/reply_header.h"

#include <algorithm>
#include <vector>

#include "base/ascii.h"
#include "base/texts.h"

namespace fxq::quotes::internal {
namespace {

using ascii::EqualFold;
using ascii::IsBlank;
using ascii::IsDigit;
using ascii::TrimBlanks;

// A token character of a field name or a coding.
bool IsTokenChar(char c) {
  if (ascii::IsAlpha(c) || IsDigit(c)) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsToken(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), IsTokenChar);
}

// The elements of a comma-separated list, blanks around them removed; empty elements are kept
// so that the caller can refuse them.
std::vector<std::string_view> ListElements(std::string_view list) {
  std::vector<std::string_view> out;
  for (std::size_t at = 0;;) {
    std::size_t comma = std::min(list.find(',', at), list.size());
    out.push_back(TrimBlanks(list.substr(at, comma - at)));
    if (comma == list.size()) return out;
    at = comma + 1;
  }
}

// A length as the HTTP library reads it without loss: plain decimal digits within its signed
// 64-bit range.
std::optional<std::uint64_t> PlainLength(std::string_view s) {
  constexpr std::uint64_t kMax = (std::uint64_t{1} << 63) - 1;
  if (s.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : s) {
    if (!IsDigit(c)) return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    if (n > (kMax - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

}  // namespace

ReplyHeaderReader::Step ReplyHeaderReader::Refuse(std::string text) {
  done_ = true;
  error_ = std::string(texts::kUnreadableHeader) + std::move(text);
  return Step::kRefused;
}

bool ReplyHeaderReader::Count(std::size_t line_size) {
  if (line_size > kMaxLine) {
    done_ = true;
    error_ = std::string(texts::kHeaderLineTooLarge) + std::to_string(kMaxLine) +
             std::string(texts::kBytes);
    return false;
  }
  header_bytes_ += line_size;
  if (header_bytes_ > kMaxHeader) {
    done_ = true;
    error_ = std::string(texts::kHeaderTooLarge) + std::to_string(kMaxHeader) +
             std::string(texts::kBytes);
    return false;
  }
  return true;
}

ReplyHeaderReader::Step ReplyHeaderReader::TakeTrailer(std::string_view line) {
  if (!error_.empty() || !Count(line.size())) return Step::kRefused;
  return Step::kMore;
}

ReplyHeaderReader::Step ReplyHeaderReader::Take(std::string_view line) {
  if (done_) return error_.empty() ? Step::kFinalEnd : Step::kRefused;
  if (!Count(line.size())) return Step::kRefused;
  // The line without its end: LF, or CR LF.
  if (!line.ends_with('\n')) return Refuse(std::string(texts::kLineWithoutEnd));
  line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (line.find('\0') != std::string_view::npos) return Refuse(std::string(texts::kNulByte));
  if (line.find('\r') != std::string_view::npos) return Refuse(std::string(texts::kCrInsideLine));
  if (expect_status_) return TakeStatusLine(line);
  if (line.empty()) return EndOfBlock();
  if (IsBlank(line.front())) {
    // A folded line continues the field before it, the fold read as one blank.
    if (!have_field_) return Refuse(std::string(texts::kFoldWithoutField));
    std::string_view more = TrimBlanks(line);
    folded_ = true;
    if (!more.empty()) {
      if (!value_.empty()) value_ += ' ';
      value_.append(more);
    }
    return Step::kMore;
  }
  if (have_field_ && !TakeField()) return Step::kRefused;
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return Refuse(std::string(texts::kFieldWithoutColon));
  if (!IsToken(line.substr(0, colon))) {
    return Refuse(std::string(texts::kNameNotToken) + " (\"" +
                  std::string(line.substr(0, std::min<std::size_t>(colon, 40))) + "\")");
  }
  name_.assign(line.substr(0, colon));
  value_.assign(TrimBlanks(line.substr(colon + 1)));
  have_field_ = true;
  folded_ = false;
  return Step::kMore;
}

ReplyHeaderReader::Step ReplyHeaderReader::TakeStatusLine(std::string_view line) {
  // Exactly "HTTP/1.x", one blank, three digits, then the end or a blank and the reason.
  const bool ok = line.size() >= 12 && line.starts_with("HTTP/1.") &&
                  (line[7] == '0' || line[7] == '1') && line[8] == ' ' && line[9] >= '1' &&
                  line[9] <= '5' && IsDigit(line[10]) && IsDigit(line[11]) &&
                  (line.size() == 12 || line[12] == ' ');
  if (!ok) {
    return Refuse(std::string(texts::kMalformedStatusLine) + '"' + std::string(line.substr(0, 40)) +
                  '"');
  }
  head_ = ReplyHead{};
  head_.status = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
  // A switch of protocols that was never asked for leaves nothing to read as HTTP.
  if (head_.status == 101) return Refuse(std::string(texts::kUnrequestedSwitch));
  expect_status_ = false;
  have_field_ = false;
  length_.reset();
  transfer_coding_.clear();
  has_transfer_coding_ = false;
  encoding_seen_ = false;
  return Step::kMore;
}

bool ReplyHeaderReader::TakeField() {
  have_field_ = false;
  // The HTTP library frames the body by a framing field's first line alone.
  if (folded_ && (EqualFold(name_, "Content-Length") || EqualFold(name_, "Transfer-Encoding"))) {
    body_unreadable_ = true;
    Refuse(std::string(texts::kFoldedFraming) + name_);
    return false;
  }
  if (EqualFold(name_, "Location")) {
    if (!head_.location) head_.location = value_;
  } else if (EqualFold(name_, "Content-Encoding")) {
    // Every field of the name is part of one list: only a single gzip is decoded.
    head_.gzip = !encoding_seen_ && EqualFold(value_, "gzip");
    encoding_seen_ = true;
  } else if (EqualFold(name_, "Content-Length")) {
    for (std::string_view element : ListElements(value_)) {
      std::optional<std::uint64_t> n = PlainLength(element);
      if (!n) {
        body_unreadable_ = true;
        Refuse("Content-Length \"" + value_.substr(0, 40) + '"' +
               std::string(texts::kLengthNotNumber));
        return false;
      }
      if (length_ && *length_ != *n) {
        body_unreadable_ = true;
        Refuse(std::string(texts::kConflictingLengths));
        return false;
      }
      length_ = n;
    }
  } else if (EqualFold(name_, "Transfer-Encoding")) {
    if (has_transfer_coding_) transfer_coding_ += ',';
    transfer_coding_ += value_;
    has_transfer_coding_ = true;
  }
  return true;
}

ReplyHeaderReader::Step ReplyHeaderReader::EndOfBlock() {
  if (have_field_ && !TakeField()) return Step::kRefused;
  if (head_.status < 200) {
    expect_status_ = true;
    return Step::kInterimEnd;
  }
  if (has_transfer_coding_) {
    body_unreadable_ = true;  // until the codings are found sound
    if (length_) return Refuse(std::string(texts::kLengthAndCoding));
    std::vector<std::string_view> codings = ListElements(transfer_coding_);
    for (std::string_view c : codings) {
      if (!IsToken(c)) return Refuse(std::string(texts::kMalformedCoding));
    }
    const auto chunked = std::count_if(codings.begin(), codings.end(),
                                       [](std::string_view c) { return EqualFold(c, "chunked"); });
    // chunked anywhere but last (or twice) would be read as chunked by one reader and as running
    // to the close by another.
    if (chunked > 1 || (chunked == 1 && !EqualFold(codings.back(), "chunked"))) {
      return Refuse(std::string(texts::kChunkedNotLast));
    }
    // Any other coding is one the HTTP library either ignores or decodes on its own terms: the
    // body would not be what this reader takes it for.
    if (codings.size() != 1 || chunked != 1) return Refuse(std::string(texts::kCodingNotChunked));
    head_.framing = Framing::kChunked;
    body_unreadable_ = false;
  } else if (length_) {
    head_.framing = Framing::kLength;
    head_.length = *length_;
  } else {
    head_.framing = Framing::kClose;
  }
  if (head_.status == 204 || head_.status == 304) {
    head_.framing = Framing::kNone;
    head_.length = 0;
  }
  done_ = true;
  return Step::kFinalEnd;
}

}  // namespace fxq::quotes::internal
