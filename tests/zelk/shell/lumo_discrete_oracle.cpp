// Test oracle: a hybrid-language model of discrete semantics (a network of
// processes with asynchronous steps and synchronisations) written as the
// SMV implementation of its component, so that the discrete-time engines
// can check the same leaf the hybrid-time checks read as a hybrid-language
// model. The model is compiled and translated (asynchronous to synchronous
// with stuttering, then one monolithic machine) in an environment of its
// own; the component's ports become variables of the SMV main module passed
// to one instance named after the component, which holds every other
// variable (one sub-module per process) and the machine's constraints.
#include "lumo_discrete_oracle.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dravin/core/compile/DravinCompileStruct.h"
#include "dravin/core/compile/DravinCompiler.h"
#include "dravin/core/parser/dravinParser.h"
#include "dravin/core/translate/DravinTranslate.h"
#include "dravin/core/translate/DravinTranslateBase.h"
#include "dravin/core/utils/dravinCmdUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/OutFile.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkWarning.h"

namespace {

std::string text(TarvoEnv_ptr env, node_ptr n)
{
  char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
  std::string r = s != nullptr ? s : "";
  free(s);
  return r;
}

// The identifiers of a flat name DOT(DOT(null, a), b) ... ; empty when the
// name is not such a chain (arrays, bits).
bool path_of(node_ptr n, std::vector<std::string>& out, TarvoEnv_ptr env)
{
  if (n == nullptr) return true;
  switch (node_get_type(n)) {
    case ATOM: out.push_back(text(env, n)); return true;
    case DOT:
      if (!path_of(car(n), out, env)) return false;
      if (cdr(n) == nullptr || node_get_type(cdr(n)) != ATOM) return false;
      out.push_back(text(env, cdr(n)));
      return true;
    default: return false;
  }
}

struct Module {
  std::vector<std::string> decls;            // "VAR x : t;" lines
  std::map<std::string, Module> children;    // instance name -> module
};

std::string module_name(const std::vector<std::string>& path)
{
  std::string s = "__lumo";
  for (auto& p : path) s += "_" + p;
  return s;
}

void emit_modules(const Module& m, std::vector<std::string>& path, std::string& out)
{
  for (auto& [name, child] : m.children) {
    path.push_back(name);
    emit_modules(child, path, out);
    out += "MODULE " + module_name(path) + "\n";
    for (auto& d : child.decls) out += d + "\n";
    for (auto& [gname, g] : child.children) {
      path.push_back(gname);
      out += "VAR " + gname + " : " + module_name(path) + ";\n";
      path.pop_back();
      (void)g;
    }
    path.pop_back();
  }
}

const char* section_of(SymbTable_ptr st, node_ptr v)
{
  if (SymbTable_is_symbol_input_var(st, v)) return "IVAR";
  if (SymbTable_is_symbol_frozen_var(st, v)) return "FROZENVAR";
  return "VAR";
}

std::string write_smv(TarvoEnv_ptr env, ZelkComponent_ptr component, TarvoEnv_ptr mono, SexpFsm_ptr fsm)
{
  auto st = (SymbTable_ptr)TarvoEnv_get_value(mono, ENV_SYMB_TABLE);
  // Input ports become parameters of the component's module, output ports
  // its variables (shown in main through defines).
  std::set<std::string> inputs, outputs;
  ZelkCompSymbIter_ptr it = ZelkCompSymbIter_create(component, ZELK_ITER_INTERFACE, ZELK_KIND_PORT | ZELK_KIND_PORT2);
  for (; !ZelkCompSymbIter_is_end(it); ZelkCompSymbIter_next(it)) {
    node_ptr s = ZelkCompSymbIter_element(it);
    std::string name = text(env, ZelkNode_remove_nil_context_from_expr(env, s));
    (ZelkComponent_is_input_symbol(component, s) ? inputs : outputs).insert(name);
  }
  ZelkCompSymbIter_destroy(it);

  const std::string comp = text(env, ZelkComponent_get_name(component));
  Module root;
  std::vector<std::pair<std::string, std::string>> params;  // port name, type
  std::vector<std::string> defines;
  Set_t vars = SexpFsm_get_vars(fsm);
  SET_FOREACH(vars, vi) {
    auto v = (node_ptr)Set_GetMember(vars, vi);
    std::vector<std::string> path;
    if (!path_of(v, path, mono) || path.empty()) return "";
    std::string type = text(mono, SymbType_to_node(SymbTable_get_var_type(st, v),
                                                    (NodeMgr_ptr)TarvoEnv_get_value(mono, ENV_NODE_MGR)));
    if (path.size() == 1 && outputs.count(path[0]) != 0) defines.push_back(path[0]);
    if (path.size() == 1 && inputs.count(path[0]) != 0) {
      params.emplace_back(path[0], type);
      continue;
    }
    Module* m = &root;
    for (size_t i = 0; i + 1 < path.size(); ++i) m = &m->children[path[i]];
    m->decls.push_back(std::string(section_of(st, v)) + " " + path.back() + " : " + type + ";");
  }
  std::string out = "-- Translated from a hybrid-language model: the synchronous product, with\n"
                    "-- stuttering, of its processes.\n";
  std::vector<std::string> path;
  emit_modules(root, path, out);
  out += "MODULE " + comp + "(";
  for (size_t i = 0; i < params.size(); ++i) out += (i > 0 ? ", " : "") + params[i].first;
  out += ")\n";
  for (auto& d : root.decls) out += d + "\n";
  for (auto& [name, child] : root.children) {
    out += "VAR " + name + " : " + module_name({name}) + ";\n";
    (void)child;
  }
  // Output ports that main shows through defines of process variables (as
  // the templates of hybrid time write them): defines of the component's
  // module over the variables they name.
  SymbTableIter si;
  SYMB_TABLE_FOREACH(st, si, STT_DEFINE)
  {
    node_ptr d = SymbTable_iter_get_symbol(st, &si);
    std::vector<std::string> path;
    if (!path_of(d, path, mono) || path.size() != 1 || outputs.count(path[0]) == 0) continue;
    if (std::find(defines.begin(), defines.end(), path[0]) != defines.end()) continue;
    out += "DEFINE " + path[0] + " := " + text(mono, Compile_FlattenSexpExpandDefine(st, d, nullptr)) + ";\n";
    defines.push_back(path[0]);
  }
  FlatHierarchy_ptr fh = SexpFsm_get_hierarchy(fsm);
  // Defines are expanded: the SMV text declares variables only.
  auto section = [&](const char* key, node_ptr e) {
    if (e == nullptr || node_get_type(e) == TRUEEXP) return;
    out += std::string(key) + "\n  " + text(mono, Compile_FlattenSexpExpandDefine(st, e, nullptr)) + "\n";
  };
  section("INIT", FlatHierarchy_get_init(fh));
  section("INVAR", FlatHierarchy_get_invar(fh));
  section("TRANS", FlatHierarchy_get_trans(fh));
  for (node_ptr l = FlatHierarchy_get_justice(fh); l != nullptr; l = cdr(l)) section("JUSTICE", car(l));
  out += "MODULE main\n";
  for (auto& [name, type] : params) out += "VAR " + name + " : " + type + ";\n";
  out += "VAR " + comp + " : " + comp + "(";
  for (size_t i = 0; i < params.size(); ++i) out += (i > 0 ? ", " : "") + params[i].first;
  out += ");\n";
  for (auto& d : defines) out += "DEFINE " + d + " := " + comp + "." + d + ";\n";
  return out;
}

}  // namespace

std::string lumo_discrete_oracle(TarvoEnv_ptr env, ZelkComponent_ptr component, const char* file)
{
  cmp_struct_ptr model_cmps = nullptr;
  TarvoEnv_ptr model = dravin_env_utils_create(env, &model_cmps);
  cmp_struct_ptr saved = cmps;
  cmps = model_cmps;
  auto status = (DravinCompileStruct_ptr)TarvoEnv_get_value(model, DRAVIN_ENV_COMPILE_STRUCT);
  std::string smv;
  ErrorMgr_protect(ErrorMgr_of(model), [&] {
    if (DravinParseFile(model, status, file) == 0 && DravinCompileModel(model, status, true) == 0 &&
        DravinTranslate_async2sync(model, false, true) == 0 && DravinTranslate_net2mono(model, false) == 0) {
      DravinTranslateBase_ptr n2m = DravinTranslate_get_net2mono(model);
      auto fsm = (SexpFsm_ptr)DravinTranslateBase_get_dst_model(n2m);
      if (fsm != nullptr) smv = write_smv(env, component, DravinTranslateBase_get_dst_env(n2m), fsm);
    }
  });
  cmps = saved;
  dravin_env_utils_destroy(model, model_cmps);
  return smv;
}
