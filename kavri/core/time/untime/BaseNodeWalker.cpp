// The iterative walk: an explicit stack of (node, children code, state)
// where the state says which child was pushed last (0 none, 1 left, 2 right).
#include "kavri/core/time/untime/BaseNodeWalker.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Walks an expression tree depth first, calling visit with phase 0 before a node's children and
// with phase 1 after them. The init function installs the default children-code rule and leaves
// visit null, so a callback must be stored before a walk from a non-null root. The walk asks for a
// node's children code when it pushes the node and reads the children themselves later, as their
// turn comes. Destruction runs through finalize, which deinitializes the walker before freeing it.
void base_node_walker_finalize(Object_ptr object, void*)
{
  base_node_walker_deinit((BaseNodeWalker_ptr)object);
  MMfree(object);
}

}  // namespace

void base_node_walker_init(BaseNodeWalker_ptr self, TarvoEnv_ptr env, const char* name)
{
  // The range is a first type and a count: 100 + 175 - 1 = 274 is the last type.
  node_walker_init(NODE_WALKER(self), env, name, 100, 175, false);
  // Set after node_walker_init so that the base initializer cannot overwrite it.
  self->finalize = base_node_walker_finalize;
  self->get_children_code = [](BaseNodeWalker_ptr, node_ptr n) { return base_node_walker_get_children_code(n); };
  self->visit = nullptr;
}

void base_node_walker_deinit(BaseNodeWalker_ptr self) { node_walker_deinit(NODE_WALKER(self)); }

BaseNodeWalker_ptr BaseNodeWalker_create(TarvoEnv_ptr env, const char* name)
{
  auto self = ALLOC(BaseNodeWalker_TAG, 1);
  base_node_walker_init(self, env, name);
  return self;
}

void BaseNodeWalker_destroy(BaseNodeWalker_ptr self) { Object_destroy(OBJECT(self), nullptr); }

namespace {

// -1 for a node type without a rule.
int children_code_or_unknown(node_ptr n)
{
  if (n == nullptr) return 0;
  switch (node_get_type(n)) {
    case PLUS_INFINITY: case FAILURE: case CLOCK: case ARRAY: case TWODOTS: case FALSEEXP: case TRUEEXP:
    case SELF: case ATOM: case NUMBER: case DOT: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD:
    case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case BIT_SELECTION: case UWCONST: case SWCONST:
    case COUNT: case ITYPE: case TIME: case PI_CONST:
      return 0;
    case TRANS: case INIT: case INVAR: case PRED: case PREDS_LIST: case MIRROR: case EBU: case ABU: case NOT:
    case EX: case AX: case EF: case AF: case EG: case AG: case BOUNDED_SINCE: case BOUNDED_UNTIL: case EBF:
    case EBG: case ABF: case ABG: case OP_NEXT: case OP_GLOBAL: case OP_FUTURE: case OP_PREC: case OP_NOTPRECNOT:
    case OP_HISTORICAL: case OP_ONCE: case UMINUS: case NEXT: case CAST_BOOL: case CAST_WORD1: case CAST_SIGNED:
    case CAST_UNSIGNED: case WSIZEOF: case CAST_TOINT: case FLOOR: case TYPEOF: case TIME_UNTIL: case TIME_SINCE:
    case OP_TIMED_NEXT: case OP_TIMED_PREC: case SIN_FUN: case COS_FUN: case TAN_FUN: case LN_FUN: case EXP_FUN:
    case ASIN_FUN: case ACOS_FUN: case ATAN_FUN: case SQRT_FUN:
      return 1;
    case PSYNTH_PROB: case KLTL_PROB: case DEFINE_PROPERTY: case EU: case AU: case EQDEF: case CASE: case COLON:
    case IFTHENELSE: case IMPLIES: case IFF: case OR: case XOR: case XNOR: case AND: case SINCE: case UNTIL:
    case EQUAL: case NOTEQUAL: case LT: case GT: case LE: case GE: case UNION: case SETIN: case MOD: case PLUS:
    case MINUS: case TIMES: case DIVIDE: case LSHIFT: case RSHIFT: case LROTATE: case RROTATE: case CONCATENATION:
    case EXTEND: case WAREAD: case WAWRITE: case WRESIZE: case NFUNCTION: case CONST_ARRAY:
    case CAST_TO_UNSIGNED_WORD: case AT_NEXT: case AT_LAST: case POW_FUN:
      return 3;
    // A null tail is left out: the list (a b) gives 3 for its first cell and 1 for its last, so
    // its end is not visited as a null node.
    case CONS: return cdr(n) != nullptr ? 3 : 1;
    case CONTEXT: return car(n) != nullptr ? 3 : 2;
    default:
      return -1;
  }
}

}  // namespace

int base_node_walker_get_children_code(node_ptr n)
{
  const int code = children_code_or_unknown(n);
  if (code < 0) {
    printf("unhandled node type: %d", node_get_type(n));
    // Flushed now because buffered text could be lost if the next call ends the process
    // abnormally.
    fflush(stdout);
    UTILS_UNREACHABLE();
  }
  return code;
}

int base_node_walker_known_children_code(node_ptr n) { return children_code_or_unknown(n); }

// For PLUS over the numbers a and b, visit gets PLUS 0, a 0, a 1, b 0, b 1, PLUS 1. A null child
// covered by the code is visited too, so visit must accept null. Visited nodes are not remembered:
// a shared subtree is walked once for each path to it.
void BaseNodeWalker_walk(BaseNodeWalker_ptr self, node_ptr root)
{
  if (root == nullptr) return;
  struct Entry {
    node_ptr node;
    int code;
    int state;  // -1 not visited yet, else the child pushed last
  };
  std::vector<Entry> stack;
  // The code is computed before the pre-visit, so under the default rule an unhandled type fails
  // even where visit would have skipped the node.
  stack.push_back({root, self->get_children_code(self, root), -1});
  while (!stack.empty()) {
    Entry& top = stack.back();
    if (top.state == -1) {
      const int r = self->visit(self, top.node, 0);
      if (r == 2) return;
      if (r == 1) {
        stack.pop_back();
        continue;
      }
      if (top.code == 0) {
        node_ptr n = top.node;
        stack.pop_back();
        if (self->visit(self, n, 1) == 2) return;
        continue;
      }
      if (top.code & 1) {
        // State and child are settled before push_back, which may reallocate the stack and leave
        // top dangling.
        top.state = 1;
        node_ptr child = car(top.node);
        stack.push_back({child, self->get_children_code(self, child), -1});
      } else {
        top.state = 2;
        node_ptr child = cdr(top.node);
        stack.push_back({child, self->get_children_code(self, child), -1});
      }
      continue;
    }
    // Back from the left child: code 3 goes on to the right one, while code 1 falls through to the
    // post-visit.
    if (top.state == 1 && (top.code & 2)) {
      top.state = 2;
      node_ptr child = cdr(top.node);
      stack.push_back({child, self->get_children_code(self, child), -1});
      continue;
    }
    node_ptr n = top.node;
    stack.pop_back();
    if (self->visit(self, n, 1) == 2) return;
  }
}
