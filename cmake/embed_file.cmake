# Script mode: writes OUTPUT, a C++ source holding the bytes of INPUT.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_len)
math(EXPR size "${hex_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}" "// Generated from ${INPUT} at build time. Do not edit.
#include <string_view>

namespace {
const unsigned char kData[${size} + 1] = {
${bytes}0x00};
}  // namespace

namespace ${NS} {
std::string_view ${FUNC}() {
  return {reinterpret_cast<const char*>(kData), ${size}};
}
}  // namespace ${NS}
")
