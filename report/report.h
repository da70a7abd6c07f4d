#ifndef FXQ_REPORT_REPORT_H_
#define FXQ_REPORT_REPORT_H_

#include <vector>

#include "quotes/quote.h"
#include "table/writer.h"

namespace fxq::report {

// Writes the quote table, one row per record in the order given, then the three notes.
void PrintTable(const std::vector<quotes::GetLatestData>& quotes, table::Writer& out);

}  // namespace fxq::report

#endif  // FXQ_REPORT_REPORT_H_
