// Hybrid-language leaf implementations checked in hybrid time through the
// translation chain and the HRELTL model-checking wrapper.
#include "zelk/core/ZelkHybridImplementation.h"

#include <gmp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dravin/core/compile/DravinCompileStruct.h"
#include "dravin/core/compile/DravinCompiler.h"
#include "dravin/core/flow/dravinExact.h"
#include "dravin/core/h2d/DravinHyb2Disc.h"
#include "dravin/core/hreltl/DravinHreltlWrap.h"
#include "dravin/core/hreltl/HreltlDiscretizer.h"
#include "dravin/core/hrc/DravinHrcNode.h"
#include "dravin/core/parser/dravinParser.h"
#include "dravin/core/network/DravinNetwork.h"
#include "dravin/core/translate/DravinMcWrapper.h"
#include "dravin/core/translate/DravinTranslate.h"
#include "dravin/core/translate/DravinTranslateBase.h"
#include "dravin/core/translate/DravinTranslateComp.h"
#include "dravin/core/utils/dravinCmdUtils.h"
#include "dravin/core/utils/dravinNames.h"
#include "dravin/core/utils/dravinTraceUtils.h"
#include "kavri/core/ic3/ic3Smt.h"
#include "kavri/core/utils/E2E.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/utils/symbols.h"
#include "dravin/core/hreltl/hreltlSymbols.h"
#include "dravin/core/parser/dravinSymbols.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkImplementation.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/dumpers/CheckImplementationDumper.h"
#include "zelk/core/reqan/ZelkSat.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"
#include "zelk/core/utils/ZelkWarning.h"

using namespace zelk_int;

namespace {

std::string text(TarvoEnv_ptr env, node_ptr n)
{
  char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
  std::string r = s != nullptr ? s : "";
  free(s);
  return r;
}

std::string type_text(TarvoEnv_ptr env, SymbType_ptr t)
{
  if (t == nullptr) return "none";
  char* s = SymbType_sprint(t, (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER));
  std::string r = s != nullptr ? s : "";
  free(s);
  return r;
}

// The model's own specifications (a system implementation carries the
// contracts as HRELTL properties) are not what is checked, and the
// translation would refuse some: they are taken out of the parse tree.
void drop_specifications(node_ptr modules)
{
  for (node_ptr l = modules; l != nullptr; l = cdr(l)) {
    node_ptr module = car(l);
    if (module == nullptr || node_get_type(module) != MODULE) continue;
    node_ptr kept = nullptr, last = nullptr;
    for (node_ptr s = cdr(module); s != nullptr; s = cdr(s)) {
      const int t = car(s) != nullptr ? node_get_type(car(s)) : 0;
      if (t == SPEC || t == LTLSPEC || t == PSLSPEC || t == INVARSPEC || t == COMPUTE || t == DRAVIN_HRELTLSPEC) continue;
      if (last == nullptr) {
        kept = s;
      } else {
        setcdr(last, s);
      }
      last = s;
    }
    if (last != nullptr) setcdr(last, nullptr);
    setcdr(module, kept);
  }
}

}  // namespace

int ZelkImplementation_compile_flatten_lumo_model(TarvoEnv_ptr env, const char* file)
{
  auto status = (DravinCompileStruct_ptr)TarvoEnv_get_value(env, DRAVIN_ENV_COMPILE_STRUCT);
  const int parsed = DravinParseFile(env, status, file);
  if (parsed != 0) return parsed;
  drop_specifications((node_ptr)TarvoEnv_get_value(env, "DRAVIN_PARSE_TREE"));
  return DravinCompileModel(env, status, false);
}

int ZelkImplementation_build_lumo_model(TarvoEnv_ptr env, const char* /*file*/, int algorithm)
{
  // The time variable of the discrete model is the one the k-zeno check
  // reads.
  const bool time_var = algorithm == ZELK_ALG_KZENO || algorithm == ZELK_ALG_AUTO;
  int r = DravinTranslate_discretize(env, 1, false, time_var, true, false, false, 0, 0, 0, true);
  if (r == 0) r = DravinTranslate_async2sync(env, false, true);
  if (r == 0) r = DravinTranslate_net2mono(env, false);
  return r;
}

namespace {

// The model's environment: compiled there with its own core compile
// status, which is installed only while the model is worked on.
class ModelEnv {
 public:
  explicit ModelEnv(TarvoEnv_ptr env)
  {
    env_ = dravin_env_utils_create(env, &cmps_);
    StreamMgr_set_output_stream(StreamMgr_of(env_), StreamMgr_get_output_stream(StreamMgr_of(env)));
    StreamMgr_set_error_stream(StreamMgr_of(env_), StreamMgr_get_error_stream(StreamMgr_of(env)));
    saved_ = cmps;
    cmps = cmps_;
  }
  ~ModelEnv()
  {
    if (composite_ != nullptr) DravinTranslateComp_destroy(composite_);
    cmps = saved_;
    StreamMgr_reset_output_stream(StreamMgr_of(env_));
    StreamMgr_reset_error_stream(StreamMgr_of(env_));
    dravin_env_utils_destroy(env_, cmps_);
  }
  ModelEnv(const ModelEnv&) = delete;
  ModelEnv& operator=(const ModelEnv&) = delete;

  TarvoEnv_ptr env() const { return env_; }

  // Reads and compiles the model in hybrid semantics; false after the
  // reader's or compiler's message.
  bool compile(const char* file)
  {
    set_input_file(OptsHandler_of(env_), file);
    bool ok = false;
    ErrorMgr_protect(ErrorMgr_of(env_), [&] { ok = ZelkImplementation_compile_flatten_lumo_model(env_, file) == 0; });
    return ok;
  }

  // The chain hybrid -> discrete -> synchronous -> monolithic; null after
  // a message when a step fails.
  DravinTranslateComp_ptr translate(int algorithm)
  {
    bool ok = false;
    ErrorMgr_protect(ErrorMgr_of(env_), [&] {
      ok = ZelkImplementation_build_lumo_model(env_, nullptr, algorithm) == 0;
    });
    if (ok) composite_ = DravinTranslate_get_src2mono(env_);
    return composite_;
  }

 private:
  TarvoEnv_ptr env_ = nullptr;
  cmp_struct_ptr cmps_ = nullptr;
  cmp_struct_ptr saved_ = nullptr;
  DravinTranslateComp_ptr composite_ = nullptr;
};

bool has_continuous_vars(TarvoEnv_ptr henv)
{
  auto st = (SymbTable_ptr)TarvoEnv_get_value(henv, ENV_SYMB_TABLE);
  SymbTableIter it;
  SYMB_TABLE_FOREACH(st, it, STT_VAR)
  {
    SymbType_ptr t = SymbTable_get_var_type(st, SymbTable_iter_get_symbol(st, &it));
    if (t != nullptr && SymbType_is_continuous(t)) return true;
  }
  return false;
}

// The module structure of the model: main holds exactly one module
// instance, of the module named as the component, made by main itself; its
// instance name is the context of the component's symbols in the model.
// Otherwise the error of the structure found (in the deprecated format,
// set by zelk_old_smv_format, the structure is not required, and a model
// laid out in the current one is refused; the context is then none).
node_ptr instance_context(ZelkComponent_ptr c, TarvoEnv_ptr henv, const char* file)
{
  TarvoEnv_ptr env = env_of(c);
  const bool old_format = opt_zelk_old_smv_format(env);
  auto tree = (node_ptr)TarvoEnv_get_value(henv, "DRAVIN_PARSE_TREE");
  DravinCompiler_ptr compiler = DravinCompiler_create(henv, false, tree);
  node_ptr context = nullptr;
  const char* wrong = nullptr;
  bool current_layout = false;
  ErrorMgr_protect(ErrorMgr_of(henv), [&] {
    DravinCompiler_construct_hierarchy(compiler);
    auto main = (HrcNode_ptr)DravinCompiler_get_hrc_node(compiler);
    if (main == nullptr) return;
    Slist_ptr children = HrcNode_get_child_hrc_nodes(main);
    if (children == nullptr || Slist_get_size(children) != 1) {
      wrong = "Error: main module must have exactly one module instance.";
      return;
    }
    node_ptr type = E2E_port_node(env, henv, ZelkComponent_get_name(c));
    HrcNode_ptr instance = HrcNode_find_hrc_node_by_mod_type(main, type);
    if (instance == nullptr) {
      wrong = "Error: there is no module named as the component.";
    } else if (HrcNode_get_parent(instance) != main) {
      wrong = "Error: the module corresponding to the component must be instantiated in main.";
    } else {
      current_layout = true;
      context = CompileFlatten_concat_contexts(henv, nullptr, HrcNode_get_instance_name(instance));
    }
  });
  DravinCompiler_destroy(compiler);
  if (old_format) {
    if (current_layout) {
      Zelk_warning_or_error_message(env, false,
                                    "Error: the implementation in file %s\nis written according to format of zelk "
                                    "version > 1.2.0,\nbut %s has been set.\n",
                                    file, "zelk_old_smv_format");
    }
    return nullptr;
  }
  if (wrong != nullptr) {
    Zelk_warning_or_error_message(env, false,
                                  "%s\nIf the model in file %s\nis written according to the deprecated format of zelk "
                                  "version <= 1.2.0,\nyou need to issue 'set %s' or update the model.\n",
                                  wrong, file, "zelk_old_smv_format");
  }
  return context;
}

// For a model that is not a leaf's implementation: the instance of the
// module named as the component when it is the one instance of main, else
// none (main shows the component's symbols as its own).
node_ptr main_instance_context(ZelkComponent_ptr c, TarvoEnv_ptr henv)
{
  TarvoEnv_ptr env = env_of(c);
  auto tree = (node_ptr)TarvoEnv_get_value(henv, "DRAVIN_PARSE_TREE");
  DravinCompiler_ptr compiler = DravinCompiler_create(henv, false, tree);
  node_ptr context = nullptr;
  ErrorMgr_protect(ErrorMgr_of(henv), [&] {
    DravinCompiler_construct_hierarchy(compiler);
    auto main = (HrcNode_ptr)DravinCompiler_get_hrc_node(compiler);
    if (main == nullptr || Slist_get_size(HrcNode_get_child_hrc_nodes(main)) != 1) return;
    HrcNode_ptr instance = HrcNode_find_hrc_node_by_mod_type(main, E2E_port_node(env, henv, ZelkComponent_get_name(c)));
    if (instance == nullptr || HrcNode_get_parent(instance) != main) return;
    context = CompileFlatten_concat_contexts(henv, nullptr, HrcNode_get_instance_name(instance));
  });
  DravinCompiler_destroy(compiler);
  return context;
}

// The expression with the symbols of `renames` replaced.
node_ptr rename(TarvoEnv_ptr henv, node_ptr e, const std::unordered_map<node_ptr, node_ptr>& renames)
{
  if (e == nullptr || renames.empty()) return e;
  auto hit = renames.find(e);
  if (hit != renames.end()) return hit->second;
  switch (node_get_type(e)) {
    case ATOM: case DOT: case ARRAY: {
      // Names of the formula are relative; the keys are flat names.
      hit = renames.find(CompileFlatten_concat_contexts(henv, nullptr, e));
      return hit != renames.end() ? hit->second : e;
    }
    case BIT: case NUMBER: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP:
    case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case TRUEEXP: case FALSEEXP: case FAILURE: return e;
    default: break;
  }
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(henv, ENV_NODE_MGR);
  return NodeMgr_find_node(nodes, node_get_type(e), rename(henv, car(e), renames), rename(henv, cdr(e), renames));
}

// The name of an interface symbol in the model, in `context`.
node_ptr model_name(TarvoEnv_ptr env, TarvoEnv_ptr henv, node_ptr symbol, node_ptr context)
{
  node_ptr flat = CompileFlatten_concat_contexts(env, nullptr, ZelkNode_remove_nil_context_from_expr(env, symbol));
  return CompileFlatten_concat_contexts(henv, context, E2E_port_node(env, henv, flat));
}

// An array type whose elements are continuous.
bool continuous_elements(SymbType_ptr t)
{
  SymbType_ptr e = SymbType_is_array(t) ? SymbType_get_array_subtype(t) : nullptr;
  return e != nullptr && SymbType_is_continuous(e);
}

// Port array s of component c (type ts) against the model's symbol `name`:
// a variable array of the same type (an input one frozen exactly when s is
// a parameter), or for an output symbols name[k] (defines or variables) for
// every k of the array's range, of the element type; an input of continuous
// elements is such defines, each of a process variable.
bool array_port_matches(ZelkComponent_ptr c, node_ptr s, SymbType_ptr ts, TarvoEnv_ptr henv, node_ptr name)
{
  TarvoEnv_ptr env = env_of(c);
  auto hst = (SymbTable_ptr)TarvoEnv_get_value(henv, ENV_SYMB_TABLE);
  if (SymbTable_is_symbol_variable_array(hst, name)) {
    SymbType_ptr tn = SymbTable_get_variable_array_type(hst, name);
    if (tn == nullptr || type_text(env, ts) != type_text(henv, tn)) return false;
    if (!ZelkComponent_is_input_symbol(c, s)) return true;
    return SymbTable_is_symbol_frozen_var_array(hst, name) == ZelkComponent_is_symbol_parameter(c, s);
  }
  // An input array of continuous elements is shown in main (which
  // declares no continuous variables) element by element: defines of
  // process variables.
  SymbType_ptr element = SymbType_get_array_subtype(ts);
  const bool input = ZelkComponent_is_input_symbol(c, s);
  if (input && !continuous_elements(ts)) return false;
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(henv, ENV_NODE_MGR);
  for (int k = SymbType_get_array_lower_bound(ts); k <= SymbType_get_array_upper_bound(ts); ++k) {
    node_ptr e = NodeMgr_find_node(nodes, ARRAY, name, NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(k), nullptr));
    if (!SymbTable_is_symbol_declared(hst, e)) return false;
    if (input && (!SymbTable_is_symbol_define(hst, e) ||
                  !SymbTable_is_symbol_var(hst, Compile_FlattenSexpExpandDefine(hst, e, nullptr)))) {
      return false;
    }
    SymbType_ptr te = SymbTable_is_symbol_var(hst, e)
                          ? SymbTable_get_var_type(hst, e)
                          : TypeChecker_get_expression_type(SymbTable_get_type_checker(hst), e, nullptr);
    if (te == nullptr) return false;
    const std::string want = type_text(env, element), have = type_text(henv, te);
    if (want != have && !(SymbType_is_memory_shared(te) &&
                          type_text(env, SymbType_make_memory_shared(element)) == have)) {
      return false;
    }
  }
  return true;
}

// Every port and parameter of the component is a symbol of the model with
// the same type: a symbol of main, or else one of the module instance
// named as the component when main has only that one (`context`); an input
// of that instance is what main passes in. Inputs are variables, which the
// model leaves unconstrained (they change at discrete steps only). The
// symbols found in the instance are recorded in `renames` (the name in
// main to the name in the model). Every mismatch is printed, then the
// check ends through the error manager.
void check_interface(ZelkComponent_ptr c, TarvoEnv_ptr henv, const char* file, node_ptr context,
                     std::unordered_map<node_ptr, node_ptr>* renames = nullptr)
{
  TarvoEnv_ptr env = env_of(c);
  StreamMgr_ptr streams = StreamMgr_of(env);
  auto hst = (SymbTable_ptr)TarvoEnv_get_value(henv, ENV_SYMB_TABLE);
  const std::string component = text(env, ZelkComponent_get_name(c));
  int errors = 0;
  ZelkCompSymbIter_ptr it =
      ZelkCompSymbIter_create(c, ZELK_ITER_INTERFACE, ZELK_KIND_PORT | ZELK_KIND_PORT2 | ZELK_KIND_PARAMETER);
  for (; !ZelkCompSymbIter_is_end(it); ZelkCompSymbIter_next(it)) {
    node_ptr s = ZelkCompSymbIter_element(it);
    if (ZelkComponent_is_symbol_array_var_element(c, s) || ZelkComponent_is_symbol_define(c, s)) continue;
    if (ZelkComponent_is_stutter_var(c, s)) continue;
    const bool port = ZelkComponent_is_symbol_port(c, s);
    node_ptr name = model_name(env, henv, s, nullptr);
    if (context != nullptr && !SymbTable_is_symbol_declared(hst, name) && !ZelkComponent_is_symbol_port_array(c, s)) {
      node_ptr inner = model_name(env, henv, s, context);
      if (SymbTable_is_symbol_parameter(hst, inner)) {
        inner = Compile_FlattenSexp(hst, SymbTable_get_actual_parameter(hst, inner),
                                    SymbTable_get_actual_parameter_context(hst, inner));
      }
      if (SymbTable_is_symbol_declared(hst, inner)) {
        if (renames != nullptr) (*renames)[name] = inner;
        name = inner;
      }
    }
    if (!SymbTable_is_symbol_declared(hst, name) && !ZelkComponent_is_symbol_port_array(c, s)) {
      StreamMgr_print_error(streams, "Error: the %s %s of component %s is not declared in the\nimplementation in file %s\n",
                            port ? "port" : "parameter", text(env, s).c_str(), component.c_str(), file);
      ++errors;
      continue;
    }
    bool noncontinuous = false;
    SymbType_ptr ts = ZelkComponent_get_symbol_type(c, s, &noncontinuous);
    const bool input = ZelkComponent_is_input_symbol(c, s);
    if (ts != nullptr && SymbType_is_array(ts)) {
      if (array_port_matches(c, s, ts, henv, name)) continue;
      const char* dir = port ? ZelkComponent_get_var_direction_as_string(c, s) : "";
      StreamMgr_print_error(streams,
                            "Error: the %s %s %s of component %s has type %s while the\nimplementation has no %s "
                            "with the same name whose elements have the same types\n",
                            dir != nullptr ? dir : "", port ? "port" : "parameter", text(env, s).c_str(),
                            component.c_str(), type_text(env, ts).c_str(),
                            !input                       ? "variable array or element defines"
                            : continuous_elements(ts) ? "variable array or element defines of process variables"
                                                      : "variable array");
      ++errors;
      continue;
    }
    const bool var = SymbTable_is_symbol_var(hst, name);
    SymbType_ptr tn = var ? SymbTable_get_var_type(hst, name)
                          : SymbTable_is_symbol_define(hst, name)
                                ? TypeChecker_get_expression_type(SymbTable_get_type_checker(hst), name, nullptr)
                                : nullptr;
    // Types are compared by their text: the two live in different
    // environments. A define answers in the shared form, so a define of
    // an integer range or enumeration only has to be of that family.
    std::string want = ts != nullptr ? type_text(env, ts) : "none";
    std::string have = tn != nullptr ? type_text(henv, tn) : "none";
    bool ok = tn != nullptr && ts != nullptr && want == have;
    if (!ok && tn != nullptr && ts != nullptr && !var && SymbType_is_memory_shared(tn)) {
      ok = type_text(env, SymbType_make_memory_shared(ts)) == have;
    }
    // An input the model computes is no input; a continuous one is a
    // process variable shown in main (main declares no continuous ones).
    if (ok && input && !var) {
      ok = ts != nullptr && SymbType_is_continuous(ts) &&
           SymbTable_is_symbol_var(hst, Compile_FlattenSexpExpandDefine(hst, name, nullptr));
    }
    if (ok && input && SymbTable_is_symbol_frozen_var(hst, name) != ZelkComponent_is_symbol_parameter(c, s)) ok = false;
    if (ok) continue;
    const char* dir = port ? ZelkComponent_get_var_direction_as_string(c, s) : "";
    StreamMgr_print_error(streams,
                          "Error: the %s %s %s of component %s has type %s while the\nimplementation has a %s with the "
                          "same name with type %s\n",
                          dir != nullptr ? dir : "", port ? "port" : "parameter", text(env, s).c_str(), component.c_str(),
                          want.c_str(), SymbTable_sprint_category(SymbTable_get_symbol_category(hst, name)),
                          have.c_str());
    ++errors;
  }
  ZelkCompSymbIter_destroy(it);
  if (errors > 0) Zelk_warning_or_error_message(env, false, "");
}

// The formula with the derivatives of the model's defines read as those
// of the variables they stand for (the flattener leaves der() operands as
// they are). A define that is not a variable has no derivative to read:
// refused through the error manager.
node_ptr expand_derivatives(TarvoEnv_ptr env, TarvoEnv_ptr henv, SymbTable_ptr hst, node_ptr e, const char* file)
{
  if (e == nullptr) return nullptr;
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(henv, ENV_NODE_MGR);
  switch (node_get_type(e)) {
    case ATOM: case DOT: case ARRAY: case BIT: case NUMBER: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP:
    case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case TRUEEXP: case FALSEEXP: case FAILURE: return e;
    case HRELTL_DER: {
      node_ptr x = car(e);
      if (!SymbTable_is_symbol_define(hst, x)) return e;
      node_ptr body = Compile_FlattenSexpExpandDefine(hst, x, nullptr);
      if (!SymbTable_is_symbol_var(hst, body)) {
        StreamMgr_print_error(StreamMgr_of(env),
                              "Error: the derivative of %s cannot be read on the implementation in file %s:\nthere %s "
                              "is not a variable but the define %s\n",
                              text(henv, x).c_str(), file, text(henv, x).c_str(), text(henv, body).c_str());
        ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
      }
      return NodeMgr_find_node(nodes, HRELTL_DER, body, nullptr);
    }
    default:
      return NodeMgr_find_node(nodes, node_get_type(e), expand_derivatives(env, henv, hst, car(e), file),
                               expand_derivatives(env, henv, hst, cdr(e), file));
  }
}


bool reads_node(node_ptr e, int a, int b)
{
  if (e == nullptr) return false;
  const int k = node_get_type(e);
  if (k == a || k == b) return true;
  switch (k) {
    case ATOM: case DOT: case BIT: case NUMBER: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP:
    case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case TRUEEXP: case FALSEEXP: case FAILURE: return false;
    default: return reads_node(car(e), a, b) || reads_node(cdr(e), a, b);
  }
}
bool reads_derivative(node_ptr e) { return reads_node(e, HRELTL_DER, DRAVIN_DER); }
bool reads_event_clock(node_ptr e) { return reads_node(e, HRELTL_TIME_UNTIL, HRELTL_TIME_SINCE); }

// The formula read with the derivatives the model names at discrete steps
// (ZELK_HYBRID_RATE_PREFIX): where a step is discrete, der(x) is the
// model's value r, G(STEP -> (der(x) <= r & der(x) >= r)) -> formula (two
// bounds, not an equality, which the check would take for a flow to
// abstract). Over timed steps the formula reads der(x) as before.
// Likewise an event clock the model names (ZELK_HYBRID_UNTIL_PREFIX,
// ZELK_HYBRID_SINCE_PREFIX) is the formula's clock of that event formula:
// G((c >= 0 <-> x >= 0) & (x >= 0 -> c = x)) -> formula, c the clock the
// formula reads, x the model's (both are -1 where undefined).
node_ptr with_named_rates(TarvoEnv_ptr henv, SymbTable_ptr hst, node_ptr formula)
{
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(henv, ENV_NODE_MGR);
  auto F = [&](int k, node_ptr a, node_ptr b = nullptr) { return NodeMgr_find_node(nodes, k, a, b); };
  // The pair of defines <name>k, <name>k_value, flattened; false past the
  // last k.
  auto named = [&](const char* prefix, int k, node_ptr& of, node_ptr& value) {
    const std::string name = prefix + std::to_string(k);
    node_ptr a = CompileFlatten_concat_contexts(henv, nullptr, sym_intern(henv, name.c_str()));
    node_ptr b = CompileFlatten_concat_contexts(henv, nullptr, sym_intern(henv, (name + "_value").c_str()));
    if (!SymbTable_is_symbol_define(hst, a) || !SymbTable_is_symbol_define(hst, b)) return false;
    of = Compile_FlattenSexpExpandDefine(hst, a, nullptr);
    value = Compile_FlattenSexpExpandDefine(hst, b, nullptr);
    return true;
  };
  node_ptr result = formula;
  node_ptr x = nullptr, r = nullptr;
  if (reads_derivative(formula)) {
    node_ptr ties = nullptr;
    for (int k = 0; named(ZELK_HYBRID_RATE_PREFIX, k, x, r); ++k) {
      if (!SymbTable_is_symbol_var(hst, x) || !SymbTable_is_symbol_var(hst, r)) continue;
      node_ptr d = F(HRELTL_DER, x);
      node_ptr tie = F(AND, F(LE, d, r), F(GE, d, r));
      ties = ties == nullptr ? tie : F(AND, ties, tie);
    }
    if (ties != nullptr) result = F(IMPLIES, F(OP_GLOBAL, F(IMPLIES, F(HRELTL_STEP, nullptr), ties)), result);
  }
  if (reads_event_clock(formula)) {
    node_ptr ties = nullptr;
    node_ptr zero = F(NUMBER, NODE_FROM_INT(0));
    for (const bool until : {true, false}) {
      for (int k = 0; named(until ? ZELK_HYBRID_UNTIL_PREFIX : ZELK_HYBRID_SINCE_PREFIX, k, x, r); ++k) {
        if (!SymbTable_is_symbol_var(hst, r)) continue;
        node_ptr c = F(until ? HRELTL_TIME_UNTIL : HRELTL_TIME_SINCE, x);
        node_ptr tie = F(AND, F(IFF, F(GE, c, zero), F(GE, r, zero)), F(IMPLIES, F(GE, r, zero), F(EQUAL, c, r)));
        ties = ties == nullptr ? tie : F(AND, ties, tie);
      }
    }
    if (ties != nullptr) result = F(IMPLIES, F(OP_GLOBAL, ties), result);
  }
  return result;
}

// The counterexample of the model's environment as a trace of the caller's:
// the model's variables, the step lengths ("delta_time") and, when the
// chain has it, the time ("hreltl_time"); the processes' events and their
// own copies of the time are left out. Registered there; its 1-based
// number, or 0 when a symbol cannot be brought over.
int port_trace_back(TarvoEnv_ptr henv, TarvoEnv_ptr env, int trace)
{
  Trace_ptr old = TraceMgr_get_trace_at_index(TraceMgr_of(henv), trace - 1);
  if (old == nullptr) return 0;
  SymbTable_ptr from = Trace_get_symb_table(old);
  // The processes' reserved symbols; the first process's step length and
  // time stand for all (time is global).
  std::set<node_ptr> reserved;
  node_ptr delta = nullptr, time = nullptr;
  DravinNetwork_ptr net = DravinGetModel(henv);
  for (DravinNetworkIter it = DravinNetworkIter_get_first(net, DRAVIN_NET_ITER_NAMED); !DravinNetworkIter_is_end(it);
       DravinNetworkIter_get_next(&it)) {
    node_ptr name = DravinNetworkProcess_get_name(DravinNetworkIter_get_proc(it));
    node_ptr d = dravin_utils_get_delta_var(henv, name);
    node_ptr t = dravin_utils_get_time_var(henv, name);
    reserved.insert(dravin_utils_get_event_var(henv, name));
    reserved.insert(d);
    reserved.insert(t);
    if (delta == nullptr) delta = d;
    if (time == nullptr) time = t;
  }
  SymbTable_ptr st = ZelkSymbTable_create(env);
  ZelkSat_keep_table(env, st);
  SymbLayer_ptr layer = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_BOTTOM);
  node_ptr step_length = CompileFlatten_concat_contexts(env, nullptr, Zelk_atom(env, "delta_time"));
  node_ptr shown_time = CompileFlatten_concat_contexts(env, nullptr, Zelk_atom(env, "hreltl_time"));
  std::vector<std::pair<node_ptr, node_ptr>> names;  // (model symbol, caller symbol)
  NodeList_ptr keep = NodeList_create();
  NodeList_ptr all = Trace_get_symbols(old);
  bool failed = false;
  for (ListIter_ptr it = NodeList_get_first_iter(all); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    auto sym = (node_ptr)NodeList_get_elem_at(all, it);
    if (!SymbTable_is_symbol_var(from, sym)) continue;
    node_ptr mine = nullptr;
    if (sym == delta) {
      mine = step_length;
    } else if (sym == time) {
      mine = shown_time;
    } else if (reserved.count(sym) == 0) {
      mine = E2E_port_node(henv, env, sym);
    }
    if (mine == nullptr || !SymbLayer_can_declare_var(layer, mine)) continue;
    SymbType_ptr t = E2E_port_type(henv, env, SymbTable_get_var_type(from, sym));
    if (t == nullptr) {
      failed = true;
      break;
    }
    if (SymbType_is_enum(t)) {
      for (node_ptr v = SymbType_get_enum_type_values(t); v != nullptr; v = cdr(v)) {
        if (SymbLayer_can_declare_constant(layer, car(v))) SymbLayer_declare_constant(layer, car(v));
      }
    }
    if (sym == delta || SymbTable_is_symbol_input_var(from, sym)) {
      SymbLayer_declare_input_var(layer, mine, t);
    } else if (SymbTable_is_symbol_frozen_var(from, sym)) {
      SymbLayer_declare_frozen_var(layer, mine, t);
    } else {
      SymbLayer_declare_state_var(layer, mine, t);
    }
    names.emplace_back(sym, mine);
  }
  if (failed) {
    NodeList_destroy(keep);
    return 0;
  }
  // The model's variables first, then the step length and the time.
  for (const auto& [h, m] : names) {
    if (m != step_length && m != shown_time) NodeList_append(keep, m);
  }
  for (const auto& [h, m] : names) {
    if (m == step_length || m == shown_time) NodeList_append(keep, m);
  }
  const int index = dravin_trace_utils_register_ported(henv, env, st, old, names, keep, step_length, shown_time, true);
  NodeList_destroy(keep);
  return index;
}

}  // namespace

namespace {

// Whether the translated model provably has no run on which time
// diverges: the k-zeno check of FALSE (refuted by any such run) holds. A
// model with such runs usually gives one at a small bound; proving that
// none exists takes a bound beyond the time the model can reach, hence a
// limit of at least 30. An unknown answer counts as runs found.
bool no_divergent_run(DravinTranslateComp_ptr composite, TarvoEnv_ptr henv, StreamMgr_ptr streams, int bound)
{
  auto exprs = (ExprMgr_ptr)TarvoEnv_get_value(henv, ENV_EXPR_MANAGER);
  Prop_ptr probe = Prop_create_partial(henv, ExprMgr_false(exprs), Prop_Ltl);
  auto wopts = new DravinHreltlWrapAlgOpts;
  DravinHreltlWrapAlgOpts_init(wopts);
  wopts->bound = wopts->limit = std::max(bound, 30);
  DravinMcWrapper_ptr wrap =
      DravinHreltlWrap_create((DravinTranslateBase_ptr)composite, 1, DRAVIN_HRELTL_WRAP_KZENO, wopts);
  OptsHandler_ptr hopts = OptsHandler_of(henv);
  const bool cex = opt_counter_examples(hopts);
  if (cex) unset_counter_examples(hopts);
  FILE* detached = StreamMgr_reset_output_stream(streams);
  FILE* hout = StreamMgr_reset_output_stream(StreamMgr_of(henv));
  int failed = 1;
  const bool ran = ErrorMgr_protect(ErrorMgr_of(henv), [&] { failed = DravinMcWrapper_call_mc(wrap, probe); });
  StreamMgr_set_output_stream(StreamMgr_of(henv), hout);
  if (detached != nullptr) StreamMgr_set_output_stream(streams, detached);
  if (cex) set_counter_examples(hopts);
  DravinHreltlWrap_destroy(wrap);
  const bool none = ran && failed == 0 && Prop_get_status(probe) == Prop_True;
  Prop_destroy(probe);
  return none;
}

// A check without a verdict (BOUNDED OK) found no run that breaks its
// contract; without runs on which time diverges, its contract holds too.
void warn_vacuous(TarvoEnv_ptr env, TarvoEnv_ptr henv, const char* file, bool undecided)
{
  int processes = 0;
  DravinTranslateBase_ptr h2d = DravinTranslate_get_hyb2disc(henv);
  if (h2d != nullptr) {
    DravinNetwork_ptr net = DravinHyb2Disc_get_src_net(h2d);
    if (net != nullptr) processes = DravinNetwork_get_children_count(net);
  }
  Zelk_warning_or_error_message(
      env, true,
      "Warning: the model in file %s has no run on which time diverges: the contracts above hold on it "
      "vacuously%s.\n%s",
      file, undecided ? ", those whose check says BOUNDED OK as well" : "",
      processes > 1 ? "Its processes step one at a time, except on their synchronisations (in a system, every leaf "
                      "steps at every\ndiscrete step, its processes as its own model steps them), and the invariant "
                      "of a process holds\nwhenever time passes: an invariant that ties a variable of one process to a "
                      "value that another\nprocess changes keeps both from stepping.\n"
                    : "");
}

}  // namespace

bool ZelkImplementation_lumo_has_continuous(TarvoEnv_ptr env, const char* file)
{
  ModelEnv model(env);
  // The hybrid check reports the errors: this look stays silent. The
  // caller's streams are detached and sinks put in their place, since some
  // reports (an undefined name met by the compiler) write to the stream's
  // file directly and cannot be given none.
  StreamMgr_ptr streams = StreamMgr_of(model.env());
  StreamMgr_reset_error_stream(streams);
  StreamMgr_reset_output_stream(streams);
  StreamMgr_set_error_stream(streams, fopen("/dev/null", "w"));
  StreamMgr_set_output_stream(streams, fopen("/dev/null", "w"));
  const bool continuous = !model.compile(file) || has_continuous_vars(model.env());
  // Setting no stream closes the sinks.
  StreamMgr_set_error_stream(streams, nullptr);
  StreamMgr_set_output_stream(streams, nullptr);
  return continuous;
}

bool ZelkImplementation_lumo_reads_back(TarvoEnv_ptr env, const char* file, const char* shown_as,
                                        std::string* messages)
{
  FILE* sink = tmpfile();
  if (sink == nullptr) return false;
  bool ok = false;
  {
    ModelEnv model(env);
    StreamMgr_ptr streams = StreamMgr_of(model.env());
    StreamMgr_reset_error_stream(streams);
    StreamMgr_set_error_stream(streams, sink);
    ok = model.compile(file);
    fflush(sink);
    StreamMgr_reset_error_stream(streams);
  }
  if (!ok) {
    std::string text;
    rewind(sink);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, sink)) > 0) text.append(buf, n);
    const std::string from = file;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + strlen(shown_as))) {
      text.replace(at, from.size(), shown_as);
    }
    if (messages != nullptr) *messages = text;
  }
  fclose(sink);
  return ok;
}

void ZelkImplementation_check_lumo_interface(ZelkComponent_ptr component, const char* file)
{
  TarvoEnv_ptr env = env_of(component);
  ModelEnv model(env);
  if (!model.compile(file)) {
    StreamMgr_print_error(StreamMgr_of(env), "Error: the implementation file %s could not be read\n", file);
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  // The system's model reads each leaf through the symbols of its main.
  check_interface(component, model.env(), file, nullptr);
}

namespace {

// The hybrid-language implementation checked in an environment: the
// model's own environment and translation, the names of the component's
// symbols in the model, the contract being checked read on the model, and
// what the checks found so far.
struct HybridModel {
  explicit HybridModel(TarvoEnv_ptr env) : model(env) {}
  ModelEnv model;
  std::string file;
  std::unordered_map<node_ptr, node_ptr> renames;
  DravinTranslateComp_ptr composite = nullptr;
  Prop_ptr reading = nullptr;  // the contract on the model's names
  bool abstract_cex = false;
  bool kzeno = false;
  int bound = 0;
  int checked = 0, violated = 0;
  bool undecided = false, vacuous = false;
};

const char* const kHybridModel = "zelk_hybrid_implementation_model";

HybridModel* hybrid_of(TarvoEnv_ptr env)
{
  return TarvoEnv_has_value(env, kHybridModel) ? (HybridModel*)TarvoEnv_get_value(env, kHybridModel) : nullptr;
}

HybridModel* open_hybrid(TarvoEnv_ptr env)
{
  HybridModel* h = hybrid_of(env);
  if (h == nullptr) UTILS_UNREACHABLE();  // read before it is worked on
  return h;
}

}  // namespace

int ZelkImplementation_open_lumo_model(TarvoEnv_ptr env, const char* file)
{
  ZelkImplementation_release_lumo_model(env);
  auto h = new HybridModel(env);
  h->file = file;
  TarvoEnv_set_value(env, kHybridModel, h);
  if (h->model.compile(file)) return 0;
  StreamMgr_print_error(StreamMgr_of(env), "Error: the implementation file %s could not be read\n", file);
  return 1;
}

bool ZelkImplementation_has_lumo_model(TarvoEnv_ptr env) { return hybrid_of(env) != nullptr; }

void ZelkImplementation_release_lumo_model(TarvoEnv_ptr env)
{
  HybridModel* h = hybrid_of(env);
  if (h == nullptr) return;
  TarvoEnv_remove_value(env, kHybridModel);
  if (h->reading != nullptr) Prop_destroy(h->reading);
  delete h;
}

void ZelkImplementation_check_lumo_compatibility(ZelkComponent_ptr component)
{
  TarvoEnv_ptr env = env_of(component);
  HybridModel* h = open_hybrid(env);
  TarvoEnv_ptr henv = h->model.env();
  const char* file = h->file.c_str();
  // The hierarchy of the model, built by a hybrid compiler on its parse
  // tree, gives the instance of the component. Its structure is that of a
  // leaf's implementation; the model of a whole architecture (the one the
  // composite check writes, say) holds one instance per leaf and shows the
  // system's ports in main.
  node_ptr context = ZelkComponent_is_leaf(component) ? instance_context(component, henv, file)
                                                      : main_instance_context(component, henv);
  h->renames.clear();
  check_interface(component, henv, file, context, &h->renames);
}

int ZelkImplementation_build_lumo_hybrid(TarvoEnv_ptr env, int algorithm)
{
  HybridModel* h = open_hybrid(env);
  h->kzeno = algorithm != ZELK_ALG_BMC;
  h->composite = h->model.translate(algorithm);
  if (h->composite == nullptr) return 1;
  set_counter_examples(OptsHandler_of(h->model.env()));
  return 0;
}

SexpFsm_ptr ZelkImplementation_lumo_sexp_fsm(TarvoEnv_ptr env)
{
  HybridModel* h = hybrid_of(env);
  if (h == nullptr || h->composite == nullptr) return nullptr;
  return (SexpFsm_ptr)DravinTranslateBase_get_dst_model((DravinTranslateBase_ptr)h->composite);
}

void ZelkImplementation_read_lumo_contract(ZelkSpec_ptr spec, ZelkComponent_ptr component, ZelkContract_ptr contract)
{
  TarvoEnv_ptr env = env_of(spec);
  HybridModel* h = open_hybrid(env);
  TarvoEnv_ptr henv = h->model.env();
  const char* file = h->file.c_str();
  node_ptr formula = ZelkNode_remove_nil_context_from_expr(env, ZelkContract_get_norm_guarantee(contract));
  // Port arrays of the model may be element defines only: an element is
  // read by its number.
  formula = ZelkImplementation_resolve_indices(component, formula, false);
  // The model's defines (its continuous outputs among them: main has no
  // continuous variables) are expanded, so that a derivative reads the
  // variable behind the port.
  auto hst = (SymbTable_ptr)TarvoEnv_get_value(henv, ENV_SYMB_TABLE);
  node_ptr mine =
      Compile_FlattenSexpExpandDefine(hst, rename(henv, E2E_port_node(env, henv, formula), h->renames), nullptr);
  mine = expand_derivatives(env, henv, hst, mine, file);
  // A rate that moves while time passes would be read at the start of each
  // timed step only (as the contract checks refuse it too).
  if (node_ptr moving = HreltlDiscretizer_find_moving_rate_in(henv, hst, mine)) {
    StreamMgr_nprint_error(StreamMgr_of(env), (MasterPrinter_ptr)TarvoEnv_get_value(henv, ENV_WFF_PRINTER),
                           "Error: contract %s of component %s reads the relation over derivatives\n%N\nwhose "
                           "rate reads a value that changes while time passes (a continuous variable of the "
                           "model in file %s): over a timed step such a rate has no linear reading.\n",
                           text(env, ZelkContract_get_id(contract)).c_str(),
                           text(env, ZelkComponent_get_name(component)).c_str(), moving, file);
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  mine = with_named_rates(henv, hst, mine);
  if (h->reading != nullptr) Prop_destroy(h->reading);
  h->reading = Prop_create_partial(henv, mine, Prop_Ltl);
}

bool ZelkImplementation_run_lumo_hybrid(TarvoEnv_ptr env, Prop_ptr prop, int engine, int bound)
{
  HybridModel* h = open_hybrid(env);
  if (h->reading == nullptr || h->composite == nullptr) UTILS_UNREACHABLE();  // read before it is checked
  TarvoEnv_ptr henv = h->model.env();
  if (bound < 0) bound = get_bmc_pb_length(OptsHandler_of(env));
  h->bound = bound;
  Prop_ptr reading = h->reading;
  h->reading = nullptr;
  auto wopts = new DravinHreltlWrapAlgOpts;
  DravinHreltlWrapAlgOpts_init(wopts);
  wopts->bound = wopts->limit = bound;
  DravinMcWrapper_ptr wrap =
      DravinHreltlWrap_create((DravinTranslateBase_ptr)h->composite, DravinGetModelType(henv), engine, wopts);
  FILE* hout = StreamMgr_reset_output_stream(StreamMgr_of(henv));
  int failed = 1;
  TarvoEnv_remove_value(henv, DRAVIN_ABSTRACT_COUNTEREXAMPLE);
  const int failures_before = Ic3_smt_refinement_failures_all();
  const bool ran = ErrorMgr_protect(ErrorMgr_of(henv), [&] { failed = DravinMcWrapper_call_mc(wrap, reading); });
  // A k-zeno run that a failed refinement of the engine's abstraction
  // ended stopped its bounded search with it: Unchecked is then no bounded
  // verdict, and the check fails.
  if (ran && failed == 0 && engine == DRAVIN_HRELTL_WRAP_KZENO && Prop_get_status(reading) == Prop_Unchecked &&
      Ic3_smt_refinement_failures_all() != failures_before)
    failed = 1;
  h->abstract_cex = TarvoEnv_has_value(henv, DRAVIN_ABSTRACT_COUNTEREXAMPLE);
  TarvoEnv_remove_value(henv, DRAVIN_ABSTRACT_COUNTEREXAMPLE);
  StreamMgr_set_output_stream(StreamMgr_of(henv), hout);
  DravinHreltlWrap_destroy(wrap);
  if (!ran || failed != 0) {
    Prop_destroy(reading);
    return false;
  }
  // The verdict, and the counterexample brought into the caller's
  // environment, on the caller's property.
  Prop_set_status(prop, Prop_get_status(reading));
  if (Prop_get_status(reading) == Prop_False && opt_counter_examples(OptsHandler_of(env))) {
    Prop_set_trace(prop, port_trace_back(henv, env, Prop_get_trace(reading)));
  }
  Prop_destroy(reading);
  return true;
}

void ZelkImplementation_lumo_contract_checked(ZelkSpec_ptr spec, ZelkComponent_ptr component,
                                              ZelkContract_ptr contract, Prop_ptr prop)
{
  TarvoEnv_ptr env = env_of(spec);
  HybridModel* h = open_hybrid(env);
  // A flow over-approximated by relational abstraction gave a run that need
  // not be one of the model: the bounded verdict is no more than an
  // undecided one.
  if (h->abstract_cex && Prop_get_status(prop) == Prop_Unchecked)
    Zelk_warning_or_error_message(env, true,
                                  "Warning: contract %s of component %s is undecided: the flows of the model in "
                                  "file %s are over-approximated (relational abstraction), and the "
                                  "counterexample found there need not be a run of the model.\n",
                                  text(env, ZelkContract_get_id(contract)).c_str(),
                                  text(env, ZelkComponent_get_name(component)).c_str(), h->file.c_str());
  ++h->checked;
  if (Prop_get_status(prop) == Prop_False) ++h->violated;
  if (Prop_get_status(prop) == Prop_Unchecked) h->undecided = true;
}

void ZelkImplementation_probe_lumo_divergence(TarvoEnv_ptr env)
{
  HybridModel* h = open_hybrid(env);
  // Contracts are read on the runs on which time diverges only: when none
  // failed, a model without such runs would make them all hold.
  h->vacuous = h->kzeno && h->checked > 0 && h->violated == 0 &&
               no_divergent_run(h->composite, h->model.env(), StreamMgr_of(env), h->bound);
}

void ZelkImplementation_warn_lumo_vacuity(TarvoEnv_ptr env)
{
  HybridModel* h = open_hybrid(env);
  if (h->vacuous) warn_vacuous(env, h->model.env(), h->file.c_str(), h->undecided);
}

int ZelkImplementation_write_lumo_template(ZelkComponent_ptr component, bool contracts, FILE* out)
{
  TarvoEnv_ptr env = env_of(component);
  const std::string name = text(env, ZelkComponent_get_name(component));
  struct Port {
    std::string name, type;
    bool input, parameter, continuous, event;
  };
  std::vector<Port> ports;
  ZelkCompSymbIter_ptr it =
      ZelkCompSymbIter_create(component, ZELK_ITER_INTERFACE, ZELK_KIND_PORT | ZELK_KIND_PORT2 | ZELK_KIND_PARAMETER);
  for (; !ZelkCompSymbIter_is_end(it); ZelkCompSymbIter_next(it)) {
    node_ptr s = ZelkCompSymbIter_element(it);
    if (ZelkComponent_is_symbol_array_var_element(component, s) || ZelkComponent_is_symbol_define(component, s)) continue;
    if (ZelkComponent_is_stutter_var(component, s)) continue;
    bool noncontinuous = false;
    SymbType_ptr t = ZelkComponent_get_symbol_type(component, s, &noncontinuous);
    const bool event = ZelkEvent_is_symbol_event(component, s);
    Port p{text(env, ZelkNode_remove_nil_context_from_expr(env, s)), event ? "boolean" : type_text(env, t),
           ZelkComponent_is_input_symbol(component, s), ZelkComponent_is_symbol_parameter(component, s),
           t != nullptr && SymbType_is_continuous(t), event};
    ports.push_back(p);
  }
  ZelkCompSymbIter_destroy(it);
  auto main_var = [](const Port& p) { return p.input && !p.continuous; };
  // The process is named after the component, unless a port has that name.
  std::string instance = name;
  for (const Port& p : ports) {
    if (p.name == instance) instance = name + "_impl";
  }
  std::string o;
  o += "-- Implementation of component " + name + " in the hybrid model language, to\n"
       "-- be filled in. The discrete input ports are variables of main (they change\n"
       "-- at discrete steps); the process " + instance + " declares the outputs and\n"
       "-- the continuous inputs (main declares no continuous variables), shown in\n"
       "-- main through defines.\n";
  o += "MODULE main\n";
  std::string actuals;
  for (const Port& p : ports) {
    if (!main_var(p)) continue;
    o += std::string(p.parameter ? "FROZENVAR " : "VAR ") + p.name + " : " + p.type + ";\n";
    actuals += (actuals.empty() ? "" : ", ") + p.name;
  }
  o += "VAR " + instance + " : " + name + (actuals.empty() ? std::string() : "(" + actuals + ")") + ";\n";
  bool defines = false;
  for (const Port& p : ports) {
    if (main_var(p)) continue;
    o += std::string(defines ? "  " : "DEFINE ") + p.name + " := " + instance + "." + p.name + ";\n";
    defines = true;
  }
  if (contracts) {
    Olist_ptr list = ZelkComponent_get_contract_list(component);
    OLIST_FOREACH(list, ci)
    {
      auto k = (ZelkContract_ptr)Oiter_element(ci);
      o += "-- contract " + text(env, ZelkContract_get_id(k)) + ": " +
           text(env, ZelkNode_remove_nil_context_from_expr(env, ZelkContract_get_norm_guarantee(k))) + "\n";
    }
  }
  o += "\nMODULE " + name + (actuals.empty() ? std::string() : "(" + actuals + ")") + "\n";
  o += "EVENT step;\n";
  for (const Port& p : ports) {
    if (main_var(p)) continue;
    o += std::string(p.parameter ? "FROZENVAR " : "VAR ") + p.name + " : " + p.type + ";\n";
  }
  o += "-- INIT, INVAR, FLOW and TRANS of the process\n";
  if (fputs(o.c_str(), out) < 0) return 1;
  return fflush(out) == 0 ? 0 : 1;
}
