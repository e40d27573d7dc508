// The untiming translator: the discrete model of a timed model, the
// translation of its constraints and properties, and timed traces from the
// discrete model's counterexamples.
//
// Discretisation: states are time points (__iota) or open intervals; time and
// every clock hold their values at the state. A discrete transition leaves
// time and __iota (at both ends) unchanged and obeys TRANS with __delta = 0;
// a timed transition advances time and the clocks by __delta > 0, keeps every
// other continuous variable, and leaves inputs and noncontinuous variables
// free. A state where an URGENT condition holds lets no time elapse. INVAR
// holds in every state; a timed invariant's right side is convex, so holding
// at both ends of an elapse it holds throughout.
#include "kavri/core/time/untime/TranslateUntime.h"
#include "kavri/core/time/simulate/TimedTraceSimulate.h"
#include "kavri/core/ic3/ic3Smt.h"
#include "base/ScopeGuard.h"

#include <cctype>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "kavri/core/compile/KavriSymbTable.h"
#include "kavri/core/kltl/Kltl.h"
#include "kavri/core/node/printers/KavriPrinters.h"
#include "kavri/core/parvend/bmc/SMTTraceExecutor.h"
#include "kavri/core/parvend/parvend.h"
#include "kavri/core/prob/kavriProbPkg.h"
#include "kavri/core/prob/patterns/Patterns.h"
#include "kavri/core/psynth/PSynthProblem.h"
#include "kavri/core/time/trace/timedTracePlugins.h"
#include "kavri/core/time/wff/rewrite/WffAtExprRewriter.h"
#include "kavri/core/prenvo/prenvo.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/time/infinite_trace/InfiniteTraceEval.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/time/dependency/DivergingVars.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/node/Set.h"
#include "kavri/core/time/infinite_trace/InfiniteTrace.h"
#include "kavri/core/time/infinite_trace/InfiniteTraceExecutor.h"
#include "kavri/core/time/trace/TimedTrace.h"
#include "kavri/core/time/untime/BaseNodeWalker.h"
#include "kavri/core/utils/E2E.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileWrite.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/exec/TraceExecutor.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/WordNumber.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

struct TranslateUntime_TAG : TranslateBase_TAG {
  TarvoEnv_ptr disc;            // the discrete environment, owned
  bool disc_ready;              // its packages are started
  cmp_struct_ptr disc_cmps;     // its compile status, held between uses
  node_ptr disc_parsed;         // its parse tree, held between uses
  // The source environment's parse tree, held while the discrete
  // environment is current (the global one is then the discrete
  // environment's) and put back as the global tree on the way out.
  node_ptr held_parsed;
  int disc_depth;               // nesting of the uses of the discrete environment
  FsmBuilder_ptr builder;       // of the discrete environment
  int domain;                   // 2 discrete, 3 continuous
  SymbType_ptr clock_type;      // the type of clocks in the discrete model (shared)
  std::string* text;            // the discrete model
  std::set<std::string>* hidden;        // generated names traces must not show
  std::set<std::string>* clocks;        // clocks of the discrete model (time too)
  std::set<std::string>* noncontinuous; // noncontinuous variables
  node_ptr divergence;          // a conjunction of time > c, or null
  hash_ptr diverging;           // the diverging map of the discrete model, or null
  TimedTraceSimulate_ptr simulator;  // made on first request, owned
};

namespace {

// The discrete environment's entry naming the translator that owns it.
const char* const kOwnerKey = "+_untime_translator";

/* ------------------------------------------------ environments and nodes */

NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
MasterPrinter_ptr printer_of(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }
TarvoEnv_ptr env_of(TranslateBase_ptr t) { return EnvObject_get_environment(ENV_OBJECT(t)); }

node_ptr find(TarvoEnv_ptr env, int type, node_ptr l = nullptr, node_ptr r = nullptr)
{
  return NodeMgr_find_node(nodes_of(env), type, l, r);
}

node_ptr name_node(TarvoEnv_ptr env, const char* name)
{
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  return find(env, DOT, nullptr, find(env, ATOM, (node_ptr)UStringMgr_find_string(strings, name)));
}

std::string printed(TarvoEnv_ptr env, node_ptr n)
{
  if (n == nullptr) return "TRUE";
  char* s = sprint_node(printer_of(env), n);
  std::string r = s != nullptr ? s : "";
  free(s);
  return r;
}

// Rebuilds a node (a name or a value) in another environment.
node_ptr port(TarvoEnv_ptr to, node_ptr n)
{
  if (n == nullptr) return nullptr;
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(to, ENV_STRING_MGR);
  switch (node_get_type(n)) {
    case ATOM:
      return find(to, ATOM, (node_ptr)UStringMgr_find_string(strings, UStringMgr_get_string_text((string_ptr)car(n))),
                  cdr(n));
    case NUMBER: return find(to, NUMBER, car(n), nullptr);
    case NUMBER_FRAC:
    case NUMBER_REAL:
    case NUMBER_EXP:
      return find(to, node_get_type(n),
                  (node_ptr)UStringMgr_find_string(strings, UStringMgr_get_string_text((string_ptr)car(n))), nullptr);
    case NUMBER_UNSIGNED_WORD:
    case NUMBER_SIGNED_WORD: {
      auto words = (WordNumberMgr_ptr)TarvoEnv_get_value(to, ENV_WORD_NUMBER_MGR);
      WordNumber_ptr w = (WordNumber_ptr)car(n);
      WordNumber_ptr c = WordNumberMgr_integer_to_word_number(words, WordNumber_get_unsigned_value(w),
                                                               WordNumber_get_width(w));
      return find(to, node_get_type(n), (node_ptr)c, nullptr);
    }
    case TRUEEXP:
    case FALSEEXP:
    case TIME: return find(to, node_get_type(n));
    default: return find(to, node_get_type(n), port(to, car(n)), port(to, cdr(n)));
  }
}

/* ---------------------------------------------- switching environments */

// Makes the discrete environment's compile status and parse tree current
// for the life of the object.
// While one lives, the discrete model's engines print to the timed
// model's output stream as it is now: the discrete environment took that
// stream when it was made, and a caller that has detached its output since
// (so that the engines print nothing) must not get their lines there.
struct FollowOutput {
  StreamMgr_ptr disc;
  FILE* saved;
  FollowOutput(TarvoEnv_ptr env, TarvoEnv_ptr d) : disc(StreamMgr_of(d))
  {
    saved = StreamMgr_reset_output_stream(disc);
    StreamMgr_set_output_stream(disc, StreamMgr_get_output_stream(StreamMgr_of(env)));
  }
  ~FollowOutput()
  {
    StreamMgr_reset_output_stream(disc);
    StreamMgr_set_output_stream(disc, saved);
  }
  FollowOutput(const FollowOutput&) = delete;
  FollowOutput& operator=(const FollowOutput&) = delete;
};

struct InDisc {
  TranslateUntime_ptr t;
  cmp_struct_ptr saved_cmps;
  TarvoEnv_ptr saved_parser_env;
  explicit InDisc(TranslateUntime_ptr tr) : t(tr)
  {
    saved_cmps = cmps;
    saved_parser_env = __tarvo_parser_env__;
    cmps = t->disc_cmps;
    // The outermost use takes the source's parse tree into the translator
    // and makes the discrete environment's the global one; nested uses
    // find it current already.
    if (t->disc_depth++ == 0) {
      t->held_parsed = parsed_tree;
      parsed_tree = t->disc_parsed;
    }
  }
  ~InDisc()
  {
    t->disc_cmps = cmps;
    cmps = saved_cmps;
    if (--t->disc_depth == 0) {
      t->disc_parsed = parsed_tree;
      parsed_tree = t->held_parsed;
    }
    __tarvo_parser_env__ = saved_parser_env;
  }
  InDisc(const InDisc&) = delete;
  InDisc& operator=(const InDisc&) = delete;
};

/* ------------------------------------------------------------- analyses */

bool is_clock_var(SymbTable_ptr st, node_ptr n)
{
  if (!SymbTable_is_symbol_var(st, n)) return false;
  SymbType_ptr t = SymbTable_get_var_type(st, n);
  return t != nullptr && SymbType_is_clock(t);
}

// Whether e has a clock variable, `time`, time_until or time_since in it
// (through defines).
bool has_clock(SymbTable_ptr st, node_ptr e)
{
  std::vector<node_ptr> todo{e};
  std::set<node_ptr> seen;
  while (!todo.empty()) {
    node_ptr n = todo.back();
    todo.pop_back();
    if (n == nullptr || !seen.insert(n).second) continue;
    switch (node_get_type(n)) {
      case TIME: case TIME_UNTIL: case TIME_SINCE: return true;
      // A knowledge operator is not looked into: it counts only by its own
      // type, which is boolean.
      case K: continue;
      case ATOM: case DOT: case ARRAY:
        if (is_clock_var(st, n)) return true;
        if (SymbTable_is_symbol_define(st, n)) todo.push_back(SymbTable_get_define_flatten_body(st, n));
        continue;
      case NUMBER: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case NUMBER_UNSIGNED_WORD:
      case NUMBER_SIGNED_WORD: case TRUEEXP: case FALSEEXP: case FAILURE:
        continue;
      default:
        todo.push_back(car(n));
        todo.push_back(cdr(n));
    }
  }
  return false;
}

bool resolves_to_number(SymbTable_ptr st, node_ptr n)
{
  for (int guard = 0; n != nullptr && guard < 1000; ++guard) {
    switch (node_get_type(n)) {
      case NUMBER: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case NUMBER_FRAC: case NUMBER_REAL:
      case NUMBER_EXP: return true;
      case ATOM: case DOT: case ARRAY:
        if (!SymbTable_is_symbol_define(st, n)) return false;
        n = SymbTable_get_define_flatten_body(st, n);
        continue;
      default: return false;
    }
  }
  return false;
}

// Convex formulas: conjunctions of (in)equalities between linear terms.
bool is_convex(SymbTable_ptr st, node_ptr e)
{
  std::vector<node_ptr> todo{e};
  while (!todo.empty()) {
    node_ptr n = todo.back();
    todo.pop_back();
    if (n == nullptr) continue;
    switch (node_get_type(n)) {
      case AND: case EQUAL: case LT: case GT: case LE: case GE: case PLUS: case MINUS:
        todo.push_back(car(n));
        todo.push_back(cdr(n));
        break;
      case TIMES:
        if (!resolves_to_number(st, car(n)) && !resolves_to_number(st, cdr(n)) && has_clock(st, n)) return false;
        todo.push_back(car(n));
        todo.push_back(cdr(n));
        break;
      case ATOM: case DOT: case ARRAY: case TRUEEXP: case FALSEEXP: case NUMBER: case NUMBER_UNSIGNED_WORD:
      case NUMBER_SIGNED_WORD: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case TIME:
        break;
      default: return false;
    }
  }
  return true;
}

// Whether e reads, through defines, a variable that `hit` accepts; `time`
// says whether the time itself counts as such a variable.
template <typename Hit>
bool depends_on(SymbTable_ptr st, node_ptr e, bool time, Hit hit)
{
  std::vector<node_ptr> todo{e};
  std::set<node_ptr> seen;
  while (!todo.empty()) {
    node_ptr n = todo.back();
    todo.pop_back();
    if (n == nullptr || !seen.insert(n).second) continue;
    switch (node_get_type(n)) {
      case ATOM: case DOT: case ARRAY:
        if (SymbTable_is_symbol_var(st, n) && hit(n)) return true;
        if (SymbTable_is_symbol_define(st, n)) todo.push_back(SymbTable_get_define_flatten_body(st, n));
        continue;
      case NUMBER: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case NUMBER_UNSIGNED_WORD:
      case NUMBER_SIGNED_WORD: case TRUEEXP: case FALSEEXP: case FAILURE:
        continue;
      case TIME:
        if (time) return true;
        continue;
      default:
        todo.push_back(car(n));
        todo.push_back(cdr(n));
    }
  }
  return false;
}

bool depends_on_noncontinuous(SymbTable_ptr st, node_ptr e)
{
  return depends_on(st, e, false, [st](node_ptr v) { return SymbTable_is_var_non_continuous(st, v); });
}


// Whether e depends on a numeric variable (integer, real, continuous or
// clock) that is not frozen, or on `time` (through defines): time passes a
// value of e fixed for the run, or ranging over finitely many values, on
// every divergent run.
bool depends_on_changing_number(SymbTable_ptr st, node_ptr e)
{
  return depends_on(st, e, true, [st](node_ptr v) {
    if (SymbTable_is_symbol_frozen_var(st, v)) return false;
    SymbType_ptr type = SymbTable_get_var_type(st, v);
    return SymbType_is_integer(type) || SymbType_is_real(type) || SymbType_is_continuous(type) ||
           SymbType_is_clock(type);
  });
}

// Whether e depends on no variable and no `time` (through defines).
bool depends_on_nothing(SymbTable_ptr st, node_ptr e)
{
  return !depends_on(st, e, true, [](node_ptr) { return true; });
}

// The number a define chain ends in, or null.
node_ptr number_of(SymbTable_ptr st, node_ptr n)
{
  for (int guard = 0; n != nullptr && guard < 1000; ++guard) {
    switch (node_get_type(n)) {
      case NUMBER: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case NUMBER_FRAC: case NUMBER_REAL:
      case NUMBER_EXP: return n;
      case ATOM: case DOT: case ARRAY:
        if (!SymbTable_is_symbol_define(st, n)) return nullptr;
        n = SymbTable_get_define_flatten_body(st, n);
        continue;
      default: return nullptr;
    }
  }
  return nullptr;
}

// Whether e depends on an input variable (through defines): inputs are free
// in every timed transition.
bool depends_on_input(SymbTable_ptr st, node_ptr e)
{
  return depends_on(st, e, false, [st](node_ptr v) { return SymbTable_is_symbol_input_var(st, v); });
}

bool is_number(node_ptr n, int value) { return n != nullptr && node_get_type(n) == NUMBER && node_get_int(n) == value; }

/* ------------------------------------------------ the expression walker */

// Translates expressions of the timed model into expressions over the
// discrete model's names (nodes of the source environment, ported into the
// discrete environment).
struct UntimeWalker : BaseNodeWalker_TAG {
  TranslateUntime_ptr tr;
  // The layer of the discrete environment where the monitors and
  // triggers met are declared; null to declare none.
  SymbLayer_ptr layer = nullptr;
  SymbTable_ptr st;
  std::unordered_map<node_ptr, node_ptr> memo;
  node_ptr divergence = nullptr;
  std::vector<std::pair<node_ptr, node_ptr>> time_cmps;
  std::vector<std::pair<node_ptr, node_ptr>> time_at;  // (monitor, defining constraint)
  node_ptr v_time, v_delta, v_iota, v_timed;
  // Every instance lives on a stack and is set up by walker_init right
  // after its declaration; the walker record is released with it.
  UntimeWalker() = default;
  UntimeWalker(const UntimeWalker&) = delete;
  UntimeWalker& operator=(const UntimeWalker&) = delete;
  ~UntimeWalker() { base_node_walker_deinit(this); }
};

node_ptr untime(UntimeWalker* w, node_ptr e);

// A formula the walker rewrote in the source language is translated by a
// clone ("untime expression walker clone"): it shares the memo and both
// pair vectors and starts from the walker's divergence condition, and what
// it adds to that condition stays with it.
node_ptr untime_clone(UntimeWalker* w, node_ptr e)
{
  node_ptr divergence = w->divergence;
  node_ptr r = untime(w, e);
  w->divergence = divergence;
  return r;
}

// Declares a monitor or trigger `v` (a name of the source environment) in
// the walker's layer, when there is one and the name is still free there: a
// state variable of the clocks' type, or boolean for a trigger.
void declare_generated(UntimeWalker* w, node_ptr v, bool boolean)
{
  if (w->layer == nullptr) return;
  TarvoEnv_ptr d = w->tr->disc;
  node_ptr dv = port(d, v);
  if (!SymbLayer_can_declare_var(w->layer, dv)) return;
  SymbType_ptr type = boolean ? SymbType_create(d, SYMB_TYPE_BOOLEAN, nullptr)
                              : SymbType_create(d, w->tr->domain == 2 ? SYMB_TYPE_INTEGER : SYMB_TYPE_REAL, nullptr);
  SymbLayer_declare_state_var(w->layer, dv, type);
}

int untime_children_code(node_ptr n) { return translate_untime_children_code(n); }

}  // namespace

// The walker's children: those of the base walker, and those of the
// extended language's nodes that problems and patterns carry (predicates,
// parameter-synthesis quantifiers and options, knowledge agents and
// operators, property patterns).
int translate_untime_children_code(node_ptr n)
{
  if (n == nullptr) return 0;
  switch (node_get_type(n)) {
    case PRED: case PSYNTH_PROB_VALID: case PSYNTH_PROB_SAT: case KLTL_AGENT: case K:
    case INITIALLY_HOLDS: case INITIALLY_HOLDS_AFTER: case INITIALLY_OCCURS: case INITIALLY_OCCURS_AFTER:
    case ALWAYS_HOLDS_AFTER: case ALWAYS_OCCURS_AFTER: case DELAY_EVENT:
      return 3;
    case MONONONE: case MONOPOS: case MONONEG:
      return 0;
    case MAXU: case MINU:
      return 1;
    default:
      return base_node_walker_get_children_code(n);
  }
}

namespace {

node_ptr memo_of(UntimeWalker* w, node_ptr n)
{
  if (n == nullptr) return nullptr;
  auto it = w->memo.find(n);
  return it != w->memo.end() ? it->second : n;
}

bool is_time_operand(node_ptr n)
{
  if (n == nullptr) return false;
  if (node_get_type(n) == TIME) return true;
  return (node_get_type(n) == AT_NEXT || node_get_type(n) == AT_LAST) && car(n) != nullptr &&
         node_get_type(car(n)) == TIME;
}

bool is_comparison(int t) { return t == EQUAL || t == NOTEQUAL || t == LT || t == GT || t == LE || t == GE; }

// The quoted identifier of a generated variable: the prefix, the printed
// expression and "__"; an expression that prints as a quoted identifier
// gives its text without the quotes.
std::string generated_name(const char* prefix, std::string text)
{
  if (!text.empty() && text[0] == '"') text = text.substr(1, text.size() >= 2 ? text.size() - 2 : 0);
  return "\"" + std::string(prefix) + text + "__\"";
}

int visit_untime_expression(BaseNodeWalker_ptr base, node_ptr n, int phase)
{
  auto w = (UntimeWalker*)base;
  TarvoEnv_ptr env = w->environment;
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  if (phase == 0) {
    if (n == nullptr || w->memo.count(n) != 0) return 1;
    const int type = node_get_type(n);
    const int code = untime_children_code(n);
    node_ptr operands[2] = {(code & 1) ? car(n) : nullptr, (code & 2) ? cdr(n) : nullptr};
    if (!is_comparison(type) && type != TIME && type != AT_NEXT && type != AT_LAST) {
      for (node_ptr o : operands) {
        if (is_time_operand(o)) {
          ErrorMgr_rpterr_node(errors, n,
                               "Error: usage of builtin `time` allowed only as operand of: `<`, `>`, `<=`, `>=`, "
                               "`=`, `!=` and as first operand of `@F~`, `@O~` only in comparisons\n");
        }
      }
    }
    if (!is_comparison(type) && type != TIME_UNTIL && type != TIME_SINCE) {
      for (node_ptr o : operands) {
        if (o != nullptr && (node_get_type(o) == TIME_UNTIL || node_get_type(o) == TIME_SINCE)) {
          ErrorMgr_rpterr_node(errors, n,
                               "Error: usage of LTL operator `%s` allowed only as operand of: `<`, `>`, `<=`, "
                               "`>=`, `=`, `!=`\n",
                               node_get_type(o) == TIME_UNTIL ? "time_until" : "time_since");
        }
      }
    }
    // A bound reads the monitor of the time until or since the operand, and
    // its comparison with it is stable within intervals only when the bound
    // does not change with time: with a clock in the bound the check of
    // G (l = 0 -> F [0, 2 - x] l = 1) (x a clock) never ends.
    switch (type) {
      case BOUNDED_UNTIL: case BOUNDED_SINCE:
      case OP_FUTURE: case OP_ONCE: case OP_GLOBAL: case OP_HISTORICAL: {
        node_ptr b = cdr(n);
        if (b == nullptr || node_get_type(b) != TWODOTS) break;
        const bool from_zero = is_number(car(b), 0);
        const bool to_infinity = cdr(b) != nullptr && node_get_type(cdr(b)) == PLUS_INFINITY;
        if (from_zero == to_infinity) break;  // [0, +oo), or unsupported
        node_ptr k = to_infinity ? car(b) : cdr(b);
        if (has_clock(w->st, k) || depends_on_noncontinuous(w->st, k) || depends_on_input(w->st, k)) {
          ErrorMgr_rpterr_node(errors, n,
                               "Error: the bound of a timed operator can be only an expression that is constant "
                               "with respect to time\n");
        }
        break;
      }
      default: break;
    }
    return 0;
  }
  // Post-visit: translate from the children's translations.
  if (n == nullptr) return 0;
  const int type = node_get_type(n);
  const int code = untime_children_code(n);
  node_ptr a = (code & 1) ? memo_of(w, car(n)) : nullptr;
  node_ptr b = (code & 2) ? memo_of(w, cdr(n)) : nullptr;
  node_ptr not_timed = find(env, NOT, w->v_timed);
  node_ptr r = nullptr;
  switch (type) {
    case TIME: r = w->v_time; break;
    case CLOCK: r = find(env, w->tr->domain == 2 ? INTEGER : REAL); break;
    case AND:
    case OR:
      r = a == nullptr ? b : (b == nullptr ? a : find(env, type, a, b));
      break;
    case UNTIL:
    case SINCE:
      // b | (a OP (b & (a | __iota)))
      r = find(env, OR, b, find(env, type, a, find(env, AND, b, find(env, OR, a, w->v_iota))));
      break;
    case OP_NEXT: r = find(env, AND, find(env, OP_NEXT, a), not_timed); break;
    case OP_PREC:
    case OP_NOTPRECNOT: r = find(env, type, find(env, AND, a, not_timed)); break;
    case OP_TIMED_NEXT:
    case OP_TIMED_PREC: {
      node_ptr bb = find(env, AND, find(env, NOT, w->v_iota), a);
      r = find(env, OR, bb, find(env, type == OP_TIMED_NEXT ? OP_NEXT : OP_PREC, bb));
      break;
    }
    case TIME_UNTIL:
    case TIME_SINCE: {
      // The monitor holds minus the time until e (resp. the time since e).
      const std::string text = generated_name("__time_at_", printed(env, n));
      node_ptr v = name_node(env, text.c_str());
      // Each translated property carries the defining constraint of every
      // monitor it reads, also when an earlier property made the monitor:
      // two properties F [0, 5] x > 1 translated into one layer, the second
      // without the constraint, read a free monitor there and fail on runs
      // that no timed run has.
      bool defined = false;
      for (auto& m : w->time_at) defined = defined || m.first == v;
      if (!defined) {
        declare_generated(w, v, false);
        node_ptr iota = w->v_iota, delta = w->v_delta;
        node_ptr na = find(env, NOT, a);
        auto X = [&](node_ptr e) { return find(env, OP_NEXT, e); };
        auto And = [&](node_ptr x, node_ptr y) { return find(env, AND, x, y); };
        auto Or = [&](node_ptr x, node_ptr y) { return find(env, OR, x, y); };
        auto Imp = [&](node_ptr x, node_ptr y) { return find(env, IMPLIES, x, y); };
        auto Eq = [&](node_ptr x, node_ptr y) { return find(env, EQUAL, x, y); };
        node_ptr nv = find(env, NEXT, v);
        node_ptr plus = find(env, PLUS, v, delta);
        node_ptr zero = find(env, NUMBER, NODE_FROM_INT(0));
        node_ptr enter = Or(And(find(env, NOT, iota), a), And(X(find(env, NOT, iota)), X(a)));
        node_ptr c;
        if (type == TIME_UNTIL) {
          c = And(Imp(And(Or(iota, na), X(na)), Eq(nv, plus)),
                  And(Imp(And(Or(iota, na), And(X(iota), X(a))), Eq(v, find(env, UMINUS, delta))), Imp(enter, Eq(v, zero))));
        } else {
          c = And(And(Imp(And(And(iota, a), Or(X(iota), X(na))), Eq(nv, delta)), Imp(enter, Eq(nv, zero))),
                  Imp(And(na, Or(X(iota), X(na))), Eq(nv, plus)));
        }
        w->time_at.emplace_back(v, c);
      }
      r = type == TIME_UNTIL ? find(env, UMINUS, v) : v;
      break;
    }
    case AT_NEXT:
    case AT_LAST: {
      // e1 @F~ e2 (e1 @O~ e2): the value of e1 at the next (last) time e2
      // holds. With b = !__iota & tr(e2) and N = X b (Y b), a trigger t <->
      // (b | N) says that time is now (e2 holds on an interval that starts
      // or ends here); otherwise the value is that of the at-expression of
      // the discrete model tr(e1) OP (tr(e2) | N), whose monitor the formula
      // rewriter of the discrete environment makes when an engine rewrites
      // the property. The translation is t ? tr(e1) : (tr(e1) OP (tr(e2) | N)).
      const bool future = type == AT_NEXT;
      node_ptr bb = find(env, AND, find(env, NOT, w->v_iota), b);
      node_ptr N = find(env, future ? OP_NEXT : OP_PREC, bb);
      const std::string ttext = generated_name("__at_trigger_", printed(env, cdr(n)));
      node_ptr t = name_node(env, ttext.c_str());
      bool defined = false;
      for (auto& mm : w->time_at) defined = defined || mm.first == t;
      if (!defined) {
        declare_generated(w, t, true);
        w->time_at.emplace_back(t, find(env, IFF, t, find(env, OR, bb, N)));
      }
      r = find(env, IFTHENELSE, find(env, COLON, t, a), find(env, type, a, find(env, OR, b, N)));
      break;
    }
    case BOUNDED_UNTIL: case BOUNDED_SINCE:
    case OP_FUTURE: case OP_ONCE: case OP_GLOBAL: case OP_HISTORICAL: {
      // The operand p, and for c U[..] p and c S[..] p (the bounded node
      // over the UNTIL or SINCE node) the condition c, TRUE otherwise.
      const bool with_condition = type == BOUNDED_UNTIL || type == BOUNDED_SINCE;
      node_ptr tt = find(env, TRUEEXP);
      node_ptr p = with_condition ? cdr(car(n)) : car(n);
      node_ptr c = with_condition ? car(car(n)) : tt;
      node_ptr tp = memo_of(w, p);
      node_ptr bound = cdr(n);
      const bool to_infinity = bound != nullptr && node_get_type(cdr(bound)) == PLUS_INFINITY;
      // The unbounded operator, for [0, +oo) and the other bounds that
      // leave nothing to wait for.
      node_ptr unbounded = with_condition ? a : find(env, type, a);
      if (bound == nullptr || (to_infinity && is_number(car(bound), 0))) {
        r = unbounded;
        break;
      }
      if (!is_number(car(bound), 0) && !to_infinity) ErrorMgr_rpterr_node(errors, n, "Unsupported bounded operator: ");
      if (type == OP_GLOBAL || type == OP_HISTORICAL) {
        // G[a,b] p = !F[a,b] !p, H[a,b] p = !O[a,b] !p.
        node_ptr dual = find(env, NOT, find(env, type == OP_GLOBAL ? OP_FUTURE : OP_ONCE, find(env, NOT, p), bound));
        r = untime_clone(w, dual);
        break;
      }
      const bool future = type == OP_FUTURE || type == BOUNDED_UNTIL;
      node_ptr zero = find(env, NUMBER, NODE_FROM_INT(0));
      node_ptr now = find(env, TWODOTS, zero, zero);
      if (to_infinity) {
        // c U[l,+oo) p: c holds for l time units at least (for ever, or
        // until a !c at least l away), and at every instant of the next l
        // (any step of the instant where c did not fail before at the same
        // instant) c U p holds: G[0,l] O[0,0] (f & c U p). c S[l,+oo) p
        // mirrors it, after l time units have passed (a time comparison of
        // the property, stable within intervals and passed for ever on a
        // divergent run). With c TRUE: F[l,+oo) p, O[l,+oo) p. The bound
        // chooses between this form (l > 0) and the unbounded operator.
        node_ptr l = car(bound);
        node_ptr upto = find(env, TWODOTS, zero, l);
        const bool plain = c == tt;
        node_ptr base = plain ? find(env, future ? OP_FUTURE : OP_ONCE, p) : find(env, future ? UNTIL : SINCE, c, p);
        // body = K & G[0,l] (O[0,0] (f & base)) (mirrored for the past),
        // K and f being TRUE when c is.
        node_ptr f = tt, K = tt;
        if (!plain) {
          node_ptr not_c = find(env, NOT, c);
          node_ptr nc = find(env, future ? OP_ONCE : OP_FUTURE, not_c, now);
          f = find(env, NOT, find(env, OR, find(env, future ? OP_PREC : OP_NEXT, nc),
                                  find(env, future ? OP_TIMED_PREC : OP_TIMED_NEXT, nc)));
          node_ptr always_c = find(env, future ? OP_GLOBAL : OP_HISTORICAL, c);
          node_ptr long_c = find(env, AND, c, find(env, GE, find(env, future ? TIME_UNTIL : TIME_SINCE, not_c), l));
          K = find(env, OR, always_c, long_c);
        }
        node_ptr body = find(env, AND, K,
                             find(env, future ? OP_GLOBAL : OP_HISTORICAL,
                                  find(env, future ? OP_ONCE : OP_FUTURE, find(env, AND, f, base), now), upto));
        node_ptr tl = untime(w, l);
        node_ptr waited = untime_clone(w, body);
        if (!future) {
          waited = find(env, AND, find(env, GE, w->v_time, tl), waited);
          w->time_cmps.emplace_back(w->v_time, tl);
          // Time passes a bound fixed for the run on every divergent run. A
          // bound that may change is left out of the divergence condition:
          // with O [x, +oo) b, x an integer variable that discrete steps may
          // raise faster than time passes, F G (time > x) in the premise
          // would rule out the very runs on which the property fails.
          if (!depends_on_changing_number(w->st, l)) {
            node_ptr gt = find(env, GT, w->v_time, tl);
            w->divergence = w->divergence == nullptr ? gt : find(env, AND, w->divergence, gt);
          }
        }
        r = find(env, AND, find(env, IMPLIES, find(env, GT, tl, zero), waited),
                 find(env, IMPLIES, find(env, LE, tl, zero), unbounded));
        break;
      }
      // c U[0,u] p: p now, or c & !p until p with the time until p at most
      // k = max(0, u), or until the instant p starts (on an open interval's
      // end, the time until p then below k); c S[0,u] p mirrors it.
      node_ptr u = cdr(bound);
      node_ptr k;
      if (node_get_type(u) == NUMBER) {
        k = node_get_int(u) < 0 ? zero : u;
      } else {
        node_ptr tu = untime(w, u);
        // max(0, u) written as a case: the language's max node is refused by
        // the SMT encoding ("Min/Max operation not supported"), so a symbolic
        // bound F [0, x] p could not be checked by the SMT engines.
        k = find(env, IFTHENELSE, find(env, COLON, find(env, GE, tu, zero), tu), zero);
      }
      node_ptr m = untime(w, find(env, future ? TIME_UNTIL : TIME_SINCE, p));
      node_ptr c_not_p = find(env, AND, c, find(env, NOT, p));
      node_ptr sa = find(env, future ? UNTIL : SINCE, c_not_p, p);
      node_ptr sb = find(env, future ? UNTIL : SINCE, c_not_p,
                         find(env, AND, c, find(env, future ? OP_TIMED_NEXT : OP_TIMED_PREC, find(env, AND, c, p))));
      node_ptr ta = untime_clone(w, sa), tb = untime_clone(w, sb);
      r = find(env, OR, tp, find(env, OR, find(env, AND, ta, find(env, LE, m, k)), find(env, AND, tb, find(env, LT, m, k))));
      if (future) {
        node_ptr neg_m = node_get_type(m) == UMINUS ? car(m) : find(env, UMINUS, m);
        node_ptr neg_k = node_get_type(k) == NUMBER ? find(env, NUMBER, NODE_FROM_INT(-node_get_int(k))) : find(env, UMINUS, k);
        w->time_cmps.emplace_back(neg_m, neg_k);
      } else {
        w->time_cmps.emplace_back(m, k);
      }
      break;
    }
    default:
      if (code == 0) r = n;
      else r = find(env, type, a, b);
      if (is_comparison(type)) {
        // Comparisons of `time`: the other side must not change with time.
        node_ptr other = nullptr, value = nullptr;
        if (is_time_operand(car(n))) {
          other = cdr(n);
          value = b;
        } else if (is_time_operand(cdr(n))) {
          other = car(n);
          value = a;
        }
        if (other != nullptr) {
          if (has_clock(w->st, other) || depends_on_noncontinuous(w->st, other)) {
            ErrorMgr_rpterr_node(errors, n,
                                 "Error: `time` can be compared only to expressions that are constant with respect "
                                 "to time\n");
          }
          if (depends_on_nothing(w->st, other) && number_of(w->st, value) != nullptr) value = number_of(w->st, value);
          w->time_cmps.emplace_back(w->v_time, value);
          if (!depends_on_changing_number(w->st, other)) {
            node_ptr gt = find(env, GT, w->v_time, value);
            w->divergence = w->divergence == nullptr ? gt : find(env, AND, w->divergence, gt);
          }
        } else {
          // Comparisons of time_until and time_since: the other side must not
          // change with time either, and the comparison of the monitor (v
          // for time_since, -v, the time until, for time_until) is stable
          // within intervals like one of `time`.
          auto is_monitor = [](node_ptr x) {
            return x != nullptr && (node_get_type(x) == TIME_UNTIL || node_get_type(x) == TIME_SINCE);
          };
          node_ptr monitor = nullptr, term = nullptr;
          if (is_monitor(car(n))) {
            monitor = car(n), other = cdr(n), term = a, value = b;
          } else if (is_monitor(cdr(n))) {
            monitor = cdr(n), other = car(n), term = b, value = a;
          }
          if (monitor != nullptr) {
            if (has_clock(w->st, other) || depends_on_noncontinuous(w->st, other)) {
              ErrorMgr_rpterr_node(errors, n,
                                   "Error: `time_until` and `time_since` can be compared only to expressions that "
                                   "are constant with respect to time\n");
            }
            auto neg = [&](node_ptr x) {
              if (node_get_type(x) == UMINUS) return car(x);
              if (node_get_type(x) == NUMBER) return find(env, NUMBER, NODE_FROM_INT(-node_get_int(x)));
              return find(env, UMINUS, x);
            };
            if (depends_on_nothing(w->st, other) && number_of(w->st, value) != nullptr) value = number_of(w->st, value);
            if (node_get_type(monitor) == TIME_UNTIL) w->time_cmps.emplace_back(neg(term), neg(value));
            else w->time_cmps.emplace_back(term, value);
          }
        }
      }
      break;
  }
  w->memo[n] = r;
  return 0;
}

void walker_init(UntimeWalker* w, TranslateUntime_ptr tr, SymbLayer_ptr layer = nullptr)
{
  TarvoEnv_ptr env = env_of(tr);
  base_node_walker_init(w, env, "untime expression walker");
  w->visit = visit_untime_expression;
  w->get_children_code = [](BaseNodeWalker_ptr, node_ptr n) { return untime_children_code(n); };
  w->tr = tr;
  w->layer = layer;
  w->st = FlatHierarchy_get_symb_table(tr->src);
  w->v_time = name_node(env, "time");
  w->v_delta = name_node(env, "__delta");
  w->v_iota = name_node(env, "__iota");
  w->v_timed = name_node(env, "__is_timed_trans");
}

node_ptr untime(UntimeWalker* w, node_ptr e)
{
  if (e == nullptr) return nullptr;
  BaseNodeWalker_walk(w, e);
  return memo_of(w, e);
}

/* ---------------------------------------------------- model translation */

const char* const kReserved[] = {"__delta", "__is_timed_trans", "__iota", "time"};

// Progress of the translation, at verbose level 2.
void log_step(TarvoEnv_ptr env, const char* what)
{
  Logger_vlog(Logger_of(env), OptsHandler_of(env), 2, "%s: %s\n", "TranslateUntime", what);
}

// The type of a symbol of the discrete model whose source type holds a
// clock: the clock inner type for a clock, an array of the same bounds over
// the replaced element type for an array of clocks; null for every other
// type (the symbol is then copied as it is).
SymbType_ptr replaced_type(TranslateUntime_ptr t, TarvoEnv_ptr d, SymbType_ptr type)
{
  if (type == nullptr) return nullptr;
  if (SymbType_is_clock(type)) return E2E_port_type(env_of(t), d, t->clock_type);
  if (!SymbType_is_array(type)) return nullptr;
  SymbType_ptr sub = replaced_type(t, d, SymbType_get_array_subtype(type));
  if (sub == nullptr) return nullptr;
  return SymbType_create_array(sub, SymbType_get_array_lower_bound(type), SymbType_get_array_upper_bound(type));
}

// The destination symbol table: the source's layers with their policies
// and classes, clock symbols declared by hand with the clock inner type
// (input clocks as state variables: they advance with time), defines with
// their translated bodies, every other symbol copied as it is; then the
// four symbols of the discretisation in "model".
void populate_symbols(TranslateUntime_ptr t, SymbTable_ptr dst)
{
  TarvoEnv_ptr env = env_of(t);
  TarvoEnv_ptr d = t->disc;
  SymbTable_ptr st = FlatHierarchy_get_symb_table(t->src);
  log_step(env, "populate destination symbol table\n");
  Set_t by_hand = Set_MakeEmpty();
  ScopeGuard release([&] { Set_ReleaseSet(by_hand); });
  // Defines are declared after the copy, over the discrete model's names:
  // their bodies may read `time` or the timed operators, which the discrete
  // environment does not know.
  std::vector<std::pair<SymbLayer_ptr, node_ptr>> defines;
  NodeList_ptr layers = SymbTable_get_layers(st);
  NODE_LIST_FOREACH(layers, li)
  {
    auto src_layer = (SymbLayer_ptr)NodeList_get_elem_at(layers, li);
    if (strcmp(SymbLayer_get_name(src_layer), "____PI___LAYER___") == 0) continue;
    SymbLayer_ptr layer = E2E_copy_layer(st, src_layer, dst);
    SymbLayerIter iter;
    for (SymbLayer_gen_iter(src_layer, &iter, STT_VAR | STT_VARIABLE_ARRAY | STT_DEFINE);
         !SymbLayer_iter_is_end(src_layer, &iter); SymbLayer_iter_next(src_layer, &iter)) {
      node_ptr v = SymbLayer_iter_get_symbol(src_layer, &iter);
      if (SymbTable_is_symbol_define(st, v)) {
        defines.emplace_back(layer, v);
        by_hand = Set_AddMember(by_hand, (Set_Element_t)v);
        continue;
      }
      const bool array = SymbTable_is_symbol_variable_array(st, v);
      SymbType_ptr type = array ? SymbTable_get_variable_array_type(st, v) : SymbTable_get_var_type(st, v);
      SymbType_ptr replaced = replaced_type(t, d, type);
      const std::string name = printed(env, v);
      if (replaced == nullptr) {
        if (!array && SymbTable_is_var_non_continuous(st, v)) t->noncontinuous->insert(name);
        continue;
      }
      node_ptr dv = E2E_port_node(env, d, v);
      if (array) {
        SymbLayer_declare_variable_array(layer, dv, replaced);
      } else if (SymbTable_is_symbol_state_var(st, v) || SymbTable_is_symbol_input_var(st, v)) {
        SymbLayer_declare_state_var(layer, dv, replaced);
      } else {
        // The reader gives clocks as state or input variables only.
        UTILS_UNREACHABLE();
      }
      t->clocks->insert(name);
      by_hand = Set_AddMember(by_hand, (Set_Element_t)v);
    }
  }
  E2E_copy_table(st, dst, nullptr, by_hand);
  const char* default_class = SymbTable_get_default_layers_class_name(st);
  if (default_class != nullptr) SymbTable_set_default_layers_class_name(dst, default_class);
  for (auto& [layer, v] : defines) {
    UntimeWalker w;
    walker_init(&w, t);
    node_ptr body = untime(&w, SymbTable_get_define_flatten_body(st, v));
    SymbLayer_declare_define(layer, E2E_port_node(env, d, v), nullptr, E2E_port_node(env, d, body));
  }
  SymbTable_unmark_all_non_continuous_vars(dst);

  // The symbols of the discretisation.
  SymbLayer_ptr model = SymbTable_get_layer(dst, "model");
  if (model == nullptr) {
    model = SymbTable_create_layer(dst, "model", SYMB_LAYER_POS_BOTTOM);
    if (default_class != nullptr) SymbTable_layer_add_to_class(dst, "model", default_class);
  }
  node_ptr time = name_node(d, "time");
  SymbLayer_declare_state_var(model, time, E2E_port_type(env, d, t->clock_type));
  t->clocks->insert("time");
  // The other three names may be taken by symbols of the source.
  auto reserved = [&](node_ptr n, bool declarable) {
    if (declarable) return;
    StreamMgr_nprint_error(StreamMgr_of(env), printer_of(d), "Invalid usage of reserved word: %N\n", n);
    ErrorMgr_rpterr(ErrorMgr_of(env), "%s", "");
  };
  node_ptr delta = name_node(d, "__delta");
  reserved(delta, SymbLayer_can_declare_var(model, delta));
  SymbLayer_declare_input_var(model, delta, E2E_port_type(env, d, t->clock_type));
  node_ptr timed = name_node(d, "__is_timed_trans");
  reserved(timed, SymbLayer_can_declare_define(model, timed));
  SymbLayer_declare_define(model, timed, nullptr, find(d, NOTEQUAL, time, find(d, NEXT, time)));
  node_ptr iota = name_node(d, "__iota");
  reserved(iota, SymbLayer_can_declare_var(model, iota));
  SymbLayer_declare_state_var(model, iota, SymbType_create(d, SYMB_TYPE_BOOLEAN, nullptr));
  for (const char* r : kReserved) t->hidden->insert(r);
}

// x & y, where a null side is absent.
node_ptr and_nil(TarvoEnv_ptr env, node_ptr x, node_ptr y)
{
  if (x == nullptr) return y;
  if (y == nullptr) return x;
  return find(env, AND, x, y);
}

// The constraints of the discrete model, translated from the source's and
// set on the destination hierarchy `fh`.
void kavri_translate_untime_translate_constraints(TranslateUntime_ptr t, FlatHierarchy_ptr fh)
{
  TarvoEnv_ptr env = env_of(t);
  TarvoEnv_ptr d = t->disc;
  FlatHierarchy_ptr src = t->src;
  SymbTable_ptr st = FlatHierarchy_get_symb_table(src);
  SymbTable_ptr dst = FlatHierarchy_get_symb_table(fh);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  auto to_d = [&](node_ptr n) { return E2E_port_node(env, d, n); };
  node_ptr time = name_node(d, "time"), delta = name_node(d, "__delta"), iota = name_node(d, "__iota"),
           timed = name_node(d, "__is_timed_trans");
  node_ptr zero = find(d, NUMBER, NODE_FROM_INT(0));
  node_ptr next_iota = find(d, NEXT, iota);

  log_step(env, "translate source into destination constraints\n");
  UntimeWalker w;
  walker_init(&w, t);
  log_step(env, "translate INIT constraints\n");
  FlatHierarchy_set_init(fh, and_nil(d, to_d(untime(&w, FlatHierarchy_get_init(src))),
                                     find(d, AND, find(d, EQUAL, time, zero), iota)));

  log_step(env, "translate TRANS constraints\n");
  // S: continuous variables keep their values across a timed transition,
  // clocks advance by __delta.
  node_ptr frame = find(d, TRUEEXP);
  NodeList_ptr layers = SymbTable_get_layers(dst);
  NODE_LIST_FOREACH(layers, li)
  {
    auto layer = (SymbLayer_ptr)NodeList_get_elem_at(layers, li);
    SymbLayerIter iter;
    for (SymbLayer_gen_iter(layer, &iter, STT_VAR); !SymbLayer_iter_is_end(layer, &iter);
         SymbLayer_iter_next(layer, &iter)) {
      node_ptr v = SymbLayer_iter_get_symbol(layer, &iter);
      if (v == iota || SymbTable_is_symbol_input_var(dst, v) || SymbTable_is_symbol_frozen_var(dst, v)) continue;
      const std::string name = printed(d, v);
      if (t->noncontinuous->count(name) != 0) continue;
      node_ptr value = t->clocks->count(name) != 0 ? find(d, PLUS, v, delta) : v;
      frame = find(d, AND, frame, find(d, EQUAL, find(d, NEXT, v), value));
    }
  }
  node_ptr urgent = to_d(untime(&w, FlatHierarchy_get_urgent(src)));
  node_ptr trans = to_d(untime(&w, FlatHierarchy_get_trans(src)));
  node_ptr no_delay = find(d, EQUAL, delta, zero);
  node_ptr c1 = urgent != nullptr ? find(d, IMPLIES, urgent, no_delay) : find(d, TRUEEXP);
  node_ptr c2 = find(d, IMPLIES, timed, find(d, AND, find(d, AND, find(d, TRUEEXP), find(d, GT, delta, zero)), frame));
  node_ptr c3 = find(d, IMPLIES, find(d, NOT, timed),
                     find(d, AND, and_nil(d, trans, no_delay), find(d, AND, iota, next_iota)));
  node_ptr c4 = find(d, IMPLIES, find(d, OR, find(d, NOT, iota), find(d, NOT, next_iota)), timed);
  FlatHierarchy_set_trans(fh, find(d, AND, find(d, AND, find(d, AND, c1, c2), c3), c4));

  // INVAR: an implication with a clock subexpression is a timed invariant
  // (condition -> convex formula over clocks); every other conjunct is pure
  // and must have no clock. The timed ones are checked first.
  log_step(env, "translate INVAR constraints\n");
  std::vector<node_ptr> conjuncts, todo{FlatHierarchy_get_invar(src)};
  while (!todo.empty()) {
    node_ptr n = todo.back();
    todo.pop_back();
    if (n == nullptr) continue;
    if (node_get_type(n) == AND || node_get_type(n) == CONS) {
      todo.push_back(cdr(n));
      todo.push_back(car(n));
      continue;
    }
    conjuncts.push_back(n);
  }
  std::vector<node_ptr> timed_inv, pure;
  for (node_ptr c : conjuncts) {
    ScopedValue line(tarvo_yylineno, node_get_lineno(c));
    (node_get_type(c) == IMPLIES && has_clock(st, c) ? timed_inv : pure).push_back(c);
  }
  for (node_ptr c : timed_inv) {
    if (node_get_type(c) != IMPLIES) {
      ErrorMgr_rpterr_node(errors, c, "The timed invariant must have an implication as root operator\n");
    }
    if (has_clock(st, car(c))) {
      ErrorMgr_rpterr_node(errors, c,
                           "The timed invariant condition can not contain `clock` type on the left side of the "
                           "implication\n");
    }
    if (!is_convex(st, cdr(c))) {
      ErrorMgr_rpterr_node(errors, c,
                           "The timed invariant condition on the right side of the implication is not a convex "
                           "formula.\n");
    }
    if (depends_on_noncontinuous(st, car(c))) {
      ErrorMgr_rpterr_node(errors, c,
                           "The timed invariant condition can not contain `nondiverging` symbols on the left side "
                           "of the implication\n");
    }
  }
  for (node_ptr c : pure) {
    if (has_clock(st, c)) {
      ErrorMgr_rpterr_node(errors, c,
                           "The invariant can not contain `Clock`, syntax allows: `INVAR no_clock_simple_expr` or"
                           "`INVAR no_clock_simple_expr -> convex_clock_simple_expr`\n");
    }
  }
  auto conjunction = [&](const std::vector<node_ptr>& list) {
    node_ptr r = nullptr;
    for (node_ptr c : list) r = and_nil(d, r, to_d(untime(&w, c)));
    return r;
  };
  node_ptr invar_pure = conjunction(pure);
  node_ptr invar_timed = conjunction(timed_inv);
  node_ptr invar = and_nil(d, invar_pure, invar_timed);
  if (invar != nullptr) FlatHierarchy_add_invar(fh, invar);

  // ASSIGN: initial assignments join INIT, next assignments hold on
  // discrete transitions only, plain assignments stay.
  log_step(env, "translate ASSIGN constraints\n");
  node_ptr assign = nullptr;
  array_t* names = SymbTable_get_class_layer_names(st, nullptr);
  for (int i = 0; names != nullptr && i < array_count(names); ++i) {
    SymbLayer_ptr layer = SymbTable_get_layer(st, array_fetch(const char*, names, i));
    if (layer == nullptr) continue;
    SymbLayerIter iter;
    for (SymbLayer_gen_iter(layer, &iter, STT_VAR); !SymbLayer_iter_is_end(layer, &iter);
         SymbLayer_iter_next(layer, &iter)) {
      node_ptr v = SymbLayer_iter_get_symbol(layer, &iter);
      node_ptr dv = to_d(v);
      node_ptr e = FlatHierarchy_lookup_assign(src, find(env, SMALLINIT, v));
      if (e != nullptr) FlatHierarchy_add_init(fh, find(d, EQUAL, dv, to_d(untime(&w, e))));
      e = FlatHierarchy_lookup_assign(src, v);
      if (e != nullptr) {
        node_ptr te = to_d(untime(&w, e));
        FlatHierarchy_insert_assign(fh, dv, te);
        node_ptr eq = find(d, EQDEF, dv, te);
        assign = assign == nullptr ? eq : find(d, AND, assign, eq);
      }
      e = FlatHierarchy_lookup_assign(src, find(env, NEXT, v));
      if (e != nullptr) {
        SymbType_ptr ty = TypeChecker_get_expression_type(SymbTable_get_type_checker(st), e, nullptr);
        const bool set = ty != nullptr && SymbType_is_set(ty);
        FlatHierarchy_add_trans(fh, find(d, IMPLIES, find(d, NOT, timed),
                                         find(d, set ? SETIN : EQUAL, find(d, NEXT, dv), to_d(untime(&w, e)))));
      }
    }
  }
  if (assign != nullptr) FlatHierarchy_set_assign(fh, NodeMgr_cons(nodes_of(d), NodeMgr_cons(nodes_of(d), nullptr, assign), nullptr));

  // The mirrors, predicates and fairness constraints of the source: only
  // the fair runs of the timed model are runs of the discrete model.
  auto fresh_list = [&](node_ptr list, const std::function<node_ptr(node_ptr)>& each) {
    std::vector<node_ptr> items;
    for (node_ptr l = list; l != nullptr; l = cdr(l)) items.push_back(each(car(l)));
    node_ptr out = nullptr;
    for (auto it = items.rbegin(); it != items.rend(); ++it) out = NodeMgr_cons(nodes_of(d), *it, out);
    return out;
  };
  FlatHierarchy_set_mirror(fh, fresh_list(FlatHierarchy_get_mirrors(src), [&](node_ptr m) { return to_d(m); }));
  FlatHierarchy_set_pred(fh, fresh_list(FlatHierarchy_get_preds(src), [&](node_ptr pred) {
    node_ptr eq = car(pred);
    node_ptr body = untime(&w, Compile_FlattenSexp(st, cdr(eq), nullptr));
    return to_d(find(env, node_get_type(pred), find(env, node_get_type(eq), car(eq), body), cdr(pred)));
  }));
  FlatHierarchy_set_compassion(fh, fresh_list(FlatHierarchy_get_compassion(src), [&](node_ptr c) {
    node_ptr pair = Compile_FlattenSexp(st, c, nullptr);
    return to_d(find(env, node_get_type(pair), untime(&w, car(pair)), untime(&w, cdr(pair))));
  }));
  FlatHierarchy_set_justice(fh, fresh_list(FlatHierarchy_get_justice(src), [&](node_ptr j) {
    return to_d(untime(&w, Compile_FlattenSexp(st, j, nullptr)));
  }));

  t->divergence = w.divergence;
}

// The packages of the discrete environment: the core, the flattener, the
// extended language (printers, type checkers and walkers of the extended
// nodes, knowledge and parameter-synthesis problems, property patterns),
// the at-expression formula rewriter (at-expressions of the translated
// properties become monitors when an engine rewrites them), the SMT
// encoding and the infinite-trace plug-ins. Stopped in the reverse order.
void start_disc_packages(TarvoEnv_ptr d)
{
  CInit_init(d);
  CompileFlatten_init_flattener(d);
  KavriNodePkg_init(d);
  KavriCompilePkg_init(d);
  Kltl_init(d);
  KavriProbPkg_init(d);
  Param_init(d);
  WffAtExprRewriterPkg_init(d);
  Parvend_init(d);
  InfiniteTracePkg_init(d);
}

void stop_disc_packages(TarvoEnv_ptr d)
{
  InfiniteTracePkg_quit(d);
  Parvend_quit(d);
  WffAtExprRewriterPkg_quit(d);
  Param_quit(d);
  KavriProbPkg_quit(d);
  Kltl_quit(d);
  KavriCompilePkg_quit(d);
  KavriNodePkg_quit(d);
  CompileFlatten_quit_flattener(d);
  CInit_end(d);
}

// Builds the discrete model in the discrete environment: its packages, the
// destination symbol table and hierarchy (stored as the environment's flat
// hierarchy), the translated constraints, the machine, the encodings and
// the trace machinery over the SMT encoding. Errors of the translation
// unwind to the caller; a machine or encoding that cannot be built answers
// false.
bool build_disc(TranslateUntime_ptr t)
{
  TarvoEnv_ptr env = env_of(t);
  InDisc in(t);
  TarvoEnv_ptr d = t->disc;
  start_disc_packages(d);
  t->disc_ready = true;
  // The discrete environment logs as the source one does; its other
  // options keep their defaults.
  set_verbose_level(OptsHandler_of(d), get_verbose_level(OptsHandler_of(env)));
  StreamMgr_set_output_stream(StreamMgr_of(d), StreamMgr_get_output_stream(StreamMgr_of(env)));
  StreamMgr_set_error_stream(StreamMgr_of(d), StreamMgr_get_error_stream(StreamMgr_of(env)));
  auto dst = (SymbTable_ptr)TarvoEnv_get_value(d, ENV_SYMB_TABLE);
  populate_symbols(t, dst);
  FlatHierarchy_ptr fh = FlatHierarchy_create(dst);
  TarvoEnv_set_or_replace_value(d, ENV_FLAT_HIERARCHY, fh);
  t->dst = fh;
  kavri_translate_untime_translate_constraints(t, fh);
  // The machine's variables: every variable of the destination, in layer
  // order.
  NodeList_ptr layers = SymbTable_get_layers(dst);
  NODE_LIST_FOREACH(layers, li)
  {
    auto layer = (SymbLayer_ptr)NodeList_get_elem_at(layers, li);
    SymbLayerIter iter;
    for (SymbLayer_gen_iter(layer, &iter, STT_VAR); !SymbLayer_iter_is_end(layer, &iter);
         SymbLayer_iter_next(layer, &iter)) {
      FlatHierarchy_add_var(fh, SymbLayer_iter_get_symbol(layer, &iter));
    }
  }
  FlatHierarchy_calculate_vars_constraints(fh);
  cmp_struct_set_read_model(cmps);
  cmp_struct_set_hrc_built(cmps);
  cmp_struct_set_flatten_hrc(cmps);
  // Traces of the discrete model show the layers the source's show.
  TraceMgr_ptr src_traces = TraceMgr_of(env);
  TraceMgr_ptr traces = TraceMgr_of(d);
  NODE_LIST_FOREACH(layers, li)
  {
    const char* name = SymbLayer_get_name((SymbLayer_ptr)NodeList_get_elem_at(layers, li));
    if ((strcmp(name, "model") == 0 || TraceMgr_is_layer_registered(src_traces, name)) &&
        !TraceMgr_is_layer_registered(traces, name)) {
      TraceMgr_register_layer(traces, name);
    }
  }
  return ErrorMgr_protect(ErrorMgr_of(d), [&] {
    Compile_encode_variables(d, nullptr, true);
    t->builder = FsmBuilder_create(d);
    auto fsm = FsmBuilder_create_scalar_sexp_fsm(t->builder, fh, FlatHierarchy_get_vars(fh));
    TarvoEnv_set_value(d, ENV_SEXP_FSM, fsm);
    cmp_struct_set_build_flat_model(cmps);
    // The SMT encoding of the discrete model, the evaluator of its
    // infinite traces and the executors of its traces over it, which the
    // timed executors run: a lasso's loop is replayed for every number of
    // turns.
    Parvend_compile_encode_variables(d);
    TruxEnc_ptr enc = Trux_get_trux_encoding(d);
    TraceMgr_register_evaluator(traces, InfiniteTraceEval_create(enc));
    TraceMgr_register_complete_trace_executor(traces, "smt", "SMT complete infinite trace execution",
                                              COMPLETE_TRACE_EXECUTOR(CompleteInfiniteTraceExecutor_create(fsm, enc)));
    TraceMgr_register_partial_trace_executor(traces, "smt", "SMT partial infinite trace execution (no restart)",
                                             PARTIAL_TRACE_EXECUTOR(PartialInfiniteTraceExecutor_create(fsm, enc, false)));
    TraceMgr_register_partial_trace_executor(traces, "smt_r", "SMT partial infinite trace execution (restart)",
                                             PARTIAL_TRACE_EXECUTOR(PartialInfiniteTraceExecutor_create(fsm, enc, true)));
  });
}

void kavri_translate_untime_model(TranslateBase_ptr base)
{
  auto t = (TranslateUntime_ptr)base;
  TarvoEnv_ptr env = env_of(t);
  t->domain = timed_trace_time_domain(env);
  if (t->domain != 2 && t->domain != 3) return;
  // Integer in discrete time, real in continuous time.
  t->clock_type = SymbTablePkg_clock_inner_type(env);
  Logger_vlog(Logger_of(env), OptsHandler_of(env), 2, "%s: %s\n", "TranslateUntime", "start untiming\n");
  if (!build_disc(t)) {
    ErrorMgr_internal_error(ErrorMgr_of(env), "failed to create encodings for discretized model");
  }
  // The diverging map: clocks and time, analysed over the constraints.
  InDisc in(t);
  NodeList_ptr candidates = NodeList_create();
  // The discrete model's own symbols: a hierarchical name is not one atom.
  SymbTable_ptr dst_st = FlatHierarchy_get_symb_table(t->dst);
  SymbTableIter it;
  SYMB_TABLE_FOREACH(dst_st, it, STT_VAR)
  {
    node_ptr v = SymbTable_iter_get_symbol(dst_st, &it);
    if (t->clocks->count(printed(t->disc, v)) != 0) NodeList_append(candidates, v);
  }
  t->diverging = DivergingVars_new_map(candidates);
  NodeList_destroy(candidates);
  DivergingVarsWalker w;
  diverging_vars_walker_init(&w, t->disc, FlatHierarchy_get_symb_table(t->dst));
  for (node_ptr e : {FlatHierarchy_get_init(t->dst), FlatHierarchy_get_invar(t->dst), FlatHierarchy_get_trans(t->dst)}) {
    collect_diverging_vars(&w, t->diverging, e);
  }
  diverging_vars_walker_deinit(&w);
  log_diverging_vars_map(t->disc, t->diverging, 4);
}

/* ------------------------------------------------ properties and traces */

// The premise under which a translated property reads the discrete
// model's runs: elapses as the time domain has them, the time-at
// monitors' defining constraints (their names hidden, and given to
// `monitors` when there is one), time comparisons stable between time
// points, and divergence.
node_ptr run_premise(TranslateUntime_ptr self, UntimeWalker& w, std::vector<std::string>* monitors)
{
  TarvoEnv_ptr env = env_of(self);
  auto G = [&](node_ptr x) { return find(env, OP_GLOBAL, x); };
  node_ptr dall = w.divergence;
  if (self->divergence != nullptr) dall = dall == nullptr ? self->divergence : find(env, AND, dall, self->divergence);
  // Continuous time: an elapse leads from a time point into an open
  // interval or out of one. Discrete time has no instants between two
  // integers: every state of a run is a time point, and time passes one
  // unit per timed transition, so that every instant of the run is a
  // state the property sees (an elapse of d in one transition would skip
  // the instants between its ends, and G [l, +oo) p with l among them
  // would read only the points before l).
  node_ptr w_runs =
      self->domain == 2
          ? G(find(env, AND, w.v_iota,
                   find(env, IMPLIES, w.v_timed, find(env, EQUAL, w.v_delta, find(env, NUMBER, NODE_FROM_INT(1))))))
          : G(find(env, IMPLIES, w.v_timed, find(env, XOR, w.v_iota, find(env, OP_NEXT, w.v_iota))));
  // The premise is ((TRUE & A) & (W & S)) & P, absent parts left out.
  node_ptr premise = find(env, TRUEEXP);
  if (!w.time_at.empty()) {
    // The monitors' defining constraints hold at every step.
    node_ptr cat = find(env, TRUEEXP);
    for (auto& [v, c] : w.time_at) {
      self->hidden->insert(printed(env, v));
      if (monitors != nullptr) monitors->push_back(printed(env, v));
      cat = find(env, AND, cat, c);
    }
    premise = find(env, AND, premise, G(cat));
  }
  node_ptr stable_cmps = find(env, TRUEEXP);
  std::set<std::pair<node_ptr, node_ptr>> seen;
  for (auto& [x, b] : w.time_cmps) {
    if (!seen.insert({x, b}).second) continue;
    node_ptr le = find(env, LE, x, b), ge = find(env, GE, x, b);
    node_ptr stable = find(env, AND, find(env, IMPLIES, le, find(env, OP_NEXT, le)),
                           find(env, IMPLIES, ge, find(env, OP_PREC, ge)));
    stable_cmps = find(env, AND, stable_cmps, G(find(env, IMPLIES, find(env, NOT, w.v_iota), stable)));
  }
  premise = find(env, AND, premise, find(env, AND, w_runs, stable_cmps));
  if (dall != nullptr) premise = find(env, AND, premise, find(env, OP_FUTURE, G(dall)));
  return premise;
}

node_ptr property_node(TranslateUntime_ptr self, Prop_ptr prop, std::vector<std::string>* monitors,
                       bool* as_ltl = nullptr, SymbLayer_ptr layer = nullptr);

// The property over the discrete model, named as the source property.
Prop_ptr kavri_translate_untime_property(TranslateBase_ptr base, Prop_ptr prop, SymbLayer_ptr layer)
{
  auto t = (TranslateUntime_ptr)base;
  TarvoEnv_ptr env = env_of(t);
  // The discrete environment's compile status is current during the work
  // and the previous one comes back on every way out.
  InDisc in(t);
  Logger_vlog(Logger_of(env), OptsHandler_of(env), 2, "%s: %s\n", "TranslateUntime", "translate properties\n");
  bool ltl = false;
  // The time-at monitors and triggers it reads are declared in the given
  // layer as the walker meets them.
  node_ptr expr = property_node(t, prop, nullptr, &ltl, layer);
  Prop_ptr result = Prop_create_partial(t->disc, E2E_port_node(env, t->disc, expr), ltl ? Prop_Ltl : Prop_get_type(prop));
  if (Prop_get_name(prop) != nullptr) Prop_set_name(result, port(t->disc, Prop_get_name(prop)));
  return result;
}

Trace_ptr untime_trace(TranslateBase_ptr base, Trace_ptr trace)
{
  return TRACE(kavri_translate_untime_trace((TranslateUntime_ptr)base, trace));
}

FlatHierarchy_ptr base_get_dst(TranslateBase_ptr self)
{
  TranslateBase_translate(self);
  return self->dst;
}

FlatHierarchy_ptr base_get_src(TranslateBase_ptr self) { return self->src; }

[[noreturn]] void pure_virtual(TarvoEnv_ptr env)
{
  ErrorMgr_internal_error(ErrorMgr_of(env), "TranslateBase: Pure virtual method not implemented\n");
}

void base_translate(TranslateBase_ptr self) { pure_virtual(env_of(self)); }
Prop_ptr base_trans_prop(TranslateBase_ptr self, Prop_ptr, SymbLayer_ptr) { pure_virtual(env_of(self)); }
Trace_ptr base_trans_trace(TranslateBase_ptr self, Trace_ptr) { pure_virtual(env_of(self)); }

void base_finalize(Object_ptr o, void*)
{
  kavri_translate_base_deinit((TranslateBase_ptr)o);
  MMfree(o);
}

// Stops the discrete environment's packages under its own compile status,
// puts the source's parse tree back, and releases what the translator owns.
void kavri_translate_untime_deinit(TranslateUntime_ptr t)
{
  if (t->simulator != nullptr) TimedTraceSimulate_destroy(t->simulator);
  if (t->disc_ready) {
    InDisc in(t);
    if (TarvoEnv_has_value(t->disc, ENV_SEXP_FSM)) SexpFsm_destroy((SexpFsm_ptr)TarvoEnv_remove_value(t->disc, ENV_SEXP_FSM));
    if (t->builder != nullptr) FsmBuilder_destroy(t->builder);
    // The streams are the source environment's: they stay open.
    StreamMgr_reset_output_stream(StreamMgr_of(t->disc));
    StreamMgr_reset_error_stream(StreamMgr_of(t->disc));
    stop_disc_packages(t->disc);
  }
  TarvoEnv_destroy(t->disc);
  if (t->diverging != nullptr) DivergingVars_free_map(t->diverging);
  delete t->text;
  delete t->hidden;
  delete t->clocks;
  delete t->noncontinuous;
  kavri_translate_base_deinit(t);
}

void kavri_translate_untime_finalize(Object_ptr o, void*)
{
  auto t = (TranslateUntime_ptr)o;
  kavri_translate_untime_deinit(t);
  MMfree(t);
}

// The discrete model in the model language: the declarations of the
// destination table by kind, in layer order, then its constraints.
std::string model_text(TranslateUntime_ptr t)
{
  InDisc in(t);
  TarvoEnv_ptr d = t->disc;
  FlatHierarchy_ptr fh = t->dst;
  SymbTable_ptr st = FlatHierarchy_get_symb_table(fh);
  std::string vars, ivars, frozen, defines, assign;
  // The model's layers: the default class's (not the encodings' bits).
  array_t* names = SymbTable_get_class_layer_names(st, nullptr);
  for (int i = 0; names != nullptr && i < array_count(names); ++i) {
    SymbLayer_ptr layer = SymbTable_get_layer(st, array_fetch(const char*, names, i));
    if (layer == nullptr) continue;
    SymbLayerIter iter;
    for (SymbLayer_gen_iter(layer, &iter, STT_VAR | STT_DEFINE); !SymbLayer_iter_is_end(layer, &iter);
         SymbLayer_iter_next(layer, &iter)) {
      node_ptr v = SymbLayer_iter_get_symbol(layer, &iter);
      const std::string name = printed(d, v);
      if (SymbTable_is_symbol_define(st, v)) {
        defines += "  " + name + " := " + printed(d, SymbTable_get_define_body(st, v)) + ";\n";
        continue;
      }
      char* type = SymbType_sprint(SymbTable_get_var_type(st, v), printer_of(d));
      const std::string decl = "  " + name + " : " + type + ";\n";
      MMfree(type);
      if (SymbTable_is_symbol_input_var(st, v)) ivars += decl;
      else if (SymbTable_is_symbol_frozen_var(st, v)) frozen += decl;
      else vars += decl;
      node_ptr e = FlatHierarchy_lookup_assign(fh, v);
      if (e != nullptr) assign += "  " + name + " := " + printed(d, e) + ";\n";
    }
  }
  std::string s = "MODULE main\n";
  if (!vars.empty()) s += "VAR\n" + vars;
  if (!ivars.empty()) s += "IVAR\n" + ivars;
  if (!frozen.empty()) s += "FROZENVAR\n" + frozen;
  if (!defines.empty()) s += "DEFINE\n" + defines;
  if (!assign.empty()) s += "ASSIGN\n" + assign;
  s += "INIT " + printed(d, FlatHierarchy_get_init(fh)) + ";\n";
  if (FlatHierarchy_get_invar(fh) != nullptr) s += "INVAR " + printed(d, FlatHierarchy_get_invar(fh)) + ";\n";
  s += "TRANS " + printed(d, FlatHierarchy_get_trans(fh)) + ";\n";
  for (node_ptr l = FlatHierarchy_get_mirrors(fh); l != nullptr; l = cdr(l)) {
    s += "MIRROR " + printed(d, car(car(l))) + ";\n";
  }
  for (node_ptr l = FlatHierarchy_get_preds(fh); l != nullptr; l = cdr(l)) {
    node_ptr pred = car(l);
    node_ptr eq = car(pred);
    s += "PRED ";
    if (cdr(pred) != nullptr) s += "[" + printed(d, cdr(pred)) + "] ";
    if (car(eq) != nullptr) s += "<" + printed(d, car(eq)) + "> := ";
    s += printed(d, cdr(eq)) + ";\n";
  }
  for (node_ptr l = FlatHierarchy_get_compassion(fh); l != nullptr; l = cdr(l)) {
    s += "COMPASSION (" + printed(d, car(car(l))) + ", " + printed(d, cdr(car(l))) + ");\n";
  }
  for (node_ptr l = FlatHierarchy_get_justice(fh); l != nullptr; l = cdr(l)) {
    s += "JUSTICE " + printed(d, car(l)) + ";\n";
  }
  return s;
}

}  // namespace

/* ------------------------------------------------------------ interface */

void kavri_translate_base_init(TranslateBase_ptr self, TarvoEnv_ptr env, FlatHierarchy_ptr src)
{
  env_object_init(ENV_OBJECT(self), env);
  self->finalize = base_finalize;
  self->copy = nullptr;
  self->src = src;
  self->dst = nullptr;
  self->translated = false;
  self->translate = base_translate;
  self->trans_prop = base_trans_prop;
  self->trans_trace = base_trans_trace;
  self->get_dst_model = base_get_dst;
  self->get_src_model = base_get_src;
}

void kavri_translate_base_deinit(TranslateBase_ptr self) { env_object_deinit(ENV_OBJECT(self)); }

TranslateBase_ptr TranslateBase_create(TarvoEnv_ptr env, FlatHierarchy_ptr src)
{
  auto self = (TranslateBase_ptr)MMalloc(sizeof(TranslateBase_TAG));
  kavri_translate_base_init(self, env, src);
  return self;
}

void TranslateBase_destroy(TranslateBase_ptr self) { Object_destroy(OBJECT(self), nullptr); }

void TranslateBase_translate(TranslateBase_ptr self)
{
  if (self->translated) return;
  self->translate(self);
  self->translated = true;
}

FlatHierarchy_ptr TranslateBase_get_src_model(TranslateBase_ptr self) { return self->get_src_model(self); }
FlatHierarchy_ptr TranslateBase_get_dst_model(TranslateBase_ptr self) { return self->get_dst_model(self); }
Prop_ptr TranslateBase_trans_property(TranslateBase_ptr self, Prop_ptr prop, SymbLayer_ptr layer)
{
  return self->trans_prop(self, prop, layer);
}
Trace_ptr TranslateBase_trans_trace(TranslateBase_ptr self, Trace_ptr trace) { return self->trans_trace(self, trace); }

namespace {

// The base over the source model, a new discrete environment, an empty set
// of hidden symbols, every other field empty.
void kavri_translate_untime_init(TranslateUntime_ptr t, TarvoEnv_ptr env, FlatHierarchy_ptr src)
{
  kavri_translate_base_init(t, env, src);
  t->finalize = kavri_translate_untime_finalize;
  t->translate = kavri_translate_untime_model;
  t->trans_prop = kavri_translate_untime_property;
  t->trans_trace = untime_trace;
  t->disc = TarvoEnv_create();
  TarvoEnv_set_value(t->disc, kOwnerKey, t);
  t->disc_ready = false;
  t->disc_cmps = nullptr;
  t->disc_parsed = nullptr;
  t->held_parsed = nullptr;
  t->disc_depth = 0;
  t->builder = nullptr;
  t->domain = 1;
  t->clock_type = nullptr;
  t->text = new std::string();
  t->hidden = new std::set<std::string>();
  t->clocks = new std::set<std::string>();
  t->noncontinuous = new std::set<std::string>();
  t->divergence = nullptr;
  t->diverging = nullptr;
  t->simulator = nullptr;
}

}  // namespace

TranslateUntime_ptr TranslateUntime_create(TarvoEnv_ptr env, FlatHierarchy_ptr src)
{
  auto t = (TranslateUntime_ptr)MMalloc(sizeof(TranslateUntime_TAG));
  kavri_translate_untime_init(t, env, src);
  return t;
}

hash_ptr TranslateUntime_get_diverging_map(TranslateUntime_ptr self) { return self->diverging; }

void TranslateUntime_destroy(TranslateUntime_ptr self) { Object_destroy(OBJECT(self), nullptr); }
TarvoEnv_ptr translate_untime_get_disc_env(TranslateUntime_ptr self) { return self->disc; }

TranslateUntime_ptr TranslateUntime_of_disc_env(TarvoEnv_ptr disc)
{
  if (disc == nullptr || !TarvoEnv_has_value(disc, kOwnerKey)) return nullptr;
  return (TranslateUntime_ptr)TarvoEnv_get_value(disc, kOwnerKey);
}
node_ptr kavri_translate_untime_get_time_var(TranslateUntime_ptr self) { return name_node(self->disc, "time"); }
node_ptr kavri_translate_untime_get_delta_var(TranslateUntime_ptr self) { return name_node(self->disc, "__delta"); }
node_ptr kavri_translate_untime_get_is_timed_var(TranslateUntime_ptr self)
{
  return name_node(self->disc, "__is_timed_trans");
}
node_ptr kavri_translate_untime_get_iota_var(TranslateUntime_ptr self) { return name_node(self->disc, "__iota"); }
const char* TranslateUntime_get_model_text(TranslateUntime_ptr self)
{
  if (self->text->empty() && self->dst != nullptr) *self->text = model_text(self);
  return self->text->c_str();
}

void TranslateUntime_in_disc_env(TranslateUntime_ptr self, void (*body)(void* arg), void* arg)
{
  InDisc in(self);
  body(arg);
}

// A constraint holds state by state: comparisons of time, which need the
// premise of faithful runs, make it null. Without a layer, monitors (whose
// meaning the defining constraints give only along a run) make it null
// too, and nothing is declared; with a layer, the monitors and triggers it
// meets are declared there and their defining constraints are dropped.
node_ptr TranslateUntime_trans_expression(TranslateUntime_ptr self, node_ptr expr, SymbLayer_ptr layer, FILE* err)
{
  UntimeWalker w;
  walker_init(&w, self, layer);
  node_ptr r = untime(&w, expr);
  const bool refused_at = layer == nullptr && !w.time_at.empty();
  if (refused_at && err != nullptr) fputs("Constraint cannot contain `time at` operators\n", err);
  if (!w.time_cmps.empty() && err != nullptr) fputs("Constraint cannot contain `time` comparisons\n", err);
  return !refused_at && w.time_cmps.empty() ? r : nullptr;
}

namespace {

// The event-clock operators of the hybrid logic (node codes 7012 and 7013),
// which contract formulas keep in every time domain, are the time_until and
// time_since of timed models.
constexpr int kEventClockUntil = 7012;
constexpr int kEventClockSince = 7013;

node_ptr event_clocks_as_timed(TarvoEnv_ptr env, node_ptr e, std::unordered_map<node_ptr, node_ptr>& memo)
{
  if (e == nullptr) return nullptr;
  switch (node_get_type(e)) {
    case ATOM: case NUMBER: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case NUMBER_UNSIGNED_WORD:
    case NUMBER_SIGNED_WORD: case TRUEEXP: case FALSEEXP: case DOT: case ARRAY: case BIT: case TIME:
      return e;
    default: break;
  }
  auto it = memo.find(e);
  if (it != memo.end()) return it->second;
  int type = node_get_type(e);
  if (type == kEventClockUntil) type = TIME_UNTIL;
  else if (type == kEventClockSince) type = TIME_SINCE;
  node_ptr r = find(env, type, event_clocks_as_timed(env, car(e), memo), event_clocks_as_timed(env, cdr(e), memo));
  memo[e] = r;
  return r;
}

// The translated property, a node of the source environment over the
// discrete model's names; `monitors`, when given, receives the names of
// the time-at monitors it reads (as the discrete model prints them);
// `as_ltl`, when given, whether it is an LTL formula.
//
// An invariant holds at the time points of a run. One that reads monitors
// (time_until, time_since, at-expressions, bounded operators) holds on the
// runs where the monitors keep their defining constraints, which relate
// each state to the next: it is translated as the LTL property
// premise -> G (__iota -> tr(e)) with the premise of the LTL properties
// (the monitors of a free variable would make counterexamples that no
// timed run has).
node_ptr property_node(TranslateUntime_ptr self, Prop_ptr prop, std::vector<std::string>* monitors, bool* as_ltl,
                       SymbLayer_ptr layer)
{
  TarvoEnv_ptr env = env_of(self);
  SymbTable_ptr st = FlatHierarchy_get_symb_table(self->src);
  // Flattened: contexts may sit anywhere inside a property built from others.
  node_ptr e = Compile_FlattenSexp(st, Prop_get_expr(prop), nullptr);
  std::unordered_map<node_ptr, node_ptr> memo;
  e = event_clocks_as_timed(env, e, memo);
  UntimeWalker w;
  walker_init(&w, self, layer);
  const PropType type = Prop_get_type(prop);
  node_ptr r = untime(&w, e);
  const bool ltl = type == Prop_Ltl || (type == Prop_Invar && !w.time_at.empty());
  if (as_ltl != nullptr) *as_ltl = ltl;
  if (type == Prop_Invar && !ltl) {
    // Invariants are required at time points only.
    return find(env, IMPLIES, w.v_iota, r);
  }
  if (!ltl) return r;
  auto G = [&](node_ptr x) { return find(env, OP_GLOBAL, x); };
  node_ptr premise = run_premise(self, w, monitors);
  node_ptr body = type == Prop_Invar ? G(find(env, IMPLIES, w.v_iota, r)) : r;
  return find(env, IMPLIES, premise, body);
}

std::string property_text(TranslateUntime_ptr self, Prop_ptr prop, std::vector<std::string>* monitors,
                          bool* as_ltl = nullptr)
{
  return printed(env_of(self), property_node(self, prop, monitors, as_ltl));
}

}  // namespace

char* TranslateUntime_property_text(TranslateUntime_ptr self, Prop_ptr prop)
{
  return util_strsav(property_text(self, prop, nullptr).c_str());
}

bool TranslateUntime_property_is_ltl(TranslateUntime_ptr self, Prop_ptr prop)
{
  bool ltl = false;
  property_text(self, prop, nullptr, &ltl);
  return ltl;
}

namespace {

// An LTL formula of the source model (flattened) as the formula of the
// discrete model that holds exactly on its faithful runs: the premise of
// the property translation (monitor constraints, runs made of time points
// and intervals, stable time comparisons inside intervals, divergence)
// implies the translated formula.
node_ptr ltl_formula_node(TranslateUntime_ptr self, node_ptr f, SymbLayer_ptr layer)
{
  TarvoEnv_ptr env = env_of(self);
  std::unordered_map<node_ptr, node_ptr> memo;
  node_ptr e = event_clocks_as_timed(env, f, memo);
  UntimeWalker w;
  walker_init(&w, self, layer);
  node_ptr r = untime(&w, e);
  node_ptr premise = run_premise(self, w, nullptr);
  return find(env, IMPLIES, premise, r);
}

// A plain expression of the source model, null when it reads monitors or
// compares `time` (the message then goes to `err` when given).
node_ptr plain_node(TranslateUntime_ptr self, node_ptr e, FILE* err, SymbLayer_ptr layer = nullptr)
{
  return TranslateUntime_trans_expression(self, e, layer, err);
}

}  // namespace

node_ptr TranslateUntime_trans_psynth(TranslateUntime_ptr self, node_ptr problem, SymbLayer_ptr layer)
{
  if (problem == nullptr) return nullptr;
  TarvoEnv_ptr env = env_of(self);
  SymbTable_ptr st = FlatHierarchy_get_symb_table(self->src);
  // PSYNTH_PROB(CONTEXT(ctx, PSYNTH_PROB_BODY(COLON(kind(params, f), options), name))),
  // or without the CONTEXT for the main module. Each part is flattened in
  // the problem's context (parameters and option functions one by one, the
  // lists keeping their order); the result is in no context. Kept in the
  // problem's context (a PARSYNTH of an instance s of a sub-module), the
  // premise's __iota, __delta and time would read as s.__iota, s.__delta
  // and s.time, which the discrete model does not have.
  node_ptr ctx = car(problem);
  node_ptr context = nullptr, body = ctx;
  if (ctx != nullptr && node_get_type(ctx) == CONTEXT) context = car(ctx), body = cdr(ctx);
  auto flat = [&](node_ptr e) { return e == nullptr ? nullptr : Compile_FlattenSexp(st, e, context); };
  auto each = [&](node_ptr l, const std::function<node_ptr(node_ptr)>& f) {
    std::vector<node_ptr> items;
    for (; l != nullptr && node_get_type(l) == CONS; l = cdr(l)) items.push_back(f(car(l)));
    node_ptr r = l == nullptr ? nullptr : f(l);
    for (auto it = items.rbegin(); it != items.rend(); ++it) r = find(env, CONS, *it, r);
    return r;
  };
  node_ptr colon = car(body);
  node_ptr quantified = car(colon);
  node_ptr params = each(car(quantified), [&](node_ptr p) { return plain_node(self, flat(p), nullptr); });
  node_ptr formula = ltl_formula_node(self, flat(cdr(quantified)), layer);
  node_ptr options = each(cdr(colon), [&](node_ptr o) {
    if (o == nullptr || (node_get_type(o) != MAXU && node_get_type(o) != MINU)) return o;
    return find(env, node_get_type(o), plain_node(self, flat(car(o)), nullptr));
  });
  node_ptr name = CompileFlatten_concat_contexts(env, context, cdr(body));
  node_ptr kind = find(env, node_get_type(quantified), params, formula);
  return find(env, PSYNTH_PROB,
              find(env, CONTEXT, nullptr, find(env, PSYNTH_PROB_BODY, find(env, COLON, kind, options), name)));
}

node_ptr TranslateUntime_trans_kltlproblem(TranslateUntime_ptr self, node_ptr problem, SymbLayer_ptr layer)
{
  if (problem == nullptr) return nullptr;
  TarvoEnv_ptr env = env_of(self);
  // KLTL_PROB(CONTEXT(ctx, EQDEF(name, KLTL_PROB_BODY(recall, CONS(agents, f)))))
  node_ptr ctx = car(problem);
  node_ptr eq = cdr(ctx);
  node_ptr body = cdr(eq);
  node_ptr rest = cdr(body);
  node_ptr formula = ltl_formula_node(self, cdr(rest), layer);
  node_ptr inner = find(env, KLTL_PROB_BODY, plain_node(self, car(body), nullptr),
                        find(env, CONS, plain_node(self, car(rest), nullptr), formula));
  return find(env, KLTL_PROB,
              find(env, CONTEXT, plain_node(self, car(ctx), nullptr),
                   find(env, EQDEF, plain_node(self, car(eq), nullptr), inner)));
}

node_ptr TranslateUntime_trans_prop_pattern(TranslateUntime_ptr self, node_ptr patterns, SymbLayer_ptr layer,
                                            FILE* err)
{
  if (patterns == nullptr) return nullptr;
  SymbTable_ptr st = FlatHierarchy_get_symb_table(self->src);
  return plain_node(self, Compile_FlattenSexp(st, patterns, nullptr), err, layer);
}

InfiniteTrace_ptr kavri_translate_untime_build_infinite_trace(TranslateUntime_ptr self, Trace_ptr t,
                                                              NodeList_ptr diverging)
{
  TarvoEnv_ptr disc = self->disc;
  node_ptr v_time = name_node(disc, "time"), v_delta = name_node(disc, "__delta");
  if (Trace_has_loopback(t) && !NodeList_belongs_to(diverging, v_time)) NodeList_append(diverging, v_time);
  // The engine's symbols, then every define of the model: the lasso shows
  // the defines' values too.
  SymbTable_ptr tst = Trace_get_symb_table(t);
  NodeList_ptr symbols = NodeList_copy(Trace_get_symbols(t));
  SymbTableIter sti;
  SYMB_TABLE_FOREACH(tst, sti, STT_DEFINE)
  {
    node_ptr def = SymbTable_iter_get_symbol(tst, &sti);
    if (!NodeList_belongs_to(symbols, def)) NodeList_append(symbols, def);
  }
  InfiniteTrace_ptr r = InfiniteTrace_create(tst, Trace_get_desc(t), Trace_get_type(t), symbols, diverging, true, false);
  NodeList_destroy(symbols);
  NodeList_ptr rigid = Trace_rigidfunctions_get_values(t);
  NODE_LIST_FOREACH(rigid, it)
  {
    auto eq = (node_ptr)NodeList_get_elem_at(rigid, it);
    Trace_rigidfunctions_put_value(TRACE(r), car(eq), cdr(eq));
  }
  NodeList_destroy(rigid);
  auto x = (ExprMgr_ptr)TarvoEnv_get_value(disc, ENV_EXPR_MANAGER);
  bool in_loop = false, first = true;
  TraceIter loop_start = nullptr;
  for (TraceIter s = Trace_first_iter(t); !TraceIter_is_end(s); s = TraceIter_get_next(s)) {
    if (Trace_step_is_loopback(t, s) && !in_loop) in_loop = true;
    TraceIter d = first ? Trace_first_iter(TRACE(r)) : Trace_append_step(TRACE(r));
    first = false;
    if (in_loop && loop_start == nullptr) loop_start = d;
    // Only loop steps read the elapse: a prefix is copied as it stands.
    node_ptr delta = in_loop ? Trace_step_get_value(t, s, v_delta) : nullptr;
    TraceStepIter si;
    node_ptr sym, val;
    TRACE_STEP_FOREACH(t, s, TRACE_ITER_ALL, si, sym, val)
    {
      if (in_loop && NodeList_belongs_to(diverging, sym)) {
        val = find(disc, PLUS, sym, delta != nullptr ? delta : ExprMgr_number(x, 0));
      }
      Trace_step_put_value(TRACE(r), d, sym, val);
    }
  }
  if (loop_start != nullptr) Trace_step_copy_loopback(TRACE(r), loop_start, true);
  return r;
}

// Whether a define of the discrete model reads an input variable: its value
// belongs to a discrete transition, and a time step has none.
static bool define_reads_inputs(SymbTable_ptr st, node_ptr name)
{
  if (!SymbTable_is_symbol_define(st, name)) return false;
  Set_t inputs = Formula_GetDependenciesByType(st, name, nullptr, VFT_INPUT, false);
  const bool reads = !Set_IsEmpty(inputs);
  Set_ReleaseSet(inputs);
  return reads;
}

TimedTrace_ptr kavri_translate_untime_trace(TranslateUntime_ptr self, Trace_ptr t)
{
  TarvoEnv_ptr env = env_of(self);
  TarvoEnv_ptr disc = self->disc;
  SymbTable_ptr st = FlatHierarchy_get_symb_table(self->src);
  NodeList_ptr symbols = NodeList_create();
  NodeList_ptr diverging = NodeList_create();
  // The source symbols the discrete trace knows (generated ones stay hidden).
  std::vector<std::pair<node_ptr, node_ptr>> map;  // (discrete symbol, source symbol)
  NODE_LIST_FOREACH(Trace_get_symbols(t), it)
  {
    node_ptr d = (node_ptr)NodeList_get_elem_at(Trace_get_symbols(t), it);
    if (self->hidden->count(printed(disc, d)) != 0) continue;
    node_ptr s = port(env, d);
    if (!SymbTable_is_symbol_declared(st, s)) continue;
    NodeList_append(symbols, s);
    map.emplace_back(d, s);
  }
  if (t->kind != TRACE_KIND_PLAIN) {
    NodeList_ptr dv = INFINITE_TRACE(t)->diverging;
    NODE_LIST_FOREACH(dv, it)
    {
      node_ptr d = (node_ptr)NodeList_get_elem_at(dv, it);
      if (self->hidden->count(printed(disc, d)) != 0) continue;
      node_ptr s = port(env, d);
      if (SymbTable_is_symbol_declared(st, s)) NodeList_append(diverging, s);
    }
  }
  TimedTrace_ptr r = TimedTrace_create(st, Trace_get_desc(t), Trace_get_type(t), symbols, diverging, true,
                                       t->allow_bits);
  NodeList_destroy(symbols);
  NodeList_destroy(diverging);
  Trace_freeze(TRACE(r));
  // The rigid-function values, names and values read in the source model.
  NodeList_ptr rigid = Trace_rigidfunctions_get_values(t);
  NODE_LIST_FOREACH(rigid, it)
  {
    auto eq = (node_ptr)NodeList_get_elem_at(rigid, it);
    Trace_rigidfunctions_put_value(TRACE(r), port(env, car(eq)), port(env, cdr(eq)));
  }
  NodeList_destroy(rigid);
  node_ptr v_time = name_node(disc, "time"), v_iota = name_node(disc, "__iota"), v_delta = name_node(disc, "__delta");
  SymbTable_ptr dst = Trace_get_symb_table(t);
  TraceIter loop_start = nullptr;
  TraceIter dstep = Trace_first_iter(TRACE(r));
  bool entered_by_time = false;
  for (TraceIter s = Trace_first_iter(t); !TraceIter_is_end(s);) {
    if (Trace_step_is_loopback(t, s)) {
      Trace_step_copy_loopback(TRACE(r), dstep, true);
      if (loop_start == nullptr) loop_start = s;
    }
    // `time` of a loop step, as the infinite trace has it, is a relation
    // over the builtin `time`: time + d. The printers read a loop step's
    // time in that order (the builtin first) to tell a discrete transition
    // from an elapse: built as d + time, every transition of a loop prints
    // as an elapse, the discrete ones too (the lasso of "F G l = 0" on a
    // clock reset by each toggle of l shows no "[D]" in its compact print).
    node_ptr time = Trace_step_get_value(t, s, v_time);
    if (time != nullptr && node_get_type(time) == PLUS) {
      auto rebuilt = [&](node_ptr x) { return x == v_time ? find(env, TIME) : port(env, x); };
      time = find(env, PLUS, rebuilt(car(time)), rebuilt(cdr(time)));
    } else if (time != nullptr) {
      time = port(env, time);
    }
    TimedTrace_set_time(r, dstep, time);
    TimedTrace_set_iota(r, dstep, port(env, Trace_step_get_value(t, s, v_iota)));
    for (auto& [d, src] : map) {
      node_ptr v = Trace_step_get_value(t, s, d);
      if (v == nullptr) continue;
      if (entered_by_time && (SymbTable_is_symbol_input_var(dst, d) || define_reads_inputs(dst, d))) continue;
      Trace_step_put_value(TRACE(r), dstep, src, port(env, v));
    }
    TraceIter next = TraceIter_get_next(s);
    // The last step of a lasso is the loop start again: it leaves as the
    // loop start does, into the step after it.
    TraceIter after_start = loop_start != nullptr ? TraceIter_get_next(loop_start) : nullptr;
    node_ptr delta = next != nullptr ? Trace_step_get_value(t, next, v_delta)
                                     : (after_start != nullptr ? Trace_step_get_value(t, after_start, v_delta) : nullptr);
    if (delta != nullptr) TimedTrace_set_delta(r, dstep, port(env, delta));
    if (next == nullptr) break;
    s = next;
    dstep = Trace_append_step(TRACE(r));
    node_ptr d = Trace_step_get_value(t, s, v_delta);
    entered_by_time = d != nullptr && !timed_trace_util_is_zero(env, self->domain, port(env, d));
  }
  return r;
}

// Values for the inputs of the discrete model that a time elapse leaves
// free (the timed trace has none for them): one assignment the solver picks
// for them over an empty problem, so that each is a value of its type.
// `__delta` is not among them: the trace gives it.
static std::vector<std::pair<node_ptr, node_ptr>> default_inputs(TranslateUntime_ptr self, Trace_ptr d)
{
  std::vector<std::pair<node_ptr, node_ptr>> values;
  NodeList_ptr inputs = Trace_get_i_vars(d);
  if (NodeList_is_empty(inputs)) return values;
  TarvoEnv_ptr disc = self->disc;
  InDisc in(self);
  Trace_ptr r = Trace_create(Trace_get_symb_table(d), "Random assignment", TRACE_TYPE_EXECUTION, inputs, true);
  if (Trux_get_trux_encoding(disc) == nullptr) Trux_init_trux_encoding(disc);
  TruxEnc_ptr enc = Trux_get_trux_encoding(disc);
  TruxEnc_reset_assertions(enc);
  if (TruxEnc_solve(enc) != 1) {
    printf("Unable to pick an assignment");
    fflush(stdout);
    UTILS_UNREACHABLE();
  }
  Trux_fill_trace_from_trux_model(enc, 1, r);
  TraceIter second = TraceIter_get_next(Trace_first_iter(r));
  NODE_LIST_FOREACH(inputs, it)
  {
    auto v = (node_ptr)NodeList_get_elem_at(inputs, it);
    if (self->hidden->count(printed(disc, v)) != 0) continue;
    node_ptr value = second != nullptr ? Trace_step_get_value(r, second, v) : nullptr;
    if (value != nullptr) values.emplace_back(v, value);
  }
  TruxEnc_reset_assertions(enc);
  Trace_destroy(r);
  return values;
}

Trace_ptr TranslateUntime_discretize_trace(TranslateUntime_ptr self, TimedTrace_ptr t, NodeList_ptr language)
{
  TarvoEnv_ptr disc = self->disc;
  auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(disc, ENV_FLAT_HIERARCHY);
  SymbTable_ptr st = FlatHierarchy_get_symb_table(fh);
  // The time symbols, then the timed trace's (or the given) symbols as
  // symbols of the discrete model.
  NodeList_ptr symbols = NodeList_create();
  for (const char* n : {"time", "__iota", "__delta"}) NodeList_append(symbols, name_node(disc, n));
  NodeList_ptr wanted = language != nullptr ? language : Trace_get_symbols(TRACE(t));
  NODE_LIST_FOREACH(wanted, wi)
  {
    node_ptr v = port(disc, (node_ptr)NodeList_get_elem_at(wanted, wi));
    if (!NodeList_belongs_to(symbols, v)) NodeList_append(symbols, v);
  }
  NodeList_ptr diverging = NodeList_create();
  NodeList_append(diverging, name_node(disc, "time"));
  // The trace's own diverging symbols (clocks growing in the loop), as
  // symbols of the discrete model.
  NodeList_ptr src_div = InfiniteTrace_get_diverging_symbs(INFINITE_TRACE(t));
  NODE_LIST_FOREACH(src_div, dl)
  {
    node_ptr v = port(disc, (node_ptr)NodeList_get_elem_at(src_div, dl));
    if (SymbTable_is_symbol_declared(st, v) && !NodeList_belongs_to(diverging, v)) NodeList_append(diverging, v);
  }
  InfiniteTrace_ptr d = InfiniteTrace_create(st, Trace_get_desc(TRACE(t)), Trace_get_type(TRACE(t)), symbols,
                                             diverging, true, false);
  NodeList_destroy(diverging);
  const std::vector<std::pair<node_ptr, node_ptr>> inputs = default_inputs(self, TRACE(d));
  Trace_freeze(TRACE(d));
  NodeList_ptr rigid = Trace_rigidfunctions_get_values(TRACE(t));
  NODE_LIST_FOREACH(rigid, ri)
  {
    auto eq = (node_ptr)NodeList_get_elem_at(rigid, ri);
    Trace_rigidfunctions_put_value(TRACE(d), port(disc, car(eq)), port(disc, cdr(eq)));
  }
  NodeList_destroy(rigid);
  node_ptr v_time = name_node(disc, "time"), v_iota = name_node(disc, "__iota"), v_delta = name_node(disc, "__delta");
  // The builtin time of a timed step's value is the discrete `time`, at the
  // top of the value or as one of its operands.
  auto disc_time = [&](node_ptr e) -> node_ptr {
    if (e == nullptr) return nullptr;
    auto operand = [&](node_ptr x) { return x != nullptr && node_get_type(x) == TIME ? v_time : port(disc, x); };
    if (node_get_type(e) == TIME) return v_time;
    if (node_get_type(e) == PLUS || node_get_type(e) == MINUS) {
      return find(disc, node_get_type(e), operand(car(e)), operand(cdr(e)));
    }
    return port(disc, e);
  };
  TraceIter dstep = Trace_first_iter(TRACE(d));
  node_ptr prev_delta = nullptr;
  for (TraceIter s = Trace_first_iter(TRACE(t)); !TraceIter_is_end(s);) {
    trace_step_evaluate_defines(TRACE(t), s);
    if (Trace_step_is_loopback(TRACE(t), s)) Trace_step_copy_loopback(TRACE(d), dstep, true);
    node_ptr iota = TimedTrace_get_iota(t, s);
    if (iota != nullptr) Trace_step_put_value(TRACE(d), dstep, v_iota, port(disc, iota));
    node_ptr time = disc_time(TimedTrace_get_time(t, s));
    if (time != nullptr) Trace_step_put_value(TRACE(d), dstep, v_time, time);
    if (prev_delta != nullptr) {
      if (!timed_trace_util_is_zero(env_of(self), self->domain, prev_delta)) {
        for (auto& [v, value] : inputs) Trace_step_put_value(TRACE(d), dstep, v, value);
      }
      Trace_step_put_value(TRACE(d), dstep, v_delta, port(disc, prev_delta));
    }
    // Symbols outside the discretised trace's language are ignored by it.
    TraceStepIter si;
    node_ptr sym, val;
    TRACE_STEP_FOREACH(TRACE(t), s, TRACE_ITER_ALL, si, sym, val) Trace_step_put_value(TRACE(d), dstep, port(disc, sym), port(disc, val));
    trace_step_evaluate_defines(TRACE(d), dstep);
    prev_delta = TimedTrace_get_delta(t, s);
    s = TraceIter_get_next(s);
    if (!TraceIter_is_end(s)) dstep = Trace_append_step(TRACE(d));
  }
  NodeList_destroy(symbols);
  return TRACE(d);
}

namespace {

bool execute_with(const CompleteTraceExecutor_ptr self, TranslateUntime_ptr t, const Trace_ptr trace, int* n_steps);

// A discrete executor runs with a timed executor's verbosity and streams;
// its own are given back afterwards.
struct LentSettings {
  BaseTraceExecutor_ptr exec;
  int verbosity;
  FILE* out;
  FILE* err;
  LentSettings(BaseTraceExecutor_ptr e, BaseTraceExecutor_ptr from)
      : exec(e),
        verbosity(BaseTraceExecutor_get_verbosity(e)),
        out(BaseTraceExecutor_get_output_stream(e)),
        err(BaseTraceExecutor_get_error_stream(e))
  {
    BaseTraceExecutor_set_verbosity(e, BaseTraceExecutor_get_verbosity(from));
    BaseTraceExecutor_set_output_stream(e, BaseTraceExecutor_get_output_stream(from));
    BaseTraceExecutor_set_error_stream(e, BaseTraceExecutor_get_error_stream(from));
  }
  ~LentSettings()
  {
    BaseTraceExecutor_set_verbosity(exec, verbosity);
    BaseTraceExecutor_set_output_stream(exec, out);
    BaseTraceExecutor_set_error_stream(exec, err);
  }
};

// The complete executor over a translator; the translator is forgotten
// (null) when it is destroyed while the executor is still registered.
struct TimedCompleteExecutor : CompleteTraceExecutor_TAG {
  TranslateUntime_ptr translator;
};

bool timed_complete_execute(const CompleteTraceExecutor_ptr base, const Trace_ptr trace, int* n_steps)
{
  auto self = (TimedCompleteExecutor*)base;
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  if (self->translator == nullptr || trace->kind != TRACE_KIND_TIMED) {
    StreamMgr_print_error(StreamMgr_of(env), "Error: no timed model to execute the trace on\n");
    return false;
  }
  return execute_with(self, self->translator, trace, n_steps);
}

// Replays a timed trace of the translator's source model on its discrete
// model.
bool execute_with(const CompleteTraceExecutor_ptr self, TranslateUntime_ptr t, const Trace_ptr trace, int* n_steps)
{
  Trace_ptr d = TranslateUntime_discretize_trace(t, TIMED_TRACE(trace), nullptr);
  bool ok = false;
  {
    InDisc in(t);
    // The discrete model's complete executor, with this one's verbosity and
    // streams for the run.
    CompleteTraceExecutor_ptr exec = TraceMgr_get_complete_trace_executor(TraceMgr_of(t->disc), "smt");
    LentSettings lent(BASE_TRACE_EXECUTOR(exec), BASE_TRACE_EXECUTOR(self));
    ErrorMgr_protect(ErrorMgr_of(t->disc), [&] { ok = CompleteTraceExecutor_execute(exec, d, n_steps); });
  }
  Trace_destroy(d);
  return ok;
}

void timed_complete_finalize(Object_ptr object, void*)
{
  auto self = (TimedCompleteExecutor*)object;
  complete_trace_executor_deinit(self);
  delete self;
}

}  // namespace

namespace {

struct TimedPartialExecutor : PartialTraceExecutor_TAG {
  TranslateUntime_ptr translator;  // null once destroyed under the executor
  bool restart;
};

// Completes a timed trace: discretised over the given language, completed on
// the discrete model, and translated back.
Trace_ptr timed_partial_execute(const PartialTraceExecutor_ptr base, const Trace_ptr trace, NodeList_ptr language,
                                int* n_steps)
{
  auto self = (TimedPartialExecutor*)base;
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  if (self->translator == nullptr || trace->kind != TRACE_KIND_TIMED) {
    StreamMgr_print_error(StreamMgr_of(env), "Error: no timed model to execute the trace on\n");
    return nullptr;
  }
  TranslateUntime_ptr t = self->translator;
  Trace_ptr d = TranslateUntime_discretize_trace(t, TIMED_TRACE(trace), language);
  Trace_ptr completed = nullptr;
  {
    InDisc in(t);
    // The discrete model's partial executor (in both restart modes), with
    // this one's verbosity and streams for the run.
    PartialTraceExecutor_ptr exec = TraceMgr_get_partial_trace_executor(TraceMgr_of(t->disc), "smt");
    LentSettings lent(BASE_TRACE_EXECUTOR(exec), BASE_TRACE_EXECUTOR(self));
    ErrorMgr_protect(ErrorMgr_of(t->disc), [&] { completed = PartialTraceExecutor_execute(exec, d, Trace_get_symbols(d), n_steps); });
  }
  Trace_destroy(d);
  if (completed == nullptr) return nullptr;
  TimedTrace_ptr r = kavri_translate_untime_trace(t, completed);
  Trace_destroy(completed);
  return TRACE(r);
}

void timed_partial_finalize(Object_ptr object, void*)
{
  auto self = (TimedPartialExecutor*)object;
  partial_trace_executor_deinit(self);
  delete self;
}

}  // namespace

PartialTraceExecutor_ptr TimedPartialTraceExecutor_create(TranslateUntime_ptr translator, bool restart)
{
  auto self = new TimedPartialExecutor();
  partial_trace_executor_init(self, env_of(translator));
  self->translator = translator;
  self->restart = restart;
  self->execute = timed_partial_execute;
  self->finalize = timed_partial_finalize;
  return self;
}

void TimedPartialTraceExecutor_destroy(PartialTraceExecutor_ptr self) { PartialTraceExecutor_destroy(self); }

CompleteTraceExecutor_ptr TimedCompleteTraceExecutor_create(TranslateUntime_ptr translator)
{
  auto self = new TimedCompleteExecutor();
  complete_trace_executor_init(self, env_of(translator));
  self->translator = translator;
  self->execute = timed_complete_execute;
  self->finalize = timed_complete_finalize;
  return self;
}

void TimedCompleteTraceExecutor_destroy(CompleteTraceExecutor_ptr self) { CompleteTraceExecutor_destroy(self); }

namespace {

// The timed executors registered over `t` forget it: a trace executed
// through them after the translator is gone finds no timed model.
void forget_translator(TarvoEnv_ptr env, TranslateUntime_ptr t)
{
  auto traces = (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR);
  if (traces == nullptr) return;
  CompleteTraceExecutor_ptr c = TraceMgr_get_complete_trace_executor(traces, "timed");
  if (c != nullptr && c->execute == timed_complete_execute && ((TimedCompleteExecutor*)c)->translator == t)
    ((TimedCompleteExecutor*)c)->translator = nullptr;
  for (const char* name : {"timed", "timed_r"}) {
    PartialTraceExecutor_ptr p = TraceMgr_get_partial_trace_executor(traces, name);
    if (p != nullptr && p->execute == timed_partial_execute && ((TimedPartialExecutor*)p)->translator == t)
      ((TimedPartialExecutor*)p)->translator = nullptr;
  }
}

}  // namespace

TimedTrace_ptr TranslateUntime_simulate(TranslateUntime_ptr self, const char* constraint, int steps, int* reached)
{
  TarvoEnv_ptr env = env_of(self);
  if (reached != nullptr) *reached = 0;
  auto x = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  node_ptr c = ExprMgr_true(x);
  if (constraint != nullptr) {
    // The constraint is read in the timed model and translated.
    node_ptr tree = nullptr;
    if (Parser_ReadSimpExprFromString(env, constraint, &tree) != 0 || tree == nullptr) {
      StreamMgr_print_error(StreamMgr_of(env), "Parsing error: expected a simple expression.\n");
      return nullptr;
    }
    node_ptr e = car(tree);
    if (node_get_type(e) == CONTEXT) e = cdr(e);
    e = Compile_FlattenSexp(FlatHierarchy_get_symb_table(self->src), e, nullptr);
    c = TranslateUntime_trans_expression(self, e, nullptr, StreamMgr_get_error_stream(StreamMgr_of(env)));
    if (c == nullptr) return nullptr;
  }
  // The translator's simulator runs it, looking ahead from the initial
  // time point it picks; a working trace of its own is put back after.
  TimedTraceSimulate_ptr sim = TranslateUntime_get_trace_simulator(self);
  TimedTrace_ptr kept = TimedTraceSimulate_get_timed_trace(sim);
  TimedTraceSimulate_init_trace_from_constr(sim, c, 0, false);
  TimedTrace_ptr run = TimedTraceSimulate_get_timed_trace(sim);
  if (run != nullptr && steps > 0) {
    // The steps made are those the run added to the trace: a deadlock at
    // step r leaves r - 1 of them.
    const unsigned before = Trace_get_length(TRACE(run));
    TimedTraceSimulate_simulate(sim, ExprMgr_true(x), false, steps, true, 0, false);
    if (reached != nullptr) *reached = (int)(Trace_get_length(TRACE(run)) - before);
  }
  TimedTraceSimulate_set_working_trace(sim, kept);
  return run;
}

TimedTraceSimulate_ptr TranslateUntime_get_trace_simulator(TranslateUntime_ptr self)
{
  if (self->simulator == nullptr) {
    // Its expression machine is the discrete model's, which the first
    // request finds translated.
    TranslateBase_get_dst_model(self);
    self->simulator = TimedTraceSimulate_create(env_of(self), (SexpFsm_ptr)TarvoEnv_get_value(self->disc, ENV_SEXP_FSM),
                                                name_node(self->disc, "time"), name_node(self->disc, "__iota"),
                                                name_node(self->disc, "__delta"));
  }
  return self->simulator;
}

/* ------------------------------------------------------- package frame */

void TimePkg_clear_time(TarvoEnv_ptr env)
{
  if (!TarvoEnv_has_value(env, ENV_TRANSLATE_UNTIME)) return;
  auto t = (TranslateUntime_ptr)TarvoEnv_remove_value(env, ENV_TRANSLATE_UNTIME);
  forget_translator(env, t);
  TranslateUntime_destroy(t);
}

namespace {

// The timed executors of the environment's trace manager, over `t`: they
// replace those registered before.
void register_timed_executors(TarvoEnv_ptr env, TranslateUntime_ptr t)
{
  auto traces = (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR);
  if (traces == nullptr) return;
  TraceMgr_register_complete_trace_executor(traces, "timed", "Timed SMT complete trace execution",
                                            TimedCompleteTraceExecutor_create(t));
  TraceMgr_register_partial_trace_executor(traces, "timed", "Timed SMT partial trace execution (no restart)",
                                           TimedPartialTraceExecutor_create(t, false));
  TraceMgr_register_partial_trace_executor(traces, "timed_r", "Timed SMT partial trace execution (restart)",
                                           TimedPartialTraceExecutor_create(t, true));
}

}  // namespace

int TimePkg_setup_time(TarvoEnv_ptr env)
{
  TimePkg_clear_time(env);
  auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
  if (fh == nullptr) return 1;
  TranslateUntime_ptr t = TranslateUntime_create(env, fh);
  TarvoEnv_set_value(env, ENV_TRANSLATE_UNTIME, t);
  FlatHierarchy_ptr dst = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] { dst = TranslateBase_get_dst_model(t); });
  if (!ok || dst == nullptr) {
    TimePkg_clear_time(env);
    return 1;
  }
  register_timed_executors(env, t);
  return 0;
}

namespace {
const char* const kMonitorLayer = "Untime_monitors";
const char* const kArtifactsClass = "Artifacts Class";
}  // namespace

// The untimed model: a copy of the discrete model, with the properties of
// the timed model translated into it (their monitors declared in a layer
// of their own for the writing), written by the flat-model writer.
int TimePkg_write_untimed_model(TarvoEnv_ptr env, FILE* out, bool with_props)
{
  if (!TarvoEnv_has_value(env, ENV_TRANSLATE_UNTIME)) return 1;
  auto t = (TranslateUntime_ptr)TarvoEnv_get_value(env, ENV_TRANSLATE_UNTIME);
  if (!ErrorMgr_protect(ErrorMgr_of(env), [&] { TranslateBase_get_dst_model(t); }) || t->dst == nullptr) return 1;
  TarvoEnv_ptr d = t->disc;
  InDisc in(t);
  SymbTable_ptr st = FlatHierarchy_get_symb_table(t->dst);
  auto nodes = nodes_of(d);
  FlatHierarchy_ptr copy = FlatHierarchy_copy(t->dst);
  SymbLayer_ptr layer = nullptr;
  // The cells added to the copy's property lists, freed afterwards.
  std::vector<node_ptr> cells;
  // Appends the wrapped formulas of one kind to the copy's list of that
  // kind, after the copy's own properties.
  auto append = [&](const std::vector<node_ptr>& specs, node_ptr old, void (*set)(FlatHierarchy_ptr, node_ptr)) {
    if (specs.empty()) return;
    std::vector<node_ptr> all;
    for (node_ptr c = old; c != nullptr; c = cdr(c)) all.push_back(car(c));
    all.insert(all.end(), specs.begin(), specs.end());
    node_ptr l = nullptr;
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      l = NodeMgr_new_node(nodes, CONS, *it, l);
      cells.push_back(l);
    }
    set(copy, l);
  };
  bool ok = true;
  if (with_props) {
    ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
      layer = SymbTable_create_layer(st, kMonitorLayer, SYMB_LAYER_POS_BOTTOM);
      SymbTable_layer_add_to_class(st, kMonitorLayer, nullptr);
      PropDbAccessor_ptr db = TarvoEnv_has_value(env, ENV_PROP_DB) ? PropDbAccessor_of(env) : nullptr;
      const struct {
        PropType type;
        int kind;
        node_ptr (*get)(FlatHierarchy_ptr);
        void (*set)(FlatHierarchy_ptr, node_ptr);
      } kinds[] = {{Prop_Ctl, SPEC, FlatHierarchy_get_spec, FlatHierarchy_set_spec},
                   {Prop_Ltl, LTLSPEC, FlatHierarchy_get_ltlspec, FlatHierarchy_set_ltlspec},
                   {Prop_Psl, PSLSPEC, FlatHierarchy_get_pslspec, FlatHierarchy_set_pslspec},
                   {Prop_Invar, INVARSPEC, FlatHierarchy_get_invarspec, FlatHierarchy_set_invarspec},
                   {Prop_Compute, COMPUTE, FlatHierarchy_get_compute, FlatHierarchy_set_compute}};
      std::map<int, std::vector<node_ptr>> specs;
      for (const auto& k : kinds) {
        for (int i = 0; db != nullptr; ++i) {
          Prop_ptr p = PropDbAccessor_get_prop_at_index(db, i);
          if (p == nullptr) break;
          if (Prop_get_type(p) != k.type) continue;
          // The monitors and triggers it reads are declared in the layer.
          bool ltl = false;
          node_ptr expr = property_node(t, p, nullptr, &ltl, layer);
          // An invariant that reads monitors is translated as an LTL formula
          // (premise -> G (__iota -> e)): as INVARSPEC the written model
          // would not read back ("unexpected LTL operator" on the invariant
          // time_since(l = 1) <= 3), so it joins the LTL properties.
          const int kind = ltl ? LTLSPEC : k.kind;
          node_ptr spec = NodeMgr_new_node(nodes, kind, E2E_port_node(env, d, expr), port(d, Prop_get_name(p)));
          cells.push_back(spec);
          specs[kind].push_back(spec);
        }
      }
      for (const auto& k : kinds) append(specs[k.kind], k.get(copy), k.set);
      // Problems are added in front: walked from the last, they keep the
      // source's order.
      auto reversed = [](node_ptr l) {
        std::vector<node_ptr> r;
        for (; l != nullptr; l = cdr(l)) r.push_back(car(l));
        return std::vector<node_ptr>(r.rbegin(), r.rend());
      };
      for (node_ptr pb : reversed(FlatHierarchy_get_kltl_problems(t->src))) {
        FlatHierarchy_add_kltl_problem(copy, port(d, TranslateUntime_trans_kltlproblem(t, pb, layer)));
      }
      for (node_ptr pb : reversed(FlatHierarchy_get_psynth_problems(t->src))) {
        FlatHierarchy_add_psynth_problem(copy, port(d, TranslateUntime_trans_psynth(t, pb, layer)));
      }
      node_ptr patterns = TranslateUntime_trans_prop_pattern(t, FlatHierarchy_get_property_patterns(t->src), layer,
                                                             StreamMgr_get_error_stream(StreamMgr_of(env)));
      if (patterns != nullptr) FlatHierarchy_set_property_patterns(copy, port(d, patterns));
    });
  }
  if (ok) {
    ok = ErrorMgr_protect(ErrorMgr_of(d), [&] {
      Compile_WriteFlattenModel(d, out, st, SymbTable_get_class_layer_names(st, nullptr), "MODULE main", copy, false);
    });
  }
  // The lists of the copy are the copy's own cells or the ones made here.
  FlatHierarchy_set_spec(copy, nullptr);
  FlatHierarchy_set_ltlspec(copy, nullptr);
  FlatHierarchy_set_pslspec(copy, nullptr);
  FlatHierarchy_set_invarspec(copy, nullptr);
  FlatHierarchy_set_compute(copy, nullptr);
  for (node_ptr c : cells) NodeMgr_free_node(nodes, c);
  FlatHierarchy_destroy(copy);
  if (layer != nullptr) {
    SymbTable_layer_remove_from_class(st, kMonitorLayer, nullptr);
    SymbTable_remove_layer(st, layer);
  }
  return ok ? 0 : 1;
}

namespace {

// Properties that carry their own machine are checked on a translator of
// their machine's flat hierarchy, one group per hierarchy (in the order
// first met); the others on the environment's translator, first.
int time_pkg_check_properties(TarvoEnv_ptr env, NodeList_ptr props, bool ltl, int bound, bool abstraction, bool use_bmc)
{
  auto check = [&](TranslateUntime_ptr t, NodeList_ptr group) {
    return ltl ? TranslateUntime_check_ltl_properties(t, group, bound, use_bmc)
               : TranslateUntime_check_invar_properties_ext(t, group, bound, abstraction, use_bmc);
  };
  NodeList_ptr plain = NodeList_create();
  std::vector<std::pair<FlatHierarchy_ptr, NodeList_ptr>> groups;
  NODE_LIST_FOREACH(props, it)
  {
    auto p = (Prop_ptr)NodeList_get_elem_at(props, it);
    SexpFsm_ptr own = Prop_get_scalar_sexp_fsm(p);
    FlatHierarchy_ptr h = own != nullptr ? SexpFsm_get_hierarchy(own) : nullptr;
    if (h == nullptr) {
      NodeList_append(plain, p);
      continue;
    }
    auto g = std::find_if(groups.begin(), groups.end(), [&](auto& e) { return e.first == h; });
    if (g == groups.end()) {
      groups.emplace_back(h, NodeList_create());
      g = groups.end() - 1;
    }
    NodeList_append(g->second, p);
  }
  int result = 0;
  if (!NodeList_is_empty(plain)) result = check((TranslateUntime_ptr)TarvoEnv_get_value(env, ENV_TRANSLATE_UNTIME), plain);
  for (size_t i = 0; result == 0 && i < groups.size(); ++i) {
    TranslateUntime_ptr t = TranslateUntime_create(env, groups[i].first);
    FlatHierarchy_ptr dst = nullptr;
    const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] { dst = TranslateBase_get_dst_model(t); });
    if (!ok || dst == nullptr) {
      result = 1;
    } else {
      // The group's translator runs the timed executors while its group is
      // checked. A translation error of a property unwinds to the caller
      // after the translator is gone, the executors over the environment's
      // translator back in place (no new setup follows then).
      struct Owner {
        TarvoEnv_ptr env;
        TranslateUntime_ptr t;
        ~Owner()
        {
          forget_translator(env, t);
          TranslateUntime_destroy(t);
          if (std::uncaught_exceptions() > 0 && TarvoEnv_has_value(env, ENV_TRANSLATE_UNTIME)) {
            register_timed_executors(env, (TranslateUntime_ptr)TarvoEnv_get_value(env, ENV_TRANSLATE_UNTIME));
          }
        }
      } owner{env, t};
      t = nullptr;
      register_timed_executors(env, owner.t);
      result = check(owner.t, groups[i].second);
    }
    if (t != nullptr) TranslateUntime_destroy(t);
  }
  NodeList_destroy(plain);
  for (auto& g : groups) NodeList_destroy(g.second);
  // The environment's translator and its timed executors are the current
  // ones again.
  if (!groups.empty()) TimePkg_setup_time(env);
  return result;
}

}  // namespace

int TimePkg_check_invar_properties(TarvoEnv_ptr env, NodeList_ptr props, int bound, bool abstraction, bool use_bmc)
{
  if (NodeList_is_empty(props)) return 0;
  if (!TarvoEnv_has_value(env, ENV_TRANSLATE_UNTIME)) return 1;
  return time_pkg_check_properties(env, props, false, bound, abstraction, use_bmc);
}

int TranslateUntime_check_invar_properties(TranslateUntime_ptr t, NodeList_ptr props, int bound, bool use_bmc)
{
  return TranslateUntime_check_invar_properties_ext(t, props, bound, true, use_bmc);
}

namespace {

assoc_retval copy_entry(void* key, void* value, void* arg)
{
  insert_assoc((hash_ptr)arg, (node_ptr)key, value != nullptr ? NodeList_copy((NodeList_ptr)value) : NodeList_create());
  return ASSOC_CONTINUE;
}

// Entries whose list is empty diverge without a threshold: condition TRUE.
assoc_retval fill_empty_entry(void* key, void* value, void* arg)
{
  auto list = (NodeList_ptr)value;
  if (list != nullptr && NodeList_get_length(list) == 0) NodeList_append(list, ExprMgr_true((ExprMgr_ptr)arg));
  (void)key;
  return ASSOC_CONTINUE;
}

// One property's check state in the discrete model: its layer
// "Untime_monitors" committed to the encodings, the translated property,
// the diverging output list and the copy of the diverging map. Torn down
// in this order: the property, the layer out of the SMT, BDD and boolean
// encodings and out of the symbol table, the list and the map; also when
// a translation or engine error unwinds through the check.
struct PropertyCheck {
  SymbTable_ptr st;
  BoolEnc_ptr benc = nullptr;
  BddEnc_ptr bdd = nullptr;
  TruxEnc_ptr enc = nullptr;
  bool bool_done = false, bdd_done = false, trux_done = false;
  SymbLayer_ptr layer = nullptr;
  Olist_ptr diverging_out = nullptr;
  hash_ptr map = nullptr;
  Prop_ptr dp = nullptr;

  explicit PropertyCheck(SymbTable_ptr table) : st(table)
  {
    layer = SymbTable_create_layer(st, kMonitorLayer, SYMB_LAYER_POS_BOTTOM);
    if (!SymbTable_layer_class_exists(st, kArtifactsClass)) SymbTable_create_layer_class(st, kArtifactsClass);
    SymbTable_layer_add_to_class(st, kMonitorLayer, kArtifactsClass);
    diverging_out = Olist_create();
  }
  void commit()
  {
    if (benc != nullptr) {
      BaseEnc_commit_layer(BASE_ENC(benc), kMonitorLayer);
      bool_done = true;
    }
    if (bdd != nullptr) {
      BaseEnc_commit_layer(BASE_ENC(bdd), kMonitorLayer);
      bdd_done = true;
    }
    if (enc != nullptr) {
      BaseEnc_commit_layer(BASE_ENC(enc), kMonitorLayer);
      trux_done = true;
    }
  }
  ~PropertyCheck()
  {
    if (dp != nullptr) Prop_destroy(dp);
    if (trux_done) BaseEnc_remove_layer(BASE_ENC(enc), kMonitorLayer);
    if (bdd_done) BaseEnc_remove_layer(BASE_ENC(bdd), kMonitorLayer);
    if (bool_done) BaseEnc_remove_layer(BASE_ENC(benc), kMonitorLayer);
    SymbTable_layer_remove_from_class(st, kMonitorLayer, kArtifactsClass);
    SymbTable_remove_layer(st, layer);
    Olist_destroy(diverging_out);
    if (map != nullptr) DivergingVars_free_map(map);
  }
  PropertyCheck(const PropertyCheck&) = delete;
  PropertyCheck& operator=(const PropertyCheck&) = delete;
};

// Checks a group of properties of the translator's source model on its
// discrete model, each in a layer "Untime_monitors" of its own: invariants
// by SMT IC3 (or SMT BMC), LTL properties by the k-zeno check over the
// diverging variables. The first non-zero engine result is returned.
//
// An invariant that reads time-at monitors is translated as an LTL property
// (the monitors' defining constraints are in its premise) and checked as
// one: as an invariant its monitors would be free variables, with
// counterexamples that no timed run has.
int time_pkg_check_properties_same_fsm(TranslateUntime_ptr t, bool ltl, NodeList_ptr props, int bound,
                                       bool abstraction, bool use_bmc)
{
  TarvoEnv_ptr env = env_of(t);
  if (NodeList_is_empty(props)) return 0;
  if (TranslateBase_get_dst_model(t) == nullptr) return 1;
  TarvoEnv_ptr disc = t->disc;
  FollowOutput follow(env, disc);
  SymbTable_ptr st = FlatHierarchy_get_symb_table(t->dst);
  auto bdd = (BddEnc_ptr)TarvoEnv_get_value(disc, ENV_BDD_ENCODER);
  BoolEnc_ptr benc = bdd != nullptr ? BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(bdd)) : nullptr;
  TruxEnc_ptr enc = Trux_get_trux_encoding(disc);

  PrenvoZenoOpts zeno;
  Ic3TruxOpts ic3;
  {
    InDisc in(t);
    PrenvoZenoOpts_init(&zeno, disc);
    zeno.compute_cex = true;
    zeno.bmc_max_k = bound;
    zeno.use_bmc_prover = use_bmc;
    zeno.callback_param.k_zeno_max_k = bound;
    zeno.callback_param.bmc_lockstep = true;
    zeno.callback_param.time_var = name_node(disc, "time");
    Ic3_truxic3_opts_init_invar(&ic3, disc);
    ic3.max_frames = bound;
    ic3.use_abstraction = abstraction;
  }
  DivergingVarsWalker walker;
  bool walker_up = false;
  ScopeGuard walker_down([&] {
    if (walker_up) diverging_vars_walker_deinit(&walker);
  });

  NODE_LIST_FOREACH(props, it)
  {
    auto p = (Prop_ptr)NodeList_get_elem_at(props, it);
    InDisc in(t);
    PropertyCheck pc(st);
    pc.benc = benc;
    pc.bdd = bdd;
    pc.enc = enc;
    pc.dp = TranslateBase_trans_property(t, p, pc.layer);
    pc.commit();
    Prop_ptr dp = pc.dp;
    Prop_set_status(dp, Prop_Unchecked);
    int result = 1;
    if (ltl || Prop_get_type(dp) == Prop_Ltl) {
      if (!walker_up) {
        diverging_vars_walker_init(&walker, disc, st);
        walker_up = true;
      }
      // The diverging map: the model's, and every numeric variable of the
      // layer (the monitors grow with time like clocks), analysed over the
      // property.
      pc.map = new_assoc();
      assoc_foreach(t->diverging, copy_entry, pc.map);
      SymbLayerIter li;
      for (SymbLayer_gen_iter(pc.layer, &li, STT_VAR); !SymbLayer_iter_is_end(pc.layer, &li);
           SymbLayer_iter_next(pc.layer, &li)) {
        node_ptr v = SymbLayer_iter_get_symbol(pc.layer, &li);
        SymbType_ptr type = SymbTable_get_var_type(st, v);
        if (!(SymbType_is_integer(type) || SymbType_is_real(type) || SymbType_is_continuous(type) ||
              SymbType_is_clock(type))) {
          continue;
        }
        if (find_assoc(pc.map, v) == nullptr) insert_assoc(pc.map, v, NodeList_create());
      }
      // Over the flattened formula: the map holds the model's symbols.
      collect_diverging_vars(&walker, pc.map, Compile_FlattenSexp(st, Prop_get_expr_core(dp), nullptr));
      assoc_foreach(pc.map, fill_empty_entry, TarvoEnv_get_value(disc, ENV_EXPR_MANAGER));
      log_diverging_vars_map(disc, pc.map, 4);
      result = prenvo_check_ltl_property_kzeno_diverging_vars(disc, dp, nullptr, pc.map, pc.diverging_out, zeno);
      if (get_verbose_level(OptsHandler_of(disc)) > 4) {
        Logger_ptr logger = Logger_of(disc);
        Logger_log(logger, "trace diverging variables:\n");
        OLIST_FOREACH(pc.diverging_out, oi) Logger_nlog(logger, printer_of(disc), "\t%N\n", (node_ptr)Oiter_element(oi));
      }
    } else if (use_bmc) {
      // The discrete model's verdict lines and trace are not the timed
      // model's: the engine keeps them to itself.
      OptsHandler_ptr dopts = OptsHandler_of(disc);
      const char* silent = "trux BMC show trace option";
      OptsHandler_register_bool_option(dopts, silent, false, false);
      ScopeGuard unregister([&] { OptsHandler_unregister_option(dopts, silent); });
      result = Parvend_bmc_check_invar(disc, dp, bound, 1, 3, true, false, false, 0, nullptr);
    } else {
      result = ic3.portfolio ? Ic3_smt_check_property_portfolio(disc, dp, &ic3)
                             : Ic3_smt_check_invar_property(disc, dp, &ic3, nullptr, nullptr);
    }
    if (result != 0) {
      // The hint is for models whose theory needs the abstraction.
      if (!abstraction &&
          !Ic3_smt_check_theory_fsm_constraints(disc, Prop_compute_ground_sexp_fsm(disc, dp), &ic3, false)) {
        StreamMgr_print_error(StreamMgr_of(env), "Try with abstraction enabled `-a 1`\n");
      }
      return result;
    }
    Prop_set_status(p, Prop_get_status(dp));
    Prop_set_number(p, Prop_get_number(dp));
    if (Prop_get_status(dp) == Prop_False && Prop_get_trace(dp) >= 1) {
      Trace_ptr dt = TraceMgr_get_trace_at_index(TraceMgr_of(disc), Prop_get_trace(dp) - 1);
      NodeList_ptr diverging = NodeList_create();
      OLIST_FOREACH(pc.diverging_out, oi) NodeList_append(diverging, (node_ptr)Oiter_element(oi));
      InfiniteTrace_ptr inf = kavri_translate_untime_build_infinite_trace(t, dt, diverging);
      NodeList_destroy(diverging);
      TimedTrace_ptr tt = kavri_translate_untime_trace(t, TRACE(inf));
      InfiniteTrace_destroy(inf);
      const int index = TraceMgr_register_trace(TraceMgr_of(env), TRACE(tt));
      Prop_set_trace(p, index + 1);
    }
  }
  return 0;
}

}  // namespace

int TranslateUntime_check_invar_properties_ext(TranslateUntime_ptr t, NodeList_ptr props, int bound, bool abstraction,
                                               bool use_bmc)
{
  return time_pkg_check_properties_same_fsm(t, false, props, bound, abstraction, use_bmc);
}

int TimePkg_check_ltl_properties(TarvoEnv_ptr env, NodeList_ptr props, int bound, bool use_bmc)
{
  if (NodeList_is_empty(props)) return 0;
  if (!TarvoEnv_has_value(env, ENV_TRANSLATE_UNTIME)) return 1;
  return time_pkg_check_properties(env, props, true, bound, true, use_bmc);
}

int TranslateUntime_check_ltl_properties(TranslateUntime_ptr t, NodeList_ptr props, int bound, bool use_bmc)
{
  return time_pkg_check_properties_same_fsm(t, true, props, bound, true, use_bmc);
}
