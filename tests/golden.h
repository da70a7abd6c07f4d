#ifndef FXQ_TESTS_GOLDEN_H_
#define FXQ_TESTS_GOLDEN_H_

// The expected outputs kept in tests/e2e/golden, which the suite's CMakeLists names as
// FXQ_GOLDEN_DIR.

#include <fstream>
#include <iterator>
#include <string>

namespace fxq::test {

inline std::string ReadGolden(const char* name) {
  std::ifstream in(std::string(FXQ_GOLDEN_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace fxq::test

#endif  // FXQ_TESTS_GOLDEN_H_
