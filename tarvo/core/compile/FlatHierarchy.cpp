// The flat model record, its key -> (assignment, constraints) map and the
// whole-record operations (merge, ordering, self and type checks).
#include "tarvo/core/compile/FlatHierarchy.h"

#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/shell/cmd/cmd.h"

// Holds a flattened model as one record: expression sections, property lists, the variable set,
// and maps that tie variables to their assignments and constraints. Setters and adders fill the
// sections; the per-variable constraints are derived from init, invar, trans and urgent only when
// a lookup first asks for them. That calculation splits each section into parts and files them
// under keys v, SMALLINIT(v) or NEXT(v), or by section kind when a part reads no variable.
// Merging, dependency ordering and the checks all work on the same record. The symbol table and
// node manager are borrowed, while the maps and the variable set belong to the record.
struct FlatHierarchy_TAG {
  SymbTable_ptr symb_table;
  // False means that the four constraint sections may hold parts not yet filed in the maps. The
  // constraint lookups test it before they read.
  bool vars_constr_built;
  NodeMgr_ptr node_mgr;
  // Null stands for an empty section. Parts of init, invar and trans are joined by AND, those of
  // urgent by OR; assign is a list of (context . body) pairs.
  node_ptr init, invar, trans, input, assign, urgent;
  node_ptr justice, compassion, spec, ltlspec, invarspec, pslspec, compute;
  node_ptr preds, mirrors, property_patterns, psynth_problems, kltl_problems;
  Set_t vars;
  // Maps a key to a mutable pair whose car is the assigned expression and whose cdr is the
  // accumulated constraint. Either half may be null. The record owns the pair nodes but not the
  // expressions they point to.
  hash_ptr var_expr_associations;
  // Keyed by the section kind stored as an integer node; it holds the parts that depend on no
  // variable.
  hash_ptr constants_associations;
  // Used as a set: a present name maps to the integer node 1, since a null result from find_assoc
  // means that the name is absent.
  hash_ptr property_names;
};

namespace {

TarvoEnv_ptr env_of(const FlatHierarchy_ptr fh) { return EnvObject_get_environment(ENV_OBJECT(fh->symb_table)); }
ExprMgr_ptr exprs(const FlatHierarchy_ptr fh) { return (ExprMgr_ptr)TarvoEnv_get_value(env_of(fh), ENV_EXPR_MANAGER); }
OptsHandler_ptr opts(const FlatHierarchy_ptr fh) { return OptsHandler_of(env_of(fh)); }

// Points the global parser line at the node being handled and restores it on every exit from the
// scope, including the continue statements in the splitting loop. Scopes nest, as the section and
// its parts each open one.
struct LineScope {
  int saved;
  explicit LineScope(int line) : saved(tarvo_yylineno) { tarvo_yylineno = line; }
  ~LineScope() { tarvo_yylineno = saved; }
};

// Frees the pair node and tells the table to drop the entry, so the table no longer holds a
// pointer to a freed node.
assoc_retval free_pair(void*, void* value, void* arg) {
  if (value != nullptr) NodeMgr_free_node((NodeMgr_ptr)arg, (node_ptr)value);
  return ASSOC_DELETE;
}

// With create false an unknown key gives null and leaves the map unchanged, so lookups add no
// entries. With create true the caller gets a pair that it can update in place with setcar or
// setcdr.
node_ptr pair_of(FlatHierarchy_ptr fh, node_ptr key, bool create) {
  node_ptr pair = (node_ptr)find_assoc(fh->var_expr_associations, key);
  if (pair == nullptr && create) {
    pair = NodeMgr_cons(fh->node_mgr, nullptr, nullptr);
    insert_assoc(fh->var_expr_associations, key, pair);
  }
  return pair;
}

// Storing the same node again keeps the calculated constraints valid; only a real change postpones
// a new calculation to the next lookup.
void set_constraint_member(FlatHierarchy_ptr fh, node_ptr* member, node_ptr value) {
  if (*member != value) fh->vars_constr_built = false;
  *member = value;
}

const char* kind_name(int kind) {
  switch (kind) {
    case INIT: return "INIT";
    case INVAR: return "INVAR";
    case TRANS: return "TRANS";
    default: return "URGENT";
  }
}

// Splits a section at its separator (AND, OR for URGENT) and attaches each
// part to the keys of the variables it reads. Iterative: conjunctions of
// generated models are long.
void split_and_attach(FlatHierarchy_ptr fh, node_ptr section, int kind) {
  const int sep = kind == URGENT ? OR : AND;
  TarvoEnv_ptr env = env_of(fh);
  std::vector<node_ptr> todo{section};
  while (!todo.empty()) {
    node_ptr e = todo.back();
    todo.pop_back();
    if (e == nullptr) continue;
    Cmd_poll_interrupt(env);
    if (node_get_type(e) == sep) {
      // The right side is pushed first so that the left one is popped first. For a AND (b AND c)
      // the parts come out as a, b, c, which keeps the order of the section.
      todo.push_back(cdr(e));
      todo.push_back(car(e));
      continue;
    }
    LineScope line(node_get_lineno(e));
    Set_t deps = Formula_GetDependencies(fh->symb_table, e, nullptr);
    if (Set_IsEmpty(deps)) {
      if (opt_verbose_level_gt(opts(fh), 1)) {
        Logger_ptr logger = (Logger_ptr)TarvoEnv_get_value(env, ENV_LOGGER);
        Logger_log(logger, "Constant expression found in a %s statement in", kind_name(kind));
        ErrorMgr_start_parsing_err(ErrorMgr_of(env));
        Logger_nlog(logger, (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), " The expression is \"%N\"",
                    e);
        Logger_log(logger, ExprMgr_is_true(exprs(fh), e) ? " (Skipped)\n" : "\n");
      }
      // With no variable to serve as key, the part goes to the constants map instead. TRUE is
      // dropped, while a FALSE in an INIT section must survive, because it makes that section
      // unsatisfiable.
      if (!ExprMgr_is_true(exprs(fh), e)) FlatHierarchy_add_constant_constraints(fh, e, kind);
      Set_ReleaseSet(deps);
      continue;
    }
    SET_FOREACH(deps, it) {
      node_ptr v = (node_ptr)Set_GetMember(deps, it);
      node_ptr key;
      // The key tells in which role the variable is constrained. A TRANS part that reads x and y
      // is filed under both NEXT(x) and NEXT(y), an INIT part under SMALLINIT(x) and SMALLINIT(y),
      // and an INVAR part under x and y themselves.
      switch (kind) {
        case TRANS: key = NodeMgr_find_node(fh->node_mgr, NEXT, v, nullptr); break;
        case INIT: key = NodeMgr_find_node(fh->node_mgr, SMALLINIT, v, nullptr); break;
        case INVAR: case URGENT: key = v; break;
        default:
          StreamMgr_print_error(StreamMgr_of(env), "flat_hierarchy_calc_var_const_recur: Unknown expr type\n");
          ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
      }
      node_ptr pair = pair_of(fh, key, true);
      // The first part is stored as it is, later ones are joined on the right: after parts a and b
      // of an INVAR section the cdr is a AND b. The car, which holds the assignment, is not
      // touched.
      setcdr(pair, cdr(pair) == nullptr ? e : NodeMgr_find_node(fh->node_mgr, sep, cdr(pair), e));
    }
    Set_ReleaseSet(deps);
  }
}

void ensure_constraints(FlatHierarchy_ptr fh) {
  if (fh->vars_constr_built) return;
  if (opt_verbose_level_gt(opts(fh), 1)) {
    Logger_log((Logger_ptr)TarvoEnv_get_value(env_of(fh), ENV_LOGGER),
               "Triggering postponed calculation of vars constraints\n");
  }
  FlatHierarchy_calculate_vars_constraints(fh);
}

// Looks through one NEXT or SMALLINIT wrapper, so that a bit selection is recognised in all three
// key forms.
bool is_bit_selection_key(node_ptr key) {
  if (key == nullptr) return false;
  if (node_get_type(key) == NEXT || node_get_type(key) == SMALLINIT) key = car(key);
  return key != nullptr && node_get_type(key) == BIT_SELECTION;
}

}  // namespace

FlatHierarchy_ptr FlatHierarchy_create(SymbTable_ptr st) {
  // The value initialisation matters: it leaves every section null and vars_constr_built false, so
  // the first constraint lookup starts a calculation.
  auto* fh = new FlatHierarchy_TAG{};
  fh->symb_table = st;
  fh->node_mgr = (NodeMgr_ptr)TarvoEnv_get_value(EnvObject_get_environment(ENV_OBJECT(st)), ENV_NODE_MGR);
  fh->vars = Set_MakeEmpty();
  fh->var_expr_associations = new_assoc();
  fh->constants_associations = new_assoc();
  fh->property_names = new_assoc();
  return fh;
}

FlatHierarchy_ptr FlatHierarchy_create_from_members(SymbTable_ptr st, node_ptr init, node_ptr invar, node_ptr trans,
                                                    node_ptr input, node_ptr justice, node_ptr compassion) {
  return FlatHierarchy_create_from_members_timed(st, init, invar, trans, nullptr, input, justice, compassion);
}

FlatHierarchy_ptr FlatHierarchy_create_from_members_timed(SymbTable_ptr st, node_ptr init, node_ptr invar,
                                                          node_ptr trans, node_ptr urgent, node_ptr input,
                                                          node_ptr justice, node_ptr compassion) {
  // Building through the setters keeps the constraint flag under a single rule instead of writing
  // the members directly.
  FlatHierarchy_ptr fh = FlatHierarchy_create(st);
  FlatHierarchy_set_init(fh, init);
  FlatHierarchy_set_invar(fh, invar);
  FlatHierarchy_set_trans(fh, trans);
  FlatHierarchy_set_urgent(fh, urgent);
  FlatHierarchy_set_input(fh, input);
  FlatHierarchy_set_justice(fh, justice);
  FlatHierarchy_set_compassion(fh, compassion);
  return fh;
}

void FlatHierarchy_destroy(FlatHierarchy_ptr self) {
  // The pairs must be freed before their table, since the table is the only way to reach them.
  // Expressions, the symbol table and the node manager are left alone because the record does not
  // own them.
  Set_ReleaseSet(self->vars);
  clear_assoc_and_free_entries_arg(self->var_expr_associations, free_pair, self->node_mgr);
  free_assoc(self->var_expr_associations);
  free_assoc(self->constants_associations);
  free_assoc(self->property_names);
  delete self;
}

namespace {
assoc_retval copy_pair(void* key, void* value, void* arg) {
  auto* fh = (FlatHierarchy_ptr)arg;
  node_ptr pair = (node_ptr)value;
  // Pairs are changed in place by setcar and setcdr, so sharing one would let an update to the
  // copy show up in the source record. The expressions inside are shared.
  insert_assoc(fh->var_expr_associations, key,
               NodeMgr_cons(fh->node_mgr, pair == nullptr ? nullptr : car(pair), pair == nullptr ? nullptr : cdr(pair)));
  return ASSOC_CONTINUE;
}
}  // namespace

FlatHierarchy_ptr FlatHierarchy_copy(const FlatHierarchy_ptr self) {
  // The member-wise copy shares all sections and lists and takes over the constraint flag. The set
  // and the three maps are then replaced, because otherwise both records would destroy the same
  // ones.
  auto* fh = new FlatHierarchy_TAG(*self);
  fh->vars = Set_Copy(self->vars);
  fh->var_expr_associations = new_assoc();
  assoc_foreach(self->var_expr_associations, copy_pair, fh);
  fh->constants_associations = copy_assoc(self->constants_associations);
  fh->property_names = copy_assoc(self->property_names);
  return fh;
}

TarvoEnv_ptr FlatHierarchy_get_environment(const FlatHierarchy_ptr self) { return env_of(self); }
SymbTable_ptr FlatHierarchy_get_symb_table(const FlatHierarchy_ptr self) { return self->symb_table; }
void FlatHierarchy_set_symb_table(FlatHierarchy_ptr self, SymbTable_ptr st) { self->symb_table = st; }

node_ptr FlatHierarchy_get_init(const FlatHierarchy_ptr self) { return self->init; }
void FlatHierarchy_set_init(FlatHierarchy_ptr self, node_ptr n) { set_constraint_member(self, &self->init, n); }
void FlatHierarchy_add_init(FlatHierarchy_ptr self, node_ptr n) {
  // The joined expression goes through the same member helper as the setter, so adding a part also
  // invalidates the calculated constraints. A null section simply has nothing to join yet.
  set_constraint_member(self, &self->init, ExprMgr_and_nil(exprs(self), self->init, n));
}
node_ptr FlatHierarchy_get_invar(const FlatHierarchy_ptr self) { return self->invar; }
void FlatHierarchy_set_invar(FlatHierarchy_ptr self, node_ptr n) { set_constraint_member(self, &self->invar, n); }
void FlatHierarchy_add_invar(FlatHierarchy_ptr self, node_ptr n) {
  set_constraint_member(self, &self->invar, ExprMgr_and_nil(exprs(self), self->invar, n));
}
node_ptr FlatHierarchy_get_trans(const FlatHierarchy_ptr self) { return self->trans; }
void FlatHierarchy_set_trans(FlatHierarchy_ptr self, node_ptr n) { set_constraint_member(self, &self->trans, n); }
void FlatHierarchy_add_trans(FlatHierarchy_ptr self, node_ptr n) {
  set_constraint_member(self, &self->trans, ExprMgr_and_nil(exprs(self), self->trans, n));
}
node_ptr FlatHierarchy_get_urgent(const FlatHierarchy_ptr self) { return self->urgent; }
void FlatHierarchy_set_urgent(FlatHierarchy_ptr self, node_ptr n) { set_constraint_member(self, &self->urgent, n); }

// These members do not touch vars_constr_built, because the constraint calculation reads none of
// them. A section that it does read needs set_constraint_member instead.
#define PLAIN_MEMBER(member, getter, setter)                                         \
  node_ptr getter(const FlatHierarchy_ptr self) { return self->member; }            \
  void setter(FlatHierarchy_ptr self, node_ptr n) { self->member = n; }
// Prepends, so the element added last is the first in the list.
#define LIST_ADDER(member, adder) \
  void adder(FlatHierarchy_ptr self, node_ptr n) { self->member = NodeMgr_cons(self->node_mgr, n, self->member); }

PLAIN_MEMBER(input, FlatHierarchy_get_input, FlatHierarchy_set_input)
PLAIN_MEMBER(assign, FlatHierarchy_get_assign, FlatHierarchy_set_assign)
PLAIN_MEMBER(justice, FlatHierarchy_get_justice, FlatHierarchy_set_justice)
PLAIN_MEMBER(compassion, FlatHierarchy_get_compassion, FlatHierarchy_set_compassion)
PLAIN_MEMBER(spec, FlatHierarchy_get_spec, FlatHierarchy_set_spec)
PLAIN_MEMBER(ltlspec, FlatHierarchy_get_ltlspec, FlatHierarchy_set_ltlspec)
PLAIN_MEMBER(invarspec, FlatHierarchy_get_invarspec, FlatHierarchy_set_invarspec)
PLAIN_MEMBER(pslspec, FlatHierarchy_get_pslspec, FlatHierarchy_set_pslspec)
PLAIN_MEMBER(compute, FlatHierarchy_get_compute, FlatHierarchy_set_compute)
PLAIN_MEMBER(preds, FlatHierarchy_get_preds, FlatHierarchy_set_pred)
PLAIN_MEMBER(mirrors, FlatHierarchy_get_mirrors, FlatHierarchy_set_mirror)
PLAIN_MEMBER(property_patterns, FlatHierarchy_get_property_patterns, FlatHierarchy_set_property_patterns)
PLAIN_MEMBER(psynth_problems, FlatHierarchy_get_psynth_problems, FlatHierarchy_set_psynth_problems)
PLAIN_MEMBER(kltl_problems, FlatHierarchy_get_kltl_problems, FlatHierarchy_set_kltl_problems)
LIST_ADDER(preds, FlatHierarchy_add_pred)
LIST_ADDER(mirrors, FlatHierarchy_add_mirror)
LIST_ADDER(property_patterns, FlatHierarchy_add_property_pattern)
LIST_ADDER(psynth_problems, FlatHierarchy_add_psynth_problem)
LIST_ADDER(kltl_problems, FlatHierarchy_add_kltl_problem)

Set_t FlatHierarchy_get_vars(const FlatHierarchy_ptr self) { return self->vars; }
// The set operations return the set to use from then on, so the result has to be stored back.
void FlatHierarchy_add_var(FlatHierarchy_ptr self, node_ptr var) { self->vars = Set_AddMember(self->vars, var); }
void FlatHierarchy_remove_var(FlatHierarchy_ptr self, node_ptr var) { self->vars = Set_RemoveMember(self->vars, var); }

hash_ptr FlatHierarchy_get_var_expr_associations(const FlatHierarchy_ptr self) { return self->var_expr_associations; }
void FlatHierarchy_set_var_expr_associations(FlatHierarchy_ptr self, hash_ptr h) {
  // The record takes ownership of h and frees the map it replaces. Passing the map already in
  // place must do nothing, as it would otherwise be freed and then kept.
  if (h == self->var_expr_associations) return;
  clear_assoc_and_free_entries_arg(self->var_expr_associations, free_pair, self->node_mgr);
  free_assoc(self->var_expr_associations);
  self->var_expr_associations = h;
}
void FlatHierarchy_clear_var_expr_associations(FlatHierarchy_ptr self) {
  clear_assoc_and_free_entries_arg(self->var_expr_associations, free_pair, self->node_mgr);
}
hash_ptr FlatHierarchy_get_constants_associations(const FlatHierarchy_ptr self) {
  return self->constants_associations;
}
void FlatHierarchy_set_constants_associations(FlatHierarchy_ptr self, hash_ptr h) {
  if (h == self->constants_associations) return;
  free_assoc(self->constants_associations);
  self->constants_associations = h;
}
void FlatHierarchy_clear_constants_associations(FlatHierarchy_ptr self) { clear_assoc(self->constants_associations); }

// Returns false for a name that is already taken and true when it has been recorded.
bool FlatHierarchy_add_property_name(FlatHierarchy_ptr self, node_ptr name) {
  if (find_assoc(self->property_names, name) != nullptr) return false;
  insert_assoc(self->property_names, name, NODE_FROM_INT(1));
  return true;
}

// Replaces an earlier assignment for the key; constraints already collected in the same pair stay.
void FlatHierarchy_insert_assign(FlatHierarchy_ptr self, node_ptr key, node_ptr rhs) {
  setcar(pair_of(self, key, true), rhs);
}

node_ptr FlatHierarchy_lookup_assign(FlatHierarchy_ptr self, node_ptr key) {
  if (is_bit_selection_key(key)) {
    TarvoEnv_ptr env = env_of(self);
    ErrorMgr_ptr errors = ErrorMgr_of(env);
    ErrorMgr_start_parsing_err(errors);
    StreamMgr_nprint_error(StreamMgr_of(env), (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER),
                           "Bit selection '%N':\n", key);
    StreamMgr_print_error(StreamMgr_of(env), "Error: Current version does not support assignment of bit selections.\n");
    ErrorMgr_finish_parsing_err(errors);
  }
  node_ptr pair = pair_of(self, key, false);
  return pair == nullptr ? nullptr : car(pair);
}

// Conjoins e directly into the pair, independently of the sections; the flag that governs the
// postponed calculation is not changed.
void FlatHierarchy_add_constraints(FlatHierarchy_ptr self, node_ptr key, node_ptr e) {
  node_ptr pair = pair_of(self, key, true);
  setcdr(pair, cdr(pair) == nullptr ? e : NodeMgr_find_node(self->node_mgr, AND, cdr(pair), e));
}

// The first expression of a kind is stored as it is. Later ones are combined as their section is:
// f and then g give f AND g for INIT, INVAR and TRANS, and f OR g for URGENT.
void FlatHierarchy_add_constant_constraints(FlatHierarchy_ptr self, node_ptr e, int kind) {
  node_ptr old = (node_ptr)find_assoc(self->constants_associations, NODE_FROM_INT(kind));
  if (old == nullptr) {
    insert_assoc(self->constants_associations, NODE_FROM_INT(kind), e);
    return;
  }
  switch (kind) {
    case TRANS: case INIT: case INVAR:
      insert_assoc(self->constants_associations, NODE_FROM_INT(kind), ExprMgr_and(exprs(self), old, e));
      break;
    case URGENT:
      insert_assoc(self->constants_associations, NODE_FROM_INT(kind), ExprMgr_or_nil(exprs(self), old, e));
      break;
    default:
      UTILS_UNREACHABLE();
  }
}

void FlatHierarchy_calculate_vars_constraints(FlatHierarchy_ptr self) {
  Logger_ptr logger = (Logger_ptr)TarvoEnv_get_value(env_of(self), ENV_LOGGER);
  const bool verbose = opt_verbose_level_gt(opts(self), 1);
  if (verbose) Logger_log(logger, "FlatHierarchy: calculating vars constraints...\n");
  const std::pair<node_ptr, int> sections[] = {
      {self->init, INIT}, {self->invar, INVAR}, {self->trans, TRANS}, {self->urgent, URGENT}};
  for (const auto& s : sections) {
    // An empty section has no node whose line could be read, so it is passed over before
    // node_get_lineno.
    if (s.first == nullptr) continue;
    LineScope line(node_get_lineno(s.first));
    split_and_attach(self, s.first, s.second);
  }
  // Set only after all four sections are done, so that the flag never announces a calculation that
  // is still running.
  self->vars_constr_built = true;
  if (verbose) Logger_log(logger, "FlatHierarchy: vars constraints calculated\n");
}

// May run the postponed calculation, so a lookup can add entries to the maps. Null means that
// nothing constrains the key; a key that has only an assignment also gives null.
node_ptr FlatHierarchy_lookup_constraints(FlatHierarchy_ptr self, node_ptr key) {
  ensure_constraints(self);
  node_ptr pair = pair_of(self, key, false);
  return pair == nullptr ? nullptr : cdr(pair);
}

node_ptr FlatHierarchy_lookup_constant_constraints(FlatHierarchy_ptr self, int kind) {
  ensure_constraints(self);
  return (node_ptr)find_assoc(self->constants_associations, NODE_FROM_INT(kind));
}

// The const applies to the pointer, not to the record: the constraint lookups made on other below
// can run its postponed calculation and fill its maps. Its sections are only read.
void FlatHierarchy_mergeinto(FlatHierarchy_ptr self, const FlatHierarchy_ptr other) {
  ExprMgr_ptr em = exprs(self);
  self->init = ExprMgr_and_nil(em, self->init, other->init);
  self->invar = ExprMgr_and_nil(em, self->invar, other->invar);
  self->trans = ExprMgr_and_nil(em, self->trans, other->trans);
  self->input = ExprMgr_and_nil(em, self->input, other->input);
  self->urgent = ExprMgr_or_nil(em, self->urgent, other->urgent);

  // ASSIGN sections by context, in the order the contexts are met.
  std::vector<std::pair<node_ptr, node_ptr>> pending;
  // Bodies are first grouped by context, compared by node identity. If other holds (c1 . a), (c2 .
  // b), (c1 . c), pending becomes (c1, a AND c), (c2, b). With (c2 . d) in self, the result is (c1
  // . a AND c), (c2 . d AND b).
  for (node_ptr l = other->assign; l != nullptr; l = cdr(l)) {
    node_ptr ctx = car(car(l)), body = cdr(car(l));
    if (body == nullptr || ExprMgr_is_true(em, body)) continue;
    bool found = false;
    for (auto& p : pending) {
      if (p.first == ctx) {
        p.second = ExprMgr_and_nil(em, p.second, body);
        found = true;
      }
    }
    if (!found) pending.emplace_back(ctx, body);
  }
  // The list and its pairs may be shared with a copy of this record (a copy
  // shares its members): a merged element is a new pair in a new list, so
  // that the record copied from keeps its own ASSIGN sections.
  if (!pending.empty()) {
    std::vector<node_ptr> elems;
    for (node_ptr l = self->assign; l != nullptr; l = cdr(l)) {
      node_ptr elem = car(l);
      for (auto it = pending.begin(); it != pending.end(); ++it) {
        if (it->first == car(elem)) {
          elem = NodeMgr_cons(self->node_mgr, car(elem), ExprMgr_and_nil(em, cdr(elem), it->second));
          // The erase invalidates the iterator, so the loop must stop at once. It also means that
          // only the first element with this context takes the body, and that pending ends up with
          // just the contexts new to self.
          pending.erase(it);
          break;
        }
      }
      elems.push_back(elem);
    }
    node_ptr rebuilt = nullptr;
    // Building from the back keeps the elements in their former order, since cons adds at the
    // front.
    for (auto it = elems.rbegin(); it != elems.rend(); ++it) rebuilt = NodeMgr_cons(self->node_mgr, *it, rebuilt);
    self->assign = rebuilt;
  }
  for (const auto& p : pending) {
    self->assign = NodeMgr_cons(self->node_mgr, NodeMgr_cons(self->node_mgr, p.first, p.second), self->assign);
  }

  for (int kind : {INIT, INVAR, TRANS, URGENT}) {
    FlatHierarchy_add_constant_constraints(self, FlatHierarchy_lookup_constant_constraints(other, kind), kind);
  }

  // The two arrays are walked in step by index. A list member added to one must be added at the
  // same position in the other, or lists of different kinds would be joined.
  node_ptr* lists[] = {&self->justice, &self->compassion, &self->spec, &self->ltlspec, &self->invarspec,
                       &self->pslspec, &self->compute, &self->preds, &self->mirrors, &self->property_patterns,
                       &self->psynth_problems, &self->kltl_problems};
  node_ptr const* others[] = {&other->justice, &other->compassion, &other->spec, &other->ltlspec,
                              &other->invarspec, &other->pslspec, &other->compute, &other->preds,
                              &other->mirrors, &other->property_patterns, &other->psynth_problems,
                              &other->kltl_problems};
  for (size_t i = 0; i < sizeof(lists) / sizeof(lists[0]); ++i) {
    *lists[i] = append_ns(self->node_mgr, *lists[i], *others[i]);
  }

  self->vars = Set_Union(self->vars, other->vars);
  SET_FOREACH(other->vars, it) {
    node_ptr v = (node_ptr)Set_GetMember(other->vars, it);
    // These are the three forms under which assignments and constraints are stored. An assignment
    // from other replaces the one in self, whereas constraints are conjoined. The keys come from
    // the node manager of self, so finding them in other relies on both records using the same
    // nodes.
    node_ptr keys[] = {v, NodeMgr_find_node(self->node_mgr, SMALLINIT, v, nullptr),
                       NodeMgr_find_node(self->node_mgr, NEXT, v, nullptr)};
    for (node_ptr key : keys) {
      node_ptr a = FlatHierarchy_lookup_assign(other, key);
      if (a != nullptr) FlatHierarchy_insert_assign(self, key, a);
      node_ptr c = FlatHierarchy_lookup_constraints(other, key);
      if (c != nullptr) FlatHierarchy_add_constraints(self, key, c);
    }
  }
  assoc_foreach(
      other->property_names,
      [](void* key, void*, void* arg) -> assoc_retval {
        // Names present in both records are written again with the same value, so the result is a
        // plain union.
        insert_assoc((hash_ptr)arg, key, NODE_FROM_INT(1));
        return ASSOC_CONTINUE;
      },
      self->property_names);
}

namespace {
// The map leads from a name to the set of names whose expressions read it, the reverse of a
// dependency set. The seen set gathers every name that must appear in the result, with or without
// readers.
struct OrderState {
  FlatHierarchy_ptr fh;
  hash_ptr map;
  Set_t seen;
};

void add_dependent(OrderState& s, node_ptr d, node_ptr key) {
  Set_t deps = (Set_t)find_assoc(s.map, d);
  Set_t updated = Set_AddMember(deps == nullptr ? Set_MakeEmpty() : deps, key);
  insert_assoc(s.map, d, updated);
}

// Gives a dependency an entry even when it is read only by itself, so the map returned to the
// caller covers each dependency found.
void ensure_entry(OrderState& s, node_ptr d) {
  if (find_assoc(s.map, d) == nullptr) insert_assoc(s.map, d, Set_MakeEmpty());
}
}  // namespace

// Lists names so that what is read comes before its readers, as far as cycles allow. It works on
// the pairs already in the map and does not start the postponed constraint calculation. Since the
// whole pair is examined, constraints count as well as assignments.
NodeList_ptr FlatHierarchy_get_ordered_vars(const FlatHierarchy_ptr self, hash_ptr* out_map) {
  OrderState s{self, new_assoc(), Set_MakeEmpty()};
  // Keys in a stable order: the map's own iteration order is not.
  std::vector<std::pair<node_ptr, node_ptr>> entries;
  assoc_foreach(
      self->var_expr_associations,
      [](void* key, void* value, void* arg) -> assoc_retval {
        ((std::vector<std::pair<node_ptr, node_ptr>>*)arg)->emplace_back((node_ptr)key, (node_ptr)value);
        return ASSOC_CONTINUE;
      },
      &entries);
  // The pair nodes are not shared: the normalised copy is what the
  // dependency cache may keep.
  auto* normalizer = (MasterNormalizer_ptr)TarvoEnv_get_value(env_of(self), ENV_NODE_NORMALIZER);
  for (const auto& [key, pair] : entries) {
    Set_t deps = pair == nullptr ? Set_MakeEmpty()
                                 : Formula_GetDependenciesByType(self->symb_table,
                                                                 MasterNormalizer_normalize_node(normalizer, pair),
                                                                 nullptr, VFT_CNIF, true);
    const int kind = node_get_type(key);
    if (kind == SMALLINIT || kind == NEXT) {
      // An initial value is ordered under the plain variable, while NEXT(x) remains a name of its
      // own. If NEXT(x) is assigned y, the map gets y -> {NEXT(x)}, and y ends up before NEXT(x)
      // in the list.
      node_ptr k = kind == SMALLINIT ? car(key) : key;
      s.seen = Set_AddMember(s.seen, k);
      SET_FOREACH(deps, it) {
        node_ptr d = (node_ptr)Set_GetMember(deps, it);
        s.seen = Set_AddMember(s.seen, d);
        ensure_entry(s, d);
        // A name that reads itself adds no edge, as it cannot come before itself.
        if (d != k) add_dependent(s, d, k);
      }
    } else {
      // An entry under the plain variable holds in the current and in the next state, so both
      // forms are made readers. If x depends on z, the map gets z -> {x, NEXT(x)}.
      node_ptr next = NodeMgr_find_node(self->node_mgr, NEXT, key, nullptr);
      s.seen = Set_AddMember(s.seen, key);
      s.seen = Set_AddMember(s.seen, next);
      SET_FOREACH(deps, it) {
        node_ptr d = (node_ptr)Set_GetMember(deps, it);
        s.seen = Set_AddMember(s.seen, d);
        ensure_entry(s, d);
        if (d != key) {
          add_dependent(s, d, key);
          add_dependent(s, d, next);
        }
      }
    }
    Set_ReleaseSet(deps);
  }

  // Depth-first post-order with an explicit stack; each name is prepended
  // after every key that reads it.
  NodeList_ptr result = NodeList_create();
  hash_ptr visited = new_assoc();
  SET_FOREACH(s.seen, it) {
    node_ptr root = (node_ptr)Set_GetMember(s.seen, it);
    if (find_assoc(visited, root) != nullptr) continue;
    // A frame remembers how far the readers of its name have been visited, which replaces the
    // recursion and keeps long dependency chains off the call stack.
    struct Frame { node_ptr name; Set_Iterator_t next; Set_t deps; };
    std::vector<Frame> stack;
    insert_assoc(visited, root, NODE_FROM_INT(1));
    Set_t d0 = (Set_t)find_assoc(s.map, root);
    stack.push_back({root, Set_GetFirstIter(d0), d0});
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (!Set_IsEndIter(f.next)) {
        node_ptr child = (node_ptr)Set_GetMember(f.deps, f.next);
        // The iterator must advance before the push below, because push_back can move the frames
        // and leave f dangling. After the push f is not used again.
        f.next = Set_GetNextIter(f.next);
        if (find_assoc(visited, child) == nullptr) {
          // Names are marked when pushed, not when finished, so a cycle such as x reading y and y
          // reading x ends, with an order that depends on the starting name.
          insert_assoc(visited, child, NODE_FROM_INT(1));
          Set_t dc = (Set_t)find_assoc(s.map, child);
          stack.push_back({child, Set_GetFirstIter(dc), dc});
        }
        continue;
      }
      NodeList_prepend(result, f.name);
      stack.pop_back();
    }
  }
  free_assoc(visited);
  Set_ReleaseSet(s.seen);
  // With out_map given, the caller takes over the map and the sets in it. Otherwise each set is
  // released before the table is freed.
  if (out_map != nullptr) {
    *out_map = s.map;
  } else {
    assoc_foreach(
        s.map,
        [](void*, void* value, void*) -> assoc_retval {
          Set_ReleaseSet((Set_t)value);
          return ASSOC_DELETE;
        },
        nullptr);
    free_assoc(s.map);
  }
  return result;
}

// Checks that every variable read by the listed sections belongs to vars. The first section that
// fails is reported with both sets and raised as an internal error.
void FlatHierarchy_self_check(const FlatHierarchy_ptr self) {
  node_ptr sections[] = {self->init,    self->invar,   self->trans,      self->input,
                         self->assign,  self->urgent,  self->justice,    self->compassion,
                         self->spec,    self->ltlspec, self->invarspec,  self->compute};
  TarvoEnv_ptr env = env_of(self);
  for (node_ptr e : sections) {
    Set_t deps = Formula_GetDependencies(self->symb_table, e, nullptr);
    // Tests whether deps is a subset of vars: reading {x, y} with vars {x, y, z} passes, while
    // reading {w} fails.
    const bool ok = Set_Contains(self->vars, deps);
    if (!ok) {
      StreamMgr_ptr streams = StreamMgr_of(env);
      MasterPrinter_ptr printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
      StreamMgr_nprint_error(streams, printer, "The dependency set of expr\n%N\n", e);
      Set_PrintSet(printer, StreamMgr_get_error_stream(streams), deps, nullptr, nullptr);
      StreamMgr_print_error(streams, "is not cointained in the set of vars of the flat hierarchy");
      Set_PrintSet(printer, StreamMgr_get_error_stream(streams), self->vars, nullptr, nullptr);
      Set_ReleaseSet(deps);
      ErrorMgr_internal_error(ErrorMgr_of(env), "FlatHierachy failed self-check.");
    }
    Set_ReleaseSet(deps);
  }
}

bool FlatHierarchy_type_check(FlatHierarchy_ptr self) {
  TypeChecker_ptr tc = SymbTable_get_type_checker(self->symb_table);
  NodeList_ptr layers = SymbTable_get_layers(self->symb_table);
  bool ok = true;
  // The test of ok in the loop condition ends the walk at the first layer that fails, and the
  // constraints are then not checked at all.
  for (ListIter_ptr it = NodeList_get_first_iter(layers); ok && !ListIter_is_end(it); it = ListIter_get_next(it)) {
    ok = TypeChecker_check_layer(tc, (SymbLayer_ptr)NodeList_get_elem_at(layers, it));
  }
  node_ptr assigns = nullptr;
  // The checker is given only the bodies, without their contexts. Consing turns the order round,
  // so the list is reversed afterwards to follow the ASSIGN sections again.
  for (node_ptr l = self->assign; l != nullptr; l = cdr(l)) assigns = NodeMgr_cons(self->node_mgr, cdr(car(l)), assigns);
  assigns = reverse(assigns);
  if (ok) {
    ok = TypeChecker_check_constraints(tc, self->init, self->trans, self->invar, assigns, self->urgent, self->justice,
                                       self->compassion);
  }
  // The list was made for this call and is freed whether or not the check passed; the bodies still
  // belong to the record.
  free_list(self->node_mgr, assigns);
  // A violation is signalled through the error manager and not by the return value, which is true
  // on the only return path.
  if (!ok) ErrorMgr_error_type_system_violation(ErrorMgr_of(env_of(self)));
  return true;
}
