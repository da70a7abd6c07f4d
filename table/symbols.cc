#include "table/symbols.h"

#include <iterator>
#include <utility>

namespace fxq::table {
namespace {

// One set described by its strokes and its nine corners; the header junctions repeat the
// middle row of corners, as a header separator is just another inner line.
std::shared_ptr<const Symbols> Make(StyleName name, std::string row, std::string column,
                                    std::string center, std::array<std::string, 9> corners) {
  auto g = std::make_shared<Glyphs>();
  g->name = std::move(name);
  g->row = std::move(row);
  g->column = std::move(column);
  g->center = std::move(center);
  g->headerLeft = corners[3];
  g->headerMid = corners[4];
  g->headerRight = corners[5];
  g->corners = std::move(corners);
  return g;
}

std::shared_ptr<const Symbols> Ascii(StyleName name) {
  return Make(std::move(name), "-", "|", "+", {"+", "+", "+", "+", "+", "+", "+", "+", "+"});
}

std::shared_ptr<const Symbols> Light(StyleName name) {
  return Make(std::move(name), "─", "│", "┼", {"┌", "┬", "┐", "├", "┼", "┤", "└", "┴", "┘"});
}

}  // namespace

std::shared_ptr<const Symbols> NewSymbols(int style) {
  switch (style) {
    case 1:
      return Ascii("ascii");
    case 2:
    case 14:
      return Light("light");
    case 3:
      return Make("heavy", "━", "┃", "╋", {"┏", "┳", "┓", "┣", "╋", "┫", "┗", "┻", "┛"});
    case 4:
      return Make("double", "═", "║", "╬", {"╔", "╦", "╗", "╠", "╬", "╣", "╚", "╩", "╝"});
    case 5:  // double strokes, the horizontal one drawn two cells at a time
      return Make("doublelong", "══", "║", "╬", {"╔", "╦", "╗", "╠", "╬", "╣", "╚", "╩", "╝"});
    case 6:  // light horizontal, heavy vertical
      return Make("lightheavy", "─", "┃", "╂", {"┎", "┰", "┒", "┠", "╂", "┨", "┖", "┸", "┚"});
    case 7:  // heavy horizontal, light vertical
      return Make("heavylight", "━", "│", "┿", {"┍", "┯", "┑", "┝", "┿", "┥", "┕", "┷", "┙"});
    case 8:  // light horizontal, double vertical
      return Make("lightdouble", "─", "║", "╫", {"╓", "╥", "╖", "╟", "╫", "╢", "╙", "╨", "╜"});
    case 9:  // double horizontal, light vertical
      return Make("doublelight", "═", "│", "╪", {"╒", "╤", "╕", "╞", "╪", "╡", "╘", "╧", "╛"});
    case 10:
      return Make("rounded", "─", "│", "┼", {"╭", "┬", "╮", "├", "┼", "┤", "╰", "┴", "╯"});
    case 11:
      return Make("markdown", "-", "|", "|", {"|", "|", "|", "|", "|", "|", "|", "|", "|"});
    case 12:  // heavy corners on light strokes
      return Make("graphical", "─", "│", "┼", {"┏", "┯", "┓", "┠", "┼", "┨", "┗", "┷", "┛"});
    case 13:
      return Light("merger");
    case 15:
      return Make("dotted", "┈", "┊", "┼", {"┌", "┬", "┐", "├", "┼", "┤", "└", "┴", "┘"});
    default:
      break;
  }
  // The remaining named styles share the plain glyphs.
  static constexpr const char* kPlainStyles[] = {
      "arrow",     "starry",      "hearts",    "circuit", "nature", "artistic",
      "8bit",      "chaos",       "dots",      "blocks",  "zen",    "vintage",
      "sketch",    "arrowdouble", "celestial", "cyber",   "runic",  "industrial",
      "ink",       "arcade",      "blossom",   "frosted", "mosaic", "ufo",
      "steampunk", "galaxy",      "jazz",      "puzzle",  "hypno"};
  constexpr int kFirstPlain = 16;
  constexpr int kPlainCount = static_cast<int>(std::size(kPlainStyles));
  if (style >= kFirstPlain && style < kFirstPlain + kPlainCount) {
    return Ascii(kPlainStyles[style - kFirstPlain]);
  }
  return Make("nothing", "", "", "", {});
}

}  // namespace fxq::table
