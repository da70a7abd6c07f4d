#ifndef FXQ_TABLE_TYPES_H_
#define FXQ_TABLE_TYPES_H_

// Value types shared by the configuration, the width measure, the drawing and the table.

#include <map>
#include <optional>
#include <string>

namespace fxq::table {

// Tri-state switch: 1 on, -1 off, 0 not set. A switch acts only when it equals On.
using State = int;
inline constexpr State On = 1;
inline constexpr State Off = -1;
inline constexpr State Unset = 0;
// Whether the switch acts.
inline constexpr bool on(State s) { return s == On; }
// "on", "off" or "undefined".
const char* StateString(State s);

// Horizontal alignment: "left", "right", "center"; "none" and "" mean not given.
using Align = std::string;
inline const Align AlignLeft = "left";
inline const Align AlignRight = "right";
inline const Align AlignCenter = "center";
inline const Align AlignNone = "none";

// Section a line belongs to: "header", "row", "footer".
using Position = std::string;
inline const Position PositionHeader = "header";
inline const Position PositionRow = "row";
inline const Position PositionFooter = "footer";

// Where a line stands: "first", "middle", "end".
using Location = std::string;
inline const Location LocationFirst = "first";
inline const Location LocationMiddle = "middle";
inline const Location LocationEnd = "end";

// 0 header level, 1 body level, 2 footer level.
using Level = int;
inline constexpr Level LevelHeader = 0;
inline constexpr Level LevelBody = 1;
inline constexpr Level LevelFooter = 2;

struct Padding {
  std::string Left;
  std::string Right;
  std::string Top;
  std::string Bottom;
  bool Overwrite = false;
  // A padding is set when any text is non-empty or Overwrite is true.
  bool Paddable() const {
    return !Left.empty() || !Right.empty() || !Top.empty() || !Bottom.empty() || Overwrite;
  }
};

struct MergeStateOption {
  bool Present = false;
  int Span = 0;
  bool Start = false;
  bool End = false;
};

struct MergeState {
  MergeStateOption Vertical;
  MergeStateOption Horizontal;
  MergeStateOption Hierarchical;
};

struct CellContext {
  std::string Data;
  table::Align Align;
  table::Padding Padding;
  int Width = 0;
  MergeState Merge;
};

using CellMap = std::map<int, CellContext>;

struct RowContext {
  table::Position Position;
  table::Location Location;
  CellMap Current;
  std::optional<CellMap> Previous;  // absent when there is no such line
  std::optional<CellMap> Next;
  std::map<int, int> Widths;
  std::map<int, int> ColMaxWidths;
};

struct Formatting {
  RowContext Row;
  table::Level Level = LevelHeader;
  bool HasFooter = false;
  bool IsSubRow = false;
  std::map<int, int> NormalizedWidths;
};

}  // namespace fxq::table

#endif  // FXQ_TABLE_TYPES_H_
