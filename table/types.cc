/*
 * Puts a tri-state switch into words; values other than 1 and -1 give "undefined".
 */
#include "table/types.h"

namespace fxq::table {

const char* StateString(State s) {
  if (s == On) return "on";
  if (s == Off) return "off";
  return "undefined";
}

}  // namespace fxq::table
