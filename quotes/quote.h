#ifndef FXQ_QUOTES_QUOTE_H_
#define FXQ_QUOTES_QUOTE_H_

#include <string>

namespace fxq::quotes {

// One currency's quotation, every field exactly as the service sent it (rates stay text).
struct GetLatestData {
  std::string CurrencyType;
  std::string CurrencyCHName;
  std::string CurrencyENName;
  std::string Reference;
  std::string ForeignBuy;
  std::string ForeignSell;
  std::string CashBuy;
  std::string CashSell;
  std::string PublishDate;
  std::string PublishTime;

  bool operator==(const GetLatestData&) const = default;
};

}  // namespace fxq::quotes

#endif  // FXQ_QUOTES_QUOTE_H_
