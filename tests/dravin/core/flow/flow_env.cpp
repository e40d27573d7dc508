/*
 * Builds the nodes, symbol tables and encoders that the flow tests work on, and evaluates formulas
 * exactly over rationals. A call to formula() reads a problem and adds it to a list, st() returns
 * the table of the latest one, and enc() creates an encoder for that table on first use. So
 * formula() has to come before st() or enc(), and a further call moves both to the new problem.
 * Evaluation is mutually recursive: holds() asks eval() for the two sides of a relation, and
 * eval() asks holds() for the condition of a case.
 */
#include "flow_env.h"

#include "dravin/core/utils/dravinEncUtils.h"

#include <gtest/gtest.h>

#include "dravin/core/flow/dravinExact.h"
#include "dravin/core/hreltl/hreltl.h"
#include "dravin/core/hreltl/hreltlSymbols.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/hrc/HrcFlattener.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "dravin/core/hreltl/hreltlSat.h"
#include "dravin/core/hreltl/hreltlWalkers.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"

FlowEnv::~FlowEnv()
{
  // Encoders go before the problems whose tables they were built over. The base environment is
  // still alive here, as a derived destructor runs first.
  for (auto& [table, enc] : encoders) dravin_utils_destroy_all_enc(enc);
  for (Hreltl_ptr p : problems) Hreltl_destroy(p);
}

TruxEnc_ptr FlowEnv::enc()
{
  // A table seen for the first time gets a null entry from operator[], which the next line fills
  // in through the reference.
  TruxEnc_ptr& e = encoders[st()];
  if (e == nullptr) e = dravin_utils_create_all_enc(st(), false, false, false, nullptr);
  return e;
}

ExprMgr_ptr FlowEnv::exprs() const { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }

node_ptr FlowEnv::find(int k, node_ptr a, node_ptr b) const
{
  return NodeMgr_find_node((NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR), k, a, b);
}

node_ptr FlowEnv::atom(const char* name) const { return sym_intern(env, name); }
node_ptr FlowEnv::var(const char* name) const { return find(DOT, nullptr, atom(name)); }
node_ptr FlowEnv::num(int v) const { return find(NUMBER, NODE_FROM_INT(v)); }

node_ptr FlowEnv::real(const std::string& text) const
{
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  return find(NUMBER_REAL, (node_ptr)UStringMgr_find_string(strings, text.c_str()));
}

node_ptr FlowEnv::frac(const std::string& n_over_d) const
{
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  return find(NUMBER_FRAC, (node_ptr)UStringMgr_find_string(strings, ("f'" + n_over_d).c_str()));
}

bool FlowEnv::eval(node_ptr e, const std::map<node_ptr, mpq_class>& at, mpq_class& out) const
{
  return dravin_utils_eval_expr(
      env, e,
      [&](node_ptr leaf, mpq_ptr v) {
        // A case holds its first condition and value under car and the remaining branches under
        // cdr, so a chain is resolved one branch per recursive call. Passing `known` makes a
        // missing value return false here instead of failing the test.
        if (node_get_type(leaf) == CASE || node_get_type(leaf) == IFTHENELSE) {
          bool known = true;
          const bool c = holds(car(car(leaf)), at, &known);
          mpq_class r;
          if (!known || !eval(c ? cdr(car(leaf)) : cdr(leaf), at, r)) return false;
          mpq_set(v, r.get_mpq_t());
          return true;
        }
        // The lookup is by node address, so keys must be the shared nodes that find() returns.
        auto it = at.find(leaf);
        if (it == at.end()) return false;
        mpq_set(v, it->second.get_mpq_t());
        return true;
      },
      out.get_mpq_t());
}

bool FlowEnv::dies(const std::function<void()>& body, const std::string& message)
{
  // Drops text left by earlier errors, which could otherwise match `message`.
  take_err();
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), body);
  const std::string err = take_err();
  return !ok && err.find(message) != std::string::npos;
}

node_ptr FlowEnv::formula(const std::string& decls, const std::string& text)
{
  Hreltl_ptr p = read("VAR " + decls + " CONSTRAINT " + text);
  problems.push_back(p);
  // Declare the problem's symbols in a table of its own, as the
  // satisfiability check does.
  SymbTable_ptr table = SymbTable_create(env);
  CheckerDravinHreltl_register(SymbTable_get_type_checker(table));
  Hreltl_Sat_keep_table(env, table);
  HrcNode_set_symbol_table((HrcNode_ptr)p, table);
  SymbLayer_ptr layer = SymbTable_create_layer(table, "flow_test_layer", SYMB_LAYER_POS_DEFAULT);
  HrcFlattener_ptr fl = HrcFlattener_create(env, table, (HrcNode_ptr)p, layer);
  HrcFlattener_allow_symb_table_update(fl);
  HrcFlattener_populate_symbol_table(fl);
  HrcFlattener_destroy(fl);
  Olist_ptr props = Hreltl_get_hreltl_properties(p);
  EXPECT_FALSE(Olist_is_empty(props));
  node_ptr f = car((node_ptr)Oiter_element(Olist_first(props)));
  // Peels the wrappers off the property: a CONTEXT keeps its body in cdr, a constraint in car.
  while (f != nullptr && (node_get_type(f) == HRELTL_CONSTRAINT || node_get_type(f) == CONTEXT)) {
    f = node_get_type(f) == CONTEXT ? cdr(f) : car(f);
  }
  return f;
}

SymbTable_ptr FlowEnv::st() const { return HrcNode_get_symbol_table((HrcNode_ptr)problems.back()); }

node_ptr FlowEnv::hybrid(node_ptr e) const
{
  if (e == nullptr || node_is_leaf(e)) return e;
  const int k = node_get_type(e);
  if (k == ATOM) return find(DOT, nullptr, e);
  // Names that are already qualified stay as they are, so none gets a second DOT.
  if (k == DOT || k == ARRAY) return e;
  return find(k == HRELTL_DER ? 8008 : k, hybrid(car(e)), hybrid(cdr(e)));
}

bool FlowEnv::holds(node_ptr f, const std::map<node_ptr, mpq_class>& at, bool* known) const
{
  bool ok = true;
  // AND, OR and IMPLIES short-circuit, so a missing value on a skipped side leaves `ok` true. Once
  // cleared, `ok` stays false and the result means nothing: with z missing, !(z = 1) returns true.
  std::function<bool(node_ptr)> h = [&](node_ptr g) -> bool {
    switch (node_get_type(g)) {
      case TRUEEXP: return true;
      case FALSEEXP: return false;
      case AND: return h(car(g)) && h(cdr(g));
      case OR: return h(car(g)) || h(cdr(g));
      case NOT: return !h(car(g));
      case IMPLIES: return !h(car(g)) || h(cdr(g));
      case IFF: return h(car(g)) == h(cdr(g));
      case EQUAL: case NOTEQUAL: case LT: case GT: case LE: case GE: {
        mpq_class a, b;
        if (!eval(car(g), at, a) || !eval(cdr(g), at, b)) {
          ok = false;
          return false;
        }
        const int c = cmp(a, b);
        switch (node_get_type(g)) {
          case EQUAL: return c == 0;
          case NOTEQUAL: return c != 0;
          case LT: return c < 0;
          case GT: return c > 0;
          case LE: return c <= 0;
          default: return c >= 0;
        }
      }
      // Any other node, such as XOR, counts as unknown.
      default: ok = false; return false;
    }
  };
  const bool r = h(f);
  if (known != nullptr) *known = ok;
  EXPECT_TRUE(ok || known != nullptr) << print(f);
  return r;
}
