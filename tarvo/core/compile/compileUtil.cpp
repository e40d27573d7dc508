// Small services of the compile package.
#include "tarvo/core/compile/compileUtil.h"

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/ustring.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/utils.h"

// Turns text into shared ATOM nodes, keeps a record of finished compilation steps, and builds,
// compares and orders names. It also rewrites temporal formulas in two independent ways: one
// unrolls bounded operators into next and previous steps, the other merges repeated or
// distributable operators. The nodes come from the environment's node manager through
// NodeMgr_find_node, which shares equal nodes, so a formula that nothing changed comes back as the
// same pointer and the callers test for that. The step record is reached through one global
// pointer that starts as null, and its accessors accept null.
node_ptr sym_intern(TarvoEnv_ptr env, const char* text) {
  auto* strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  return sym_intern_from_ustring(env, UStringMgr_escape_string_for_atom(strings, text));
}

// The node is found by the address of the string, not by its characters, so the text must already
// be interned. Two equal texts at different addresses would give two different ATOMs.
node_ptr sym_intern_from_ustring(TarvoEnv_ptr env, string_ptr text) {
  auto* nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  return NodeMgr_find_node(nodes, ATOM, (node_ptr)text, nullptr);
}

// With the symbols rather than with the options, which stand below nodes.
node_ptr OptsHandler_get_enum_option_values_as_node(OptsHandler_ptr self, TarvoEnv_ptr env, const char* name,
                                                   int* num) {
  // The option handler hands over an array of strings that this function must free, first the
  // strings and then the array. With no values the result is a null list and *num is 0.
  char** values = nullptr;
  int n = 0;
  OptsHandler_get_enum_option_values(self, name, &values, &n);
  auto* nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  // With the values c, b, a the loop conses c first and a last, so the list reads a, b, c.
  node_ptr list = nullptr;
  // The value list runs in reverse registration order: prepending restores it.
  for (int i = 0; i < n; ++i) list = NodeMgr_cons(nodes, sym_intern(env, values[i]), list);
  for (int i = 0; i < n; ++i) MMfree(values[i]);
  MMfree(values);
  *num = n;
  return list;
}

/* ------------------------------------------------------ compile status */

struct cmp_struct {
  // Each flag is 0 until its step is marked done, then 1. A new field also needs a CMP_STRUCT_FLAG
  // line below and one in the header, or it has no accessors.
  int read_model, hrc_built, flatten_hrc, encode_variables, process_selector, build_frames, build_model,
      build_flat_model, build_bool_model, bmc_init, bmc_setup, fairness, coi;
};

// Null until some caller stores a record here. Until then the getters answer 0 and the setters do
// nothing.
cmp_struct_ptr cmps = nullptr;

// The empty braces set the flags to 0; a plain new without them would leave them undefined.
cmp_struct_ptr cmp_struct_init(void) { return new cmp_struct{}; }
// Deleting null is harmless. The global cmps is not touched, so whoever stored this record there
// must also replace that pointer.
void cmp_struct_quit(cmp_struct_ptr self) { delete self; }

// Makes the getter and setter of one flag. A setter can only raise the flag to 1; lowering it
// takes one of the unset functions or a full cmp_struct_reset.
#define CMP_STRUCT_FLAG(flag)                                                                 \
  int cmp_struct_get_##flag(cmp_struct_ptr self) { return self == nullptr ? 0 : self->flag; } \
  void cmp_struct_set_##flag(cmp_struct_ptr self) {                                           \
    if (self != nullptr) self->flag = 1;                                                       \
  }
CMP_STRUCT_FLAG(read_model)
CMP_STRUCT_FLAG(hrc_built)
CMP_STRUCT_FLAG(flatten_hrc)
CMP_STRUCT_FLAG(encode_variables)
CMP_STRUCT_FLAG(process_selector)
CMP_STRUCT_FLAG(build_frames)
CMP_STRUCT_FLAG(build_model)
CMP_STRUCT_FLAG(build_flat_model)
CMP_STRUCT_FLAG(build_bool_model)
CMP_STRUCT_FLAG(bmc_init)
CMP_STRUCT_FLAG(bmc_setup)
CMP_STRUCT_FLAG(fairness)
CMP_STRUCT_FLAG(coi)
#undef CMP_STRUCT_FLAG
void cmp_struct_unset_read_model(cmp_struct_ptr self) { if (self != nullptr) self->read_model = 0; }
// Overwrites the record in place, so pointers to it, cmps included, stay valid.
void cmp_struct_reset(cmp_struct_ptr self)
{
  if (self != nullptr) *self = cmp_struct{};
}
// Clears this one flag. The bmc_setup flag keeps its value, so undoing both steps takes both unset
// calls.
void cmp_struct_unset_bmc_init(cmp_struct_ptr self) { if (self != nullptr) self->bmc_init = 0; }
void cmp_struct_unset_bmc_setup(cmp_struct_ptr self) { if (self != nullptr) self->bmc_setup = 0; }

/* ------------------------------------------------------------- names */

node_ptr Compile_Util_symbol_from_expr(TarvoEnv_ptr env, node_ptr expr, const char* prefix, const char* suffix) {
  auto* printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  // The printed text is a malloc buffer owned by this function, hence the copy into a string and
  // the free right after it.
  char* printed = sprint_node(printer, expr);
  std::string text = printed;
  free(printed);
  const std::string pre = prefix != nullptr ? prefix : "";
  const std::string suf = suffix != nullptr ? suffix : "";
  bool quoted = false;
  // Quotes are taken off only when something is to be added, so that the addition lands inside
  // them. With prefix p_ the printed "a b" becomes a b here, then p_a b, and the recursive call at
  // the end wraps the whole name in quotes again. The size test leaves a lone quote character as
  // it is.
  if ((!pre.empty() || !suf.empty()) && !text.empty() && text[0] == '"' && text.size() >= 2) {
    text = text.substr(1, text.size() - 2);
    quoted = true;
  }
  // A buffer of exactly the size needed for prefix + text + suffix.
  const size_t size = pre.size() + text.size() + suf.size() + 1;
  // Prefix p_ (2), text abc (3) and no suffix need 6 bytes with the terminator, and snprintf then
  // returns 5.
  std::vector<char> buffer(size);
  const int written = snprintf(buffer.data(), size, "%s%s%s", pre.c_str(), text.c_str(), suf.c_str());
  // A negative result is an output error of snprintf. It ends the process with status 5, as there
  // is no name to return.
  if (written < 0) {
    fprintf(stderr, "%s:%d:%s: Error in buffer writing\n", __FILE__, __LINE__, __func__);
    exit(5);
  }
  // The return value is the length that was needed, without the terminator, so size or more means
  // the name was cut short. Interning a shortened name could make it collide with another one, so
  // the process stops instead.
  if ((size_t)written >= size) {
    fprintf(stderr, "%s:%d:%s: String buffer overflow\n", __FILE__, __LINE__, __func__);
    exit(5);
  }
  node_ptr atom = sym_intern(env, buffer.data());
  if (quoted) return Compile_Util_symbol_from_expr(env, atom, "\"", "\"");
  return atom;
}

// Compares pairs of subterms from an explicit stack, so a long chain of DOT nodes does not use up
// the call stack. The names are equal when the stack runs empty without a mismatch.
bool sym_names_are_equal(TarvoEnv_ptr env, node_ptr a, node_ptr b) {
  std::vector<std::pair<node_ptr, node_ptr>> todo{{a, b}};
  while (!todo.empty()) {
    auto [x, y] = todo.back();
    todo.pop_back();
    // The same node on both sides, or null on both, needs no further look. Shared subterms are
    // settled here.
    if (x == y) continue;
    // One side null or two different node types already decide the answer: the NUMBER 1 and an
    // ATOM with the text 1 are not equal.
    if (x == nullptr || y == nullptr || node_get_type(x) != node_get_type(y)) return false;
    switch (node_get_type(x)) {
      case ARRAY: case DOT: case BIT:
        todo.emplace_back(car(x), car(y));
        todo.emplace_back(cdr(x), cdr(y));
        break;
      case ATOM:
        // Equal string addresses settle the common case; strcmp is for equal texts held at
        // different addresses.
        if (car(x) != car(y) &&
            strcmp(UStringMgr_get_string_text((string_ptr)car(x)), UStringMgr_get_string_text((string_ptr)car(y))) != 0) {
          return false;
        }
        break;
      case NUMBER:
        if (node_get_int(x) != node_get_int(y)) return false;
        break;
      // Reached only by two distinct nodes of the same type that is not a name type, for example
      // two operators. The caller must pass names only.
      default:
        ErrorMgr_internal_error(ErrorMgr_of(env), "Invalid case %d in sym_names_are_equal", node_get_type(x));
    }
  }
  return true;
}

// With order c, x, a and vars a, b, c the result is c, a, b: x is dropped since it is not in vars,
// and b follows because the order does not mention it. This relies on the set keeping the order in
// which members were added.
Set_t Compile_make_sorted_vars_list_from_order(SymbTable_ptr st, NodeList_ptr vars, NodeList_ptr order) {
  Set_t in_vars = Set_MakeEmpty();
  in_vars = Set_AddMembersFromList(in_vars, vars);
  Set_t result = Set_MakeEmpty();
  // A symbol without a resolved name stands for itself, so no null enters the set.
  auto resolve = [&](node_ptr n) {
    ResolveSymbol_ptr r = SymbTable_resolve_symbol(st, n, nullptr);
    node_ptr name = ResolveSymbol_get_resolved_name(r);
    return name != nullptr ? name : n;
  };
  // The names in order are resolved before the lookup, while in_vars holds the elements of vars as
  // they were given. A variable is therefore found only if vars lists it in its resolved form.
  for (ListIter_ptr it = NodeList_get_first_iter(order); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    node_ptr name = resolve((node_ptr)NodeList_get_elem_at(order, it));
    if (Set_IsMember(in_vars, name)) result = Set_AddMember(result, name);
  }
  // Variables placed by the first pass are already members, so adding them again keeps their
  // earlier position.
  for (ListIter_ptr it = NodeList_get_first_iter(vars); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    result = Set_AddMember(result, resolve((node_ptr)NodeList_get_elem_at(vars, it)));
  }
  Set_ReleaseSet(in_vars);
  return result;
}

/* ------------------------------------------------- formula rewritings */

namespace {

// Node kinds that the rewriters return untouched. Their car and cdr hold values or parts of a name
// rather than subformulas, so walking into them would be wrong. The argument must not be null.
bool is_unchanged_leaf(node_ptr f) {
  switch (node_get_type(f)) {
    case FAILURE: case BOOLEAN: case ARRAY: case FALSEEXP: case TRUEEXP: case SELF: case ATOM: case NUMBER: case DOT:
    case BIT: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP:
    case UWCONST: case SWCONST: case TIME:
      return true;
    default:
      return false;
  }
}

// Replaces temporal operators over a numeric range by nested one-step operators, working by
// recursion from the top. The size of the result grows with the bounds, since each step in the
// range adds a layer.
struct BopRewriter {
  NodeMgr_ptr nodes;
  node_ptr mk(int t, node_ptr l, node_ptr r = nullptr) const { return NodeMgr_find_node(nodes, t, l, r); }

  // A range [l, u] whose lower end is a number: another lower end (left
  // for the type checker to refuse) would give no count of steps.
  static bool numeric_range(node_ptr r) {
    return r != nullptr && node_get_type(r) == TWODOTS && car(r) != nullptr && node_get_type(car(r)) == NUMBER;
  }

  node_ptr rewrite(node_ptr f) {
    if (f == nullptr || is_unchanged_leaf(f)) return f;
    const int t = node_get_type(f);
    // The left side of a CONTEXT is the context's name, not a formula, so only the right side is
    // rewritten.
    if (t == CONTEXT) return mk(CONTEXT, car(f), rewrite(cdr(f)));
    if ((t == OP_GLOBAL || t == OP_FUTURE || t == OP_HISTORICAL || t == OP_ONCE) && numeric_range(cdr(f))) {
      // The past of the first state decides the operators for O and H: OP_PREC is false there, so
      // O finds no witness before the start, while OP_NOTPRECNOT is true there, so H is not broken
      // by a missing past.
      const int shift = t == OP_GLOBAL || t == OP_FUTURE ? OP_NEXT : t == OP_ONCE ? OP_PREC : OP_NOTPRECNOT;
      const int join = t == OP_GLOBAL || t == OP_HISTORICAL ? AND : OR;
      node_ptr lo = car(cdr(f)), hi = cdr(cdr(f));
      node_ptr body = rewrite(car(f));
      const int l = node_get_int(lo);
      node_ptr p;
      // Builds from the far end of the range inwards. For G[2,4] p the loop runs twice and gives p
      // & X (p & X p), and the loop after it puts two X in front: X X (p & X (p & X p)).
      if (hi != nullptr && node_get_type(hi) == NUMBER) {
        p = body;
        for (int i = 0; i < node_get_int(hi) - l; ++i) p = mk(join, body, mk(shift, p));
      } else {
        // Without a numeric upper end the plain operator covers the rest of time, and only the
        // lower end is unrolled: G[2,+oo] p becomes X X G p.
        p = mk(t, body);
      }
      for (int i = 0; i < l; ++i) p = mk(shift, p);
      return p;
    }
    if ((t == BOUNDED_UNTIL || t == BOUNDED_SINCE) && car(f) != nullptr && numeric_range(cdr(f))) {
      const int shift = t == BOUNDED_UNTIL ? OP_NEXT : OP_PREC;
      node_ptr a = rewrite(car(car(f))), b = rewrite(cdr(car(f)));
      node_ptr lo = car(cdr(f)), hi = cdr(cdr(f));
      const int l = node_get_int(lo);
      // An until or since without a numeric upper end keeps its range and operator; only its two
      // operands are rewritten.
      if (hi == nullptr || node_get_type(hi) != NUMBER) return mk(t, mk(node_get_type(car(f)), a, b), cdr(f));
      // For a U[1,2] b this loop runs once and gives b | (a & X b). The next loop adds one delay
      // step, giving a & X (b | (a & X b)), since a must also hold while the lower bound is being
      // waited for.
      node_ptr p = b;
      for (int i = 0; i < node_get_int(hi) - l; ++i) p = mk(OR, b, mk(AND, a, mk(shift, p)));
      for (int i = 0; i < l; ++i) p = mk(AND, a, mk(shift, p));
      return p;
    }
    return mk(t, rewrite(car(f)), rewrite(cdr(f)));
  }
};

// The two families drive the merging rules: universal operators go together with AND, existential
// ones with OR.
bool is_universal(int t) { return t == OP_GLOBAL || t == OP_HISTORICAL || t == AG; }
bool is_existential(int t) { return t == OP_FUTURE || t == OP_ONCE || t == AF; }
// A range in cdr makes G, F, H or O bounded. Such operators must not be merged, since G[0,1]
// G[0,1] p looks two steps ahead and G[0,1] p only one.
bool unbounded(node_ptr f) {
  const int t = node_get_type(f);
  if (t == AG || t == AF) return true;
  return (is_universal(t) || is_existential(t)) && cdr(f) == nullptr;
}

// Merges temporal operators until no rule fits. Every rule removes at least one temporal operator,
// so the repetition ends.
struct DistribPopper {
  NodeMgr_ptr nodes;
  node_ptr mk(int t, node_ptr l, node_ptr r = nullptr) const { return NodeMgr_find_node(nodes, t, l, r); }

  // One rule at the top of `f` (children already simplified), or NULL.
  node_ptr apply(node_ptr f) const {
    const int t = node_get_type(f);
    node_ptr l = car(f), r = cdr(f);
    // G G p becomes its own child G p.
    if (unbounded(f) && l != nullptr && node_get_type(l) == t && unbounded(l)) return l;
    if ((t == AND || t == OR) && l != nullptr && r != nullptr && node_get_type(l) == node_get_type(r) && unbounded(l) &&
        unbounded(r)) {
      const int u = node_get_type(l);
      // AF does not distribute over a disjunction: AF p | AF q is weaker
      // than AF (p | q) when different paths reach p and q.
      if ((t == AND && is_universal(u)) || (t == OR && is_existential(u) && u != AF)) {
        return mk(u, mk(t, car(l), car(r)));
      }
    }
    // One side is enough here: G (G p & q) becomes G (p & q), and F (F p | q) becomes F (p | q).
    // AF is allowed in this rule, as the outer AF already covers both sides.
    if (unbounded(f) && l != nullptr) {
      const int join = is_universal(t) ? AND : OR;
      if (node_get_type(l) == join) {
        node_ptr a = car(l), b = cdr(l);
        bool changed = false;
        if (a != nullptr && node_get_type(a) == t && unbounded(a)) a = car(a), changed = true;
        if (b != nullptr && node_get_type(b) == t && unbounded(b)) b = car(b), changed = true;
        if (changed) return mk(t, mk(join, a, b));
      }
    }
    return nullptr;
  }

  // Bottom-up on an explicit stack with a memo: operator chains of any
  // length, and shared subformulas are simplified once.
  node_ptr simplify(node_ptr root) {
    // Keyed by node address, which works because equal subformulas are the same node.
    std::unordered_map<node_ptr, node_ptr> done;
    auto result = [&](node_ptr f) -> node_ptr {
      if (f == nullptr || is_unchanged_leaf(f)) return f;
      return done.at(f);
    };
    auto pending = [&](node_ptr f) { return f != nullptr && !is_unchanged_leaf(f) && done.count(f) == 0; };
    std::vector<std::pair<node_ptr, bool>> stack;
    if (pending(root)) stack.emplace_back(root, false);
    while (!stack.empty()) {
      auto [f, expanded] = stack.back();
      // Two parents can both push a shared child before it has been handled; the later copy is
      // dropped here.
      if (done.count(f) != 0) {
        stack.pop_back();
        continue;
      }
      const bool context = node_get_type(f) == CONTEXT;
      if (!expanded) {
        // First visit: the node stays on the stack marked as expanded and its unfinished children
        // go on top, so they are done when it is met again.
        stack.back().second = true;
        if (pending(cdr(f))) stack.emplace_back(cdr(f), false);
        if (!context && pending(car(f))) stack.emplace_back(car(f), false);
        continue;
      }
      stack.pop_back();
      if (context) {
        done[f] = mk(CONTEXT, car(f), result(cdr(f)));
        continue;
      }
      node_ptr g = mk(node_get_type(f), result(car(f)), result(cdr(f)));
      // The rewritten node can match another rule, so rules are tried until none applies. From G p
      // & G q comes G (p & q), which is then tested again itself.
      for (node_ptr h = apply(g); h != nullptr; h = apply(g)) g = simplify_top(h);
      done[f] = g;
    }
    return result(root);
  }
  // After a rule fired, its new children may allow more rules.
  node_ptr simplify_top(node_ptr f) {
    // Looks one level down, at the children a rule has just made. G H p & G H q first becomes G (H
    // p & H q), whose new child in turn becomes H (p & q).
    if (f == nullptr || is_unchanged_leaf(f) || node_get_type(f) == CONTEXT) return f;
    node_ptr l = car(f), r = cdr(f);
    node_ptr sl = l, sr = r;
    if (l != nullptr && !is_unchanged_leaf(l)) {
      node_ptr h = apply(l);
      if (h != nullptr) sl = simplify_top(h);
    }
    if (r != nullptr && !is_unchanged_leaf(r)) {
      node_ptr h = apply(r);
      if (h != nullptr) sr = simplify_top(h);
    }
    return (sl == l && sr == r) ? f : mk(node_get_type(f), sl, sr);
  }
};

}  // namespace

// A null formula comes back as null. The verbose message tells a change by comparing pointers,
// which works because rebuilding an unchanged shared formula yields the same node.
node_ptr Compile_remove_ltl_bop(TarvoEnv_ptr env, node_ptr formula) {
  BopRewriter w{(NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR)};
  node_ptr result = w.rewrite(formula);
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (opt_verbose_level_gt(opts, 6)) {
    auto* logger = (Logger_ptr)TarvoEnv_get_value(env, ENV_LOGGER);
    if (result == formula) Logger_log(logger, "-- No bounded operators have been rewritten\n");
    else Logger_nlog(logger, (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER),
                     "-- The rewritten formula is: \"%N\"\n", result);
  }
  return result;
}

node_ptr Compile_pop_distrib_ops(TarvoEnv_ptr env, node_ptr formula) {
  DistribPopper w{(NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR)};
  node_ptr result = w.simplify(formula);
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (opt_verbose_level_gt(opts, 6)) {
    auto* logger = (Logger_ptr)TarvoEnv_get_value(env, ENV_LOGGER);
    if (result == formula) Logger_log(logger, "-- No simplification occured\n");
    else Logger_nlog(logger, (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER),
                     "-- The simplified formula is: \"%N\"\n", result);
  }
  return result;
}
