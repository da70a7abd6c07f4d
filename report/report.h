#ifndef FXQ_REPORT_REPORT_H_
#define FXQ_REPORT_REPORT_H_

#include <iostream>
#include <vector>

#include "quotes/quote.h"

namespace fxq::report {

// Writes the quote table, one row per record in the order given, then the three notes.
void PrintTable(const std::vector<quotes::GetLatestData>& quotes, std::ostream& out = std::cout);

}  // namespace fxq::report

#endif  // FXQ_REPORT_REPORT_H_
