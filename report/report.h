#ifndef FXQ_REPORT_REPORT_H_
#define FXQ_REPORT_REPORT_H_

#include "base/writer.h"
#include "quotes/quote.h"

namespace fxq::report {

// Writes the quote table, one row per record in the order given, then the three notes. The list
// is taken over and released a chunk at a time as its rows go into the table, before drawing:
// a large reply then never lives in memory in full twice (records and rows).
void PrintTable(quotes::QuoteList quotes, Writer& out);

}  // namespace fxq::report

#endif  // FXQ_REPORT_REPORT_H_
