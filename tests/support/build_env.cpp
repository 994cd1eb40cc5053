// Before any test runs: the build's paths as environment variables, unless the
// environment already names them. Tests and the programs they start read them
// there: TARNWICK_PEERS_DIR, TARNWICK_BUILD_DIR, TARNWICK_SOURCE_DIR,
// TARNWICK_INVOKE and TARNWICK_BINARY.
#include <cstdlib>
#include <string>

#include "support/build_paths.h"

namespace {

void set_default(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 0); }

const bool k_installed = [] {
  set_default("TARNWICK_PEERS_DIR", TARNWICK_BUILD_PEERS_DIR);
  set_default("TARNWICK_BUILD_DIR", TARNWICK_BUILD_DIR);
  set_default("TARNWICK_SOURCE_DIR", TARNWICK_BUILD_SOURCE_DIR);
  set_default("TARNWICK_INVOKE", std::string(TARNWICK_BUILD_DIR) + "/tarnwick-invoke");
  set_default("TARNWICK_BINARY", std::string(TARNWICK_BUILD_DIR) + "/tarnwick");
  return true;
}();

}  // namespace
