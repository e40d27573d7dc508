// Differential testing of the model checkers, part two: the engines under
// test, run in this process on a model's text the way the batch driver
// runs them (one environment per run), with every verdict, COMPUTE number
// and counterexample collected as explicit paths for the oracle of
// xmodel.h; and the comparison of both.
#pragma once

#include <string>
#include <vector>

#include "xmodel.h"

namespace xcheck {

struct BddOptions {
  bool coi = false;
  bool reach = true;
  int partition = -1;  // -1 default, 0 monolithic, 1 threshold, 2 IWLS95
  bool dynamic = false;
  bool ag_only = false;
  bool el_fwd = false;
  bool single_justice = false;
  std::string describe() const;
};

struct BmcOptions {
  int bound = 10;
  int ltl = 0;    // 0 one problem per bound, 1 incremental, 2 SBMC, 3 incremental SBMC with completeness
  // 0 Een-Sorensson, 1 zig-zag, 2 one-step induction, 3 dual (forward), 4 falsification, 5 Een-Sorensson
  // with the extra step, 6 dual (backward; models without inputs)
  int invar = 0;
  int invar_step = 2;  // bounds per query of the falsification algorithm
  std::string describe() const;
};

struct Outcome {
  int status = 1;  // 1 unchecked, 2 true, 3 false, 4 number
  int number = 0;
  bool error = false;
  bool trace = false;    // a trace over every variable of the model
  bool partial = false;  // a trace over some of them (the cone of influence)
  // The counterexample: its states in order, each with the input of the
  // transition that leaves it (the last one's inputs read 0), and the
  // positions marked as loop starts.
  std::vector<std::vector<int>> states;
  std::vector<int> loops;
  std::string output;  // what the check printed
};

struct Run {
  bool built = false;  // the model was read and built
  std::string output;  // everything printed by the run
  std::vector<Outcome> props;
};

Run run_bdd(const Model& m, const BddOptions& o);
Run run_bmc(const Model& m, const BmcOptions& o);

// One disagreement, or one documented deviation (BMC and compassion, BMC
// and deadlock states).
struct Finding {
  enum Kind { Disagreement, BmcCompassion, BmcDeadlock } kind;
  std::string text;
};

struct Tally {
  long models = 0, properties = 0, checks = 0, bdd_false = 0, bmc_false = 0, bmc_lassos = 0, bmc_finite = 0;
  long traces_replayed = 0, disagreements = 0, bmc_compassion = 0, bmc_deadlock = 0, skipped = 0;
  long deadlock_models = 0, compassion_models = 0, coi_differs = 0;
  void add(const Tally& t);
  std::string summary() const;
};

// Compares the runs with the oracle; appends what it finds and counts.
void compare_bdd(const Model& m, const Oracle& oracle, const BddOptions& o, const Run& r,
                 std::vector<Finding>& found, Tally& t);
void compare_bmc(const Model& m, const Oracle& oracle, const BmcOptions& o, const Run& r,
                 std::vector<Finding>& found, Tally& t);

// One model of the given seed through the oracle, the BDD engine (default
// options, then options drawn from the seed) and BMC (an engine drawn from
// the seed); returns the findings, with the model text in each.
std::vector<Finding> check_seed(unsigned seed, const GenOptions& g, Tally& t);

// The invariant campaign: one model of the given seed with invariant
// properties only (no LTL, CTL, PSL or COMPUTE), through every BMC invariant
// algorithm (falsification with steps 1 to 4) at a bound that reaches every
// reachable state (at most `max_bound`), compared with the oracle: a violation within
// the bound must be found, and a proof must be right.
std::vector<Finding> check_invariant_seed(unsigned seed, int max_bound, Tally& t);

}  // namespace xcheck
