#ifndef FXQ_TABLE_SYMBOLS_H_
#define FXQ_TABLE_SYMBOLS_H_

// Glyph sets for frame drawing: the horizontal and vertical strokes, the crossing inside the
// frame and the corners and T-junctions around it.

#include <array>
#include <memory>
#include <string>

namespace fxq::table {

// An abstract glyph set; every operation returns the glyph's text.
class Symbols {
 public:
  virtual ~Symbols() = default;
  virtual std::string BottomLeft() const = 0;
  virtual std::string BottomMid() const = 0;
  virtual std::string BottomRight() const = 0;
  virtual std::string Center() const = 0;  // crossing inside the frame
  virtual std::string Column() const = 0;  // vertical stroke
  virtual std::string HeaderLeft() const = 0;
  virtual std::string HeaderMid() const = 0;
  virtual std::string HeaderRight() const = 0;
  virtual std::string MidLeft() const = 0;
  virtual std::string MidRight() const = 0;
  virtual std::string Name() const = 0;
  virtual std::string Row() const = 0;  // horizontal stroke
  virtual std::string TopLeft() const = 0;
  virtual std::string TopMid() const = 0;
  virtual std::string TopRight() const = 0;
};

using StyleName = std::string;

// The concrete glyph set. Corners run top-left, top-middle, top-right, middle-left,
// middle-middle, middle-right, bottom-left, bottom-middle, bottom-right; the middle-middle
// one is kept but not returned, the crossing inside the frame being `center`.
struct Glyphs final : Symbols {
  StyleName name;
  std::string row;
  std::string column;
  std::string center;
  std::array<std::string, 9> corners;
  std::string headerLeft;
  std::string headerMid;
  std::string headerRight;

  std::string BottomLeft() const override { return corners[6]; }
  std::string BottomMid() const override { return corners[7]; }
  std::string BottomRight() const override { return corners[8]; }
  std::string Center() const override { return center; }
  std::string Column() const override { return column; }
  std::string HeaderLeft() const override { return headerLeft; }
  std::string HeaderMid() const override { return headerMid; }
  std::string HeaderRight() const override { return headerRight; }
  std::string MidLeft() const override { return corners[3]; }
  std::string MidRight() const override { return corners[5]; }
  std::string Name() const override { return name; }
  std::string Row() const override { return row; }
  std::string TopLeft() const override { return corners[0]; }
  std::string TopMid() const override { return corners[1]; }
  std::string TopRight() const override { return corners[2]; }
};

// Style numbers 1 to 44 name the glyph sets ("ascii", "light", "heavy", ...); 14 is a second
// number for "light". Any other number gives the set "nothing", whose glyphs are all empty.
inline constexpr int StyleASCII = 1;
inline constexpr int StyleLight = 2;
std::shared_ptr<const Symbols> NewSymbols(int style);

}  // namespace fxq::table

#endif  // FXQ_TABLE_SYMBOLS_H_
