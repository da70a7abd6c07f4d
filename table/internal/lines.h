#ifndef FXQ_TABLE_INTERNAL_LINES_H_
#define FXQ_TABLE_INTERNAL_LINES_H_

// The line model of a render. A LineSequence decides which lines a table draws and in which
// order, and names each in a LineSpec: a few words saying what kind of line it is, where it
// stands and which lines are around it. A LineSource finds the texts of those lines, preparing
// the rows as the drawing reaches them and dropping them behind it, and a LineEmitter turns
// each spec into the renderer's call with the row context the renderer reads.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "table/config.h"
#include "table/content.h"
#include "table/internal/row_store.h"
#include "table/renderer.h"
#include "table/types.h"

namespace fxq::table::internal {

enum class Section : uint8_t { kHeader, kRow, kFooter };
enum class Place : uint8_t { kFirst, kMiddle, kEnd };

// A physical line of the render: one of the sequence (header lines, then every row's lines,
// then footer lines, so the lines around any line are found across sections), or a section's
// top or bottom padding line; none when default-constructed.
struct LineId {
  enum Kind : uint8_t { kNone, kSequence, kPadTop, kPadBottom };
  Kind kind = kNone;
  Section section = Section::kHeader;  // of a padding line
  size_t index = 0;                    // in the sequence

  static LineId at(size_t i) { return {kSequence, Section::kHeader, i}; }
  static LineId padding(Section s, bool top) { return {top ? kPadTop : kPadBottom, s, 0}; }
  explicit operator bool() const { return kind != kNone; }
  bool operator==(const LineId&) const = default;
};

// One line to draw.
struct LineSpec {
  bool frame = false;  // a frame line; else a cell line of the section `position` names
  Section position = Section::kHeader;
  Place place = Place::kFirst;
  Level level = LevelHeader;
  bool subRow = false;
  bool hasFooter = false;
  Section style = Section::kHeader;  // whose alignment and padding the current line's cells carry
  std::optional<Section> colMax;     // whose column width limits go with the line, if any
  LineId current, previous, next;
};

// Per-column alignment and padding of one section.
struct SectionStyle {
  std::vector<Align> aligns;
  std::vector<Padding> pads;
};
SectionStyle buildStyle(const CellConfig& c, int num_cols);

// The prepared lines of one row: each cell's lines, views into the row store or the cell's own
// text.
struct PreparedRow {
  size_t row = 0;    // index among the rows
  size_t first = 0;  // index of its first line among the body lines
  size_t lines = 0;
  size_t cells = 0;
  std::vector<CellPieces> pieces;  // at least `cells`; moving the row keeps the views valid
};

// The texts of one physical line, wherever they are kept; none when default-constructed.
class LineView {
 public:
  LineView() = default;
  explicit LineView(const TextLine& line) : list_(&line), size_(line.size()) {}
  LineView(const PreparedRow& row, size_t line) : row_(&row), line_(line), size_(row.cells) {}

  explicit operator bool() const { return list_ != nullptr || row_ != nullptr; }
  size_t size() const { return size_; }
  std::string_view operator[](size_t i) const {
    if (list_ != nullptr) return (*list_)[i];
    const std::vector<std::string_view>& cell = row_->pieces[i].lines;
    return line_ < cell.size() ? cell[line_] : std::string_view();
  }

 private:
  const TextLine* list_ = nullptr;
  const PreparedRow* row_ = nullptr;
  size_t line_ = 0;
  size_t size_ = 0;
};

// Every line a render may draw. The rows are prepared as the drawing comes near them and
// dropped once it has passed, so a render holds a few rows' lines whatever their number; this
// is each row's second preparation, calculateAndNormalizeWidths having made the first for the
// widths.
class LineSource {
 public:
  // `header` and `footer` are prepared lines; `body_lines` is the number of lines of all rows.
  LineSource(const RowStore& rows, const Config& config, const TextLines& header,
             const TextLines& footer, size_t body_lines, int num_cols,
             const std::vector<int>& col_widths);

  size_t headerLines() const { return header_.size(); }
  size_t bodyLines() const { return bodyLines_; }
  size_t footerLines() const { return footer_.size(); }
  // Line `i` of the sequence, none past its end.
  LineId at(size_t i) const { return i < total() ? LineId::at(i) : LineId(); }
  LineId before(size_t i) const { return i > 0 ? at(i - 1) : LineId(); }

  const SectionStyle& style(Section s) const { return styles_[static_cast<size_t>(s)]; }
  // The texts of a line. Body lines dropped by release are never asked for again.
  LineView view(LineId id);

  // The first body line of row j and its number of lines; rows are asked in order.
  std::pair<size_t, size_t> rowExtent(size_t j);
  // Drops the rows whose lines all lie more than two lines before body line b: the drawing
  // has passed them (the line above b's row and the bottom line's neighbour are the nearest
  // asked).
  void release(size_t b);

 private:
  size_t total() const { return header_.size() + bodyLines_ + footer_.size(); }
  bool prepareNext();
  LineView body(size_t b);
  // A padding line: each column's Top (or Bottom) padding text repeated over the room between
  // its left and right padding; made once per render.
  const TextLine& paddingLine(Section s, bool top);

  const TextLines& header_;
  const TextLines& footer_;
  size_t bodyLines_;
  int numCols_;
  const std::vector<int>& colWidths_;
  SectionStyle styles_[3];
  std::optional<TextLine> pads_[3][2];

  ContentPreparer prep_;
  std::vector<std::string_view> raw_;
  std::deque<PreparedRow> window_;  // rows with lines; the rows between two kept ones have none
  std::vector<PreparedRow> spare_;  // dropped rows whose buffers are used again
  RowStore::Reader reader_;
  size_t preparedRows_ = 0;
  size_t preparedLines_ = 0;
};

// Draws lines: builds each one's row context and calls the renderer.
class LineEmitter {
 public:
  LineEmitter(Renderer& renderer, const Config& config, LineSource& source,
              const std::map<int, int>& widths, const std::vector<int>& col_widths);
  void Emit(const LineSpec& line);

 private:
  // A row context reused from line to line, with the lines its three cell maps hold.
  struct Context {
    Formatting fmt;
    LineId current, previous, next;
    std::optional<Section> currentStyle;
    // Whose column width limits fmt.Row.ColMaxWidths holds (none: empty), so that the map is
    // copied only when a line asks for another section's; nothing holds before the first line.
    bool colMaxSet = false;
    std::optional<Section> colMax;
  };
  // Whether `line` is the one below the line `c` drew last, in the same style: then its
  // neighbours' and its own texts are those of the last line moved up by one.
  bool stepsDown(const Context& c, const LineSpec& line) const;
  void setLines(Context& c, const LineSpec& line);
  void setMap(CellMap& m, LineId id, const SectionStyle* style);
  void setNeighbour(std::optional<CellMap>& m, LineId id);
  const TextLine& fill(LineView line);

  Renderer& renderer_;
  const Config& config_;
  LineSource& source_;
  int numCols_;
  const std::vector<int>& colWidths_;
  Context frame_;
  Context cells_;
  TextLine filled_;
};

// Which lines a table draws, and in which order: the header block, the rows, the footer and
// the end of the table. Each part names its lines in LineSpecs and hands them to the emitter.
class LineSequence {
 public:
  // `drawing` is the renderer's settings; `num_rows` counts the rows, those without lines too.
  LineSequence(const Config& config, const Rendition& drawing, LineSource& lines, LineEmitter& emit,
               size_t num_rows);

  // Draws every line of the table in order.
  void Draw();

 private:
  // The last line drawn before the end of the table, and the section it is drawn with.
  struct Tail {
    Section position;
    Section above;  // whose style the line carries
    LineId current, previous;
  };

  // The top line, the header lines and their padding, and the line under the header.
  void headerBlock();
  // Each row's lines with its padding and the line between rows; the top line when nothing
  // stands above the rows.
  void rows();
  // The line above the footer and the footer padding, which follow `tail`.
  void footer(Tail& tail);
  // The bottom line, under `tail`.
  void end(const Tail& tail);

  // A frame line as given, told whether footer lines follow when it stands between rows.
  void frame(LineSpec spec);
  // A line of cells: its level, style and column limits are its section's.
  void cells(LineSpec spec);
  // A footer-level frame line under `tail`: the line above the footer or the bottom line.
  void frameUnder(const Tail& tail, Place place);

  const Config& config_;
  const Rendition& drawing_;
  LineSource& lines_;
  LineEmitter& emit_;
  size_t numRows_;
  bool hasHeader_;
  bool footerLines_;
  bool footerElements_;  // footer lines, or footer padding that draws lines of its own
  bool topLine_;
};

}  // namespace fxq::table::internal

#endif  // FXQ_TABLE_INTERNAL_LINES_H_
