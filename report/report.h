#ifndef FXQ_REPORT_REPORT_H_
#define FXQ_REPORT_REPORT_H_

#include <vector>

#include "quotes/quote.h"
#include "table/writer.h"

namespace fxq::report {

// Writes the quote table, one row per record in the order given, then the three notes. The list
// is taken over and released once its texts are in the table, before drawing: a large reply
// then never lives in memory three times (records, rows and prepared lines).
void PrintTable(std::vector<quotes::GetLatestData> quotes, table::Writer& out);

}  // namespace fxq::report

#endif  // FXQ_REPORT_REPORT_H_
