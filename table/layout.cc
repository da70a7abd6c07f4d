#include "table/layout.h"

#include <algorithm>

#include "base/ascii.h"
#include "table/width.h"

namespace fxq::table {
namespace {

// Whether the width of `s` stays the same inside a longer text. A lone control byte counts
// one cell on its own but none within a text, and an escape sequence could be completed or
// broken by its neighbours; anything else measures the same in place.
bool measuresInPlace(std::string_view s) {
  if (s.size() == 1) return static_cast<unsigned char>(s[0]) >= 0x20 && s[0] != 0x7f;
  return s.find('\x1b') == std::string_view::npos;
}

}  // namespace

void appendRepeated(std::string& out, std::string_view s, int n) {
  if (s.size() == 1) {
    if (n > 0) out.append(static_cast<size_t>(n), s[0]);
    return;
  }
  for (int i = 0; i < n; ++i) out += s;
}

std::string PadRight(std::string_view s, std::string_view pad, int width) {
  std::string out(s);
  appendRepeated(out, pad, width - Width(s));
  return out;
}

std::string PadLeft(std::string_view s, std::string_view pad, int width) {
  std::string out;
  appendRepeated(out, pad, width - Width(s));
  out += s;
  return out;
}

std::string formatCell(std::string_view content, int width, const Padding& padding,
                       std::string_view align) {
  std::string out;
  appendCell(out, content, width, padding, align);
  return out;
}

void appendCell(std::string& out, std::string_view content, int width, const Padding& padding,
                std::string_view align) {
  if (width <= 0) return;
  const std::string_view pad_left = padding.Left;
  const std::string_view pad_right = padding.Right;
  // Plain printable ASCII, the usual padding, measures its length; a space fills for an empty
  // padding, so the fills are plain whenever the paddings are.
  const bool plain_pads = ascii::AllPrintable(pad_left) && ascii::AllPrintable(pad_right);
  const int pl = plain_pads ? static_cast<int>(pad_left.size()) : Width(pad_left);
  const int pr = plain_pads ? static_cast<int>(pad_right.size()) : Width(pad_right);
  int tw = Width(content);
  std::string cut;
  const int room = std::max(width - pl - pr, 0);
  if (tw > room) {
    cut = Truncate(content, room);
    content = cut;
    tw = Width(content);
  }
  const int spare = std::max(width - tw, 0);
  // An empty padding still takes up its cells, with spaces.
  const std::string_view fill_left = pad_left.empty() ? " " : pad_left;
  const std::string_view fill_right = pad_right.empty() ? " " : pad_right;
  const int fill_left_width = pad_left.empty() ? 1 : pl;
  const int fill_right_width = pad_right.empty() ? 1 : pr;

  const size_t start = out.size();
  int drawn = 0;  // the width of what is appended, counted as it goes
  if (align == AlignRight) {
    if (spare - pr > 0) {
      appendRepeated(out, fill_left, spare - pr);
      drawn += (spare - pr) * fill_left_width;
    }
    out += content;
    out += pad_right;
    drawn += tw + pr;
  } else if (align == AlignCenter) {
    const int between = spare - pl - pr;
    const int half = between / 2;
    if (half > 0) {
      appendRepeated(out, fill_left, half);
      drawn += half * fill_left_width;
    }
    out += pad_left;
    out += content;
    out += pad_right;
    drawn += pl + tw + pr;
    if (between - half > 0) {
      appendRepeated(out, fill_right, between - half);
      drawn += (between - half) * fill_right_width;
    }
  } else {
    out += pad_left;
    out += content;
    drawn += pl + tw;
    if (spare - pl > 0) {
      appendRepeated(out, fill_right, spare - pl);
      drawn += (spare - pl) * fill_right_width;
    }
  }
  // Summing the parts saves measuring every cell twice; it is exact unless a part changes
  // width next to its neighbours, and then the whole cell is measured.
  if (!(plain_pads && measuresInPlace(content))) {
    drawn = Width(std::string_view(out).substr(start));
  }
  if (drawn > width) {
    std::string trimmed = Truncate(std::string_view(out).substr(start), width);
    out.resize(start);
    out += trimmed;
    drawn = Width(trimmed);
  }
  if (drawn < width) out.append(static_cast<size_t>(width - drawn), ' ');
}

}  // namespace fxq::table
