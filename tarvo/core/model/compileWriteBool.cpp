// Boolean model writer: the boolean machine over the bits of the encoding
// and the properties booleanised on the fly, as model text.
//
// Conjunct and list splitting use explicit stacks: booleanised sections can
// be long chains of conjunctions.
#include "tarvo/core/model/compileWriteBool.h"

#include <string>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/enc/bool/compileBEval.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileWrite.h"
#include "tarvo/core/compile/compileWrite_private.h"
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

MasterPrinter_ptr printer_of(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }

void print(WriterContext& c, node_ptr e) { print_node(printer_of(c.env), c.file, e); }

// Both tables stay null when sharing is off or the caller set none up, as in
// Compile_WriteBoolSpecs. With tables, shared subterms are gathered in dag_defines and have to be
// written out later.
node_ptr to_dag(WriterContext& c, node_ptr e) {
  return Compile_convert_to_dag(c.env, c.symb_table, e, c.dag_info, c.dag_defines);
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
      // The right side goes on the stack first so that the left one is handled first. A list
      // holding p and then q & r comes out as p, q, r; the null at the end of a list is dropped,
      // and a null argument gives no items.
      stack.push_back(cdr(x));
      stack.push_back(car(x));
      continue;
    }
    items.push_back(x);
  }
  return items;
}

// Writes the symbols of one layer that match the mask. Boolean variables are declared with their
// type, while other variables become defines over their bits, taken from the encoder. In backward
// compatible mode those defines are left out.
void compile_write_flatten_bool_vars(WriterContext& c, BoolEnc_ptr bool_enc, SymbLayer_ptr layer, SymbKindMask mask) {
  OptsHandler_ptr opts = OptsHandler_of(c.env);
  MasterPrinter_ptr printer = printer_of(c.env);
  SymbLayerIter iter;
  SymbLayer_gen_iter(layer, &iter, mask);
  // Remembers which section is open, so a keyword is printed only on a change: two state booleans
  // share one VAR, and a scalar after them opens DEFINE. The start value matches no section, so
  // the first symbol gets its keyword.
  int last = -1;  // 0 VAR, 1 FROZENVAR, 2 IVAR, 3 DEFINE
  for (; !SymbLayer_iter_is_end(layer, &iter); SymbLayer_iter_next(layer, &iter)) {
    node_ptr v = SymbLayer_iter_get_symbol(layer, &iter);
    if (SymbTable_is_symbol_bool_var(c.symb_table, v)) {
      const int kind = SymbTable_is_symbol_input_var(c.symb_table, v)    ? 2
                       : SymbTable_is_symbol_frozen_var(c.symb_table, v) ? 1
                                                                        : 0;
      if (kind != last) fprintf(c.file, kind == 0 ? "VAR\n" : kind == 1 ? "FROZENVAR\n" : "IVAR\n");
      last = kind;
      print_node(printer, c.file, v);
      fprintf(c.file, " : ");
      SymbType_print(SymbTable_get_var_type(c.symb_table, v), printer, c.file);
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

// Needs the machine, the layers and a header that is not null in the context. Declarations come
// first, then constants, the constraint sections and the fairness conditions.
void compile_write_bool_fsm(WriterContext& c) {
  OptsHandler_ptr opts = OptsHandler_of(c.env);
  const char* input = get_input_file(opts);
  fprintf(c.file, "-- Flattened Boolean FSM model  generated from %s\n-- Dumped cwd->layers are: ",
          input != nullptr ? input : "stdin");
  NodeList_ptr layers = c.layers;
  NODE_LIST_FOREACH(layers, it) {
    fprintf(c.file, "%s ", SymbLayer_get_name((SymbLayer_ptr)NodeList_get_elem_at(layers, it)));
  }
  fprintf(c.file, "\n\n%s\n", c.header);

  BoolEnc_ptr bool_enc = BoolSexpFsm_get_bool_enc(c.fsm);
  static const struct {
    const char* title;
    SymbKindMask mask;
  } sections[] = {{"Input", STT_INPUT_VAR}, {"State", STT_STATE_VAR}, {"Frozen", STT_FROZEN_VAR}};
  // Input variables of every layer, then state variables, then frozen ones.
  for (const auto& s : sections) {
    NODE_LIST_FOREACH(layers, it) {
      auto layer = (SymbLayer_ptr)NodeList_get_elem_at(layers, it);
      // The title line is written for every layer, even one without variables of this kind; the
      // count below only decides whether declarations follow.
      fprintf(c.file, "-- %s variables from layer '%s'\n", s.title, SymbLayer_get_name(layer));
      const int count = s.mask == STT_INPUT_VAR   ? SymbLayer_get_input_vars_num(layer)
                        : s.mask == STT_STATE_VAR ? SymbLayer_get_state_vars_num(layer)
                                                  : SymbLayer_get_frozen_vars_num(layer);
      if (count > 0) compile_write_flatten_bool_vars(c, bool_enc, layer, s.mask);
    }
  }
  // The backward compatibility test comes first, so in that mode compile_write_constants is not
  // called at all.
  if (!opt_backward_comp(opts) && compile_write_constants(&c)) fprintf(c.file, "\n");

  SexpFsm_ptr sexp = SEXP_FSM(c.fsm);
  const struct {
    node_ptr e;
    const char* keyword;
  } parts[] = {{SexpFsm_get_init(sexp), "INIT\n"},
               {SexpFsm_get_invar(sexp), "INVAR\n"},
               {SexpFsm_get_trans(sexp), "TRANS\n"},
               {SexpFsm_get_urgent(sexp), "URGENT\n"}};
  for (const auto& p : parts) {
    // A section that is null is skipped, and the blank line follows only if the writer reports
    // that it produced text.
    if (p.e != nullptr && compile_write_flatten_expr_split(&c, p.e, p.keyword)) fprintf(c.file, "\n");
  }
  // One block per justice constraint: a constraint is never split at its
  // conjunctions (FAIRNESS a & b is not FAIRNESS a and FAIRNESS b).
  node_ptr compassion = SexpFsm_get_compassion(sexp);
  // The keyword depends on the other list: with compassion constraints present the justice ones
  // are written as JUSTICE, and without them as FAIRNESS.
  const char* fairness = compassion != nullptr ? "JUSTICE\n" : "FAIRNESS\n";
  for (node_ptr l = SexpFsm_get_justice(sexp); l != nullptr; l = cdr(l)) {
    if (compile_write_flatten_expr(&c, car(l), fairness)) fprintf(c.file, "\n");
  }
  if (compassion != nullptr) {
    compile_write_flatten_expr_pair(&c, compassion, "COMPASSION\n");
    fprintf(c.file, "\n\n");
  }
}

// Pairs each getter with the keyword for its properties; the order here is the order in the
// output. PSL properties are missing on purpose of the loop that uses this table, as
// compile_write_bool_specs handles them apart.
const struct {
  node_ptr (*get)(const FlatHierarchy_ptr);
  const char* keyword;
} kPropertyLists[] = {{FlatHierarchy_get_spec, "CTLSPEC\n"},
                      {FlatHierarchy_get_compute, "COMPUTE\n"},
                      {FlatHierarchy_get_ltlspec, "LTLSPEC\n"},
                      {FlatHierarchy_get_invarspec, "INVARSPEC\n"}};

// Properties split at AND and CONS, TRUE elements skipped; each formula
// flattened, booleanised in the temporary layer and shared.
void compile_write_flatten_bfexpr(WriterContext& c, node_ptr list, const char* keyword) {
  for (node_ptr p : split(list)) {
    if (node_get_type(p) == TRUEEXP) continue;
    fprintf(c.file, "\n%s", keyword);
    // The left side of a property node is the formula and the right side its optional name, so an
    // unnamed property gets no NAME clause.
    if (cdr(p) != nullptr) {
      fprintf(c.file, "NAME ");
      print(c, cdr(p));
      fprintf(c.file, " := ");
    }
    // The formula is flattened first, since the booleaniser works on flat expressions. Variables
    // it has to introduce land in det_layer, which must therefore exist before the first property
    // is written.
    node_ptr flat = Compile_FlattenSexp(c.symb_table, car(p), nullptr);
    print(c, to_dag(c, Compile_expr2bexpr(c.bdd_enc, c.det_layer, flat)));
    fprintf(c.file, "\n");
  }
}

// Needs bdd_enc, det_layer and hierarchy in the context, but no machine, so that
// Compile_WriteBoolSpecs can use it alone.
void compile_write_bool_specs(WriterContext& c) {
  FlatHierarchy_ptr fh = c.hierarchy;
  for (const auto& list : kPropertyLists) {
    node_ptr props = list.get(fh);
    compile_write_flatten_bfexpr(c, props, list.keyword);
    if (props != nullptr) fprintf(c.file, "\n");
  }
  node_ptr psl = FlatHierarchy_get_pslspec(fh);
  if (psl != nullptr) {
    StreamMgr_ptr streams = StreamMgr_of(c.env);
    StreamMgr_print_error(streams, "\n********   WARNING   ********\n");
    StreamMgr_print_error(streams,
                          "This version does not support the booleanization of PSL properties.\nHowever, for user's "
                          "convenience all the PSL properties will be dumped\nas comments in the output file.\n");
    StreamMgr_print_error(streams, "******** END WARNING ********\n\n");
    compile_write_flatten_psl(&c, psl);
  }
  // Booleanising the properties above can add input variables to this layer, so they can be
  // declared only after all the lists are done. The encoder comes from the environment because
  // c.fsm is not set when only the specifications are written.
  if (SymbLayer_get_input_vars_num(c.det_layer) > 0) {
    fprintf(c.file, "-- Determinization variables of specifications:\n");
    compile_write_flatten_bool_vars(c, (BoolEnc_ptr)TarvoEnv_get_value(c.env, ENV_BOOL_ENCODER), c.det_layer,
                                    STT_INPUT_VAR);
  }
}

// The booleaniser the occurrence table uses for the property lists.
node_ptr booleanize(BddEnc_ptr enc, SymbLayer_ptr det_layer, node_ptr expr) {
  return Compile_expr2bexpr(enc, det_layer, expr);
}

// Sets what the three writers have in common. The other fields keep the defaults of WriterContext,
// and the later null test on dag_info depends on that. The chain cache made here is freed by each
// writer at its end.
WriterContext bool_context(TarvoEnv_ptr env, SymbTable_ptr st, FILE* out, const char* header, bool force_flatten) {
  WriterContext c;
  c.env = env;
  c.symb_table = st;
  c.file = out;
  c.header = header;
  c.force_flatten = force_flatten;
  c.define_chain_cache = new_assoc();
  return c;
}

}  // namespace

// Writes machine and specifications together. The caller's list of layers is changed: the
// temporary layer for determinisation variables is appended to it.
void Compile_WriteBoolModel(TarvoEnv_ptr env, FILE* out, BddEnc_ptr enc, NodeList_ptr layers, const char* header,
                            BoolSexpFsm_ptr fsm, bool force_flatten) {
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
  WriterContext c = bool_context(env, st, out, header, force_flatten);
  c.det_layer = SymbTable_create_layer(st, nullptr, SYMB_LAYER_POS_DEFAULT);
  NodeList_append(layers, c.det_layer);
  c.bdd_enc = enc;
  c.fsm = fsm;
  c.layers = layers;
  c.hierarchy = SexpFsm_get_hierarchy(SEXP_FSM(fsm));
  c.booleanize = booleanize;
  OptsHandler_ptr opts = OptsHandler_of(env);
  // The table is built from the hierarchy before any text is written, and the context must be
  // filled by then, including the booleanize callback. With sharing disabled both tables stay
  // null.
  if (opt_is_daggifier_enabled(opts)) {
    c.dag_info = compile_create_dag_info_from_hierarchy(&c);
    c.dag_defines = new_assoc();
  }
  compile_write_bool_fsm(c);
  compile_write_bool_specs(c);
  // The defines are collected while the formulas are printed, so they can be written only after
  // both parts. The contents of the tables are destroyed before the tables themselves.
  if (c.dag_info != nullptr) {
    Compile_write_dag_defines(env, out, c.dag_defines);
    compile_print_dag_statistics(&c);
    Compile_destroy_dag_info(env, c.dag_info, c.dag_defines);
    free_assoc(c.dag_info);
    free_assoc(c.dag_defines);
  }
  free_assoc(c.define_chain_cache);
  // Comes last because the specification writer stores into this layer and reads its variables
  // back.
  SymbTable_remove_layer(st, c.det_layer);
}

// Writes the machine alone. No property is booleanised here, so neither a temporary layer nor a
// BDD encoder is set up.
void Compile_WriteBoolFsm(TarvoEnv_ptr env, FILE* out, SymbTable_ptr st, NodeList_ptr layers, const char* header,
                          BoolSexpFsm_ptr fsm, bool force_flatten) {
  WriterContext c = bool_context(env, st, out, header, force_flatten);
  c.fsm = fsm;
  c.layers = layers;
  c.hierarchy = SexpFsm_get_hierarchy(SEXP_FSM(fsm));
  compile_write_bool_fsm(c);
  free_assoc(c.define_chain_cache);
}

// Writes the properties alone. The header may be null because only compile_write_bool_fsm prints
// it, and no sharing tables are set, so formulas are printed without shared defines.
void Compile_WriteBoolSpecs(TarvoEnv_ptr env, FILE* out, BddEnc_ptr enc, FlatHierarchy_ptr hierarchy) {
  SymbTable_ptr st = BaseEnc_get_symb_table(BASE_ENC(enc));
  WriterContext c = bool_context(env, st, out, nullptr, false);
  c.bdd_enc = enc;
  c.hierarchy = hierarchy;
  c.det_layer = SymbTable_create_layer(st, nullptr, SYMB_LAYER_POS_DEFAULT);
  compile_write_bool_specs(c);
  free_assoc(c.define_chain_cache);
  SymbTable_remove_layer(st, c.det_layer);
}

// Gathers the layers known to the boolean encoder and writes the registered boolean machine with
// them. The name serves the log message only: text goes to `out`, which is flushed but not closed
// here. The result is 0, or 1 when an error was caught on the way.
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
      // Layers the encoder does not know are left out, since their variables have no encoding to
      // write.
      if (!BaseEnc_layer_occurs(BASE_ENC(benc), name)) continue;
      NodeList_append(layers, SymbTable_get_layer(st, name));
      const char* bits = BoolEnc_scalar_layer_to_bool_layer(benc, name);
      if (bits == nullptr || !BaseEnc_layer_occurs(BASE_ENC(benc), bits)) continue;
      SymbLayer_ptr bit_layer = SymbTable_get_layer(st, bits);
      // The layer with the bits follows the layer it encodes. The membership test keeps one that
      // is already listed from being added again.
      if (bit_layer != nullptr && !NodeList_belongs_to(layers, bit_layer)) NodeList_append(layers, bit_layer);
    }
    Compile_WriteBoolModel(env, out, enc, layers, "MODULE main",
                           (BoolSexpFsm_ptr)TarvoEnv_get_value(env, ENV_BOOL_FSM), false);
    NodeList_destroy(layers);
    const char* order = get_output_order_file(opts);
    // The order is dumped only if reordering has happened, a file is named for it and the model
    // goes to a real file. The counter is reset after the message has read it, so a later write
    // without new reordering does not dump again.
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
