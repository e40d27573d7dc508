// Variable dependencies of formulas.
//
// The walk is iterative: a formula is a DAG of shared nodes, and the define
// bodies it reaches may form chains as long as the model. Each define being
// expanded gets a frame of its own (its pending subformulas and its result
// set), kept on a heap stack; when a frame is done its result is memoised in
// the symbol table and joined into the frame that asked for it. Inside a
// frame a subformula met again (same node, context, filter and time) is
// skipped, so DAGs are walked in linear time.
//
// Memo: the symbol table's "fdh" hash, keyed by the five-part key (formula,
// context, filter, time preservation, time); a value is a frozen result set
// shared by reference count, or a marker: empty result, or a define being
// expanded.
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/dependency/DependencyBase.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/psl/psl_symbols.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/Tuple5.h"
#include "tarvo/core/utils/WordNumberMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// Node types of extension languages whose dependencies are those of their
// operands.
std::unordered_set<int>& operand_types()
{
  // The set is built on the first call, so a type can be registered before any other part of this
  // code has run. It is one set for the whole process, shared by all environments.
  static std::unordered_set<int> types;
  return types;
}

}  // namespace

// Registered types reach psl() through the default branch of step(), which pushes both car and
// cdr. They get there only when step() has no case for the type and no walker with an operation of
// its own took the node first. Registering a type twice changes nothing.
void Formula_dependency_add_operand_type(int type) { operand_types().insert(type); }

namespace {

// Node-type ranges of extension languages, each with the name of the walker
// that owns it: a code of the range that no rule covers is reported as an
// undefined connective of that walker.
struct Range {
  // The range is half open: first 7000 with count 20 covers 7000 to 7019, and 7020 is outside.
  int first, count;
  std::string walker;
};
std::vector<Range>& ranges()
{
  static std::vector<Range> list;
  return list;
}

// Ranges are tried in the order of registration, so the first match wins where two overlap. The
// text returned belongs to the list entry and stays valid only until the list changes; the caller
// here prints it at once.
const char* walker_of(int type)
{
  for (const Range& r : ranges()) {
    if (type >= r.first && type < r.first + r.count) return r.walker.c_str();
  }
  return nullptr;  // the core walker's own text
}

}  // namespace

void Formula_dependency_add_range(int first, int count, const char* walker)
{
  // A range registered again with the same bounds only changes its walker name, so repeated
  // registration does not grow the list.
  for (Range& r : ranges()) {
    if (r.first == first && r.count == count) {
      r.walker = walker;
      return;
    }
  }
  ranges().push_back(Range{first, count, walker});
}

namespace {

// These must equal the DEPENDENCY_MEMO_ values of the header, since walkers outside this code
// store them in the same memo. They are small integers dressed as pointers and must never be
// dereferenced.
const node_ptr kEmpty = (node_ptr)(intptr_t)-11;
const node_ptr kExpanding = (node_ptr)(intptr_t)-10;
const node_ptr kUnknown = (node_ptr)(intptr_t)-12;

// Ask this before treating a memo value as a set. NULL, meaning no entry, counts as a marker too,
// and so does the empty result, which callers therefore test for separately when they can answer
// with it.
bool is_marker(node_ptr v) { return v == nullptr || v == kEmpty || v == kExpanding || v == kUnknown; }

// A stored value as a new set: the empty marker gives a new empty set, a set
// a shared copy.
Set_t stored_result(node_ptr v) { return v == kEmpty ? Set_MakeEmpty() : Set_Copy((Set_t)v); }

// The value of a result in the memo: the empty marker or a frozen copy.
Set_t memo_value(Set_t result) { return Set_IsEmpty(result) ? (Set_t)kEmpty : result; }

// Gives back the one reference the memo holds on a set and frees the heap copy of the key. The
// return value tells a table traversal to drop the entry; remove_memo_entry calls this after the
// entry is already out and ignores it.
st_retval free_memo_entry(void* key, void* value, void*) {
  Tuple5_destroy((Tuple5_ptr)key);
  if (!is_marker((node_ptr)value)) Set_ReleaseSet((Set_t)value);
  return ST_DELETE;
}

// Drops an entry of the memo with its stored key.
void remove_memo_entry(hash_ptr cache, Tuple5_ptr key) {
  // st_delete replaces this pointer with the key the table held. That heap tuple is what gets
  // freed; the caller's key usually lives inside a Frame and must be left alone.
  void* stored = key;
  void* value = nullptr;
  if (st_delete(cache, &stored, &value)) free_memo_entry(stored, value, nullptr);
}
// The same values as DEPENDENCY_UNTIMED_CURRENT and DEPENDENCY_UNTIMED_NEXT, which callers pass in
// as the time; the two pairs have to agree.
constexpr int kUntimed = -2;
constexpr int kNextTime = -1;

TarvoEnv_ptr env_of(SymbTable_ptr st) { return EnvObject_get_environment(ENV_OBJECT(st)); }

// One pending subformula. Filter and time belong to the item and not to the frame, because NEXT
// and ATTIME change them for their operand alone.
struct Item {
  node_ptr e;
  node_ptr ctx;
  int filter;
  int time;
  bool operator==(const Item& o) const { return e == o.e && ctx == o.ctx && filter == o.filter && time == o.time; }
};
// Adding 3 keeps the time part positive: untimed (-2) gives 1, next (-1) gives 2, step 0 gives 3.
// A field added to the equality of Item may be left out here, but not the other way round, or
// equal items could hash differently.
struct ItemHash {
  size_t operator()(const Item& i) const {
    return std::hash<void*>()(i.e) * 31 + std::hash<void*>()(i.ctx) * 7 + (size_t)i.filter * 131 + (size_t)(i.time + 3);
  }
};

// The state of one define expansion, or of the request at the bottom of the stack. The key is made
// when the frame opens and used again to close or undo it. The result is a reference the frame
// owns until close() or abandon() disposes of it. The seen set is not shared between frames: each
// result is memoised alone, so a subformula common to two defines must contribute to both.
struct Frame {
  node_ptr name = nullptr;    // the define expanded by this frame (NULL: the request)
  bool stored = true;         // whether the result goes into the memo
  Tuple5_TAG key{};
  int filter = 0;
  Set_t result = nullptr;
  std::vector<Item> todo;
  std::unordered_set<Item, ItemHash> seen;
};

// One walk over one table. Members are initialised in the order they are declared here, so env
// must stay ahead of nodes, exprs and errors, and master ahead of cache.
struct Deps {
  SymbTable_ptr st;
  TarvoEnv_ptr env;
  NodeMgr_ptr nodes;
  ExprMgr_ptr exprs;
  ErrorMgr_ptr errors;
  bool preserve;
  MasterNodeWalker_ptr master;  // where the nodes of other languages go
  hash_ptr cache;
  std::vector<Frame> frames;

  Deps(SymbTable_ptr table, bool preserve_time, MasterNodeWalker_ptr walkers, hash_ptr memo)
      : st(table),
        env(env_of(table)),
        nodes((NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR)),
        exprs((ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER)),
        errors(ErrorMgr_of(env)),
        preserve(preserve_time),
        master(walkers != nullptr ? walkers : FormulaDependency_of(env)),
        cache(memo != nullptr ? memo : formula_dependency_get_hash(master, table)) {}

  void push(const Item& it) {
    // NULL operands are dropped here, so the cases of step() can push car and cdr without testing
    // them. An empty filter can select nothing, so that branch ends as well.
    if (it.e == nullptr || it.filter == 0) return;
    Frame& f = frames.back();
    if (!f.seen.insert(it).second) return;
    f.todo.push_back(it);
  }

  void add(node_ptr v) { frames.back().result = Set_AddMember(frames.back().result, v); }

  // Without time preservation each occurrence is the plain variable. With it, x met at step 3 is
  // recorded as x at time 3 and x under next as next(x), so the two are separate members of the
  // result; an untimed x stays plain.
  node_ptr timed(node_ptr v, int time) const {
    if (!preserve) return v;
    if (time == kNextTime) return ExprMgr_next(exprs, v, st);
    if (time >= 0) return ExprMgr_attime(exprs, v, time, st);
    return v;
  }

  [[noreturn]] void undefined_connective(node_ptr e, const char* who) const {
    if (who == nullptr) {
      StreamMgr_print_error(StreamMgr_of(env), "\ndependency_core_get_dependencies: Reached undefined connective (%d)\n",
                            node_get_type(e));
    } else {
      StreamMgr_print_error(StreamMgr_of(env), "\n%s: Reached undefined connective (%d)\n", who, node_get_type(e));
    }
    ErrorMgr_tarvo_exit(errors, 1);
  }

  // The dependencies of one resolved name.
  void symbol(node_ptr n, const Item& at) {
    // The kinds are tested one after another and each branch returns, so reaching the end means
    // that no kind fitted. Results go to the innermost frame, which must exist before this is
    // called.
    const int filter = at.filter;
    if (SymbTable_is_symbol_parameter(st, n)) {
      // Kept whatever the filter; plain under next, timed at a step.
      add(at.time == kNextTime ? n : timed(n, at.time));
      return;
    }
    if (SymbTable_is_symbol_var(st, n)) {
      // The next bit is not looked at here: under NEXT, step() has already turned it into the
      // current bit, so a state variable is tested against VFT_CURRENT in both positions.
      const bool keep = ((filter & VFT_INPUT) && SymbTable_is_symbol_input_var(st, n)) ||
                        ((filter & VFT_CURRENT) && SymbTable_is_symbol_state_var(st, n)) ||
                        ((filter & VFT_FROZEN) && SymbTable_is_symbol_frozen_var(st, n));
      // An input under next is recorded plain even when times are kept, while a state variable
      // becomes next(x). At a numbered step both are timed.
      if (keep) add(SymbTable_is_symbol_input_var(st, n) && at.time == kNextTime ? n : timed(n, at.time));
      return;
    }
    if (SymbTable_is_symbol_function(st, n)) {
      if (filter & VFT_FUNCTION) add(n);
      return;
    }
    if (SymbTable_is_symbol_define(st, n)) {
      Frame f;
      // A resolved name needs no context, hence the NULL. Filter and time are part of the key, so
      // the same define read under next has its own entry and its own expansion.
      formula_dependency_mk_hash_key(n, nullptr, filter, preserve, at.time, &f.key);
      auto cached = (node_ptr)formula_dependency_lookup_hash(cache, &f.key);
      // The marker means that a frame below is still expanding this define. With a := b and b :=
      // a, the walk opens a, then b, then finds a marked. Through NEXT the key first has to
      // settle: from current, next and input bits at time -2 it goes to current and input at -1,
      // then input alone at -1, and the repeat of that key is reported.
      if (cached == kExpanding) ErrorMgr_error_circular(errors, n);
      if (cached == kEmpty) return;
      if (!is_marker(cached)) {
        // The memo keeps its reference to the cached set, so nothing is released here, unlike the
        // sets returned by other walkers.
        frames.back().result = Set_Union(frames.back().result, (Set_t)cached);
        return;
      }
      // The marker goes in before the body is walked; otherwise a define that reaches itself would
      // open frames without end. close() overwrites it with the result and abandon() removes it.
      formula_dependency_insert_hash(cache, &f.key, (Set_t)kExpanding);
      ErrorMgr_io_atom_push(errors, n);
      f.name = n;
      f.filter = filter;
      f.result = Set_MakeEmpty();
      // This can move the whole frame vector, so a Frame reference taken earlier is invalid from
      // here on. The push below looks up the innermost frame afresh and so puts the body into the
      // new one.
      frames.push_back(std::move(f));
      push(Item{SymbTable_get_define_body(st, n), SymbTable_get_define_context(st, n), filter, at.time});
      return;
    }
    if (SymbTable_is_symbol_array_define(st, n)) {
      // An array define gets no frame and no memo entry: its body is walked as part of the asking
      // frame, whose seen set prevents a second visit. Its name is therefore added directly here,
      // while a plain define adds its name in close().
      push(Item{SymbTable_get_array_define_body(st, n), SymbTable_get_array_define_context(st, n), filter, at.time});
      if (filter & VFT_DEFINE) add(n);
      return;
    }
    if (SymbTable_is_symbol_variable_array(st, n)) {
      SymbType_ptr type = SymbTable_get_variable_array_type(st, n);
      if (SymbType_is_array(type)) {
        // Both bounds are included: 0 to 3 asks for n[0], n[1], n[2] and n[3]. An element that is
        // itself an array comes back into this branch, so the recursion is as deep as the array
        // has dimensions.
        for (int i = SymbType_get_array_lower_bound(type); i <= SymbType_get_array_upper_bound(type); ++i) {
          symbol(NodeMgr_find_node(nodes, ARRAY, n, ExprMgr_number(exprs, i)), at);
        }
      } else if (SymbType_is_wordarray(type)) {
        const int w = SymbType_get_wordarray_awidth(type);
        WordNumberMgr_ptr words = (WordNumberMgr_ptr)TarvoEnv_get_value(env, ENV_WORD_NUMBER_MGR);
        // An address width of 3 gives the eight elements 0 to 7, each index built as a word of
        // that width. The work doubles with every address bit.
        for (unsigned long long i = 0; i < (1ULL << w); ++i) {
          node_ptr idx = NodeMgr_find_node(nodes, NUMBER_UNSIGNED_WORD,
                                           (node_ptr)WordNumberMgr_integer_to_word_number(words, i, w), nullptr);
          symbol(NodeMgr_find_node(nodes, ARRAY, n, idx), at);
        }
      }
      return;
    }
    // Only names count as constants here; a constant node of another type goes on to the error
    // below.
    if (SymbTable_is_symbol_constant(st, n) &&
        (node_get_type(n) == ATOM || node_get_type(n) == DOT || node_get_type(n) == CONTEXT)) {
      if (filter & VFT_CONSTANTS) add(n);
      return;
    }
    StreamMgr_nprint_error(StreamMgr_of(env), (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER),
                           "Undefined symbol \"%N\"\n", n);
    ErrorMgr_tarvo_exit(errors, 1);
  }

  // Walks one node by queueing its operands; it does not call itself, so deep formulas do not use
  // up the call stack. The queue is last in, first out: cases push the right operand before the
  // left so that the left one is walked first.
  void step(const Item& it) {
    node_ptr e = it.e;
    switch (node_get_type(e)) {
      case FAILURE: case TWODOTS: case FALSEEXP: case TRUEEXP: case NUMBER: case NUMBER_FRAC: case NUMBER_REAL:
      case NUMBER_EXP: case NUMBER_UNSIGNED_WORD:
      case NUMBER_SIGNED_WORD: case UWCONST: case SWCONST:
        return;
      case ATTIME: {
        node_ptr t = cdr(e);
        // A numeric step replaces whatever time the surroundings had, so x at 3 is at time 3 even
        // below a NEXT. Any other time expression leaves the current time as it is and is not
        // itself walked for dependencies.
        push(Item{car(e), it.ctx, it.filter, t != nullptr && node_get_type(t) == NUMBER ? node_get_int(t) : it.time});
        return;
      }
      case CONTEXT:
        // The car holds the context and the cdr the expression. The new context replaces the
        // current one; it is not appended to it.
        push(Item{cdr(e), car(e), it.filter, it.time});
        return;
      case NEXT: {
        // Shifts the filter by one step. Current, next and input become current and input, so the
        // state variables below are selected as next ones. Without the next bit the current bit is
        // removed: current and input become input, and current alone becomes 0, which push()
        // drops.
        int f = it.filter;
        if (f & VFT_NEXT) f = (f & ~(VFT_CURRENT | VFT_NEXT)) | VFT_CURRENT;
        else f &= ~VFT_CURRENT;
        push(Item{car(e), it.ctx, f, kNextTime});
        return;
      }
      case EBU: case ABU: case SMALLINIT: case BIT: case UNSIGNED_WORD: case SIGNED_WORD: case CAST_BOOL:
      case CAST_WORD1: case CAST_SIGNED: case CAST_UNSIGNED: case WRESIZE: case WSIZEOF: case CAST_TOINT: case NOT:
      case EX: case AX: case EF: case AF: case EG: case AG: case BOUNDED_SINCE: case BOUNDED_UNTIL: case EBF:
      case EBG: case ABF: case ABG: case OP_NEXT: case OP_GLOBAL: case OP_FUTURE: case OP_PREC: case OP_NOTPRECNOT:
      case OP_HISTORICAL: case OP_ONCE: case UMINUS: case FLOOR: case SIN_FUN: case COS_FUN: case TAN_FUN:
      case LN_FUN: case EXP_FUN: case ASIN_FUN: case ACOS_FUN: case ATAN_FUN: case SQRT_FUN:
        // Only the car is walked for these types; whatever the cdr holds adds no dependency.
        push(Item{car(e), it.ctx, it.filter, it.time});
        return;
      case PI_CONST:
        return;
      case NFUNCTION:
        // An application depends on its arguments (the function itself is
        // rigid).
        push(Item{cdr(e), it.ctx, it.filter, it.time});
        return;
      case CONST_ARRAY:
        push(Item{cdr(e), it.ctx, it.filter, it.time});
        return;
      case POW_FUN: {
        // A power is over a constant exponent, which adds no dependency.
        node_ptr k = CompileFlatten_resolve_number(st, cdr(e), it.ctx);
        if (k == nullptr || node_get_type(k) != NUMBER) ErrorMgr_error_not_constant_number_expression(errors, cdr(e));
        push(Item{car(e), it.ctx, it.filter, it.time});
        return;
      }
      case EU: case AU: case MINU: case MAXU: case CONS: case EQDEF: case COLON: case LSHIFT: case RSHIFT:
      case LROTATE: case RROTATE: case CONCATENATION: case EXTEND: case WAREAD: case CAST_TO_UNSIGNED_WORD:
      case IMPLIES: case IFF: case OR: case XOR: case XNOR: case AND: case SINCE: case UNTIL: case TRIGGERED:
      case RELEASES: case EQUAL: case NOTEQUAL: case LT: case GT: case LE: case GE: case UNION: case SETIN:
      case MOD: case PLUS: case MINUS: case TIMES: case DIVIDE:
        push(Item{cdr(e), it.ctx, it.filter, it.time});
        push(Item{car(e), it.ctx, it.filter, it.time});
        return;
      case CASE: case IFTHENELSE:
        // The car is the pair of condition and value, the cdr is the rest of the case. The rest is
        // queued first and so comes last, and a long chain of branches is taken one branch per
        // step.
        push(Item{cdr(e), it.ctx, it.filter, it.time});
        push(Item{cdr(car(e)), it.ctx, it.filter, it.time});
        push(Item{car(car(e)), it.ctx, it.filter, it.time});
        return;
      case BIT_SELECTION: case WAWRITE:
        // The operands are nested to the right: the car, then the car and the cdr of the cdr. All
        // three count, including indices and bounds.
        push(Item{cdr(cdr(e)), it.ctx, it.filter, it.time});
        push(Item{car(cdr(e)), it.ctx, it.filter, it.time});
        push(Item{car(e), it.ctx, it.filter, it.time});
        return;
      case ARRAY_DEF: case COUNT:
        for (node_ptr l = car(e); l != nullptr; l = cdr(l)) push(Item{car(l), it.ctx, it.filter, it.time});
        return;
      case ATOM: case DOT: case ARRAY: {
        ResolveSymbol_ptr r = SymbTable_resolve_symbol(st, e, it.ctx);
        node_ptr name = ResolveSymbol_get_resolved_name(r);
        // An element such as a[2] may be a declared name of its own and is then handled as a
        // symbol. If it is not, as with a[i], the array and the index are walked separately, so
        // the result covers the elements of a and what i depends on. This has to come before the
        // error test, which would reject the undeclared name.
        if (node_get_type(e) == ARRAY && !SymbTable_is_symbol_declared(st, name)) {
          push(Item{cdr(e), it.ctx, it.filter, it.time});
          push(Item{car(e), it.ctx, it.filter, it.time});
          return;
        }
        if (ResolveSymbol_is_error(r)) ResolveSymbol_throw_error(r, env);
        if (ResolveSymbol_is_parameter(r)) {
          // A formal parameter is replaced by its actual and does not appear in the result. The
          // parameters that symbol() records are symbols of the table, a different case.
          push(Item{SymbTable_get_flatten_actual_parameter(st, name), it.ctx, it.filter, it.time});
          return;
        }
        symbol(name, it);
        return;
      }
      default:
        // These limits must match the range given to the core walker in DependencyCore_create. If
        // that walker were found for a node that arrives here, it would start a new core walk on
        // the same node again and again.
        if (node_get_type(e) < 100 || node_get_type(e) > 270) {
          auto w = master != nullptr ? DEPENDENCY_BASE(master_node_walker_find_walker(master, e)) : nullptr;
          // The PSL walker's own operation is this walk: its nodes are
          // walked here, with the same frames and caches.
          if (w != nullptr && w->get_dependencies != dependency_psl_get_dependencies) {
            // This runs a separate walk with its own frames but the same memo, so results are
            // shared and a define still being expanded here is recognised as circular there. The
            // set returned is ours to release once it is joined.
            Set_t s = dependency_base_throw_get_dependencies(w, st, e, it.ctx, it.filter, preserve, it.time, cache);
            frames.back().result = Set_Union(frames.back().result, s);
            Set_ReleaseSet(s);
            return;
          }
        }
        if ((node_get_type(e) >= 1000 && node_get_type(e) <= 1061) || operand_types().count(node_get_type(e)) != 0) {
          psl(e, it);
          return;
        }
        // The derivative and the two event clocks of the hybrid temporal
        // logic (codes 7004, 7012, 7013) depend on their operand.
        if (node_get_type(e) == 7004 || node_get_type(e) == 7012 || node_get_type(e) == 7013) {
          push(Item{car(e), it.ctx, it.filter, it.time});
          return;
        }
        undefined_connective(e, walker_of(node_get_type(e)));
    }
  }

  // PSL operators and the registered operand types: every operand that is an
  // expression node. Leaves (numbers, ranges, the infinity bound) bring
  // nothing.
  void psl(node_ptr e, const Item& it) {
    // Types outside the PSL range are the registered operand types. They skip the switch and have
    // both children pushed, so each child must be an expression node or NULL.
    const int type = node_get_type(e);
    if (type >= PSL_SYMBOL_FIRST && type < PSL_SYMBOL_LAST) {
      switch (type) {
        case PSL_INF: case PSL_RANGE:
          return;
        case PSL_SEREREPEATED: {
          // The repetition kind wraps the repeated expression; the count is
          // a constant.
          node_ptr rep = car(e);
          const bool kind = rep != nullptr && (node_get_type(rep) == PSL_STAR || node_get_type(rep) == PSL_STAREQ ||
                                               node_get_type(rep) == PSL_STARMINUSGT || node_get_type(rep) == PSL_PLUS);
          // The kind node has to be taken off here: its types are among those reported as
          // undefined further down. A starred r therefore pushes r, and a repetition without a
          // kind node pushes the car itself.
          push(Item{kind ? car(rep) : rep, it.ctx, it.filter, it.time});
          return;
        }
        case PSL_REPLPROP:
          // The replicator binds its own name: only the property counts.
          push(Item{cdr(e), it.ctx, it.filter, it.time});
          return;
        case PSL_SUFFIX_OVERLAP: case PSL_SUFFIX_DIAMOND: case PSL_SUFFIX_NONOVERLAP:
          // Premise and consequence; the strength brings nothing.
          push(Item{car(e), it.ctx, it.filter, it.time});
          return;
        case PSL_WITHIN_STRONG: case PSL_WITHIN: case PSL_WITHIN_STRONG_INCL: case PSL_WITHIN_INCL:
          // The left operand is the pair (r1, b) of the within forms.
          if (car(e) != nullptr) {
            push(Item{cdr(car(e)), it.ctx, it.filter, it.time});
            push(Item{car(car(e)), it.ctx, it.filter, it.time});
          }
          push(Item{cdr(e), it.ctx, it.filter, it.time});
          return;
        // These types have a meaning only inside a construct handled above, which unwraps or skips
        // them. Meeting one on its own is an error.
        case PSL_SYMBOL_FIRST: case PSL_FORALL: case PSL_FORANY:
        case PSL_STAR: case PSL_STAREQ: case PSL_STARMINUSGT: case PSL_PLUS:
          StreamMgr_print_error(StreamMgr_of(env), "\ndependency_psl_get_dependencies: Reached undefined connective (%d)\n",
                                type);
          ErrorMgr_tarvo_exit(errors, 1);
        default:
          break;
      }
    }
    push(Item{cdr(e), it.ctx, it.filter, it.time});
    push(Item{car(e), it.ctx, it.filter, it.time});
  }

  // Closes the innermost frame: memoises its result and joins it into the
  // frame below. True (with the result) when it was the request frame.
  bool close(Set_t* done) {
    // The frame is moved out before the pop, so its result and key survive and frames.back() below
    // is the frame that asked for it.
    Frame f = std::move(frames.back());
    frames.pop_back();
    if (f.name != nullptr) {
      // Pairs with the push made when the define was opened; the request frame has no name and
      // pushed nothing.
      ErrorMgr_io_atom_pop(errors);
      // Added before the result is memoised, so a later hit in the memo brings the define's own
      // name along too.
      if (f.filter & VFT_DEFINE) f.result = Set_AddMember(f.result, f.name);
    }
    // The result is frozen: the memo and the frame below share it.
    f.result = Set_Freeze(f.result);
    // For a define this replaces the expanding marker. The memo takes its own copy, so the
    // reference held here remains to be handed to the caller or released below.
    if (f.stored) formula_dependency_close_define_hash(cache, &f.key, memo_value(f.result));
    if (frames.empty()) {
      *done = f.result;
      return true;
    }
    frames.back().result = Set_Union(frames.back().result, f.result);
    Set_ReleaseSet(f.result);
    return false;
  }

  // Undoes the frames left by an error: no marker stays in the memo.
  void abandon() {
    // Only named frames placed a marker, so the request frame has nothing to remove. Defines
    // closed before the error have complete results, and these stay in the memo.
    while (!frames.empty()) {
      Frame& f = frames.back();
      if (f.name != nullptr) {
        remove_memo_entry(cache, &f.key);
        if (!ErrorMgr_io_atom_is_empty(errors)) ErrorMgr_io_atom_pop(errors);
      }
      Set_ReleaseSet(f.result);
      frames.pop_back();
    }
  }

  // The dependencies of a formula in a context; with `of_name`, those of
  // the resolved name `formula` (memoised only when it is a define).
  Set_t run(node_ptr formula, node_ptr context, int filter, int time, bool of_name = false) {
    if (formula == nullptr || filter == 0) return Set_MakeEmpty();
    Frame top;
    // With of_name the request has the same key that symbol() uses for the define. Looking up and
    // storing are therefore left to the define's own frame, and a variable asked for by name
    // leaves no entry.
    top.stored = !of_name;
    formula_dependency_mk_hash_key(formula, context, filter, preserve, time, &top.key);
    if (top.stored) {
      auto cached = (node_ptr)formula_dependency_lookup_hash(cache, &top.key);
      // An expanding marker is deliberately not answered here: the walk goes ahead, and symbol()
      // is the place that reports the cycle.
      if (!is_marker(cached) || cached == kEmpty) return stored_result(cached);
    }
    // The parser's line is a global that error messages use, so it is put back on both the normal
    // and the failing way out.
    const int saved_line = tarvo_yylineno;
    top.filter = filter;
    top.result = Set_MakeEmpty();
    // The request frame has to be in place before the first push() or symbol() call, since both
    // work on frames.back().
    frames.push_back(std::move(top));
    try {
      if (of_name) symbol(formula, Item{formula, nullptr, filter, time});
      else push(Item{formula, context, filter, time});
      for (;;) {
        Frame& f = frames.back();
        // A frame with nothing left to do is closed and control returns to the one that asked. A
        // define opened by a step is thus finished before the remaining items of its asker are
        // taken up.
        if (f.todo.empty()) {
          Set_t done = nullptr;
          if (close(&done)) {
            tarvo_yylineno = saved_line;
            return done;
          }
          continue;
        }
        // Taken by value: step() may open a frame and move the vector, which would leave a
        // reference to the item or to f dangling.
        Item it = f.todo.back();
        f.todo.pop_back();
        step(it);
      }
    } catch (...) {
      // The memo belongs to the symbol table and outlives this walk. A marker left behind would
      // make the next question about the same define look circular.
      abandon();
      tarvo_yylineno = saved_line;
      throw;
    }
  }
};

}  // namespace

/* ---------------------------------------------------- extension walkers */

namespace {

// Stands in until a walker installs its own operation. DependencyBase_create returns a walker
// still in this state, so its caller must set get_dependencies before the walker is used.
[[noreturn]] Set_t dependency_base_pure_get_dependencies(DependencyBase_ptr self, SymbTable_ptr, node_ptr, node_ptr,
                                                         int, bool, int, hash_ptr) {
  ErrorMgr_internal_error(ErrorMgr_of(EnvObject_get_environment(self)),
                          "DependencyBase: Pure virtual method get_dependencies not implemented\n");
}

void dependency_base_finalize(Object_ptr object, void*) {
  dependency_base_deinit(DEPENDENCY_BASE(object));
  MMfree(object);
}

}  // namespace

void dependency_base_init(DependencyBase_ptr self, TarvoEnv_ptr env, const char* name, int first, size_t count,
                          bool handles_null) {
  // The general part is initialised first and the function pointers are set after it. Derived
  // initialisers follow the same pattern and overwrite these two in turn.
  node_walker_init(self, env, name, first, count, handles_null);
  self->get_dependencies = dependency_base_pure_get_dependencies;
  self->finalize = dependency_base_finalize;
}

void dependency_base_deinit(DependencyBase_ptr self) { node_walker_deinit(self); }

DependencyBase_ptr DependencyBase_create(TarvoEnv_ptr env, const char* name, int first, size_t count) {
  DependencyBase_ptr self = ALLOC(DependencyBase_TAG, 1);
  dependency_base_init(self, env, name, first, count, false);
  return self;
}

void DependencyBase_destroy(DependencyBase_ptr self) { NodeWalker_destroy(self); }

void formula_dependency_mk_hash_key(node_ptr formula, node_ptr context, int filter, bool preserve_time, int time,
                                    Tuple5_ptr key) {
  // Filter, flag and time are stored as integers in pointer fields, and the flag is reduced to 0
  // or 1, so equal questions give equal keys. Formula and context enter as node pointers.
  Tuple5_init(key, formula, context, (void*)(intptr_t)filter, (void*)(intptr_t)(preserve_time ? 1 : 0),
              (void*)(intptr_t)time);
  Tuple5_freeze(key);
}

// Markers are returned as they were stored, so a result that is not NULL is not necessarily a set.
node_ptr formula_dependency_lookup_hash(hash_ptr cache, Tuple5_ptr key) { return (node_ptr)find_assoc(cache, key); }

namespace {

void store_memo(hash_ptr cache, Tuple5_ptr key, Set_t value) {
  // The memo gets its own frozen copy and the caller keeps its reference. Copying before the old
  // value is released also keeps the set alive when the same one is stored again.
  if (!is_marker((node_ptr)value)) value = Set_Freeze(Set_Copy(value));
  void** slot = nullptr;
  if (st_find(cache, key, &slot)) {
    // The key is there already: only the value changes.
    if (!is_marker((node_ptr)*slot)) Set_ReleaseSet((Set_t)*slot);
    *slot = value;
    return;
  }
  // Callers pass tuples that live on the stack or in a frame, so the table needs a key of its own;
  // free_memo_entry destroys it later.
  Tuple5_ptr stored = Tuple5_create(key->first, key->second, key->third, key->forth, key->fifth);
  Tuple5_freeze(stored);
  insert_assoc(cache, stored, value);
}

}  // namespace

void formula_dependency_insert_hash(hash_ptr cache, Tuple5_ptr key, Set_t value) { store_memo(cache, key, value); }

void formula_dependency_close_define_hash(hash_ptr cache, Tuple5_ptr key, Set_t value) {
  // Usually replaces the marker of a define. A request frame also ends here without having placed
  // one, and then the entry is created.
  store_memo(cache, key, value);
}

Set_t dependency_base_throw_get_dependencies(DependencyBase_ptr self, SymbTable_ptr st, node_ptr formula,
                                             node_ptr context, int filter, bool preserve_time, int time,
                                             hash_ptr cache) {
  if (NodeWalker_can_handle(self, formula)) {
    // A walker with an operation of its own need not consult the memo, so it is done for it here.
    // An expanding marker is no answer, and the walker is called as if there were no entry.
    if (formula != nullptr && filter != 0 && cache != nullptr) {
      Tuple5_TAG key;
      formula_dependency_mk_hash_key(formula, context, filter, preserve_time, time, &key);
      auto cached = formula_dependency_lookup_hash(cache, &key);
      if (cached == kEmpty || !is_marker(cached)) return stored_result(cached);
    }
    return self->get_dependencies(self, st, formula, context, filter, preserve_time, time, cache);
  }
  if (self->master != nullptr) {
    return formula_dependency_get_dependencies(self->master, st, formula, context, filter, preserve_time, time, cache);
  }
  // A walker of no master: the core walk.
  Deps d(st, preserve_time, nullptr, cache);
  return d.run(formula, context, filter, time);
}

namespace {

void dependency_core_finalize(Object_ptr object, void*) {
  dependency_core_deinit(DEPENDENCY_CORE(object));
  MMfree(object);
}

}  // namespace

void dependency_core_init(DependencyCore_ptr self, TarvoEnv_ptr env, const char* name, int first, size_t count,
                          bool handles_null) {
  dependency_base_init(self, env, name, first, count, handles_null);
  self->get_dependencies = dependency_core_get_dependencies;
  self->finalize = dependency_core_finalize;
}

void dependency_core_deinit(DependencyCore_ptr self) { dependency_base_deinit(self); }

DependencyCore_ptr DependencyCore_create(TarvoEnv_ptr env, const char* name) {
  DependencyCore_ptr self = ALLOC(DependencyCore_TAG, 1);
  // 171 types from 100 on, so the last one is 270, the upper limit tested in step().
  dependency_core_init(self, env, name, 100, 171, true);
  return self;
}

Set_t dependency_core_get_dependencies(DependencyBase_ptr self, SymbTable_ptr st, node_ptr formula, node_ptr context,
                                       int filter, bool preserve_time, int time, hash_ptr cache) {
  // The core walk memoises in the cache given (the table's one when none)
  // and hands nodes of other languages to the walkers of the master.
  Deps d(st, preserve_time, self != nullptr ? self->master : nullptr, cache);
  return d.run(formula, context, filter, time);
}

DependencyPsl_ptr DependencyPsl_create(TarvoEnv_ptr env, const char* name) {
  DependencyPsl_ptr self = ALLOC(DependencyPsl_TAG, 1);
  dependency_base_init(self, env, name, PSL_SYMBOL_FIRST, PSL_SYMBOL_LAST - PSL_SYMBOL_FIRST, true);
  // step() recognises the PSL walker by this very function pointer and then walks its nodes in
  // place. With another function here, PSL nodes would be handed out through the dispatch.
  self->get_dependencies = dependency_psl_get_dependencies;
  return self;
}

Set_t dependency_psl_get_dependencies(DependencyBase_ptr self, SymbTable_ptr st, node_ptr formula, node_ptr context,
                                      int filter, bool preserve_time, int time, hash_ptr cache) {
  // The core walk treats PSL nodes in place.
  return dependency_core_get_dependencies(self, st, formula, context, filter, preserve_time, time, cache);
}

Set_t FormulaDependency_get_dependencies_by_type(MasterNodeWalker_ptr master, SymbTable_ptr st, node_ptr formula,
                                                 node_ptr context, int filter, bool preserve_time) {
  // Must come first, because the line number is read from the formula next.
  if (formula == nullptr) return Set_MakeEmpty();
  // Errors met anywhere in the walk name the formula's line.
  const int saved_line = tarvo_yylineno;
  tarvo_yylineno = node_get_lineno(formula);
  Set_t result;
  try {
    if (master != nullptr) {
      result = formula_dependency_get_dependencies(master, st, formula, context, filter, preserve_time, kUntimed,
                                                   formula_dependency_get_hash(master, st));
    } else {
      // An environment without the dependency package: the core walk.
      result = dependency_core_get_dependencies(nullptr, st, formula, context, filter, preserve_time, kUntimed,
                                                nullptr);
    }
  } catch (...) {
    tarvo_yylineno = saved_line;
    throw;
  }
  tarvo_yylineno = saved_line;
  return result;
}

Set_t FormulaDependency_get_dependencies(MasterNodeWalker_ptr master, SymbTable_ptr st, node_ptr formula,
                                         node_ptr context) {
  return FormulaDependency_get_dependencies_by_type(master, st, formula, context, VFT_CNIF, false);
}

MasterNodeWalker_ptr FormulaDependency_create(TarvoEnv_ptr env) {
  MasterNodeWalker_ptr master = MasterNodeWalker_create(env);
  // The order counts: both walkers accept NULL, and the dispatch takes the first that handles a
  // node, so the core walker answers for NULL.
  MasterNodeWalker_register_walker(master, NODE_WALKER(DependencyCore_create(env, "Dependency core")));
  MasterNodeWalker_register_walker(master, NODE_WALKER(DependencyPsl_create(env, "Dependency psl")));
  return master;
}

void FormulaDependency_destroy(MasterNodeWalker_ptr master) { MasterNodeWalker_destroy(master); }

Set_t FormulaDependency_formulae_get_dependencies_by_type(MasterNodeWalker_ptr master, SymbTable_ptr st, node_ptr f1,
                                                          node_ptr f2, node_ptr f3, int filter, bool preserve_time) {
  Set_t result = Set_MakeEmpty();
  for (node_ptr f : {f1, f2, f3}) {
    if (f == nullptr) continue;
    // No context is passed, so names are resolved from the top level unless the formula carries
    // CONTEXT nodes.
    Set_t s = FormulaDependency_get_dependencies_by_type(master, st, f, nullptr, filter, preserve_time);
    result = Set_Union(result, s);
    Set_ReleaseSet(s);
  }
  return result;
}

Set_t FormulaDependency_formulae_get_dependencies(MasterNodeWalker_ptr master, SymbTable_ptr st, node_ptr f1,
                                                  node_ptr f2, node_ptr f3) {
  return FormulaDependency_formulae_get_dependencies_by_type(master, st, f1, f2, f3, VFT_CNIF, false);
}

Set_t formula_dependency_get_dependencies(MasterNodeWalker_ptr master, SymbTable_ptr st, node_ptr formula,
                                          node_ptr context, int filter, bool preserve_time, int time,
                                          hash_ptr cache) {
  auto w = master != nullptr ? DEPENDENCY_BASE(master_node_walker_find_walker(master, formula)) : nullptr;
  // A node type without a walker gives an empty set here, not an error; the undefined connective
  // message comes only from within a walk.
  if (w == nullptr) return Set_MakeEmpty();
  if (formula != nullptr && cache != nullptr) {
    Tuple5_TAG key;
    formula_dependency_mk_hash_key(formula, context, filter, preserve_time, time, &key);
    auto cached = formula_dependency_lookup_hash(cache, &key);
    if (cached == kEmpty || !is_marker(cached)) return stored_result(cached);
  }
  return w->get_dependencies(w, st, formula, context, filter, preserve_time, time, cache);
}

Set_t formula_dependency_get_definition_dependencies(MasterNodeWalker_ptr master, SymbTable_ptr st, node_ptr name,
                                                     int filter, bool preserve_time, int time, hash_ptr cache) {
  // The name must already be resolved, since there is no context to resolve it in.
  Deps d(st, preserve_time, master, cache);
  return d.run(name, nullptr, filter, time, true);
}

hash_ptr formula_dependency_get_hash(MasterNodeWalker_ptr, SymbTable_ptr st) {
  // Comparison and hashing work on tuples, so a key built on the stack finds the heap copy stored
  // earlier. The table keeps one hash under this name, which lets separate walks reuse each
  // other's results; the master plays no part in the choice.
  return SymbTable_get_handled_hash_ptr(st, "fdh", Tuple5_compare, Tuple5_hash, free_memo_entry, nullptr,
                                        SymbTable_clear_handled_remove_action_hash, nullptr);
}

MasterNodeWalker_ptr FormulaDependency_of(TarvoEnv_ptr env) {
  return TarvoEnv_has_value(env, ENV_DEPENDENCY) ? (MasterNodeWalker_ptr)TarvoEnv_get_value(env, ENV_DEPENDENCY)
                                                 : nullptr;
}

DependencyBase_ptr FormulaDependency_find_walker(TarvoEnv_ptr env, node_ptr formula) {
  MasterNodeWalker_ptr master = FormulaDependency_of(env);
  if (master == nullptr) return nullptr;
  return DEPENDENCY_BASE(master_node_walker_find_walker(master, formula));
}

void DependencyPkg_init(TarvoEnv_ptr env) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (opt_verbose_level_gt(opts, 4)) {
    Logger_log((Logger_ptr)TarvoEnv_get_value(env, ENV_LOGGER),
               "Instantiating the FormulaDependency instance within the given environment...\n");
  }
  // The master starts with the core walker; extension languages register
  // theirs for the node types they add.
  if (!TarvoEnv_has_value(env, ENV_DEPENDENCY)) TarvoEnv_set_value(env, ENV_DEPENDENCY, FormulaDependency_create(env));
}

void DependencyPkg_quit(TarvoEnv_ptr env) {
  // The master is taken out of the environment before it is destroyed, so FormulaDependency_of no
  // longer returns it. Stopping a package that was not started finds NULL and destroys nothing.
  auto master = TarvoEnv_has_value(env, ENV_DEPENDENCY) ? (MasterNodeWalker_ptr)TarvoEnv_remove_value(env, ENV_DEPENDENCY)
                                                        : nullptr;
  OptsHandler_ptr opts = OptsHandler_of(env);
  if (opt_verbose_level_gt(opts, 4)) {
    Logger_log((Logger_ptr)TarvoEnv_get_value(env, ENV_LOGGER),
               "Clearing the formula dependency instance in the given environment...\n");
  }
  if (master != nullptr) FormulaDependency_destroy(master);
}

Set_t Formula_GetDependencies(const SymbTable_ptr st, node_ptr formula, node_ptr context) {
  return Formula_GetDependenciesByType(st, formula, context, VFT_CNIF, false);
}

Set_t Formula_GetDependenciesByType(const SymbTable_ptr st, node_ptr formula, node_ptr context,
                                    DependencyFilter filter, bool preserve_time) {
  // Before the package has started the master is NULL, and the question is answered by a plain
  // core walk.
  return FormulaDependency_get_dependencies_by_type(FormulaDependency_of(env_of(st)), st, formula, context, filter,
                                                    preserve_time);
}

Set_t Formulae_GetDependencies(const SymbTable_ptr st, node_ptr f1, node_ptr f2, node_ptr f3) {
  return Formulae_GetDependenciesByType(st, f1, f2, f3, VFT_CNIF, false);
}

Set_t Formulae_GetDependenciesByType(const SymbTable_ptr st, node_ptr f1, node_ptr f2, node_ptr f3,
                                     DependencyFilter filter, bool preserve_time) {
  // The caller owns the set returned. NULL formulas are skipped, so three of them give an empty
  // set, and each partial set is released once it is joined.
  Set_t result = Set_MakeEmpty();
  for (node_ptr f : {f1, f2, f3}) {
    if (f == nullptr) continue;
    Set_t s = Formula_GetDependenciesByType(st, f, nullptr, filter, preserve_time);
    result = Set_Union(result, s);
    Set_ReleaseSet(s);
  }
  return result;
}
