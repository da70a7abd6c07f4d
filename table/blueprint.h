#ifndef FXQ_TABLE_BLUEPRINT_H_
#define FXQ_TABLE_BLUEPRINT_H_

// The plain-text renderer: frame lines and cell lines drawn with a glyph set, each line laid
// out in exactly the column widths the table hands over.

#include <concepts>
#include <memory>
#include <string>
#include <string_view>

#include "table/renderer.h"

namespace fxq::table {

class Blueprint final : public Renderer {
 public:
  explicit Blueprint(Rendition config);

  Status Close() override;
  Rendition Config() const override;
  void Footer(const CellLines& footers, const Formatting& ctx) override;
  void Header(const CellLines& headers, const Formatting& ctx) override;
  void Line(const Formatting& ctx) override;
  void Logger(const table::Logger& logger) override;
  void Row(const std::vector<std::string>& row, const Formatting& ctx) override;
  Status Start(Writer& w) override;

 private:
  void renderLine(const Formatting& ctx);
  void write();

  Rendition config_;
  table::Logger logger_;
  Writer* w_ = nullptr;
  std::string line_;  // reused from line to line to spare an allocation per line
};

// Borders on at all four edges, the "light" glyphs, column separators and all frame lines on,
// no lines between rows, streaming on.
Rendition defaultBlueprint();

// Every State of `given` that is set replaces the one in `defaults`.
Settings mergeSettings(Settings defaults, const Settings& given);

// A renderer with the default rendition, over which the first given rendition is merged: its
// set borders, its glyph set when present and its set switches. Streaming stays on and the
// borders' Overwrite is never taken.
std::shared_ptr<Blueprint> NewBlueprint();
std::shared_ptr<Blueprint> NewBlueprint(const Rendition& first);
template <std::same_as<Rendition>... Rest>
std::shared_ptr<Blueprint> NewBlueprint(const Rendition& first, const Rest&...) {
  return NewBlueprint(first);
}

// Picks the corner and crossing glyphs of one frame line from the row context: the top line,
// the bottom line or an inner line, with merged cells keeping their stroke open.
class Junction {
 public:
  Junction(const Symbols& sym, const Formatting& ctx, int col_idx = 0);
  std::string RenderLeft() const;
  // `col_idx` -1 stands for a line without columns.
  std::string RenderRight(int col_idx) const;
  std::string RenderJunction(int col_idx, int next_col_idx) const;
  // The horizontal stroke of column `col_idx`; empty where a merged cell runs through.
  std::string GetSegment(int col_idx) const;

 private:
  enum class Kind { kTop, kBottom, kMiddle };
  bool vertMergeThrough(int col_idx) const;
  bool horzMergeAbove(int col_idx) const;
  bool horzMergeBelow(int col_idx) const;

  const Symbols& sym_;
  const Formatting& ctx_;
  int col_idx_;
  Kind kind_;
};

}  // namespace fxq::table

#endif  // FXQ_TABLE_BLUEPRINT_H_
