// Separation of PSL properties by suffix-formula variables (see
// sugarNormalize.h).
#include "kavri/core/sugar/sugarNormalize.h"

#include <cstdio>
#include <unordered_map>

#include "kavri/core/sugar/sugarMemo.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/parser/psl/pslConv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {

const char* const MEMO = "replace_var_normalize_memoizing_hash";
unsigned pn_counter = 0;

bool is_sere_op(PslNode_ptr e)
{
  const int op = e != nullptr ? psl_node_get_op(e) : 0;
  return op >= PSL_SEREBRACKETS && op <= PSL_SEREREPEATED;
}

struct Normalizer {
  TarvoEnv_ptr env;
  NodeMgr_ptr nodes;
  NormalizedPsl_ptr rec;
  std::unordered_map<node_ptr, node_ptr> suffix_vars, consequence_vars;

  PslNode_ptr mk(int op, PslNode_ptr l = nullptr, PslNode_ptr r = nullptr) { return psl_new_node(nodes, (PslOp)op, l, r); }
  node_ptr core(int op, node_ptr l, node_ptr r = nullptr) { return NodeMgr_find_node(nodes, op, l, r); }
  node_ptr to_core(PslNode_ptr f) { return PslNode_pslltl2ltl(env, f, CONV_PSL_TO_CORE); }
  node_ptr memo_var(node_ptr key)
  {
    node_ptr v = (node_ptr)sugar_memoized(env, key, MEMO);
    if (v == nullptr) {
      v = PslNormalize_fmcad_make_new_variable(env);
      sugar_memoize(env, key, v, MEMO);
    }
    return v;
  }

  // Whether e holds a suffix formula outside its SEREs.
  static bool has_suffix(PslNode_ptr e)
  {
    if (e == nullptr || psl_node_is_leaf(e) || psl_node_is_id(e) || is_sere_op(e)) return false;
    if (psl_node_is_suffix_expression(e)) return true;
    return has_suffix(psl_node_get_left(e)) || has_suffix(psl_node_get_right(e));
  }

  // The property with every suffix formula replaced by its variable, still
  // in PSL; converted to core LTL as a whole, so that weak and counted
  // operators keep their meaning. A variable V only implies its suffix
  // formula, so it may stand for it only where the formula occurs
  // positively: under a negation (the right operand of the before family,
  // the left of an implication, the operand of never or of a negation) the
  // suffix formula s is replaced by !W, with W the variable of its dual (the
  // other suffix operator over the negated consequence), which implies !s.
  PslNode_ptr run(PslNode_ptr q, bool negative = false)
  {
    if (q == nullptr || psl_node_is_leaf(q) || psl_node_is_id(q)) return q;
    if (is_sere_op(q)) return psl_node_make_true(nodes);
    const int op = psl_node_get_op(q);
    if (op == PSL_SUFFIX_OVERLAP && is_sere_op(psl_node_suffix_expression_get_consequence(q)))
      q = mk(PSL_SUFFIX_OVERLAP, mk(COLON, psl_node_suffix_expression_get_premise(q),
                                    exists(psl_node_suffix_expression_get_consequence(q))), mk(NOT));
    if ((op == PSL_SUFFIX_OVERLAP || op == PSL_SUFFIX_DIAMOND) && negative) {
      PslNode_ptr c = psl_node_suffix_expression_get_consequence(q);
      if (is_sere_op(c)) c = exists(c);
      PslNode_ptr dual = mk(op == PSL_SUFFIX_OVERLAP ? PSL_SUFFIX_DIAMOND : PSL_SUFFIX_OVERLAP,
                            mk(COLON, psl_node_suffix_expression_get_premise(q), mk(NOT, c)), mk(NOT));
      return mk(NOT, run(dual));
    }
    if (op == PSL_SUFFIX_OVERLAP || op == PSL_SUFFIX_DIAMOND) {
      auto known = suffix_vars.find(q);
      if (known != suffix_vars.end()) return known->second;
      node_ptr a = to_core(run(psl_node_suffix_expression_get_consequence(q)));
      node_ptr h;
      if (psl_node_get_op(a) == TRUEEXP || (psl_node_get_op(a) == NOT && psl_node_get_op(psl_node_get_left(a)) == FALSEEXP)) {
        h = psl_node_make_true(nodes);
      } else if (auto it = consequence_vars.find(a); it != consequence_vars.end()) {
        h = it->second;
      } else {
        h = memo_var(a);
        normalized_psl_add_ltls(rec, core(OP_GLOBAL, core(IMPLIES, h, a)));
        normalized_psl_add_new_symbol(rec, h);
        consequence_vars[a] = h;
      }
      node_ptr v = memo_var(q);
      normalized_psl_add_new_symbol(rec, v);
      PslNode_ptr vp = PslNode_convert_id(env, v, CONV_PSL_TO_PSL);
      suffix_vars[q] = vp;
      PslNode_ptr hp = psl_node_get_op(h) == TRUEEXP ? h : PslNode_convert_id(env, h, CONV_PSL_TO_PSL);
      normalized_psl_add_psl(rec, mk(PSL_ALWAYS, mk(IMPLIES, vp, mk(op, mk(COLON, psl_node_suffix_expression_get_premise(q), hp), mk(NOT)))));
      return vp;
    }
    // Both sides of an equivalence are read in both polarities: written as
    // two implications, each suffix formula in them has one.
    if (op == IFF && (has_suffix(psl_node_get_left(q)) || has_suffix(psl_node_get_right(q)))) {
      PslNode_ptr l = psl_node_get_left(q), r = psl_node_get_right(q);
      return run(mk(AND, mk(IMPLIES, l, r), mk(IMPLIES, r, l)), negative);
    }
    const bool flip_left = op == NOT || op == IMPLIES || op == PSL_NEVER;
    const bool flip_right = op >= PSL_BEFORE_STRONG && op <= PSL_BEFORE_INCL;
    // The right operand first: its suffix formulas take the lower numbers.
    PslNode_ptr r = run(psl_node_get_right(q), negative != flip_right);
    PslNode_ptr l = run(psl_node_get_left(q), negative != flip_left);
    // Release has no PSL form of its own: the dual of strong until.
    if (op == RELEASES) return mk(NOT, mk(PSL_UNTIL_STRONG, mk(NOT, l), mk(NOT, r)));
    return mk(op, l, r);
  }
  // Some match of the SERE c exists: c <>-> TRUE, strong.
  PslNode_ptr exists(PslNode_ptr c)
  {
    return mk(PSL_SUFFIX_DIAMOND, mk(COLON, c, psl_node_make_true(nodes)), mk(NOT));
  }
};

}  // namespace

NormalizedPsl_ptr normalized_psl_create()
{
  auto* r = new NormalizedPsl();
  r->ltls = lsCreate();
  r->psl = lsCreate();
  r->new_symbols = lsCreate();
  return r;
}
void normalized_psl_destroy(NormalizedPsl_ptr self)
{
  if (self == nullptr) return;
  lsDestroy(self->ltls, nullptr);
  lsDestroy(self->psl, nullptr);
  lsDestroy(self->new_symbols, nullptr);
  delete self;
}
void normalized_psl_set_ltl(NormalizedPsl_ptr self, node_ptr ltl) { self->ltl = ltl; }
node_ptr normalized_psl_get_ltl(NormalizedPsl_ptr self) { return self == nullptr ? nullptr : self->ltl; }
void normalized_psl_set_ltls(NormalizedPsl_ptr self, lsList l) { self->ltls = l; }
lsList normalized_psl_get_ltls(NormalizedPsl_ptr self) { return self == nullptr ? nullptr : self->ltls; }
void normalized_psl_add_ltls(NormalizedPsl_ptr self, node_ptr f) { lsNewEnd(self->ltls, (lsGeneric)f, nullptr); }
void normalized_psl_set_psl(NormalizedPsl_ptr self, lsList l) { self->psl = l; }
lsList normalized_psl_get_psl(NormalizedPsl_ptr self) { return self == nullptr ? nullptr : self->psl; }
void normalized_psl_add_psl(NormalizedPsl_ptr self, PslNode_ptr f) { lsNewEnd(self->psl, (lsGeneric)f, nullptr); }
void normalized_psl_set_new_symbols(NormalizedPsl_ptr self, lsList l) { self->new_symbols = l; }
lsList normalized_psl_get_new_symbols(NormalizedPsl_ptr self) { return self == nullptr ? nullptr : self->new_symbols; }
void normalized_psl_add_new_symbol(NormalizedPsl_ptr self, node_ptr v)
{
  lsNewEnd(self->new_symbols, (lsGeneric)v, nullptr);
}

bool psl_node_is_suffix_expression(PslNode_ptr e)
{
  const int op = e != nullptr ? psl_node_get_op(e) : 0;
  return op == PSL_SUFFIX_OVERLAP || op == PSL_SUFFIX_DIAMOND || op == PSL_SUFFIX_NONOVERLAP;
}
PslNode_ptr psl_node_suffix_expression_get_premise(PslNode_ptr e) { return psl_node_get_left(psl_node_get_left(e)); }
PslNode_ptr psl_node_suffix_expression_get_consequence(PslNode_ptr e)
{
  return psl_node_get_right(psl_node_get_left(e));
}

node_ptr PslNormalize_fmcad_make_new_variable(TarvoEnv_ptr env)
{
  char name[100];
  snprintf(name, sizeof name, "_PN_%u", pn_counter++);
  return sym_intern(env, name);
}

NormalizedPsl_ptr PslNormalize_fmcad(TarvoEnv_ptr env, PslNode_ptr property)
{
  if (property == nullptr) return nullptr;
  NormalizedPsl_ptr rec = normalized_psl_create();
  Normalizer n{env, (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR), rec, {}, {}};
  rec->ltl = n.to_core(n.run(property));
  return rec;
}

node_ptr psl_conv_new_node(NodeMgr_ptr nodes, int direction, int op, node_ptr left, node_ptr right)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(nodes));
  if (direction == CONV_PSL_TO_CORE) return NodeMgr_find_node(nodes, psl_conv_op(env, direction, op), left, right);
  if (direction == CONV_PSL_TO_PSL) return psl_new_node(nodes, (PslOp)psl_conv_op(env, direction, op), left, right);
  fprintf(StreamMgr_get_error_stream((StreamMgr_ptr)TarvoEnv_get_value(env, ENV_STREAM_MANAGER)),
          "psl_conv_new_node: undefined type %d\n", direction);
  UTILS_UNREACHABLE();
}

void PslNode_print(FILE* f, MasterPrinter_ptr printer, PslNode_ptr e) { print_node(printer, f, e); }
