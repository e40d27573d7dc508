// The expression flattener: identifiers become full instance names,
// parameters their actual expressions, defines stay names (plain mode) or
// become their flattened bodies (expanding mode), constant array indices
// become element names and variable ones if-then-else chains.
//
// The walk is iterative (an explicit task stack and a value stack): model
// expressions and chains of defines may be as deep as the model is large.
// Flattened define bodies are cached per symbol table; while a body is
// being flattened its entry holds a marker, so a define met again inside
// its own body is reported as recursively defined.
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/flattening/FlattenerBase.h"
#include "tarvo/core/compile/flattening/FlattenerCore.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/node/compile_internal_array.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/WordNumber.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

std::unordered_map<int, CompileFlattenExtensionFn>& extensions()
{
  static std::unordered_map<int, CompileFlattenExtensionFn> table;
  return table;
}

std::unordered_map<int, CompileFlattenModeExtensionFn>& mode_extensions()
{
  static std::unordered_map<int, CompileFlattenModeExtensionFn> table;
  return table;
}

CompileFlattenModeExtensionFn mode_extension_of(int type)
{
  auto& table = mode_extensions();
  if (table.empty()) return nullptr;
  auto it = table.find(type);
  return it != table.end() ? it->second : nullptr;
}

CompileFlattenExtensionFn extension_of(int type)
{
  auto& table = extensions();
  if (table.empty()) return nullptr;
  auto it = table.find(type);
  return it != table.end() ? it->second : nullptr;
}

}  // namespace

void CompileFlatten_set_extension(int node_type, CompileFlattenExtensionFn fn)
{
  if (fn == nullptr) extensions().erase(node_type);
  else extensions()[node_type] = fn;
}

void CompileFlatten_set_mode_extension(int node_type, CompileFlattenModeExtensionFn fn)
{
  if (fn == nullptr) mode_extensions().erase(node_type);
  else mode_extensions()[node_type] = fn;
}

namespace {
const char* const kFlattenRangeBounds = "compile_flatten_range_bounds";
}  // namespace

void CompileFlatten_set_flatten_range_bounds(TarvoEnv_ptr env, bool on) { TarvoEnv_set_flag(env, kFlattenRangeBounds, on); }

bool CompileFlatten_get_flatten_range_bounds(TarvoEnv_ptr env)
{
  return TarvoEnv_has_flag(env, kFlattenRangeBounds) && TarvoEnv_get_flag(env, kFlattenRangeBounds);
}

namespace {

const node_ptr kBeingFlattened = (node_ptr)(intptr_t)-11;

TarvoEnv_ptr env_of(SymbTable_ptr st) { return EnvObject_get_environment(ENV_OBJECT(st)); }

hash_ptr define_cache(SymbTable_ptr st) {
  return SymbTable_get_handled_hash_ptr(st, "compile_flatten_def_hash", nullptr, nullptr, nullptr, nullptr,
                                        SymbTable_clear_handled_remove_action_hash, nullptr);
}

bool is_constant_leaf(int t) {
  switch (t) {
    case FAILURE: case FALSEEXP: case TRUEEXP: case NUMBER: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD:
    case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP:
      return true;
    default:
      return false;
  }
}

bool is_number(node_ptr e) {
  return e != nullptr && (node_get_type(e) == NUMBER || node_get_type(e) == NUMBER_UNSIGNED_WORD ||
                          node_get_type(e) == NUMBER_SIGNED_WORD);
}

// The constant an expression evaluates to (a number, a word, a boolean or
// a real constant), or NULL when it is no constant.
node_ptr resolve_constant(SymbTable_ptr st, node_ptr expr, node_ptr context);

enum Stage {
  kVisit,       // decide what a node needs
  kRebuild,     // children done: the same operator over them
  kDefine,      // a resolved name through the definition step
  kDefineDone,  // a define's body flattened
  kArrayDone,   // base and index of a[i] flattened
  kEqdefDone,   // both sides of an assignment flattened
  kPropDone,    // a property formula flattened
  kCastDone,    // the operand of a cast or count flattened
  kWidthDone,   // the size operand of extend/resize flattened
  kWrapNext,    // the value on top goes under next
  kCompareDone, // both sides of = or != flattened
  kKeepRight,   // left child flattened, right child kept as written
  kReadDone,    // array and index of READ flattened
  kWriteDone,   // array, index and value of WRITE flattened
};

struct Task {
  node_ptr e;
  node_ptr ctx;
  int mode;
  Stage stage;
  node_ptr aux;  // stage data: the resolved name, the node being rebuilt
};

struct Key {
  node_ptr e, ctx;
  int mode;
  bool operator==(const Key& o) const { return e == o.e && ctx == o.ctx && mode == o.mode; }
};
struct KeyHash {
  size_t operator()(const Key& k) const {
    return std::hash<void*>()(k.e) * 31 + std::hash<void*>()(k.ctx) * 7 + (size_t)k.mode;
  }
};

struct Flattener {
  SymbTable_ptr st;
  TarvoEnv_ptr env;
  NodeMgr_ptr nodes;
  ExprMgr_ptr exprs;
  ErrorMgr_ptr errors;
  hash_ptr cache;
  std::vector<Task> tasks;
  std::vector<node_ptr> values;
  std::unordered_map<Key, node_ptr, KeyHash> memo;
  std::vector<node_ptr> open_defines;  // markers set by this walk
  bool flatten_range_bounds;
  // Internal array structures made by this walk and their element blocks.
  std::vector<node_ptr> structures;
  std::vector<std::unique_ptr<node_ptr[]>> blocks;

  explicit Flattener(SymbTable_ptr table)
      : st(table),
        env(env_of(table)),
        nodes((NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR)),
        exprs((ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER)),
        errors(ErrorMgr_of(env)),
        cache(define_cache(table)),
        flatten_range_bounds(CompileFlatten_get_flatten_range_bounds(env)) {}
  Flattener(const Flattener&) = delete;
  Flattener& operator=(const Flattener&) = delete;
  ~Flattener() {
    for (node_ptr array : structures) {
      NodeMgr_free_node(nodes, car(array));
      NodeMgr_free_node(nodes, array);
    }
  }

  node_ptr find(int t, node_ptr l, node_ptr r = nullptr) const { return NodeMgr_find_node(nodes, t, l, r); }
  MasterPrinter_ptr printer() const { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }
  node_ptr pop() {
    node_ptr v = values.back();
    values.pop_back();
    return v;
  }
  void visit(node_ptr e, node_ptr ctx, int mode) { tasks.push_back(Task{e, ctx, mode, kVisit, nullptr}); }
  void then(Stage s, node_ptr e, node_ptr ctx, int mode, node_ptr aux = nullptr) {
    tasks.push_back(Task{e, ctx, mode, s, aux});
  }

  SymbType_ptr type_of(node_ptr flat) const {
    return TypeChecker_get_expression_type(SymbTable_get_type_checker(st), flat, nullptr);
  }

  // The definition step of a resolved name.
  void definition(node_ptr name, int mode) {
    if (SymbTable_is_symbol_define(st, name)) {
      node_ptr cached = (node_ptr)find_assoc(cache, name);
      if (cached == kBeingFlattened) ErrorMgr_error_circular(errors, name);
      if (cached != nullptr) {
        values.push_back(mode == 1 || node_get_type(cached) == INTERNAL_ARRAY_STRUCT ? cached : name);
        return;
      }
      insert_assoc(cache, name, kBeingFlattened);
      open_defines.push_back(name);
      ErrorMgr_io_atom_push(errors, name);
      then(kDefineDone, name, nullptr, mode);
      visit(SymbTable_get_define_body(st, name), SymbTable_get_define_context(st, name), 1);
      return;
    }
    if (SymbTable_is_symbol_var(st, name) || SymbTable_is_symbol_constant(st, name) ||
        SymbTable_is_symbol_array_define(st, name) || SymbTable_is_symbol_variable_array(st, name) ||
        SymbTable_is_symbol_function(st, name)) {
      values.push_back(name);
      return;
    }
    ErrorMgr_error_undefined(errors, name);
  }

  void identifier(const Task& t) {
    ResolveSymbol_ptr r = SymbTable_resolve_symbol(st, t.e, t.ctx);
    node_ptr name = ResolveSymbol_get_resolved_name(r);
    if (ResolveSymbol_is_error(r)) ResolveSymbol_throw_error(r, env);
    if (ResolveSymbol_is_constant(r)) {
      values.push_back(name);
      return;
    }
    if (ResolveSymbol_is_parameter(r)) {
      visit(SymbTable_get_actual_parameter(st, name), SymbTable_get_actual_parameter_context(st, name), t.mode);
      return;
    }
    definition(name, t.mode);
  }

  // Bounds of an array-valued name, false when it is not one.
  bool array_bounds(node_ptr base, int* lo, int* hi) const {
    if (SymbTable_is_symbol_variable_array(st, base)) {
      SymbType_ptr type = SymbTable_get_variable_array_type(st, base);
      if (SymbType_is_array(type)) {
        *lo = SymbType_get_array_lower_bound(type);
        *hi = SymbType_get_array_upper_bound(type);
        return true;
      }
      return false;
    }
    if (SymbTable_is_symbol_array_define(st, base)) {
      *lo = 0;
      *hi = llength(car(SymbTable_get_array_define_body(st, base))) - 1;
      return true;
    }
    return false;
  }

  WordNumberMgr_ptr words() const { return (WordNumberMgr_ptr)TarvoEnv_get_value(env, ENV_WORD_NUMBER_MGR); }

  // The index value k compared with an index of type `itype`: a word
  // constant of the index's width and signedness for a word index (a word
  // compared with an integer is not well typed), else the number k.
  node_ptr index_value(SymbType_ptr itype, int k) const {
    if (itype != nullptr && SymbType_is_word(itype)) {
      const int w = SymbType_get_word_width(itype);
      if (SymbType_is_signed_word(itype)) {
        return find(NUMBER_SIGNED_WORD, (node_ptr)WordNumberMgr_signed_integer_to_word_number(words(), k, w));
      }
      return find(NUMBER_UNSIGNED_WORD, (node_ptr)WordNumberMgr_integer_to_word_number(words(), (uint64_t)k, w));
    }
    return find(NUMBER, NODE_FROM_INT(k));
  }

  // Narrows [lo, hi] to the values a word index can take.
  static void clip_to_index(SymbType_ptr itype, int* lo, int* hi) {
    if (itype == nullptr || !SymbType_is_word(itype)) return;
    const int w = SymbType_get_word_width(itype);
    long long min = 0, max = 0;
    if (SymbType_is_signed_word(itype)) {
      max = w >= 32 ? (long long)INT32_MAX : (1LL << (w - 1)) - 1;
      min = -max - 1;
    } else {
      max = w >= 31 ? (long long)INT32_MAX : (1LL << w) - 1;
    }
    if (*lo < min) *lo = (int)min;
    if (*hi > max) *hi = (int)max;
  }

  static bool is_constant_index(node_ptr n) {
    if (n == nullptr) return false;
    const int t = node_get_type(n);
    return t == NUMBER || t == NUMBER_UNSIGNED_WORD || t == NUMBER_SIGNED_WORD;
  }

  // The type of CONSTARRAY: typeof(x) of a variable or variable array, or
  // a type written in place.
  void const_array_type(node_ptr type, node_ptr context) {
    if (type == nullptr) return;
    if (node_get_type(type) == TYPEOF) {
      ResolveSymbol_ptr r = SymbTable_resolve_symbol(st, car(type), context);
      node_ptr name = ResolveSymbol_get_resolved_name(r);
      if (!ResolveSymbol_is_var(r) && !ResolveSymbol_is_array(r)) {
        ErrorMgr_start_parsing_err(errors);
        StreamMgr_nprint_error(StreamMgr_of(env), printer(), "Error is neither a variable nor an array: %N",
                               name != nullptr ? name : car(type));
        ErrorMgr_finish_parsing_err(errors);
      }
    } else if (node_get_type(type) == ITYPE && SymbType_from_node(env, car(type)) == nullptr) {
      ErrorMgr_rpterr(errors, "Error the type is not a valid type");
    }
  }

  // The address width of a word array expanded into elements (one to 30
  // bits), else 0.
  int expanded_width(SymbType_ptr type) const {
    if (type == nullptr || !SymbType_is_wordarray(type) || !opt_expand_wordarrays(OptsHandler_of(env))) return 0;
    const int w = SymbType_get_wordarray_awidth(type);
    return w >= 1 && w <= 30 ? w : 0;
  }

  // An internal array structure over lo..hi with the given elements:
  // TYPEOF(element type, TWODOTS(lo, hi)) and the block of elements,
  // element k - lo at k. The structures live as long as this walk: they
  // stand for whole array values while reads of them are worked out.
  node_ptr make_internal_array(SymbType_ptr subtype, int lo, int hi, const std::vector<node_ptr>& elems) {
    const size_t n = hi >= lo ? (size_t)(hi - lo + 1) : 0;
    blocks.emplace_back(new node_ptr[n > 0 ? n : 1]);
    node_ptr* block = blocks.back().get();
    for (size_t k = 0; k < n; ++k) block[k] = k < elems.size() ? elems[k] : nullptr;
    node_ptr bounds = find(TWODOTS, find(NUMBER, NODE_FROM_INT(lo)), find(NUMBER, NODE_FROM_INT(hi)));
    node_ptr left = NodeMgr_new_node(nodes, TYPEOF, (node_ptr)subtype, bounds);
    node_ptr array = NodeMgr_new_node(nodes, INTERNAL_ARRAY_STRUCT, left, (node_ptr)block);
    structures.push_back(array);
    return array;
  }

  // The elements of an internal array structure, in index order.
  static std::vector<node_ptr> elements_of(node_ptr array) {
    node_ptr* block = Compile_get_internal_array_local_array(array);
    return std::vector<node_ptr>(block, block + Compile_get_internal_array_local_array_size(array));
  }

  // The element type of an array type (NULL for other types).
  static SymbType_ptr element_type(SymbType_ptr type) {
    if (type == nullptr) return nullptr;
    if (SymbType_is_array(type)) return SymbType_get_array_subtype(type);
    if (SymbType_is_wordarray(type)) return SymbType_get_wordarray_subtype(type);
    return nullptr;
  }

  // The internal array structure of an array value: WRITE or CONSTARRAY
  // over an array (also under init or next: each element is), a define
  // standing for one, a variable array or an array define (its flattened
  // elements), a choice between such. A write makes a new structure with
  // the same bounds and element type in which element k is v when its
  // index is the constant k, (i != k ? old : v) for a variable index i (a
  // word index compared with the word constant of its type; elements it
  // cannot reach stay old). NULL for values of other kinds
  // (integer-indexed and word arrays).
  node_ptr internal_array(node_ptr a, int mode) {
    if (a == nullptr) return nullptr;
    const int t = node_get_type(a);
    if (t == INTERNAL_ARRAY_STRUCT) return a;
    if (t == NEXT || t == SMALLINIT) {
      node_ptr inner = internal_array(car(a), mode);
      if (inner == nullptr) return nullptr;
      std::vector<node_ptr> elems = elements_of(inner);
      for (node_ptr& e : elems) e = find(t, e);
      return make_internal_array((SymbType_ptr)Compile_get_internal_array_subtype(inner),
                                 Compile_get_internal_array_lower_bound(inner),
                                 Compile_get_internal_array_upper_bound(inner), elems);
    }
    if (t == CONST_ARRAY) {
      SymbType_ptr type = type_of(a);
      if (type == nullptr) return nullptr;
      int lo = 0, hi = -1;
      if (SymbType_is_array(type)) {
        lo = SymbType_get_array_lower_bound(type);
        hi = SymbType_get_array_upper_bound(type);
      } else if (expanded_width(type) > 0) {
        hi = (1 << expanded_width(type)) - 1;
      } else {
        return nullptr;
      }
      return make_internal_array(element_type(type), lo, hi,
                                 std::vector<node_ptr>(hi >= lo ? (size_t)(hi - lo + 1) : 0, cdr(a)));
    }
    if (t == WAWRITE) {
      node_ptr base = car(a);
      if (base != nullptr && (node_get_type(base) == CASE || node_get_type(base) == IFTHENELSE)) {
        // A write over a choice goes into every branch (failures stay).
        std::vector<std::pair<node_ptr, node_ptr>> arms;
        node_ptr tail = base;
        auto write = [&](node_ptr v) { return v != nullptr && node_get_type(v) == FAILURE ? v : find(WAWRITE, v, cdr(a)); };
        while (tail != nullptr && (node_get_type(tail) == CASE || node_get_type(tail) == IFTHENELSE)) {
          arms.emplace_back(car(car(tail)), write(cdr(car(tail))));
          tail = cdr(tail);
        }
        node_ptr pushed = write(tail);
        for (auto it = arms.rbegin(); it != arms.rend(); ++it) {
          pushed = find(node_get_type(base), find(COLON, it->first, it->second), pushed);
        }
        return internal_array(pushed, mode);
      }
      node_ptr old = internal_array(base, mode);
      if (old == nullptr) return nullptr;
      const int lo = Compile_get_internal_array_lower_bound(old), hi = Compile_get_internal_array_upper_bound(old);
      std::vector<node_ptr> elems = elements_of(old);
      node_ptr written = car(cdr(a));
      node_ptr value = cdr(cdr(a));
      long long c = 0;
      if (int_of(written, &c)) {
        if (c >= lo && c <= hi) elems[(size_t)(c - lo)] = value;
      } else {
        SymbType_ptr itype = type_of(written);
        int klo = lo, khi = hi;
        clip_to_index(itype, &klo, &khi);
        for (int k = klo; k <= khi; ++k) {
          node_ptr& e = elems[(size_t)(k - lo)];
          e = find(IFTHENELSE, find(COLON, find(NOTEQUAL, written, index_value(itype, k)), e), value);
        }
      }
      return make_internal_array((SymbType_ptr)Compile_get_internal_array_subtype(old), lo, hi, elems);
    }
    if (t == CASE || t == IFTHENELSE) {
      // A choice between arrays: element k chooses between the branches'
      // elements k (a failure branch stays in every element).
      struct Arm {
        node_ptr cond, leaf, array;
      };
      std::vector<Arm> arms;
      node_ptr tail = a;
      while (tail != nullptr && (node_get_type(tail) == CASE || node_get_type(tail) == IFTHENELSE)) {
        arms.push_back(Arm{car(car(tail)), cdr(car(tail)), nullptr});
        tail = cdr(tail);
      }
      arms.push_back(Arm{nullptr, tail, nullptr});
      node_ptr shape = nullptr;
      for (Arm& arm : arms) {
        if (arm.leaf != nullptr && node_get_type(arm.leaf) == FAILURE) continue;
        arm.array = internal_array(arm.leaf, mode);
        if (arm.array == nullptr) return nullptr;
        if (shape != nullptr &&
            (Compile_get_internal_array_lower_bound(arm.array) != Compile_get_internal_array_lower_bound(shape) ||
             Compile_get_internal_array_upper_bound(arm.array) != Compile_get_internal_array_upper_bound(shape))) {
          return nullptr;
        }
        if (shape == nullptr) shape = arm.array;
      }
      if (shape == nullptr) return nullptr;
      const int lo = Compile_get_internal_array_lower_bound(shape), hi = Compile_get_internal_array_upper_bound(shape);
      std::vector<node_ptr> elems;
      for (int k = 0; k <= hi - lo; ++k) {
        auto at = [&](const Arm& arm) {
          return arm.array == nullptr ? arm.leaf : Compile_get_internal_array_local_array(arm.array)[k];
        };
        node_ptr result = at(arms.back());
        for (size_t j = arms.size() - 1; j-- > 0;) result = find(t, find(COLON, arms[j].cond, at(arms[j])), result);
        elems.push_back(result);
      }
      return make_internal_array((SymbType_ptr)Compile_get_internal_array_subtype(shape), lo, hi, elems);
    }
    if (SymbTable_is_symbol_define(st, a)) {
      node_ptr body = Compile_FlattenSexpExpandDefine(st, a, nullptr);
      return body != a ? internal_array(body, mode) : nullptr;
    }
    // A word array expanded into elements is indexed by the unsigned word
    // constants of its address width.
    SymbType_ptr type = SymbTable_is_symbol_variable_array(st, a) ? SymbTable_get_variable_array_type(st, a) : nullptr;
    const int awidth = expanded_width(type);
    int lo = 0, hi = -1;
    if (awidth > 0) {
      hi = (1 << awidth) - 1;
    } else if (!array_bounds(a, &lo, &hi)) {
      return nullptr;
    }
    std::vector<node_ptr> elems;
    for (int k = lo; k <= hi; ++k) {
      node_ptr at = awidth > 0 ? find(NUMBER_UNSIGNED_WORD, (node_ptr)WordNumberMgr_integer_to_word_number(words(), (uint64_t)k, awidth))
                               : find(NUMBER, NODE_FROM_INT(k));
      node_ptr access = find(ARRAY, a, at);
      elems.push_back(mode == 1 ? Compile_FlattenSexpExpandDefine(st, access, nullptr) : Compile_FlattenSexp(st, access, nullptr));
    }
    return make_internal_array(element_type(type), lo, hi, elems);
  }

  // READ over an internal array structure (each element under `wrap`,
  // NEXT or 0): a constant index gives its element (outside the bounds it
  // is refused); a variable one an if-then-else chain over the indices,
  // from the upper bound down, ending in the out-of-bounds failure. A word
  // index compares with word constants of its type over the values it can
  // take, as in the multiplexer of a[i].
  node_ptr read_internal_array(node_ptr array, node_ptr index, int wrap) {
    const int lo = Compile_get_internal_array_lower_bound(array), hi = Compile_get_internal_array_upper_bound(array);
    node_ptr* elems = Compile_get_internal_array_local_array(array);
    auto at = [&](int k) { return wrap != 0 ? find(wrap, elems[k - lo]) : elems[k - lo]; };
    long long c = 0;
    if (int_of(index, &c)) {
      if (c < lo || c > hi) {
        ErrorMgr_start_parsing_err(errors);
        StreamMgr_print_error(StreamMgr_of(env), "array index has value %d which is outside of allowed range [%d, %d]\n",
                              (int)c, lo, hi);
        ErrorMgr_finish_parsing_err(errors);
      }
      return at((int)c);
    }
    // The failure names the line of the read (typing the index may move
    // the current line).
    const int line = tarvo_yylineno;
    SymbType_ptr itype = index != nullptr ? type_of(index) : nullptr;
    int klo = lo, khi = hi;
    clip_to_index(itype, &klo, &khi);
    node_ptr chain = ErrorMgr_failure_make(errors, "array access out of bounds", 2, line);
    for (int k = khi; k >= klo; --k) {
      chain = find(IFTHENELSE, find(COLON, find(EQUAL, index, index_value(itype, k)), at(k)), chain);
    }
    return chain;
  }

  // An array value read at a flattened index. `a` is a flattened array
  // value: a variable array or array define, a define standing for an
  // array value, WRITE or CONSTARRAY over one, a choice between such, or
  // any of these under next (`under_next`: the array is read in the next
  // state; the index is not). NULL when `a` is no such value.
  //   READ(WRITE(b, i, v), j) = (j = i ? v : READ(b, j))
  //   READ(CONSTARRAY(t, v), j) = v
  node_ptr read_array(node_ptr a, node_ptr index, bool under_next, int mode) {
    if (a == nullptr) return nullptr;
    auto in_time = [&](node_ptr x) { return under_next ? find(NEXT, x) : x; };
    switch (node_get_type(a)) {
      case NEXT:
        if (under_next) ErrorMgr_rpterr(errors, "Nested next operator.\n");
        return read_array(car(a), index, true, mode);
      case CASE: case IFTHENELSE: {
        std::vector<std::pair<node_ptr, node_ptr>> arms;
        node_ptr tail = a;
        while (tail != nullptr && (node_get_type(tail) == CASE || node_get_type(tail) == IFTHENELSE)) {
          node_ptr value = cdr(car(tail));
          node_ptr read = value != nullptr && node_get_type(value) == FAILURE ? value
                                                                                : read_array(value, index, under_next, mode);
          if (read == nullptr) return nullptr;
          arms.emplace_back(in_time(car(car(tail))), read);
          tail = cdr(tail);
        }
        node_ptr result = tail != nullptr && node_get_type(tail) == FAILURE ? tail : read_array(tail, index, under_next, mode);
        if (result == nullptr) return nullptr;
        for (auto it = arms.rbegin(); it != arms.rend(); ++it) {
          result = find(node_get_type(a), find(COLON, it->first, it->second), result);
        }
        return result;
      }
      case WAWRITE: case CONST_ARRAY: case INTERNAL_ARRAY_STRUCT: {
        node_ptr array = internal_array(a, mode);
        return array != nullptr ? read_internal_array(array, index, under_next ? NEXT : 0) : nullptr;
      }
      default:
        break;
    }
    if (SymbTable_is_symbol_define(st, a)) {
      node_ptr body = Compile_FlattenSexpExpandDefine(st, a, nullptr);
      return body == a ? nullptr : read_array(body, index, under_next, mode);
    }
    if (SymbTable_is_symbol_variable_array(st, a) || SymbTable_is_symbol_array_define(st, a)) {
      node_ptr access = find(ARRAY, in_time(a), index);
      return mode == 1 ? Compile_FlattenSexpExpandDefine(st, access, nullptr) : Compile_FlattenSexp(st, access, nullptr);
    }
    return nullptr;
  }

  // Whether a flattened expression stands for a whole array value of the
  // kinds `read_array` takes apart (its definition is looked at as
  // written, so that no define is flattened just to ask).
  bool is_array_value(node_ptr a, node_ptr context, int depth = 0) const {
    if (a == nullptr || depth > 64) return false;
    switch (node_get_type(a)) {
      case NEXT: case SMALLINIT: case CONTEXT:
        return node_get_type(a) == CONTEXT ? is_array_value(cdr(a), car(a), depth + 1)
                                           : is_array_value(car(a), context, depth + 1);
      case WAWRITE: case CONST_ARRAY: case INTERNAL_ARRAY_STRUCT:
        return true;
      case CASE: case IFTHENELSE:
        return car(a) != nullptr && is_array_value(cdr(car(a)), context, depth + 1);
      case ATOM: case DOT: case ARRAY: {
        ResolveSymbol_ptr r = SymbTable_resolve_symbol(st, a, context);
        if (ResolveSymbol_is_error(r) || ResolveSymbol_is_undefined(r)) return false;
        node_ptr name = ResolveSymbol_get_resolved_name(r);
        if (SymbTable_is_symbol_variable_array(st, name) || SymbTable_is_symbol_array_define(st, name)) return true;
        if (SymbTable_is_symbol_define(st, name)) {
          return is_array_value(SymbTable_get_define_body(st, name), SymbTable_get_define_context(st, name), depth + 1);
        }
        if (SymbTable_is_symbol_parameter(st, name)) {
          return is_array_value(SymbTable_get_actual_parameter(st, name),
                                SymbTable_get_actual_parameter_context(st, name), depth + 1);
        }
        return false;
      }
      default:
        return false;
    }
  }

  void array_done(const Task& t) {
    node_ptr index = pop();
    node_ptr base = pop();
    bool under_next = false;
    if (base != nullptr && node_get_type(base) == NEXT) {
      under_next = true;
      base = car(base);
    }
    // An index that evaluates to a constant is that constant: a[1 + 1]
    // is the element a[2] and an out-of-range constant is refused, never
    // a multiplexer.
    if (index != nullptr && !is_constant_index(index)) {
      if (node_ptr k = CompileFlatten_resolve_number(st, index, nullptr)) index = k;
    }
    // A word constant index reads as the integer of its unsigned value
    // (a word array keeps the word itself).
    node_ptr word_index = nullptr;
    if (index != nullptr && (node_get_type(index) == NUMBER_UNSIGNED_WORD || node_get_type(index) == NUMBER_SIGNED_WORD)) {
      word_index = index;
      index = find(NUMBER, NODE_FROM_INT((int)WordNumber_get_unsigned_value((WordNumber_ptr)car(index))));
    }
    // A define standing for an array: its body (which may bring a next).
    while (base != nullptr && SymbTable_is_symbol_define(st, base)) {
      base = Compile_FlattenSexpExpandDefine(st, base, nullptr);
      if (base != nullptr && node_get_type(base) == NEXT) {
        if (under_next) ErrorMgr_rpterr(errors, "Nested next operator.\n");
        under_next = true;
        base = car(base);
      }
    }
    if (base != nullptr && (node_get_type(base) == CASE || node_get_type(base) == IFTHENELSE)) {
      values.push_back(push_index_down(base, index, under_next, t.mode));
      return;
    }
    if (base != nullptr && (node_get_type(base) == WAWRITE || node_get_type(base) == CONST_ARRAY)) {
      node_ptr read = read_array(base, index, under_next, t.mode);
      if (read != nullptr) {
        values.push_back(read);
        return;
      }
    }
    int lo = 0, hi = -1;
    if (base == nullptr || !array_bounds(base, &lo, &hi)) {
      if (base != nullptr && index != nullptr && (node_get_type(index) == NUMBER || word_index != nullptr)) {
        if (node_ptr read = constant_read(base, word_index != nullptr ? word_index : index, under_next, t.mode)) {
          values.push_back(read);
          return;
        }
      }
      // A variable index into a value that is no array of any kind.
      if (base != nullptr && index != nullptr) {
        SymbType_ptr type = type_of(base);
        if (type != nullptr && !SymbType_is_error(type) && !SymbType_is_array(type) && !SymbType_is_intarray(type) &&
            !SymbType_is_wordarray(type)) {
          ErrorMgr_error_lhs_of_index_is_not_array(errors);
        }
      }
      node_ptr plain = find(ARRAY, base, index);
      values.push_back(under_next ? find(NEXT, plain) : plain);
      return;
    }
    if (index != nullptr && node_get_type(index) == NUMBER) {
      const int i = node_get_int(index);
      if (i < lo || i > hi) {
        ErrorMgr_start_parsing_err(errors);
        StreamMgr_print_error(StreamMgr_of(env), "array index has value %d which is outside of allowed range [%d, %d]\n",
                              i, lo, hi);
        ErrorMgr_finish_parsing_err(errors);
      }
      node_ptr elem = find(ARRAY, base, find(NUMBER, NODE_FROM_INT(i)));
      if (under_next) then(kWrapNext, nullptr, nullptr, t.mode);
      definition(elem, 1);
      return;
    }
    // A variable index: an if-then-else chain over every element the index
    // can reach (a word index compares with word constants of its type).
    SymbType_ptr itype = index != nullptr ? type_of(index) : nullptr;
    clip_to_index(itype, &lo, &hi);
    node_ptr chain = ErrorMgr_failure_make(errors, "array access out of bounds", 2, tarvo_yylineno);
    for (int k = hi; k >= lo; --k) {
      // Each element flattened in the walk's mode: an element of an array
      // define expands to its value like a[k] written with a constant.
      node_ptr access = find(ARRAY, base, find(NUMBER, NODE_FROM_INT(k)));
      node_ptr elem = t.mode == 1 ? Compile_FlattenSexpExpandDefine(st, access, nullptr)
                                  : Compile_FlattenSexp(st, access, nullptr);
      if (under_next) elem = find(NEXT, elem);
      chain = find(IFTHENELSE, find(COLON, find(EQUAL, index, index_value(itype, k)), elem), chain);
    }
    values.push_back(chain);
  }

  // A constant index into a declared variable without bounds of its own:
  // word arrays and integer-indexed arrays keep the read; a word array
  // expanded into elements takes only indexes of its address width; a
  // scalar cannot be indexed. Null when `base` is none of these.
  node_ptr constant_read(node_ptr base, node_ptr index, bool under_next, int mode) {
    SymbType_ptr type = nullptr;
    if (SymbTable_is_symbol_variable_array(st, base)) type = SymbTable_get_variable_array_type(st, base);
    else if (SymbTable_is_symbol_var(st, base)) type = SymbTable_get_var_type(st, base);
    if (type == nullptr) return nullptr;
    if (SymbType_is_wordarray(type)) {
      if (opt_expand_wordarrays(OptsHandler_of(env)) && node_get_type(index) != NUMBER) {
        const int awidth = SymbType_get_wordarray_awidth(type);
        const int iwidth = WordNumber_get_width((WordNumber_ptr)car(index));
        if (iwidth != awidth) {
          ErrorMgr_rpterr(errors, "Word array index of different size:Expected %d found %d", awidth, iwidth);
        }
      }
    } else if (!SymbType_is_intarray(type)) {
      if (SymbType_is_array(type)) return nullptr;
      ErrorMgr_error_lhs_of_index_is_not_array(errors);
    }
    node_ptr read = find(WAREAD, mode == 1 ? Compile_FlattenSexpExpandDefine(st, base, nullptr) : base, index);
    return under_next ? find(NEXT, read) : read;
  }

  // (c ? a : b)[i]: the access goes into every branch; conditions stay
  // (under next when the access was), failure leaves stay.
  node_ptr push_index_down(node_ptr base, node_ptr index, bool under_next, int mode) {
    std::vector<std::pair<node_ptr, node_ptr>> arms;
    node_ptr tail = base;
    auto leaf = [&](node_ptr a) -> node_ptr {
      if (a != nullptr && node_get_type(a) == FAILURE) return a;
      if (a != nullptr && (node_get_type(a) == WAWRITE || node_get_type(a) == CONST_ARRAY)) {
        if (node_ptr read = read_array(a, index, under_next, mode)) return read;
      }
      node_ptr access = find(ARRAY, a, index);
      if (under_next) access = find(NEXT, access);
      return mode == 1 ? Compile_FlattenSexpExpandDefine(st, access, nullptr) : Compile_FlattenSexp(st, access, nullptr);
    };
    while (tail != nullptr && (node_get_type(tail) == CASE || node_get_type(tail) == IFTHENELSE)) {
      node_ptr c = car(car(tail));
      arms.emplace_back(under_next ? find(NEXT, c) : c, leaf(cdr(car(tail))));
      tail = cdr(tail);
    }
    node_ptr result = leaf(tail);
    for (auto it = arms.rbegin(); it != arms.rend(); ++it) {
      result = find(node_get_type(base), find(COLON, it->first, it->second), result);
    }
    return result;
  }

  // The element k of an array operand (a variable array or array define,
  // a define standing for an array value, WRITE or CONSTARRAY over one,
  // possibly under next or init, or a choice between such: the access goes
  // into every branch).
  node_ptr element_of(node_ptr a, int k) {
    if (a == nullptr) return nullptr;
    const int t = node_get_type(a);
    if (t == NEXT || t == SMALLINIT) return find(t, element_of(car(a), k));
    if ((t == CASE || t == IFTHENELSE) && car(a) != nullptr && node_get_type(car(a)) == COLON) {
      return find(t, find(COLON, car(car(a)), element_of(cdr(car(a)), k)), element_of(cdr(a), k));
    }
    if (t == FAILURE) return a;
    if (t == CONST_ARRAY) return cdr(a);
    if (t == INTERNAL_ARRAY_STRUCT) {
      const int lo = Compile_get_internal_array_lower_bound(a);
      return k >= lo && k <= Compile_get_internal_array_upper_bound(a) ? Compile_get_internal_array_local_array(a)[k - lo]
                                                                        : ErrorMgr_failure_make(errors, "array access out of bounds", 2, tarvo_yylineno);
    }
    if (t == WAWRITE) {
      node_ptr written = car(cdr(a));
      SymbType_ptr itype = type_of(written);
      // An element the written index cannot reach stays as it was.
      int klo = k, khi = k;
      clip_to_index(itype, &klo, &khi);
      if (klo > khi) return element_of(car(a), k);
      node_ptr at = index_value(itype, k);
      if (is_constant_index(written) && node_get_type(written) == node_get_type(at)) {
        return written == at ? cdr(cdr(a)) : element_of(car(a), k);
      }
      return find(IFTHENELSE, find(COLON, find(NOTEQUAL, written, at), element_of(car(a), k)), cdr(cdr(a)));
    }
    if (SymbTable_is_symbol_define(st, a)) {
      node_ptr body = Compile_FlattenSexpExpandDefine(st, a, nullptr);
      if (body != a) return element_of(body, k);
    }
    return find(ARRAY, a, find(NUMBER, NODE_FROM_INT(k)));
  }

  // The index bounds of an array operand: those of the array it reads (the
  // first branch's that is one, for a choice), or of its type.
  bool operand_bounds(node_ptr a, int* lo, int* hi) const {
    if (a == nullptr) return false;
    const int t = node_get_type(a);
    if (t == NEXT || t == SMALLINIT) return operand_bounds(car(a), lo, hi);
    if ((t == CASE || t == IFTHENELSE) && car(a) != nullptr && node_get_type(car(a)) == COLON) {
      return operand_bounds(cdr(car(a)), lo, hi) || operand_bounds(cdr(a), lo, hi);
    }
    if (t == WAWRITE) return operand_bounds(car(a), lo, hi);
    if (t == INTERNAL_ARRAY_STRUCT) {
      *lo = Compile_get_internal_array_lower_bound(a);
      *hi = Compile_get_internal_array_upper_bound(a);
      return true;
    }
    if (array_bounds(a, lo, hi)) return true;
    if (t == CONST_ARRAY || (t != FAILURE && SymbTable_is_symbol_define(st, a) && is_array_value(a, nullptr))) {
      SymbType_ptr type = type_of(a);
      if (type != nullptr && SymbType_is_array(type)) {
        *lo = SymbType_get_array_lower_bound(type);
        *hi = SymbType_get_array_upper_bound(type);
        return true;
      }
    }
    return false;
  }

  // Comparison or assignment of whole arrays, element by element: EQUAL
  // joined by AND, NOTEQUAL by OR, EQDEF by AND of element assignments;
  // elements that are arrays themselves (arrays of arrays) are taken apart
  // the same way. NULL when the left side is no array with known bounds.
  // An assignment's left side is a variable array; a comparison's may be
  // any array value (WRITE, CONSTARRAY, a define standing for one).
  node_ptr element_wise(int op, node_ptr left, node_ptr right) {
    if (op != EQUAL && op != NOTEQUAL && op != EQDEF) ErrorMgr_rpterr(errors, "Unexpected node type: %d", op);
    node_ptr l = left;
    if (l != nullptr && (node_get_type(l) == NEXT || node_get_type(l) == SMALLINIT)) l = car(l);
    int lo = 0, hi = -1;
    if (l == nullptr) return nullptr;
    if (SymbTable_is_symbol_variable_array(st, l)) {
      if (!array_bounds(l, &lo, &hi) || hi < lo) return nullptr;
    } else if (op == EQDEF || !is_array_value(left, nullptr) || !operand_bounds(left, &lo, &hi) || hi < lo) {
      return nullptr;
    }
    int rlo = 0, rhi = -1;
    if (!operand_bounds(right, &rlo, &rhi)) return nullptr;
    // A comparison or assignment the type checker refuses stays as it is,
    // for the type checker to report.
    node_ptr whole = find(op, left, right);
    SymbType_ptr type = type_of(whole);
    if (type == nullptr || SymbType_is_error(type)) return whole;
    const int join = op == NOTEQUAL ? OR : AND;
    node_ptr result = nullptr;
    for (int k = hi; k >= lo; --k) {
      node_ptr el = element_of(left, k);
      node_ptr er = element_of(right, k - lo + rlo);
      node_ptr inner = element_wise(op, el, er);
      node_ptr term = inner != nullptr ? inner : find(op, el, er);
      result = result == nullptr ? term : find(join, term, result);
    }
    return result;
  }

  // A comparison of flattened sides: a choice between arrays on the left
  // takes the comparison into its branches (conditions and failure
  // branches stay); a whole array on the left is compared element by
  // element; anything else is the plain comparison.
  node_ptr compare(int op, node_ptr left, node_ptr right) {
    if (left != nullptr && (node_get_type(left) == CASE || node_get_type(left) == IFTHENELSE) &&
        is_array_value(left, nullptr)) {
      std::vector<std::pair<node_ptr, node_ptr>> arms;
      node_ptr tail = left;
      auto leaf = [&](node_ptr a) { return a != nullptr && node_get_type(a) == FAILURE ? a : compare(op, a, right); };
      while (tail != nullptr && (node_get_type(tail) == CASE || node_get_type(tail) == IFTHENELSE)) {
        arms.emplace_back(car(car(tail)), leaf(cdr(car(tail))));
        tail = cdr(tail);
      }
      node_ptr result = leaf(tail);
      for (auto it = arms.rbegin(); it != arms.rend(); ++it) {
        result = find(node_get_type(left), find(COLON, it->first, it->second), result);
      }
      return result;
    }
    node_ptr whole = element_wise(op, left, right);
    return whole != nullptr ? whole : find(op, left, right);
  }

  void eqdef_done(const Task& t) {
    node_ptr right = pop();
    node_ptr left = pop();
    node_ptr var = left;
    if (var != nullptr && (node_get_type(var) == NEXT || node_get_type(var) == SMALLINIT)) var = car(var);
    if (var != nullptr && node_get_type(var) == BIT_SELECTION) {
      ErrorMgr_start_parsing_err(errors);
      StreamMgr_nprint_error(StreamMgr_of(env), printer(), "Bit selection '%N':\n", var);
      StreamMgr_print_error(StreamMgr_of(env),
                            "Error: Current version does not support assignment of bit selections.\n");
      ErrorMgr_finish_parsing_err(errors);
    }
    if (var != nullptr && (node_get_type(var) == CASE || node_get_type(var) == IFTHENELSE)) {
      ErrorMgr_rpterr(errors, "Expressions not allowed in array subscripts on left hand side of assignments");
    }
    if (var == nullptr || !(SymbTable_is_symbol_var(st, var) || SymbTable_is_symbol_variable_array(st, var))) {
      ErrorMgr_start_parsing_err(errors);
      StreamMgr_nprint_error(StreamMgr_of(env), printer(),
                             "A variable is expected in left-hand-side of assignment:\n%N\n", t.e);
      ErrorMgr_finish_parsing_err(errors);
    }
    node_ptr whole = element_wise(EQDEF, left, right);
    values.push_back(whole != nullptr ? whole : find(EQDEF, left, right));
  }

  // Integer value of an expression that must be a number, else NULL.
  static bool int_of(node_ptr n, long long* out) {
    if (n == nullptr) return false;
    if (node_get_type(n) == NUMBER) {
      *out = node_get_int(n);
      return true;
    }
    if (node_get_type(n) == NUMBER_UNSIGNED_WORD || node_get_type(n) == NUMBER_SIGNED_WORD) {
      *out = (long long)WordNumber_get_unsigned_value((WordNumber_ptr)car(n));
      return true;
    }
    return false;
  }

  void word_constant(const Task& t) {
    const bool is_signed = node_get_type(t.e) == SWCONST;
    node_ptr w = resolve_constant(st, cdr(t.e), t.ctx);
    if (w == nullptr) ErrorMgr_rpterr(errors, "width specifier of swconst/uwconst operator is not a constant");
    long long width = 0;
    if (node_get_type(w) == NUMBER) {
      width = node_get_int(w);
    } else if (node_get_type(w) == NUMBER_UNSIGNED_WORD || node_get_type(w) == NUMBER_SIGNED_WORD) {
      WordNumber_ptr wn = (WordNumber_ptr)car(w);
      if (WordNumber_get_unsigned_value(wn) > 0x7fffffffULL) {
        ErrorMgr_rpterr(errors, "width specifier of swconst/uwconst operator is not representable as int");
      }
      width = (long long)WordNumber_get_unsigned_value(wn);
    } else {
      ErrorMgr_rpterr(errors, "width specifier of swconst/uwconst operator is not an integer or word constant");
    }
    const int max = WordNumber_max_width();
    if (width < 1 || width > max) ErrorMgr_rpterr(errors, "width specifier is out of range [0, %i]", max);
    node_ptr v = CompileFlatten_resolve_number(st, car(t.e), t.ctx);
    if (v == nullptr || node_get_type(v) != NUMBER) {
      ErrorMgr_rpterr(errors, "value specifier of swconst/uwconst operator is not an integer constant");
    }
    const long long value = node_get_int(v);
    bool fits;
    if (value < 0) {
      // Every bit from width - 1 upwards must be set.
      fits = width >= 64 || (value >> (width - 1)) == -1;
    } else {
      const int bits = is_signed ? (int)width - 1 : (int)width;
      fits = bits >= 63 || value < (1LL << bits);
    }
    if (!fits) {
      ErrorMgr_rpterr(errors, "value specifier of swconst/uwconst operator is not representable with provided width");
    }
    WordNumberMgr_ptr words = (WordNumberMgr_ptr)TarvoEnv_get_value(env, ENV_WORD_NUMBER_MGR);
    uint64_t bits = (uint64_t)value;
    if (width < 64) bits &= (1ULL << width) - 1;
    WordNumber_ptr wn = WordNumberMgr_integer_to_word_number(words, bits, (int)width);
    values.push_back(find(is_signed ? NUMBER_SIGNED_WORD : NUMBER_UNSIGNED_WORD, (node_ptr)wn));
  }

  // Operand of CAST_BOOL, CAST_TOINT or WSIZEOF flattened.
  void cast_done(const Task& t) {
    node_ptr e = pop();
    const int kind = node_get_type(t.e);
    SymbType_ptr type = type_of(e);
    switch (kind) {
      case CAST_BOOL:
        if (type != nullptr && SymbType_is_boolean(type)) {
          values.push_back(e);
        } else if (type != nullptr && (SymbType_is_integer(type) || SymbType_is_real(type) ||
                                       SymbType_is_pure_int_enum(type))) {
          values.push_back(find(CASE, find(COLON, find(EQUAL, e, find(NUMBER, NODE_FROM_INT(0))), ExprMgr_false(exprs)),
                                ExprMgr_true(exprs)));
        } else if (type != nullptr && SymbType_is_word_1(type)) {
          WordNumberMgr_ptr words = (WordNumberMgr_ptr)TarvoEnv_get_value(env, ENV_WORD_NUMBER_MGR);
          node_ptr zero = find(NUMBER_UNSIGNED_WORD, (node_ptr)WordNumberMgr_integer_to_word_number(words, 0, 1));
          values.push_back(find(CASE, find(COLON, find(EQUAL, e, zero), ExprMgr_false(exprs)), ExprMgr_true(exprs)));
        } else {
          ErrorMgr_error_invalid_bool_cast(errors, e);
        }
        return;
      case CAST_TOINT:
        if (type != nullptr && (SymbType_is_integer(type) || SymbType_is_real(type) ||
                                SymbType_is_pure_int_enum(type))) {
          values.push_back(e);
        } else if (type != nullptr && SymbType_is_boolean(type)) {
          values.push_back(find(IFTHENELSE, find(COLON, e, find(NUMBER, NODE_FROM_INT(1))), find(NUMBER, NODE_FROM_INT(0))));
        } else if (type != nullptr && SymbType_is_word(type)) {
          values.push_back(find(CAST_TOINT, e));
        } else {
          ErrorMgr_error_invalid_toint_cast(errors, e);
        }
        return;
      case WSIZEOF:
        if (type == nullptr || !SymbType_is_word(type)) ErrorMgr_error_not_word_wsizeof(errors, e);
        values.push_back(find(NUMBER, NODE_FROM_INT(SymbType_get_word_width(type))));
        return;
      default:
        values.push_back(find(kind, e));
    }
  }

  // count(a1, ..., an): the sum of the integer values of the booleans.
  void count(const Task& t) {
    node_ptr sum = nullptr;
    for (node_ptr l = car(t.e); l != nullptr; l = cdr(l)) {
      node_ptr arg = t.mode == 1 ? Compile_FlattenSexpExpandDefine(st, car(l), t.ctx) : Compile_FlattenSexp(st, car(l), t.ctx);
      SymbType_ptr type = type_of(arg);
      if (type == nullptr || !SymbType_is_boolean(type)) ErrorMgr_error_invalid_count_operator(errors, arg);
      node_ptr term = find(IFTHENELSE, find(COLON, arg, find(NUMBER, NODE_FROM_INT(1))), find(NUMBER, NODE_FROM_INT(0)));
      sum = sum == nullptr ? term : find(PLUS, term, sum);
    }
    values.push_back(sum == nullptr ? find(NUMBER, NODE_FROM_INT(0)) : sum);
  }

  void property(const Task& t) {
    node_ptr f = car(t.e);
    node_ptr ctx = nullptr;
    if (f != nullptr && node_get_type(f) == CONTEXT) {
      ctx = car(f);
      f = cdr(f);
    }
    then(kPropDone, t.e, t.ctx, t.mode);
    visit(f, ctx, t.mode);
  }

  // The value of a node whose children are done, remembered for the walk.
  void finish(const Task& t, node_ptr result) {
    memo.emplace(Key{t.e, t.ctx, t.mode}, result);
    values.push_back(result);
  }

  void step(Task t) {
    node_ptr e = t.e;
    // A node's later stages run after its children were visited: a node
    // that has a line of its own takes it back, so that the nodes built
    // here and the errors raised here name the node's line and not its
    // last child's. A node without one (made by a plain constructor) keeps
    // the line its children leave.
    if (t.stage != kVisit && e != nullptr && node_get_lineno(e) > 0) tarvo_yylineno = node_get_lineno(e);
    switch (t.stage) {
      case kRebuild: {
        node_ptr r = pop();
        node_ptr l = pop();
        // Property patterns are rebuilt as new, unshared nodes, one per
        // flattening: a pattern instance is an object of its own.
        const int type = node_get_type(e);
        node_ptr result = type >= INITIALLY_HOLDS && type <= DELAY_EVENT ? NodeMgr_new_node(nodes, type, l, r)
                                                                          : find(type, l, r);
        memo.emplace(Key{e, t.ctx, t.mode}, result);
        values.push_back(result);
        return;
      }
      case kDefine:
        definition(t.aux, t.mode);
        return;
      case kDefineDone: {
        node_ptr body = pop();
        ErrorMgr_io_atom_pop(errors);
        open_defines.pop_back();
        insert_assoc(cache, e, body);
        values.push_back(t.mode == 1 || (body != nullptr && node_get_type(body) == INTERNAL_ARRAY_STRUCT) ? body : e);
        return;
      }
      case kArrayDone:
        array_done(t);
        return;
      case kEqdefDone:
        eqdef_done(t);
        return;
      case kPropDone: {
        node_ptr f = pop();
        node_ptr name = cdr(e);
        if (node_get_type(e) != DEFINE_PROPERTY && name != nullptr) name = cdr(name);
        values.push_back(find(node_get_type(e), f, name));
        return;
      }
      case kCastDone:
        cast_done(t);
        return;
      case kWidthDone: {
        node_ptr size = pop();
        node_ptr operand = pop();
        if (size == nullptr || node_get_type(size) != NUMBER) {
          if (node_get_type(e) == EXTEND) ErrorMgr_error_not_constant_extend_width(errors, size);
          ErrorMgr_error_not_constant_resize_width(errors, size);
        }
        values.push_back(find(node_get_type(e), operand, size));
        return;
      }
      case kWrapNext:
        values.push_back(find(NEXT, pop()));
        return;
      case kKeepRight:
        values.push_back(find(node_get_type(e), pop(), cdr(e)));
        return;
      case kWriteDone: {
        // The array written must be an array value, or of integer-indexed
        // or word-array type (those writes stay as they are); anything
        // else, an ill-typed array too, is no array to write.
        node_ptr value = pop();
        node_ptr index = pop();
        node_ptr array = pop();
        if (!is_array_value(array, nullptr)) {
          SymbType_ptr type = type_of(array);
          if (type == nullptr || !(SymbType_is_array(type) || SymbType_is_intarray(type) || SymbType_is_wordarray(type))) {
            ErrorMgr_rpterr(errors, "Unexpected array type");
          }
        }
        finish(t, find(WAWRITE, array, find(WAWRITE, index, value)));
        return;
      }
      case kReadDone: {
        // READ over arrays reads the element; over word arrays and
        // integer-indexed arrays the read stays. An array the type checker
        // refuses (it has reported why) ends the command.
        node_ptr index = pop();
        node_ptr array = pop();
        node_ptr read = read_array(array, index, false, t.mode);
        if (read == nullptr) {
          SymbType_ptr type = type_of(array);
          if (type != nullptr && SymbType_is_error(type)) ErrorMgr_tarvo_exit(errors, 1);
        }
        finish(t, read != nullptr ? read : find(WAREAD, array, index));
        return;
      }
      case kCompareDone: {
        node_ptr r = pop();
        node_ptr l = pop();
        finish(t, compare(node_get_type(e), l, r));
        return;
      }
      case kVisit:
        break;
    }

    if (e == nullptr) {
      values.push_back(nullptr);
      return;
    }
    const int type = node_get_type(e);
    if (node_get_lineno(e) > 0) tarvo_yylineno = node_get_lineno(e);
    if (is_constant_leaf(type)) {
      values.push_back(NodeMgr_find_atom(nodes, e));
      return;
    }
    auto hit = memo.find(Key{e, t.ctx, t.mode});
    if (hit != memo.end()) {
      values.push_back(hit->second);
      return;
    }
    switch (type) {
      case CONTEXT:
        visit(cdr(e), car(e), t.mode);
        return;
      case ATOM: case DOT:
        identifier(t);
        return;
      case ARRAY: {
        ResolveSymbol_ptr r = SymbTable_resolve_symbol(st, e, t.ctx);
        node_ptr name = ResolveSymbol_get_resolved_name(r);
        if (name != nullptr && SymbTable_is_symbol_declared(st, name) && !ResolveSymbol_is_parameter(r)) {
          definition(name, t.mode);
          return;
        }
        children(kArrayDone, t, car(e), cdr(e));
        return;
      }
      case TWODOTS:
        if (flatten_range_bounds) {
          children(kRebuild, t, car(e), cdr(e));
          return;
        }
        values.push_back(e);
        return;
      case BIT: case INTERNAL_ARRAY_STRUCT:
        values.push_back(e);
        return;
      case SELF:
        StreamMgr_print_error(StreamMgr_of(env), "flattener_core_flatten: invalid usage of identifier \"self\"\n");
        ErrorMgr_tarvo_exit(errors, 1);
      case EQDEF:
        children(kEqdefDone, t, car(e), cdr(e));
        return;
      case EQUAL: case NOTEQUAL:
        children(kCompareDone, t, car(e), cdr(e));
        return;
      case WAREAD:
        children(kReadDone, t, car(e), cdr(e));
        return;
      case WAWRITE:
        // WAWRITE(array, WAWRITE(index, value)).
        then(kWriteDone, e, t.ctx, t.mode);
        visit(cdr(e) != nullptr ? cdr(cdr(e)) : nullptr, t.ctx, t.mode);
        visit(cdr(e) != nullptr ? car(cdr(e)) : nullptr, t.ctx, t.mode);
        visit(car(e), t.ctx, t.mode);
        return;
      case CONST_ARRAY:
        const_array_type(car(e), t.ctx);
        children(kRebuild, t, car(e), cdr(e));
        return;
      case SPEC: case LTLSPEC: case PSLSPEC: case INVARSPEC: case COMPUTE: case DEFINE_PROPERTY:
        property(t);
        return;
      case PRED: {
        // PRED(EQDEF(name, expression), extra): the name stays as it is.
        node_ptr eq = car(e);
        node_ptr name = eq != nullptr && node_get_type(eq) == EQDEF ? car(eq) : nullptr;
        node_ptr body = eq != nullptr && node_get_type(eq) == EQDEF ? cdr(eq) : eq;
        node_ptr flat = Flattener(st).run(body, t.ctx, t.mode);
        node_ptr extra = Flattener(st).run(cdr(e), t.ctx, t.mode);
        values.push_back(find(PRED, find(EQDEF, name, flat), extra));
        return;
      }
      case KLTL_PROB: {
        // KLTL_PROB(EQDEF(name, body)), possibly in CONTEXT(module, ...):
        // KLTL_PROB(CONTEXT(module, EQDEF(qualified name, flattened body))).
        node_ptr body = car(e);
        node_ptr ctx = t.ctx;
        if (body != nullptr && node_get_type(body) == CONTEXT) {
          ctx = CompileFlatten_concat_contexts(env, t.ctx, car(body));
          body = cdr(body);
        }
        // The name is qualified by the module context (a shared node).
        node_ptr name = body != nullptr && node_get_type(body) == EQDEF ? car(body) : nullptr;
        if (name != nullptr) name = CompileFlatten_concat_contexts(env, ctx, name);
        node_ptr problem = body != nullptr && node_get_type(body) == EQDEF ? cdr(body) : body;
        values.push_back(find(KLTL_PROB, find(CONTEXT, nullptr, find(EQDEF, name, Flattener(st).run(problem, ctx, t.mode))),
                              nullptr));
        return;
      }
      case PSYNTH_PROB: {
        node_ptr body = car(e);
        node_ptr ctx = t.ctx;
        if (body != nullptr && node_get_type(body) == CONTEXT) {
          ctx = CompileFlatten_concat_contexts(env, t.ctx, car(body));
          body = cdr(body);
        }
        values.push_back(find(PSYNTH_PROB, find(CONTEXT, nullptr, Flattener(st).run(body, ctx, t.mode)), nullptr));
        return;
      }
      case CAST_BOOL: case CAST_TOINT: case WSIZEOF:
        then(kCastDone, e, t.ctx, t.mode);
        visit(car(e), t.ctx, t.mode);
        return;
      case COUNT:
        count(t);
        return;
      case EBU: case ABU: case EBF: case EBG: case ABF: case ABG: {
        // The range stays as written; it must be a non-negative subrange.
        node_ptr range = cdr(e);
        if (range != nullptr && node_get_type(range) == TWODOTS) {
          node_ptr lo = car(range), hi = cdr(range);
          if (lo == nullptr || hi == nullptr || node_get_type(lo) != NUMBER || node_get_type(hi) != NUMBER ||
              node_get_int(lo) < 0 || node_get_int(hi) < node_get_int(lo)) {
            ErrorMgr_error_invalid_subrange(errors, range);
          }
        }
        then(kKeepRight, e, t.ctx, t.mode);
        visit(car(e), t.ctx, t.mode);
        return;
      }
      case UWCONST: case SWCONST:
        word_constant(t);
        return;
      case EXTEND: case WRESIZE:
        children(kWidthDone, t, car(e), cdr(e));
        return;
      default:
        if (type == ITYPE) {
          values.push_back(find(ITYPE, car(e), cdr(e)));
          return;
        }
        if (type < 100 || type > 270) {
          if (FlattenerBase_ptr w = MasterCompileFlattener_find_walker(env, e)) {
            values.push_back(w->flatten(w, st, cache, e, t.ctx, t.mode));
            return;
          }
        }
        if (is_statement_kind(type) && mode_extension_of(type) == nullptr && extension_of(type) == nullptr) {
          // Sections, declarations and parse-tree glue are no expressions.
          StreamMgr_nprint_error(StreamMgr_of(env), (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_SEXP_PRINTER),
                                 "flattener_core_flatten: unhandled node %N (of type %d)\n", e, type);
          ErrorMgr_tarvo_exit(errors, 1);
        }
        if (CompileFlattenModeExtensionFn ext = mode_extension_of(type)) {
          values.push_back(ext(st, e, t.ctx, t.mode == 1));
          return;
        }
        if (CompileFlattenExtensionFn ext = extension_of(type)) {
          values.push_back(ext(st, e, t.ctx));
          return;
        }
        if (type < 100 || type > 270) {
          // No walker of the master handles this type: the master reports it.
          if (auto master = (MasterCompileFlattener_ptr)MasterCompileFlattener_of(env)) {
            values.push_back(t.mode == 1 ? MasterCompileFlattener_flatten_expand_define(master, st, e, t.ctx)
                                         : MasterCompileFlattener_flatten(master, st, e, t.ctx));
            return;
          }
        }
        // Without a master flattener in the environment, codes 7000-7016
        // (the operators and types of the hybrid temporal logic), the
        // at-expressions of timed models, the PSL operators, the property
        // patterns and the transcendental functions and pi are flattened
        // child by child.
        if (type < 100 || (type > 270 && type != AT_NEXT && type != AT_LAST && !(type >= 1000 && type <= 1061) &&
                           !(type >= INITIALLY_HOLDS && type <= DELAY_EVENT) && !(type >= 7000 && type <= 7016) &&
                           !(type >= SIN_FUN && type <= PI_CONST))) {
          // No flattener covers this node type.
          StreamMgr_ptr streams = StreamMgr_of(env);
          FILE* err = StreamMgr_get_error_stream(streams);
          StreamMgr_print_error(streams, "Error: no compatible flattener found for expression:\n");
          print_node(printer(), err, e);
          StreamMgr_print_error(streams, "\n");
          print_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_SEXP_PRINTER), err, e);
          ErrorMgr_tarvo_exit(errors, 1);
        }
        children(kRebuild, t, car(e), cdr(e));
        return;
    }
  }

  // Core node kinds that never stand in an expression: model sections,
  // declarations, and the parser's statement glue.
  static bool is_statement_kind(int type) {
    switch (type) {
      case TRANS: case INIT: case INVAR: case ASSIGN: case FAIRNESS: case JUSTICE: case COMPASSION:
      case DEFINE: case ISA: case GOTO: case CONSTRAINT: case MODULE: case PROCESS: case MODTYPE: case LAMBDA:
      case CONSTANTS: case URGENT: case PREDS_LIST: case SYNTAX_ERROR: case VAR: case FROZENVAR: case IVAR:
      case BDD: case SEMI: case SIMPWFF: case NEXTWFF: case LTLWFF: case CTLWFF: case COMPWFF: case COMPID: case FUN:
        return true;
      default:
        return false;
    }
  }

  // Flattens l then r (their values end up in that order on the value
  // stack), then runs `post` on the node.
  void children(Stage post, const Task& t, node_ptr l, node_ptr r) {
    then(post, t.e, t.ctx, t.mode);
    visit(r, t.ctx, t.mode);
    visit(l, t.ctx, t.mode);
  }

  node_ptr run(node_ptr e, node_ptr ctx, int mode) {
    const int saved_line = tarvo_yylineno;
    const size_t base_tasks = tasks.size();
    try {
      visit(e, ctx, mode);
      while (tasks.size() > base_tasks) {
        Task t = tasks.back();
        tasks.pop_back();
        step(t);
      }
    } catch (...) {
      // No marker may outlive the walk that set it.
      for (node_ptr name : open_defines) {
        remove_assoc(cache, name);
        if (!ErrorMgr_io_atom_is_empty(errors)) ErrorMgr_io_atom_pop(errors);
      }
      open_defines.clear();
      tarvo_yylineno = saved_line;
      throw;
    }
    tarvo_yylineno = saved_line;
    return pop();
  }
};

}  // namespace

void FlatteningPkg_init(TarvoEnv_ptr env) {
  if (opt_verbose_level_gt(OptsHandler_of(env), 4)) {
    Logger_log((Logger_ptr)TarvoEnv_get_value(env, ENV_LOGGER),
               "Instantiating the Flattener instance within the given environment...\n");
  }
  // The master starts with the core walker; extension languages register
  // theirs for the node types they add.
  if (!TarvoEnv_has_value(env, ENV_FLATTENER)) TarvoEnv_set_value(env, ENV_FLATTENER, MasterCompileFlattener_create(env));
}

void FlatteningPkg_quit(TarvoEnv_ptr env) {
  auto master = TarvoEnv_has_value(env, ENV_FLATTENER)
                    ? (MasterCompileFlattener_ptr)TarvoEnv_remove_value(env, ENV_FLATTENER)
                    : nullptr;
  if (opt_verbose_level_gt(OptsHandler_of(env), 4)) {
    Logger_log((Logger_ptr)TarvoEnv_get_value(env, ENV_LOGGER),
               "Clearing the Flattener instance in the given environment...\n");
  }
  if (master != nullptr) MasterCompileFlattener_destroy(master);
}

// The core walker's flatten operation: the walk above, in the given mode.
node_ptr flattener_core_flatten(FlattenerBase_ptr, SymbTable_ptr st, hash_ptr, node_ptr expr, node_ptr context,
                                int mode) {
  Flattener f(st);
  return f.run(expr, context, mode);
}

node_ptr Compile_FlattenSexp(const SymbTable_ptr st, node_ptr sexp, node_ptr context) {
  auto master = (MasterCompileFlattener_ptr)MasterCompileFlattener_of(env_of(st));
  if (master == nullptr) return flattener_core_flatten(nullptr, st, nullptr, sexp, context, 0);
  return MasterCompileFlattener_flatten(master, st, sexp, context);
}

node_ptr Compile_FlattenSexpExpandDefine(const SymbTable_ptr st, node_ptr sexp, node_ptr context) {
  auto master = (MasterCompileFlattener_ptr)MasterCompileFlattener_of(env_of(st));
  if (master == nullptr) return flattener_core_flatten(nullptr, st, nullptr, sexp, context, 1);
  return MasterCompileFlattener_flatten_expand_define(master, st, sexp, context);
}

node_ptr Flatten_GetDefinition(const SymbTable_ptr st, node_ptr name, bool expand) {
  return MasterCompileFlattener_get_definition((MasterCompileFlattener_ptr)MasterCompileFlattener_of(env_of(st)), st,
                                               name, expand ? 1 : 0);
}

node_ptr MasterCompileFlattener_get_definition(MasterCompileFlattener_ptr, SymbTable_ptr st, node_ptr name, int mode) {
  Flattener f(st);
  const int saved_line = tarvo_yylineno;
  f.definition(name, mode);
  if (f.tasks.empty()) return f.pop();
  // A define whose body is not cached yet: finish the walk.
  try {
    while (!f.tasks.empty()) {
      Task t = f.tasks.back();
      f.tasks.pop_back();
      f.step(t);
    }
  } catch (...) {
    for (node_ptr n : f.open_defines) {
      remove_assoc(f.cache, n);
      if (!ErrorMgr_io_atom_is_empty(f.errors)) ErrorMgr_io_atom_pop(f.errors);
    }
    tarvo_yylineno = saved_line;
    throw;
  }
  tarvo_yylineno = saved_line;
  return f.pop();
}

node_ptr CompileFlatten_pop_context(TarvoEnv_ptr, node_ptr name) {
  for (node_ptr n = name; n != nullptr; n = car(n)) {
    if (node_get_type(n) == ATOM || node_is_leaf(n)) return nullptr;
    if (node_get_type(n) == DOT && car(n) != nullptr) return car(n);
    if (node_get_type(n) == DOT) return nullptr;
  }
  return nullptr;
}

node_ptr CompileFlatten_resolve_number(SymbTable_ptr st, node_ptr expr, node_ptr context) {
  node_ptr value = resolve_constant(st, expr, context);
  return is_number(value) ? value : nullptr;
}

namespace {

node_ptr resolve_constant(SymbTable_ptr st, node_ptr expr, node_ptr context) {
  if (expr == nullptr) return nullptr;
  if (is_number(expr)) return NodeMgr_find_atom((NodeMgr_ptr)TarvoEnv_get_value(env_of(st), ENV_NODE_MGR), expr);
  TarvoEnv_ptr env = env_of(st);
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  ExprMgr_ptr exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  // Evaluation with explicit stacks: names are followed through parameters
  // and defines (a define met again inside itself is no number), every
  // operator folds its evaluated children. Nothing is reported: an
  // expression that is no constant simply gives NULL.
  struct Frame { node_ptr e, ctx, name; int stage; };
  std::vector<Frame> frames{{expr, context, nullptr, 0}};
  std::vector<node_ptr> values;
  std::unordered_set<node_ptr> open;  // defines being followed
  const node_ptr not_a_number = NodeMgr_find_node(nodes, FAILURE, nullptr, nullptr);
  while (!frames.empty()) {
    Frame f = frames.back();
    frames.pop_back();
    node_ptr e = f.e;
    if (f.stage == 2) {  // a define's body evaluated
      open.erase(f.name);
      continue;
    }
    if (f.stage == 3) {
      values.push_back(e);
      continue;
    }
    if (f.stage == 1) {
      const int t = node_get_type(e);
      node_ptr r = values.back();
      values.pop_back();
      node_ptr l = values.back();
      values.pop_back();
      if (l == not_a_number || r == not_a_number) {
        values.push_back(not_a_number);
        continue;
      }
      node_ptr folded = ExprMgr_resolve(exprs, st, t, l, r);
      values.push_back(folded == nullptr ? not_a_number : folded);
      continue;
    }
    if (e == nullptr) {
      values.push_back(nullptr);
      continue;
    }
    const int t = node_get_type(e);
    if (is_constant_leaf(t)) {
      values.push_back(NodeMgr_find_atom(nodes, e));
      continue;
    }
    switch (t) {
      case CONTEXT:
        frames.push_back({cdr(e), car(e), nullptr, 0});
        continue;
      case ATOM: case DOT: case ARRAY: {
        ResolveSymbol_ptr r = SymbTable_resolve_symbol(st, e, f.ctx);
        node_ptr name = ResolveSymbol_get_resolved_name(r);
        if (name != nullptr && ResolveSymbol_is_parameter(r) && !ResolveSymbol_is_ambiguous(r)) {
          frames.push_back({SymbTable_get_actual_parameter(st, name), SymbTable_get_actual_parameter_context(st, name),
                            nullptr, 0});
          continue;
        }
        if (name != nullptr && ResolveSymbol_is_define(r) && !ResolveSymbol_is_ambiguous(r)) {
          if (open.count(name) != 0) {
            values.push_back(not_a_number);
            continue;
          }
          open.insert(name);
          frames.push_back({nullptr, nullptr, name, 2});
          frames.push_back({SymbTable_get_define_body(st, name), SymbTable_get_define_context(st, name), nullptr, 0});
          continue;
        }
        if (t == ARRAY && name != nullptr && !SymbTable_is_symbol_declared(st, name)) {
          // a[i] with an index to evaluate: the element it names, if any.
          frames.push_back({e, f.ctx, nullptr, 1});
          frames.push_back({cdr(e), f.ctx, nullptr, 0});
          frames.push_back({car(e), f.ctx, nullptr, 0});
          continue;
        }
        values.push_back(not_a_number);
        continue;
      }
      case EBU: case ABU: case EBF: case EBG: case ABF: case ABG: case BOUNDED_SINCE: case BOUNDED_UNTIL:
        frames.push_back({e, f.ctx, nullptr, 1});
        frames.push_back({cdr(e), f.ctx, nullptr, 3});  // the range, kept as it is
        frames.push_back({car(e), f.ctx, nullptr, 0});
        continue;
      default:
        frames.push_back({e, f.ctx, nullptr, 1});
        frames.push_back({cdr(e), f.ctx, nullptr, 0});
        frames.push_back({car(e), f.ctx, nullptr, 0});
        continue;
    }
  }
  node_ptr result = values.empty() ? nullptr : values.back();
  if (result == nullptr || result == not_a_number || !is_constant_leaf(node_get_type(result)) ||
      node_get_type(result) == FAILURE) {
    return nullptr;
  }
  return result;
}

}  // namespace

node_ptr CompileFlatten_resolve_define_chains(SymbTable_ptr st, node_ptr expr, node_ptr context) {
  TarvoEnv_ptr env = env_of(st);
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  bool under_next = false;
  node_ptr result = nullptr;
  for (;;) {
    if (expr == nullptr) break;
    const int t = node_get_type(expr);
    if (t == NEXT) {
      under_next = true;
      expr = car(expr);
      continue;
    }
    if (t == CONTEXT) {
      context = car(expr);
      expr = cdr(expr);
      continue;
    }
    if (t != ATOM && t != DOT && t != ARRAY) {
      result = Compile_FlattenSexp(st, expr, context);
      break;
    }
    ResolveSymbol_ptr r = SymbTable_resolve_symbol(st, expr, context);
    node_ptr name = ResolveSymbol_get_resolved_name(r);
    if (ResolveSymbol_is_undefined(r)) {
      if (t == ARRAY) {
        node_ptr flat = Compile_FlattenSexp(st, expr, context);
        if (flat != expr && flat != nullptr && (SymbTable_is_symbol_define(st, flat) ||
                                                SymbTable_is_symbol_parameter(st, flat))) {
          expr = flat;
          context = nullptr;
          continue;
        }
        result = flat;
        break;
      }
      result = Compile_FlattenSexp(st, expr, context);
      break;
    }
    if (ResolveSymbol_is_parameter(r)) {
      expr = SymbTable_get_actual_parameter(st, name);
      context = SymbTable_get_actual_parameter_context(st, name);
      continue;
    }
    if (ResolveSymbol_is_define(r)) {
      expr = SymbTable_get_define_body(st, name);
      context = SymbTable_get_define_context(st, name);
      continue;
    }
    if (ResolveSymbol_is_constant(r) || ResolveSymbol_is_var(r) || ResolveSymbol_is_array(r) ||
        ResolveSymbol_is_array_def(r) || ResolveSymbol_is_function(r)) {
      result = name;
      break;
    }
    StreamMgr_nprint_error(StreamMgr_of(env), (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER),
                           "\nUnknown (%s) identifier : %N\n",
                           SymbTable_is_symbol_declared(st, name) ? "declared" : "undeclared", name);
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  return under_next ? NodeMgr_find_node(nodes, NEXT, result, nullptr) : result;
}

node_ptr compile_flatten_rewrite_word_toint_cast(TarvoEnv_ptr env, node_ptr expr, SymbType_ptr word_type) {
  if (word_type == nullptr || !SymbType_is_word(word_type)) return nullptr;
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  WordNumberMgr_ptr words = (WordNumberMgr_ptr)TarvoEnv_get_value(env, ENV_WORD_NUMBER_MGR);
  auto mk = [&](int t, node_ptr l, node_ptr r) { return NodeMgr_find_node(nodes, t, l, r); };
  auto num = [&](int v) { return mk(NUMBER, NODE_FROM_INT(v), nullptr); };
  auto word1 = [&](int v) {
    return mk(NUMBER_UNSIGNED_WORD, (node_ptr)WordNumberMgr_integer_to_word_number(words, (uint64_t)v, 1), nullptr);
  };
  const int width = SymbType_get_word_width(word_type);
  const bool is_signed = SymbType_is_signed_word(word_type);
  if ((is_signed && width > 32) || (!is_signed && width >= 32)) {
    ErrorMgr_error_out_of_bounds_word_toint_cast(ErrorMgr_of(env), expr);
  }
  // T(k) = bit k set ? 2^k : 0, and its complement with the bit clear.
  auto bit = [&](int k, int op) {
    node_ptr sel = mk(BIT_SELECTION, expr, mk(COLON, num(k), num(k)));
    return mk(IFTHENELSE, mk(COLON, mk(op, sel, word1(1)), num(1 << k)), num(0));
  };
  const int top = is_signed ? width - 1 : width;
  node_ptr sum = nullptr;
  for (int k = 0; k < top; ++k) sum = sum == nullptr ? bit(k, EQUAL) : mk(PLUS, sum, bit(k, EQUAL));
  if (!is_signed) return sum == nullptr ? num(0) : sum;
  node_ptr negative = nullptr;
  for (int k = 0; k < top; ++k) negative = negative == nullptr ? bit(k, NOTEQUAL) : mk(PLUS, negative, bit(k, NOTEQUAL));
  negative = negative == nullptr ? num(1) : mk(PLUS, negative, num(1));
  node_ptr sign_clear = mk(EQUAL, mk(BIT_SELECTION, expr, mk(COLON, num(width - 1), num(width - 1))), word1(0));
  return mk(CASE, mk(COLON, sign_clear, sum == nullptr ? num(0) : sum), mk(UMINUS, negative, nullptr));
}
