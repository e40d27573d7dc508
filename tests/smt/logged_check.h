// One check of an SMT-LIB 2 script in a fresh environment whose log goes
// to a string: the answer (1 sat, 0 unsat, -1 unknown) and the log text.
// A check the theories leave undecided fails with a message that starts
// with "unknown"; that failure counts as the answer -1 here.
#pragma once

#include "smt/api/environment.h"
#include "smt/utils/configuration.h"

#include <sstream>
#include <string>

namespace zelk_test {

inline int logged_check(trux::Configuration &c, const std::string &script, std::string &log)
{
    trux::Environment env(&c, false);
    std::ostringstream out;
    env.get_logger().set_stream(&out);
    std::istringstream in(script);
    env.assert_formula(env.from_smt2_script(in));
    int r;
    try {
        r = env.check();
    } catch (const trux::Exception &e) {
        if (std::string(e.what()).rfind("unknown", 0) != 0) {
            throw;
        }
        r = -1;
    }
    log = out.str();
    return r;
}

}  // namespace zelk_test
