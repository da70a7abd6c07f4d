#ifndef FXQ_ASSETS_ROOT_BUNDLE_PEM_H_
#define FXQ_ASSETS_ROOT_BUNDLE_PEM_H_

#include <string_view>

namespace fxq::assets {

// The PEM text the program's roots were read from (test builds only: the program keeps the table).
std::string_view RootBundlePem();

}  // namespace fxq::assets

#endif  // FXQ_ASSETS_ROOT_BUNDLE_PEM_H_
