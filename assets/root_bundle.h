#ifndef FXQ_ASSETS_ROOT_BUNDLE_H_
#define FXQ_ASSETS_ROOT_BUNDLE_H_

#include "quotes/root_table.h"

namespace fxq::assets {

// The roots compiled into the program, read from the root bundle when it was built; the only
// roots it ever trusts.
quotes::RootTableView Roots();

}  // namespace fxq::assets

#endif  // FXQ_ASSETS_ROOT_BUNDLE_H_
