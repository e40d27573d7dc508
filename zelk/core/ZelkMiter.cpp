// Miters for fault analysis. The transformation works on a copy of the
// specification, component type by component type (each type once, the
// visited map), and collects the model variables found below each type
// (the variable collection; the entry under the empty key holds the list
// of the component processed last). Concrete mode wraps each leaf in a
// container of a faulty and a reference copy; modular abstraction replaces
// each leaf model by its abstraction over agreement predicates, computed
// by quantifier elimination over the product of the two copies and cached
// on disk.
#include "zelk/core/ZelkMiter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "dravin/core/hreltl/hreltlSymbols.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "kavri/core/qe/qe.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/enc.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/hrc/HrcFlattener.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/model/compileHrcBuild.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/OutFile.h"
#include "tarvo/core/utils/OutFileCleanup.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkImplementation.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"
#include "zelk/core/utils/ZelkWarning.h"
#include "tarvo/core/utils/utils.h"

using namespace zelk_int;

namespace {

ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
MasterPrinter_ptr printer_of(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }

// A file the miter writes, completely or not at all: opened into `file`,
// committed by the caller. A file that cannot be created (a missing
// tmp_modules/ or cache_modules/ directory) ends the program, as the
// stream layer does.
FILE* open_output(TarvoEnv_ptr env, const std::string& path, OutFileScope& file)
{
  file.reset(OutFile_try_open(env, path.c_str()));
  if (file.get() == nullptr) {
    StreamMgr_flush_streams(StreamMgr_of(env));
    OutFile_remove_pending();  // the files being written are not left half made
    printf("Unable to create file %s", path.c_str());
    fflush(stdout);
    UTILS_UNREACHABLE();
  }
  return file.stream();
}

std::string text(TarvoEnv_ptr env, node_ptr n)
{
  char* s = Zelk_sprint(env, ZelkNode_remove_nil_context_from_expr(env, n));
  std::string r = s != nullptr ? s : "";
  free(s);
  return r;
}

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

std::string type_text(TarvoEnv_ptr env, SymbType_ptr t)
{
  char* buffer = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&buffer, &size);
  SymbType_print(t, printer_of(env), f);
  fclose(f);
  std::string r = buffer != nullptr ? buffer : "";
  free(buffer);
  return r;
}

// The name a flat name has at the top of a model (its empty context).
node_ptr top_name(TarvoEnv_ptr env, const std::string& name)
{
  return CompileFlatten_concat_contexts(env, nullptr, Zelk_atom(env, name.c_str()));
}

/* ------------------------------------------------------ component edits */

// Local symbols: names without the context of a sub-component, numbers,
// and compounds of local parts. TRUE, FALSE and sub.x are not local.
bool ZelkComponent_is_symbol_local(node_ptr s)
{
  if (s == nullptr) return true;
  switch (node_get_type(s)) {
    case ATOM: case NUMBER: return true;
    case TRUEEXP: case FALSEEXP: return false;
    case DOT: return car(s) == nullptr && (cdr(s) == nullptr || ZelkComponent_is_symbol_local(cdr(s)));
    default: return ZelkComponent_is_symbol_local(car(s)) && ZelkComponent_is_symbol_local(cdr(s));
  }
}

// The type of a port as a type node (inputs are events).
node_ptr port_type_node(ZelkComponent_ptr c, node_ptr s)
{
  NodeMgr_ptr nodes = nodes_of(env_of(c));
  SymbTable_ptr st = ZelkComponent_get_symb_table(c);
  if (SymbTable_is_symbol_input_var(st, s)) return NodeMgr_find_node(nodes, HRELTL_EVENT, nullptr, nullptr);
  node_ptr t = ZelkComponent_get_symbol_node_type(c, s);
  return t != nullptr ? t : NodeMgr_find_node(nodes, BOOLEAN, nullptr, nullptr);
}

// Declares a port of the component's interface (an earlier direction of
// the name is forgotten first).
void ZelkComponent_add_port(TarvoEnv_ptr env, ZelkComponent_ptr c, node_ptr name, int direction, node_ptr type)
{
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr plain = ZelkNode_remove_nil_context_from_expr(env, name);
  remove_assoc(ZelkComponent_get_port_direction_hash(c), ZelkComponent_resolve(c, plain));
  node_ptr port = NodeMgr_find_node(nodes, ZELK_PORT, plain, type);
  hash_ptr simple = ZelkComponent_get_simple_symb_table(c);
  insert_assoc(simple, ZelkNode_normalize(env, plain), type);
  ZelkComponent_declare_interface_var(c, NodeMgr_find_node(nodes, ZELK_DIRECTED_PORT, NODE_FROM_INT(direction), port));
}

// SUB instance : type of the sub-component (a dotted instance name gives
// its last part).
void ZelkComponent_add_sub(TarvoEnv_ptr env, ZelkComponent_ptr c, ZelkComponent_ptr sub, node_ptr instance)
{
  node_ptr inst = instance;
  if (inst != nullptr && node_get_type(inst) == DOT) inst = cdr(inst);
  ZelkComponent_declare_sub(c, NodeMgr_find_node(nodes_of(env), ZELK_SUB, inst, ZelkComponent_get_name(sub)));
}

void _ZelkComponent_remove_sub(ZelkComponent_ptr c, node_ptr instance) { ZelkComponent_remove_sub(c, instance); }

// Forgets the subcontracts of an instance in the REFINEDBY clauses of the
// component (a refinement left without subcontracts goes).
void drop_instance_subcontracts(TarvoEnv_ptr env, ZelkComponent_ptr c, const std::string& inst)
{
  hash_ptr refinements = ZelkComponent_get_refine_assoc(c);
  std::vector<node_ptr> emptied;
  for (auto& [id, v] : entries(refinements)) {
    auto set = (Set_t)v;
    std::vector<node_ptr> gone;
    for (Set_Iterator_t it = Set_GetFirstIter(set); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      auto sub = (node_ptr)Set_GetMember(set, it);
      if (sub != nullptr && node_get_type(sub) == DOT && text(env, car(sub)) == inst) gone.push_back(sub);
    }
    for (node_ptr g : gone) set = Set_RemoveMember(set, g);
    insert_assoc(refinements, (node_ptr)id, (node_ptr)set);
    if (Set_IsEmpty(set)) emptied.push_back((node_ptr)id);
  }
  for (node_ptr id : emptied) Set_ReleaseSet((Set_t)remove_assoc(refinements, id));
}

node_ptr connection(TarvoEnv_ptr env, node_ptr lhs, node_ptr rhs)
{
  return NodeMgr_find_node(nodes_of(env), ZELK_CONNECTION, lhs, rhs);
}

node_ptr dotted(TarvoEnv_ptr env, const char* context, node_ptr name)
{
  return NodeMgr_find_node(nodes_of(env), DOT, Zelk_atom(env, context), ZelkNode_remove_nil_context_from_expr(env, name));
}

// The reference copy of an expression: every local name x becomes x_REF,
// every sub.x becomes sub.x_REF; constants and operators stay.
node_ptr get_extended_expression(TarvoEnv_ptr env, node_ptr e)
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
    case NUMBER: case TRUEEXP: case FALSEEXP: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case NUMBER_REAL:
    case NUMBER_FRAC: case NUMBER_EXP: case FAILURE:
      return e;
    case ARRAY: return NodeMgr_find_node(nodes, ARRAY, get_extended_expression(env, car(e)), cdr(e));
    default:
      return NodeMgr_find_node(nodes, node_get_type(e), get_extended_expression(env, car(e)),
                               get_extended_expression(env, cdr(e)));
  }
}

// The symbols of a component's table in table order, array elements left
// out (their array stands for them).
std::vector<node_ptr> symbols_of(ZelkComponent_ptr c, SymbKindMask mask)
{
  std::vector<node_ptr> out;
  SymbTable_ptr st = ZelkComponent_get_symb_table(c);
  SymbTableIter it;
  for (SymbTable_gen_iter(st, &it, mask); !SymbTable_iter_is_end(st, &it); SymbTable_iter_next(st, &it)) {
    node_ptr s = SymbTable_iter_get_symbol(st, &it);
    if (SymbTable_is_symbol_array_var_element(st, s) || ZelkComponent_is_stutter_var(c, s)) continue;
    out.push_back(s);
  }
  return out;
}

/* -------------------------------------------------------- SMV machines */

// The operands of a top-level AND chain (a formula that is no AND is its
// own operand; a whole section that is TRUE gives none).
void expr_to_andlist(node_ptr e, std::vector<node_ptr>* out)
{
  if (e == nullptr || node_get_type(e) == TRUEEXP) return;
  std::vector<node_ptr> stack{e};
  while (!stack.empty()) {
    node_ptr n = stack.back();
    stack.pop_back();
    if (n == nullptr) continue;
    if (node_get_type(n) == AND) {
      stack.push_back(cdr(n));
      stack.push_back(car(n));
      continue;
    }
    out->push_back(n);
  }
}

// A machine written as an SMV model: the product of the two copies of a
// leaf model, or its abstraction. Types are owned by the machine's table.
struct Machine {
  SymbTable_ptr st = nullptr;
  std::vector<node_ptr> state, input, frozen, functions;
  std::vector<std::pair<node_ptr, node_ptr>> parameters, defines;  // name, actual value or body
  node_ptr init = nullptr, invar = nullptr, trans = nullptr;
};

// Writes the machine; with a module name, the abstract module layout: a
// main module over the port names that instantiates the module, which
// reads its agreement predicates from its parameters and gives its outputs
// from them. A section header that introduces one kind of symbols appears
// only when there are such symbols.
void print_module_sexp(TarvoEnv_ptr env, const Machine& m, const std::vector<node_ptr>* mirrors,
                       const std::vector<node_ptr>* predicates, const char* module, FILE* out)
{
  const char* const in_prefix = "pred_in_";
  const char* const out_prefix = "pred_out_";
  auto after = [](const std::string& name, const char* p) { return name.substr(name.find(p) + strlen(p)); };
  auto type_of = [&](node_ptr v) { return type_text(env, SymbTable_get_var_type(m.st, v)); };
  fprintf(out, "MODULE main\n\n");
  if (module != nullptr) {
    std::vector<std::pair<std::string, node_ptr>> inputs, outputs;  // port name, predicate
    for (node_ptr v : m.state) {
      const std::string name = text(env, v);
      if (contains(name, in_prefix)) inputs.emplace_back(after(name, in_prefix), v);
      if (contains(name, out_prefix)) outputs.emplace_back(after(name, out_prefix), v);
    }
    std::string args;
    for (auto& [i, v] : inputs) args += (args.empty() ? "" : ", ") + i;
    if (!m.state.empty()) fprintf(out, "VAR\n");
    for (auto& [i, v] : inputs) fprintf(out, "%s : %s;\n", i.c_str(), type_of(v).c_str());
    fprintf(out, "\nVAR\n%s_inst : %s(%s);\n", module, module, args.c_str());
    fprintf(out, "\nDEFINE\n");
    for (auto& [o, v] : outputs) fprintf(out, "%s := %s_inst.%s;\n", o.c_str(), module, o.c_str());
    fprintf(out, "\nMODULE %s(%s)\n", module, args.c_str());
    fprintf(out, "\nDEFINE\n");
    for (auto& [i, v] : inputs) fprintf(out, "%s := %s;\n", text(env, v).c_str(), i.c_str());
    fprintf(out, "\nDEFINE\n");
    for (auto& [o, v] : outputs) fprintf(out, "%s := %s;\n", o.c_str(), text(env, v).c_str());
    std::vector<node_ptr> others;
    for (node_ptr v : m.state) {
      if (!contains(text(env, v), in_prefix)) others.push_back(v);
    }
    if (!m.state.empty()) fprintf(out, "\nVAR\n");
    for (node_ptr v : others) fprintf(out, "%s : %s;\n", text(env, v).c_str(), type_of(v).c_str());
  } else {
    if (!m.state.empty()) fprintf(out, "\nVAR\n");
    for (node_ptr v : m.state) fprintf(out, "%s : %s;\n", text(env, v).c_str(), type_of(v).c_str());
  }
  if (!m.input.empty()) fprintf(out, "\nIVAR\n");
  for (node_ptr v : m.input) fprintf(out, "%s : %s;\n", text(env, v).c_str(), type_of(v).c_str());
  if (!m.frozen.empty()) fprintf(out, "\nFROZENVAR\n");
  for (node_ptr v : m.frozen) fprintf(out, "%s : %s;\n", text(env, v).c_str(), type_of(v).c_str());
  if (!m.functions.empty()) fprintf(out, "\nFUN\n");
  for (node_ptr f : m.functions) {
    fprintf(out, "%s : %s;\n", text(env, f).c_str(), type_text(env, SymbTable_get_function_type(m.st, f)).c_str());
  }
  if (!m.parameters.empty()) fprintf(out, "\nDEFINE\n");
  for (auto& [p, a] : m.parameters) fprintf(out, "%s := %s;\n", text(env, p).c_str(), text(env, a).c_str());
  if (!m.defines.empty()) fprintf(out, "\nDEFINE\n");
  for (auto& [d, b] : m.defines) fprintf(out, "%s := %s;\n", text(env, d).c_str(), text(env, b).c_str());
  if (predicates != nullptr) {
    fprintf(out, "\n-- PREDICATES SECTION --\n\n");
    for (node_ptr p : *predicates) fprintf(out, "PRED %s;\n", text(env, p).c_str());
  }
  if (mirrors != nullptr) {
    for (node_ptr p : *mirrors) fprintf(out, "MIRROR %s;\n", text(env, p).c_str());
  }
  // Constraints first, then the assignments among the conjuncts.
  auto section = [&](const char* header, const char* keyword, node_ptr e, bool assignments) {
    fputs(header, out);
    std::vector<node_ptr> items;
    expr_to_andlist(e, &items);
    std::vector<node_ptr> assigns;
    for (node_ptr c : items) {
      if (assignments && node_get_type(c) == EQDEF) {
        assigns.push_back(c);
        continue;
      }
      fprintf(out, "%s %s;\n", keyword, text(env, c).c_str());
    }
    if (assignments) fprintf(out, "\nASSIGN\n");
    for (node_ptr a : assigns) fprintf(out, "%s;\n", text(env, a).c_str());
  };
  section("\n-- INIT SECTION --\n\n", "INIT", m.init, true);
  section("\n-- INVAR SECTION --\n\n", "INVAR", m.invar, false);
  section("\n-- TRANS SECTION --\n\n", "TRANS", m.trans, true);
}

/* ------------------------------------------------ modular abstraction */

// Every name of an expression (atoms, dotted names, bits) put in the
// context, an array element through its array's name; constants (numbers,
// truth values and the symbolic constants of `st`, when given) stay; the
// result is normalised.
node_ptr expr_concat_context_rec(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr ctx, node_ptr e)
{
  if (e == nullptr) return e;
  NodeMgr_ptr nodes = nodes_of(env);
  switch (node_get_type(e)) {
    case ATOM: case DOT: case BIT:
      if (st != nullptr && SymbTable_is_symbol_constant(st, e)) return e;
      return CompileFlatten_concat_contexts(env, ctx, e);
    case NUMBER: case TRUEEXP: case FALSEEXP: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case NUMBER_REAL:
    case NUMBER_FRAC: case NUMBER_EXP: case FAILURE:
      return e;
    default:
      return NodeMgr_find_node(nodes, node_get_type(e), expr_concat_context_rec(env, st, ctx, car(e)),
                               expr_concat_context_rec(env, st, ctx, cdr(e)));
  }
}

node_ptr normalize(TarvoEnv_ptr env, node_ptr e)
{
  auto norm = (MasterNormalizer_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER);
  return e == nullptr ? e : MasterNormalizer_normalize_node(norm, e);
}

node_ptr CompileFlatten_expr_concat_context(TarvoEnv_ptr env, node_ptr ctx, node_ptr e, SymbTable_ptr st = nullptr)
{
  return normalize(env, ctx == nullptr ? e : expr_concat_context_rec(env, st, ctx, e));
}

// The assignments among the conjuncts of a section as the constraints they
// stand for (init(x) := e is x = e in INIT, x := e is x = e; a set of
// values is a membership).
// The elimination takes formulas only: handed an assignment as it stands,
// it stops as an internal error ("structural_mk_nnf: unexpected TOKEN",
// a leaf model with ASSIGN o := (i & level < 5)).
node_ptr assignments_as_constraints(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr e)
{
  ExprMgr_ptr exprs = exprs_of(env);
  std::vector<node_ptr> items;
  expr_to_andlist(e, &items);
  node_ptr r = ExprMgr_true(exprs);
  for (node_ptr c : items) {
    if (node_get_type(c) == EQDEF) {
      node_ptr lhs = car(c), rhs = cdr(c);
      if (node_get_type(lhs) == SMALLINIT) lhs = car(lhs);
      const int rt = node_get_type(rhs);
      c = rt == UNION || rt == TWODOTS ? NodeMgr_find_node(nodes_of(env), SETIN, lhs, rhs)
                                       : ExprMgr_equal(exprs, lhs, rhs, st);
    }
    r = ExprMgr_and(exprs, r, c);
  }
  return r;
}

// The formula with every variable outside `keep` eliminated, by the
// structural elimination over the SMT solver (the current symbol table's
// layers committed to the SMT encoding are the ones it may encode).
node_ptr run_qe_allsmt(TarvoEnv_ptr env, node_ptr formula, Set_t keep)
{
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  array_t* committed = BaseEnc_get_committed_layer_names(BASE_ENC(Trux_get_trux_encoding(env)));
  if (!SymbTable_layer_class_exists(st, QE_LAYER_CLASS)) SymbTable_create_layer_class(st, QE_LAYER_CLASS);
  for (int i = 0; committed != nullptr && i < array_count(committed); ++i) {
    const char* layer = array_fetch(const char*, committed, i);
    if (!SymbTable_is_layer_in_class(st, layer, QE_LAYER_CLASS)) SymbTable_layer_add_to_class(st, layer, QE_LAYER_CLASS);
  }
  QeStructuralOptions opts = Qe_Structural_get_default(env);
  opts.core_engine = QE_CORE_TRUX;
  node_ptr f = normalize(env, Compile_FlattenSexpExpandDefine(st, assignments_as_constraints(env, st, formula), nullptr));
  bdd_handle b = Qe_Structural_allsmt(env, keep, f, opts);
  auto enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  node_ptr r = BddEnc_bdd_to_expr(enc, b);
  bdd_free(BddEnc_get_dd_manager(enc), b);
  return r;
}

// The encodings of the product for the elimination, installed for their
// duration: the product's table becomes the current one, with boolean,
// BDD and SMT encodings that know its layer. The table leaves the
// environment with the encodings: its owner destroys it afterwards.
struct QeSession {
  TarvoEnv_ptr env;

  QeSession(TarvoEnv_ptr e, SymbTable_ptr st, const char* layer) : env(e)
  {
    TarvoEnv_set_or_replace_value(env, ENV_SYMB_TABLE, st);
    OptsHandler_ptr opts = OptsHandler_of(env);
    Enc_init_bool_encoding(env);
    Enc_init_be_encoding(env);
    Enc_init_bdd_encoding(env, get_input_order_file(opts));
    Trux_init_trux_encoding(env);
    BaseEnc_commit_layer((BaseEnc_ptr)TarvoEnv_get_value(env, ENV_BOOL_ENCODER), layer);
    BaseEnc_commit_layer((BaseEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER), layer);
    trux_enc_commit_layer(Trux_get_trux_encoding(env), layer);
  }
  void finish()
  {
    Trux_quit_encodings(env);
    Enc_quit_encodings(env);
    TarvoEnv_remove_value(env, ENV_SYMB_TABLE);
  }
};

// A leaf model read and flattened, with its expression machine (whose
// sections are nodes of the machine: it lives as long as they are read).
struct LeafModel {
  SymbTable_ptr st = nullptr;
  HrcNode_ptr hrc = nullptr;
  FlatHierarchy_ptr fh = nullptr;
  SexpFsm_ptr fsm = nullptr;
  node_ptr init = nullptr, invar = nullptr, trans = nullptr;

  void destroy()
  {
    if (fsm != nullptr) SexpFsm_destroy(fsm);
    if (fh != nullptr) FlatHierarchy_destroy(fh);
    if (hrc != nullptr) HrcNode_destroy_recur(hrc);
    if (st != nullptr) ZelkSymbTable_destroy(st);
    fsm = nullptr;
    fh = nullptr;
    hrc = nullptr;
    st = nullptr;
  }
};

SymbLayer_ptr model_layer(SymbTable_ptr st)
{
  SymbLayer_ptr layer = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_BOTTOM);
  SymbTable_set_default_layers_class_name(st, "Model Class");
  if (!SymbTable_layer_class_exists(st, "Model Class")) SymbTable_create_layer_class(st, "Model Class");
  SymbTable_layer_add_to_class(st, "model", "Model Class");
  return layer;
}

}  // namespace

/* ------------------------------------------------------------- the run */

namespace {

struct Miter {
  TarvoEnv_ptr env;
  ZelkSpec_ptr spec;  // the copy being transformed
  hash_ptr impl;      // component name -> model path (interned), updated in place
  std::map<std::string, std::string> visited;                         // type -> first name path
  std::unordered_map<std::string, std::vector<std::string>> vars;     // "" = the last processed
  std::string model_dir;                                              // abstract mode: D

  const char* model_of(node_ptr component)
  {
    auto path = (string_ptr)find_assoc(impl, ZelkNode_remove_nil_context_from_expr(env, component));
    return path != nullptr ? UStringMgr_get_string_text(path) : nullptr;
  }
  void set_model(node_ptr component, const std::string& path)
  {
    auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
    insert_assoc(impl, ZelkNode_remove_nil_context_from_expr(env, component),
                 (node_ptr)UStringMgr_find_string(strings, path.c_str()));
  }

  // The first visit of a type records its name path; a later one makes its
  // variable list the last processed one and says so.
  bool already_visited(const std::string& n, const std::string& path)
  {
    if (visited.count(n) != 0) {
      auto hit = vars.find(n);
      if (hit != vars.end()) vars[""] = hit->second;
      return true;
    }
    visited[n] = path;
    return false;
  }

  // Writes the component's model with "__CIL__" replaced by its name into
  // tmp_modules/ beside the model (abstract copies beside the cache) and
  // points the map at the copy.
  std::string create_new_implementation_file(node_ptr component, bool abstract)
  {
    const std::string name = text(env, component);
    const char* model = model_of(component);
    const std::string src = model != nullptr ? model : "";
    const size_t slash = src.rfind('/');
    std::string dir = slash == std::string::npos ? "" : src.substr(0, slash + 1);
    if (abstract) {
      const size_t cache = dir.find("cache_modules/");
      if (cache != std::string::npos) dir = dir.substr(0, cache);
    }
    const std::string target = dir + "tmp_modules/" + name + (abstract ? "_abs" : "_con") + ".smv";
    // The copy is created first, then the model is opened.
    OutFileScope copy;
    FILE* o = open_output(env, target, copy);
    FILE* in = Utils_fopen_read(src.c_str());
    if (in == nullptr) {
      copy.reset(nullptr);
      Zelk_warning_or_error_message(env, false, "\nERROR: File \"%s\" not found!\n", src.c_str());
    }
    bool marked = false;
    char line[1024];
    while (fgets(line, sizeof line, in) != nullptr) {
      std::string l = line;
      for (size_t at; (at = l.find("__CIL__")) != std::string::npos;) {
        l.replace(at, 7, name);
        marked = true;
      }
      fputs(l.c_str(), o);
    }
    fclose(in);
    if (!marked) {
      copy.reset(nullptr);
      Zelk_warning_or_error_message(env, false, "\nERROR: File \"%s\" corrupted!\n", src.c_str());
    }
    copy.commit_or_leave(env);
    set_model(component, target);
    return target;
  }

  // The variables of the component's model: the text after the first "."
  // of every flat variable name that has one, put in the context.
  std::vector<std::string> get_varlist_from_component(node_ptr component, const char* context)
  {
    std::vector<std::string> out_vars;
    const std::string file = model_of(component);
    // Errors of the model, in its reading and its flattening, name its file.
    ZelkInputFileScope named(env, file.c_str());
    if (Parser_ReadSMVFromFile(env, file.c_str()) != 0) {
      Zelk_warning_or_error_message(env, false, "Error: the implementation file %s could not be read\n", file.c_str());
    }
    node_ptr tree = parsed_tree;
    SymbTable_ptr st = ZelkSymbTable_create(env);
    HrcNode_ptr hrc = nullptr;
    FlatHierarchy_ptr fh = nullptr;
    const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
      hrc = Compile_hrc_from_parse_tree(env, nodes_of(env), Zelk_atom(env, "main"), tree);
      fh = HrcToFlatHierarchy(env, st, hrc, model_layer(st));
      SymbTableIter it;
      for (SymbTable_gen_iter(st, &it, STT_VAR); !SymbTable_iter_is_end(st, &it); SymbTable_iter_next(st, &it)) {
        const std::string name = text(env, SymbTable_iter_get_symbol(st, &it));
        const size_t dot = name.find('.');
        if (dot == std::string::npos) continue;
        out_vars.push_back((context != nullptr ? std::string(context) + "." : "") + name.substr(dot + 1));
      }
    });
    if (fh != nullptr) FlatHierarchy_destroy(fh);
    if (hrc != nullptr) HrcNode_destroy_recur(hrc);
    ZelkSymbTable_destroy(st);
    if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    return out_vars;
  }

  // The names of a sub-instance's list in the instance's context (at the
  // top also in the name path's), appended to `into`.
  void collect(std::vector<std::string>* into, const std::string& inst, const std::string& top_path, bool top)
  {
    for (const std::string& v : vars[""]) into->push_back((top ? top_path + "." : std::string()) + inst + "." + v);
  }

  /* Concrete miter */

  ZelkComponent_ptr generate_miter_int(ZelkComponent_ptr c, const std::string& path, bool top)
  {
    const node_ptr name = ZelkComponent_get_name(c);
    const std::string n = text(env, name);
    if (already_visited(n, path)) return nullptr;
    if (ZelkComponent_is_leaf(c)) return container_of(c);
    // The reference copies of the ports and connections.
    // The list is freed on the error paths too (a port the model does not
    // declare, a leaf that does not read).
    std::unique_ptr<Olist_TAG, void (*)(Olist_ptr)> subs_owner(Olist_copy(ZelkComponent_get_sub_list(c)), Olist_destroy);
    Olist_ptr subs = subs_owner.get();
    std::vector<node_ptr> locals, others;
    for (node_ptr s : symbols_of(c, STT_ALL)) {
      if (!ZelkComponent_is_symbol_port(c, s)) continue;
      (ZelkComponent_is_symbol_local(s) ? locals : others).push_back(s);
    }
    for (node_ptr x : locals) {
      ZelkComponent_add_port(env, c, get_extended_expression(env, ZelkNode_remove_nil_context_from_expr(env, x)),
                             ZelkComponent_get_var_direction(c, x), port_type_node(c, x));
    }
    SymbTable_ptr st = ZelkComponent_get_symb_table(c);
    for (node_ptr x : others) {
      node_ptr ref = get_extended_expression(env, x);
      SymbLayer_ptr layer = SymbTable_symbol_get_layer(st, x);
      if (SymbTable_is_symbol_declared(st, ref) || layer == nullptr) continue;
      SymbLayer_declare_state_var(layer, ref, SymbType_copy(SymbTable_get_var_type(st, x)));
    }
    std::vector<node_ptr> conns;
    for (Oiter it = Olist_first(ZelkComponent_get_connection_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      conns.push_back((node_ptr)Oiter_element(it));
    }
    for (node_ptr k : conns) {
      ZelkComponent_add_connection(
          c, connection(env, get_extended_expression(env, car(k)), get_extended_expression(env, cdr(k))));
    }
    std::vector<std::string> list;
    for (Oiter it = Olist_first(subs); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto s = (node_ptr)Oiter_element(it);
      node_ptr inst = car(s);
      _ZelkComponent_remove_sub(c, inst);
      vars[""].clear();
      ZelkComponent_ptr type = ZelkSpec_get_component(spec, cdr(s));
      ZelkComponent_ptr chosen = type != nullptr ? generate_miter_int(type, text(env, inst), false) : nullptr;
      if (chosen == nullptr && type != nullptr) {
        node_ptr container = Zelk_build_symbol(env, cdr(s), nullptr, "_CONTAINER");
        chosen = ZelkSpec_get_component(spec, container);
        if (chosen == nullptr) chosen = type;
      }
      collect(&list, text(env, inst), path, top);
      if (chosen == nullptr) {
        ZelkComponent_declare_sub(c, s);
        continue;
      }
      vars[text(env, ZelkComponent_get_name(chosen))] = vars[""];
      // A container has no contracts: the refinements cannot name the
      // instance's any more, or the miter would not read back.
      if (chosen != type) drop_instance_subcontracts(env, c, text(env, inst));
      ZelkComponent_add_sub(env, c, chosen, inst);
    }
    vars[n] = list;
    vars[""] = list;
    return c;
  }

  // The container of a leaf: a faulty (RED_module) and a reference
  // (REF_module) instance of it side by side, each port twice.
  ZelkComponent_ptr container_of(ZelkComponent_ptr c)
  {
    const node_ptr name = ZelkComponent_get_name(c);
    const std::string n = text(env, name);
    node_ptr kname = Zelk_build_symbol(env, name, nullptr, "_CONTAINER");
    ZelkComponent_ptr k = ZelkSpec_get_component(spec, kname);
    if (k == nullptr) {
      k = ZelkComponent_create(env);
      ZelkComponent_set_name(k, kname);
      ZelkSpec_add_component(spec, k);
    }
    for (node_ptr x : symbols_of(c, STT_ALL)) {
      if (!ZelkComponent_is_symbol_port(c, x) || !ZelkComponent_is_symbol_local(x)) continue;
      const int d = ZelkComponent_get_var_direction(c, x);
      node_ptr type = port_type_node(c, x);
      node_ptr plain = ZelkNode_remove_nil_context_from_expr(env, x);
      node_ptr ref = get_extended_expression(env, plain);
      ZelkComponent_add_port(env, k, plain, d, type);
      ZelkComponent_add_port(env, k, ref, d, type);
      if (d == ZELK_OUTPUT) {
        ZelkComponent_add_connection(k, connection(env, plain, dotted(env, "RED_module", plain)));
        ZelkComponent_add_connection(k, connection(env, ref, dotted(env, "REF_module", plain)));
      } else {
        ZelkComponent_add_connection(k, connection(env, dotted(env, "RED_module", plain), plain));
        ZelkComponent_add_connection(k, connection(env, dotted(env, "REF_module", plain), ref));
      }
    }
    ZelkComponent_add_sub(env, k, c, Zelk_atom(env, "RED_module"));
    ZelkComponent_add_sub(env, k, c, Zelk_atom(env, "REF_module"));
    ExprMgr_ptr exprs = exprs_of(env);
    SymbTable_ptr st = ZelkComponent_get_symb_table(c);
    for (node_ptr x : symbols_of(c, STT_ALL)) {
      if (!ZelkComponent_is_symbol_parameter(c, x) && !SymbTable_is_symbol_function(st, x)) continue;
      node_ptr plain = ZelkNode_remove_nil_context_from_expr(env, x);
      const std::string p = text(env, plain);
      if (p == "can_fail") {
        ZelkComponent_add_connection(k, connection(env, dotted(env, "RED_module", plain), ExprMgr_true(exprs)));
        ZelkComponent_add_connection(k, connection(env, dotted(env, "REF_module", plain), ExprMgr_false(exprs)));
      } else if (p == "nominal_behavior") {
        // The shared nominal behaviour comes from outside, the same for both.
        SymbTable_ptr kt = ZelkComponent_get_symb_table(k);
        node_ptr resolved = ZelkComponent_resolve(k, plain);
        if (!SymbTable_is_symbol_declared(kt, resolved)) {
          SymbType_ptr t = SymbTable_is_symbol_function(st, x) ? SymbTable_get_function_type(st, x)
                                                                : SymbTable_get_var_type(st, x);
          SymbLayer_declare_function(SymbTable_get_layer(kt, ZELK_INTERFACE_LAYER), resolved, nullptr, SymbType_copy(t));
          insert_assoc(ZelkComponent_get_simple_symb_table(k), ZelkNode_normalize(env, plain),
                       ZelkComponent_get_symbol_node_type(c, x));
        }
        ZelkComponent_set_var_direction(k, plain, ZELK_INPUT);
        ZelkComponent_add_connection(k, connection(env, dotted(env, "RED_module", plain), plain));
        ZelkComponent_add_connection(k, connection(env, dotted(env, "REF_module", plain), plain));
      }
    }
    if (model_of(name) != nullptr) {
      create_new_implementation_file(name, false);
      vars[n] = get_varlist_from_component(name, "RED_module");
    }
    auto hit = vars.find(n);
    if (hit != vars.end()) vars[""] = hit->second;
    return k;
  }

  /* Modular abstraction */

  // Every port of the component becomes a boolean; the fault switch and
  // the shared nominal behaviour go.
  ZelkComponent_ptr change_abs_component_ports(ZelkComponent_ptr c)
  {
    SymbTable_ptr st = ZelkComponent_get_symb_table(c);
    NodeMgr_ptr nodes = nodes_of(env);
    node_ptr boolean = NodeMgr_find_node(nodes, BOOLEAN, nullptr, nullptr);
    std::vector<node_ptr> locals, noted;
    for (node_ptr s : symbols_of(c, STT_VAR)) {
      if (ZelkComponent_is_symbol_local(s)) {
        if (ZelkComponent_does_var_have_direction(c, s) && ZelkComponent_get_var_direction(c, s) != ZELK_NO_DIRECTION) {
          locals.push_back(s);
        }
      } else if (ZelkComponent_is_symbol_port(c, s)) {
        noted.push_back(s);
      }
    }
    for (node_ptr x : locals) {
      const int d = ZelkComponent_get_var_direction(c, x);
      if (SymbLayer_ptr layer = SymbTable_symbol_get_layer(st, x)) SymbLayer_remove_var(layer, x);
      ZelkComponent_add_port(env, c, x, d, boolean);
    }
    for (node_ptr s : symbols_of(c, STT_VARS_AND_FUNCTIONS)) {
      const std::string name = text(env, s);
      if (!contains(name, "nominal_behavior") && !contains(name, "can_fail")) continue;
      remove_assoc(ZelkComponent_get_port_direction_hash(c), s);
      SymbLayer_ptr layer = SymbTable_symbol_get_layer(st, s);
      if (layer == nullptr) continue;
      if (SymbTable_is_symbol_function(st, s)) {
        SymbLayer_remove_function(layer, s);
      } else {
        SymbLayer_remove_var(layer, s);
      }
    }
    for (node_ptr x : noted) {
      SymbLayer_ptr layer = SymbTable_symbol_get_layer(st, x);
      if (layer == nullptr) continue;
      SymbLayer_remove_var(layer, x);
      SymbLayer_declare_state_var(layer, x, SymbType_create(env, SYMB_TYPE_BOOLEAN, nullptr));
    }
    return c;
  }

  ZelkComponent_ptr generate_abs_miter_int(ZelkComponent_ptr c, const std::string& path, bool top)
  {
    const node_ptr name = ZelkComponent_get_name(c);
    const std::string n = text(env, name);
    if (already_visited(n, path)) return nullptr;
    if (ZelkComponent_is_leaf(c)) {
      if (model_of(name) != nullptr) {
        const std::string abstract = abstract_leaf(c);
        set_model(name, abstract);
        create_new_implementation_file(name, true);
        vars[n] = get_varlist_from_component(name, nullptr);
        vars[""] = vars[n];
      }
      return change_abs_component_ports(c);
    }
    std::unique_ptr<Olist_TAG, void (*)(Olist_ptr)> subs_owner(Olist_copy(ZelkComponent_get_sub_list(c)), Olist_destroy);
    Olist_ptr subs = subs_owner.get();
    c = change_abs_component_ports(c);
    std::vector<std::string> list;
    for (Oiter it = Olist_first(subs); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto s = (node_ptr)Oiter_element(it);
      node_ptr inst = car(s);
      vars[""].clear();
      ZelkComponent_ptr type = ZelkSpec_get_component(spec, cdr(s));
      ZelkComponent_ptr done = type != nullptr ? generate_abs_miter_int(type, text(env, inst), false) : nullptr;
      collect(&list, text(env, inst), path, top);
      if (done == nullptr) continue;
      vars[text(env, ZelkComponent_get_name(done))] = vars[""];
      _ZelkComponent_remove_sub(c, inst);
      ZelkComponent_add_sub(env, c, done, inst);
    }
    vars[n] = list;
    vars[""] = list;
    return c;
  }

  // Reads and flattens a leaf model and builds its expression machine.
  LeafModel read_leaf(const std::string& file)
  {
    LeafModel lm;
    ZelkInputFileScope named(env, file.c_str());
    if (Parser_ReadSMVFromFile(env, file.c_str()) != 0) {
      Zelk_warning_or_error_message(env, false, "Error: the implementation file %s could not be read\n", file.c_str());
    }
    node_ptr tree = parsed_tree;
    lm.st = ZelkSymbTable_create(env);
    const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
      lm.hrc = Compile_hrc_from_parse_tree(env, nodes_of(env), Zelk_atom(env, "main"), tree);
      lm.fh = HrcToFlatHierarchy(env, lm.st, lm.hrc, model_layer(lm.st));
      lm.fsm = SexpFsm_create(lm.fh, FlatHierarchy_get_vars(lm.fh));
      lm.init = SexpFsm_get_init(lm.fsm);
      lm.invar = SexpFsm_get_invar(lm.fsm);
      lm.trans = SexpFsm_get_trans(lm.fsm);
    });
    if (!ok) {
      lm.destroy();
      ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    }
    return lm;
  }

  // The product of a reference and a failing copy of the leaf's model
  // with the agreement predicates of its ports; the caller destroys the
  // table of the machine.
  Machine product_of(ZelkComponent_ptr c, const LeafModel& lm, std::vector<node_ptr>* preds,
                     std::vector<node_ptr>* mirrors)
  {
    NodeMgr_ptr nodes = nodes_of(env);
    ExprMgr_ptr exprs = exprs_of(env);
    Machine prod;
    prod.st = ZelkSymbTable_create(env);
    SymbLayer_ptr layer = model_layer(prod.st);
    node_ptr ref = top_name(env, "ref");
    node_ptr fal = top_name(env, "fal");
    auto R = [&](node_ptr x) { return CompileFlatten_concat_contexts(env, ref, x); };
    auto F = [&](node_ptr x) { return CompileFlatten_concat_contexts(env, fal, x); };
    std::set<std::string> ports;
    for (node_ptr s : symbols_of(c, STT_VAR)) {
      if (ZelkComponent_is_symbol_local(s) && ZelkComponent_is_symbol_port(c, s)) ports.insert(text(env, s));
    }
    SymbTableIter it;
    for (SymbTable_gen_iter(lm.st, &it, STT_ALL); !SymbTable_iter_is_end(lm.st, &it); SymbTable_iter_next(lm.st, &it)) {
      node_ptr x = SymbTable_iter_get_symbol(lm.st, &it);
      const std::string name = text(env, x);
      if (SymbTable_is_symbol_constant(lm.st, x)) {
        // The symbolic values of the copied types, shared by both copies.
        if (SymbLayer_can_declare_constant(layer, x)) SymbLayer_declare_constant(layer, x);
      } else if (SymbTable_is_symbol_state_var(lm.st, x)) {
        for (node_ptr v : {R(x), F(x)}) {
          SymbLayer_declare_state_var(layer, v, SymbType_copy(SymbTable_get_var_type(lm.st, x)));
          prod.state.push_back(v);
        }
        if (contains(name, "hist_")) mirrors->push_back(F(x));
      } else if (SymbTable_is_symbol_input_var(lm.st, x) && ports.count(name) != 0) {
        // An input variable that is a port becomes a state variable: its
        // agreement predicate constrains it in INIT and INVAR, where input
        // variables cannot appear (the module written when the product is
        // not abstracted would not read back: "INIT expression contains
        // input variables" for a leaf with IVAR i and TRANS next(o) = i).
        for (node_ptr v : {R(x), F(x)}) {
          SymbLayer_declare_state_var(layer, v, SymbType_copy(SymbTable_get_var_type(lm.st, x)));
          prod.state.push_back(v);
        }
      } else if (SymbTable_is_symbol_input_var(lm.st, x)) {
        for (node_ptr v : {R(x), F(x)}) {
          SymbLayer_declare_input_var(layer, v, SymbType_copy(SymbTable_get_var_type(lm.st, x)));
          prod.input.push_back(v);
        }
      } else if (SymbTable_is_symbol_frozen_var(lm.st, x)) {
        if (contains(name, "can_fail")) {
          // The reference copy never fails, the failing one may.
          for (auto [v, b] : {std::pair{R(x), ExprMgr_false(exprs)}, std::pair{F(x), ExprMgr_true(exprs)}}) {
            SymbLayer_declare_define(layer, v, nullptr, b);
            prod.defines.emplace_back(v, b);
          }
          continue;
        }
        for (node_ptr v : {R(x), F(x)}) {
          SymbLayer_declare_frozen_var(layer, v, SymbType_copy(SymbTable_get_var_type(lm.st, x)));
          prod.frozen.push_back(v);
        }
      } else if (SymbTable_is_symbol_function(lm.st, x)) {
        SymbType_ptr t = SymbTable_get_function_type(lm.st, x);
        if (contains(name, "nominal_behavior")) {
          // One nominal behaviour, shared by the two copies.
          SymbLayer_declare_function(layer, x, nullptr, SymbType_copy(t));
          prod.functions.push_back(x);
          for (node_ptr v : {R(x), F(x)}) {
            SymbLayer_declare_define(layer, v, nullptr, x);
            prod.defines.emplace_back(v, x);
          }
          continue;
        }
        for (node_ptr v : {R(x), F(x)}) {
          SymbLayer_declare_function(layer, v, nullptr, SymbType_copy(t));
          prod.functions.push_back(v);
        }
      } else if (SymbTable_is_symbol_parameter(lm.st, x)) {
        node_ptr actual = SymbTable_get_actual_parameter(lm.st, x);
        node_ptr pctx = SymbTable_get_actual_parameter_context(lm.st, x);
        for (node_ptr ctx : {ref, fal}) {
          node_ptr v = CompileFlatten_concat_contexts(env, ctx, x);
          node_ptr a =
              CompileFlatten_expr_concat_context(env, CompileFlatten_concat_contexts(env, ctx, pctx), actual, lm.st);
          SymbLayer_declare_parameter(layer, v, nullptr, a);
          prod.parameters.emplace_back(v, a);
        }
      } else if (SymbTable_is_symbol_define(lm.st, x)) {
        node_ptr body = SymbTable_get_define_flatten_body(lm.st, x);
        for (node_ptr ctx : {ref, fal}) {
          node_ptr d = CompileFlatten_concat_contexts(env, ctx, x);
          node_ptr b = CompileFlatten_expr_concat_context(env, ctx, body, lm.st);
          SymbLayer_declare_define(layer, d, nullptr, b);
          prod.defines.emplace_back(d, b);
        }
      }
    }
    // Agreement predicates of the ports, inputs first.
    node_ptr v = ExprMgr_true(exprs);
    for (int dir : {ZELK_INPUT, ZELK_OUTPUT}) {
      for (node_ptr s : symbols_of(c, STT_VAR)) {
        if (!ZelkComponent_is_symbol_local(s) || !ZelkComponent_is_symbol_port(c, s) ||
            ZelkComponent_get_var_direction(c, s) != dir) {
          continue;
        }
        const std::string port = text(env, s);
        node_ptr x = top_name(env, port);
        node_ptr pred = top_name(env, (dir == ZELK_INPUT ? "pred_in_" : "pred_out_") + port);
        SymbLayer_declare_state_var(layer, pred, SymbType_create(env, SYMB_TYPE_BOOLEAN, nullptr));
        prod.state.push_back(pred);
        preds->push_back(pred);
        node_ptr e = normalize(env, Compile_FlattenSexpExpandDefine(
                                        prod.st, NodeMgr_find_node(nodes, EQUAL, R(x), F(x)), nullptr));
        v = ExprMgr_and(exprs, v, ExprMgr_iff(exprs, pred, e));
      }
    }
    auto both = [&](node_ptr e) {
      return ExprMgr_and(exprs, CompileFlatten_expr_concat_context(env, ref, e, lm.st),
                         CompileFlatten_expr_concat_context(env, fal, e, lm.st));
    };
    prod.init = ExprMgr_and(exprs, both(lm.init), v);
    prod.invar = ExprMgr_and(exprs, both(lm.invar), v);
    prod.trans = both(lm.trans);
    return prod;
  }

  // The abstract module of a leaf model (computed, or taken from the
  // cache); returns its path.
  std::string abstract_leaf(ZelkComponent_ptr c)
  {
    StreamMgr_ptr streams = StreamMgr_of(env);
    ExprMgr_ptr exprs = exprs_of(env);
    node_ptr name = ZelkComponent_get_name(c);
    const std::string model = model_of(name);
    const size_t slash = model.rfind('/');
    const std::string base = slash == std::string::npos ? model : model.substr(slash + 1);
    const std::string stage = model_dir + "cache_modules/stage_" + base;
    const std::string abstract = model_dir + "cache_modules/astage_" + base;
    LeafModel lm = read_leaf(model);
    std::vector<node_ptr> preds, mirrors;
    Machine prod;
    Machine abs;
    QeSession* session = nullptr;
    Set_t keep = Set_MakeEmpty();
    const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
      prod = product_of(c, lm, &preds, &mirrors);
      struct stat info;
      if (stat(abstract.c_str(), &info) == 0) {
        StreamMgr_nprint_output(streams, printer_of(env), "OK  --> Abstract module \"%N\" loaded from cache <--\n",
                                name);
        return;
      }
      StreamMgr_nprint_output(streams, printer_of(env), "NEW --> Generation of abstract module \"%N\" <--\n", name);
      write_machine(stage, prod, &mirrors, &preds, nullptr);
      const Machine* written = &prod;
      session = new QeSession(env, prod.st, "model");
      abs.st = ZelkSymbTable_create(env);
      SymbLayer_ptr layer = model_layer(abs.st);
      // Everything but the predicates and the failing copy's history
      // variables is eliminated.
      for (node_ptr p : preds) keep = Set_AddMember(keep, p);
      for (node_ptr m : mirrors) keep = Set_AddMember(keep, m);
      if (ExprMgr_is_true(exprs, prod.trans)) {
        SymbTableIter it;
        for (SymbTable_gen_iter(prod.st, &it, STT_VARS_AND_FUNCTIONS); !SymbTable_iter_is_end(prod.st, &it);
             SymbTable_iter_next(prod.st, &it)) {
          node_ptr s = SymbTable_iter_get_symbol(prod.st, &it);
          if (!Set_IsMember(keep, s)) continue;
          SymbLayer_declare_state_var(layer, s, SymbType_copy(SymbTable_get_var_type(prod.st, s)));
          abs.state.push_back(s);
        }
        abs.init = run_qe_allsmt(env, ExprMgr_and(exprs, prod.init, prod.invar), keep);
        abs.invar = run_qe_allsmt(env, prod.invar, keep);
        abs.trans = ExprMgr_true(exprs);
        written = &abs;
      } else {
        Zelk_warning_or_error_message(env, true, "ZELK Miter:\nsystem with (TRANS != TRUE) are not supported.");
      }
      session->finish();
      delete session;
      session = nullptr;
      write_machine(abstract, *written, nullptr, nullptr, "__CIL__");
    });
    if (session != nullptr) {
      session->finish();
      delete session;
    }
    Set_ReleaseSet(keep);
    if (abs.st != nullptr) ZelkSymbTable_destroy(abs.st);
    if (prod.st != nullptr) ZelkSymbTable_destroy(prod.st);
    lm.destroy();
    if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    return abstract;
  }

  void write_machine(const std::string& path, const Machine& m, const std::vector<node_ptr>* mirrors,
                     const std::vector<node_ptr>* preds, const char* module)
  {
    OutFileScope file;
    print_module_sexp(env, m, mirrors, preds, module, open_output(env, path, file));
    file.commit_or_leave(env);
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

// The new mapping file, <map cut at the first "." of its file name><suffix>.txt
// (beside the mapping file: the dots of "./" or "../" are not cut at), one
// "<component> <model>" a line in the map's order; returns its name.
std::string write_map_file(TarvoEnv_ptr env, const char* map_file, const char* suffix, hash_ptr map)
{
  std::string map_name = map_file;
  const size_t slash = map_name.rfind('/');
  const size_t dot = map_name.find('.', slash == std::string::npos ? 0 : slash + 1);
  if (dot != std::string::npos) map_name = map_name.substr(0, dot);
  map_name += std::string(suffix) + ".txt";
  OutFileScope nm_file;
  FILE* nm = open_output(env, map_name, nm_file);
  for (auto& [k, v] : entries(map)) {
    fprintf(nm, "%s %s\n", text(env, (node_ptr)k).c_str(), UStringMgr_get_string_text((string_ptr)v));
  }
  nm_file.commit_or_leave(env);
  return map_name;
}

std::vector<std::string> history_of(const std::vector<std::string>& names)
{
  std::vector<std::string> out;
  for (const std::string& v : names) {
    if (contains(v, "hist_")) out.push_back(v);
  }
  return out;
}

}  // namespace

int ZelkMiter_generate_miter(ZelkSpec_ptr spec, const char* dir, ZelkOutputMgr_ptr, bool abstraction, FILE* out,
                             const char* map_file, void*)
{
  TarvoEnv_ptr env = env_of(spec);
  StreamMgr_ptr streams = StreamMgr_of(env);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  StreamMgr_print_error(streams, abstraction ? "\nZELK MITER (MODULAR ABSTRACTION):\n" : "\nZELK MITER (CONCRETE):\n");
  FILE* m = map_file != nullptr ? Utils_fopen_read(map_file) : nullptr;
  hash_ptr impl = nullptr;
  if (m != nullptr) {
    const bool read = ErrorMgr_protect(errors, [&] { impl = Zelk_read_component_impl_file(spec, m, true); });
    fclose(m);
    if (!read) ErrorMgr_tarvo_exit(errors, 1);
  } else {
    impl = new_assoc();
  }
  const std::string prefix = std::string(dir) == "." ? "" : dir;
  Miter mi{env, nullptr, impl, {}, {}, {}};
  // The cache lives beside the first model that is not in it.
  for (auto& [k, v] : entries(impl)) {
    const std::string path = UStringMgr_get_string_text((string_ptr)v);
    if (contains(path, "cache_modules/")) continue;
    const size_t slash = path.rfind('/');
    mi.model_dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    break;
  }
  ZelkSpec_ptr copy = ZelkSpec_copy(spec);
  mi.spec = copy;
  const bool ok = ErrorMgr_protect(errors, [&] {
    ZelkComponent_ptr system = ZelkSpec_get_system(copy);
    const node_ptr sname = ZelkComponent_get_name(system);
    const std::string s = text(env, sname);
    mi.vars[""].clear();
    if (abstraction) {
      ZelkComponent_ptr top = mi.generate_abs_miter_int(system, s + "_inst", true);
      // The system's inputs reach both copies alike: they always agree.
      std::vector<node_ptr> inputs;
      for (node_ptr x : symbols_of(top, STT_VAR)) {
        if (ZelkComponent_is_symbol_local(x) && ZelkComponent_is_input_symbol(top, x)) inputs.push_back(x);
      }
      std::vector<std::pair<node_ptr, node_ptr>> updates;
      for (Oiter it = Olist_first(ZelkComponent_get_connection_list(top)); !Oiter_is_end(it); it = Oiter_next(it)) {
        auto k = (node_ptr)Oiter_element(it);
        node_ptr rhs = cdr(k);
        if (rhs == nullptr || !ZelkComponent_is_symbol_local(rhs) || !ZelkComponent_is_symbol_declared(top, rhs)) continue;
        node_ptr r = ZelkComponent_resolve(top, rhs);
        for (node_ptr x : inputs) {
          if (x == r) updates.emplace_back(car(k), ExprMgr_true(exprs_of(env)));
        }
      }
      for (auto& [lhs, rhs] : updates) ZelkComponent_update_connection(top, lhs, rhs);
      SymbTable_ptr st = ZelkComponent_get_symb_table(top);
      for (node_ptr x : inputs) {
        remove_assoc(ZelkComponent_get_port_direction_hash(top), x);
        if (SymbLayer_ptr layer = SymbTable_symbol_get_layer(st, x)) SymbLayer_remove_var(layer, x);
      }
      const std::string faults = prefix + "faults_def_abs.xml";
      print_faults_list_xml(env, faults, history_of(mi.vars[""]));
      StreamMgr_print_output(streams, "Fault XML file %s has been generated.\n", faults.c_str());
      const std::string order = prefix + "var_list.ord";
      OutFileScope ord_file;
      FILE* ord = open_output(env, order, ord_file);
      for (const std::string& v : mi.vars[""]) fprintf(ord, "%s\n", v.c_str());
      ord_file.commit_or_leave(env);
      StreamMgr_print_output(streams, "Ordering %s has been generated.\n", order.c_str());
      if (map_file != nullptr) {
        const std::string map_name = write_map_file(env, map_file, "_abs", impl);
        StreamMgr_print_output(streams, "Map file %s has been generated.\n", map_name.c_str());
      }
      if (out != nullptr) ZelkSpec_print(copy, out);
      StreamMgr_nprint_output(streams, printer_of(env), "Component %N, (abstract) miter composition has been generated.\n\n",
                              ZelkComponent_get_name(top));
      return;
    }
    const std::string sys = s + "_SYSTEM";
    ZelkComponent_ptr top = mi.generate_miter_int(system, s + "_MITER_inst." + sys, true);
    const std::string faults = prefix + "faults_def_con.xml";
    print_faults_list_xml(env, faults, history_of(mi.vars[""]));
    StreamMgr_print_output(streams, "Fault XML file %s has been generated.\n", faults.c_str());
    // The comparing top component.
    ZelkComponent_ptr miter = ZelkComponent_create(env);
    ZelkComponent_set_name(miter, Zelk_build_symbol(env, sname, nullptr, "_MITER"));
    ZelkComponent_add_sub(env, miter, top, Zelk_atom(env, sys.c_str()));
    ExprMgr_ptr exprs = exprs_of(env);
    SymbTable_ptr st = ZelkComponent_get_symb_table(top);
    for (node_ptr x : symbols_of(top, STT_ALL)) {
      if (!ZelkComponent_is_symbol_local(x) || !ZelkComponent_is_symbol_port(top, x) || contains(text(env, x), "_REF")) {
        continue;
      }
      node_ptr plain = ZelkNode_remove_nil_context_from_expr(env, x);
      node_ptr inner = dotted(env, sys.c_str(), plain);
      node_ptr inner_ref = dotted(env, sys.c_str(), get_extended_expression(env, plain));
      if (ZelkComponent_get_var_direction(top, x) == ZELK_OUTPUT) {
        // The comparison of the two copies is a boolean, whatever the
        // port's type (an equality in a port of another type would not
        // type-check).
        ZelkComponent_add_port(env, miter, plain, ZELK_OUTPUT, NodeMgr_find_node(nodes_of(env), BOOLEAN, nullptr, nullptr));
        ZelkComponent_add_connection(miter, connection(env, plain, ExprMgr_equal(exprs, inner, inner_ref, st)));
      } else {
        ZelkComponent_add_port(env, miter, plain, ZelkComponent_get_var_direction(top, x), port_type_node(top, x));
        ZelkComponent_add_connection(miter, connection(env, inner, plain));
        ZelkComponent_add_connection(miter, connection(env, inner_ref, plain));
      }
    }
    ZelkSpec_add_component(copy, miter);
    ZelkSpec_set_system(copy, miter);
    if (map_file != nullptr) {
      const std::string map_name = write_map_file(env, map_file, "_con", impl);
      StreamMgr_print_output(streams, "Map file %s has been generated.\n", map_name.c_str());
    }
    if (out != nullptr) ZelkSpec_print(copy, out);
    StreamMgr_nprint_output(streams, printer_of(env), "Component %N, (concrete) miter composition has been generated.\n\n",
                            ZelkComponent_get_name(miter));
  });
  ZelkSpec_destroy(copy);
  free_assoc(impl);
  if (!ok) ErrorMgr_tarvo_exit(errors, 1);
  return 0;
}
