// Printing of BDDs as assignments of the model's variables, by scopes that
// remember the values printed last so that a sequence of states can show
// only what changed.
#include <unordered_map>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/bdd/BddEnc_private.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/StreamMgr.h"

// Prints BDDs as lines of symbol and value, and dumps decision diagrams, formulas and prime
// implicants in other forms. State, input and pair printing picks single assignments out of a set,
// opens a scope on the encoding's print stack, prints each assignment through it and closes it.
// The scope on top of that stack decides which symbols are shown and holds the values that a
// changes-only print compares with. Begin and end calls must therefore pair up, with the symbol
// list kept alive between them. The dump and formula functions work without scopes and release the
// diagrams they build before returning.
struct BddEncPrintScope {
  // Symbol to the value last printed for it in this scope. It starts empty, so the first print of
  // a scope shows each assigned symbol even when only changes are wanted.
  std::unordered_map<node_ptr, node_ptr> last_values;
  // Borrowed from the caller of BddEnc_print_bdd_begin: the scope neither copies nor destroys the
  // list, which must outlive it.
  NodeList_ptr vars;
  // When false, last_values is neither read nor written.
  bool changes_only;
};

namespace {

MasterPrinter_ptr printer(BddEnc_ptr self) {
  return (MasterPrinter_ptr)TarvoEnv_get_value(self->environment, ENV_WFF_PRINTER);
}

// Returned by reference, so pushing and popping here changes the encoding's own stack. The back
// element is the scope in use.
std::vector<BddEncPrintScope*>& scopes(BddEnc_ptr self) { return self->print_stack; }

// A symbol that belongs to no layer counts as not committed.
bool in_committed_layer(BddEnc_ptr self, node_ptr sym) {
  SymbLayer_ptr layer = SymbTable_symbol_get_layer(self->symb_table, sym);
  return layer != nullptr && BaseEnc_layer_occurs(self, SymbLayer_get_name(layer));
}

void warn_too_many(BddEnc_ptr self, const char* what) {
  StreamMgr_print_error((StreamMgr_ptr)TarvoEnv_get_value(self->environment, ENV_STREAM_MANAGER),
                        "\nwarning: the %s are more than 2^16: they will not be printed\n", what);
}

}  // namespace

// Pushes a new scope with no remembered values. Scopes nest: an inner one hides the outer one
// until it ends, and the outer one then goes on with the values it had.
void BddEnc_print_bdd_begin(BddEnc_ptr self, NodeList_ptr symbols, bool changes_only) {
  auto* scope = new BddEncPrintScope;
  scope->vars = symbols;
  scope->changes_only = changes_only;
  scopes(self).push_back(scope);
}

// Needs an open scope, since back() on an empty stack is undefined. Only the scope is deleted; the
// symbol list stays with the caller.
void BddEnc_print_bdd_end(BddEnc_ptr self) {
  auto& s = scopes(self);
  delete s.back();
  s.pop_back();
}

// Prints one assignment of f over the symbols of the top scope and returns how many symbols it
// printed. With changes only, a first state x = 0, y = 1 prints two lines and returns 2; a second
// state x = 0, y = 0 in the same scope prints just y and returns 1. When fn is given it replaces
// the default line, and arg is handed to it as it came.
int BddEnc_print_bdd(BddEnc_ptr self, bdd_handle f, BddEncPrintFn fn, OStream_ptr out, void* arg) {
  // Tested before the stack is touched, so a false BDD needs no open scope and leaves the
  // remembered values as they were.
  if (bdd_is_false(self->dd, f)) {
    OStream_printf(out, "FALSE\n");
    return 0;
  }
  BddEncPrintScope* scope = scopes(self).back();
  node_ptr asg = BddEnc_assign_symbols(self, f, scope->vars, false, nullptr);
  int count = 0;
  for (node_ptr l = asg; l != nullptr; l = cdr(l)) {
    node_ptr sym = car(car(l));
    node_ptr value = cdr(car(l));
    if (scope->changes_only) {
      auto it = scope->last_values.find(sym);
      // Values are compared as node pointers, so a value counts as unchanged only when it is the
      // very same node.
      if (it != scope->last_values.end() && it->second == value) continue;
      scope->last_values[sym] = value;
    }
    if (fn != nullptr) {
      fn(self, out, sym, value, arg);
    } else {
      OStream_nprintf(out, printer(self), "%N = %N\n", sym, value);
    }
    ++count;
  }
  // Frees the assignment list built for this call. The symbols and values kept in last_values are
  // separate nodes that the list merely points to.
  free_list((NodeMgr_ptr)TarvoEnv_get_value(self->environment, ENV_NODE_MGR), asg);
  return count;
}

// Prints the states of a set one by one under numbered headings. All of them go through one scope,
// so with changes_only each state is compared with the values shown before it, and the first is
// shown in full.
void BddEnc_print_set_of_states(BddEnc_ptr self, bdd_handle states, bool changes_only, bool show_defines,
                                BddEncPrintFn fn, OStream_ptr out, void* arg) {
  const double n = BddEnc_count_states_of_bdd(self, states);
  // The test is made on the double, before the cast to int, since a state count can be far beyond
  // the int range. A set of exactly 65536 states is still printed; 65537 gives the warning
  // instead.
  if (n > 65536) {
    warn_too_many(self, "states");
    return;
  }
  const int count = (int)n;
  // At least one slot is allocated, so that data() points to real storage even for an empty set.
  std::vector<bdd_handle> picked(count > 0 ? count : 1, nullptr);
  BddEnc_pick_all_terms_states(self, states, picked.data(), count);
  NodeList_ptr symbols = NodeList_create();
  SymbTableIter iter;
  SymbTable_gen_iter(self->symb_table, &iter, STT_VAR | STT_DEFINE);
  SymbTable_iter_set_filter(self->symb_table, &iter, SymbTableIterFilterFun_take_sf_symbols, nullptr);
  for (; !SymbTable_iter_is_end(self->symb_table, &iter); SymbTable_iter_next(self->symb_table, &iter)) {
    node_ptr sym = SymbTable_iter_get_symbol(self->symb_table, &iter);
    if (!in_committed_layer(self, sym)) continue;
    const bool define = SymbTable_is_symbol_define(self->symb_table, sym);
    // The bits that encode a scalar variable are left out, because the variable itself is listed
    // with its value. Defines are added only on request.
    if ((define && show_defines) || (!define && !BoolEnc_is_var_bit(self->bool_enc, sym))) NodeList_append(symbols, sym);
  }
  BddEnc_print_bdd_begin(self, symbols, changes_only);
  OStream_inc_indent_size(out);
  for (int i = 0; i < count; ++i) {
    OStream_printf(out, "------- State %4.d ------\n", i + 1);
    BddEnc_print_bdd(self, picked[i], fn, out, arg);
    // Each picked state is owned by this function and is released as soon as it is printed.
    bdd_free(self->dd, picked[i]);
  }
  OStream_printf(out, "-------------------------\n");
  OStream_dec_indent_size(out);
  BddEnc_print_bdd_end(self);
  // Comes after the scope has ended, because the scope still points to this list.
  NodeList_destroy(symbols);
}

// Works like the printing of states, but over the input variables of the whole symbol table, with
// one scope shared by all the inputs so that changes_only compares each with those before.
void BddEnc_print_set_of_inputs(BddEnc_ptr self, bdd_handle inputs, bool changes_only, BddEncPrintFn fn,
                                OStream_ptr out, void* arg) {
  const int count = (int)BddEnc_count_inputs_of_bdd(self, inputs);
  std::vector<bdd_handle> picked(count > 0 ? count : 1, nullptr);
  BddEnc_pick_all_terms_inputs(self, inputs, picked.data(), count);
  NodeList_ptr symbols = NodeList_create();
  SymbTableIter iter;
  SYMB_TABLE_FOREACH(self->symb_table, iter, STT_INPUT_VAR) {
    NodeList_append(symbols, SymbTable_iter_get_symbol(self->symb_table, &iter));
  }
  BddEnc_print_bdd_begin(self, symbols, changes_only);
  OStream_inc_indent_size(out);
  for (int i = 0; i < count; ++i) {
    OStream_printf(out, "------- Input %4.d ------\n", i + 1);
    // Without input variables nothing was picked: there is no input to show.
    if (picked[i] == nullptr) continue;
    BddEnc_print_bdd(self, picked[i], fn, out, arg);
    bdd_free(self->dd, picked[i]);
  }
  OStream_printf(out, "-------------------------\n");
  OStream_dec_indent_size(out);
  BddEnc_print_bdd_end(self);
  NodeList_destroy(symbols);
}

// Enumerates the models of f on one line each, by taking an assignment from the remaining set and
// removing its cube until nothing remains. A BDD made of three such cubes takes three rounds.
void BddEnc_print_set_of_trans_models(BddEnc_ptr self, bdd_handle f, OStream_ptr out) {
  if (bdd_is_false(self->dd, f)) {
    OStream_printf(out, "-- The BDD is the constant 0\n");
    return;
  }
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(self->environment, ENV_NODE_MGR);
  // The variables of the layers of the default class (the model's), then
  // the next variable of each of their state variables.
  array_t* layers =
      SymbTable_get_class_layer_names(self->symb_table, SymbTable_get_default_layers_class_name(self->symb_table));
  // Without that class there are no such layers, and no symbols.
  array_t* none = array_alloc(const char*, 0);
  if (layers == nullptr) layers = none;
  NodeList_ptr symbols = SymbTable_get_layers_sf_i_vars(self->symb_table, layers);
  NodeList_ptr current = SymbTable_get_layers_sf_vars(self->symb_table, layers);
  // Freed whether or not it stood in for layers, and only after both lists have been built from
  // it. The array obtained from the symbol table is not freed here.
  array_free(none);
  for (ListIter_ptr it = NodeList_get_first_iter(current); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    auto v = (node_ptr)NodeList_get_elem_at(current, it);
    if (SymbTable_is_symbol_state_var(self->symb_table, v)) {
      NodeList_append(symbols, NodeMgr_find_node(nodes, NEXT, v, nullptr));
    }
  }
  NodeList_destroy(current);
  // The loop consumes its own reference, so f stays valid for the caller.
  bdd_handle r = bdd_dup(f);
  while (!bdd_is_false(self->dd, r)) {
    bdd_handle c = nullptr;
    // Besides the assignment, c receives the cube that stands for it. The loop ends only because
    // this cube overlaps r, so that each round makes r strictly smaller.
    node_ptr asg = BddEnc_assign_symbols(self, r, symbols, true, &c);
    for (node_ptr l = asg; l != nullptr; l = cdr(l)) {
      OStream_nprintf(out, printer(self), "%N = %N\t", car(car(l)), cdr(car(l)));
    }
    OStream_printf(out, "\n");
    free_list(nodes, asg);
    bdd_handle nc = bdd_not(self->dd, c);
    // Replaces r in place by r without the cube just printed. The negated cube can be freed only
    // after this step.
    bdd_and_accumulate(self->dd, &r, nc);
    bdd_free(self->dd, nc);
    bdd_free(self->dd, c);
  }
  bdd_free(self->dd, r);
  NodeList_destroy(symbols);
}

// Deletes the scopes still open on the encoding. Their symbol lists belong to the callers and are
// left alone.
void bdd_enc_free_print_scopes(BddEnc_ptr self) {
  for (BddEncPrintScope* s : self->print_stack) delete s;
  self->print_stack.clear();
}

/* ------------------------------------------------------------ ADD dumps */

#include <cmath>
#include <cstdlib>
#include <string>

#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/enc/bdd/AddArray.h"
#include "tarvo/core/utils/ErrorMgr.h"

namespace {

// Writes all the diagrams of the array into one dump, labelled by position, and turns the
// package's result of 1 for success into 0, and anything else into 1.
int dump_addarray(BddEnc_ptr self, AddArray_ptr array, const char** labels, FILE* out, bool dot) {
  const int size = dd_get_size(self->dd);
  // Indexed by package variable. An entry stays null where the encoding has no name for the index,
  // or where its name table is shorter than the package's variable count.
  std::vector<char*> names(size, nullptr);
  for (int i = 0; i < size && (size_t)i < self->index_to_name.size(); ++i) {
    if (self->index_to_name[i] != nullptr) names[i] = sprint_node(printer(self), self->index_to_name[i]);
  }
  const std::vector<add_handle>& elems = AddArray_get_array(array);
  // The handles are copied without taking references: the array still owns them and must stay
  // alive during the dump.
  std::vector<DdkNode*> roots(elems.begin(), elems.end());
  const int ok = dot ? dd_dump_dot(self->dd, (int)roots.size(), roots.data(), (const char**)names.data(), labels, out)
                     : dd_dump_davinci(self->dd, (int)roots.size(), roots.data(), (const char**)names.data(), labels,
                                       out);
  // The strings come from sprint_node and belong to this function; free accepts the null entries.
  for (char* n : names) free(n);
  return ok == 1 ? 0 : 1;
}

}  // namespace

int BddEnc_dump_addarray_dot(BddEnc_ptr self, AddArray_ptr array, const char** labels, FILE* out) {
  return dump_addarray(self, array, labels, out, true);
}

int BddEnc_dump_addarray_davinci(BddEnc_ptr self, AddArray_ptr array, const char** labels, FILE* out) {
  return dump_addarray(self, array, labels, out, false);
}

// Dumps the expression held in the car of n, with format 1 for dot and 2 for davinci. The type is
// checked before the encoding is asked for diagrams, and an ill-typed or unsupported expression
// returns 1. An expression with one diagram keeps the plain label; with several, each gets its
// position in brackets, so four diagrams labelled w become w[0] to w[3].
int BddEnc_dump_expr(BddEnc_ptr self, node_ptr n, const char* label, int format, FILE* out) {
  node_ptr e = Compile_FlattenSexp(self->symb_table, car(n), nullptr);
  SymbType_ptr type = TypeChecker_get_expression_type(SymbTable_get_type_checker(self->symb_table), e, nullptr);
  auto* streams = (StreamMgr_ptr)TarvoEnv_get_value(self->environment, ENV_STREAM_MANAGER);
  if (type == nullptr || SymbType_is_error(type)) {
    StreamMgr_print_error(streams, "Type of expression is not correct\n");
    return 1;
  }
  if (SymbType_is_real(type) || SymbType_is_continuous(type) || SymbType_is_statement(type)) {
    StreamMgr_print_error(streams, "Type of expression is not supported\n");
    return 1;
  }
  AddArray_ptr a = BddEnc_expr_to_addarray(self, e, nullptr);
  const int k = AddArray_get_size(a);
  std::vector<std::string> texts;
  if (k == 1) {
    texts.emplace_back(label);
  } else {
    const int d = (int)std::log10((double)k);
    for (int i = 0; i < k; ++i) {
      char buf[32];
      snprintf(buf, sizeof buf, "[%0*d]", d, i);
      texts.push_back(std::string(label) + buf);
    }
  }
  // Holds pointers into texts, so it is filled only once texts is complete: a later push_back
  // there could move the strings and leave the pointers dangling.
  std::vector<const char*> labels;
  for (const std::string& s : texts) labels.push_back(s.c_str());
  if (format != 1 && format != 2) ErrorMgr_internal_error(ErrorMgr_of(self->environment), "Unknown format");
  const int r = dump_addarray(self, a, labels.data(), out, format == 1);
  AddArray_destroy(self->dd, a);
  return r;
}

/* -------------------------------------------------- formulas and primes */

#include "tarvo/core/compile/compileWrite.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/assoc.h"

// Turns f into an expression over vars and writes it to the stream's underlying file. The column
// is used only when indent is set.
void BddEnc_print_bdd_wff(BddEnc_ptr self, bdd_handle f, NodeList_ptr vars, bool dag, bool indent, int column,
                          OStream_ptr out) {
  node_ptr w = BddEnc_bdd_to_wff(self, f, vars);
  hash_ptr dag_info = nullptr;
  hash_ptr defines = nullptr;
  if (dag) {
    // The first table is filled from the expression, and the conversion then uses it and collects
    // the shared parts in the second. The converted expression refers to those parts, so they are
    // written after it, and both tables must live until then.
    dag_info = new_assoc();
    defines = new_assoc();
    Compile_make_dag_info(self->environment, w, dag_info);
    w = Compile_convert_to_dag(self->environment, self->symb_table, w, dag_info, defines);
  }
  FILE* file = OStream_get_stream(out);
  if (indent) {
    print_node_indent_at((MasterPrinter_ptr)TarvoEnv_get_value(self->environment, ENV_IWFF_PRINTER), file, w, column);
  } else {
    print_node(printer(self), file, w);
  }
  fprintf(file, "\n");
  if (dag) {
    fprintf(file, "\n");
    Compile_write_dag_defines(self->environment, file, defines);
    // Clears the contents of the two tables, so it has to run before the tables themselves are
    // freed.
    Compile_destroy_dag_info(self->environment, dag_info, defines);
    free_assoc(dag_info);
    free_assoc(defines);
  }
}

// Prints the model count, then at most one of the two details: show_models wins when both flags
// are set. For 8 models the line reads 8 (2^3), the exponent being log(8) / log(2).
void BddEnc_print_formula_info(BddEnc_ptr self, node_ptr predicate, bool show_models, bool show_formula,
                               OStream_ptr out) {
  bdd_handle f = BddEnc_expr_to_bdd(self, predicate, nullptr);
  const double m = BddEnc_get_minterms_of_bdd(self, f);
  OStream_printf(out, "formula models: %g (2^%g)\n", m, std::log(m) / std::log(2.0));
  if (show_models) {
    BddEnc_print_set_of_trans_models(self, f, out);
  } else if (show_formula) {
    NodeList_ptr vars = NodeList_create();
    NodeList_ptr layers = BaseEnc_get_committed_layers(self);
    for (ListIter_ptr it = NodeList_get_first_iter(layers); !ListIter_is_end(it); it = ListIter_get_next(it)) {
      auto layer = (SymbLayer_ptr)NodeList_get_elem_at(layers, it);
      SymbLayerIter iter;
      for (SymbLayer_gen_iter(layer, &iter, STT_STATE_FROZEN_VAR); !SymbLayer_iter_is_end(layer, &iter);
           SymbLayer_iter_next(layer, &iter)) {
        node_ptr v = SymbLayer_iter_get_symbol(layer, &iter);
        // Encoding bits are skipped so that the formula is written over the scalar variables they
        // encode.
        if (!BoolEnc_is_var_bit(self->bool_enc, v)) NodeList_append(vars, v);
      }
    }
    auto* streams = (StreamMgr_ptr)TarvoEnv_get_value(self->environment, ENV_STREAM_MANAGER);
    StreamMgr_print_output(streams, "\nFORMULA = \n");
    BddEnc_print_bdd_wff(self, f, vars, true, false, 0, out);
    NodeList_destroy(vars);
  }
  bdd_free(self->dd, f);
}

// Takes the expression from the car of n and rejects a non-boolean one before it is turned into a
// BDD. The report is framed by two lines of 70 hash marks.
void BddEnc_print_formula(TarvoEnv_ptr env, node_ptr n, bool show_models, bool show_formula) {
  auto enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  auto* streams = (StreamMgr_ptr)TarvoEnv_get_value(env, ENV_STREAM_MANAGER);
  SymbType_ptr type = TypeChecker_get_expression_type(SymbTable_get_type_checker(enc->symb_table), car(n), nullptr);
  if (type == nullptr || !SymbType_is_boolean(type)) {
    StreamMgr_print_error(streams, "expression is not a predicate.\n");
    return;
  }
  const std::string rule(70, '#');
  OStream_ptr out = StreamMgr_get_output_ostream(streams);
  OStream_printf(out, "%s\n", rule.c_str());
  BddEnc_print_formula_info(enc, car(n), show_models, show_formula, out);
  OStream_printf(out, "%s\n", rule.c_str());
}

// Returns one entry per prime, each a list of COLON nodes pairing a symbol with the value the
// prime gives it. The caller owns the returned array.
array_t* BddEnc_ComputePrimeImplicants(BddEnc_ptr self, const array_t* layer_names, bdd_handle f) {
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(self->environment, ENV_NODE_MGR);
  std::vector<node_ptr> symbols;
  // The three lists are merged into one vector and destroyed at once; the symbols themselves
  // remain valid.
  for (NodeList_ptr l : {SymbTable_get_layers_sf_i_symbols(self->symb_table, layer_names),
                         SymbTable_get_layers_sf_symbols(self->symb_table, layer_names),
                         SymbTable_get_layers_i_symbols(self->symb_table, layer_names)}) {
    for (ListIter_ptr it = NodeList_get_first_iter(l); !ListIter_is_end(it); it = ListIter_get_next(it)) {
      symbols.push_back((node_ptr)NodeList_get_elem_at(l, it));
    }
    NodeList_destroy(l);
  }
  bdd_handle mask = BddEnc_get_state_frozen_input_vars_mask_bdd(self);
  // The primes are those of f restricted by the mask, not of f alone.
  bdd_handle g = bdd_and(self->dd, f, mask);
  bdd_free(self->dd, mask);
  array_t* primes = bdd_compute_primes(self->dd, g);
  bdd_free(self->dd, g);
  array_t* result = array_alloc(node_ptr, array_count(primes));
  for (int i = 0; i < array_count(primes); ++i) {
    bdd_handle p = array_fetch(bdd_handle, primes, i);
    add_handle pa = bdd_to_add(self->dd, p);
    // The support is computed once per prime and serves for the membership test of every symbol.
    add_handle support = add_support(self->dd, pa);
    node_ptr literals = nullptr;
    for (node_ptr s : symbols) {
      // A symbol that the prime does not mention gets no literal.
      if (!BddEnc_is_var_in_cube(self, s, support)) continue;
      SymbType_ptr type = TypeChecker_get_expression_type(self->type_checker, s, nullptr);
      // Stops at word symbols, because the steps below read one value from a single diagram.
      if (type != nullptr && SymbType_is_word(type)) {
        ErrorMgr_internal_error(ErrorMgr_of(self->environment), "BddEnc_ComputePrimeImplicants: words not yet handled\n");
      }
      AddArray_ptr a = BddEnc_expr_to_addarray(self, s, nullptr);
      // Combines the prime with the diagram of the symbol, so that the value it takes under the
      // prime can be read as a leaf. If the prime sets x to 3, the literal becomes x : 3. The
      // value is read before the combined diagram is freed.
      add_handle restricted = add_if_then(self->dd, pa, AddArray_get_add(a));
      node_ptr value = add_value(self->dd, restricted);
      add_free(self->dd, restricted);
      AddArray_destroy(self->dd, a);
      // Literals are added at the front, so they stand in the reverse order of symbols.
      literals = NodeMgr_cons(nodes, NodeMgr_find_node(nodes, COLON, s, value), literals);
    }
    // Inserted even when the list is null, so that entry i of the result always belongs to prime
    // i.
    array_insert_last(node_ptr, result, literals);
    add_free(self->dd, support);
    add_free(self->dd, pa);
    bdd_free(self->dd, p);
  }
  // Releases just the container; each prime was freed in the loop.
  array_free(primes);
  return result;
}

// Lists which of vars occur in the cube, first as current and then as next variables. The cube is
// converted once to an ADD, the form the membership test takes, and that copy is freed at the end.
void BddEnc_print_vars_in_cube(BddEnc_ptr self, bdd_handle cube, node_ptr vars, OStream_ptr out) {
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(self->environment, ENV_NODE_MGR);
  add_handle c = bdd_to_add(self->dd, cube);
  OStream_printf(out, "Current VARS:\n");
  for (node_ptr l = vars; l != nullptr; l = cdr(l)) {
    if (BddEnc_is_var_in_cube(self, car(l), c)) OStream_nprintf(out, printer(self), "%N ", car(l));
  }
  OStream_printf(out, "\nNext VARS:\n");
  for (node_ptr l = vars; l != nullptr; l = cdr(l)) {
    node_ptr nv = NodeMgr_find_node(nodes, NEXT, car(l), nullptr);
    // Only state variables are tested for a next version; input and frozen variables have no
    // separate one.
    if (SymbTable_is_symbol_state_var(self->symb_table, car(l)) && BddEnc_is_var_in_cube(self, nv, c)) {
      OStream_nprintf(out, printer(self), "%N ", nv);
    }
  }
  OStream_printf(out, "\n");
  add_free(self->dd, c);
}

// Prints each pair in two parts, its state and then its input, with one scope nested in the other.
// The state scope stays open over all pairs, so changes_only applies from one state to the next.
void BddEnc_print_set_of_state_input_pairs(BddEnc_ptr self, bdd_handle f, bool changes_only, BddEncPrintFn fn,
                                           OStream_ptr out, void* arg) {
  const double n = BddEnc_get_minterms_of_bdd(self, f);
  if (n > 65536) {
    warn_too_many(self, "transitions");
    return;
  }
  const int count = (int)n;
  std::vector<bdd_handle> picked(count > 0 ? count : 1, nullptr);
  BddEnc_pick_all_terms_states_inputs(self, f, picked.data(), count);
  NodeList_ptr states = NodeList_create();
  NodeList_ptr inputs = NodeList_create();
  SymbTableIter iter;
  SYMB_TABLE_FOREACH(self->symb_table, iter, STT_STATE_FROZEN_VAR) {
    NodeList_append(states, SymbTable_iter_get_symbol(self->symb_table, &iter));
  }
  SYMB_TABLE_FOREACH(self->symb_table, iter, STT_INPUT_VAR) {
    NodeList_append(inputs, SymbTable_iter_get_symbol(self->symb_table, &iter));
  }
  OStream_inc_indent_size(out);
  BddEnc_print_bdd_begin(self, states, changes_only);
  for (int i = 0; i < count; ++i) {
    OStream_printf(out, "------- State-Input Pair %4.d ------\n", i + 1);
    BddEnc_print_bdd(self, picked[i], fn, out, arg);
    OStream_inc_indent_size(out);
    // A new scope for each pair has no remembered values, so the inputs are shown in full even
    // with changes_only.
    BddEnc_print_bdd_begin(self, inputs, changes_only);
    BddEnc_print_bdd(self, picked[i], fn, out, arg);
    // Must close before the next pair, so that the state scope is on top again when the next state
    // is printed.
    BddEnc_print_bdd_end(self);
    // Freed only here because both the state part and the input part are read from the same BDD.
    if (picked[i] != nullptr) bdd_free(self->dd, picked[i]);
    OStream_dec_indent_size(out);
  }
  OStream_printf(out, "-------------------------\n");
  OStream_dec_indent_size(out);
  BddEnc_print_bdd_end(self);
  NodeList_destroy(states);
  NodeList_destroy(inputs);
}
