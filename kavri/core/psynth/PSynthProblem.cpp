// Parameter-synthesis problems, their database view, their compilation
// from PARSYNTH declarations and the printer of the declaration nodes.
#include "kavri/core/psynth/PSynthProblem.h"

#include <cstring>

#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/flattening/FlattenerBase.h"
#include "tarvo/core/compile/symb_table/ResolveSymbol.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/printers/PrinterBase.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"

// Builds parameter-synthesis problems, checks them, keeps them in the problem database under one
// tag and prints them. A declaration is flattened first, so that its names are qualified;
// from_body then reads the flattened body into a problem, and the database view adds it if its
// name is still free. Declarations of the model also pass PSynthProblem_check_semantics before
// they are added. Param_init registers the printers and the flattener of the declaration nodes in
// the environment's masters, and Param_quit takes them out again by name. The flattener, the
// printers and from_body agree on one tree shape: a body holds a COLON of quantifier node and
// options, and the name.
struct PSynthProbDbAccessor_TAG : ProblemDbAccessor_TAG {};

namespace {

const char* const kTag = "_tags_psynth_problem";
const char* const kPrinterName = "PSynth Printer";

MasterPrinter_ptr wff_printer(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }

// Writes one line without a line end. An unsolved universal problem over a and b that maximises a
// reads: SYNTH reach := { a, b | VALID G x < 3, MAX(a), MONOPOS }, region: [N/A]. A non-null
// context follows as IN and its name.
void psynth_problem_print(const Problem_ptr p, OStream_ptr stream)
{
  auto self = (PSynthProblem_ptr)p;
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  MasterPrinter_ptr printer = wff_printer(env);
  OStream_nprintf(stream, printer, "SYNTH %N := { ", self->name);
  bool first = true;
  for (Oiter it = Olist_first(self->params); !Oiter_is_end(it); it = Oiter_next(it)) {
    OStream_nprintf(stream, printer, "%s%N", first ? "" : ", ", (node_ptr)Oiter_element(it));
    first = false;
  }
  OStream_printf(stream, self->quantifier == 0 ? " | VALID " : " | SAT ");
  OStream_nprintf(stream, printer, "%N", self->property != nullptr ? Prop_get_expr(self->property) : nullptr);
  if (self->opt_kind != 2)
    OStream_nprintf(stream, printer, ", %s(%N)", self->opt_kind == 1 ? "MAX" : "MIN", self->opt_function);
  if (self->monotonicity != 0) OStream_printf(stream, ", %s", self->monotonicity == 1 ? "MONOPOS" : "MONONEG");
  OStream_printf(stream, " }");
  if (self->region != nullptr) OStream_nprintf(stream, printer, ", region: %N", self->region);
  else OStream_printf(stream, ", region: [N/A]");
  if (self->context != nullptr) OStream_nprintf(stream, printer, " IN %N", self->context);
}

void psynth_problem_finalize(Object_ptr object, void*)
{
  auto self = (PSynthProblem_ptr)object;
  Olist_destroy(self->params);
  // A borrowed property outlives the problem and is left to its owner; destroying it here as well
  // would free it twice. The name, the context, the region and the parameters are shared nodes and
  // are not freed.
  if (self->owns_property && self->property != nullptr) Prop_destroy(self->property);
  problem_deinit(PROBLEM(self));
  MMfree(object);
}

void accessor_print(const ProblemDbAccessor_ptr self, OStream_ptr stream, uint64_t mask)
{
  const int n = ProblemDbAccessor_count_problems(self);
  if (n == 0) OStream_printf(stream, "There are no param synth problems\n");
  else if (n == 1) OStream_printf(stream, "There is 1 param synth problem:\n");
  else OStream_printf(stream, "There are %d param synth problems:\n", n);
  ProblemDbIter iter;
  // The argument can only narrow the view's own mask, so a problem without the view's tag is not
  // listed. The number printed is the iterator's index, padded to three digits: index 7 gives
  // "007: ".
  PROBLEM_DB_FOREACH(self->db, self->mask & mask, iter) {
    OStream_printf(stream, "%03d: ", iter.index);
    Problem_print(ProblemDb_iter_get_problem(self->db, &iter), stream);
    OStream_printf(stream, "\n");
  }
}

/* ------------------------------------------------------------ printer */

struct PrinterPSynth_TAG : PrinterBase_TAG {
  // Chosen at creation: true prints s-expressions, false the model syntax. Both printers share
  // printer_psynth_print_node, which reads this flag.
  bool sexp;
};

// Like the printer calls they wrap, S and N return 0 on failure. That is why the calls below are
// chained with &&: the first failure ends the printing and its 0 reaches the caller.
int S(PrinterBase_ptr p, const char* t) { return printer_base_print_string(p, t); }
int N(PrinterBase_ptr p, node_ptr n) { return printer_base_throw_print_node(p, n, 0); }

// Prints list elements separated by ", ". A null list prints nothing and counts as success.
int print_list(PrinterBase_ptr p, node_ptr l)
{
  for (bool first = true; l != nullptr; l = cdr(l), first = false) {
    // A single element may stand in the tree as a bare node instead of a CONS cell; it is then
    // printed whole.
    if (node_get_type(l) != CONS) return N(p, l);
    if (!first && !S(p, ", ")) return 0;
    node_ptr item = car(l);
    // The optimisation options in their problem syntax, MAX(f) and MIN(f),
    // not as the bounds of CTL operators that share their node types.
    if (item != nullptr && (node_get_type(item) == MAXU || node_get_type(item) == MINU) && cdr(item) == nullptr) {
      if (!(S(p, node_get_type(item) == MAXU ? "MAX(" : "MIN(") && N(p, car(item)) && S(p, ")"))) return 0;
      continue;
    }
    if (!N(p, item)) return 0;
  }
  return 1;
}

int printer_psynth_print_node(PrinterBase_ptr self, node_ptr n, int)
{
  const bool sexp = ((PrinterPSynth_TAG*)self)->sexp;
  switch (node_get_type(n)) {
    case PSYNTH_PROB_BODY:
      // The options follow the property behind ", ", as they are written:
      // printed right after it, "PARSYNTH reach := { p | SAT F x = 3,
      // MONOPOS }" came out of the flat-model writer as "F x = 3MONOPOS",
      // which does not read back.
      if (sexp) return S(self, "(PSYNTH_PROB_BODY ") && N(self, car(n)) && N(self, cdr(n)) && S(self, ")\n");
      // The name is in cdr(n), the VALID or SAT node in car(car(n)) and the option list in
      // cdr(car(n)). Without options the list is null and the ", " before it is left out, as in
      // "reach := { a | SAT F x = 3 }".
      return N(self, cdr(n)) && S(self, " := { ") && N(self, car(car(n))) &&
             (cdr(car(n)) == nullptr || (S(self, ", ") && print_list(self, cdr(car(n))))) && S(self, " }");
    case PSYNTH_PROB_VALID:
    case PSYNTH_PROB_SAT: {
      const char* word = node_get_type(n) == PSYNTH_PROB_VALID ? "VALID" : "SAT";
      if (sexp)
        return S(self, "\n ") && S(self, node_get_type(n) == PSYNTH_PROB_VALID ? "(PSYNTH_PROB_VALID " : "(PSYNTH_PROB_SAT ") &&
               N(self, car(n)) && N(self, cdr(n)) && S(self, ")\n");
      // The quantifier node carries the parameters on its left and the property on its right, so
      // SAT over a and b prints as "a, b | SAT F x = 3".
      return print_list(self, car(n)) && S(self, " | ") && S(self, word) && S(self, " ") && N(self, cdr(n));
    }
    case MONONONE: return S(self, "MONONONE");
    case MONOPOS: return S(self, "MONOPOS");
    case MONONEG: return S(self, "MONONEG");
    default:
      // No return follows the switch, so this branch relies on the error call not coming back.
      ErrorMgr_internal_error(ErrorMgr_of(EnvObject_get_environment(ENV_OBJECT(self))),
                              "printer_psynth_print_node: not supported type = %d", node_get_type(n));
  }
}

NodeWalker_ptr PrinterPSynth_create(TarvoEnv_ptr env, const char* name, bool sexp)
{
  auto self = ALLOC(PrinterPSynth_TAG, 1);
  printer_base_init(PRINTER_BASE(self), env, name, PSYNTH_SYMBOL_FIRST, PSYNTH_SYMBOL_LAST - PSYNTH_SYMBOL_FIRST, false);
  self->print_node = printer_psynth_print_node;
  self->sexp = sexp;
  return NODE_WALKER(self);
}

NodeWalker_ptr PrinterPSynth_create_wff(TarvoEnv_ptr env, const char* name)
{
  return PrinterPSynth_create(env, name, false);
}

NodeWalker_ptr PrinterPSynth_create_sexp(TarvoEnv_ptr env, const char* name)
{
  return PrinterPSynth_create(env, name, true);
}

// The walker is created only once the master is known to exist, so a missing master leaves no
// walker without an owner. Both masters use the same walker name, which unregister_printer looks
// up again.
void register_printer(TarvoEnv_ptr env, const char* key, NodeWalker_ptr (*create)(TarvoEnv_ptr, const char*))
{
  auto master = (MasterNodeWalker_ptr)TarvoEnv_get_value(env, key);
  if (master == nullptr) return;
  MasterNodeWalker_register_walker(master, create(env, kPrinterName));
}

void unregister_printer(TarvoEnv_ptr env, const char* key)
{
  auto master = (MasterNodeWalker_ptr)TarvoEnv_get_value(env, key);
  if (master == nullptr) return;
  NodeWalker_ptr w = MasterNodeWalker_unregister_walker(master, kPrinterName);
  // Unregistering hands the walker back to the caller, which has to destroy it. A null result
  // means there is nothing to destroy.
  if (w != nullptr) NodeWalker_destroy(w);
}

/* ---------------------------------------------------------- flattener */

const char* const kFlattenerName = "PSynth Flattener";

// A declaration body in a context: every part flattened in that context
// (the parameters become fully qualified names), the name joined to it.
node_ptr flattener_psynth_flatten(FlattenerBase_ptr self, SymbTable_ptr st, hash_ptr def_hash, node_ptr e,
                                  node_ptr context, int mode)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  // Flattens one part with the same symbol table, define hash, context and mode as the whole body,
  // so that all its names are qualified alike.
  auto sub = [&](node_ptr n) { return flattener_base_throw_flatten(self, st, def_hash, n, context, mode); };
  // Lists are flattened element by element, keeping their order.
  auto list = [&](node_ptr l) {
    std::vector<node_ptr> items;
    node_ptr tail = nullptr;
    for (; l != nullptr; l = cdr(l)) {
      if (node_get_type(l) != CONS) {
        // A list that is or ends in a bare node keeps that form: the node is flattened and becomes
        // the tail. from_body accepts a bare parameter too.
        tail = sub(l);
        break;
      }
      node_ptr item = car(l);
      // An option MAX(f) keeps its node type and only f is flattened. The null right child tells
      // it from the CTL operators that use the same node types.
      if (item != nullptr && (node_get_type(item) == MINU || node_get_type(item) == MAXU) && cdr(item) == nullptr)
        item = NodeMgr_find_node(nodes, node_get_type(item), sub(car(item)), nullptr);
      else item = sub(item);
      items.push_back(item);
    }
    // Each CONS needs its finished right side, so the list is rebuilt from the back: for a, b
    // first CONS(b, null), then CONS(a, that cell).
    for (auto it = items.rbegin(); it != items.rend(); ++it) tail = NodeMgr_find_node(nodes, CONS, *it, tail);
    return tail;
  };
  switch (node_get_type(e)) {
    // Takes the body apart and rebuilds it with the same shape. In context m, the body of "reach
    // := { a | SAT F x = 3, MONOPOS }" becomes that of "m.reach := { m.a | SAT F m.x = 3, MONOPOS
    // }".
    case PSYNTH_PROB_BODY: {
      node_ptr colon = car(e);
      node_ptr q = car(colon);
      // Reusing the node type of q keeps the quantifier; from_body later tells VALID from SAT by
      // that type alone.
      node_ptr flat_q = NodeMgr_find_node(nodes, node_get_type(q), list(car(q)), sub(cdr(q)));
      return NodeMgr_find_node(nodes, PSYNTH_PROB_BODY, NodeMgr_find_node(nodes, COLON, flat_q, list(cdr(colon))),
                               CompileFlatten_concat_contexts(env, context, cdr(e)));
    }
    case MONONONE:
    case MONOPOS:
    // A monotonicity marker has no names to qualify. from_body reads only its type, so a fresh
    // node without children serves as well as a shared one.
    case MONONEG: return NodeMgr_new_node(nodes, node_get_type(e), nullptr, nullptr);
    // VALID and SAT nodes are rebuilt inside the body case and do not come through here on their
    // own; a type without a case gives null.
    default: return nullptr;
  }
}

void flattener_psynth_finalize(Object_ptr object, void*)
{
  flattener_base_deinit(FLATTENER_BASE(object));
  MMfree(object);
}

/* -------------------------------------------------------- compilation */

// A problem from a flattened declaration body: the flattener has already
// qualified the parameters, the property and the name.
PSynthProblem_ptr from_body(TarvoEnv_ptr env, node_ptr context, node_ptr body)
{
  // Expects the shape the flattener returns: car(body) is the COLON of quantifier node and
  // options, cdr(body) the qualified name.
  node_ptr colon = car(body);
  node_ptr q = car(colon);
  int quantifier = 0;
  if (node_get_type(q) == PSYNTH_PROB_VALID) quantifier = 0;
  else if (node_get_type(q) == PSYNTH_PROB_SAT) quantifier = 1;
  else ErrorMgr_internal_error(ErrorMgr_of(env), "Invalid quantifier value: node %d", node_get_type(q));
  Olist_ptr params = Olist_create();
  // Accepts a CONS list as well as a bare node. For a single parameter stored without a CONS, that
  // node itself is appended and the loop ends.
  for (node_ptr l = car(q); l != nullptr; l = cdr(l)) {
    if (node_get_type(l) != CONS) {
      Olist_append(params, l);
      break;
    }
    Olist_append(params, car(l));
  }
  // The property is new and always of LTL type, whatever its expression, and no one else holds it.
  // Hence owns_property is set below.
  Prop_ptr property = Prop_create_partial(env, cdr(q), Prop_Ltl);
  // These values stay when the declaration has no options: kind 2 is no optimisation, monotonicity
  // 0 is none.
  int opt_kind = 2, monotonicity = 0;
  node_ptr function = nullptr;
  bool opt_set = false, mono_set = false;
  // Unlike the parameters, the options must be a proper CONS list, since car(l) is taken without a
  // test. The order of the options does not matter.
  for (node_ptr l = cdr(colon); l != nullptr; l = cdr(l)) {
    node_ptr o = car(l);
    switch (node_get_type(o)) {
      case MINU:
      case MAXU:
        // At most one optimisation is accepted, so MIN(a) together with MAX(b) ends in an internal
        // error. The monotonicity below follows the same rule with a flag of its own.
        if (opt_set) ErrorMgr_internal_error(ErrorMgr_of(env), "Optimization already set");
        opt_set = true;
        opt_kind = node_get_type(o) == MINU ? 0 : 1;
        function = car(o);
        break;
      case MONOPOS:
      case MONONEG:
        if (mono_set) ErrorMgr_internal_error(ErrorMgr_of(env), "Optimization already set");
        mono_set = true;
        monotonicity = node_get_type(o) == MONOPOS ? 1 : 2;
        break;
      // MONONONE ends up here: the monotonicity stays 0 and mono_set stays false.
      default:
        break;
    }
  }
  PSynthProblem_ptr p =
      PSynthProblem_create(env, cdr(body), context, params, quantifier, monotonicity, property, opt_kind, function);
  // Has to follow the creation, because PSynthProblem_create sets the flag to false for every
  // problem.
  p->owns_property = true;
  // The problem holds its own copy of the list, so the temporary one is freed here; the parameter
  // nodes live on.
  Olist_destroy(params);
  return p;
}

}  // namespace

NodeWalker_ptr FlattenerPSynth_create(TarvoEnv_ptr env, const char* name)
{
  FlattenerBase_ptr self = ALLOC(FlattenerBase_TAG, 1);
  flattener_base_init(self, env, name, PSYNTH_SYMBOL_FIRST, PSYNTH_SYMBOL_LAST - PSYNTH_SYMBOL_FIRST, false);
  self->flatten = flattener_psynth_flatten;
  // The finalizer first releases what the base holds and then frees the object itself.
  OBJECT(self)->finalize = flattener_psynth_finalize;
  return NODE_WALKER(self);
}

PSynthProblem_ptr PSynthProblem_create(TarvoEnv_ptr env, node_ptr name, node_ptr context, Olist_ptr params,
                                       int quantifier, int monotonicity, Prop_ptr property, int opt_kind,
                                       node_ptr opt_function)
{
  auto self = ALLOC(PSynthProblem_TAG, 1);
  problem_init(PROBLEM(self), env);
  // Set after problem_init, so that these two hooks are the ones left in place.
  self->print = psynth_problem_print;
  self->finalize = psynth_problem_finalize;
  self->name = name;
  self->context = context;
  // The caller keeps its list and may change or destroy it afterwards. A null list becomes an
  // empty one, so later loops over the parameters need no null test.
  self->params = params != nullptr ? Olist_copy(params) : Olist_create();
  self->quantifier = quantifier;
  self->property = property;
  self->opt_kind = opt_kind;
  self->opt_function = opt_function;
  self->monotonicity = monotonicity;
  self->region = nullptr;
  self->owns_property = false;
  return self;
}

void PSynthProblem_destroy(PSynthProblem_ptr self) { Problem_destroy(PROBLEM(self)); }
node_ptr PSynthProblem_get_name(const PSynthProblem_ptr self) { return self->name; }
node_ptr PSynthProblem_get_context(const PSynthProblem_ptr self) { return self->context; }
// Returns the problem's own list, not a copy: the caller must not destroy it, and it is gone once
// the problem is destroyed.
Olist_ptr PSynthProblem_get_params(const PSynthProblem_ptr self) { return self->params; }
int PSynthProblem_get_monotonicity(const PSynthProblem_ptr self) { return self->monotonicity; }
Prop_ptr PSynthProblem_get_property(const PSynthProblem_ptr self) { return self->property; }
bool PSynthProblem_is_quantifier_universal(const PSynthProblem_ptr self) { return self->quantifier == 0; }
bool PSynthProblem_is_quantifier_existential(const PSynthProblem_ptr self) { return self->quantifier == 1; }

// Either output may be null if the caller does not want it. Look at the kind first: with kind 2
// there is no function, and from_body leaves it null.
void PSynthProblem_get_opt_function(const PSynthProblem_ptr self, node_ptr* function, int* kind)
{
  if (function != nullptr) *function = self->opt_function;
  if (kind != nullptr) *kind = self->opt_kind;
}

// Stores the node as it is, without a test for an earlier region; leaving a solved region in place
// is up to the caller.
void PSynthProblem_set_region(PSynthProblem_ptr self, node_ptr region) { self->region = region; }
node_ptr PSynthProblem_get_region(const PSynthProblem_ptr self) { return self->region; }

// Checks the parameters, then the property, then the optimisation function. The first failure is
// reported on the error stream and returns false; the problem itself is left unchanged and still
// belongs to the caller.
bool PSynthProblem_check_semantics(const PSynthProblem_ptr self, TypeChecker_ptr checker)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  SymbTable_ptr st = TypeChecker_get_symb_table(checker);
  StreamMgr_ptr streams = StreamMgr_of(env);
  MasterPrinter_ptr printer = wff_printer(env);
  for (Oiter it = Olist_first(self->params); !Oiter_is_end(it); it = Oiter_next(it)) {
    ResolveSymbol_ptr rs = SymbTable_resolve_symbol(st, (node_ptr)Oiter_element(it), self->context);
    if (ResolveSymbol_is_error(rs)) {
      ResolveSymbol_print_error_message(rs, printer, StreamMgr_get_error_stream(streams));
      return false;
    }
    node_ptr name = ResolveSymbol_get_resolved_name(rs);
    // A region speaks about values that stay the same along a whole run, which only holds for
    // frozen variables. An ordinary state variable or a define is therefore refused.
    if (!SymbTable_is_symbol_frozen_var(st, name)) {
      StreamMgr_nprint_error(streams, printer,
                             "ERROR: In param synth problem '%N': symbol '%N' does not refer a frozen variable\n",
                             self->name, name);
      return false;
    }
  }
  if (!TypeChecker_check_property(checker, self->property)) {
    StreamMgr_nprint_error(streams, printer, "ERROR: In param synth problem '%N': property \"", self->name);
    OStream_ptr err = OStream_create(StreamMgr_get_error_stream(streams));
    Prop_print(self->property, err, (PropPrintFormat)get_prop_print_method(OptsHandler_of(env)));
    OStream_destroy_safe(err);
    // On a terminal the leading backspace moves back over the last character written by the
    // property printer.
    StreamMgr_print_error(streams, "\b\" is not correct or not well typed.\n");
    return false;
  }
  if (self->opt_kind != 2) {
    // Defines are expanded in the problem's context first, so the type tested is that of the
    // resulting expression.
    node_ptr f = Compile_FlattenSexpExpandDefine(st, self->opt_function, self->context);
    SymbType_ptr t = TypeChecker_get_expression_type(checker, f, nullptr);
    // Infinite-precision, word and purely integer enumerative types pass. A boolean function is
    // refused, and so is one whose type comes back null.
    const bool numeric =
        t != nullptr && (SymbType_is_infinite_precision(t) || SymbType_is_word(t) || SymbType_is_pure_int_enum(t));
    if (!numeric) {
      StreamMgr_nprint_error(streams, printer,
                             "ERROR: In param synth problem '%N': optimization function must be numerical, not ",
                             self->name);
      if (t != nullptr) SymbType_print(t, printer, StreamMgr_get_error_stream(streams));
      StreamMgr_print_error(streams, "\n");
      return false;
    }
  }
  return true;
}

/* --------------------------------------------------------------- view */

PSynthProbDbAccessor_ptr PSynthProbDbAccessor_create(ProblemDb_ptr db)
{
  auto self = ALLOC(PSynthProbDbAccessor_TAG, 1);
  // The first view on a database creates the tag and stores it under its name. Later views find it
  // there and get the same mask, so they all see the same problems.
  uint64_t mask = ProblemDb_tag_name_exists(db, kTag) ? ProblemDb_get_tags(db, kTag)
                                                      : ProblemDb_set_tags(db, kTag, ProblemDb_new_tag(db));
  problem_db_accessor_init(self, db, mask);
  self->print = accessor_print;
  return self;
}

void PSynthProbDbAccessor_destroy(PSynthProbDbAccessor_ptr self) { ProblemDbAccessor_destroy(self); }

int PSynthProbDbAccessor_index_from_problem_name(PSynthProbDbAccessor_ptr self, node_ptr name)
{
  ProblemDb_ptr db = ProblemDbAccessor_get_db(self);
  // Runs over the indices of the whole database, not just the number of problems in the view; an
  // index for which the view returns null is skipped. The result is therefore a database index,
  // fit for PSynthProbDbAccessor_get_problem_at_index.
  for (int i = 0; i < ProblemDb_get_size(db); ++i) {
    // The cast relies on the view's tag being put on PSynthProblem objects only.
    auto p = (PSynthProblem_ptr)ProblemDbAccessor_get_problem_at_index(self, i);
    if (p != nullptr && p->name == name) return i;
  }
  return -1;
}

PSynthProblem_ptr PSynthProbDbAccessor_get_problem_at_index(PSynthProbDbAccessor_ptr self, int index)
{
  return (PSynthProblem_ptr)ProblemDbAccessor_get_problem_at_index(self, index);
}

// Returns the new index, or -1 if the name is taken. After -1 the problem still belongs to the
// caller, and both callers here destroy it.
int PSynthProbDbAccessor_add(PSynthProbDbAccessor_ptr self, PSynthProblem_ptr problem)
{
  // Names are shared nodes: the same node is the same name, the null name
  // of problems built by other layers included.
  if (PSynthProbDbAccessor_index_from_problem_name(self, problem->name) != -1) return -1;
  return ProblemDbAccessor_add(self, PROBLEM(problem));
}

// The text is the declaration without its keyword and final semicolon: "reach := { a | VALID G x <
// 3 }" is read as "PARSYNTH reach := { a | VALID G x < 3 };". Returns the database index, or -1
// after an error message.
int PSynthProbDbAccessor_parse_and_add(PSynthProbDbAccessor_ptr self, SymbTable_ptr st, const char* text)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  const char* argv[2] = {"", text};
  node_ptr parsed = nullptr;
  // The command head is the declaration keyword: the parser's command mode
  // knows "PARSYNTH" and no "SYNTH", with which every text, such as
  // "other := { q | VALID G x < 3 }", came back as a parsing error.
  if (Parser_ReadCmdFromString(env, 2, argv, "PARSYNTH ", ";\n", &parsed) != 0 || parsed == nullptr) {
    StreamMgr_print_error(StreamMgr_of(env), "Parsing error: expected an \"SYNTH\" expression.\n");
    return -1;
  }
  // The result may be wrapped in a list, of which the first element is taken. That element can be
  // null, so the test below checks for null again.
  if (node_get_type(parsed) == CONS) parsed = car(parsed);
  if (parsed == nullptr || node_get_type(parsed) != PSYNTH_PROB) {
    StreamMgr_print_error(StreamMgr_of(env), "Parsing error: expected an \"SYNTH\" expression.\n");
    return -1;
  }
  // Flattening has to come first, because the creation takes the name, the parameters and the
  // property as already qualified.
  PSynthProblem_ptr p = PSynthCompile_create_from_ast(env, Compile_FlattenSexp(st, parsed, nullptr));
  const int index = PSynthProbDbAccessor_add(self, p);
  if (index == -1) {
    StreamMgr_nprint_error(StreamMgr_of(env), wff_printer(env),
                           "ERROR: synth problems named \"%N\" already added in the database\n", p->name);
    // Destroyed only after the message, which still reads p->name.
    PSynthProblem_destroy(p);
  }
  return index;
}

void PSynthProbDbAccessor_print(PSynthProbDbAccessor_ptr self, OStream_ptr stream)
{
  // Passing the view's own mask narrows nothing, so the whole view is listed.
  ProblemDbAccessor_print(self, stream, ProblemDbAccessor_get_tags_mask(self));
}

// Expects a flattened declaration. Its left child is either the body itself or a CONTEXT node with
// the context on the left and the body on the right; without a CONTEXT the problem's context is
// null.
PSynthProblem_ptr PSynthCompile_create_from_ast(TarvoEnv_ptr env, node_ptr decl)
{
  node_ptr ctx_node = car(decl);
  node_ptr context = nullptr, body = ctx_node;
  if (ctx_node != nullptr && node_get_type(ctx_node) == CONTEXT) {
    context = car(ctx_node);
    body = cdr(ctx_node);
  }
  return from_body(env, context, body);
}

// Returns 0 when all declarations were added or there is nothing to do, and 1 at the first one
// that fails. Problems added before the failure stay in the database.
int PSynthCompile_AndUpdateDatabase(TarvoEnv_ptr env)
{
  auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
  auto view = (PSynthProbDbAccessor_ptr)TarvoEnv_get_value(env, ENV_PSYNTH_PROBLEM_DBA);
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  if (fh == nullptr || view == nullptr) return 0;
  for (node_ptr l = FlatHierarchy_get_psynth_problems(fh); l != nullptr; l = cdr(l)) {
    // The list may end in a bare declaration instead of a CONS cell. It is handled as the last
    // one, and the break at the end of the loop keeps its right child from being taken for more
    // list.
    node_ptr decl = node_get_type(l) == CONS ? car(l) : l;
    node_ptr flat = Compile_FlattenSexp(st, decl, nullptr);
    PSynthProblem_ptr p = PSynthCompile_create_from_ast(env, flat);
    // The check comes before the addition, so a declaration that fails it does not enter the
    // database. Destroying the problem also frees the property made for it.
    if (!PSynthProblem_check_semantics(p, SymbTable_get_type_checker(st))) {
      PSynthProblem_destroy(p);
      return 1;
    }
    if (PSynthProbDbAccessor_add(view, p) == -1) {
      StreamMgr_nprint_error(StreamMgr_of(env), wff_printer(env),
                             "ERROR: In param synth problem '%N' at line %d: name must be unique\n", p->name,
                             node_get_lineno(flat));
      PSynthProblem_destroy(p);
      return 1;
    }
    if (node_get_type(l) != CONS) break;
  }
  return 0;
}

void Param_init(TarvoEnv_ptr env)
{
  if (opt_verbose_level_gt(OptsHandler_of(env), 0)) Logger_log(Logger_of(env), "Initializing the param package... \n");
  register_printer(env, ENV_WFF_PRINTER, PrinterPSynth_create_wff);
  register_printer(env, ENV_SEXP_PRINTER, PrinterPSynth_create_sexp);
  // Without a flattener master only the printers are registered, and no flattener is created that
  // nobody would own.
  auto flattener = TarvoEnv_has_value(env, ENV_FLATTENER) ? (MasterNodeWalker_ptr)TarvoEnv_get_value(env, ENV_FLATTENER)
                                                          : nullptr;
  if (flattener != nullptr) MasterNodeWalker_register_walker(flattener, FlattenerPSynth_create(env, kFlattenerName));
}

void Param_quit(TarvoEnv_ptr env)
{
  if (opt_verbose_level_gt(OptsHandler_of(env), 0)) Logger_log(Logger_of(env), "Quitting the param addon... \n");
  // Works by name on masters that must still exist, so it has to run before the environment gives
  // them up. Each walker found is destroyed here.
  if (TarvoEnv_has_value(env, ENV_FLATTENER)) {
    NodeWalker_ptr w =
        MasterNodeWalker_unregister_walker((MasterNodeWalker_ptr)TarvoEnv_get_value(env, ENV_FLATTENER), kFlattenerName);
    if (w != nullptr) NodeWalker_destroy(w);
  }
  unregister_printer(env, ENV_WFF_PRINTER);
  unregister_printer(env, ENV_SEXP_PRINTER);
}

// Quitting first frees the walker names before new walkers are registered under them. The problems
// in the database are not touched.
void Param_reset(TarvoEnv_ptr env)
{
  Param_quit(env);
  Param_init(env);
}
