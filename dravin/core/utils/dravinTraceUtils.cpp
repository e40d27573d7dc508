// Trace utilities of the hybrid front end: mapping through translation
// maps, verdict copies and step copies.
#include "dravin/core/utils/dravinTraceUtils.h"

#include <vector>

#include "dravin/core/compile/dravinCompileUtils.h"
#include "dravin/core/translate/DravinTranslateBase.h"
#include "dravin/core/utils/dravinNames.h"
#include "kavri/core/utils/E2E.h"
#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbCache.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/node/node.h"
#include "tarvo/core/opt/OptsHandler.h"
#include "tarvo/core/opt/opt.h"
#include "tarvo/core/parser/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/NodeList.h"

namespace {

// The reserved symbol itself or a DOT whose right child is it.
bool is_reserved(node_ptr sym, node_ptr reserved)
{
  if (sym == reserved) return true;
  return sym != nullptr && node_get_type(sym) == DOT && cdr(sym) != nullptr &&
         (cdr(sym) == reserved || (node_get_type(reserved) == DOT && car(reserved) == nullptr && cdr(sym) == cdr(reserved)));
}

node_ptr counterpart(DravinTranslateMap_ptr map, node_ptr s, bool to_src)
{
  if (map == nullptr) return s;
  return to_src ? DravinTranslateMap_get_src_symbol(map, s) : DravinTranslateMap_get_dst_symbol(map, s);
}

// The rigid-function values of `src` whose function `to` declares.
void copy_rigid(TarvoEnv_ptr from, TarvoEnv_ptr to, Trace_ptr src, Trace_ptr dst)
{
  SymbTable_ptr st = Trace_get_symb_table(dst);
  NodeList_ptr values = Trace_rigidfunctions_get_values(src);
  NODE_LIST_FOREACH(values, it)
  {
    auto eq = (node_ptr)NodeList_get_elem_at(values, it);
    node_ptr app = from != to ? E2E_port_node(from, to, car(eq)) : car(eq);
    node_ptr value = from != to ? E2E_port_node(from, to, cdr(eq)) : cdr(eq);
    if (app != nullptr && SymbTable_is_symbol_declared(st, car(app))) Trace_rigidfunctions_put_value(dst, app, value);
  }
  NodeList_destroy(values);
}

}  // namespace

bool dravin_trace_utils_filter_der(SymbTable_ptr st, node_ptr symbol, void*)
{
  if (!SymbTable_is_symbol_define(st, symbol)) return true;
  return !dravin_compile_utils_has_der_operator(st, SymbTable_get_define_body(st, symbol),
                                                SymbTable_get_define_context(st, symbol));
}

Trace_ptr dravin_trace_utils_map(TarvoEnv_ptr from, TarvoEnv_ptr to, Trace_ptr trace, DravinTranslateMap_ptr map,
                                 bool to_src)
{
  auto st = (SymbTable_ptr)TarvoEnv_get_value(to, ENV_SYMB_TABLE);
  node_ptr time = dravin_utils_get_time_var(to, nullptr);
  node_ptr delta = dravin_utils_get_delta_var(to, nullptr);
  NodeList_ptr language = NodeList_create();
  std::vector<node_ptr> deltas;
  SymbTableIter iter;
  SymbTable_gen_iter(st, &iter, STT_VAR | STT_DEFINE);
  SymbTable_iter_set_filter(st, &iter, dravin_trace_utils_filter_der, nullptr);
  for (; !SymbTable_iter_is_end(st, &iter); SymbTable_iter_next(st, &iter)) {
    node_ptr s = SymbTable_iter_get_symbol(st, &iter);
    if (is_reserved(s, time)) continue;
    NodeList_append(language, s);
    if (is_reserved(s, delta)) deltas.push_back(s);
  }
  Trace_ptr result = Trace_create(st, Trace_get_desc(trace), Trace_get_type(trace), language, false);

  // Defines of the source trace: all of them when traces show defines,
  // otherwise the counterparts of the delta variables only.
  if (opt_show_defines_in_traces(OptsHandler_of(from))) {
    Trace_Eval_evaluate_defines(trace);
  } else {
    NodeList_ptr list = NodeList_create();
    for (node_ptr d : deltas) {
      node_ptr c = counterpart(map, d, to_src);
      auto src_st = Trace_get_symb_table(trace);
      if (c != nullptr && SymbTable_is_symbol_define(src_st, c)) NodeList_append(list, c);
    }
    if (NodeList_get_length(list) > 0) Trace_Eval_evaluate_define_list(trace, list);
    NodeList_destroy(list);
  }

  TraceIter dst_step = Trace_first_iter(result);
  TraceIter step;
  TRACE_FOREACH(trace, step)
  {
    if (TraceIter_is_end(dst_step)) dst_step = Trace_append_step(result);
    NODE_LIST_FOREACH(language, it)
    {
      auto s = (node_ptr)NodeList_get_elem_at(language, it);
      node_ptr c = counterpart(map, s, to_src);
      if (c == nullptr || !Trace_symbol_in_language(trace, c)) continue;
      node_ptr value = Trace_step_get_value(trace, step, c);
      if (value == nullptr) continue;
      Trace_step_put_value(result, dst_step, s, from != to ? E2E_port_node(from, to, value) : value);
    }
    dst_step = TraceIter_get_next(dst_step);
  }
  copy_rigid(from, to, trace, result);
  NodeList_destroy(language);
  return result;
}

int dravin_trace_utils_map_and_register(TarvoEnv_ptr from, TarvoEnv_ptr to, int index, DravinTranslateMap_ptr map,
                                        bool to_src)
{
  TraceMgr_ptr src_mgr = TraceMgr_of(from);
  if (index < 0 || index >= TraceMgr_get_size(src_mgr)) return -1;
  Trace_ptr trace = TraceMgr_get_trace_at_index(src_mgr, index);
  if (trace == nullptr) return -1;
  Trace_ptr mapped = dravin_trace_utils_map(from, to, trace, map, to_src);
  return TraceMgr_register_trace(TraceMgr_of(to), mapped);
}

void dravin_trace_utils_env_copy_trace(TarvoEnv_ptr receiver, TarvoEnv_ptr checking, DravinTranslateMap_ptr map,
                                       Prop_ptr receiving, Prop_ptr checked, bool abstract)
{
  PropStatus status = Prop_get_status(checked);
  if (abstract && status == Prop_False) status = Prop_Unchecked;
  Prop_set_status(receiving, status);
  const int t = Prop_get_trace(checked);
  if (t < 1) return;
  const int index = dravin_trace_utils_map_and_register(checking, receiver, t - 1, map, false);
  Prop_set_trace(receiving, index + 1);
}

void dravin_trace_utils_copy_trace(TarvoEnv_ptr env, Trace_ptr src, Trace_ptr dst, TraceVarFrame_ptr* src_pos,
                                   TraceVarFrame_ptr* dst_pos, int count, NodeList_ptr symbols)
{
  for (int i = 0; i < count && !TraceIter_is_end(*src_pos); ++i) {
    if (TraceIter_is_end(*dst_pos)) *dst_pos = Trace_append_step(dst);
    NODE_LIST_FOREACH(symbols, it)
    {
      auto s = (node_ptr)NodeList_get_elem_at(symbols, it);
      if (s == nullptr || !Trace_symbol_in_language(src, s) || !Trace_symbol_in_language(dst, s)) continue;
      node_ptr value = Trace_step_get_value(src, *src_pos, s);
      if (value != nullptr) Trace_step_put_value(dst, *dst_pos, s, value);
    }
    *src_pos = TraceIter_get_next(*src_pos);
    *dst_pos = TraceIter_get_next(*dst_pos);
  }
  copy_rigid(env, env, src, dst);
}
