#ifndef FXQ_TABLE_CONFIG_H_
#define FXQ_TABLE_CONFIG_H_

// Table configuration: per-section cell settings (header, body rows, footer), table-wide
// behaviour switches, the defaults and the merge that lays a partial configuration over them.
// Some records are kept for configurations written for a fuller table (callbacks, cell merging,
// streaming, output counters, headers from record fields, compact merging): they are merged as
// the others are, so such a configuration is accepted, but the table acts on none of them;
// each says so below.
//
//   Config c;
//   c.Row.Alignment.Global = AlignLeft;       // the only field set
//   Config eff = mergeConfig(defaultConfig(), c);
//   // eff.Row.Alignment.Global == "left"; eff.Behavior.TrimSpace == Unset (taken as given)

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "table/types.h"

namespace fxq::table {

struct CellFormatting {
  int AutoWrap = 0;  // 0 none, 1 wrap at words, 2 truncate with a marker, 3 break long words
  State AutoFormat = Unset;  // header auto-formatting when On
  // Bit flags: 1 vertical, 2 horizontal, 4 hierarchical. Merged together with
  // CellMerging::Mode; no cells are merged, nothing else reads it.
  int MergeMode = 0;
  // The first layout's section alignment, still honoured before Alignment.Global, so that a
  // configuration written for that layout keeps drawing the same.
  table::Align Alignment;
};

struct CellPadding {
  Padding Global;
  std::vector<Padding> PerColumn;
};

// Merged (set entries of the given configuration win); never called.
struct CellCallbacks {
  std::function<void()> Global;
  std::vector<std::function<void()>> PerColumn;
};

struct CellFilter {
  std::function<std::vector<std::string>(std::vector<std::string>)> Global;
  std::vector<std::function<std::string(std::string)>> PerColumn;
};

struct CellAlignment {
  Align Global;
  std::vector<Align> PerColumn;
};

struct CellWidth {
  int Global = 0;
  std::map<int, int> PerColumn;
  // Fixed widths are in force.
  bool Constrained() const { return Global > 0 || !PerColumn.empty(); }
};

// Mode and ByColumnIndex are merged, ByRowIndex keeps the defaults'; no cells are merged,
// nothing else reads them.
struct CellMerging {
  int Mode = 0;
  std::map<int, bool> ByColumnIndex;
  std::map<int, bool> ByRowIndex;
};

struct CellConfig {
  CellFormatting Formatting;
  CellPadding Padding;
  CellCallbacks Callbacks;  // merged, never called
  CellFilter Filter;
  CellAlignment Alignment;
  CellWidth ColMaxWidths;
  CellMerging Merging;  // merged, never read
  // The first layout's per-column alignment, honoured before Alignment.PerColumn for the same
  // reason as CellFormatting::Alignment.
  std::vector<Align> ColumnAligns;
};

// Streaming mode is not offered: Enable is merged (on when either side has it) and makes
// Table::Render refuse; StrictColumns is taken as given and Widths keeps the defaults'; neither
// is read.
struct StreamConfig {
  bool Enable = false;
  bool StrictColumns = false;
  CellWidth Widths;
};

struct Control {
  State Hide = Unset;
};

// Taken as given by the merge; never read.
struct Compact {
  State Merge = Unset;
};

// Headers from a record's field names: AutoHeader is taken as given, Tags when the given
// configuration has any; never read.
struct Struct {
  State AutoHeader = Unset;
  std::vector<std::string> Tags;
};

struct Behavior {
  State AutoHide = Unset;
  State TrimSpace = Unset;
  State TrimLine = Unset;
  State TrimTab = Unset;
  Control Header;
  Control Footer;
  table::Compact Compact;  // merged, never read
  Struct Structs;          // merged, never read
};

// An output counter as a fuller table would feed it a copy of its output. This table writes
// nothing to one.
class Counter {
 public:
  virtual ~Counter() = default;
  virtual void Write(std::string_view bytes) = 0;
  virtual int Total() const = 0;
};

struct Config {
  int MaxWidth = 0;
  CellConfig Header;
  CellConfig Row;
  CellConfig Footer;
  bool Debug = false;
  StreamConfig Stream;  // merged; only Enable is read, to refuse a render
  table::Behavior Behavior;
  CellWidth Widths;
  std::shared_ptr<table::Counter> Counter;  // never merged (the defaults have none), never written
};

// A fresh default configuration.
Config defaultConfig();

// `given` laid over `defaults`. Not every field follows "given when set": the behaviour
// switches (except TrimLine, always the default) and AutoFormat are always taken as given.
Config mergeConfig(const Config& defaults, const Config& given);
CellConfig mergeCellConfig(const CellConfig& defaults, const CellConfig& given);

// Trims leading and trailing white space and/or tabs as the TrimSpace and TrimTab switches say.
std::string Trimmer(const Behavior& behavior, std::string_view s);
// The same, as the part of `s` it keeps.
std::string_view TrimmedView(const Behavior& behavior, std::string_view s);

}  // namespace fxq::table

#endif  // FXQ_TABLE_CONFIG_H_
