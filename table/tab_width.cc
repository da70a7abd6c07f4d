#include "table/tab_width.h"

#include <algorithm>
#include <utility>

namespace fxq::table {

void Tabinal::SetSource(std::function<int()> source) { source_ = std::move(source); }

int Tabinal::TabWidth() {
  // call_once publishes `width` to every caller that returns from it: no lock is needed after.
  std::call_once(once_, [this] { width = source_ ? std::clamp(source_(), 0, kMaxTabWidth) : 0; });
  return width > 0 ? width : kDefaultTabWidth;
}

Tabinal& TabInstance() {
  static Tabinal instance;
  return instance;
}

int TabWidth() { return TabInstance().TabWidth(); }

}  // namespace fxq::table
