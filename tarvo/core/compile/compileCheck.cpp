// Model checks of next(), input variables and assignments. The walks use
// explicit stacks, also across the bodies of defines (a define being
// entered gets a frame of its own on a heap stack), so that neither long
// conjunctions nor long chains of defines grow the call stack.
#include "tarvo/core/compile/compileCheck.h"

#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/node_env.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/OAHash.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"

namespace {

TarvoEnv_ptr env_of(SymbTable_ptr st) { return EnvObject_get_environment(ENV_OBJECT(st)); }
NodeMgr_ptr nodes_of(SymbTable_ptr st) { return (NodeMgr_ptr)TarvoEnv_get_value(env_of(st), ENV_NODE_MGR); }
MasterPrinter_ptr wff_printer(SymbTable_ptr st) { return (MasterPrinter_ptr)TarvoEnv_get_value(env_of(st), ENV_WFF_PRINTER); }

// Sets the parser's line for the duration of a check (also when an error
// unwinds through it).
struct LineScope {
  int saved;
  explicit LineScope(int line) : saved(tarvo_yylineno) { tarvo_yylineno = line; }
  ~LineScope() { tarvo_yylineno = saved; }
  LineScope(const LineScope&) = delete;
  LineScope& operator=(const LineScope&) = delete;
};

// Operator nodes already walked by one walk, so that subexpressions shared
// in a DAG are walked once instead of once per path. Only nodes read in the
// main context are remembered (the usual case: flattened expressions); a
// small bit set tells the walk modes apart.
struct WalkedOnce {
  OAHash_ptr seen = OAHash_create(OAHash_pointer_eq_fun, OAHash_pointer_hash_fun, nullptr, nullptr);
  WalkedOnce() = default;
  ~WalkedOnce() { OAHash_destroy(seen); }
  WalkedOnce(const WalkedOnce&) = delete;
  WalkedOnce& operator=(const WalkedOnce&) = delete;
  // False when `e` was already walked in this mode.
  bool first(node_ptr e, node_ptr context, unsigned mode)
  {
    if (context != nullptr) return true;
    const uintptr_t bits = (uintptr_t)OAHash_lookup(seen, e);
    const uintptr_t bit = (uintptr_t)1 << mode;
    if ((bits & bit) != 0) return false;
    OAHash_insert(seen, e, (void*)(bits | bit));
    return true;
  }
};

// The same for walks that enter define bodies in frames of their own: an
// entry counts only for the frame that made it (a frame's result is built
// from what it walked itself).
struct FrameWalked {
  OAHash_ptr seen = OAHash_create(OAHash_pointer_eq_fun, OAHash_pointer_hash_fun, nullptr, nullptr);
  FrameWalked() = default;
  ~FrameWalked() { OAHash_destroy(seen); }
  FrameWalked(const FrameWalked&) = delete;
  FrameWalked& operator=(const FrameWalked&) = delete;
  bool first(node_ptr e, node_ptr context, unsigned mode, uintptr_t frame)
  {
    if (context != nullptr) return true;
    const uintptr_t value = (uintptr_t)OAHash_lookup(seen, e);
    const uintptr_t bit = (uintptr_t)1 << mode;
    const uintptr_t bits = (value >> 4) == frame ? (value & 15) : 0;
    if ((bits & bit) != 0) return false;
    OAHash_insert(seen, e, (void*)((frame << 4) | bits | bit));
    return true;
  }
};

hash_ptr handled_hash(SymbTable_ptr st, const char* key)
{
  return SymbTable_get_handled_hash_ptr(st, key, nullptr, nullptr, nullptr, nullptr,
                                        SymbTable_clear_handled_remove_action_hash, nullptr);
}

// Constants that end the walks of the input and circularity checks.
bool is_constant_leaf(node_ptr e)
{
  switch (node_get_type(e)) {
    case FAILURE: case FALSEEXP: case TRUEEXP: case NUMBER: case NUMBER_UNSIGNED_WORD: case NUMBER_SIGNED_WORD:
    case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case UWCONST: case SWCONST: case TYPEOF: case TIME:
      return true;
    default:
      return false;
  }
}

/* ------------------------------------------------------------ use of next */

// Cache "ccnh": resolved name -> 1 contains no next, 2 contains next,
// 3 being visited.
enum NextMark { kNoNext = 1, kHasNext = 2, kVisiting = 3 };

struct NextCheck {
  SymbTable_ptr st;
  hash_ptr cache;
  ErrorMgr_ptr errors;
  bool next_allowed;

  [[noreturn]] void fail(const char* text) const
  {
    clear_assoc(cache);
    ErrorMgr_rpterr(errors, "%s", text);
  }

  // A next() met (or a name whose body holds one).
  void next_met(bool inside_next) const
  {
    if (inside_next) fail("Nested next operator.\n");
    if (!next_allowed) fail("Unexpected next operator.\n");
  }

  struct Item {
    node_ptr e;
    node_ptr context;
    bool inside;
  };
  // A define body being walked; the walk of the request is the first frame.
  struct Frame {
    node_ptr name;
    std::vector<Item> stack;
    bool found;
    uintptr_t id;
  };

  // An identifier met in the innermost frame: its cached answer, or a new
  // frame for its body.
  void identifier(std::vector<Frame>& frames, uintptr_t* ids, const Item& it) const
  {
    ResolveSymbol_ptr r = SymbTable_resolve_symbol(st, it.e, it.context);
    node_ptr name = ResolveSymbol_get_resolved_name(r);
    switch (NODE_TO_INT(find_assoc(cache, name))) {
      case kHasNext:
        next_met(it.inside);
        frames.back().found = true;
        return;
      case kVisiting:
        clear_assoc(cache);
        tarvo_yylineno = node_get_lineno(it.e);
        ErrorMgr_error_circular(errors, it.e);
      case kNoNext:
        return;
      default:
        break;
    }
    if (ResolveSymbol_is_ambiguous(r)) {
      clear_assoc(cache);
      ErrorMgr_error_ambiguous(errors, it.e);
    }
    if (ResolveSymbol_is_constant(r)) return;
    node_ptr body = nullptr;
    node_ptr body_context = nullptr;
    if (ResolveSymbol_is_define(r)) {
      body = SymbTable_get_define_body(st, name);
      body_context = SymbTable_get_define_context(st, name);
    } else if (ResolveSymbol_is_parameter(r)) {
      body = SymbTable_get_actual_parameter(st, name);
      body_context = SymbTable_get_actual_parameter_context(st, name);
    } else if (ResolveSymbol_is_array_def(r)) {
      body = SymbTable_get_array_define_body(st, name);
      body_context = SymbTable_get_array_define_context(st, name);
    } else if (ResolveSymbol_is_var(r) || ResolveSymbol_is_function(r) || ResolveSymbol_is_array(r) ||
               ResolveSymbol_is_undefined(r)) {
      insert_assoc(cache, name, NODE_FROM_INT(kNoNext));
      return;
    } else {
      fprintf(stdout, "Compile_check_next: Unsupported symbol found.");
      UTILS_UNREACHABLE();
    }
    insert_assoc(cache, name, NODE_FROM_INT(kVisiting));
    frames.push_back(Frame{name, {Item{body, body_context, it.inside}}, false, ++*ids});
  }

  // Whether the expression contains next().
  bool walk(node_ptr expr, node_ptr context, bool inside_next) const
  {
    std::vector<Frame> frames;
    uintptr_t ids = 0;
    frames.push_back(Frame{nullptr, {Item{expr, context, inside_next}}, false, ++ids});
    FrameWalked walked;
    for (;;) {
      Frame& f = frames.back();
      if (f.stack.empty()) {
        const bool found = f.found;
        node_ptr name = f.name;
        frames.pop_back();
        if (name != nullptr) insert_assoc(cache, name, NODE_FROM_INT(found ? kHasNext : kNoNext));
        if (frames.empty()) return found;
        if (found) frames.back().found = true;
        continue;
      }
      const Item it = f.stack.back();
      f.stack.pop_back();
      if (it.e == nullptr || node_is_leaf(it.e)) continue;
      // A subexpression walked before added what it holds already.
      if (!walked.first(it.e, it.context, it.inside, f.id)) continue;
      switch (node_get_type(it.e)) {
        case CONTEXT:
          f.stack.push_back(Item{cdr(it.e), car(it.e), it.inside});
          break;
        case NEXT:
          next_met(it.inside);
          f.found = true;
          f.stack.push_back(Item{car(it.e), it.context, true});
          break;
        case ATOM: case DOT: case BIT:
          identifier(frames, &ids, it);
          break;
        default:
          f.stack.push_back(Item{cdr(it.e), it.context, it.inside});
          f.stack.push_back(Item{car(it.e), it.context, it.inside});
          break;
      }
    }
  }
};

/* -------------------------------------------------- input variables */

// Whether the variables the expression depends on (defines and parameters
// followed) include an input variable.
bool depends_on_input(SymbTable_ptr st, node_ptr expr, node_ptr context)
{
  Set_t deps = Formula_GetDependencies(st, expr, context);
  const bool found = SymbTable_list_contains_input_var(st, Set_Set2List(deps));
  Set_ReleaseSet(deps);
  return found;
}

// Cache "ccih": keys (resolved names, ARRAY nodes, CONTEXT(context,
// expression)) already found free of next() over input variables.
struct InputNextCheck {
  SymbTable_ptr st;
  hash_ptr cache;
  NodeMgr_ptr nodes;
  ErrorMgr_ptr errors;

  bool marked(node_ptr key) const { return find_assoc(cache, key) != nullptr; }
  void mark(node_ptr key) const { insert_assoc(cache, key, NODE_FROM_INT(1)); }

  struct Item {
    node_ptr e;
    node_ptr context;
    node_ptr key;  // set when the children have been pushed
  };

  // An identifier (or array element): its body, once; the name is marked
  // when the body has passed.
  void identifier(std::vector<Item>& stack, node_ptr id, node_ptr context) const
  {
    ResolveSymbol_ptr r = SymbTable_resolve_symbol(st, id, context);
    node_ptr name = ResolveSymbol_get_resolved_name(r);
    if (ResolveSymbol_is_constant(r) || ResolveSymbol_is_var(r) || ResolveSymbol_is_function(r) ||
        ResolveSymbol_is_array(r)) {
      return;
    }
    if (name != nullptr && marked(name)) return;
    if (ResolveSymbol_is_define(r)) {
      stack.push_back(Item{nullptr, nullptr, name});
      stack.push_back(Item{SymbTable_get_define_flatten_body(st, name), nullptr, nullptr});
    } else if (ResolveSymbol_is_array_def(r)) {
      stack.push_back(Item{nullptr, nullptr, name});
      stack.push_back(Item{SymbTable_get_array_define_flatten_body(st, name), nullptr, nullptr});
    } else if (ResolveSymbol_is_parameter(r)) {
      stack.push_back(Item{nullptr, nullptr, name});
      stack.push_back(Item{SymbTable_get_flatten_actual_parameter(st, name), nullptr, nullptr});
    } else if (node_get_type(id) == ARRAY && ResolveSymbol_is_undefined(r)) {
      if (marked(id)) return;
      stack.push_back(Item{nullptr, nullptr, id});
      stack.push_back(Item{cdr(id), context, nullptr});
    } else if (ResolveSymbol_is_error(r)) {
      ResolveSymbol_throw_error(r, env_of(st));
    } else {
      ErrorMgr_internal_error(errors, "impossible code in function compileCheckNoNextInputs");
    }
  }

  void walk(node_ptr expr, node_ptr context) const
  {
    // Post-order: a node is marked only once its children passed, so that
    // a check that failed is repeated in full next time.
    std::vector<Item> stack{{expr, context, nullptr}};
    while (!stack.empty()) {
      const Item it = stack.back();
      stack.pop_back();
      if (it.key != nullptr) {
        mark(it.key);
        continue;
      }
      node_ptr e = it.e;
      if (e == nullptr || is_constant_leaf(e)) continue;
      switch (node_get_type(e)) {
        case CONTEXT:
          if (marked(e)) break;
          stack.push_back(Item{e, it.context, e});
          stack.push_back(Item{cdr(e), car(e), nullptr});
          break;
        case ATOM: case DOT: case BIT: case ARRAY:
          identifier(stack, e, it.context);
          break;
        case NEXT: {
          node_ptr key = NodeMgr_find_node(nodes, CONTEXT, it.context, e);
          if (marked(key)) break;
          if (depends_on_input(st, e, it.context)) {
            tarvo_yylineno = node_get_lineno(e);
            ErrorMgr_error_next_exp_contains_input_vars(errors, e);
          }
          mark(key);
          break;
        }
        default: {
          node_ptr key = NodeMgr_find_node(nodes, CONTEXT, it.context, e);
          if (marked(key)) break;
          stack.push_back(Item{e, it.context, key});
          stack.push_back(Item{cdr(e), it.context, nullptr});
          stack.push_back(Item{car(e), it.context, nullptr});
          break;
        }
      }
    }
  }
};

InputNextCheck input_next_check(SymbTable_ptr st)
{
  return InputNextCheck{st, handled_hash(st, "ccih"), nodes_of(st), ErrorMgr_of(env_of(st))};
}

/* ----------------------------------------------------------- assignments */

// Marks of the circularity search in `assign_state`.
node_ptr const kBeingVisited = NODE_FROM_INT(1);
node_ptr const kDone = NODE_FROM_INT(2);

struct AssignCheck {
  SymbTable_ptr st;
  NodeMgr_ptr nodes;
  ErrorMgr_ptr errors;
  hash_ptr assign_lines;  // left-hand key -> line of its assignment (whole call)
  hash_ptr assign_state;  // left-hand key -> CONTEXT(context, right side) or a mark (per process)

  FILE* err() const { return StreamMgr_get_error_stream(StreamMgr_of(env_of(st))); }
  // Lines are stored plus one, so that line 0 is told from no entry.
  void set_line(node_ptr key, int line) const { insert_assoc(assign_lines, key, NODE_FROM_INT(line + 1)); }
  bool has_line(node_ptr key) const { return find_assoc(assign_lines, key) != nullptr; }
  int line_of(node_ptr key) const { return NODE_TO_INT(find_assoc(assign_lines, key)) - 1; }
  void print(node_ptr n) const { print_node(wff_printer(st), err(), n); }

  // The key of a left side in a context: the resolved name, or next/init
  // of it. Also answers the resolved name.
  node_ptr key_of(node_ptr lhs, node_ptr context, node_ptr* name) const
  {
    const int type = node_get_type(lhs);
    node_ptr var = type == NEXT || type == SMALLINIT ? car(lhs) : lhs;
    *name = ResolveSymbol_get_resolved_name(SymbTable_resolve_symbol(st, var, context));
    if (*name == nullptr) *name = var;
    return type == NEXT || type == SMALLINIT ? NodeMgr_find_node(nodes, type, *name, nullptr) : *name;
  }

  // Calls `visit(eqdef, context)` for each assignment of a process, in
  // order, with the parser's line on each visited node.
  template <typename Visit>
  void for_each_assignment(node_ptr assigns, Visit visit) const
  {
    struct Item {
      node_ptr e;
      node_ptr context;
    };
    std::vector<Item> stack{{assigns, nullptr}};
    while (!stack.empty()) {
      const Item it = stack.back();
      stack.pop_back();
      if (it.e == nullptr) continue;
      tarvo_yylineno = node_get_lineno(it.e);
      switch (node_get_type(it.e)) {
        case AND:
          stack.push_back(Item{cdr(it.e), it.context});
          stack.push_back(Item{car(it.e), it.context});
          break;
        case CONTEXT:
          stack.push_back(Item{cdr(it.e), car(it.e)});
          break;
        case EQDEF:
          visit(it.e, it.context);
          break;
        default:
          ErrorMgr_internal_error(errors, "check_assign: type = %d", node_get_type(it.e));
      }
    }
  }

  void first_pass(node_ptr eqdef, node_ptr context) const
  {
    node_ptr lhs = car(eqdef);
    node_ptr name = nullptr;
    node_ptr key = key_of(lhs, context, &name);
    Compile_check_next(st, name, nullptr, false);
    if (!SymbTable_is_symbol_declared(st, name)) ErrorMgr_error_undefined(errors, name);
    if (SymbTable_is_symbol_input_var(st, name)) ErrorMgr_error_assign_input_var(errors, lhs);
    if (SymbTable_is_symbol_frozen_var(st, name) && node_get_type(key) != SMALLINIT) {
      ErrorMgr_error_assign_frozen_var(errors, key);
    }
    if (!SymbTable_is_symbol_state_frozen_var(st, name)) ErrorMgr_error_redefining(errors, name);
    if (find_assoc(assign_state, key) != nullptr) ErrorMgr_error_multiple_assignment(errors, key);
    insert_assoc(assign_state, key, NodeMgr_find_node(nodes, CONTEXT, context, cdr(eqdef)));
    set_line(key, tarvo_yylineno);
  }

  // Prints the keys on the search path, innermost first, with the lines of
  // their assignments; empties the stack.
  void print_path() const
  {
    while (!ErrorMgr_io_atom_is_empty(errors)) {
      node_ptr key = ErrorMgr_io_atom_head(errors);
      ErrorMgr_io_atom_pop(errors);
      fprintf(err(), "in definition of ");
      print(key);
      if (has_line(key) && line_of(key) != 0) fprintf(err(), " at line %d", line_of(key));
      fprintf(err(), "\n");
    }
  }

  [[noreturn]] void fail(const char* text, node_ptr n) const
  {
    ErrorMgr_start_parsing_err(errors);
    fprintf(err(), "%s", text);
    print(n);
    fprintf(err(), "\n");
    print_path();
    clear_assoc(assign_state);
    ErrorMgr_finish_parsing_err(errors);
  }

  struct Item {
    node_ptr e;
    node_ptr context;
    bool inside;
    bool allowed;
  };
  // The right side of an assignment or the body of a define being walked;
  // `key` (NULL for the request) is marked done when its stack is empty.
  struct Frame {
    node_ptr key;
    std::vector<Item> stack;
    uintptr_t id;
  };

  // Visits the key of name `x`: its assignment's right side, or the body
  // of a define, in a new frame.
  void visit(std::vector<Frame>& frames, uintptr_t* ids, node_ptr x, bool inside_next, bool next_allowed) const
  {
    node_ptr key = x;
    if (inside_next) {
      if (node_get_type(x) == NUMBER) return;
      key = NodeMgr_find_node(nodes, NEXT, x, nullptr);
    }
    node_ptr entry = (node_ptr)find_assoc(assign_state, key);
    if (entry == nullptr && !inside_next) {
      node_ptr init = NodeMgr_find_node(nodes, SMALLINIT, x, nullptr);
      entry = (node_ptr)find_assoc(assign_state, init);
      if (entry != nullptr) key = init;
    }
    if (entry == kDone) return;
    if (entry == kBeingVisited) fail("recursively defined: ", x);
    if (entry != nullptr) {
      insert_assoc(assign_state, key, kBeingVisited);
      ErrorMgr_io_atom_push(errors, key);
      frames.push_back(Frame{key, {Item{cdr(entry), car(entry), false, next_allowed}}, ++*ids});
      return;
    }
    if (!SymbTable_is_symbol_define(st, x)) return;
    node_ptr body = SymbTable_get_define_body(st, x);
    if (body == nullptr) {
      if (SymbTable_is_symbol_constant(st, x)) return;
      ErrorMgr_error_undefined(errors, x);
    }
    insert_assoc(assign_state, key, kBeingVisited);
    ErrorMgr_io_atom_push(errors, key);
    frames.push_back(Frame{key, {Item{body, SymbTable_get_define_context(st, x), inside_next, next_allowed}}, ++*ids});
  }

  // The dependencies of the key of `x`, each name visited in turn.
  void visit(node_ptr x, bool inside_next, bool next_allowed) const
  {
    std::vector<Frame> frames;
    uintptr_t ids = 0;
    visit(frames, &ids, x, inside_next, next_allowed);
    FrameWalked walked;
    while (!frames.empty()) {
      Frame& f = frames.back();
      if (f.stack.empty()) {
        ErrorMgr_io_atom_pop(errors);
        insert_assoc(assign_state, f.key, kDone);
        frames.pop_back();
        continue;
      }
      const Item it = f.stack.back();
      f.stack.pop_back();
      node_ptr e = it.e;
      if (e == nullptr || is_constant_leaf(e)) continue;
      if (!walked.first(e, it.context, (it.inside ? 1u : 0u) | (it.allowed ? 2u : 0u), f.id)) continue;
      const int type = node_get_type(e);
      if (type == CONTEXT) {
        f.stack.push_back(Item{cdr(e), car(e), it.inside, it.allowed});
        continue;
      }
      if (type == NEXT) {
        if (it.inside) fail("nested NEXT operators: ", e);
        if (!it.allowed) fail("found unexpected next operator: ", e);
        f.stack.push_back(Item{car(e), it.context, true, true});
        continue;
      }
      if (type == ATOM || type == DOT || type == BIT || type == ARRAY) {
        ResolveSymbol_ptr r = SymbTable_resolve_symbol(st, e, it.context);
        if (type == ARRAY && ResolveSymbol_is_undefined(r)) {
          // An element chosen by a computed index: the array and the index.
          f.stack.push_back(Item{cdr(e), it.context, it.inside, it.allowed});
          f.stack.push_back(Item{car(e), it.context, it.inside, it.allowed});
          continue;
        }
        if (ResolveSymbol_is_error(r)) ResolveSymbol_throw_error(r, env_of(st));
        if (ResolveSymbol_is_constant(r)) continue;
        node_ptr name = ResolveSymbol_get_resolved_name(r);
        if (ResolveSymbol_is_parameter(r)) {
          // The actual parameter stands for the name, in its own context.
          f.stack.push_back(Item{SymbTable_get_actual_parameter(st, name),
                                 SymbTable_get_actual_parameter_context(st, name), it.inside, it.allowed});
          continue;
        }
        visit(frames, &ids, name, it.inside, it.allowed);
        continue;
      }
      f.stack.push_back(Item{cdr(e), it.context, it.inside, it.allowed});
      f.stack.push_back(Item{car(e), it.context, it.inside, it.allowed});
    }
  }

  void second_pass(node_ptr eqdef, node_ptr context) const
  {
    node_ptr name = nullptr;
    const bool is_next = node_get_type(car(eqdef)) == NEXT;
    key_of(car(eqdef), context, &name);
    Compile_check_next(st, name, nullptr, false);
    visit(name, is_next, is_next);
  }
};

void log_process(SymbTable_ptr st, const char* format, node_ptr process)
{
  TarvoEnv_ptr env = env_of(st);
  if (!NodeEnv_verbose_above(env, 1)) return;
  char* name = sprint_node(wff_printer(st), process);
  NodeEnv_log(env, 1, format, name != nullptr ? name : "");
  MMfree(name);
}

}  // namespace

void Compile_check_next(SymbTable_ptr st, node_ptr expr, node_ptr context, bool is_next_allowed)
{
  if (expr == nullptr) return;
  LineScope line(node_get_lineno(expr));
  NextCheck check{st, handled_hash(st, "ccnh"), ErrorMgr_of(env_of(st)), is_next_allowed};
  check.walk(expr, context, false);
}

void Compile_check_input_next(SymbTable_ptr st, node_ptr expr, node_ptr context)
{
  ErrorMgr_ptr errors = ErrorMgr_of(env_of(st));
  const bool ok = ErrorMgr_protect(errors, [&] { input_next_check(st).walk(expr, context); });
  if (!ok) ErrorMgr_finish_parsing_err(errors);  // passed on to the caller's recovery point
}

void compileCheckForInputVars(SymbTable_ptr st, const CompileInputVarsModel* model)
{
  TarvoEnv_ptr env = env_of(st);
  if (SymbTable_get_input_vars_num(st) == 0) {
    NodeEnv_log(env, 2, "No check for input vars\n");
    return;
  }
  NodeEnv_log(env, 2, "Check for input vars\n");
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  LineScope line(tarvo_yylineno);
  if (depends_on_input(st, model->init, nullptr)) {
    tarvo_yylineno = node_get_lineno(model->init);
    ErrorMgr_error_init_exp_contains_input_vars(errors, model->init);
  }
  if (depends_on_input(st, model->invar, nullptr)) {
    tarvo_yylineno = node_get_lineno(model->invar);
    ErrorMgr_error_invar_exp_contains_input_vars(errors, model->invar);
  }
  const InputNextCheck check = input_next_check(st);
  if (model->trans != nullptr) check.walk(model->trans, nullptr);

  NodeMgr_ptr nodes = nodes_of(st);
  auto right_side = [&](node_ptr key, node_ptr eqdef) {
    return model->lookup_assign != nullptr ? model->lookup_assign(model->lookup_arg, key) : cdr(eqdef);
  };
  std::vector<node_ptr> stack{model->assign};
  while (!stack.empty()) {
    node_ptr n = stack.back();
    stack.pop_back();
    if (n == nullptr) continue;
    switch (node_get_type(n)) {
      case CONS: case AND:
        stack.push_back(cdr(n));
        stack.push_back(car(n));
        continue;
      case ARRAY: case DOT:
        continue;  // a process name
      case EQDEF:
        break;
      default:
        fprintf(StreamMgr_get_error_stream(StreamMgr_of(env)), "compileCheckAssignForInputVars: unknown token (%d)\n", node_get_type(n));
        ErrorMgr_internal_error(errors, "%s", "");
    }
    tarvo_yylineno = node_get_lineno(n);
    node_ptr lhs = car(n);
    switch (node_get_type(lhs)) {
      case NEXT: {
        node_ptr key = NodeMgr_find_node(nodes, NEXT, car(lhs), nullptr);
        check.walk(right_side(key, n), nullptr);
        break;
      }
      case SMALLINIT: case DOT: case ARRAY: {
        if (node_get_type(lhs) == ARRAY && SymbTable_is_symbol_input_var(st, lhs)) {
          ErrorMgr_error_assign_exp_contains_input_vars(errors, lhs);
        }
        node_ptr key = node_get_type(lhs) == SMALLINIT ? NodeMgr_find_node(nodes, SMALLINIT, car(lhs), nullptr) : lhs;
        node_ptr rhs = right_side(key, n);
        if (rhs != nullptr && depends_on_input(st, rhs, nullptr)) ErrorMgr_error_assign_exp_contains_input_vars(errors, lhs);
        break;
      }
      default:
        fprintf(StreamMgr_get_error_stream(StreamMgr_of(env)), "compileCheckAssignForInputVars: unrecognised token (%d)\n", node_get_type(lhs));
        ErrorMgr_internal_error(errors, "%s", "");
    }
  }
  if (model->urgent != nullptr) check.walk(model->urgent, nullptr);
}

void Compile_CheckAssigns(SymbTable_ptr st, node_ptr procs)
{
  hash_ptr lines = new_assoc();
  hash_ptr state = new_assoc();
  struct Free {
    hash_ptr a, b;
    ~Free()
    {
      free_assoc(a);
      free_assoc(b);
    }
  } free_hashes{lines, state};
  const AssignCheck check{st, nodes_of(st), ErrorMgr_of(env_of(st)), lines, state};
  LineScope line(tarvo_yylineno);

  for (node_ptr l = procs; l != nullptr; l = cdr(l)) {
    node_ptr process = car(l);
    node_ptr name = car(process);
    node_ptr assigns = cdr(process);
    log_process(st, "checking for multiple assignments in process %s...\n", name);
    check.for_each_assignment(assigns, [&](node_ptr eqdef, node_ptr ctx) { check.first_pass(eqdef, ctx); });
    NodeEnv_log(env_of(st), 1, "Done\n");
    log_process(st, "checking for circular assignments in process %s...\n", name);
    check.for_each_assignment(assigns, [&](node_ptr eqdef, node_ptr ctx) { check.second_pass(eqdef, ctx); });
    NodeEnv_log(env_of(st), 1, "Done\n");
    clear_assoc(state);
  }

  // A variable assigned directly may not also have init() or next().
  NodeMgr_ptr nodes = nodes_of(st);
  ErrorMgr_ptr errors = ErrorMgr_of(env_of(st));
  SymbTableIter iter;
  SYMB_TABLE_FOREACH(st, iter, STT_STATE_FROZEN_VAR)
  {
    node_ptr x = SymbTable_iter_get_symbol(st, &iter);
    if (!check.has_line(x)) continue;
    for (int kind : {NEXT, SMALLINIT}) {
      node_ptr other = NodeMgr_find_node(nodes, kind, x, nullptr);
      if (check.has_line(other)) ErrorMgr_error_assign_both(errors, x, other, check.line_of(x), check.line_of(other));
    }
  }
}

void Compile_check_case(SymbTable_ptr st, node_ptr expr)
{
  ErrorMgr_ptr errors = ErrorMgr_of(env_of(st));
  // `warn` items stand for the last branch of a case without a default: its
  // warning comes after the branch value has been walked.
  struct Item {
    node_ptr e;
    bool warn;
  };
  std::vector<Item> stack{{expr, false}};
  while (!stack.empty()) {
    const Item it = stack.back();
    stack.pop_back();
    node_ptr e = it.e;
    if (it.warn) {
      ErrorMgr_warning_case_not_exhaustive(errors, e);
      continue;
    }
    if (e == nullptr) continue;
    switch (node_get_type(e)) {
      case FALSEEXP: case TRUEEXP: case ATOM: case NUMBER: case DOT: case NUMBER_UNSIGNED_WORD:
      case NUMBER_SIGNED_WORD: case NUMBER_FRAC: case NUMBER_REAL: case NUMBER_EXP: case UWCONST: case SWCONST:
      case TIME:
        continue;
      case FAILURE:
        ErrorMgr_internal_error(errors, "%s:%d:%s %s", __FILE__, __LINE__, "check_case", "unexpected FAILURE node");
      case CASE: case IFTHENELSE: {
        node_ptr colon = car(e), rest = cdr(e);
        // Walked in this order: the value, then the warning of a last branch
        // or the rest, then the branch (condition and value again).
        stack.push_back(Item{colon, false});
        if (rest != nullptr && node_get_type(rest) == FAILURE) {
          node_ptr cond = car(colon);
          const bool always = node_get_type(cond) == TRUEEXP || (node_get_type(cond) == NUMBER && node_get_int(cond) == 1);
          if (!always) stack.push_back(Item{rest, true});
        } else {
          stack.push_back(Item{rest, false});
        }
        stack.push_back(Item{cdr(colon), false});
        continue;
      }
      default:
        stack.push_back(Item{car(e), false});
        stack.push_back(Item{cdr(e), false});
        continue;
    }
  }
}
