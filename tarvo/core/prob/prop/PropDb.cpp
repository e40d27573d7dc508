// The property database: adding (with type and well-formedness checks),
// lookups, the text and XML listings and the dispatch of checks.
#include "tarvo/core/prob/prop/PropDb.h"

#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileCheck.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/node/psl/pslNode.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/Vector.h"
#include "tarvo/core/utils/lsList.h"
#include "tarvo/core/utils/utils.h"

// Namespace of the XML property listing.
static const char* const kPropListNamespace = "urn:zelk:properties";

namespace {

// The base object stores the environment, so the helpers reach the option, logger, stream and
// error managers through the accessor itself and need no environment argument.
TarvoEnv_ptr env_of(const PropDbAccessor_ptr v) { return EnvObject_get_environment(ENV_OBJECT(v)); }

// Whether a property depends on an input variable (defines and
// parameters followed).
bool depends_on_input(SymbTable_ptr st, Prop_ptr prop) {
  // The dependencies are taken from the core expression of the property. A direct or indirect
  // reference to an input variable therefore shows up as a member of this set.
  Set_t deps = Formula_GetDependencies(st, Prop_get_expr_core_keep_ltl_bop(prop), nullptr);
  bool found = false;
  SET_FOREACH(deps, it) {
    if (SymbTable_is_symbol_input_var(st, (node_ptr)Set_GetMember(deps, it))) {
      found = true;
      break;
    }
  }
  // The loop breaks instead of returning early, so this single release covers both outcomes.
  Set_ReleaseSet(deps);
  return found;
}

// Splits a CONTEXT formula into its context and formula proper.
void split_context(node_ptr f, node_ptr* ctx, node_ptr* body) {
  if (f != nullptr && node_get_type(f) == CONTEXT) {
    *ctx = car(f);
    *body = cdr(f);
  } else {
    *ctx = nullptr;
    *body = f;
  }
}

// Prints the property in the format chosen by the user's options. It must run before the property
// is destroyed, and so the caller reports first and frees afterwards.
void report_ill_typed(TarvoEnv_ptr env, Prop_ptr prop) {
  StreamMgr_ptr streams = StreamMgr_of(env);
  StreamMgr_print_error(streams, "ERROR: Property \"");
  Prop_print(prop, StreamMgr_get_error_ostream(streams),
             (PropPrintFormat)get_prop_print_method(OptsHandler_of(env)));
  StreamMgr_print_error(streams, "\b\" is not correct or not well typed.\n");
}

// Default implementation behind the prop_create_and_add pointer. It builds the property first,
// because the checks and the error reports need it, then checks by type and adds it only if the
// checks pass. Until PropDbAccessor_add is reached this function owns the property and has to
// destroy it when the formula is rejected.
int prop_db_create_and_add(PropDbAccessor_ptr self, SymbTable_ptr st, node_ptr formula, PropType type) {
  TarvoEnv_ptr env = env_of(self);
  OptsHandler_ptr opts = OptsHandler_of(env);
  Logger_ptr logger = Logger_of(env);
  // Size of the whole database before the insertion, used as the expected index in log messages
  // and error rows. The value returned to the caller is the one that PropDbAccessor_add reports,
  // not this one.
  const int index = ProblemDb_get_size(self->db);
  TypeChecker_ptr tc = SymbTable_get_type_checker(st);
  Prop_ptr prop = Prop_create_partial(env, formula, type);
  node_ptr ctx, body;
  // The type checker takes the whole formula with its context, while the checks on next take body
  // and context as separate arguments.
  split_context(formula, &ctx, &body);
  // Stays true when a branch runs no type check, so such a property is still added. In the other
  // branches the later checks run only on a formula that has passed the type check.
  bool ok = true;
  switch (type) {
    case Prop_Psl: {
      if (Prop_is_psl_ltl(prop)) {
        ok = TypeChecker_check_property_formula(tc, type, formula);
        if (ok) Compile_check_next(st, body, ctx, false);
      } else if (Prop_is_psl_obe(prop)) {
        ok = TypeChecker_check_property_formula(tc, type, formula);
        if (ok) {
          Logger_vlog(logger, opts, 6, "Checking %s property (index %d) for input variables. \n",
                      PropType_to_string(type), index);
        }
        // Input variables are refused for the branching-time part of PSL just as for CTL and
        // COMPUTE below. The LTL part of PSL goes without this test.
        if (ok && depends_on_input(st, prop)) {
          Prop_set_index(prop, index);
          ErrorMgr_ptr errmgr = ErrorMgr_of(env);
          // The report leaves by an exception, and the property is not yet in the database. It is
          // destroyed here, then the exception travels on to the caller.
          try {
            ErrorMgr_error_property_contains_input_vars(errmgr, prop);
          } catch (...) {
            Prop_destroy(prop);
            throw;
          }
        }
      } else {
        // Reached by a PSL property that is neither LTL nor OBE. Nothing is checked and ok keeps
        // its initial value, so after the warning the property is added like the others.
        StreamMgr_ptr streams = StreamMgr_of(env);
        StreamMgr_flush_streams(streams);
        StreamMgr_print_error(streams, "\n********   WARNING   ********\n");
        StreamMgr_print_error(streams, "The following PSL property:\n");
        Prop_print(prop, StreamMgr_get_error_ostream(streams), PROP_PRINT_FMT_FORMULA);
        StreamMgr_print_error(streams, "\nrequires features that are not yet available.\n");
        StreamMgr_print_error(streams, "The property will be inserted in the properties database at index %d,\n",
                              index);
        StreamMgr_print_error(streams, "but the user will be not allowed to perform any model checking on it.\n");
        StreamMgr_print_error(streams, "Furthermore, no type nor definitions checking will be performed\n"
                                       "on this property.\n");
        StreamMgr_print_error(streams, "******** END WARNING ********\n");
      }
      break;
    }
    case Prop_Ctl:
    case Prop_Compute:
      // CTL and COMPUTE share one path: type check, then the refusal of input variables, then the
      // check on next. The order matters, since the dependency search and the next check expect a
      // well-typed formula.
      ok = TypeChecker_check_property_formula(tc, type, formula);
      if (ok) {
        Logger_vlog(logger, opts, 6, "Checking %s property (index %d) for input variables. \n",
                    PropType_to_string(type), index);
        if (depends_on_input(st, prop)) {
          // The row printed with the error shows the index the property would have had.
          Prop_set_index(prop, index);
          try {
            ErrorMgr_error_property_contains_input_vars(ErrorMgr_of(env), prop);
          } catch (...) {
            Prop_destroy(prop);
            throw;
          }
        }
        Compile_check_next(st, body, ctx, false);
      }
      break;
    case Prop_Ltl:
    case Prop_Invar:
      ok = TypeChecker_check_property_formula(tc, type, formula);
      if (ok) {
        // LTL and invariant formulas may mention input variables, so there is no dependency test.
        // Instead a second check looks at how inputs and next are combined.
        Compile_check_next(st, body, ctx, true);
        Compile_check_input_next(st, body, ctx);
      }
      break;
    default:
      UTILS_UNREACHABLE();
  }
  // An ill-typed formula is reported and dropped without an exception; -1 tells the caller that
  // the database is unchanged.
  if (!ok) {
    report_ill_typed(env, prop);
    Prop_destroy(prop);
    return -1;
  }
  Logger_vlog(logger, opts, 4, "Attempting to add %s property (index %d) to property list.\n",
              PropType_to_string(type), index);
  // From here on the database holds the property, and this function must no longer destroy it.
  const int added = PropDbAccessor_add(self, prop);
  Logger_vlog(logger, opts, 4, "%s property (index %d) successfully added to property list.\n",
              PropType_to_string(type), index);
  return added;
}

// Default implementation behind the verify_all pointer. It walks the view once for each type, so
// all CTL properties are checked before the first COMPUTE one, and invariants come last. Within a
// type the order of the walk is kept.
void prop_db_verify_all(const PropDbAccessor_ptr self) {
  static const PropType order[] = {Prop_Ctl, Prop_Compute, Prop_Ltl, Prop_Psl, Prop_Invar};
  for (PropType t : order) PropDbAccessor_verify_all_type(self, t);
}

// Installed as the object's finalize method. The base part is torn down first, because the memory
// that holds it is freed right after.
void prop_db_finalize(Object_ptr object, void*) {
  prop_db_accessor_deinit(PROP_DB_ACCESSOR(object));
  MMfree(object);
}

}  // namespace

/* ------------------------------------------------------------ creation */

PropDbAccessor_ptr PropDbAccessor_create(ProblemDb_ptr db) {
  PropDbAccessor_ptr self = ALLOC(PropDbAccessor_TAG, 1);
  prop_db_accessor_init(self, db, ProblemDb_get_tags(db, "_tags_properties"));
  return self;
}

// Destruction goes through the generic object call, so a view that installs its own finalize
// method is taken down by that method.
void PropDbAccessor_destroy(PropDbAccessor_ptr self) { Object_destroy(OBJECT(self), nullptr); }

void prop_db_accessor_init(PropDbAccessor_ptr self, ProblemDb_ptr db, uint64_t mask) {
  // The base part is initialised first, so the method pointers stored below are the ones that
  // remain in force. A derived view can call this function and then replace prop_create_and_add or
  // verify_all.
  problem_db_accessor_init(PROBLEM_DB_ACCESSOR(self), db, mask);
  self->print_fmt = PROPDB_PRINT_FMT_TABULAR;
  self->prop_create_and_add = prop_db_create_and_add;
  self->verify_all = prop_db_verify_all;
  self->finalize = prop_db_finalize;
}

void prop_db_accessor_deinit(PropDbAccessor_ptr self) { problem_db_accessor_deinit(PROBLEM_DB_ACCESSOR(self)); }

// Only looks the accessor up; it creates nothing. The environment must have been given its
// property database beforehand.
PropDbAccessor_ptr PropDbAccessor_of(TarvoEnv_ptr env) {
  return (PropDbAccessor_ptr)TarvoEnv_get_value(env, ENV_PROP_DB);
}

/* -------------------------------------------------------------- adding */

int PropDbAccessor_add(PropDbAccessor_ptr self, Prop_ptr prop) {
  const int index = ProblemDbAccessor_add(PROBLEM_DB_ACCESSOR(self), PROBLEM(prop));
  // A property that already carries an index keeps it, even if the slot has another number.
  // PropDbAccessor_is_prop_registered looks a property up by its own index, so it recognises only
  // those whose index matches their slot.
  if (Prop_get_index(prop) == -1) Prop_set_index(prop, index);
  // The loops and lookups of this view select by the mask, so these tags are what makes the new
  // entry visible to them.
  ProblemDb_set_problem_tags(self->db, PROBLEM(prop), self->mask);
  return index;
}

// Dispatches through the pointer set at initialisation, so parsing and filling, which both call
// this function, follow a replaced implementation too.
int PropDbAccessor_prop_create_and_add(PropDbAccessor_ptr self, SymbTable_ptr st, node_ptr formula, PropType type) {
  return self->prop_create_and_add(self, st, formula, type);
}

int PropDbAccessor_prop_parse_and_add(PropDbAccessor_ptr self, SymbTable_ptr st, const char* text, PropType type,
                                      node_ptr name) {
  TarvoEnv_ptr env = env_of(self);
  StreamMgr_ptr streams = StreamMgr_of(env);
  // The three guards together let through only the types strictly between Prop_NoType and
  // Prop_CompId. Each refusal prints its own message and returns before any parsing.
  if (type == Prop_NoType) {
    StreamMgr_print_error(streams, "Required to parse a property of unknonw type.\n");
    return -1;
  }
  if (type == Prop_CompId) {
    StreamMgr_print_error(streams,
                          "Required to parse a property of Prop_CompId. Use PropDbAccessor_prop_parse_name instead\n");
    return -1;
  }
  if (type < Prop_NoType || type > Prop_CompId) {
    StreamMgr_print_error(streams, "Required to parse a property of unsupported type.\n");
    return -1;
  }
  // This first property serves only to parse the text. Its expression is taken out, the property
  // is destroyed, and the create-and-add call below builds a new one from the expression with the
  // full set of checks.
  Prop_ptr parsed = Prop_create_from_string(env, text, type);
  if (parsed == nullptr) return -1;
  node_ptr formula = Prop_get_expr(parsed);
  Prop_destroy(parsed);
  const int index = PropDbAccessor_prop_create_and_add(self, st, formula, type);
  // The name is attached after the insertion, through the index, because the create-and-add method
  // hands back no pointer. A null name leaves the property unnamed.
  if (index >= 0 && name != nullptr) Prop_set_name(PropDbAccessor_get_prop_at_index(self, index), name);
  return index;
}

int PropDbAccessor_fill(PropDbAccessor_ptr self, SymbTable_ptr st, node_ptr ctl, node_ptr compute, node_ptr ltl,
                        node_ptr psl, node_ptr invar) {
  // The two arrays run in parallel: types[k] is the type of every formula in lists[k]. They must
  // be changed together, along with the bound of the loop. A null list is simply empty.
  const node_ptr lists[] = {ctl, compute, ltl, psl, invar};
  const PropType types[] = {Prop_Ctl, Prop_Compute, Prop_Ltl, Prop_Psl, Prop_Invar};
  for (int k = 0; k < 5; ++k) {
    for (node_ptr l = lists[k]; l != nullptr; l = cdr(l)) {
      node_ptr cell = car(l);
      const int index = PropDbAccessor_prop_create_and_add(self, st, car(cell), types[k]);
      // Filling stops at the first failure, and what was added before stays in the database. If
      // the second LTL formula is refused, the CTL, COMPUTE and first LTL properties remain, while
      // PSL and invariants are not tried.
      if (index == -1) return 1;
      if (cdr(cell) != nullptr) Prop_set_name(PropDbAccessor_get_prop_at_index(self, index), cdr(cell));
    }
  }
  return 0;
}

/* ------------------------------------------------------------- lookups */

Prop_ptr PropDbAccessor_get_prop_at_index(const PropDbAccessor_ptr self, int index) {
  return PROP(ProblemDbAccessor_get_problem_at_index(PROBLEM_DB_ACCESSOR(self), index));
}

Prop_ptr PropDbAccessor_get_prop_at_iter(const PropDbAccessor_ptr self, const ProblemDbIter* iter) {
  return PropDbAccessor_get_prop_at_index(self, iter->index);
}

Prop_ptr PropDbAccessor_get_last(const PropDbAccessor_ptr self) {
  return PROP(ProblemDbAccessor_get_last_problem(PROBLEM_DB_ACCESSOR(self), nullptr));
}

// Collects the selected properties in a set, so one that is selected twice appears once. The
// intermediate vector is destroyed here; the set belongs to the caller.
Set_t PropDbAccessor_get_props_at_indices(const PropDbAccessor_ptr self, const char* text) {
  Vector_ptr v = ProblemDb_get_problems_at_indices(self->db, text, self->mask);
  Set_t result = Set_MakeEmpty();
  for (size_t i = 0; i < v->size; ++i) result = Set_AddMember(result, v->storage[i]);
  Vector_destroy(v);
  return result;
}

// Names are compared as node pointers, not by text, so the argument must be the same shared node
// that was stored as the name. The first match in the walk wins, and -1 means that there is none.
int PropDbAccessor_get_prop_name_index(const PropDbAccessor_ptr self, node_ptr name) {
  ProblemDbIter iter;
  PROBLEM_DB_FOREACH(self->db, self->mask, iter) {
    if (Prop_get_name(PropDbAccessor_get_prop_at_iter(self, &iter)) == name) return iter.index;
  }
  return -1;
}

int PropDbAccessor_prop_parse_name(const PropDbAccessor_ptr self, const char* text) {
  TarvoEnv_ptr env = env_of(self);
  node_ptr parsed = nullptr;
  // Both a parser failure and an empty result are refused with a message. A name that parses but
  // belongs to no property also gives -1, without a message.
  if (Parser_ReadIdentifierExprFromString(env, text, &parsed) != 0 || parsed == nullptr) {
    StreamMgr_print_error(StreamMgr_of(env), "Parsing error: expected a property name.\n");
    return -1;
  }
  // The parsed name is rebuilt through the flattener with no outer context. The search that
  // follows compares pointers, so it needs the name in its flattened node form.
  node_ptr name = CompileFlatten_concat_contexts(env, nullptr, car(parsed));
  return PropDbAccessor_get_prop_name_index(self, name);
}

int PropDbAccessor_get_prop_index_from_trace_index(const PropDbAccessor_ptr self, int trace_index) {
  ProblemDbIter iter;
  PROBLEM_DB_FOREACH(self->db, self->mask, iter) {
    // Properties store their trace number counting from 1, while the argument counts from 0. Trace
    // index 0 therefore finds the property whose stored number is 1.
    if (Prop_get_trace(PropDbAccessor_get_prop_at_iter(self, &iter)) == trace_index + 1) return iter.index;
  }
  return -1;
}

// The index alone proves nothing, since another property may sit in that slot. The pointer found
// there is compared as well, and a negative index is sorted out before the lookup.
bool PropDbAccessor_is_prop_registered(const PropDbAccessor_ptr self, const Prop_ptr prop) {
  const int index = Prop_get_index(prop);
  return index >= 0 && PropDbAccessor_get_prop_at_index(self, index) == prop;
}

lsList PropDbAccessor_get_props_of_type(const PropDbAccessor_ptr self, PropType type) {
  lsList result = lsCreate();
  ProblemDbIter iter;
  PROBLEM_DB_FOREACH(self->db, self->mask, iter) {
    Prop_ptr p = PropDbAccessor_get_prop_at_iter(self, &iter);
    // The list stores plain pointers to properties that stay in the database, so callers destroy
    // the list with a null element destructor.
    if (Prop_get_type(p) == type) lsNewEnd(result, (lsGeneric)p, nullptr);
  }
  return result;
}

/* ------------------------------------------------------------ printing */

PropDbPrintFormat PropDbAccessor_get_print_fmt(const PropDbAccessor_ptr self) { return self->print_fmt; }

// Returns the previous format so that a caller can switch for one listing and put it back, as
// PropDbAccessor_show_property does.
PropDbPrintFormat PropDbAccessor_set_print_fmt(PropDbAccessor_ptr self, PropDbPrintFormat fmt) {
  const PropDbPrintFormat old = self->print_fmt;
  self->print_fmt = fmt;
  return old;
}

// The header opens the listing in the current format and the footer closes it. The format must
// stay the same between the two calls, or the XML root element is left without its end tag.
void PropDbAccessor_print_list_header(const PropDbAccessor_ptr self, OStream_ptr stream) {
  switch (self->print_fmt) {
    case PROPDB_PRINT_FMT_TABULAR:
      OStream_printf(stream, "**** PROPERTY LIST [ Type, Status, Counter-example Number, Name ] ****\n");
      OStream_printf(stream, "--------------------------  PROPERTY LIST  -------------------------\n");
      return;
    case PROPDB_PRINT_FMT_XML:
      OStream_printf(stream, "<?xml version=\"1.0\"?>\n");
      OStream_printf(stream, "<properties xmlns=\"%s\"\n", kPropListNamespace);
      OStream_printf(stream, "    xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n");
      OStream_printf(stream, "    xsi:schemaLocation=\"%s properties.xsd\">\n\n", kPropListNamespace);
      return;
    default:
      ErrorMgr_internal_error(ErrorMgr_of(env_of(self)), "Unsupported prop print format");
  }
}

void PropDbAccessor_print_list_footer(const PropDbAccessor_ptr self, OStream_ptr stream) {
  switch (self->print_fmt) {
    case PROPDB_PRINT_FMT_TABULAR:
      return;
    case PROPDB_PRINT_FMT_XML:
      OStream_printf(stream, "</properties>\n");
      return;
    default:
      ErrorMgr_internal_error(ErrorMgr_of(env_of(self)), "Unsupported prop print format");
  }
}

// Returns 1 and prints nothing when the index gives no property; PropDbAccessor_show_property
// passes this on as its own result.
int PropDbAccessor_print_prop_at_index(const PropDbAccessor_ptr self, OStream_ptr stream, int index) {
  Prop_ptr p = PropDbAccessor_get_prop_at_index(self, index);
  if (p == nullptr) return 1;
  Prop_print_db(p, stream, self->print_fmt);
  return 0;
}

// Prop_NoType and Prop_NoStatus work as wildcards. Type Prop_Ltl with Prop_NoStatus lists each LTL
// property whatever its status, and both wildcards together list the whole view. The narrower
// print functions are calls of this one.
void PropDbAccessor_print_all_status_type(const PropDbAccessor_ptr self, OStream_ptr stream, PropStatus status,
                                          PropType type) {
  ProblemDbIter iter;
  PROBLEM_DB_FOREACH(self->db, self->mask, iter) {
    Prop_ptr p = PropDbAccessor_get_prop_at_iter(self, &iter);
    if (p == nullptr) continue;
    const bool type_ok = type == Prop_NoType || Prop_get_type(p) == type;
    const bool status_ok = status == Prop_NoStatus || Prop_get_status(p) == status;
    if (type_ok && status_ok) Prop_print_db(p, stream, self->print_fmt);
  }
}

void PropDbAccessor_print_all_type(const PropDbAccessor_ptr self, OStream_ptr stream, PropType type) {
  PropDbAccessor_print_all_status_type(self, stream, Prop_NoStatus, type);
}

void PropDbAccessor_print_all_status(const PropDbAccessor_ptr self, OStream_ptr stream, PropStatus status) {
  PropDbAccessor_print_all_status_type(self, stream, status, Prop_NoType);
}

void PropDbAccessor_print_all(const PropDbAccessor_ptr self, OStream_ptr stream) {
  // An empty view gets an explicit notice. In XML it is a comment, so the document between header
  // and footer stays well formed.
  if (ProblemDbAccessor_count_problems(PROBLEM_DB_ACCESSOR(self)) == 0) {
    switch (self->print_fmt) {
      case PROPDB_PRINT_FMT_TABULAR:
        OStream_printf(stream, "The properties DB is empty.\n");
        return;
      case PROPDB_PRINT_FMT_XML:
        OStream_printf(stream, "  <!-- The properties DB is empty. -->\n");
        return;
      default:
        ErrorMgr_internal_error(ErrorMgr_of(env_of(self)), "Invalid print format");
    }
  }
  PropDbAccessor_print_all_status_type(self, stream, Prop_NoStatus, Prop_NoType);
}

int PropDbAccessor_show_property(PropDbAccessor_ptr self, bool count_only, PropDbPrintFormat fmt, PropType type,
                                 PropStatus status, int index, FILE* file) {
  // The count goes to the environment's output stream, not to file, and covers the whole view:
  // type, status and index play no part.
  if (count_only) {
    StreamMgr_print_output(StreamMgr_of(env_of(self)), "Current number of stored properties: %d\n",
                           ProblemDbAccessor_count_problems(PROBLEM_DB_ACCESSOR(self)));
    return 0;
  }
  // The print functions read the format from the accessor, so the requested one is installed for
  // this listing and the old one is restored after the footer.
  const PropDbPrintFormat old = PropDbAccessor_set_print_fmt(self, fmt);
  OStream_ptr stream = OStream_create(file);
  int result = 0;
  PropDbAccessor_print_list_header(self, stream);
  // The index counts only when neither type nor status is given; -1 then means all properties.
  // With a filter present the index is ignored and the result stays 0, even if nothing matches.
  if (type == Prop_NoType && status == Prop_NoStatus) {
    if (index == -1) PropDbAccessor_print_all(self, stream);
    else result = PropDbAccessor_print_prop_at_index(self, stream, index);
  } else {
    PropDbAccessor_print_all_status_type(self, stream, status, type);
  }
  PropDbAccessor_print_list_footer(self, stream);
  PropDbAccessor_set_print_fmt(self, old);
  OStream_destroy_safe(stream);
  return result;
}

/* ------------------------------------------------------------ checking */

void PropDbAccessor_verify_prop_at_index(const PropDbAccessor_ptr self, int index) {
  Prop_verify(PropDbAccessor_get_prop_at_index(self, index));
}

// The type is compared directly, so Prop_NoType is no wildcard here. In
// PropDbAccessor_ordered_verify_all_type it selects all properties.
void PropDbAccessor_verify_all_type(const PropDbAccessor_ptr self, PropType type) {
  ProblemDbIter iter;
  PROBLEM_DB_FOREACH(self->db, self->mask, iter) {
    Prop_ptr p = PropDbAccessor_get_prop_at_iter(self, &iter);
    if (p != nullptr && Prop_get_type(p) == type) Prop_verify(p);
  }
}

void PropDbAccessor_verify_all(const PropDbAccessor_ptr self) { self->verify_all(self); }

/* ------------------------------------------------- cone-of-influence order */

NodeList_ptr PropDbAccessor_get_ordered_properties(const PropDbAccessor_ptr self, FlatHierarchy_ptr fh) {
  // An insertion sort over the view: each property's cone is computed once and kept in its pair,
  // where later insertions read its size again.
  TarvoEnv_ptr env = env_of(self);
  Logger_vlog(Logger_of(env), OptsHandler_of(env), 2, "Ordering properties by COI size\n");
  SymbTable_ptr st = FlatHierarchy_get_symb_table(fh);
  NodeList_ptr list = NodeList_create();
  ProblemDbIter iter;
  PROBLEM_DB_FOREACH(self->db, self->mask, iter) {
    Prop_ptr p = PropDbAccessor_get_prop_at_iter(self, &iter);
    if (p == nullptr) continue;
    Set_t cone = Prop_compute_cone(p, fh, st);
    const int size = Set_GiveCardinality(cone);
    ListIter_ptr pos = NodeList_get_first_iter(list);
    for (; !ListIter_is_end(pos); pos = ListIter_get_next(pos)) {
      Pair_ptr other = (Pair_ptr)NodeList_get_elem_at(list, pos);
      // The strict comparison puts a newcomer behind entries of equal size. With sizes 3, 5, 3 the
      // list grows to 3, then 3 5, and the last one stops before 5, giving both 3s in index order
      // and then 5. If no larger cone exists, the position is the end of the list.
      if (Set_GiveCardinality((Set_t)Pair_get_second(other)) > size) break;
    }
    NodeList_insert_before(list, pos, Pair_create(p, cone));
  }
  Logger_vlog(Logger_of(env), OptsHandler_of(env), 2, "Properties ordering done\n");
  return list;
}

// Frees everything that PropDbAccessor_get_ordered_properties allocated: cones, pairs and the
// list. The properties themselves belong to the database and are left alone.
static void release_ordered(NodeList_ptr list) {
  NODE_LIST_FOREACH(list, it) {
    Pair_ptr pair = (Pair_ptr)NodeList_get_elem_at(list, it);
    Set_ReleaseSet((Set_t)Pair_get_second(pair));
    Pair_destroy(pair);
  }
  NodeList_destroy(list);
}

lsList PropDbAccessor_get_ordered_props_of_type(const PropDbAccessor_ptr self, FlatHierarchy_ptr fh, PropType type) {
  NodeList_ptr ordered = PropDbAccessor_get_ordered_properties(self, fh);
  lsList result = lsCreate();
  NODE_LIST_FOREACH(ordered, it) {
    Prop_ptr p = (Prop_ptr)Pair_get_first((Pair_ptr)NodeList_get_elem_at(ordered, it));
    if (type == Prop_NoType || Prop_get_type(p) == type) lsNewEnd(result, (lsGeneric)p, nullptr);
  }
  // The result holds property pointers only, so the pairs and cones can go before it is returned.
  release_ordered(ordered);
  return result;
}

// Sorting first means that the groups come out by increasing cone size and that members join their
// group in that order. Cones are compared by content, not just by size: two different cones of
// three variables give two groups.
NodeList_ptr PropDbAccessor_get_coi_grouped_properties(const PropDbAccessor_ptr self, FlatHierarchy_ptr fh) {
  NodeList_ptr ordered = PropDbAccessor_get_ordered_properties(self, fh);
  NodeList_ptr groups = NodeList_create();
  NODE_LIST_FOREACH(ordered, it) {
    Pair_ptr pair = (Pair_ptr)NodeList_get_elem_at(ordered, it);
    Set_t cone = (Set_t)Pair_get_second(pair);
    Pair_ptr found = nullptr;
    NODE_LIST_FOREACH(groups, git) {
      Pair_ptr g = (Pair_ptr)NodeList_get_elem_at(groups, git);
      if (Set_Equals((Set_t)Pair_get_first(g), cone)) {
        found = g;
        break;
      }
    }
    if (found != nullptr) {
      // Adding a member may yield a new set value, so the result is stored back in the pair. The
      // group already has an equal cone, and this duplicate is released.
      Pair_set_second(found, Set_AddMember((Set_t)Pair_get_second(found), Pair_get_first(pair)));
      Set_ReleaseSet(cone);
    } else {
      // The first property with a given cone hands its cone over to the group. That cone must not
      // be released here; only the old pair is destroyed below.
      NodeList_append(groups, Pair_create(cone, Set_MakeSingleton(Pair_get_first(pair))));
    }
    Pair_destroy(pair);
  }
  NodeList_destroy(ordered);
  return groups;
}

lsList PropDbAccessor_prepare_prop_list(const PropDbAccessor_ptr self, PropType type) {
  TarvoEnv_ptr env = env_of(self);
  // Sorting needs both the option and a flat hierarchy in the environment, since the cones are
  // computed from it. If either is missing, the list comes in index order.
  if (opt_use_coi_size_sorting(OptsHandler_of(env)) && TarvoEnv_has_value(env, ENV_FLAT_HIERARCHY)) {
    return PropDbAccessor_get_ordered_props_of_type(self, (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY),
                                                    type);
  }
  return PropDbAccessor_get_props_of_type(self, type);
}

void PropDbAccessor_ordered_verify_all_type(const PropDbAccessor_ptr self, FlatHierarchy_ptr fh, PropType type) {
  // The list is complete before the first check starts, so the checks run over a fixed selection.
  lsList props = PropDbAccessor_get_ordered_props_of_type(self, fh, type);
  lsGeneric data;
  lsGen gen = lsStart(props);
  try {
    while (lsNext(gen, &data, nullptr) == lsStatusOk) Prop_verify((Prop_ptr)data);
  } catch (...) {
    // An error raised by a check unwinds through here. The generator is finished before its list
    // is destroyed, and the null destructor keeps the properties, which the database still holds.
    lsFinish(gen);
    lsDestroy(props, nullptr);
    throw;
  }
  lsFinish(gen);
  lsDestroy(props, nullptr);
}

// One pass over all types by cone size, so a small invariant can come before a large CTL property.
// PropDbAccessor_verify_all instead goes type by type.
void PropDbAccessor_ordered_verify_all(const PropDbAccessor_ptr self, FlatHierarchy_ptr fh) {
  PropDbAccessor_ordered_verify_all_type(self, fh, Prop_NoType);
}

void PropDbAccessor_verify_all_type_wrapper(const PropDbAccessor_ptr self, PropType type) {
  TarvoEnv_ptr env = env_of(self);
  if (opt_use_coi_size_sorting(OptsHandler_of(env)) && TarvoEnv_has_value(env, ENV_FLAT_HIERARCHY)) {
    PropDbAccessor_ordered_verify_all_type(self, (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY), type);
  } else {
    PropDbAccessor_verify_all_type(self, type);
  }
}

// Without a type, the index picks one property, or all of them when it is -1, and the text is not
// used. With a type, a non-null text is parsed, added and checked; otherwise all properties of
// that type are checked. A result of 0 means that the checks ran, not that the properties hold.
int PropDbAccessor_check_property(PropDbAccessor_ptr self, PropType type, const char* text, int index) {
  TarvoEnv_ptr env = env_of(self);
  ErrorMgr_ptr errmgr = ErrorMgr_of(env);
  if (type == Prop_NoType) {
    // The protected call turns an error raised inside the block into false, so a failing check
    // ends in the return code 1.
    const bool ok = ErrorMgr_protect(errmgr, [&] {
      if (index != -1) {
        PropDbAccessor_verify_prop_at_index(self, index);
      } else if (opt_use_coi_size_sorting(OptsHandler_of(env)) && TarvoEnv_has_value(env, ENV_FLAT_HIERARCHY)) {
        PropDbAccessor_ordered_verify_all(self, (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY));
      } else {
        PropDbAccessor_verify_all(self);
      }
    });
    return ok ? 0 : 1;
  }
  if (text != nullptr) {
    SymbTable_ptr st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
    const int i = PropDbAccessor_prop_parse_and_add(self, st, text, type, nullptr);
    if (i == -1) return 1;
    // The new property is checked through the index it was given. It stays in the database
    // afterwards, like any other.
    Prop_verify(PropDbAccessor_get_prop_at_index(self, i));
    return 0;
  }
  const bool ok = ErrorMgr_protect(errmgr, [&] { PropDbAccessor_verify_all_type_wrapper(self, type); });
  return ok ? 0 : 1;
}

/* ---------------------------------------------------------- shell help */

int PropShell_check_prop_index(PropDbAccessor_ptr db, int index) {
  TarvoEnv_ptr env = env_of(db);
  StreamMgr_ptr streams = StreamMgr_of(env);
  int first = -1, last = -1;
  ProblemDbAccessor_get_indices_range(PROBLEM_DB_ACCESSOR(db), &first, &last);
  if (first < 0) {
    // An empty view has two causes. If the hierarchy has been flattened, the model just has no
    // properties; otherwise the user is told to flatten it first.
    if (cmps != nullptr && cmp_struct_get_flatten_hrc(cmps)) {
      StreamMgr_print_error(streams, "Error: there isn't any property available.\n");
    } else {
      StreamMgr_print_error(streams, "The hierarchy must be flattened before. Use the \"flatten_hierarchy\" command.\n");
    }
    return 1;
  }
  if (index < first || index > last) {
    StreamMgr_print_output(streams, "Error: %d is not a valid property index, must be in the range [%d,%d].\n", index,
                           first, last);
    return 1;
  }
  // The range may have gaps. With first 2 and last 6, index 7 is refused above, while 4 passes the
  // range test and is refused here if its slot holds no property.
  if (ProblemDbAccessor_is_index_valid(PROBLEM_DB_ACCESSOR(db), index)) return 0;
  StreamMgr_print_output(streams, "Error: %d is not a valid property index, as it does not contain a property\n",
                         index);
  return 1;
}

// The result -1 cannot be mistaken for an index: the text "-1" converts to an integer, but the
// check refuses it, because either the view is empty or the value lies below the first index.
int PropShell_get_prop_index_from_string(PropDbAccessor_ptr db, const char* text) {
  int index = 0;
  if (util_str2int(text, &index) != 0) {
    StreamMgr_print_error(StreamMgr_of(env_of(db)),
                          "Error: property index \"%s\" is not a valid value (must be integer).\n", text);
    return -1;
  }
  return PropShell_check_prop_index(db, index) == 0 ? index : -1;
}
