#ifndef FXQ_TABLE_EAST_ASIAN_H_
#define FXQ_TABLE_EAST_ASIAN_H_

// Whether ambiguous-width characters take two cells (East Asian mode), decided from the
// terminal and the locale the environment names. Only a program calls these, at start-up: the
// measure itself uses what the program installed (width.h).

#include "base/env.h"

namespace fxq::table {

// The East Asian mode: an override variable, else off in a modern terminal, else the locale.
// Reads the process environment on the first call, under a once-guard; every later call gives
// the same answer whatever the environment has become.
bool EastAsianDetect();

// Whether the terminal counts as modern; reads `env` at every call.
bool isModernEnvironment(const EnvLookup& env);

}  // namespace fxq::table

#endif  // FXQ_TABLE_EAST_ASIAN_H_
