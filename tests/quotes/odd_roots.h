#ifndef FXQ_TESTS_QUOTES_ODD_ROOTS_H_
#define FXQ_TESTS_QUOTES_ODD_ROOTS_H_

#include <string_view>

#include "quotes/root_table.h"

namespace fxq::test {

// tests/quotes/data/odd_bundle.pem, compiled the way the program's bundle is, and as text.
quotes::RootTableView OddRoots();
std::string_view OddBundlePem();

}  // namespace fxq::test

#endif  // FXQ_TESTS_QUOTES_ODD_ROOTS_H_
