// Flat model writer and the sharing of repeated subexpressions.
//
// Every walk over an expression (occurrence counting, rewriting with
// introduced names, removal of define chains) uses an explicit stack:
// written models may hold very deep expressions.
#include "tarvo/core/compile/compileWrite.h"
#include "tarvo/core/compile/compileWrite_private.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/NFunction.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/anonymizers/NodeAnonymizerBase.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"

// Writes a flat model as text, section by section, and replaces large or repeated subexpressions
// by names that it defines at the end. The public writers fill a WriterContext, which carries the
// output file, the symbol table, the model and the lookup tables through the helpers. For a whole
// model a DagSession first counts the subexpressions, then each written expression passes through
// flattening, removal of define chains where needed, and Compile_convert_to_dag, which draws on
// those counts and fills the table of new defines. That table is complete only after the last
// expression, so its list is written last, before the session frees the tables. The writers for
// the machine alone or the properties alone have no such tables and share nothing. The counter
// below is global and is reset by each session.
int dag_hits = 0;

namespace {

NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
MasterPrinter_ptr printer_of(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }

// Counting and rewriting both normalise first. The tables are keyed by node address, so an
// expression normalised in only one of the two would not be found in the other.
node_ptr normalise(TarvoEnv_ptr env, node_ptr e) {
  if (e == nullptr) return nullptr;
  return MasterNormalizer_normalize_node((MasterNormalizer_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER), e);
}

// Leaves are neither counted nor named: a name in place of a constant or a variable would save
// nothing.
bool is_dag_leaf(int t) {
  switch (t) {
    case FAILURE: case ARRAY: case FALSEEXP: case TRUEEXP: case SELF: case ATOM: case NUMBER: case DOT: case BIT:
    case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP:
    case UWCONST: case SWCONST: case TIME:
      return true;
    default:
      return false;
  }
}

// The two range tests rely on the numeric order of the node types between EX and TRIGGERED and
// between EBF and OP_ONCE, so a type added inside those ranges counts as temporal. WAWRITE is
// listed as well, which keeps it from being named.
bool is_temporal(int t) {
  return t == EU || t == AU || t == EBU || t == ABU || t == MINU || t == MAXU || (t >= EX && t <= TRIGGERED) ||
         t == RELEASES || (t >= EBF && t <= OP_ONCE) || t == WAWRITE;
}

// DagInfo cells: COLON(COLON(count, depth), eligible), fresh (not shared).
node_ptr make_info(NodeMgr_ptr nodes, const DagInfo& d) {
  // The cells must be private to one expression because bump_count changes them in place. A node
  // from NodeMgr_find_node would be shared by all expressions with the same numbers, and one bump
  // would then change the count of each.
  return NodeMgr_new_node(nodes, COLON, NodeMgr_new_node(nodes, COLON, NODE_FROM_INT(d.count), NODE_FROM_INT(d.depth)),
                          NODE_FROM_INT(d.eligible ? 1 : 0));
}
DagInfo read_info(node_ptr n) {
  return DagInfo{(unsigned)NODE_TO_INT(car(car(n))), (unsigned)NODE_TO_INT(cdr(car(n))), NODE_TO_INT(cdr(n)) != 0};
}
// Changes the cell the table already points to, so no new insertion is needed.
void bump_count(node_ptr n) { setcar(car(n), NODE_FROM_INT(NODE_TO_INT(car(car(n))) + 1)); }

// Children of a node for the DAG walks: WAWRITE has three.
std::vector<node_ptr> dag_children(node_ptr e) {
  // The second and third operands of WAWRITE sit in a helper node in cdr. That node is skipped, so
  // it is not counted or named as an expression of its own.
  if (node_get_type(e) == WAWRITE && cdr(e) != nullptr) return {car(e), car(cdr(e)), cdr(cdr(e))};
  return {car(e), cdr(e)};
}

// Walks children before parents and leaves one DagInfo per finished node on results. The table is
// kept by the caller, so calls for several expressions add up to counts over the whole model.
DagInfo count_occurrences(NodeMgr_ptr nodes, node_ptr root, hash_ptr table) {
  struct Frame { node_ptr e; bool expanded; };
  std::vector<Frame> stack{{root, false}};
  std::vector<DagInfo> results;
  while (!stack.empty()) {
    Frame f = stack.back();
    stack.pop_back();
    node_ptr e = f.e;
    if (!f.expanded) {
      if (e == nullptr || is_dag_leaf(node_get_type(e))) {
        results.push_back({1, 0, true});
        continue;
      }
      // A repeated expression is counted but not entered again. If c | (a & b) occurs twice, it
      // gets count 2, while the a & b inside it stays at 1, because naming the outer expression
      // already removes the inner repetition.
      node_ptr stored = (node_ptr)find_assoc(table, e);
      if (stored != nullptr) {
        bump_count(stored);
        results.push_back(read_info(stored));
        continue;
      }
      stack.push_back({e, true});
      // Pushed in reverse, so the first child is on top and is handled first.
      auto ch = dag_children(e);
      for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back({*it, false});
      continue;
    }
    const size_t n = dag_children(e).size();
    unsigned depth = 0;
    bool eligible = true;
    for (size_t i = 0; i < n; ++i) {
      // The last n results belong to this node's children. For a & (b | c) the inner node has
      // depth 1 and the whole has depth 2.
      DagInfo c = results[results.size() - n + i];
      depth = std::max(depth, c.depth);
      eligible = eligible && c.eligible;
    }
    results.resize(results.size() - n);
    const int t = node_get_type(e);
    DagInfo d{1, depth + 1, eligible};
    // A temporal node is left out of the table and marked not eligible, and that mark passes to
    // the nodes around it. So neither it nor anything that contains it gets a name.
    if (is_temporal(t)) {
      d.eligible = false;
    } else if (t != COLON && t != NEXT) {
      insert_assoc(table, e, make_info(nodes, d));
    }
    results.push_back(d);
  }
  return results.empty() ? DagInfo{1, 0, true} : results.back();
}


// An expression as the writer shows it: through the anonymiser when the
// model is obfuscated.
node_ptr shown(const WriterContext& c, node_ptr e) { return c.anonymizer != nullptr ? NodeAnonymizerBase_map_expr(c.anonymizer, e) : e; }

// Calls f on each element of a tree of AND and CONS nodes, left to right
// (null leaves skipped), without recursion.
template <class F>
void for_each_conjunct(node_ptr e, F f) {
  // The right side is pushed first so that the left side comes off the stack first. A CONTEXT
  // around a conjunction stops the splitting, since only AND and CONS are opened.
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
    f(x);
  }
}

// A null array gives an empty list, and the writers then print no layer sections.
std::vector<std::string> layers_of(const array_t* names) {
  std::vector<std::string> v;
  if (names == nullptr) return v;
  for (int i = 0; i < array_count(names); ++i) v.push_back(array_fetch(char*, const_cast<array_t*>(names), i));
  return v;
}

// The context of the flat writers.
WriterContext flat_context(TarvoEnv_ptr env, SymbTable_ptr st, FILE* out, bool force_flatten, const char* header,
                           const array_t* layer_names, FlatHierarchy_ptr hierarchy) {
  // Only the inputs are set here. Restriction, the anonymiser and the lookup tables keep the
  // defaults of WriterContext until the caller changes them.
  WriterContext c;
  c.env = env;
  c.symb_table = st;
  c.file = out;
  c.force_flatten = force_flatten;
  c.header = header;
  c.layer_names = layer_names;
  c.hierarchy = hierarchy;
  return c;
}

}  // namespace

// The expression with define chains resolved: a name of a define becomes
// the expression its chain of defines ends in.
node_ptr compile_get_rid_of_define_chain(WriterContext* ctx, node_ptr expr) {
  // Works from an explicit stack with two results per inner node. The context must already own a
  // define_chain_cache; the public writers create it before they print.
  WriterContext& c = *ctx;
  NodeMgr_ptr nodes = nodes_of(c.env);
  struct Frame { node_ptr e; bool expanded; };
  std::vector<Frame> stack{{expr, false}};
  std::vector<node_ptr> results;
  while (!stack.empty()) {
    Frame f = stack.back();
    stack.pop_back();
    node_ptr e = f.e;
    if (!f.expanded) {
      // Null is pushed as a result too, as each inner node takes back exactly two.
      if (e == nullptr) {
        results.push_back(nullptr);
        continue;
      }
      node_ptr cached = (node_ptr)find_assoc(c.define_chain_cache, e);
      if (cached != nullptr) {
        results.push_back(cached);
        continue;
      }
      const int t = node_get_type(e);
      switch (t) {
        case FAILURE: case FALSEEXP: case TRUEEXP: case NUMBER: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD:
        case UWCONST: case SWCONST: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case TIME:
          results.push_back(e);
          continue;
        case ATOM: case ARRAY: case DOT: case BIT: case NFUNCTION: {
          // Constants, variables and functions are replaced by their resolved names. A define is
          // followed to the end of its chain, and a name that resolves to none of these stays as
          // it was.
          ResolveSymbol_ptr r = SymbTable_resolve_symbol(c.symb_table, e, nullptr);
          node_ptr name = ResolveSymbol_get_resolved_name(r);
          if (ResolveSymbol_is_constant(r) || ResolveSymbol_is_var(r) || ResolveSymbol_is_function(r)) {
            results.push_back(name);
            continue;
          }
          node_ptr out = e;
          if (ResolveSymbol_is_define(r)) out = CompileFlatten_resolve_define_chains(c.symb_table, name, nullptr);
          insert_assoc(c.define_chain_cache, e, out);
          results.push_back(out);
          continue;
        }
        default:
          // The right child ends up on top, is finished first and leaves its result below the left
          // one. That is why the left result is taken back first further down; swapping one order
          // without the other would exchange the operands.
          stack.push_back({e, true});
          stack.push_back({car(e), false});
          stack.push_back({cdr(e), false});  // right first, as the results are read back
          continue;
      }
    }
    node_ptr l = results.back();
    results.pop_back();
    node_ptr r = results.back();
    results.pop_back();
    // If neither child changed, the manager returns the node that was already there.
    node_ptr out = NodeMgr_find_node(nodes, node_get_type(e), l, r);
    insert_assoc(c.define_chain_cache, e, out);
    results.push_back(out);
  }
  return results.back();
}

namespace {

// Without the two sharing tables this only normalises the expression.
node_ptr to_dag(WriterContext& c, node_ptr e) { return Compile_convert_to_dag(c.env, c.symb_table, e, c.dag_info, c.dag_defines); }

void print(WriterContext& c, node_ptr e) { print_node(printer_of(c.env), c.file, e); }

// An expression under a null context is taken as already flat and keeps its CONTEXT node, unless
// flattening is forced. Anything not wrapped in a CONTEXT is returned as it is.
node_ptr flatten_if_needed(WriterContext& c, node_ptr e) {
  if (e != nullptr && node_get_type(e) == CONTEXT && (c.force_flatten || car(e) != nullptr)) {
    return Compile_FlattenSexp(c.symb_table, cdr(e), car(e));
  }
  return e;
}

}  // namespace

// Returns false and writes nothing for null or the literal TRUE. The test is made on the
// expression as given, so one that becomes TRUE only through flattening is still written.
bool compile_write_flatten_expr(WriterContext* ctx, node_ptr e, const char* keyword) {
  WriterContext& c = *ctx;
  if (e == nullptr || e == ExprMgr_true((ExprMgr_ptr)TarvoEnv_get_value(c.env, ENV_EXPR_MANAGER))) return false;
  e = flatten_if_needed(c, e);
  e = compile_get_rid_of_define_chain(&c, e);
  fprintf(c.file, "%s ", keyword);
  // The anonymiser comes last: the sharing tables are keyed by the nodes with their real names,
  // and mapped nodes would not be found there.
  print(c, shown(c, to_dag(c, e)));
  fprintf(c.file, "\n\n");
  return true;
}

// Writes one section per conjunct: a & (b & c) under INIT gives three INIT sections. The result is
// false only for null, so true does not mean that text was written, as TRUE conjuncts are skipped.
bool compile_write_flatten_expr_split(WriterContext* ctx, node_ptr e, const char* keyword) {
  WriterContext& c = *ctx;
  if (e == nullptr) return false;
  for_each_conjunct(e, [&](node_ptr x) { compile_write_flatten_expr(&c, x, keyword); });
  return true;
}

namespace {

// A type of the obfuscated model: arrays are spelled out so that the values
// of enumerations can go through the anonymiser.
void compile_symbtype_obfuscated_print(WriterContext& c, SymbType_ptr t) {
  MasterPrinter_ptr printer = printer_of(c.env);
  // Peels off one array level per turn, so a nested type prints as array 0..3 of array 1..2 of,
  // followed by the element type.
  while (SymbType_is_array(t)) {
    fprintf(c.file, "array %d..%d of ", SymbType_get_array_lower_bound(t), SymbType_get_array_upper_bound(t));
    t = SymbType_get_array_subtype(t);
  }
  // Booleans are enumerations too, but their values are not names of the model, so they are left
  // to the plain type printer.
  if (SymbType_is_enum(t) && !SymbType_is_boolean(t)) {
    fprintf(c.file, "{");
    bool first = true;
    for (node_ptr l = SymbType_get_enum_type_values(t); l != nullptr; l = cdr(l)) {
      if (!first) fprintf(c.file, ", ");
      first = false;
      print_node(printer, c.file, shown(c, car(l)));
    }
    fprintf(c.file, "}");
    return;
  }
  SymbType_print(t, printer, c.file);
}

void print_type(WriterContext& c, SymbType_ptr t) {
  if (c.anonymizer != nullptr) {
    compile_symbtype_obfuscated_print(c, t);
    return;
  }
  SymbType_print(t, printer_of(c.env), c.file);
}

// Filter for restricted writing; arg is the hierarchy whose variable set decides what is kept.
bool compile_write_is_var_in_set(const SymbLayer_ptr, const node_ptr sym, void* arg) {
  return Set_IsMember(FlatHierarchy_get_vars((FlatHierarchy_ptr)arg), sym);
}

// Writes the variables of one layer, with a new section keyword only when the kind changes. The
// closing blank line appears only if at least one symbol passed the filter.
void compile_write_flatten_vars(WriterContext& c, SymbLayer_ptr layer, SymbKindMask mask) {
  SymbLayerIter iter;
  SymbLayer_gen_iter(layer, &iter, mask);
  if (c.restricted) SymbLayer_iter_set_filter(layer, &iter, compile_write_is_var_in_set, c.hierarchy);
  // No kind has the value -1, so the first variable always gets its keyword.
  int last_kind = -1;
  bool met = false;
  std::unordered_set<node_ptr> arrays_done;
  for (; !SymbLayer_iter_is_end(layer, &iter); SymbLayer_iter_next(layer, &iter)) {
    node_ptr v = SymbLayer_iter_get_symbol(layer, &iter);
    met = true;
    const int kind = SymbTable_is_symbol_input_var(c.symb_table, v) ? 2 : SymbTable_is_symbol_frozen_var(c.symb_table, v) ? 1 : 0;
    // Climbs from an element to the outermost array, so a[0][1] leads to a. The elements are
    // separate symbols, but the text must declare the array just once.
    node_ptr name = v;
    while (SymbTable_is_symbol_array_var_element(c.symb_table, name)) name = SymbTable_get_var_array_from_element(c.symb_table, name);
    if (name != v) {
      // The first element met writes the declaration of the whole array; later elements of it are
      // passed over.
      if (!arrays_done.insert(name).second) continue;
    }
    if (kind != last_kind) {
      fprintf(c.file, kind == 0 ? "VAR\n" : kind == 1 ? "FROZENVAR\n" : "IVAR\n");
      last_kind = kind;
    }
    print(c, name);
    fprintf(c.file, " : ");
    // After climbing, the type must be that of the array, since the type of v would describe only
    // one element.
    print_type(c, name != v ? SymbTable_get_variable_array_type(c.symb_table, name) : SymbTable_get_var_type(c.symb_table, v));
    if (SymbTable_is_var_non_continuous(c.symb_table, v)) fprintf(c.file, " noncontinuous");
    fprintf(c.file, ";\n");
  }
  if (met) fprintf(c.file, "\n");
}

// "name : t1 * t2 -> result;" for a function.
void write_fun_signature(WriterContext& c, node_ptr f) {
  NFunction_ptr fun = SymbTable_get_function(c.symb_table, f);
  print(c, shown(c, f));
  fprintf(c.file, " : ");
  NodeList_ptr args = NFunction_get_args(fun);
  bool first = true;
  for (ListIter_ptr it = NodeList_get_first_iter(args); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    if (!first) fprintf(c.file, " * ");
    first = false;
    print_type(c, (SymbType_ptr)NodeList_get_elem_at(args, it));
  }
  fprintf(c.file, " -> ");
  print_type(c, NFunction_get_return_type(fun));
  fprintf(c.file, ";\n");
}

// Repeats the FUN keyword for each function, and the restricted filter applies here as it does for
// variables.
void compile_write_flatten_funs(WriterContext& c, SymbLayer_ptr layer) {
  SymbLayerIter iter;
  SymbLayer_gen_iter(layer, &iter, STT_FUNCTION);
  if (c.restricted) SymbLayer_iter_set_filter(layer, &iter, compile_write_is_var_in_set, c.hierarchy);
  bool met = false;
  for (; !SymbLayer_iter_is_end(layer, &iter); SymbLayer_iter_next(layer, &iter)) {
    node_ptr f = SymbLayer_iter_get_symbol(layer, &iter);
    fprintf(c.file, "FUN\n");
    met = true;
    write_fun_signature(c, f);
  }
  if (met) fprintf(c.file, "\n");
}

// One define: its body flattened in its context, chain-free and shared.
void compile_write_flat_define_aux(WriterContext& c, node_ptr name, node_ptr body, node_ptr context) {
  print(c, name);
  fprintf(c.file, " := ");
  // A body with no context is taken as already flat, unless flattening is forced.
  if (context != nullptr || c.force_flatten) body = Compile_FlattenSexp(c.symb_table, body, context);
  body = CompileFlatten_resolve_define_chains(c.symb_table, body, nullptr);
  print(c, to_dag(c, body));
  fprintf(c.file, ";\n");
}

// The defines and array defines of a layer (d[i] written with d).
void write_defines(WriterContext& c, SymbLayer_ptr layer) {
  SymbLayerIter iter;
  SymbLayer_gen_iter(layer, &iter, (SymbKindMask)(STT_DEFINE | STT_ARRAY_DEFINE));
  std::unordered_set<node_ptr> arrays_done;
  bool keyword = false;
  for (; !SymbLayer_iter_is_end(layer, &iter); SymbLayer_iter_next(layer, &iter)) {
    node_ptr d = SymbLayer_iter_get_symbol(layer, &iter);
    node_ptr name = d;
    // Elements d[i] of an array define are written with the whole array.
    while (node_get_type(name) == ARRAY && SymbTable_is_symbol_array_define(c.symb_table, car(name))) name = car(name);
    if (!arrays_done.insert(name).second) continue;
    const bool is_array = SymbTable_is_symbol_array_define(c.symb_table, name);
    node_ptr body = is_array ? SymbTable_get_array_define_body(c.symb_table, name) : SymbTable_get_define_body(c.symb_table, name);
    node_ptr context = is_array ? SymbTable_get_array_define_context(c.symb_table, name)
                                : SymbTable_get_define_context(c.symb_table, name);
    if (c.restricted) {
      // In restricted writing a define is kept only if all variables its body depends on belong to
      // the hierarchy. Otherwise the output would refer to variables that it does not declare.
      Set_t deps = Formula_GetDependencies(c.symb_table, body, context);
      const bool keep = Set_Contains(FlatHierarchy_get_vars(c.hierarchy), deps);
      Set_ReleaseSet(deps);
      if (!keep) continue;
    }
    // The keyword waits for the first define that is kept, so a layer whose defines were all
    // dropped leaves no empty DEFINE section.
    if (!keyword) {
      fprintf(c.file, "DEFINE\n");
      keyword = true;
    }
    compile_write_flat_define_aux(c, name, body, context);
  }
  if (keyword) fprintf(c.file, "\n");
}

}  // namespace

// Returns whether a section was written. The constants a and b give the keyword on its own line
// and then a, b ; below it.
bool compile_write_constants(WriterContext* ctx) {
  WriterContext& c = *ctx;
  SymbTableIter iter;
  bool any = false;
  SYMB_TABLE_FOREACH(c.symb_table, iter, STT_CONSTANT) {
    node_ptr k = SymbTable_iter_get_symbol(c.symb_table, &iter);
    // Constants that are not names, such as numbers, need no declaration.
    if (node_get_type(k) != ATOM && node_get_type(k) != DOT) continue;
    fprintf(c.file, any ? ", " : "CONSTANTS\n ");
    any = true;
    print(c, shown(c, k));
  }
  if (any) fprintf(c.file, " ;\n");
  return any;
}

namespace {

// Writes up to three assignments per variable, in the order init(v), v, next(v). A variable with
// none of them gets no ASSIGN section.
void compile_write_flat_asgn(WriterContext& c, SymbLayer_ptr layer) {
  NodeMgr_ptr nodes = nodes_of(c.env);
  SymbLayerIter iter;
  SymbLayer_gen_iter(layer, &iter, STT_VAR);
  if (c.restricted) SymbLayer_iter_set_filter(layer, &iter, compile_write_is_var_in_set, c.hierarchy);
  for (; !SymbLayer_iter_is_end(layer, &iter); SymbLayer_iter_next(layer, &iter)) {
    node_ptr v = SymbLayer_iter_get_symbol(layer, &iter);
    // The hierarchy is searched with init(v) and next(v) as keys. These must come from
    // NodeMgr_find_node, since a freshly made node would have another address.
    node_ptr keys[3] = {NodeMgr_find_node(nodes, SMALLINIT, v, nullptr), v, NodeMgr_find_node(nodes, NEXT, v, nullptr)};
    node_ptr rhs[3];
    // A missing assignment is null and passes through the chain removal as null.
    for (int i = 0; i < 3; ++i) rhs[i] = compile_get_rid_of_define_chain(&c, FlatHierarchy_lookup_assign(c.hierarchy, keys[i]));
    if (rhs[0] == nullptr && rhs[1] == nullptr && rhs[2] == nullptr) continue;
    fprintf(c.file, "ASSIGN\n");
    for (int i = 0; i < 3; ++i) {
      if (rhs[i] == nullptr) continue;
      print(c, keys[i]);
      fprintf(c.file, " := ");
      print(c, to_dag(c, rhs[i]));
      fprintf(c.file, ";\n");
    }
    fprintf(c.file, "\n");
  }
  fprintf(c.file, "\n");
}

}  // namespace

// Takes a list of pairs and writes one section for each, with both halves passing separately
// through chain removal, sharing and the anonymiser.
void compile_write_flatten_expr_pair(WriterContext* ctx, node_ptr list, const char* keyword) {
  WriterContext& c = *ctx;
  for (node_ptr l = list; l != nullptr; l = cdr(l)) {
    node_ptr p = flatten_if_needed(c, car(l));
    // A pair kept in its nil context is written as it stands.
    if (p != nullptr && node_get_type(p) == CONTEXT) p = cdr(p);
    fprintf(c.file, "%s (", keyword);
    print(c, shown(c, to_dag(c, compile_get_rid_of_define_chain(&c, car(p)))));
    fprintf(c.file, ", ");
    print(c, shown(c, to_dag(c, compile_get_rid_of_define_chain(&c, cdr(p)))));
    fprintf(c.file, ")\n\n");
  }
}

namespace {

// JUSTICE (FAIRNESS when there is no compassion) and COMPASSION sections.
void write_fairness(WriterContext& c) {
  FlatHierarchy_ptr fh = c.hierarchy;
  // The name FAIRNESS is used only while there are no compassion constraints; next to COMPASSION
  // the same constraints are written as JUSTICE.
  const char* fairness = FlatHierarchy_get_compassion(fh) != nullptr ? "JUSTICE\n" : "FAIRNESS\n";
  for (node_ptr l = FlatHierarchy_get_justice(fh); l != nullptr; l = cdr(l)) {
    if (compile_write_flatten_expr(&c, car(l), fairness)) fprintf(c.file, "\n");
  }
  if (FlatHierarchy_get_compassion(fh) != nullptr) {
    compile_write_flatten_expr_pair(&c, FlatHierarchy_get_compassion(fh), "COMPASSION\n");
    fprintf(c.file, "\n");
  }
}

// The time domain of a timed model, when the environment has one.
void compile_write_model_annotations(WriterContext& c) {
  if (!TarvoEnv_has_value(c.env, "env_time_domain_type")) return;
  // The value is a small number stored in the pointer itself, not an address. The value 1 adds no
  // annotation, and a value outside 1 to 3 is an internal error.
  switch ((int)(intptr_t)TarvoEnv_get_value(c.env, "env_time_domain_type")) {
    case 1: break;
    case 2: fprintf(c.file, "@TIME_DOMAIN discrete\n\n"); break;
    case 3: fprintf(c.file, "@TIME_DOMAIN continuous\n\n"); break;
    default: ErrorMgr_internal_error(ErrorMgr_of(c.env), "reached invalid code");
  }
}

// Writes the machine part: variables, functions, defines, constants, assignments, constraints and
// fairness. Sections are grouped by kind first and by layer second, so the input variables of all
// layers come before any state variable.
void compile_write_flat_fsm(WriterContext& c) {
  OptsHandler_ptr opts = OptsHandler_of(c.env);
  const char* input = get_input_file(opts);
  fprintf(c.file, "-- Flattened FSM model generated from %s\n-- Dumped layers are: ", input != nullptr ? input : "stdin");
  const auto layers = layers_of(c.layer_names);
  for (const auto& l : layers) fprintf(c.file, "%s ", l.c_str());
  fprintf(c.file, "\n\n");
  compile_write_model_annotations(c);
  fprintf(c.file, "%s\n", c.header != nullptr ? c.header : "");
  struct KindSection { const char* comment; SymbKindMask mask; };
  const KindSection kinds[] = {{"-- Input variables from layer '%s'\n", STT_INPUT_VAR},
                               {"-- State variables from layer '%s'\n", STT_STATE_VAR},
                               {"-- Frozen variables from layer '%s'\n", STT_FROZEN_VAR}};
  for (const auto& k : kinds) {
    for (const auto& l : layers) {
      fprintf(c.file, k.comment, l.c_str());
      // A layer name that the symbol table does not know leaves only its comment line.
      SymbLayer_ptr layer = SymbTable_get_layer(c.symb_table, l.c_str());
      if (layer != nullptr) compile_write_flatten_vars(c, layer, k.mask);
    }
  }
  for (const auto& l : layers) {
    fprintf(c.file, "-- Functions from layer '%s'\n", l.c_str());
    SymbLayer_ptr layer = SymbTable_get_layer(c.symb_table, l.c_str());
    if (layer != nullptr) compile_write_flatten_funs(c, layer);
  }
  for (const auto& l : layers) {
    fprintf(c.file, "-- Defines from layer '%s'\n", l.c_str());
    SymbLayer_ptr layer = SymbTable_get_layer(c.symb_table, l.c_str());
    if (layer != nullptr) write_defines(c, layer);
  }
  // Constants are left out in backward compatible mode.
  if (!opt_backward_comp(opts) && compile_write_constants(&c)) fprintf(c.file, "\n");
  for (const auto& l : layers) {
    fprintf(c.file, "-- Assignments from layer '%s'\n", l.c_str());
    SymbLayer_ptr layer = SymbTable_get_layer(c.symb_table, l.c_str());
    if (layer != nullptr) compile_write_flat_asgn(c, layer);
  }
  FlatHierarchy_ptr fh = c.hierarchy;
  if (FlatHierarchy_get_init(fh) != nullptr) {
    compile_write_flatten_expr_split(&c, FlatHierarchy_get_init(fh), "INIT\n");
    fprintf(c.file, "\n");
  }
  if (FlatHierarchy_get_invar(fh) != nullptr) {
    compile_write_flatten_expr_split(&c, FlatHierarchy_get_invar(fh), "INVAR\n");
    fprintf(c.file, "\n");
  }
  if (FlatHierarchy_get_trans(fh) != nullptr) {
    compile_write_flatten_expr_split(&c, FlatHierarchy_get_trans(fh), "TRANS\n");
    fprintf(c.file, "\n");
  }
  node_ptr urgent = FlatHierarchy_get_urgent(fh);
  // A literal FALSE as urgent condition is not written for a full model; a restricted model writes
  // it as it stands.
  if (urgent != nullptr && (c.restricted || urgent != ExprMgr_false((ExprMgr_ptr)TarvoEnv_get_value(c.env, ENV_EXPR_MANAGER)))) {
    if (compile_write_flatten_expr_split(&c, urgent, "URGENT\n")) fprintf(c.file, "\n");
  }
  write_fairness(c);
  // Predicates and mirrors belong to the full model only.
  if (c.restricted) return;
  for (node_ptr l = FlatHierarchy_get_preds(fh); l != nullptr; l = cdr(l)) {
    node_ptr pred = car(l);
    // A predicate entry holds an equation in car and the bracketed part in cdr. The part between
    // angle brackets, with its := sign, is written only if the equation has a left side.
    node_ptr eq = car(pred);
    fprintf(c.file, "PRED ");
    fprintf(c.file, "[");
    print(c, cdr(pred));
    fprintf(c.file, "] ");
    if (car(eq) != nullptr) {
      fprintf(c.file, "<");
      print(c, car(eq));
      fprintf(c.file, "> := ");
    }
    print(c, cdr(eq));
    fprintf(c.file, ";\n");
  }
  fprintf(c.file, "\n");
  for (node_ptr l = FlatHierarchy_get_mirrors(fh); l != nullptr; l = cdr(l)) {
    fprintf(c.file, "MIRROR ");
    print(c, car(car(l)));
    fprintf(c.file, ";\n");
  }
}

// Each entry has the formula in car and an optional name in cdr. Entries that are the literal TRUE
// are skipped.
void write_property_list(WriterContext& c, node_ptr list, const char* keyword) {
  std::vector<node_ptr> items;
  // The entries are gathered first, so the loop below can use continue to pass over one of them.
  for_each_conjunct(list, [&](node_ptr x) { items.push_back(x); });
  ExprMgr_ptr em = (ExprMgr_ptr)TarvoEnv_get_value(c.env, ENV_EXPR_MANAGER);
  for (node_ptr p : items) {
    if (p == ExprMgr_true(em)) continue;
    fprintf(c.file, "%s ", keyword);
    node_ptr name = cdr(p);
    if (name != nullptr) {
      fprintf(c.file, "NAME ");
      print(c, name);
      fprintf(c.file, " := ");
    }
    node_ptr f = flatten_if_needed(c, car(p));
    print(c, to_dag(c, f));
    fprintf(c.file, ";\n\n");
  }
  if (list != nullptr) fprintf(c.file, "\n");
}

// Declared ahead because the property writer calls it before its definition.
void write_other_problems(WriterContext& c);

// The PSL properties cannot be flattened: a warning on the error stream and
// the properties as comments in the file.
void write_psl(WriterContext& c) {
  // Without PSL properties neither the warning nor the comment block appears.
  node_ptr psl = FlatHierarchy_get_pslspec(c.hierarchy);
  if (psl == nullptr) return;
  StreamMgr_ptr streams = StreamMgr_of(c.env);
  StreamMgr_print_error(streams, "\n********   WARNING   ********\n");
  StreamMgr_print_error(streams,
                        "This version does not support the flattening of PSL properties.\nHowever, for user's "
                        "convenience all the PSL properties will be dumped\nas comments in the output file.\n");
  StreamMgr_print_error(streams, "******** END WARNING ********\n\n");
  compile_write_flatten_psl(&c, psl);
}

// Other problems come after the properties, and the blank line between them is written even if
// there were no properties.
void compile_write_flat_specs(WriterContext& c) {
  FlatHierarchy_ptr fh = c.hierarchy;
  write_property_list(c, FlatHierarchy_get_spec(fh), "CTLSPEC\n");
  write_property_list(c, FlatHierarchy_get_compute(fh), "COMPUTE\n");
  write_property_list(c, FlatHierarchy_get_ltlspec(fh), "LTLSPEC\n");
  write_property_list(c, FlatHierarchy_get_invarspec(fh), "INVARSPEC\n");
  write_psl(c);
  fprintf(c.file, "\n");
  write_other_problems(c);
}

}  // namespace

// Each property becomes a comment, with its name if it has one, so the written model can still be
// read back without it.
void compile_write_flatten_psl(WriterContext* ctx, node_ptr list) {
  WriterContext& c = *ctx;
  if (list == nullptr) return;
  fprintf(c.file,
          "--- Dumping of PSL properties is not supported by this version of the system.\n--- However, the PSL "
          "properties had been dumped here for user's convenience,\n--- as the occurred in the original model. \n");
  for (node_ptr l = list; l != nullptr; l = cdr(l)) {
    node_ptr p = car(l);
    fprintf(c.file, "-- PSLSPEC\n--   ");
    if (cdr(p) != nullptr) {
      fprintf(c.file, "NAME ");
      print(c, cdr(p));
      fprintf(c.file, " := ");
    }
    print(c, to_dag(c, car(p)));
    fprintf(c.file, "\n\n");
  }
}

namespace {

void write_other_problems(WriterContext& c) {
  FlatHierarchy_ptr fh = c.hierarchy;
  for (node_ptr l = FlatHierarchy_get_psynth_problems(fh); l != nullptr; l = cdr(l)) {
    // These entries are flattened in the null context before their parts are taken, since the
    // parts of interest are those of the flattened node.
    node_ptr p = Compile_FlattenSexp(c.symb_table, car(l), nullptr);
    fprintf(c.file, "PARSYNTH ");
    print(c, car(p));
    fprintf(c.file, ";\n");
    // A blank line separates entries; the one after the loop closes the group, even an empty one.
    if (cdr(l) != nullptr) fprintf(c.file, "\n");
  }
  fprintf(c.file, "\n");
  for (node_ptr l = FlatHierarchy_get_kltl_problems(fh); l != nullptr; l = cdr(l)) {
    fprintf(c.file, "KLTLPROBLEM ");
    print(c, car(car(l)));
    fprintf(c.file, ";\n");
    if (cdr(l) != nullptr) fprintf(c.file, "\n");
  }
  fprintf(c.file, "\n");
  // Here the name is in cdr and the body in car, so the two are printed in reverse order.
  for (node_ptr l = FlatHierarchy_get_property_patterns(fh); l != nullptr; l = cdr(l)) {
    node_ptr p = Compile_FlattenSexp(c.symb_table, car(l), nullptr);
    fprintf(c.file, "DEFINE_PROPERTY ");
    print(c, cdr(p));
    fprintf(c.file, " := ");
    print(c, car(p));
    fprintf(c.file, ";\n");
    if (cdr(l) != nullptr) fprintf(c.file, "\n");
  }
  fprintf(c.file, "\n");
}

}  // namespace

// Counts over the model before anything is written, since the first occurrence of an expression
// can only be replaced by a name if its later ones are already known. The caller owns the returned
// table.
hash_ptr compile_create_dag_info_from_hierarchy(WriterContext* ctx) {
  WriterContext& c = *ctx;
  hash_ptr info = new_assoc();
  auto add = [&](node_ptr e) {
    // Define chains are removed before counting, as the section writers do before sharing. Without
    // this the counted nodes would not be those looked up later.
    if (e != nullptr) Compile_make_dag_info(c.env, compile_get_rid_of_define_chain(&c, e), info);
  };
  FlatHierarchy_ptr fh = c.hierarchy;
  NodeMgr_ptr nodes = nodes_of(c.env);
  add(FlatHierarchy_get_init(fh));
  add(FlatHierarchy_get_invar(fh));
  add(FlatHierarchy_get_trans(fh));
  add(FlatHierarchy_get_urgent(fh));
  add(FlatHierarchy_get_justice(fh));
  add(FlatHierarchy_get_compassion(fh));
  // The same three keys as in the assignment writer: v, init(v) and next(v).
  Set_t vars = FlatHierarchy_get_vars(fh);
  SET_FOREACH(vars, it) {
    node_ptr v = (node_ptr)Set_GetMember(vars, it);
    add(FlatHierarchy_lookup_assign(fh, v));
    add(FlatHierarchy_lookup_assign(fh, NodeMgr_find_node(nodes, SMALLINIT, v, nullptr)));
    add(FlatHierarchy_lookup_assign(fh, NodeMgr_find_node(nodes, NEXT, v, nullptr)));
  }
  SymbTableIter iter;
  // Walks the defines of the whole symbol table, not only those of the layers to be written, so a
  // define outside them still adds to the counts.
  SYMB_TABLE_FOREACH(c.symb_table, iter, STT_DEFINE) {
    node_ptr d = SymbTable_iter_get_symbol(c.symb_table, &iter);
    node_ptr body = SymbTable_get_define_body(c.symb_table, d);
    node_ptr ctx = SymbTable_get_define_context(c.symb_table, d);
    // The same choice as in compile_write_flat_define_aux, so that the counted body is the one
    // written.
    add(ctx != nullptr || c.force_flatten ? Compile_FlattenSexp(c.symb_table, body, ctx) : body);
  }
  for (node_ptr list : {FlatHierarchy_get_spec(fh), FlatHierarchy_get_compute(fh), FlatHierarchy_get_ltlspec(fh),
                        FlatHierarchy_get_invarspec(fh)}) {
    if (c.det_layer != nullptr) {
      // Booleanising the whole list declares the determinisation variables
      // of its properties in the layer, before the machine part is written.
      if (list != nullptr) add(c.booleanize(c.bdd_enc, c.det_layer, Compile_FlattenSexp(c.symb_table, list, nullptr)));
      continue;
    }
    // Without a determinisation layer, a list whose first element is not a CONTEXT node adds
    // nothing to the counts.
    if (list == nullptr || car(list) == nullptr || node_get_type(car(list)) != CONTEXT) continue;
    add(c.force_flatten || car(car(list)) != nullptr ? Compile_FlattenSexp(c.symb_table, list, nullptr) : list);
  }
  return info;
}

namespace {

// The sharing of a whole model's writing: with the daggifier on, the
// occurrence counts over the model and the defines introduced for shared
// subexpressions; the tables are released with the session.
struct DagSession {
  // A reference, so that the tables made here are seen by the code that writes with this context.
  // The context must therefore outlive the session.
  WriterContext& c;
  explicit DagSession(WriterContext& ctx) : c(ctx) {
    dag_hits = 0;
    // Must exist before the counting below, which already removes define chains through this
    // cache.
    c.define_chain_cache = new_assoc();
    if (opt_is_daggifier_enabled(OptsHandler_of(c.env))) {
      c.dag_info = compile_create_dag_info_from_hierarchy(&c);
      c.dag_defines = new_assoc();
    }
  }
  ~DagSession() {
    // The cells held in the two tables are released first, then the tables themselves; after
    // free_assoc the cells could no longer be reached.
    if (c.dag_info != nullptr || c.dag_defines != nullptr) Compile_destroy_dag_info(c.env, c.dag_info, c.dag_defines);
    if (c.dag_info != nullptr) free_assoc(c.dag_info);
    if (c.dag_defines != nullptr) free_assoc(c.dag_defines);
    free_assoc(c.define_chain_cache);
  }
  // A copy would free the same tables a second time.
  DagSession(const DagSession&) = delete;
  DagSession& operator=(const DagSession&) = delete;
};

// The introduced defines in the order they were made. The table is keyed by
// node addresses, so walking it directly would order the written defines
// differently from run to run; the fresh names carry an increasing counter,
// and ordering by it (shorter numbers first, then by text) gives creation
// order, that is, first occurrence during the rewriting walk.
std::vector<node_ptr> dag_defines_in_order(hash_ptr dag_defines) {
  std::vector<std::pair<std::string, node_ptr>> entries;
  // The callback captures nothing so that it can be passed as a plain function; the vector travels
  // through arg.
  assoc_foreach(
      dag_defines,
      [](void*, void* value, void* arg) -> assoc_retval {
        node_ptr d = (node_ptr)value;
        std::string key;
        if (d != nullptr) {
          // An entry is COLON(EQDEF(name, body), count), so the name is two steps down. For a DOT
          // name the text is in its right part.
          node_ptr name = car(car(d));
          if (name != nullptr && node_get_type(name) == DOT) name = cdr(name);
          if (name != nullptr && node_get_type(name) == ATOM) key = UStringMgr_get_string_text((string_ptr)car(name));
        }
        ((std::vector<std::pair<std::string, node_ptr>>*)arg)->emplace_back(std::move(key), d);
        return ASSOC_CONTINUE;
      },
      &entries);
  // Comparing the lengths first puts __expr9 before __expr10; plain text order would reverse them.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    if (a.first.size() != b.first.size()) return a.first.size() < b.first.size();
    return a.first < b.first;
  });
  std::vector<node_ptr> out;
  out.reserve(entries.size());
  for (auto& e : entries) out.push_back(e.second);
  return out;
}

}  // namespace

// The defines introduced for shared subexpressions (those used at least
// once), names shown as the model shows them; each one's occurrence count
// goes to the log when verbose.
void compile_write_dag_define_list(WriterContext* ctx) {
  // Must run after the last expression is converted, as any conversion can still add entries.
  WriterContext& c = *ctx;
  const std::vector<node_ptr> entries = dag_defines_in_order(c.dag_defines);
  bool first = true;
  for (node_ptr d : entries) {
    if (d == nullptr || NODE_TO_INT(cdr(d)) == 0) continue;
    if (first) fprintf(c.file, "-- Symbols introduced by the dumper:\n");
    first = false;
    if (opt_verbose_level_gt(OptsHandler_of(c.env), 0)) {
      Logger_log((Logger_ptr)TarvoEnv_get_value(c.env, ENV_LOGGER), "-- occurrences: %d\n", NODE_TO_INT(cdr(d)) + 1);
    }
    fprintf(c.file, "DEFINE ");
    // The EQDEF cell holds name and body together, so the anonymiser maps both in one pass.
    print(c, shown(c, car(d)));
    fprintf(c.file, " ;\n\n");
  }
}

void compile_print_dag_statistics(WriterContext* ctx) {
  WriterContext& c = *ctx;
  // Goes to the error stream, so the figures do not mix with a model written to standard output.
  // The table of defines must exist; the callers check this.
  if (!opt_get_daggifier_statistics(OptsHandler_of(c.env))) return;
  StreamMgr_ptr streams = StreamMgr_of(c.env);
  const std::string stars(80, '*');
  StreamMgr_print_error(streams, "%s\n DAG Statistics:\n", stars.c_str());
  StreamMgr_print_error(streams, "\tNumber of introduced defines: %d\n", (int)c.dag_defines->num_entries);
  StreamMgr_print_error(streams, "\tNumber of hits: %d\n", dag_hits);
  StreamMgr_print_error(streams, "%s\n", stars.c_str());
}

namespace {

void write_model(TarvoEnv_ptr env, FILE* out, SymbTable_ptr st, const array_t* layer_names, const char* header,
                 FlatHierarchy_ptr fh, bool force_flatten, bool restricted) {
  // The restriction is set before the session starts and the session before the first output,
  // since the sharing needs the finished counts.
  WriterContext c = flat_context(env, st, out, force_flatten, header, layer_names, fh);
  c.restricted = restricted;
  DagSession session(c);
  compile_write_flat_fsm(c);
  compile_write_flat_specs(c);
  // With the daggifier off there is no table, so both the list and the statistics are skipped.
  if (c.dag_defines != nullptr) {
    compile_write_dag_define_list(&c);
    compile_print_dag_statistics(&c);
  }
}

/* ------------------------------------------------------- obfuscated writer */

// Variables of one kind, names and enumeration values mapped; a variable
// array is declared once; never " noncontinuous"; always a closing "\n".
void compile_write_obfuscated_flatten_vars(WriterContext& c, SymbLayer_ptr layer, SymbKindMask mask) {
  SymbLayerIter iter;
  SymbLayer_gen_iter(layer, &iter, mask);
  int last_kind = -1;
  std::unordered_set<node_ptr> arrays_done;
  for (; !SymbLayer_iter_is_end(layer, &iter); SymbLayer_iter_next(layer, &iter)) {
    node_ptr v = SymbLayer_iter_get_symbol(layer, &iter);
    const int kind = SymbTable_is_symbol_input_var(c.symb_table, v) ? 2 : SymbTable_is_symbol_frozen_var(c.symb_table, v) ? 1 : 0;
    node_ptr name = v;
    while (SymbTable_is_symbol_array_var_element(c.symb_table, name)) name = SymbTable_get_var_array_from_element(c.symb_table, name);
    // As in the plain writer, only the first element of an array declares it, under the array's
    // mapped name.
    if (name != v && !arrays_done.insert(name).second) continue;
    if (kind != last_kind) {
      fprintf(c.file, kind == 0 ? "VAR\n" : kind == 1 ? "FROZENVAR\n" : "IVAR\n");
      last_kind = kind;
    }
    print(c, shown(c, name));
    fprintf(c.file, " : ");
    compile_symbtype_obfuscated_print(
        c, name != v ? SymbTable_get_variable_array_type(c.symb_table, name) : SymbTable_get_var_type(c.symb_table, v));
    fprintf(c.file, ";\n");
  }
  fprintf(c.file, "\n");
}

// One define: mapped name, body flattened, chain-free, shared, then mapped.
void compile_write_obfuscated_flat_define_aux(WriterContext& c, node_ptr d) {
  // The lookups use the real name d; the mapped one exists only in the output.
  node_ptr body = SymbTable_get_define_body(c.symb_table, d);
  node_ptr context = SymbTable_get_define_context(c.symb_table, d);
  if (context != nullptr || c.force_flatten) body = Compile_FlattenSexp(c.symb_table, body, context);
  body = CompileFlatten_resolve_define_chains(c.symb_table, body, nullptr);
  print(c, shown(c, d));
  fprintf(c.file, " := ");
  print(c, shown(c, to_dag(c, body)));
  fprintf(c.file, ";\n");
}

// Blocks of the flat writer; with the context's anonymiser set, each
// expression is shared first and then mapped.
bool compile_write_obfuscated_flatten_expr(WriterContext& c, node_ptr e, const char* keyword) {
  return compile_write_flatten_expr(&c, e, keyword);
}
bool compile_write_obfuscated_flatten_expr_split(WriterContext& c, node_ptr e, const char* keyword) {
  return compile_write_flatten_expr_split(&c, e, keyword);
}

// Properties: the name in clear, the formula flattened, shared and mapped;
// "\n\n" after each (no semicolon), "\n" after a non-empty list.
void compile_write_obfuscated_flatten_spec_split(WriterContext& c, node_ptr list, const char* keyword) {
  // Entries have the formula in car and the name in cdr, as in write_property_list.
  std::vector<node_ptr> items;
  for_each_conjunct(list, [&](node_ptr x) { items.push_back(x); });
  for (node_ptr p : items) {
    fprintf(c.file, "%s ", keyword);
    if (cdr(p) != nullptr) {
      fprintf(c.file, "NAME ");
      print(c, cdr(p));
      fprintf(c.file, " := ");
    }
    print(c, shown(c, to_dag(c, flatten_if_needed(c, car(p)))));
    fprintf(c.file, "\n\n");
  }
  if (!items.empty()) fprintf(c.file, "\n");
}

void write_obfuscated_model(WriterContext& c) {
  OptsHandler_ptr opts = OptsHandler_of(c.env);
  const char* input = get_input_file(opts);
  fprintf(c.file, "-- Obfuscated and flattened FSM model generated from %s\n-- Dumped layers are: ",
          input != nullptr ? input : "stdin");
  const auto layers = layers_of(c.layer_names);
  for (const auto& l : layers) fprintf(c.file, "%s ", l.c_str());
  fprintf(c.file, "\n\n%s\n", c.header != nullptr ? c.header : "");
  // The count function lets a layer without variables of that kind keep its comment line but skip
  // the section.
  struct KindSection { const char* comment; SymbKindMask mask; int (*count)(const SymbLayer_ptr); };
  const KindSection kinds[] = {{"-- Input variables from layer '%s'\n", STT_INPUT_VAR, SymbLayer_get_input_vars_num},
                               {"-- State variables from layer '%s'\n", STT_STATE_VAR, SymbLayer_get_state_vars_num},
                               {"-- Frozen variables from layer '%s'\n", STT_FROZEN_VAR, SymbLayer_get_frozen_vars_num}};
  for (const auto& k : kinds) {
    for (const auto& l : layers) {
      fprintf(c.file, k.comment, l.c_str());
      SymbLayer_ptr layer = SymbTable_get_layer(c.symb_table, l.c_str());
      if (layer != nullptr && k.count(layer) > 0) compile_write_obfuscated_flatten_vars(c, layer, k.mask);
    }
  }
  // Shares the plain function writer, which maps the names itself because the anonymiser is set in
  // the context.
  for (const auto& l : layers) {
    SymbLayer_ptr layer = SymbTable_get_layer(c.symb_table, l.c_str());
    if (layer != nullptr && SymbLayer_get_functions_num(layer) > 0) compile_write_flatten_funs(c, layer);
  }
  for (const auto& l : layers) {
    SymbLayer_ptr layer = SymbTable_get_layer(c.symb_table, l.c_str());
    if (layer == nullptr || SymbLayer_get_defines_num(layer) == 0) continue;
    fprintf(c.file, "DEFINE\n");
    SymbLayerIter iter;
    SymbLayer_gen_iter(layer, &iter, STT_DEFINE);
    for (; !SymbLayer_iter_is_end(layer, &iter); SymbLayer_iter_next(layer, &iter)) {
      compile_write_obfuscated_flat_define_aux(c, SymbLayer_iter_get_symbol(layer, &iter));
    }
    fprintf(c.file, "\n");
  }
  if (!opt_backward_comp(opts)) {
    compile_write_constants(&c);
    fprintf(c.file, "\n");
  }
  NodeMgr_ptr nodes = nodes_of(c.env);
  for (const auto& l : layers) {
    fprintf(c.file, "-- Assignments from layer '%s'\n", l.c_str());
    SymbLayer_ptr layer = SymbTable_get_layer(c.symb_table, l.c_str());
    if (layer == nullptr) continue;
    SymbLayerIter iter;
    SymbLayer_gen_iter(layer, &iter, STT_VAR);
    for (; !SymbLayer_iter_is_end(layer, &iter); SymbLayer_iter_next(layer, &iter)) {
      node_ptr v = SymbLayer_iter_get_symbol(layer, &iter);
      // The keys keep the real names, as the hierarchy knows no others; they are mapped only when
      // printed.
      node_ptr keys[3] = {NodeMgr_find_node(nodes, SMALLINIT, v, nullptr), v, NodeMgr_find_node(nodes, NEXT, v, nullptr)};
      node_ptr rhs[3];
      for (int i = 0; i < 3; ++i) {
        rhs[i] = shown(c, compile_get_rid_of_define_chain(&c, FlatHierarchy_lookup_assign(c.hierarchy, keys[i])));
      }
      if (rhs[0] == nullptr && rhs[1] == nullptr && rhs[2] == nullptr) continue;
      fprintf(c.file, "ASSIGN\n");
      for (int i = 0; i < 3; ++i) {
        if (rhs[i] == nullptr) continue;
        print(c, shown(c, keys[i]));
        fprintf(c.file, " := ");
        print(c, to_dag(c, rhs[i]));
        fprintf(c.file, ";\n");
      }
      fprintf(c.file, "\n");
    }
    fprintf(c.file, "\n");
  }
  FlatHierarchy_ptr fh = c.hierarchy;
  // The four constraint kinds share one loop, and the order in this table is the order in the
  // output.
  const std::pair<node_ptr, const char*> sections[] = {{FlatHierarchy_get_init(fh), "INIT\n"},
                                                       {FlatHierarchy_get_invar(fh), "INVAR\n"},
                                                       {FlatHierarchy_get_trans(fh), "TRANS\n"},
                                                       {FlatHierarchy_get_urgent(fh), "URGENT\n"}};
  for (const auto& sct : sections) {
    if (sct.first == nullptr) continue;
    compile_write_obfuscated_flatten_expr_split(c, sct.first, sct.second);
    fprintf(c.file, "\n");
  }
  const char* fairness = FlatHierarchy_get_compassion(fh) != nullptr ? "JUSTICE\n" : "FAIRNESS\n";
  for (node_ptr l = FlatHierarchy_get_justice(fh); l != nullptr; l = cdr(l)) {
    if (compile_write_obfuscated_flatten_expr(c, car(l), fairness)) fprintf(c.file, "\n");
  }
  if (FlatHierarchy_get_compassion(fh) != nullptr) {
    compile_write_flatten_expr_pair(&c, FlatHierarchy_get_compassion(fh), "COMPASSION\n");
    fprintf(c.file, "\n");
  }
  compile_write_obfuscated_flatten_spec_split(c, FlatHierarchy_get_spec(fh), "CTLSPEC\n");
  compile_write_obfuscated_flatten_spec_split(c, FlatHierarchy_get_compute(fh), "COMPUTE\n");
  compile_write_obfuscated_flatten_spec_split(c, FlatHierarchy_get_ltlspec(fh), "LTLSPEC\n");
  compile_write_obfuscated_flatten_spec_split(c, FlatHierarchy_get_invarspec(fh), "INVARSPEC\n");
  write_psl(c);
}

}  // namespace

DagInfo Compile_make_dag_info(TarvoEnv_ptr env, node_ptr expr, hash_ptr dag_info) {
  // Returns the record of the whole expression and adds its subexpressions to dag_info. Repeated
  // calls with one table accumulate.
  return count_occurrences(nodes_of(env), normalise(env, expr), dag_info);
}

// Rebuilds the expression from the leaves up and replaces chosen subexpressions by fresh names,
// whose definitions go into dag_defines. Passing the same table again lets later expressions reuse
// names introduced by earlier ones.
node_ptr Compile_convert_to_dag(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr expr, hash_ptr dag_info,
                                hash_ptr dag_defines) {
  node_ptr root = normalise(env, expr);
  if (dag_info == nullptr && dag_defines == nullptr) return root;
  OptsHandler_ptr opts = OptsHandler_of(env);
  const unsigned count_threshold = (unsigned)opt_get_daggifier_counter_threshold(opts);
  const unsigned depth_threshold = (unsigned)opt_get_daggifier_depth_threshold(opts);
  NodeMgr_ptr nodes = nodes_of(env);
  struct Frame { node_ptr e; bool expanded; bool name_it; };
  std::vector<Frame> stack{{root, false, false}};
  std::vector<node_ptr> results;
  while (!stack.empty()) {
    Frame f = stack.back();
    stack.pop_back();
    node_ptr e = f.e;
    if (!f.expanded) {
      // A function call is kept whole, so its arguments are not rewritten.
      if (e == nullptr || is_dag_leaf(node_get_type(e)) || node_get_type(e) == NFUNCTION) {
        results.push_back(e);
        continue;
      }
      // Already named: the name is used at once without entering the expression, and the use is
      // recorded both in the entry and in the global counter. This test comes before the counts,
      // so the same expression cannot get a second name.
      node_ptr def = dag_defines != nullptr ? (node_ptr)find_assoc(dag_defines, e) : nullptr;
      if (def != nullptr) {
        ++dag_hits;
        setcdr(def, NODE_FROM_INT(NODE_TO_INT(cdr(def)) + 1));
        results.push_back(car(car(def)));
        continue;
      }
      node_ptr info = dag_info != nullptr ? (node_ptr)find_assoc(dag_info, e) : nullptr;
      bool name_it = false;
      if (info != nullptr && dag_defines != nullptr) {
        DagInfo d = read_info(info);
        // Two ways to earn a name: enough occurrences, or enough depth with at least two. With
        // thresholds of 3 for the count and 2 for the depth, an expression of depth 2 seen twice
        // is named, while one of depth 1 needs three occurrences.
        name_it = d.eligible && (d.count >= count_threshold || (d.depth >= depth_threshold && d.count > 1));
      }
      stack.push_back({e, true, name_it});
      // First child on top: children are rewritten left to right, so names
      // are introduced in the order a recursive walk meets them.
      auto ch = dag_children(e);
      for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back({*it, false, false});
      continue;
    }
    auto ch = dag_children(e);
    std::vector<node_ptr> kids(ch.size());
    // The last child's result is on top, so the array is filled from its end.
    for (size_t i = ch.size(); i-- > 0;) {
      kids[i] = results.back();
      results.pop_back();
    }
    // The helper node of WAWRITE was skipped on the way down, so it is rebuilt here with its own
    // type around the second and third operand.
    node_ptr rebuilt = ch.size() == 3
                           ? NodeMgr_find_node(nodes, WAWRITE, kids[0], NodeMgr_find_node(nodes, node_get_type(cdr(e)), kids[1], kids[2]))
                           : NodeMgr_find_node(nodes, node_get_type(e), kids[0], kids[1]);
    // The name is made after the children are done, so the stored body already uses the names of
    // its inner parts. The key is the expression before rewriting, because later occurrences will
    // be looked up in that form.
    if (f.name_it) {
      node_ptr name = SymbTable_get_fresh_symbol_name(st, "__expr");
      // A private cell, as its use count is changed in place on later hits.
      insert_assoc(dag_defines, e,
                   NodeMgr_new_node(nodes, COLON, NodeMgr_new_node(nodes, EQDEF, name, rebuilt), NODE_FROM_INT(1)));
      results.push_back(name);
    } else {
      results.push_back(rebuilt);
    }
  }
  return results.back();
}

void Compile_write_dag_defines(TarvoEnv_ptr env, FILE* out, hash_ptr dag_defines) {
  // Nothing was shared, so there is nothing to list.
  if (dag_defines == nullptr) return;
  WriterContext c;
  c.env = env;
  c.file = out;
  c.dag_defines = dag_defines;
  compile_write_dag_define_list(&c);
}

void Compile_declare_dag_defines_in_layer(SymbLayer_ptr layer, hash_ptr dag_defines) {
  // Declares in creation order, so inner expressions come before the outer ones that use them. The
  // context is null because the bodies are already flat. The table must not be null.
  for (node_ptr d : dag_defines_in_order(dag_defines)) {
    if (d != nullptr) SymbLayer_declare_define(layer, car(car(d)), nullptr, cdr(car(d)));
  }
}

void Compile_destroy_dag_info(TarvoEnv_ptr env, hash_ptr dag_info, hash_ptr dag_defines) {
  NodeMgr_ptr nodes = nodes_of(env);
  // Frees just the two cells made with NodeMgr_new_node for an entry: the outer COLON and the node
  // in its car. Names, bodies and keys are shared nodes of the manager and must stay.
  auto free_cells = [](void*, void* value, void* arg) -> assoc_retval {
    node_ptr n = (node_ptr)value;
    if (n != nullptr) {
      NodeMgr_free_node((NodeMgr_ptr)arg, car(n));
      NodeMgr_free_node((NodeMgr_ptr)arg, n);
    }
    return ASSOC_DELETE;
  };
  // Empties the tables but does not free them; the owner still has to call free_assoc.
  if (dag_info != nullptr) clear_assoc_and_free_entries_arg(dag_info, free_cells, nodes);
  if (dag_defines != nullptr) clear_assoc_and_free_entries_arg(dag_defines, free_cells, nodes);
}

void Compile_WriteFlattenModel(TarvoEnv_ptr env, FILE* out, SymbTable_ptr st, const array_t* layer_names,
                               const char* header, FlatHierarchy_ptr hierarchy, bool force_flatten) {
  write_model(env, out, st, layer_names, header, hierarchy, force_flatten, false);
}

// Same path as the full model, but variables, functions and defines outside the hierarchy's
// variables are left out, as are predicates and mirrors.
void Compile_WriteRestrictedFlattenModel(TarvoEnv_ptr env, FILE* out, SymbTable_ptr st, const array_t* layer_names,
                                         const char* header, FlatHierarchy_ptr hierarchy, bool force_flatten) {
  write_model(env, out, st, layer_names, header, hierarchy, force_flatten, true);
}

void Compile_WriteFlattenFsm(TarvoEnv_ptr env, FILE* out, SymbTable_ptr st, const array_t* layer_names,
                             const char* header, FlatHierarchy_ptr hierarchy, bool force_flatten) {
  WriterContext c = flat_context(env, st, out, force_flatten, header, layer_names, hierarchy);
  // Only the cache is needed here. With no sharing tables, expressions are written in full and no
  // list of introduced defines follows.
  c.define_chain_cache = new_assoc();
  compile_write_flat_fsm(c);
  free_assoc(c.define_chain_cache);
}

void Compile_WriteFlattenSpecs(TarvoEnv_ptr env, FILE* out, SymbTable_ptr st, FlatHierarchy_ptr hierarchy,
                               bool force_flatten) {
  WriterContext c = flat_context(env, st, out, force_flatten, nullptr, nullptr, hierarchy);
  c.define_chain_cache = new_assoc();
  compile_write_flat_specs(c);
  free_assoc(c.define_chain_cache);
}

void Compile_print_array_define(TarvoEnv_ptr env, FILE* out, node_ptr expr) {
  // Nested array definitions with an explicit stack of list positions.
  std::vector<node_ptr> stack;
  // Anything that is not an array definition is printed as an ordinary expression.
  if (expr == nullptr || node_get_type(expr) != ARRAY_DEF) {
    print_node(printer_of(env), out, expr);
    return;
  }
  fprintf(out, "[ ");
  stack.push_back(car(expr));
  bool first = true;
  while (!stack.empty()) {
    node_ptr l = stack.back();
    stack.pop_back();
    // A null position is the end of a list. The flag is cleared so that an element after a nested
    // array gets its comma: the array of [1, 2] and 3 prints as [ [ 1, 2 ], 3 ].
    if (l == nullptr) {
      fprintf(out, " ]");
      first = false;
      continue;
    }
    if (!first) fprintf(out, ", ");
    first = false;
    node_ptr e = car(l);
    stack.push_back(cdr(l));  // NULL closes this list after the element
    // A nested array goes on top of the rest of the current list, so it is finished before that
    // rest is resumed. The flag is set again, as its first element takes no comma.
    if (e != nullptr && node_get_type(e) == ARRAY_DEF) {
      fprintf(out, "[ ");
      first = true;
      stack.push_back(car(e));
    } else {
      print_node(printer_of(env), out, e);
    }
  }
}

void Compile_WriteObfuscatedFlattenModel(TarvoEnv_ptr env, FILE* out, SymbTable_ptr st, const array_t* layer_names,
                                         const char* header, FlatHierarchy_ptr hierarchy, bool print_map,
                                         bool force_flatten, NodeAnonymizerBase_ptr anonymizer) {
  WriterContext c = flat_context(env, st, out, force_flatten, header, layer_names, hierarchy);
  // The occurrence counts are taken over the model as it is, before the
  // anonymiser is set.
  DagSession session(c);
  c.anonymizer = anonymizer;
  write_obfuscated_model(c);
  // The introduced defines are also shown through the anonymiser, so their bodies match the mapped
  // names in the model.
  if (c.dag_defines != nullptr) compile_write_dag_define_list(&c);
  // The map from real to mapped names goes to the output stream, not to the model file, which
  // would otherwise reveal it.
  if (print_map && !NodeAnonymizerBase_is_map_empty(anonymizer)) {
    NodeAnonymizerBase_print_map(anonymizer, StreamMgr_get_output_stream(StreamMgr_of(env)));
  }
  if (c.dag_defines != nullptr) compile_print_dag_statistics(&c);
}
