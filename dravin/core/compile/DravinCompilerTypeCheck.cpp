// The hybrid compiler's type-check step: the symbol table's type checker
// types every declaration (the walker of hybrid nodes included); the rules
// of the hybrid language are checked on the hierarchy: where declarations
// may appear, what each semantics allows, and the shapes of state and next
// formulas, flows, urgency conditions and invariants. Well-typedness
// problems give false; placement, semantics and shape errors abort.
#include <cstdlib>
#include <vector>

#include "dravin/core/compile/DravinCompiler.h"
#include "dravin/core/compile/DravinCompiler_private.h"
#include "dravin/core/compile/dravinCompileUtils.h"
#include "dravin/core/hrc/DravinHrcNode.h"
#include "dravin/core/parser/dravinSymbols.h"
#include "dravin/core/utils/dravinNames.h"
#include "dravin/core/utils/dravinSyncExpr.h"
#include "dravin/core/utils/dravinWalkers.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileCheck.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/ResolveSymbol.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/hrc/hrcPrefixUtils.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"

namespace {

// Bundle of handles that the checks below pass along by reference. It is filled once in
// dravin_compiler_type_check from the environment and the compiler, and no check changes or
// releases a member.
struct Check {
  TarvoEnv_ptr env;
  SymbTable_ptr st;
  TypeChecker_ptr tc;
  NodeMgr_ptr nodes;
  bool discrete;
};

// Takes a snapshot of a list so that callers can ask for its front, test it for emptiness and walk
// it several times. The vector holds the same node pointers as the list, in list order; nodes are
// not copied.
std::vector<node_ptr> entries(Oiter it)
{
  std::vector<node_ptr> out;
  for (; !Oiter_is_end(it); it = Oiter_next(it)) out.push_back((node_ptr)Oiter_element(it));
  return out;
}

// Conjuncts at AND and CONS, left to right.
void conjuncts(node_ptr e, std::vector<node_ptr>& out)
{
  // The null that ends a CONS list adds nothing, so an empty declaration list gives an empty
  // vector.
  if (e == nullptr) return;
  const int t = node_get_type(e);
  // Treating CONS like AND lets one walk split both lists and formulas: (a & b) & c gives a, b, c.
  // Another operator stays whole, so a | (b & c) is a single conjunct.
  if (t == AND || t == CONS) {
    conjuncts(car(e), out);
    conjuncts(cdr(e), out);
    return;
  }
  out.push_back(e);
}

// Flattens a whole declaration list: the entries a & b and c give three conjuncts. The borders
// between declarations are lost, so error lines must come from the conjuncts themselves.
std::vector<node_ptr> conjuncts_of(const std::vector<node_ptr>& list)
{
  std::vector<node_ptr> out;
  for (node_ptr e : list) conjuncts(e, out);
  return out;
}

// Control does not come back from here, and callers such as the default case of derivative_check
// rely on that instead of breaking or returning. Whatever a caller must release has to go before
// the call. The text is passed as an argument of "%s", so a percent sign in it would print as is.
[[noreturn]] void fail(Check& c, int line, const char* msg)
{
  tarvo_yylineno = line;
  ErrorMgr_rpterr(ErrorMgr_of(c.env), "%s", msg);
}

// Peels the dimensions off an array type until the element type is reached. ARRAY_TYPE and
// WORDARRAY_TYPE keep their element type in cdr, INTARRAY_TYPE in car, hence the loop for the
// first two and the recursion for the last. A null type or another element type gives false.
bool type_contains_continuous(node_ptr type)
{
  for (; type != nullptr; type = cdr(type)) {
    const int t = node_get_type(type);
    if (t == CONTINUOUS) return true;
    if (t != ARRAY_TYPE && t != WORDARRAY_TYPE) return t == INTARRAY_TYPE && type_contains_continuous(car(type));
  }
  return false;
}

// Searches state, then input, then frozen variables. The result is the declaration node, whose cdr
// is the type; check_node uses it both as a yes/no answer and as the source of the error line.
// Null means there is none.
node_ptr first_continuous_var(HrcNode_ptr node)
{
  for (Oiter it : {HrcNode_get_state_variables_iter(node), HrcNode_get_input_variables_iter(node),
                   HrcNode_get_frozen_variables_iter(node)})
    for (node_ptr v : entries(it))
      if (type_contains_continuous(cdr(v))) return v;
  return nullptr;
}

bool mentions_continuous(Check& c, node_ptr e, node_ptr ctx)
{
  return dravin_compile_utils_has_var_of_type(c.env, c.st, e, ctx, SymbType_is_continuous);
}

bool reads_der(Check& c, node_ptr e, node_ptr ctx) { return dravin_compile_utils_has_der_operator(c.st, e, ctx); }

// Rule for formulas over a step: next is admitted (the last argument of Compile_check_next is
// true) and DER is not. Input variables are not looked at here, unlike in state_formula.
void no_der_in_next(Check& c, node_ptr e, node_ptr ctx, int line)
{
  Compile_check_next(c.st, e, ctx, true);
  if (reads_der(c, e, ctx)) fail(c, line, "Unexpected DER in a next formula!\n");
}

// Rule for formulas over a single state: no next, no DER, no input variable, tested in that order,
// so a formula that breaks several rules is reported for the first. Conditions of flow modes go
// through here as well.
void state_formula(Check& c, node_ptr e, node_ptr ctx)
{
  const int line = node_get_lineno(e);
  Compile_check_next(c.st, e, ctx, false);
  if (reads_der(c, e, ctx)) fail(c, line, "Unexpected DER operator in a state formula!\n");
  Set_t inputs = Formula_GetDependenciesByType(c.st, e, ctx, VFT_INPUT, false);
  const bool has_input = !Set_IsEmpty(inputs);
  // Released before the test is acted on, because fail does not return.
  Set_ReleaseSet(inputs);
  if (has_input) fail(c, line, "Unexpected input variable in a state formula!\n");
}

// An expression without a type counts as not numeric, so the caller reports it instead of passing
// null to the type predicates. Enumerations qualify only when made of integers.
bool numeric(SymbType_ptr t)
{
  return t != nullptr && (SymbType_is_real(t) || SymbType_is_continuous(t) || SymbType_is_integer(t) ||
                          SymbType_is_pure_int_enum(t));
}

// Implicit flows: conjunctions of comparisons (or TRUE) over numbers.
void derivative_check(Check& c, node_ptr f, node_ptr ctx)
{
  DravinExprIter_ptr it = DravinExprIter_create(f);
  for (; !DravinExprIter_is_empty(it); DravinExprIter_next(it)) {
    node_ptr e = DravinExprIter_get_expr(it);
    const int t = node_get_type(e);
    // A define is replaced by its body, which must obey the same rules. A name that is not a
    // define falls through to the default case, so a bare boolean variable is refused as a flow.
    if (t == ATOM || t == DOT) {
      ResolveSymbol_ptr rs = SymbTable_resolve_symbol(c.st, e, ctx);
      if (ResolveSymbol_is_define(rs)) {
        node_ptr name = ResolveSymbol_get_resolved_name(rs);
        derivative_check(c, SymbTable_get_define_body(c.st, name), ctx);
        continue;
      }
    }
    switch (t) {
      case EQUAL: case LT: case GT: case LE: case GE:
        // Both sides must be numbers: for a boolean b, b = TRUE is an EQUAL node and still ends
        // here with an error.
        if (!numeric(TypeChecker_get_expression_type(c.tc, car(e), ctx)) ||
            !numeric(TypeChecker_get_expression_type(c.tc, cdr(e), ctx))) {
          DravinExprIter_destroy(it);
          fail(c, node_get_lineno(e), "DER expression is not numeric!\n");
        }
        Compile_check_next(c.st, e, ctx, false);
        break;
      case TRUEEXP: Compile_check_next(c.st, e, ctx, false); break;
      default:
        DravinExprIter_destroy(it);
        // NOTEQUAL arrives here too, since x != 1 leaves two separate pieces of the number line.
        // The line reported is that of the whole formula f, not of the element e.
        fail(c, node_get_lineno(f), "Non-convex expression found in DER formula.\n");
    }
  }
  DravinExprIter_destroy(it);
}

// Whether an uninterpreted function is applied in the expression (defines
// already expanded). The dependency sets of the core leave functions out
// (an application depends on its arguments), so the tree is walked.
bool applies_function(node_ptr e)
{
  // An explicit stack replaces recursion, so deep expressions do not use up the call stack. The
  // visiting order is irrelevant because one application is enough for the answer.
  std::vector<node_ptr> todo{e};
  while (!todo.empty()) {
    node_ptr n = todo.back();
    todo.pop_back();
    if (n == nullptr || node_is_leaf(n) || node_get_type(n) == ATOM) continue;
    if (node_get_type(n) == NFUNCTION) return true;
    todo.push_back(car(n));
    todo.push_back(cdr(n));
  }
  return false;
}

const char* const kDisjunctiveFlow =
    "Disjunctive FLOW formulas are not supported: give each mode its flow under its condition (condition -> "
    "flow).\n";

// Splits a flow into elements and separates each into an optional mode condition and the flow that
// holds under it. For b -> der(x) = 1, b must be a state formula without continuous variables,
// then der(x) = 1 goes to derivative_check. With explicit_flow set the remainder goes to
// no_der_in_next instead.
void flow_check(Check& c, node_ptr conjunct, node_ptr ctx, bool explicit_flow)
{
  const int line = node_get_lineno(conjunct);
  DravinExprIter_ptr it = DravinExprIter_create(conjunct);
  // The elements are collected first so that the iterator is already destroyed when one of the
  // checks below aborts.
  std::vector<node_ptr> elems;
  for (; !DravinExprIter_is_empty(it); DravinExprIter_next(it)) elems.push_back(DravinExprIter_get_expr(it));
  DravinExprIter_destroy(it);
  for (node_ptr e : elems) {
    if (cdr(e) != nullptr) {
      // Defines are expanded before the search, otherwise a function application hidden behind a
      // define's name would be missed.
      if (applies_function(Compile_FlattenSexpExpandDefine(c.st, cdr(e), ctx)))
        fail(c, line, "Unexpected uninterpreted function in the right-hand side of a FLOW formula.\n");
    }
    if (node_get_type(e) == IMPLIES) {
      state_formula(c, car(e), ctx);
      if (mentions_continuous(c, car(e), ctx))
        fail(c, line, "Unexpected continuous variable in the left-hand side of a FLOW formula.\n");
      e = cdr(e);
    } else if (node_get_type(e) == CASE) {
      // The branch pairs its condition in car with its flow in cdr, so it is treated like the two
      // sides of an implication.
      node_ptr branch = car(e);
      state_formula(c, car(branch), ctx);
      if (mentions_continuous(c, car(branch), ctx))
        fail(c, line, "Unexpected continuous variable in the right-hand side of a FLOW formula.\n");
      e = cdr(branch);
    }
    // A disjunction in an explicit flow (at its top or inside a mode, its
    // defines read) is refused: the mode analysis has no reading for one and ends the
    // program on it ("reached invalid code"), e.g. on
    //   EXPLICIT_FLOW b -> (next(level) = level + 1 & (next(r) = r | next(r) = 1))
    // Inside an implicit flow the derivative check refuses one as non-convex.
    if (explicit_flow) {
      std::vector<node_ptr> parts;
      DravinExprIter_ptr pi = DravinExprIter_create(Compile_FlattenSexpExpandDefine(c.st, e, ctx));
      for (; !DravinExprIter_is_empty(pi); DravinExprIter_next(pi)) parts.push_back(DravinExprIter_get_expr(pi));
      DravinExprIter_destroy(pi);
      for (node_ptr part : parts)
        if (node_get_type(part) == OR) fail(c, line, kDisjunctiveFlow);
    }
    // The two notations are mutually exclusive: an explicit flow may use next but not DER, while
    // an implicit one is made of comparisons that may use DER but not next.
    if (explicit_flow) no_der_in_next(c, e, ctx, node_get_lineno(e));
    else derivative_check(c, e, ctx);
  }
}

// Checks that an invariant restricts continuous variables only through convex shapes. `positive`
// is false below an odd number of negations. With x continuous, x = 5 passes and x != 5 is
// refused; !(x != 5) passes because the negation turns the polarity round.
void convexity(Check& c, node_ptr f, node_ptr ctx, bool positive)
{
  // A name or a constant is convex either way (an atom holds its text, not
  // expressions).
  if (f == nullptr || node_is_leaf(f) || node_get_type(f) == ATOM || node_get_type(f) == DOT ||
      node_get_type(f) == ARRAY) {
    return;
  }
  DravinExprIter_ptr it = DravinExprIter_create(f);
  std::vector<node_ptr> elems;
  for (; !DravinExprIter_is_empty(it); DravinExprIter_next(it)) elems.push_back(DravinExprIter_get_expr(it));
  DravinExprIter_destroy(it);
  for (node_ptr e : elems) {
    const int line = node_get_lineno(e);
    // A shape is refused only if it involves a continuous variable: b1 | b2 over booleans passes,
    // while b1 | x <= 5 does not.
    auto bad_if_continuous = [&](node_ptr x) {
      if (mentions_continuous(c, x, ctx)) fail(c, line, "The invariant condition is not a convex formula.\n");
    };
    switch (node_get_type(e)) {
      case EQUAL: case LT: case GT: case LE: case GE:
        if (!positive) bad_if_continuous(e);
        break;
      case NOTEQUAL:
        if (positive) bad_if_continuous(e);
        break;
      // These are refused over continuous variables under either polarity, so `positive` is not
      // consulted.
      case IFF: case OR: case XOR: case XNOR: bad_if_continuous(e); break;
      case IMPLIES:
        // The left side may only select when the right side applies. With x continuous, b -> x <=
        // 5 passes and x <= 5 -> b is refused.
        bad_if_continuous(car(e));
        convexity(c, cdr(e), ctx, positive);
        break;
      case CASE:
        bad_if_continuous(car(car(e)));
        convexity(c, cdr(car(e)), ctx, positive);
        break;
      // Two nested negations cancel out, since each flips the polarity once.
      case NOT: convexity(c, car(e), ctx, !positive); break;
      default:
        // Names (an atom holds its text, not a sub-expression) end the walk.
        if (node_is_leaf(e) || Node_is_symbol(e)) break;
        if (car(e) != nullptr) convexity(c, car(e), ctx, positive);
        if (cdr(e) != nullptr) convexity(c, cdr(e), ctx, positive);
    }
  }
}

// The type checker call takes no context, so each conjunct is first rewritten with its names
// placed in ctx, then wrapped in a node of its declaration kind. The wrapper keeps the conjunct's
// line. The first ill-typed conjunct ends the loop.
bool well_typed(Check& c, const std::vector<node_ptr>& list, int kind, node_ptr ctx)
{
  for (node_ptr e : conjuncts_of(list)) {
    node_ptr wrapped = NodeMgr_new_lined_node(c.nodes, kind, hrc_prefix_utils_contextualize_expr(c.env, e, ctx),
                                              nullptr, node_get_lineno(e));
    if (!TypeChecker_is_specification_wellformed(c.tc, wrapped)) return false;
  }
  return true;
}

// Rebuilds each assignment, stored as a pair of left side and value, into the form the checker
// types. With lhs_kind NEXT, the pair (x, y + 1) becomes next(x) := y + 1 inside an ASSIGN node;
// kind 0 leaves the left side bare for invariant assignments.
bool assigns_typed(Check& c, const std::vector<node_ptr>& list, int lhs_kind, node_ptr ctx)
{
  for (node_ptr a : list) {
    node_ptr lhs = car(a);
    if (lhs_kind != 0) lhs = NodeMgr_new_lined_node(c.nodes, lhs_kind, lhs, nullptr, node_get_lineno(car(a)));
    node_ptr eq = NodeMgr_new_lined_node(c.nodes, EQDEF, lhs, cdr(a), node_get_lineno(a));
    node_ptr wrapped = NodeMgr_new_lined_node(c.nodes, ASSIGN, hrc_prefix_utils_contextualize_expr(c.env, eq, ctx),
                                              nullptr, node_get_lineno(a));
    if (!TypeChecker_is_specification_wellformed(c.tc, wrapped)) return false;
  }
  return true;
}

// Checks one module instance, then its children. Placement comes first, then typing, semantics,
// reserved event values and shapes. A typing problem only clears `ok`: the shape checks of this
// node still run and may abort, but the children are then skipped.
bool check_node(Check& c, DravinHrcNode_ptr dnode, node_ptr ctx)
{
  HrcNode_ptr node = HRC_NODE(dnode);
  const std::vector<node_ptr> flows = entries(DravinHrcNode_get_flow_exprs_iter(dnode));
  const std::vector<node_ptr> xflows = entries(DravinHrcNode_get_explicit_flow_exprs_iter(dnode));
  const std::vector<node_ptr> urgents = entries(DravinHrcNode_get_urgent_exprs_iter(dnode));
  const std::vector<node_ptr> syncs = entries(DravinHrcNode_get_sync_exprs_iter(dnode));
  node_ptr event = DravinHrcNode_get_event_var(dnode);
  node_ptr continuous = first_continuous_var(node);

  // Placement.
  if (DravinHrcNode_is_main(dnode)) {
    // The table holds references to the vectors above, not copies, and its order decides which
    // misplaced declaration is reported first.
    const struct {
      const std::vector<node_ptr>& list;
      const char* msg;
    } kinds[] = {{flows, "Error, found FLOW declarations in the main node.\n"},
                 {xflows, "Error, found EXPLICIT_FLOW declarations in the main node.\n"},
                 {urgents, "Error, found URGENT declarations in the main node.\n"}};
    for (const auto& k : kinds)
      if (!k.list.empty()) fail(c, node_get_lineno(k.list.front()), k.msg);
    if (event != nullptr) fail(c, node_get_lineno(event), "Error, found EVENT declarations in the main node.\n");
    if (continuous != nullptr)
      fail(c, node_get_lineno(continuous),
           "Error, found the declaration of a continuous variable in the main node.\n"
           "The main node cannot declare continuous variables.\n");
  } else if (!syncs.empty()) {
    fail(c, node_get_lineno(syncs.front()),
         "Error, found an SYNC or WEAK declaration in the definition of a process.\n"
         "A process cannot declare synchronizations.");
  }

  // Well-typedness of the declaration lists.
  const std::vector<node_ptr> inits = entries(HrcNode_get_init_exprs_iter(node));
  const std::vector<node_ptr> trans = entries(HrcNode_get_trans_exprs_iter(node));
  const std::vector<node_ptr> invars = entries(HrcNode_get_invar_exprs_iter(node));
  const std::vector<node_ptr> justice = entries(HrcNode_get_justice_exprs_iter(node));
  const std::vector<node_ptr> compassion = entries(HrcNode_get_compassion_exprs_iter(node));
  const std::vector<node_ptr> a_init = entries(HrcNode_get_init_assign_exprs_iter(node));
  const std::vector<node_ptr> a_invar = entries(HrcNode_get_invar_assign_exprs_iter(node));
  const std::vector<node_ptr> a_next = entries(HrcNode_get_next_assign_exprs_iter(node));
  // The && chain stops at the first ill-typed list, so later lists are not typed in that case.
  bool ok = well_typed(c, inits, INIT, ctx) && well_typed(c, trans, TRANS, ctx) &&
            well_typed(c, invars, INVAR, ctx) && well_typed(c, justice, JUSTICE, ctx) &&
            well_typed(c, compassion, COMPASSION, ctx) && assigns_typed(c, a_init, SMALLINIT, ctx) &&
            assigns_typed(c, a_invar, 0, ctx) && assigns_typed(c, a_next, NEXT, ctx);
  // Skipped in the discrete semantics, where a non-empty list of these kinds aborts just below.
  if (ok && !c.discrete)
    ok = well_typed(c, flows, DRAVIN_FLOW, ctx) && well_typed(c, xflows, DRAVIN_EXPLICIT_FLOW, ctx) &&
         well_typed(c, urgents, DRAVIN_URGENT, ctx);

  // What the discrete semantics does not allow.
  if (c.discrete) {
    if (!flows.empty()) fail(c, node_get_lineno(flows.front()), "Error, found unexpected FLOW declaration!\n");
    if (!xflows.empty())
      fail(c, node_get_lineno(xflows.front()), "Error, found unexpected EXPLICIT_FLOW declaration!\n");
    if (!urgents.empty()) fail(c, node_get_lineno(urgents.front()), "Error, found unexpected URGENT declaration!\n");
    if (continuous != nullptr)
      fail(c, node_get_lineno(continuous),
           "Error, found the declaration of a continuous variable.\n"
           "Continuous variables cannot be used when using the discrete semantic.\n");
  }

  // Event values that clash with the reserved ones.
  if (event != nullptr) {
    // Normalizing makes equal nodes share one address, which is what allows the comparison with
    // the reserved values by pointer.
    auto norm = (MasterNormalizer_ptr)TarvoEnv_get_value(c.env, ENV_NODE_NORMALIZER);
    node_ptr stutter = dravin_utils_get_stutter_event_value(c.env);
    node_ptr timed = dravin_utils_get_time_event_value(c.env);
    for (node_ptr l = car(event); l != nullptr; l = cdr(l)) {
      node_ptr v = MasterNormalizer_normalize_node(norm, car(l));
      // The stutter value clashes in both semantics, the time value only in the hybrid one. The
      // loop goes on after a clash, so each clashing value gets its own message.
      if (v != stutter && (c.discrete || v != timed)) continue;
      ok = false;
      StreamMgr_ptr streams = StreamMgr_of(c.env);
      const char* file = ErrorMgr_input_name(ErrorMgr_of(c.env));
      StreamMgr_print_error(streams, "\nTYPE ERROR ");
      // Without an input name the format has no conversion, and the extra argument is ignored.
      StreamMgr_print_error(streams, file != nullptr ? "file %s" : "file stdin", file);
      if (node_get_lineno(event) != 0) StreamMgr_print_error(streams, ": line %d", node_get_lineno(event));
      StreamMgr_nprint_error(streams, (MasterPrinter_ptr)TarvoEnv_get_value(c.env, ENV_WFF_PRINTER),
                             " : duplicate constants in the enum type of variable '%N'\n",
                             dravin_utils_get_event_var(c.env, HrcNode_get_flattened_instance_name(node)));
    }
  }

  // Placement has already ensured that only main can have entries here. The line is set before
  // each call so that a message from the checker can refer to this declaration.
  for (node_ptr s : syncs) {
    if (!ok) break;
    tarvo_yylineno = node_get_lineno(s);
    ok = TypeChecker_is_expression_wellformed(c.tc, s, ctx);
  }

  // Shapes.
  for (node_ptr e : conjuncts_of(inits)) state_formula(c, e, ctx);
  for (node_ptr e : conjuncts_of(invars)) state_formula(c, e, ctx);
  // These three kinds may speak about the next state, hence the rule that differs from INIT and
  // INVAR above.
  for (const auto* list : {&trans, &justice, &compassion})
    for (node_ptr e : conjuncts_of(*list)) no_der_in_next(c, e, ctx, node_get_lineno(e));
  if (!c.discrete) {
    // What counts is that the option is registered; its value is not read. The invariants are
    // passed whole because convexity splits them itself.
    if (!OptsHandler_is_option_registered(OptsHandler_of(c.env), "_dravin_disable_conv_check"))
      for (node_ptr e : invars) convexity(c, e, ctx, true);
    for (node_ptr e : conjuncts_of(flows)) flow_check(c, e, ctx, false);
    for (node_ptr e : conjuncts_of(xflows)) flow_check(c, e, ctx, true);
    for (node_ptr e : conjuncts_of(urgents)) {
      // Urgency conditions may use next, but neither DER nor a continuous variable.
      no_der_in_next(c, e, ctx, node_get_lineno(e));
      if (mentions_continuous(c, e, ctx))
        fail(c, node_get_lineno(e), "Unexpected continuous variable in a URGENT formula.\n");
    }
  }
  // Only the value on the right is checked for shape. The value of a next assignment may itself
  // use next; those of init and invariant assignments may not.
  for (node_ptr a : a_init) state_formula(c, cdr(a), ctx);
  for (node_ptr a : a_next) no_der_in_next(c, cdr(a), ctx, node_get_lineno(a));
  for (node_ptr a : a_invar) state_formula(c, cdr(a), ctx);
  for (node_ptr s : syncs) {
    // Each side of a synchronization is read inside its own process. If ctx is null and the
    // processes are p and q, a guard on x means p.x for the first and q.x for the second.
    node_ptr c1 = hrc_prefix_utils_concat_context(c.env, ctx, dravin_expr_sync_get_p1_name(s));
    node_ptr c2 = hrc_prefix_utils_concat_context(c.env, ctx, dravin_expr_sync_get_p2_name(s));
    node_ptr cond = dravin_expr_sync_get_condition(s);
    if (cond != nullptr) {
      // A CONS condition carries one part per process, each checked in that process's context. A
      // single condition is read in the context of the synchronizing node.
      if (node_get_type(cond) == CONS) {
        no_der_in_next(c, car(cond), c1, node_get_lineno(car(cond)));
        no_der_in_next(c, cdr(cond), c2, node_get_lineno(cdr(cond)));
      } else {
        no_der_in_next(c, cond, ctx, node_get_lineno(cond));
      }
    }
    // A weak synchronization has two further guards, and these too are resolved in the process
    // they belong to.
    if (node_get_type(s) == DRAVIN_WEAK) {
      node_ptr elem = dravin_expr_weak_sync_get_can_do(s);
      node_ptr g1 = dravin_expr_can_do_get_guard1(elem);
      node_ptr g2 = dravin_expr_can_do_get_guard2(elem);
      no_der_in_next(c, g1, c1, node_get_lineno(g1));
      no_der_in_next(c, g2, c2, node_get_lineno(g2));
    }
  }

  // The instance name extends the context at each level: below main, child p is checked in p and
  // its child q in p.q. The first ill-typed child ends the loop, so its later siblings are not
  // checked.
  SLIST_FOREACH(HrcNode_get_child_hrc_nodes(node), it) {
    if (!ok) break;
    HrcNode_ptr child = HRC_NODE(Siter_element(it));
    ok = check_node(c, DRAVIN_HRC_NODE(child), hrc_prefix_utils_concat_context(c.env, ctx, HrcNode_get_instance_name(child)));
  }
  return ok;
}

}  // namespace

// Dispatches through the pointer stored in the object, so a compiler set up with another function
// runs that one.
bool DravinCompiler_type_check(DravinCompiler_ptr self) { return self->type_check(self); }

// Runs from the general to the specific: define bodies, then the declarations of the "model"
// layer, then the hierarchy. The symbol table must already be populated, since names are resolved
// through it.
bool dravin_compiler_type_check(DravinCompiler_ptr self)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  Check c{env, st, SymbTable_get_type_checker(st), (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR),
          self->discrete};
  SymbTableIter iter;
  // Covers each define in the table, including those that no formula reads and that the hierarchy
  // walk would therefore not reach.
  SYMB_TABLE_FOREACH(st, iter, STT_DEFINE | STT_ARRAY_DEFINE) {
    node_ptr name = SymbTable_iter_get_symbol(st, &iter);
    const bool array = SymbTable_is_symbol_array_define(st, name);
    node_ptr body = array ? SymbTable_get_array_define_body(st, name) : SymbTable_get_define_body(st, name);
    // The body is checked in the context stored with the define, because its names belong to the
    // module that declares it.
    node_ptr ctx = array ? SymbTable_get_array_define_context(st, name) : SymbTable_get_define_context(st, name);
    // A name the body reads but nobody declares is reported at the body.
    tarvo_yylineno = node_get_lineno(body) > 0 ? node_get_lineno(body) : node_get_lineno(name);
    Compile_check_next(st, body, ctx, true);
    Compile_check_input_next(st, body, ctx);
  }
  SymbLayer_ptr model = SymbTable_get_layer(st, "model");
  // An ill-typed layer ends the step before the hierarchy is walked, so placement and shape errors
  // are not reported in that run. If the layer does not exist, this check is skipped.
  if (model != nullptr && !TypeChecker_check_layer(c.tc, model)) return false;
  // A null context stands for main, so names there carry no prefix.
  return check_node(c, self->root, nullptr);
}
