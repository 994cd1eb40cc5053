// The version of `tarnwick_next`, the same program under a later version: the
// package that the update test in the real window installs and restarts into.
#include "update/app_updater.h"

namespace tarnwick::update {

std::string app_version() { return "1.0.3"; }

}  // namespace tarnwick::update
