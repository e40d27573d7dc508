// Negation normal form of PSL properties (see sugarNNF.h).
#include "kavri/core/sugar/sugarNNF.h"

#include "kavri/core/sugar/sugarSere.h"
#include "tarvo/core/parser/psl/pslNode.h"
#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/parser/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"

namespace {

struct Nnf {
  NodeMgr_ptr nodes;

  PslNode_ptr mk(int op, PslNode_ptr l, PslNode_ptr r = nullptr) { return psl_new_node(nodes, (PslOp)op, l, r); }
  PslNode_ptr neg(PslNode_ptr x) { return mk(NOT, x); }
  PslNode_ptr strong() { return mk(NOT, nullptr); }
  // Holds when some match of the SERE c exists. A suffix operator looks
  // at non-empty matches only, so a SERE that matches the empty word holds
  // outright.
  PslNode_ptr exists(PslNode_ptr c)
  {
    if (nullable(c)) return psl_node_make_true(nodes);
    return mk(PSL_SUFFIX_DIAMOND, mk(COLON, c, psl_node_make_true(nodes)), strong());
  }
  static bool is_sere(PslNode_ptr e)
  {
    const int op = e != nullptr ? psl_node_get_op(e) : 0;
    return op >= PSL_SEREBRACKETS && op <= PSL_SEREREPEATED;
  }
  static bool nullable(PslNode_ptr e) { return is_sere(e) && psl_sere_contain_empty(e); }
  PslNode_ptr consequence(PslNode_ptr c) { return is_sere(c) ? exists(c) : c; }

  [[noreturn]] void unsupported(int op)
  {
    TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(nodes));
    StreamMgr_print_error(StreamMgr_of(env), "PslNNF: operator type not supported \"%d\"\n", op);
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }

  PslNode_ptr run(PslNode_ptr q)
  {
    if (q == nullptr || psl_node_is_leaf(q) || psl_node_is_id(q)) return q;
    const int op = psl_node_get_op(q);
    PslNode_ptr l = psl_node_get_left(q), r = psl_node_get_right(q);
    if (op != NOT) {
      switch (op) {
        case PSL_NEVER: return mk(PSL_ALWAYS, run(neg(l)));
        case PSL_ALWAYS: case PSL_EVENTUALLY_STRONG: case OP_GLOBAL: case OP_FUTURE:
          if (is_sere(l)) return mk(op, exists(l), r);
          return mk(op, run(l), run(r));
        case PSL_SUFFIX_OVERLAP: case PSL_SUFFIX_DIAMOND: {
          PslNode_ptr p = psl_node_get_left(l), c = psl_node_get_right(l);
          PslNode_ptr c2 = is_sere(c) ? exists(run(c)) : run(c);
          return mk(op, mk(COLON, p, c2), strong());
        }
        case IMPLIES: return mk(OR, run(neg(l)), run(r));
        case IFF: return mk(AND, run(mk(OR, neg(l), r)), run(mk(OR, l, neg(r))));
        default: return mk(op, run(l), run(r));
      }
    }
    // A negation; an operand-less one is a strength marker.
    PslNode_ptr x = l;
    if (x == nullptr) return q;
    const int xop = psl_node_get_op(x);
    PslNode_ptr y = psl_node_get_left(x), z = psl_node_get_right(x);
    switch (xop) {
      case ATOM: case ARRAY: case TRUEEXP: case FALSEEXP: return q;
      case NOT: return run(y);
      case IMPLIES: return mk(AND, run(y), run(neg(z)));
      case IFF: return mk(OR, run(mk(AND, y, neg(z))), run(mk(AND, neg(y), z)));
      case OR: return mk(AND, run(neg(y)), run(neg(z)));
      case AND: return mk(OR, run(neg(y)), run(neg(z)));
      case UNTIL: case PSL_UNTIL_STRONG: return mk(RELEASES, run(neg(y)), run(neg(z)));
      case RELEASES: return mk(PSL_UNTIL_STRONG, run(neg(y)), run(neg(z)));
      // y holds until z, or forever: it fails when z stays false until y
      // does (the dual of release does not fit weak until).
      case PSL_W: case PSL_UNTIL: return mk(PSL_UNTIL_STRONG, run(neg(z)), run(mk(AND, neg(y), neg(z))));
      // The inclusive untils are the plain ones with y AND z as the goal.
      case PSL_UNTIL_STRONG_INCL: return mk(RELEASES, run(neg(y)), run(mk(OR, neg(y), neg(z))));
      case PSL_UNTIL_INCL: return mk(PSL_UNTIL_STRONG, run(mk(OR, neg(y), neg(z))), run(neg(y)));
      // The count of a next operator stays: only its operand is negated.
      case OP_NEXT: case PSL_NEXT_STRONG: case PSL_NEXT: case PSL_X_STRONG: case PSL_X:
        return mk(xop, run(neg(y)), z);
      case OP_GLOBAL: case PSL_ALWAYS: return mk(PSL_EVENTUALLY_STRONG, run(neg(y)));
      case OP_FUTURE: case PSL_EVENTUALLY_STRONG: return mk(PSL_ALWAYS, run(neg(y)));
      case PSL_NEVER: return run(mk(PSL_EVENTUALLY_STRONG, y));
      case EQUAL: case NOTEQUAL: case DOT: case BIT: return q;
      case PSL_SUFFIX_OVERLAP: {
        PslNode_ptr p = psl_node_get_left(y), c = psl_node_get_right(y);
        return mk(PSL_SUFFIX_DIAMOND, mk(COLON, p, run(neg(consequence(c)))), strong());
      }
      case PSL_SUFFIX_DIAMOND: {
        PslNode_ptr p = psl_node_get_left(y), c = psl_node_get_right(y);
        return mk(PSL_SUFFIX_OVERLAP, mk(COLON, p, run(neg(consequence(c)))), strong());
      }
      default:
        // Any other propositional expression (a comparison, a set
        // membership) is a leaf: its negation stays as it is.
        if (PslNode_is_propositional(x)) return q;
        if (is_sere(x)) {
          if (nullable(x)) return psl_node_make_false(nodes);
          return mk(PSL_SUFFIX_OVERLAP, mk(COLON, x, psl_node_make_false(nodes)), strong());
        }
        unsupported(xop);
    }
  }
};

}  // namespace

PslNode_ptr PslNNF(NodeMgr_ptr nodes, PslNode_ptr formula)
{
  Nnf n{nodes};
  return n.run(formula);
}
