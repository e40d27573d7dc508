// Knowledge-LTL problems, their semantic check, their database view and
// their compilation from the flat hierarchy.
#include <unordered_set>
#include <vector>

#include "kavri/core/kltl/Kltl.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"

// Turns knowledge problems of the flat hierarchy into checked records in the problem database and
// prints them back as text. KltlCompile_AndUpdateDatabase drives the path: a declaration is
// unpacked into a problem with its agents, checked, then added through a view that selects
// problems by tag. Agent and problem names are compared as node pointers, so equal names must be
// the same shared node. A problem owns its agent records from creation on, and one that is refused
// stays with the caller, who must destroy it.
struct KltlProbDbAccessor_TAG : ProblemDbAccessor_TAG {};

namespace {

const char* const kTag = "_tags_kltl_problem";

MasterPrinter_ptr wff_printer(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }

// A problem p with recall 2 is written as KLTLPROBLEM p := {, then RECALL 2; then a line such as
// AGENT a := x, y; per agent, then SPEC and the closing brace. The context is not printed.
void kltl_problem_print(const Problem_ptr p, OStream_ptr stream)
{
  auto self = (KltlProblem_ptr)p;
  MasterPrinter_ptr printer = wff_printer(EnvObject_get_environment(ENV_OBJECT(self)));
  OStream_nprintf(stream, printer, "KLTLPROBLEM %N := {\n", self->name);
  OStream_printf(stream, "RECALL %d;\n", self->recall);
  OLIST_FOREACH(self->agents, it)
  {
    auto agent = (KltlAgent_ptr)Oiter_element(it);
    OStream_nprintf(stream, printer, "AGENT %N := ", agent->name);
    bool first = true;
    OLIST_FOREACH(agent->observed, v)
    {
      // The separator goes before each variable but the first, so an agent that observes nothing
      // leaves just the semicolon after the := sign.
      OStream_nprintf(stream, printer, "%s%N", first ? "" : ", ", (node_ptr)Oiter_element(v));
      first = false;
    }
    OStream_printf(stream, ";\n");
  }
  OStream_nprintf(stream, printer, "SPEC %N;\n", self->spec);
  OStream_printf(stream, "}; \n");
}

void kltl_problem_finalize(Object_ptr object, void*)
{
  auto self = (KltlProblem_ptr)object;
  // The records go before the list, since the list holds the pointers to them, and the base part
  // is released before the memory it lives in.
  OLIST_FOREACH(self->agents, it) KltlAgent_destroy((KltlAgent_ptr)Oiter_element(it));
  Olist_destroy(self->agents);
  problem_deinit(PROBLEM(self));
  MMfree(object);
}

void accessor_print(const ProblemDbAccessor_ptr self, OStream_ptr stream, uint64_t mask)
{
  const int n = ProblemDbAccessor_count_problems(self);
  if (n == 0) OStream_printf(stream, "There are no KLTL problems\n");
  else if (n == 1) OStream_printf(stream, "There is 1 KLTL problem:\n");
  else OStream_printf(stream, "There are %d KLTL problems:\n", n);
  ProblemDbIter iter;
  PROBLEM_DB_FOREACH(self->db, self->mask & mask, iter) {
    OStream_printf(stream, "%03d: ", iter.index);
    Problem_print(ProblemDb_iter_get_problem(self->db, &iter), stream);
    OStream_printf(stream, "\n");
  }
}

void accessor_finalize(Object_ptr object, void*)
{
  problem_db_accessor_deinit(PROBLEM_DB_ACCESSOR(object));
  MMfree(object);
}

// Gives false so that a check can print and leave in one return. The problem's name fills the
// first %N and extra a second one; a format with a single %N leaves extra unread.
bool fail(const KltlProblem_ptr self, const char* fmt, node_ptr extra = nullptr)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  StreamMgr_nprint_error(StreamMgr_of(env), wff_printer(env), fmt, self->name, extra);
  return false;
}

// The operators whose operands are searched for K: both operands, or the
// left one; every other node is not entered.
int searched_operands(int type)
{
  switch (type) {
    case IMPLIES: case IFF: case OR: case XOR: case XNOR: case AND: case SINCE: case UNTIL: case TRIGGERED:
    case RELEASES: case EQUAL: case NOTEQUAL:
      return 2;
    case NOT: case OP_NEXT: case OP_GLOBAL: case OP_FUTURE: case OP_PREC: case OP_NOTPRECNOT: case OP_HISTORICAL:
    case OP_ONCE:
      return 1;
    default:
      return 0;
  }
}

}  // namespace

/* ------------------------------------------------------------------ agents */

KltlAgent_ptr KltlAgent_create(node_ptr name, Olist_ptr observed)
{
  auto self = new KltlAgent_TAG;
  self->name = name;
  self->observed = observed != nullptr ? Olist_copy(observed) : Olist_create();
  return self;
}

void KltlAgent_destroy(KltlAgent_ptr self)
{
  if (self == nullptr) return;
  Olist_destroy(self->observed);
  // Agent records come from new, hence delete, while problems and views pair ALLOC with MMfree;
  // the two ways must not be mixed.
  delete self;
}

/* ---------------------------------------------------------------- problems */

KltlProblem_ptr KltlProblem_create(TarvoEnv_ptr env, node_ptr name, node_ptr context, int recall, Olist_ptr agents,
                                   node_ptr spec)
{
  auto self = ALLOC(KltlProblem_TAG, 1);
  problem_init(PROBLEM(self), env);
  self->print = kltl_problem_print;
  self->finalize = kltl_problem_finalize;
  self->name = name;
  self->context = context;
  self->recall = recall;
  // The list is copied but the records in it are shared. The caller may destroy its own list
  // afterwards, yet must leave the records to this problem.
  self->agents = agents != nullptr ? Olist_copy(agents) : Olist_create();
  self->spec = spec;
  return self;
}

void KltlProblem_destroy(KltlProblem_ptr self) { Problem_destroy(PROBLEM(self)); }
node_ptr KltlProblem_get_name(const KltlProblem_ptr self) { return self->name; }
node_ptr KltlProblem_get_context(const KltlProblem_ptr self) { return self->context; }
int KltlProblem_get_recall(const KltlProblem_ptr self) { return self->recall; }
Olist_ptr KltlProblem_get_agents(const KltlProblem_ptr self) { return self->agents; }
node_ptr KltlProblem_get_spec(const KltlProblem_ptr self) { return self->spec; }

bool KltlProblem_check_semantics(const KltlProblem_ptr self, TypeChecker_ptr checker)
{
  std::unordered_set<node_ptr> agent_names;
  OLIST_FOREACH(self->agents, it)
  {
    // insert reports false for a name already in the set, so agents a, b, a fail at the third. The
    // filled set is used again below to look up the agents that K names.
    if (!agent_names.insert(((KltlAgent_ptr)Oiter_element(it))->name).second) {
      return fail(self, "ERROR: In KLTL problem '%N': duplicate agent name.");
    }
  }
  if (self->recall < -1) return fail(self, "ERROR: In KLTL problem '%N': recall must be >= -1.");
  if (!TypeChecker_check_property_formula(checker, TC_PROP_LTL, self->spec)) {
    return fail(self, "ERROR: In KLTL problem '%N': property is not well formed.");
  }
  // The agents named by K, in the order the walk meets them.
  std::vector<node_ptr> named;
  std::unordered_set<node_ptr> seen;
  std::vector<node_ptr> stack{self->spec};
  while (!stack.empty()) {
    node_ptr n = stack.back();
    stack.pop_back();
    if (n == nullptr) continue;
    const int type = node_get_type(n);
    if (type == K) {
      // cdr is the agent and car the formula. For K(K(f, b), a) the list becomes a, b; an agent
      // met again is not listed twice, but the formula under it is still searched.
      if (seen.insert(cdr(n)).second) named.push_back(cdr(n));
      stack.push_back(car(n));
      continue;
    }
    const int operands = searched_operands(type);
    // The right operand is pushed first so that the left one is popped first: for K(f, a) AND K(g,
    // b) with both agents undeclared, the error names a.
    if (operands == 2) stack.push_back(cdr(n));
    if (operands >= 1) stack.push_back(car(n));
  }
  for (node_ptr agent : named) {
    if (agent_names.count(agent) == 0) return fail(self, "ERROR: In KLTL problem '%N': unknown agent %N.\n", agent);
  }
  return true;
}

/* -------------------------------------------------------------- compilation */

KltlProblem_ptr KltlCompile_create_from_ast(TarvoEnv_ptr env, node_ptr problem)
{
  node_ptr in_context = car(problem);
  node_ptr context = nullptr, pair = in_context;
  // Both shapes are taken: CONTEXT(m, EQDEF(p, body)) yields context m, and a bare EQDEF(p, body)
  // yields a null context.
  if (in_context != nullptr && node_get_type(in_context) == CONTEXT) {
    context = car(in_context);
    pair = cdr(in_context);
  }
  node_ptr name = car(pair);
  node_ptr body = cdr(pair);
  // The recall must be a NUMBER node, as it is read without a test, while a body without its CONS
  // gives no agents and a null specification.
  const int recall = node_get_int(car(body));
  node_ptr agents = cdr(body) != nullptr ? car(cdr(body)) : nullptr;
  node_ptr spec = cdr(body) != nullptr ? cdr(cdr(body)) : nullptr;
  Olist_ptr records = Olist_create();
  for (node_ptr l = agents; l != nullptr; l = cdr(l)) {
    node_ptr agent = car(l);
    Olist_ptr observed = Olist_create();
    for (node_ptr v = cdr(agent); v != nullptr; v = cdr(v)) Olist_append(observed, car(v));
    Olist_append(records, KltlAgent_create(car(agent), observed));
    // KltlAgent_create made its own copy, so the working list is released at each turn.
    Olist_destroy(observed);
  }
  KltlProblem_ptr p = KltlProblem_create(env, name, context, recall, records, spec);
  Olist_destroy(records);
  return p;
}

int KltlCompile_AndUpdateDatabase(TarvoEnv_ptr env)
{
  if (!TarvoEnv_has_value(env, ENV_FLAT_HIERARCHY) || !TarvoEnv_has_value(env, ENV_KLTL_PROBLEM_DBA)) return 0;
  auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
  auto view = (KltlProbDbAccessor_ptr)TarvoEnv_get_value(env, ENV_KLTL_PROBLEM_DBA);
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  if (fh == nullptr || view == nullptr) return 0;
  for (node_ptr l = FlatHierarchy_get_kltl_problems(fh); l != nullptr; l = cdr(l)) {
    node_ptr decl = car(l);
    KltlProblem_ptr p = KltlCompile_create_from_ast(env, decl);
    // The check runs before the problem is added, so a malformed one does not reach the database
    // from here and is still this function's to destroy.
    if (!KltlProblem_check_semantics(p, SymbTable_get_type_checker(st))) {
      KltlProblem_destroy(p);
      return 1;
    }
    if (KltlProbDbAccessor_add(view, p) == -1) {
      StreamMgr_nprint_error(StreamMgr_of(env), wff_printer(env),
                             "ERROR: In KLTL problem '%N' at line %d: name must be unique\n", p->name,
                             node_get_lineno(decl));
      KltlProblem_destroy(p);
      return 1;
    }
  }
  return 0;
}

/* --------------------------------------------------------------------- view */

KltlProbDbAccessor_ptr KltlProbDbAccessor_create(ProblemDb_ptr db)
{
  auto self = ALLOC(KltlProbDbAccessor_TAG, 1);
  // The tag is made once per database and found again by name, so a second view on the same
  // database gets the mask of the first instead of a new tag.
  const uint64_t mask = ProblemDb_tag_name_exists(db, kTag) ? ProblemDb_get_tags(db, kTag)
                                                            : ProblemDb_set_tags(db, kTag, ProblemDb_new_tag(db));
  problem_db_accessor_init(self, db, mask);
  self->print = accessor_print;
  self->finalize = accessor_finalize;
  return self;
}

void KltlProbDbAccessor_destroy(KltlProbDbAccessor_ptr self) { ProblemDbAccessor_destroy(self); }

int KltlProbDbAccessor_index_from_problem_name(KltlProbDbAccessor_ptr self, node_ptr name)
{
  ProblemDb_ptr db = ProblemDbAccessor_get_db(self);
  // The search runs over the indices of the whole database and skips those the view rejects. With
  // 0 and 1 rejected and the name at 2, the answer is 2, not 0.
  for (int i = 0; i < ProblemDb_get_size(db); ++i) {
    if (!ProblemDbAccessor_is_index_valid(self, i)) continue;
    auto p = (KltlProblem_ptr)ProblemDbAccessor_get_problem_at_index(self, i);
    if (p != nullptr && p->name == name) return i;
  }
  return -1;
}

int KltlProbDbAccessor_add(KltlProbDbAccessor_ptr self, KltlProblem_ptr problem)
{
  // The name is tested before anything is stored, so for a taken name the problem remains with the
  // caller, as the compile loop above relies on.
  if (KltlProbDbAccessor_index_from_problem_name(self, problem->name) != -1) return -1;
  return ProblemDbAccessor_add(self, PROBLEM(problem));
}

int KltlProbDbAccessor_parse_and_add(KltlProbDbAccessor_ptr, const char*) { return 0; }

void KltlProbDbAccessor_print(KltlProbDbAccessor_ptr self, OStream_ptr stream)
{
  accessor_print(self, stream, ProblemDbAccessor_get_tags_mask(self));
}
