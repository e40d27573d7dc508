// Concrete miters. The transformed specification is written as text in the
// contract language, component by component (each type once), then read
// and compiled again before it is printed: what is written is a
// specification the tool accepts.
#include "zelk/core/ZelkMiter.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <unordered_map>
#include <string>
#include <vector>

#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileHrcBuild.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/hrc/HrcFlattener.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/node.h"
#include "tarvo/core/opt/OptsHandler.h"
#include "tarvo/core/opt/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/parser/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/ustring.h"
#include "zelk/core/ZelkCompile.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkImplementation.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/parser/zelkParser.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"
#include "zelk/core/utils/ZelkWarning.h"

using namespace zelk_int;

namespace {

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
  node_ptr ext(node_ptr e)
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
      case ARRAY: return NodeMgr_find_node(nodes, ARRAY, ext(car(e)), cdr(e));
      default: return NodeMgr_find_node(nodes, node_get_type(e), ext(car(e)), ext(cdr(e)));
    }
  }

  // Copies the leaf's model with its module name filled in; the map then
  // points at the copy.
  std::string copy_model(const std::string& component, const char* source)
  {
    const std::string src = source;
    const size_t slash = src.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : src.substr(0, slash + 1);
    const std::string target = dir + "tmp_modules/" + component + "_con.smv";
    FILE* in = fopen(source, "r");
    if (in == nullptr) Zelk_warning_or_error_message(env, false, "\nERROR: File \"%s\" not found!\n", source);
    FILE* o = fopen(target.c_str(), "w");
    if (o == nullptr) {
      fclose(in);
      Zelk_warning_or_error_message(env, false, "Error: file %s cannot be written\n", target.c_str());
    }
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
    fclose(o);
    if (!marked) {
      unlink(target.c_str());
      Zelk_warning_or_error_message(env, false, "\nERROR: File \"%s\" corrupted!\n", source);
    }
    return target;
  }

  // The variables of a model, as the text after the first "." of their
  // flat names.
  std::vector<std::string> model_vars(const std::string& file)
  {
    std::vector<std::string> out_vars;
    OptsHandler_ptr opts = OptsHandler_of(env);
    const char* previous = get_input_file(opts);
    const std::string saved = previous != nullptr ? previous : "";
    set_input_file(opts, file.c_str());
    const int read = Parser_ReadSMVFromFile(env, file.c_str());
    if (previous != nullptr) set_input_file(opts, saved.c_str());
    else reset_input_file(opts);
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
  std::string transform(ZelkComponent_ptr c, const std::string& path, std::vector<std::string>* vars, int depth)
  {
    const std::string n = text(env, ZelkComponent_get_name(c));
    if (depth > 1000) return n;
    if (ZelkComponent_is_leaf(c)) {
      const std::string container = n + "_CONTAINER";
      std::vector<std::string> below;
      if (done.insert(n).second) {
        write_leaf(c, container);
        if (const char* model = model_of(n)) {
          const std::string copy = copy_model(n, model);
          new_map.emplace_back(n, copy);
          for (const std::string& v : model_vars(copy)) leaf_vars[n].push_back("RED_module." + v);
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
      const std::string type = t != nullptr ? transform(t, path.empty() ? inst : path + "." + inst, &below, depth + 1)
                                            : text(env, cdr(s));
      for (const std::string& v : below) vars->push_back(inst + "." + v);
      subs.emplace_back(inst, type);
    }
    if (done.insert(n).second) write_composite(c, subs);
    return n;
  }

  std::unordered_map<std::string, std::vector<std::string>> leaf_vars;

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
      out += "  CONNECTION " + text(env, ext(car(k))) + " := " + text(env, ext(cdr(k))) + ";\n";
    }
    out += "\n";
  }
};

void write_fault_list(TarvoEnv_ptr env, const std::string& path, const std::vector<std::string>& history)
{
  FILE* f = fopen(path.c_str(), "w");
  if (f == nullptr) Zelk_warning_or_error_message(env, false, "Error: file %s cannot be written\n", path.c_str());
  fprintf(f, "<?xml version=\"1.0\" ?>\n<veltrum>\n<fmlist>\n");
  for (const std::string& h : history) {
    fprintf(f, "<fm name=\"\" nominal_value=\"FALSE\" probability=\"1E-7\" history=\"%s\"/>\n", h.c_str());
  }
  fprintf(f, "</fmlist>\n</veltrum>\n");
  fclose(f);
}

}  // namespace

int ZelkMiter_generate_miter(ZelkSpec_ptr spec, const char* dir, bool abstraction, FILE* out, const char* map_file)
{
  TarvoEnv_ptr env = env_of(spec);
  StreamMgr_ptr streams = StreamMgr_of(env);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  StreamMgr_print_error(streams, abstraction ? "\nZELK MITER (MODULAR ABSTRACTION):\n" : "\nZELK MITER (CONCRETE):\n");
  if (abstraction) {
    StreamMgr_print_error(streams, "Error: the modular abstraction of leaf models needs quantifier elimination, which "
                                   "is not available in this version\n");
    ErrorMgr_tarvo_exit(errors, 1);
  }
  FILE* m = fopen(map_file, "r");
  if (m == nullptr) Zelk_warning_or_error_message(env, false, "Mapping file %s could not be opened\n", map_file);
  hash_ptr impl = nullptr;
  const bool read = ErrorMgr_protect(errors, [&] { impl = Zelk_read_component_impl_file(spec, m, true); });
  fclose(m);
  if (!read) ErrorMgr_tarvo_exit(errors, 1);
  const std::string prefix = std::string(dir) == "." ? "" : dir;
  Miter mi{spec, env, impl, {}, {}, {}, {}, {}};
  ZelkSpec_ptr miter = nullptr;
  const bool ok = ErrorMgr_protect(errors, [&] {
    ZelkComponent_ptr system = ZelkSpec_get_system(spec);
    const std::string s = text(env, ZelkComponent_get_name(system));
    std::vector<std::string> vars;
    const std::string top_type = mi.transform(system, s + "_MITER_inst." + s + "_SYSTEM", &vars, 0);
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
    write_fault_list(env, faults, mi.history);
    StreamMgr_print_output(streams, "Fault XML file %s has been generated.\n", faults.c_str());
    // The new mapping file: <map without extension>_con.txt.
    std::string map_name = map_file;
    const size_t slash = map_name.rfind('/');
    const size_t dot = map_name.find('.', slash == std::string::npos ? 0 : slash + 1);
    if (dot != std::string::npos) map_name = map_name.substr(0, dot);
    map_name += "_con.txt";
    FILE* nm = fopen(map_name.c_str(), "w");
    if (nm == nullptr) Zelk_warning_or_error_message(env, false, "Error: file %s cannot be written\n", map_name.c_str());
    for (auto& [comp, model] : mi.new_map) fprintf(nm, "%s %s\n", comp.c_str(), model.c_str());
    fclose(nm);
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
