// Long run of the differential test: random models through the BDD engine
// (with default and drawn options), BMC and the explicit-state oracle.
// Prints every disagreement with its model, and the figures of the run:
// models, properties, verdicts compared, counterexamples replayed, and the
// documented deviations of BMC (compassion, deadlock states).
//
// Usage: xcheck_bench [models [first_seed [verbose [plain]]]]
//        (defaults 2000, 1, 0, 0); with verbose 1 the documented deviations
//        are printed too; with plain 1 the models have no INVAR or TRANS
//        constraints (hence no deadlock states) and no compassion;
//        xcheck_bench -s seed [ltl invar bound] prints one model with the
//        oracle's verdicts and everything the engines print for each
//        property (the BMC algorithms numbered as in BmcOptions);
//        xcheck_bench -t seed prints the model text of a seed;
//        xcheck_bench -i models first_seed [max_bound] runs the invariant
//        campaign (every BMC invariant algorithm against the oracle, at a
//        bound that reaches every state, at most max_bound, default 48).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "xrun.h"

namespace {

int show(unsigned seed, int argc, char** argv) {
  using namespace xcheck;
  std::mt19937 rng(seed);
  const Model m = generate(rng, GenOptions{});
  const Oracle oracle(m);
  printf("%s\n-- reachable states %d, deadlocks %d\n", m.text().c_str(), oracle.reachable_states(), oracle.has_deadlock());
  const Run bdd = run_bdd(m, BddOptions{});
  BmcOptions c;
  if (argc > 3) c.ltl = atoi(argv[3]);
  if (argc > 4) c.invar = atoi(argv[4]);
  if (argc > 5) c.bound = atoi(argv[5]);
  printf("-- %s\n", c.describe().c_str());
  const Run bmc = run_bmc(m, c);
  printf("-- BDD build:\n%s\n-- BMC build:\n%s\n", bdd.output.c_str(), bmc.output.c_str());
  for (size_t k = 0; k < m.props.size(); ++k) {
    const Property& p = m.props[k];
    printf("==== #%zu %s %s: oracle %d\n", k, kind_name(p.kind),
           p.kind == Kind::Invar ? m.expr_text(p.f->atom).c_str() : m.formula_text(p.f, p.kind).c_str(), oracle.verdict(k));
    const Path w = oracle.ltl_witness(k);
    if (!w.values.empty()) {
      printf("-- oracle lasso (loop at %d):", w.loop + 1);
      for (const auto& st : w.values) {
        printf(" [");
        for (size_t v = 0; v < m.vars.size(); ++v) printf("%s%s=%s", v ? " " : "", m.vars[v].name.c_str(), m.value_text((int)v, st[v]).c_str());
        printf("]");
      }
      printf("\n");
    }
    if (bdd.built) printf("-- BDD:\n%s", bdd.props[k].output.c_str());
    if (bmc.built) printf("-- BMC:\n%s", bmc.props[k].output.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "-s") return show((unsigned)atol(argv[2]), argc, argv);
  if (argc > 2 && std::string(argv[1]) == "-t") {
    std::mt19937 rng((unsigned)atol(argv[2]));
    printf("%s", xcheck::generate(rng, xcheck::GenOptions{}).text().c_str());
    return 0;
  }
  if (argc > 3 && std::string(argv[1]) == "-i") {
    const long models = atol(argv[2]);
    const unsigned first = (unsigned)atol(argv[3]);
    const int max_bound = argc > 4 ? atoi(argv[4]) : 48;
    xcheck::Tally total;
    const auto start = std::chrono::steady_clock::now();
    for (long k = 0; k < models; ++k) {
      for (const xcheck::Finding& f : xcheck::check_invariant_seed(first + (unsigned)k, max_bound, total)) {
        printf("=== %s\n%s\n", f.kind == xcheck::Finding::Disagreement ? "DISAGREEMENT" : "documented", f.text.c_str());
      }
      if ((k + 1) % 100 == 0) {
        fflush(stdout);
        fprintf(stderr, "%ld models: %s\n", k + 1, total.summary().c_str());
      }
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("xcheck invariants: seeds %u..%u: %s; %.1f s\n", first, first + (unsigned)models - 1,
           total.summary().c_str(), secs);
    return total.disagreements == 0 ? 0 : 1;
  }
  const long models = argc > 1 ? atol(argv[1]) : 2000;
  const unsigned first = argc > 2 ? (unsigned)atol(argv[2]) : 1;
  const bool verbose = argc > 3 && atoi(argv[3]) != 0;
  xcheck::Tally total;
  xcheck::GenOptions g;
  if (argc > 4 && atoi(argv[4]) != 0) {
    g.constraints = false;
    g.compassion = false;
  }
  const auto start = std::chrono::steady_clock::now();
  for (long k = 0; k < models; ++k) {
    const unsigned seed = first + (unsigned)k;
    for (const xcheck::Finding& f : xcheck::check_seed(seed, g, total)) {
      if (f.kind == xcheck::Finding::Disagreement || verbose) {
        printf("=== %s\n%s\n", f.kind == xcheck::Finding::Disagreement ? "DISAGREEMENT" : "documented", f.text.c_str());
      }
    }
    if ((k + 1) % 500 == 0) {
      fprintf(stderr, "%ld models: %s\n", k + 1, total.summary().c_str());
    }
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printf("xcheck: seeds %u..%u: %s; %.1f s\n", first, first + (unsigned)models - 1, total.summary().c_str(), secs);
  return total.disagreements == 0 ? 0 : 1;
}
