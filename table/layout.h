#ifndef FXQ_TABLE_LAYOUT_H_
#define FXQ_TABLE_LAYOUT_H_

// One cell laid out in a column: padding, alignment and the cut to the column's width, all
// counted in display cells.

#include <string>
#include <string_view>

#include "table/types.h"

namespace fxq::table {

// `s` appended to `out` `n` times (none when n < 1).
void appendRepeated(std::string& out, std::string_view s, int n);

// `s` followed (PadRight) or preceded (PadLeft) by `pad` repeated (width - Width(s)) times;
// `s` unchanged when that is less than 1. The count is in cells of `s`, so a wide pad
// overshoots and the caller trims.
std::string PadRight(std::string_view s, std::string_view pad, int width);
std::string PadLeft(std::string_view s, std::string_view pad, int width);

// One cell laid out in exactly `width` cells: padding on both sides, the content cut to the
// room between them, and the spare cells placed by `align` ("right", "center", else left;
// the odd cell of a centred cell goes to the right). Empty when width <= 0.
std::string formatCell(std::string_view content, int width, const Padding& padding,
                       std::string_view align);
// The same, appended to `out`.
void appendCell(std::string& out, std::string_view content, int width, const Padding& padding,
                std::string_view align);

}  // namespace fxq::table

#endif  // FXQ_TABLE_LAYOUT_H_
