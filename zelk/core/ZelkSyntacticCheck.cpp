// Declaration, reference, structure, connection, event and time-model
// checks of contract specifications. Components are visited in list (file)
// order so that messages come out in a stable order.
#include "zelk/core/ZelkSyntacticCheck.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <functional>
#include <unordered_set>
#include <vector>

#include "dravin/core/hreltl/hreltl.h"
#include "dravin/core/hreltl/hreltlSymbols.h"
#include "dravin/core/utils/dravinNames.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/ResolveSymbol.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/wff/ExprMgrAnalyses.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkImplementationIndex.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkEnvKeys.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/ZelkValidationProp.h"
#include "zelk/core/ParamZelk.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "zelk/core/utils/IterationBound.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"
#include "zelk/core/utils/ZelkWarning.h"

using namespace zelk_int;

namespace {

// The environment's expression printer, needed wherever a message or log line prints a node
// through %N.
MasterPrinter_ptr printer_of(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }

// Prints directly on the error stream and leaves through the error manager.
template <typename... A>
[[noreturn]] void error(TarvoEnv_ptr env, const char* fmt, A... args)
{
  // The message goes straight to the error stream, so it does not pass through the helper used for
  // warnings elsewhere in these checks.
  StreamMgr_nprint_error(StreamMgr_of(env), printer_of(env), fmt, args...);
  ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
}

std::vector<ZelkComponent_ptr> components(ZelkSpec_ptr spec)
{
  // Copies the component list in its own order. The checks loop over the copy and do not hold an
  // iterator on the specification's list.
  std::vector<ZelkComponent_ptr> out;
  for (Oiter it = Olist_first(ZelkSpec_get_component_list(spec)); !Oiter_is_end(it); it = Oiter_next(it)) {
    out.push_back((ZelkComponent_ptr)Oiter_element(it));
  }
  return out;
}

template <typename F>
void each(Olist_ptr l, F fn)
{
  // The iterator moves on after `fn` returns, so `fn` must leave the element it is given in the
  // list.
  for (Oiter it = Olist_first(l); !Oiter_is_end(it); it = Oiter_next(it)) fn(Oiter_element(it));
}

// Atoms and dotted names, with null answered as false. Array elements are not names here, and the
// walkers that treat them like names test for ARRAY themselves.
bool is_name(node_ptr n) { return n != nullptr && (node_get_type(n) == ATOM || node_get_type(n) == DOT); }

/* ------------------------------------------------------- component tree */

void visit_tree(ZelkSpec_ptr spec, ZelkComponent_ptr c, Set_t* path, Set_t* unreached)
{
  TarvoEnv_ptr env = env_of(spec);
  NodeMgr_ptr nodes = nodes_of(env);
  // Two sets with different jobs: this one belongs to a single call and skips a type that several
  // siblings share, while `path` holds the ancestors and detects cycles. A type used under two
  // different parents is walked under each of them.
  Set_t visited_here = Set_MakeEmpty();
  // Released on every exit, also when an error below leaves through here.
  struct Release {
    // A reference, not a copy: `visited_here` is assigned anew whenever a type is added, and the
    // destructor has to release the latest value.
    Set_t& set;
    ~Release() { Set_ReleaseSet(set); }
  } release{visited_here};
  auto visit = [&](node_ptr instance, node_ptr type_name) {
    node_ptr type = NodeMgr_find_atom(nodes, type_name);
    if (Set_IsMember(visited_here, type)) return;
    // The type is its own ancestor. If B has a SUB of type A and is itself a SUB of A, then `path`
    // holds A and B when A comes up again, and the recursion would not end.
    if (Set_IsMember(*path, type)) error(env, "Error: circular definition of component %N.\n", type);
    ZelkComponent_ptr sub = ZelkSpec_get_component(spec, type);
    if (sub == nullptr) error(env, "Error: SUB definition of %N over non existing component %N\n", instance, type);
    visited_here = Set_AddMember(visited_here, type);
    *path = Set_AddMember(*path, type);
    *unreached = Set_RemoveMember(*unreached, ZelkComponent_get_name(sub));
    visit_tree(spec, sub, path, unreached);
    *path = Set_RemoveMember(*path, type);
  };
  each(ZelkComponent_get_sub_list(c), [&](void* s) { visit(car((node_ptr)s), cdr((node_ptr)s)); });
  // A parametric SUB entry is a pair whose car is the declaration. For an array the pair of name
  // and type sits one level deeper, hence the extra car.
  each(ZelkComponent_get_param_sub_list(c), [&](void* s) {
    node_ptr part = car((node_ptr)s);
    if (node_get_type(part) == ZELK_SUB_ARRAY) visit(car(car(part)), cdr(car(part)));
    else visit(car(part), cdr(part));
  });
}

// Walks the tree from the system component and strikes out the component names it reaches. The
// names left over are reported as not belonging to the tree when `with_warning` is set. A circular
// or undefined SUB ends the check in both cases.
void check_tree(ZelkSpec_ptr spec, bool with_warning)
{
  TarvoEnv_ptr env = env_of(spec);
  ZelkComponent_ptr system = ZelkSpec_get_system(spec);
  if (system == nullptr) error(env, "Error: missing system component\n");
  Set_t unreached = Set_MakeEmpty();
  for (ZelkComponent_ptr c : components(spec)) unreached = Set_AddMember(unreached, ZelkComponent_get_name(c));
  // The system starts the path, so a SUB that leads back to it counts as circular. It is also
  // struck from the unreached names, because it is nobody's SUB.
  Set_t path = Set_MakeSingleton(ZelkComponent_get_name(system));
  unreached = Set_RemoveMember(unreached, ZelkComponent_get_name(system));
  // The walk leaves through the error manager when it finds a wrong SUB. It runs protected so that
  // both sets can be released before the exit is taken up again.
  bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] { visit_tree(spec, system, &path, &unreached); });
  Set_ReleaseSet(path);
  if (!ok) {
    Set_ReleaseSet(unreached);
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  if (!Set_IsEmpty(unreached) && with_warning) {
    StreamMgr_ptr streams = StreamMgr_of(env);
    StreamMgr_print_error(streams,
                          "Warning: the following component(s) do(es) not belong to the tree rooted in system:\n");
    for (Set_Iterator_t it = Set_GetFirstIter(unreached); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      StreamMgr_nprint_error(streams, printer_of(env), "%N\n", (node_ptr)Set_GetMember(unreached, it));
    }
    // The names have been printed by now, and the set is released before the final call so that it
    // is not held if that call does not return.
    Set_ReleaseSet(unreached);
    Zelk_warning_or_error_message(env, true, "");
    return;
  }
  Set_ReleaseSet(unreached);
}

/* ------------------------------------------------------------ symbol walk */

struct Walk {
  ZelkSpec_ptr spec;
  ZelkComponent_ptr c;
  // True for formulas that may refer to the component's interface and internal symbols alone, such
  // as contracts. False where symbols of sub-components are allowed as well, such as connections
  // and behaviour expressions.
  bool interface_mode;
};

bool is_integer_constant(ZelkComponent_ptr c, node_ptr e)
{
  // An absent operand does not spoil the result. This lets the final line treat operators with one
  // child like those with two.
  if (e == nullptr) return true;
  const int t = node_get_type(e);
  if (t == NUMBER) return true;
  if (t == PLUS_INFINITY) return false;
  if (t == ATOM || t == DOT) {
    // A name counts only through its define body. With N defined as 3, the bound N + 2 is an
    // integer constant, whereas a variable or parameter in the same place makes the answer false.
    if (!ZelkComponent_is_symbol_define(c, e)) return false;
    return is_integer_constant(c, ZelkComponent_get_define_body(c, e));
  }
  if (node_is_leaf(e)) return false;
  return is_integer_constant(c, car(e)) && is_integer_constant(c, cdr(e));
}

// Records in the specification what kind of bounds its operators use. A range always sets the
// within flag, and it also sets the timed flag unless both limits are integer constants. The range
// [0, 5] sets just the first, while [0, x] with a variable x sets both.
void mark_range(Walk& w, node_ptr range)
{
  if (range == nullptr) return;
  if (!is_integer_constant(w.c, car(range)) || !is_integer_constant(w.c, cdr(range))) ZelkSpec_set_is_there_timed_op(w.spec);
  ZelkSpec_set_is_there_within_op(w.spec);
}

// Accepts a symbol that is declared, an operation, or a constant, subject to the layer rule of
// `interface_mode`. For what remains it looks for the most telling reason before it falls back to
// the undefined symbol message.
void check_symbol(Walk& w, node_ptr s, int line)
{
  TarvoEnv_ptr env = env_of(w.spec);
  ZelkComponent_ptr c = w.c;
  SymbTable_ptr st = ZelkComponent_get_symb_table(c);
  node_ptr r = ZelkComponent_resolve(c, s);
  const bool declared = SymbTable_is_symbol_declared(st, r);
  // The operation lookup is tried only for a name the symbol table does not know, so a declared
  // symbol wins over an operation of the same name.
  const bool operation = !declared && ZelkSpec_is_symbol_operation(w.spec, c, s);
  if (declared || operation) {
    if (!w.interface_mode) return;
    SymbLayer_ptr layer = declared ? SymbTable_symbol_get_layer(st, r) : nullptr;
    // An operation has no layer of its own here. Treating it as part of the interface layer lets
    // it pass the test below.
    const char* name = layer != nullptr ? SymbLayer_get_name(layer) : ZELK_INTERFACE_LAYER;
    if (operation && ZelkComponent_is_symbol_operation(c, s)) return;
    // In interface mode the interface and internal layers are acceptable. A port of a
    // sub-component is declared in another layer, so a contract that mentions s.p is reported.
    if (strcmp(name, ZELK_INTERFACE_LAYER) == 0 || strcmp(name, ZELK_INTERNAL_LAYER) == 0) return;
    if (node_get_lineno(s) > 0) {
      Zelk_warning_or_error_message(env, false,
                                    "%s: at line %d: non interface symbol \"%N\"\nis referenced in component %N\n",
                                    "Error", node_get_lineno(s), s, ZelkComponent_get_name(c));
    }
    Zelk_warning_or_error_message(env, false, "%s: non interface symbol \"%N\"\nis referenced in component %N\n",
                                  "Error", s, ZelkComponent_get_name(c));
  }
  // Enumeration constants of the specification.
  if (node_get_type(s) == ATOM && find_assoc(w.spec->constants, NodeMgr_find_atom(nodes_of(env), s)) != nullptr) return;
  // Constants are asked for after the declared symbols, so they are not subject to the layer rule
  // above.
  if (SymbTable_is_symbol_constant(st, r)) return;
  // A name the table cannot resolve for another reason than being unknown
  // (a constant and a variable of the same name) is reported as such.
  {
    auto* exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
    node_ptr simplified = ExprMgr_simplify(exprs, st, s);
    // An operation is not in the symbol table, so its failure to resolve there says nothing and is
    // not reported.
    if (!ZelkSpec_is_symbol_operation(w.spec, c, simplified)) {
      ResolveSymbol_ptr rs = SymbTable_resolve_symbol(st, simplified, nullptr);
      if (ResolveSymbol_is_error(rs) && !ResolveSymbol_is_undefined(rs))
        Zelk_warning_or_error_message(env, false, "Error: %s: symbol %N resolution failed\n",
                                      "check_symbol_declarations", s);
    }
  }
  // For a dotted name whose instance part does not exist, the message names the instance. That is
  // more useful than calling the whole symbol undefined.
  if (node_get_type(s) == DOT && car(s) != nullptr && ZelkSyntacticCheck_check_symbol_comp_instance(c, s)) {
    node_ptr inst = car(s);
    if (node_get_lineno(s) > 0) {
      Zelk_warning_or_error_message(env, false,
                                    "Error: at line %d: reference to non existing subcomponent %N\nin the definition "
                                    "of symbol %N\n",
                                    node_get_lineno(s), inst, s);
    }
    Zelk_warning_or_error_message(env, false,
                                  "Error: reference to non existing subcomponent %N\nin the definition of symbol %N\n",
                                  inst, s);
  }
  // The line is that of the enclosing node; a symbol without a line of its
  // own (one built by the compiler) is reported without one.
  if (node_get_lineno(s) > 0) {
    error(env, "Error: at line %d: undefined symbol \"%N\" in component %N.\n", line, s, ZelkComponent_get_name(c));
  }
  error(env, "Error: undefined symbol \"%N\" in component %N.\n", s, ZelkComponent_get_name(c));
}

// Pre-order over the expression, left child first, on an explicit stack: a
// formula may be a chain of hundreds of thousands of operators. `line` is the
// line of the nearest enclosing node that has one; a symbol is checked with
// that line, or with its own when the expression is the symbol alone.
void walk_symbols(Walk& w, node_ptr root, int root_line)
{
  // The pair carries the line along with the node, because a child popped later no longer knows
  // which parent it came from.
  std::vector<std::pair<node_ptr, int>> stack{{root, root_line}};
  // Children are pushed right first, so that the left one is visited first.
  auto push = [&stack](node_ptr left, node_ptr right, int line) {
    if (right != nullptr) stack.emplace_back(right, line);
    if (left != nullptr) stack.emplace_back(left, line);
  };
  while (!stack.empty()) {
    auto [e, line] = stack.back();
    stack.pop_back();
    if (e == nullptr) continue;
    const int enclosing = e == root || line <= 0 ? node_get_lineno(e) : line;
    // From here on `line` is what the children receive, so a node without a line passes on that of
    // its nearest ancestor that has one.
    if (node_get_lineno(e) > 0) line = node_get_lineno(e);
    switch (node_get_type(e)) {
      case PLUS_INFINITY:
      case ZELK_BIG_OR:
      case ZELK_BIG_AND:
        break;
      case BOUNDED_SINCE:
      case BOUNDED_UNTIL:
        // The range is examined for the flags first and then also walked as an expression, so
        // names used as limits are checked like other symbols.
        mark_range(w, cdr(e));
        push(car(e), cdr(e), line);
        break;
      case OP_GLOBAL:
      case OP_FUTURE:
      case OP_HISTORICAL:
      case OP_ONCE:
        // These operators have a null second child when they are written without bounds, and then
        // no flag is set.
        if (cdr(e) != nullptr) mark_range(w, cdr(e));
        push(car(e), cdr(e), line);
        break;
      case OP_TIMED_NEXT:
      case OP_TIMED_PREC:
        // The timed next and previous operators need no look at their operands: using them is
        // enough to set the timed flag.
        ZelkSpec_set_is_there_timed_op(w.spec);
        push(car(e), cdr(e), line);
        break;
      case HRELTL_DER:
      case HRELTL_TIME_UNTIL:
      // Only the operand in the car is walked for the derivative and the event clock operators.
      case HRELTL_TIME_SINCE: push(car(e), nullptr, line); break;
      case ATOM:
      case DOT: check_symbol(w, e, enclosing); break;
      default:
        // Every other operator node is walked through both children. This covers array elements,
        // whose base and index are both checked as symbols.
        if (!node_is_leaf(e)) push(car(e), cdr(e), line);
    }
  }
}

void walk(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr e, bool interface_mode)
{
  Walk w{spec, c, interface_mode};
  walk_symbols(w, e, 0);
}

/* -------------------------------------------- validation-property refs */

void check_property_name(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr name, node_ptr property, bool allow_declared)
{
  TarvoEnv_ptr env = env_of(spec);
  // In an assertion formula a declared symbol is a valid reference by itself. In a list of
  // property names it is not, and the name has to denote a contract part or a named property.
  if (allow_declared && ZelkComponent_is_symbol_declared(c, name)) return;
  if (node_get_type(name) == DOT && cdr(name) != nullptr && node_get_type(cdr(name)) == ATOM) {
    char* last = Zelk_sprint(env, cdr(name));
    // These three endings mark a reference to a part of a contract. The text before them is then
    // read as a contract, with an optional instance path in front.
    const bool part = strcmp(last, "ASSUMPTION") == 0 || strcmp(last, "GUARANTEE") == 0 ||
                      strcmp(last, "NORM_GUARANTEE") == 0;
    free(last);
    if (part) {
      // With s.k.GUARANTEE the prefix is s.k, so the contract is k and the owner is the type of
      // instance s. With k.GUARANTEE the prefix is k alone and the owner stays `c`.
      node_ptr prefix = car(name);
      ZelkComponent_ptr owner = c;
      node_ptr contract = prefix;
      if (prefix != nullptr && node_get_type(prefix) == DOT && car(prefix) != nullptr) {
        owner = ZelkSpec_get_subsubcomponent_by_symbol(spec, c, car(prefix));
        contract = cdr(prefix);
        if (owner == nullptr) {
          Zelk_warning_or_error_message(env, false, "Error: reference to non existing instance %N in property %N.\n",
                                        car(prefix), property);
        }
      }
      if (ZelkComponent_get_contract(owner, contract) == nullptr) {
        // The wording depends on where the contract was looked up: in the component itself, or in
        // an instance that is then named in the message.
        if (owner == c) {
          Zelk_warning_or_error_message(env, false,
                                        "Error: reference to non existing contract %N in property %N for component "
                                        "%N. \n",
                                        contract, property, ZelkComponent_get_name(c));
        }
        Zelk_warning_or_error_message(env, false,
                                      "Error: reference to non existing contract %N in property %N on component %N.\n",
                                      contract, property, car(prefix));
      }
      return;
    }
  }
  // A name that is not a contract part can still be a named LTL property of the component or of
  // one of its instances.
  if (ZelkSyntacticCheck_is_prop_ltlspec(spec, c, name)) return;
  // The message shows the last part of a dotted name as the invalid reference, next to the full
  // name.
  node_ptr looked = node_get_type(name) == DOT ? cdr(name) : name;
  Zelk_warning_or_error_message(env, false, "Error: invalid reference %N in formula %N in property %N.\n", looked,
                                name, property);
}

// The walkers below visit expressions in pre-order, left child first, on an
// explicit stack (a formula may chain hundreds of thousands of operators);
// children are pushed right first.
void check_property_expr(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr root, node_ptr property, bool allow_declared)
{
  std::vector<node_ptr> stack{root};
  while (!stack.empty()) {
    node_ptr e = stack.back();
    stack.pop_back();
    if (e == nullptr) continue;
    if (is_name(e)) {
      // A define is accepted by its name, and its body is not entered here. Other names go through
      // the reference rules.
      if (!ZelkComponent_is_symbol_define(c, e)) check_property_name(spec, c, e, property, allow_declared);
      continue;
    }
    // Literals and other leaves refer to nothing. An array element is judged as one name, so its
    // base and index are not pushed separately.
    if (node_is_leaf(e) || node_get_type(e) == ARRAY) {
      if (node_get_type(e) == ARRAY && allow_declared && ZelkComponent_is_symbol_declared(c, e)) continue;
      if (node_get_type(e) == ARRAY) check_property_name(spec, c, e, property, allow_declared);
      continue;
    }
    // An operator without operands is not a formula: the walk fails, and
    // the caller reports the property as wrong.
    if (car(e) == nullptr && cdr(e) == nullptr) ErrorMgr_tarvo_exit(ErrorMgr_of(env_of(spec)), 1);
    stack.push_back(cdr(e));
    stack.push_back(car(e));
  }
}

/* ------------------------------------------------------------ directions */

// The symbol lookups of the direction rules: through the symbol tables, or,
// for parametric architectures, also through parametric SUBs and ports.
struct Lookup {
  // Selects the lookup family for the whole object. The direction checks for plain architectures
  // pass false and those for parametric ones pass true.
  bool param;
  // The parametric lookups compare interned names.
  node_ptr key(ZelkSpec_ptr spec, node_ptr s) const { return param ? ZelkNode_normalize(env_of(spec), s) : s; }
  // Whether the symbol belongs to a direct sub-component. The direction rules turn on this, since
  // an input of a sub-component and an input of the component itself play opposite roles in a
  // connection.
  bool sub(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr s) const
  {
    return param ? ZelkSpec_is_subcomponent_symbol_no_st(spec, c, key(spec, s))
                 : ZelkSpec_is_subcomponent_symbol(spec, c, s);
  }
  bool subsub(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr s) const
  {
    return param ? ZelkSpec_is_sub_subcomponent_symbol_no_st(spec, c, key(spec, s))
                 : ZelkSpec_is_sub_subcomponent_symbol(spec, c, s);
  }
  int direction(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr s) const
  {
    return param ? ZelkSpec_get_param_var_direction(spec, c, key(spec, s)) : ZelkSpec_get_var_direction(spec, c, s);
  }
  bool refinement(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr s) const
  {
    if (!param) return ZelkSpec_is_refinement_symbol(spec, c, s);
    // The parametric form rules out symbols of sub-components first, because they are not
    // refinement symbols of the component whatever the later lookups say.
    if (sub(spec, c, s) || subsub(spec, c, s)) return false;
    if (!ZelkSpec_is_symbol_operation(spec, c, s) && !ZelkComponent_is_symbol_declared(c, s)) return false;
    return ZelkComponent_is_refinement_symbol(c, s);
  }
};

// The left side of a connection receives a value, so it should be an output of the component
// itself or an input of a sub-component. Sub-sub-component and refinement symbols are errors,
// while a wrong or absent direction only gives a warning.
void direction_left(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr conn, const Lookup& lk)
{
  TarvoEnv_ptr env = env_of(spec);
  node_ptr left = car(conn);
  const int line = node_get_lineno(conn);
  if (lk.subsub(spec, c, left)) {
    Zelk_warning_or_error_message(env, false,
                                  "Error at line %d:\nsubsubcomponent symbol %N cannot be the left side of a "
                                  "CONNECTION\n",
                                  line, left);
  }
  // Operations are judged by kind instead of port direction. On the left, a REQUIRED operation of
  // the component itself and a PROVIDED one of a sub-component are out of place.
  if (ZelkSpec_is_symbol_operation(spec, c, left)) {
    ZelkOperation_ptr op = ZelkSpec_get_operation(spec, c, left);
    // The operation is found in the component's own list, so it does not come from a
    // sub-component.
    const bool own = ZelkComponent_get_operation(c, left) != nullptr;
    if (op != nullptr && own && ZelkOperation_type_is(op, ZELK_REQUIRED)) {
      Zelk_warning_or_error_message(env, true,
                                    "Warning at line %d:\nREQUIRED operation %N belonging to the refined component "
                                    "should not be the left side of a CONNECTION\n",
                                    line, left);
    } else if (op != nullptr && !own && ZelkOperation_type_is(op, ZELK_PROVIDED)) {
      Zelk_warning_or_error_message(env, true,
                                    "Warning at line %d:\nPROVIDED operation %N belonging to a sub-component should "
                                    "not be the left side of a CONNECTION\n",
                                    line, left);
    }
    // An operation has no port direction, so the port rules below must not be applied to it.
    return;
  }
  if (lk.refinement(spec, c, left)) {
    Zelk_warning_or_error_message(env, false,
                                  "Error at line %d:\nRefinement symbol %N cannot be the left side of a CONNECTION\n",
                                  line, left);
  }
  const int dir = lk.direction(spec, c, left);
  const bool sub = lk.sub(spec, c, left);
  if (dir == ZELK_INPUT && !sub) {
    Zelk_warning_or_error_message(env, true,
                                  "Warning at line %d:\nINPUT port %N belonging to the refined component should not "
                                  "be the left side of a CONNECTION\n",
                                  line, left);
  } else if (dir == ZELK_OUTPUT && sub) {
    Zelk_warning_or_error_message(env, true,
                                  "Warning at line %d:\nOUTPUT port %N belonging to a sub-component should not be "
                                  "the left side of a CONNECTION\n",
                                  line, left);
  } else if (dir == ZELK_NO_DIRECTION) {
    Zelk_warning_or_error_message(env, true, "Warning at line %d:\nport %N should have a direction\n", line, left);
  }
}

// The mirror image of the left side rule. The right side supplies values, so it should read inputs
// of the component itself and outputs of sub-components.
void direction_test(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr s, int line, const Lookup& lk)
{
  TarvoEnv_ptr env = env_of(spec);
  const int dir = lk.direction(spec, c, s);
  const bool sub = lk.sub(spec, c, s);
  if (dir == ZELK_INPUT && sub) {
    Zelk_warning_or_error_message(env, true,
                                  "Warning at line %d:\nINPUT port %N belonging to a sub-component should not be the "
                                  "right side of a CONNECTION\n",
                                  line, s);
  } else if (dir == ZELK_OUTPUT && !sub) {
    Zelk_warning_or_error_message(env, true,
                                  "Warning at line %d:\nOUTPUT port %N belonging to the refined component should not "
                                  "be the right side of a CONNECTION\n",
                                  line, s);
  } else if (dir == ZELK_NO_DIRECTION) {
    Zelk_warning_or_error_message(env, true, "Warning at line %d:\nport %N should have a direction\n", line, s);
  }
}

void direction_right_symbol(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr s, int line, const Lookup& lk)
{
  TarvoEnv_ptr env = env_of(spec);
  if (ZelkComponent_is_symbol_define(c, s)) return;  // bodies are walked by the caller
  // Enumeration constants may carry the same kind of name as a port but have no direction, so they
  // have to be let through before the port rules.
  if (node_get_type(s) == ATOM && find_assoc(spec->constants, NodeMgr_find_atom(nodes_of(env), s)) != nullptr) return;
  if (ZelkComponent_is_symbol_constant(c, s)) return;
  if (lk.subsub(spec, c, s)) {
    Zelk_warning_or_error_message(env, false,
                                  "Error at line %d:\nsubsubcomponent symbol %N cannot be the right side of a "
                                  "CONNECTION\n",
                                  line, s);
  }
  // The operation kinds are swapped against the left side: here a PROVIDED operation of the
  // component itself and a REQUIRED one of a sub-component draw the warning.
  if (ZelkSpec_is_symbol_operation(spec, c, s)) {
    ZelkOperation_ptr op = ZelkSpec_get_operation(spec, c, s);
    const bool own = ZelkComponent_get_operation(c, s) != nullptr;
    if (op != nullptr && own && ZelkOperation_type_is(op, ZELK_PROVIDED)) {
      Zelk_warning_or_error_message(env, true,
                                    "Warning at line %d:\nPROVIDED operation %N belonging to the refined component "
                                    "should not be the right side of a CONNECTION\n",
                                    line, s);
    } else if (op != nullptr && !own && ZelkOperation_type_is(op, ZELK_REQUIRED)) {
      Zelk_warning_or_error_message(env, true,
                                    "Warning at line %d:\nREQUIRED operation %N belonging to a sub-component should "
                                    "not be the right side of a CONNECTION\n",
                                    line, s);
    }
    return;
  }
  // A refinement symbol may be read on the right side, although it is an error on the left. It has
  // no port direction to test.
  if (lk.refinement(spec, c, s)) return;
  direction_test(spec, c, s, line, lk);
}

// `depth` counts the define bodies entered.
void direction_right_walk(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr root, int line, int root_depth,
                          const Lookup& lk)
{
  std::vector<std::pair<node_ptr, int>> stack{{root, root_depth}};
  while (!stack.empty()) {
    auto [e, depth] = stack.back();
    stack.pop_back();
    // The bound on entered define bodies makes the walk end when defines refer to each other.
    // Plain nesting of operators does not raise the depth.
    if (e == nullptr || depth > 64) continue;
    if (is_name(e) || node_get_type(e) == ARRAY) {
      if (ZelkComponent_is_symbol_declared(c, e) && ZelkComponent_is_symbol_define(c, e)) {
        // A define stands for its body, so the ports inside the body are the ones whose direction
        // matters. This is the one place where the depth grows.
        stack.emplace_back(ZelkComponent_get_define_body(c, e), depth + 1);
      } else if (node_get_type(e) == ARRAY && !ZelkComponent_is_symbol_declared(c, e)) {
        // An element that is not declared as such is judged through its array. The index selects
        // an element and is not itself connected, so it is left out.
        stack.emplace_back(car(e), depth);
      } else {
        direction_right_symbol(spec, c, e, line, lk);
      }
      continue;
    }
    if (node_is_leaf(e)) continue;
    stack.emplace_back(cdr(e), depth);
    stack.emplace_back(car(e), depth);
  }
}

/* --------------------------------------------------------------- events */

// Operator classes of the right side of a connection, with the flags of the
// hybrid front end's expression check: an event is connected to boolean
// connectives and comparisons that may use next; any other symbol to the
// same without next. Neither admits temporal, derivative or at operators.
constexpr int kEventExpressionClass = HRELTL_EXP_NEXT | HRELTL_EXP_RELATIONS | HRELTL_EXP_CONNECTIVES;
// Used when the left side is not an event. It lacks the next flag, so a next in the right side is
// refused.
constexpr int kPlainExpressionClass = HRELTL_EXP_TERM | HRELTL_EXP_RELATIONS | HRELTL_EXP_CONNECTIVES;

// The hybrid front end's operator-position rules over the nodes a contract
// expression holds. Its own check stops the program at a node it does not
// know; here the contract-only nodes are judged too: at-operators and the
// bounded and timed temporal operators count as temporal, iterated
// disjunctions and conjunctions as connectives, and any other operator
// (function applications, contexts, lists) as a term builder. A
// conditional inside a term is a term whose condition is a boolean
// position (the front end's rule refuses it there, and the connection
// would be called one that uses next or events).
int in_term_condition(int f)
{
  // The flags for next and der are carried over from the surrounding term. The term flag is
  // dropped, and comparisons and connectives are opened up, because the condition is a boolean
  // position again.
  return (f & (HRELTL_EXP_NEXT | HRELTL_EXP_DER)) | HRELTL_EXP_RELATIONS | HRELTL_EXP_CONNECTIVES;
}

bool in_expression_class(node_ptr root, int root_flags)
{
  // The value walked along with a node is the set of flags of its position, that is, what may
  // stand there. The callback returns false at a node its position does not admit, and otherwise
  // pushes the children with the flags of their own positions.
  return ZelkNode_walk_with_value(root, root_flags, [](node_ptr n, int f, const auto& push) {
    auto both = [&](int g) {
      push(car(n), g);
      push(cdr(n), g);
    };
    switch (node_get_type(n)) {
      // These nodes are accepted in any position and nothing is pushed, so for instance the index
      // of an array element is not judged.
      case FAILURE: case ARRAY: case TWODOTS: case FALSEEXP: case TRUEEXP: case SELF: case ATOM: case NUMBER:
      case DOT: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case NUMBER_FRAC: case NUMBER_REAL:
      case NUMBER_EXP: case BIT_SELECTION: case COUNT: case ZELK_COUNT:
        break;
      case CASE: case COLON:
        both(f);
        break;
      case CONTEXT:
        // Only the expression inside the context is judged, because the car holds the context's
        // name.
        push(cdr(n), f);
        break;
      case IFTHENELSE:
        // Inside a term a conditional (c ? a : b in an arithmetic expression
        // or a comparison) is a term: its condition is a boolean position
        // of its own, with next and der as around it.
        if ((f & HRELTL_EXP_CONNECTIVES) == 0 && car(n) != nullptr && node_get_type(car(n)) == COLON) {
          // The node has the form IFTHENELSE(COLON(condition, then), else). Both branches inherit
          // the flags of the term, and just the condition gets the boolean ones. In x < (c & d ? a
          // : b) the connective in the condition is therefore admitted.
          push(cdr(n), f);
          push(cdr(car(n)), f);
          push(car(car(n)), in_term_condition(f));
          break;
        }
        if ((f & HRELTL_EXP_CONNECTIVES) == 0) return false;
        // Below a connective the operands are boolean positions, so the term flag is taken away.
        both(f & ~HRELTL_EXP_TERM);
        break;
      case IMPLIES: case IFF: case OR: case XOR: case XNOR: case AND:
        if ((f & HRELTL_EXP_CONNECTIVES) == 0) return false;
        both(f & ~HRELTL_EXP_TERM);
        break;
      case NOT: case ZELK_BIG_OR: case ZELK_BIG_AND:
        if ((f & HRELTL_EXP_CONNECTIVES) == 0) return false;
        // The second child of an iterated formula is its iteration bound and not an operand, so
        // only the body is pushed. For a negation the single operand is in the car as well.
        push(car(n), f & ~HRELTL_EXP_TERM);
        break;
      case EQUAL: case NOTEQUAL: case LT: case GT: case LE: case GE:
        if ((f & HRELTL_EXP_RELATIONS) == 0) return false;
        // The operands of a comparison become terms and lose the relation and connective flags. In
        // (a < b) = c the inner comparison is therefore refused. The flags for next and der pass
        // through from outside.
        both((f & (HRELTL_EXP_NEXT | HRELTL_EXP_DER)) | HRELTL_EXP_TERM);
        break;
      case SINCE: case UNTIL: case RELEASES: case BOUNDED_SINCE: case BOUNDED_UNTIL:
        if ((f & HRELTL_EXP_TEMPORAL) == 0) return false;
        both(f & ~HRELTL_EXP_TERM);
        break;
      case OP_NEXT: case OP_GLOBAL: case OP_FUTURE: case OP_PREC: case OP_HISTORICAL: case OP_ONCE:
      case OP_TIMED_NEXT: case OP_TIMED_PREC: case AT_NEXT: case AT_LAST: case TIME_UNTIL: case TIME_SINCE:
        if ((f & HRELTL_EXP_TEMPORAL) == 0) return false;
        // Only the operand is judged. The time bounds that some of these operators carry in the
        // second child are not pushed.
        push(car(n), f & ~HRELTL_EXP_TERM);
        break;
      case NEXT:
        if ((f & HRELTL_EXP_NEXT) == 0) return false;
        push(car(n), (f & 208) | HRELTL_EXP_TERM | HRELTL_EXP_RELATIONS);
        break;
      case HRELTL_DER: case DRAVIN_DER:
        if ((f & HRELTL_EXP_DER) == 0) return false;
        push(car(n), (f & 208) | HRELTL_EXP_TERM | HRELTL_EXP_RELATIONS);
        break;
      case HRELTL_TIME_UNTIL: case HRELTL_TIME_SINCE:
        // Either flag is enough, so at the top of a right side both the event class and the plain
        // class admit these operators. Below a connective the term flag is gone and the next flag
        // decides.
        if ((f & (HRELTL_EXP_NEXT | HRELTL_EXP_TERM)) == 0) return false;
        push(car(n), (f & 197) | HRELTL_EXP_RELATIONS | HRELTL_EXP_CONNECTIVES);
        break;
      default:
        if (node_is_leaf(n)) break;
        // Other operators build terms, so comparisons and connectives are no longer admitted below
        // them. For example, (a & b) + 1 is refused at the conjunction, while next(x) + 1 passes
        // if next was admitted outside.
        both(f & (HRELTL_EXP_NEXT | HRELTL_EXP_DER | HRELTL_EXP_TERM));
        break;
    }
    return true;
  });
}

// Searches the expression, and the bodies of the defines it uses, for a next operator or an event
// symbol. The event rules use it to tell whether the right side of a connection can be an event.
bool contains_next_or_event(ZelkComponent_ptr c, node_ptr root, int root_depth)
{
  std::vector<std::pair<node_ptr, int>> stack{{root, root_depth}};
  while (!stack.empty()) {
    auto [e, depth] = stack.back();
    stack.pop_back();
    // A chain of more than 64 define bodies is not followed, which also ends the search on defines
    // that refer to each other.
    if (e == nullptr || depth > 64) continue;
    const int t = node_get_type(e);
    if (t == NEXT) return true;
    if (is_name(e) || t == ARRAY) {
      // A define is replaced by its body, so an event hidden behind it is still found. Names that
      // are not defines are tested for being events and are not searched further.
      if (ZelkComponent_is_symbol_define(c, e)) stack.emplace_back(ZelkComponent_get_define_body(c, e), depth + 1);
      else if (ZelkEvent_is_symbol_event(c, e)) return true;
      continue;
    }
    if (node_is_leaf(e)) continue;
    stack.emplace_back(cdr(e), depth);
    stack.emplace_back(car(e), depth);
  }
  return false;
}

// Requires the operand of each event clock operator it meets to contain a next or an event, and
// leaves with an error otherwise. Define bodies are followed down to the depth bound.
void event_clock_ops(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr root, int root_depth)
{
  TarvoEnv_ptr env = env_of(spec);
  std::vector<std::pair<node_ptr, int>> stack{{root, root_depth}};
  while (!stack.empty()) {
    auto [e, depth] = stack.back();
    stack.pop_back();
    if (e == nullptr || node_is_leaf(e) || depth > 64) continue;
    const int t = node_get_type(e);
    if (is_name(e)) {
      if (ZelkComponent_is_symbol_define(c, e)) stack.emplace_back(ZelkComponent_get_define_body(c, e), depth + 1);
      continue;
    }
    if (t == HRELTL_TIME_UNTIL || t == HRELTL_TIME_SINCE) {
      if (!contains_next_or_event(c, car(e), 0)) {
        error(env, "%s at line %d: %s%N\n", "Error", node_get_lineno(e),
              "event clock operator over a non next boolean expression\n", e);
      }
      // An accepted operand is not searched again, so an event clock operator nested inside it is
      // not judged separately.
      continue;
    }
    stack.emplace_back(cdr(e), depth);
    stack.emplace_back(car(e), depth);
  }
}

// The line of a next met in a simplified formula: its own, or, when the
// simplifier made the node afresh, that of a next of the written formula
// that simplifies to it.
int next_line(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr next, node_ptr written)
{
  // The node's own line is good enough when it has one. Without a written formula there is nothing
  // to search, and the answer may be 0.
  if (node_get_lineno(next) != 0 || written == nullptr) return node_get_lineno(next);
  auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  std::vector<node_ptr> stack{written};
  while (!stack.empty()) {
    node_ptr e = stack.back();
    stack.pop_back();
    if (e == nullptr || node_is_leaf(e) || node_get_type(e) == ATOM) continue;
    // The candidates are compared by address with the node that was met, after each has been
    // simplified in the same symbol table. One without a line would not help and is passed over.
    if (node_get_type(e) == NEXT && node_get_lineno(e) != 0 && ExprMgr_simplify(exprs, st, e) == next) {
      return node_get_lineno(e);
    }
    stack.push_back(cdr(e));
    stack.push_back(car(e));
  }
  return 0;
}

// An event met inside a next (through define bodies) is an error at the
// line of the next. `written` is the formula as written when `root` is its
// simplified form.
void events_under_next(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr root, node_ptr written = nullptr)
{
  TarvoEnv_ptr env = env_of(spec);
  // The walk carries the enclosing next with each entry. A plain stack of nodes could not tell,
  // once an event is popped, whether it stood under a next.
  struct Frame {
    node_ptr e;
    node_ptr next;  // the innermost enclosing next, if any
    int depth;      // define bodies entered
  };
  std::vector<Frame> stack{{root, nullptr, 0}};
  while (!stack.empty()) {
    const Frame f = stack.back();
    stack.pop_back();
    node_ptr e = f.e;
    if (e == nullptr || node_is_leaf(e) || f.depth > 64) continue;
    const int t = node_get_type(e);
    if (t == NEXT) {
      // The type check has already refused nested next operators.
      if (f.next != nullptr) ErrorMgr_internal_error(ErrorMgr_of(env), "next inside a next operator");
      // The operand of a next is walked with that next as context, which is the node whose line
      // the error will quote.
      stack.push_back({car(e), e, f.depth});
      continue;
    }
    if (is_name(e) || t == ARRAY) {
      if (ZelkComponent_is_symbol_define(c, e)) {
        // The context survives the step into a define body: with d defined as an expression over
        // event e, next(d) is reported just like next(e).
        stack.push_back({ZelkComponent_get_define_body(c, e), f.next, f.depth + 1});
        continue;
      }
      if (f.next != nullptr && ZelkEvent_is_symbol_event(c, e)) {
        // The written formula is searched only while no define body has been entered. Inside a
        // body the next node's own line is used.
        const int line = next_line(env, ZelkComponent_get_symb_table(c), f.next, f.depth == 0 ? written : nullptr);
        error(env, "%s at line %d: %s%N\n", "Error", line, "event port inside a next operator\n", e);
      }
      // An array element that is no define still has its index searched, under the same enclosing
      // next.
      if (t == ARRAY) stack.push_back({cdr(e), f.next, f.depth});
      continue;
    }
    stack.push_back({cdr(e), f.next, f.depth});
    stack.push_back({car(e), f.next, f.depth});
  }
}

}  // namespace

/* ================================================================= API */

void ZelkSyntacticCheck_check_for_double_definition(TarvoEnv_ptr env, hash_ptr table, node_ptr node)
{
  // The declaration's name is its car. It is normalized because the table is searched by interned
  // names, and two spellings of one name have to meet.
  node_ptr name = ZelkNode_normalize(env, car(node));
  // The table is only consulted here. Entering the new name is left to the caller, and this has to
  // come before that, or the declaration would collide with itself.
  if (find_assoc(table, name) != nullptr) {
    error(env, "Error at line %d: duplicated declaration of %N\n", node_get_lineno(node), name);
  }
}

void ZelkSyntacticCheck_check_for_double_definition_inst_contract(TarvoEnv_ptr env, hash_ptr table, node_ptr name)
{
  node_ptr n = ZelkNode_normalize(env, name);
  if (find_assoc(table, n) != nullptr) {
    // The line is read from the name as written, and the normalized name serves for the lookup and
    // the printed text.
    error(env, "Error at line %d: duplicated declaration of %N\n", node_get_lineno(name), n);
  }
}

void ZelkSyntacticCheck_check_tree_of_components(ZelkSpec_ptr spec) { check_tree(spec, true); }
// The same walk, but components outside the tree are not mentioned. Circular and undefined SUBs
// are still errors.
void ZelkSyntacticCheck_check_tree_of_param_components(ZelkSpec_ptr spec) { check_tree(spec, false); }

// Checks that no component type is used both under an asynchronous and under a synchronous
// refinement. Conflicts are collected as warnings during the walk, and one final error call
// follows if there were any.
void ZelkSyntacticCheck_check_sync_async_refinement(ZelkSpec_ptr spec)
{
  TarvoEnv_ptr env = env_of(spec);
  NodeMgr_ptr nodes = nodes_of(env);
  // Mode of each component type: 1 used in an asynchronous refinement, 2 in
  // a synchronous one, 3 already reported.
  hash_ptr modes = new_assoc();
  // The lambda calls itself, so it is held in a std::function that it captures by reference.
  std::function<bool(ZelkComponent_ptr)> visit = [&](ZelkComponent_ptr c) {
    if (c == nullptr || ZelkComponent_is_leaf(c)) return true;
    // The mode belongs to the refining component and is applied to the types of its
    // sub-components. Whether a type is itself refined asynchronously matters only for the types
    // below it.
    const int mode = ZelkComponent_is_async(c) ? 1 : 2;
    bool result = true;
    for (auto& [inst, type] : entries(ZelkComponent_get_sub_type(c))) {
      node_ptr t = NodeMgr_find_atom(nodes, (node_ptr)type);
      // A type that is not in the table gives null, which reads as 0 and means not visited yet.
      const int m = NODE_TO_INT((node_ptr)find_assoc(modes, t));
      if (m == 0) {
        // The type is marked before its own sub-components are visited. Once is enough, because
        // the modes it hands down depend on the type alone and would be the same the next time.
        insert_assoc(modes, t, NODE_FROM_INT(mode));
        // After the first conflict no further types are entered, but the remaining siblings at
        // this level are still compared.
        if (result) result = visit(ZelkSpec_get_component(spec, t));
      } else if (m == 3) {
        result = false;
      } else if (m != mode) {
        // Suppose T was first seen below an asynchronous component, so its entry is 1, and now
        // appears below a synchronous one, mode 2. The entry becomes 3, and a later use of T fails
        // without repeating the message.
        Zelk_warning_or_error_message(env, true, "Error: component type '%N' is part of both sync and async refinements.\n", t);
        insert_assoc(modes, t, NODE_FROM_INT(3));
        result = false;
      }
    }
    return result;
  };
  const bool result = visit(ZelkSpec_get_system(spec));
  free_assoc(modes);
  if (!result) Zelk_warning_or_error_message(env, false, "");
}

namespace {

bool mentions_atom(node_ptr root, node_ptr atom, NodeMgr_ptr nodes)
{
  std::vector<node_ptr> stack{root};
  while (!stack.empty()) {
    node_ptr e = stack.back();
    stack.pop_back();
    if (e == nullptr) continue;
    if (Node_is_symbol(e)) {
      // A symbol matches either as a whole or through the atom extracted from it, so a mention
      // with a context in front is recognized too.
      if (NodeMgr_find_atom(nodes, e) == atom || NodeMgr_find_atom(nodes, Zelk_get_atom_from_symbol(e)) == atom) {
        return true;
      }
      continue;
    }
    if (node_is_leaf(e)) continue;
    stack.push_back(cdr(e));
    stack.push_back(car(e));
  }
  return false;
}

}  // namespace

void ZelkSyntacticCheck_check_for_stutter_var(ZelkComponent_ptr c)
{
  TarvoEnv_ptr env = env_of(c);
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr stutter = ZelkComponent_get_stutter_var(c);
  // A component without a stutter variable has nothing to protect, and its contracts are not
  // searched.
  if (stutter == nullptr) return;
  node_ptr atom = NodeMgr_find_atom(nodes, stutter);
  each(ZelkComponent_get_contract_list(c), [&](void* e) {
    auto k = (ZelkContract_ptr)e;
    // Both halves of the contract are searched as they were written, so a mention in either one is
    // refused.
    if (mentions_atom(ZelkContract_get_assumption(k), atom, nodes) ||
        mentions_atom(ZelkContract_get_guarantee(k), atom, nodes)) {
      Zelk_warning_or_error_message(env, false,
                                    "Error: it is not allowed to refer to variable \"stutter\" in a contract of a "
                                    "component involved in an asynchronous refinement");
    }
  });
}

void ZelkSyntacticCheck_check_local_var_decls(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr expr)
{
  // Interface mode: the expression may use the component's own interface and internal symbols, but
  // not those of its sub-components.
  walk(spec, c, expr, true);
}
void ZelkSyntacticCheck_check_refinement_var_decls(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr expr)
{
  // Refinement mode: whatever the component's symbol table declares is accepted, including the
  // merged symbols of sub-components.
  walk(spec, c, expr, false);
}

bool ZelkSyntacticCheck_is_contract_defined(ZelkComponent_ptr c, node_ptr name)
{
  // A list node as name is the header of a contract family. Its car is the family's name, which is
  // looked up among the parametric contracts.
  if (name != nullptr && node_get_type(name) == CONS) return ZelkComponent_get_param_contract(c, car(name)) != nullptr;
  return ZelkComponent_get_contract(c, name) != nullptr;
}

void ZelkSyntacticCheck_check_refinedby_symbol(ZelkComponent_ptr c, node_ptr name)
{
  if (!ZelkSyntacticCheck_is_contract_defined(c, name)) {
    error(env_of(c), "Error: refined contract %N has not been defined in component %N\n", name,
          ZelkComponent_get_name(c));
  }
}

void ZelkSyntacticCheck_check_refinedby_decl(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr name)
{
  TarvoEnv_ptr env = env_of(spec);
  node_ptr n = ZelkNode_remove_nil_context_from_expr(env, name);
  // A member of a contract family of an instance, s.h[0], is read as the
  // element of the dotted name: the index belongs to the contract's name.
  if (node_get_type(n) == ARRAY && car(n) != nullptr && node_get_type(car(n)) == DOT && car(car(n)) != nullptr) {
    NodeMgr_ptr nodes = nodes_of(env);
    // The index moves from the whole dotted name to its last part: the element (s.h)[0] becomes
    // s.(h[0]). The split into instance and contract below then yields s and h[0].
    n = NodeMgr_find_node(nodes, DOT, car(car(n)), NodeMgr_find_node(nodes, ARRAY, cdr(car(n)), cdr(n)));
  }
  // Without an instance in front the name has to be a contract of the component itself.
  if (node_get_type(n) != DOT || car(n) == nullptr) {
    if (ZelkComponent_get_contract(c, n) == nullptr) {
      error(env, "Error: reference to non existing contract \"%N\" in component %N.\n", n, ZelkComponent_get_name(c));
    }
    return;
  }
  node_ptr prefix = car(n);
  node_ptr contract = cdr(n);
  // A prefix that is itself dotted, as in s.t.k, goes through more than one level of instances and
  // needs the lookup that follows a path.
  const bool deep = node_get_type(prefix) == DOT && car(prefix) != nullptr;
  ZelkComponent_ptr owner =
      deep ? ZelkSpec_get_subsubcomponent_by_symbol(spec, c, prefix) : ZelkSpec_get_subcomponent(spec, c, prefix);
  if (owner == nullptr) {
    if (deep) error(env, "Error: sub-subcomponent \"%N\" has not been defined in component %N.\n", prefix, ZelkComponent_get_name(c));
    error(env, "Error: subcomponent \"%N\" has not been defined in component %N.\n", prefix, ZelkComponent_get_name(c));
  }
  // The contract is searched in the type of the instance, so the message names that type and not
  // the instance.
  if (ZelkComponent_get_contract(owner, contract) == nullptr) {
    error(env, "Error: reference to non existing contract \"%N\" in component %N.\n", contract,
          ZelkComponent_get_name(owner));
  }
}

// A reference check of a formula id or formula of the validation command:
// its own message names the wrong reference, then the command's.
void ZelkSyntacticCheck_check_property(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr expr, node_ptr property,
                                       bool allow_declared)
{
  TarvoEnv_ptr env = env_of(spec);
  // The walk reports a wrong reference by leaving through the error manager. Catching it here lets
  // the second message follow the first.
  if (ErrorMgr_protect(ErrorMgr_of(env), [&] { check_property_expr(spec, c, expr, property, allow_declared); })) return;
  Zelk_warning_or_error_message(env, false, "Error: an error ocurred during zelk_check_validation_prop \n");
}

// Tells whether a dotted name denotes a named LTL property. The leading parts are followed as
// instances from `c`, and the last part is searched in the property tables of the component they
// lead to.
bool ZelkSyntacticCheck_is_prop_ltlspec(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr name)
{
  TarvoEnv_ptr env = env_of(spec);
  NodeMgr_ptr nodes = nodes_of(env);
  // Flatten the dotted name into its parts.
  std::vector<node_ptr> parts;
  // The name is taken apart from its end, so a.b.p is stored as p, b, a.
  node_ptr n = name;
  while (n != nullptr && node_get_type(n) == DOT) {
    parts.push_back(cdr(n));
    n = car(n);
  }
  if (n != nullptr) parts.push_back(n);
  ZelkComponent_ptr cur = c;
  // The loop runs from the first written part to the one before the last: for p, b, a it handles
  // index 2 and then index 1. Index 0 is the property itself. An empty list or a single part skips
  // the loop.
  for (size_t i = parts.size(); i-- > 1;) {
    node_ptr p = parts[i];
    if (p == nullptr) continue;
    // A property's full name begins with the name of its own component. That part is not an
    // instance and leaves the current component unchanged.
    if (ZelkNode_symbol_names_equal(p, ZelkComponent_get_name(cur))) continue;
    cur = ZelkSpec_get_subcomponent(spec, cur, p);
    if (cur == nullptr) return false;
  }
  node_ptr last = NodeMgr_find_atom(nodes, parts.empty() ? name : parts[0]);
  // Properties over the interface and properties over the refinement are kept in separate tables,
  // and either one will do.
  return find_assoc(ZelkComponent_get_ltlspec_assoc(cur), last) != nullptr ||
         find_assoc(ZelkComponent_get_ltlspec_ref_assoc(cur), last) != nullptr;
}

void ZelkSyntacticCheck_check_noncontinuous_annotation(ZelkSpec_ptr spec, node_ptr decl)
{
  TarvoEnv_ptr env = env_of(spec);
  node_ptr type = cdr(decl);
  // Declarations without the annotation have nothing to check.
  if (type == nullptr || node_get_type(type) != NON_CONTINUOUS) return;
  bool is_event = false;
  node_ptr inner = car(type);
  // Called here for the flag it sets when the type is an event. The converted type it may give is
  // not used.
  ZelkEvent_convert_event_to_boolean(env, nodes_of(env), inner, &is_event);
  while (inner != nullptr && (node_get_type(inner) == ARRAY_TYPE || node_get_type(inner) == WORDARRAY_TYPE ||
                              node_get_type(inner) == INTARRAY_TYPE)) {
    // An array is judged by its element type, which is in the cdr. The loop goes on for arrays of
    // arrays until another type is reached.
    inner = cdr(inner);
  }
  const int t = inner != nullptr ? node_get_type(inner) : 0;
  if (is_event || t == CLOCK || t == CONTINUOUS) {
    Zelk_warning_or_error_message(env, false,
                                  "Error at line %d, variable %N has type noncompatible with `noncontinuous` "
                                  "annotation\n\tCurrently the type non supported with `noncontinuous`are: `clock`, "
                                  "`continuous`, `event`\n",
                                  node_get_lineno(decl), car(decl));
  }
}

// The answer is true when the instance in front of the symbol does not exist in the component, and
// false when it exists or when there is no instance part.
bool ZelkSyntacticCheck_check_symbol_comp_instance(ZelkComponent_ptr c, node_ptr symbol)
{
  node_ptr inst = car(symbol);
  if (inst == nullptr) return false;
  // An instance written with an empty context in front is reduced to its bare name, which is what
  // the SUB lookups expect.
  if (node_get_type(inst) == DOT && car(inst) == nullptr) inst = cdr(inst);
  return ZelkComponent_get_sub_type_name(c, inst) == nullptr && !ZelkComponent_is_param_subcomponent(c, inst);
}

namespace {

// Whether some DOT name of `root` (outside names) satisfies `hit`.
template <typename F>
bool any_dot_name(node_ptr root, F hit)
{
  std::vector<node_ptr> stack{root};
  while (!stack.empty()) {
    node_ptr e = stack.back();
    stack.pop_back();
    // Atoms and leaves cannot contain a dotted name and are dropped at once.
    if (e == nullptr || node_is_leaf(e) || node_get_type(e) == ATOM) continue;
    if (node_get_type(e) == DOT) {
      if (hit(e)) return true;
      continue;
    }
    stack.push_back(cdr(e));
    stack.push_back(car(e));
  }
  return false;
}

}  // namespace

bool ZelkSyntacticCheck_contains_subcomponent_symbols(ZelkComponent_ptr c, node_ptr e)
{
  // Asks about direct sub-components. The next function asks the same about instances one level
  // further down.
  return any_dot_name(e, [c](node_ptr d) { return ZelkComponent_is_subcomponent_symbol(c, d); });
}

bool ZelkSyntacticCheck_contains_subsubcomponent_symbols(ZelkComponent_ptr c, node_ptr e)
{
  return any_dot_name(e, [c](node_ptr d) { return ZelkComponent_is_sub_subcomponent_symbol(c, d); });
}

// Checks the references of each component in a fixed order, from connections to behaviour
// expressions. The walks also set the specification's flags for timed and bounded operators as
// they go.
void ZelkSyntacticCheck_check_declarations(ZelkSpec_ptr spec)
{
  for (ZelkComponent_ptr c : components(spec)) {
    SymbTable_ptr st = ZelkComponent_get_symb_table(c);
    each(ZelkComponent_get_connection_list(c), [&](void* e) {
      walk(spec, c, car((node_ptr)e), false);
      walk(spec, c, cdr((node_ptr)e), false);
    });
    for (const char* layer_name : {ZELK_INTERFACE_LAYER, ZELK_REFINEMENT_LAYER}) {
      SymbLayer_ptr layer = SymbTable_get_layer(st, layer_name);
      if (layer == nullptr) continue;
      // The define bodies are gathered before they are walked, so the walk does not run while the
      // layer's iterator is in use.
      std::vector<node_ptr> bodies;
      SymbLayerIter iter;
      for (SymbLayer_gen_iter(layer, &iter, STT_DEFINE); !SymbLayer_iter_is_end(layer, &iter);
           SymbLayer_iter_next(layer, &iter)) {
        bodies.push_back(SymbTable_get_define_body(st, SymbLayer_iter_get_symbol(layer, &iter)));
      }
      // A define of the interface layer may read interface and internal symbols alone, while one
      // of the refinement layer may also read the sub-components.
      for (node_ptr b : bodies) walk(spec, c, b, strcmp(layer_name, ZELK_INTERFACE_LAYER) == 0);
    }
    for (auto& [k, v] : entries(ZelkComponent_get_refine_assoc(c))) {
      // The refined contract must belong to this component. The refining ones may be its own or
      // those of its instances.
      ZelkSyntacticCheck_check_refinedby_symbol(c, (node_ptr)k);
      Set_t set = (Set_t)v;
      for (Set_Iterator_t it = Set_GetFirstIter(set); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
        ZelkSyntacticCheck_check_refinedby_decl(spec, c, (node_ptr)Set_GetMember(set, it));
      }
    }
    each(ZelkComponent_get_contract_list(c), [&](void* e) {
      auto k = (ZelkContract_ptr)e;
      walk(spec, c, ZelkContract_get_assumption(k), true);
      walk(spec, c, ZelkContract_get_guarantee(k), true);
    });
    // The cdr of the inner pair is the property's formula. Plain properties are held to the
    // interface, and the refinement properties on the next line are not.
    each(ZelkComponent_get_ltlspec_list(c), [&](void* e) { walk(spec, c, cdr(car((node_ptr)e)), true); });
    each(ZelkComponent_get_ltlspec_ref_list(c), [&](void* e) { walk(spec, c, cdr(car((node_ptr)e)), false); });
    walk(spec, c, ZelkComponent_get_constraint(c), false);
    ZelkSyntacticCheck_check_param_assumptions(spec, c);
    for (auto& [k, v] : entries(ZelkComponent_get_validation_props_assoc(c))) {
      auto p = (ZelkValidationProp_ptr)v;
      node_ptr id = ZelkValidationProp_get_prop_id(p);
      // The listed properties must be references to contracts or named properties, so declared
      // symbols are not enough here. The assertion below is a formula over the model and may use
      // them.
      each(ZelkValidationProp_get_props(p), [&](void* e) { check_property_expr(spec, c, (node_ptr)e, id, false); });
      if (ZelkValidationProp_get_validation_type(p) != 1) {
        check_property_expr(spec, c, ZelkValidationProp_get_assertion(p), id, true);
      }
    }
    HrcNode_ptr b = ZelkComponent_get_behaviour(c);
    // A component without a behaviour has no transition, initial, invariant or justice expressions
    // to walk.
    if (b != nullptr) {
      for (Oiter it : {HrcNode_get_trans_exprs_iter(b), HrcNode_get_init_exprs_iter(b), HrcNode_get_invar_exprs_iter(b),
                       HrcNode_get_justice_exprs_iter(b)}) {
        for (; !Oiter_is_end(it); it = Oiter_next(it)) walk(spec, c, (node_ptr)Oiter_element(it), false);
      }
    }
  }
}

void ZelkSyntacticCheck_connection_direction(ZelkSpec_ptr spec)
{
  for (ZelkComponent_ptr c : components(spec)) {
    each(ZelkComponent_get_connection_list(c), [&](void* e) {
      auto conn = (node_ptr)e;
      // The left side is tested as a single symbol, whereas the right side may be an expression
      // and is walked down to its symbols.
      direction_left(spec, c, conn, Lookup{false});
      direction_right_walk(spec, c, cdr(conn), node_get_lineno(conn), 0, Lookup{false});
    });
  }
}

// For each refined component, checks that no symbol is defined twice or in terms of itself, and
// then lists the ports that no connection mentions. Connections are processed in list order, and
// their order matters for the first rule.
void ZelkSyntacticCheck_connection(ZelkSpec_ptr spec)
{
  TarvoEnv_ptr env = env_of(spec);
  OptsHandler_ptr opts = OptsHandler_of(env);
  for (ZelkComponent_ptr c : components(spec)) {
    if (!ZelkComponent_is_refined(c)) continue;
    Logger_vnlog(Zelk_logger(env), printer_of(env), opts, 3, "%s: ", "ZelkSyntacticCheck_connection");
    Logger_vnlog(Zelk_logger(env), printer_of(env), opts, 3, "Considering component %N\n", ZelkComponent_get_name(c));
    // Holds the left sides seen so far together with the variables read by earlier right sides.
    // The final search for unconnected ports uses the same set.
    Set_t referenced = Set_MakeEmpty();
    bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
      each(ZelkComponent_get_connection_list(c), [&](void* e) {
        auto conn = (node_ptr)e;
        Logger_vnlog(Zelk_logger(env), printer_of(env), opts, 3, "Considering define %N\n", conn);
        // An element named by an index that evaluates to a number is that
        // element; the right side reads the elements its indices select.
        node_ptr lhs = ZelkNode_remove_nil_context_from_expr(env, car(conn));
        long long k = 0;
        // With an index that evaluates to 1, the element is rebuilt with the literal number 1. Two
        // spellings of the same element then give the same node and are caught as a double
        // definition.
        if (node_get_type(lhs) == ARRAY && ZelkImplementation_evaluate_index(c, cdr(lhs), &k)) {
          NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
          lhs = NodeMgr_find_node(nodes, ARRAY, car(lhs),
                                  NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT((int)k), nullptr));
        }
        node_ptr left = ZelkComponent_resolve(c, node_get_type(lhs) == ARRAY ? lhs : car(conn));
        node_ptr rhs =
            ZelkImplementation_resolve_indices(c, ZelkNode_remove_nil_context_from_expr(env, cdr(conn)), false);
        // Since variables read earlier are in the set too, a := x followed by x := b is reported
        // at the second connection, where x is already a member.
        if (Set_IsMember(referenced, left)) {
          Zelk_warning_or_error_message(env, false,
                                        "\nError: in component %N, symbol %N is referenced in\n%N\nbut is has been "
                                        "already referenced\n\n",
                                        ZelkComponent_get_name(c), left, conn);
        }
        // The left side is entered before the right side is examined, but the circularity test
        // below looks at the variables of this right side alone.
        referenced = Set_AddMember(referenced, left);
        Set_t vars = Zelk_get_vars_in_formula(c, rhs);
        // This catches direct self-reference such as x := x + 1.
        if (Set_IsMember(vars, left)) {
          Set_ReleaseSet(vars);
          Zelk_warning_or_error_message(env, false, "Error: Circular definition of %N\n", left);
        }
        // The variables read on the right count as connected, so they do not show up in the list
        // of unconnected ports.
        referenced = Set_Union(referenced, vars);
        Set_ReleaseSet(vars);
      });
    });
    if (!ok) {
      // The connection checks may leave through the error manager. The set is released here before
      // the exit is taken up again.
      Set_ReleaseSet(referenced);
      ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    }
    SymbTable_ptr st = ZelkComponent_get_symb_table(c);
    Set_t ports = Set_MakeEmpty();
    // Both the component's own ports and those of its direct sub-components have to be connected,
    // so the candidates come from these two layers.
    for (const char* layer_name : {ZELK_INTERFACE_LAYER, ZELK_SUB_COMPONENTS_LAYER}) {
      SymbLayer_ptr layer = SymbTable_get_layer(st, layer_name);
      if (layer == nullptr) continue;
      SymbLayerIter iter;
      for (SymbLayer_gen_iter(layer, &iter, STT_VAR | STT_VARIABLE_ARRAY); !SymbLayer_iter_is_end(layer, &iter);
           SymbLayer_iter_next(layer, &iter)) {
        ports = Set_AddMember(ports, SymbLayer_iter_get_symbol(layer, &iter));
      }
    }
    if (opt_verbose_level_ge(opts, 3)) {
      Logger_ptr logger = Zelk_logger(env);
      Logger_log(logger, "The set of symbols\n");
      Set_PrintSet(printer_of(env), Logger_get_stream(logger), ports, nullptr, nullptr);
      Logger_log(logger, "\nThe set of referenced symbols\n");
      Set_PrintSet(printer_of(env), Logger_get_stream(logger), referenced, nullptr, nullptr);
    }
    std::vector<node_ptr> unconnected;
    for (Set_Iterator_t it = Set_GetFirstIter(ports); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      auto s = (node_ptr)Set_GetMember(ports, it);
      // The following tests remove symbols that need no connection of their own: those already
      // mentioned, the stutter variable, an array as a whole, and an element whose array was
      // connected as a whole.
      if (Set_IsMember(referenced, s)) continue;
      if (ZelkSpec_is_stutter_var(spec, c, s)) continue;
      if (SymbTable_is_symbol_variable_array(st, s)) continue;
      if (SymbTable_is_symbol_array_var_element(st, s) &&
          Set_IsMember(referenced, SymbTable_get_var_array_from_element(st, s))) {
        continue;
      }
      unconnected.push_back(s);
    }
    // Both sets are released before the early continue, so neither path out of the loop body has
    // to do it.
    Set_ReleaseSet(ports);
    Set_ReleaseSet(referenced);
    if (unconnected.empty()) continue;
    // The list is printed directly; only the empty warning after it follows
    // the warning options.
    StreamMgr_ptr streams = StreamMgr_of(env);
    StreamMgr_nprint_error(streams, printer_of(env),
                           "Warning: in the refinement of component %N the following ports are not connected:\n",
                           ZelkComponent_get_name(c));
    for (node_ptr s : unconnected) {
      node_ptr plain = ZelkNode_remove_nil_context_from_expr(env, s);
      const int dir = ZelkSpec_get_var_direction(spec, c, plain);
      // Only inputs, outputs and ports without a direction are printed. A symbol with another
      // direction value is left out of the list.
      if (dir == ZELK_INPUT || dir == ZELK_OUTPUT || dir == ZELK_NO_DIRECTION) {
        StreamMgr_nprint_error(streams, printer_of(env), "%s port %N\n", ZelkComponent_port_direction_to_str(dir), plain);
      }
    }
    Zelk_warning_or_error_message(env, true, "");
  }
}

// Three checks for each component: whether the two sides of a connection agree about being events,
// what event clock operators are applied to, and whether events occur under next. The first one
// only prints warnings, while the other two leave with an error.
void ZelkSyntacticCheck_event_type(ZelkSpec_ptr spec)
{
  TarvoEnv_ptr env = env_of(spec);
  StreamMgr_ptr streams = StreamMgr_of(env);
  for (ZelkComponent_ptr c : components(spec)) {
    each(ZelkComponent_get_connection_list(c), [&](void* e) {
      auto conn = (node_ptr)e;
      const bool left_event = ZelkEvent_is_symbol_event(c, car(conn));
      // Computed once for both cases: an event on the left needs a next or an event on the right,
      // and a non-event must have neither.
      const bool right_next = contains_next_or_event(c, cdr(conn), 0);
      // Containing a next or an event is not enough. The operators around it must also fit, so a
      // right side with a temporal operator draws the warning too.
      if (left_event && (!right_next || !in_expression_class(cdr(conn), kEventExpressionClass))) {
        StreamMgr_nprint_error(streams, printer_of(env), "%s at line %d: %s%N\n", "Warning", node_get_lineno(conn),
                               "CONNECTION between an event and a non next/event boolean expression\n", conn);
      } else if (!left_event && (right_next || !in_expression_class(cdr(conn), kPlainExpressionClass))) {
        StreamMgr_nprint_error(streams, printer_of(env), "%s at line %d: %s%N\n", "Warning", node_get_lineno(conn),
                               "CONNECTION between a non event and a next/event expression\n", conn);
      }
    });
    each(ZelkComponent_get_contract_list(c), [&](void* e) {
      auto k = (ZelkContract_ptr)e;
      event_clock_ops(spec, c, ZelkContract_get_assumption(k), 0);
      event_clock_ops(spec, c, ZelkContract_get_guarantee(k), 0);
    });
    // The connection node is passed whole, so the operators on both of its sides are examined.
    each(ZelkComponent_get_connection_list(c), [&](void* e) { event_clock_ops(spec, c, (node_ptr)e, 0); });
    event_clock_ops(spec, c, ZelkComponent_get_constraint(c), 0);
    // Contract formulas are judged as the expression manager simplifies
    // them: an event under next in a part that folds away is not met.
    auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
    SymbTable_ptr st = ZelkComponent_get_symb_table(c);
    each(ZelkComponent_get_contract_list(c), [&](void* e) {
      auto k = (ZelkContract_ptr)e;
      for (node_ptr f : {ZelkContract_get_assumption(k), ZelkContract_get_guarantee(k)}) {
        // The simplified formula is the one that is judged. The written one goes along because it
        // can supply the line of a next that lost its own in the simplification.
        events_under_next(spec, c, ExprMgr_simplify(exprs, st, f), f);
      }
    });
    each(ZelkComponent_get_ltlspec_ref_list(c), [&](void* e) { events_under_next(spec, c, cdr(car((node_ptr)e))); });
    each(ZelkComponent_get_ltlspec_list(c), [&](void* e) { events_under_next(spec, c, cdr(car((node_ptr)e))); });
    each(ZelkComponent_get_connection_list(c), [&](void* e) { events_under_next(spec, c, (node_ptr)e); });
    events_under_next(spec, c, ZelkComponent_get_constraint(c));
  }
}

// Compares the time model chosen by the two options with what the specification requires and with
// what it can be interpreted over. Neither option set means hybrid time. The reserved names are
// checked last, and only when discrete time is off.
void ZelkSyntacticCheck_check_time_interpretation(ZelkSpec_ptr spec)
{
  TarvoEnv_ptr env = env_of(spec);
  OptsHandler_ptr opts = OptsHandler_of(env);
  const bool d = OptsHandler_get_bool_option_value(opts, ZELK_DISCRETE_TIME);
  const bool t = OptsHandler_get_bool_option_value(opts, ZELK_TIMED);
  auto err = [&](const char* fmt, const char* arg) { Zelk_warning_or_error_message(env, false, fmt, arg); };
  // The two options exclude each other, and this is tested first because the later tests look at
  // them one by one.
  if (d && t) {
    err("Error: both options -zelk-discrete-time and                                  -zelk-timed-domain are "
        "enabled\n%s",
        "");
  }
  if (d && ZelkSpec_is_required_hybrid_time(spec)) {
    err("Error: the model requires hybrid time interpretation, but -zelk-discrete-time has been set\n%s", "");
  }
  if (d && ZelkSpec_is_required_timed(spec)) {
    err("Error: the model requires timed domain   interpretation, but -zelk-discrete-time has been set\n%s", "");
  }
  if (!d && ZelkSpec_is_required_discrete_time(spec)) {
    err("Error: the model requires discrete time interpretation, but -zelk-discrete-time has not been set\n%s", "");
  }
  if (t && ZelkSpec_is_required_hybrid_time(spec)) {
    err("Error: the model requires %s time interpretation, but -zelk-timed-domain has been set\n", "hybrid");
  }
  if (!t && ZelkSpec_is_required_timed(spec)) {
    err("Error: the model requires timed domain interpretation, but -zelk-timed has not been set\n%s", "");
  }
  // The tests above concern models that demand another time interpretation. This one concerns
  // models whose constructs do not fit the chosen one.
  if (d && !ZelkSpec_is_interpretable_over_discrete_time(spec)) {
    err("Error: -zelk-discrete-time has been set, but the model cannot be interpreted\nover discrete time\n%s\n",
        "for the presence of continuous variables, or der and event clock operators, or timed operators");
  }
  if (t && !ZelkSpec_is_interpretable_over_timed(spec)) {
    err("Error: -zelk-timed-domain has been set, but the model cannot be interpreded\nover timed domain\n%s\n",
        "for the presence of continuous variables, or der");
  }
  // Hybrid time is in force only when both options are off, so its own restrictions apply in that
  // case alone.
  if (!d && !t && !ZelkSpec_is_interpretable_over_hybrid_time(spec)) {
    err("%s.\n",
        "Error: function types and 'at next' or 'at last' operators or timed operators\nare not supported yet with "
        "hybrid time interpretation");
  }
  if (!d) {
    // The reserved symbols of hybrid time interpretation, as the hybrid
    // front end names them.
    node_ptr delta = dravin_utils_get_delta_symbol(env);
    node_ptr time = dravin_utils_get_time_symbol(env);
    for (ZelkComponent_ptr c : components(spec)) {
      // Either reserved symbol may be null, so each is tested before it is looked up in the
      // component.
      if ((delta != nullptr && ZelkComponent_is_symbol_declared(c, delta)) ||
          (time != nullptr && ZelkComponent_is_symbol_declared(c, time))) {
        err("Error: `delta` is a reserved symbol in hybrid time interpretation.\n%s", "");
      }
    }
  }
}

/* ------------------------------------------------------------ parametric */

void ZelkSyntacticCheck_check_param_assumptions(ZelkSpec_ptr spec, ZelkComponent_ptr c)
{
  TarvoEnv_ptr env = env_of(spec);
  each(ZelkComponent_get_parameter_assumptions(c), [&](void* e) {
    auto a = (node_ptr)e;
    Set_t names = Set_MakeEmpty();
    zelk_utils_get_vars_on_expr(env, a, &names);
    for (Set_Iterator_t it = Set_GetFirstIter(names); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      auto n = (node_ptr)Set_GetMember(names, it);
      // Being declared is not enough: the name also has to be a parameter, so an assumption over
      // an ordinary port is refused.
      if (ZelkComponent_is_symbol_declared(c, n) && ZelkComponent_is_symbol_parameter(c, n)) continue;
      // The error call does not return, so the set must be released before it.
      Set_ReleaseSet(names);
      error(env,
            "Error: '%N' used in the parameter assumption '%N' is not\n\tdefined as a parameter on component '%N' \n",
            n, a, ZelkComponent_get_name(c));
    }
    Set_ReleaseSet(names);
  });
}

namespace {

struct Scope {
  // Used like a stack: an iterated formula adds its variable at the end and takes it out again
  // from there.
  std::vector<node_ptr> vars;  // interned index-variable names
  bool has(node_ptr v) const
  {
    // Comparing addresses is enough because both the stored names and the one asked for are
    // interned. Callers have to pass the name through the node manager first.
    for (node_ptr x : vars) {
      if (x == v) return true;
    }
    return false;
  }
};

[[noreturn]] void not_defined(TarvoEnv_ptr env, node_ptr whole, node_ptr name)
{
  Zelk_warning_or_error_message(env, false, "Error at line %d, in expression '%N', '%N' is not defined\n",
                                node_get_lineno(whole), whole, name);
  // The function is declared as not returning. This exit keeps that promise even if the message
  // call comes back.
  ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
}

// A name may be an index variable in scope, a declared symbol, an operation, an enumeration
// constant, or an entry of the simple symbol table. The last one covers names that the full symbol
// table does not hold.
bool known_in(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr name, const Scope& scope)
{
  TarvoEnv_ptr env = env_of(spec);
  node_ptr atom = NodeMgr_find_atom(nodes_of(env), name);
  if (scope.has(atom)) return true;
  if (ZelkComponent_is_symbol_declared(c, name) || ZelkComponent_get_operation(c, name) != nullptr) return true;
  if (find_assoc(spec->constants, atom) != nullptr) return true;
  return find_assoc(ZelkComponent_get_simple_symb_table(c), atom) != nullptr;
}

// The component type of an instance prefix of `c` (plain or parametric
// SUB); none when the prefix names no instance that can exist.
ZelkComponent_ptr prefix_component(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr prefix)
{
  TarvoEnv_ptr env = env_of(spec);
  node_ptr p = prefix;
  // An empty context in front of the instance is dropped, so that it is not taken for a path.
  if (node_get_type(p) == DOT && car(p) == nullptr) p = cdr(p);
  // A path of instances (s.t): the last instance is looked up in the
  // component the leading ones reach.
  if (node_get_type(p) == DOT && car(p) != nullptr) {
    // The path is resolved from the left: for s.t the type of s is found first, and t is then
    // looked up inside that type. If a part cannot be resolved, the whole path fails.
    ZelkComponent_ptr outer = prefix_component(spec, c, car(p));
    return outer != nullptr && cdr(p) != nullptr ? prefix_component(spec, outer, cdr(p)) : nullptr;
  }
  // Plain SUBs are tried first with the normalized name, index included, so an element that is
  // already an instance of its own is found here.
  node_ptr t = ZelkComponent_get_sub_type_name(c, ZelkNode_normalize(env, p));
  if (t != nullptr) return ZelkSpec_get_component(spec, t);
  node_ptr base = node_get_type(p) == ARRAY ? car(p) : p;
  node_ptr name = NodeMgr_find_atom(nodes_of(env), base);
  if (!ZelkComponent_is_param_subcomponent(c, name)) return nullptr;
  if (node_get_type(p) == ARRAY && ZelkComponent_is_subcomponent_array(c, name)) {
    const int size = ZelkComponent_get_sub_array_size(c, name);
    if (size != -1 && cdr(p) != nullptr && node_get_type(cdr(p)) == NUMBER) {
      const int k = node_get_int(cdr(p));
      // With a size of 3 the valid indices are 0, 1 and 2, so s[3] names no instance. A size of -1
      // or an index that is not a number skips this test.
      if (k < 0 || k >= size) return nullptr;
      return ZelkSpec_get_component(spec, ZelkComponent_get_param_sub_type(c, name));
    }
  }
  node_ptr guard = ZelkComponent_get_param_subcomp_guard(c, name);
  // A guard that is literally false means the instance cannot exist. A guard that is still an
  // expression leaves the question open, and the instance is accepted.
  if (guard != nullptr && node_get_type(guard) == FALSEEXP) return nullptr;
  return ZelkSpec_get_component(spec, ZelkComponent_get_param_sub_type(c, name));
}

// An element a[k] that is neither declared nor an index variable: an
// element of an array declared in the component under an index that is not
// a number, or of a parametric port (where iterated formulas may stand)
// under an index within its size and with a guard that is not false.
bool element_allowed(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr e, bool iterated_allowed)
{
  TarvoEnv_ptr env = env_of(spec);
  node_ptr base = car(e);
  node_ptr index = cdr(e);
  if (base == nullptr || (node_get_type(base) != ATOM && node_get_type(base) != DOT)) return false;
  const bool numeric = index != nullptr && node_get_type(index) == NUMBER;
  // The caller gets here only for an element that is not declared itself. A declared array with a
  // literal index is therefore refused, while an index such as i cannot be decided yet and is
  // accepted.
  if (ZelkComponent_is_symbol_declared(c, base)) return !numeric;
  node_ptr atom = NodeMgr_find_atom(nodes_of(env), base);
  if (find_assoc(ZelkComponent_get_simple_symb_table(c), atom) == nullptr) return false;
  node_ptr item = ZelkComponent_get_param_port(c, atom);
  if (item == nullptr) return false;
  // Elements of parametric ports are accepted only in places where iterated formulas may stand.
  if (!iterated_allowed) return false;
  // A parametric port entry is a pair of the port and its guard. A guard that is literally false
  // rules the port out.
  node_ptr guard = cdr(item);
  if (guard != nullptr && node_get_type(guard) == FALSEEXP) return false;
  node_ptr port = car(item);
  node_ptr decl = port != nullptr && node_get_type(port) == ZELK_DIRECTED_PORT ? cdr(port) : port;
  // The declaration is a pair of name and type, with the direction wrapper already removed.
  node_ptr type = decl != nullptr ? cdr(decl) : nullptr;
  if (type != nullptr && node_get_type(type) == NON_CONTINUOUS) type = car(type);
  if (numeric && type != nullptr && node_get_type(type) == ARRAY_TYPE && car(type) != nullptr) {
    node_ptr range = car(type);
    node_ptr lo = car(range);
    node_ptr hi = cdr(range);
    if (lo != nullptr && hi != nullptr && node_get_type(lo) == NUMBER && node_get_type(hi) == NUMBER) {
      const int k = node_get_int(index);
      // Both limits belong to the range: for an array over 0..3 the index 3 is accepted and 4 is
      // refused. When a limit or the index is not a literal number, the comparison is not made.
      if (k < node_get_int(lo) || k > node_get_int(hi)) return false;
    }
  }
  return true;
}

// The walk keeps its own stack (a contract may be a chain of a hundred
// thousand operands) and skips a node met again under the same component,
// setting and scope (abs, min, max, fall and change share their operands,
// and nesting them must not make the walk exponential). The scope changes
// only around an iterated formula's body, marked by a frame that takes the
// index variable out again.
void scope_check(ZelkSpec_ptr spec, ZelkComponent_ptr home, ZelkComponent_ptr start, node_ptr root, node_ptr whole,
                 bool root_allowed, Scope& scope)
{
  TarvoEnv_ptr env = env_of(spec);
  struct Frame {
    ZelkComponent_ptr c;
    node_ptr e;
    bool allowed;
    bool pop;  // leaves an iterated formula: its index variable goes out of scope
  };
  struct Seen {
    ZelkComponent_ptr c;
    node_ptr e;
    bool allowed;
    // Counts the changes of scope. The same node met under a different set of index variables has
    // to be checked again, and the different number keeps it from being taken for a repeat.
    long epoch;
    bool operator==(const Seen& o) const { return c == o.c && e == o.e && allowed == o.allowed && epoch == o.epoch; }
  };
  struct SeenHash {
    size_t operator()(const Seen& k) const
    {
      return std::hash<const void*>()(k.e) * 31u + std::hash<const void*>()(k.c) * 7u + (size_t)k.epoch * 3u +
             (k.allowed ? 1u : 0u);
    }
  };
  std::unordered_set<Seen, SeenHash> seen;
  long epoch = 0;
  std::vector<Frame> todo{{start, root, root_allowed, false}};
  while (!todo.empty()) {
    const Frame f = todo.back();
    todo.pop_back();
    if (f.pop) {
      // The body and bound that were pushed above this frame are finished, so the last variable in
      // the scope is the one that belongs to it.
      scope.vars.pop_back();
      ++epoch;
      continue;
    }
    ZelkComponent_ptr c = f.c;
    node_ptr e = f.e;
    const bool iterated_allowed = f.allowed;
    if (e == nullptr) continue;
    const int t = node_get_type(e);
    // Literals and other leaves refer to nothing. Names and array elements must go on even if the
    // node counts as a leaf.
    if (t != ATOM && t != DOT && t != ARRAY && node_is_leaf(e)) continue;
    // The insertion fails when this node was already handled with the same component, setting and
    // scope. Its result would be the same, so it is skipped.
    if (!seen.insert(Seen{c, e, iterated_allowed, epoch}).second) continue;
    if (t == DOT && car(e) != nullptr) {
      // The instance part must lead to an existing component, and the rest of the name is then
      // looked up there instead of in `c`.
      ZelkComponent_ptr sub = prefix_component(spec, c, car(e));
      if (sub == nullptr) not_defined(env, whole, e);
      node_ptr rest = cdr(e);
      if (rest != nullptr && !known_in(spec, sub, rest, scope)) not_defined(env, whole, e);
      // The index of an instance, i in s[i].p, is written in the component that holds the
      // expression, so it is checked there and not in the type of s.
      if (node_get_type(car(e)) == ARRAY) todo.push_back({home, cdr(car(e)), iterated_allowed, false});
      continue;
    }
    if (t == ATOM || t == DOT) {
      if (!known_in(spec, c, e, scope)) not_defined(env, whole, e);
      continue;
    }
    if (t == ARRAY) {
      // The index is checked whether or not the element itself turns out to be declared.
      todo.push_back({home, cdr(e), iterated_allowed, false});
      // An element declared as such, or entered in the scope under its own name, needs no further
      // look at its array.
      if (!ZelkComponent_is_symbol_declared(c, e) && !scope.has(NodeMgr_find_atom(nodes_of(env), e))) {
        node_ptr base = car(e);
        if (base != nullptr && node_get_type(base) == ARRAY && !ZelkComponent_is_symbol_declared(c, base)) {
          // An element of an array of several dimensions, t[i][0]: its
          // array t[i], not declared as such, is itself an element,
          // checked as one.
          todo.push_back({c, base, iterated_allowed, false});
        } else if (base != nullptr && node_get_type(base) == DOT && car(base) != nullptr &&
                   !ZelkComponent_is_symbol_declared(c, base)) {
          // An element of a port array of an instance the table does not
          // hold yet (s[j].w[i], s.w[i] of a parametric port w): the
          // instance and the port are looked up through the prefix.
          todo.push_back({c, base, iterated_allowed, false});
        } else if (!element_allowed(spec, c, e, iterated_allowed)) {
          not_defined(env, whole, e);
        }
      }
      continue;
    }
    if (t == ZELK_COUNT || t == ZELK_BIG_OR || t == ZELK_BIG_AND) {
      // In places such as array ranges or the limits of a bound, iterated formulas are not
      // admitted and are reported by their own message.
      if (!iterated_allowed) {
        Zelk_warning_or_error_message(env, false, "Error at line %d: iterative formula '%N' should be expanded.\n",
                                      node_get_lineno(e), e);
      }
      node_ptr bound = cdr(e);
      // The bound is a pair of relations, and the index variable is the second operand of the
      // first one.
      node_ptr var = bound != nullptr && car(bound) != nullptr ? cdr(car(bound)) : nullptr;
      node_ptr atom = var != nullptr ? NodeMgr_find_atom(nodes_of(env), var) : nullptr;
      // Reusing the name of an enclosing iterated formula would make inner uses ambiguous, so it
      // is refused even though the inner variable could hide the outer one.
      if (atom != nullptr && scope.has(atom)) {
        Zelk_warning_or_error_message(env, false,
                                      "Error at line %d:\nIndex variable '%N' is declared in different levels of the "
                                      "expression '%N'\n",
                                      node_get_lineno(var), var, whole);
      }
      if (atom != nullptr) {
        // The variable enters the scope now, and the closing frame goes on the stack before the
        // bound and the body. The stack hands out the body first, then the bound, and the closing
        // frame last, so both are checked with the variable in scope.
        scope.vars.push_back(atom);
        ++epoch;
        todo.push_back({c, nullptr, false, true});
      }
      todo.push_back({c, bound, true, false});
      todo.push_back({c, car(e), true, false});
      continue;
    }
    todo.push_back({c, cdr(e), iterated_allowed, false});
    todo.push_back({c, car(e), iterated_allowed, false});
  }
}

// The scope is taken by value, so what the walk adds or removes stays in this copy. The expression
// also serves as the whole that error messages quote.
void check_expr_scope(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr e, bool iterated_allowed, Scope scope = Scope())
{
  scope_check(spec, c, c, e, e, iterated_allowed, scope);
}

// An iteration bound cons(R1(lower, i), R2(i, upper)): an atomic, fresh
// index variable and limits made of names of the component.
node_ptr check_iteration_bound(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr bound)
{
  TarvoEnv_ptr env = env_of(spec);
  // An incomplete bound is skipped and null is returned, which the callers read as no variable to
  // add.
  if (bound == nullptr || car(bound) == nullptr || cdr(bound) == nullptr) return nullptr;
  node_ptr var = cdr(car(bound));
  if (var == nullptr || node_get_type(var) != ATOM) {
    Zelk_warning_or_error_message(env, false, "Error at line %d:\nIndex variable '%N' must be an atomic string",
                                  node_get_lineno(car(bound)), var);
  }
  // An index variable must not hide a declared symbol, because inside the family the same name
  // could then mean either.
  if (ZelkComponent_is_symbol_declared(c, var)) {
    Zelk_warning_or_error_message(env, false,
                                  "Error at line %d:\nIndex variable '%N' has been already declared as COMPONENT's "
                                  "variable.\n",
                                  node_get_lineno(car(bound)), var);
  }
  // For a bound 0 <= i, i < N these two lines check 0 and N. They start from an empty scope, so a
  // limit cannot mention an index variable, not even one from another bound.
  check_expr_scope(spec, c, car(car(bound)), false);
  check_expr_scope(spec, c, cdr(cdr(bound)), false);
  return NodeMgr_find_atom(nodes_of(env), var);
}

void names_of(node_ptr root, std::vector<node_ptr>* out)
{
  std::vector<node_ptr> stack{root};
  while (!stack.empty()) {
    node_ptr e = stack.back();
    stack.pop_back();
    if (e == nullptr) continue;
    // A dotted name is collected as a whole and not split into its parts. Names that occur twice
    // are listed twice.
    if (node_get_type(e) == ATOM || node_get_type(e) == DOT) {
      out->push_back(e);
      continue;
    }
    if (node_is_leaf(e)) continue;
    stack.push_back(cdr(e));
    stack.push_back(car(e));
  }
}

// Array elements on a side of a parametric connection need an iterator
// (or a name of the component) for every name of their index.
void check_array_indexes(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr side, Scope& scope, node_ptr e,
                         const char* which)
{
  // Recursive walk over one side of a connection. The scope is shared and changed along the way,
  // so each variable added has to be taken out again before the call returns.
  TarvoEnv_ptr env = env_of(spec);
  if (e == nullptr || node_is_leaf(e) || node_get_type(e) == ATOM) return;
  const int t = node_get_type(e);
  if (t == ZELK_COUNT || t == ZELK_BIG_OR || t == ZELK_BIG_AND) {
    node_ptr bound = cdr(e);
    node_ptr var = bound != nullptr && car(bound) != nullptr ? cdr(car(bound)) : nullptr;
    // The iterator counts for the body alone and is removed right after it. The bound itself is
    // not searched for array elements.
    if (var != nullptr) scope.vars.push_back(NodeMgr_find_atom(nodes_of(env), var));
    check_array_indexes(spec, c, side, scope, car(e), which);
    if (var != nullptr) scope.vars.pop_back();
    return;
  }
  if (t == ARRAY) {
    node_ptr index = cdr(e);
    const int line = node_get_lineno(e);
    // An index may be a number, a name or arithmetic over them. Dotted names and iterated formulas
    // within it are refused before its names are examined one by one.
    if (ZelkNode_contains_node_type(index, DOT)) {
      Zelk_warning_or_error_message(env, false, "Error at line %d: right side of array '%N' cannot contains DOT expressions\n", line, car(e));
    }
    if (ZelkNode_contains_node_type(index, ZELK_BIG_OR)) {
      Zelk_warning_or_error_message(env, false, "Error at line %d: right side of array '%N' cannot contains big_or expressions\n", line, car(e));
    }
    if (ZelkNode_contains_node_type(index, ZELK_BIG_AND)) {
      Zelk_warning_or_error_message(env, false, "Error at line %d: right side of array '%N' cannot contains big_and expressions\n", line, car(e));
    }
    if (ZelkNode_contains_node_type(index, ZELK_COUNT)) {
      Zelk_warning_or_error_message(env, false, "Error at line %d: right side of array '%N' cannot contains count iterator expressions\n", line, car(e));
    }
    std::vector<node_ptr> names;
    names_of(index, &names);
    for (node_ptr n : names) {
      // In w[i + N] the name i has to be an index variable in scope or a declared symbol, and the
      // same goes for N.
      if (scope.has(NodeMgr_find_atom(nodes_of(env), n)) || ZelkComponent_is_symbol_declared(c, n)) continue;
      Zelk_warning_or_error_message(env, false,
                                    "Error:  no iterator is defined for index '%N' in array '%N' on %s side\n\tof "
                                    "parametric connection '%N' on component '%N \n",
                                    n, e, which, side, ZelkComponent_get_name(c));
    }
    // Only the array itself is searched further, for instance the inner element of w[i][j]. The
    // index has been dealt with above.
    check_array_indexes(spec, c, side, scope, car(e), which);
    return;
  }
  check_array_indexes(spec, c, side, scope, car(e), which);
  check_array_indexes(spec, c, side, scope, cdr(e), which);
}

// First collects the connection's index variables from its bounds, then checks that iterated
// formulas on the right do not reuse them. With that scope, it checks the names and array indexes
// of both sides.
void check_param_connection(ZelkSpec_ptr spec, ZelkComponent_ptr c, ParamZelkConnection_ptr k)
{
  TarvoEnv_ptr env = env_of(spec);
  NodeMgr_ptr nodes = nodes_of(env);
  Scope scope;
  for (node_ptr b : IterationBound_nodes(ParamZelkConnection_get_iteration_bounds(k))) {
    node_ptr var = check_iteration_bound(spec, c, b);
    // A bound that gave no variable adds nothing to the scope.
    if (var == nullptr) continue;
    if (scope.has(var)) {
      Zelk_warning_or_error_message(env, false,
                                    "Error at line %d:\nIndex variable '%N' declared twice in the same connection.\n",
                                    node_get_lineno(car(b)), var);
    }
    scope.vars.push_back(var);
  }
  node_ptr left = ParamZelkConnection_get_left_side(k);
  node_ptr right = ParamZelkConnection_get_right_side(k);
  // The set of index variables is built only if the right side holds an iterated formula.
  if (ZelkNode_contains_iteratives_nodes(right)) {
    Set_t vars = ZelkNode_get_it_index_vars_from_formula(nodes, right);
    for (Set_Iterator_t it = Set_GetFirstIter(vars); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      auto v = (node_ptr)Set_GetMember(vars, it);
      if (ZelkComponent_is_symbol_declared(c, v)) {
        // The set is released before the message, and the name itself is a node that does not
        // belong to the set.
        Set_ReleaseSet(vars);
        Zelk_warning_or_error_message(env, false,
                                      "Error at line %d:\nIndex variable '%N' has been already declared as "
                                      "COMPONENT's variable.\n",
                                      node_get_lineno(right), v);
      }
      // An iterated formula may not take the name of one of the connection's own index variables.
      // With the connection iterated over i, a formula over i on its right side is refused.
      if (scope.has(NodeMgr_find_atom(nodes, v))) {
        Set_ReleaseSet(vars);
        Zelk_warning_or_error_message(env, false,
                                      "Error at line %d:\nIndex variable '%N' is declared in different levels of the "
                                      "same connection.\n",
                                      node_get_lineno(right), v);
      }
    }
    Set_ReleaseSet(vars);
  }
  check_expr_scope(spec, c, left, true, scope);
  check_expr_scope(spec, c, right, true, scope);
  // Each side gets its own copy, so the walk over the left side cannot influence the one over the
  // right.
  Scope s1 = scope;
  check_array_indexes(spec, c, left, s1, left, "left");
  Scope s2 = scope;
  check_array_indexes(spec, c, right, s2, right, "right");
}

void check_param_contract(ZelkSpec_ptr spec, ZelkComponent_ptr c, ParamZelkContract_ptr k)
{
  TarvoEnv_ptr env = env_of(spec);
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr index = ParamZelkContract_get_index_var(k);
  IterationBound_ptr b = ParamZelkContract_get_iteration_bound(k);
  node_ptr bound = b != nullptr ? IterationBound_get_self_as_node(b) : nullptr;
  Scope scope;
  // With a bound, the variable in the contract's header has to be the one the bound ranges over.
  // Both are compared as interned atoms.
  if (bound != nullptr) {
    node_ptr var = check_iteration_bound(spec, c, bound);
    if (var != nullptr) scope.vars.push_back(var);
    if (index != nullptr && NodeMgr_find_atom(nodes, index) != var) {
      Zelk_warning_or_error_message(env, false,
                                    "Error at line %d:\nIn ParamContract '%N', index var '%N' differs from iteration "
                                    "bound index var '%N'.\n",
                                    node_get_lineno(index), ParamZelkContract_get_id(k), index, var);
    }
  } else if (index != nullptr) {
    // A header that names an index variable without giving a bound for it is reported in the same
    // way, with no variable to show for the bound.
    Zelk_warning_or_error_message(env, false,
                                  "Error at line %d:\nIn ParamContract '%N', index var '%N' differs from iteration "
                                  "bound index var '%N'.\n",
                                  node_get_lineno(index), ParamZelkContract_get_id(k), index, (node_ptr) nullptr);
  }
  // Both formulas are checked with the index variable in scope, and iterated formulas are admitted
  // in them.
  check_expr_scope(spec, c, ParamZelkContract_get_assumption(k), true, scope);
  check_expr_scope(spec, c, ParamZelkContract_get_guarantee(k), true, scope);
}

// A contract of `c`: a plain one, a family, or a member of a family.
bool has_any_contract(ZelkComponent_ptr c, node_ptr name)
{
  if (ZelkComponent_get_contract(c, name) != nullptr || ZelkComponent_get_param_contract(c, name) != nullptr) {
    return true;
  }
  // A member such as h[0] is accepted when a family h exists. The index is not compared with the
  // family's bound.
  return node_get_type(name) == ARRAY && ZelkComponent_get_param_contract(c, car(name)) != nullptr;
}

// A refining contract of a parametric architecture: as for a plain one,
// with contract families and parametric sub-components accepted.
void check_param_refinedby_decl(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr name)
{
  TarvoEnv_ptr env = env_of(spec);
  node_ptr n = ZelkNode_remove_nil_context_from_expr(env, name);
  if (node_get_type(n) == ARRAY && car(n) != nullptr && node_get_type(car(n)) == DOT && car(car(n)) != nullptr) {
    NodeMgr_ptr nodes = nodes_of(env);
    // Moves the index to the last part of the name, so (s.h)[0] becomes s.(h[0]), as in the plain
    // check.
    n = NodeMgr_find_node(nodes, DOT, car(car(n)), NodeMgr_find_node(nodes, ARRAY, cdr(car(n)), cdr(n)));
  }
  if (node_get_type(n) != DOT || car(n) == nullptr) {
    if (!has_any_contract(c, n)) {
      error(env, "Error: reference to non existing contract \"%N\" in component %N.\n", n, ZelkComponent_get_name(c));
    }
    return;
  }
  node_ptr prefix = car(n);
  node_ptr contract = cdr(n);
  // This lookup follows plain and parametric SUBs as well as paths of instances, so no separate
  // case for deeper prefixes is needed.
  ZelkComponent_ptr owner = prefix_component(spec, c, prefix);
  if (owner == nullptr) {
    // The form of the prefix matters only for the wording of the error.
    if (node_get_type(prefix) == DOT && car(prefix) != nullptr) {
      error(env, "Error: sub-subcomponent \"%N\" has not been defined in component %N.\n", prefix,
            ZelkComponent_get_name(c));
    }
    error(env, "Error: subcomponent \"%N\" has not been defined in component %N.\n", prefix, ZelkComponent_get_name(c));
  }
  if (!has_any_contract(owner, contract)) {
    error(env, "Error: reference to non existing contract \"%N\" in component %N.\n", contract,
          ZelkComponent_get_name(owner));
  }
}

// The items of a REFINEDBY clause: a parametric item's index variables are
// fresh within it (the header's index starts its scope), its guard reads
// names in scope, its bounds are iteration bounds; then every refining name
// must name a contract.
void check_refinedby_items(ZelkSpec_ptr spec, ZelkComponent_ptr c, node_ptr header, Set_t items)
{
  TarvoEnv_ptr env = env_of(spec);
  NodeMgr_ptr nodes = nodes_of(env);
  Scope outer;
  // The header of a family is a list of the contract's name, the index variable and the bound. A
  // plain contract name does not have this shape and leaves the outer scope empty.
  if (node_get_type(header) == CONS && cdr(header) != nullptr && node_get_type(cdr(header)) == CONS) {
    node_ptr bound = cdr(cdr(header));
    // Only a complete bound is examined, because the bound check reads the variable from inside
    // the first relation.
    if (bound != nullptr && node_get_type(bound) == CONS && car(bound) != nullptr && cdr(car(bound)) != nullptr &&
        cdr(bound) != nullptr) {
      node_ptr var = check_iteration_bound(spec, c, bound);
      if (var != nullptr) outer.vars.push_back(var);
    }
  }
  for (Set_Iterator_t it = Set_GetFirstIter(items); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    auto item = (node_ptr)Set_GetMember(items, it);
    if (item == nullptr) continue;
    if (node_get_type(item) != ZELK_REFINEDBY_BODY) {
      // A plain refining contract has no variables of its own and needs only to exist.
      check_param_refinedby_decl(spec, c, item);
      continue;
    }
    // The first child is either the name alone or a pair of name and guard, told apart by the list
    // node.
    const bool guarded = car(item) != nullptr && node_get_type(car(item)) == CONS;
    node_ptr name = guarded ? car(car(item)) : car(item);
    node_ptr guard = guarded ? cdr(car(item)) : nullptr;
    // Each item starts again from the header's scope, so two items may use the same index variable
    // without disturbing each other.
    Scope scope = outer;
    std::vector<node_ptr> bounds;
    for (node_ptr b : IterationBound_list(cdr(item))) {
      if (b == nullptr || car(b) == nullptr || cdr(b) == nullptr) continue;
      bounds.push_back(b);
      node_ptr var = cdr(car(b));
      node_ptr interned = var != nullptr ? NodeMgr_find_atom(nodes, var) : nullptr;
      // The test covers the header's variable as well as those of earlier bounds in this item, so
      // neither can be declared again.
      if (interned != nullptr && scope.has(interned)) {
        Zelk_warning_or_error_message(env, false,
                                      "Error: index variable `%N` has been redefined inside refined-by element `%N` "
                                      "inside the component `%N`\n",
                                      var, name, ZelkComponent_get_name(c));
      }
      if (interned != nullptr) scope.vars.push_back(interned);
    }
    // The guard is checked once all variables of the item are in scope, since it may relate
    // several of them.
    if (guard != nullptr) check_expr_scope(spec, c, guard, false, scope);
    // The limits of an item's bounds read names of the component only: an
    // item that depends on another index variable says so in its guard.
    for (node_ptr b : bounds) check_iteration_bound(spec, c, b);
    check_param_refinedby_decl(spec, c, name);
  }
}

}  // namespace

// The declaration check for specifications with parameters. It covers parametric SUBs, ports,
// connections and contracts next to the plain ones, and resolves names through scopes that may
// hold index variables.
void ZelkSyntacticCheck_check_param_declarations(ZelkSpec_ptr spec)
{
  TarvoEnv_ptr env = env_of(spec);
  for (ZelkComponent_ptr c : components(spec)) {
    each(ZelkComponent_get_param_sub_list(c), [&](void* e) {
      // The second child of a parametric SUB entry is its guard. It is checked for arrays and
      // single instances alike, before the two are told apart.
      check_expr_scope(spec, c, cdr((node_ptr)e), true);
      node_ptr part = car((node_ptr)e);
      if (node_get_type(part) != ZELK_SUB_ARRAY) return;
      node_ptr name = car(car(part));
      node_ptr type = cdr(car(part));
      if (ZelkSpec_get_component(spec, type) == nullptr) {
        error(env, "Error: SUB definition of array '%N' over non existing component '%N'\n", name, type);
      }
      node_ptr size = cdr(car(cdr(part)));
      if (size != nullptr && node_get_type(size) == NUMBER) {
        // Size 0 is allowed and gives an array without elements. A literal size refers to no
        // names, so the rest of the check is skipped.
        if (node_get_int(size) < 0) {
          error(env,
                "Error: invalid size of array in SUB definition of array '%N' on component '%N' \n\tcons array size "
                "has to be greater or equal to 0 \n",
                name, ZelkComponent_get_name(c));
        }
        return;
      }
      // First the names have to be known at all. The loop after it then demands that each of them
      // is a parameter of the component.
      check_expr_scope(spec, c, size, false);
      Set_t names = Set_MakeEmpty();
      zelk_utils_get_vars_on_expr(env, size, &names);
      for (Set_Iterator_t it = Set_GetFirstIter(names); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
        auto n = (node_ptr)Set_GetMember(names, it);
        if (ZelkComponent_is_symbol_declared(c, n) && ZelkComponent_is_symbol_parameter(c, n)) continue;
        // The set is released before the message call, because the walk over it does not continue
        // if that call leaves.
        Set_ReleaseSet(names);
        Zelk_warning_or_error_message(env, false,
                                      "Error at line %d:\n'%N' is not an architectural parameter but\n is considered "
                                      "as part of the size of subcomponent array '%N'\n",
                                      node_get_lineno((node_ptr)e), n, name);
      }
      Set_ReleaseSet(names);
    });
    each(ZelkComponent_get_param_ports(c), [&](void* e) {
      auto item = (node_ptr)e;
      // The guard of a parametric port comes second in its entry and may hold iterated formulas.
      check_expr_scope(spec, c, cdr(item), true);
      node_ptr port = car(item);
      node_ptr decl = node_get_type(port) == ZELK_DIRECTED_PORT ? cdr(port) : port;
      node_ptr t = cdr(decl);
      // Peels off one array dimension at a time, checking the names in its index range, until the
      // element type is reached.
      for (; t != nullptr && node_get_type(t) == ARRAY_TYPE; t = cdr(t)) check_expr_scope(spec, c, car(t), false);
      if (t != nullptr && node_get_type(t) == NON_CONTINUOUS) t = car(t);
      if (t != nullptr && node_get_type(t) == TWODOTS) {
        // The element type of a port may itself be a range, and its two limits are expressions
        // whose names have to be known.
        check_expr_scope(spec, c, car(t), false);
        check_expr_scope(spec, c, cdr(t), false);
      }
    });
    ZelkSyntacticCheck_check_param_assumptions(spec, c);
    each(ZelkComponent_get_param_connections(c), [&](void* e) {
      auto k = (ParamZelkConnection_ptr)e;
      // A family that has been instantiated is represented by the plain connections made from it,
      // so it is not checked a second time in its parametric form.
      if (!ZelkComponent_is_param_connection_instantiated(c, k)) check_param_connection(spec, c, k);
    });
    // Plain connections: each symbol is defined once, and both sides read
    // names in scope (an instantiated family adds its connections here).
    Set_t defined = Set_MakeEmpty();
    // Runs protected, so that the set of defined names is released before an error is passed on.
    const bool plain_ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
      each(ZelkComponent_get_connection_list(c), [&](void* e) {
        auto conn = (node_ptr)e;
        // Normalizing makes two spellings of the same left side equal, so that the membership test
        // sees the repetition.
        node_ptr left = ZelkNode_normalize(env, car(conn));
        if (Set_IsMember(defined, left)) {
          Zelk_warning_or_error_message(env, false,
                                        "\nError: in component %N, symbol %N is referenced in\n%N\nbut is has been "
                                        "already referenced\n\n",
                                        ZelkComponent_get_name(c), left, conn);
        }
        defined = Set_AddMember(defined, left);
        check_expr_scope(spec, c, car(conn), true);
        check_expr_scope(spec, c, cdr(conn), true);
      });
    });
    Set_ReleaseSet(defined);
    if (!plain_ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    each(ZelkComponent_get_contract_list(c), [&](void* e) {
      auto k = (ZelkContract_ptr)e;
      check_expr_scope(spec, c, ZelkContract_get_assumption(k), true);
      check_expr_scope(spec, c, ZelkContract_get_guarantee(k), true);
    });
    each(ZelkComponent_get_param_contracts(c), [&](void* e) {
      check_param_contract(spec, c, (ParamZelkContract_ptr)e);
    });
    // Plain refinements first, then the refinements of contract families.
    for (auto& [key, v] : entries(ZelkComponent_get_refine_assoc(c))) {
      auto name = (node_ptr)key;
      if (!has_any_contract(c, name)) {
        Zelk_warning_or_error_message(env, false, "Error at line %d:\ncontract '%N' has not been defined in component '%N'\n",
                                      node_get_lineno(name), name, ZelkComponent_get_name(c));
      }
      check_refinedby_items(spec, c, name, (Set_t)v);
    }
    for (auto& [key, v] : entries(ZelkComponent_get_param_refine_assoc(c))) {
      auto header = (node_ptr)key;
      // The key of a family's refinement is a list headed by the contract's name, or the name
      // alone.
      node_ptr name = node_get_type(header) == CONS ? car(header) : header;
      // The refinement may belong to a family or to a plain contract, so it is an error only when
      // neither exists under that name.
      if (ZelkComponent_get_param_contract(c, name) == nullptr && ZelkComponent_get_contract(c, name) == nullptr) {
        Zelk_warning_or_error_message(env, false, "Error at line %d:\ncontract '%N' has not been defined in component '%N'\n",
                                      node_get_lineno(header), name, ZelkComponent_get_name(c));
      }
      check_refinedby_items(spec, c, header, (Set_t)v);
    }
  }
}

namespace {

// A declared type as the contract language writes it. The expression
// printer has no form for type nodes (an integer type is an internal error
// there), so the type-and-value messages print it this way.
std::string type_text(TarvoEnv_ptr env, node_ptr type)
{
  // The type printer writes to a file, so a temporary file takes its output. If none can be
  // opened, the text is empty and the message is still printed, without the type.
  FILE* f = tmpfile();
  if (f == nullptr) return "";
  ZelkNode_print_type(printer_of(env), f, type);
  // The output has to be flushed and the position set back to the start before the same stream can
  // be read.
  fflush(f);
  rewind(f);
  std::string out;
  char buf[256];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  // Closing a file made by tmpfile also removes it.
  fclose(f);
  return out;
}

}  // namespace

// Checks the assignments read from a parameter file, one by one: the path must lead to a parameter
// of a component below the system, the value must be a number or a truth value, and it must fit
// the parameter's declared type.
void ZelkSyntacticCheck_param_file_instantiation(ZelkSpec_ptr spec, node_ptr assignments)
{
  TarvoEnv_ptr env = env_of(spec);
  const char* head = "Error in param instantiation via file:\n";
  auto report = [&](const std::string& fmt, node_ptr a, node_ptr b, node_ptr c) {
    // Three nodes are passed in every case. A format that prints fewer ignores the rest, which is
    // why some callers pass null at the end.
    Zelk_warning_or_error_message(env, false, (head + fmt).c_str(), a, b, c);
  };
  ZelkComponent_ptr system = ZelkSpec_get_system(spec);
  if (system == nullptr) return;
  for (node_ptr l = assignments; l != nullptr; l = cdr(l)) {
    node_ptr a = car(l);
    // An assignment may come wrapped in a node of its own or bare, and both forms lead to the pair
    // of path and value.
    node_ptr eq = node_get_type(a) == ZELK_PARAM_ASSIGNMENT ? car(a) : a;
    node_ptr path = car(eq);
    node_ptr value = cdr(eq);
    node_ptr name = path;
    ZelkComponent_ptr c = system;
    // For s.t.N the parameter is N and the component is the one reached from the system through
    // s.t. A path without an instance refers to a parameter of the system.
    if (node_get_type(path) == DOT && car(path) != nullptr) {
      name = cdr(path);
      c = ZelkSpec_get_subsubcomponent_by_symbol(spec, system, car(path));
      if (c == nullptr) {
        report("unable to resolve '%N', component instance '%N' does not exist.\n", path, car(path), nullptr);
      }
    }
    if (!ZelkComponent_is_symbol_declared(c, name)) {
      report("unable to resolve '%N', parameter '%N' does not belong to component '%N'.\n", path, name,
             ZelkComponent_get_name(c));
    }
    if (!ZelkComponent_is_symbol_parameter(c, name)) {
      report("Assignment refer to a symbol '%N' of component '%N' that is not a parameter.\n", name,
             ZelkComponent_get_name(c), nullptr);
    }
    // The value must be a literal. Names and expressions are refused here, so the comparisons
    // below can read plain numbers.
    const int vt = value != nullptr ? node_get_type(value) : 0;
    if (vt != NUMBER && vt != TRUEEXP && vt != FALSEEXP) {
      report("'%N' has been assigned with value '%N' but '%N' is neither an integer nor a boolean\n", path, value,
             value);
    }
    node_ptr type = ZelkComponent_get_var_type(c, name);
    const int tt = type != nullptr ? node_get_type(type) : 0;
    bool accepted = false;
    if (tt == BOOLEAN) {
      accepted = vt == TRUEEXP || vt == FALSEEXP;
    } else if (tt == INTEGER) {
      accepted = vt == NUMBER;
    } else if (tt == TWODOTS) {
      // The range includes both ends: for type 1..4 the value 4 is accepted and 5 is refused. If a
      // limit is not a literal number, the value is not accepted.
      accepted = vt == NUMBER && car(type) != nullptr && cdr(type) != nullptr && node_get_type(car(type)) == NUMBER &&
                 node_get_type(cdr(type)) == NUMBER && node_get_int(car(type)) <= node_get_int(value) &&
                 node_get_int(value) <= node_get_int(cdr(type));
    } else if (tt == SCALAR) {
      // An enumeration accepts a value only if it contains that same number. With {1, 2, 4} the
      // value 2 passes and 3 does not.
      for (node_ptr v = car(type); v != nullptr && !accepted; v = cdr(v)) {
        accepted = vt == NUMBER && car(v) != nullptr && node_get_type(car(v)) == NUMBER &&
                   node_get_int(car(v)) == node_get_int(value);
      }
    } else {
      // Other types cannot be parameters at all. The type is converted to text first, because the
      // message prints it as a string.
      const std::string ts = type_text(env, type);
      Zelk_warning_or_error_message(env, false,
                                    (std::string(head) + "'%N' has type '%s' which is not a permitted type for an "
                                                         "architectural parameter.\n").c_str(),
                                    path, ts.c_str());
    }
    if (!accepted) {
      const std::string ts = type_text(env, type);
      Zelk_warning_or_error_message(env, false,
                                    (std::string(head) + "'%N' has type '%s' but its value is equal to '%N'.\n").c_str(),
                                    path, ts.c_str(), value);
    }
  }
}

namespace {

// Declares index variables as integers in the component's internal layer
// while a check runs; they are removed again by the destructor.
struct TempIndexes {
  SymbTable_ptr st;
  // The names this object has added itself. They are the ones the destructor takes back.
  std::vector<node_ptr> declared;
  TempIndexes(ZelkComponent_ptr c, Set_t vars) : st(ZelkComponent_get_symb_table(c))
  {
    for (Set_Iterator_t it = Set_GetFirstIter(vars); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      auto v = (node_ptr)Set_GetMember(vars, it);
      node_ptr r = ZelkComponent_resolve(c, v);
      // A name the component already declares is left alone and not remembered, so the destructor
      // cannot remove one of the component's own symbols.
      if (SymbTable_is_symbol_declared(st, r)) continue;
      ZelkParamUtil_add_index_var_to_symbtable(st, ZELK_INTERNAL_LAYER, v);
      // Recorded only if the name can now be found under the form resolved before, which shows
      // that the declaration took effect.
      if (SymbTable_is_symbol_declared(st, r)) declared.push_back(v);
    }
  }
  // Runs on each way out of the enclosing block, so the symbol table is back to its former state
  // when the next connection is looked at.
  ~TempIndexes()
  {
    for (node_ptr v : declared) ZelkParamUtil_remove_index_var_from_symbtable(st, ZELK_INTERNAL_LAYER, v);
  }
};

}  // namespace

// Applies the direction rules to parametric connections and then to plain ones, with lookups that
// know parametric SUBs and ports. Index variables are declared for the duration of each
// connection, because the lookups go through the component's symbols.
void ZelkSyntacticCheck_param_connection_direction(ZelkSpec_ptr spec)
{
  TarvoEnv_ptr env = env_of(spec);
  NodeMgr_ptr nodes = nodes_of(env);
  const Lookup lk{true};
  for (ZelkComponent_ptr c : components(spec)) {
    each(ZelkComponent_get_param_connections(c), [&](void* e) {
      auto k = (ParamZelkConnection_ptr)e;
      Set_t vars = Set_MakeEmpty();
      for (node_ptr b : IterationBound_nodes(ParamZelkConnection_get_iteration_bounds(k))) {
        // The variable is the second operand of the bound's first relation. A bound without it
        // adds nothing.
        if (car(b) != nullptr && cdr(car(b)) != nullptr) vars = Set_AddMember(vars, NodeMgr_find_atom(nodes, cdr(car(b))));
      }
      Set_t its = ZelkNode_get_it_index_vars_from_formula(nodes, ParamZelkConnection_get_right_side(k));
      // Variables of iterated formulas on the right are needed as well, since the walk over the
      // right side meets them as symbols.
      vars = Set_Union(vars, its);
      Set_ReleaseSet(its);
      // The direction rules expect a connection node, so one is built from the two sides. It takes
      // the line of the left side, which the messages then quote.
      node_ptr conn = NodeMgr_new_lined_node(nodes, ZELK_CONNECTION, ParamZelkConnection_get_left_side(k),
                                             ParamZelkConnection_get_right_side(k),
                                             node_get_lineno(ParamZelkConnection_get_left_side(k)));
      // Has to live until both direction checks are done. It keeps its own list of names, so the
      // set can be released right after.
      TempIndexes temp(c, vars);
      Set_ReleaseSet(vars);
      direction_left(spec, c, conn, lk);
      direction_right_walk(spec, c, cdr(conn), node_get_lineno(conn), 0, lk);
    });
    each(ZelkComponent_get_connection_list(c), [&](void* e) {
      auto conn = (node_ptr)e;
      // A plain connection has no bounds of its own, so its index variables can only come from
      // iterated formulas on its right side.
      Set_t vars = ZelkNode_get_it_index_vars_from_formula(nodes, cdr(conn));
      TempIndexes temp(c, vars);
      Set_ReleaseSet(vars);
      direction_left(spec, c, conn, lk);
      direction_right_walk(spec, c, cdr(conn), node_get_lineno(conn), 0, lk);
    });
  }
}
