// Package entry points and the automata manager: the options every automata
// algorithm reads, and the alphabet over a set of variables.
#include "tarvo/core/automata/automata.h"

#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/utils/OStream.h"

namespace {

// Creates the manager that holds the options and encodings for automata algorithms, and logs the
// package's start and end. Creation fills the fields with defaults, links to the encoders found in
// the environment and installs one function per virtual slot. The public option calls and the
// alphabet call then go through those slots, so replacing a slot changes what every caller of that
// operation gets. The encoding accessors are the exception and touch the fields directly. Encoders
// are borrowed from the environment or the caller and are not freed with the manager.
void log_verbose(TarvoEnv_ptr env, const char* text)
{
  auto* opts = (OptsHandler_ptr)TarvoEnv_get_value(env, ENV_OPTS_HANDLER);
  // Without an options handler the message is dropped silently. The logger is fetched only once
  // the verbose level is known to be above 0, so a quiet run does not look it up.
  if (opts != nullptr && opt_verbose_level_gt(opts, 0)) {
    OStream_print_text(Logger_get_ostream((Logger_ptr)TarvoEnv_get_value(env, ENV_LOGGER)), text);
  }
}

// These two adapt the BDD encoder to the callback form of AutomataBddEncoding_TAG. The untyped
// data must be the BddEnc_ptr that AutomataManager_create stores next to them; pairing them with
// other data would make the cast invalid.
DdkNode* env_expr_to_bdd(void* data, node_ptr expr) { return BddEnc_expr_to_bdd((BddEnc_ptr)data, expr, nullptr); }
node_ptr env_bdd_to_expr(void* data, DdkNode* bdd) { return BddEnc_bdd_to_expr((BddEnc_ptr)data, bdd); }

// Runs as the manager's finalizer. The base part is torn down while the memory still exists, and
// then the block is freed, taking the embedded env_enc with it. The encoders behind bool_enc and
// bdd_enc are left alone.
void manager_finalize(Object_ptr object, void*)
{
  env_object_deinit(ENV_OBJECT(object));
  MMfree(object);
}

}  // namespace

namespace {

// Built from the last variable towards the first, so that each minterm of
// the rest is split by x1 in place (r AND x1 before r AND NOT x1).
Set_t manager_get_alphabet(AutomataManager_ptr self, Set_t support)
{
  ExprMgr_ptr em = (ExprMgr_ptr)TarvoEnv_get_value(EnvObject_get_environment(ENV_OBJECT(self)), ENV_EXPR_MANAGER);
  // Copying the set into a vector fixes the variable order and allows the backward walk below,
  // which needs indexing.
  std::vector<node_ptr> vars;
  SET_FOREACH(support, it) vars.push_back((node_ptr)Set_GetMember(support, it));
  Set_t res = Set_MakeEmpty();
  // The conjunction over no variables is true, so the result has one member. Returning here also
  // keeps vars.back() from being called on an empty vector.
  if (vars.empty()) return Set_AddMember(res, ExprMgr_true(em));
  std::vector<node_ptr> cur{vars.back(), ExprMgr_not(em, vars.back())};
  // The test compares k before decrementing, so the unsigned index stops after 0. With variables
  // a, b, c, k starts at 2 and the body runs for b and then a. One variable gives no pass at all,
  // leaving x and NOT x.
  for (size_t k = vars.size() - 1; k-- > 0;) {
    // Each pass doubles the list, so n variables give 2 to the power n minterms: 3 give 8, and 20
    // give over a million. Callers should keep the support small.
    std::vector<node_ptr> next;
    next.reserve(cur.size() * 2);
    for (node_ptr r : cur) {
      next.push_back(ExprMgr_and(em, r, vars[k]));
      next.push_back(ExprMgr_and(em, r, ExprMgr_not(em, vars[k])));
    }
    // The longer list becomes the input of the next pass, and the old one is released with next at
    // the end of the scope.
    cur.swap(next);
  }
  // Set_AddMember returns the set to go on with, so its result must be assigned back each time.
  for (node_ptr m : cur) res = Set_AddMember(res, m);
  return res;
}

// From here on are the default slot functions, plain reads and writes of the manager's fields.
// Setters store the value as given, so type codes must be chosen by the caller from the enums in
// the header.
int manager_get_algorithm_type(AutomataManager_ptr self) { return self->algorithm_type; }
void manager_set_algorithm_type(AutomataManager_ptr self, int type) { self->algorithm_type = type; }
int manager_get_label_type(AutomataManager_ptr self) { return self->label_type; }
void manager_set_label_type(AutomataManager_ptr self, int type) { self->label_type = type; }
int manager_get_reduction_algo_type(AutomataManager_ptr self) { return self->reduction_algo_type; }
void manager_set_reduction_algo_type(AutomataManager_ptr self, int type) { self->reduction_algo_type = type; }
bool manager_is_keep_automaton_type(AutomataManager_ptr self) { return self->keep_automaton_type; }
void manager_set_keep_automaton_type(AutomataManager_ptr self, bool v) { self->keep_automaton_type = v; }
bool manager_is_keep_complete(AutomataManager_ptr self) { return self->keep_complete; }
void manager_set_keep_complete(AutomataManager_ptr self, bool v) { self->keep_complete = v; }
bool manager_is_keep_support_set_in_location(AutomataManager_ptr self) { return self->keep_support_set_in_location; }
void manager_set_keep_support_set_in_location(AutomataManager_ptr self, bool v) { self->keep_support_set_in_location = v; }
bool manager_is_use_length_abstraction(AutomataManager_ptr self) { return self->use_length_abstraction; }
void manager_set_use_length_abstraction(AutomataManager_ptr self, bool v) { self->use_length_abstraction = v; }
bool manager_is_minimize_automaton(AutomataManager_ptr self) { return self->minimize_automaton; }
void manager_set_minimize_automaton(AutomataManager_ptr self, bool v) { self->minimize_automaton = v; }
bool manager_is_use_sim_reduction(AutomataManager_ptr self) { return self->use_sim_reduction; }
void manager_set_use_sim_reduction(AutomataManager_ptr self, bool v) { self->use_sim_reduction = v; }

}  // namespace

// Start and end of the package only log; there is no package-wide state, and existing managers are
// not touched.
void Automata_init(TarvoEnv_ptr env) { log_verbose(env, "Initializing the Automata package... \n"); }
void Automata_quit(TarvoEnv_ptr env) { log_verbose(env, "Quitting the Automata package... \n"); }
void Automata_reset(TarvoEnv_ptr env)
{
  // Quit comes first so that the log shows the old session ending before the new one begins.
  Automata_quit(env);
  Automata_init(env);
}

// Builds a manager whose encoders are those registered in the environment at this moment. An
// encoder registered later is not picked up; a BDD encoding can still be supplied through
// AutomataManager_set_bdd_enc, whereas the boolean one has no setter.
AutomataManager_ptr AutomataManager_create(TarvoEnv_ptr env)
{
  // The memory is allocated without running a constructor, so each field has to be assigned below.
  // A field or slot added to the struct needs its own assignment here.
  auto* self = (AutomataManager_ptr)MMalloc(sizeof(AutomataManager_TAG));
  env_object_init(ENV_OBJECT(self), env);
  // Set after the base initialisation, so that the manager's own finalizer is the one left in
  // place.
  self->finalize = manager_finalize;
  // Presence is checked before the lookup, so an environment without an encoder leads to null
  // here.
  self->bool_enc =
      TarvoEnv_has_value(env, ENV_BOOL_ENCODER) ? (BoolEnc_ptr)TarvoEnv_get_value(env, ENV_BOOL_ENCODER) : nullptr;
  self->bdd_enc = nullptr;
  // Clears the embedded view so its members hold defined values even when the environment has no
  // BDD encoder.
  self->env_enc = AutomataBddEncoding_TAG{};
  if (TarvoEnv_has_value(env, ENV_BDD_ENCODER)) {
    auto* enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
    self->env_enc.env = env;
    self->env_enc.dd = DDMgr_get_dd_manager(BddEnc_get_dd_manager(enc));
    self->env_enc.data = enc;
    self->env_enc.expr_to_bdd = env_expr_to_bdd;
    self->env_enc.bdd_to_expr = env_bdd_to_expr;
    // The manager now points into itself. Copying the struct byte by byte would leave the copy
    // referring to the original's env_enc, so managers must be passed by pointer.
    self->bdd_enc = &self->env_enc;
  }
  self->algorithm_type = AUTOMATA_ALGO_COMBINE;
  self->label_type = 0;
  self->reduction_algo_type = AUTOMATA_REDUCE_SIMULATION;
  self->keep_automaton_type = false;
  self->keep_complete = false;
  self->keep_support_set_in_location = false;
  self->minimize_automaton = false;
  self->use_sim_reduction = true;
  self->use_length_abstraction = false;
  // Every slot must be filled, because the public operations call through them without a null
  // check. Getter and setter of an option work on the same field, so replacing one usually means
  // replacing both.
  self->get_algorithm_type = manager_get_algorithm_type;
  self->set_algorithm_type = manager_set_algorithm_type;
  self->get_label_type = manager_get_label_type;
  self->set_label_type = manager_set_label_type;
  self->get_reduction_algo_type = manager_get_reduction_algo_type;
  self->set_reduction_algo_type = manager_set_reduction_algo_type;
  self->is_keep_automaton_type = manager_is_keep_automaton_type;
  self->set_keep_automaton_type = manager_set_keep_automaton_type;
  self->is_keep_complete = manager_is_keep_complete;
  self->set_keep_complete = manager_set_keep_complete;
  self->is_keep_support_set_in_location = manager_is_keep_support_set_in_location;
  self->set_keep_support_set_in_location = manager_set_keep_support_set_in_location;
  self->is_use_length_abstraction = manager_is_use_length_abstraction;
  self->set_use_length_abstraction = manager_set_use_length_abstraction;
  self->is_minimize_automaton = manager_is_minimize_automaton;
  self->set_minimize_automaton = manager_set_minimize_automaton;
  self->is_use_sim_reduction = manager_is_use_sim_reduction;
  self->set_use_sim_reduction = manager_set_use_sim_reduction;
  self->get_alphabet = manager_get_alphabet;
  return self;
}

// Cleanup ends in manager_finalize, which was installed at creation; the pointer must not be used
// afterwards.
void AutomataManager_destroy(AutomataManager_ptr self) { Object_destroy(OBJECT(self), nullptr); }
BoolEnc_ptr AutomataManager_get_bool_enc(AutomataManager_ptr self) { return self->bool_enc; }
// May return the address of the manager's own env_enc, in which case the result is valid only as
// long as the manager lives. It is null when no encoding was found or given.
AutomataBddEncoding_ptr AutomataManager_get_bdd_enc(AutomataManager_ptr self) { return self->bdd_enc; }
// Stores the pointer without copying or taking ownership, so enc must outlive its use through this
// manager. The embedded env_enc stays filled but is no longer what the getter returns.
void AutomataManager_set_bdd_enc(AutomataManager_ptr self, AutomataBddEncoding_ptr enc) { self->bdd_enc = enc; }


// From here down, each public call forwards to the slot of the same name, passing self so that a
// replacement function can reach the manager's fields.
int AutomataManager_get_algorithm_type(AutomataManager_ptr self) { return self->get_algorithm_type(self); }
void AutomataManager_set_algorithm_type(AutomataManager_ptr self, int type) { self->set_algorithm_type(self, type); }
int AutomataManager_get_label_type(AutomataManager_ptr self) { return self->get_label_type(self); }
void AutomataManager_set_label_type(AutomataManager_ptr self, int type) { self->set_label_type(self, type); }
int AutomataManager_get_reduction_algo_type(AutomataManager_ptr self) { return self->get_reduction_algo_type(self); }
void AutomataManager_set_reduction_algo_type(AutomataManager_ptr self, int type)
{
  self->set_reduction_algo_type(self, type);
}
bool AutomataManager_is_keep_automaton_type(AutomataManager_ptr self) { return self->is_keep_automaton_type(self); }
void AutomataManager_set_keep_automaton_type(AutomataManager_ptr self, bool v) { self->set_keep_automaton_type(self, v); }
bool AutomataManager_is_keep_complete(AutomataManager_ptr self) { return self->is_keep_complete(self); }
void AutomataManager_set_keep_complete(AutomataManager_ptr self, bool v) { self->set_keep_complete(self, v); }
bool AutomataManager_is_keep_support_set_in_location(AutomataManager_ptr self)
{
  return self->is_keep_support_set_in_location(self);
}
void AutomataManager_set_keep_support_set_in_location(AutomataManager_ptr self, bool v)
{
  self->set_keep_support_set_in_location(self, v);
}
bool AutomataManager_is_use_length_abstraction(AutomataManager_ptr self) { return self->is_use_length_abstraction(self); }
void AutomataManager_set_use_length_abstraction(AutomataManager_ptr self, bool v)
{
  self->set_use_length_abstraction(self, v);
}
bool AutomataManager_is_minimize_automaton(AutomataManager_ptr self) { return self->is_minimize_automaton(self); }
void AutomataManager_set_minimize_automaton(AutomataManager_ptr self, bool v) { self->set_minimize_automaton(self, v); }
bool AutomataManager_is_use_sim_reduction(AutomataManager_ptr self) { return self->is_use_sim_reduction(self); }
void AutomataManager_set_use_sim_reduction(AutomataManager_ptr self, bool v) { self->set_use_sim_reduction(self, v); }
// With the default slot the result is a new set on each call, and support is only read.
Set_t AutomataManager_get_alphabet(AutomataManager_ptr self, Set_t support) { return self->get_alphabet(self, support); }
