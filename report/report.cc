#include "report/report.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/texts.h"
#include "table/table.h"

namespace fxq::report {
void PrintTable(quotes::QuoteList quotes, Writer& out) {
  table::Table t = table::NewWriter(out);
  // Set before the options, so the titles are prepared under the default configuration.
  t.Header(std::vector<std::string>(texts::kColumnTitles.begin(), texts::kColumnTitles.end()));

  table::Rendition rendition;
  rendition.Symbols = table::NewSymbols(table::StyleASCII);
  table::Config config;
  config.Row.Alignment.Global = table::AlignLeft;
  t.Options(table::WithRenderer(table::NewBlueprint(rendition)), table::WithConfig(config));

  // Each chunk of records is freed once its rows are in the table, so the records and the rows
  // never both stand in full.
  std::move(quotes).Drain([&t](quotes::GetLatestData& q) {
    std::vector<std::string> row;
    row.reserve(7);
    for (std::string* text : {&q.CurrencyCHName, &q.CurrencyENName, &q.ForeignBuy, &q.CashBuy,
                              &q.ForeignSell, &q.CashSell}) {
      row.push_back(std::move(*text));
    }
    row.push_back(q.PublishDate + " " + q.PublishTime);
    (void)t.Append(std::move(row));
  });
  (void)t.Render();
  for (std::string_view note : texts::kNotes)
    out.Write(std::string(note) + '\n');  // a line a write
}

}  // namespace fxq::report
