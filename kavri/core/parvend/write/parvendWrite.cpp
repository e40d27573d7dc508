// The model writer in the solver's line format. Every written expression is
// first normalised by the predicate normaliser and booleanised (predicates
// over finite domains only become formulas over the encoding bits), so the
// printer meets the operators of the table below and stops on any other.
#include "kavri/core/parvend/write/parvendWrite.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/enc/bool/compileBEval.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/pne/pne.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// Writes a flat model as VAR, DEFINE and FORMULA lines, with the formulas repeated for successive
// time steps. Parvend_write_model_flat opens the stream and a scratch layer;
// Parvend_write_hierarchy then sorts the layers' symbols into lists and runs through the steps.
// Expressions pass through normalise_booleanise or its BDD twin, then either through formulas,
// which splits conjunctions, or straight to Printer. A step of zero or more gives names such as
// x__AT2, and the PARVEND_UNTIMED values give untimed names. The scratch layer is handed down to
// the booleanising, so it must exist until the writing is over.
const char* const kScratchLayer = "________PARVEND_______LAYER_____";

MasterPrinter_ptr wff_printer(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
TarvoEnv_ptr env_of_st(SymbTable_ptr st) { return EnvObject_get_environment(ENV_OBJECT(st)); }

std::string printed(TarvoEnv_ptr env, node_ptr n)
{
  // The string from sprint_node is ours to free. A null result becomes an empty string, so callers
  // need no test.
  char* s = sprint_node(wff_printer(env), n);
  std::string r = s != nullptr ? s : "";
  free(s);
  return r;
}

// Tells whether a name can stand without quotes: a.b_1 passes, x[0] does not because of its
// brackets.
bool plain(const std::string& n)
{
  for (char c : n) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_')) return false;
  }
  return true;
}

// The step an ATTIME at time t stands for, seen from step `step`.
int attime_step(TarvoEnv_ptr env, int t, int step, const char* what)
{
  // At step 3, ATTIME 3 is accepted and ATTIME 2 stops with the error. Under PARVEND_UNTIMED_NEXT
  // the target moves one on, so ATTIME 2 gives 3. The `what` argument just chooses the message.
  const int target = step == PARVEND_UNTIMED_NEXT ? t + 1 : t;
  if (step >= 0 && step != target) {
    const bool printing = std::string(what) == "print";
    ErrorMgr_internal_error(ErrorMgr_of(env), "%s",
                            printing ? "Nested ATTIME node, or an attempt to print timed expression to a different time value"
                                     : "Nested ATTIME node, or an attempt to instantiate timed expression to a different time value");
  }
  return target;
}

// Holds borrowed pointers and no position of its own, so one can be made for a single expression.
// The type checker is here because the operator written for an equality depends on the operand
// types.
struct Printer {
  FILE* out;
  TypeChecker_ptr tc;
  TarvoEnv_ptr env;
  SymbTable_ptr st;

  bool is_bool(node_ptr n)
  {
    SymbType_ptr t = TypeChecker_get_expression_type(tc, n, nullptr);
    return t != nullptr && SymbType_is_boolean(t);
  }
  bool is_word1(node_ptr n)
  {
    SymbType_ptr t = TypeChecker_get_expression_type(tc, n, nullptr);
    return t != nullptr && SymbType_is_word(t) && SymbType_get_word_width(t) == 1;
  }
  void text(const char* s) { fputs(s, out); }
  // PLUS over a and b at step 2 gives (a__AT2 + b__AT2); both operands are printed at the step of
  // the operator.
  void bin(node_ptr n, int step, const char* open, const char* mid, const char* close)
  {
    text(open);
    print(car(n), step);
    text(mid);
    print(cdr(n), step);
    text(close);
  }

  // The step travels down as an argument: NEXT, SMALLINIT and ATTIME change it for their operand,
  // and the variable names at the leaves show it.
  void print(node_ptr n, int step)
  {
    if (n == nullptr) {
      text(" Nil ");
      return;
    }
    const int t = node_get_type(n);
    switch (t) {
      case ATOM: case DOT: case ARRAY: case BIT: {
        // A constant has the same value at every step, so it is written without a step suffix.
        if (SymbTable_is_symbol_constant(st, n)) {
          text(printed(env, n).c_str());
          return;
        }
        char* name = get_var_name_at_time(env, n, step);
        text(name);
        free(name);
        return;
      }
      case NUMBER: case NUMBER_UNSIGNED_WORD: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP:
        text(printed(env, n).c_str());
        return;
      case NUMBER_SIGNED_WORD: ErrorMgr_internal_error(ErrorMgr_of(env), "Signed words are not supported by parvend\n");
      case TRUEEXP: text("TRUE"); return;
      case FALSEEXP: text("FALSE"); return;
      // NEXT of x at step 2 becomes x__AT3. The untimed case uses the same addition, which relies
      // on PARVEND_UNTIMED_NEXT being PARVEND_UNTIMED_CURRENT plus one.
      case NEXT: print(car(n), step + 1); return;
      case SMALLINIT: print(car(n), 0); return;
      case ATTIME: print(car(n), attime_step(env, node_get_int(cdr(n)), step, "print")); return;
      case NOT: text("!("); print(car(n), step); text(")"); return;
      case AND: bin(n, step, "(", " & ", ")"); return;
      case OR: bin(n, step, "(", " | ", ")"); return;
      case IMPLIES: bin(n, step, "(", " implies ", ")"); return;
      case IFF: bin(n, step, "(", " iff ", ")"); return;
      case XOR: bin(n, step, "(", " xor ", ")"); return;
      case XNOR: bin(n, step, "(", " xnor ", ")"); return;
      // The operand types choose the operator. For a one-bit word w and a boolean b the result is
      // (bool(w) <-> b), or (bool(w) xor b) for NOTEQUAL; with the sides swapped it is (b <->
      // bool(w)). Two booleans take the operator without a cast. Other pairs, two one-bit words
      // among them, take the last branch, such as (w = v).
      case EQUAL: case EQDEF: case NOTEQUAL: {
        const bool eq = t != NOTEQUAL;
        const char* op = eq ? " <-> " : " xor ";
        const bool lw = is_word1(car(n)), lb = is_bool(car(n)), rw = is_word1(cdr(n)), rb = is_bool(cdr(n));
        // The temporary strings live until the end of the full expression, so the c_str() pointers
        // stay valid throughout bin.
        if (lw && rb) bin(n, step, "(bool(", (std::string(")") + op).c_str(), ")");
        else if (lb && rw) bin(n, step, "(", (std::string(op) + "bool(").c_str(), "))");
        else if (lb && rb) bin(n, step, "(", op, ")");
        else bin(n, step, "(", eq ? " = " : " != ", ")");
        return;
      }
      case LT: bin(n, step, "", " < ", ""); return;
      case GT: bin(n, step, "", " > ", ""); return;
      case LE: bin(n, step, "", " <= ", ""); return;
      case GE: bin(n, step, "", " >= ", ""); return;
      case PLUS: bin(n, step, "(", " + ", ")"); return;
      case MINUS: bin(n, step, "(", " - ", ")"); return;
      case TIMES: bin(n, step, "", " * ", ""); return;
      case UMINUS: text("( -"); print(car(n), step); text(")"); return;
      case LSHIFT: bin(n, step, "(", " << ", ")"); return;
      case RSHIFT: bin(n, step, "(", " >> ", ")"); return;
      case CONCATENATION: bin(n, step, "(", " :: ", ")"); return;
      // The two bounds are a pair in cdr, printed by hand because the COLON case would put a comma
      // between them: w with bounds 7 and 0 at step 2 gives w__AT2[7:0].
      case BIT_SELECTION:
        print(car(n), step);
        text("[");
        print(car(cdr(n)), step);
        text(":");
        print(cdr(cdr(n)), step);
        text("]");
        return;
      // The casts are spelled out with one-bit word literals: (w = 0b1_1) to boolean, ite(b,
      // 0b1_1, 0b1_0) back to a word.
      case CAST_BOOL: text("("); print(car(n), step); text(" = 0b1_1)"); return;
      case CAST_WORD1: text("ite("); print(car(n), step); text(", 0b1_1, 0b1_0)"); return;
      case CASE: case IFTHENELSE: {
        node_ptr rest = cdr(n);
        // The branch before FAILURE is written as a bare value, without its condition: branches
        // c1:a and c2:b followed by FAILURE give ite(c1, a, b).
        if (rest != nullptr && node_get_type(rest) == FAILURE) {
          print(cdr(car(n)), step);
          return;
        }
        text("\nite(");
        print(car(car(n)), step);
        text(", ");
        print(cdr(car(n)), step);
        text(", ");
        print(rest, step);
        text(")");
        return;
      }
      case COLON: bin(n, step, "", ", ", ""); return;
      case FAILURE: text("_SOME_DEFAULT_VALUE_"); return;
      case SETIN: case UNION: return;
      case MOD: case DIVIDE:
        printf("DIVIDE AND MOD NOT ALLOWED");
        UTILS_UNREACHABLE();
      case FLOOR:
        printf("FLOOR NOT ALLOWED");
        UTILS_UNREACHABLE();
      // The marker goes into the output and the node itself to the error stream, so an output that
      // breaks off shows the node type that ended it.
      default: {
        fprintf(out, "\n\n ********* No Match \n");
        fprintf(out, "********** Descriptor: %d \n", t);
        StreamMgr_nprint_error(StreamMgr_of(env), wff_printer(env), "%N", n);
        ErrorMgr_internal_error(ErrorMgr_of(env), "Unknown symbol");
      }
    }
  }
};

void write_type(FILE* out, TarvoEnv_ptr env, SymbType_ptr t) { SymbType_print(t, wff_printer(env), out); }

void declare_one(FILE* out, TarvoEnv_ptr env, SymbTable_ptr st, BoolEnc_ptr benc, node_ptr var, int step, bool header);

void declare_group(FILE* out, TarvoEnv_ptr env, SymbTable_ptr st, BoolEnc_ptr benc, NodeList_ptr vars, int step)
{
  // Bits pass through here as well, so a variable declared by its bits gets a further step line in
  // front of them.
  fprintf(out, "# VARs at step %d\n", step);
  NODE_LIST_FOREACH(vars, it) declare_one(out, env, st, benc, (node_ptr)NodeList_get_elem_at(vars, it), step, false);
}

// Booleans, integers, reals, continuous and unsigned words directly; other
// finite types by the bits of their encoding.
void declare_one(FILE* out, TarvoEnv_ptr env, SymbTable_ptr st, BoolEnc_ptr benc, node_ptr var, int step, bool)
{
  if (!SymbTable_is_symbol_var(st, var)) return;
  SymbType_ptr t = SymbTable_get_var_type(st, var);
  if (SymbType_is_signed_word(t)) ErrorMgr_internal_error(ErrorMgr_of(env), "Signed words are not supported by parvend\n");
  if (SymbType_is_boolean(t) || SymbType_is_integer(t) || SymbType_is_real(t) || SymbType_is_continuous(t) ||
      SymbType_is_unsigned_word(t)) {
    char* name = get_var_name_at_time(env, var, step);
    fprintf(out, "VAR %s : ", name);
    free(name);
    write_type(out, env, t);
    fprintf(out, "\n");
    return;
  }
  // The bits go through the same type test as other variables, and the recursion ends when they
  // are boolean. The list is destroyed here after use.
  NodeList_ptr bits = BoolEnc_get_var_bits(benc, var);
  declare_group(out, env, st, benc, bits, step);
  NodeList_destroy(bits);
}

// The normaliser lives for one expression. Its result is used after it is destroyed, so the
// returned nodes must not depend on it.
node_ptr normalise_booleanise(TruxEnc_ptr enc, SymbLayer_ptr layer, node_ptr expr)
{
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
  MasterCompilePredicateNormaliser_ptr pn = MasterCompilePredicateNormaliser_create(st);
  node_ptr n = MasterCompilePredicateNormaliser_normalise_expr(pn, expr, true);
  MasterCompilePredicateNormaliser_destroy(pn);
  return parvend_booleanize_enum_preds(TruxEnc_get_bdd_enc(enc), layer, n);
}

node_ptr normalise_booleanise_bdd(BddEnc_ptr bdd, SymbLayer_ptr layer, node_ptr expr)
{
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(bdd));
  MasterCompilePredicateNormaliser_ptr pn = MasterCompilePredicateNormaliser_create(st);
  node_ptr n = MasterCompilePredicateNormaliser_normalise_expr(pn, expr, true);
  MasterCompilePredicateNormaliser_destroy(pn);
  return parvend_booleanize_enum_preds(bdd, layer, n);
}

// Conjuncts get a line each, and null or true gives none: a, true and b joined by AND at step 1
// yield FORMULA a__AT1 and FORMULA b__AT1. An AND below another operator is not split. The test
// for true compares pointers, so it needs the expression manager's own true node.
void formulas(FILE* out, TypeChecker_ptr tc, ExprMgr_ptr x, node_ptr e, int step)
{
  if (e == nullptr || e == ExprMgr_true(x)) return;
  if (node_get_type(e) == AND) {
    formulas(out, tc, x, car(e), step);
    formulas(out, tc, x, cdr(e), step);
    return;
  }
  fprintf(out, "FORMULA ");
  print_sexp_parvend_custom(out, tc, e, step);
  fprintf(out, "\n");
}

std::string strip_at(std::string n)
{
  const size_t at = n.find("__AT");
  return at == std::string::npos ? n : n.substr(0, at);
}

}  // namespace

// Double quotes are removed first so that they can be set again round the whole name. At step 2, x
// gives x__AT2 and x[0] gives "x[0]__AT2", with the suffix inside the quotes. An untimed name
// first loses a step suffix it already carries, so x__AT3 gives x or next(x). The caller frees the
// result with free().
char* get_var_name_at_time(TarvoEnv_ptr env, node_ptr var, int step)
{
  std::string n;
  for (char c : printed(env, var)) {
    if (c != '"') n += c;
  }
  std::string r;
  if (step >= 0) {
    r = n + "__AT" + std::to_string(step);
    if (!plain(n)) r = "\"" + r + "\"";
  } else {
    std::string base = strip_at(n);
    if (!plain(base)) base = "\"" + base + "\"";
    r = step == PARVEND_UNTIMED_CURRENT ? base : "next(" + base + ")";
  }
  return strdup(r.c_str());
}

char* Parvend_sprint_var_at_time(TarvoEnv_ptr env, node_ptr var, int step) { return get_var_name_at_time(env, var, step); }

// Does for nodes what Printer does for text: the step moves into the atoms' names and NEXT and
// ATTIME disappear, so NEXT of x at step 2 becomes the atom x__AT3. Results come from
// NodeMgr_find_node and are shared; the input is left unchanged.
node_ptr Parvend_instantiate_expr_at_time(SymbTable_ptr st, node_ptr expr, int step)
{
  if (expr == nullptr) return nullptr;
  TarvoEnv_ptr env = env_of_st(st);
  NodeMgr_ptr nodes = nodes_of(env);
  switch (node_get_type(expr)) {
    case ATOM: {
      if (SymbTable_is_symbol_constant(st, expr)) return expr;
      char* name = get_var_name_at_time(env, expr, step);
      auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
      // The name is freed right after this, which relies on the string manager keeping its own
      // copy.
      node_ptr a = NodeMgr_find_node(nodes, ATOM, (node_ptr)UStringMgr_find_string(strings, name), nullptr);
      free(name);
      return a;
    }
    // Number nodes hold a value where other nodes have children, so the default branch must not
    // descend into them.
    case NUMBER: case TRUEEXP: case FALSEEXP: case FAILURE: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD:
    case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP:
      return expr;
    case NEXT: return Parvend_instantiate_expr_at_time(st, car(expr), step + 1);
    case ATTIME:
      return Parvend_instantiate_expr_at_time(st, car(expr), attime_step(env, node_get_int(cdr(expr)), step, "instantiate"));
    default:
      return NodeMgr_find_node(nodes, node_get_type(expr), Parvend_instantiate_expr_at_time(st, car(expr), step),
                               Parvend_instantiate_expr_at_time(st, cdr(expr), step));
  }
}

// Prints the expression as it stands. Callers normalise and booleanise beforehand, or the printer
// may meet an operator it stops on.
void print_sexp_parvend_custom(FILE* out, TypeChecker_ptr tc, node_ptr expr, int step)
{
  if (out == nullptr) return;
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(tc));
  SymbTable_ptr st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  Printer p{out, tc, env, st};
  p.print(expr, step);
}

int Parvend_write_flatten_expr(FILE* out, TypeChecker_ptr tc, node_ptr expr, int step)
{
  if (out == nullptr) return 0;
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(tc));
  formulas(out, tc, (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER), expr, step);
  return 0;
}

// Connectives, arithmetic and case terms are rebuilt round their rewritten operands. The decision
// falls at the relations, where the variables and constants below determine whether the relation
// goes to the boolean compiler or stays as it is.
node_ptr parvend_booleanize_enum_preds(BddEnc_ptr enc, SymbLayer_ptr layer, node_ptr expr)
{
  if (expr == nullptr) return nullptr;
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
  TarvoEnv_ptr env = env_of_st(st);
  NodeMgr_ptr nodes = nodes_of(env);
  auto rec = [&](node_ptr e) { return parvend_booleanize_enum_preds(enc, layer, e); };
  const int t = node_get_type(expr);
  switch (t) {
    case FAILURE: case ARRAY: case FALSEEXP: case TRUEEXP: case COLON: case ATOM: case NUMBER: case NEXT: case DOT:
    case BIT: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP:
      return expr;
    case SMALLINIT: return rec(car(expr));
    case ATTIME: return NodeMgr_find_node(nodes, ATTIME, rec(car(expr)), cdr(expr));
    case NOT: return NodeMgr_find_node(nodes, NOT, rec(car(expr)), nullptr);
    case CASE: case IFTHENELSE: {
      // The branch pair is rebuilt by hand: COLON is among the types returned unchanged above, so
      // a plain call on the pair would leave condition and value as they were.
      node_ptr cv = NodeMgr_find_node(nodes, COLON, rec(car(car(expr))), rec(cdr(car(expr))));
      return NodeMgr_find_node(nodes, t, cv, rec(cdr(expr)));
    }
    case IMPLIES: case IFF: case OR: case XOR: case XNOR: case AND: case MOD: case PLUS: case MINUS: case TIMES:
    case DIVIDE: case UMINUS: case LSHIFT: case RSHIFT: case BIT_SELECTION: case CONCATENATION: case CAST_BOOL:
    case CAST_WORD1: case FLOOR: {
      // A one-operand node such as NOT is handled elsewhere or has a null cdr, which the test at
      // the top passes through as null.
      node_ptr r = rec(cdr(expr));
      node_ptr l = rec(car(expr));
      return NodeMgr_find_node(nodes, t, l, r);
    }
    case EQUAL: case NOTEQUAL: case LT: case GT: case LE: case GE: case SETIN: case EQDEF: {
      TypeChecker_ptr tc = SymbTable_get_type_checker(st);
      TypeChecker_get_expression_type(tc, car(expr), nullptr);
      TypeChecker_get_expression_type(tc, cdr(expr), nullptr);
      // One variable of infinite precision, word or integer-array type, or one real, fractional or
      // exponent constant, is enough to clear this. An enumeration variable compared with one of
      // its values becomes a boolean formula; x < 2.5 stays a relation.
      bool finite = true;
      Set_t deps = Formula_GetDependencies(st, expr, nullptr);
      SET_FOREACH(deps, it)
      {
        auto v = (node_ptr)Set_GetMember(deps, it);
        if (!SymbTable_is_symbol_var(st, v)) continue;
        SymbType_ptr vt = SymbTable_get_var_type(st, v);
        if (SymbType_is_infinite_precision(vt) || SymbType_is_word(vt) || SymbType_is_intarray(vt)) finite = false;
      }
      Set_ReleaseSet(deps);
      // The constants need a pass of their own: 1.5 < 2.5 has no variables, so without this loop
      // it would count as finite.
      Set_t consts = Formula_GetConstants(st, expr, nullptr);
      SET_FOREACH(consts, it)
      {
        auto c = (node_ptr)Set_GetMember(consts, it);
        const int ct = node_get_type(c);
        if (ct == NUMBER_REAL || ct == NUMBER_FRAC || ct == NUMBER_EXP) finite = false;
      }
      Set_ReleaseSet(consts);
      if (finite) return Compile_expr2bexpr(enc, layer, expr);
      // The relation stays, but its operands may contain finite relations, for example in a case
      // condition, so they are still rewritten.
      node_ptr r = rec(cdr(expr));
      node_ptr l = rec(car(expr));
      return NodeMgr_find_node(nodes, t, l, r);
    }
    default: {
      FILE* err = StreamMgr_get_error_stream(StreamMgr_of(env));
      fprintf(err, "%s:%d:%s: Unknown expression\n", __FILE__, __LINE__, __func__);
      print_node(wff_printer(env), err, expr);
      fprintf(err, "\n");
      UTILS_UNREACHABLE();
    }
  }
}

int Parvend_booleanize_write_flatten_expr(FILE* out, TruxEnc_ptr enc, SymbLayer_ptr layer, node_ptr expr, int step)
{
  if (out == nullptr) return 0;
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
  return Parvend_write_flatten_expr(out, SymbTable_get_type_checker(st), normalise_booleanise(enc, layer, expr), step);
}

void write_vardecls_at_time(FILE* out, BddEnc_ptr enc, NodeList_ptr vars, int step)
{
  if (out == nullptr) return;
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
  BoolEnc_ptr benc = BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(enc));
  declare_group(out, env_of_st(st), st, benc, vars, step);
}

void write_defines_at_time(FILE* out, BddEnc_ptr enc, SymbLayer_ptr layer, NodeList_ptr defines, int step)
{
  if (out == nullptr) return;
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
  TarvoEnv_ptr env = env_of_st(st);
  TypeChecker_ptr tc = SymbTable_get_type_checker(st);
  if (NodeList_get_length(defines) > 0) fprintf(out, "# DEFINEs at step %d\n", step);
  NODE_LIST_FOREACH(defines, it)
  {
    auto d = (node_ptr)NodeList_get_elem_at(defines, it);
    if (!SymbTable_is_symbol_define(st, d)) continue;
    // The body is flattened in the define's own context, which is why the type queries that follow
    // pass a null context.
    node_ptr body = Compile_FlattenSexp(st, SymbTable_get_define_body(st, d), SymbTable_get_define_context(st, d));
    // A define that does not flatten is reported and left out, and the writing goes on; a badly
    // typed body raises an internal error instead.
    if (body == nullptr) {
      StreamMgr_print_error(StreamMgr_of(env), "write_defines_at_time: Flattening failed\n");
      continue;
    }
    if (!TypeChecker_is_expression_wellformed(tc, body, nullptr)) {
      ErrorMgr_internal_error(ErrorMgr_of(env), "Expression violates the type system(in write-parvend)\n");
    }
    char* name = get_var_name_at_time(env, d, step);
    fprintf(out, "DEFINE %s : ", name);
    free(name);
    // The type is taken from the flattened body, before booleanising rewrites it.
    write_type(out, env, TypeChecker_get_expression_type(tc, body, nullptr));
    fprintf(out, " := (");
    print_sexp_parvend_custom(out, tc, normalise_booleanise_bdd(enc, layer, body), step);
    fprintf(out, ")\n");
  }
  fprintf(out, "\n");
}

void write_predicate_defns_at_time(FILE* out, BddEnc_ptr enc, SymbLayer_ptr layer, NodeList_ptr preds, int step)
{
  if (out == nullptr) return;
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
  TypeChecker_ptr tc = SymbTable_get_type_checker(st);
  fprintf(out, "\n# PREDICATES and MIRRORS BEHAVIOUR at step %d\n", step);
  NODE_LIST_FOREACH(preds, it)
  {
    fprintf(out, "FORMULA ");
    // Predicates go straight to the printer, so a conjunction stays on one FORMULA line here.
    print_sexp_parvend_custom(out, tc, normalise_booleanise_bdd(enc, layer, (node_ptr)NodeList_get_elem_at(preds, it)), step);
    fprintf(out, "\n");
  }
}

// Appends without clearing, so one list can collect from several calls, as `others` does in
// Parvend_write_hierarchy. A symbol goes to the first kind that matches: state, frozen, input,
// then others, which receives the defines. A null list drops its symbols, and a layer that is not
// found is skipped.
void retrieve_symb_from_layers(SymbTable_ptr st, array_t* layer_names, NodeList_ptr state, NodeList_ptr frozen,
                               NodeList_ptr input, NodeList_ptr others)
{
  if (layer_names == nullptr) return;
  for (int i = 0; i < array_count(layer_names); ++i) {
    auto name = array_get<const char*>(layer_names, i);
    SymbLayer_ptr layer = name != nullptr ? SymbTable_get_layer(st, name) : nullptr;
    if (layer == nullptr) continue;
    SymbLayerIter iter;
    for (SymbLayer_gen_iter(layer, &iter, STT_VAR | STT_DEFINE); !SymbLayer_iter_is_end(layer, &iter);
         SymbLayer_iter_next(layer, &iter)) {
      node_ptr s = SymbLayer_iter_get_symbol(layer, &iter);
      NodeList_ptr to = SymbTable_is_symbol_state_var(st, s)    ? state
                        : SymbTable_is_symbol_frozen_var(st, s) ? frozen
                        : SymbTable_is_symbol_input_var(st, s)  ? input
                                                                : others;
      if (to != nullptr) NodeList_append(to, s);
    }
  }
}

void Parvend_write_all_vars_in_layers(FILE* out, TruxEnc_ptr enc, array_t* layer_names, int step)
{
  if (out == nullptr) return;
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
  NodeList_ptr state = NodeList_create(), frozen = NodeList_create(), input = NodeList_create();
  retrieve_symb_from_layers(st, layer_names, state, frozen, input, nullptr);
  BddEnc_ptr bdd = TruxEnc_get_bdd_enc(enc);
  write_vardecls_at_time(out, bdd, input, step);
  write_vardecls_at_time(out, bdd, frozen, step);
  write_vardecls_at_time(out, bdd, state, step);
  NodeList_destroy(state);
  NodeList_destroy(frozen);
  NodeList_destroy(input);
}

// Here k counts time steps. With k = 2 and first_trans = 0, state variables are declared at 0 and
// 1, inputs at 0, invariants are written at 0 and 1, and there is one transition, 0-1. Either
// stream may be null, which leaves its part out, and both may be the same.
int Parvend_write_hierarchy(FILE* init_out, FILE* model_out, TruxEnc_ptr enc, SymbLayer_ptr layer, array_t* names1,
                            array_t* names2, NodeList_ptr preds, FlatHierarchy_ptr fh, int first_trans, int k)
{
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
  BddEnc_ptr bdd = TruxEnc_get_bdd_enc(enc);
  NodeList_ptr s1 = NodeList_create(), f1 = NodeList_create(), i1 = NodeList_create(), others = NodeList_create();
  NodeList_ptr s2 = NodeList_create(), f2 = NodeList_create(), i2 = NodeList_create();
  retrieve_symb_from_layers(st, names1, s1, f1, i1, others);
  retrieve_symb_from_layers(st, names2, s2, f2, i2, others);
  FILE* M = model_out;
  FILE* I = init_out;
  if (k >= 1) {
    for (int t = 0; t < k; ++t) write_vardecls_at_time(M, bdd, s1, t);
    if (M != nullptr) {
      fprintf(M, "\n");
      // An input belongs to the move between two states, so it is declared at one step fewer than
      // the states.
      for (int t = 0; t <= k - 2; ++t) write_vardecls_at_time(M, bdd, i1, t);
      fprintf(M, "\n");
      for (int t = 0; t < k; ++t) write_vardecls_at_time(M, bdd, s2, t);
      fprintf(M, "\n");
      for (int t = 0; t < k; ++t) write_defines_at_time(M, bdd, layer, others, t);
    }
  } else if (M != nullptr) {
    fprintf(M, "\n\n\n");
  }
  if (I != nullptr) {
    fprintf(I, "\n# INITIAL CONDITION\n");
    // On a shared stream with k of 1 or more, the step 0 declarations stand above and the
    // invariants follow below, so the initial condition alone is added. A separate stream must
    // stand by itself and repeats the step 0 declarations, defines and invariants.
    if (I == M) {
      Parvend_booleanize_write_flatten_expr(I, enc, layer, FlatHierarchy_get_init(fh), 0);
      fprintf(I, "\n");
    } else {
      write_vardecls_at_time(I, bdd, s1, 0);
      write_defines_at_time(I, bdd, layer, others, 0);
      write_vardecls_at_time(I, bdd, s2, 0);
      Parvend_booleanize_write_flatten_expr(I, enc, layer, FlatHierarchy_get_init(fh), 0);
      Parvend_booleanize_write_flatten_expr(I, enc, layer, FlatHierarchy_get_invar(fh), 0);
      if (preds != nullptr) write_predicate_defns_at_time(I, bdd, layer, preds, 0);
      fprintf(I, "\n");
    }
  }
  if (M != nullptr && k >= 1) {
    for (int t = 0; t < k; ++t) {
      fprintf(M, "\n# INVARIANT at step %d\n", t);
      Parvend_booleanize_write_flatten_expr(M, enc, layer, FlatHierarchy_get_invar(fh), t);
    }
  }
  if (M != nullptr) {
    // first_trans leaves out earlier transitions: k = 4 with first_trans = 2 writes just 2-3. The
    // bound is k - 2 because transition t also speaks of step t + 1.
    for (int t = first_trans; t <= k - 2; ++t) {
      fprintf(M, "\n# TRANS at step %d-%d\n", t, t + 1);
      Parvend_booleanize_write_flatten_expr(M, enc, layer, FlatHierarchy_get_trans(fh), t);
    }
  }
  if (M != nullptr && k >= 1 && preds != nullptr) {
    for (int t = 0; t < k; ++t) write_predicate_defns_at_time(M, bdd, layer, preds, t);
  }
  for (NodeList_ptr l : {s1, f1, i1, others, s2, f2, i2}) NodeList_destroy(l);
  return 0;
}

// Returns 0 on success, and 1 when the file cannot be opened or the writing raises an error. A
// null filename selects the output stream.
int Parvend_write_model_flat(TarvoEnv_ptr env, FlatHierarchy_ptr fh, const char* filename)
{
  OptsHandler_ptr opts = OptsHandler_of(env);
  const bool verbose = opt_verbose_level_gt(opts, 0);
  if (verbose) Logger_log(Logger_of(env), "Writing SMT model into file \"%s\"..", filename != nullptr ? filename : "stdout");
  FILE* out = StreamMgr_get_output_stream(StreamMgr_of(env));
  if (filename != nullptr) {
    out = fopen(filename, "w");
    if (out == nullptr) {
      StreamMgr_print_error(StreamMgr_of(env), "Unable to open file \"%s\".\n", filename);
      return 1;
    }
  }
  SymbTable_ptr st = FlatHierarchy_get_symb_table(fh);
  // Created after the file is open, so the early return above leaves no layer behind.
  SymbLayer_ptr layer = SymbTable_create_layer(st, kScratchLayer, SYMB_LAYER_POS_BOTTOM);
  array_t* names = SymbTable_get_class_layer_names(st, nullptr);
  // An error raised while writing ends here as false instead of leaving the function, so the layer
  // is removed and the file closed in that case too.
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    // Passing one stream twice with k = 2 puts the whole model in one text: steps 0 and 1 with a
    // single transition between them.
    Parvend_write_hierarchy(out, out, Trux_get_trux_encoding(env), layer, names, nullptr, nullptr, fh, 0, 2);
  });
  SymbTable_remove_layer(st, layer);
  if (verbose) Logger_log(Logger_of(env), ".. done.\n");
  fflush(out);
  // The output stream belongs to the stream manager, so it is flushed but not closed.
  if (filename != nullptr) fclose(out);
  return ok ? 0 : 1;
}
