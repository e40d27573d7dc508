// The checker object: creation and destruction, the property and its path
// quantifier, timers and CPU-time limits, getters, and the statistics over
// the prime implicants.
#include "kavri/core/bapsl/BaPsl_Ba.h"

#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "kavri/core/bapsl/bapslInt.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/node/psl/pslNode.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"

namespace {

TarvoEnv_ptr env_of(BaPsl_Ba_ptr self) { return EnvObject_get_environment(ENV_OBJECT(self)); }
NodeMgr_ptr nodes_of(BaPsl_Ba_ptr self) { return (NodeMgr_ptr)TarvoEnv_get_value(env_of(self), ENV_NODE_MGR); }

// Counts the user time of the whole process, not of one checker or thread. For example, 2 s and
// 500000 us give 2.5.
double user_cpu_seconds()
{
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return (double)usage.ru_utime.tv_sec + (double)usage.ru_utime.tv_usec * 1e-6;
}

// A limit of t seconds with a 1 % margin, rounded up.
uint32_t with_margin(uint32_t t) { return (uint32_t)(t * 101u + 99u) / 100u; }

// The limit is an absolute amount of CPU time for the process, so callers add the time already
// used. Only the soft limit changes; keeping the hard one lets BaPsl_Ba_reset_timeout raise the
// soft limit again.
void set_soft_cpu_limit(rlim_t seconds)
{
  struct rlimit limit;
  if (getrlimit(RLIMIT_CPU, &limit) != 0) return;
  // A soft limit above the hard one would be refused by setrlimit, so it is capped: with a hard
  // limit of 100, a request for 160 becomes 100.
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? seconds : std::min(seconds, limit.rlim_max);
  setrlimit(RLIMIT_CPU, &limit);
}

// Each encoder may be null, since BaPsl_Ba_create picks up only those the environment holds.
void remove_layer_from_encodings(BaPsl_Ba_ptr self, const char* name)
{
  if (self->be_enc != nullptr) BaseEnc_remove_layer((BaseEnc_ptr)self->be_enc, name);
  if (self->bdd_enc != nullptr) BaseEnc_remove_layer((BaseEnc_ptr)self->bdd_enc, name);
  if (self->bool_enc != nullptr) BaseEnc_remove_layer((BaseEnc_ptr)self->bool_enc, name);
}

// Runs through Object_destroy, as BaPsl_Ba_create installs it. The trace t is still in scope when
// self is deleted, so it gets env, read at the start, and not self. The symbol table, the encoders
// and the property are borrowed and are not freed here.
void bapsl_ba_finalize(Object_ptr object, void*)
{
  auto self = (BaPsl_Ba_ptr)object;
  TarvoEnv_ptr env = env_of(self);
  BaPslTrace t(env, "bapsl_ba_finalize", 1);
  {
    BaPslTrace d(env, "bapsl_ba_deinit", 1);
    {
      BaPslTrace s(env, "BaPsl_Ba_Stat_destroy", 1);
      delete self->stat;
      self->stat = nullptr;
    }
    // The layer leaves the encoders before the symbol table drops it, so no encoder is left
    // referring to a removed layer.
    if (self->ba_layer != nullptr) {
      BaPslTrace r(env, "bapsl_ba_remove_ba_layer", 1);
      remove_layer_from_encodings(self, kBaPslBaLayer);
      SymbTable_remove_layer(self->symb_table, self->ba_layer);
      self->ba_layer = nullptr;
    }
    // These containers are owned by the checker and stay null until they are built, hence the
    // tests.
    if (self->ba_sat_atoms != nullptr) Olist_destroy(self->ba_sat_atoms);
    if (self->ba_theory_atoms != nullptr) Olist_destroy(self->ba_theory_atoms);
    if (self->ba_map_atom_expr != nullptr) free_assoc(self->ba_map_atom_expr);
    if (self->ba_map_expr_atom != nullptr) free_assoc(self->ba_map_expr_atom);
    if (self->ba_prime_implicants != nullptr) array_free(self->ba_prime_implicants);
    if (self->psl_prime_implicants != nullptr) array_free(self->psl_prime_implicants);
    env_object_deinit(ENV_OBJECT(self));
  }
  delete self;
}

// Counts f into `seen` (node -> count).
int count_nodes(hash_ptr seen, node_ptr f, int kind)
{
  // A missing child adds nothing, so unary nodes need no special case.
  if (f == nullptr) return 0;
  // The kind decides what a node met again adds: 0 nothing, 1 a single unit without its subtree, 2
  // its full stored count. Take AND(a, a) where a is NOT(b) and b is an atom: the first a counts
  // 2, so the totals are 3, 4 and 5.
  if (void* known = find_assoc(seen, f)) {
    switch (kind) {
      case 0: return 0;
      case 1: return 1;
      case 2: return (int)(intptr_t)known;
      default: UTILS_UNREACHABLE();
    }
  }
  int n = 1;
  const int type = node_get_type(f);
  // ATOM and NUMBER cells are leaves whose fields are not child nodes, so they must not be
  // descended into.
  if (type != ATOM && type != NUMBER) n += count_nodes(seen, car(f), kind) + count_nodes(seen, cdr(f), kind);
  // The count starts at 1, so a stored value is not null and cannot be mistaken for an absent
  // entry by the lookup above.
  insert_assoc(seen, f, (void*)(intptr_t)n);
  return n;
}

}  // namespace

BaPsl_Ba_ptr BaPsl_Ba_create(TarvoEnv_ptr env)
{
  BaPslTrace t(env, "BaPsl_Ba_create", 0);
  // The empty parentheses zero the members, which the null tests in the finalizer rely on.
  auto self = new BaPsl_Ba_TAG();
  {
    BaPslTrace i(env, "bapsl_ba_init", 1);
    env_object_init(ENV_OBJECT(self), env);
    // Set after env_object_init, so that the base initialization cannot replace it.
    OBJECT(self)->finalize = bapsl_ba_finalize;
    {
      BaPslTrace s(env, "BaPsl_Ba_Stat_create", 1);
      // Minima start at INT32_MAX and maxima at -1, so the first measured value replaces both. The
      // count of -1 means that nothing has been computed yet.
      self->stat = new BaPsl_Ba_Stat{self, -1, INT32_MAX, 0.0f, -1, INT32_MAX, 0.0f, -1};
    }
    self->symb_table = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
    // The three encoders are optional and become null when the environment lacks them; the symbol
    // table above is fetched without such a test.
    self->bool_enc = TarvoEnv_has_value(env, ENV_BOOL_ENCODER) ? (BoolEnc_ptr)TarvoEnv_get_value(env, ENV_BOOL_ENCODER)
                                                               : nullptr;
    self->bdd_enc = TarvoEnv_has_value(env, ENV_BDD_ENCODER) ? (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER)
                                                             : nullptr;
    self->be_enc = TarvoEnv_has_value(env, ENV_BE_ENCODER) ? (BeEnc_ptr)TarvoEnv_get_value(env, ENV_BE_ENCODER)
                                                           : nullptr;
    self->dd_manager = self->bdd_enc != nullptr ? BddEnc_get_dd_manager(self->bdd_enc) : nullptr;
  }
  return self;
}

void BaPsl_Ba_destroy(BaPsl_Ba_ptr self)
{
  BaPslTrace t(env_of(self), "BaPsl_Ba_destroy", 0);
  Object_destroy(OBJECT(self), nullptr);
}

// Stores the negated property with its context kept outermost: CONTEXT(m, p) becomes CONTEXT(m,
// NOT p), and a bare p gets a null context. The quantifier goes back to 1, the value that goes
// with the negated form, so a different quantifier has to be set after this call.
void BaPsl_Ba_set_psl_prop(BaPsl_Ba_ptr self, Prop_ptr prop)
{
  BaPslTrace t(env_of(self), "BaPsl_Ba_set_psl_prop", 0);
  self->psl_prop = prop;
  self->path_quantifier = 1;
  node_ptr e = Prop_get_expr(prop);
  node_ptr context = nullptr;
  node_ptr body = e;
  if (e != nullptr && node_get_type(e) == CONTEXT) {
    context = car(e);
    body = cdr(e);
  }
  NodeMgr_ptr nodes = nodes_of(self);
  self->formula = PslNode_new_context(nodes, context, psl_new_node(nodes, NOT, body, nullptr));
}

// Keeps the rule that the body carries the added NOT while the quantifier is 1. Leaving 1 strips
// that NOT, and coming back to 1 adds it again. The property must be set first, because the stored
// formula is taken apart here.
void BaPsl_Ba_set_path_quantifier(BaPsl_Ba_ptr self, int quantifier)
{
  BaPslTrace t(env_of(self), "BaPsl_Ba_set_path_quantifier", 0);
  // Without this return, a repeated call with the same value would strip or add a NOT and break
  // the rule.
  if (quantifier == self->path_quantifier) return;
  NodeMgr_ptr nodes = nodes_of(self);
  node_ptr context = car(self->formula);
  node_ptr body = cdr(self->formula);
  body = self->path_quantifier == 1 ? car(body) : psl_new_node(nodes, NOT, body, nullptr);
  self->formula = PslNode_new_context(nodes, context, body);
  self->path_quantifier = quantifier;
}

void BaPsl_Ba_reset_timer(BaPsl_Ba_ptr self) { self->timer_start = user_cpu_seconds(); }
double BaPsl_Ba_get_elapsed_time(BaPsl_Ba_ptr self) { return user_cpu_seconds() - self->timer_start; }

// Stores the limits with their margin and activates nothing. 10 becomes 1109 / 100 = 11 and 100
// becomes 101, while 0 stays 0, which the activation functions read as no limit.
void BaPsl_Ba_set_timeouts(BaPsl_Ba_ptr self, uint32_t construction, uint32_t search)
{
  self->construction_timeout = with_margin(construction);
  self->search_timeout = with_margin(search);
}
void BaPsl_Ba_set_construction_timeout(BaPsl_Ba_ptr self, uint32_t seconds)
{
  self->construction_timeout = with_margin(seconds);
}
void BaPsl_Ba_set_search_timeout(BaPsl_Ba_ptr self, uint32_t seconds) { self->search_timeout = with_margin(seconds); }

// The limits end the process by SIGXCPU (no handler is installed).
void BaPsl_Ba_activate_construction_timeout(BaPsl_Ba_ptr self)
{
  if (self->construction_timeout == 0) return;
  // RLIMIT_CPU works in whole seconds, so the time used is truncated. With 12.7 s used and a
  // stored timeout of 11, the limit is 23. The timer starts at the same truncated 12, so elapsed
  // time and limit share one origin.
  const double now = (double)(long)user_cpu_seconds();
  self->timer_start = now;
  set_soft_cpu_limit((rlim_t)now + self->construction_timeout);
}

// Replaces whatever soft limit is in force with the time used so far plus the search timeout. The
// timer is left alone, so elapsed time keeps running from its earlier start.
void BaPsl_Ba_activate_search_timeout(BaPsl_Ba_ptr self)
{
  if (self->search_timeout == 0) return;
  set_soft_cpu_limit((rlim_t)(long)user_cpu_seconds() + self->search_timeout);
}

// Raises the soft limit to the hard one, which a process may do without privileges. The limit
// belongs to the process, so the checker argument is not used.
void BaPsl_Ba_reset_timeout(BaPsl_Ba_ptr)
{
  struct rlimit limit;
  if (getrlimit(RLIMIT_CPU, &limit) != 0) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_CPU, &limit);
}

// The getters hand out the checker's own pointers. The containers among them are freed by the
// finalizer, so callers must not free them or use them after BaPsl_Ba_destroy.
#define BAPSL_GETTER(type, field)                               \
  type BaPsl_Ba_get_##field(BaPsl_Ba_ptr self)                  \
  {                                                             \
    BaPslTrace t(env_of(self), "BaPsl_Ba_get_" #field, 0);      \
    return self->field;                                         \
  }
BAPSL_GETTER(node_ptr, ba_formula)
BAPSL_GETTER(Olist_ptr, ba_sat_atoms)
BAPSL_GETTER(Olist_ptr, ba_theory_atoms)
BAPSL_GETTER(hash_ptr, ba_map_atom_expr)
BAPSL_GETTER(hash_ptr, ba_map_expr_atom)
BAPSL_GETTER(array_t*, ba_prime_implicants)
BAPSL_GETTER(array_t*, psl_prime_implicants)
#undef BAPSL_GETTER

int bapsl_node_count(TarvoEnv_ptr env, node_ptr f, int kind)
{
  BaPslTrace t(env, "bapsl_node_count", 1);
  // Checked up front because count_nodes looks at the kind only when it meets a node twice; a
  // formula without sharing would let a bad value through.
  if (kind < 0 || kind > 2) UTILS_UNREACHABLE();
  hash_ptr seen = new_assoc();
  const int n = count_nodes(seen, f, kind);
  free_assoc(seen);
  return n;
}

void BaPsl_Ba_print_stat(BaPsl_Ba_ptr self)
{
  TarvoEnv_ptr env = env_of(self);
  BaPslTrace t(env, "BaPsl_Ba_print_stat", 0);
  BaPsl_Ba_Stat* s = self->stat;
  // The statistics are computed on the first call and kept, so later calls print the same numbers.
  // The implicants should therefore be complete before the first print.
  if (s->num_prime_implicants == -1) {
    BaPslTrace c(env, "BaPsl_Ba_Stat_compute", 1);
    array_t* lits = self->ba_prime_implicants;
    array_t* psl = self->psl_prime_implicants;
    s->num_prime_implicants = lits != nullptr ? array_count(lits) : 0;
    for (int i = 0; lits != nullptr && i < array_count(lits); ++i) {
      const int n = llength(array_fetch(node_ptr, lits, i));
      // The average field holds the running sum until the division after the loop: lengths 2, 3
      // and 7 add up to 12 and give 4.
      s->avg_literals += (float)n;
      s->min_literals = std::min(s->min_literals, n);
      s->max_literals = std::max(s->max_literals, n);
    }
    // With no implicants the division is skipped: the average stays 0, the minimum INT32_MAX and
    // the maximum -1, and they are printed like that.
    if (s->num_prime_implicants > 0) s->avg_literals /= (float)s->num_prime_implicants;
    for (int i = 0; psl != nullptr && i < array_count(psl); ++i) {
      // Kind 1 makes a shared subformula count in full once and as one node at each further
      // occurrence.
      const int n = bapsl_node_count(env, array_fetch(node_ptr, psl, i), 1);
      s->avg_weight += (float)n;
      s->min_weight = std::min(s->min_weight, n);
      s->max_weight = std::max(s->max_weight, n);
    }
    // Divides by the number of literal lists, so the average relies on both arrays having one
    // entry per implicant.
    if (s->num_prime_implicants > 0) s->avg_weight /= (float)s->num_prime_implicants;
  }
  BaPslTrace p(env, "BaPsl_Ba_Stat_print", 1);
  FILE* err = StreamMgr_get_error_stream((StreamMgr_ptr)TarvoEnv_get_value(env, ENV_STREAM_MANAGER));
  fprintf(err, "Number of prime implicants:\t\t\t\t%ld\n", (long)s->num_prime_implicants);
  fprintf(err, "Minimal number of literals in a prime implicant:\t%d\n", s->min_literals);
  fprintf(err, "Average number of literals in a prime implicant:\t%lf\n", (double)s->avg_literals);
  fprintf(err, "Maximal number of literals in a prime implicant:\t%d\n", s->max_literals);
  fprintf(err, "Minimal weight (nodes) in a prime implicant:\t\t%d\n", s->min_weight);
  fprintf(err, "Average weight (nodes) in a prime implicant:\t\t%lf\n", (double)s->avg_weight);
  fprintf(err, "Maximal weight (nodes) in a prime implicant:\t\t%d\n", s->max_weight);
}
