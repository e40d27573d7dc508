// PSL printer: one text form per PSL code. Children are printed through the
// master with the priority this printer was called with; the first failed
// write ends the node with 0.
#include "tarvo/core/node/printers/PrinterPsl.h"

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/psl/pslNode.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Turns one PSL node into text by picking a form from its operator code. printer_psl_print_node
// first asks infix_word for a plain two-operand operator, and otherwise runs a switch whose cases
// know where each kind keeps its parts, since some operands sit in a pair one level down. Pieces
// are chained with &&, so they are written strictly from left to right and nothing follows a
// failed write. Codes with no form end in internal_error, which does not return. An object needs
// printer_psl_init before it can print.
[[noreturn]] void internal_error(PrinterBase_ptr self, const char* text)
{
  ErrorMgr_internal_error(ErrorMgr_of(EnvObject_get_environment(ENV_OBJECT(self))), "%s", text);
}

// Word of the infix PSL operators printed as "(a word b)"; NULL otherwise.
const char* infix_word(int op)
{
  switch (op) {
    case PSL_BEFORE_STRONG: return "before!";
    case PSL_BEFORE: return "before";
    case PSL_BEFORE_STRONG_INCL: return "before!_";
    case PSL_BEFORE_INCL: return "before_";
    case PSL_UNTIL_STRONG: return "until!";
    case PSL_UNTIL: return "until";
    case PSL_UNTIL_STRONG_INCL: return "until!_";
    case PSL_UNTIL_INCL: return "until_";
    case PSL_ABORT: return "abort";
    case PSL_W: return "W";
    case PSL_2PIPE: return "||";
    case PSL_2AMPERSAND: return "&&";
    case PSL_OR: return "or";
    case PSL_CARET: return "^";
    case PSL_TILDE: return "~";
    case PSL_EQEQ: return "==";
    // NULL tells the caller that the operator is not of this shape and has to be looked up in its
    // own switch.
    default: return nullptr;
  }
}

}  // namespace

PrinterPsl_ptr PrinterPsl_create(TarvoEnv_ptr env, const char* name)
{
  PrinterPsl_ptr self = ALLOC(PrinterPsl_TAG, 1);
  // The last argument is the distance between the two symbol marks, a count and not the last code.
  printer_psl_init(self, env, name, PSL_SYMBOL_FIRST, PSL_SYMBOL_LAST - PSL_SYMBOL_FIRST);
  return self;
}

void printer_psl_init(PrinterPsl_ptr self, TarvoEnv_ptr env, const char* name, int low, size_t num)
{
  // The two core printers pass true here and begin by testing for a null node; this one passes
  // false and has no such test of its own.
  printer_base_init(PRINTER_BASE(self), env, name, low, num, false);
  // Set after the base init, so that nothing the base stores in this field can replace it.
  self->print_node = printer_psl_print_node;
}

void printer_psl_deinit(PrinterPsl_ptr self) { printer_base_deinit(PRINTER_BASE(self)); }

int printer_psl_print_node(PrinterBase_ptr self, node_ptr node, int priority)
{
  auto S = [self](const char* text) { return printer_base_print_string(self, text); };
  auto P = [self, priority](node_ptr n) { return printer_base_throw_print_node(self, n, priority); };

  PslNode_ptr n = PslNode_convert_from_node_ptr(node);
  const int op = psl_node_get_op(n);
  // L and R are only the raw operands. In several kinds one of them is a pair node that is taken
  // apart here and not printed itself.
  PslNode_ptr L = psl_node_get_left(n);
  PslNode_ptr R = psl_node_get_right(n);

  // The parentheses are written whatever the priority, so p until q gives "(p until q)" in any
  // context.
  if (const char* word = infix_word(op)) {
    return S("(") && P(L) && S(" ") && S(word) && S(" ") && P(R) && S(")");
  }

  switch (op) {
    case PSL_SEREBRACKETS:
      // A child that is itself a SERE is printed as it stands, so that the braces are not doubled;
      // a plain expression a becomes "{a}".
      if (psl_node_is_sere(L)) return P(L);
      return S("{") && P(L) && S("}");
    case PSL_SERECONCAT:
      return S("{") && P(L) && S("; ") && P(R) && S("}");
    case PSL_SEREFUSION:
      return S("{") && P(L) && S(" : ") && P(R) && S("}");
    // L is an operator node whose code only selects the separator, and its two children are the
    // operands. L is not sent through P, because AND and OR would then print in the core form with
    // parentheses.
    case PSL_SERECOMPOUND: {
      const char* sep = nullptr;
      switch (psl_node_get_op(L)) {
        case AND: sep = " & "; break;
        case OR: sep = " | "; break;
        case PSL_2AMPERSAND: sep = " && "; break;
        // internal_error does not return, so sep is set whenever the line below the switch is
        // reached.
        default: internal_error(self, "printer_psl_print_node: Unsupported sere compound operator");
      }
      return S("{") && P(psl_node_get_left(L)) && S(sep) && P(psl_node_get_right(L)) && S("}");
    }
    // L carries the kind of repetition and, as its left child, the repeated expression; R is the
    // count. Both may be null: a with STAR and count 3 gives "{a[*3]}", and STAR with neither
    // gives "{[*]}".
    case PSL_SEREREPEATED: {
      const char* kind = nullptr;
      switch (psl_node_get_op(L)) {
        case PSL_STAR: kind = "*"; break;
        case PSL_STAREQ: kind = "="; break;
        case PSL_STARMINUSGT: kind = "->"; break;
        case PSL_PLUS: kind = "+"; break;
        default: internal_error(self, "printer_psl_print_node: Unsupported sere repeated operator");
      }
      PslNode_ptr repeated = psl_node_get_left(L);
      return S("{") && (repeated == nullptr || P(repeated)) && S("[") && S(kind) &&
             (R == nullptr || P(R)) && S("]}");
    }
    case PSL_CONCATENATION:
      return S("{") && P(L) && S("}");
    case PSL_REPLPROP:
      return S("( ") && P(L) && S(" : ") && P(R) && S(" )");
    case PSL_INF:
      return S("inf");
    case PSL_FORALL:
    case PSL_FORANY: {
      PslNode_ptr range = psl_node_get_replicator_range(n);
      PslNode_ptr set = psl_node_get_replicator_value_set(n);
      if (!(S(op == PSL_FORALL ? "forall " : "forany ") && P(psl_node_get_replicator_id(n)))) return 0;
      // The range is optional. With a PSL_RANGE of 0 and 3 the text so far is "forall i [0:3]".
      if (range != nullptr && !(S(" [") && P(range) && S("]"))) return 0;
      if (!S(" in ")) return 0;
      // A boolean type is printed bare after "in"; other value sets are listed between braces.
      if (psl_node_is_boolean_type(set)) return P(set);
      return S("{") && P(set) && S("}");
    }
    case PSL_SUFFIX_OVERLAP:
    case PSL_SUFFIX_DIAMOND:
    case PSL_SUFFIX_NONOVERLAP: {
      const char* arrow = op == PSL_SUFFIX_OVERLAP ? " |-> " : op == PSL_SUFFIX_DIAMOND ? " <>-> " : " |=> ";
      // L is the pair of left and right side. R is only a flag: when it is not null a "!" is added
      // before the closing parenthesis, and R itself is not printed.
      return S("(") && P(psl_node_get_left(L)) && S(arrow) && P(psl_node_get_right(L)) &&
             (R == nullptr || S("!")) && S(")");
    }
    case PSL_ALWAYS:
    case PSL_NEVER:
    case PSL_EVENTUALLY_STRONG: {
      const char* word = op == PSL_ALWAYS ? "always " : op == PSL_NEVER ? "never " : "eventually! ";
      if (!S(word)) return 0;
      // A SERE goes without the parentheses that other operands get here.
      if (psl_node_is_sere(L)) return P(L);
      return S("(") && P(L) && S(")");
    }
    case PSL_WITHIN_STRONG:
    case PSL_WITHIN:
    case PSL_WITHIN_STRONG_INCL:
    case PSL_WITHIN_INCL: {
      // The table is indexed by distance from the first code, so the four codes must be
      // consecutive and in this order: PSL_WITHIN_STRONG_INCL has to be 2 above PSL_WITHIN_STRONG.
      // The word tables below rely on the same rule.
      static const char* const words[] = {"within!", "within", "within!_", "within_"};
      return S(words[op - PSL_WITHIN_STRONG]) && S(" (") && P(psl_node_get_left(L)) && S(", ") &&
             P(psl_node_get_right(L)) && S(") ") && P(R);
    }
    case PSL_WHILENOT_STRONG:
    case PSL_WHILENOT:
    case PSL_WHILENOT_STRONG_INCL:
    case PSL_WHILENOT_INCL: {
      static const char* const words[] = {"whilenot!", "whilenot", "whilenot!_", "whilenot_"};
      return S(words[op - PSL_WHILENOT_STRONG]) && S(" (") && P(L) && S(") ") && P(R);
    }
    case PSL_NEXT_EVENT_A_STRONG:
    case PSL_NEXT_EVENT_A:
    case PSL_NEXT_EVENT_E_STRONG:
    case PSL_NEXT_EVENT_E: {
      static const char* const words[] = {"next_event_a!", "next_event_a", "next_event_e!",
                                          "next_event_e"};
      // R is a pair with the range on the left and the event on the right, but the event is
      // written first: "next_event_a! (b) [1:3] (p)", where p is L.
      return S(words[op - PSL_NEXT_EVENT_A_STRONG]) && S(" (") && P(psl_node_get_right(R)) &&
             S(")") && S(" [") && P(psl_node_get_left(R)) && S("]") && S(" (") && P(L) && S(")");
    }
    case PSL_NEXT_EVENT_STRONG:
    case PSL_NEXT_EVENT: {
      PslNode_ptr count = psl_node_get_left(R);
      return S(op == PSL_NEXT_EVENT_STRONG ? "next_event!" : "next_event") && S(" (") &&
             P(psl_node_get_right(R)) && S(")") &&
             (count == nullptr || (S(" [") && P(count) && S("]"))) && S(" (") && P(L) && S(")");
    }
    case PSL_NEXT_A_STRONG:
    case PSL_NEXT_E_STRONG:
    case PSL_NEXT_A:
    case PSL_NEXT_E:
    case PSL_NEXT_STRONG:
    case PSL_NEXT: {
      // The order differs from the tables above: both strong forms come before the weak ones. It
      // has to follow the numbering of the codes, as the case labels do.
      static const char* const words[] = {"next_a!", "next_e!", "next_a", "next_e", "next!", "next"};
      // An operator without a bound may have no R at all or an R with an empty left side, so both
      // are tested before the bound is read.
      const bool bounded = R != nullptr && psl_node_get_left(R) != nullptr;
      return S(words[op - PSL_NEXT_A_STRONG]) &&
             (!bounded || (S(" [") && P(psl_node_get_left(R)) && S("]"))) && S(" (") && P(L) &&
             S(")");
    }
    case PSL_X_STRONG:
    case PSL_X:
      return S(op == PSL_X_STRONG ? "X!" : "X") &&
             (R == nullptr || (S(" [") && P(psl_node_get_left(R)) && S("] "))) && S("(") && P(L) &&
             S(")");
    case PSL_RANGE:
      // No brackets are written here; the parent that holds the range adds them.
      return P(L) && S(":") && P(R);
    case PSL_ITE:
      return P(psl_node_get_ite_cond(n)) && S(" ? ") && P(psl_node_get_ite_then(n)) && S(" : ") &&
             P(psl_node_get_ite_else(n));
    case PSL_SELECT:
      // The second and third arguments come from the pair in R.
      return S("select(") && P(L) && S(", ") && P(psl_node_get_left(R)) && S(", ") &&
             P(psl_node_get_right(R)) && S(")");
    default:
      // The repetition kinds are printed by their PSL_SEREREPEATED parent only.
      internal_error(self, "printer_psl_print_node: not supported type");
  }
}
