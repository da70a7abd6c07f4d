/*
 * Draws a table one text line at a time: frame lines through Line, which asks a Junction for the
 * glyph at each edge and crossing, and cell lines through renderLine, which Header, Row and Footer
 * share. Both build their text in the shared line_ buffer and hand it to write(), which passes it
 * to the writer given to Start; until Start has run, finished lines are dropped. The look comes
 * from a Rendition laid over defaults by NewBlueprint. Both kinds of line leave out columns
 * without width, so that strokes and cells stay aligned.
 */
#include "table/blueprint.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "table/layout.h"
#include "table/width.h"

namespace fxq::table {
namespace {

const CellContext* find(const CellMap& m, int k) {
  auto it = m.find(k);
  return it == m.end() ? nullptr : &it->second;
}

// A missing neighbour row reads like a row without that column, so the merge tests built on this
// come out false at the table's ends.
const CellContext* find(const std::optional<CellMap>& m, int k) {
  return m ? find(*m, k) : nullptr;
}

// A merge in the cell above the line that goes on into the cell below it.
bool continuesDown(const MergeStateOption& above, const MergeStateOption& below) {
  // Two separate merges stacked in one column keep the line between them: the upper has End set or
  // the lower has Start set, and either one stops the merge here.
  return above.Present && !above.End && below.Present && !below.Start;
}

}  // namespace

Rendition defaultBlueprint() {
  Rendition r;
  r.Borders = Border{On, On, On, On, false};
  r.Symbols = NewSymbols(StyleLight);
  r.Settings.Separators = Separators{On, On, Off, On};
  r.Settings.Lines = Lines{On, On, On, On};
  r.Settings.CompactMode = Off;
  r.Streaming = true;
  return r;
}

// Unset means "no choice made" and keeps the default, while an explicit Off does override On. A
// setting added to Settings needs its own take() here, or a given value is ignored.
Settings mergeSettings(Settings defaults, const Settings& given) {
  auto take = [](State& into, State from) {
    if (from != Unset) into = from;
  };
  take(defaults.Separators.ShowHeader, given.Separators.ShowHeader);
  take(defaults.Separators.ShowFooter, given.Separators.ShowFooter);
  take(defaults.Separators.BetweenRows, given.Separators.BetweenRows);
  take(defaults.Separators.BetweenColumns, given.Separators.BetweenColumns);
  take(defaults.Lines.ShowTop, given.Lines.ShowTop);
  take(defaults.Lines.ShowBottom, given.Lines.ShowBottom);
  take(defaults.Lines.ShowHeaderLine, given.Lines.ShowHeaderLine);
  take(defaults.Lines.ShowFooterLine, given.Lines.ShowFooterLine);
  take(defaults.CompactMode, given.CompactMode);
  return defaults;
}

std::shared_ptr<Blueprint> NewBlueprint() {
  return std::make_shared<Blueprint>(defaultBlueprint());
}

// Borders and settings are merged one state at a time, but Symbols is replaced whole, and only
// when the caller supplies it. Streaming keeps its default whatever `first` holds.
std::shared_ptr<Blueprint> NewBlueprint(const Rendition& first) {
  Rendition r = defaultBlueprint();
  auto take = [](State& into, State from) {
    if (from != Unset) into = from;
  };
  take(r.Borders.Left, first.Borders.Left);
  take(r.Borders.Right, first.Borders.Right);
  take(r.Borders.Top, first.Borders.Top);
  take(r.Borders.Bottom, first.Borders.Bottom);
  if (first.Symbols) r.Symbols = first.Symbols;
  r.Settings = mergeSettings(r.Settings, first.Settings);
  return std::make_shared<Blueprint>(std::move(r));
}

Blueprint::Blueprint(Rendition config) : config_(std::move(config)), logger_("blueprint") {
  // A rendition built by hand may lack glyphs; draw with empty ones rather than crash.
  if (!config_.Symbols) config_.Symbols = NewSymbols(0);
}

Status Blueprint::Close() { return {}; }

Rendition Blueprint::Config() const { return config_; }

// The lines passed in are not read; the text drawn is what ctx.Row.Current holds, so the context
// must be filled for this very line. Header and Row work the same way.
void Blueprint::Footer(const CellLines&, const Formatting& ctx) { renderLine(ctx); }

void Blueprint::Header(const CellLines&, const Formatting& ctx) { renderLine(ctx); }

void Blueprint::Row(const std::vector<std::string>&, const Formatting& ctx) { renderLine(ctx); }

void Blueprint::Logger(const table::Logger& logger) { logger_ = logger.Sub("blueprint"); }

// Only the address is kept, so the writer has to outlive the drawing.
Status Blueprint::Start(Writer& w) {
  w_ = &w;
  return {};
}

// Appends the newline to line_ itself, so each caller clears the buffer before building its next
// line.
void Blueprint::write() {
  line_ += '\n';
  if (w_ != nullptr) w_->Write(line_);
}

void Blueprint::Line(const Formatting& ctx) {
  const Symbols& sym = *config_.Symbols;
  const bool left = on(config_.Borders.Left);
  const bool right = on(config_.Borders.Right);
  const auto& widths = ctx.Row.Widths;
  Junction j(sym, ctx, 0);
  line_.clear();
  const std::string column = sym.Column();
  const int column_width = Width(column);
  std::vector<int> visible;
  for (const auto& [k, w] : widths) {
    if (w > 0) visible.push_back(k);
  }

  // No column to draw (none at all, or every one hidden): the edges alone, as cell lines draw
  // them. With no column to take up a difference, an edge glyph of another width than the
  // column stroke gives way to the stroke.
  if (visible.empty()) {
    auto edge = [&](std::string glyph) { return Width(glyph) == column_width ? glyph : column; };
    if (left) line_ += edge(j.RenderLeft());
    // -1 tells RenderRight that there is no column whose merges could be looked up.
    if (right) line_ += edge(j.RenderRight(-1));
    if (!line_.empty()) write();
    return;
  }

  int left_width = 0;
  if (left) {
    std::string edge = j.RenderLeft();
    left_width = Width(edge);
    line_ += edge;
  }
  for (size_t v = 0; v < visible.size(); ++v) {
    const int k = visible[v];
    const bool last = v + 1 == visible.size();
    const std::string seg = j.GetSegment(k);
    // Cell lines always draw their edges with the column stroke; correct the outer segments
    // for edge glyphs of another width so both kinds of line come out equally wide.
    int w = widths.at(k);
    // With a column stroke 1 wide, a left edge 2 wide and a column of 10, the segment shrinks to
    // 9: 2 + 9 equals the 1 + 10 of a cell line.
    if (v == 0 && left) w += column_width - left_width;
    if (last && right) w += column_width - Width(j.RenderRight(k));
    w = std::max(w, 0);
    if (seg.empty()) {
      line_.append(static_cast<size_t>(w), ' ');
    } else {
      int s = Width(seg);
      if (s == 0) {
        logger_.Debug("Line: Segment='", seg, "' has zero width, using 1");
        s = 1;
      }
      std::string part;
      // At least one copy is laid even if the stroke is wider than the column; the excess is cut
      // next. For w = 5 and s = 2, two copies give 4 and a space fills the fifth place.
      appendRepeated(part, seg, std::max(w / s, w > 0 ? 1 : 0));
      int got = Width(part);
      if (got > w) {
        part = Truncate(part, w);
        got = Width(part);
      }
      if (got < w) {
        appendRepeated(part, seg, (w - got) / s);
        got = Width(part);
        // A wide stroke may not divide the column; fill the rest so the line keeps its width.
        if (got < w) part.append(static_cast<size_t>(w - got), ' ');
      }
      line_ += part;
    }
    if (!last && on(config_.Settings.Separators.BetweenColumns)) {
      std::string cross = j.RenderJunction(k, visible[v + 1]);
      // Cell lines put the column stroke at this spot, so a crossing of another width would shift
      // everything to its right. The plain centre glyph is tried first, then the stroke itself,
      // which fits by definition.
      if (Width(cross) != column_width) {
        std::string center = sym.Center();
        cross = Width(center) == column_width ? center : column;
      }
      line_ += cross;
    }
  }
  if (right) line_ += j.RenderRight(visible.back());
  write();
}

void Blueprint::renderLine(const Formatting& ctx) {
  const std::string column = config_.Symbols->Column();
  const auto& widths = ctx.Row.Widths;
  line_.clear();
  if (on(config_.Borders.Left)) line_ += column;
  const bool separate = on(config_.Settings.Separators.BetweenColumns);
  bool any_drawn = false;
  // Both maps are walked in column order rather than searched column by column.
  const CellMap& cells = ctx.Row.Current;
  // Moves forward only and catches up after hidden columns. With widths 0:5, 1:0, 2:4 and cells in
  // all three, it rests on 0 while column 1 is skipped, then steps over 0 and 1 to reach 2.
  auto cell = cells.begin();
  for (const auto& [i, w] : widths) {
    // A column of no width is left out together with its separator, as in frame lines.
    if (i < 0 || w <= 0) continue;
    if (any_drawn && separate) line_ += column;
    any_drawn = true;
    while (cell != cells.end() && cell->first < i) ++cell;
    if (cell != cells.end() && cell->first == i) {
      appendCell(line_, cell->second.Data, w, cell->second.Padding, cell->second.Align);
    } else {
      // A column without a cell is still filled, or the later columns would slide left.
      line_.append(static_cast<size_t>(w), ' ');
    }
  }
  if (on(config_.Borders.Right)) line_ += column;
  write();
}

Junction::Junction(const Symbols& sym, const Formatting& ctx, int col_idx)
    : sym_(sym), ctx_(ctx), col_idx_(col_idx) {
  const auto& loc = ctx.Row.Location;
  const int level = ctx.Level;
  // A body's first line is the table's top only when no row precedes it; after a header it becomes
  // a middle line. Likewise a body's last line is the bottom only without a footer.
  if ((level == LevelHeader && loc == LocationFirst) ||
      (level == LevelBody && loc == LocationFirst && !ctx.Row.Previous)) {
    kind_ = Kind::kTop;
  } else if ((level == LevelFooter && loc == LocationEnd) ||
             (level == LevelBody && loc == LocationEnd && !ctx.HasFooter)) {
    kind_ = Kind::kBottom;
  } else {
    kind_ = Kind::kMiddle;
  }
}

bool Junction::vertMergeThrough(int col_idx) const {
  const CellContext* above = find(ctx_.Row.Current, col_idx);
  const CellContext* below = find(ctx_.Row.Next, col_idx);
  if (above == nullptr || below == nullptr) return false;
  // The two kinds of merge are tested apart: a vertical merge above never pairs with a
  // hierarchical one below.
  return continuesDown(above->Merge.Vertical, below->Merge.Vertical) ||
         continuesDown(above->Merge.Hierarchical, below->Merge.Hierarchical);
}

bool Junction::horzMergeAbove(int col_idx) const {
  const CellContext* c = find(ctx_.Row.Current, col_idx);
  // A merge that is present and not at its End runs on into the next column, so this row has no
  // stroke at the column's right side.
  return c != nullptr && c->Merge.Horizontal.Present && !c->Merge.Horizontal.End;
}

bool Junction::horzMergeBelow(int col_idx) const {
  const CellContext* c = find(ctx_.Row.Next, col_idx);
  return c != nullptr && c->Merge.Horizontal.Present && !c->Merge.Horizontal.End;
}

std::string Junction::RenderLeft() const {
  // The merged cell leaves its segment blank, so the edge must not branch into it.
  if (vertMergeThrough(col_idx_)) return sym_.Column();
  switch (kind_) {
    case Kind::kTop:
      return sym_.TopLeft();
    case Kind::kBottom:
      return sym_.BottomLeft();
    default:
      return sym_.MidLeft();
  }
}

std::string Junction::RenderRight(int col_idx) const {
  if (col_idx < 0) {
    if (ctx_.Level == LevelHeader) return sym_.TopRight();
    if (ctx_.Level == LevelFooter) return sym_.BottomRight();
    if (ctx_.Row.Location == LocationFirst) return sym_.TopRight();
    if (ctx_.Row.Location == LocationEnd) return sym_.BottomRight();
    return sym_.MidRight();
  }
  if (vertMergeThrough(col_idx)) return sym_.Column();
  switch (kind_) {
    case Kind::kTop:
      return sym_.TopRight();
    case Kind::kBottom:
      return sym_.BottomRight();
    default:
      return sym_.MidRight();
  }
}

std::string Junction::RenderJunction(int col_idx, int next_col_idx) const {
  const bool left_open = vertMergeThrough(col_idx);
  const bool right_open = vertMergeThrough(next_col_idx);
  // Vertical merges are settled before horizontal ones, because they blank the segments beside the
  // crossing. With both sides blank, only the upright stroke remains.
  if (left_open && right_open) return sym_.Column();
  if (left_open) return sym_.MidLeft();  // the stroke goes on to the right only
  if (right_open) return sym_.MidRight();
  const bool joined_above = horzMergeAbove(col_idx);
  const bool joined_below = horzMergeBelow(col_idx);
  if (joined_above && joined_below) return sym_.Row();
  if (joined_above) return sym_.TopMid();  // nothing comes down from the merged cell
  if (joined_below) return sym_.BottomMid();
  switch (kind_) {
    case Kind::kTop:
      return sym_.TopMid();
    case Kind::kBottom:
      return sym_.BottomMid();
    default:
      return sym_.Center();
  }
}

std::string Junction::GetSegment(int col_idx) const {
  // An empty string is the signal on which Line fills the column with spaces, letting the merged
  // cell run through the frame line.
  return vertMergeThrough(col_idx) ? std::string() : sym_.Row();
}

}  // namespace fxq::table
