#include "report/report.h"

namespace fxq::report {

void PrintTable(const std::vector<quotes::GetLatestData>&, std::ostream&) {}

}  // namespace fxq::report
