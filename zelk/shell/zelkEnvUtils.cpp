// Fresh environments for leaf checks, and the way their traces come back.
#include "zelk/shell/zelkEnvUtils.h"

#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "dravin/core/dravin.h"
#include "kavri/core/kavri.h"
#include "kavri/core/compile/KavriSymbTable.h"
#include "kavri/core/utils/E2E.h"
#include "tarvo/core/node/Set.h"
#include "rilm/core/rilm.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/WordNumber.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "zelk/core/ZelkCmdState.h"
#include "zelk/core/ZelkCompile.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/parser/zelkParser.h"
#include "zelk/core/reqan/ZelkSat.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"
#include "zelk/core/zelkPkg.h"

namespace {

// The packages of a leaf check: the extended engines, the hybrid front end,
// the safety layer and the contract layer (the core comes with them).
const FP_V_E_pair kLeafPackages[] = {
    {Kavri_Init, Kavri_Quit},
    {Dravin_init, Dravin_quit},
    {RILM_init, RILM_quit},
    {ZelkPkg_Init, ZelkPkg_Quit},
};

// The compile status is one for the whole program: a fresh environment
// makes its own while it lives, and the user's comes back after it.
// So are the last trees the readers built: the user's come back too.
struct Saved {
  cmp_struct_ptr status;
  node_ptr smv_tree;
  TarvoEnv_ptr smv_env;
  node_ptr spec_tree;
  TarvoEnv_ptr spec_env;
};
std::vector<Saved>& saved_status()
{
  static std::vector<Saved> saved;
  return saved;
}

NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }

// Nodes of one environment rebuilt in another.
struct Porter {
  TarvoEnv_ptr from;
  TarvoEnv_ptr to;
  std::unordered_map<node_ptr, node_ptr> memo;
  bool failed = false;

  node_ptr node(node_ptr n)
  {
    if (n == nullptr) return nullptr;
    auto hit = memo.find(n);
    if (hit != memo.end()) return hit->second;
    NodeMgr_ptr nodes = nodes_of(to);
    node_ptr r = nullptr;
    switch (node_get_type(n)) {
      case ATOM: {
        auto strings = (UStringMgr_ptr)TarvoEnv_get_value(to, ENV_STRING_MGR);
        r = NodeMgr_find_node(nodes, ATOM, (node_ptr)UStringMgr_find_string(strings, UStringMgr_get_string_text((string_ptr)car(n))),
                              nullptr);
        break;
      }
      case NUMBER: r = NodeMgr_find_node(nodes, NUMBER, car(n), nullptr); break;
      case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: {
        // Rational and real constants hold their text.
        auto strings = (UStringMgr_ptr)TarvoEnv_get_value(to, ENV_STRING_MGR);
        r = NodeMgr_find_node(nodes, node_get_type(n),
                              (node_ptr)UStringMgr_find_string(strings, UStringMgr_get_string_text((string_ptr)car(n))),
                              cdr(n));
        break;
      }
      case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: {
        auto words = (WordNumberMgr_ptr)TarvoEnv_get_value(to, ENV_WORD_NUMBER_MGR);
        auto w = (WordNumber_ptr)car(n);
        r = NodeMgr_find_node(nodes, node_get_type(n),
                              (node_ptr)WordNumberMgr_integer_to_word_number(words, WordNumber_get_unsigned_value(w),
                                                                             WordNumber_get_width(w)),
                              nullptr);
        break;
      }
      case TRUEEXP: case FALSEEXP: case BOOLEAN: case FAILURE: r = NodeMgr_find_node(nodes, node_get_type(n), nullptr, nullptr); break;
      default:
        if (node_is_leaf(n)) {
          failed = true;  // a constant this copy does not know
          return nullptr;
        }
        r = NodeMgr_find_node(nodes, node_get_type(n), node(car(n)), node(cdr(n)));
    }
    memo.emplace(n, r);
    return r;
  }

  SymbType_ptr type(SymbType_ptr t)
  {
    if (t == nullptr) {
      failed = true;
      return nullptr;
    }
    const int tag = SymbType_get_tag(t);
    switch (tag) {
      case SYMB_TYPE_BOOLEAN: case SYMB_TYPE_INTEGER: case SYMB_TYPE_REAL: case SYMB_TYPE_CONTINUOUS:
      case SYMB_TYPE_CLOCK:
        return SymbType_create(to, tag, nullptr);
      case SYMB_TYPE_ENUM: return SymbType_create(to, tag, node(SymbType_get_enum_type_values(t)));
      case SYMB_TYPE_SIGNED_WORD: case SYMB_TYPE_UNSIGNED_WORD:
        return SymbType_create(to, tag, NodeMgr_find_node(nodes_of(to), NUMBER, NODE_FROM_INT(SymbType_get_word_width(t)), nullptr));
      default:
        failed = true;
        return nullptr;
    }
  }
};

// Copies one trace of `fresh` into a new table of `env`; none when one of
// its symbols cannot be copied.
Trace_ptr port_trace(TarvoEnv_ptr fresh, TarvoEnv_ptr env, Trace_ptr trace)
{
  Porter p{fresh, env, {}};
  SymbTable_ptr from = Trace_get_symb_table(trace);
  SymbTable_ptr st = ZelkSymbTable_create(env);
  SymbLayer_ptr layer = SymbTable_create_layer(st, "ported", SYMB_LAYER_POS_BOTTOM);
  NodeList_ptr symbols = NodeList_create();
  std::vector<node_ptr> pending;  // defines last: their bodies need the rest
  std::unordered_map<node_ptr, bool> declared;
  auto declare_var = [&](node_ptr s) {
    node_ptr t = p.node(s);
    if (p.failed || declared.count(t) != 0 || !SymbLayer_can_declare_var(layer, t)) return t;
    SymbType_ptr ty = p.type(SymbTable_get_var_type(from, s));
    if (p.failed) return t;
    if (SymbType_is_enum(ty)) {
      for (node_ptr v = SymbType_get_enum_type_values(ty); v != nullptr; v = cdr(v)) {
        if (SymbLayer_can_declare_constant(layer, car(v))) SymbLayer_declare_constant(layer, car(v));
      }
    }
    if (SymbTable_is_symbol_state_var(from, s)) SymbLayer_declare_state_var(layer, t, ty);
    else if (SymbTable_is_symbol_frozen_var(from, s)) SymbLayer_declare_frozen_var(layer, t, ty);
    else SymbLayer_declare_input_var(layer, t, ty);
    declared[t] = true;
    return t;
  };
  NodeList_ptr original = Trace_get_symbols(trace);
  for (ListIter_ptr it = NodeList_get_first_iter(original); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    auto s = (node_ptr)NodeList_get_elem_at(original, it);
    if (SymbTable_is_symbol_var(from, s)) declare_var(s);
    else if (SymbTable_is_symbol_define(from, s)) pending.push_back(s);
    else p.failed = true;
    NodeList_append(symbols, p.node(s));
  }
  // Defines, with every variable their bodies read.
  for (node_ptr s : pending) {
    node_ptr body = SymbTable_get_define_flatten_body(from, s);
    std::vector<node_ptr> stack{body};
    while (!stack.empty() && !p.failed) {
      node_ptr n = stack.back();
      stack.pop_back();
      if (n == nullptr || node_is_leaf(n)) continue;
      if ((node_get_type(n) == DOT || node_get_type(n) == ARRAY) && SymbTable_is_symbol_var(from, n)) {
        declare_var(n);
        continue;
      }
      stack.push_back(car(n));
      stack.push_back(cdr(n));
    }
    node_ptr t = p.node(s);
    node_ptr b = p.node(body);
    if (!p.failed && SymbLayer_can_declare_define(layer, t)) SymbLayer_declare_define(layer, t, nullptr, b);
  }
  if (p.failed) {
    NodeList_destroy(symbols);
    ZelkSymbTable_destroy(st);
    return nullptr;
  }
  Trace_ptr copy = Trace_create(st, Trace_get_desc(trace), Trace_get_type(trace), symbols, false);
  NodeList_destroy(symbols);
  // A frozen trace keeps its own loop marks (freezing clears them, so it
  // comes first); a thawed one finds them by comparing its states.
  const bool frozen = Trace_is_frozen(trace);
  if (frozen) Trace_freeze(copy);
  TraceIter step;
  TRACE_FOREACH(trace, step)
  {
    TraceIter to = Trace_first_iter(copy);
    if (step != Trace_first_iter(trace)) to = Trace_append_step(copy);
    TraceStepIter iter;
    node_ptr symb;
    node_ptr value;
    TRACE_STEP_FOREACH(trace, step, TRACE_ITER_ALL, iter, symb, value)
    {
      Trace_step_put_value(copy, to, p.node(symb), p.node(value));
    }
    to->loopback = frozen && Trace_step_is_loopback(trace, step);
  }
  ZelkSat_keep_table(env, st);
  // A value that could not be brought over would be missing from the copy:
  // no copy rather than one that shows less than the check found.
  if (p.failed) {
    Trace_destroy(copy);
    return nullptr;
  }
  return copy;
}

}  // namespace

TarvoEnv_ptr ZelkEnvUtils_create_and_setup_env_for_impl(TarvoEnv_ptr env)
{
  // The compiler's start would release the user's status: it is set aside.
  saved_status().push_back({cmps, parsed_tree, __tarvo_parser_env__, zelk_parsed, __zelk_parser_env__});
  cmps = nullptr;
  TarvoEnv_ptr fresh = TarvoEnv_create();
  TarvoCore_init(fresh, kLeafPackages, (int)(sizeof kLeafPackages / sizeof kLeafPackages[0]));
  OptsHandler_copy(OptsHandler_of(env), OptsHandler_of(fresh));
  TraceMgr_set_default_plugin(TraceMgr_of(fresh), TraceMgr_get_default_plugin(TraceMgr_of(env)));
  // What the checks print goes where the user's output goes.
  StreamMgr_ptr mine = StreamMgr_of(env);
  StreamMgr_ptr theirs = StreamMgr_of(fresh);
  StreamMgr_set_output_stream(theirs, StreamMgr_get_output_stream(mine));
  StreamMgr_set_error_stream(theirs, StreamMgr_get_error_stream(mine));
  // The user's traces hold places there, so that the traces of the leaf
  // check are shown with the numbers they will have once brought back.
  const int taken = TraceMgr_get_size(TraceMgr_of(env));
  if (taken > 0) {
    SymbTable_ptr st = ZelkSymbTable_create(fresh);
    for (int i = 0; i < taken; ++i) {
      NodeList_ptr none = NodeList_create();
      TraceMgr_register_trace(TraceMgr_of(fresh), Trace_create(st, "", TRACE_TYPE_UNSPECIFIED, none, false));
      NodeList_destroy(none);
    }
    ZelkSat_keep_table(fresh, st);
  }
  return fresh;
}

ZelkSpec_ptr ZelkEnvUtils_create_and_setup_zelk_for_impl(TarvoEnv_ptr env, TarvoEnv_ptr fresh, ZelkSpec_ptr spec)
{
  // The specification is read again where the user's was read from: its
  // file, or the text an instantiation read it from. Reading a printed copy
  // of it would depend on the printer writing what the reader reads (it
  // does not for "at next").
  // A specification read from standard input can be read there no more:
  // its printed copy is then read.
  auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(env, ZELK_ENV_CMD_STATE);
  const char* text = state != nullptr ? ZelkCmdState_get_jov_text(state) : nullptr;
  const char* jov = state != nullptr ? ZelkCmdState_get_jov_model(state) : nullptr;
  char* printed = nullptr;
  if (text == nullptr && jov == nullptr) {
    size_t size = 0;
    FILE* f = open_memstream(&printed, &size);
    if (f != nullptr) {
      ZelkSpec_print(spec, f);
      fclose(f);
    }
    text = printed != nullptr ? printed : "";
  }
  ZelkSpec_ptr copy = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(fresh), [&] {
    const int read = text != nullptr ? ZelkParser_ReadJOVFromString(fresh, text, false)
                                     : ZelkParser_ReadJOVFromFile(fresh, jov, false);
    if (read != 0) return;
    copy = ZelkCompile_compile(ZelkSpec_create(fresh), zelk_parsed);
    if (copy != nullptr) ZelkSpec_normalize(copy);
  });
  free(printed);
  if (!ok || copy == nullptr) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  node_ptr port = ZelkSpec_get_time_port(spec);
  if (port != nullptr) ZelkSpec_set_time_port(copy, E2E_port_node(env, fresh, port));
  return copy;
}

Trace_ptr ZelkEnvUtils_port_trace(TarvoEnv_ptr fresh, TarvoEnv_ptr env, Trace_ptr trace)
{
  return port_trace(fresh, env, trace);
}

void ZelkEnvUtils_port_result(TarvoEnv_ptr fresh, TarvoEnv_ptr env, ZelkSpec_ptr q, ZelkSpec_ptr p)
{
  TraceMgr_ptr theirs = TraceMgr_of(fresh);
  TraceMgr_ptr mine = TraceMgr_of(env);
  // From the last trace to the first; the first ones hold the places of
  // the user's own traces and record no component, so they stay behind.
  for (int i = TraceMgr_get_size(theirs) - 1; i >= 0; --i) {
    ZelkComponent_ptr c = ZelkSpec_get_comp_info_from_trace(q, i);
    if (c == nullptr) continue;
    char* name = Zelk_sprint(fresh, ZelkComponent_get_name(c));
    ZelkComponent_ptr target = ZelkSpec_get_component(p, Zelk_atom(env, name));
    free(name);
    if (target == nullptr) continue;
    // The trace's table copied into a temporary table of E, the trace
    // ported through it.
    Trace_ptr trace = TraceMgr_get_trace_at_index(theirs, i);
    SymbTable_ptr st = KavriSymbTable_create(env);
    Set_t skip_symbols = Set_MakeEmpty();
    Set_t skip_layers = E2E_copy_table(Trace_get_symb_table(trace), st, Set_MakeEmpty(), skip_symbols);
    Set_ReleaseSet(skip_layers);
    Set_ReleaseSet(skip_symbols);
    Trace_ptr copy = E2E_port_trace(fresh, env, st, trace);
    const int index = TraceMgr_register_trace(mine, copy);
    SymbTable_destroy(st);
    ZelkSpec_add_rel_trace_comp(p, index, target, ZelkSpec_get_categ_check_from_trace(q, i));
  }
}

void ZelkEnvUtils_destroy_env_for_impl(TarvoEnv_ptr fresh, ZelkSpec_ptr spec)
{
  if (spec != nullptr) ZelkSpec_destroy(spec);
  StreamMgr_ptr theirs = StreamMgr_of(fresh);
  StreamMgr_reset_output_stream(theirs);
  StreamMgr_reset_error_stream(theirs);
  TarvoCore_quit_extended(fresh, true);  // the tool's own data stay
  TarvoEnv_destroy(fresh);
  const Saved& back = saved_status().back();
  cmps = back.status;
  parsed_tree = back.smv_tree;
  __tarvo_parser_env__ = back.smv_env;
  zelk_parsed = back.spec_tree;
  __zelk_parser_env__ = back.spec_env;
  saved_status().pop_back();
}

void ZelkEnvUtils_run_leaf_check(
    ZelkSpec_ptr spec, ZelkComponent_ptr leaf, ZelkContract_ptr contract,
    const std::function<void(ZelkSpec_ptr, ZelkComponent_ptr, ZelkContract_ptr)>& check, bool port_back)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(spec));
  TarvoEnv_ptr fresh = ZelkEnvUtils_create_and_setup_env_for_impl(env);
  ZelkSpec_ptr q = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    q = ZelkEnvUtils_create_and_setup_zelk_for_impl(env, fresh, spec);
    char* name = Zelk_sprint(env, ZelkComponent_get_name(leaf));
    ZelkComponent_ptr c = ZelkSpec_get_component(q, Zelk_atom(fresh, name));
    free(name);
    ZelkContract_ptr k = nullptr;
    if (contract != nullptr && c != nullptr) {
      char* id = Zelk_sprint(env, ZelkContract_get_id(contract));
      k = ZelkComponent_get_contract(c, Zelk_atom(fresh, id));
      free(id);
    }
    if (c == nullptr || (contract != nullptr && k == nullptr)) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    const bool checked = ErrorMgr_protect(ErrorMgr_of(fresh), [&] { check(q, c, k); });
    if (port_back) ZelkEnvUtils_port_result(fresh, env, q, spec);
    if (!checked) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  });
  ZelkEnvUtils_destroy_env_for_impl(fresh, q);
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
}
