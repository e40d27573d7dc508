// Option objects of the SAT solvers: parsing of "-name", "-no-name" and
// "-name=value" words, range checks and help lines. The objects below are
// registered in declaration order: all CORE options, then all SIMP options.
#include "sat/zsat/Options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Zsat {

namespace {

// Returns the text after "-name=" or nullptr when str does not address name.
const char* matchValue(const char* str, const char* name) {
    if (str[0] != '-') return nullptr;
    size_t n = std::strlen(name);
    if (std::strncmp(str + 1, name, n) != 0) return nullptr;
    // Matching the prefix isn't enough: for the name "gc-frac", the word "-gc-fraction=1" has 't'
    // here and is refused. The index is within the string, because n matching characters put it at
    // the terminator at the latest.
    if (str[1 + n] != '=') return nullptr;
    return str + 2 + n;
}

// Ends the process, so a caller never goes on to store the refused value.
[[noreturn]] void rangeError(const char* value, const char* name, bool too_large) {
    std::fprintf(stderr, "ERROR! value <%s> is too %s for option \"%s\".\n", value,
                 too_large ? "large" : "small", name);
    std::exit(1);
}

}  // namespace

// The list is built on the first call, so an option defined at namespace scope can register
// whatever the order in which source files are initialized.
vec<Option*>& Option::getOptionList() {
    static vec<Option*> options;
    return options;
}

// Keeps the pointers without copying the text, so the strings must live as long as the option. The
// list likewise holds the object's address, and nothing here takes it out again.
Option::Option(const char* name_, const char* desc_, const char* cate_, const char* type_)
    : name(name_), description(desc_), category(cate_), type_name(type_) {
    getOptionList().push(this);
}

// Takes the category first, whereas the base constructor takes the name first. The default is
// stored without the range test that parse applies.
DoubleOption::DoubleOption(const char* c, const char* n, const char* d, double def, DoubleRange r)
    : Option(n, d, c, "<double>"), range(r), value(def) {}

bool DoubleOption::parse(const char* str) {
    const char* span = matchValue(str, name);
    // False means that the word belongs to another option, not that its value is bad; a value out
    // of range doesn't return at all.
    if (span == nullptr) return false;
    double tmp = std::strtod(span, nullptr);
    // A value equal to the bound passes only if that end is inclusive: 1 is too large for
    // "var-decay" but accepted by "rnd-freq".
    if (tmp >= range.end && (!range.end_inclusive || tmp != range.end)) rangeError(span, name, true);
    if (tmp <= range.begin && (!range.begin_inclusive || tmp != range.begin)) rangeError(span, name, false);
    value = tmp;
    return true;
}

void DoubleOption::help(bool verbose) {
    std::fprintf(stderr, "  -%-12s = %-8s %c%4.2g .. %4.2g%c (default: %g)\n", name, type_name,
                 range.begin_inclusive ? '[' : '(', range.begin, range.end,
                 range.end_inclusive ? ']' : ')', value);
    if (verbose) {
        std::fprintf(stderr, "\n        %s\n", description);
        std::fprintf(stderr, "\n");
    }
}

IntOption::IntOption(const char* c, const char* n, const char* d, int32_t def, IntRange r)
    : Option(n, d, c, "<int32>"), range(r), value(def) {}

bool IntOption::parse(const char* str) {
    const char* span = matchValue(str, name);
    if (span == nullptr) return false;
    int32_t tmp = (int32_t)std::strtol(span, nullptr, 10);
    // Both ends belong to the range, so {0, 2} accepts 0, 1 and 2.
    if (tmp > range.end) rangeError(span, name, true);
    if (tmp < range.begin) rangeError(span, name, false);
    value = tmp;
    return true;
}

void IntOption::help(bool verbose) {
    std::fprintf(stderr, "  -%-12s = %-8s [", name, type_name);
    // The extreme bounds are printed as words, so "grow" shows [imin .. imax].
    if (range.begin == INT32_MIN) std::fprintf(stderr, "imin");
    else std::fprintf(stderr, "%4d", range.begin);
    std::fprintf(stderr, " .. ");
    if (range.end == INT32_MAX) std::fprintf(stderr, "imax");
    else std::fprintf(stderr, "%4d", range.end);
    std::fprintf(stderr, "] (default: %d)\n", value);
    if (verbose) {
        std::fprintf(stderr, "\n        %s\n", description);
        std::fprintf(stderr, "\n");
    }
}

BoolOption::BoolOption(const char* c, const char* n, const char* d, bool v)
    : Option(n, d, c, "<bool>"), value(v) {}

bool BoolOption::parse(const char* str) {
    if (str[0] != '-') return false;
    const char* span = str + 1;
    bool b = true;
    // The prefix is removed before the name is compared, so no boolean option may have a name that
    // itself begins with "no-".
    if (std::strncmp(span, "no-", 3) == 0) {
        b = false;
        span += 3;
    }
    // The whole word must match: "-luby" and "-no-luby" are taken, while "-luby=1" is not.
    if (std::strcmp(span, name) != 0) return false;
    value = b;
    return true;
}

void BoolOption::help(bool verbose) {
    std::fprintf(stderr, "  -%s, -no-%s", name, name);
    // The name is printed twice, hence the factor 2: "luby" gets 24 spaces. Past 16 characters the
    // pad is negative and the loop doesn't run, and the single space after it still separates the
    // columns.
    int pad = 32 - 2 * (int)std::strlen(name);
    for (int i = 0; i < pad; i++) std::fprintf(stderr, " ");
    std::fprintf(stderr, " ");
    std::fprintf(stderr, "(default: %s)\n", value ? "on" : "off");
    if (verbose) {
        std::fprintf(stderr, "\n        %s\n", description);
        std::fprintf(stderr, "\n");
    }
}

static const char* _core = "CORE";
static const char* _simp = "SIMP";
// As an exclusive upper end it admits every finite value and refuses infinity, which strtod can
// return.
static constexpr double kInf = HUGE_VAL;

DoubleOption opt_var_decay(_core, "var-decay", "The variable activity decay factor", 0.95, {0, 1, false, false});
DoubleOption opt_clause_decay(_core, "cla-decay", "The clause activity decay factor", 0.999, {0, 1, false, false});
DoubleOption opt_random_var_freq(_core, "rnd-freq",
                                 "The frequency with which the decision heuristic tries to choose a random variable",
                                 0, {0, 1, true, true});
DoubleOption opt_random_seed(_core, "rnd-seed", "Used by the random variable selection", 91648253,
                             {0, kInf, false, false});
IntOption opt_ccmin_mode(_core, "ccmin-mode", "Controls conflict clause minimization (0=none, 1=basic, 2=deep)", 2,
                         {0, 2});
IntOption opt_phase_saving(_core, "phase-saving", "Controls the level of phase saving (0=none, 1=limited, 2=full)",
                           2, {0, 2});
BoolOption opt_rnd_init_act(_core, "rnd-init", "Randomize the initial activity", false);
BoolOption opt_luby_restart(_core, "luby", "Use the Luby restart sequence", true);
IntOption opt_restart_first(_core, "rfirst", "The base restart interval", 100, {1, INT32_MAX});
// The lower end is exclusive, so the factor must be above 1: 1.5 is accepted, 1 is too small.
DoubleOption opt_restart_inc(_core, "rinc", "Restart interval increase factor", 2, {1, kInf, false, false});
DoubleOption opt_garbage_frac(_core, "gc-frac",
                              "The fraction of wasted memory allowed before a garbage collection is triggered", 0.20,
                              {0, kInf, false, false});
IntOption opt_min_learnts_lim(_core, "min-learnts", "Minimum learnt clause limit", 0, {0, INT32_MAX});

BoolOption opt_use_asymm(_simp, "asymm", "Shrink clauses by asymmetric branching.", false);
BoolOption opt_use_rcheck(_simp, "rcheck", "Check if a clause is already implied. (costly)", false);
BoolOption opt_use_elim(_simp, "elim", "Perform variable elimination.", true);
// Negative values demand a net loss of clauses: with -2, eliminateVar gives up on a variable with
// 10 clauses once it finds a ninth resolvent.
IntOption opt_grow(_simp, "grow", "Allow a variable elimination step to grow by a number of clauses.", 0,
                   {INT32_MIN, INT32_MAX});
// The lower end is -1 so that the "no limit" value passes the range test. At 20, a resolvent of 21
// literals keeps the variable from being eliminated.
IntOption opt_clause_lim(_simp, "cl-lim",
                         "Variables are not eliminated if it produces a resolvent with a length above this limit. -1 "
                         "means no limit",
                         20, {-1, INT32_MAX});
// backwardSubsumptionCheck treats the limit as exclusive: at 1000, a clause of 999 literals is
// still tested and one of 1000 is not.
IntOption opt_subsumption_lim(_simp, "sub-lim",
                              "Do not check if subsumption against a clause larger than this. -1 means no limit.",
                              1000, {-1, INT32_MAX});
// Separate from "gc-frac" and higher by default, 0.5 against 0.20, so more waste is tolerated
// while simplifying.
DoubleOption opt_simp_garbage_frac(_simp, "simp-gc-frac",
                                   "The fraction of wasted memory allowed before a garbage collection is triggered "
                                   "during simplification.",
                                   0.5, {0, kInf, false, false});

}  // namespace Zsat
