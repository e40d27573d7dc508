// Boolean model writer: the boolean machine over the bits of the encoding
// and the properties booleanised on the fly, as model text.
//
// Conjunct and list splitting use explicit stacks: booleanised sections can
// be long chains of conjunctions.
#include "tarvo/core/model/compileWriteBool.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/enc/bool/compileBEval.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileWrite.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

struct BoolCtx {
  BoolCtx(TarvoEnv_ptr e, SymbTable_ptr t, FILE* f) : env(e), st(t), file(f) {}
  TarvoEnv_ptr env;
  SymbTable_ptr st;
  FILE* file;
  BddEnc_ptr enc = nullptr;
  SymbLayer_ptr det_layer = nullptr;
  bool force_flatten = false;
  hash_ptr dag_info = nullptr;
  hash_ptr dag_defines = nullptr;
  // Booleanised properties by flat formula, so that the sharing analysis
  // and the writing see the same expressions and determinisation variables.
  std::unordered_map<node_ptr, node_ptr> booleanised;
};

MasterPrinter_ptr printer_of(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }

void print(BoolCtx& c, node_ptr e) { print_node(printer_of(c.env), c.file, e); }

node_ptr to_dag(BoolCtx& c, node_ptr e) {
  if (c.dag_info == nullptr) return e;
  return Compile_convert_to_dag(c.env, c.st, e, c.dag_info, c.dag_defines);
}

// The leaves of a list or conjunction, left to right.
std::vector<node_ptr> split(node_ptr e) {
  std::vector<node_ptr> items;
  std::vector<node_ptr> stack{e};
  while (!stack.empty()) {
    node_ptr x = stack.back();
    stack.pop_back();
    if (x == nullptr) continue;
    if (node_get_type(x) == AND || node_get_type(x) == CONS) {
      stack.push_back(cdr(x));
      stack.push_back(car(x));
      continue;
    }
    items.push_back(x);
  }
  return items;
}

bool is_true(BoolCtx& c, node_ptr e) {
  return e == nullptr || e == ExprMgr_true((ExprMgr_ptr)TarvoEnv_get_value(c.env, ENV_EXPR_MANAGER)) ||
         node_get_type(e) == TRUEEXP;
}

bool write_blocks(BoolCtx& c, node_ptr e, const char* keyword) {
  if (e == nullptr) return false;
  for (node_ptr x : split(e)) {
    if (is_true(c, x)) continue;
    fprintf(c.file, "%s ", keyword);
    print(c, to_dag(c, x));
    fprintf(c.file, "\n\n");
  }
  return true;
}

void write_bool_vars(BoolCtx& c, BoolEnc_ptr bool_enc, SymbLayer_ptr layer, SymbKindMask mask) {
  OptsHandler_ptr opts = OptsHandler_of(c.env);
  MasterPrinter_ptr printer = printer_of(c.env);
  SymbLayerIter iter;
  SymbLayer_gen_iter(layer, &iter, mask);
  int last = -1;  // 0 VAR, 1 FROZENVAR, 2 IVAR, 3 DEFINE
  for (; !SymbLayer_iter_is_end(layer, &iter); SymbLayer_iter_next(layer, &iter)) {
    node_ptr v = SymbLayer_iter_get_symbol(layer, &iter);
    if (SymbTable_is_symbol_bool_var(c.st, v)) {
      const int kind = SymbTable_is_symbol_input_var(c.st, v) ? 2 : SymbTable_is_symbol_frozen_var(c.st, v) ? 1 : 0;
      if (kind != last) fprintf(c.file, kind == 0 ? "VAR\n" : kind == 1 ? "FROZENVAR\n" : "IVAR\n");
      last = kind;
      print_node(printer, c.file, v);
      fprintf(c.file, " : ");
      SymbType_print(SymbTable_get_var_type(c.st, v), printer, c.file);
      fprintf(c.file, ";\n");
    } else if (!opt_backward_comp(opts)) {
      if (last != 3) fprintf(c.file, "DEFINE\n");
      last = 3;
      print_node(printer, c.file, v);
      fprintf(c.file, " := ");
      print_node(printer, c.file, BoolEnc_get_var_encoding(bool_enc, v));
      fprintf(c.file, ";\n");
    }
  }
  fprintf(c.file, "\n");
}

bool write_constants(BoolCtx& c) {
  SymbTableIter iter;
  bool any = false;
  SYMB_TABLE_FOREACH(c.st, iter, STT_CONSTANT) {
    node_ptr k = SymbTable_iter_get_symbol(c.st, &iter);
    if (node_get_type(k) != ATOM && node_get_type(k) != DOT) continue;
    fprintf(c.file, any ? ", " : "CONSTANTS\n ");
    any = true;
    print(c, k);
  }
  if (any) fprintf(c.file, " ;\n");
  return any;
}

void write_fsm(BoolCtx& c, NodeList_ptr layers, const char* header, BoolSexpFsm_ptr fsm) {
  OptsHandler_ptr opts = OptsHandler_of(c.env);
  const char* input = get_input_file(opts);
  fprintf(c.file, "-- Flattened Boolean FSM model  generated from %s\n-- Dumped cwd->layers are: ",
          input != nullptr ? input : "stdin");
  NODE_LIST_FOREACH(layers, it) {
    fprintf(c.file, "%s ", SymbLayer_get_name((SymbLayer_ptr)NodeList_get_elem_at(layers, it)));
  }
  fprintf(c.file, "\n\n%s\n", header);

  BoolEnc_ptr bool_enc = BoolSexpFsm_get_bool_enc(fsm);
  static const struct {
    const char* title;
    SymbKindMask mask;
  } sections[] = {{"Input", STT_INPUT_VAR}, {"State", STT_STATE_VAR}, {"Frozen", STT_FROZEN_VAR}};
  // Input variables of every layer, then state variables, then frozen ones.
  for (const auto& s : sections) {
    NODE_LIST_FOREACH(layers, it) {
      auto layer = (SymbLayer_ptr)NodeList_get_elem_at(layers, it);
      fprintf(c.file, "-- %s variables from layer '%s'\n", s.title, SymbLayer_get_name(layer));
      const int count = s.mask == STT_INPUT_VAR   ? SymbLayer_get_input_vars_num(layer)
                        : s.mask == STT_STATE_VAR ? SymbLayer_get_state_vars_num(layer)
                                                  : SymbLayer_get_frozen_vars_num(layer);
      if (count > 0) write_bool_vars(c, bool_enc, layer, s.mask);
    }
  }
  if (!opt_backward_comp(opts) && write_constants(c)) fprintf(c.file, "\n");

  SexpFsm_ptr sexp = SEXP_FSM(fsm);
  const struct {
    node_ptr e;
    const char* keyword;
  } parts[] = {{SexpFsm_get_init(sexp), "INIT\n"},
               {SexpFsm_get_invar(sexp), "INVAR\n"},
               {SexpFsm_get_trans(sexp), "TRANS\n"},
               {SexpFsm_get_urgent(sexp), "URGENT\n"}};
  for (const auto& p : parts) {
    if (p.e != nullptr && write_blocks(c, p.e, p.keyword)) fprintf(c.file, "\n");
  }
  // One block per justice constraint: a constraint is never split at its
  // conjunctions (FAIRNESS a & b is not FAIRNESS a and FAIRNESS b).
  node_ptr compassion = SexpFsm_get_compassion(sexp);
  const char* fairness = compassion != nullptr ? "JUSTICE\n" : "FAIRNESS\n";
  for (node_ptr l = SexpFsm_get_justice(sexp); l != nullptr; l = cdr(l)) {
    node_ptr j = car(l);
    if (j == nullptr || is_true(c, j)) continue;
    fprintf(c.file, "%s ", fairness);
    print(c, to_dag(c, j));
    fprintf(c.file, "\n\n\n");
  }
  bool pairs = false;
  for (node_ptr l = compassion; l != nullptr; l = cdr(l)) {
    node_ptr p = car(l);
    fprintf(c.file, "COMPASSION\n (");
    print(c, to_dag(c, car(p)));
    fprintf(c.file, ", ");
    print(c, to_dag(c, cdr(p)));
    fprintf(c.file, ")\n\n");
    pairs = true;
  }
  if (pairs) fprintf(c.file, "\n\n");
}

// The property's formula without context, booleanised in the temporary
// layer (once per formula).
node_ptr booleanise(BoolCtx& c, node_ptr formula) {
  node_ptr flat = Compile_FlattenSexp(c.st, formula, nullptr);
  auto found = c.booleanised.find(flat);
  if (found != c.booleanised.end()) return found->second;
  node_ptr b = Compile_expr2bexpr(c.enc, c.det_layer, flat);
  c.booleanised.emplace(flat, b);
  return b;
}

const struct {
  node_ptr (*get)(const FlatHierarchy_ptr);
  const char* keyword;
} kPropertyLists[] = {{FlatHierarchy_get_spec, "CTLSPEC\n"},
                      {FlatHierarchy_get_compute, "COMPUTE\n"},
                      {FlatHierarchy_get_ltlspec, "LTLSPEC\n"},
                      {FlatHierarchy_get_invarspec, "INVARSPEC\n"}};

void write_psl_comments(BoolCtx& c, FlatHierarchy_ptr fh) {
  if (FlatHierarchy_get_pslspec(fh) == nullptr) return;
  StreamMgr_ptr streams = StreamMgr_of(c.env);
  StreamMgr_print_error(streams, "\n********   WARNING   ********\n");
  StreamMgr_print_error(streams,
                        "This version does not support the booleanization of PSL properties.\nHowever, for user's "
                        "convenience all the PSL properties will be dumped\nas comments in the output file.\n");
  StreamMgr_print_error(streams, "******** END WARNING ********\n\n");
  fprintf(c.file,
          "--- Dumping of PSL properties is not supported by this version of the system.\n--- However, the PSL "
          "properties had been dumped here for user's convenience,\n--- as the occurred in the original model. \n");
  for (node_ptr l = FlatHierarchy_get_pslspec(fh); l != nullptr; l = cdr(l)) {
    node_ptr p = car(l);
    fprintf(c.file, "-- PSLSPEC\n--   ");
    if (cdr(p) != nullptr) {
      fprintf(c.file, "NAME ");
      print(c, cdr(p));
      fprintf(c.file, " := ");
    }
    print(c, car(p));
    fprintf(c.file, "\n\n");
  }
}

void write_specs(BoolCtx& c, FlatHierarchy_ptr fh) {
  for (const auto& list : kPropertyLists) {
    bool any = false;
    for (node_ptr p : split(list.get(fh))) {
      if (node_get_type(p) == TRUEEXP) continue;
      any = true;
      fprintf(c.file, "\n%s", list.keyword);
      if (cdr(p) != nullptr) {
        fprintf(c.file, "NAME ");
        print(c, cdr(p));
        fprintf(c.file, " := ");
      }
      print(c, to_dag(c, booleanise(c, car(p))));
      fprintf(c.file, "\n");
    }
    if (any) fprintf(c.file, "\n");
  }
  write_psl_comments(c, fh);
  if (SymbLayer_get_input_vars_num(c.det_layer) > 0) {
    fprintf(c.file, "-- Determinization variables of specifications:\n");
    write_bool_vars(c, (BoolEnc_ptr)TarvoEnv_get_value(c.env, ENV_BOOL_ENCODER), c.det_layer, STT_INPUT_VAR);
  }
}

// Occurrences of the machine's sections and of the booleanised properties
// (which declares their determinisation variables in the temporary layer
// before the machine part writes it).
hash_ptr compile_create_dag_info_from_hierarchy(BoolCtx& c, BoolSexpFsm_ptr fsm) {
  hash_ptr info = new_assoc();
  auto add = [&](node_ptr e) {
    if (e != nullptr) Compile_make_dag_info(c.env, e, info);
  };
  SexpFsm_ptr sexp = SEXP_FSM(fsm);
  add(SexpFsm_get_init(sexp));
  add(SexpFsm_get_invar(sexp));
  add(SexpFsm_get_trans(sexp));
  add(SexpFsm_get_urgent(sexp));
  add(SexpFsm_get_justice(sexp));
  add(SexpFsm_get_compassion(sexp));
  FlatHierarchy_ptr fh = SexpFsm_get_hierarchy(sexp);
  // The assignments of the machine's variables and the bodies of the
  // table's defines count as in the flat model.
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(c.env, ENV_NODE_MGR);
  Set_t vars = FlatHierarchy_get_vars(fh);
  SET_FOREACH(vars, it) {
    node_ptr v = (node_ptr)Set_GetMember(vars, it);
    add(FlatHierarchy_lookup_assign(fh, v));
    add(FlatHierarchy_lookup_assign(fh, NodeMgr_find_node(nodes, SMALLINIT, v, nullptr)));
    add(FlatHierarchy_lookup_assign(fh, NodeMgr_find_node(nodes, NEXT, v, nullptr)));
  }
  SymbTableIter iter;
  SYMB_TABLE_FOREACH(c.st, iter, STT_DEFINE) {
    node_ptr d = SymbTable_iter_get_symbol(c.st, &iter);
    node_ptr body = SymbTable_get_define_body(c.st, d);
    node_ptr ctx = SymbTable_get_define_context(c.st, d);
    add(ctx != nullptr || c.force_flatten ? Compile_FlattenSexp(c.st, body, ctx) : body);
  }
  for (const auto& list : kPropertyLists) {
    for (node_ptr p : split(list.get(fh))) {
      if (node_get_type(p) != TRUEEXP) add(booleanise(c, car(p)));
    }
  }
  return info;
}

}  // namespace

void Compile_WriteBoolModel(TarvoEnv_ptr env, FILE* out, BddEnc_ptr enc, NodeList_ptr layers, const char* header,
                            BoolSexpFsm_ptr fsm, bool force_flatten) {
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
  BoolCtx c{env, st, out};
  c.enc = enc;
  c.force_flatten = force_flatten;
  c.det_layer = SymbTable_create_layer(st, nullptr, SYMB_LAYER_POS_DEFAULT);
  NodeList_append(layers, c.det_layer);
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (opt_is_daggifier_enabled(opts)) {
    c.dag_info = compile_create_dag_info_from_hierarchy(c, fsm);
    c.dag_defines = new_assoc();
  }
  write_fsm(c, layers, header, fsm);
  write_specs(c, SexpFsm_get_hierarchy(SEXP_FSM(fsm)));
  if (c.dag_info != nullptr) {
    Compile_write_dag_defines(env, out, c.dag_defines);
    if (opt_get_daggifier_statistics(opts)) {
      StreamMgr_ptr streams = StreamMgr_of(env);
      const std::string stars(80, '*');
      StreamMgr_print_error(streams, "%s\n DAG Statistics:\n", stars.c_str());
      StreamMgr_print_error(streams, "\tNumber of introduced defines: %d\n", (int)c.dag_defines->num_entries);
      StreamMgr_print_error(streams, "\tNumber of hits: %d\n", dag_hits);
      StreamMgr_print_error(streams, "%s\n", stars.c_str());
    }
    Compile_destroy_dag_info(env, c.dag_info, c.dag_defines);
    free_assoc(c.dag_info);
    free_assoc(c.dag_defines);
  }
  SymbTable_remove_layer(st, c.det_layer);
}

void Compile_WriteBoolFsm(TarvoEnv_ptr env, FILE* out, SymbTable_ptr st, NodeList_ptr layers, const char* header,
                          BoolSexpFsm_ptr fsm, bool force_flatten) {
  (void)force_flatten;
  BoolCtx c{env, st, out};
  write_fsm(c, layers, header, fsm);
}

void Compile_WriteBoolSpecs(TarvoEnv_ptr env, FILE* out, BddEnc_ptr enc, FlatHierarchy_ptr hierarchy) {
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
  BoolCtx c{env, st, out};
  c.enc = enc;
  c.det_layer = SymbTable_create_layer(st, nullptr, SYMB_LAYER_POS_DEFAULT);
  write_specs(c, hierarchy);
  SymbTable_remove_layer(st, c.det_layer);
}

int Compile_write_model_flat_bool(TarvoEnv_ptr env, const char* file_name, FILE* out) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  Logger_ptr logger = Logger_of(env);
  const bool verbose = get_verbose_level(opts) > 0;
  if (verbose) Logger_log(logger, "Writing boolean model into file \"%s\"..", file_name != nullptr ? file_name : "stdout");
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  const bool ok = ErrorMgr_protect(errors, [&] {
    auto benc = (BoolEnc_ptr)TarvoEnv_get_value(env, ENV_BOOL_ENCODER);
    auto enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
    SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(benc));
    NodeList_ptr layers = NodeList_create();
    array_t* names = SymbTable_get_class_layer_names(st, nullptr);
    for (int i = 0; i < array_count(names); ++i) {
      const char* name = array_fetch(char*, names, i);
      if (!BaseEnc_layer_occurs(BASE_ENC(benc), name)) continue;
      NodeList_append(layers, SymbTable_get_layer(st, name));
      const char* bits = BoolEnc_scalar_layer_to_bool_layer(benc, name);
      if (bits == nullptr || !BaseEnc_layer_occurs(BASE_ENC(benc), bits)) continue;
      SymbLayer_ptr bit_layer = SymbTable_get_layer(st, bits);
      if (bit_layer != nullptr && !NodeList_belongs_to(layers, bit_layer)) NodeList_append(layers, bit_layer);
    }
    Compile_WriteBoolModel(env, out, enc, layers, "MODULE main",
                           (BoolSexpFsm_ptr)TarvoEnv_get_value(env, ENV_BOOL_FSM), false);
    NodeList_destroy(layers);
    const char* order = get_output_order_file(opts);
    if (BddEnc_get_reordering_count(enc) > 0 && order != nullptr && out != stdout) {
      BddEnc_write_var_ordering(enc, order, opt_write_order_dumps_bits(opts) ? 1 : 0);
      StreamMgr_print_error(StreamMgr_of(env), "%d reordering(s) occurred. Dumped variable ordering to '%s'\n",
                            BddEnc_get_reordering_count(enc), order);
      BddEnc_reset_reordering_count(enc);
    }
  });
  if (verbose) Logger_log(logger, ".. done.\n");
  fflush(out);
  return ok ? 0 : 1;
}
