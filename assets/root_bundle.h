#ifndef FXQ_ASSETS_ROOT_BUNDLE_H_
#define FXQ_ASSETS_ROOT_BUNDLE_H_

#include <string_view>

namespace fxq::assets {

// The PEM root bundle compiled into the program; the only roots it ever trusts.
std::string_view RootBundle();

}  // namespace fxq::assets

#endif  // FXQ_ASSETS_ROOT_BUNDLE_H_
