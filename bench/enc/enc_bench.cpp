// Word arithmetic through the encodings. For each width and operation, one
// CSV line: width,operation,engine,seconds,size, where engine is "add" (the
// BDD encoding's ADD arrays; size is the number of ADD nodes) or "bexpr"
// (booleanisation; size is the number of distinct expression nodes).
#include <chrono>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/enc/bool/compileBEval.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/dd/VarsHandler.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/AddArray.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/nodePkg.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/wff.h"

namespace {

using Clock = std::chrono::steady_clock;
// Builds one expression per width and operation over two unsigned word variables, then times
// turning it into an ADD array and into a boolean expression. main declares the variables first
// and commits their layer to the boolean encoding and then to the BDD encoding. The expressions
// are made only after that, and both engines receive the same node. dag_size measures the boolean
// result, while the ADD result is measured through the manager taken from the environment.
double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Counts the distinct nodes reachable from e. A node already in seen adds 0, so a node whose two
// children are the same leaf counts 2, not 3. The set also keeps shared subexpressions from being
// walked again, and the recursion is as deep as the expression.
size_t dag_size(node_ptr e, std::unordered_set<node_ptr>* seen) {
  if (e == nullptr || !seen->insert(e).second) return 0;
  switch (node_get_type(e)) {
    // These types count as one node and their children are not followed. Some hold a string or an
    // integer where others hold a child node, so walking into them would treat that value as a
    // node; a DOT name counts as a single leaf.
    case ATOM: case NUMBER: case BIT: case FAILURE: case TRUEEXP: case FALSEEXP: case NUMBER_UNSIGNED_WORD:
    case NUMBER_SIGNED_WORD: case DOT:
      return 1;
    default: break;
  }
  return 1 + dag_size(car(e), seen) + dag_size(cdr(e), seen);
}

}  // namespace

int main() {
  TarvoEnv_ptr env = TarvoEnv_create();
  Stream_init(env);
  Logger_init(env);
  init_string(env);
  Opt_Pkg_init(env);
  Error_init(env);
  node_pkg_init(env);
  set_pkg_init(env);
  WordNumber_init(env);
  WffPkg_init(env);
  SymbTablePkg_init(env);
  Dd_init(env);
  auto* nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  auto* st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  SymbLayer_ptr model = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_BOTTOM);
  const int widths[] = {4, 8, 12, 16, 24, 32};
  // All twelve variables (x4, y4, x8, y8 up to x32, y32) go into the layer before either encoding
  // commits it.
  for (int w : widths) {
    for (const char* v : {"x", "y"}) {
      std::string name = std::string(v) + std::to_string(w);
      SymbLayer_declare_state_var(model, SymbTable_get_symbol_from_str(st, name.c_str()),
                                  SymbType_create(env, SYMB_TYPE_UNSIGNED_WORD,
                                                  NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(w), nullptr)));
    }
  }
  BoolEnc_ptr benc = BoolEnc_create(st);
  BaseEnc_commit_layer(BASE_ENC(benc), "model");
  auto* vh = (VarsHandler_ptr)TarvoEnv_get_value(env, ENV_DD_VARS_HANDLER);
  auto* dd = (DDMgr_ptr)TarvoEnv_get_value(env, ENV_DD_MGR);
  // The BDD encoding is created from the boolean one, so that one has to exist first and is
  // destroyed after it at the end.
  BddEnc_ptr enc = BddEnc_create(st, benc, vh, nullptr);
  BaseEnc_commit_layer(BASE_ENC(enc), "model");
  struct Op { int type; const char* name; int max_add_width; };
  // max_add_width limits the ADD engine alone. Plus and less run at all six widths, times at 4, 8
  // and 12, divide at 4 and 8: 17 "add" rows beside 24 "bexpr" rows.
  const Op ops[] = {{PLUS, "plus", 32}, {LT, "less", 32}, {TIMES, "times", 12}, {DIVIDE, "divide", 8}};
  printf("width,operation,engine,seconds,size\n");
  for (int w : widths) {
    node_ptr x = SymbTable_get_symbol_from_str(st, ("x" + std::to_string(w)).c_str());
    node_ptr y = SymbTable_get_symbol_from_str(st, ("y" + std::to_string(w)).c_str());
    for (const Op& op : ops) {
      node_ptr e = NodeMgr_find_node(nodes, op.type, x, y);
      if (w <= op.max_add_width) {
        auto t0 = Clock::now();
        AddArray_ptr a = BddEnc_expr_to_addarray(enc, e, nullptr);
        const double secs = since(t0);
        printf("%d,%s,add,%.4f,%d\n", w, op.name, secs, AddArray_get_add_size(a, dd));
        AddArray_destroy(dd, a);
      }
      auto t0 = Clock::now();
      node_ptr b = Compile_detexpr2bexpr(enc, e);
      const double secs = since(t0);
      // A fresh set for each row makes the size cover the whole expression, even where it shares
      // nodes with an earlier row.
      std::unordered_set<node_ptr> seen;
      printf("%d,%s,bexpr,%.4f,%zu\n", w, op.name, secs, dag_size(b, &seen));
      fflush(stdout);
    }
  }
  BddEnc_destroy(enc);
  BoolEnc_destroy(benc);
  Dd_quit(env);
  return 0;
}
