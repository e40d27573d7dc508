// Compiling and running a C call trace against the solver library.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>
#include <sstream>
#include <string>

namespace trux {
namespace testing {

#ifdef ZELK_TRACE_CXX
// The program's output, or "" when it does not build or does not end with
// status 0 (the compiler's and the program's messages go to *log). The
// program (over 100 MB with the library's debugging information) is removed
// after its run.
inline std::string build_and_run_trace(const std::string &source, std::string *log)
{
    std::string exe = source + ".bin";
    std::string cmd = std::string(ZELK_TRACE_CXX) + " -x c++ -I" + ZELK_TRACE_INCLUDES + " " + source +
                      " -x none " + ZELK_TRACE_LIBS + " " + ZELK_TRACE_SYS + " -o " + exe + " 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    char buf[512];
    while (p && fgets(buf, sizeof buf, p)) *log += buf;
    if (!p || pclose(p) != 0) {
        std::remove(exe.c_str());
        return "";
    }
    std::string run = exe + " 2>&1";
    p = popen(run.c_str(), "r");
    std::string out;
    while (p && fgets(buf, sizeof buf, p)) out += buf;
    bool ran = p && pclose(p) == 0;
    std::remove(exe.c_str());
    if (!ran) {
        *log += "run failed:\n" + out;
        return "";
    }
    return out;
}
#endif

#ifdef ZELK_TRACE_CXX
// A path in the test's temporary folder for one trace of this process (runs
// of the suite side by side must not share files).
inline std::string trace_path(const std::string &stem, unsigned seed)
{
    return ::testing::TempDir() + stem + std::to_string(getpid()) + "_" + std::to_string(seed) + ".c";
}
#endif

// The check answers among the lines of a program's output.
inline std::string answers_of(const std::string &output)
{
    std::istringstream lines(output);
    std::string line, answers;
    while (std::getline(lines, line))
        if (line == "sat" || line == "unsat" || line == "unknown") answers += line + "\n";
    return answers;
}

} // namespace testing
} // namespace trux
