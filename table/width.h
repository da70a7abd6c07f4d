#ifndef FXQ_TABLE_WIDTH_H_
#define FXQ_TABLE_WIDTH_H_

// Display width of text in terminal cells, the way terminals count it (CJK included).

#include <initializer_list>
#include <string>
#include <string_view>

namespace fxq::table {

// Width of `s` in terminal cells: escape sequences removed, invalid bytes as U+FFFD,
// East Asian mode and tab width as decided for this run. Cached; safe from several threads.
int Width(std::string_view s);

// Cuts `s` to at most `n` cells, keeping escape sequences intact. With markers, room is left
// for them and they are appended to the cut text.
std::string Truncate(std::string_view s, int n, std::initializer_list<std::string_view> markers = {});

}  // namespace fxq::table

#endif  // FXQ_TABLE_WIDTH_H_
