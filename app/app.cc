#include "app/app.h"

#include <array>
#include <cstdio>
#include <utility>

#include "app/options.h"
#include "base/texts.h"
#include "quotes/trust_store.h"
#include "report/report.h"

namespace fxq::app {

void AuthorInformation(const BuildSettings& s, Writer& out) {
  const std::string rule(texts::kAboutRuleWidth, '-');
  std::string block(texts::kWelcome);
  block += s.about_website + '\n' + rule + '\n';
  for (const auto& [label, value] :
       {std::pair{texts::kAboutName, &s.about_name}, std::pair{texts::kAboutQq, &s.about_qq},
        std::pair{texts::kAboutEmail, &s.about_email}}) {
    ((block += label) += *value) += '\n';
  }
  out.Write(block + rule + '\n');
}

std::string FormatReportLine(const std::tm& t, std::string_view message) {
  std::array<char, 80> stamp{};
  std::snprintf(stamp.data(), stamp.size(), "%04d/%02d/%02d %02d:%02d:%02d ", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  // The message format ends the line with CR LF itself, so nothing more is added.
  return std::string(stamp.data()) + std::string(texts::kReportLine) + std::string(message) +
         "\r\n";
}

int Main(const std::vector<std::string_view>& args, const BuildSettings& settings,
         quotes::Client& client, Writer& out, Writer& err, const std::function<std::tm()>& now) {
  Options options;
  switch (ParseOptions(args, options, err)) {
    case ParseOutcome::kHelp:
      return 0;
    case ParseOutcome::kError:
      return 2;
    case ParseOutcome::kContinue:
      break;
  }
  // Built before the dispatch, the about block included: `-author` then exercises the same
  // start-up as a fetch (the root pool made, the TLS library set up), which makes it
  // the quick check of whether the program runs on a device at all.
  client.InstallTransport(quotes::BuildTrustStore(settings.roots));

  if (options.author) {
    AuthorInformation(settings, out);
    return 0;
  }
  auto quotes = quotes::GetLatest(client, settings.endpoints);
  if (!quotes) {
    err.Write(FormatReportLine(now(), quotes.error().Message()));  // one write
    return 0;
  }
  report::PrintTable(std::move(quotes).value(), out);
  return 0;
}

}  // namespace fxq::app
