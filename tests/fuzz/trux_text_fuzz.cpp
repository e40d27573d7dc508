// libFuzzer harness of the reader of formulas in the SMT solver's infix text
// format: the input is read in an environment that declares a few names of
// each kind. Every input must end in a term, the null term or a reported
// error: a crash, hang or leak is a fault. A parse that succeeds is read
// again and must give the same term (the reader keeps no state that changes
// the result, apart from the line counter).
// Built by tests/fuzz/build_trux_text_fuzz.sh (clang, not part of the default build).
#include "kavri/core/parvend/enc/truxparser.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Errors are reported on the standard output.
    if (!std::freopen("/dev/null", "w", stdout)) return 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    trux_config cfg = trux_create_config();
    trux_env env = trux_create_env(cfg);
    trux_type I = trux_get_integer_type(env), B = trux_get_bool_type(env), R = trux_get_rational_type(env);
    for (const char *n : {"x", "y", "z"}) trux_declare_function(env, n, I);
    for (const char *n : {"p", "q", "True"}) trux_declare_function(env, n, B);
    trux_declare_function(env, "r", R);
    trux_declare_function(env, "\"a b\"", I);
    trux_type two[] = {I, I};
    trux_declare_function(env, "f", trux_get_function_type(env, two, 2, I));
    trux_declare_function(env, "g", trux_get_function_type(env, two, 1, B));
    trux_term first = trux_from_trux_string(env, text.c_str());
    trux_term again = trux_from_trux_string(env, text.c_str());
    if (first.object != again.object) std::abort();
    trux_destroy_env(env);
    trux_destroy_config(cfg);
    return 0;
}
