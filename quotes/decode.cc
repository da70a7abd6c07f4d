#include "quotes/decode.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "base/hex.h"
#include "base/texts.h"
#include "base/utf8.h"
#include "unicode/unicode.h"

// The reply is read by a small iterative scanner rather than a JSON library: it keeps no tree, its
// stack is one bit per open container (so no input depth can exhaust the call stack), and a number
// under a key we ignore only has to be well-formed (a library would reject 1e999 as an overflow).

namespace fxq::quotes {
namespace {

enum Kind : std::uint8_t { kObject, kArray, kString, kNumber, kBoolean };
namespace json = texts::json;
constexpr const auto& kKindNames = json::kTypes;

// A text field of a quote record: its JSON key, where it goes, and its name in messages.
struct RecordField {
  std::string_view key;
  std::string GetLatestData::*member;
  std::string_view name;
};
constexpr RecordField kRecordFields[] = {
    {"currencyType", &GetLatestData::CurrencyType, "GetLatestData.CurrencyType"},
    {"currencyCHName", &GetLatestData::CurrencyCHName, "GetLatestData.CurrencyCHName"},
    {"currencyENName", &GetLatestData::CurrencyENName, "GetLatestData.CurrencyENName"},
    {"reference", &GetLatestData::Reference, "GetLatestData.Reference"},
    {"foreignBuy", &GetLatestData::ForeignBuy, "GetLatestData.ForeignBuy"},
    {"foreignSell", &GetLatestData::ForeignSell, "GetLatestData.ForeignSell"},
    {"cashBuy", &GetLatestData::CashBuy, "GetLatestData.CashBuy"},
    {"cashSell", &GetLatestData::CashSell, "GetLatestData.CashSell"},
    {"publishDate", &GetLatestData::PublishDate, "GetLatestData.PublishDate"},
    {"publishTime", &GetLatestData::PublishTime, "GetLatestData.PublishTime"},
};
constexpr std::size_t kRecordFieldCount = std::size(kRecordFields);
// A member added to the record and not to the table would never be filled.
static_assert(sizeof(GetLatestData) == kRecordFieldCount * sizeof(std::string),
              "every field of GetLatestData needs its row in kRecordFields");

constexpr std::string_view kBodyKeys[] = {"code", "message", "data"};

constexpr std::string_view KeyOf(std::string_view key) { return key; }
constexpr std::string_view KeyOf(const RecordField& field) { return field.key; }

using ascii::EqualFold;

// Keys are matched by one comparison under case folding; that finds the exact key only while no
// two of our keys differ just in letter case.
template <class Row, std::size_t N>
constexpr bool DistinctIgnoringCase(const Row (&rows)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    for (std::size_t j = i + 1; j < N; ++j) {
      if (EqualFold(KeyOf(rows[i]), KeyOf(rows[j]))) return false;
    }
  }
  return true;
}
static_assert(DistinctIgnoringCase(kRecordFields));
static_assert(DistinctIgnoringCase(kBodyKeys));

// Where a value goes: a record's field i (0 <= i < kRecordFieldCount), or one of the slots below.
// A value bound for kIgnored only has to be valid JSON.
enum Slot : int { kBody = -6, kCode, kMessage, kData, kEntry, kIgnored };

constexpr std::array<const char*, 32> kControlNames = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

// Messages quote at most this many bytes of the reply, so a huge token cannot make a huge line.
constexpr std::size_t kQuotedBytes = 40;

// Peek() gives -1 at the end of the input, which is no digit.
bool IsDigit(int c) { return c >= 0 && ascii::IsDigit(static_cast<char>(c)); }

// Four hex digits at s[at], without moving anywhere.
bool ReadHex4(std::string_view s, std::size_t at, std::uint32_t& cp) {
  if (at > s.size() || s.size() - at < 4) return false;
  cp = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    const int digit = hex::DigitValue(s[at + k]);
    if (digit < 0) return false;
    cp = cp << 4 | static_cast<std::uint32_t>(digit);
  }
  return true;
}

// Where the ill-formed UTF-8 sequence starting at s[i] goes wrong (the offending byte, or
// s.size() when the input ends inside it) and what a well-formed one has there.
std::pair<std::size_t, std::string_view> Utf8Break(std::string_view s, std::size_t i) {
  // What was expected, by utf8::Fault; nothing for a well-formed sequence, never met here.
  static constexpr std::string_view kExpected[] = {{},
                                                   json::kLeadByte,
                                                   json::kContinuation,
                                                   json::kAfterE0,
                                                   json::kAfterED,
                                                   json::kAfterF0,
                                                   json::kAfterF4};
  const utf8::Break b = utf8::Diagnose(s.substr(i));
  return {i + b.at, kExpected[static_cast<std::size_t>(b.fault)]};
}

// Whether `key` (well-formed UTF-8) equals `name` (ASCII) under simple case folding, which also
// takes U+017F LATIN SMALL LETTER LONG S for an "s" and U+212A KELVIN SIGN for a "k".
bool FoldEquals(std::string_view name, std::string_view key) {
  std::size_t j = 0;
  for (std::size_t i = 0; i < key.size(); ++j) {
    const utf8::Decoded d = utf8::Decode(key.substr(i));
    if (utf8::Invalid(d) || j == name.size()) return false;
    const char32_t cp = d.cp;
    const char32_t folded = cp < 0x80 ? static_cast<char32_t>(ascii::ToLower(static_cast<char>(cp)))
                                      : unicode::SimpleFold(cp);
    if (folded != static_cast<char32_t>(ascii::ToLower(name[j]))) return false;
    i += d.len;
  }
  return j == name.size();
}

// The row whose key equals `key` under simple case folding, or -1. Our keys are ASCII, and under
// folding ASCII letters only change case, so a byte comparison ignoring ASCII case decides every
// key of ASCII alone; the tables are searched only for a key holding other characters.
template <class Row, std::size_t N>
int MatchKey(const Row (&rows)[N], std::string_view key) {
  for (std::size_t i = 0; i < N; ++i) {
    const std::string_view name = KeyOf(rows[i]);
    if (EqualFold(name, key)) {
      return static_cast<int>(i);
    }
  }
  bool ascii = true;
  for (const char c : key) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return -1;
  for (std::size_t i = 0; i < N; ++i) {
    if (FoldEquals(KeyOf(rows[i]), key)) return static_cast<int>(i);
  }
  return -1;
}

// s[from, to) as a message shows it: printable ASCII as is, any other character as <U+XXXX>, a
// byte that is not UTF-8 as <0xXX>; only the last kQuotedBytes bytes, after "...".
std::string Quote(std::string_view s, std::size_t from, std::size_t to) {
  std::string out;
  if (to - from > kQuotedBytes) {
    from = to - kQuotedBytes;
    while (from < to && (static_cast<unsigned char>(s[from]) & 0xC0) == 0x80) ++from;
    out = "...";
  }
  for (std::size_t i = from; i < to;) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    const utf8::Decoded d = utf8::Decode(s.substr(i));
    if (utf8::Invalid(d)) {
      out += "<0x";
      hex::Append(out, c, 2);
    } else {
      out += "<U+";
      hex::Append(out, d.cp, 4);
    }
    i += d.len;
    out += '>';
  }
  return out;
}

// What a string holding control character c is told, and what it should have held instead.
std::pair<std::string, std::string> ControlMessage(unsigned char c) {
  std::string problem(json::kControlCharacter);
  hex::Append(problem, c, 4);
  ((problem += " (") += kControlNames[c]) += json::kMustBeEscaped;
  std::string text = "\\u";
  hex::Append(text, c, 4);
  static constexpr std::string_view kShort = "btnvfr";  // \b \t \n (no \v) \f \r
  if (c >= 0x08 && c <= 0x0D && c != 0x0B) (text += " or \\") += kShort[c - 0x08];
  return {problem, text};
}

// One pass over the reply. With `out` null it only checks the reply (syntax and types) and notes
// which "data" occurrence wins and how many entries it has; with `out` set it fills `out`,
// keeping only the winning "data" array. A record is read into entry_ and stored when it ends.
class Decoder {
 public:
  Decoder(std::string_view in, GetLatestBody* out, std::size_t kept_data)
      : in_(in), out_(out), last_data_(kept_data) {}

  // False on failure; then error() tells why. A syntax error anywhere wins over a type error.
  bool Run();
  const std::string& error() const { return error_; }
  std::size_t last_data() const { return last_data_; }
  std::size_t data_entries() const { return data_entries_; }

 private:
  enum class Next { kValue, kValueOrClose, kKey, kKeyOrClose, kAfterValue };

  int Peek() const { return pos_ < in_.size() ? static_cast<unsigned char>(in_[pos_]) : -1; }
  void SkipSpace() {
    while (pos_ < in_.size() &&
           (in_[pos_] == ' ' || in_[pos_] == '\t' || in_[pos_] == '\n' || in_[pos_] == '\r')) {
      ++pos_;
    }
  }
  bool TopIsNamed() const { return !objects_.empty() && named_ == objects_.size(); }

  bool Value(Slot slot, std::string_view expected);
  bool String(std::string* text);
  bool Hex4(std::uint32_t& cp);
  bool Number(Slot slot);
  bool Literal(std::string_view word);
  void Open(bool object, bool named);
  void Close();
  Slot KeySlot();
  Slot ElementSlot() const { return TopIsNamed() && named_ == 2 ? kEntry : kIgnored; }
  Slot Accept(Slot slot, Kind kind);
  void SetNull(Slot slot);
  void NewEntry();
  std::string* Text(Slot slot);

  bool LexError(std::size_t token, std::string_view what, std::string_view problem,
                std::string_view expected);
  std::string LastRead(std::size_t token) const;
  bool Unexpected(std::string_view context, std::string_view expected);
  bool Fail(std::string_view context, std::string_view problem, std::string_view expected);

  std::string_view in_;
  GetLatestBody* out_;
  std::size_t pos_ = 0;
  // One bit per open container, true for an object. The first named_ of them are the envelope,
  // the "data" array and a record; deeper ones, and any under other keys, are only checked.
  std::vector<bool> objects_;
  std::size_t named_ = 0;
  std::string key_;            // the current key of a named object
  GetLatestData entry_;        // the record being read
  std::size_t data_seen_ = 0;  // "data" occurrences so far
  std::size_t last_data_;      // the occurrence that wins
  std::size_t data_entries_ = 0;
  std::string_view context_ = json::kValue;  // what a malformed token was read as
  std::string type_error_;
  std::string error_;
};

bool Decoder::Run() {
  Next next = Next::kValue;
  Slot slot = kBody;
  for (;;) {
    SkipSpace();
    switch (next) {
      case Next::kValueOrClose:
      case Next::kValue: {
        if (next == Next::kValueOrClose && Peek() == ']') {
          ++pos_;
          Close();
          next = Next::kAfterValue;
          continue;
        }
        const std::size_t depth = objects_.size();
        if (!Value(slot, next == Next::kValueOrClose ? json::kValueOrClose : json::kAnyValue)) {
          return false;
        }
        if (objects_.size() == depth) {
          next = Next::kAfterValue;
        } else if (objects_.back()) {
          next = Next::kKeyOrClose;
        } else {
          next = Next::kValueOrClose;
          slot = ElementSlot();
        }
        continue;
      }
      case Next::kKeyOrClose:
        if (Peek() == '}') {
          ++pos_;
          Close();
          next = Next::kAfterValue;
          continue;
        }
        if (Peek() != '"') return Unexpected(json::kObjectKey, json::kKeyOrClose);
        [[fallthrough]];
      case Next::kKey: {
        if (Peek() != '"') return Unexpected(json::kObjectKey, json::kKey);
        const bool named = TopIsNamed();
        context_ = json::kObjectKey;
        if (!String(named ? &key_ : nullptr)) return false;
        SkipSpace();
        if (Peek() != ':') return Unexpected(json::kObjectSeparator, json::kColon);
        ++pos_;
        slot = named ? KeySlot() : kIgnored;
        next = Next::kValue;
        continue;
      }
      case Next::kAfterValue:
        if (objects_.empty()) {
          if (pos_ != in_.size()) return Unexpected(json::kValue, json::kEndOfInput);
          if (!type_error_.empty()) error_ = type_error_;
          return type_error_.empty();
        }
        if (Peek() == ',') {
          ++pos_;
          if (objects_.back()) {
            next = Next::kKey;
          } else {
            next = Next::kValue;
            slot = ElementSlot();
          }
          continue;
        }
        if (objects_.back()) {
          if (Peek() != '}') return Unexpected(json::kObject, json::kCommaOrBrace);
        } else if (Peek() != ']') {
          return Unexpected(json::kArray, json::kCommaOrBracket);
        }
        ++pos_;
        Close();
        continue;
    }
  }
}

bool Decoder::Value(Slot slot, std::string_view expected) {
  context_ = json::kValue;
  switch (Peek()) {
    case '{':
      slot = Accept(slot, kObject);
      ++pos_;
      if (slot == kEntry) NewEntry();
      Open(true, slot == kBody || slot == kEntry);
      return true;
    case '[':
      slot = Accept(slot, kArray);
      ++pos_;
      if (slot == kData) data_entries_ = 0;
      Open(false, slot == kData);
      return true;
    case '"':
      return String(Text(Accept(slot, kString)));
    case 't':
      Accept(slot, kBoolean);
      return Literal("true");
    case 'f':
      Accept(slot, kBoolean);
      return Literal("false");
    case 'n':
      if (!Literal("null")) return false;
      SetNull(slot);
      return true;
    default:
      if (Peek() == '-' || IsDigit(Peek())) return Number(Accept(slot, kNumber));
      return Unexpected(json::kValue, expected);
  }
}

Slot Decoder::Accept(Slot slot, Kind kind) {
  bool fits = false;
  std::string_view where, type;
  switch (slot) {
    case kIgnored:
      return slot;
    case kBody:
      fits = kind == kObject;
      where = "GetLatestBody", type = "object";
      break;
    case kCode:
      fits = kind == kNumber;
      where = "GetLatestBody.Code", type = "int32";
      break;
    case kMessage:
      fits = kind == kString;
      where = "GetLatestBody.Message", type = "string";
      break;
    case kData:
      fits = kind == kArray;
      where = "GetLatestBody.Data", type = "[]GetLatestData";
      break;
    case kEntry:
      fits = kind == kObject;
      where = "GetLatestBody.Data", type = "GetLatestData";
      break;
    default:
      fits = kind == kString;
      where = kRecordFields[static_cast<std::size_t>(slot)].name, type = "string";
      break;
  }
  if (fits) return slot;
  if (type_error_.empty()) {
    type_error_ = std::string(texts::kCannotDecode) + std::string(kKindNames[kind]) +
                  std::string(texts::kInto) + std::string(where) + std::string(texts::kOfType) +
                  std::string(type);
  }
  return kIgnored;
}

// Null leaves the field empty; as any other occurrence it replaces what an earlier one set.
void Decoder::SetNull(Slot slot) {
  switch (slot) {
    case kCode:
      if (out_) out_->Code = 0;
      break;
    case kData:
      data_entries_ = 0;
      break;
    case kEntry:
      NewEntry();
      if (out_) out_->Data.push_back(entry_);  // null: a record of empty fields
      break;
    default:
      if (std::string* text = Text(slot)) text->clear();
      break;
  }
}

void Decoder::NewEntry() {
  ++data_entries_;
  if (!out_) return;
  for (const RecordField& field : kRecordFields) (entry_.*field.member).clear();
}

std::string* Decoder::Text(Slot slot) {
  if (!out_) return nullptr;
  if (slot == kMessage) return &out_->Message;
  if (slot >= 0) {
    return &(entry_.*kRecordFields[static_cast<std::size_t>(slot)].member);
  }
  return nullptr;
}

Slot Decoder::KeySlot() {
  if (named_ == 1) {
    switch (MatchKey(kBodyKeys, key_)) {
      case 0:
        return kCode;
      case 1:
        return kMessage;
      case 2: {
        // Each occurrence replaces the list; the checking pass finds the last one, and the
        // filling pass keeps only that one.
        const std::size_t n = data_seen_++;
        if (!out_) last_data_ = n;
        return n == last_data_ ? kData : kIgnored;
      }
      default:
        return kIgnored;
    }
  }
  const int i = MatchKey(kRecordFields, key_);
  return i < 0 ? kIgnored : static_cast<Slot>(i);
}

void Decoder::Open(bool object, bool named) {
  objects_.push_back(object);
  if (named) ++named_;
}

void Decoder::Close() {
  objects_.pop_back();
  if (named_ > objects_.size()) {
    if (named_ == 3 && out_) out_->Data.push_back(entry_);  // a record ends
    --named_;
  }
}

bool Decoder::String(std::string* text) {
  static constexpr std::string_view kString = json::kInvalidString;
  const std::size_t start = pos_++;  // the opening quote
  if (text) text->clear();
  for (;;) {
    const std::size_t run = pos_;
    while (pos_ < in_.size()) {
      const auto c = static_cast<unsigned char>(in_[pos_]);
      if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
      ++pos_;
    }
    if (text) text->append(in_, run, pos_ - run);
    const int c = Peek();
    if (c < 0) return LexError(start, kString, {}, json::kClosingQuote);
    if (c == '"') {
      ++pos_;
      return true;
    }
    if (c < 0x20) {
      const auto [problem, expected] = ControlMessage(static_cast<unsigned char>(c));
      return LexError(start, kString, problem, expected);
    }
    if (c >= 0x80) {
      const utf8::Decoded d = utf8::Decode(in_.substr(pos_));
      if (utf8::Invalid(d)) {
        const auto [bad, expected] = Utf8Break(in_, pos_);
        pos_ = bad;
        return LexError(start, kString, json::kIllFormedUtf8, expected);
      }
      if (text) text->append(in_, pos_, d.len);
      pos_ += d.len;
      continue;
    }
    ++pos_;  // the backslash
    static constexpr std::string_view kEscapes = "\"\\/bfnrt", kMeanings = "\"\\/\b\f\n\r\t";
    if (const std::size_t e = kEscapes.find(static_cast<char>(Peek()));
        Peek() >= 0 && e != std::string_view::npos) {
      ++pos_;
      if (text) text->push_back(kMeanings[e]);
      continue;
    }
    if (Peek() != 'u') {
      return LexError(start, kString, json::kBadEscape, json::kEscapeLetter);
    }
    ++pos_;
    std::uint32_t cp = 0;
    if (!Hex4(cp)) {
      return LexError(start, kString, json::kShortUnicodeEscape, json::kHexDigit);
    }
    // A surrogate escape makes a character only as a high one followed at once by a low one. One
    // alone is still valid JSON; it has no character to stand for, so it gives U+FFFD.
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      std::uint32_t low = 0;
      if (in_.substr(pos_, 2) == "\\u" && ReadHex4(in_, pos_ + 2, low) && low >= 0xDC00 &&
          low <= 0xDFFF) {
        pos_ += 6;
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      } else {
        cp = 0xFFFD;
      }
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (text) utf8::Append(*text, cp);
  }
}

// The four digits of a \u escape; on failure pos_ is at the first byte that is not one.
bool Decoder::Hex4(std::uint32_t& cp) {
  for (int k = 0; k < 4; ++k, ++pos_) {
    const int digit = pos_ < in_.size() ? hex::DigitValue(in_[pos_]) : -1;
    if (digit < 0) return false;
    cp = cp << 4 | static_cast<std::uint32_t>(digit);
  }
  return true;
}

bool Decoder::Number(Slot slot) {
  static constexpr std::string_view kNumber = json::kInvalidNumber;
  const std::size_t start = pos_;
  if (Peek() == '-') ++pos_;
  if (Peek() == '0') {
    ++pos_;
  } else if (IsDigit(Peek())) {
    while (IsDigit(Peek())) ++pos_;
  } else {
    return LexError(start, kNumber, {}, json::kDigitAfterMinus);
  }
  bool whole = true;
  if (Peek() == '.') {
    whole = false;
    ++pos_;
    if (!IsDigit(Peek())) return LexError(start, kNumber, {}, json::kDigitAfterPoint);
    while (IsDigit(Peek())) ++pos_;
  }
  if (Peek() == 'e' || Peek() == 'E') {
    whole = false;
    ++pos_;
    if (Peek() == '+' || Peek() == '-') {
      ++pos_;
      if (!IsDigit(Peek())) return LexError(start, kNumber, {}, json::kDigitAfterSign);
    } else if (!IsDigit(Peek())) {
      return LexError(start, kNumber, {}, json::kSignOrDigit);
    }
    while (IsDigit(Peek())) ++pos_;
  }
  if (slot != kCode) return true;

  // "code": an integer written without fraction or exponent, within int32.
  const std::string_view text = in_.substr(start, pos_ - start);
  const bool negative = text.front() == '-';
  const std::string_view digits = text.substr(negative ? 1 : 0);
  std::int64_t value = 0;
  bool fits = whole && digits.size() <= 10;
  if (fits) {
    for (char d : digits) value = value * 10 + (d - '0');
    if (negative) value = -value;
    fits = value >= INT32_MIN && value <= INT32_MAX;
  }
  if (!fits) {
    if (type_error_.empty()) {
      type_error_ = std::string(texts::kCannotDecode) + "number " + Quote(in_, start, pos_) +
                    std::string(texts::kInto) + "GetLatestBody.Code" + std::string(texts::kOfType) +
                    "int32: " + std::string(whole ? texts::kOutOfRange : texts::kNotWhole);
    }
  } else if (out_) {
    out_->Code = static_cast<std::int32_t>(value);
  }
  return true;
}

bool Decoder::Literal(std::string_view word) {
  const std::size_t start = pos_;
  for (char c : word) {
    if (Peek() != static_cast<unsigned char>(c)) {
      return LexError(start, json::kInvalidLiteral, {}, "'" + std::string(word) + "'");
    }
    ++pos_;
  }
  return true;
}

// A malformed token that started at `token`; pos_ is at the offending byte, or at the end of the
// input, which is then what the message names.
bool Decoder::LexError(std::size_t token, std::string_view what, std::string_view problem,
                       std::string_view expected) {
  std::string text(what);
  if (pos_ >= in_.size()) {
    (text += ": ") += json::kUnexpectedEnd;
  } else if (!problem.empty()) {
    (text += ": ") += problem;
  }
  return Fail(context_, text + LastRead(token), expected);
}

// "; last read: '...'" with the token from `token` to the character at pos_, that one included.
std::string Decoder::LastRead(std::size_t token) const {
  const std::size_t to = pos_ < in_.size() ? pos_ + 1 : pos_;
  return std::string(texts::kLastRead) + Quote(in_, token, to) + "'";
}

// The character at pos_ cannot stand here: the message names that one character (not the token
// it may start, nor what follows it), and the column points at it.
bool Decoder::Unexpected(std::string_view context, std::string_view expected) {
  if (pos_ >= in_.size()) return Fail(context, json::kUnexpectedEnd, expected);
  const std::size_t len = utf8::Decode(in_.substr(pos_)).len;
  return Fail(context, std::string(json::kUnexpected) + '\'' + Quote(in_, pos_, pos_ + len) + '\'',
              expected);
}

bool Decoder::Fail(std::string_view context, std::string_view problem, std::string_view expected) {
  std::size_t line = 1, line_start = 0;
  for (std::size_t i = 0; i < pos_; ++i) {
    if (in_[i] == '\n') ++line, line_start = i + 1;
  }
  error_ = std::string(texts::kParseErrorAt) + std::to_string(line) + std::string(texts::kColumn) +
           std::to_string(pos_ - line_start + 1) + std::string(texts::kSyntaxError) +
           std::string(context) + " - " + std::string(problem);
  if (!expected.empty()) (error_ += texts::kExpected) += expected;
  return false;
}

}  // namespace

Result<GetLatestBody> DecodeLatestBody(std::string_view body) {
  try {
    Decoder check(body, nullptr, 0);
    if (!check.Run()) return Error(ErrorKind::kDecoding, check.error());
    GetLatestBody decoded;
    decoded.Data.reserve(check.data_entries());
    Decoder fill(body, &decoded, check.last_data());
    // Cannot fail: the same text passed above.
    if (!fill.Run()) return Error(ErrorKind::kDecoding, fill.error());
    return decoded;
  } catch (const std::bad_alloc&) {
    return Error(ErrorKind::kOutOfMemory, std::string(texts::kDecodeOutOfMemory));
  }
}

}  // namespace fxq::quotes
