// Services of the HRELTL package: engine and fragment names, the operator
// check of expression positions, next-state dependence, layers in the three
// encodings, and the status of the last satisfiability check.
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "dravin/core/hreltl/hreltl.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/utils.h"

namespace {

const char* const kStatusKey = "_env_hreltl_status";

}  // namespace

const char* HreltlSatAlgorithm_to_string(int algorithm)
{
  switch (algorithm) {
    case HRELTL_SAT_BMC: return "BMC";
    case HRELTL_SAT_FAIR_BMC: return "FAIR_BMC";
    case HRELTL_SAT_FAIR_BDD: return "FAIR_BDD";
    case HRELTL_SAT_BDD: return "BDD";
    case HRELTL_SAT_UNDEFINED: return "UNDEFINED";
    case HRELTL_SAT_IC3: return "IC3";
    case HRELTL_SAT_KZENO: return "KZENO";
    default: UTILS_UNREACHABLE();
  }
}

const char* Hreltl_fragment_to_string(int fragment)
{
  switch (fragment) {
    case HRELTL_FRAGMENT_LTL: return "LTL";
    case HRELTL_FRAGMENT_LTL_SMT: return "LTL SMT";
    case HRELTL_FRAGMENT_TIME_UNTIL: return "time until";
    case HRELTL_FRAGMENT_HRELTL: return "hreltl";
    case HRELTL_FRAGMENT_UNDECIDED: return "undecided";
    default: UTILS_UNREACHABLE();
  }
}

bool Hreltl_isCorrectExp(TarvoEnv_ptr env, node_ptr expr, int flags)
{
  if (expr == nullptr) return true;
  const int k = node_get_type(expr);
  switch (k) {
    case FAILURE: case ARRAY: case TWODOTS: case FALSEEXP: case TRUEEXP: case SELF: case ATOM: case NUMBER: case DOT:
    case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP:
    case BIT_SELECTION: case COUNT:
      return true;
    case CASE: case COLON:
      return Hreltl_isCorrectExp(env, car(expr), flags) && Hreltl_isCorrectExp(env, cdr(expr), flags);
    case UNION: case SETIN: case MOD: case PLUS: case MINUS: case TIMES: case DIVIDE: case LSHIFT: case RSHIFT:
    case CONCATENATION: case EXTEND: case WAREAD: case WAWRITE: case UWCONST: case SWCONST: case WRESIZE:
      return Hreltl_isCorrectExp(env, car(expr), flags & 7) && Hreltl_isCorrectExp(env, cdr(expr), flags & 7);
    case UMINUS: case CAST_BOOL: case CAST_WORD1: case CAST_SIGNED: case CAST_UNSIGNED: case WSIZEOF: case CAST_TOINT:
      return Hreltl_isCorrectExp(env, car(expr), flags & 7);
    case IFTHENELSE: case IMPLIES: case IFF: case OR: case XOR: case XNOR: case AND:
      if ((flags & HRELTL_EXP_CONNECTIVES) == 0) return false;
      return Hreltl_isCorrectExp(env, car(expr), flags & ~HRELTL_EXP_TERM) &&
             Hreltl_isCorrectExp(env, cdr(expr), flags & ~HRELTL_EXP_TERM);
    case NOT:
      if ((flags & HRELTL_EXP_CONNECTIVES) == 0) return false;
      return Hreltl_isCorrectExp(env, car(expr), flags & ~HRELTL_EXP_TERM);
    case EQUAL: case NOTEQUAL: case LT: case GT: case LE: case GE:
      if ((flags & HRELTL_EXP_RELATIONS) == 0) return false;
      return Hreltl_isCorrectExp(env, car(expr), (flags & 3) | HRELTL_EXP_TERM) &&
             Hreltl_isCorrectExp(env, cdr(expr), (flags & 3) | HRELTL_EXP_TERM);
    case SINCE: case UNTIL:
      if ((flags & HRELTL_EXP_TEMPORAL) == 0) return false;
      return Hreltl_isCorrectExp(env, car(expr), flags & ~HRELTL_EXP_TERM) &&
             Hreltl_isCorrectExp(env, cdr(expr), flags & ~HRELTL_EXP_TERM);
    case OP_NEXT: case OP_GLOBAL: case OP_FUTURE: case OP_PREC: case OP_HISTORICAL: case OP_ONCE:
      if ((flags & HRELTL_EXP_TEMPORAL) == 0) return false;
      return Hreltl_isCorrectExp(env, car(expr), flags & ~HRELTL_EXP_TERM);
    case NEXT:
      if ((flags & HRELTL_EXP_NEXT) == 0) return false;
      return Hreltl_isCorrectExp(env, car(expr), (flags & 208) | 12);
    case HRELTL_DER: case DRAVIN_DER:
      if ((flags & HRELTL_EXP_DER) == 0) return false;
      return Hreltl_isCorrectExp(env, car(expr), (flags & 208) | 12);
    case HRELTL_TIME_UNTIL: case HRELTL_TIME_SINCE:
      if ((flags & (HRELTL_EXP_NEXT | HRELTL_EXP_TERM)) == 0) return false;
      return Hreltl_isCorrectExp(env, car(expr), (flags & 197) | 24);
    default:
      StreamMgr_print_output(StreamMgr_of(env), "internal error: unexpected node %d ", k);
      UTILS_UNREACHABLE();
  }
}

bool hreltl_is_next_present_node(HrcNode_ptr problem, node_ptr predicate)
{
  while (predicate != nullptr) {
    switch (node_get_type(predicate)) {
      case NEXT: return true;
      case ATOM: case DOT: case ARRAY: return HrcNode_find_var(problem, predicate, IVAR) != nullptr;
      case CASE: case COLON: case IFTHENELSE: case EQUAL: case NOTEQUAL: case LT: case GT: case LE: case GE: case PLUS:
      case MINUS: case TIMES: case DIVIDE:
        if (hreltl_is_next_present_node(problem, car(predicate))) return true;
        predicate = cdr(predicate);
        break;
      default: return false;
    }
  }
  return false;
}

bool hreltl_is_next_present(Hreltl_ptr problem, node_ptr predicate)
{
  return hreltl_is_next_present_node((HrcNode_ptr)problem, predicate);
}

void hreltl_commit_layer_named(TarvoEnv_ptr env, const char* name)
{
  // A layer an encoding already holds is not committed to it again: a
  // second commit lists it twice, and its owner's one removal would leave
  // it committed (a "model" layer of a model read and encoded before, which
  // the SMT-to-boolean translation commits for its own use and leaves).
  for (const char* key : {ENV_BOOL_ENCODER, ENV_BDD_ENCODER, ENV_TRUX_ENCODER}) {
    auto enc = (BaseEnc_ptr)TarvoEnv_get_value(env, key);
    if (!BaseEnc_layer_occurs(enc, name)) BaseEnc_commit_layer(enc, name);
  }
}

void hreltl_commit_layer(TarvoEnv_ptr env, SymbLayer_ptr layer) { hreltl_commit_layer_named(env, SymbLayer_get_name(layer)); }

void hreltl_remove_layer(TarvoEnv_ptr env, SymbLayer_ptr layer)
{
  const char* name = SymbLayer_get_name(layer);
  for (const char* key : {ENV_TRUX_ENCODER, ENV_BDD_ENCODER, ENV_BOOL_ENCODER}) {
    BaseEnc_remove_layer((BaseEnc_ptr)TarvoEnv_get_value(env, key), name);
  }
}

int Hreltl_get_status(TarvoEnv_ptr env)
{
  if (!TarvoEnv_has_value(env, kStatusKey)) return HRELTL_STATUS_NONE;
  return (int)(intptr_t)TarvoEnv_get_value(env, kStatusKey);
}

void Hreltl_set_status(TarvoEnv_ptr env, int status)
{
  TarvoEnv_set_or_replace_value(env, kStatusKey, (void*)(intptr_t)status);
}

bool Hreltl_is_sat(TarvoEnv_ptr env) { return Hreltl_get_status(env) == HRELTL_STATUS_SAT; }

node_ptr hreltl_boolean_name_from_event_name(TarvoEnv_ptr env, node_ptr event)
{
  return Compile_Util_symbol_from_expr(env, event, "\"status of (", ")\"");
}

/* ----------------------------------------------------------- compilation */

namespace {

void compile_declarations(Hreltl_ptr problem, node_ptr decls, int mode)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(problem));
  auto hrc = (HrcNode_ptr)problem;
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  for (; decls != nullptr; decls = cdr(decls)) {
    if (node_get_type(decls) != CONS) {
      StreamMgr_print_error(StreamMgr_of(env), "unexpected symbol: %d\n", node_get_type(decls));
      ErrorMgr_internal_error(errors, "%s", "hreltl_compile_recur_var");
    }
    node_ptr d = car(decls);
    if (d == nullptr || node_get_type(d) != COLON) {
      StreamMgr_print_error(StreamMgr_of(env), "unexpected symbol: %d\n", d != nullptr ? node_get_type(d) : 0);
      ErrorMgr_internal_error(errors, "%s", "hreltl_compile_recur_var");
    }
    if (HrcNode_find_var_all(hrc, car(d)) != nullptr) {
      StreamMgr_nprint_error(StreamMgr_of(env), printer, "redefining variable: %N;", car(d));
      ErrorMgr_internal_error(errors, "%s", "hreltl_compile_recur_var");
    }
    switch (mode) {
      case FROZENVAR: HrcNode_add_frozen_variable(hrc, NodeMgr_cons(nodes, car(d), cdr(d))); break;
      case IVAR: HrcNode_add_input_variable(hrc, NodeMgr_cons(nodes, car(d), cdr(d))); break;
      case VAR:
        if (cdr(d) != nullptr && node_get_type(cdr(d)) == HRELTL_EVENT) {
          node_ptr boolean = NodeMgr_find_node(nodes, BOOLEAN, nullptr, nullptr);
          HrcNode_add_input_variable(hrc, NodeMgr_cons(nodes, car(d), boolean));
        } else {
          HrcNode_add_state_variable(hrc, NodeMgr_cons(nodes, car(d), cdr(d)));
        }
        break;
      default:
        StreamMgr_print_error(StreamMgr_of(env), "unexpected mode: %d\n", mode);
        ErrorMgr_internal_error(errors, "%s", "hreltl_compile_recur_var");
    }
  }
}

void compile_recur(Hreltl_ptr problem, node_ptr tree)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(problem));
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  for (; tree != nullptr; tree = cdr(tree)) {
    if (node_get_type(tree) != CONS) {
      compile_recur(problem, NodeMgr_cons(nodes, tree, nullptr));
      return;
    }
    node_ptr section = car(tree);
    if (section == nullptr) continue;
    switch (node_get_type(section)) {
      case CONS: compile_recur(problem, section); break;
      case DEFINE:
        for (node_ptr l = car(section); l != nullptr; l = cdr(l)) {
          node_ptr def = car(l);
          HrcNode_add_define((HrcNode_ptr)problem, NodeMgr_cons(nodes, car(def), cdr(def)));
        }
        break;
      case VAR: case FROZENVAR: case IVAR: compile_declarations(problem, car(section), node_get_type(section)); break;
      case HRELTL_CONSTRAINT:
        Hreltl_add_hreltl_property_expr(problem, NodeMgr_find_node(nodes, DRAVIN_HRELTLSPEC, car(section), cdr(section)));
        break;
      default:
        StreamMgr_print_error(StreamMgr_of(env), "unexpected symbol: %d\n", node_get_type(section));
        StreamMgr_nprint_error(StreamMgr_of(env), printer, "%N", section);
        ErrorMgr_internal_error(ErrorMgr_of(env), "%s", "hreltl_compile_recur");
    }
  }
}

}  // namespace

Hreltl_ptr Hreltl_compile(TarvoEnv_ptr env, node_ptr tree)
{
  auto normalizer = (MasterNormalizer_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER);
  tree = MasterNormalizer_normalize_node(normalizer, tree);
  Hreltl_ptr problem = Hreltl_create(env);
  compile_recur(problem, tree);
  return problem;
}
