// Leaf implementations of contract components: the module instance of an
// implementation, its compatibility with the component's interface, and the
// check of the component's contracts on it.
#include "zelk/core/ZelkImplementation.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "dravin/core/translate/DravinTranslate.h"
#include "dravin/core/translate/DravinTranslateBase.h"
#include "kavri/core/parvend/bmc/SMTTraceExecutor.h"
#include "kavri/core/parvend/bmc/sbmc/truxSbmcIncr.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/prenvo/prenvo.h"
#include "kavri/core/reqan/reqan.h"
#include "kavri/core/time/untime/TranslateUntime.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/be/BeFsm.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/mc/bmcProp.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "kavri/core/compile/compileTheory.h"
#include "kavri/core/ic3/ic3Smt.h"
#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/model/compileHrcBuild.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/hrc/HrcFlattener.h"
#include "dravin/core/hreltl/DravinHreltlWrap.h"
#include "dravin/core/prop/DravinProp.h"
#include "dravin/core/reqan/ReqanEngine.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/Logger.h"
#include "zelk/core/ZelkEnvKeys.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "zelk/core/ZelkCmdState.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/ZelkSyntacticCheck.h"
#include "zelk/core/dumpers/CheckImplementationDumper.h"
#include "zelk/core/reqan/ZelkReqan.h"
#include "zelk/core/reqan/ZelkSat.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"
#include "zelk/core/utils/ZelkWarning.h"

using namespace zelk_int;

#include "dravin/core/hreltl/hreltlSymbols.h"

namespace {

const ZelkImplementationHybridCheck* hybrid_check = nullptr;

template <class F>
void for_each_interface_symbol(ZelkComponent_ptr c, F f)
{
  ZelkCompSymbIter_ptr it =
      ZelkCompSymbIter_create(c, ZELK_ITER_INTERFACE, ZELK_KIND_PORT | ZELK_KIND_PORT2 | ZELK_KIND_PARAMETER);
  for (; !ZelkCompSymbIter_is_end(it); ZelkCompSymbIter_next(it)) {
    node_ptr s = ZelkCompSymbIter_element(it);
    if (ZelkComponent_is_symbol_array_var_element(c, s) || ZelkComponent_is_symbol_define(c, s)) continue;
    f(s);
  }
  ZelkCompSymbIter_destroy(it);
}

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

node_ptr flat_name(SymbTable_ptr st, node_ptr symbol, node_ptr context)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(st));
  return Compile_FlattenSexp(st, ZelkNode_remove_nil_context_from_expr(env, symbol), context);
}

void not_declared(TarvoEnv_ptr env, ZelkComponent_ptr c, node_ptr symbol, const char* file)
{
  StreamMgr_print_error(StreamMgr_of(env), "Error: the %s %s of component %s is not declared in the\nimplementation in file %s\n",
                        ZelkComponent_is_symbol_port(c, symbol) ? "port" : "parameter", text(env, symbol).c_str(),
                        text(env, ZelkComponent_get_name(c)).c_str(), file);
}


}  // namespace

// 0 when the implementation's symbol for the interface symbol `symbol` (the
// symbol itself in main, or the symbol inside the module instance named by
// `context`) fits it; 1 after printing the mismatch. The types must agree;
// then one of three rule sets decides. In the old format, and in hybrid
// time, a define of the implementation is judged by what its body depends
// on and any other symbol must have the component's category.
// In the current format, in main (no context) the component's outputs and
// parameters are defines of what the module instance computes, and inside
// the instance the component's inputs are formal parameters and its other
// symbols declarations of the same category. A define is judged by what its
// body depends on: outputs and parameters may be functions of the state,
// never of the inputs of the same step, while events happen on transitions
// and so depend on inputs or next values, never on the state alone.
int ZelkImplementation_is_zelk_var_compatible_with_impl_var(ZelkComponent_ptr c, node_ptr symbol, SymbTable_ptr st,
                                                            node_ptr context)
{
  TarvoEnv_ptr env = env_of(c);
  auto logger = (Logger_ptr)TarvoEnv_get_value(env, ZELK_ENV_LOGGER);
  if (logger != nullptr && opt_verbose_level_ge(OptsHandler_of(env), 3)) {
    Logger_log(logger, "%s: ", "ZelkImplementation_is_zelk_var_compatible_with_impl_var");
    Logger_nlog(logger, (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), "Considering symbol\n%N\n", symbol);
  }
  // The name as declared in the implementation: flattening would replace a
  // formal parameter by its actual.
  node_ptr name = CompileFlatten_concat_contexts(env, context, ZelkNode_remove_nil_context_from_expr(env, symbol));
  const bool in_instance = context != nullptr;
  bool noncontinuous = false;
  SymbType_ptr ts = ZelkComponent_get_symbol_type(c, symbol, &noncontinuous);
  const bool parameter = SymbTable_is_symbol_parameter(st, name);
  const bool comp_define = ZelkComponent_is_symbol_define(c, symbol);
  const bool input = !comp_define && ZelkComponent_is_input_symbol(c, symbol);
  const bool event = ZelkEvent_is_symbol_event(c, symbol);
  const bool def = SymbTable_is_symbol_define(st, name);
  const bool def_arr = def || (!parameter && SymbTable_is_symbol_array_define(st, name));
  // The rules of main as the module hold in the old format and in hybrid
  // time: there a symbol of the instance is judged by its category alone,
  // a define by what its body depends on.
  const bool old_rules = opt_zelk_old_smv_format(env) || ZelkTimeDomain_get_time_domain(env) == ZELK_TIME_HYBRID;
  const SymbCategory cat_n = SymbTable_get_symbol_category(st, name);
  const SymbCategory cat_s = SymbTable_get_symbol_category(ZelkComponent_get_symb_table(c), symbol);
  // A variable has its declared type; a define, and a formal parameter
  // (the actual main passes in), the type the type checker computes.
  SymbType_ptr tn = nullptr;
  if (SymbTable_is_symbol_var(st, name)) {
    tn = SymbTable_get_var_type(st, name);
  } else {
    tn = TypeChecker_get_expression_type(SymbTable_get_type_checker(st), name, nullptr);
  }
  // The type checker answers in the shared form (a range or an integer
  // enumeration is "integer", a symbolic enumeration "symbolic-enum"): the
  // port's declared type is then compared in that form too.
  SymbType_ptr cmp = ts;
  if (ts != nullptr && tn != nullptr && SymbType_is_memory_shared(tn) && !SymbType_is_memory_shared(ts)) {
    cmp = SymbType_make_memory_shared(ts);
  }
  auto define_fits = [&] {
    const bool on_transition = cat_n >= SYMBOL_INPUT_DEFINE && cat_n <= SYMBOL_STATE_INPUT_NEXT_DEFINE;
    if (event) return on_transition || cat_n == SYMBOL_VARIABLE_ARRAY;
    return cat_n == SYMBOL_CONSTANT || cat_n == SYMBOL_STATE_DEFINE || cat_n == SYMBOL_VARIABLE_ARRAY;
  };
  auto same_define = [&] {
    return def && ZelkNode_normalize(env, Compile_FlattenSexp(ZelkComponent_get_symb_table(c),
                                                              ZelkComponent_get_define_body(c, symbol), nullptr)) ==
                      ZelkNode_normalize(env, SymbTable_get_define_flatten_body(st, name));
  };
  // An input port that is not an event is a state variable of the
  // component's table, an event input an input variable: main declares
  // them as VAR and IVAR, as the environment that drives the component
  // does.
  bool ok = cmp != nullptr && tn != nullptr && SymbType_equals(cmp, tn);
  if (!ok) {
  } else if (old_rules) {
    // In hybrid time an SMV leaf has the layout of the current format (the
    // old one is refused there): the instance takes the inputs as formal
    // parameters, whose category is "parameter", never the port's. Judged by
    // category alone, every such input is refused (the boolean input i of
    // the leaf Stage in Zelk2HrcLumo.LeafIsReadThroughTheHybridFrontEnd
    // "has type boolean while the implementation has a parameter").
    if (!input && def) ok = define_fits();
    else if (input && parameter) ok = true;
    else ok = cat_s == cat_n;
  } else if (comp_define) {
    ok = same_define();
  } else if (!in_instance) {
    if (input) {
      // An input with a single possible value may be given as that value.
      node_ptr body = def ? SymbTable_get_define_flatten_body(st, name) : nullptr;
      const bool constant = body != nullptr && SymbTable_is_symbol_constant(st, body) && ts != nullptr &&
                            SymbType_is_single_value_enum(ts);
      ok = constant || cat_s == cat_n;
    } else {
      ok = def_arr && define_fits();
    }
  } else {
    if (input) ok = parameter;
    else if (!def_arr) ok = cat_s == cat_n;
    else ok = define_fits();
  }
  if (ok) return 0;
  if (comp_define) {
    StreamMgr_print_error(StreamMgr_of(env),
                          "Error: mismatch between define %s of component %s and the symbol with the same name in the "
                          "implementation\n",
                          text(env, symbol).c_str(), text(env, ZelkComponent_get_name(c)).c_str());
    return 1;
  }
  const bool port = ZelkComponent_is_symbol_port(c, symbol);
  const char* dir = port ? ZelkComponent_get_var_direction_as_string(c, symbol) : "";
  StreamMgr_print_error(
      StreamMgr_of(env),
      "Error: the %s %s %s of component %s has type %s while the\nimplementation has a %s with the same name with type "
      "%s\n",
      dir != nullptr ? dir : "", port ? "port" : "parameter", text(env, symbol).c_str(),
      text(env, ZelkComponent_get_name(c)).c_str(),
      ZelkEvent_is_symbol_event(c, symbol) ? "event" : type_text(env, ts).c_str(),
      SymbTable_sprint_category(SymbTable_get_symbol_category(st, name)),
      tn != nullptr ? type_text(env, tn).c_str() : "none");
  return 1;
}

void ZelkImplementation_set_hybrid_check(const ZelkImplementationHybridCheck* check) { hybrid_check = check; }

namespace {
ZelkImplementationReceptivenessCheck receptiveness_check = nullptr;
}  // namespace

void ZelkImplementation_set_receptiveness_check(ZelkImplementationReceptivenessCheck check)
{
  receptiveness_check = check;
}

// A contract that mentions what the implementation cannot see (symbols
// outside the component's interface) is skipped with a message: the
// checks of such symbols are warnings elsewhere, errors here.
int zelk_implementation_check_unsupported_warnings(ZelkSpec_ptr spec, ZelkComponent_ptr component, ZelkContract_ptr k)
{
  TarvoEnv_ptr env = env_of(spec);
  OptsHandler_ptr opts = OptsHandler_of(env);
  const bool saved = opt_zelk_make_warnings_errors(env);
  OptsHandler_set_bool_option_value(opts, ZELK_MAKE_WARNINGS_ERRORS, true);
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    ZelkSyntacticCheck_check_local_var_decls(spec, component, ZelkContract_get_norm_guarantee(k));
  });
  OptsHandler_set_bool_option_value(opts, ZELK_MAKE_WARNINGS_ERRORS, saved);
  if (ok) return 0;
  StreamMgr_ptr streams = StreamMgr_of(env);
  StreamMgr_print_error(streams,
                        "the check of the implementation of the contract %s\ncannot be performed until the warnings "
                        "are resolved\n\n",
                        text(env, ZelkContract_get_id(k)).c_str());
  StreamMgr_flush_streams(streams);
  return 1;
}

namespace {

// Whether the component's contracts read hybrid time: a continuous port or
// parameter, a derivative or an event clock.
bool component_reads_hybrid_time(ZelkComponent_ptr c)
{
  bool found = false;
  for_each_interface_symbol(c, [&](node_ptr s) {
    bool noncontinuous = false;
    SymbType_ptr t = ZelkComponent_get_symbol_type(c, s, &noncontinuous);
    found = found || (t != nullptr && SymbType_is_continuous(t));
  });
  Olist_ptr contracts = ZelkComponent_get_contract_list(c);
  OLIST_FOREACH(contracts, it)
  {
    node_ptr g = ZelkContract_get_norm_guarantee((ZelkContract_ptr)Oiter_element(it));
    found = found || ZelkNode_contains_node_types(g, 3, HRELTL_DER, HRELTL_TIME_UNTIL, HRELTL_TIME_SINCE);
  }
  return found;
}

bool has_array_ports(ZelkComponent_ptr c)
{
  bool found = false;
  for_each_interface_symbol(c, [&](node_ptr s) { found = found || ZelkComponent_is_symbol_port_array(c, s); });
  return found;
}

void collect(Oiter it, std::vector<node_ptr>& out)
{
  for (; !Oiter_is_end(it); it = Oiter_next(it)) out.push_back(car((node_ptr)Oiter_element(it)));
}

// Main declares as many symbols (constants aside) as the component's
// interface layer, and the component's module takes as many formal
// parameters as the component has INPUT ports; the stutter variable counts
// only where main declares it as an input variable. When a count differs,
// the symbols the component does not declare are listed. Returns the
// number of errors counted.
int report_extra_symbols(ZelkComponent_ptr c, HrcNode_ptr main, HrcNode_ptr instance, SymbTable_ptr table,
                         const char* file)
{
  TarvoEnv_ptr env = env_of(c);
  StreamMgr_ptr streams = StreamMgr_of(env);
  SymbTable_ptr cst = ZelkComponent_get_symb_table(c);
  SymbLayer_ptr iface = SymbTable_get_layer(cst, ZELK_INTERFACE_LAYER);
  if (iface == nullptr) return 0;
  node_ptr stutter = ZelkComponent_get_stutter_var(c);
  bool stutter_ivar = false;
  for (Oiter it = HrcNode_get_input_variables_iter(main); !Oiter_is_end(it); it = Oiter_next(it)) {
    node_ptr n = car((node_ptr)Oiter_element(it));
    stutter_ivar = stutter_ivar || ZelkNode_remove_nil_context_from_expr(env, n) == stutter;
  }
  const bool stutter_in_iface =
      SymbLayer_is_symbol_in_layer(iface, CompileFlatten_concat_contexts(env, nullptr, stutter));
  const int less = stutter_in_iface && !stutter_ivar ? 1 : 0;
  // C's table does not declare the name main gives it.
  auto undeclared = [&](node_ptr n) {
    node_ptr name = flat_name(table, n, nullptr);
    return !SymbTable_is_symbol_declared(cst, name);
  };
  const std::string component = text(env, ZelkComponent_get_name(c));
  int errors = 0;

  const int a = SymbLayer_get_symbols_num(iface) - SymbLayer_get_constants_num(iface) - less;
  std::vector<node_ptr> symbols;
  collect(HrcNode_get_state_variables_iter(main), symbols);
  collect(HrcNode_get_input_variables_iter(main), symbols);
  collect(HrcNode_get_frozen_variables_iter(main), symbols);
  collect(HrcNode_get_defines_iter(main), symbols);
  // Every symbol of main counts (constants aside); the listing below names
  // its variables and defines.
  std::vector<node_ptr> others;
  collect(HrcNode_get_frozen_functions_iter(main), others);
  collect(HrcNode_get_array_defines_iter(main), others);
  if ((int)(symbols.size() + others.size()) != a) {
    ++errors;
    StreamMgr_print_error(streams,
                          "Error: the following symbols of the main module of the implementation in file %s are not "
                          "declared in\ncomponent %s:\n",
                          file, component.c_str());
    for (node_ptr n : symbols) {
      if (undeclared(n)) StreamMgr_print_error(streams, "%s\n", text(env, n).c_str());
    }
  }

  int b = -less;
  for_each_interface_symbol(c, [&](node_ptr s) {
    if (ZelkComponent_is_input_symbol(c, s)) ++b;
  });
  std::vector<node_ptr> formals;
  collect(HrcNode_get_formal_parameters_iter(instance), formals);
  if ((int)formals.size() != b) {
    ++errors;
    StreamMgr_print_error(streams,
                          "Error: the following formal parameters of the %s module of the implementation in file %s "
                          "are not declared in\ncomponent %s:\n",
                          component.c_str(), file, component.c_str());
    for (node_ptr n : formals) {
      if (undeclared(n)) StreamMgr_print_error(streams, "%s\n", text(env, n).c_str());
    }
  }
  return errors;
}

[[noreturn]] void structure_error(TarvoEnv_ptr env, const char* message, const char* file)
{
  Zelk_warning_or_error_message(env, false,
                                "%s\nIf the model in file %s\nis written according to the deprecated format of zelk "
                                "version <= 1.2.0,\nyou need to issue 'set %s' or update the model.\n",
                                message, file, "zelk_old_smv_format");
  UTILS_UNREACHABLE();
}


}  // namespace

void ZelkComponent_check_implementation_compatibility(ZelkComponent_ptr component, HrcNode_ptr main,
                                                      SymbTable_ptr table)
{
  TarvoEnv_ptr env = env_of(component);
  // The messages name the implementation through the input file option,
  // which the caller sets to the implementation's file around the check.
  const char* input_file = get_input_file(OptsHandler_of(env));
  const char* file = input_file != nullptr ? input_file : "";
  const bool old_format = opt_zelk_old_smv_format(env);
  // Hybrid-time implementations are checked inside the instance only.
  const bool hybrid = ZelkTimeDomain_get_time_domain(env) == ZELK_TIME_HYBRID;
  int errors1 = 0;
  if (!hybrid) for_each_interface_symbol(component, [&](node_ptr s) {
    node_ptr n = CompileFlatten_concat_contexts(env, nullptr, ZelkNode_remove_nil_context_from_expr(env, s));
    if (SymbTable_is_symbol_declared(table, n)) {
      errors1 += ZelkImplementation_is_zelk_var_compatible_with_impl_var(component, s, table, nullptr);
    } else if (!ZelkComponent_is_stutter_var(component, s)) {
      not_declared(env, component, s, file);
      ++errors1;
    }
  });

  HrcNode_ptr instance = nullptr;
  Slist_ptr children = HrcNode_get_child_hrc_nodes(main);
  const int n = children != nullptr ? Slist_get_size(children) : 0;
  if (n == 1) {
    // The component's module may sit anywhere below main, but only an
    // instance made by main itself has main's variables as its actuals.
    HrcNode_ptr found = HrcNode_find_hrc_node_by_mod_type(main, ZelkComponent_get_name(component));
    if (found == nullptr) {
      if (!old_format) structure_error(env, "Error: there is no module named as the component.", file);
    } else if (HrcNode_get_parent(found) == main) {
      if (old_format) {
        Zelk_warning_or_error_message(env, false,
                                      "Error: the implementation in file %s\nis written according to format of zelk "
                                      "version > 1.2.0,\nbut %s has been set.\n",
                                      file, "zelk_old_smv_format");
      }
      instance = found;
    } else if (!old_format) {
      structure_error(env, "Error: the module corresponding to the component must be instantiated in main.", file);
    }
  } else if (!old_format) {
    structure_error(env, "Error: main module must have exactly one module instance.", file);
  }

  int errors2 = 0;
  if (!old_format && instance != nullptr) {
    node_ptr context = CompileFlatten_concat_contexts(env, nullptr, HrcNode_get_instance_name(instance));
    for_each_interface_symbol(component, [&](node_ptr s) {
      // The name as declared in the instance: flattening would replace a
      // formal parameter by its actual.
      node_ptr name = CompileFlatten_concat_contexts(env, context, ZelkNode_remove_nil_context_from_expr(env, s));
      if (SymbTable_is_symbol_declared(table, name)) {
        errors2 += ZelkImplementation_is_zelk_var_compatible_with_impl_var(component, s, table, context);
      } else if (!ZelkComponent_is_stutter_var(component, s)) {
        not_declared(env, component, s, file);
        ++errors2;
      }
    });
  }
  if (!hybrid && !old_format && instance != nullptr && !has_array_ports(component)) {
    errors2 += report_extra_symbols(component, main, instance, table, file);
  }
  if (errors2 > 0 || errors1 > 0) Zelk_warning_or_error_message(env, false, "");
}

void ZelkImplementation_read_model_file(TarvoEnv_ptr env, const char* file)
{
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  struct stat info;
  if (file == nullptr || stat(file, &info) != 0) {
    StreamMgr_print_error(streams, "Error: the implementation file %s does not exist\n", file != nullptr ? file : "");
    ErrorMgr_tarvo_exit(errors, 1);
  }
  if (S_ISDIR(info.st_mode)) {
    StreamMgr_print_error(streams, "Error: the implementation file %s is a directory\n", file);
    ErrorMgr_tarvo_exit(errors, 1);
  }
  // The reader reports its errors against the input file option and the
  // parser's line: the option names the implementation while it is read.
  int read = 1;
  {
    ZelkInputFileScope scope(env, file);
    read = Parser_ReadSMVFromFile(env, file);
  }
  if (read != 0) {
    StreamMgr_print_error(streams, "Error: the implementation file %s could not be read\n", file);
    ErrorMgr_tarvo_exit(errors, 1);
  }
}

ZelkSpecFileScope::ZelkSpecFileScope(TarvoEnv_ptr env)
{
  auto state = (ZelkCmdState_ptr)TarvoEnv_get_value(env, ZELK_ENV_CMD_STATE);
  const char* path = state != nullptr ? ZelkCmdState_get_jov_model(state) : nullptr;
  if (path != nullptr && get_input_file(OptsHandler_of(env)) == nullptr) named.emplace(env, path);
}

bool ZelkImplementation_component_reads_hybrid_time(ZelkComponent_ptr component)
{
  return component_reads_hybrid_time(component);
}

namespace {

// What the compilation and the build of an implementation leave in its
// environment for the checks of its contracts: the hierarchy read from the
// model, the table of its flattened symbols, its flat hierarchy, the
// context the contracts' names are flattened in and the result of the
// theory check of its machine. While its machine is built, the flat
// hierarchy and the table are the environment's model, and whatever the
// environment held under those keys (and the model reader's tree and the
// build steps' record) waits aside until the release.
struct ImplementationModel {
  HrcNode_ptr hrc = nullptr;
  SymbTable_ptr st = nullptr;
  FlatHierarchy_ptr fh = nullptr;
  node_ptr context = nullptr;
  int theory = 0;
  bool installed = false;
  std::vector<std::pair<const char*, void*>> saved;
  node_ptr saved_parse_tree = nullptr;
  cmp_struct_ptr saved_steps = nullptr;
  std::vector<Prop_ptr> props;  // the contracts' properties, in the property database
};

const char* const kImplementationModel = "zelk_implementation_model";

// The keys of the environment's model that the build of an implementation
// fills.
const char* const kModelKeys[] = {ENV_SYMB_TABLE, ENV_FLAT_HIERARCHY, ENV_FSM_BUILDER, ENV_BOOL_ENCODER,
                                  ENV_BDD_ENCODER, ENV_BE_ENCODER,    ENV_TRUX_ENCODER, ENV_SEXP_FSM,
                                  ENV_BOOL_FSM,    ENV_BDD_FSM,       ENV_BE_FSM,       ENV_TRANSLATE_UNTIME,
                                  ENV_HRC_HIERARCHY};

ImplementationModel* model_of(TarvoEnv_ptr env)
{
  if (!TarvoEnv_has_value(env, kImplementationModel)) return nullptr;
  return (ImplementationModel*)TarvoEnv_get_value(env, kImplementationModel);
}

// Makes the implementation the environment's model: its table and flat
// hierarchy, a machine builder of its own and a fresh record of the build
// steps.
void install_model(TarvoEnv_ptr env, ImplementationModel* m)
{
  if (m->installed) return;
  for (const char* key : kModelKeys) {
    if (TarvoEnv_has_value(env, key)) m->saved.emplace_back(key, TarvoEnv_remove_value(env, key));
  }
  TarvoEnv_set_value(env, ENV_SYMB_TABLE, m->st);
  TarvoEnv_set_value(env, ENV_FLAT_HIERARCHY, m->fh);
  // The implementation's hierarchy is the environment's while it is the
  // model (it stays owned by the implementation).
  if (m->hrc != nullptr) TarvoEnv_set_value(env, ENV_HRC_HIERARCHY, m->hrc);
  TarvoEnv_set_value(env, ENV_FSM_BUILDER, FsmBuilder_create(env));
  // The flattener must not see the modules of a model the user read.
  m->saved_parse_tree = parsed_tree;
  parsed_tree = nullptr;
  CompileFlatten_init_flattener(env);
  m->saved_steps = cmps;
  cmps = cmp_struct_init();
  cmp_struct_set_read_model(cmps);
  cmp_struct_set_hrc_built(cmps);
  cmp_struct_set_flatten_hrc(cmps);
  m->installed = true;
}

// Takes the implementation's machines, encodings and trace services out of
// the environment and puts back what waited aside.
void uninstall_model(TarvoEnv_ptr env, ImplementationModel* m)
{
  if (!m->installed) return;
  // The contracts' properties stay in the database with their verdicts;
  // the machines the engines gave them go with the model's.
  for (Prop_ptr p : m->props) {
    Prop_set_be_fsm(p, nullptr);
    Prop_set_bdd_fsm(p, nullptr);
    Prop_set_bool_sexp_fsm(p, nullptr);
    Prop_set_scalar_sexp_fsm(p, nullptr);
  }
  m->props.clear();
  TimePkg_clear_time(env);
  // The trace services work through the machines and encoders: they go
  // first.
  Trux_quit_encodings(env);
  if (auto traces = (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR)) {
    for (const char* name : {"bdd", "sat"}) {
      if (auto e = TraceMgr_get_complete_trace_executor(traces, name)) {
        TraceMgr_unregister_complete_trace_executor(traces, name, e);
      }
    }
    for (const char* name : {"bdd", "sat", "sat_r"}) {
      if (auto e = TraceMgr_get_partial_trace_executor(traces, name)) {
        TraceMgr_unregister_partial_trace_executor(traces, name, e);
      }
    }
  }
  if (cmp_struct_get_bmc_init(cmps)) {
    auto be = (BaseEnc_ptr)(TarvoEnv_has_value(env, ENV_BE_ENCODER) ? TarvoEnv_remove_value(env, ENV_BE_ENCODER)
                                                                     : nullptr);
    Bmc_Quit(env);
    if (be != nullptr) BaseEnc_destroy(be);
  }
  // Machines first: they hold BDDs and BEs of the encodings.
  if (auto f = (BddFsm_ptr)TarvoEnv_remove_value(env, ENV_BDD_FSM)) BddFsm_destroy(f);
  if (auto f = (BeFsm_ptr)TarvoEnv_remove_value(env, ENV_BE_FSM)) BeFsm_destroy(f);
  if (auto f = (BoolSexpFsm_ptr)TarvoEnv_remove_value(env, ENV_BOOL_FSM)) BoolSexpFsm_destroy(f);
  if (auto f = (SexpFsm_ptr)TarvoEnv_remove_value(env, ENV_SEXP_FSM)) SexpFsm_destroy(f);
  if (auto b = (FsmBuilder_ptr)TarvoEnv_remove_value(env, ENV_FSM_BUILDER)) FsmBuilder_destroy(b);
  if (auto e = (BddEnc_ptr)TarvoEnv_remove_value(env, ENV_BDD_ENCODER)) BddEnc_destroy(e);
  if (auto e = (BoolEnc_ptr)TarvoEnv_remove_value(env, ENV_BOOL_ENCODER)) BoolEnc_destroy(e);
  TarvoEnv_remove_value(env, ENV_FLAT_HIERARCHY);
  TarvoEnv_remove_value(env, ENV_SYMB_TABLE);
  if (TarvoEnv_has_value(env, ENV_HRC_HIERARCHY) && TarvoEnv_get_value(env, ENV_HRC_HIERARCHY) == m->hrc) {
    TarvoEnv_remove_value(env, ENV_HRC_HIERARCHY);
  }
  CompileFlatten_quit_flattener(env);
  parsed_tree = m->saved_parse_tree;
  cmp_struct_quit(cmps);
  cmps = m->saved_steps;
  bool caller_bdds = false;
  for (auto& kv : m->saved) {
    TarvoEnv_set_value(env, kv.first, kv.second);
    caller_bdds = caller_bdds || strcmp(kv.first, ENV_BDD_ENCODER) == 0 || strcmp(kv.first, ENV_BDD_FSM) == 0;
  }
  m->saved.clear();
  // A fresh decision-diagram manager drops every BDD of the checks, unless
  // a model put aside above still lives in the current one.
  if (!caller_bdds) {
    Dd_quit(env);
    Dd_init(env);
  }
  m->installed = false;
}

// Releases the implementation built in `env`, if any. The table stays: the
// traces of its checks name its symbols.
void release_model(TarvoEnv_ptr env)
{
  ImplementationModel* m = model_of(env);
  if (m == nullptr) return;
  TarvoEnv_remove_value(env, kImplementationModel);
  uninstall_model(env, m);
  if (m->fh != nullptr) FlatHierarchy_destroy(m->fh);
  if (m->hrc != nullptr) HrcNode_destroy_recur(m->hrc);
  delete m;
}

SexpFsm_ptr scalar_fsm(TarvoEnv_ptr env)
{
  return TarvoEnv_has_value(env, ENV_SEXP_FSM) ? (SexpFsm_ptr)TarvoEnv_get_value(env, ENV_SEXP_FSM) : nullptr;
}

}  // namespace

int ZelkImplementation_compile_flatten_smv_model(TarvoEnv_ptr env, const char* file)
{
  release_model(env);
  auto m = new ImplementationModel();
  TarvoEnv_set_value(env, kImplementationModel, m);
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    ZelkImplementation_read_model_file(env, file);
    m->hrc = Compile_hrc_from_parse_tree(env, (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR),
                                         Zelk_atom(env, "main"), parsed_tree);
    m->st = ZelkSymbTable_create(env);
    ZelkSat_keep_table(env, m->st);  // its traces name its symbols
    m->fh = HrcToFlatHierarchy(env, m->st, m->hrc, nullptr);
    // In the current format the component is the instance main declares
    // first: the contracts' names are read in its context.
    if (!opt_zelk_old_smv_format(env)) {
      Slist_ptr children = HrcNode_get_child_hrc_nodes(m->hrc);
      if (!Slist_is_empty(children)) {
        m->context = CompileFlatten_concat_contexts(env, nullptr,
                                                    HrcNode_get_instance_name((HrcNode_ptr)Slist_top(children)));
      }
    }
  });
  return ok ? 0 : 1;
}

namespace {

// The system model of a plain architecture written as SMV in hybrid time
// (ZelkImplementation_set_smv_system_model); empty when none.
std::string smv_system_model;

// Whether `file` is read as a hybrid-language model: every model of hybrid
// time but the SMV system model of a plain architecture.
bool reads_lumo(TarvoEnv_ptr env, const char* file)
{
  return ZelkTimeDomain_get_time_domain(env) == ZELK_TIME_HYBRID &&
         (smv_system_model.empty() || file == nullptr || smv_system_model != file);
}

}  // namespace

void ZelkImplementation_set_smv_system_model(const char* file) { smv_system_model = file != nullptr ? file : ""; }

int ZelkImplementation_compile_flatten_input_model(TarvoEnv_ptr env, const char* file)
{
  // The time domain decides the language: hybrid time reads hybrid-language
  // models (in an environment of their own), discrete and timed time SMV
  // models, whatever the file is called. The one exception is the system
  // model of a plain architecture, which hybrid time writes and reads as
  // SMV (see ZelkImplementation_set_smv_system_model).
  if (reads_lumo(env, file)) {
    if (hybrid_check == nullptr) UTILS_UNREACHABLE();  // set when the zelk package starts
    release_model(env);
    return hybrid_check->open(env, file);
  }
  if (hybrid_check != nullptr) hybrid_check->release(env);
  return ZelkImplementation_compile_flatten_smv_model(env, file);
}

namespace {

// Whether the implementation of `env` is a hybrid-language model, read in
// hybrid time.
bool hybrid_model(TarvoEnv_ptr env) { return hybrid_check != nullptr && hybrid_check->is_open(env); }

}  // namespace

int ZelkImplementation_build_smv_model(TarvoEnv_ptr env, const char* /*file*/, int algorithm)
{
  ImplementationModel* m = model_of(env);
  if (m == nullptr || m->fh == nullptr) return 1;
  install_model(env, m);
  // Timed time: the checks run on the untimed translation of the flat
  // model.
  if (ZelkTimeDomain_get_time_domain(env) == ZELK_TIME_TIMED) {
    const int built = Compile_create_flat_model(env);
    return built == 0 ? TimePkg_setup_time(env) : built;
  }
  const int built = Compile_create_flat_model(env);
  if (built != 0) return built;
  const int encoded = Compile_encode_variables(env, nullptr, false);
  // Whether the machine needs more than Booleans and words (integers,
  // reals, functions, arrays): then it takes SMT reasoning.
  m->theory = Kavri_compile_check_theory_fsm_language(env, scalar_fsm(env), KAVRI_THEORY_BOOL | KAVRI_THEORY_BV);
  if (encoded != 0) return encoded;
  if (m->theory != 0 || algorithm == ZELK_ALG_IC3) {
    const int smt = Parvend_compile_encode_variables(env);
    if (smt != 0) return smt;
    TruxEnc_ptr enc = Trux_get_trux_encoding(env);
    Parvend_install_trux_evaluator(env, enc);
    Parvend_install_smt_trace_executors(env, scalar_fsm(env), enc);
    return 0;
  }
  switch (algorithm) {
    case ZELK_ALG_BDD:
    case ZELK_ALG_AUTO: Compile_build_model(env, -1); return 0;
    case ZELK_ALG_BMC: {
      const int boolean = Compile_create_boolean_model(env);
      if (boolean != 0) return boolean;
      Bmc_Pkg_bmc_setup(env, false);
      return 0;
    }
    default: ErrorMgr_internal_error(ErrorMgr_of(env), "Unexpected algorithm\n");
  }
  return 1;
}

int ZelkImplementation_build_input_model(TarvoEnv_ptr env, const char* file, int algorithm)
{
  // The hybrid-language model is translated, hybrid -> discrete ->
  // synchronous -> monolithic (ZelkImplementation_build_lumo_model).
  if (hybrid_model(env)) return hybrid_check->build(env, algorithm);
  if (model_of(env) == nullptr) return 1;
  return ZelkImplementation_build_smv_model(env, file, algorithm);
}

SexpFsm_ptr ZelkImplementation_get_sexp_fsm(TarvoEnv_ptr env)
{
  // In hybrid time the machine is the destination of the translation of
  // the hybrid-language model.
  if (ZelkTimeDomain_get_time_domain(env) == ZELK_TIME_HYBRID) {
    if (hybrid_model(env)) return hybrid_check->sexp_fsm(env);
    DravinTranslateComp_ptr composite = DravinTranslate_get_src2mono(env);
    return composite != nullptr ? (SexpFsm_ptr)DravinTranslateBase_get_dst_model((DravinTranslateBase_ptr)composite)
                                : nullptr;
  }
  return scalar_fsm(env);
}

void ZelkImplementation_release_model(TarvoEnv_ptr env)
{
  release_model(env);
  if (hybrid_check != nullptr) hybrid_check->release(env);
}

HrcNode_ptr ZelkImplementation_get_hrc(TarvoEnv_ptr env)
{
  ImplementationModel* m = model_of(env);
  return m != nullptr ? m->hrc : nullptr;
}

node_ptr ZelkImplementation_get_context(TarvoEnv_ptr env)
{
  ImplementationModel* m = model_of(env);
  return m != nullptr ? m->context : nullptr;
}

namespace {

// Runs the engine of `algorithm` on `prop` (in the property database at
// `index`); 0 when it ran, else the message of its failure.
const char* run_engine(ZelkSpec_ptr spec, ImplementationModel* m, Prop_ptr prop, int index, int algorithm, int bound,
                       int klive_bound)
{
  TarvoEnv_ptr env = env_of(spec);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  OptsHandler_ptr opts = OptsHandler_of(env);
  // Outside discrete time the bounded and k-zeno checks of a
  // hybrid-language model (every model of hybrid time but the SMV system
  // model of a plain architecture) run through the HRELTL wrapper over its
  // translation.
  const bool wrapped = !OptsHandler_get_bool_option_value(opts, ZELK_DISCRETE_TIME) && hybrid_model(env);
  if (ZelkTimeDomain_get_time_domain(env) == ZELK_TIME_TIMED) {
    static const char* const failure = "Error: something went wrong during zelk_check_implementation with timed domain\n";
    NodeList_ptr props = NodeList_create();
    NodeList_append(props, (node_ptr)prop);
    int result = 1;
    const bool ran = ErrorMgr_protect(errors, [&] {
      result = TimePkg_check_ltl_properties(env, props, bound, algorithm == ZELK_ALG_BMC);
    });
    NodeList_destroy(props);
    return ran && result == 0 ? nullptr : failure;
  }
  switch (algorithm) {
    case ZELK_ALG_BMC: {
      static const char* const failure =
          "Error: something went wrong during zelk_check_implementation with bmc algorithm\n";
      int result = 1;
      const bool ran = ErrorMgr_protect(errors, [&] {
        if (wrapped) {
          result = hybrid_check->run(env, prop, DRAVIN_HRELTL_WRAP_BMC, bound) ? 0 : 1;
        } else if (m->theory == 0) {
          Outcome outcome = OUTCOME_SUCCESS;
          const int loop = Bmc_Utils_ConvertLoopFromString(get_bmc_pb_loop(opts), &outcome);
          result = Bmc_SBMCGenSolveLtl(env, prop, bound, loop, true, true, 0, nullptr);
        } else {
          result = Parvend_sbmc_check_zigzag_inc(env, prop, bound, 1, 0);
        }
      });
      return ran && result == 0 ? nullptr : failure;
    }
    case ZELK_ALG_BDD: {
      const bool ran = ErrorMgr_protect(errors, [&] { PropDbAccessor_verify_prop_at_index(PropDbAccessor_of(env), index); });
      if (!ran) ErrorMgr_tarvo_exit(errors, 1);
      return nullptr;
    }
    case ZELK_ALG_IC3: {
      static const char* const failure = "\nError: something went wrong during the kliveness check\n";
      Ic3TruxOpts o;
      Ic3_truxic3_opts_init_ltl(&o, env);
      // -k bounds the frames of the engine and -l its k-liveness: a
      // property broken only on runs that never repeat a state has no
      // lasso, and without them the check never ends.
      o.max_frames = bound;
      o.klive_max_k = klive_bound;
      int result = 1;
      const int failures_before = Ic3_smt_refinement_failures(env);
      const bool ran = ErrorMgr_protect(errors, [&] { result = Ic3_smt_check_ltl_property(env, prop, &o, nullptr, nullptr); });
      // A run that ended because a refinement of the engine's abstraction
      // failed searched up to no bound: its Unchecked status is no
      // "no violation up to the bound", and the check fails instead.
      if (ran && result == 0 && Ic3_smt_refinement_failures(env) != failures_before) return failure;
      return ran && result == 0 ? nullptr : failure;
    }
    case ZELK_ALG_KZENO: {
      static const char* const failure = "Error: something went wrong during the kzeno check\n";
      if (wrapped) {
        bool done = false;
        const bool ran =
            ErrorMgr_protect(errors, [&] { done = hybrid_check->run(env, prop, DRAVIN_HRELTL_WRAP_KZENO, bound); });
        return ran && done ? nullptr : failure;
      }
      PrenvoZenoOpts o;
      PrenvoZenoOpts_init(&o, env);
      o.bmc_max_k = bound;
      o.callback_param.k_zeno_max_k = klive_bound;
      // The time port is named like the contracts' symbols, as main shows
      // it.
      node_ptr port = ZelkSpec_get_time_port(spec);
      o.callback_param.time_var = port != nullptr ? flat_name(m->st, port, nullptr) : nullptr;
      // k-liveness alone only proves: violations are found by the bounded
      // search run beside it, and the dumper prints the counterexample of
      // a violated contract.
      o.callback_param.bmc_lockstep = true;
      o.compute_cex = opt_counter_examples(opts);
      node_ptr reached = nullptr;
      int result = 1;
      const int failures_before = Ic3_smt_refinement_failures(env);
      const bool ran = ErrorMgr_protect(errors, [&] { result = prenvo_check_ltl_property_kzeno(env, prop, &reached, o); });
      // A failed refinement of the engine's abstraction stops the bounded
      // search beside it too: an Unchecked status is then no "no violation
      // up to the bound", and the check fails instead.
      if (ran && result == 0 && Prop_get_status(prop) == Prop_Unchecked &&
          Ic3_smt_refinement_failures(env) != failures_before)
        return failure;
      return ran && result == 0 ? nullptr : failure;
    }
    default: UTILS_UNREACHABLE();
  }
  return nullptr;
}

}  // namespace

void ZelkImplementation_check_contract(ZelkSpec_ptr spec, ZelkComponent_ptr component, ZelkContract_ptr contract,
                                       CheckImplementationDumper_ptr dumper, int algorithm, int bound,
                                       int klive_bound)
{
  TarvoEnv_ptr env = env_of(spec);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  OptsHandler_ptr opts = OptsHandler_of(env);
  const ZelkTimeDomain time = ZelkTimeDomain_get_time_domain(env);
  // A hybrid-language model (hybrid time) lives in an environment of its
  // own; an SMV model is the environment's.
  const bool hybrid = time == ZELK_TIME_HYBRID && hybrid_model(env);
  ImplementationModel* m = model_of(env);
  if (!hybrid && (m == nullptr || !m->installed)) UTILS_UNREACHABLE();  // built before its contracts are checked
  if (zelk_implementation_check_unsupported_warnings(spec, component, contract) != 0) return;
  Prop_ptr prop = nullptr;
  if (hybrid) {
    // The contract's normalised guarantee read in the refinement problem of
    // the component, in the context of the component's instance there.
    node_ptr formula = hybrid_check->refinement_formula(spec, component, ZelkContract_get_norm_guarantee(contract));
    prop = (Prop_ptr)DravinProp_create_partial(env, formula, Prop_Hreltl);
    // The engine reads the contract on the model's own names.
    hybrid_check->read_contract(spec, component, contract);
  } else {
    // The contract reads the interface as main shows it (the compatibility
    // check makes sure main declares every port and parameter).
    prop = Prop_create_partial(env, ZelkContract_get_norm_guarantee(contract), Prop_Ltl);
  }
  const int index = PropDbAccessor_add(PropDbAccessor_of(env), prop);
  if (!hybrid) m->props.push_back(prop);
  CheckImplementationDumper_print_checking(dumper, contract, component);
  // The automatic choice: k-zeno on a hybrid-language model, IC3 in timed
  // time; on a discrete model BDDs, unless the model needs more than
  // Booleans and words (integers, reals, functions, arrays): then SMT IC3
  // when its constraints lie in that engine's fragment, SMT BMC otherwise.
  if (algorithm == ZELK_ALG_AUTO) {
    if (hybrid) algorithm = ZELK_ALG_KZENO;
    else if (time == ZELK_TIME_TIMED) algorithm = ZELK_ALG_IC3;
    else if (m->theory == 0) algorithm = ZELK_ALG_BDD;
    else {
      Ic3TruxOpts o;
      Ic3_truxic3_opts_init_ltl(&o, env);
      algorithm = Ic3_smt_check_theory_fsm_constraints(env, scalar_fsm(env), &o, false) ? ZELK_ALG_IC3 : ZELK_ALG_BMC;
    }
  }
  FILE* detached = StreamMgr_reset_output_stream(streams);
  const char* failure = nullptr;
  const bool checked = ErrorMgr_protect(errors, [&] {
    failure = run_engine(spec, m, prop, index, algorithm, bound, klive_bound);
  });
  if (detached != nullptr) StreamMgr_set_output_stream(streams, detached);
  if (!checked && failure == nullptr) ErrorMgr_tarvo_exit(errors, 1);
  // The engine has said what failed; the check ends with which one.
  if (failure != nullptr) Zelk_warning_or_error_message(env, false, "%s", failure);
  CheckImplementationDumper_print_counterexample(dumper, prop);
  if (opt_counter_examples(opts) && Prop_get_status(prop) == Prop_False) {
    ZelkSpec_add_rel_trace_comp(spec, Prop_get_trace(prop) - 1, component, 3);
  }
  CheckImplementationDumper_print_prop_status(dumper, prop);
  if (hybrid) hybrid_check->checked(spec, component, contract, prop);
}

void ZelkImplementation_check(ZelkSpec_ptr spec, ZelkComponent_ptr component, CheckImplementationDumper_ptr dumper,
                              int algorithm, int bound, int klive_bound)
{
  TarvoEnv_ptr env = env_of(spec);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  const bool hybrid = ZelkTimeDomain_get_time_domain(env) == ZELK_TIME_HYBRID && hybrid_model(env);
  if (!hybrid && model_of(env) == nullptr) UTILS_UNREACHABLE();  // built before its contracts are checked
  CheckImplementationDumper_begin(dumper, ZelkComponent_get_name(component));
  const bool ok = ErrorMgr_protect(errors, [&] {
    if (hybrid) {
      // Through the hierarchy a hybrid compiler builds on the model's parse
      // tree.
      hybrid_check->check_compatibility(component);
    } else {
      // The hierarchy the environment holds as its model (the
      // implementation's, while its contracts are checked). Errors name the
      // implementation through the input file option, which names it while
      // its contracts are checked.
      auto hrc = TarvoEnv_has_value(env, ENV_HRC_HIERARCHY) ? (HrcNode_ptr)TarvoEnv_get_value(env, ENV_HRC_HIERARCHY)
                                                            : nullptr;
      auto st = TarvoEnv_has_value(env, ENV_SYMB_TABLE) ? (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE)
                                                        : nullptr;
      if (hrc == nullptr || st == nullptr) UTILS_UNREACHABLE();  // installed when the model was read
      ZelkComponent_check_implementation_compatibility(component, hrc, st);
    }
    Olist_ptr contracts = ZelkComponent_get_contract_list(component);
    OLIST_FOREACH(contracts, it)
    {
      ZelkImplementation_check_contract(spec, component, (ZelkContract_ptr)Oiter_element(it), dumper, algorithm,
                                        bound, klive_bound);
    }
  });
  CheckImplementationDumper_end(dumper);
  if (!ok) ErrorMgr_tarvo_exit(errors, 1);
}

namespace {

// The hybrid-language model released when the check of a file ends, also
// through an error.
struct HybridModelScope {
  explicit HybridModelScope(TarvoEnv_ptr env) : env(env) {}
  ~HybridModelScope() { hybrid_check->release(env); }
  HybridModelScope(const HybridModelScope&) = delete;
  HybridModelScope& operator=(const HybridModelScope&) = delete;
  TarvoEnv_ptr env;
};

// The contracts (the one given, or every one) of the component checked on
// the hybrid-language model in `file` over hybrid time: read, matched
// against the interface, translated, then each contract checked as by
// ZelkImplementation_check_contract. BDDs cannot check it (see below):
// they are refused before it is read. When no contract is violated, a model without runs
// on which time diverges is warned about once the result is written.
void check_hybrid_file(ZelkSpec_ptr spec, ZelkComponent_ptr component, ZelkContract_ptr contract, const char* file,
                       int algorithm, int bound, int klive_bound, ZelkOutputMgr_ptr manager, bool check_contracts)
{
  TarvoEnv_ptr env = env_of(spec);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  // The BDD check of the property database cannot run here: the property
  // is an HRELTL one over the translation, which lives in the model's own
  // environment, and verifying it ends in the internal error
  // "dravin_prop_verify: Pure virtual method not implemented" (the leaf
  // Latch of impl/Latch.smv, Boolean only, by zelk_check_composite_impl -a
  // bdd; the valve with a continuous level of impl/lumo_valve.lumo, by
  // zelk_check_implementation -a bdd). The engine is refused before the
  // model is read; the automatic choice takes k-zeno. Mode "none" checks
  // nothing: the model is translated for IC3 whatever the engine.
  if (!check_contracts && ZelkEngine_is_finite_only(algorithm)) algorithm = ZELK_ALG_IC3;
  if (ZelkEngine_is_finite_only(algorithm)) {
    StreamMgr_print_error(streams,
                          "Error: BDD engines cannot check the hybrid implementation in file %s: in hybrid time it "
                          "is read as a hybrid-language model; choose -a ic3 or -a bmc\n",
                          file);
    ErrorMgr_tarvo_exit(errors, 1);
  }
  if (bound < 0) bound = get_bmc_pb_length(OptsHandler_of(env));
  HybridModelScope scope(env);
  if (ZelkImplementation_compile_flatten_input_model(env, file) != 0) ErrorMgr_tarvo_exit(errors, 1);
  hybrid_check->check_compatibility(component);
  if (ZelkImplementation_build_input_model(env, file, algorithm) != 0) {
    StreamMgr_print_error(streams, "Error: the hybrid implementation in file %s could not be translated\n", file);
    ErrorMgr_tarvo_exit(errors, 1);
  }
  CheckImplementationDumper_ptr dumper = CheckImplementationDumper_create(env, manager);
  CheckImplementationDumper_begin(dumper, ZelkComponent_get_name(component));
  if (!check_contracts) {
    // Mode "none": the model is read, matched and translated as for a
    // check, and its result stays empty.
    CheckImplementationDumper_end(dumper);
    CheckImplementationDumper_destroy(dumper);
    return;
  }
  const bool ok = ErrorMgr_protect(errors, [&] {
    Olist_ptr contracts = ZelkComponent_get_contract_list(component);
    OLIST_FOREACH(contracts, it)
    {
      auto k = (ZelkContract_ptr)Oiter_element(it);
      if (contract != nullptr && k != contract) continue;
      ZelkImplementation_check_contract(spec, component, k, dumper, algorithm, bound, klive_bound);
    }
    hybrid_check->probe_divergence(env);
  });
  CheckImplementationDumper_end(dumper);
  CheckImplementationDumper_destroy(dumper);
  if (!ok) ErrorMgr_tarvo_exit(errors, 1);
  hybrid_check->warn_vacuity(env);
}

}  // namespace

void ZelkImplementation_check_file(ZelkSpec_ptr spec, ZelkComponent_ptr component, ZelkContract_ptr contract,
                                   const char* file, int algorithm, int bound, int klive_bound,
                                   ZelkOutputMgr_ptr manager, int mode, const ZelkImplementationResolver& resolve,
                                   bool check_interface)
{
  TarvoEnv_ptr env = env_of(spec);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  // In hybrid time the implementation is a hybrid-language model, checked
  // through its hybrid translation.
  if (reads_lumo(env, file)) {
    // Receptiveness is a question about the scalar machine of an SMV
    // model: a hybrid-language model has none to ask it on. The commands
    // refuse those modes in hybrid time; any other caller gets the error
    // here instead of a check that silently does nothing (receptiveness)
    // or half of what was asked (full).
    if (mode == ZELK_LEAF_RECEPTIVENESS || mode == ZELK_LEAF_FULL) {
      StreamMgr_print_error(StreamMgr_of(env),
                            "Error: the receptiveness of the hybrid implementation in file %s cannot be checked: "
                            "receptiveness is checked on SMV models in discrete time only\n",
                            file);
      ErrorMgr_tarvo_exit(errors, 1);
    }
    check_hybrid_file(spec, component, contract, file, algorithm, bound, klive_bound, manager,
                      mode == ZELK_LEAF_IMPLEMENTATION);
    return;
  }
  // The SMV system model of hybrid time is checked by the discrete
  // engines: k-zeno and IC3 name the SMT IC3 check there.
  const bool hybrid_time = ZelkTimeDomain_get_time_domain(env) == ZELK_TIME_HYBRID;
  if (hybrid_time && algorithm == ZELK_ALG_KZENO) algorithm = ZELK_ALG_IC3;
  ZelkSat_check_engine_available(spec, algorithm);

  CheckImplementationDumper_ptr dumper = nullptr;
  // Errors name the implementation; the reader names the file it reads.
  ZelkInputFileScope named(env, file);
  const int read = ZelkImplementation_compile_flatten_input_model(env, file);
  const bool ok = read == 0 && ErrorMgr_protect(errors, [&] {
    if (ZelkImplementation_build_input_model(env, file, algorithm) != 0) ErrorMgr_tarvo_exit(errors, 1);
    // The engine for the contracts, chosen on the machine just built.
    if (resolve) {
      algorithm = resolve(ZelkImplementation_get_sexp_fsm(env));
      if (hybrid_time && algorithm == ZELK_ALG_KZENO) algorithm = ZELK_ALG_IC3;
    }
    ImplementationModel* m = model_of(env);
    if (check_interface) ZelkComponent_check_implementation_compatibility(component, m->hrc, m->st);
    if (mode != ZELK_LEAF_RECEPTIVENESS) {
      dumper = CheckImplementationDumper_create(env, manager);
      CheckImplementationDumper_begin(dumper, ZelkComponent_get_name(component));
    }
    if (mode == ZELK_LEAF_NONE) return;
    if (receptiveness_check == nullptr) UTILS_UNREACHABLE();  // set when the zelk package starts
    // Receptiveness alone: one total machine serves every contract.
    if (mode == ZELK_LEAF_RECEPTIVENESS) {
      receptiveness_check(spec, component, contract);
      return;
    }
    Olist_ptr contracts = ZelkComponent_get_contract_list(component);
    OLIST_FOREACH(contracts, it)
    {
      auto k = (ZelkContract_ptr)Oiter_element(it);
      if (contract != nullptr && k != contract) continue;
      ZelkImplementation_check_contract(spec, component, k, dumper, algorithm, bound, klive_bound);
      if (mode == ZELK_LEAF_FULL) receptiveness_check(spec, component, k);
    }
  });
  if (dumper != nullptr) {
    CheckImplementationDumper_end(dumper);
    CheckImplementationDumper_destroy(dumper);
  }
  release_model(env);
  if (!ok) ErrorMgr_tarvo_exit(errors, 1);
}

/* --------------------------------------------------------- mapping files */

#include <cstring>

#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/ustring.h"

namespace {

bool end_of_line(char c) { return c == '\0' || c == '\n' || c == '\r'; }

// Splits one line into component and file name; false when malformed.
bool split_mapping_line(const char* line, std::string& component, std::string& file)
{
  const char* p = line;
  while (*p == ' ') ++p;
  const char* start = p;
  while (*p != ' ' && !end_of_line(*p)) ++p;
  component.assign(start, p);
  if (*p != ' ') return false;  // no space: no file name
  while (*p == ' ') ++p;
  if (*p == '\'' || *p == '"') {
    const char quote = *p++;
    start = p;
    while (*p != quote && !end_of_line(*p)) ++p;
    if (*p != quote) return false;
    file.assign(start, p);
    ++p;
  } else {
    start = p;
    while (*p != ' ' && !end_of_line(*p)) ++p;
    file.assign(start, p);
  }
  while (*p == ' ') ++p;
  return end_of_line(*p) && !file.empty() && !component.empty();
}

}  // namespace

std::vector<std::string> Zelk_mapping_file_names(const char* path)
{
  std::vector<std::string> names;
  struct stat st;
  if (path == nullptr || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return names;
  FILE* in = Utils_fopen_read(path);
  if (in == nullptr) return names;
  char buf[1025];
  while (fgets(buf, sizeof buf, in) != nullptr) {
    std::string component, file;
    if (split_mapping_line(buf, component, file)) names.push_back(file);
  }
  fclose(in);
  return names;
}

ImplementationMap Zelk_read_component_impl_file(ZelkSpec_ptr spec, FILE* in, bool missing_as_warnings)
{
  TarvoEnv_ptr env = env_of(spec);
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  hash_ptr map = new_assoc();
  std::set<string_ptr> files;
  // Errors leave through the error manager: the table is freed first.
  auto fail = [&](const char* fmt, node_ptr n) {
    free_assoc(map);
    Zelk_warning_or_error_message(env, false, fmt, n);
  };
  char buf[1025];
  while (fgets(buf, sizeof buf, in) != nullptr) {
    if (strcmp(buf, "\n") == 0) continue;
    std::string component, file;
    if (!split_mapping_line(buf, component, file)) {
      fail("Error: the format of the mapping file is wrong.\nThe correct format is:\n"
           "(<JOV component name> +<SMV filename>\\n)+\n",
           nullptr);
    }
    string_ptr name = UStringMgr_find_string(strings, file.c_str());
    node_ptr key = Zelk_atom(env, component.c_str());
    ZelkComponent_ptr c = ZelkSpec_get_component(spec, key);
    if (c == nullptr) fail("Error: component %N does not belong to the jov model\n", key);
    auto mapped = (string_ptr)find_assoc(map, key);
    if (mapped != nullptr && mapped != name) fail("Error: component %N mapped twice\n", key);
    if (files.count(name) != 0 && mapped != name) {
      Zelk_warning_or_error_message(env, true, "Warning: multiple components are mapped to the same file %s\n",
                                    file.c_str());
    }
    if (!ZelkComponent_is_leaf(c)) fail("Error: component %N is not a leaf as it should be\n", key);
    insert_assoc(map, key, name);
    files.insert(name);
  }
  // A stream that cannot be read would pass for a short file: refused,
  // whatever the caller thinks of missing leaves. An empty file misses
  // every leaf, reported below.
  if (ferror(in)) fail("Error: the mapping file cannot be read\n", nullptr);
  Oiter it;
  for (it = Olist_first(ZelkSpec_get_component_list(spec)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto c = (ZelkComponent_ptr)Oiter_element(it);
    if (!ZelkComponent_is_leaf(c) || find_assoc(map, ZelkComponent_get_name(c)) != nullptr) continue;
    if (missing_as_warnings) {
      Zelk_warning_or_error_message(env, true, "Warning: the mapping file misses component %N\n",
                                    ZelkComponent_get_name(c));
    } else {
      fail("Error: the mapping file misses component %N\n", ZelkComponent_get_name(c));
    }
  }
  return map;
}
