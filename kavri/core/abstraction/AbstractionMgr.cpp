// The abstraction manager: its private abstract environment, the predicate
// and mirror maps, and the abstract layers. Invariant: every predicate maps
// to a Boolean variable of an abstract layer, every mirror to a variable (or
// bit) of the abstract table with the concrete kind and type.
#include "kavri/core/abstraction/AbstractionMgr.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kavri/core/abstraction/abstractionInt.h"
#include "kavri/core/compile/KavriSymbTable.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/parvend/parvend.h"
#include "kavri/core/utils/E2E.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compile.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/ResolveSymbol.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/enc/enc.h"
#include "tarvo/core/ltl/ltl.h"
#include "tarvo/core/mc/mc.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/nodePkg.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prob.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/BiMap.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/wff.h"

namespace {

// Sets up the private environment in which one abstraction lives and keeps the record of what it
// tracks. AbstractionMgr_create starts the packages and opens the first layer. Each predicate or
// mirror added afterwards is declared in current_layer, entered in its BiMap under the concrete
// node, and followed by a drop of the expression cache. Lookups in both directions then read only
// the two maps. AbstractionMgr_destroy goes the other way: machines, cache and maps first, then
// the packages, then the environment itself.
SymbTable_ptr symb_table_of(TarvoEnv_ptr env) { return (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE); }

// Must follow every growth of precision: an expression abstracted with fewer predicates or mirrors
// would otherwise still be served from the cache. Resetting the pointer to null makes a second
// call harmless and marks the cache as empty.
void drop_cache(AbstractionMgr_ptr self)
{
  if (self->expr_cache != nullptr) {
    free_assoc(self->expr_cache);
    self->expr_cache = nullptr;
  }
}

// Keeps the caller's compile status record aside while the abstract
// environment's packages run.
struct SavedCmps {
  // The caller's record is only parked here; the destructor puts it back and never frees it.
  cmp_struct_ptr saved;
  // The packages work on the global cmps. With fresh false they start from null, with fresh true
  // from a new record of their own; in neither case do they touch the caller's.
  explicit SavedCmps(bool fresh) : saved(cmps) { cmps = fresh ? cmp_struct_init() : nullptr; }
  // Whatever record cmps holds at the end of the scope belongs to the guard and is released before
  // the caller's returns. Creation therefore leaves no record behind for the later stop, which is
  // why destruction asks for a fresh one.
  ~SavedCmps()
  {
    if (cmps != nullptr) cmp_struct_quit(cmps);
    cmps = saved;
  }
};

// Expects a string manager and the shared services in aenv already. The options package starts
// first because the handler it registers is read further down.
void start_abstract_packages(TarvoEnv_ptr aenv)
{
  Opt_Pkg_init(aenv);
  node_pkg_init(aenv);
  WordNumber_init(aenv);
  Parvend_init_opt(aenv);
  ProbPkg_init(aenv);
  WffPkg_init(aenv);
  Compile_init(aenv);
  KavriCompilePkg_init(aenv);
  Dd_init(aenv);
  TracePkg_init(aenv);
  Enc_init_bool_encoding(aenv);
  Enc_init_be_encoding(aenv);
  OptsHandler_ptr opts = (OptsHandler_ptr)TarvoEnv_get_value(aenv, ENV_OPTS_HANDLER);
  // Set before the BDD encoding starts, so that the encoding is set up with this value and not
  // with the one the options package left.
  set_bdd_static_order_heuristics(opts, 0);
  Enc_init_bdd_encoding(aenv, get_input_order_file(opts));
  Trux_init_trux_encoding(aenv);
  // The abstract properties are checked by the BDD engines of this
  // environment: their check functions are per environment, and without
  // them the first abstract check of the refinement loop (an INVARSPEC of
  // a small counter, say) ends the process.
  Mc_init(aenv);
  Ltl_Init(aenv);
}

// The string manager goes last: AbstractionMgr_create made it before any package started, so it
// has to outlive them all.
void stop_abstract_packages(TarvoEnv_ptr aenv)
{
  Trux_quit_encodings(aenv);
  Enc_quit_encodings(aenv);
  TracePkg_quit(aenv);
  ProbPkg_quit(aenv);
  WffPkg_quit(aenv);
  KavriCompilePkg_quit(aenv);
  Compile_quit(aenv);
  Dd_quit(aenv);
  WordNumber_quit(aenv);
  node_pkg_quit(aenv);
  Opt_Pkg_deinit(aenv);
  quit_string(aenv);
}

}  // namespace

AbstractionMgr_ptr AbstractionMgr_create(TarvoEnv_ptr concrete_env)
{
  // The result is open and ready to take precision: made is false, both maps are empty and the
  // first layer exists.
  auto self = new AbstractionMgr_TAG();
  self->input_mask = 2;
  self->output_mask = 7;
  self->concrete_env = concrete_env;
  self->layer_count = 0;
  self->current_layer = nullptr;
  self->predicates = BiMap_create();
  self->mirrors = BiMap_create();
  self->expr_cache = nullptr;
  self->made = false;
  {
    SavedCmps guard(false);
    TarvoEnv_ptr aenv = TarvoEnv_create();
    init_string(aenv);
    // The error manager, streams and logger are borrowed and not created anew, and they are in
    // place before the packages start. AbstractionMgr_destroy has to take them out again.
    TarvoEnv_set_value(aenv, ENV_ERROR_MANAGER, TarvoEnv_get_value(concrete_env, ENV_ERROR_MANAGER));
    TarvoEnv_set_value(aenv, ENV_STREAM_MANAGER, TarvoEnv_get_value(concrete_env, ENV_STREAM_MANAGER));
    TarvoEnv_set_value(aenv, ENV_LOGGER, TarvoEnv_get_value(concrete_env, ENV_LOGGER));
    start_abstract_packages(aenv);
    self->abstract_env = aenv;
    // Needs abstract_env to be set already, because the new layer goes into that environment's
    // symbol table.
    create_abstract_layer(self);
  }
  return self;
}

// Works on open and made managers alike; only a made one has machines to release. The concrete
// environment is left running.
void AbstractionMgr_destroy(AbstractionMgr_ptr self)
{
  SavedCmps guard(true);
  // The machines live in the abstract environment, so they go while its encodings and BDD package
  // are still up.
  if (self->made) abstraction_mgr_release_machines(self);
  drop_cache(self);
  BiMap_destroy(self->mirrors);
  BiMap_destroy(self->predicates);
  TarvoEnv_ptr aenv = self->abstract_env;
  // The packages stop while the shared services can still be reached; only afterwards are these
  // unhooked, so that destroying the environment leaves them to their owner.
  stop_abstract_packages(aenv);
  // The shared services belong to the concrete environment.
  TarvoEnv_remove_value(aenv, ENV_ERROR_MANAGER);
  TarvoEnv_remove_value(aenv, ENV_STREAM_MANAGER);
  TarvoEnv_remove_value(aenv, ENV_LOGGER);
  TarvoEnv_destroy(aenv);
  delete self;
}

// The copy has an abstract environment and layers of its own, so the two managers can later grow
// apart. The concrete nodes serve as keys in both, since both stand over the same concrete
// environment. The copy starts open, even when the source has been made.
AbstractionMgr_ptr abstractionmgr_copy(AbstractionMgr_ptr self)
{
  // Every predicate becomes an ordinary (state) predicate of the copy, under
  // a fresh name; the mirrors follow in their order.
  AbstractionMgr_ptr copy = AbstractionMgr_create(self->concrete_env);
  NodeList_ptr preds = BiMap_domain(self->predicates);
  for (ListIter_ptr it = NodeList_get_first_iter(preds); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    AbstractionMgr_add_predicate(copy, (node_ptr)NodeList_get_elem_at(preds, it));
  }
  NodeList_ptr mirrors = BiMap_domain(self->mirrors);
  for (ListIter_ptr it = NodeList_get_first_iter(mirrors); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    AbstractionMgr_add_mirror(copy, (node_ptr)NodeList_get_elem_at(mirrors, it));
  }
  return copy;
}

/* ------------------------------------------------------------ precision */

bool AbstractionMgr_has_predicate(AbstractionMgr_ptr self, node_ptr expr)
{
  return BiMap_domain_contains(self->predicates, expr);
}

namespace {

// Shared by the four adding functions. The choice between input and state variable has effects
// later: the BDD back end reads the kind back and lets the equivalence of an input predicate hold
// only on transitions. A predicate such as next(x) = x therefore belongs among the inputs, whereas
// x > 2 is a state predicate.
void add_predicate_var(AbstractionMgr_ptr self, node_ptr expr, const char* name, bool input)
{
  SymbTable_ptr ast = symb_table_of(self->abstract_env);
  node_ptr var = abstraction_make_fresh_symbol(ast, name);
  SymbType_ptr type = SymbTablePkg_boolean_type(self->abstract_env);
  if (input) {
    SymbLayer_declare_input_var(self->current_layer, var, type);
  } else {
    SymbLayer_declare_state_var(self->current_layer, var, type);
  }
  BiMap_put(self->predicates, expr, var);
  drop_cache(self);
}

// The name is sought in the concrete table although the variable is declared in the abstract one:
// the BDD back end declares the predicate variables again in a temporary layer of the concrete
// table, where they must not clash with model symbols.
std::string fresh_predicate_name(AbstractionMgr_ptr self)
{
  SymbTable_ptr cst = symb_table_of(self->concrete_env);
  node_ptr fresh = SymbTable_get_fresh_symbol_name(cst, "_____a_p_");
  char* text = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(self->concrete_env, ENV_WFF_PRINTER), fresh);
  // The printed text belongs to this function, so it is copied before being freed; a null text
  // gives an empty name.
  std::string name = text != nullptr ? text : "";
  free(text);
  return name;
}

}  // namespace

void AbstractionMgr_add_predicate_with_name(AbstractionMgr_ptr self, node_ptr expr, const char* name)
{
  add_predicate_var(self, expr, name, false);
}

void AbstractionMgr_add_predicate(AbstractionMgr_ptr self, node_ptr expr)
{
  add_predicate_var(self, expr, fresh_predicate_name(self).c_str(), false);
}

void AbstractionMgr_add_input_predicate_with_name(AbstractionMgr_ptr self, node_ptr expr, const char* name)
{
  add_predicate_var(self, expr, name, true);
}

void AbstractionMgr_add_input_predicate(AbstractionMgr_ptr self, node_ptr expr)
{
  add_predicate_var(self, expr, fresh_predicate_name(self).c_str(), true);
}

node_ptr AbstractionMgr_declare_abstract_state_var(AbstractionMgr_ptr self, const char* name)
{
  SymbTable_ptr ast = symb_table_of(self->abstract_env);
  node_ptr var = abstraction_make_fresh_symbol(ast, name);
  // Asking twice for one name gives the same variable. The variable enters neither map, so
  // AbstractionMgr_get_predicate answers null for it.
  if (SymbTable_is_symbol_declared(ast, var)) return var;
  SymbLayer_declare_state_var(self->current_layer, var, SymbTablePkg_boolean_type(self->abstract_env));
  return var;
}

node_ptr AbstractionMgr_get_predicate(AbstractionMgr_ptr self, node_ptr abstract_var)
{
  // The membership test comes first so that mirrors, monitors and unknown variables give null and
  // never reach the inverse lookup.
  if (!BiMap_codomain_contains(self->predicates, abstract_var)) return nullptr;
  return (node_ptr)BiMap_inverse_get(self->predicates, abstract_var);
}

// The maps hold exactly the node that was added: after mirroring one bit of x, the question about
// x itself is still answered with false.
bool AbstractionMgr_has_mirror(AbstractionMgr_ptr self, node_ptr var)
{
  return BiMap_domain_contains(self->mirrors, var) || BiMap_codomain_contains(self->mirrors, var);
}

// Declares the variable behind var in the abstract table with the same kind (frozen, state or
// input) and then maps var to its counterpart. A bit brings in its whole scalar variable, but only
// the bit is recorded as a mirror.
void AbstractionMgr_add_mirror(AbstractionMgr_ptr self, node_ptr var)
{
  TarvoEnv_ptr cenv = self->concrete_env;
  TarvoEnv_ptr aenv = self->abstract_env;
  SymbTable_ptr cst = symb_table_of(cenv);
  auto cbool = (BoolEnc_ptr)TarvoEnv_get_value(cenv, ENV_BOOL_ENCODER);
  const bool is_bit = node_get_type(var) == BIT;
  node_ptr scalar = is_bit ? car(var) : var;
  node_ptr ported = E2E_port_node(cenv, aenv, scalar);
  // Several bits may share one variable. Adding bit 0 of x declares x; adding bit 2 of x finds it
  // declared, skips this block and only records the second pair.
  if (SymbLayer_can_declare_var(self->current_layer, ported)) {
    // The layer owns the type it is given.
    SymbType_ptr ctype = is_bit ? SymbTable_get_var_type(cst, scalar) : SymbTablePkg_boolean_type(cenv);
    SymbType_ptr atype = E2E_port_type(cenv, aenv, ctype);
    // A mirror that is no bit gets a Boolean type whatever its own, so callers must pass other
    // variables bit by bit. Anything but a frozen, state or input variable breaks the
    // precondition.
    if (SymbTable_is_symbol_frozen_var(cst, scalar)) {
      SymbLayer_declare_frozen_var(self->current_layer, ported, atype);
    } else if (SymbTable_is_symbol_state_var(cst, scalar)) {
      SymbLayer_declare_state_var(self->current_layer, ported, atype);
    } else if (SymbTable_is_symbol_input_var(cst, scalar)) {
      SymbLayer_declare_input_var(self->current_layer, ported, atype);
    } else {
      UTILS_UNREACHABLE();
    }
  }
  node_ptr counterpart = ported;
  if (is_bit) {
    auto abool = (BoolEnc_ptr)TarvoEnv_get_value(aenv, ENV_BOOL_ENCODER);
    // The index is read with the concrete encoder and the bit built with the abstract one, so bit
    // 2 of the concrete x pairs with bit 2 of the abstract x.
    counterpart = BoolEnc_make_var_bit(abool, ported, BoolEnc_get_index_from_bit(cbool, var));
  }
  BiMap_put(self->mirrors, var, counterpart);
  drop_cache(self);
}

// Predicates win over mirrors: a Boolean variable tracked as both is represented by its predicate
// variable. Null means that the node is not tracked by itself.
node_ptr AbstractionMgr_get_abstract_variable(AbstractionMgr_ptr self, node_ptr concrete)
{
  if (BiMap_domain_contains(self->predicates, concrete)) return (node_ptr)BiMap_get(self->predicates, concrete);
  if (BiMap_domain_contains(self->mirrors, concrete)) return (node_ptr)BiMap_get(self->mirrors, concrete);
  return nullptr;
}

NodeList_ptr abstractionmgr_get_predicates(AbstractionMgr_ptr self) { return BiMap_domain(self->predicates); }
NodeList_ptr abstractionmgr_get_mirrors(AbstractionMgr_ptr self) { return BiMap_domain(self->mirrors); }
BiMap_ptr abstractionmgr_get_predicate_map(AbstractionMgr_ptr self) { return self->predicates; }
BiMap_ptr abstractionmgr_get_mirror_map(AbstractionMgr_ptr self) { return self->mirrors; }

/* ------------------------------------------------------------- accessors */

int AbstractionMgr_get_input_mask(AbstractionMgr_ptr self) { return self->input_mask; }
void AbstractionMgr_set_input_mask(AbstractionMgr_ptr self, int mask) { self->input_mask = mask; }
int AbstractionMgr_get_output_mask(AbstractionMgr_ptr self) { return self->output_mask; }
void AbstractionMgr_set_output_mask(AbstractionMgr_ptr self, int mask) { self->output_mask = mask; }
TarvoEnv_ptr AbstractionMgr_get_abstract_environment(AbstractionMgr_ptr self) { return self->abstract_env; }
TarvoEnv_ptr AbstractionMgr_get_concrete_environment(AbstractionMgr_ptr self) { return self->concrete_env; }
bool AbstractionMgr_has_been_made(AbstractionMgr_ptr self) { return self->made; }
unsigned AbstractionMgr_get_layer_count(AbstractionMgr_ptr self) { return self->layer_count; }

/* ------------------------------------------------------------ utilities */

void create_abstract_layer(AbstractionMgr_ptr self)
{
  SymbTable_ptr ast = symb_table_of(self->abstract_env);
  char name[32];
  // The count pads to two digits and is raised only after use: the first layer is model00, the
  // thirteenth model12.
  snprintf(name, sizeof name, "%s%02u", "model", self->layer_count);
  self->current_layer = SymbTable_create_layer(ast, name, SYMB_LAYER_POS_BOTTOM);
  SymbTable_layer_add_to_class(ast, name, ABSTRACTION_MODEL_CLASS);
  // Layers created later without a class of their own land in the model class too.
  SymbTable_set_default_layers_class_name(ast, ABSTRACTION_MODEL_CLASS);
  self->layer_count++;
}

// Gives the normalised, resolved name of the text without declaring it or testing whether it is
// taken. Uniqueness rests with the callers: fresh_predicate_name asks for an unused name, and
// AbstractionMgr_declare_abstract_state_var checks the table itself.
node_ptr abstraction_make_fresh_symbol(SymbTable_ptr symb_table, const char* text)
{
  TarvoEnv_ptr env = abstraction_env_of_table(symb_table);
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  auto normalizer = (MasterNormalizer_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER);
  node_ptr atom = NodeMgr_find_node(nodes, ATOM, (node_ptr)UStringMgr_find_string(strings, text), nullptr);
  ResolveSymbol_ptr rs = SymbTable_resolve_symbol(symb_table, atom, nullptr);
  return MasterNormalizer_normalize_node(normalizer, ResolveSymbol_get_resolved_name(rs));
}

// The prefix "m" with index 3 gives the symbol m3.
node_ptr abstraction_make_fresh_indexed_symbol(SymbTable_ptr symb_table, const char* prefix, int index)
{
  char text[256];
  snprintf(text, sizeof text, "%s%d", prefix, index);
  return abstraction_make_fresh_symbol(symb_table, text);
}

TarvoEnv_ptr abstraction_env_of_table(SymbTable_ptr st) { return EnvObject_get_environment(ENV_OBJECT(st)); }
