// Renders a TSV file as a framed table on standard output, the first line as the header, the
// way the quote report drives the table library. bench/render.sh times it against column(1).

#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "table/table.h"

namespace {

std::vector<std::string> splitTabs(std::string_view line) {
  std::vector<std::string> cells;
  size_t start = 0;
  for (size_t tab; (tab = line.find('\t', start)) != std::string_view::npos; start = tab + 1) {
    cells.emplace_back(line.substr(start, tab - start));
  }
  cells.emplace_back(line.substr(start));
  return cells;
}

// Buffered standard output, so the table's line-per-write does not become a system call per line.
class OStreamWriter final : public fxq::Writer {
 public:
  explicit OStreamWriter(std::ostream& out) : out_(out) {}
  void Write(std::string_view text) override {
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
  }

 private:
  std::ostream& out_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: render_tsv FILE.tsv\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "render_tsv: cannot open " << argv[1] << "\n";
    return 1;
  }
  std::ios::sync_with_stdio(false);

  using namespace fxq::table;
  OStreamWriter out(std::cout);
  Table t = NewWriter(out);
  Rendition r;
  r.Symbols = NewSymbols(StyleASCII);
  Config cfg;
  cfg.Row.Alignment.Global = AlignLeft;
  bool header = true;
  for (std::string line; std::getline(in, line);) {
    if (header) {
      t.Header(splitTabs(line));
      t.Options(WithRenderer(NewBlueprint(r)), WithConfig(cfg));
      header = false;
    } else {
      (void)t.Append(splitTabs(line));
    }
  }
  (void)t.Render();
  std::cout.flush();
  return 0;
}
