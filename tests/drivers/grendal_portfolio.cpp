// Test-only portfolio executable speaking the IC3 portfolio protocol over
// the AIG engine library: reads an ASCII AIGER model on its standard input
// ("--sat -c single|live"), reports bounds ("u BOUND ic3") and the winner
// (". ic3") on its standard error, the result code and the counterexample
// on its standard output. The environment variable PORTFOLIO_SCENARIO
// injects protocol cases: "exit1" (no result, exit status 1), "crash" (no
// result, exit status 3), "error" (an internal-error line), "junk" (an
// unknown line), "nocex" (a violation without counterexample), "cexfail"
// (the could-not-compute line first, then the normal exchange), "code"
// (the winner, then the result code -1: no verdict).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "aigic3/aiger/aiger.h"
#include "aigic3/grendal.h"

namespace {

int on_bound(int bound, void*)
{
  fprintf(stderr, "u %d ic3\n", bound);
  fprintf(stderr, "u %d ic3\n", bound > 0 ? bound - 1 : 0);  // a stale report, not printed twice
  fflush(stderr);
  return 0;
}

int run(int argc, char** argv)
{
  bool live = false;
  for (int k = 1; k < argc; ++k)
    if (strcmp(argv[k], "live") == 0) live = true;
  const char* sc = getenv("PORTFOLIO_SCENARIO");
  const std::string scenario = sc != nullptr ? sc : "";
  // Freed on every way out: a leak report at exit would change the exit
  // status that the protocol cases inject.
  struct Circuit {
    aiger* aig = aiger_init();
    ~Circuit() { aiger_reset(aig); }
  } circuit;
  aiger* aig = circuit.aig;
  const char* err = aiger_read_from_file(aig, stdin);
  if (err != nullptr) {
    fprintf(stderr, "e bad AIGER input: %s\n", err);
    return 2;
  }
  if (scenario == "exit1") return 1;
  if (scenario == "crash") return 3;
  if (scenario == "junk") {
    fprintf(stderr, "? something\n");
    return 0;
  }
  if (scenario == "error") {
    fprintf(stderr, "e ic3 out of memory\n");
    return 0;
  }
  if (scenario == "code") {
    fprintf(stderr, ". ic3\n");
    printf("-1\n");
    return 0;
  }
  if (scenario == "cexfail") fprintf(stderr, "e ic3 error computing counterexample trace\n");
  grendal_t h = grendal_new();
  if (grendal_init(h, aig) != 0) {
    grendal_delete(h);
    return 2;
  }
  grendal_setopt(h, "-a", "ic3");
  if (live) grendal_setopt(h, "-L", "1");
  grendal_set_search_bound_callback(h, on_bound, nullptr);
  const int res = grendal_prove(h, 0);
  fprintf(stderr, ". ic3\n");
  fflush(stderr);
  printf("%d\n", res);
  if (res == 1 && scenario != "nocex") {
    int* w = grendal_witness(h);
    if (w != nullptr) {
      int k = 0;
      if (live) printf("%d\n", w[k++]);
      while (true) {
        printf("%d ", w[k]);
        if (w[k] == 0 && w[k + 1] == 0) break;
        if (w[k] == 0) printf("\n");
        ++k;
      }
      printf("0\n");
      grendal_free(w);
    }
  }
  fflush(stdout);
  grendal_delete(h);
  return 0;
}

}  // namespace

// Exhausted memory (the AIGER reader reports it by an exception) is an
// engine error of the protocol.
int main(int argc, char** argv)
{
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    fprintf(stderr, "e ic3 out of memory\n");
    return 1;
  }
}
