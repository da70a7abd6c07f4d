#ifndef FXQ_TABLE_RENDERER_H_
#define FXQ_TABLE_RENDERER_H_

// Drawing settings and the abstract renderer that a table drives line by line.

#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/writer.h"
#include "table/logger.h"
#include "table/symbols.h"
#include "table/types.h"

namespace fxq::table {

// Which outer edges carry a border.
struct Border {
  State Left = Unset;
  State Right = Unset;
  State Top = Unset;     // top frame line; read by the table
  State Bottom = Unset;  // bottom frame line; read by the table
  bool Overwrite = false;
};

struct Separators {
  State ShowHeader = Unset;
  State ShowFooter = Unset;
  State BetweenRows = Unset;     // a frame line between body rows; read by the table
  State BetweenColumns = Unset;  // a vertical stroke between neighbouring columns
};

// Which frame lines exist; read by the table.
struct Lines {
  State ShowTop = Unset;
  State ShowBottom = Unset;
  State ShowHeaderLine = Unset;
  State ShowFooterLine = Unset;
};

struct Settings {
  table::Separators Separators;
  table::Lines Lines;
  State CompactMode = Unset;
};

struct Rendition {
  Border Borders;
  std::shared_ptr<const table::Symbols> Symbols;  // absent: keep the renderer's default
  table::Settings Settings;
  bool Streaming = false;
};

using CellLines = std::vector<std::vector<std::string>>;

// What a table needs from a renderer. Every drawing call writes exactly one text line, "\n"
// included, to the writer given to Start, in one write.
class Renderer {
 public:
  virtual ~Renderer() = default;
  virtual Status Close() = 0;
  virtual Rendition Config() const = 0;
  // The cell text comes from ctx.Row.Current; the lines arguments are for renderers that
  // want the raw section.
  virtual void Footer(const CellLines& footers, const Formatting& ctx) = 0;
  virtual void Header(const CellLines& headers, const Formatting& ctx) = 0;
  virtual void Line(const Formatting& ctx) = 0;
  virtual void Logger(const table::Logger& logger) = 0;
  virtual void Row(const std::vector<std::string>& row, const Formatting& ctx) = 0;
  // The writer must outlive every drawing call that follows.
  virtual Status Start(Writer& w) = 0;
};

}  // namespace fxq::table

#endif  // FXQ_TABLE_RENDERER_H_
