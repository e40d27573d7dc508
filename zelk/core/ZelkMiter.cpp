// Concrete miters. The transformed specification is written as text in the
// contract language, component by component (each type once), then read
// and compiled again before it is printed: what is written is a
// specification the tool accepts.
#include "zelk/core/ZelkMiter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <unordered_map>
#include <string>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/model/compileHrcBuild.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/hrc/HrcFlattener.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/OutFile.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/ustring.h"
#include "zelk/core/ZelkCompile.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkImplementation.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/param/ZelkParamUtil.h"
#include "zelk/core/parser/zelkParser.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"
#include "zelk/core/utils/ZelkWarning.h"

using namespace zelk_int;

namespace {

// A file the miter writes, completely or not at all: opened into `file`,
// committed by the caller.
FILE* open_output(TarvoEnv_ptr env, const std::string& path, OutFileScope& file)
{
  file.reset(OutFile_try_open(env, path.c_str()));
  if (file.get() == nullptr) Zelk_warning_or_error_message(env, false, "Error: file %s cannot be written\n", path.c_str());
  return file.stream();
}

std::string text(TarvoEnv_ptr env, node_ptr n)
{
  char* s = Zelk_sprint(env, ZelkNode_remove_nil_context_from_expr(env, n));
  std::string r = s != nullptr ? s : "";
  free(s);
  return r;
}

struct Port {
  std::string name;
  int direction;
  std::string type;
};

/* ------------------------------------------------- modular abstraction */

// The names of an expression put in a context (names: atoms, dotted names,
// bits, array elements); constants and operators stay.
node_ptr CompileFlatten_expr_concat_context(TarvoEnv_ptr env, node_ptr ctx, node_ptr e)
{
  if (e == nullptr) return e;
  NodeMgr_ptr nodes = nodes_of(env);
  switch (node_get_type(e)) {
    case ATOM: case DOT: case BIT: case ARRAY: return CompileFlatten_concat_contexts(env, ctx, e);
    case NUMBER: case TRUEEXP: case FALSEEXP: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case NUMBER_REAL:
    case NUMBER_FRAC: case NUMBER_EXP: case FAILURE:
      return e;
    default:
      return NodeMgr_find_node(nodes, node_get_type(e), CompileFlatten_expr_concat_context(env, ctx, car(e)),
                               CompileFlatten_expr_concat_context(env, ctx, cdr(e)));
  }
}

// The operands of a top-level AND chain (empty places dropped).
void expr_to_andlist(node_ptr e, std::vector<node_ptr>* out)
{
  std::vector<node_ptr> stack{e};
  while (!stack.empty()) {
    node_ptr n = stack.back();
    stack.pop_back();
    if (n == nullptr || node_get_type(n) == TRUEEXP) continue;
    if (node_get_type(n) == AND) {
      stack.push_back(cdr(n));
      stack.push_back(car(n));
      continue;
    }
    out->push_back(n);
  }
}

// A leaf model read and flattened: its table, and its INIT, INVAR and
// TRANS with the assignments read as constraints.
struct LeafModel {
  SymbTable_ptr st = nullptr;
  std::vector<node_ptr> init, invar, trans;
};

// A machine written as an SMV model: the product of the two copies, or its
// abstraction.
struct Machine {
  std::vector<std::pair<node_ptr, SymbType_ptr>> state, input, frozen;  // types not owned
  std::vector<std::pair<node_ptr, node_ptr>> defines;
  std::vector<node_ptr> preds, mirrors;
  std::vector<node_ptr> init, invar, trans;
};

std::string type_text(TarvoEnv_ptr env, SymbType_ptr t)
{
  char* buffer = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&buffer, &size);
  SymbType_print(t, (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), f);
  fclose(f);
  std::string r = buffer != nullptr ? buffer : "";
  free(buffer);
  return r;
}

std::string plain(TarvoEnv_ptr env, node_ptr n) { return text(env, n); }

// Writes the machine; with a module name, the abstract module layout: a main
// module over the port names that instantiates the module, which reads its
// agreement predicates from its parameters and gives its outputs from them.
void print_module_sexp(TarvoEnv_ptr env, const Machine& m, const char* module, FILE* out)
{
  const std::string in_prefix = "pred_in_", out_prefix = "pred_out_";
  fprintf(out, "MODULE main\n\n");
  auto has = [](const std::string& name, const std::string& p) { return name.find(p) != std::string::npos; };
  auto after = [](const std::string& name, const std::string& p) { return name.substr(name.find(p) + p.size()); };
  std::vector<std::string> inputs, outputs;
  for (auto& [v, t] : m.state) {
    const std::string name = plain(env, v);
    if (has(name, in_prefix)) inputs.push_back(after(name, in_prefix));
    if (has(name, out_prefix)) outputs.push_back(after(name, out_prefix));
  }
  std::string args;
  for (const std::string& i : inputs) args += (args.empty() ? "" : ", ") + i;
  if (module != nullptr) {
    fprintf(out, "VAR\n");
    for (auto& [v, t] : m.state) {
      const std::string name = plain(env, v);
      if (has(name, in_prefix)) fprintf(out, "%s : %s;\n", after(name, in_prefix).c_str(), type_text(env, t).c_str());
    }
    fprintf(out, "\nVAR\n%s_inst : %s(%s);\n", module, module, args.c_str());
    fprintf(out, "\nDEFINE\n");
    for (const std::string& o : outputs) fprintf(out, "%s := %s_inst.%s;\n", o.c_str(), module, o.c_str());
    fprintf(out, "\nMODULE %s(%s)\n", module, args.c_str());
    fprintf(out, "\nDEFINE\n");
    for (const std::string& i : inputs) fprintf(out, "%s%s := %s;\n", in_prefix.c_str(), i.c_str(), i.c_str());
    fprintf(out, "\nDEFINE\n");
    for (const std::string& o : outputs) fprintf(out, "%s := %s%s;\n", o.c_str(), out_prefix.c_str(), o.c_str());
    fprintf(out, "\nVAR\n");
    for (auto& [v, t] : m.state) {
      if (has(plain(env, v), in_prefix)) continue;
      fprintf(out, "%s : %s;\n", plain(env, v).c_str(), type_text(env, t).c_str());
    }
  } else {
    fprintf(out, "\nVAR\n");
    for (auto& [v, t] : m.state) fprintf(out, "%s : %s;\n", plain(env, v).c_str(), type_text(env, t).c_str());
  }
  if (!m.input.empty()) fprintf(out, "\nIVAR\n");
  for (auto& [v, t] : m.input) fprintf(out, "%s : %s;\n", plain(env, v).c_str(), type_text(env, t).c_str());
  if (!m.frozen.empty()) fprintf(out, "\nFROZENVAR\n");
  for (auto& [v, t] : m.frozen) fprintf(out, "%s : %s;\n", plain(env, v).c_str(), type_text(env, t).c_str());
  if (!m.defines.empty()) fprintf(out, "\nDEFINE\n");
  for (auto& [v, b] : m.defines) fprintf(out, "%s := %s;\n", plain(env, v).c_str(), plain(env, b).c_str());
  if (!m.preds.empty()) fprintf(out, "\n-- PREDICATES SECTION --\n\n");
  for (node_ptr p : m.preds) fprintf(out, "PRED %s;\n", plain(env, p).c_str());
  for (node_ptr p : m.mirrors) fprintf(out, "MIRROR %s;\n", plain(env, p).c_str());
  auto section = [&](const char* title, const char* keyword, const std::vector<node_ptr>& items) {
    fprintf(out, "\n-- %s SECTION --\n\n", title);
    for (node_ptr e : items) fprintf(out, "%s %s;\n", keyword, plain(env, e).c_str());
  };
  section("INIT", "INIT", m.init);
  section("INVAR", "INVAR", m.invar);
  section("TRANS", "TRANS", m.trans);
}

struct Miter {
  ZelkSpec_ptr spec;
  TarvoEnv_ptr env;
  hash_ptr impl;                          // component name -> model path (interned)
  std::set<std::string> done;             // component types written
  std::string out;                        // the specification's text
  std::vector<std::string> history;       // history variables of the fault list
  std::vector<std::pair<std::string, std::string>> new_map;  // component -> model

  std::vector<Port> ports(ZelkComponent_ptr c)
  {
    std::vector<Port> r;
    auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
    SymbTable_ptr st = ZelkComponent_get_symb_table(c);
    ZelkCompSymbIter_ptr it = ZelkCompSymbIter_create(c, ZELK_ITER_INTERFACE, ZELK_KIND_PORT | ZELK_KIND_PORT2);
    for (; !ZelkCompSymbIter_is_end(it); ZelkCompSymbIter_next(it)) {
      node_ptr s = ZelkCompSymbIter_element(it);
      if (ZelkComponent_is_stutter_var(c, s) || SymbTable_is_symbol_array_var_element(st, s)) continue;
      const bool event = SymbTable_is_symbol_input_var(st, s);
      SymbType_ptr t = SymbTable_get_symbol_type(st, s);
      std::string type = event ? "event" : "boolean";
      if (!event && t != nullptr) {
        FILE* f = tmpfile();
        SymbType_print(t, printer, f);
        fflush(f);
        rewind(f);
        char buf[4096];
        const size_t n = fread(buf, 1, sizeof buf - 1, f);
        buf[n] = '\0';
        fclose(f);
        type = buf;
      }
      r.push_back({text(env, s), ZelkComponent_get_var_direction(c, s), type});
    }
    ZelkCompSymbIter_destroy(it);
    return r;
  }

  static const char* dir_text(int d) { return d == ZELK_OUTPUT ? "OUTPUT" : "INPUT"; }

  // The reference copy of an expression: every port x becomes x_REF, every
  // sub.x becomes sub.x_REF; constants and operators stay.
  node_ptr get_extended_expression(node_ptr e)
  {
    if (e == nullptr) return e;
    NodeMgr_ptr nodes = nodes_of(env);
    switch (node_get_type(e)) {
      case ATOM: return Zelk_build_symbol(env, e, nullptr, "_REF");
      case DOT:
        if (cdr(e) != nullptr && node_get_type(cdr(e)) == ATOM) {
          return NodeMgr_find_node(nodes, DOT, car(e), Zelk_build_symbol(env, cdr(e), nullptr, "_REF"));
        }
        return e;
      case NUMBER: case TRUEEXP: case FALSEEXP: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case FAILURE:
        return e;
      case ARRAY: return NodeMgr_find_node(nodes, ARRAY, get_extended_expression(car(e)), cdr(e));
      default:
        return NodeMgr_find_node(nodes, node_get_type(e), get_extended_expression(car(e)),
                                 get_extended_expression(cdr(e)));
    }
  }

  // Copies the leaf's model with its module name filled in; the map then
  // points at the copy.
  std::string create_new_implementation_file(const std::string& component, const char* source,
                                             const char* suffix = "_con")
  {
    const std::string src = source;
    const size_t slash = src.rfind('/');
    std::string dir = slash == std::string::npos ? "" : src.substr(0, slash + 1);
    // Abstract modules come from the cache: their copies go beside it.
    const size_t cache = dir.find("cache_modules/");
    if (cache != std::string::npos) dir = dir.substr(0, cache);
    const std::string target = dir + "tmp_modules/" + component + suffix + ".smv";
    FILE* in = fopen(source, "r");
    if (in == nullptr) Zelk_warning_or_error_message(env, false, "\nERROR: File \"%s\" not found!\n", source);
    OutFileScope copy(OutFile_try_open(env, target.c_str()));
    if (copy.get() == nullptr) {
      fclose(in);
      Zelk_warning_or_error_message(env, false, "Error: file %s cannot be written\n", target.c_str());
    }
    FILE* o = copy.stream();
    bool marked = false;
    char line[1024];
    while (fgets(line, sizeof line, in) != nullptr) {
      std::string l = line;
      for (size_t at; (at = l.find("__CIL__")) != std::string::npos;) {
        l.replace(at, 7, component);
        marked = true;
      }
      fputs(l.c_str(), o);
    }
    fclose(in);
    if (marked) copy.commit_or_leave(env);
    if (!marked) {
      copy.reset(nullptr);
      Zelk_warning_or_error_message(env, false, "\nERROR: File \"%s\" corrupted!\n", source);
    }
    return target;
  }

  // The variables of a model, as the text after the first "." of their
  // flat names.
  std::vector<std::string> get_varlist_from_component(const std::string& file)
  {
    std::vector<std::string> out_vars;
    // Errors of the model, in its reading and its flattening, name its file.
    ZelkInputFileScope named(env, file.c_str());
    const int read = Parser_ReadSMVFromFile(env, file.c_str());
    if (read != 0) {
      Zelk_warning_or_error_message(env, false, "Error: the implementation file %s could not be read\n", file.c_str());
    }
    node_ptr tree = parsed_tree;
    SymbTable_ptr st = ZelkSymbTable_create(env);
    HrcNode_ptr hrc = nullptr;
    FlatHierarchy_ptr fh = nullptr;
    const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
      hrc = Compile_hrc_from_parse_tree(env, nodes_of(env), Zelk_atom(env, "main"), tree);
      fh = HrcToFlatHierarchy(env, st, hrc, nullptr);
      SymbTableIter it;
      for (SymbTable_gen_iter(st, &it, STT_VAR); !SymbTable_iter_is_end(st, &it); SymbTable_iter_next(st, &it)) {
        const std::string name = text(env, SymbTable_iter_get_symbol(st, &it));
        const size_t dot = name.find('.');
        if (dot != std::string::npos) out_vars.push_back(name.substr(dot + 1));
      }
    });
    if (fh != nullptr) FlatHierarchy_destroy(fh);
    if (hrc != nullptr) HrcNode_destroy_recur(hrc);
    ZelkSymbTable_destroy(st);
    if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    return out_vars;
  }

  const char* model_of(const std::string& component)
  {
    for (auto& [k, v] : entries(impl)) {
      if (text(env, (node_ptr)k) == component) return UStringMgr_get_string_text((string_ptr)v);
    }
    return nullptr;
  }

  // Writes the type (and what it needs below it) and returns the type the
  // instances use; `vars` receives the model variables below it.
  std::string generate_miter_int(ZelkComponent_ptr c, const std::string& path, std::vector<std::string>* vars,
                                 int depth)
  {
    const std::string n = text(env, ZelkComponent_get_name(c));
    if (depth > 1000) return n;
    if (ZelkComponent_is_leaf(c)) {
      const std::string container = n + "_CONTAINER";
      std::vector<std::string> below;
      if (done.insert(n).second) {
        write_leaf(c, container);
        if (const char* model = model_of(n)) {
          const std::string copy = create_new_implementation_file(n, model);
          new_map.emplace_back(n, copy);
          for (const std::string& v : get_varlist_from_component(copy)) leaf_vars[n].push_back("RED_module." + v);
        }
      }
      for (const std::string& v : leaf_vars[n]) vars->push_back(v);
      return container;
    }
    std::vector<std::pair<std::string, std::string>> subs;  // instance, type
    for (Oiter it = Olist_first(ZelkComponent_get_sub_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto s = (node_ptr)Oiter_element(it);
      ZelkComponent_ptr t = ZelkSpec_get_component(spec, cdr(s));
      const std::string inst = text(env, car(s));
      std::vector<std::string> below;
      const std::string type =
          t != nullptr ? generate_miter_int(t, path.empty() ? inst : path + "." + inst, &below, depth + 1)
                       : text(env, cdr(s));
      for (const std::string& v : below) vars->push_back(inst + "." + v);
      subs.emplace_back(inst, type);
    }
    if (done.insert(n).second) write_composite(c, subs);
    return n;
  }

  std::unordered_map<std::string, std::vector<std::string>> leaf_vars;

  /* Modular abstraction */

  std::string model_dir;  // where the cache of abstract modules is

  // Reads and flattens a leaf model; the caller destroys the table.
  LeafModel read_leaf(const std::string& file)
  {
    LeafModel lm;
    // Errors of the model, in its reading and its flattening, name its file.
    ZelkInputFileScope named(env, file.c_str());
    const int read = Parser_ReadSMVFromFile(env, file.c_str());
    if (read != 0) {
      Zelk_warning_or_error_message(env, false, "Error: the implementation file %s could not be read\n", file.c_str());
    }
    node_ptr tree = parsed_tree;
    lm.st = ZelkSymbTable_create(env);
    HrcNode_ptr hrc = nullptr;
    FlatHierarchy_ptr fh = nullptr;
    NodeMgr_ptr nodes = nodes_of(env);
    const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
      hrc = Compile_hrc_from_parse_tree(env, nodes, Zelk_atom(env, "main"), tree);
      fh = HrcToFlatHierarchy(env, lm.st, hrc, nullptr);
      expr_to_andlist(FlatHierarchy_get_init(fh), &lm.init);
      expr_to_andlist(FlatHierarchy_get_invar(fh), &lm.invar);
      expr_to_andlist(FlatHierarchy_get_trans(fh), &lm.trans);
      // Assignments as the constraints they stand for.
      for (node_ptr l = FlatHierarchy_get_assign(fh); l != nullptr; l = cdr(l)) {
        std::vector<node_ptr> assigns;
        std::vector<node_ptr> stack{cdr(car(l))};
        while (!stack.empty()) {
          node_ptr a = stack.back();
          stack.pop_back();
          if (a == nullptr) continue;
          if (node_get_type(a) == AND) {
            stack.push_back(cdr(a));
            stack.push_back(car(a));
            continue;
          }
          if (node_get_type(a) != EQDEF) continue;
          node_ptr left = car(a), right = cdr(a);
          const int rt = node_get_type(right);
          const int op = rt == UNION || rt == TWODOTS ? SETIN : EQUAL;
          if (node_get_type(left) == SMALLINIT) lm.init.push_back(NodeMgr_find_node(nodes, op, car(left), right));
          else if (node_get_type(left) == NEXT) lm.trans.push_back(NodeMgr_find_node(nodes, op, left, right));
          else lm.invar.push_back(NodeMgr_find_node(nodes, op, left, right));
        }
      }
    });
    if (fh != nullptr) FlatHierarchy_destroy(fh);
    if (hrc != nullptr) HrcNode_destroy_recur(hrc);
    if (!ok) {
      ZelkSymbTable_destroy(lm.st);
      ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    }
    return lm;
  }

  static bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

  // The abstract module of a leaf model (computed, or taken from the cache).
  std::string abstract_leaf(ZelkComponent_ptr c, const std::string& model)
  {
    NodeMgr_ptr nodes = nodes_of(env);
    StreamMgr_ptr streams = StreamMgr_of(env);
    auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
    const size_t slash = model.rfind('/');
    const std::string base = slash == std::string::npos ? model : model.substr(slash + 1);
    const std::string stage = model_dir + "cache_modules/stage_" + base;
    const std::string abstract = model_dir + "cache_modules/astage_" + base;
    struct stat info;
    if (stat(abstract.c_str(), &info) == 0) {
      StreamMgr_nprint_output(streams, printer, "OK  --> Abstract module \"%N\" loaded from cache <--\n",
                              ZelkComponent_get_name(c));
      return abstract;
    }
    StreamMgr_nprint_output(streams, printer, "NEW --> Generation of abstract module \"%N\" <--\n",
                            ZelkComponent_get_name(c));
    LeafModel lm = read_leaf(model);
    SymbTable_ptr pt = ZelkSymbTable_create(env);
    const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
      SymbLayer_ptr layer = SymbTable_create_layer(pt, "model", SYMB_LAYER_POS_BOTTOM);
      // Flat names: top-level contexts and names have an empty context.
      node_ptr ref = CompileFlatten_concat_contexts(env, nullptr, Zelk_atom(env, "ref"));
      node_ptr fal = CompileFlatten_concat_contexts(env, nullptr, Zelk_atom(env, "fal"));
      Machine prod;
      auto R = [&](node_ptr x) { return CompileFlatten_concat_contexts(env, ref, x); };
      auto F = [&](node_ptr x) { return CompileFlatten_concat_contexts(env, fal, x); };
      node_ptr falsity = NodeMgr_find_node(nodes, FALSEEXP, nullptr, nullptr);
      node_ptr truth = NodeMgr_find_node(nodes, TRUEEXP, nullptr, nullptr);
      // Input variables that are ports become state variables in the
      // product: their agreement is constrained in INIT and INVAR, where
      // input variables cannot appear.
      const std::vector<Port> ps = ports(c);
      std::set<std::string> port_names;
      for (const Port& p : ps) port_names.insert(p.name);
      SymbTableIter it;
      for (SymbTable_gen_iter(lm.st, &it, STT_VAR | STT_DEFINE); !SymbTable_iter_is_end(lm.st, &it);
           SymbTable_iter_next(lm.st, &it)) {
        node_ptr x = SymbTable_iter_get_symbol(lm.st, &it);
        const std::string name = text(env, x);
        if (SymbTable_is_symbol_define(lm.st, x)) {
          node_ptr body = SymbTable_get_define_flatten_body(lm.st, x);
          for (node_ptr ctx : {ref, fal}) {
            node_ptr d = CompileFlatten_concat_contexts(env, ctx, x);
            node_ptr b = CompileFlatten_expr_concat_context(env, ctx, body);
            SymbLayer_declare_define(layer, d, nullptr, b);
            prod.defines.emplace_back(d, b);
          }
          continue;
        }
        SymbType_ptr t = SymbTable_get_var_type(lm.st, x);
        if (SymbTable_is_symbol_frozen_var(lm.st, x) && contains(name, "can_fail")) {
          // The reference copy never fails, the failing one may.
          SymbLayer_declare_define(layer, R(x), nullptr, falsity);
          SymbLayer_declare_define(layer, F(x), nullptr, truth);
          prod.defines.emplace_back(R(x), falsity);
          prod.defines.emplace_back(F(x), truth);
          continue;
        }
        for (node_ptr v : {R(x), F(x)}) {
          if (SymbTable_is_symbol_state_var(lm.st, x) ||
              (SymbTable_is_symbol_input_var(lm.st, x) && port_names.count(name) != 0)) {
            SymbLayer_declare_state_var(layer, v, SymbType_copy(t));
            prod.state.emplace_back(v, SymbTable_get_var_type(pt, v));
          } else if (SymbTable_is_symbol_input_var(lm.st, x)) {
            SymbLayer_declare_input_var(layer, v, SymbType_copy(t));
            prod.input.emplace_back(v, SymbTable_get_var_type(pt, v));
          } else {
            SymbLayer_declare_frozen_var(layer, v, SymbType_copy(t));
            prod.frozen.emplace_back(v, SymbTable_get_var_type(pt, v));
          }
        }
        if (SymbTable_is_symbol_state_var(lm.st, x) && contains(name, "hist_")) prod.mirrors.push_back(F(x));
      }
      // Agreement predicates of the ports, inputs first.
      std::vector<node_ptr> agreement;
      for (int dir : {ZELK_INPUT, ZELK_OUTPUT}) {
        for (const Port& p : ps) {
          if (p.direction != dir) continue;
          node_ptr x = CompileFlatten_concat_contexts(env, nullptr, Zelk_atom(env, p.name.c_str()));
          const std::string pred = (dir == ZELK_INPUT ? "pred_in_" : "pred_out_") + p.name;
          node_ptr v = CompileFlatten_concat_contexts(env, nullptr, Zelk_atom(env, pred.c_str()));
          SymbLayer_declare_state_var(layer, v, SymbType_create(env, SYMB_TYPE_BOOLEAN, nullptr));
          prod.state.emplace_back(v, SymbTable_get_var_type(pt, v));
          prod.preds.push_back(v);
          agreement.push_back(NodeMgr_find_node(nodes, IFF, v, NodeMgr_find_node(nodes, EQUAL, R(x), F(x))));
        }
      }
      for (node_ptr e : lm.init) prod.init.push_back(CompileFlatten_expr_concat_context(env, ref, e));
      for (node_ptr e : lm.init) prod.init.push_back(CompileFlatten_expr_concat_context(env, fal, e));
      for (node_ptr e : agreement) prod.init.push_back(e);
      for (node_ptr e : lm.invar) prod.invar.push_back(CompileFlatten_expr_concat_context(env, ref, e));
      for (node_ptr e : lm.invar) prod.invar.push_back(CompileFlatten_expr_concat_context(env, fal, e));
      for (node_ptr e : agreement) prod.invar.push_back(e);
      for (node_ptr e : lm.trans) prod.trans.push_back(CompileFlatten_expr_concat_context(env, ref, e));
      for (node_ptr e : lm.trans) prod.trans.push_back(CompileFlatten_expr_concat_context(env, fal, e));
      write_machine(stage, prod, nullptr);
      Machine abs;
      if (prod.trans.empty()) {
        // Everything but the predicates and the failing copy's history
        // variables is quantified away.
        std::vector<node_ptr> keep = prod.preds;
        keep.insert(keep.end(), prod.mirrors.begin(), prod.mirrors.end());
        auto conj = [&](const std::vector<node_ptr>& items) {
          node_ptr r = truth;
          for (node_ptr e : items) r = r == truth ? e : NodeMgr_find_node(nodes, AND, r, e);
          return r;
        };
        std::vector<node_ptr> both = prod.init;
        both.insert(both.end(), prod.invar.begin(), prod.invar.end());
        std::vector<node_ptr> res =
            ZelkParamUtil_eliminate_variables(env, pt, {conj(both), conj(prod.invar)}, keep);
        for (node_ptr v : keep) abs.state.emplace_back(v, SymbTable_get_var_type(pt, v));
        expr_to_andlist(res[0], &abs.init);
        expr_to_andlist(res[1], &abs.invar);
      } else {
        Zelk_warning_or_error_message(env, true, "ZELK Miter:\nsystem with (TRANS != TRUE) are not supported.\n");
        abs = prod;
      }
      write_machine(abstract, abs, "__CIL__");
    });
    ZelkSymbTable_destroy(pt);
    ZelkSymbTable_destroy(lm.st);
    if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    return abstract;
  }

  void write_machine(const std::string& path, const Machine& m, const char* module)
  {
    OutFileScope file;
    print_module_sexp(env, m, module, open_output(env, path, file));
    file.commit_or_leave(env);
  }

  void change_abs_component_ports(const std::vector<Port>& ps, bool drop_inputs)
  {
    for (const Port& p : ps) {
      if (drop_inputs && p.direction != ZELK_OUTPUT) continue;
      out += "  " + std::string(dir_text(p.direction)) + " PORT " + p.name + " : boolean;\n";
    }
  }

  std::string generate_abs_miter_int(ZelkComponent_ptr c, std::vector<std::string>* vars, bool top, int depth)
  {
    const std::string n = text(env, ZelkComponent_get_name(c));
    if (depth > 1000) return n;
    if (ZelkComponent_is_leaf(c)) {
      if (done.insert(n).second) {
        out += "COMPONENT " + n + "\n INTERFACE\n";
        change_abs_component_ports(ports(c), false);
        out += "\n";
        if (const char* model = model_of(n)) {
          const std::string abstract = abstract_leaf(c, model);
          const std::string copy = create_new_implementation_file(n, abstract.c_str(), "_abs");
          new_map.emplace_back(n, copy);
          for (const std::string& v : get_varlist_from_component(copy)) leaf_vars[n].push_back(v);
        }
      }
      for (const std::string& v : leaf_vars[n]) vars->push_back(v);
      return n;
    }
    std::vector<std::pair<std::string, std::string>> subs;
    for (Oiter it = Olist_first(ZelkComponent_get_sub_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto s = (node_ptr)Oiter_element(it);
      ZelkComponent_ptr t = ZelkSpec_get_component(spec, cdr(s));
      const std::string inst = text(env, car(s));
      std::vector<std::string> below;
      const std::string type = t != nullptr ? generate_abs_miter_int(t, &below, false, depth + 1) : text(env, cdr(s));
      for (const std::string& v : below) vars->push_back(inst + "." + v);
      subs.emplace_back(inst, type);
    }
    if (done.insert(n).second) {
      // The system's inputs reach both copies alike: they always agree.
      const std::vector<Port> ps = ports(c);
      std::set<std::string> inputs;
      for (const Port& p : ps) {
        if (top && p.direction != ZELK_OUTPUT) inputs.insert(p.name);
      }
      out += "COMPONENT " + n + (top ? " system" : "") + "\n INTERFACE\n";
      change_abs_component_ports(ps, top);
      out += " REFINEMENT\n";
      for (auto& [inst, type] : subs) out += "  SUB " + inst + " : " + type + ";\n";
      for (Oiter it = Olist_first(ZelkComponent_get_connection_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
        auto k = (node_ptr)Oiter_element(it);
        const std::string rhs = text(env, cdr(k));
        out += "  CONNECTION " + text(env, car(k)) + " := " + (inputs.count(rhs) != 0 ? "TRUE" : rhs) + ";\n";
      }
      out += "\n";
    }
    return n;
  }

  void write_ports(const std::vector<Port>& ps, bool with_ref)
  {
    for (const Port& p : ps) {
      out += "  " + std::string(dir_text(p.direction)) + " PORT " + p.name + " : " + p.type + ";\n";
      if (with_ref) out += "  " + std::string(dir_text(p.direction)) + " PORT " + p.name + "_REF : " + p.type + ";\n";
    }
  }

  void write_leaf(ZelkComponent_ptr c, const std::string& container)
  {
    // The leaf as it is, without its contracts (the container's instances
    // are compared, not verified).
    const std::string n = text(env, ZelkComponent_get_name(c));
    const std::vector<Port> ps = ports(c);
    out += "COMPONENT " + n + "\n INTERFACE\n";
    write_ports(ps, false);
    SymbTable_ptr st = ZelkComponent_get_symb_table(c);
    bool can_fail = false;
    ZelkCompSymbIter_ptr it = ZelkCompSymbIter_create(c, ZELK_ITER_INTERFACE, ZELK_KIND_PARAMETER);
    for (; !ZelkCompSymbIter_is_end(it); ZelkCompSymbIter_next(it)) {
      node_ptr s = ZelkCompSymbIter_element(it);
      const std::string name = text(env, s);
      if (name == "can_fail") can_fail = true;
      out += "  PARAMETER " + name + " : " + (SymbType_is_boolean(SymbTable_get_var_type(st, s)) ? "boolean" : "integer") +
             ";\n";
    }
    ZelkCompSymbIter_destroy(it);
    out += "\nCOMPONENT " + container + "\n INTERFACE\n";
    write_ports(ps, true);
    out += " REFINEMENT\n  SUB RED_module : " + n + ";\n  SUB REF_module : " + n + ";\n";
    for (const Port& p : ps) {
      if (p.direction == ZELK_OUTPUT) {
        out += "  CONNECTION " + p.name + " := RED_module." + p.name + ";\n";
        out += "  CONNECTION " + p.name + "_REF := REF_module." + p.name + ";\n";
      } else {
        out += "  CONNECTION RED_module." + p.name + " := " + p.name + ";\n";
        out += "  CONNECTION REF_module." + p.name + " := " + p.name + "_REF;\n";
      }
    }
    if (can_fail) out += "  CONNECTION RED_module.can_fail := TRUE;\n  CONNECTION REF_module.can_fail := FALSE;\n";
    out += "\n";
  }

  void write_composite(ZelkComponent_ptr c, const std::vector<std::pair<std::string, std::string>>& subs)
  {
    out += "COMPONENT " + text(env, ZelkComponent_get_name(c)) + "\n INTERFACE\n";
    write_ports(ports(c), true);
    out += " REFINEMENT\n";
    for (auto& [inst, type] : subs) out += "  SUB " + inst + " : " + type + ";\n";
    for (Oiter it = Olist_first(ZelkComponent_get_connection_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto k = (node_ptr)Oiter_element(it);
      out += "  CONNECTION " + text(env, car(k)) + " := " + text(env, cdr(k)) + ";\n";
      out += "  CONNECTION " + text(env, get_extended_expression(car(k))) + " := " +
             text(env, get_extended_expression(cdr(k))) + ";\n";
    }
    out += "\n";
  }
};

void print_faults_list_xml(TarvoEnv_ptr env, const std::string& path, const std::vector<std::string>& history)
{
  OutFileScope file;
  FILE* f = open_output(env, path, file);
  fprintf(f, "<?xml version=\"1.0\" ?>\n<veltrum>\n<fmlist>\n");
  for (const std::string& h : history) {
    fprintf(f, "<fm name=\"\" nominal_value=\"FALSE\" probability=\"1E-7\" history=\"%s\"/>\n", h.c_str());
  }
  fprintf(f, "</fmlist>\n</veltrum>\n");
  file.commit_or_leave(env);
}

// The new mapping file, <map without extension><suffix>.txt, one
// "<component> <model>" a line; returns its name.
std::string write_map_file(TarvoEnv_ptr env, const char* map_file, const char* suffix,
                           const std::vector<std::pair<std::string, std::string>>& map)
{
  std::string map_name = map_file;
  const size_t slash = map_name.rfind('/');
  const size_t dot = map_name.find('.', slash == std::string::npos ? 0 : slash + 1);
  if (dot != std::string::npos) map_name = map_name.substr(0, dot);
  map_name += std::string(suffix) + ".txt";
  OutFileScope nm_file;
  FILE* nm = open_output(env, map_name, nm_file);
  for (auto& [comp, model] : map) fprintf(nm, "%s %s\n", comp.c_str(), model.c_str());
  nm_file.commit_or_leave(env);
  return map_name;
}

}  // namespace

int ZelkMiter_generate_miter(ZelkSpec_ptr spec, const char* dir, bool abstraction, FILE* out, const char* map_file)
{
  TarvoEnv_ptr env = env_of(spec);
  StreamMgr_ptr streams = StreamMgr_of(env);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  StreamMgr_print_error(streams, abstraction ? "\nZELK MITER (MODULAR ABSTRACTION):\n" : "\nZELK MITER (CONCRETE):\n");
  FILE* m = fopen(map_file, "r");
  if (m == nullptr) Zelk_warning_or_error_message(env, false, "Mapping file %s could not be opened\n", map_file);
  hash_ptr impl = nullptr;
  const bool read = ErrorMgr_protect(errors, [&] { impl = Zelk_read_component_impl_file(spec, m, true); });
  fclose(m);
  if (!read) ErrorMgr_tarvo_exit(errors, 1);
  const std::string prefix = std::string(dir) == "." ? "" : dir;
  Miter mi{spec, env, impl, {}, {}, {}, {}, {}, {}};
  ZelkSpec_ptr miter = nullptr;
  if (abstraction) {
    // The cache lives beside the first model that is not in it.
    for (auto& [k, v] : entries(impl)) {
      const std::string path = UStringMgr_get_string_text((string_ptr)v);
      if (path.find("cache_modules/") != std::string::npos) continue;
      const size_t slash = path.rfind('/');
      mi.model_dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
      break;
    }
  }
  const bool ok = ErrorMgr_protect(errors, [&] {
    if (abstraction) {
      ZelkComponent_ptr system = ZelkSpec_get_system(spec);
      const std::string s = text(env, ZelkComponent_get_name(system));
      std::vector<std::string> vars;
      mi.generate_abs_miter_int(system, &vars, true, 0);
      for (std::string& v : vars) v = s + "_inst." + v;
      for (const std::string& v : vars) {
        if (v.find("hist_") != std::string::npos) mi.history.push_back(v);
      }
      const std::string faults = prefix + "faults_def_abs.xml";
      print_faults_list_xml(env, faults, mi.history);
      StreamMgr_print_output(streams, "Fault XML file %s has been generated.\n", faults.c_str());
      const std::string order = prefix + "var_list.ord";
      OutFileScope ord_file;
      FILE* ord = open_output(env, order, ord_file);
      for (const std::string& v : vars) fprintf(ord, "%s\n", v.c_str());
      ord_file.commit_or_leave(env);
      StreamMgr_print_output(streams, "Ordering %s has been generated.\n", order.c_str());
      const std::string map_name = write_map_file(env, map_file, "_abs", mi.new_map);
      StreamMgr_print_output(streams, "Map file %s has been generated.\n", map_name.c_str());
      if (ZelkParser_ReadJOVFromString(env, mi.out.c_str(), false) != 0) {
        Zelk_warning_or_error_message(env, false, "Error: the miter specification could not be built\n");
      }
      miter = ZelkCompile_compile(ZelkSpec_create(env), zelk_parsed);
      if (miter == nullptr) Zelk_warning_or_error_message(env, false, "Error: the miter specification could not be built\n");
      if (out != nullptr) ZelkSpec_print(miter, out);
      StreamMgr_print_output(streams, "Component %s, (abstract) miter composition has been generated.\n\n", s.c_str());
      return;
    }
    ZelkComponent_ptr system = ZelkSpec_get_system(spec);
    const std::string s = text(env, ZelkComponent_get_name(system));
    std::vector<std::string> vars;
    const std::string top_type = mi.generate_miter_int(system, s + "_MITER_inst." + s + "_SYSTEM", &vars, 0);
    for (const std::string& v : vars) {
      if (v.find("hist_") != std::string::npos) mi.history.push_back(s + "_SYSTEM." + v);
    }
    // The comparing top component.
    std::string top = "COMPONENT " + s + "_MITER system\n INTERFACE\n";
    std::string refinement = " REFINEMENT\n  SUB " + s + "_SYSTEM : " + top_type + ";\n";
    for (const Port& p : mi.ports(system)) {
      if (p.name.find("_REF") != std::string::npos) continue;
      if (p.direction == ZELK_OUTPUT) {
        // The comparison of the two copies is a boolean.
        top += "  OUTPUT PORT " + p.name + " : boolean;\n";
        refinement += "  CONNECTION " + p.name + " := (" + s + "_SYSTEM." + p.name + " = " + s + "_SYSTEM." + p.name +
                      "_REF);\n";
      } else {
        top += "  INPUT PORT " + p.name + " : " + p.type + ";\n";
        refinement += "  CONNECTION " + s + "_SYSTEM." + p.name + " := " + p.name + ";\n";
        refinement += "  CONNECTION " + s + "_SYSTEM." + p.name + "_REF := " + p.name + ";\n";
      }
    }
    const std::string whole = top + refinement + "\n" + mi.out;
    const std::string faults = prefix + "faults_def_con.xml";
    print_faults_list_xml(env, faults, mi.history);
    StreamMgr_print_output(streams, "Fault XML file %s has been generated.\n", faults.c_str());
    const std::string map_name = write_map_file(env, map_file, "_con", mi.new_map);
    StreamMgr_print_output(streams, "Map file %s has been generated.\n", map_name.c_str());
    if (ZelkParser_ReadJOVFromString(env, whole.c_str(), false) != 0) {
      Zelk_warning_or_error_message(env, false, "Error: the miter specification could not be built\n");
    }
    miter = ZelkCompile_compile(ZelkSpec_create(env), zelk_parsed);
    if (miter == nullptr) Zelk_warning_or_error_message(env, false, "Error: the miter specification could not be built\n");
    if (out != nullptr) ZelkSpec_print(miter, out);
    StreamMgr_print_output(streams, "Component %s_MITER, (concrete) miter composition has been generated.\n\n", s.c_str());
  });
  if (miter != nullptr) ZelkSpec_destroy(miter);
  free_assoc(impl);
  if (!ok) ErrorMgr_tarvo_exit(errors, 1);
  return 0;
}
