#include "quotes/decode.h"

#include <array>
#include <limits>
#include <nlohmann/json.hpp>

namespace fxq::quotes {
namespace {

using Json = nlohmann::ordered_json;  // keeps the reply's key order, so the last match wins

struct DecodeError {
  std::string text;
};

bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Index of the field a key decodes into: exact name first, else one differing only in case.
template <std::size_t N>
int MatchKey(const std::array<std::string_view, N>& keys, std::string_view key) {
  for (std::size_t i = 0; i < N; ++i) {
    if (keys[i] == key) return static_cast<int>(i);
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (EqualFold(keys[i], key)) return static_cast<int>(i);
  }
  return -1;
}

[[noreturn]] void TypeError(const Json& v, std::string_view where, std::string_view expected) {
  throw DecodeError{"cannot decode JSON " + std::string(v.type_name()) + " into " +
                    std::string(where) + " of type " + std::string(expected)};
}

void DecodeString(const Json& v, std::string& out, std::string_view where) {
  if (v.is_null()) return;
  if (!v.is_string()) TypeError(v, where, "string");
  out = v.get_ref<const std::string&>();
}

constexpr std::array<std::string_view, 10> kRecordKeys = {
    "currencyType", "currencyCHName", "currencyENName", "reference",   "foreignBuy",
    "foreignSell",  "cashBuy",        "cashSell",       "publishDate", "publishTime"};
constexpr std::array<std::string_view, 10> kRecordFields = {
    "GetLatestData.CurrencyType", "GetLatestData.CurrencyCHName", "GetLatestData.CurrencyENName",
    "GetLatestData.Reference",    "GetLatestData.ForeignBuy",     "GetLatestData.ForeignSell",
    "GetLatestData.CashBuy",      "GetLatestData.CashSell",       "GetLatestData.PublishDate",
    "GetLatestData.PublishTime"};

GetLatestData DecodeRecord(const Json& v) {
  GetLatestData r;
  if (v.is_null()) return r;
  if (!v.is_object()) TypeError(v, "GetLatestBody.Data", "GetLatestData");
  std::array<std::string*, 10> fields = {&r.CurrencyType, &r.CurrencyCHName, &r.CurrencyENName,
                                         &r.Reference,    &r.ForeignBuy,     &r.ForeignSell,
                                         &r.CashBuy,      &r.CashSell,       &r.PublishDate,
                                         &r.PublishTime};
  for (const auto& [key, value] : v.items()) {
    int i = MatchKey(kRecordKeys, key);
    if (i >= 0) {
      auto idx = static_cast<std::size_t>(i);
      DecodeString(value, *fields[idx], kRecordFields[idx]);
    }
  }
  return r;
}

std::int32_t DecodeCode(const Json& v) {
  if (v.is_null()) return 0;
  // Only integers written without fraction or exponent parse as integer kinds.
  if (v.is_number_integer()) {
    bool fits = v.is_number_unsigned()
                    ? v.get<std::uint64_t>() <=
                          static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
                    : v.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                          v.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
    if (fits) return static_cast<std::int32_t>(v.get<std::int64_t>());
    throw DecodeError{"cannot decode JSON number " + v.dump() +
                      " into GetLatestBody.Code of type int32: out of range"};
  }
  if (v.is_number()) {
    throw DecodeError{"cannot decode JSON number " + v.dump() +
                      " into GetLatestBody.Code of type int32: not a whole number"};
  }
  TypeError(v, "GetLatestBody.Code", "int32");
}

GetLatestBody DecodeEnvelope(const Json& v) {
  GetLatestBody body;
  if (v.is_null()) return body;
  if (!v.is_object()) TypeError(v, "GetLatestBody", "object");
  constexpr std::array<std::string_view, 3> kKeys = {"code", "message", "data"};
  for (const auto& [key, value] : v.items()) {
    switch (MatchKey(kKeys, key)) {
      case 0:
        body.Code = DecodeCode(value);
        break;
      case 1:
        DecodeString(value, body.Message, "GetLatestBody.Message");
        break;
      case 2:
        body.Data.clear();
        if (value.is_null()) break;
        if (!value.is_array()) TypeError(value, "GetLatestBody.Data", "[]GetLatestData");
        body.Data.reserve(value.size());
        for (const auto& entry : value) body.Data.push_back(DecodeRecord(entry));
        break;
      default:
        break;  // keys the envelope does not have are ignored
    }
  }
  return body;
}

// The reader's messages start with an internal id ("[json.exception.parse_error.101] ").
std::string ReaderMessage(const std::exception& e) {
  std::string_view text = e.what();
  if (!text.empty() && text.front() == '[') {
    if (auto end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

}  // namespace

Result<GetLatestBody> DecodeLatestBody(std::string_view body) {
  try {
    return DecodeEnvelope(Json::parse(body));
  } catch (const Json::exception& e) {
    return Error{ReaderMessage(e)};  // the library's exception stops here
  } catch (const DecodeError& e) {
    return Error{e.text};
  }
}

}  // namespace fxq::quotes
