/*
 * Builds one small symbol table inside a live environment and gives tests short ways to parse
 * formulas, fill traces over that table and capture what a plug-in prints. The constructor brings
 * up the parser, then the table, then the property and trace packages, and the destructor takes
 * the packages down. make_trace draws its language from the table, and print runs a plug-in on a
 * trace and returns the text gathered by the shared environment t.
 */
#include "trace_fixture.h"

#include <cstdlib>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/prob/prob.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/TraceOpt.h"
#include "tarvo/core/trace/plugins/TracePlugin.h"
#include "tarvo/core/trace/trace.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/wff/ExprMgr.h"

TraceFixture::TraceFixture()
{
  Parser_Init(t.env);
  unset_batch(OptsHandler_of(t.env));
  st = (SymbTable_ptr)TarvoEnv_get_value(t.env, ENV_SYMB_TABLE);
  layer = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_BOTTOM);
  for (int k = 0; k <= 3; ++k) SymbLayer_declare_constant(layer, n(k));
  node_ptr range = nullptr;
  // Consing from 3 down to 0 leaves the list in ascending order: 0, 1, 2, 3.
  for (int k = 3; k >= 0; --k) range = NodeMgr_cons(t.nodes(), n(k), range);
  SymbLayer_declare_state_var(layer, v("x"), SymbType_create(t.env, SYMB_TYPE_ENUM, range));
  SymbLayer_declare_state_var(layer, v("y"), SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr));
  SymbLayer_declare_frozen_var(layer, v("fz"), SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr));
  SymbLayer_declare_input_var(layer, v("i"), SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr));
  SymbLayer_declare_state_var(layer, v("__h"), SymbType_create(t.env, SYMB_TYPE_BOOLEAN, nullptr));
  // The bodies of d and di are read from text, so Parser_Init must have run before this point.
  SymbLayer_declare_define(layer, v("d"), nullptr, parse("x + 1", "SIMPWFF"));
  SymbLayer_declare_define(layer, v("di"), nullptr, parse("i & y", "SIMPWFF"));
  ProbPkg_init(t.env);
  TracePkg_init(t.env);
  t.take_err();
}

TraceFixture::~TraceFixture()
{
  // Packages go down in the reverse order of their start.
  TracePkg_quit(t.env);
  ProbPkg_quit(t.env);
  Parser_Quit(t.env);
}

node_ptr TraceFixture::tt() const { return ExprMgr_true(t.expr()); }
node_ptr TraceFixture::ff() const { return ExprMgr_false(t.expr()); }

node_ptr TraceFixture::parse(const std::string& text, const char* kind)
{
  node_ptr tree = nullptr;
  // The text is argument 1 behind an empty argument 0; the head puts the kind in front of it and
  // ";\n" ends the command.
  const char* argv[2] = {"", text.c_str()};
  std::string head = std::string(kind) + " ";
  if (Parser_ReadCmdFromString(t.env, 2, argv, head.c_str(), ";\n", &tree) != 0 || tree == nullptr) return nullptr;
  return car(tree);
}

std::string TraceFixture::text(node_ptr node) const
{
  char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(t.env, ENV_WFF_PRINTER), node);
  std::string r = s != nullptr ? s : "";
  // The string already holds a copy, so the printed buffer can go; a null result has become an
  // empty string.
  free(s);
  return r;
}

NodeList_ptr TraceFixture::language() const
{
  SymbTableIter iter;
  SymbTable_gen_iter(st, &iter, STT_VAR | STT_DEFINE);
  return SymbTable_iter_to_list(st, iter);
}


Trace_ptr TraceFixture::make_trace(const std::vector<std::vector<int>>& rows, const char* desc)
{
  NodeList_ptr lang = language();
  Trace_ptr trace = Trace_create(st, desc, TRACE_TYPE_CNTEXAMPLE, lang, true);
  NodeList_destroy(lang);
  TraceIter step = Trace_first_iter(trace);
  // A frozen variable keeps one value along the trace, so fz is set once, even when rows is empty.
  Trace_step_put_value(trace, step, v("fz"), tt());
  for (size_t r = 0; r < rows.size(); ++r) {
    if (r > 0) step = Trace_append_step(trace);
    // A row must hold at least x and y; the input is optional. With {{0, 1}, {2, -1, 1}} the first
    // step gets x = 0 and y true, the second x = 2, no y, and i true.
    const std::vector<int>& row = rows[r];
    if (row[0] >= 0) Trace_step_put_value(trace, step, v("x"), n(row[0]));
    if (row[0] >= 0) Trace_step_put_value(trace, step, v("__h"), ff());
    if (row[1] >= 0) Trace_step_put_value(trace, step, v("y"), row[1] != 0 ? tt() : ff());
    if (r > 0 && row.size() > 2 && row[2] >= 0) Trace_step_put_value(trace, step, v("i"), row[2] != 0 ? tt() : ff());
  }
  return trace;
}

std::string TraceFixture::print(Trace_ptr trace, int plugin, bool defines, unsigned from, unsigned to)
{
  // The options live for this one call, so no setting carries over to the next print.
  TraceOpt_ptr opt = TraceOpt_create(StreamMgr_of(t.env));
  TraceOpt_set_show_defines(opt, defines);
  TraceOpt_set_hiding_prefix(opt, "__");
  TraceOpt_set_from_here(opt, from);
  TraceOpt_set_to_here(opt, to);
  TracePlugin_action(TraceMgr_get_plugin_at_index(TraceMgr_of(t.env), plugin), trace, opt);
  TraceOpt_destroy(opt);
  return t.take_out();
}
