// The search protocol shared by the objective searches: status machine,
// step selection rule, step constraints and their literal cache, the model
// kept per search and the texts of a search.
#include "smt/opt/optsearch.h"

#include "smt/api/environment.h"
#include "smt/dpll/dpllsolver.h"
#include "smt/opt/objective.h"
#include "smt/opt/optenvironment.h"
#include "smt/preprocessing/modelstore.h"
#include "smt/printer/smtlibtermprinter.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"
#include "smt/utils/rusage.h"

#include <sstream>

namespace trux {
namespace opt {

void OptSearchStats::search_start()
{
    // The snapshot and the CPU clock reading taken here are the base from which the later phase
    // times are measured.
    start_stats = snapshot();
    start_time = get_cpu_time_sec();
}

// Splits CPU time into phases. The first solution fixes sat_time; each later one overwrites
// optimization_time with the time from the first solution to the newest. With solutions at 2 s and
// 5 s and the end at 9 s, sat_time is 2, optimization_time 3 and certification_time 9 - 3 - 2 = 4,
// the time spent after the last improvement.
void OptSearchStats::search_is_sat(bool first)
{
    double d = get_cpu_time_sec() - start_time;
    if (first) {
        sat_time = d;
    } else {
        optimization_time = d - sat_time;
    }
    current_stats = snapshot();
}

void OptSearchStats::search_end()
{
    certification_time = get_cpu_time_sec() - start_time - optimization_time - sat_time;
    mem_used = static_cast<uint64_t>(get_mem_used_bytes());
    current_stats = snapshot();
}

double OptSearchStats::get_time_since_start() const { return get_cpu_time_sec() - start_time; }

// Takes ownership of obj, which the destructor deletes. The environment must be an OptEnvironment
// for the model-handling methods: the cast leaves opt_env null otherwise, and they dereference it.
OptSearch::OptSearch(Environment *e, const Objective *obj)
    : env(e), opt_env(dynamic_cast<OptEnvironment *>(e)), config(&e->get_config()), dpll_solver(e->get_engine()),
      mgr(e->get_term_manager()), logger(&e->get_logger()), printer(mgr, &config->printer, "", "", true, nullptr),
      objective(obj)
{
    init();
}

OptSearch::~OptSearch()
{
    delete objective;
    reset_model();
}

// Puts the search back to its state before any check and fetches the engine and managers again, so
// that no pointer from an earlier setup is kept. The objective and the partial model handler are
// left alone and carry over from check to check.
void OptSearch::init()
{
    config = &env->get_config();
    dpll_solver = env->get_engine();
    mgr = env->get_term_manager();
    logger = &env->get_logger();
    printer = SmtLib2TermPrinter(mgr, &config->printer, "", "", true, nullptr);
    status = unknown;
    step = linear;
    strategy = config->optimization.dpll.search_strategy;
    unsat_pivots = 0;
    verbose = config->optimization.dpll.search_logging;
    started = false;
    stats.reset(dpll_solver);
    candidate_valid = false;
    linear_lits[0] = linear_lits[1] = LitCache();
    binary_lits[0] = binary_lits[1] = LitCache();
    sat_step_limit = 0;
    sat_step_base = 0;
    reset_model();
}

void OptSearch::reset() { init(); }

void OptSearch::reset(iterator first, iterator last)
{
    for (; first != last; ++first) (*first)->reset();
}

void OptSearch::set_partial_model_handler(OptModelFoundHook *h, iterator first, iterator last)
{
    for (; first != last; ++first) (*first)->set_partial_model_handler(h);
}

// Before the first solution the step limit plays no part. Afterwards only steps since the limit
// was imposed count: a limit of 2 set after 3 satisfiable steps lets the search go on at 4 and
// stops it at 5. A limit of 0 means none.
bool OptSearch::search_should_continue() const
{
    if (!started) return false;
    if (status == unknown) return true;
    if (status != sat_partial) return false;
    return sat_step_limit == 0 || stats.get_sat_search_steps() - sat_step_base < sat_step_limit;
}

void OptSearch::search_impose_limit_on_sat_steps(uint64_t n)
{
    sat_step_limit = n;
    sat_step_base = stats.get_sat_search_steps();
}

uint64_t OptSearch::conflicts() const
{
    DpllSolver *s = env->get_engine();
    return s ? s->get_conflicts() : 0;
}

void OptSearch::do_search_start()
{
    stats.use_solver(env->get_engine());
    stats.search_start();
    started = true;
}

// Binary literals encode the pivot of one step, so a new step drops them. Linear literals depend
// on the best value, which a new step leaves unchanged, and are kept.
void OptSearch::do_search_step_start(search_step kind)
{
    step = kind;
    if (kind == linear) {
        stats.linear_step();
    } else if (kind == binary) {
        stats.binary_step();
    }
    binary_lits[0] = binary_lits[1] = LitCache();
}

// Counts refuted pivots since the last solution without ending the search; linear_step_wanted
// reads the count.
void OptSearch::do_search_step_unsat_pivot() { ++unsat_pivots; }

void OptSearch::do_search_step_unsat()
{
    stats.use_solver(env->get_engine());
    stats.search_end();
    // Unsatisfiable after a solution means that nothing better exists, so the stored optimum is
    // proved; without one the objective has no solution at all.
    status = status == sat_partial ? sat_optimal : unsat;
    if (verbose) log_search_terminated();
}

void OptSearch::do_search_step_sat()
{
    stats.use_solver(env->get_engine());
    if (status == unknown) {
        stats.search_is_sat(true);
        status = sat_partial;
    } else {
        stats.search_is_sat(false);
    }
    if (step == linear) {
        stats.linear_step_sat();
    } else if (step == binary) {
        stats.binary_step_sat();
    }
    // The constraint built against the old optimum now serves as the "previous" one, and the
    // current slot is rebuilt on demand from the new optimum. Keeping it valid would let a stale
    // bound pass for the current one.
    linear_lits[1] = linear_lits[0];
    linear_lits[0].valid = false;
    unsat_pivots = 0;
}

// Ends a search whose goal is met without waiting for an unsatisfiable answer. The status is set
// before logging, since the log line prints it.
void OptSearch::do_check_termination()
{
    if (status != sat_partial || !has_reached_goal()) return;
    stats.use_solver(env->get_engine());
    stats.search_end();
    status = abs_threshold_condition() ? sat_approx : sat_optimal;
    if (verbose) log_search_terminated();
}

// With strategy 1 and a limit of 3, linear steps are wanted until one succeeds, then only after
// three refuted pivots in a row. A limit of 0 makes strategies 1 and 2 purely linear, as the count
// is at least 0 from the start.
bool OptSearch::linear_step_wanted() const
{
    uint32_t limit = static_cast<uint32_t>(config->optimization.dpll.bin_step_unsat_limit);
    switch (strategy) {
    case 0:
        return true;
    case 1:
        return unsat_pivots >= limit || !stats.has_sat_linear_step();
    case 2:
        return unsat_pivots >= limit || adaptive_heuristic_requires_linear_step();
    default:
        return false;
    }
}

const Term_ *OptSearch::search_get_linear_step_term(bool previous) const
{
    uint64_t k = stats.get_sat_search_steps();
    // A bound needs a value to improve on: one solution for the current bound, two for the
    // previous. Until then true leaves the step unconstrained.
    if (k < (previous ? 2u : 1u)) return mgr->true_term;
    if (has_reached_goal()) return mgr->false_term;
    return make_better_than_optvalue(previous);
}

const Term_ *OptSearch::search_get_binary_step_term(bool previous) const
{
    if (step == binary) return make_better_than_pivot(previous);
    return mgr->true_term;
}

// Encodes variable v as 2v, or 2v + 1 when negated: a negation whose child has variable 7 gives
// 15. Constants get no proxy and yield lit_Undef.
OptSearch::Lit OptSearch::term_to_lit(const Term_ *t) const
{
    if (!t || t->symbol == mgr->true_symbol || t->symbol == mgr->false_symbol) return lit_Undef;
    bool neg = false;
    if (t->symbol == mgr->not_symbol) {
        neg = true;
        t = t->children[0];
    }
    int v = -1;
    env->get_engine()->make_proxy(t, &v);
    return 2 * v + (neg ? 1 : 0);
}

OptSearch::Lit OptSearch::search_get_linear_step_lit(bool previous)
{
    // Validity is a separate flag because lit_Undef is itself a result worth caching.
    LitCache &c = linear_lits[previous ? 1 : 0];
    if (!c.valid) {
        c.lit = term_to_lit(search_get_linear_step_term(previous));
        c.valid = true;
    }
    return c.lit;
}

OptSearch::Lit OptSearch::search_get_binary_step_lit(bool previous)
{
    LitCache &c = binary_lits[previous ? 1 : 0];
    if (!c.valid) {
        c.lit = term_to_lit(search_get_binary_step_term(previous));
        c.valid = true;
    }
    return c.lit;
}

// Offers the model just found to the other running searches, so that one solver call can improve
// several objectives. It reads literal values from the engine, so the satisfying assignment must
// still be in place.
void OptSearch::distribute_modelstore_values(iterator first, iterator last, bool refresh, bool skip_self)
{
    ModelStore *store = opt_env->build_model_store(refresh);
    try {
        for (; first != last; ++first) {
            OptSearch *s = *first;
            if ((s == this && skip_self) || !s->search_should_continue()) continue;
            if (s->search_was_sat()) {
                // A search that already has a solution takes the new value only if its "better
                // than the optimum" literal is true; otherwise a worse value could replace its
                // optimum. A search without one accepts any value.
                Lit lit = s->search_get_linear_step_lit(false);
                if (lit == lit_Undef) continue;
                if (env->get_engine()->value_lit(lit) != l_True) continue;
            }
            const Term_ *v = store->get_value(s->objective->cost_term);
            if (!v) continue;
            // The value goes in first, because the step that follows treats it as the search's new
            // solution.
            s->candidate_optimum_store(v);
            s->search_step_sat(false);
        }
    } catch (...) {
        // build_model_store handed over a reference, which has to be given back on the failing
        // path too.
        store->unref();
        throw;
    }
    store->unref();
}

void OptSearch::reset_model()
{
    if (last_model) {
        last_model->unref();
        last_model = nullptr;
    }
}

void OptSearch::store_model(bool refresh)
{
    // Released first, so that a failing build leaves no model rather than an outdated one. The
    // handler runs last and can already read the new model from the search.
    reset_model();
    last_model = opt_env->build_model_store(refresh);
    if (last_model && partial_model_handler) (*partial_model_handler)(this);
}

std::string OptSearch::print(const Term_ *t) const
{
    std::ostringstream out;
    printer.print_atom(out, t, true);
    return out.str();
}

std::string OptSearch::label() const { return print(objective->cost_term); }

std::string OptSearch::obj_fun() const { return print(objective->term); }

std::string OptSearch::interval_to_str() { return "[ " + value_to_str(lower) + ", " + value_to_str(upper) + " ]"; }

// A partial search on x with value 5 and bounds 0 and 5 gives "(x 5), partial search, range: [ 0,
// 5 ]". Optimal and unsatisfiable results carry no range.
std::string OptSearch::to_str()
{
    std::string value, note;
    bool range = false;
    switch (status) {
    case unknown:
        value = "unknown";
        range = true;
        break;
    case sat_partial:
        value = value_to_str(optimum);
        note = "partial search";
        range = true;
        break;
    case sat_approx:
        value = value_to_str(optimum);
        note = "interval threshold";
        range = true;
        break;
    case sat_optimal:
        value = value_to_str(optimum);
        break;
    case unsat:
        value = "unsat";
        break;
    }
    std::string s = " (" + obj_fun() + " " + value + ")";
    if (!note.empty()) s += ", " + note;
    if (range) s += ", range: " + interval_to_str();
    return s + "\n";
}

// ---------------------------------------------------------------- log lines

static const char *status_word(int s)
{
    // Indexed by the numeric status, so the order must follow the enumerators.
    static const char *words[] = {"unknown", "sat_partial", "sat_approx", "sat_optimal", "unsat"};
    return s >= 0 && s <= 4 ? words[s] : "";
}

// The text argument is spliced into the stream chain, so it may contain further << parts, and it
// must start with the parenthesis that closes "obj(".
#define OPT_LOG_LINE(flush, text)                                                                          \
    do {                                                                                                   \
        Logger &lg = *logger;                                                                              \
        if (flush) lg("") << loglevel(0) << flushlog;                                                      \
        lg("") << loglevel(0) << "# " << log_additional_info() << "obj(" << label() << text << endlog;     \
    } while (0)

void OptSearch::log_search_start()
{
    OPT_LOG_LINE(true, ") := " << obj_fun());
    OPT_LOG_LINE(false, ") - search start: " << interval_to_str());
}

void OptSearch::log_search_step_start()
{
    if (step == linear) {
        OPT_LOG_LINE(true, ") - linear step: " << static_cast<long>(stats.get_lin_search_steps()));
    } else if (step == binary) {
        OPT_LOG_LINE(true, ") - binary step: " << static_cast<long>(stats.get_bin_search_steps()));
    } else {
        OPT_LOG_LINE(true, ") -  step: 0");
    }
}

void OptSearch::log_search_step_learn_pivot(const Term_ *t) { OPT_LOG_LINE(true, ") - pivot: " << print(t)); }

// Only logs. Refuting a step rules out values on the improving side, which is the lower end when
// minimising and the upper end when maximising.
void OptSearch::log_search_step_unsat()
{
    if (objective->goal == Objective::minimize) {
        log_update_lower_bound();
    } else if (objective->goal == Objective::maximize) {
        log_update_upper_bound();
    }
}

void OptSearch::log_search_step_sat() { OPT_LOG_LINE(true, ") -  new: " << value_to_str(optimum)); }
void OptSearch::log_search_terminated() { OPT_LOG_LINE(true, ") - search end: " << status_word(status)); }
void OptSearch::log_update_lower_bound() { OPT_LOG_LINE(true, ") -  update lower: " << interval_to_str()); }
void OptSearch::log_update_upper_bound() { OPT_LOG_LINE(true, ") -  update upper: " << interval_to_str()); }

} // namespace opt
} // namespace trux
