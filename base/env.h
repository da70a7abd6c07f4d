#ifndef FXQ_BASE_ENV_H_
#define FXQ_BASE_ENV_H_

// Environment variables through a lookup that is passed in, so that a test or a fuzzer decides
// the environment a decision sees (the width measure's, the time zone's).

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace fxq {

// Reads one environment variable; nullopt when unset.
using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;

// The process environment.
EnvLookup ProcessEnv();

}  // namespace fxq

#endif  // FXQ_BASE_ENV_H_
