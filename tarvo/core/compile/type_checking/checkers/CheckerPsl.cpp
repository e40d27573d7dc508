// Typing of PSL operators and replicated properties.
#include "tarvo/core/compile/type_checking/checkers/CheckerPsl.h"
#include "tarvo/core/compile/type_checking/checkers/checkersInt.h"

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/compile/type_checking/TypeChecker_private.h"
#include "tarvo/core/node/psl/pslNode.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Operator names used in the messages.
const char* psl_operator_name(int op)
{
  // Gives the text of an operator for the messages, or null when it has none. PSL_SEREREPEATED is
  // one of those without a name: its message prints the repetition operator stored in the node
  // instead.
  switch (op) {
    case AND: return "&";
    case OR: return "|";
    case PSL_SERECONCAT: return ";";
    case PSL_SEREFUSION: return ":";
    case PSL_REPLPROP: return "forall";
    case PSL_INF: return "inf";
    case PSL_SUFFIX_OVERLAP: return "|->";
    case PSL_SUFFIX_NONOVERLAP: return "|=>";
    case PSL_ALWAYS: return "always";
    case PSL_NEVER: return "never";
    case PSL_EVENTUALLY_STRONG: return "eventually!";
    case PSL_WITHIN_STRONG: return "within!";
    case PSL_WITHIN: return "within";
    case PSL_WITHIN_STRONG_INCL: return "within!_";
    case PSL_WITHIN_INCL: return "within_";
    case PSL_WHILENOT_STRONG: return "whilenot!";
    case PSL_WHILENOT: return "whilenot";
    case PSL_WHILENOT_STRONG_INCL: return "whilenot!_";
    case PSL_WHILENOT_INCL: return "whilenot_";
    case PSL_NEXT_EVENT_A_STRONG: return "next_event_a!";
    case PSL_NEXT_EVENT_A: return "next_event_a";
    case PSL_NEXT_EVENT_E_STRONG: return "next_event_e!";
    case PSL_NEXT_EVENT_E: return "next_event_e";
    case PSL_NEXT_EVENT_STRONG: return "next_event!";
    case PSL_NEXT_EVENT: return "next_event";
    case PSL_NEXT_A_STRONG: return "next_a!";
    case PSL_NEXT_E_STRONG: return "next_e!";
    case PSL_NEXT_A: return "next_a";
    case PSL_NEXT_E: return "next_e";
    case PSL_NEXT_STRONG: return "next!";
    case PSL_NEXT: return "next";
    case PSL_BEFORE_STRONG: return "before!";
    case PSL_BEFORE: return "before";
    case PSL_BEFORE_STRONG_INCL: return "before!_";
    case PSL_BEFORE_INCL: return "before_";
    case PSL_UNTIL_STRONG: return "until!";
    case PSL_UNTIL: return "until";
    case PSL_UNTIL_STRONG_INCL: return "until!_";
    case PSL_UNTIL_INCL: return "until_";
    case PSL_ABORT: return "abort";
    case PSL_X_STRONG: return "X!";
    case PSL_X: return "X";
    case PSL_W: return "W";
    case PSL_2PIPE: return "||";
    case PSL_2AMPERSAND: return "&&";
    case PSL_OR: return "or";
    case PSL_CARET: return "^";
    // The four repetition names open a bracket that they do not close. The sere repeated case of
    // describe_operands adds the closing " ]" after the type of the count.
    case PSL_STAR: return "[*";
    case PSL_STAREQ: return "[=";
    case PSL_STARMINUSGT: return "[->";
    case PSL_PLUS: return "[+";
    case PSL_TILDE: return "~";
    case PSL_EQEQ: return "==";
    case PSL_ITE: return "ITE";
    case PSL_SELECT: return "select";
    default: return nullptr;
  }
}

void print_operator(FILE* out, int op)
{
  const char* name = psl_operator_name(op);
  // The null test has to precede fputs, which needs a valid string.
  if (name == nullptr) {
    fprintf(stdout, "\n%d\n", op);
    UTILS_UNREACHABLE();
  }
  fputs(name, out);
}

bool is_extended_next(int op)
{
  // Relies on the numbering of the symbols: everything from PSL_NEXT_EVENT_A_STRONG to PSL_NEXT
  // must belong to the next family. A symbol of another kind placed in between would be typed as a
  // next operator by apply and described as one in the messages. The two X forms lie outside the
  // interval and are tested on their own.
  return (op >= PSL_NEXT_EVENT_A_STRONG && op <= PSL_NEXT) || op == PSL_X_STRONG || op == PSL_X;
}

// The two operands of the binary operators (premise and consequence for
// the suffix implications).
void binary_operands(node_ptr e, node_ptr* left, node_ptr* right)
{
  // Suffix implications have accessors of their own, while the remaining binary operators use left
  // and right. Hiding the difference here lets apply type both groups with one rule.
  const int op = psl_node_get_op(e);
  if (op == PSL_SUFFIX_OVERLAP || op == PSL_SUFFIX_NONOVERLAP) {
    *left = psl_node_suffix_implication_get_premise(e);
    *right = psl_node_suffix_implication_get_consequence(e);
  } else {
    *left = psl_node_get_left(e);
    *right = psl_node_get_right(e);
  }
}

typedef CheckerRule Rule;

// A null type is not an error. This lets extended_next pass on the missing type of an absent count
// or condition without a test of its own.
bool is_error(SymbType_ptr t) { return t != nullptr && SymbType_is_error(t); }

// The value of a numeric count, through constant evaluation; false when
// it is not a constant.
bool count_value(const Rule& r, node_ptr count, long long* value)
{
  if (count == nullptr) return false;
  // The boolean constants are not NUMBER nodes, so they are turned into 1 and 0 before the numeric
  // evaluation, whose result must be a NUMBER.
  if (node_get_type(count) == TRUEEXP || node_get_type(count) == FALSEEXP) {
    *value = node_get_type(count) == TRUEEXP ? 1 : 0;
    return true;
  }
  // The count is evaluated in the context of the property, so a name that stands for a constant
  // there is accepted. A null result or any node other than NUMBER means that it has no constant
  // value, and *value is then left unset.
  node_ptr n = CompileFlatten_resolve_number(r.tc->owner_table, count, r.context);
  if (n == nullptr || node_get_type(n) != NUMBER) return false;
  *value = node_get_int(n);
  return true;
}

// The count (a range for the _a/_e forms, a number otherwise) of an
// extended next operator.
bool count_ok(const Rule& r, int op, node_ptr count, SymbType_ptr count_type)
{
  // An operator written without a count has nothing to check. The return also protects the code
  // below, since count_type is null in this case.
  if (count == nullptr) return true;
  switch (op) {
    case PSL_NEXT_EVENT_A_STRONG: case PSL_NEXT_EVENT_A: case PSL_NEXT_EVENT_E_STRONG: case PSL_NEXT_EVENT_E:
    case PSL_NEXT_A_STRONG: case PSL_NEXT_E_STRONG: case PSL_NEXT_A: case PSL_NEXT_E: {
      // apply gives every PSL_RANGE node the integer set type, so this tag test turns away a plain
      // number where a range is needed before the range accessors are used on it.
      if (SymbType_get_tag(count_type) != SYMB_TYPE_SET_INT) return false;
      node_ptr low = psl_node_range_get_low(count), high = psl_node_range_get_high(count);
      // An open upper end is refused, and both ends must be literal numbers. Unlike the single
      // count in the default branch, they are not evaluated as constants.
      if (low == nullptr || high == nullptr || psl_node_is_infinite(high)) return false;
      if (!psl_node_is_number(low) || !psl_node_is_number(high)) return false;
      // Depends on the symbol order: the next_event_a and next_event_e forms are numbered below
      // PSL_NEXT_A_STRONG and start at 1, the next_a and next_e forms start at 0. So 0..3 is valid
      // for next_a but not for next_event_a, and 3..2 is refused for both because the high end is
      // below the low one.
      const int min_low = op >= PSL_NEXT_A_STRONG ? 0 : 1;
      const int l = psl_node_number_get_value(low), h = psl_node_number_get_value(high);
      return l >= min_low && h >= l;
    }
    default: {
      // Boolean counts are let through because count_value reads TRUE as 1 and FALSE as 0.
      const bool numeric = SymbType_is_integer(count_type) || SymbType_is_pure_int_enum(count_type) ||
                           SymbType_is_boolean(count_type);
      long long value = 0;
      if (!numeric || !count_value(r, count, &value)) return false;
      // The next_event forms need at least 1, whereas the other forms that reach this branch, X
      // and X! among them, also accept 0. A count of 0 is therefore valid for next and a violation
      // for next_event.
      const bool positive = op == PSL_NEXT_EVENT_STRONG || op == PSL_NEXT_EVENT;
      return positive ? value > 0 : value >= 0;
    }
  }
}

SymbType_ptr extended_next(const Rule& r, int op)
{
  node_ptr f = psl_node_extended_next_get_expr(r.expr);
  node_ptr count = psl_node_extended_next_get_when(r.expr);
  node_ptr cond = psl_node_extended_next_get_condition(r.expr);
  // All three operands are typed before any result is examined, so a fault in one does not keep
  // the others from being checked.
  SymbType_ptr tf = r.type(f);
  SymbType_ptr tcount = count != nullptr ? r.type(count) : nullptr;
  SymbType_ptr tcond = cond != nullptr ? r.type(cond) : nullptr;
  // An operand that is already an error makes the whole expression an error without a further
  // violation, so one cause is not reported again at each enclosing operator.
  if (is_error(tf) || is_error(tcount) || is_error(tcond)) return r.error();
  if (SymbType_is_boolean(tf) && (tcond == nullptr || SymbType_is_boolean(tcond)) && count_ok(r, op, count, tcount)) {
    return r.boolean();
  }
  // A count with a valid type but a bad value ends here as well, and is reported like a type
  // mismatch. The second argument is the type the expression gets when the violation is tolerated.
  return r.violation(Rule::bc(tf, tcount, tcond), r.boolean());
}

// Removes a temporary layer of the symbol table, also when an error
// unwinds through the typing of a replicated property.
struct TemporaryLayer {
  SymbTable_ptr table;
  SymbLayer_ptr layer;
  TemporaryLayer(SymbTable_ptr t) : table(t), layer(SymbTable_create_layer(t, nullptr, SYMB_LAYER_POS_DEFAULT)) {}
  ~TemporaryLayer() { SymbTable_remove_layer(table, layer); }
  // A copy would remove the same layer a second time in its destructor, so copying is ruled out.
  TemporaryLayer(const TemporaryLayer&) = delete;
  TemporaryLayer& operator=(const TemporaryLayer&) = delete;
};

// forall id in S : p. The property is typed once per value, with id a
// define of that value; memoising is off after the first value, since the
// same subexpressions change meaning.
SymbType_ptr replicated(const Rule& r)
{
  node_ptr repl = psl_node_repl_prop_get_replicator(r.expr);
  node_ptr prop = psl_node_repl_prop_get_property(r.expr);
  node_ptr id = psl_node_get_replicator_id(repl);
  SymbTable_ptr table = r.tc->owner_table;
  // The define has to be declared under the name that id resolves to in this context. The plain id
  // is used when resolution yields no name.
  node_ptr name = ResolveSymbol_get_resolved_name(SymbTable_resolve_symbol(table, id, r.context));
  if (name == nullptr) name = id;

  NodeMgr_ptr nodes = r.tc->nodes;
  // Owns the list of values and frees it on every way out, including the early returns and an
  // error that unwinds. It is declared outside the loop, so it outlives each temporary layer whose
  // define takes its body from the list.
  struct Values {
    NodeMgr_ptr nodes;
    node_ptr list;
    ~Values() { free_list(nodes, list); }
  } values{nodes, psl_node_get_replicator_normalized_value_set(r.env, repl)};
  // The values of a boolean replicator are not enumerated by the user, so the check of the
  // enumeration is skipped for them.
  if (!psl_node_is_boolean_type(psl_node_get_replicator_value_set(repl)) &&
      !type_checker_check_enum_values(r.tc, values.list, id)) {
    return r.error();
  }

  // With an empty value set the loop does not run: the result is boolean, the property is never
  // typed and memoising is left alone.
  SymbType_ptr result = r.boolean();
  bool first = true;
  for (node_ptr v = values.list; v != nullptr; v = cdr(v)) {
    {
      // The inner block ends the layer's life before the next value is handled, so each value gets
      // a fresh layer in which the name can be declared again.
      TemporaryLayer temp(table);
      if (!SymbLayer_can_declare_define(temp.layer, name)) {
        checker_base_manage_violation(r.self, TC_VIOLATION_AMBIGUOUS_IDENTIFIER, id);
        result = r.error();
      } else {
        // The define must exist before the property is typed, since the uses of id inside it are
        // looked up in the symbol table.
        SymbLayer_declare_define(temp.layer, name, r.context, car(v));
        SymbType_ptr t = r.type(prop);
        if (is_error(t)) {
          // A property that is not boolean makes the result an error only if the violation is
          // treated as one. When it is tolerated, the result stays boolean and the next value is
          // tried. The violation is raised on the key, which carries the context.
          result = t;
        } else if (!SymbType_is_boolean(t) && checker_base_manage_violation(r.self, Rule::bc(t), r.key)) {
          result = r.error();
        }
      }
    }
    // For the values 1, 2 and 3, the property is typed with memoising on for 1 and off for 2 and
    // 3, and the line after the loop turns it on again. The switch comes before the error return,
    // so it also takes place when the first value fails.
    if (first) {
      first = false;
      type_checker_enable_memoizing(r.tc, false);
    }
    if (is_error(result)) return result;  // memoising stays off until the next top-level check
  }
  // Memoising was turned off only if at least one value was handled, which is what a cleared first
  // tells.
  if (!first) type_checker_enable_memoizing(r.tc, true);
  return result;
}

// Then and else of an ITE, or the element types of a case, joined as the
// core case rule does.
SymbType_ptr ite(const Rule& r)
{
  node_ptr cond = psl_node_get_ite_cond(r.expr);
  SymbType_ptr tc = r.type(cond);
  SymbType_ptr tt = r.type(psl_node_get_ite_then(r.expr));
  SymbType_ptr te = r.type(psl_node_get_ite_else(r.expr));
  if (is_error(tc) || is_error(tt) || is_error(te)) return r.error();
  // A tolerated condition does not end the rule; the branches are still joined below.
  if (!SymbType_is_boolean(tc) && checker_base_manage_violation(r.self, Rule::bc(tc), r.expr)) return r.error();
  // When only one branch has a set type, the other is lifted to its set form so that the two can
  // be compared. With a plain integer in then and an integer set in else, v becomes the set form
  // of integer and w stays as it is. The null test below covers a type for which no set form is
  // returned.
  SymbType_ptr v = SymbType_is_set(te) ? SymbType_make_set_type(tt) : tt;
  SymbType_ptr w = SymbType_is_set(tt) ? SymbType_make_set_type(te) : te;
  SymbType_ptr common = v != nullptr && w != nullptr ? SymbType_get_minimal_common(v, w) : nullptr;
  if (common != nullptr) return common;
  // When no common type exists but the violation is tolerated, the expression takes the type of
  // the then branch.
  return r.violation(Rule::bc(tt, te), tt, r.expr);
}

SymbType_ptr select(const Rule& r)
{
  SymbType_ptr w = r.type(psl_node_get_left(r.expr));
  if (is_error(w)) return w;
  // The right operand is a pair with the high bound in car and the low bound in cdr. The bounds
  // are resolved to constants in the context rather than typed.
  node_ptr bounds = psl_node_get_right(r.expr);
  node_ptr hi = CompileFlatten_resolve_number(r.tc->owner_table, car(bounds), r.context);
  node_ptr lo = CompileFlatten_resolve_number(r.tc->owner_table, cdr(bounds), r.context);
  if (hi == nullptr || lo == nullptr || node_get_type(hi) != NUMBER || node_get_type(lo) != NUMBER) {
    return r.violation(TC_VIOLATION_EXPECTED_CONSTANT, nullptr);
  }
  // Must come before the width is read, which only a word type has.
  if (!SymbType_is_word(w)) return r.violation(TC_VIOLATION_TYPE_MANDATORY, nullptr);
  const int h = node_get_int(hi), l = node_get_int(lo);
  // Bits are counted from 0, so the highest valid index is the width minus one. For a word of
  // width 8, 7 down to 0 is accepted, 8 down to 0 fails on the width, and a high bound of 2 with a
  // low bound of 5 fails on the order.
  if (l < 0 || h < l || h >= SymbType_get_word_width(w)) return r.violation(TC_VIOLATION_OUT_OF_WORD_WIDTH, nullptr);
  // Both bounds are included, so 5 down to 2 gives 4 bits and equal bounds give a word of width 1.
  // The result is unsigned even when the operand is a signed word.
  return SymbTablePkg_unsigned_word_type(r.env, h - l + 1);
}

SymbType_ptr apply(const Rule& r)
{
  node_ptr e = r.expr;
  // Each case types its operands, hands an operand error on without a new violation, and raises a
  // violation only for operands that are well typed in themselves but do not fit the operator.
  const int op = psl_node_get_op(e);
  switch (op) {
    case PSL_SEREBRACKETS: case PSL_SERECOMPOUND: {
      SymbType_ptr t = r.type(psl_node_get_left(e));
      // Grouping adds nothing to the type: the operand's own type is passed on, and it is also
      // what a tolerated violation returns.
      if (is_error(t) || SymbType_is_boolean(t)) return t;
      return r.violation(Rule::bc(t), t);
    }
    case PSL_SERECONCAT: case PSL_SEREFUSION: case PSL_SUFFIX_OVERLAP: case PSL_SUFFIX_NONOVERLAP:
    case PSL_WHILENOT_STRONG: case PSL_WHILENOT: case PSL_WHILENOT_STRONG_INCL: case PSL_WHILENOT_INCL:
    case PSL_BEFORE_STRONG: case PSL_BEFORE: case PSL_BEFORE_STRONG_INCL: case PSL_BEFORE_INCL:
    case PSL_UNTIL_STRONG: case PSL_UNTIL: case PSL_UNTIL_STRONG_INCL: case PSL_UNTIL_INCL: case PSL_ABORT: case PSL_W:
    case PSL_2PIPE: case PSL_2AMPERSAND: case PSL_OR: case PSL_CARET: case PSL_TILDE: case PSL_EQEQ: {
      node_ptr left, right;
      binary_operands(e, &left, &right);
      SymbType_ptr a = r.type(left), b = r.type(right);
      if (is_error(a) || is_error(b)) return r.error();
      if (SymbType_is_boolean(a) && SymbType_is_boolean(b)) return r.boolean();
      return r.violation(Rule::bc(a, b), r.boolean());
    }
    case PSL_ALWAYS: case PSL_NEVER: case PSL_EVENTUALLY_STRONG: {
      SymbType_ptr a = r.type(psl_node_get_left(e));
      if (is_error(a)) return a;
      if (SymbType_is_boolean(a)) return r.boolean();
      return r.violation(Rule::bc(a), r.boolean());
    }
    case PSL_WITHIN_STRONG: case PSL_WITHIN: case PSL_WITHIN_STRONG_INCL: case PSL_WITHIN_INCL: {
      // The left child is itself a node that holds the first two operands; the third is the right
      // child.
      node_ptr pair = psl_node_get_left(e);
      SymbType_ptr a = r.type(psl_node_get_left(pair));
      SymbType_ptr b = r.type(psl_node_get_right(pair));
      SymbType_ptr c = r.type(psl_node_get_right(e));
      if (is_error(a) || is_error(b) || is_error(c)) return r.error();
      if (SymbType_is_boolean(a) && SymbType_is_boolean(b) && SymbType_is_boolean(c)) return r.boolean();
      return r.violation(Rule::bc(a, b, c), r.boolean());
    }
    case PSL_SEREREPEATED: {
      node_ptr count = psl_node_sere_repeated_get_count(e);
      if (count != nullptr) {
        SymbType_ptr t = r.type(count);
        if (is_error(t)) return t;
        // Type pointers are compared here, so a count passes only with the shared boolean or
        // integer type object itself.
        if (t != r.boolean() && t != SymbTablePkg_integer_type(r.env)) {
          return r.violation(TC_VIOLATION_TYPE_MANDATORY, nullptr);
        }
      }
      node_ptr sere = psl_node_sere_repeated_get_expr(e);
      // Only an error in the repeated expression matters at this point. The expression may also be
      // absent, when the repetition stands alone, and the result is boolean either way.
      if (sere != nullptr && is_error(r.type(sere))) return r.error();
      return r.boolean();
    }
    case PSL_CONCATENATION: {
      node_ptr right = psl_node_get_right(e);
      if (right != nullptr) {
        SymbType_ptr t = r.type(right);
        if (is_error(t)) return t;
        // A warning on the operand goes on to the elements.
        if (!SymbType_is_boolean(t) && is_error(r.violation(Rule::bc(t), r.boolean()))) return r.error();
      }
      // The left side is a list and its elements are typed in order; the first one that is an
      // error or not boolean decides the result.
      for (node_ptr l = psl_node_get_left(e); l != nullptr; l = psl_node_cons_get_next(l)) {
        SymbType_ptr t = r.type(psl_node_cons_get_element(l));
        if (is_error(t)) return t;
        if (!SymbType_is_boolean(t)) return r.violation(Rule::bc(t), r.boolean());
      }
      return r.boolean();
    }
    // The bounds are not looked at here. count_ok recognises a range by this set type and then
    // checks the bounds itself.
    case PSL_INF: case PSL_RANGE:
      return SymbTablePkg_integer_set_type(r.env);
    case PSL_REPLPROP:
      return replicated(r);
    case PSL_ITE:
      return ite(r);
    case PSL_SELECT:
      return select(r);
    default:
      // The next family is recognised by a range test instead of case labels, so it is tried last,
      // before the operator is declared unsupported.
      if (is_extended_next(op)) return extended_next(r, op);
      ErrorMgr_internal_error(ErrorMgr_of(r.env), "checker_psl_check_expr: not supported type");
  }
}

// Operand description of kinds 3, 4 and 5.
void describe_operands(const CheckerMessage& p, node_ptr e)
{
  const int op = psl_node_get_op(e);
  auto name = [&]() { print_operator(p.out, op); };
  // "operand types of \"op\" : " and the operand types.
  auto of_operator = [&](std::initializer_list<node_ptr> operands) {
    p.text("operand types of \"");
    name();
    p.text("\" : ");
    p.types(operands);
    p.text("\n");
  };
  // The left type, the operator name and the right type.
  auto infix = [&](const char* head, node_ptr left, node_ptr right) {
    p.text(head);
    p.type(left);
    p.text(" ");
    name();
    p.text(" ");
    p.type(right);
    p.text("\n");
  };
  switch (op) {
    case PSL_SEREBRACKETS: case PSL_SERECOMPOUND:
      p.text("sere type of {");
      p.node(psl_node_get_left(e));
      p.text("} : ");
      p.type(psl_node_get_left(e));
      p.text("\n");
      return;
    case PSL_SERECONCAT:
      return infix("operand types of sere concatenation: ", psl_node_get_left(e), psl_node_get_right(e));
    case PSL_SEREFUSION:
      return infix("operand types of sere fusion: ", psl_node_get_left(e), psl_node_get_right(e));
    case PSL_SUFFIX_OVERLAP: case PSL_SUFFIX_NONOVERLAP:
      return infix("operand types of suffix implication: ", psl_node_suffix_implication_get_premise(e),
                   psl_node_suffix_implication_get_consequence(e));
    case PSL_SEREREPEATED: {
      p.text("operand types of sere repeated: ");
      node_ptr sere = psl_node_sere_repeated_get_expr(e);
      node_ptr count = psl_node_sere_repeated_get_count(e);
      if (sere != nullptr) p.type(sere);
      // The operator comes from the repetition stored in the node, because the op of e is
      // PSL_SEREREPEATED, which has no name in the table. A boolean repeated with a [* count of
      // integer type prints "boolean[* integer ]" if the types print under those names.
      print_operator(p.out, psl_node_sere_repeated_get_op(e));
      p.text(" ");
      if (count != nullptr) p.type(count);
      p.text(" ]\n");
      return;
    }
    case PSL_REPLPROP:
      p.text("operand type of ");
      name();
      p.text(" property: ");
      // Only the type of the property is printed; the replicator and its values are not part of
      // the message.
      p.type(psl_node_repl_prop_get_property(e));
      p.text("\n");
      return;
    case PSL_ALWAYS: case PSL_NEVER: case PSL_EVENTUALLY_STRONG:
      return of_operator({psl_node_get_left(e)});
    case PSL_WITHIN_STRONG: case PSL_WITHIN: case PSL_WITHIN_STRONG_INCL: case PSL_WITHIN_INCL:
      p.text("operand types of \"");
      name();
      p.text("\" : (");
      p.type(psl_node_get_left(psl_node_get_left(e)));
      p.text(", ");
      p.type(psl_node_get_right(psl_node_get_left(e)));
      p.text(") ");
      p.type(psl_node_get_right(e));
      p.text("\n");
      return;
    case PSL_WHILENOT_STRONG: case PSL_WHILENOT: case PSL_WHILENOT_STRONG_INCL: case PSL_WHILENOT_INCL:
    case PSL_BEFORE_STRONG: case PSL_BEFORE: case PSL_BEFORE_STRONG_INCL: case PSL_BEFORE_INCL:
    case PSL_UNTIL_STRONG: case PSL_UNTIL: case PSL_UNTIL_STRONG_INCL: case PSL_UNTIL_INCL: case PSL_ABORT: case PSL_W:
    case PSL_2PIPE: case PSL_2AMPERSAND: case PSL_OR: case PSL_CARET: case PSL_TILDE: case PSL_EQEQ:
      return of_operator({psl_node_get_left(e), psl_node_get_right(e)});
    case PSL_ITE:
      p.text("operand types of \"");
      name();
      p.text("\" : ");
      p.type(psl_node_get_ite_cond(e));
      p.text(" ? ");
      p.type(psl_node_get_ite_then(e));
      p.text(" : ");
      p.type(psl_node_get_ite_else(e));
      p.text("\n");
      return;
    case PSL_SELECT:
      // A word bit selection over a non-word operand is a user's error, not
      // an internal one: its operand types are described like any other.
      return of_operator({psl_node_get_left(e), car(psl_node_get_right(e)), cdr(psl_node_get_right(e))});
    default:
      if (!is_extended_next(op)) UTILS_UNREACHABLE();
      p.text("operand types of \"");
      name();
      p.text("\" : ");
      // The condition and the count are optional and are printed only when present, in the order
      // condition, count, expression. With neither, only the type of the expression follows the
      // operator name.
      if (node_ptr cond = psl_node_extended_next_get_condition(e)) {
        p.text(" (");
        p.type(cond);
        p.text(")");
      }
      if (node_ptr count = psl_node_extended_next_get_when(e)) {
        p.text(" [");
        p.type(count);
        p.text("]");
      }
      p.text(" (");
      p.type(psl_node_extended_next_get_expr(e));
      p.text(")\n");
      return;
  }
}

}  // namespace

SymbType_ptr checker_psl_check_expr(CheckerBase_ptr self, node_ptr expr, node_ptr context)
{
  TypeChecker_ptr tc = checker_base_get_type_checker(self);
  // The type is remembered under the expression alone at top level, and otherwise under a node
  // that joins the expression with its main context. The same expression can thus have different
  // types in two contexts without one overwriting the other.
  node_ptr key = context == nullptr
                     ? expr
                     : PslNode_new_context(tc->nodes, psl_node_context_to_main_context(tc->nodes, context), expr);
  SymbType_ptr hit = tc_lookup_expr_type(tc, key);
  if (hit != nullptr) return hit;
  const Rule r{self, tc, EnvObject_get_environment(ENV_OBJECT(self)), expr, context, key};
  // The result is recorded whatever it is, an error type included. The rule keeps both expr and
  // key: operands are read from the first, while the second serves for recording.
  return tc_set_expression_type(tc, key, apply(r));
}

bool checker_psl_viol_handler(CheckerBase_ptr self, TypeViolationKind kind, node_ptr expr)
{
  // Violations can be raised on the key, which wraps the expression in its context. The call gets
  // the address of expr so that it can replace it, and describe_operands must see the node left
  // there afterwards.
  const CheckerMessage p = checker_message(self, &expr);
  TypeChecker_ptr tc = p.tc;
  auto about = [&](const char* before, const char* after) { return p.error_about(expr, before, after); };
  switch (kind) {
    case TC_VIOLATION_AMBIGUOUS_IDENTIFIER:
      return about("identifier '", "' is ambiguous\n");
    case TC_VIOLATION_EXPECTED_CONSTANT:
      return about("Expected constant expression in '", "'\n");
    case TC_VIOLATION_OUT_OF_WORD_WIDTH:
      // Only the word bit selection raises it.
      type_checker_print_error_message(tc, expr, true);
      p.text("out of Word's width index or first index smaller than the second one ('select' operator)\n");
      return true;
    case TC_VIOLATION_TYPE_MANDATORY:
    case TC_VIOLATION_TYPE_BACK_COMP:
    case TC_VIOLATION_TYPE_WARNING: {
      bool is_error = false;
      // False means that no operand description is to follow. Otherwise is_error holds the
      // verdict, which is returned once the description has completed the message.
      if (!checker_start_operand_message(tc, kind, expr, &is_error)) return false;
      describe_operands(p, expr);
      return is_error;
    }
    default:
      UTILS_UNREACHABLE();
  }
}

void checker_psl_init(CheckerPsl_ptr self, TarvoEnv_ptr env, const char* name, int low, size_t num)
{
  // The base initialisation runs first, so the two functions set afterwards are the ones that stay
  // in place for this checker.
  checker_base_init(CHECKER_BASE(self), env, name, low, num);
  self->check_expr = checker_psl_check_expr;
  self->viol_handler = checker_psl_viol_handler;
}

void checker_psl_deinit(CheckerPsl_ptr self) { checker_base_deinit(CHECKER_BASE(self)); }

CheckerPsl_ptr CheckerPsl_create(TarvoEnv_ptr env)
{
  CheckerPsl_ptr self = ALLOC(CheckerPsl_TAG, 1);
  // The memory from ALLOC has no constructor run on it, so this call has to fill it before the
  // checker is used. The node types covered start at PSL_SYMBOL_FIRST, and their number is the
  // distance to PSL_SYMBOL_LAST.
  checker_psl_init(self, env, "PSL Type Checker", PSL_SYMBOL_FIRST, PSL_SYMBOL_LAST - PSL_SYMBOL_FIRST);
  return self;
}
