// Test-only portfolio executable speaking the IC3 portfolio protocol over
// the SMT IC3 library: reads a VMT model on its standard input ("--smt -c
// single|live"), reports bounds ("u BOUND ic3") and the winner (". ic3")
// on its standard error, the result code and the counterexample (one
// SMT-LIB 2 term per line, ";" ending each step, two ending the
// counterexample) on its standard output. The environment variable
// PORTFOLIO_SCENARIO injects protocol cases: "exit1" (no result, exit
// status 1), "crash" (no result, exit status 3), "error" (an
// internal-error line), "junk" (an unknown line), "nocex" (a violation
// without counterexample), "cexfail" (the could-not-compute line first,
// then the normal exchange), "badterm" (a counterexample line that is no
// term), "cut" (the output ends inside the counterexample), "tail" (a
// last progress line without its newline, then exit status 1), "longname"
// (the winner is named by 100 letters).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ic3smt/truxic3.h"
#include "smt/api/parvend.h"

namespace {

int on_bound(int bound, void*)
{
  fprintf(stderr, "u %d ic3\n", bound);
  fprintf(stderr, "u %d ic3\n", bound > 0 ? bound - 1 : 0);  // a stale report, not printed twice
  fflush(stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv)
{
  bool live = false;
  for (int k = 1; k < argc; ++k)
    if (strcmp(argv[k], "live") == 0) live = true;
  const char* sc = getenv("PORTFOLIO_SCENARIO");
  const std::string scenario = sc != nullptr ? sc : "";
  trux_config cfg = trux_create_config();
  trux_env env = trux_create_env(cfg);
  trux_ic3 ic3 = trux_create_ic3(env);
  int status = 0;
  if (trux_ic3_from_vmtlib_file(ic3, stdin) != 0) {
    fprintf(stderr, "e ic3 bad VMT input: %s\n", trux_ic3_last_error_message(ic3));
    status = 2;
  } else if (scenario == "exit1") {
    status = 1;
  } else if (scenario == "tail") {
    fprintf(stderr, "u 4 ic3");
    status = 1;
  } else if (scenario == "crash") {
    status = 3;
  } else if (scenario == "junk") {
    fprintf(stderr, "? something\n");
  } else if (scenario == "error") {
    fprintf(stderr, "e ic3 out of memory\n");
  } else {
    if (scenario == "cexfail") fprintf(stderr, "e ic3 error computing counterexample trace\n");
    if (live) trux_ic3_setopt(ic3, "live.klive_use_bmc", "true");
    trux_ic3_set_search_bound_callback(ic3, on_bound, nullptr);
    int res = -1;
    if (trux_ic3_init(ic3, 1) == 0) res = trux_ic3_prove(ic3, 0);
    if (scenario == "longname") fprintf(stderr, ". %s\n", std::string(100, 'w').c_str());
    else fprintf(stderr, ". ic3\n");
    fflush(stderr);
    printf("%d\n", res);
    if (res == 1 && scenario != "nocex") {
      trux_term* w = trux_ic3_witness(ic3);
      if (w != nullptr) {
        for (size_t k = 0;; ++k) {
          if (TRUX_ERROR_TERM(w[k])) {
            printf(";\n");
            if (TRUX_ERROR_TERM(w[k + 1])) {
              if (scenario != "cut") printf(";\n");
              break;
            }
            continue;
          }
          char* text = trux_to_smtlib2_term(env, w[k]);
          printf("%s\n", scenario == "badterm" ? "(= unknown_symbol" : text);
          trux_free(text);
        }
        trux_free(w);
      }
    }
    fflush(stdout);
  }
  trux_destroy_ic3(ic3);
  trux_destroy_env(env);
  trux_destroy_config(cfg);
  return status;
}
