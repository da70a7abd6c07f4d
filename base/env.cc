/*
 * Serves each lookup from the live environment through getenv.
 */
#include "base/env.h"

#include <cstdlib>

namespace fxq {

EnvLookup ProcessEnv() {
  return [](std::string_view name) -> std::optional<std::string> {
    // A string_view may lack the NUL getenv needs.
    const char* v = std::getenv(std::string(name).c_str());
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  };
}

}  // namespace fxq
