#ifndef FXQ_APP_APP_H_
#define FXQ_APP_APP_H_

#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/writer.h"
#include "quotes/client.h"
#include "quotes/latest.h"
#include "quotes/root_table.h"

namespace fxq::app {

// Everything fixed when the program is built.
struct BuildSettings {
  quotes::Endpoints endpoints;
  quotes::RootTableView roots;
  std::string about_website;
  std::string about_name;
  std::string about_qq;
  std::string about_email;
};

// The six-line about block.
void AuthorInformation(const BuildSettings& settings, Writer& out);

// "2026/03/04 09:05:07 获取Zelvora牌价错误：<message>\r\n"
std::string FormatReportLine(const std::tm& local_time, std::string_view message);

// The whole program: parse, build the client's trust, then the about block or the quotes.
// Returns the exit status. `now` gives the local time for the error report.
int Main(const std::vector<std::string_view>& args, const BuildSettings& settings,
         quotes::Client& client, Writer& out, Writer& err, const std::function<std::tm()>& now);

}  // namespace fxq::app

#endif  // FXQ_APP_APP_H_
