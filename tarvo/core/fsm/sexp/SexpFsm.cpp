// Expression-level machines: construction from a flat hierarchy with every
// conjunct entering each section once, copies sharing the per-variable
// triples, synchronous products and the boolean form.
#include "tarvo/core/fsm/sexp/SexpFsm.h"

#include "tarvo/core/fsm/sexp/SexpInliner.h"

#include <unordered_map>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/enc/bool/compileBEval.h"
#include "tarvo/core/compile/pne/pne.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

// Builds, copies, combines and booleanises machines whose sections are expression trees.
// Construction copies the flat hierarchy, gives each variable a triple of its constraints and
// assignments, then writes the conjunction of the remaining sections, the constant part and the
// triples back into that copy, which the section getters read. The boolean form runs this
// construction first and then converts sections of its own hierarchy. Copies have their own
// hierarchy and table, but the triples behind the table are shared and counted by shared_count. A
// product gives the machine new triples and, if the old ones were shared, a new counter.
struct SexpFsmVarTable {
  std::unordered_map<node_ptr, VarFsm*> map;
};

namespace {

// Goes through symb_table, so that member must be set before this helper, or any helper below that
// uses it, is called.
TarvoEnv_ptr env_of(const SexpFsm_ptr self) { return EnvObject_get_environment(ENV_OBJECT(self->symb_table)); }
ExprMgr_ptr exprs_of(const SexpFsm_ptr self) { return (ExprMgr_ptr)TarvoEnv_get_value(env_of(self), ENV_EXPR_MANAGER); }
NodeMgr_ptr nodes_of(const SexpFsm_ptr self) { return (NodeMgr_ptr)TarvoEnv_get_value(env_of(self), ENV_NODE_MGR); }

VarFsm* var_fsm_create(node_ptr init, node_ptr invar, node_ptr next) { return new VarFsm{init, invar, next}; }

// Most recent group in which each conjunct was taken (keyed by node).
typedef std::unordered_map<node_ptr, int> SimplifyTable;

// Walks the top-level AND spine; a conjunct already taken in this group
// becomes TRUE, so every conjunct enters the group once.
node_ptr simplify_expr(SexpFsm_ptr self, SimplifyTable& table, node_ptr expr, int group) {
  // For a & (b & a) in one group, the first a and b are kept and the second a becomes TRUE, so the
  // result is built from a and (b and TRUE). The table holds one group per node: taking the node
  // for another group replaces the mark, and a later repeat in the first group is then kept, which
  // does not change the meaning of the conjunction.
  ExprMgr_ptr em = exprs_of(self);
  if (expr == nullptr) return ExprMgr_true(em);
  // Iterative post-order over the AND spine (long conjunctions are deep):
  // state 0 visits a node, state 1 combines the results of its operands.
  std::vector<std::pair<node_ptr, int>> work{{expr, 0}};
  std::vector<node_ptr> results;
  while (!work.empty()) {
    auto [n, state] = work.back();
    work.pop_back();
    auto it = table.find(n);
    if (state == 0) {
      // An empty operand (a section that was never set) is TRUE.
      if (n == nullptr) {
        results.push_back(ExprMgr_true(em));
        continue;
      }
      if (it != table.end() && it->second == group) {
        results.push_back(ExprMgr_true(em));
        continue;
      }
      if (node_get_type(n) == AND) {
        // The stack is last in, first out, so the left operand is handled first, then the right,
        // then this node again in state 1. The first occurrence from the left is thus the one that
        // stays.
        work.push_back({n, 1});
        work.push_back({cdr(n), 0});
        work.push_back({car(n), 0});
      } else {
        results.push_back(n);
        table[n] = group;
      }
    } else {
      // The right operand finished last, so its result is on top; popping in the other order would
      // swap the operands.
      node_ptr r = results.back();
      results.pop_back();
      node_ptr l = results.back();
      results.pop_back();
      results.push_back(ExprMgr_and(em, l, r));
      // The conjunction itself is marked too, so meeting the same AND node again in this group
      // gives TRUE without walking its operands.
      table[n] = group;
    }
  }
  return results.back();
}

[[noreturn]] void report(SexpFsm_ptr self, const char* msg) { ErrorMgr_rpterr(ErrorMgr_of(env_of(self)), "%s", msg); }

// Arrays count as infinite here along with infinite-precision types. A symbol without a type is
// passed over.
bool has_infinite_vars(SymbTable_ptr st, const Set_t vars) {
  SET_FOREACH(vars, it) {
    SymbType_ptr type = SymbTable_get_symbol_type(st, (node_ptr)Set_GetMember(vars, it));
    if (type != nullptr &&
        (SymbType_is_infinite_precision(type) || SymbType_is_wordarray(type) || SymbType_is_intarray(type))) {
      return true;
    }
  }
  return false;
}

// Deletes the record as the type sexp_fsm_copy and SexpFsm_create allocate. The boolean machine
// has its own finalizer for the same reason.
void sexp_fsm_finalize(Object_ptr object, void*) {
  SexpFsm_ptr self = SEXP_FSM(object);
  sexp_fsm_deinit(self);
  delete self;
}

Object_ptr sexp_fsm_copy(const Object_ptr object) {
  SexpFsm_ptr copy = new SexpFsm_TAG();
  sexp_fsm_copy_aux(SEXP_FSM(object), copy);
  return OBJECT(copy);
}

void bool_sexp_fsm_finalize(Object_ptr object, void*) {
  BoolSexpFsm_ptr self = BOOL_SEXP_FSM(object);
  bool_sexp_fsm_deinit(self);
  delete self;
}

Object_ptr bool_sexp_fsm_copy(const Object_ptr object) {
  BoolSexpFsm_ptr copy = new BoolSexpFsm_TAG();
  bool_sexp_fsm_copy_aux(BOOL_SEXP_FSM(object), copy);
  return OBJECT(copy);
}

// The result is a new record in all four cases, even when one side is missing and its expressions
// are simply taken over. The caller can therefore own it and delete either operand. With both
// sides missing, the three parts are TRUE.
VarFsm* var_fsm_product(ExprMgr_ptr em, const VarFsm* a, const VarFsm* b) {
  if (a == nullptr && b == nullptr) return var_fsm_create(ExprMgr_true(em), ExprMgr_true(em), ExprMgr_true(em));
  if (a == nullptr) return var_fsm_create(b->init, b->invar, b->next);
  if (b == nullptr) return var_fsm_create(a->init, a->invar, a->next);
  return var_fsm_create(ExprMgr_and_nil(em, a->init, b->init), ExprMgr_and_nil(em, a->invar, b->invar),
                        ExprMgr_and_nil(em, a->next, b->next));
}

// Null means the variable has no triple. Using find rather than indexing matters, because indexing
// would insert a null entry that later lookups and copies would see.
const VarFsm* lookup(const SexpFsm_ptr self, node_ptr var) {
  auto it = self->var_fsm_table->map.find(var);
  return it == self->var_fsm_table->map.end() ? nullptr : it->second;
}

// Conjuncts booleanised one by one; null stays null. The right conjunct
// goes first: booleanising may declare determinisation variables, whose
// numbers then follow that fixed order whatever the compiler.
node_ptr booleanize(BoolSexpFsm_ptr self, node_ptr expr) {
  if (expr == nullptr) return nullptr;
  ExprMgr_ptr em = exprs_of(self);
  // Splitting at the ANDs keeps the conjunct structure in the boolean form; any other node is
  // handed whole to the compiler.
  if (node_get_type(expr) == AND) {
    node_ptr right = booleanize(self, cdr(expr));
    node_ptr left = booleanize(self, car(expr));
    return ExprMgr_and(em, left, right);
  }
  return Compile_expr2bexpr(self->enc, self->det_layer, expr);
}

}  // namespace

void sexp_fsm_init(SexpFsm_ptr self, const FlatHierarchy_ptr hierarchy, const Set_t vars) {
  object_init(OBJECT(self));
  self->symb_table = FlatHierarchy_get_symb_table(hierarchy);
  // From here on only the private copies of the hierarchy and the variable set are used, so the
  // sections rewritten below never show in the caller's hierarchy.
  self->hierarchy = FlatHierarchy_copy(hierarchy);
  self->vars = Set_Copy(vars);
  self->symbols_list = nullptr;
  self->inline_enabled = opt_symb_inlining(OptsHandler_of(env_of(self)));
  self->is_boolean = false;
  self->var_fsm_table = new SexpFsmVarTable();
  // Stays null until all triples are built, so that sexp_fsm_deinit can run on a half-built
  // machine: deleting null does nothing.
  self->constant_var_fsm = nullptr;
  self->shared_count = new int(1);
  ExprMgr_ptr em = exprs_of(self);
  NodeMgr_ptr nodes = nodes_of(self);
  FlatHierarchy_ptr h = self->hierarchy;
  // One table serves the whole construction. The variables are treated first, then the constant
  // part, then the hierarchy's own sections, so a conjunct repeated within a section tends to stay
  // in the most specific place and become TRUE in the later ones.
  SimplifyTable table;

  SET_FOREACH(self->vars, it) {
    node_ptr v = (node_ptr)Set_GetMember(self->vars, it);
    // The hierarchy files constraints and assignments under three keys: init(v) for the initial
    // part, v itself for the invariant part and next(v) for the transition part. With init(v) := 0
    // and nothing else for v, the initial part gets the equation init(v) EQDEF 0 and no equation
    // enters the other two.
    node_ptr init_v = NodeMgr_find_node(nodes, SMALLINIT, v, nullptr);
    node_ptr next_v = ExprMgr_next(em, v, self->symb_table);
    const int saved_line = tarvo_yylineno;
    node_ptr init_part = ExprMgr_and(em, ExprMgr_true(em), FlatHierarchy_lookup_constraints(h, init_v));
    node_ptr invar_part = ExprMgr_and(em, ExprMgr_true(em), FlatHierarchy_lookup_constraints(h, v));
    node_ptr next_part = ExprMgr_and(em, ExprMgr_true(em), FlatHierarchy_lookup_constraints(h, next_v));
    node_ptr a = FlatHierarchy_lookup_assign(h, init_v);
    if (a != nullptr) {
      // The global line number follows the assignment while its equation is built, and is restored
      // once all three parts are done so that the caller's position is not lost.
      tarvo_yylineno = node_get_lineno(a);
      init_part = ExprMgr_and(em, init_part, NodeMgr_find_node(nodes, EQDEF, init_v, a));
    }
    a = FlatHierarchy_lookup_assign(h, v);
    if (a != nullptr) {
      tarvo_yylineno = node_get_lineno(a);
      invar_part = ExprMgr_and(em, invar_part, NodeMgr_new_node(nodes, EQDEF, v, a));
    }
    a = FlatHierarchy_lookup_assign(h, next_v);
    if (a != nullptr) {
      tarvo_yylineno = node_get_lineno(a);
      next_part = ExprMgr_and(em, next_part, NodeMgr_new_node(nodes, EQDEF, next_v, a));
    }
    tarvo_yylineno = saved_line;
    init_part = simplify_expr(self, table, init_part, INIT);
    invar_part = simplify_expr(self, table, invar_part, INVAR);
    next_part = simplify_expr(self, table, next_part, TRANS);
    self->var_fsm_table->map[v] = var_fsm_create(init_part, invar_part, next_part);
  }

  node_ptr c_invar = FlatHierarchy_lookup_constant_constraints(h, INVAR);
  node_ptr c_trans = FlatHierarchy_lookup_constant_constraints(h, TRANS);
  node_ptr c_init = FlatHierarchy_lookup_constant_constraints(h, INIT);
  // A missing constant section becomes TRUE, so the three parts of the constant triple are set
  // whether or not the model has constraints without variables.
  c_invar = simplify_expr(self, table, c_invar != nullptr ? c_invar : ExprMgr_true(em), INVAR);
  c_init = simplify_expr(self, table, c_init != nullptr ? c_init : ExprMgr_true(em), INIT);
  c_trans = simplify_expr(self, table, c_trans != nullptr ? c_trans : ExprMgr_true(em), TRANS);
  self->constant_var_fsm = var_fsm_create(c_init, c_invar, c_trans);

  // What was already taken into a triple drops out here, which leaves the remainder of each
  // section. The next block adds the triples back, so the final sections are complete again
  // without needless repeats.
  FlatHierarchy_set_init(h, simplify_expr(self, table, FlatHierarchy_get_init(h), INIT));
  FlatHierarchy_set_invar(h, simplify_expr(self, table, FlatHierarchy_get_invar(h), INVAR));
  FlatHierarchy_set_trans(h, simplify_expr(self, table, FlatHierarchy_get_trans(h), TRANS));

  node_ptr init = ExprMgr_and_nil(em, FlatHierarchy_get_init(h), c_init);
  node_ptr invar = ExprMgr_and_nil(em, FlatHierarchy_get_invar(h), c_invar);
  node_ptr trans = ExprMgr_and_nil(em, FlatHierarchy_get_trans(h), c_trans);
  SET_FOREACH(self->vars, it) {
    const VarFsm* t = lookup(self, (node_ptr)Set_GetMember(self->vars, it));
    if (t == nullptr) continue;
    init = ExprMgr_and_nil(em, init, t->init);
    invar = ExprMgr_and_nil(em, invar, t->invar);
    trans = ExprMgr_and_nil(em, trans, t->next);
  }
  FlatHierarchy_set_init(h, init);
  FlatHierarchy_set_invar(h, invar);
  FlatHierarchy_set_trans(h, trans);

  if (self->inline_enabled) {
    // Facts learned from the invariant also hold in init and trans.
    SexpInliner_ptr inliner = SexpInliner_create(self->symb_table, 0);
    // The invariant goes first and init is inlined with the same inliner, so what was learned from
    // the invariant is available for init.
    InlineRes_ptr r_invar = SexpInliner_inline(inliner, invar, nullptr);
    InlineRes_ptr r_init = SexpInliner_inline(inliner, init, nullptr);
    // What the init pass left behind describes initial states only and must not reach trans: x = 0
    // learned from init would wrongly fix x in every step. The inliner is therefore emptied and
    // given back just the facts recorded in the invariant's result.
    SexpInliner_clear_equivalences(inliner);
    SexpInliner_clear_invariants(inliner);
    Set_t equivs = InlineRes_get_equivalences(r_invar);
    SET_FOREACH(equivs, it) {
      node_ptr eq = (node_ptr)Set_GetMember(equivs, it);
      SexpInliner_force_equivalence(inliner, car(eq), cdr(eq));
    }
    Set_t invs = InlineRes_get_invariants(r_invar);
    SET_FOREACH(invs, it) {
      node_ptr a = (node_ptr)Set_GetMember(invs, it);
      SexpInliner_force_invariant(inliner, car(a), cdr(a));
    }
    InlineRes_ptr r_trans = SexpInliner_inline(inliner, trans, nullptr);
    // Only the hierarchy's sections take the inlined form. The per-variable triples and the
    // constant triple keep the expressions from before inlining.
    FlatHierarchy_set_invar(h, InlineRes_get_result(r_invar));
    FlatHierarchy_set_init(h, InlineRes_get_result(r_init));
    FlatHierarchy_set_trans(h, InlineRes_get_result(r_trans));
    InlineRes_destroy(r_invar);
    InlineRes_destroy(r_init);
    InlineRes_destroy(r_trans);
    SexpInliner_destroy(inliner);
  }

  // Set last, so while construction can still fail the creators clean up by calling
  // sexp_fsm_deinit directly instead of Object_destroy.
  OBJECT(self)->finalize = sexp_fsm_finalize;
  OBJECT(self)->copy = sexp_fsm_copy;
}

void sexp_fsm_deinit(SexpFsm_ptr self) {
  // The count covers the triples only. With a machine and one copy it is 2: the first to go lowers
  // it to 1 and leaves the triples, the second reaches 0 and deletes them together with the
  // counter. Everything else released here belongs to this machine alone.
  const bool last = --*self->shared_count == 0;
  delete self->constant_var_fsm;
  if (last) {
    for (auto& kv : self->var_fsm_table->map) delete kv.second;
  }
  delete self->var_fsm_table;
  FlatHierarchy_destroy(self->hierarchy);
  Set_ReleaseSet(self->vars);
  if (last) delete self->shared_count;
  if (self->symbols_list != nullptr) NodeList_destroy(self->symbols_list);
  object_deinit(OBJECT(self));
}

void sexp_fsm_copy_aux(const SexpFsm_ptr self, SexpFsm_ptr copy) {
  object_copy_aux(OBJECT(self), OBJECT(copy));
  copy->symb_table = self->symb_table;
  copy->vars = Set_Copy(self->vars);
  copy->symbols_list = nullptr;
  copy->hierarchy = FlatHierarchy_copy(self->hierarchy);
  // Copies the map but not the records, so both tables point to the same triples. They must not be
  // changed in place or deleted while the counter is above 1.
  copy->var_fsm_table = new SexpFsmVarTable(*self->var_fsm_table);
  const VarFsm* c = self->constant_var_fsm;
  // The constant triple is outside the shared count, so each copy needs its own record;
  // sexp_fsm_deinit deletes it unconditionally.
  copy->constant_var_fsm = c != nullptr ? var_fsm_create(c->init, c->invar, c->next) : nullptr;
  copy->inline_enabled = self->inline_enabled;
  copy->is_boolean = self->is_boolean;
  copy->shared_count = self->shared_count;
  ++*copy->shared_count;
}

SexpFsm_ptr SexpFsm_create(const FlatHierarchy_ptr hierarchy, const Set_t vars) {
  SexpFsm_ptr self = new SexpFsm_TAG();
  // Building the variables' sections of a large model is long: what is
  // made goes when an interrupt (or an error) unwinds it. The members are
  // all set before the first step that can unwind.
  try {
    sexp_fsm_init(self, hierarchy, vars);
  } catch (...) {
    // The record was value-initialised, so a null counter means sexp_fsm_init stopped before the
    // machine could be taken apart, and only the record is freed.
    if (self->shared_count != nullptr) sexp_fsm_deinit(self);
    delete self;
    throw;
  }
  return self;
}

SexpFsm_ptr SexpFsm_copy(const SexpFsm_ptr self) { return SEXP_FSM(Object_copy(OBJECT(self))); }

SexpFsm_ptr SexpFsm_create_predicate_normalised_copy(const SexpFsm_ptr self,
                                                     MasterCompilePredicateNormaliser_ptr normaliser) {
  // The copy has its own hierarchy, so self keeps its sections. The triples are shared with self
  // and stay unnormalised.
  SexpFsm_ptr copy = SexpFsm_copy(self);
  FlatHierarchy_ptr h = copy->hierarchy;
  auto norm = [normaliser](node_ptr e) { return MasterCompilePredicateNormaliser_normalise_expr(normaliser, e, true); };
  FlatHierarchy_set_init(h, norm(FlatHierarchy_get_init(h)));
  FlatHierarchy_set_invar(h, norm(FlatHierarchy_get_invar(h)));
  FlatHierarchy_set_trans(h, norm(FlatHierarchy_get_trans(h)));
  FlatHierarchy_set_input(h, norm(FlatHierarchy_get_input(h)));
  FlatHierarchy_set_justice(h, norm(FlatHierarchy_get_justice(h)));
  FlatHierarchy_set_compassion(h, norm(FlatHierarchy_get_compassion(h)));
  return copy;
}
void SexpFsm_destroy(SexpFsm_ptr self) { Object_destroy(OBJECT(self), nullptr); }

bool SexpFsm_is_boolean(const SexpFsm_ptr self) { return self->is_boolean; }
SymbTable_ptr SexpFsm_get_symb_table(const SexpFsm_ptr self) { return self->symb_table; }
FlatHierarchy_ptr SexpFsm_get_hierarchy(const SexpFsm_ptr self) { return self->hierarchy; }
Set_t SexpFsm_get_vars(const SexpFsm_ptr self) { return self->vars; }
node_ptr SexpFsm_get_init(const SexpFsm_ptr self) { return FlatHierarchy_get_init(self->hierarchy); }
node_ptr SexpFsm_get_invar(const SexpFsm_ptr self) { return FlatHierarchy_get_invar(self->hierarchy); }
node_ptr SexpFsm_get_trans(const SexpFsm_ptr self) { return FlatHierarchy_get_trans(self->hierarchy); }
node_ptr SexpFsm_get_input(const SexpFsm_ptr self) { return FlatHierarchy_get_input(self->hierarchy); }
node_ptr SexpFsm_get_urgent(const SexpFsm_ptr self) { return FlatHierarchy_get_urgent(self->hierarchy); }
node_ptr SexpFsm_get_justice(const SexpFsm_ptr self) { return FlatHierarchy_get_justice(self->hierarchy); }
node_ptr SexpFsm_get_compassion(const SexpFsm_ptr self) { return FlatHierarchy_get_compassion(self->hierarchy); }

// Null says that the variable has no triple, whereas a variable without constraints of this kind
// has an expression. Callers can tell the two apart; the next two getters work alike.
node_ptr SexpFsm_get_var_init(const SexpFsm_ptr self, node_ptr v) {
  const VarFsm* t = lookup(self, v);
  return t != nullptr ? t->init : nullptr;
}
node_ptr SexpFsm_get_var_invar(const SexpFsm_ptr self, node_ptr v) {
  const VarFsm* t = lookup(self, v);
  return t != nullptr ? t->invar : nullptr;
}
node_ptr SexpFsm_get_var_trans(const SexpFsm_ptr self, node_ptr v) {
  const VarFsm* t = lookup(self, v);
  return t != nullptr ? t->next : nullptr;
}
// The triples have no input part, so the answer is TRUE whatever the variable, even for one the
// machine does not have.
node_ptr SexpFsm_get_var_input(const SexpFsm_ptr self, node_ptr) { return ExprMgr_true(exprs_of(self)); }

NodeList_ptr SexpFsm_get_vars_list(const SexpFsm_ptr self) { return Set_Set2List(self->vars); }

NodeList_ptr SexpFsm_get_symbols_list(const SexpFsm_ptr self) {
  // Built on first use, variables first and then the symbol table's defines. The machine owns the
  // list, and a product destroys it, so a pointer obtained earlier must not be used afterwards. A
  // define added after the first call does not appear until the list is rebuilt.
  if (self->symbols_list == nullptr) {
    NodeList_ptr l = NodeList_create();
    SET_FOREACH(self->vars, it) NodeList_append(l, (node_ptr)Set_GetMember(self->vars, it));
    SymbTableIter iter;
    for (SymbTable_gen_iter(self->symb_table, &iter, STT_DEFINE); !SymbTable_iter_is_end(self->symb_table, &iter);
         SymbTable_iter_next(self->symb_table, &iter)) {
      NodeList_append(l, SymbTable_iter_get_symbol(self->symb_table, &iter));
    }
    self->symbols_list = l;
  }
  return self->symbols_list;
}

bool SexpFsm_is_syntactically_universal(const SexpFsm_ptr self) {
  for (node_ptr e : {SexpFsm_get_init(self), SexpFsm_get_invar(self), SexpFsm_get_trans(self),
                     SexpFsm_get_input(self)}) {
    // The test looks only at the root node: x | !x is valid, yet it makes the answer false. A
    // missing section counts as TRUE.
    if (e != nullptr && node_get_type(e) != TRUEEXP) return false;
  }
  return SexpFsm_get_justice(self) == nullptr && SexpFsm_get_compassion(self) == nullptr;
}

void SexpFsm_apply_synchronous_product(SexpFsm_ptr self, const SexpFsm_ptr other) {
  ExprMgr_ptr em = exprs_of(self);
  self->vars = Set_Union(self->vars, other->vars);
  // The cached symbol list lacks the other machine's variables, so it is dropped and rebuilt on
  // demand.
  if (self->symbols_list != nullptr) {
    NodeList_destroy(self->symbols_list);
    self->symbols_list = nullptr;
  }
  VarFsm* c = var_fsm_product(em, self->constant_var_fsm, other->constant_var_fsm);
  delete self->constant_var_fsm;
  self->constant_var_fsm = c;
  SET_FOREACH(self->vars, it) {
    node_ptr v = (node_ptr)Set_GetMember(self->vars, it);
    const VarFsm* mine = lookup(self, v);
    // The new triple is built before the old one is deleted, since it reads the old one's
    // expressions. The old one is deleted only if no copy shares it.
    VarFsm* t = var_fsm_product(em, mine, lookup(other, v));
    if (mine != nullptr && *self->shared_count == 1) delete mine;
    self->var_fsm_table->map[v] = t;
  }
  FlatHierarchy_mergeinto(self->hierarchy, other->hierarchy);
  // The set of variables only grows, so the loop has replaced every triple of this table. If the
  // old ones are shared they are left to the copies: with a count of 2, the copy keeps the old
  // counter at 1 and this machine starts a new one at 1. The counter must not change before the
  // loop, which uses it to decide on deletion.
  if (*self->shared_count >= 2) {
    --*self->shared_count;
    self->shared_count = new int(1);
  }
}

void SexpFsm_self_check(const SexpFsm_ptr self) {
  FlatHierarchy_self_check(self->hierarchy);
  Set_t hv = FlatHierarchy_get_vars(self->hierarchy);
  SET_FOREACH(hv, it) {
    // The check goes one way: each variable of the hierarchy must be in the machine's set, while
    // the set may hold more.
    if (!Set_IsMember(self->vars, Set_GetMember(hv, it))) {
      ErrorMgr_internal_error(ErrorMgr_of(env_of(self)), "SexpFsm failed self-check.");
    }
  }
}

/* --------------------------------------------------------- boolean form */

void bool_sexp_fsm_init(BoolSexpFsm_ptr self, const FlatHierarchy_ptr hierarchy, const Set_t vars, BddEnc_ptr enc,
                        SymbLayer_ptr det_layer) {
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
  // Needed before sexp_fsm_init sets it, because report finds the error manager through the symbol
  // table. Both refusals come before anything is built, so BoolSexpFsm_create then has only the
  // record to free.
  self->symb_table = st;
  if (has_infinite_vars(st, vars)) report(self, "Impossible to build a boolean FSM with infinite precision variables");
  if (SymbTable_get_functions_num(st) > 0) report(self, "Impossible to build a boolean FSM with uninterpreted functions");
  sexp_fsm_init(SEXP_FSM(self), hierarchy, vars);
  // These must follow sexp_fsm_init, which sets is_boolean to false, and precede the first
  // booleanize, which reads the encoding and the layer.
  self->enc = enc;
  self->det_layer = det_layer;
  self->is_boolean = true;
  OptsHandler_ptr opts = OptsHandler_of(env_of(self));
  // Quiet while booleanising, back to the caller's level on every exit (a
  // failed booleanisation leaves by the error manager).
  struct Quiet {
    OptsHandler_ptr opts;
    int verbose;
    ~Quiet() { set_verbose_level(opts, verbose); }
  } quiet{opts, get_verbose_level(opts)};
  set_verbose_level(opts, 0);
  ExprMgr_ptr em = exprs_of(self);
  BoolEnc_ptr benc = BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(enc));
  // The masks of state variables are conjoined to the invariant, so they hold in every state.
  // Those of input variables go to the transition relation, since inputs belong to steps rather
  // than states.
  node_ptr state_mask = ExprMgr_true(em), input_mask = ExprMgr_true(em);
  SET_FOREACH(self->vars, it) {
    node_ptr v = (node_ptr)Set_GetMember(self->vars, it);
    if (SymbTable_is_symbol_state_var(st, v)) state_mask = ExprMgr_and(em, state_mask, BoolEnc_get_var_mask(benc, v));
    else if (SymbTable_is_symbol_input_var(st, v)) input_mask = ExprMgr_and(em, input_mask, BoolEnc_get_var_mask(benc, v));
  }
  FlatHierarchy_ptr h = self->hierarchy;
  // Conversion acts on this machine's own hierarchy. The per-variable triples stay as
  // sexp_fsm_init built them.
  FlatHierarchy_set_init(h, booleanize(self, FlatHierarchy_get_init(h)));
  FlatHierarchy_set_invar(h, ExprMgr_and(em, state_mask, booleanize(self, FlatHierarchy_get_invar(h))));
  FlatHierarchy_set_trans(h, ExprMgr_and(em, input_mask, booleanize(self, FlatHierarchy_get_trans(h))));
  NodeMgr_ptr nodes = nodes_of(self);
  node_ptr justice = nullptr;
  for (node_ptr l = FlatHierarchy_get_justice(h); l != nullptr; l = cdr(l)) {
    // Consing in front reverses the order: j1, j2, j3 becomes j3, j2, j1. New cells are built, so
    // the old list is not altered; the compassion list below is treated the same way.
    justice = NodeMgr_cons(nodes, booleanize(self, car(l)), justice);
  }
  node_ptr compassion = nullptr;
  for (node_ptr l = FlatHierarchy_get_compassion(h); l != nullptr; l = cdr(l)) {
    node_ptr pq = car(l);
    // q is converted before p, the same right-to-left order as in booleanize, so the numbering of
    // determinisation variables stays fixed. As separate statements the order is certain, which it
    // would not be for two arguments of one call.
    node_ptr q = booleanize(self, cdr(pq));
    node_ptr p = booleanize(self, car(pq));
    compassion = NodeMgr_cons(nodes, NodeMgr_cons(nodes, p, q), compassion);
  }
  FlatHierarchy_set_justice(h, justice);
  FlatHierarchy_set_compassion(h, compassion);
  // Replaces the slots set by sexp_fsm_init. With the plain ones, a copy would lose the encoding
  // and the layer, and destruction would delete the record as the wrong type.
  OBJECT(self)->finalize = bool_sexp_fsm_finalize;
  OBJECT(self)->copy = bool_sexp_fsm_copy;
}

void bool_sexp_fsm_deinit(BoolSexpFsm_ptr self) { sexp_fsm_deinit(SEXP_FSM(self)); }

void bool_sexp_fsm_copy_aux(const BoolSexpFsm_ptr self, BoolSexpFsm_ptr copy) {
  sexp_fsm_copy_aux(SEXP_FSM(self), SEXP_FSM(copy));
  copy->enc = self->enc;
  copy->det_layer = self->det_layer;
}

BoolSexpFsm_ptr BoolSexpFsm_create(const FlatHierarchy_ptr hierarchy, const Set_t vars, BddEnc_ptr enc,
                                   SymbLayer_ptr det_layer) {
  BoolSexpFsm_ptr self = new BoolSexpFsm_TAG();
  // Construction can fail before or after sexp_fsm_init has run. The variable table, null in a
  // fresh record, tells the two apart, so the parts are released only if they exist.
  try {
    bool_sexp_fsm_init(self, hierarchy, vars, enc, det_layer);
  } catch (...) {
    // A model that cannot be booleanised: what was built goes, the error
    // goes on to the caller's recovery point.
    if (self->var_fsm_table != nullptr) sexp_fsm_deinit(SEXP_FSM(self));
    delete self;
    throw;
  }
  return self;
}

BoolSexpFsm_ptr BoolSexpFsm_create_from_scalar_fsm(const SexpFsm_ptr scalar, BddEnc_ptr enc,
                                                   SymbLayer_ptr det_layer) {
  // The cast holds because a boolean machine's copy slot creates a boolean record. The copy keeps
  // the encoding and layer it was built with; the two arguments are not used in this case.
  if (scalar->is_boolean) return BOOL_SEXP_FSM(SexpFsm_copy(scalar));
  // The constructor works on a copy of the hierarchy, so the scalar machine keeps its scalar
  // sections.
  return BoolSexpFsm_create(scalar->hierarchy, scalar->vars, enc, det_layer);
}

BoolSexpFsm_ptr BoolSexpFsm_copy(const BoolSexpFsm_ptr self) { return BOOL_SEXP_FSM(Object_copy(OBJECT(self))); }
void BoolSexpFsm_destroy(BoolSexpFsm_ptr self) { Object_destroy(OBJECT(self), nullptr); }
BoolEnc_ptr BoolSexpFsm_get_bool_enc(const BoolSexpFsm_ptr self) {
  return BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(self->enc));
}
