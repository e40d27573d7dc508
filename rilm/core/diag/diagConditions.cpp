// Diagnosability conditions: the record, the conditions file and its
// reader, the checks before and after reading, and the loading step.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "rilm/core/diag/diag.h"
#include "rilm/core/diag/TraceDiag.h"
#include "rilm/core/diag/diagUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/Problem.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {

// fgets stores at most 65,537 characters and the terminator in this buffer, so a completely filled
// buffer is the sign of a line that may have been cut.
const size_t kLineBuffer = 65538;

MasterPrinter_ptr printer_of(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }
bool verbose_gt(TarvoEnv_ptr env, int level) { return opt_verbose_level_gt(OptsHandler_of(env), level); }
SymbTable_ptr st_of(TarvoEnv_ptr env) { return (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE); }
void error(TarvoEnv_ptr env, const char* text) { StreamMgr_print_error_text(StreamMgr_of(env), text); }

// The environment holds this cell rather than the list itself, so the list can be absent or
// replaced while the stored pointer stays the same. Diag_Init creates the cell and Diag_Shutdown
// deletes it.
struct ConditionsCell {
  DiagConditionList* list;
};

// A simple expression read from text and flattened in the context of one
// copy; none when it does not read or is not well typed.
node_ptr read_expression(TarvoEnv_ptr env, const char* text, bool left)
{
  node_ptr tree = nullptr;
  // A reader error, a missing tree and a tree that is not a simple expression all count as a
  // failed read.
  if (Parser_ReadSimpExprFromString(env, text, &tree) != 0 || tree == nullptr || node_get_type(tree) != SIMPWFF) {
    return nullptr;
  }
  SymbTable_ptr st = st_of(env);
  // With the copy's tag as context, a name x written for the user's model is resolved as the x of
  // twin_L or of twin_R.
  node_ptr context = CompileFlatten_concat_contexts(env, nullptr, diag_twin_tag(env, left));
  node_ptr expr = car(tree);
  // The reader wraps the expression in the main context: it is read in the
  // copy's context instead.
  if (expr != nullptr && node_get_type(expr) == CONTEXT) expr = cdr(expr);
  node_ptr flat = nullptr;
  // An error raised while flattening or type checking ends in ok being false instead of leaving
  // the parser with its file still open.
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    flat = Compile_FlattenSexp(st, expr, context);
    if (!TypeChecker_is_expression_wellformed(SymbTable_get_type_checker(st), flat, nullptr)) flat = nullptr;
  });
  // ok has to be tested as well as flat: an error raised by the type check comes after flat has
  // been set.
  return ok ? flat : nullptr;
}

}  // namespace

/* ---------------------------------------------------------------- record */

Diag_Condition* Diag_Condition_create()
{
  auto self = new Diag_Condition;
  // -1 marks a condition that is not yet registered and has no property.
  self->id = -1;
  self->prop_index = -1;
  self->processed = false;
  self->condition_left = nullptr;
  self->condition_right = nullptr;
  self->tle = nullptr;
  // The three vectors exist from the start, so the functions that add to them or print them need
  // no null check.
  self->restrictions_left = new std::vector<node_ptr>();
  self->restrictions_right = new std::vector<node_ptr>();
  self->contexts = new std::vector<node_ptr>();
  self->ltl_context_left = nullptr;
  self->ltl_context_right = nullptr;
  return self;
}

void Diag_Condition_destroy(Diag_Condition* self)
{
  if (self == nullptr) return;
  // Only the record and its vectors are freed. The expressions are nodes that the record merely
  // points to.
  delete self->restrictions_left;
  delete self->restrictions_right;
  delete self->contexts;
  delete self;
}

bool Diag_Condition_is_empty(const Diag_Condition* self)
{
  // Only the two conditions count here. The conditions reader allows restrictions and contexts
  // only once both are set, so an empty record has none of those either.
  return self->condition_left == nullptr && self->condition_right == nullptr;
}

bool Diag_Condition_is_complete(const Diag_Condition* self)
{
  return self->condition_left != nullptr && self->condition_right != nullptr;
}

void Diag_Condition_register(Diag_Condition* self, DiagConditionList* list)
{
  // The list owns the record from here on. The id is the list's size after the insertion, so ids
  // start at 1 and follow the file: three conditions stand in the list with ids 3, 2, 1.
  list->insert(list->begin(), self);
  self->id = (int)list->size();
}

void Diag_Condition_set_condition_left(Diag_Condition* self, node_ptr e) { self->condition_left = e; }
void Diag_Condition_set_condition_right(Diag_Condition* self, node_ptr e) { self->condition_right = e; }

void Diag_Condition_add_path_restriction(Diag_Condition* self, node_ptr left, node_ptr right)
{
  // Both vectors grow together: the same index in each gives one restriction as seen by the left
  // and by the right copy.
  self->restrictions_left->push_back(left);
  self->restrictions_right->push_back(right);
}

// Contexts of both copies share this one vector, in the order they are added.
void Diag_Condition_add_context(Diag_Condition* self, node_ptr e) { self->contexts->push_back(e); }
int Diag_Condition_get_num_contexts(const Diag_Condition* self) { return (int)self->contexts->size(); }
// Null until the condition is marked as processed, even if tle is already set.
node_ptr Diag_Condition_get_tle(const Diag_Condition* self) { return self->processed ? self->tle : nullptr; }

bool Diag_Condition_has_ltl_context(const Diag_Condition* self)
{
  // Both sides are needed. The reader sets them together, from a single CONTEXT_LTL line.
  return self->ltl_context_left != nullptr && self->ltl_context_right != nullptr;
}

void Diag_Condition_set_ltl_context_left(Diag_Condition* self, node_ptr e) { self->ltl_context_left = e; }
void Diag_Condition_set_ltl_context_right(Diag_Condition* self, node_ptr e) { self->ltl_context_right = e; }
node_ptr Diag_Condition_get_ltl_context_left(const Diag_Condition* self) { return self->ltl_context_left; }
node_ptr Diag_Condition_get_ltl_context_right(const Diag_Condition* self) { return self->ltl_context_right; }

void Diag_Condition_print(const Diag_Condition* self, TarvoEnv_ptr env)
{
  StreamMgr_ptr s = StreamMgr_of(env);
  MasterPrinter_ptr p = printer_of(env);
  StreamMgr_print_output(s, "Condition %d\n", self->id);
  StreamMgr_nprint_output(s, p, "condition_left: '%N'\n", self->condition_left);
  StreamMgr_nprint_output(s, p, "condition_right: '%N'\n", self->condition_right);
  for (node_ptr r : *self->restrictions_left) StreamMgr_nprint_output(s, p, "restriction (L): '%N'\n", r);
  for (node_ptr r : *self->restrictions_right) StreamMgr_nprint_output(s, p, "restriction (R): '%N'\n", r);
  for (node_ptr c : *self->contexts) StreamMgr_nprint_output(s, p, "context: '%N'\n", c);
}

/* ------------------------------------------------------------------ file */

namespace {

// The tag text includes its closing blank, and min_length is the tag plus at least one character
// of argument: 12 + 1 for CONDITION_L, 10 + 1 for CONTEXT_L.
struct Tag {
  const char* text;
  DiagLineType type;
  size_t min_length;
};

const Tag kTags[] = {
    {"CONDITION_L ", DIAG_LINE_CONDITION_L, 13}, {"CONDITION_R ", DIAG_LINE_CONDITION_R, 13},
    {"RESTRICTION ", DIAG_LINE_RESTRICTION, 13}, {"CONTEXT_LTL ", DIAG_LINE_CONTEXT_LTL, 13},
    {"CONTEXT_L ", DIAG_LINE_CONTEXT_L, 11},     {"CONTEXT_R ", DIAG_LINE_CONTEXT_R, 11},
};

}  // namespace

DiagLineType identify_ldc_line_type(const char* line)
{
  if (line == nullptr) return DIAG_LINE_INVALID;
  const size_t len = strlen(line);
  for (const Tag& t : kTags) {
    // The blank in the tag text keeps CONTEXT_L from matching a CONTEXT_LTL line, so the order of
    // the table does not matter. A known tag without an argument is invalid.
    if (strncmp(line, t.text, strlen(t.text)) == 0) return len >= t.min_length ? t.type : DIAG_LINE_INVALID;
  }
  return DIAG_LINE_INVALID;
}

const char* strip_line_tag(const char* line, DiagLineType type)
{
  // The offsets are the lengths of the tag texts in kTags, blank included, and must change
  // together with them. An invalid type must not be passed.
  switch (type) {
    case DIAG_LINE_CONDITION_L:
    case DIAG_LINE_CONDITION_R:
    case DIAG_LINE_RESTRICTION:
    case DIAG_LINE_CONTEXT_LTL: return line + 12;
    case DIAG_LINE_CONTEXT_L:
    case DIAG_LINE_CONTEXT_R: return line + 10;
    default: UTILS_UNREACHABLE();
  }
}

void Diag_ConditionList_destroy(DiagConditionList* list)
{
  if (list == nullptr) return;
  for (Diag_Condition* c : *list) Diag_Condition_destroy(c);
  delete list;
}

DiagConditionList* Diag_parseConditionsFile(TarvoEnv_ptr env, const char* path, bool ignore_restrictions,
                                            bool ignore_contexts)
{
  // Reads the file as a sequence of blocks, each a CONDITION_L line, a CONDITION_R line and then
  // optional restrictions and contexts. The caller owns the returned list. Null means failure,
  // already reported on the error stream; a file without conditions gives an empty list, which
  // validate_diag_conditions rejects later.
  StreamMgr_ptr streams = StreamMgr_of(env);
  FILE* f = path != nullptr ? Utils_fopen_read(path) : nullptr;
  if (f == nullptr) {
    StreamMgr_print_error(streams, "Error: Diagnosability conditions file '%s' cannot be read.\n",
                          path != nullptr ? path : "");
    return nullptr;
  }
  auto list = new DiagConditionList();
  // The condition being filled is not in the list until it is registered, so the failure paths
  // have to destroy it separately.
  Diag_Condition* current = Diag_Condition_create();
  std::vector<char> buf(kLineBuffer);
  int line_no = 0;
  bool failed = false;
  // Set where a specific message has been printed, to keep the general one at the end from
  // following it.
  bool reported = false;
  auto fail = [&] { failed = true; };
  while (!failed && fgets(buf.data(), (int)buf.size(), f) != nullptr) {
    ++line_no;
    // A line of 65,537 characters or more, its line end included, does not fit.
    if (strlen(buf.data()) >= kLineBuffer - 1) {
      StreamMgr_print_error(streams,
                            "Error in diagnosability conditions file at line %d (maximum line length exceeded).\n",
                            line_no);
      reported = true;
      fail();
      break;
    }
    strip_comments(buf.data());
    char* line = trim(buf.data());
    // Blank lines are skipped after line_no has been raised, so reported numbers match the file.
    if (*line == '\0') continue;
    const DiagLineType type = identify_ldc_line_type(line);
    bool allowed = false;
    // The order of lines is enforced here. CONDITION_L opens a block, so the current one must be
    // untouched or complete; CONDITION_R needs a left condition still without its partner; all
    // other tags need both conditions. Thus L, R, RESTRICTION, L, R is accepted, while L, L or L,
    // RESTRICTION fails.
    switch (type) {
      case DIAG_LINE_CONDITION_L: allowed = Diag_Condition_is_empty(current) || Diag_Condition_is_complete(current); break;
      case DIAG_LINE_CONDITION_R:
        allowed = current->condition_left != nullptr && current->condition_right == nullptr;
        break;
      case DIAG_LINE_INVALID: allowed = false; break;
      default: allowed = Diag_Condition_is_complete(current); break;
    }
    if (!allowed) {
      fail();
      break;
    }
    // A complete condition is registered only when the next one begins, because restrictions and
    // contexts may still follow it. The last one is registered after the loop.
    if (type == DIAG_LINE_CONDITION_L && Diag_Condition_is_complete(current)) {
      Diag_Condition_register(current, list);
      current = Diag_Condition_create();
    }
    // Ignored lines have passed the tag and order checks above, but their expressions are never
    // parsed, so a bad expression in them does no harm.
    if (ignore_restrictions && type == DIAG_LINE_RESTRICTION) continue;
    if (ignore_contexts && (type == DIAG_LINE_CONTEXT_LTL || type == DIAG_LINE_CONTEXT_L || type == DIAG_LINE_CONTEXT_R)) {
      continue;
    }
    std::string argument = strip_line_tag(line, type);
    {
      // trim works on a writable buffer and its result points into it, so the text is copied back
      // while the buffer still exists. Extra blanks after the tag go: three blanks before x = 1
      // leave just x = 1.
      std::vector<char> copy(argument.begin(), argument.end());
      copy.push_back('\0');
      argument = trim(copy.data());
    }
    if (type == DIAG_LINE_CONTEXT_LTL) {
      // A condition takes one LTL context at most, whereas CONTEXT_L and CONTEXT_R lines may be
      // repeated.
      if (Diag_Condition_has_ltl_context(current)) {
        fail();
        break;
      }
      // The formula is written once for the user's model and read once per copy: G p becomes (G p)
      // IN twin_L and (G p) IN twin_R. The parentheses make IN apply to the whole formula.
      const std::string left_text = "(" + argument + ") IN twin_L";
      const std::string right_text = "(" + argument + ") IN twin_R";
      if (verbose_gt(env, 3)) {
        StreamMgr_print_output(streams, "LTL context left string: '%s'.\n", left_text.c_str());
        StreamMgr_print_output(streams, "LTL context right string: '%s'.\n", right_text.c_str());
      }
      Prop_ptr left = Prop_create_from_string(env, left_text.c_str(), Prop_Ltl);
      if (left == nullptr) {
        StreamMgr_print_error(streams, "Error: invalid LTL context (%s).\n", argument.c_str());
        reported = true;
        fail();
        break;
      }
      Prop_ptr right = Prop_create_from_string(env, right_text.c_str(), Prop_Ltl);
      if (right == nullptr) {
        // The left property already exists at this point and has no other owner.
        Prop_destroy(left);
        fail();
        break;
      }
      if (verbose_gt(env, 3)) StreamMgr_print_output(streams, "LTL context properties created.\n");
      node_ptr fl = nullptr;
      node_ptr fr = nullptr;
      // The properties serve only to parse and flatten the text. Both are destroyed before ok is
      // looked at, so the failure path does not leak them; the flattened expressions stay in use
      // afterwards.
      const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
        fl = Prop_get_flattened_expr(left, st_of(env));
        fr = Prop_get_flattened_expr(right, st_of(env));
      });
      Prop_destroy(left);
      Prop_destroy(right);
      if (!ok) {
        fail();
        break;
      }
      Diag_Condition_set_ltl_context_left(current, fl);
      Diag_Condition_set_ltl_context_right(current, fr);
      if (verbose_gt(env, 3)) StreamMgr_print_output(streams, "LTL context processed.\n");
      continue;
    }
    node_ptr left = nullptr;
    node_ptr right = nullptr;
    // A restriction holds for both copies, so its text is read twice, once in each context. The
    // other tags are read only in the copy they name.
    if (type == DIAG_LINE_CONDITION_L || type == DIAG_LINE_CONTEXT_L || type == DIAG_LINE_RESTRICTION) {
      left = read_expression(env, argument.c_str(), true);
      if (left == nullptr) {
        fail();
        break;
      }
    }
    if (type == DIAG_LINE_CONDITION_R || type == DIAG_LINE_CONTEXT_R || type == DIAG_LINE_RESTRICTION) {
      right = read_expression(env, argument.c_str(), false);
      if (right == nullptr) {
        fail();
        break;
      }
    }
    switch (type) {
      case DIAG_LINE_CONDITION_L: Diag_Condition_set_condition_left(current, left); break;
      case DIAG_LINE_CONDITION_R: Diag_Condition_set_condition_right(current, right); break;
      case DIAG_LINE_RESTRICTION: Diag_Condition_add_path_restriction(current, left, right); break;
      case DIAG_LINE_CONTEXT_L: Diag_Condition_add_context(current, left); break;
      case DIAG_LINE_CONTEXT_R: Diag_Condition_add_context(current, right); break;
      default: break;
    }
  }
  // fgets returns null at the end of the file and on a read error alike. Without this test, a file
  // read only in part could pass for a complete one.
  if (!failed && ferror(f)) {
    fclose(f);
    error(env, "An error occurred while reading the diagnosability conditions from disk.\n");
    Diag_Condition_destroy(current);
    Diag_ConditionList_destroy(list);
    return nullptr;
  }
  if (!failed) {
    // The current condition is still empty only if the file held no condition line, as a later
    // CONDITION_L fills the new record at once. The list is then empty too.
    if (Diag_Condition_is_empty(current)) {
      Diag_Condition_destroy(current);
      fclose(f);
      return list;
    }
    if (Diag_Condition_is_complete(current)) {
      Diag_Condition_register(current, list);
      fclose(f);
      return list;
    }
    // The file ended after a CONDITION_L without its CONDITION_R. The message below then names the
    // last line read.
    failed = true;
  }
  if (!reported) StreamMgr_print_error(streams, "Error in diagnosability conditions file at line %d.\n", line_no);
  Diag_Condition_destroy(current);
  Diag_ConditionList_destroy(list);
  fclose(f);
  return nullptr;
}

DiagConditionList* Diag_get_conditions(TarvoEnv_ptr env)
{
  // Null covers both a package that is not initialised and one with no list stored yet.
  if (!TarvoEnv_has_value(env, DIAG_ENV_CONDITIONS)) return nullptr;
  return ((ConditionsCell*)TarvoEnv_get_value(env, DIAG_ENV_CONDITIONS))->list;
}

void Diag_set_conditions(TarvoEnv_ptr env, DiagConditionList* list)
{
  if (!TarvoEnv_has_value(env, DIAG_ENV_CONDITIONS)) {
    // The list is taken over in every case: without a cell to hold it, it is destroyed here, and
    // the caller must not use it after the call.
    Diag_ConditionList_destroy(list);
    return;
  }
  auto cell = (ConditionsCell*)TarvoEnv_get_value(env, DIAG_ENV_CONDITIONS);
  // Storing the list that is already there must not destroy it.
  if (cell->list != list) Diag_ConditionList_destroy(cell->list);
  cell->list = list;
}

/* ---------------------------------------------------------------- checks */

bool preconditions_for_LDC_are_met(TarvoEnv_ptr env, const char* path, const DiagLoadOptions* opts)
{
  // The checks run before anything is loaded and stop at the first error. The warnings further
  // down are printed on the error stream too but do not prevent loading.
  DiagProgress* progress = Diag_get_progress(env);
  DiagTwinPlantParams* params = Diag_get_params(env);
  if (progress == nullptr || !progress->twin_plant_built) {
    error(env, "Error: Twin plant must be built first.\n");
    return false;
  }
  if (progress->conditions_loaded) {
    error(env, "Error: Diagnosability conditions can be loaded only once per session.\n");
    return false;
  }
  // Opened only to find out whether it can be read; Diag_parseConditionsFile opens it again.
  FILE* f = path != nullptr ? Utils_fopen_read(path) : nullptr;
  if (f == nullptr) {
    StreamMgr_print_error(StreamMgr_of(env), "Error: Diagnosability conditions file '%s' cannot be read.\n",
                          path != nullptr ? path : "");
    return false;
  }
  if (fclose(f) != 0) {
    error(env, "Error: The conditions file can be opened but not be closed.\n");
    return false;
  }
  // Conditions have to be loaded before the model's variables are encoded.
  if (cmp_struct_get_encode_variables(cmps) != 0) {
    error(env, "Error: The variables of the model are already encoded.\n");
    return false;
  }
  const double delay = opts->delay;
  // Of the negative delays only -1, the unbounded one, is accepted, and only without the invariant
  // encoding: -1 with use_invariant is refused, and so is -2.5 in either case.
  if (delay < 0) {
    if (opts->use_invariant) {
      error(env, "Error: Only fixed-delay properties can be expressed as invariant properties.\n");
      return false;
    }
    if (delay != -1.0) {
      error(env, "Error: Invalid diagnosis delay.\n");
      return false;
    }
  }
  // 2.5 is fractional because its floor is 2; 3.0 is not. Whole delays can be counted in steps
  // when the twin plant is synchronous.
  const bool fractional = delay >= 0 && delay != std::floor(delay);
  const bool have_delta = params->delta_t_name != nullptr && params->delta_t_name[0] != '\0';
  // Called only when a delta_t name is given. The variable is looked up under its left twin name,
  // since the user's model exists here only as the two copies. A name that cannot be read or is
  // not a variable gives false.
  auto delta_is_real = [&] {
    node_ptr d = build_dot_name_from_string(env, params->delta_t_name);
    if (d == nullptr) return false;
    SymbTable_ptr st = st_of(env);
    node_ptr l = attach_twin_tag((NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR), d, diag_twin_tag(env, true));
    return SymbTable_is_symbol_var(st, l) && SymbType_is_real(SymbTable_get_var_type(st, l));
  };
  // An asynchronous twin plant needs delta_t for every fixed delay, and a real one if the delay is
  // fractional: a delay of 3 is refused without delta_t, and 2.5 is refused with an integer one.
  if (delay >= 0 && params->async_twin_plant) {
    if (!have_delta) {
      error(env,
            "Error: With an asynchronous twin plant and a fixed-delay, delta_t is necessary to measure the delay, as "
            "counting transition steps in the twin plant doesn't make sense in the asynchronous case.\n");
      return false;
    }
    if (fractional && !delta_is_real()) {
      error(env, "Error: A fixed delay with a fractional part can only be handled by counting a delta_t of type real.\n");
      return false;
    }
  }
  // In the synchronous case, a delay of 3 passes without delta_t, while 2.5 needs one of type
  // real.
  if (delay >= 0 && !params->async_twin_plant && fractional) {
    if (!have_delta) {
      error(env, "Error: A fixed delay with a fractional part can only be handled by counting a delta_t.\n");
      return false;
    }
    if (!delta_is_real()) {
      error(env, "Error: A fixed delay with a fractional part can only be handled by counting a delta_t of type real.\n");
      return false;
    }
  }
  if (!params->c1c2_synthesis && !params->history_vars && delay >= 0 && !opts->use_invariant) {
    error(env,
          "Warning: The twin plant is built without history variables, the chosen delay type is fixed delay, but the "
          "diagnosability properties are not encoded as invariant properties. Without history variables critical "
          "pairs for fixed delays that end in deadlock (observations diverge at some point) cannot be discovered by "
          "algorithms that can't deal with finite paths.\n");
  }
  auto fh = (FlatHierarchy_ptr)(TarvoEnv_has_value(env, ENV_FLAT_HIERARCHY) ? TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY)
                                                                              : nullptr);
  // Without a flat hierarchy in the environment, the model counts as having no fairness
  // conditions.
  const bool fair = fh != nullptr && (FlatHierarchy_get_justice(fh) != nullptr || FlatHierarchy_get_compassion(fh) != nullptr);
  if (fair && opts->use_invariant) {
    error(env,
          "Warning: It has been chosen to express diagnosability as an invariant checking problem, but the model "
          "contains fairness conditions. Please take into account that invariant checking functions ignore fairness "
          "conditions.\n");
  }
  return true;
}

bool validate_diag_conditions(TarvoEnv_ptr env, const DiagConditionList* list, const DiagLoadOptions* opts)
{
  // To be called on the parsed list before it is processed. A null list is handled like an empty
  // one.
  if (list == nullptr || list->empty()) {
    error(env, "Error: No diagnosability conditions where specified.\n");
    return false;
  }
  if (list->size() > 1) {
    error(env, "Error: The diag addon supports at the moment only a single diagnosability condition.\n");
    return false;
  }
  for (const Diag_Condition* c : *list) {
    // The LTL context can be checked only now, because the reader does not know whether the
    // invariant encoding was chosen.
    if (Diag_Condition_has_ltl_context(c) && opts->use_invariant) {
      error(env, "Error: Reduction to invariant checking is not possible with LTL contexts for diagnosability analysis.\n");
      return false;
    }
  }
  return true;
}

int Diag_load_conditions(TarvoEnv_ptr env, const DiagLoadOptions* opts)
{
  // Clearing comes before the conditions are processed, so that whatever processing adds to the
  // database is kept.
  if (opts->clear_prop_db) {
    auto db = (PropDbAccessor_ptr)TarvoEnv_get_value(env, ENV_PROP_DB);
    if (db != nullptr) ProblemDbAccessor_clean(PROBLEM_DB_ACCESSOR(db));
    if (verbose_gt(env, 3)) StreamMgr_print_output(StreamMgr_of(env), "Property database has been cleared.\n");
  }
  int result = 0;
  DiagConditionList* list = Diag_get_conditions(env);
  if (list != nullptr) {
    for (Diag_Condition* c : *list) {
      result = Diag_Condition_process(c, env, opts->joint_restrictions, opts->use_invariant, opts->delay);
      // The first failing condition ends the loop, and its code is what the caller gets. With no
      // list stored the result is 0.
      if (result != 0) break;
    }
  }
  // The hierarchy is refreshed after a failure too, as conditions may have been processed in part.
  refresh_global_flat_hierarchy(env, st_of(env));
  DiagProgress* progress = Diag_get_progress(env);
  // Set whatever the result is, so preconditions_for_LDC_are_met refuses another load even after a
  // failed one.
  if (progress != nullptr) progress->conditions_loaded = true;
  return result;
}

/* ------------------------------------------------------- package frame */

void Diag_Init(TarvoEnv_ptr env)
{
  auto params = new DiagTwinPlantParams;
  init_twinplant_params(params);
  TarvoEnv_set_value(env, DIAG_ENV_TP_PARAMS, params);
  auto cell = new ConditionsCell;
  // The cell is stored at once with no list in it; Diag_set_conditions depends on finding it.
  cell->list = nullptr;
  TarvoEnv_set_value(env, DIAG_ENV_CONDITIONS, cell);
  auto progress = new DiagProgress{false, false, false};
  TarvoEnv_set_value(env, DIAG_ENV_PROGRESS, progress);
  TraceDiag_ptr plugin = TraceDiag_create();
  const int index = TraceMgr_register_plugin(TraceMgr_of(env), TRACE_PLUGIN(plugin));
  // Stored plus one so that plug-in index 0 does not become a null pointer: index 0 is kept as 1,
  // and readers have to subtract one.
  TarvoEnv_set_value(env, DIAG_ENV_TRACE_PLUGIN, (void*)(intptr_t)(index + 1));
}

void Diag_Shutdown(TarvoEnv_ptr env)
{
  // Each value is removed only if present, so a call without Diag_Init, or a second call, does
  // nothing.
  if (TarvoEnv_has_value(env, DIAG_ENV_TP_PARAMS)) {
    auto params = (DiagTwinPlantParams*)TarvoEnv_remove_value(env, DIAG_ENV_TP_PARAMS);
    // Releases what the parameters own; the structure itself is deleted separately.
    deinit_twinplant_params(params);
    delete params;
  }
  if (TarvoEnv_has_value(env, DIAG_ENV_CONDITIONS)) {
    auto cell = (ConditionsCell*)TarvoEnv_remove_value(env, DIAG_ENV_CONDITIONS);
    Diag_ConditionList_destroy(cell->list);
    delete cell;
  }
  if (TarvoEnv_has_value(env, DIAG_ENV_PROGRESS)) delete (DiagProgress*)TarvoEnv_remove_value(env, DIAG_ENV_PROGRESS);
  // This value is a number stored as a pointer, so there is nothing to free.
  if (TarvoEnv_has_value(env, DIAG_ENV_TRACE_PLUGIN)) TarvoEnv_remove_value(env, DIAG_ENV_TRACE_PLUGIN);
}
