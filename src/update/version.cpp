// The application's version, alone in its file: a build of the program with
// another version links its own definition in place of this one.
#include "update/app_updater.h"

#ifndef TARNWICK_VERSION
#define TARNWICK_VERSION "1.0.2"
#endif

namespace tarnwick::update {

std::string app_version() { return TARNWICK_VERSION; }

}  // namespace tarnwick::update
