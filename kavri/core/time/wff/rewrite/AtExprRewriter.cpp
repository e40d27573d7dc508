// At-expression and next rewriters over the iterative node walker.
#include "kavri/core/time/wff/rewrite/AtExprRewriter.h"

#include <cstdio>
#include <cstdlib>

#include "kavri/core/simp/range_red/VarDomain.h"
#include "kavri/core/simp/range_red/rangeRed.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/compile/wff/WffRewriter.h"
#include "tarvo/core/wff/wffFormulas.h"

namespace {

// Replaces next(...) and at-expressions in a property by fresh state variables and collects the
// constraints that define them. A rewrite first sets the hierarchy and layer, which may renew the
// variable ranges, then normalises the expression and walks it. The visit function stores each
// node's image in a map once its children are done, and the root's entry becomes the result. The
// at rewriter is a next rewriter with another visit function, and swaps the two for a nested walk
// over an operand. New monitors join the hierarchy, layer and ranges held by the object, so
// enclosing expressions can be typed over them.
enum { PRE_VISIT = 0, POST_VISIT = 1 };

NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }

node_ptr normalize(TarvoEnv_ptr env, node_ptr e)
{
  return MasterNormalizer_normalize_node((MasterNormalizer_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER), e);
}

node_ptr find(TarvoEnv_ptr env, int type, node_ptr l, node_ptr r) { return NodeMgr_find_node(nodes_of(env), type, l, r); }

// The flat (top-level) name of the monitor of an expression.
node_ptr monitor_name(TarvoEnv_ptr env, node_ptr e)
{
  // Normalising first gives equal expressions the same name, so they end up sharing one monitor.
  return find(env, DOT, nullptr, Compile_Util_symbol_from_expr(env, normalize(env, e), "\"__", "__\""));
}

void free_ranges(BaseRewriter_ptr self)
{
  if (self->ranges != nullptr) Simp_RangeRed_free_var_ranges(self->ranges);
  // Cleared because this runs again on the next recomputation and once more at deinit; a stale
  // pointer would be freed twice.
  self->ranges = nullptr;
}

void compute_ranges(BaseRewriter_ptr self)
{
  // The old ranges go first, so without a hierarchy the object is left with none rather than with
  // those of an earlier model.
  free_ranges(self);
  if (self->hierarchy == nullptr) return;
  // The machine exists just long enough to extract the ranges from it; the range map is kept after
  // the machine is destroyed.
  SexpFsm_ptr fsm = SexpFsm_create(self->hierarchy, FlatHierarchy_get_vars(self->hierarchy));
  self->ranges = Simp_RangeRed_extract_var_ranges(self->environment, fsm, 1);
  SexpFsm_destroy(fsm);
}

int base_visit(BaseNodeWalker_ptr, node_ptr, int)
{
  // Stands in until a derived init sets its own visit function. Walking a plain BaseRewriter ends
  // the program here.
  fprintf(stderr, "pure virtual method\n");
  UTILS_UNREACHABLE();
}

// The rewriters walk the children the base walker's table gives.
int children_code(BaseNodeWalker_ptr, node_ptr n) { return base_node_walker_get_children_code(n); }

// The node rebuilt from its children's images (unwalked children kept).
node_ptr rebuild(TarvoEnv_ptr env, node_ptr n, hash_ptr images, bool pairs)
{
  // Bit 1 of the code says that the left child is walked, bit 2 the right one. A child whose bit
  // is clear may have no entry in the map and is taken over as it stands.
  const int code = children_code(nullptr, n);
  if (code == 0) return n;
  auto image = [&](node_ptr c) {
    auto r = (node_ptr)find_assoc(images, c);
    if (r == nullptr) return c;
    // The at rewriter maps a node to CONS(image, constraint), the next rewriter straight to the
    // image; `pairs` tells the two map layouts apart.
    return pairs ? car(r) : r;
  };
  node_ptr l = (code & 1) != 0 ? image(car(n)) : car(n);
  node_ptr r = (code & 2) != 0 ? image(cdr(n)) : cdr(n);
  // With both children unchanged the node itself is returned, so an expression without anything to
  // replace keeps its identity. Callers compare nodes by address.
  if (l == car(n) && r == cdr(n)) return n;
  return find(env, node_get_type(n), l, r);
}

int next_visit(BaseNodeWalker_ptr w, node_ptr n, int phase)
{
  auto self = (NextRewriter_ptr)w;
  if (n == nullptr) return 1;  // an absent child
  // A node that already has an image needs no second visit, so a shared subexpression is rewritten
  // once per walk.
  if (phase == PRE_VISIT) return find_assoc(self->next_map, n) != nullptr ? 1 : 0;
  if (phase != POST_VISIT) {
    fprintf(stderr, "unknown visit type\n");
    UTILS_UNREACHABLE();
  }
  if (node_get_type(n) == NEXT) {
    node_ptr m = monitor_name(self->environment, n);
    base_rewriter_declare_state_var_monitor_for_expr(self, m, n);
    // The definition uses the node as it was, so next(...) lives on in the constraint and not in
    // the property: next(x) becomes m, and m = next(x) joins the constraints. The conjunction
    // starts from null.
    self->constraints = ExprMgr_and_nil(exprs_of(self->environment), self->constraints, find(self->environment, EQUAL, m, n));
    insert_assoc(self->next_map, n, m);
  } else {
    insert_assoc(self->next_map, n, rebuild(self->environment, n, self->next_map, false));
  }
  return 0;
}

node_ptr and_nil(TarvoEnv_ptr env, node_ptr a, node_ptr b) { return ExprMgr_and_nil(exprs_of(env), a, b); }

int at_visit(BaseNodeWalker_ptr w, node_ptr n, int phase)
{
  auto self = (AtExprRewriter_ptr)w;
  if (n == nullptr) return 1;  // an absent child
  TarvoEnv_ptr env = self->environment;
  const int type = node_get_type(n);
  if (self->check_only) {
    // The check does its work on the way down. It records no results and declares no monitors.
    if (phase != PRE_VISIT) return 0;
    auto known = (node_ptr)find_assoc(self->results, n);
    if (known != nullptr) {
      self->needed = car(known) != n;
      return 2;
    }
    // One at-expression settles the answer, so nothing below it has to be looked at.
    if (type == AT_NEXT || type == AT_LAST) {
      self->needed = true;
      return 2;
    }
    return 0;
  }
  if (phase == PRE_VISIT) return find_assoc(self->results, n) != nullptr ? 1 : 0;
  if (phase != POST_VISIT) {
    fprintf(stderr, "unknown visit type\n");
    UTILS_UNREACHABLE();
  }
  ExprMgr_ptr x = exprs_of(env);
  NodeMgr_ptr nodes = nodes_of(env);
  if (type == AT_NEXT || type == AT_LAST) {
    // Both operands were finished before this node, so their entries exist. Each holds the
    // rewritten operand and the constraints of the monitors inside it.
    auto xs = (node_ptr)find_assoc(self->results, car(n));
    auto ys = (node_ptr)find_assoc(self->results, cdr(n));
    node_ptr x1 = car(xs), cx = cdr(xs), y1 = car(ys), cy = cdr(ys);
    node_ptr m = monitor_name(env, n);
    // The monitor is named after the original at-expression but typed from the rewritten operand.
    // Inner at-expressions are monitors by now, already declared, so the type checker and the
    // range analysis can deal with x1.
    base_rewriter_declare_state_var_monitor_for_expr(self, m, x1);
    // The operand's next(...) go to monitors of their own, with the next
    // rewriter's operations on this same object for that walk.
    self->visit = next_visit;
    // Passing the object's own hierarchy and layer makes the setters return at once, so the ranges
    // recorded for earlier monitors survive the nested walk.
    node_ptr xr = NextRewriter_rewrite(self, x1, self->hierarchy, self->layer);
    // Must be put back before returning, or the rest of the outer walk would run with the next
    // rewriter's visit.
    self->visit = at_visit;
    node_ptr x2 = car(xr);
    node_ptr u = and_nil(env, cx, cdr(xr));
    MasterWffRewriter_ptr master = MasterWffRewriter_create(env);
    // The condition y1 holds no at-expression any more, so a formula rewriter of this kind inside
    // the master finds nothing to take out and does not come back here. A null pair leaves the
    // condition as it is.
    Pair_ptr yr = MasterWffRewriter_rewrite_formula(master, WFF_REWRITE_METHOD_STANDARD, WFF_REWRITER_REWRITE_INPUT_NEXT,
                                                    self->layer, self->hierarchy, y1, LTLSPEC, true, false);
    MasterWffRewriter_destroy(master);
    node_ptr y2 = yr != nullptr ? (node_ptr)Pair_get_first(yr) : y1;
    if (yr != nullptr) Pair_destroy(yr);
    node_ptr v = cy;
    insert_assoc(self->results, x2, find(env, CONS, x2, u));
    insert_assoc(self->results, y2, find(env, CONS, y2, v));
    // True at a step where the monitor's value differs from its value one step later. Both
    // definitions allow this just where the condition gives a reason; otherwise the monitor could
    // drift.
    node_ptr changes = find(env, NOTEQUAL, m, find(env, NEXT, m, nullptr));
    node_ptr core;
    if (type == AT_NEXT) {
      node_ptr when = Wff_make_opnext(nodes, y2);
      // If c first holds after step 0 at step 3, where x is 5, then X c is true at step 2 and m is
      // 5 there. At steps 0 and 1 X c is false, so m may not change, and it is 5 from step 0 on.
      core = and_nil(env, find(env, IMPLIES, when, find(env, EQUAL, m, find(env, NEXT, x2, nullptr))),
                     find(env, IMPLIES, changes, when));
    } else {
      // If c holds at steps 3 and 6 and x is 5 at step 3, then m is 5 at steps 4 to 6 and takes
      // the value of x at step 6 from step 7 on. A step where c holds does not yet see its own
      // value.
      core = and_nil(env, find(env, IMPLIES, y2, find(env, EQUAL, find(env, NEXT, m, nullptr), x2)),
                     find(env, IMPLIES, changes, y2));
    }
    // The operands' constraints are folded in, so the entry of this node alone carries what its
    // monitor and all inner ones need.
    node_ptr constraint = Wff_make_globally(nodes, and_nil(env, and_nil(env, core, u), v));
    insert_assoc(self->results, n, find(env, CONS, m, constraint));
    return 0;
  }
  const int code = children_code(nullptr, n);
  // Starting from TRUE and skipping TRUE children keeps the constraint trivial for a subtree
  // without at-expressions.
  node_ptr constraint = ExprMgr_true(x);
  if ((code & 1) != 0) {
    auto l = (node_ptr)find_assoc(self->results, car(n));
    if (l != nullptr && cdr(l) != nullptr && !ExprMgr_is_true(x, cdr(l))) constraint = ExprMgr_and(x, constraint, cdr(l));
  }
  if ((code & 2) != 0) {
    auto r = (node_ptr)find_assoc(self->results, cdr(n));
    if (r != nullptr && cdr(r) != nullptr && !ExprMgr_is_true(x, cdr(r))) constraint = ExprMgr_and(x, constraint, cdr(r));
  }
  insert_assoc(self->results, n, find(env, CONS, rebuild(env, n, self->results, true), constraint));
  return 0;
}

void next_deinit(NextRewriter_ptr self)
{
  if (self->next_map != nullptr) free_assoc(self->next_map);
  self->next_map = nullptr;
  base_rewriter_deinit(self);
}

void next_init(NextRewriter_ptr self, TarvoEnv_ptr env, const char* name)
{
  // The visit function is set after the base init, which installs base_visit. The map is made by
  // the first rewrite.
  base_rewriter_init(self, env, name);
  self->visit = next_visit;
  self->next_map = nullptr;
  self->constraints = nullptr;
}

}  // namespace

void base_rewriter_init(BaseRewriter_ptr self, TarvoEnv_ptr env, const char* name)
{
  base_node_walker_init(self, env, name);
  self->get_children_code = children_code;
  self->visit = base_visit;
  self->hierarchy = nullptr;
  self->layer = nullptr;
  self->ranges = nullptr;
}

void base_rewriter_deinit(BaseRewriter_ptr self)
{
  free_ranges(self);
  base_node_walker_deinit(self);
}

BaseRewriter_ptr BaseRewriter_create(TarvoEnv_ptr env, const char* name)
{
  auto self = new BaseRewriter_TAG();
  base_rewriter_init(self, env, name);
  return self;
}

void BaseRewriter_destroy(BaseRewriter_ptr self)
{
  base_rewriter_deinit(self);
  delete self;
}

FlatHierarchy_ptr base_rewriter_get_flat_hierarchy(BaseRewriter_ptr self) { return self->hierarchy; }

void base_rewriter_set_flat_hierarchy(BaseRewriter_ptr self, FlatHierarchy_ptr hierarchy)
{
  // Setting the same hierarchy again keeps the ranges, including those added for monitors. Changes
  // made inside the same hierarchy object are therefore not picked up here.
  if (hierarchy == self->hierarchy) return;
  self->hierarchy = hierarchy;
  compute_ranges(self);
}

SymbTable_ptr base_rewriter_get_symb_table(BaseRewriter_ptr self)
{
  return self->hierarchy != nullptr ? FlatHierarchy_get_symb_table(self->hierarchy) : nullptr;
}

SymbLayer_ptr base_rewriter_get_symb_layer(BaseRewriter_ptr self) { return self->layer; }

void base_rewriter_set_symb_layer(BaseRewriter_ptr self, SymbLayer_ptr layer)
{
  if (layer == self->layer) return;
  self->layer = layer;
  // Ranges are read from the hierarchy, so a call made before one is set just leaves them empty.
  compute_ranges(self);
}

void base_rewriter_declare_state_var_monitor_for_expr(BaseRewriter_ptr self, node_ptr monitor, node_ptr expr)
{
  TarvoEnv_ptr env = self->environment;
  SymbTable_ptr st = base_rewriter_get_symb_table(self);
  // Defines are expanded so that type and range are computed over variables and constants. A
  // hierarchy must be set by now, because its symbol table is used without a test.
  node_ptr s = Compile_FlattenSexpExpandDefine(st, normalize(env, expr), nullptr);
  VarDomain_ptr domain = Simp_range_compute_range(env, st, self->ranges, s);
  SymbType_ptr type = TypeChecker_get_expression_type(SymbTable_get_type_checker(st), s, nullptr);
  SymbType_ptr owned = nullptr;  // a type made here, given to the declaration
  // Real and boolean expressions keep the checker's type. For others a computed range can replace
  // a wide type by a narrower one, which lets an integer expression get a finite monitor.
  if (type != nullptr && !SymbType_is_real(type) && !SymbType_is_boolean(type)) {
    const bool defined = domain != nullptr && !VarDomain_is_undef(domain);
    if (defined) {
      owned = VarDomain_get_symb_type(domain);
      if (owned != nullptr) type = owned;
    } else if (SymbType_is_enum(type) && SymbType_get_enum_type_values(type) == nullptr) {
      // An enumeration that lists no values cannot type a variable: one of integers falls back to
      // the integer type, another to the error type, which is refused below.
      type = SymbType_is_pure_int_enum(type) ? SymbTablePkg_integer_type(env) : SymbTablePkg_error_type(env);
    }
    if (defined) {
      VDIter it;
      for (VarDomain_first(domain, &it); VDIter_is_valid_interval(&it); VDIter_next_interval(&it)) {
        RRInterval_ptr interval = nullptr;
        node_ptr literal = nullptr;
        VDIter_interval(&it, &interval, &literal);
        node_ptr high = interval != nullptr ? RRInterval_get_high_bound(interval) : nullptr;
        // A boolean constant as the upper bound of an interval turns the type into the error type,
        // so the declaration is refused.
        if (high != nullptr && (node_get_type(high) == TRUEEXP || node_get_type(high) == FALSEEXP)) {
          type = SymbTablePkg_error_type(env);
          break;
        }
      }
    }
  }
  if (type == nullptr || SymbType_is_error(type) ||
      (SymbType_is_infinite_precision(type) && !SymbTable_contains_infinite_precision_variables(st))) {
    if (owned != nullptr) SymbType_destroy(owned);
    if (domain != nullptr) VarDomain_destroy(domain);
    StreamMgr_nprint_error(StreamMgr_of(env), (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER),
                           "ERROR: failed to compute monitor type for: `%N`\ncannot declare infinite state variable in "
                           "finite state system.\n",
                           expr);
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  // A monitor that is already declared keeps its first type and range; the type and domain
  // computed for this call are then released at the end.
  if (!SymbTable_is_symbol_declared(st, monitor)) {
    // The declaration takes over the type it is given. A type made here is handed on directly,
    // while one that belongs to the type checker or the symbol package is copied.
    SymbLayer_declare_state_var(self->layer, monitor, owned != nullptr && type == owned ? owned : SymbType_copy(type));
    owned = nullptr;
    FlatHierarchy_add_var(self->hierarchy, monitor);
    if (domain != nullptr && self->ranges != nullptr) {
      // The range map now owns the domain. Recording it lets an expression over this monitor get a
      // range too.
      Simp_range_set_var_range(self->ranges, monitor, domain);
      domain = nullptr;
    }
  }
  if (owned != nullptr) SymbType_destroy(owned);
  if (domain != nullptr) VarDomain_destroy(domain);
}

NextRewriter_ptr NextRewriter_create(TarvoEnv_ptr env, const char* name)
{
  auto self = new NextRewriter_TAG();
  next_init(self, env, name);
  return self;
}

void NextRewriter_destroy(NextRewriter_ptr self)
{
  next_deinit(self);
  delete self;
}

node_ptr NextRewriter_rewrite(NextRewriter_ptr self, node_ptr expr, FlatHierarchy_ptr hierarchy, SymbLayer_ptr layer)
{
  TarvoEnv_ptr env = self->environment;
  base_rewriter_set_flat_hierarchy(self, hierarchy);
  base_rewriter_set_symb_layer(self, layer);
  if (self->next_map == nullptr) self->next_map = new_assoc();
  else clear_assoc(self->next_map);
  node_ptr e = normalize(env, expr);
  BaseNodeWalker_walk(self, e);
  auto image = (node_ptr)find_assoc(self->next_map, e);
  // No entry is left when the expression is null, and the input is then its own image.
  if (image == nullptr) image = e;
  node_ptr g = self->constraints != nullptr ? find(env, OP_GLOBAL, self->constraints, nullptr) : nullptr;
  return find(env, CONS, image, g);
}

AtExprRewriter_ptr AtExprRewriter_create(TarvoEnv_ptr env)
{
  auto self = new AtExprRewriter_TAG();
  next_init(self, env, "AtExprRewriter");
  // Set after next_init, which leaves the next rewriter's visit in place.
  self->visit = at_visit;
  self->results = nullptr;
  self->check_only = false;
  self->needed = false;
  return self;
}

void AtExprRewriter_destroy(AtExprRewriter_ptr self)
{
  if (self->results != nullptr) free_assoc(self->results);
  next_deinit(self);
  delete self;
}

node_ptr AtExprRewriter_rewrite(AtExprRewriter_ptr self, node_ptr expr, FlatHierarchy_ptr hierarchy,
                                SymbLayer_ptr layer)
{
  TarvoEnv_ptr env = self->environment;
  base_rewriter_set_flat_hierarchy(self, hierarchy);
  base_rewriter_set_symb_layer(self, layer);
  if (self->results != nullptr) free_assoc(self->results);
  self->results = new_assoc();
  self->check_only = false;
  self->needed = false;
  node_ptr e = normalize(env, expr);
  BaseNodeWalker_walk(self, e);
  auto r = (node_ptr)find_assoc(self->results, e);
  // A null expression leaves no entry and gives CONS(null, TRUE), so callers can take car and cdr
  // without a test.
  return r != nullptr ? r : find(env, CONS, e, ExprMgr_true(exprs_of(env)));
}

bool AtExprRewriter_is_rewriting_needed(AtExprRewriter_ptr self, node_ptr expr)
{
  const bool was = self->check_only;
  self->check_only = true;
  self->needed = false;
  // The visit looks into this map even when it only checks, so one must exist before the first
  // rewrite. No hierarchy or layer is needed for the check.
  if (self->results == nullptr) self->results = new_assoc();
  BaseNodeWalker_walk(self, expr);
  self->check_only = was;
  return self->needed;
}
