// The peer solvers that some tests run as oracles (z3, cvc5, picosat,
// cadical). Without one, a test skips what it would check with it, unless
// the suite requires the oracles (ZELK_REQUIRE_ORACLES=1, which
// scripts/test.sh sets after installing them): then a missing oracle fails
// the test, so that a check that was meant to run cannot pass unseen.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace zelk_test {

inline bool oracles_required() {
  const char* v = std::getenv("ZELK_REQUIRE_ORACLES");
  return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

// Whether PROGRAM (a name on the PATH or a path) can be run; when it cannot
// and the suite requires the oracles, the current test fails, with a
// message that names the program.
inline bool have_oracle(const std::string& program) {
  static std::map<std::string, bool> found;
  auto it = found.find(program);
  if (it == found.end()) {
    const std::string cmd = "command -v '" + program + "' >/dev/null 2>&1";
    it = found.emplace(program, std::system(cmd.c_str()) == 0).first;
  }
  if (!it->second && oracles_required()) {
    ADD_FAILURE() << program << " is not installed, and the suite requires its oracles"
                  << " (ZELK_REQUIRE_ORACLES is set; scripts/deps.sh installs them)";
  }
  return it->second;
}

}  // namespace zelk_test
