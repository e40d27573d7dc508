// Module instantiation: from module `main` down, every declared name gets
// its full instance name; variables, defines, constants, parameters and
// functions go into one symbol-table layer, every other section into a
// FlatHierarchy, still wrapped in its instance context. The processing step
// then flattens the sections, fills the assignment map and runs the model
// checks.
//
// The instantiation recursion follows the module nesting (bounded by the
// model's instance depth); every walk over a section or a list is a loop.
#include <string>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileCheck.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/flattening/FlattenerCore.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/NFunction.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/Problem.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// Expands a parsed module tree into one flat model in two phases. Instantiator walks the modules
// recursively, declares symbols in the layer and stores each section in the FlatHierarchy under a
// CONTEXT node, so names can be resolved later. Compile_ProcessHierarchy then flattens those
// sections, builds the assignment map and runs the checks. The environment carries the state
// shared between calls: the module table, the stack of modules being instantiated, the declaration
// modes and the process selector. CompileFlatten_flatten_smv drives the whole run and undoes it on
// failure.
constexpr const char* kInitialized = "flattener_initialized";
constexpr const char* kModuleHash = "compile_module_hash";
constexpr const char* kModuleStack = "module_stack";
// Holds the kind of the variable section being read: 5 for VAR, 6 for FROZENVAR, 7 for IVAR.
// Subtracting 5 gives the kind 0, 1 or 2 that Compile_DeclareVariable expects.
constexpr const char* kVarMode = "compile_variable_instantiate_mode";
constexpr const char* kFunMode = "compile_function_instantiate_mode";
// Its mere presence tells compileFlattenProcessRecur that the model has processes, so it has to be
// removed before another model is flattened.
constexpr const char* kProcSelector = "proc_selector_vname";
constexpr const char* kTimeDomain = "env_time_domain_type";

constexpr int kMaxRangeValues = COMPILE_MAX_RANGE_VALUES;

NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
TarvoEnv_ptr env_of(SymbTable_ptr st) { return EnvObject_get_environment(ENV_OBJECT(st)); }
MasterPrinter_ptr wff_printer(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }
node_ptr find(TarvoEnv_ptr env, int t, node_ptr l, node_ptr r = nullptr) {
  return NodeMgr_find_node(nodes_of(env), t, l, r);
}
node_ptr cons(TarvoEnv_ptr env, node_ptr a, node_ptr b) { return NodeMgr_cons(nodes_of(env), a, b); }

hash_ptr module_hash(TarvoEnv_ptr env) {
  return TarvoEnv_has_value(env, kModuleHash) ? (hash_ptr)TarvoEnv_get_value(env, kModuleHash) : nullptr;
}

// Small integers are stored directly in the environment's pointer slots. A missing key gives the
// default, which keeps it distinct from a stored 0.
int env_int(TarvoEnv_ptr env, const char* key, int dflt) {
  return TarvoEnv_has_value(env, key) ? (int)(intptr_t)TarvoEnv_get_value(env, key) : dflt;
}
void set_env_int(TarvoEnv_ptr env, const char* key, int v) {
  TarvoEnv_set_or_replace_value(env, key, (void*)(intptr_t)v);
}

bool untimed(TarvoEnv_ptr env) { return env_int(env, kTimeDomain, 0) == 1; }

// A reversed copy of a list (the parser builds declaration lists newest first).
std::vector<node_ptr> in_source_order(node_ptr list) {
  std::vector<node_ptr> v;
  for (node_ptr l = list; l != nullptr; l = cdr(l)) v.push_back(car(l));
  return std::vector<node_ptr>(v.rbegin(), v.rend());
}

// Both error calls leave by the error manager. A clash with a parameter gets the shadowing
// message, so that test has to come first.
[[noreturn]] void redeclared(SymbTable_ptr st, node_ptr name) {
  ErrorMgr_ptr errors = ErrorMgr_of(env_of(st));
  if (SymbTable_is_symbol_parameter(st, name)) ErrorMgr_error_shadowing(errors, name);
  ErrorMgr_error_redefining(errors, name);
}

struct LineScope {
  int saved;
  explicit LineScope(int line) : saved(tarvo_yylineno) {
    // Nodes without a line carry 0 or less; the line already set is then kept, so an error still
    // points near the right place.
    if (line > 0) tarvo_yylineno = line;
  }
  ~LineScope() { tarvo_yylineno = saved; }
};

}  // namespace

/* --------------------------------------------------------- module table */

void insert_module_hash(TarvoEnv_ptr env, node_ptr name, node_ptr definition) {
  insert_assoc(module_hash(env), name, definition);
}

// Enters one parsed module in the table. The node's car holds the name and formals, its cdr the
// body. A name that already has a definition is an error, reported at the line of the second
// module. An entry blanked with NULL by Flatten_remove_symbol_info reads as absent and can be
// defined again.
void CompileFlatten_hash_module(TarvoEnv_ptr env, node_ptr module) {
  hash_ptr h = module_hash(env);
  // A nested user of the flattener (a requirements proxy inside another)
  // may have cleared it: the table starts again empty, and the flattener
  // counts as set up again so that its next clearing frees the table.
  if (h == nullptr) {
    h = new_assoc();
    TarvoEnv_set_value(env, kModuleHash, h);
    TarvoEnv_set_flag(env, kInitialized, true);
  }
  node_ptr head = car(module);
  node_ptr name = NodeMgr_find_atom(nodes_of(env), car(head));
  if (find_assoc(h, name) != nullptr) {
    LineScope line(node_get_lineno(module));
    ErrorMgr_error_redefining(ErrorMgr_of(env), name);
  }
  // The body in source order (the parser's list reversed once).
  node_ptr body = reverse_ns(nodes_of(env), cdr(module));
  // The stored definition is LAMBDA(formals, body), so the instantiation code reads the formals
  // with car and the sections with cdr. The formals keep the parser's newest-first order.
  insert_module_hash(env, name, NodeMgr_new_lined_node(nodes_of(env), LAMBDA, cdr(head), body, node_get_lineno(module)));
}

node_ptr lookup_module_hash(TarvoEnv_ptr env, node_ptr name) {
  hash_ptr h = module_hash(env);
  if (h == nullptr || name == nullptr) return nullptr;
  return (node_ptr)find_assoc(h, NodeMgr_find_atom(nodes_of(env), name));
}

void CompileFlatten_init_flattener(TarvoEnv_ptr env) {
  if (opt_verbose_level_gt(OptsHandler_of(env), 2)) {
    Logger_log((Logger_ptr)TarvoEnv_get_value(env, ENV_LOGGER), "Initializing the flattener...\n");
  }
  // The table of an earlier run is freed first; otherwise reading the same modules again would be
  // reported as redefinitions.
  if (TarvoEnv_has_value(env, kModuleHash)) free_assoc((hash_ptr)TarvoEnv_remove_value(env, kModuleHash));
  TarvoEnv_set_value(env, kModuleHash, new_assoc());
  for (node_ptr l = parsed_tree; l != nullptr; l = cdr(l)) {
    if (car(l) != nullptr && node_get_type(car(l)) == MODULE) CompileFlatten_hash_module(env, car(l));
  }
  TarvoEnv_set_flag(env, kInitialized, true);
}

void CompileFlatten_quit_flattener(TarvoEnv_ptr env) {
  // Makes a second call harmless: the flag is cleared at the end, so the frees below run once per
  // set-up.
  if (!TarvoEnv_has_flag(env, kInitialized) || !TarvoEnv_get_flag(env, kInitialized)) return;
  if (opt_verbose_level_gt(OptsHandler_of(env), 3)) {
    Logger_log((Logger_ptr)TarvoEnv_get_value(env, ENV_LOGGER), "Clearing the flattener...\n");
  }
  if (TarvoEnv_has_value(env, kModuleHash)) free_assoc((hash_ptr)TarvoEnv_remove_value(env, kModuleHash));
  if (TarvoEnv_has_value(env, kModuleStack)) free_list(nodes_of(env), (node_ptr)TarvoEnv_remove_value(env, kModuleStack));
  // The selector is a node from NodeMgr_find_node, so the slot is emptied without freeing the
  // node. If it stayed, the next() assignments of a later model without processes would be wrapped
  // in running conditions.
  if (TarvoEnv_has_value(env, kProcSelector)) TarvoEnv_remove_value(env, kProcSelector);
  set_env_int(env, kVarMode, 5);
  set_env_int(env, kFunMode, 6);
  TarvoEnv_set_flag(env, kInitialized, false);
}

void Flatten_remove_symbol_info(TarvoEnv_ptr env, node_ptr name) {
  hash_ptr h = module_hash(env);
  // Writing NULL serves as deletion, since the lookups treat a NULL definition as undefined.
  if (h != nullptr && find_assoc(h, name) != nullptr) insert_assoc(h, name, nullptr);
  if (TarvoEnv_has_value(env, ENV_SYMB_TABLE)) {
    MasterCompileFlattener_remove_define_info((MasterCompileFlattener_ptr)MasterCompileFlattener_of(env),
                                              (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE), name);
  }
}

/* ---------------------------------------------------------- declarations */

node_ptr CompileFlatten_normalise_value_list(TarvoEnv_ptr env, node_ptr list) {
  node_ptr result = nullptr;
  for (node_ptr l = list; l != nullptr; l = cdr(l)) {
    node_ptr v = car(l);
    node_ptr norm = v;
    if (v != nullptr) {
      switch (node_get_type(v)) {
        // Composite names go through context concatenation with no context, simple values through
        // the atom lookup. Equal values thereby end up as the same node, which later pointer
        // comparisons depend on.
        case DOT: case ARRAY: norm = CompileFlatten_concat_contexts(env, nullptr, v); break;
        default: norm = NodeMgr_find_atom(nodes_of(env), v); break;
      }
    }
    // Prepending turns the order round: the parser's (c, b, a) becomes (a, b, c). The line of the
    // list cell is carried over for error messages about single values.
    result = NodeMgr_new_lined_node(nodes_of(env), CONS, norm, result, node_get_lineno(l));
  }
  return result;
}

node_ptr CompileFlatten_expand_range(TarvoEnv_ptr env, int lo, int hi) {
  node_ptr result = nullptr;
  // Counting down while prepending gives an ascending list: for 2..4 it grows as (4), (3, 4), (2,
  // 3, 4). With lo above hi the result is NULL.
  for (int i = hi; i >= lo; --i) result = cons(env, find(env, NUMBER, NODE_FROM_INT(i)), result);
  return result;
}

void flatten_declare_constants_within_list(SymbTable_ptr st, SymbLayer_ptr layer, node_ptr list) {
  TarvoEnv_ptr env = env_of(st);
  for (node_ptr l = list; l != nullptr; l = cdr(l)) {
    node_ptr c = car(l);
    node_ptr name;
    if (node_get_type(c) == DOT) {
      name = ResolveSymbol_get_resolved_name(SymbTable_resolve_symbol(st, c, nullptr));
    } else {
      name = NodeMgr_find_atom(nodes_of(env), c);
    }
    // A constant may occur in several types: for x : {a, b} and y : {b, c} the second b is already
    // a constant and is passed over. An error arises when the name belongs to some other kind of
    // symbol.
    if (SymbLayer_can_declare_constant(layer, name) && !SymbTable_is_symbol_declared(st, name)) {
      SymbLayer_declare_constant(layer, name);
    } else if (!SymbTable_is_symbol_constant(st, name)) {
      ErrorMgr_error_redefining(ErrorMgr_of(env), name);
    }
  }
}

// Declares a possibly nested array define together with its elements. For x := [[1, 2], [3, 4]] it
// declares x and x[0] as array defines, x[0][0] and x[0][1] as plain defines, and then does the
// same for x[1]. An explicit stack replaces recursion, and a body that is not an ARRAY_DEF ends
// the descent.
void instantiate_array_define(SymbTable_ptr st, SymbLayer_ptr layer, node_ptr name, node_ptr context, node_ptr body) {
  TarvoEnv_ptr env = env_of(st);
  struct Item { node_ptr name, body; };
  std::vector<Item> todo{{name, body}};
  while (!todo.empty()) {
    Item it = todo.back();
    todo.pop_back();
    if (!SymbLayer_can_declare_define(layer, it.name)) ErrorMgr_error_redefining(ErrorMgr_of(env), it.name);
    if (it.body == nullptr || node_get_type(it.body) != ARRAY_DEF) {
      SymbLayer_declare_define(layer, it.name, context, it.body);
      continue;
    }
    SymbLayer_declare_array_define(layer, it.name, context, it.body);
    int i = 0;
    std::vector<Item> elems;
    for (node_ptr l = car(it.body); l != nullptr; l = cdr(l), ++i) {
      elems.push_back({find(env, ARRAY, it.name, find(env, NUMBER, NODE_FROM_INT(i))), car(l)});
    }
    // Pushed in reverse so that element 0 is popped, and hence declared, first.
    for (auto e = elems.rbegin(); e != elems.rend(); ++e) todo.push_back(*e);
  }
}

namespace {

// Resolves an expression, such as a define used as a bound, to an int. On failure it returns 0,
// which is also a valid number, so callers must look at *ok.
int number_or_fail(SymbTable_ptr st, node_ptr expr, node_ptr context, bool* ok) {
  node_ptr n = CompileFlatten_resolve_number(st, expr, context);
  *ok = n != nullptr && node_get_type(n) == NUMBER;
  return *ok ? node_get_int(n) : 0;
}

bool function_type_ok(SymbType_ptr t) {
  switch (SymbType_get_tag(t)) {
    case SYMB_TYPE_BOOLEAN: case SYMB_TYPE_INTEGER: case SYMB_TYPE_REAL: case SYMB_TYPE_SIGNED_WORD:
    case SYMB_TYPE_UNSIGNED_WORD:
      return true;
    default:
      return false;
  }
}

[[noreturn]] void function_type_error(TarvoEnv_ptr env, node_ptr name, bool is_return) {
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  ErrorMgr_start_parsing_err(errors);
  StreamMgr_nprint_error(streams, wff_printer(env), "Declaration of function '%N':\n", name);
  StreamMgr_print_error(streams, is_return ? "Error: Currently allowed return types are boolean, integer, real and "
                                             "(un)signed words\n"
                                           : "Error: Currently allowed arguments types are boolean, integer, real "
                                             "and (un)signed words\n");
  // Ends the report begun by ErrorMgr_start_parsing_err and leaves; the function is marked
  // noreturn, and its callers rely on that.
  ErrorMgr_finish_parsing_err(errors);
}

}  // namespace

// Turns a parsed type into a SymbType that the caller owns, recursing into element, argument and
// return types. As a side effect the values of enumerations and ranges are declared as constants
// in the layer. The name serves error messages, the test for the process selector and the names
// given to nested types; the variable itself is declared later. Several checks have no return
// after the error call, since errors leave through the error manager.
SymbType_ptr Compile_InstantiateType(SymbTable_ptr st, SymbLayer_ptr layer, node_ptr name, node_ptr type,
                                     node_ptr context) {
  TarvoEnv_ptr env = env_of(st);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  tarvo_yylineno = node_get_lineno(type) > 0 ? node_get_lineno(type) : tarvo_yylineno;
  // The wrapper carries no type of its own. The noncontinuous mark was put on the variable by
  // declare_var before this call.
  if (node_get_type(type) == NON_CONTINUOUS) type = car(type);
  switch (node_get_type(type)) {
    case BOOLEAN: return SymbType_create(env, SYMB_TYPE_BOOLEAN, nullptr);
    case CLOCK: return SymbType_create(env, SYMB_TYPE_CLOCK, nullptr);
    case INTEGER: return SymbType_create(env, SYMB_TYPE_INTEGER, nullptr);
    case REAL: return SymbType_create(env, SYMB_TYPE_REAL, nullptr);
    case CONTINUOUS: return SymbType_create(env, SYMB_TYPE_CONTINUOUS, nullptr);
    case SCALAR: {
      // The parser lists values newest first; normalising restores their order.
      node_ptr values = CompileFlatten_normalise_value_list(env, car(type));
      // Dotted values are refused for ordinary variables, but the process selector ranges over
      // instance names, which may contain dots.
      node_ptr selector = find(env, DOT, nullptr, sym_intern(env, "_process_selector_"));
      for (node_ptr l = values; l != nullptr; l = cdr(l)) {
        node_ptr v = car(l);
        if (node_get_type(v) == DOT && name != selector) {
          tarvo_yylineno = node_get_lineno(l) > 0 ? node_get_lineno(l) : tarvo_yylineno;
          ErrorMgr_rpterr(errors, "unexpected \".\" in a costant name \n");
        }
        if (node_get_type(v) == TRUEEXP || node_get_type(v) == FALSEEXP) {
          ErrorMgr_error_invalid_enum_value(errors, v);
        }
      }
      flatten_declare_constants_within_list(st, layer, values);
      return SymbType_create(env, SYMB_TYPE_ENUM, values);
    }
    case TWODOTS: {
      bool ok_lo = false, ok_hi = false;
      const int lo = number_or_fail(st, car(type), context, &ok_lo);
      const int hi = number_or_fail(st, cdr(type), context, &ok_hi);
      if (!ok_lo || !ok_hi) {
        tarvo_yylineno = node_get_lineno(type) > 0 ? node_get_lineno(type) : tarvo_yylineno;
        ErrorMgr_error_invalid_subrange(errors, type);
      }
      if (lo > hi) ErrorMgr_error_empty_range(errors, name, lo, hi);
      // The range lo..hi has hi - lo + 1 values, so >= refuses counts above the limit. The
      // subtraction is done in long long because the extreme int bounds differ by 4294967295,
      // which no int can hold.
      if ((long long)hi - lo >= kMaxRangeValues) ErrorMgr_error_range_too_wide(errors, name, lo, hi, kMaxRangeValues);
      node_ptr values = CompileFlatten_expand_range(env, lo, hi);
      flatten_declare_constants_within_list(st, layer, values);
      return SymbType_create(env, SYMB_TYPE_ENUM, values);
    }
    case UNSIGNED_WORD: case SIGNED_WORD: {
      node_ptr w = CompileFlatten_resolve_number(st, car(type), context);
      if (w == nullptr || node_get_type(w) != NUMBER) ErrorMgr_error_not_constant_width_of_word_type(errors, name);
      return SymbType_create(env, node_get_type(type) == UNSIGNED_WORD ? SYMB_TYPE_UNSIGNED_WORD : SYMB_TYPE_SIGNED_WORD, w);
    }
    case ARRAY_TYPE: {
      node_ptr range = car(type);
      node_ptr bounds[2] = {car(range), cdr(range)};
      int vals[2] = {0, 0};
      for (int i = 0; i < 2; ++i) {
        bool ok = false;
        vals[i] = number_or_fail(st, bounds[i], context, &ok);
        if (!ok) {
          StreamMgr_nprint_error(streams, wff_printer(env), "Unexpected value at token '%N'\n", bounds[i]);
          tarvo_yylineno = node_get_lineno(bounds[i]) > 0 ? node_get_lineno(bounds[i]) : tarvo_yylineno;
          ErrorMgr_rpterr(errors, "A number was expected but not found.\n");
        }
      }
      if (vals[1] < vals[0]) {
        StreamMgr_nprint_error(streams, wff_printer(env), "Unexpected empty array index range for variable '%N': %d..%d",
                               name, vals[0], vals[1]);
        tarvo_yylineno = node_get_lineno(bounds[1]) > 0 ? node_get_lineno(bounds[1]) : tarvo_yylineno;
        ErrorMgr_rpterr(errors, "Lower bound must be lower or equal to the upper bound.");
      }
      if ((long long)vals[1] - vals[0] >= kMaxRangeValues) {
        tarvo_yylineno = node_get_lineno(range) > 0 ? node_get_lineno(range) : tarvo_yylineno;
        ErrorMgr_error_array_too_wide(errors, name, vals[0], vals[1], kMaxRangeValues);
      }
      // One element type is made and serves the whole array. For x : array 3..5 of T it is built
      // under the name x[3], so a message about T names an actual element.
      SymbType_ptr sub = Compile_InstantiateType(st, layer, find(env, ARRAY, name, find(env, NUMBER, NODE_FROM_INT(vals[0]))),
                                                 cdr(type), context);
      return SymbType_create_array(sub, vals[0], vals[1]);
    }
    case NFUNCTION_TYPE: {
      SymbType_ptr ret = Compile_InstantiateType(st, layer, name, cdr(type), context);
      std::vector<SymbType_ptr> args;
      struct Types {
        SymbType_ptr* ret;
        std::vector<SymbType_ptr>* args;
        bool keep = false;
        // Frees the return and argument types when an error in a later argument, or in the checks
        // below, unwinds through this case. On the normal path keep is set and the types are
        // destroyed explicitly after the function object has been made.
        ~Types() {
          if (keep) return;
          for (SymbType_ptr a : *args) SymbType_destroy(a);
          SymbType_destroy(*ret);
        }
      } owned{&ret, &args};
      // The parser gives the argument types in written order. Every type is
      // instantiated before any is checked.
      for (node_ptr l = car(type); l != nullptr; l = cdr(l)) {
        args.push_back(Compile_InstantiateType(st, layer, name, car(l), context));
      }
      if (!function_type_ok(ret)) function_type_error(env, name, true);
      for (SymbType_ptr a : args) {
        if (!function_type_ok(a)) function_type_error(env, name, false);
      }
      owned.keep = true;
      // The function keeps copies of its types.
      NFunction_ptr f = NFunction_create_uninterpreted((int)args.size(), args.data(), ret);
      for (SymbType_ptr a : args) SymbType_destroy(a);
      SymbType_destroy(ret);
      return SymbType_create_nfunction(env, f);
    }
    case WORDARRAY_TYPE: {
      node_ptr w = CompileFlatten_resolve_number(st, car(type), context);
      if (w == nullptr || node_get_type(w) != NUMBER) ErrorMgr_error_not_constant_width_of_word_array_type(errors, name);
      const int width = node_get_int(w);
      SymbType_ptr sub = Compile_InstantiateType(st, layer, find(env, WORDARRAY, name, w), cdr(type), context);
      // Enumerated elements, or the expansion option, turn the word array into a plain array over
      // its addresses. The element type is then built again under an ARRAY name. Its constants are
      // declared a second time, which flatten_declare_constants_within_list accepts.
      if (SymbType_is_enum(sub) || opt_expand_wordarrays(OptsHandler_of(env))) {
        SymbType_destroy(sub);
        sub = Compile_InstantiateType(st, layer, find(env, ARRAY, name, w), cdr(type), context);
        // n = 2^width - 1 as an int: widths outside 1..31 give no positive n.
        const long long n = width >= 0 && width <= 31 ? (1LL << width) - 1 : 0;
        if (n <= 0) {
          SymbType_destroy(sub);
          ErrorMgr_rpterr(errors, "Size of wordarray too large: %d bits\nMaximum allowed value for expansion is %d bits (0-2^31)",
                          width, 31);
        }
        return SymbType_create_array(sub, 0, (int)n);
      }
      // The body pairs the width node with the element type, the latter cast to a node pointer.
      // Code that walks type bodies must not treat the cdr as a real node.
      return SymbType_create(env, SYMB_TYPE_WORDARRAY, cons(env, w, (node_ptr)sub));
    }
    case INTARRAY_TYPE: {
      SymbType_ptr sub = Compile_InstantiateType(st, layer, find(env, INTARRAY, name, car(type)), car(type), context);
      // The element type has to be instantiated before it can be seen to be an enumeration, so it
      // is destroyed again before the error is raised.
      if (SymbType_is_enum(sub)) {
        StreamMgr_nprint_error(streams, (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_SEXP_PRINTER),
                               "Enum/Range as element type for unbounded arrays not supported '%N", type);
        StreamMgr_print_error(streams, "'\n");
        SymbType_destroy(sub);
        ErrorMgr_error_not_supported_feature(errors, "");
      }
      return SymbType_create(env, SYMB_TYPE_INTARRAY, cons(env, (node_ptr)sub, nullptr));
    }
    default:
      ErrorMgr_internal_error(errors, "Compile_InstantiateType: type = %d", node_get_type(type));
  }
}

// Declares a variable, or an array with its elements, and takes over the type: it is handed to the
// layer or destroyed on the refusal paths. Callers that need the type afterwards must copy it
// first. The kind is 0 for state, 1 for frozen and 2 for input variables. The result is false in
// one case, when a single-value variable was stored as a define instead.
bool Compile_DeclareVariable(SymbTable_ptr st, SymbLayer_ptr layer, node_ptr name, SymbType_ptr type,
                             node_ptr context, int kind) {
  TarvoEnv_ptr env = env_of(st);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  ResolveSymbol_ptr r = SymbTable_resolve_symbol(st, name, context);
  node_ptr resolved = ResolveSymbol_get_resolved_name(r);
  // A top-level name is a DOT with an empty left side. If its last part cannot be declared as a
  // constant, a bare mention of it would have two readings, so the declaration is refused.
  if (node_get_type(resolved) == DOT && car(resolved) == nullptr &&
      !SymbLayer_can_declare_constant(layer, cdr(resolved))) {
    SymbType_destroy(type);
    ErrorMgr_error_ambiguous(errors, resolved);
  }
  if (!SymbLayer_can_declare_var(layer, resolved)) {
    SymbType_destroy(type);
    redeclared(st, resolved);
  }
  switch (SymbType_get_tag(type)) {
    case SYMB_TYPE_ENUM:
      // For x : {5} the layer gets the define x := 5 and no variable, unless the option keeps such
      // variables. The value node is read before the type that lists it is destroyed.
      if (SymbType_is_single_value_enum(type) && !opt_keep_single_value_vars(OptsHandler_of(env))) {
        node_ptr value = car(SymbType_get_enum_type_values(type));
        SymbLayer_declare_define(layer, resolved, context, value);
        SymbType_destroy(type);
        StreamMgr_nprint_error(StreamMgr_of(env), wff_printer(env),
                               "WARNING: single-value variable '%N' has been stored as a constant\n", name);
        return false;
      }
      break;
    case SYMB_TYPE_BOOLEAN: case SYMB_TYPE_INTEGER: case SYMB_TYPE_REAL: case SYMB_TYPE_CONTINUOUS:
    case SYMB_TYPE_CLOCK: case SYMB_TYPE_SIGNED_WORD: case SYMB_TYPE_UNSIGNED_WORD: case SYMB_TYPE_INTARRAY:
      break;
    case SYMB_TYPE_WORDARRAY: {
      const int width = SymbType_get_wordarray_awidth(type);
      // A width below 1 names no address: the type checker reports it.
      if (!opt_expand_wordarrays(OptsHandler_of(env)) || width < 1) break;
      // Tested before the limit below because the message there converts 2^width - 1 to int. At
      // width 31 this is 2147483647, the largest int; one bit more would not fit.
      if (width > 31) {
        SymbType_destroy(type);
        ErrorMgr_rpterr(errors, "Size of wordarray too large: %d bits\nMaximum allowed value for expansion is %d bits (0-2^31)",
                        width, 31);
      }
      if ((1LL << width) - 1 >= kMaxRangeValues) {
        SymbType_destroy(type);
        ErrorMgr_error_array_too_wide(errors, resolved, 0, (int)((1LL << width) - 1), kMaxRangeValues);
      }
      // Expanded: one element per address, each named by an unsigned word
      // constant of the address width.
      SymbLayer_declare_variable_array(layer, resolved, type);
      auto words = (WordNumberMgr_ptr)TarvoEnv_get_value(env, ENV_WORD_NUMBER_MGR);
      const uint64_t last = (uint64_t(1) << width) - 1;
      // A width of 2 gives last = 3 and four elements, indexed by the 2-bit words 0 to 3. The
      // limit checked above keeps this loop bounded.
      for (uint64_t i = 0; i <= last; ++i) {
        node_ptr index = find(env, NUMBER_UNSIGNED_WORD, (node_ptr)WordNumberMgr_integer_to_word_number(words, i, width));
        Compile_DeclareVariable(st, layer, find(env, ARRAY, resolved, index),
                                SymbType_copy(SymbType_get_wordarray_subtype(type)), context, kind);
      }
      return true;
    }
    case SYMB_TYPE_ARRAY: {
      // An expanded word array reaches here with up to 2^31 elements:
      // refused before its elements are declared, like a written array.
      const int lower = SymbType_get_array_lower_bound(type), upper = SymbType_get_array_upper_bound(type);
      if ((long long)upper - lower >= kMaxRangeValues) {
        SymbType_destroy(type);
        ErrorMgr_error_array_too_wide(errors, resolved, lower, upper, kMaxRangeValues);
      }
      SymbLayer_declare_variable_array(layer, resolved, type);
      // The layer holds the type from here on, but the loop still reads bounds and element type
      // from it. Each element is declared with a copy, since the recursive call takes over what it
      // is given. Nested arrays unfold through the same recursion.
      for (int i = SymbType_get_array_lower_bound(type); i <= SymbType_get_array_upper_bound(type); ++i) {
        node_ptr index = find(env, NUMBER, NODE_FROM_INT(i));
        // Index numbers are declared as constants where that is still possible. One already
        // declared by another array or range is simply skipped.
        if (SymbLayer_can_declare_constant(layer, index) && !SymbTable_is_symbol_declared(st, index)) {
          SymbLayer_declare_constant(layer, index);
        }
        Compile_DeclareVariable(st, layer, find(env, ARRAY, resolved, index),
                                SymbType_copy(SymbType_get_array_subtype(type)), context, kind);
      }
      return true;
    }
    default:
      ErrorMgr_internal_error(errors, "reached invalid code");
  }
  switch (kind) {
    case 0: SymbLayer_declare_state_var(layer, resolved, type); break;
    case 1: SymbLayer_declare_frozen_var(layer, resolved, type); break;
    case 2: SymbLayer_declare_input_var(layer, resolved, type); break;
    default: ErrorMgr_internal_error(errors, "reached invalid code");
  }
  return true;
}

// Declares an uninterpreted function and hands its type to the layer. The full name must be free
// as a variable name, and its last component must be acceptable to the layer as a function name.
bool Compile_DeclareFunction(SymbTable_ptr st, SymbLayer_ptr layer, node_ptr name, SymbType_ptr type,
                             node_ptr context, int kind) {
  TarvoEnv_ptr env = env_of(st);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  node_ptr resolved = ResolveSymbol_get_resolved_name(SymbTable_resolve_symbol(st, name, context));
  // Start of the walk to the last component: for a.b.f it ends at f.
  node_ptr last = resolved;
  while (last != nullptr && node_get_type(last) == DOT) last = cdr(last);
  if (node_get_type(resolved) == DOT && car(resolved) == nullptr && !SymbLayer_can_declare_constant(layer, cdr(resolved))) {
    ErrorMgr_error_ambiguous(errors, resolved);
  }
  if (!SymbLayer_can_declare_var(layer, resolved)) redeclared(st, resolved);
  if (!SymbLayer_can_declare_function(layer, last)) ErrorMgr_error_ambiguous(errors, resolved);
  // The name checks above have run by now, so a NULL type works as a check without a declaration.
  if (type == nullptr) return false;
  // Functions have the frozen kind alone: mode 6 from declare_fun arrives here as 1.
  if (kind != 1) ErrorMgr_internal_error(errors, "reached invalid code");
  SymbLayer_declare_function(layer, resolved, context, type);
  return true;
}

// Copies the formal and actual parameters of an instance to its hierarchy node, each as a
// one-element cons. The two lists are walked in step, and a difference in length is an error.
// Finished lists are handed to the node, so they are destroyed here just on the error paths.
void compile_make_params_hrc(TarvoEnv_ptr env, node_ptr instance_name, node_ptr actuals, node_ptr formals,
                             HrcNode_ptr hrc) {
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  // The parsed lists hold their elements last first: prepending gives the
  // declaration order.
  node_ptr f = formals, a = actuals;
  Olist_ptr fl = Olist_create();
  Olist_ptr al = Olist_create();
  for (; f != nullptr; f = cdr(f), a = cdr(a)) {
    if (a == nullptr) {
      Olist_destroy(fl);
      Olist_destroy(al);
      // A missing instance name marks the main module, which nobody can pass actuals to, so it
      // gets a message of its own.
      if (instance_name == nullptr) ErrorMgr_rpterr(errors, "module 'main' cannot have formal parameters");
      StreamMgr_nprint_error(StreamMgr_of(env), wff_printer(env), "While creating instance %N", instance_name);
      ErrorMgr_rpterr(errors, "too few actual parameters");
    }
    Olist_prepend(fl, cons(env, car(f), nullptr));
    Olist_prepend(al, cons(env, car(a), nullptr));
  }
  if (a != nullptr) {
    Olist_destroy(fl);
    Olist_destroy(al);
    ErrorMgr_rpterr(errors, "too many actual parameters");
  }
  HrcNode_replace_formal_parameters(hrc, fl);
  HrcNode_replace_actual_parameters(hrc, al);
}

namespace {

// Registers the leaf elements of an array as variables of the hierarchy, not the array itself. For
// x : array 0..1 of array 0..1 of boolean these are x[0][0], x[0][1], x[1][0] and x[1][1].
void compile_add_vars_to_hierarhcy(TarvoEnv_ptr env, node_ptr name, SymbType_ptr type, FlatHierarchy_ptr fh) {
  for (int i = SymbType_get_array_lower_bound(type); i <= SymbType_get_array_upper_bound(type); ++i) {
    node_ptr elem = find(env, ARRAY, name, find(env, NUMBER, NODE_FROM_INT(i)));
    SymbType_ptr sub = SymbType_get_array_subtype(type);
    if (SymbType_is_array(sub)) compile_add_vars_to_hierarhcy(env, elem, sub, fh);
    else FlatHierarchy_add_var(fh, elem);
  }
}

/* --------------------------------------------------------- instantiation */

// Adds the assignments of one ASSIGN section (a left-nested AND list) to the
// hierarchy node in source order, each as ASSIGN(assigned name, value).
void compile_add_assign_hrc(NodeMgr_ptr nodes, HrcNode_ptr hrc, node_ptr section) {
  // For AND(AND(a1, a2), a3) the walk down the left side collects a3, a2, a1, and the reverse
  // iteration below restores a1, a2, a3.
  std::vector<node_ptr> items;
  for (node_ptr l = section; l != nullptr;) {
    if (node_get_type(l) == AND) {
      items.push_back(cdr(l));
      l = car(l);
    } else {
      items.push_back(l);
      break;
    }
  }
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    node_ptr a = *it;
    if (a == nullptr || node_get_type(a) != EQDEF) continue;
    node_ptr left = car(a);
    // The left side decides the list: next(x) := e, init(x) := e or x := e. The NEXT or SMALLINIT
    // node is stripped, because the list itself already says which it is.
    if (node_get_type(left) == NEXT) HrcNode_add_next_assign_expr(hrc, NodeMgr_new_node(nodes, ASSIGN, car(left), cdr(a)));
    else if (node_get_type(left) == SMALLINIT)
      HrcNode_add_init_assign_expr(hrc, NodeMgr_new_node(nodes, ASSIGN, car(left), cdr(a)));
    else HrcNode_add_invar_assign_expr(hrc, NodeMgr_new_node(nodes, ASSIGN, left, cdr(a)));
  }
}

// Carries what one instantiation run shares across its recursive calls. Entry is through
// construct, which calls compile_instantiate_by_name; that goes through the sections and comes
// back to itself for submodules found by declare_var. The struct owns none of its pointers: its
// creator frees the instance table and the hierarchy. A NULL hrc_root means that no module
// hierarchy is recorded.
struct Instantiator {
  TarvoEnv_ptr env;
  SymbTable_ptr st;
  SymbLayer_ptr layer;
  FlatHierarchy_ptr fh;
  hash_ptr instances;
  ErrorMgr_ptr errors;
  HrcNode_ptr hrc_root;

  node_ptr mk(int t, node_ptr l, node_ptr r = nullptr) const { return find(env, t, l, r); }
  // Postpones name resolution: the expression keeps its source form, and the CONTEXT node tells
  // the flattener in which instance to look names up. This lets sections mention variables that
  // are declared further down.
  node_ptr put_in_context(node_ptr ctx, node_ptr e) const { return mk(CONTEXT, ctx, e); }

  node_ptr lookup_module(node_ptr name) const {
    hash_ptr h = module_hash(env);
    node_ptr atom = NodeMgr_find_atom(nodes_of(env), name);
    node_ptr def = h == nullptr ? nullptr : (node_ptr)find_assoc(h, atom);
    if (def == nullptr) {
      // The error is raised inside the scope so that it points to the place where the module is
      // used.
      LineScope line(node_get_lineno(name));
      ErrorMgr_error_undefined(errors, atom);
    }
    return def;
  }

  void mark_hrc_unusable() const {
    // The mark -1 sits on the root, so one process or ISA anywhere spoils the whole tree.
    // Compile_FlattenHierarchy warns about it and CompileFlatten_flatten_smv then discards the
    // hierarchy.
    if (hrc_root != nullptr) HrcNode_set_undef(hrc_root, (void*)(intptr_t)-1);
  }

  // Actuals as written by the caller, each wrapped in the caller's context.
  node_ptr wrap_actuals(node_ptr actuals, node_ptr ctx) const {
    node_ptr out = nullptr;
    // Two reversals cancel out: the source-order copy is prepended element by element, so the
    // result stays in step with the newest-first formals.
    for (node_ptr a : in_source_order(actuals)) out = cons(env, put_in_context(ctx, a), out);
    return out;  // newest first, like the parser's list
  }

  // Binds formals to actuals by declaring each formal as a parameter in the new instance. Both
  // lists run newest first, so they pair up by position: for m(a, b) used as m(1, 2) the loop sees
  // b with 2, then a with 1. A leftover on either side is an error.
  void params(node_ptr formals, node_ptr actuals, node_ptr context) {
    node_ptr f = formals, a = actuals;
    for (; f != nullptr; f = cdr(f), a = cdr(a)) {
      if (a == nullptr) {
        if (context == nullptr) ErrorMgr_rpterr(errors, "module 'main' cannot have formal parameters");
        StreamMgr_nprint_error(StreamMgr_of(env), wff_printer(env), "While creating instance %N", context);
        ErrorMgr_rpterr(errors, "too few actual parameters");
      }
      node_ptr name = CompileFlatten_concat_contexts(env, context, car(f));
      if (!SymbLayer_can_declare_parameter(layer, name)) {
        LineScope line(node_get_lineno(car(f)));
        ErrorMgr_error_redefining(errors, name);
      }
      node_ptr actual = car(a);
      node_ptr actx = nullptr;
      // The wrapper from wrap_actuals is taken apart again, so the parameter keeps the caller's
      // context apart from its expression. The actual must be resolved where it was written, not
      // inside the new instance.
      if (actual != nullptr && node_get_type(actual) == CONTEXT) {
        actx = car(actual);
        actual = cdr(actual);
      }
      SymbLayer_declare_parameter(layer, name, actx, actual);
    }
    if (a != nullptr) ErrorMgr_rpterr(errors, "too many actual parameters");
  }

  // Both parts are shared nodes, so the same context and name give the same key pointer for the
  // instance table.
  node_ptr instance_key(node_ptr context, node_ptr name) const {
    return mk(MODTYPE, context, NodeMgr_find_atom(nodes_of(env), name));
  }

  // The module's instances are checked against the instance table so that a
  // name used for an instance is not declared again as a variable.
  void check_declarable(node_ptr resolved, node_ptr key) {
    if (!SymbLayer_can_declare_var(layer, resolved) || find_assoc(instances, key) != nullptr) redeclared(st, resolved);
  }

  // Instantiates a module as a unit with its own assignments: the main module or a process. Plain
  // submodules add to the same acc. The entry (instance, assignments) is prepended after the
  // recursion returns, so processes inside a module are entered before it and the outermost module
  // ends up at the head. Compile_ProcessHierarchy depends on that order.
  void construct(node_ptr module_name, node_ptr instance, node_ptr actuals, HrcNode_ptr hrc) {
    node_ptr acc = nullptr;
    compile_instantiate_by_name(module_name, instance, actuals, &acc, hrc);
    FlatHierarchy_set_assign(fh, cons(env, cons(env, instance, acc), FlatHierarchy_get_assign(fh)));
  }

  // Handles one declaration of a variable section, which may declare a variable, a submodule or a
  // process. The name is resolved and tested against both the layer and the instance table before
  // anything is created. Submodules recurse, while variables get a type, a declaration and an
  // entry in the flat hierarchy. When hrc is not NULL the declaration is recorded there too, with
  // its type as parsed.
  void declare_var(node_ptr name, node_ptr type, node_ptr context, node_ptr* acc, HrcNode_ptr hrc) {
    node_ptr key = instance_key(context, name);
    node_ptr resolved = ResolveSymbol_get_resolved_name(SymbTable_resolve_symbol(st, name, context));
    LineScope line(node_get_lineno(name) > 0 ? node_get_lineno(name) : node_get_lineno(type));
    check_declarable(resolved, key);
    const int mode = env_int(env, kVarMode, 5);
    switch (node_get_type(type)) {
      case PROCESS: {
        // A process gets an assignment list of its own through construct, and no hierarchy node,
        // so nothing below it is recorded.
        mark_hrc_unusable();
        node_ptr inst = car(type);
        construct(car(inst), resolved, wrap_actuals(cdr(inst), context), nullptr);
        return;
      }
      case MODTYPE: {
        node_ptr actuals = wrap_actuals(cdr(type), context);
        // Recorded before the recursion, so that a later variable with the same name in this
        // context is refused by check_declarable.
        insert_assoc(instances, key, NODE_FROM_INT(1));
        HrcNode_ptr child = nullptr;
        if (hrc != nullptr) {
          node_ptr def = lookup_module(car(type));
          child = HrcNode_create(env);
          HrcNode_set_symbol_table(child, st);
          HrcNode_set_name(child, NodeMgr_find_atom(nodes_of(env), car(type)));
          HrcNode_set_lineno(child, node_get_lineno(def));
          HrcNode_set_instance_name(child, name);
          HrcNode_set_parent(child, hrc);
          HrcNode_add_child_hrc_node(hrc, child);
          // A wrong number of parameters is already noticed here when a hierarchy is recorded;
          // params repeats the test for runs without one.
          compile_make_params_hrc(env, resolved, actuals, car(def), child);
        }
        // The caller's acc is passed on, so the assignments of a plain submodule belong to the
        // same process as those of its parent.
        compile_instantiate_by_name(car(type), resolved, actuals, acc, child);
        return;
      }
      case ARRAY_TYPE: {
        SymbType_ptr t = Compile_InstantiateType(st, layer, resolved, type, context);
        // Compile_DeclareVariable takes over t, so the bounds needed for registering the elements
        // are read from this copy.
        SymbType_ptr keep = SymbType_copy(t);
        Compile_DeclareVariable(st, layer, name, t, context, mode - 5);
        compile_add_vars_to_hierarhcy(env, resolved, keep, fh);
        SymbType_destroy(keep);
        if (hrc != nullptr) record_var(hrc, name, type, mode);
        return;
      }
      case NON_CONTINUOUS:
        if (untimed(env)) {
          ErrorMgr_rpterr(errors,
                          "`noncontinuous` can be used only in timed models: see option -time and annotation @TIME_DOMAIN");
        }
        if (car(type) != nullptr && node_get_type(car(type)) == CLOCK) ErrorMgr_rpterr(errors, "clock can not be `noncontinuous`");
        // The fallthrough that follows makes noncontinuous variables share the FROZENVAR refusal
        // of clocks.
        SymbTable_mark_var_as_non_continuous(st, resolved);
        [[fallthrough]];
      case CLOCK:
        if (mode == 6) ErrorMgr_rpterr(errors, "clock can not be declared as FROZENVAR");
        break;
      case BOOLEAN: case SCALAR: case TWODOTS: case UNSIGNED_WORD: case SIGNED_WORD: case INTEGER: case REAL:
      case WORDARRAY_TYPE: case INTARRAY_TYPE:
        break;
      default:
        ErrorMgr_internal_error(errors, "compile_instantiate_var: type = %d", node_get_type(type));
    }
    SymbType_ptr t = Compile_InstantiateType(st, layer, resolved, type, context);
    if (Compile_DeclareVariable(st, layer, name, t, context, mode - 5)) {
      FlatHierarchy_add_var(fh, resolved);
      if (hrc != nullptr) record_var(hrc, name, type, mode);
    } else if (hrc != nullptr) {
      // The variable became a define, so the hierarchy node records the define in its place. A
      // symbolic value is added to the constants as well; a number needs no such entry.
      node_ptr body = SymbTable_get_define_body(st, resolved);
      HrcNode_add_define(hrc, cons(env, name, body));
      if (body != nullptr && node_get_type(body) != NUMBER) HrcNode_add_constants(hrc, cons(env, body, nullptr));
    }
  }

  void record_var(HrcNode_ptr hrc, node_ptr name, node_ptr type, int mode) {
    node_ptr entry = cons(env, name, type);
    switch (mode) {
      case 5: HrcNode_add_state_variable(hrc, entry); break;
      case 6: HrcNode_add_frozen_variable(hrc, entry); break;
      case 7: HrcNode_add_input_variable(hrc, entry); break;
      default: ErrorMgr_internal_error(errors, "compile_instantiate_var: impossible mode");
    }
  }

  void declare_fun(node_ptr name, node_ptr type, node_ptr context, HrcNode_ptr hrc) {
    node_ptr key = instance_key(context, name);
    node_ptr resolved = ResolveSymbol_get_resolved_name(SymbTable_resolve_symbol(st, name, context));
    LineScope line(node_get_lineno(name));
    check_declarable(resolved, key);
    if (node_get_type(type) != NFUNCTION_TYPE) {
      ErrorMgr_internal_error(errors, "compile_instantiate_fun: type = %d", node_get_type(type));
    }
    const int mode = env_int(env, kFunMode, 6);
    SymbType_ptr t = Compile_InstantiateType(st, layer, resolved, type, context);
    // The mode is 6 here, set by the FUN section, which gives the kind 1.
    Compile_DeclareFunction(st, layer, name, t, context, mode - 5);
    if (hrc != nullptr) {
      if (mode != 6) ErrorMgr_internal_error(errors, "compile_instantiate_fun: impossible mode");
      HrcNode_add_frozen_function(hrc, cons(env, name, type));
    }
  }

  // Context and body of a property: a formula written with its own context
  // is placed below the instance's.
  std::pair<node_ptr, node_ptr> property_parts(node_ptr formula, node_ptr context) const {
    if (formula != nullptr && node_get_type(formula) == CONTEXT) {
      // A property written with context c inside instance m is looked up in m.c.
      return {CompileFlatten_concat_contexts(env, context, car(formula)), cdr(formula)};
    }
    return {context, formula};
  }

  node_ptr qualified_property_name(node_ptr name, node_ptr context) {
    if (name == nullptr) return nullptr;
    node_ptr q = CompileFlatten_concat_contexts(env, context, name);
    // Names are compared in their full form, so a property p in two instances gives m1.p and m2.p
    // without a clash.
    if (!FlatHierarchy_add_property_name(fh, q)) ErrorMgr_error_redefining(errors, q);
    return q;
  }

  // Files one section of a module. The flat hierarchy gets the expression wrapped in its instance
  // context, and the hierarchy node, if there is one, gets it as written. Conjunctive sections
  // grow as AND nodes and lists grow at the front, which the processing step turns round later.
  // hrc is passed by address because an ISA section clears it for the rest of the module.
  void section(node_ptr s, node_ptr context, node_ptr* acc, HrcNode_ptr* hrc) {
    LineScope line(node_get_lineno(s));
    const int kind = node_get_type(s);
    node_ptr e = car(s);
    switch (kind) {
      case TRANS:
        FlatHierarchy_set_trans(fh, mk(AND, FlatHierarchy_get_trans(fh), put_in_context(context, e)));
        if (*hrc != nullptr) HrcNode_add_trans_expr(*hrc, e);
        return;
      case INIT:
        FlatHierarchy_set_init(fh, mk(AND, FlatHierarchy_get_init(fh), put_in_context(context, e)));
        if (*hrc != nullptr) HrcNode_add_init_expr(*hrc, e);
        return;
      case INVAR:
        FlatHierarchy_set_invar(fh, mk(AND, FlatHierarchy_get_invar(fh), put_in_context(context, e)));
        if (*hrc != nullptr) HrcNode_add_invar_expr(*hrc, e);
        return;
      case ASSIGN:
        // Assignments gather in the caller's accumulator rather than in the hierarchy, since they
        // must stay separate for each process.
        if (e != nullptr) *acc = mk(AND, *acc, put_in_context(context, e));
        if (*hrc != nullptr) compile_add_assign_hrc(nodes_of(env), *hrc, e);
        return;
      case JUSTICE:
        FlatHierarchy_set_justice(fh, cons(env, put_in_context(context, e), FlatHierarchy_get_justice(fh)));
        if (*hrc != nullptr) HrcNode_add_justice_expr(*hrc, e);
        return;
      case COMPASSION:
        FlatHierarchy_set_compassion(
            fh, cons(env, cons(env, put_in_context(context, car(e)), put_in_context(context, cdr(e))), FlatHierarchy_get_compassion(fh)));
        if (*hrc != nullptr) HrcNode_add_compassion_expr(*hrc, cons(env, car(e), cdr(e)));
        return;
      case SPEC: case LTLSPEC: case INVARSPEC: case COMPUTE: case DEFINE_PROPERTY: case PSLSPEC: {
        auto [c, f] = property_parts(e, context);
        node_ptr wrapped = put_in_context(c, f);
        // A new node, not a shared one: the line of the property must belong to this occurrence.
        node_ptr prop = NodeMgr_new_lined_node(nodes_of(env), kind, wrapped, qualified_property_name(cdr(s), context),
                                               node_get_lineno(s));
        switch (kind) {
          case SPEC:
            FlatHierarchy_set_spec(fh, cons(env, prop, FlatHierarchy_get_spec(fh)));
            if (*hrc != nullptr) HrcNode_add_ctl_property_expr(*hrc, s);
            break;
          case LTLSPEC:
            FlatHierarchy_set_ltlspec(fh, cons(env, prop, FlatHierarchy_get_ltlspec(fh)));
            if (*hrc != nullptr) HrcNode_add_ltl_property_expr(*hrc, s);
            break;
          case INVARSPEC:
            FlatHierarchy_set_invarspec(fh, cons(env, prop, FlatHierarchy_get_invarspec(fh)));
            if (*hrc != nullptr) HrcNode_add_invar_property_expr(*hrc, s);
            break;
          case COMPUTE:
            FlatHierarchy_set_compute(fh, cons(env, prop, FlatHierarchy_get_compute(fh)));
            if (*hrc != nullptr) HrcNode_add_compute_property_expr(*hrc, s);
            break;
          case PSLSPEC:
            FlatHierarchy_set_pslspec(fh, cons(env, prop, FlatHierarchy_get_pslspec(fh)));
            if (*hrc != nullptr) HrcNode_add_psl_property_expr(*hrc, s);
            break;
          default:
            FlatHierarchy_add_property_pattern(fh, prop);
            if (*hrc != nullptr) HrcNode_add_property_pattern_expr(*hrc, s);
        }
        return;
      }
      case DEFINE:
        // Defines were declared in the first pass of compile_instantiate_by_name.
        return;
      case ISA:
        mark_hrc_unusable();
        // ISA pulls the other module's contents into the current instance: same context, same
        // assignment accumulator and no actuals. A module with formal parameters therefore fails
        // in params. The hierarchy cannot express this, so recording stops for the remaining
        // sections as well.
        compile_instantiate_by_name(car(s), context, nullptr, acc, nullptr);
        *hrc = nullptr;
        return;
      case CONSTANTS:
        flatten_declare_constants_within_list(st, layer, reverse_ns(nodes_of(env), e));
        if (*hrc != nullptr) HrcNode_add_constants(*hrc, reverse_ns(nodes_of(env), e));
        return;
      case URGENT:
        if (untimed(env)) ErrorMgr_rpterr(errors, "URGENT is not allowed in untimed models");
        // Urgent conditions are joined with OR, which is why the type checker splits this section
        // at OR nodes.
        FlatHierarchy_set_urgent(fh, mk(OR, FlatHierarchy_get_urgent(fh), put_in_context(context, e)));
        if (*hrc != nullptr) HrcNode_add_urgent_expr(*hrc, e);
        return;
      case PRED: {
        // PRED(EQDEF(name, expression), extra)
        node_ptr eq = car(s);
        node_ptr pname = eq != nullptr && node_get_type(eq) == EQDEF ? car(eq) : nullptr;
        node_ptr pexpr = eq != nullptr && node_get_type(eq) == EQDEF ? cdr(eq) : eq;
        node_ptr q = qualified_property_name(pname, context);
        FlatHierarchy_add_pred(fh, mk(PRED, mk(EQDEF, q, put_in_context(context, pexpr)), cdr(s)));
        if (*hrc != nullptr) HrcNode_add_predicate(*hrc, s);
        return;
      }
      case MIRROR:
        FlatHierarchy_add_mirror(fh, mk(MIRROR, put_in_context(context, e), nullptr));
        if (*hrc != nullptr) HrcNode_add_mirror(*hrc, s);
        return;
      case PSYNTH_PROB: {
        auto [c, f] = property_parts(e, context);
        FlatHierarchy_add_psynth_problem(fh, mk(PSYNTH_PROB, put_in_context(c, f), nullptr));
        if (*hrc != nullptr) HrcNode_add_psynth_problem(*hrc, s);
        return;
      }
      case KLTL_PROB:
        // Flattened at once, unlike the other problem kinds, because the processing step merely
        // reverses this list.
        FlatHierarchy_add_kltl_problem(fh, Compile_FlattenSexp(st, s, context));
        if (*hrc != nullptr) HrcNode_add_kltl_problem(*hrc, s);
        return;
      case VAR: case FROZENVAR: case IVAR: {
        set_env_int(env, kVarMode, kind == VAR ? 5 : kind == FROZENVAR ? 6 : 7);
        try {
          // A submodule declared here runs its own sections before the next declaration is read.
          // Those sections leave the mode at 5, which is the value a VAR section needs to
          // continue.
          for (node_ptr decl : in_source_order(e)) declare_var(car(decl), cdr(decl), context, acc, *hrc);
        } catch (...) {
          // An error must not leave a frozen or input mode behind for later declarations.
          set_env_int(env, kVarMode, 5);
          throw;
        }
        set_env_int(env, kVarMode, 5);
        return;
      }
      case FUN:
        set_env_int(env, kFunMode, 6);
        for (node_ptr decl : in_source_order(e)) declare_fun(car(decl), cdr(decl), context, *hrc);
        return;
      default:
        ErrorMgr_internal_error(errors, "reached invalid code");
    }
  }

  // Instantiates a module in a context in a fixed order: recursion test, parameters, defines, then
  // the other sections. The module name is on the stack for the duration of the call. Using a
  // module twice side by side is fine, since the first use has been popped; meeting it below
  // itself is the recursion that is refused. The hrc parameter is a local copy, so clearing it in
  // an ISA section does not affect the caller's recording.
  void compile_instantiate_by_name(node_ptr module_name, node_ptr context, node_ptr actuals, node_ptr* acc, HrcNode_ptr hrc) {
    node_ptr def = lookup_module(module_name);
    node_ptr atom = NodeMgr_find_atom(nodes_of(env), module_name);
    node_ptr stack = (node_ptr)TarvoEnv_get_value(env, kModuleStack);
    for (node_ptr l = stack; l != nullptr; l = cdr(l)) {
      // Comparing pointers is enough, because both names come from NodeMgr_find_atom.
      if (car(l) == atom) {
        StreamMgr_print_error(StreamMgr_of(env), "%s", "");
        ErrorMgr_start_parsing_err(errors);
        StreamMgr_nprint_error(StreamMgr_of(env), wff_printer(env), "module \"%N\" is recursively defined", atom);
        ErrorMgr_finish_parsing_err(errors);
      }
    }
    TarvoEnv_set_or_replace_value(env, kModuleStack, cons(env, atom, stack));

    // Parameters are declared first, so a define or variable with the same name is reported as
    // shadowing.
    params(car(def), actuals, context);

    // Defines first, in source order: a define may be used by any section.
    for (node_ptr l = cdr(def); l != nullptr; l = cdr(l)) {
      node_ptr s = car(l);
      if (s == nullptr || node_get_type(s) != DEFINE) continue;
      for (node_ptr d : in_source_order(car(s))) {
        node_ptr name = ResolveSymbol_get_resolved_name(SymbTable_resolve_symbol(st, car(d), context));
        LineScope line(node_get_lineno(d));
        if (!SymbLayer_can_declare_define(layer, name)) {
          tarvo_yylineno = node_get_lineno(car(d)) > 0 ? node_get_lineno(car(d)) : tarvo_yylineno;
          redeclared(st, name);
        }
        node_ptr body = cdr(d);
        if (body != nullptr && node_get_type(body) == ARRAY_DEF) {
          instantiate_array_define(st, layer, name, context, body);
          if (hrc != nullptr) HrcNode_add_array_define(hrc, cons(env, car(d), body));
        } else {
          SymbLayer_declare_define(layer, name, context, body);
          if (hrc != nullptr) HrcNode_add_define(hrc, cons(env, car(d), body));
        }
      }
    }
    for (node_ptr l = cdr(def); l != nullptr; l = cdr(l)) {
      if (car(l) != nullptr) section(car(l), context, acc, &hrc);
    }

    // Submodules have removed their own entries by now, so the top is the one pushed above. On an
    // error this point is not reached, and Compile_FlattenHierarchy drops the stack.
    node_ptr top = (node_ptr)TarvoEnv_get_value(env, kModuleStack);
    TarvoEnv_set_or_replace_value(env, kModuleStack, cdr(top));
    NodeMgr_free_node(nodes_of(env), top);
  }
};

/* --------------------------------------------------------- processes */

// Enters one flattened ASSIGN body into the assignment map of `fh`.
void compileFlattenProcessRecur(TarvoEnv_ptr env, SymbTable_ptr st, node_ptr body, node_ptr context, node_ptr running,
                                FlatHierarchy_ptr fh) {
  NodeMgr_ptr nodes = nodes_of(env);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  const bool processes = TarvoEnv_has_value(env, kProcSelector);
  struct Item { node_ptr e, ctx; };
  // The context travels with each item: a CONTEXT node replaces it for its own subtree and leaves
  // the siblings still on the stack alone.
  std::vector<Item> todo{{body, context}};
  // The line is put back afterwards: left on the last assignment, it would
  // be taken by the next expression read from a command.
  const int saved = tarvo_yylineno;
  while (!todo.empty()) {
    Item it = todo.back();
    todo.pop_back();
    node_ptr e = it.e;
    if (e == nullptr) continue;
    if (node_get_lineno(e) > 0) tarvo_yylineno = node_get_lineno(e);
    switch (node_get_type(e)) {
      case CONTEXT:
        todo.push_back({cdr(e), car(e)});
        break;
      case CONS: case AND:
        todo.push_back({cdr(e), it.ctx});
        todo.push_back({car(e), it.ctx});
        break;
      case EQDEF: {
        node_ptr left = car(e), rhs = cdr(e);
        const int lt = node_get_type(left);
        node_ptr var = lt == NEXT || lt == SMALLINIT ? car(left) : left;
        node_ptr name = ResolveSymbol_get_resolved_name(SymbTable_resolve_symbol(st, var, it.ctx));
        // The key tells the three assignment forms apart, so init(x) and next(x) can both be
        // present while a second init(x) is caught below.
        node_ptr key = lt == NEXT ? NodeMgr_find_node(nodes, NEXT, name, nullptr)
                       : lt == SMALLINIT ? NodeMgr_find_node(nodes, SMALLINIT, name, nullptr) : name;
        node_ptr previous = FlatHierarchy_lookup_assign(fh, key);
        // With processes, a next assignment takes effect while its process runs. If P1 has next(x)
        // := a and P2 has next(x) := b, the entry is first "case running1: a, else x" and then
        // "case running2: b, else" the former. When no assigning process runs, x keeps its value.
        if (lt == NEXT && processes) {
          node_ptr otherwise = previous != nullptr ? previous : name;
          rhs = NodeMgr_new_node(nodes, CASE, NodeMgr_new_node(nodes, COLON, running, rhs), otherwise);
        } else if (previous != nullptr) {
          ErrorMgr_error_reassigning(errors, name);
        }
        FlatHierarchy_insert_assign(fh, key, rhs);
        break;
      }
      default:
        ErrorMgr_internal_error(errors, "compileFlattenProcessRecur: type = %d", node_get_type(e));
    }
  }
  tarvo_yylineno = saved;
}

node_ptr reverse_list_in_place(node_ptr l) { return reverse(l); }

node_ptr flatten_list(SymbTable_ptr st, node_ptr list, node_ptr context) {
  // The stored list is reversed in place, so the old head no longer leads to the whole list and
  // callers must store the returned one. Sections were prepended during instantiation; this
  // restores source order.
  list = reverse_list_in_place(list);
  // A fresh list of the flattened elements, in the same order.
  std::vector<node_ptr> v;
  for (node_ptr l = list; l != nullptr; l = cdr(l)) v.push_back(Compile_FlattenSexp(st, car(l), context));
  TarvoEnv_ptr env = env_of(st);
  node_ptr out = nullptr;
  for (auto it = v.rbegin(); it != v.rend(); ++it) out = cons(env, *it, out);
  return out;
}

}  // namespace

// Completes a constructed hierarchy in an order that matters. Process symbols are declared first,
// because sections may mention `running`; then sections are flattened, property lists turned round
// and the assignment map filled. The checks come last, as they need the flat forms. With
// create_process_variables false, the checks of input variables and assignments are left out along
// with the selector. The type check raises an error on failure instead of returning a status.
void Compile_ProcessHierarchy(TarvoEnv_ptr env, SymbTable_ptr st, SymbLayer_ptr layer, FlatHierarchy_ptr fh,
                              node_ptr context, bool create_process_variables, bool calc_vars_constraints) {
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr main_atom = sym_intern(env, "main");

  if (create_process_variables) {
    node_ptr contexts = nullptr;
    for (node_ptr l = FlatHierarchy_get_assign(fh); l != nullptr; l = cdr(l)) contexts = cons(env, car(car(l)), contexts);
    contexts = reverse(contexts);
    // The assignment list has one entry for the main module and one per process, so a length of 1
    // means there are no processes and no selector is needed.
    if (llength(contexts) > 1) {
      StreamMgr_print_error(streams, "WARNING *** Processes are still supported, but deprecated.      ***\n");
      StreamMgr_print_error(streams, "WARNING *** In the future processes may be no longer supported. ***\n\n");
      node_ptr selector = find(env, DOT, nullptr, sym_intern(env, "_process_selector_"));
      TarvoEnv_set_or_replace_value(env, kProcSelector, selector);
      for (node_ptr l = contexts; l != nullptr; l = cdr(l)) {
        // The main instance has a NULL name, but the selector's values must be real constants, so
        // its slot is given the atom main.
        if (car(l) == nullptr) {
          setcar(l, main_atom);
          break;
        }
      }
      if (SymbTable_is_symbol_declared(st, selector)) ErrorMgr_error_redefining_operational_symbol(errors, selector);
      flatten_declare_constants_within_list(st, layer, contexts);
      SymbType_ptr type = SymbType_create(env, SYMB_TYPE_ENUM, contexts);
      SymbLayer_declare_input_var(layer, selector, type);
      for (node_ptr l = contexts; l != nullptr; l = cdr(l)) {
        node_ptr p = car(l);
        // Each process gets a define running := (selector = process). For main the context goes
        // back to NULL, so its define is the top-level `running`.
        node_ptr running = ResolveSymbol_get_resolved_name(
            SymbTable_resolve_symbol(st, sym_intern(env, "running"), p == main_atom ? nullptr : p));
        if (SymbTable_is_symbol_declared(st, running)) ErrorMgr_error_redefining_operational_symbol(errors, running);
        SymbLayer_declare_define(layer, running, nullptr, find(env, EQUAL, selector, p));
      }
    }
  }

  FlatHierarchy_set_init(fh, Compile_FlattenSexp(st, FlatHierarchy_get_init(fh), context));
  FlatHierarchy_set_trans(fh, Compile_FlattenSexp(st, FlatHierarchy_get_trans(fh), context));
  FlatHierarchy_set_invar(fh, Compile_FlattenSexp(st, FlatHierarchy_get_invar(fh), context));
  FlatHierarchy_set_urgent(fh, Compile_FlattenSexp(st, FlatHierarchy_get_urgent(fh), context));
  FlatHierarchy_set_justice(fh, flatten_list(st, FlatHierarchy_get_justice(fh), context));
  FlatHierarchy_set_compassion(fh, flatten_list(st, FlatHierarchy_get_compassion(fh), context));
  FlatHierarchy_set_pred(fh, flatten_list(st, FlatHierarchy_get_preds(fh), context));
  FlatHierarchy_set_mirror(fh, flatten_list(st, FlatHierarchy_get_mirrors(fh), context));

  // Properties were prepended during instantiation, so reversing gives source order. They stay
  // wrapped in their contexts here and are not flattened.
  FlatHierarchy_set_spec(fh, reverse(FlatHierarchy_get_spec(fh)));
  FlatHierarchy_set_ltlspec(fh, reverse(FlatHierarchy_get_ltlspec(fh)));
  FlatHierarchy_set_invarspec(fh, reverse(FlatHierarchy_get_invarspec(fh)));
  FlatHierarchy_set_pslspec(fh, reverse(FlatHierarchy_get_pslspec(fh)));
  FlatHierarchy_set_compute(fh, reverse(FlatHierarchy_get_compute(fh)));
  FlatHierarchy_set_property_patterns(fh, reverse(FlatHierarchy_get_property_patterns(fh)));
  FlatHierarchy_set_psynth_problems(fh, reverse(FlatHierarchy_get_psynth_problems(fh)));
  FlatHierarchy_set_kltl_problems(fh, reverse(FlatHierarchy_get_kltl_problems(fh)));

  // The main instance first, then the processes in instantiation order.
  node_ptr assign = FlatHierarchy_get_assign(fh);
  std::vector<node_ptr> order;
  if (assign != nullptr) {
    // The list was filled as instantiations finished. For main with processes p1 and p2 it reads
    // (main, p2, p1): the head is kept in front and the rest is turned round, giving main, p1, p2.
    // The order decides how the nested cases of next assignments are stacked.
    order.push_back(car(assign));
    std::vector<node_ptr> rest;
    for (node_ptr l = cdr(assign); l != nullptr; l = cdr(l)) rest.push_back(car(l));
    order.insert(order.end(), rest.rbegin(), rest.rend());
  }
  node_ptr flat_assign = nullptr;
  for (node_ptr el : order) {
    node_ptr c = car(el);
    // The context is NULL because the bodies carry CONTEXT nodes of their own.
    node_ptr body = Compile_FlattenSexp(st, cdr(el), nullptr);
    node_ptr running = ResolveSymbol_get_resolved_name(SymbTable_resolve_symbol(st, sym_intern(env, "running"), c));
    flat_assign = cons(env, cons(env, c, body), flat_assign);
    compileFlattenProcessRecur(env, st, body, nullptr, running, fh);
  }
  FlatHierarchy_set_assign(fh, flat_assign);

  if (calc_vars_constraints) FlatHierarchy_calculate_vars_constraints(fh);

  // Leaving here skips everything below: the checks of next, the type checks, and the checks of
  // input variables and assignments.
  if (opt_syntactic_checks_disabled(OptsHandler_of(env))) {
    StreamMgr_print_output(streams, "WARNING *** Input model well-formance check skipped ***\n");
    return;
  }

  Compile_check_next(st, FlatHierarchy_get_init(fh), nullptr, false);
  Compile_check_next(st, FlatHierarchy_get_invar(fh), nullptr, false);
  Compile_check_next(st, FlatHierarchy_get_trans(fh), nullptr, true);
  Compile_check_next(st, FlatHierarchy_get_urgent(fh), nullptr, true);
  Compile_check_next(st, FlatHierarchy_get_justice(fh), nullptr, false);
  Compile_check_next(st, FlatHierarchy_get_compassion(fh), nullptr, false);
  Compile_check_next(st, FlatHierarchy_get_compute(fh), nullptr, false);
  Compile_check_next(st, FlatHierarchy_get_spec(fh), nullptr, false);
  Compile_check_next(st, FlatHierarchy_get_invarspec(fh), nullptr, true);
  Compile_check_next(st, FlatHierarchy_get_ltlspec(fh), nullptr, true);
  Compile_check_next(st, FlatHierarchy_get_pslspec(fh), nullptr, false);

  SymbTableIter iter;
  SYMB_TABLE_FOREACH(st, iter, STT_DEFINE | STT_ARRAY_DEFINE) {
    node_ptr d = SymbTable_iter_get_symbol(st, &iter);
    Compile_check_next(st, d, nullptr, true);
    Compile_check_input_next(st, d, nullptr);
  }

  TypeChecker_ptr tc = SymbTable_get_type_checker(st);
  bool ok = TypeChecker_check_layer(tc, layer);
  node_ptr assigns = nullptr;
  // flat_assign was built by prepending, so prepending once more brings the bodies back to main
  // first. The temporary list is freed right after the check.
  for (node_ptr l = FlatHierarchy_get_assign(fh); l != nullptr; l = cdr(l)) assigns = cons(env, cdr(car(l)), assigns);
  // Constraints are typed from the layer's symbols, so they are checked only if the layer itself
  // passed.
  if (ok) {
    ok = TypeChecker_check_constraints(tc, FlatHierarchy_get_init(fh), FlatHierarchy_get_trans(fh),
                                       FlatHierarchy_get_invar(fh), assigns, FlatHierarchy_get_urgent(fh),
                                       FlatHierarchy_get_justice(fh), FlatHierarchy_get_compassion(fh));
  }
  free_list(nodes, assigns);
  if (!ok) ErrorMgr_error_type_system_violation(errors);

  if (create_process_variables) {
    CompileInputVarsModel model{FlatHierarchy_get_init(fh), FlatHierarchy_get_invar(fh), FlatHierarchy_get_trans(fh),
                                FlatHierarchy_get_urgent(fh), FlatHierarchy_get_assign(fh),
                                [](void* arg, node_ptr key) { return FlatHierarchy_lookup_assign((FlatHierarchy_ptr)arg, key); },
                                fh};
    compileCheckForInputVars(st, &model);
    Compile_CheckAssigns(st, FlatHierarchy_get_assign(fh));
  }
}

// Runs the instantiation phase alone, into a hierarchy and an instance table supplied by the
// caller, who keeps both. Nothing is flattened or checked until Compile_ProcessHierarchy is
// called.
void Compile_ConstructHierarchy(TarvoEnv_ptr env, SymbTable_ptr st, SymbLayer_ptr layer, node_ptr module_name,
                                node_ptr instance_name, node_ptr actuals, FlatHierarchy_ptr fh, HrcNode_ptr hrc,
                                hash_ptr instances) {
  Instantiator inst{env, st, layer, fh, instances, ErrorMgr_of(env), hrc != nullptr ? HrcNode_get_root(hrc) : nullptr};
  inst.construct(module_name, instance_name, actuals, hrc);
}

// Runs both phases on a new hierarchy and returns it to the caller, who then owns it. The instance
// table lives for this call alone. If an error comes through as an exception, the table, the
// hierarchy and the module stack are released and the exception goes on.
FlatHierarchy_ptr Compile_FlattenHierarchy(TarvoEnv_ptr env, SymbTable_ptr st, SymbLayer_ptr layer, node_ptr name,
                                           node_ptr instance, node_ptr actuals, bool create_process_variables,
                                           bool calc_vars_constraints, HrcNode_ptr hrc) {
  FlatHierarchy_ptr fh = FlatHierarchy_create(st);
  Instantiator inst{env, st, layer, fh, new_assoc(), ErrorMgr_of(env), hrc != nullptr ? HrcNode_get_root(hrc) : nullptr};
  try {
    if (hrc != nullptr) {
      node_ptr def = inst.lookup_module(name);
      // The root node is filled in here because declare_var creates and fills nodes for submodules
      // only.
      HrcNode_set_symbol_table(hrc, st);
      HrcNode_set_lineno(hrc, node_get_lineno(def));
      HrcNode_set_name(hrc, NodeMgr_find_atom(nodes_of(env), name));
      HrcNode_set_instance_name(hrc, instance);
    }
    Compile_ConstructHierarchy(env, st, layer, name, instance, actuals, fh, hrc, inst.instances);
    Compile_ProcessHierarchy(env, st, layer, fh, instance, create_process_variables, calc_vars_constraints);
  } catch (...) {
    free_assoc(inst.instances);
    FlatHierarchy_destroy(fh);
    // The module stack of an interrupted instantiation is dropped.
    if (TarvoEnv_has_value(env, kModuleStack)) {
      // If the stack survived, the next attempt would find main on it and report a recursive
      // definition.
      free_list(nodes_of(env), (node_ptr)TarvoEnv_remove_value(env, kModuleStack));
    }
    throw;
  }
  StreamMgr_ptr streams = StreamMgr_of(env);
  if (FlatHierarchy_get_compassion(fh) != nullptr) {
    StreamMgr_print_output(streams,
                           "WARNING *** The model contains COMPASSION declarations.        ***\n"
                           "WARNING *** Full fairness is not yet fully supported in Tarvo. ***\n"
                           "WARNING *** Currently, COMPASSION declarations are only        ***\n"
                           "WARNING *** supported for BDD-based LTL Model Checking.        ***\n"
                           "WARNING *** Results of CTL Model Checking and of Bounded       ***\n"
                           "WARNING *** Model Checking may be wrong.                       ***\n");
  }
  // This step just warns; the unusable hierarchy is removed by CompileFlatten_flatten_smv.
  if (hrc != nullptr && HrcNode_get_undef(HrcNode_get_root(hrc)) == (void*)(intptr_t)-1) {
    StreamMgr_print_output(streams,
                           "WARNING *** The model contains PROCESSes or ISAs. ***\n"
                           "WARNING *** The HRC hierarchy will not be usable. ***\n");
  }
  free_assoc(inst.instances);
  return fh;
}

namespace {
CompileFlattenSystemReset system_reset = nullptr;
}  // namespace

void CompileFlatten_set_system_reset(CompileFlattenSystemReset reset) { system_reset = reset; }

// Flattens the parsed model from main and publishes the result in the environment; returns 0 on
// success and 1 on failure. Errors are caught here and not passed on. A failure while building or
// while filling the property database withdraws the layer "model" and clears the read-model flag,
// so the model must be read again. The new flat hierarchy is stored only after both steps have
// succeeded.
int CompileFlatten_flatten_smv(TarvoEnv_ptr env, bool calc_vars_constraints) {
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  HrcNode_ptr hrc = TarvoEnv_has_value(env, ENV_HRC_HIERARCHY) ? (HrcNode_ptr)TarvoEnv_get_value(env, ENV_HRC_HIERARCHY)
                                                                : nullptr;
  SymbLayer_ptr layer = nullptr;
  FlatHierarchy_ptr fh = nullptr;
  const bool ok = ErrorMgr_protect(errors, [&] {
    CompileFlatten_init_flattener(env);
    layer = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_BOTTOM);
    SymbTable_layer_add_to_class(st, "model", "Model Class");
    SymbTable_set_default_layers_class_name(st, "Model Class");
    fh = Compile_FlattenHierarchy(env, st, layer, sym_intern(env, "main"), nullptr, nullptr, true,
                                  calc_vars_constraints, hrc);
  });
  if (!ok) {
    // A registered reset function takes over the entire clean-up, so the steps below are skipped.
    if (system_reset != nullptr) {
      system_reset(env);
      return 1;
    }
    // The partial model is dropped: the table keeps no half-declared layer
    // and the flattener starts afresh on the next attempt.
    if (layer != nullptr) {
      SymbTable_layer_remove_from_class(st, "model", "Model Class");
      SymbTable_remove_layer(st, layer);
    }
    CompileFlatten_quit_flattener(env);
    cmp_struct_unset_read_model(cmps);
    return 1;
  }
  // The node is destroyed together with its children and the slot is emptied, so later users see
  // no hierarchy instead of an incomplete one.
  if (hrc != nullptr && HrcNode_get_undef(hrc) == (void*)(intptr_t)-1) {
    HrcNode_destroy_recur(hrc);
    TarvoEnv_remove_value(env, ENV_HRC_HIERARCHY);
  }
  // The properties go to the property database, when the run has one.
  if (TarvoEnv_has_value(env, ENV_PROP_DB)) {
    auto props = (PropDbAccessor_ptr)TarvoEnv_get_value(env, ENV_PROP_DB);
    // Starts as a failure, so the run counts as good only if the fill both finished and returned
    // 0.
    int res = 1;
    const bool filled = ErrorMgr_protect(errors, [&] {
      res = PropDbAccessor_fill(props, st, FlatHierarchy_get_spec(fh), FlatHierarchy_get_compute(fh),
                                FlatHierarchy_get_ltlspec(fh), FlatHierarchy_get_pslspec(fh),
                                FlatHierarchy_get_invarspec(fh));
    });
    if (!filled || res != 0) {
      FlatHierarchy_destroy(fh);
      SymbTable_layer_remove_from_class(st, "model", "Model Class");
      SymbTable_remove_layer(st, layer);
      // Properties entered before the failure refer to symbols of the removed layer, so the
      // database is emptied too.
      ProblemDbAccessor_clean(PROBLEM_DB_ACCESSOR(props));
      CompileFlatten_quit_flattener(env);
      cmp_struct_unset_read_model(cmps);
      return 1;
    }
  }
  if (TarvoEnv_has_value(env, ENV_FLAT_HIERARCHY)) {
    // The hierarchy of an earlier run belongs to the environment and is destroyed before the new
    // one takes its slot.
    FlatHierarchy_destroy((FlatHierarchy_ptr)TarvoEnv_remove_value(env, ENV_FLAT_HIERARCHY));
  }
  TarvoEnv_set_value(env, ENV_FLAT_HIERARCHY, fh);
  // Traces show the symbols of the model's layer.
  if (TarvoEnv_has_value(env, ENV_TRACE_MGR)) {
    TraceMgr_register_layer((TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR), "model");
  }
  if (Parser_get_syntax_errors_list(env) != nullptr) {
    StreamMgr_ptr streams = StreamMgr_of(env);
    StreamMgr_print_error(streams, "\nWarning! Syntax errors have been found, no flattening is possible.\n");
    StreamMgr_print_error(streams, "However, as option '%s' is set, a partial construction\nof the HRC was done.\n",
                          "parser_is_lax");
    StreamMgr_print_error(streams, "This allows you to dump the HRC.\n");
    // With syntax errors recorded, the flattened flag stays unset although the result is 0.
    // Compile_check_if_flattening_was_built therefore keeps refusing the later steps, while the
    // module hierarchy can still be used.
    cmp_struct_set_hrc_built(cmps);
  } else {
    cmp_struct_set_hrc_built(cmps);
    cmp_struct_set_flatten_hrc(cmps);
    if (opt_verbose_level_gt(OptsHandler_of(env), 0)) {
      Logger_log((Logger_ptr)TarvoEnv_get_value(env, ENV_LOGGER), "...done\n");
    }
  }
  return 0;
}
