// Properties: construction, accessors, the text and XML rows of the
// property listings, parsing from text, conversion to invariants and the
// dispatch of a check to the engine registered for the property's kind.
#include "tarvo/core/prob/prop/Prop.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/fsm/be/BeFsm.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/be/BeEnc.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/node/compileContexts.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/parser/psl/pslConv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/node/psl/pslNode.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/wffFormulas.h"

namespace {

TarvoEnv_ptr env_of(const Prop_ptr p) { return EnvObject_get_environment(ENV_OBJECT(p)); }
MasterPrinter_ptr wff_printer(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }

// Moves the printed text into a std::string and frees the C buffer at once, so callers have
// nothing to release. A NULL buffer gives an empty string.
std::string sprint(TarvoEnv_ptr env, node_ptr n) {
  char* s = sprint_node(wff_printer(env), n);
  std::string r = s != nullptr ? s : "";
  free(s);
  return r;
}

// Works in one pass over the input, so the ampersands that belong to the inserted entities are not
// escaped again.
std::string xml_escape(const std::string& s) {
  std::string r;
  for (char c : s) {
    switch (c) {
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '&': r += "&amp;"; break;
      case '"': r += "&quot;"; break;
      case '\'': r += "&apos;"; break;
      default: r += c;
    }
  }
  return r;
}

const char* const kCheckTable = "prop_check_functions";

PropCheckFn find_checker(TarvoEnv_ptr env, PropCheckKind kind) {
  hash_ptr table = TarvoEnv_get_handled_hash_ptr(env, kCheckTable);
  // The key is the kind plus 1, which keeps a kind numbered 0 from giving a zero key.
  // Prop_register_check_function uses the same shift, and the two must change together. NULL means
  // no engine was registered.
  return (PropCheckFn)find_assoc(table, NODE_FROM_INT((int)kind + 1));
}

void run_checker(TarvoEnv_ptr env, Prop_ptr self, PropCheckKind kind) {
  PropCheckFn fn = find_checker(env, kind);
  if (fn == nullptr) {
    // This error unwinds, so the call below is not reached with a NULL function.
    ErrorMgr_rpterr(ErrorMgr_of(env), "No engine is available to check %s properties.\n",
                    Prop_get_type_as_string(self));
  }
  fn(env, self);
}

/* ------------------------------------------------------ default slots */

node_ptr prop_get_expr(const Prop_ptr self) { return self->prop; }

const char* prop_get_type_as_string(const Prop_ptr self) { return PropType_to_string((PropType)self->type); }

void prop_print(const Prop_ptr self, OStream_ptr stream) {
  MasterPrinter_ptr printer = wff_printer(env_of(self));
  node_ptr p = Prop_get_expr(self);
  // A CONTEXT node holds the context in its car and the formula in its cdr. The formula is printed
  // first and the context after "IN"; a CONTEXT node with a NULL context prints the formula alone.
  if (p != nullptr && node_get_type(p) == CONTEXT) {
    OStream_nprintf(stream, printer, "%N ", cdr(p));
    if (car(p) != nullptr) OStream_nprintf(stream, printer, "IN %N", car(p));
  } else {
    OStream_nprintf(stream, printer, "%N ", p);
  }
}

void prop_print_truncated(const Prop_ptr self, OStream_ptr stream) {
  TarvoEnv_ptr env = env_of(self);
  node_ptr p = Prop_get_expr(self);
  node_ptr ctx = nullptr;
  if (p != nullptr && node_get_type(p) == CONTEXT) {
    ctx = car(p);
    p = cdr(p);
  }
  std::string text = sprint(env, p);
  // Only the formula is shortened: 40 characters stay whole, while 41 become the first 40 plus the
  // marker. The context is added afterwards at full length.
  if (text.size() > 40) {
    text.resize(40);
    text += " [...]";
  }
  OStream_printf(stream, "%s", text.c_str());
  if (ctx != nullptr) OStream_nprintf(stream, wff_printer(env), " IN %N", ctx);
}

void prop_print_db_tabular(const Prop_ptr self, OStream_ptr stream) {
  TarvoEnv_ptr env = env_of(self);
  OStream_printf(stream, "%.3d :", self->index);
  // Called through the slot, so a derived type that replaces its formula printer also changes this
  // listing.
  self->print_formula(self, stream);
  OStream_printf(stream, "\n");
  OStream_printf(stream, "  [%-15s", Prop_get_type_as_string(self));
  // The result of a quantitative property is a number, so this column shows it in place of the
  // status. The string is allocated for the caller and freed here.
  if (self->type == Prop_Compute) {
    char* n = Prop_get_number_as_string(self);
    OStream_printf(stream, "%-15s", n);
    free(n);
  } else {
    OStream_printf(stream, "%-15s", Prop_get_status_as_string(self));
  }
  // Trace 0, the value set by prop_init, means that there is no trace. The blanks after N/A fill
  // the same seven columns as the number format, which keeps the name column aligned.
  if (self->trace == 0) OStream_printf(stream, "N/A    ");
  else OStream_printf(stream, "%-7d", self->trace);
  if (self->name != nullptr) OStream_nprintf(stream, wff_printer(env), "%N", self->name);
  else OStream_printf(stream, "N/A");
  OStream_printf(stream, "]\n");
}

// These words are separate from those of Prop_get_status_as_string: NoStatus reads UNKNOWN in the
// XML. A new status needs an entry in both functions.
const char* xml_status(int status) {
  switch (status) {
    case Prop_NoStatus: return "UNKNOWN";
    case Prop_Unchecked: return "UNCHECKED";
    case Prop_True: return "TRUE";
    case Prop_False: return "FALSE";
    case Prop_Number: return "NUMBER";
    default: UTILS_UNREACHABLE();
  }
}

void prop_print_db_xml(const Prop_ptr self, OStream_ptr stream) {
  TarvoEnv_ptr env = env_of(self);
  OStream_printf(stream, "  <property>\n");
  OStream_printf(stream, "    <name>");
  if (self->name != nullptr) OStream_printf(stream, "%s", xml_escape(sprint(env, self->name)).c_str());
  OStream_printf(stream, "</name>\n");
  OStream_printf(stream, "    <index>%d</index>\n", self->index);
  // Inside the CDATA section the formula can be written as it is, with its comparison and
  // conjunction signs. The name and the type stand outside such a section and go through
  // xml_escape.
  OStream_printf(stream, "    <formula><![CDATA[\n");
  Prop_print(self, stream, PROP_PRINT_FMT_FORMULA);
  OStream_printf(stream, "\n]]>\n");
  OStream_printf(stream, "</formula>\n");
  OStream_printf(stream, "    <type>%s</type>\n", xml_escape(Prop_get_type_as_string(self)).c_str());
  OStream_printf(stream, "    <status>%s</status>\n", xml_status(self->status));
  OStream_printf(stream, "    <bound>-1</bound>\n");
  // A missing trace is written as 0 here, while the tabular row shows N/A.
  OStream_printf(stream, "    <trace>%d</trace>\n", self->trace);
  OStream_printf(stream, " </property>\n\n");
}

void prop_verify(Prop_ptr self) {
  // A property that already has a result is not checked again, and one still at NoStatus is not
  // checked at all. To run the engine again the status must first go back to Unchecked.
  if (self->status != Prop_Unchecked) return;
  TarvoEnv_ptr env = env_of(self);
  OptsHandler_ptr opts = OptsHandler_of(env);
  switch (self->type) {
    case Prop_Ltl:
      run_checker(env, self, PROP_CHECK_LTL);
      return;
    case Prop_Psl: {
      // PSL is routed by the shape of the formula. The LTL test comes first, so a formula that
      // passes both tests goes to the LTL engine; an OBE formula falls through to the CTL case,
      // and anything else raises an error.
      if (Prop_is_psl_ltl(self)) {
        run_checker(env, self, PROP_CHECK_LTL);
        return;
      }
      if (!Prop_is_psl_obe(self)) {
        ErrorMgr_rpterr(ErrorMgr_of(env),
                        "The specified PSL property requires features that are not implemented yet.\n");
      }
      [[fallthrough]];
    }
    case Prop_Ctl:
      // The AG-only engine is chosen only when forward search is on as well. With AG-only set
      // alone, a warning is given and the general CTL engine does the check.
      if (opt_ag_only(opts)) {
        if (opt_forward_search(opts)) {
          run_checker(env, self, PROP_CHECK_AG_ONLY);
          return;
        }
        ErrorMgr_warning_ag_only_without_reachables(ErrorMgr_of(env));
      }
      run_checker(env, self, PROP_CHECK_CTL);
      return;
    case Prop_Invar:
      run_checker(env, self, PROP_CHECK_INVAR);
      return;
    case Prop_Compute:
      run_checker(env, self, PROP_CHECK_COMPUTE);
      return;
    default:
      UTILS_UNREACHABLE();
  }
}

// Turns "always p" into the invariant p: the CTL property AG (x = 1) in context m gives the
// invariant x = 1 in context m. The original is left unchanged, and the caller owns the new
// property. NULL means that the property has no such form.
Prop_ptr prop_convert_to_invar(Prop_ptr self) {
  TarvoEnv_ptr env = env_of(self);
  switch (self->type) {
    case Prop_Psl:
    case Prop_Invar:
    case Prop_Compute:
      return nullptr;
    case Prop_Ctl:
    case Prop_Ltl:
      break;
    default:
      UTILS_UNREACHABLE();
  }
  node_ptr p = Prop_get_expr(self);
  if (p == nullptr || node_get_type(p) != CONTEXT) return nullptr;
  node_ptr ctx = car(p);
  node_ptr f = cdr(p);
  // The outermost operator must be the one of the property's own logic. A conjunction of two AG
  // formulas is refused, because its top node is the conjunction.
  const int op = self->type == Prop_Ctl ? AG : OP_GLOBAL;
  if (f == nullptr || node_get_type(f) != op) return nullptr;
  SymbTable_ptr st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  // The body must be propositional in its context, so a nested temporal operator such as AG (AG p)
  // rules the conversion out. Without a symbol table the test cannot be made and the answer is
  // NULL as well.
  if (st == nullptr || !Wff_is_propositional(st, car(f), ctx, true)) return nullptr;
  // The body is wrapped in the original context again, so its names are still read in the same
  // scope.
  return Prop_create_partial(env, NodeMgr_find_node(nodes_of(env), CONTEXT, ctx, car(f)), Prop_Invar);
}

// Each setter stores a copy, so the environment keeps its own machines. A machine that the
// environment lacks leaves the property's present one in place.
void prop_set_environment_fsms(TarvoEnv_ptr env, Prop_ptr self) {
  auto* sexp = (SexpFsm_ptr)TarvoEnv_get_value(env, ENV_SEXP_FSM);
  if (sexp != nullptr) Prop_set_scalar_sexp_fsm(self, sexp);
  auto* bool_fsm = (BoolSexpFsm_ptr)TarvoEnv_get_value(env, ENV_BOOL_FSM);
  if (bool_fsm != nullptr) Prop_set_bool_sexp_fsm(self, bool_fsm);
  auto* bdd = (BddFsm_ptr)TarvoEnv_get_value(env, ENV_BDD_FSM);
  if (bdd != nullptr) Prop_set_bdd_fsm(self, bdd);
  auto* be = (BeFsm_ptr)TarvoEnv_get_value(env, ENV_BE_FSM);
  if (be != nullptr) Prop_set_be_fsm(self, be);
}

// Follows the rule for plain problems: a stored property survives Prop_destroy until its database
// gives up its claim.
bool prop_pre_finalize(Object_ptr object, void*) { return PROP(object)->owners == 0; }

void prop_finalize(Object_ptr object, void*) {
  prop_deinit(PROP(object));
  MMfree(object);
}

// prop_init does not run here, so prop_copy_aux has to assign the fields that Prop adds. A new
// field therefore needs a line in prop_init, one in prop_copy_aux and, if the property owns it,
// one in prop_deinit.
Object_ptr prop_copy_method(const Object_ptr object) {
  Prop_ptr copy = ALLOC(Prop_TAG, 1);
  prop_copy_aux(PROP(object), copy);
  return OBJECT(copy);
}

}  // namespace

/* ----------------------------------------------------------- creation */

void prop_init(Prop_ptr self, TarvoEnv_ptr env) {
  // Must come first, since it installs the base versions of pre_finalize, finalize and copy that
  // are replaced below. In the reverse order a property would be copied into the space of a plain
  // Problem.
  problem_init(PROBLEM(self), env);
  self->index = 0;
  self->prop = nullptr;
  self->name = nullptr;
  self->cone = Set_MakeEmpty();
  self->type = Prop_NoType;
  // NoStatus is not the same as Unchecked: prop_verify passes over a property until its status is
  // set to Unchecked.
  self->status = Prop_NoStatus;
  self->number = PROP_UNCHECKED;
  self->trace = 0;
  self->scalar_fsm = nullptr;
  self->bool_fsm = nullptr;
  self->bdd_fsm = nullptr;
  self->be_fsm = nullptr;
  self->get_expr = prop_get_expr;
  self->get_type_as_string = prop_get_type_as_string;
  self->print_formula = prop_print;
  self->print_truncated = prop_print_truncated;
  self->print_db_tabular = prop_print_db_tabular;
  self->print_db_xml = prop_print_db_xml;
  self->verify = prop_verify;
  self->convert_to_invar = prop_convert_to_invar;
  self->set_environment_fsms = prop_set_environment_fsms;
  self->pre_finalize = prop_pre_finalize;
  self->finalize = prop_finalize;
  self->copy = prop_copy_method;
}

// Releases what the property owns, namely its four machines and its cone. The formula and name
// nodes are not released here. The base part goes last, after the fields built on top of it.
void prop_deinit(Prop_ptr self) {
  if (self->be_fsm != nullptr) BeFsm_destroy(self->be_fsm);
  self->be_fsm = nullptr;
  if (self->bdd_fsm != nullptr) BddFsm_destroy(self->bdd_fsm);
  if (self->bool_fsm != nullptr) BoolSexpFsm_destroy(self->bool_fsm);
  if (self->scalar_fsm != nullptr) SexpFsm_destroy(self->scalar_fsm);
  self->bdd_fsm = nullptr;
  self->bool_fsm = nullptr;
  self->scalar_fsm = nullptr;
  Set_ReleaseSet(self->cone);
  self->cone = nullptr;
  problem_deinit(PROBLEM(self));
}

void prop_copy_aux(const Prop_ptr self, Prop_ptr copy) {
  problem_copy_aux(PROBLEM(self), PROBLEM(copy));
  copy->index = self->index;
  // The formula and name nodes are shared with the original. The cone and the machines are
  // duplicated, because each property destroys its own in prop_deinit.
  copy->prop = self->prop;
  copy->name = self->name;
  copy->cone = Set_Copy(self->cone);
  copy->type = self->type;
  // The result travels with the copy, so prop_verify will not check a copy of an already decided
  // property.
  copy->status = self->status;
  copy->number = self->number;
  copy->trace = self->trace;
  copy->scalar_fsm = self->scalar_fsm != nullptr ? SexpFsm_copy(self->scalar_fsm) : nullptr;
  copy->bool_fsm = self->bool_fsm != nullptr ? BoolSexpFsm_copy(self->bool_fsm) : nullptr;
  copy->bdd_fsm = self->bdd_fsm != nullptr ? BddFsm_copy(self->bdd_fsm) : nullptr;
  copy->be_fsm = self->be_fsm != nullptr ? BeFsm_copy(self->be_fsm) : nullptr;
  copy->get_expr = self->get_expr;
  copy->get_type_as_string = self->get_type_as_string;
  copy->print_formula = self->print_formula;
  copy->print_truncated = self->print_truncated;
  copy->print_db_tabular = self->print_db_tabular;
  copy->print_db_xml = self->print_db_xml;
  copy->verify = self->verify;
  copy->convert_to_invar = self->convert_to_invar;
  copy->set_environment_fsms = self->set_environment_fsms;
}

Prop_ptr Prop_create(TarvoEnv_ptr env) {
  Prop_ptr self = ALLOC(Prop_TAG, 1);
  prop_init(self, env);
  return self;
}

// Makes a property that is ready to be checked but has no place in a numbered list. Index -1 tells
// Prop_print to show the formula where the index would go.
Prop_ptr Prop_create_partial(TarvoEnv_ptr env, node_ptr formula, PropType type) {
  Prop_ptr self = Prop_create(env);
  self->index = -1;
  self->status = Prop_Unchecked;
  self->prop = formula;
  self->type = type;
  return self;
}

// Text that does not parse prints a message and gives NULL. The new property keeps index 0 and
// NoStatus from prop_init, so the caller has to set it to Unchecked before prop_verify will act.
// The caller owns it.
Prop_ptr Prop_create_from_string(TarvoEnv_ptr env, const char* text, PropType type) {
  StreamMgr_ptr streams = StreamMgr_of(env);
  if (type == Prop_NoType) {
    StreamMgr_print_error(streams, "Required to parse a property of unknonw type.\n");
    UTILS_UNREACHABLE();
  }
  if (type == Prop_CompId) {
    StreamMgr_print_error(streams,
                          "Required to parse a property of Prop_CompId. Use PropDbAccessor_prop_parse_name instead\n");
    UTILS_UNREACHABLE();
  }
  // Stops values outside the enumeration before PropType_to_parsing_string, which has no answer
  // for them.
  if (type < Prop_NoType || type > Prop_CompId) {
    StreamMgr_print_error(streams, "Required to parse a property of unsupported type.\n");
    return nullptr;
  }
  node_ptr formula = nullptr;
  if (type == Prop_Psl) {
    node_ptr parsed = nullptr;
    const char* argv[1] = {text};
    if (Parser_read_psl_from_string(env, 1, argv, &parsed) != 0 || parsed == nullptr) {
      StreamMgr_print_error(streams, "Parsing error: expected an \"%s\" expression.\n", PropType_to_string(type));
      return nullptr;
    }
    NodeMgr_ptr nodes = nodes_of(env);
    node_ptr ctx = nullptr;
    formula = parsed;
    // A context supplied with the text is taken off, passed through CompileFlatten_concat_contexts
    // and put back by PslNode_new_context. Without one, ctx stays NULL. Either way the stored
    // formula has a context node on top, as the other functions expect.
    if (node_get_type(formula) == CONTEXT) {
      ctx = CompileFlatten_concat_contexts(env, nullptr, car(formula));
      formula = cdr(formula);
    }
    formula = PslNode_convert_to_node_ptr(PslNode_new_context(nodes, PslNode_convert_from_node_ptr(ctx),
                                                              PslNode_convert_from_node_ptr(formula)));
  } else {
    node_ptr parsed = nullptr;
    const char* argv[2] = {"", text};
    // Kinds other than PSL are read as a small command: a head word such as "CTLWFF " picks the
    // expected grammar, the text follows and ";\n" closes it. The formula is the car of the parsed
    // command node, so an empty car counts as a parse failure.
    const int res = Parser_ReadCmdFromString(env, 2, argv, PropType_to_parsing_string(type), ";\n", &parsed);
    if (res != 0 || parsed == nullptr || car(parsed) == nullptr) {
      StreamMgr_print_error(streams, "Parsing error: expected an \"%s\" expression.\n", PropType_to_string(type));
      return nullptr;
    }
    formula = car(parsed);
  }
  Prop_ptr self = Prop_create(env);
  self->prop = formula;
  self->type = type;
  return self;
}

Set_t Prop_set_from_formula_list(TarvoEnv_ptr env, node_ptr list, PropType type) {
  Set_t result = Set_MakeEmpty();
  for (node_ptr l = list; l != nullptr; l = cdr(l)) {
    // Each list cell gets its own new property, so two equal formulas give two members. A NULL
    // list gives the empty set.
    result = Set_AddMember(result, (Set_Element_t)Prop_create_partial(env, car(l), type));
  }
  return result;
}

Prop_ptr Prop_copy(const Prop_ptr self) { return PROP(Object_copy(OBJECT(self))); }

void Prop_destroy(Prop_ptr self) { Object_destroy(OBJECT(self), nullptr); }

/* ----------------------------------------------------------- accessors */

TarvoEnv_ptr Prop_get_env(const Prop_ptr self) { return env_of(self); }
int Prop_get_index(const Prop_ptr self) { return self->index; }
void Prop_set_index(Prop_ptr self, int index) { self->index = index; }
node_ptr Prop_get_name(const Prop_ptr self) { return self->name; }
void Prop_set_name(Prop_ptr self, node_ptr name) { self->name = name; }
Set_t Prop_get_cone(const Prop_ptr self) { return self->cone; }
// Takes over the given set: the previous one is released here and the new one in prop_deinit.
// Handing back the set already stored must not release it, or the field would keep a released set.
void Prop_set_cone(Prop_ptr self, Set_t cone) {
  if (self->cone != cone) Set_ReleaseSet(self->cone);
  self->cone = cone;
}
PropType Prop_get_type(const Prop_ptr self) { return (PropType)self->type; }
PropStatus Prop_get_status(const Prop_ptr self) { return (PropStatus)self->status; }
void Prop_set_status(Prop_ptr self, PropStatus status) { self->status = status; }
int Prop_get_number(const Prop_ptr self) { return self->number; }
void Prop_set_number(Prop_ptr self, int number) { self->number = number; }
void Prop_set_number_infinite(Prop_ptr self) { self->number = PROP_INFINITE; }
void Prop_set_number_undefined(Prop_ptr self) { self->number = PROP_UNDEFINED; }
int Prop_get_trace(const Prop_ptr self) { return self->trace; }
void Prop_set_trace(Prop_ptr self, int trace) { self->trace = trace; }
SexpFsm_ptr Prop_get_scalar_sexp_fsm(const Prop_ptr self) { return self->scalar_fsm; }
BoolSexpFsm_ptr Prop_get_bool_sexp_fsm(const Prop_ptr self) { return self->bool_fsm; }
BddFsm_ptr Prop_get_bdd_fsm(const Prop_ptr self) { return self->bdd_fsm; }
BeFsm_ptr Prop_get_be_fsm(const Prop_ptr self) { return self->be_fsm; }
// Goes through the slot so that a derived type can supply its formula in another way. Code that
// needs the formula calls this function and does not read the prop field.
node_ptr Prop_get_expr(const Prop_ptr self) { return self->get_expr(self); }

// Gives the formula without its context, which Prop_get_context_text returns separately. The
// string is allocated and the caller frees it.
char* Prop_get_text(const Prop_ptr self) {
  node_ptr p = Prop_get_expr(self);
  if (p != nullptr && node_get_type(p) == CONTEXT) p = cdr(p);
  return util_strsav(sprint(env_of(self), p).c_str());
}

char* Prop_get_context_text(const Prop_ptr self) {
  node_ptr p = Prop_get_expr(self);
  // "Main" stands both for a formula with no context node and for a context node whose context is
  // NULL.
  if (p == nullptr || node_get_type(p) != CONTEXT || car(p) == nullptr) return util_strsav("Main");
  return util_strsav(sprint(env_of(self), car(p)).c_str());
}

char* Prop_get_name_as_string(const Prop_ptr self) { return util_strsav(sprint(env_of(self), self->name).c_str()); }

char* Prop_get_number_as_string(const Prop_ptr self) {
  // Three reserved values stand for states and print as words; any other value prints in decimal.
  // The caller frees the string in every case.
  switch (self->number) {
    case PROP_UNCHECKED: return util_strsav("Unchecked");
    case PROP_INFINITE: return util_strsav("Infinite");
    case PROP_UNDEFINED: return util_strsav("Undefined");
    default: {
      char buf[32];
      snprintf(buf, sizeof(buf), "%d", self->number);
      return util_strsav(buf);
    }
  }
}

const char* Prop_get_type_as_string(const Prop_ptr self) { return self->get_type_as_string(self); }

const char* Prop_get_status_as_string(const Prop_ptr self) {
  switch (self->status) {
    case Prop_NoStatus: return "NoStatus";
    case Prop_Unchecked: return "Unchecked";
    case Prop_True: return "True";
    case Prop_False: return "False";
    case Prop_Number: return "Number";
    default: UTILS_UNREACHABLE();
  }
}

const char* PropType_to_string(PropType type) {
  switch (type) {
    case Prop_NoType: return "NoType";
    case Prop_Ctl: return "CTL";
    case Prop_Ltl: return "LTL";
    case Prop_Psl: return "PSL";
    case Prop_Invar: return "Invar";
    case Prop_Compute: return "Quantitative";
    case Prop_CompId:
      printf("COMPID unhandled!");
      UTILS_UNREACHABLE();
    default: UTILS_UNREACHABLE();
  }
}

// Gives the parser's node symbol for a specification of this kind. NoType has no such symbol and
// must not be passed.
int PropType_to_node_type(PropType type) {
  switch (type) {
    case Prop_Ctl: return SPEC;
    case Prop_Ltl: return LTLSPEC;
    case Prop_Psl: return PSLSPEC;
    case Prop_Invar: return INVARSPEC;
    case Prop_Compute: return COMPUTE;
    case Prop_CompId:
      printf("COMPID unhandled!");
      UTILS_UNREACHABLE();
    default: UTILS_UNREACHABLE();
  }
}

// The trailing blank keeps the head word apart from the formula text that follows it in the
// command.
const char* PropType_to_parsing_string(PropType type) {
  switch (type) {
    case Prop_NoType: return "SIMPWFF ";
    case Prop_Ctl: return "CTLWFF ";
    case Prop_Ltl: return "LTLWFF ";
    case Prop_Psl: return "PSLWFF ";
    case Prop_Invar: return "NEXTWFF ";
    case Prop_Compute: return "COMPWFF ";
    case Prop_CompId: return "COMPID ";
    default: UTILS_UNREACHABLE();
  }
}

// The result works as an error code: 0 when the type matches, 1 after printing a message when it
// does not.
int Prop_check_type(const Prop_ptr self, PropType type) {
  if (self->type == type) return 0;
  StreamMgr_ptr streams = StreamMgr_of(env_of(self));
  // A value outside the enumeration has no name in PropType_to_string, so the other branch prints
  // it as a number.
  if (type >= Prop_NoType && type <= Prop_CompId) {
    StreamMgr_print_error(streams, "Error: specified property type is %s, but type %s was expected.\n",
                          Prop_get_type_as_string(self), PropType_to_string(type));
  } else {
    StreamMgr_print_error(streams, "Error: specified property type is %s, but a different type (%d) was expected.\n",
                          Prop_get_type_as_string(self), (int)type);
  }
  return 1;
}

/* ------------------------------------------------------- formula views */

node_ptr Prop_get_expr_core_keep_ltl_bop(const Prop_ptr self) {
  TarvoEnv_ptr env = env_of(self);
  node_ptr f = Prop_get_expr(self);
  // PSL is brought to core form before the other passes see it. Compile_remove_ltl_bop is left out
  // here, which is the one difference from Prop_get_expr_core.
  if (self->type == Prop_Psl) f = PslNode_convert_psl_to_core(env, PslNode_convert_from_node_ptr(f));
  return Compile_pop_distrib_ops(env, f);
}

node_ptr Prop_get_expr_core(const Prop_ptr self) {
  TarvoEnv_ptr env = env_of(self);
  node_ptr f = Prop_get_expr(self);
  if (self->type == Prop_Psl) f = PslNode_convert_psl_to_core(env, PslNode_convert_from_node_ptr(f));
  // The passes run from the inside out: PSL conversion, then Compile_remove_ltl_bop, then
  // Compile_pop_distrib_ops. Prop_get_flattened_expr relies on this form.
  return Compile_pop_distrib_ops(env, Compile_remove_ltl_bop(env, f));
}

node_ptr Prop_get_expr_core_for_coi(const Prop_ptr self) {
  TarvoEnv_ptr env = env_of(self);
  node_ptr f = Prop_get_expr(self);
  if (self->type == Prop_Psl) {
    // The formula stays in PSL here and only its forall replicators are expanded.
    // Prop_compute_cone needs it just to collect dependencies, not to check it.
    f = PslNode_convert_to_node_ptr(PslNode_remove_forall_replicators(env, PslNode_convert_from_node_ptr(f)));
  }
  return Compile_pop_distrib_ops(env, f);
}

node_ptr Prop_get_flattened_expr(const Prop_ptr self, SymbTable_ptr st) {
  node_ptr f = Prop_get_expr_core(self);
  // The names in the cdr are resolved in the context held by the car. A formula with no context
  // node on top is returned without flattening.
  if (f != nullptr && node_get_type(f) == CONTEXT) return Compile_FlattenSexp(st, cdr(f), car(f));
  return f;
}

// The formula proper of a PSL property with its replicators expanded.
static PslNode_ptr psl_body(const Prop_ptr self) {
  PslNode_ptr f = PslNode_remove_forall_replicators(env_of(self), PslNode_convert_from_node_ptr(Prop_get_expr(self)));
  node_ptr n = PslNode_convert_to_node_ptr(f);
  // The two tests below look at the formula node itself, so a context wrapped around it has to
  // come off first.
  if (n != nullptr && node_get_type(n) == CONTEXT) n = cdr(n);
  return PslNode_convert_from_node_ptr(n);
}

bool Prop_is_psl_ltl(const Prop_ptr self) {
  // The type is tested first, so the formula of another kind is never handed to the PSL functions.
  return self->type == Prop_Psl && PslNode_is_handled_psl(env_of(self), psl_body(self));
}

bool Prop_is_psl_obe(const Prop_ptr self) { return self->type == Prop_Psl && PslNode_is_obe(psl_body(self)); }

Set_t Prop_compute_cone(const Prop_ptr self, FlatHierarchy_ptr fh, SymbTable_ptr st) {
  node_ptr f = Prop_get_expr_core_for_coi(self);
  // The justice and compassion constraints are passed in with the formula, so the cone also covers
  // the variables that they mention. The intermediate set is released below, and the caller owns
  // the returned cone.
  Set_t deps = Formulae_GetDependenciesByType(st, f, FlatHierarchy_get_justice(fh), FlatHierarchy_get_compassion(fh),
                                              VFT_ALL_DEFINE, false);
  Set_t cone = ComputeCOI(st, fh, deps);
  Set_ReleaseSet(deps);
  return cone;
}

/* ------------------------------------------------------------ machines */

void Prop_set_scalar_sexp_fsm(Prop_ptr self, SexpFsm_ptr fsm) {
  if (self->scalar_fsm != nullptr) SexpFsm_destroy(self->scalar_fsm);
  // The property keeps its own copy and the caller keeps the machine it passed; NULL just clears
  // the field. The three setters that follow work in the same way.
  self->scalar_fsm = fsm != nullptr ? SexpFsm_copy(fsm) : nullptr;
}

void Prop_set_bool_sexp_fsm(Prop_ptr self, BoolSexpFsm_ptr fsm) {
  if (self->bool_fsm != nullptr) BoolSexpFsm_destroy(self->bool_fsm);
  self->bool_fsm = fsm != nullptr ? BoolSexpFsm_copy(fsm) : nullptr;
}

void Prop_set_bdd_fsm(Prop_ptr self, BddFsm_ptr fsm) {
  if (self->bdd_fsm != nullptr) BddFsm_destroy(self->bdd_fsm);
  self->bdd_fsm = fsm != nullptr ? BddFsm_copy(fsm) : nullptr;
}

void Prop_set_be_fsm(Prop_ptr self, BeFsm_ptr fsm) {
  if (self->be_fsm != nullptr) BeFsm_destroy(self->be_fsm);
  self->be_fsm = fsm != nullptr ? BeFsm_copy(fsm) : nullptr;
}

void Prop_set_environment_fsms(TarvoEnv_ptr env, Prop_ptr self) { self->set_environment_fsms(env, self); }

static FsmBuilder_ptr builder_of(TarvoEnv_ptr env) { return (FsmBuilder_ptr)TarvoEnv_get_value(env, ENV_FSM_BUILDER); }

// Builds the cone and the reduced machine afresh on each call, replacing any scalar machine
// already present.
void Prop_apply_coi_for_scalar(TarvoEnv_ptr env, Prop_ptr self) {
  auto* fh = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
  auto* st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  Set_t cone = Prop_compute_cone(self, fh, st);
  Logger_vlog(Logger_of(env), OptsHandler_of(env), 1, "Using cone of influence\n");
  SexpFsm_ptr fsm = FsmBuilder_create_scalar_sexp_fsm(builder_of(env), fh, cone);
  // The property takes over the cone, so it is not released here.
  Prop_set_cone(self, cone);
  if (self->scalar_fsm != nullptr) SexpFsm_destroy(self->scalar_fsm);
  // Stored directly and not through Prop_set_scalar_sexp_fsm, which would copy the new machine and
  // leave this one without an owner.
  self->scalar_fsm = fsm;
}

void Prop_apply_coi_for_bdd(TarvoEnv_ptr env, Prop_ptr self) {
  // The BDD machine is built from the scalar one, so a missing scalar machine is made first. A BDD
  // machine that already exists is kept in both branches; a scalar machine without one goes on to
  // the build below.
  if (self->scalar_fsm == nullptr) {
    Prop_apply_coi_for_scalar(env, self);
    if (self->bdd_fsm != nullptr) return;
  } else if (self->bdd_fsm != nullptr) {
    Logger_vlog(Logger_of(env), OptsHandler_of(env), 1, "Using previously built model for COI...\n");
    return;
  }
  auto* enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  self->bdd_fsm = FsmBuilder_create_bdd_fsm(builder_of(env), enc, self->scalar_fsm,
                                            get_partition_method(OptsHandler_of(env)));
}

// With the cone option on, the reduced machine is rebuilt on every call. With it off, a machine
// already set is used, and failing that the environment's. The result belongs to the property and
// is NULL when there is none to be had.
SexpFsm_ptr Prop_compute_ground_sexp_fsm(TarvoEnv_ptr env, Prop_ptr self) {
  if (opt_cone_of_influence(OptsHandler_of(env))) Prop_apply_coi_for_scalar(env, self);
  if (self->scalar_fsm == nullptr) Prop_set_environment_fsms(env, self);
  return self->scalar_fsm;
}

BddFsm_ptr Prop_compute_ground_bdd_fsm(TarvoEnv_ptr env, Prop_ptr self) {
  if (opt_cone_of_influence(OptsHandler_of(env))) Prop_apply_coi_for_bdd(env, self);
  // The fallback copies every machine that the environment has, so the other machines of the
  // property can be replaced too.
  if (self->bdd_fsm == nullptr) Prop_set_environment_fsms(env, self);
  return self->bdd_fsm;
}

// The name of the layer of the cone-of-influence boolean machine of a
// property: "determ_" and the index, at most 11 characters.
static std::string coi_layer_name(const Prop_ptr self) {
  char buf[12];
  // Index 5 gives "determ_005", -1 gives "determ_-01" and 9999 gives "determ_9999", which fills
  // the 11 characters. Index 10000 needs 12; snprintf returns the length it needed, so the test
  // below sees 12 and ends the process with status 5 instead of using a cut name.
  const int n = snprintf(buf, sizeof buf, "%s_%03d", "determ", self->index);
  if (n < 0) {
    fprintf(stderr, "%s:%d:%s: Error in buffer writing", "Prop", __LINE__, __func__);
    exit(5);
  }
  if (n >= (int)sizeof buf) {
    fprintf(stderr, "%s:%d:%s: String buffer overflow", "Prop", __LINE__, __func__);
    exit(5);
  }
  return buf;
}

void Prop_apply_coi_for_bmc(TarvoEnv_ptr env, Prop_ptr self) {
  OptsHandler_ptr opts = OptsHandler_of(env);
  auto* be_enc = (BeEnc_ptr)TarvoEnv_get_value(env, ENV_BE_ENCODER);
  // A boolean machine already set is reused, and at most the BE machine is added from it.
  // Returning here also avoids creating a second layer under the same name.
  if (self->bool_fsm != nullptr) {
    if (self->be_fsm == nullptr) {
      Logger_vlog(Logger_of(env), opts, 1, "BeFsm was found unexpectedly to be constructed\n");
      self->be_fsm = BeFsm_create_from_sexp_fsm(be_enc, self->bool_fsm);
    } else {
      Logger_vlog(Logger_of(env), opts, 1, "Using previously built model for COI...\n");
    }
    return;
  }
  auto* fh = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
  auto* st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  auto* bdd_enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  Set_t cone = Prop_compute_cone(self, fh, st);
  Logger_vlog(Logger_of(env), opts, 1, "Using cone of influence\n");
  const std::string name = coi_layer_name(self);
  // The layer is created before the machine because the builder is given it to work with.
  SymbLayer_ptr layer = SymbTable_create_layer(st, name.c_str(), SYMB_LAYER_POS_BOTTOM);
  BoolSexpFsm_ptr bfsm = FsmBuilder_create_boolean_sexp_fsm(builder_of(env), fh, cone, bdd_enc, layer);
  // The BDD encoder is a client of the boolean encoder, so the boolean encoder receives the layer
  // before it. The commits come after the machine is built, once the builder is done with the
  // layer.
  BaseEnc_commit_layer(BASE_ENC(BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(bdd_enc))), name.c_str());
  BaseEnc_commit_layer(BASE_ENC(be_enc), name.c_str());
  BaseEnc_commit_layer(BASE_ENC(bdd_enc), name.c_str());
  Prop_set_cone(self, cone);
  self->bool_fsm = bfsm;
  if (self->be_fsm != nullptr) BeFsm_destroy(self->be_fsm);
  // Built last, when the BE encoder already has the layer of the boolean machine it translates.
  self->be_fsm = BeFsm_create_from_sexp_fsm(be_enc, bfsm);
}

void Prop_destroy_coi_for_bmc(Prop_ptr self) {
  TarvoEnv_ptr env = env_of(self);
  // The layer is found again by recomputing its name, so the property's index must not change
  // between building and this call.
  const std::string name = coi_layer_name(self);
  // The encoder that the machine was built with is preferred; the environment's serves only when
  // the property has no BE machine.
  auto* be_enc = self->be_fsm != nullptr ? BeFsm_get_be_encoding(self->be_fsm)
                                         : (BeEnc_ptr)TarvoEnv_get_value(env, ENV_BE_ENCODER);
  auto* bdd_enc = (BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER);
  // Only where the layer was committed: a property whose machines were not
  // built over its cone leaves the encodings alone.
  auto remove = [&](BaseEnc_ptr e) {
    if (e != nullptr && BaseEnc_layer_occurs(e, name.c_str())) BaseEnc_remove_layer(e, name.c_str());
  };
  if (be_enc != nullptr) remove(BASE_ENC(be_enc));
  if (bdd_enc != nullptr) {
    // The reverse of the commit order: the BDD encoder lets go of the layer before the boolean
    // encoder that it depends on.
    remove(BASE_ENC(bdd_enc));
    remove(BASE_ENC(BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(bdd_enc))));
  }
  SymbTable_ptr st = be_enc != nullptr ? BaseEnc_get_symb_table(BASE_ENC(be_enc)) : nullptr;
  // The layer leaves the symbol table only after the encoders have dropped it. The table is
  // reached through the BE encoder, so this step is skipped when there is none.
  if (st != nullptr && SymbTable_has_layer(st, name.c_str())) {
    SymbTable_remove_layer(st, SymbTable_get_layer(st, name.c_str()));
  }
}

BeFsm_ptr Prop_compute_ground_be_fsm(TarvoEnv_ptr env, Prop_ptr self) {
  // Unlike the scalar variant, this does not rebuild on every call, because Prop_apply_coi_for_bmc
  // keeps a boolean machine that is already set.
  if (opt_cone_of_influence(OptsHandler_of(env))) Prop_apply_coi_for_bmc(env, self);
  if (self->be_fsm == nullptr) Prop_set_environment_fsms(env, self);
  return self->be_fsm;
}

// Asks the machines in the order BDD, BE, scalar and takes the first one present. The boolean
// machine is not consulted. The result is NULL as long as none of the three is set.
SymbTable_ptr Prop_get_symb_table(const Prop_ptr self) {
  if (self->bdd_fsm != nullptr) return BddFsm_get_symb_table(self->bdd_fsm);
  if (self->be_fsm != nullptr) return BaseEnc_get_symb_table(BASE_ENC(BeFsm_get_be_encoding(self->be_fsm)));
  if (self->scalar_fsm != nullptr) return SexpFsm_get_symb_table(self->scalar_fsm);
  return nullptr;
}

/* ------------------------------------------------------------ printing */

void Prop_print(const Prop_ptr self, OStream_ptr stream, PropPrintFormat format) {
  switch (format) {
    case PROP_PRINT_FMT_FORMULA:
      self->print_formula(self, stream);
      return;
    case PROP_PRINT_FMT_FORMULA_TRUNC:
      self->print_truncated(self, stream);
      return;
    case PROP_PRINT_FMT_INDEX:
      // Index -1 comes from Prop_create_partial and says nothing to a reader, so the shortened
      // formula takes its place.
      if (self->index == -1) self->print_truncated(self, stream);
      else OStream_printf(stream, "[%d] ", self->index);
      return;
    case PROP_PRINT_FMT_NAME:
      // A nameless property falls back to its index, and through that to its shortened formula
      // when the index is -1.
      if (self->name == nullptr) Prop_print(self, stream, PROP_PRINT_FMT_INDEX);
      else OStream_nprintf(stream, wff_printer(env_of(self)), "'%N'", self->name);
      return;
    default:
      UTILS_UNREACHABLE();
  }
}

// Wraps the plain file in a stream for this one call, so that code holding only a FILE can use the
// same print formats.
void Prop_set_printer(FILE* file, const Prop_ptr self, PropPrintFormat format) {
  OStream_ptr stream = OStream_create(file);
  Prop_print(self, stream, format);
  OStream_destroy_safe(stream);
}

void Prop_print_db(const Prop_ptr self, OStream_ptr stream, PropDbPrintFormat format) {
  switch (format) {
    case PROPDB_PRINT_FMT_TABULAR:
      self->print_db_tabular(self, stream);
      return;
    case PROPDB_PRINT_FMT_XML:
      self->print_db_xml(self, stream);
      return;
    default:
      ErrorMgr_internal_error(ErrorMgr_of(env_of(self)), "Unsupported print format");
  }
}

/* ------------------------------------------------------------ checking */

void Prop_verify(Prop_ptr self) { self->verify(self); }

Prop_ptr Prop_convert_to_invar(Prop_ptr self) { return self->convert_to_invar(self); }

// The table belongs to the environment, so engines registered in one are not seen in another. A
// kind has to be registered before a property of that kind is verified, or run_checker reports
// that no engine is available.
void Prop_register_check_function(TarvoEnv_ptr env, PropCheckKind kind, PropCheckFn fn) {
  insert_assoc(TarvoEnv_get_handled_hash_ptr(env, kCheckTable), NODE_FROM_INT((int)kind + 1), (void*)fn);
}
