// Writing specifications, components and contracts back in the contract
// language, and the comma-separated name lists of contracts and assertions.
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/OutFile.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkEnvKeys.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/ZelkValidationProp.h"
#include "zelk/core/ZelkValidationPropResolve.h"
#include "zelk/core/ParamZelk.h"
#include "zelk/core/parser/zelkSymbols.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkSymbTable.h"

using namespace zelk_int;

// The model-language printer writes some operators in forms that the
// contract language does not read: the at-expressions with the symbols
// "@F~" and "@O~" (the contract language reads the words "at next" and
// "at last"), and a time bound without upper end as the right-open
// interval "[l,+oo)" (the contract language reads "[l, +oo]").
// Expressions are therefore printed into a text first, and those forms
// outside quoted names are written as the contract language reads them.
namespace {

// Matches a bound whose right end is open at infinity and captures the lower end, so that
// contract_piece can write the same interval closed. "[3,+oo)" is turned into "[3, +oo]", with 3
// carried over as $1.
const std::regex open_bound("\\[([^][()]*),\\+oo\\)");

// Rewrites one stretch of text that lies outside quotes, in two passes: the scan replaces the
// at-symbols while copying, then the regular expression repairs the time bounds on the copied
// text. Text without either form comes back unchanged.
std::string contract_piece(const std::string& piece)
{
  std::string out;
  for (size_t i = 0; i < piece.size(); ++i) {
    // The test on i + 2 keeps both look-ahead reads inside the piece, so an '@' among the last two
    // characters is copied as it is. An '@' that is not followed by F~ or O~ is an ordinary
    // character here.
    if (piece[i] == '@' && i + 2 < piece.size() && (piece[i + 1] == 'F' || piece[i + 1] == 'O') &&
        piece[i + 2] == '~') {
      out += piece[i + 1] == 'F' ? "at next" : "at last";
      // Together with the loop's own increment this steps over the three characters of the symbol,
      // so "@F~" leaves "at next" and nothing of the F or the tilde.
      i += 2;
      continue;
    }
    out += piece[i];
  }
  return std::regex_replace(out, open_bound, "[$1, +oo]");
}

// Splits the printed text at the double quotes: what lies outside goes through contract_piece,
// what lies inside is copied character by character. A quoted name such as "x@F~y" therefore keeps
// its spelling, which it must, since it would otherwise name another symbol when read back.
std::string contract_text(const char* text)
{
  std::string out, piece;
  bool quoted = false;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '"') {
      // An opening quote ends the current unquoted stretch. It has to be rewritten and appended
      // before the quote itself, or the parts would come out in the wrong order; clearing it keeps
      // it from being written a second time later on.
      if (!quoted) {
        out += contract_piece(piece);
        piece.clear();
      }
      quoted = !quoted;
      out += *c;
      continue;
    }
    if (quoted) {
      out += *c;
    } else {
      piece += *c;
    }
  }
  // The stretch after the last closing quote has no further quote to flush it, so it is added
  // here. It is empty when the text ends with a quoted name.
  return out + contract_piece(piece);
}

}  // namespace

// Prints an expression through the model-language printer and contract_text, and returns 1 on
// success and 0 on failure. The other functions of this file write their expressions through it,
// because printing a node straight to the stream would bring back the forms that the contract
// language cannot read.
int zelk_int::print_expr(MasterPrinter_ptr p, FILE* out, node_ptr e)
{
  char* text = sprint_node(p, e);
  // When the printer gives no text, nothing is written and the caller sees 0.
  if (text == nullptr) return 0;
  const std::string written = contract_text(text);
  // The printer's buffer belongs to this function; the rewritten copy no longer depends on it, so
  // it can be released before the output.
  free(text);
  return fputs(written.c_str(), out) >= 0 ? 1 : 0;
}

namespace {

MasterPrinter_ptr printer_of(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }
ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }

// The type of a declared port or variable as the language writes it.
void print_symbol_type(const ZelkComponent_ptr self, FILE* out, node_ptr sym)
{
  TarvoEnv_ptr env = env_of(self);
  SymbTable_ptr st = ZelkComponent_get_symb_table(self);
  MasterPrinter_ptr p = printer_of(env);
  // Input variables, single or array, are written as events through ZelkEvent_print_type, in the
  // array branch as well as in the plain one, and not by their stored type.
  const bool is_event = SymbTable_is_symbol_input_var(st, sym) || SymbTable_is_symbol_input_var_array(st, sym);
  // Arrays are handled first because their type is looked up by a different call from that of a
  // plain variable.
  if (SymbTable_is_symbol_variable_array(st, sym)) {
    SymbType_ptr t = SymbTable_get_variable_array_type(st, sym);
    if (is_event) {
      ZelkEvent_print_type(t, nullptr, out);
      return;
    }
    // An array from 0 by its size; another range as it is, so that the
    // text reads back with the same elements.
    while (SymbType_is_array(t)) {
      const int lo = SymbType_get_array_lower_bound(t), hi = SymbType_get_array_upper_bound(t);
      // With a lower bound of 0 the size is the upper bound plus one: 0..3 is written "array(4) of
      // ", while 1..4 keeps its range as "array 1..4 of ". Nested arrays give one such prefix for
      // each dimension, outermost first, and the element type follows once after the loop.
      if (lo == 0) {
        fprintf(out, "array(%d) of ", hi + 1);
      } else {
        fprintf(out, "array %d..%d of ", lo, hi);
      }
      t = SymbType_get_array_subtype(t);
    }
    SymbType_print(t, p, out);
    return;
  }
  if (is_event) {
    ZelkEvent_print_type(SymbTable_get_var_type(st, sym), nullptr, out);
    return;
  }
  SymbType_ptr t = SymbTable_get_symbol_type(st, sym);
  // A function's type comes from its own lookup, which replaces the result of the general one
  // above.
  if (SymbTable_is_symbol_function(st, sym)) t = SymbTable_get_function_type(st, sym);
  // A symbol without a type gets nothing after the colon that the caller has already written.
  if (t != nullptr) SymbType_print(t, p, out);
}

// A declared type node as the language reads it back. The expression
// printer has no form for array types, and range ends that are not plain
// numbers or names are bracketed (a range's ends are primaries).
void print_type_node(MasterPrinter_ptr p, FILE* out, node_ptr type)
{
  if (type == nullptr) return;
  // Tells whether a range end can stand without brackets: a name, a dotted name or a number that
  // is not negative. A sum or a negative number cannot.
  auto bare = [](node_ptr e) {
    const int t = e != nullptr ? node_get_type(e) : NUMBER;
    return t == ATOM || t == DOT || (t == NUMBER && node_get_int(e) >= 0);
  };
  auto end = [&](node_ptr e) {
    if (!bare(e)) fprintf(out, "(");
    print_expr(p, out, e);
    if (!bare(e)) fprintf(out, ")");
  };
  auto range = [&](node_ptr r) {
    // A type that is no range, or a range with two plain ends, needs no brackets and is printed in
    // one go. Otherwise each end is bracketed on its own, so a range from -1 to 3 is written
    // "(-1)..3".
    if (r == nullptr || node_get_type(r) != TWODOTS || (bare(car(r)) && bare(cdr(r)))) {
      print_expr(p, out, r);
      return;
    }
    end(car(r));
    fprintf(out, "..");
    end(cdr(r));
  };
  switch (node_get_type(type)) {
    case ARRAY_TYPE:
      fprintf(out, "array ");
      range(car(type));
      fprintf(out, " of ");
      // The element type goes through this function again, so an array of arrays, or an array
      // whose elements have a bracketed range, is written by the same rules at each depth.
      print_type_node(p, out, cdr(type));
      return;
    case INTARRAY_TYPE:
      fprintf(out, "array integer of ");
      print_type_node(p, out, car(type));
      return;
    case WORDARRAY_TYPE:
      fprintf(out, "array word[");
      // The width is treated like a range end: a plain number stands as it is, and a computed
      // width is put in brackets inside the square ones.
      end(car(type));
      fprintf(out, "] of ");
      print_type_node(p, out, cdr(type));
      return;
    case TWODOTS:
      range(type);
      return;
    // Types without a case of their own are left to the expression printer.
    default:
      print_expr(p, out, type);
  }
}

// Writes a symbol without the nil context that the symbol table's names can carry, so that the
// declaration shows the name as it is used in the text.
void print_name(TarvoEnv_ptr env, FILE* out, node_ptr sym)
{
  print_expr(printer_of(env), out, ZelkNode_remove_nil_context_from_expr(env, sym));
}

// Tells whether a parameter has been given a value in the architecture. The lookup goes by the
// atom of the symbol, so the symbol is converted first. ZelkComponent_print uses the answer to
// leave out parameters that are already fixed.
bool has_arch_value(const ZelkComponent_ptr self, node_ptr sym)
{
  return ZelkComponent_get_arch_parameter_value(self, Zelk_get_atom_from_symbol(sym)) != nullptr;
}

// Calls f on each symbol that the iterator yields for the given layers and kinds, and releases the
// iterator afterwards. Returning from the callback only skips one symbol, which is how the callers
// below filter; it does not end the walk.
template <typename F>
void for_symbols(ZelkComponent_ptr self, int layers, int kinds, F&& f)
{
  ZelkCompSymbIter_ptr it = ZelkCompSymbIter_create(self, layers, kinds);
  for (; !ZelkCompSymbIter_is_end(it); ZelkCompSymbIter_next(it)) f(ZelkCompSymbIter_element(it));
  ZelkCompSymbIter_destroy(it);
}

// Writes each expression under a heading of its own instead of joining them, so two INIT
// expressions give two INIT sections. Empty entries are dropped, and with skip_true the constant
// true is dropped too, since as a conjunct it adds nothing.
void print_section(TarvoEnv_ptr env, FILE* out, const char* head, Oiter it, bool skip_true)
{
  for (; !Oiter_is_end(it); it = Oiter_next(it)) {
    auto e = (node_ptr)Oiter_element(it);
    if (e == nullptr || (skip_true && ExprMgr_is_true(exprs_of(env), e))) continue;
    fprintf(out, "%s\n", head);
    print_expr(printer_of(env), out, e);
    fprintf(out, "\n");
  }
}

// Writes the members in set order with ", " between them; an empty set writes nothing.
void print_member_list(TarvoEnv_ptr env, FILE* out, Set_t set)
{
  bool first = true;
  for (Set_Iterator_t it = Set_GetFirstIter(set); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
    if (!first) fprintf(out, ", ");
    first = false;
    print_expr(printer_of(env), out, (node_ptr)Set_GetMember(set, it));
  }
}

// Gives the text of a node as a string that manages its own memory, and frees the printer's
// buffer. A null result becomes the empty string, so callers can append it without a test.
std::string sprint(TarvoEnv_ptr env, node_ptr n)
{
  char* s = Zelk_sprint(env, n);
  std::string out = s != nullptr ? s : "";
  free(s);
  return out;
}

}  // namespace

// Writes the body of one component in the order interface, contracts, refinement, behaviour; the
// COMPONENT line itself comes from ZelkSpec_print. Parametric declarations are written only while
// they are not instantiated, because their instances already appear among the ordinary ports,
// contracts and connections, and writing both would declare the same things twice.
void ZelkComponent_print(const ZelkComponent_ptr self, FILE* out)
{
  TarvoEnv_ptr env = env_of(self);
  MasterPrinter_ptr p = printer_of(env);
  SymbTable_ptr st = ZelkComponent_get_symb_table(self);
  fprintf(out, "INTERFACE\n");
  for_symbols(self, ZELK_ITER_INTERFACE, ZELK_KIND_PORT | ZELK_KIND_PORT2, [&](node_ptr s) {
    // Stutter variables are left out of the port list, and so are the single elements of an array,
    // which the line of the array itself already covers.
    if (ZelkComponent_is_stutter_var(self, s) || SymbTable_is_symbol_array_var_element(st, s)) return;
    ZelkComponent_print_direction(self, p, out, s);
    fprintf(out, " PORT ");
    print_name(env, out, s);
    fprintf(out, ": ");
    print_symbol_type(self, out, s);
    if (SymbTable_is_var_non_continuous(st, s)) fprintf(out, " noncontinuous");
    fprintf(out, ";\n");
  });
  for (Oiter it = Olist_first(self->param_ports); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto pp = (node_ptr)Oiter_element(it);
    if (ZelkComponent_is_param_port_instantiated(self, pp)) continue;
    print_expr(p, out, pp);
    fprintf(out, ";\n");
  }
  for_symbols(self, ZELK_ITER_INTERFACE, ZELK_KIND_PARAMETER, [&](node_ptr s) {
    // A parameter with an architectural value is no longer open, so it is not declared again. The
    // parameter assumptions below are filtered by the same test.
    if (SymbTable_is_symbol_array_var_element(st, s) || has_arch_value(self, s)) return;
    fprintf(out, "PARAMETER ");
    print_name(env, out, s);
    fprintf(out, ": ");
    print_symbol_type(self, out, s);
    fprintf(out, ";\n");
  });
  for_symbols(self, ZELK_ITER_INTERFACE, ZELK_KIND_DEFINE, [&](node_ptr s) {
    fprintf(out, "DEFINE ");
    print_name(env, out, s);
    fprintf(out, ":= ");
    print_expr(p, out, SymbTable_get_define_body(st, s));
    fprintf(out, ";\n");
  });
  for (Oiter it = Olist_first(self->timer_decls); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto d = (node_ptr)Oiter_element(it);
    fprintf(out, "TIMER ");
    print_expr(p, out, car(d));
    fprintf(out, ": time elapsed since (");
    print_expr(p, out, cdr(d));
    fprintf(out, ");\n");
  }
  for (Oiter it = Olist_first(self->delay_decls); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto d = (node_ptr)Oiter_element(it);
    fprintf(out, "DELAY ");
    print_expr(p, out, car(d));
    fprintf(out, ": delay between (");
    print_expr(p, out, cdr(d));
    fprintf(out, ");\n");
  }
  fprintf(out, "\n");
  for (Oiter it = Olist_first(self->param_assumptions); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto f = (node_ptr)Oiter_element(it);
    Set_t vars = Zelk_get_vars_in_formula(self, f);
    bool open = false;
    // Looks for a variable without an architectural value and stops at the first one. With p fixed
    // and q open, an assumption over p and q is kept; one over p alone is left out, as is one
    // without variables.
    for (Set_Iterator_t v = Set_GetFirstIter(vars); !Set_IsEndIter(v) && !open; v = Set_GetNextIter(v)) {
      open = !has_arch_value(self, (node_ptr)Set_GetMember(vars, v));
    }
    // The set of variables was collected for this test alone and is released on both paths, before
    // the decision to skip.
    Set_ReleaseSet(vars);
    if (!open) continue;
    fprintf(out, "PARAMETER ASSUMPTIONS ");
    print_expr(p, out, f);
    fprintf(out, ";\n");
  }
  fprintf(out, "\n");
  for (Oiter it = Olist_first(self->contracts); !Oiter_is_end(it); it = Oiter_next(it)) {
    ZelkContract_print((ZelkContract_ptr)Oiter_element(it), out);
    fprintf(out, "\n");
  }
  for (Oiter it = Olist_first(self->param_contracts); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto c = (ParamZelkContract_ptr)Oiter_element(it);
    if (ZelkComponent_is_param_contract_instantiated(self, ParamZelkContract_get_id(c))) continue;
    ParamZelkContract_print(c, out);
  }
  fprintf(out, "\n");
  for (Oiter it = Olist_first(self->ltlspecs); !Oiter_is_end(it); it = Oiter_next(it)) {
    fprintf(out, "ASSERTION NAME ");
    // The element pairs the assertion with further data; its first part is written after the
    // keyword, and that part starts with the assertion's name, which is what
    // ZelkComponent_get_ltlspec_ids_as_string picks out.
    print_expr(p, out, car((node_ptr)Oiter_element(it)));
    fprintf(out, ";\n");
  }
  if (self->async) fprintf(out, "ASYNC ");
  fprintf(out, "REFINEMENT\n");
  // A component may have no behaviour; then neither variables nor the INIT to URGENT sections at
  // the end are written.
  if (self->behaviour != nullptr) {
    for_symbols(self, ZELK_ITER_REFINEMENT, ZELK_KIND_BEHAVIOUR_VAR, [&](node_ptr s) {
      if (SymbTable_is_symbol_array_var_element(st, s)) return;
      fprintf(out, "VAR ");
      print_name(env, out, s);
      fprintf(out, ": ");
      print_symbol_type(self, out, s);
      if (SymbTable_is_var_non_continuous(st, s)) fprintf(out, " noncontinuous");
      fprintf(out, ";\n");
    });
    // Before the compilation is completed (and after instantiation) the
    // variables of the behaviour are declared only there: they are written
    // as they were read.
    for (Oiter it = HrcNode_get_state_variables_iter(self->behaviour); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto entry = (node_ptr)Oiter_element(it);
      // Variables known to the symbol table were written by the loop above. Skipping them here
      // keeps each variable to one declaration, whichever stage the component is in.
      if (entry == nullptr || ZelkComponent_is_symbol_declared(self, car(entry))) continue;
      fprintf(out, "VAR ");
      print_expr(p, out, car(entry));
      fprintf(out, ": ");
      node_ptr type = cdr(entry);
      // The mark for a noncontinuous variable wraps the type node, whereas the language puts the
      // word after the type. The wrapper is therefore taken off before printing and its word
      // written at the end.
      const bool non_continuous = type != nullptr && node_get_type(type) == NON_CONTINUOUS;
      print_type_node(p, out, non_continuous ? car(type) : type);
      if (non_continuous) fprintf(out, " noncontinuous");
      fprintf(out, ";\n");
    }
  }
  for_symbols(self, ZELK_ITER_REFINEMENT, ZELK_KIND_DEFINE, [&](node_ptr s) {
    fprintf(out, "DEFINE ");
    print_name(env, out, s);
    fprintf(out, ":= ");
    print_expr(p, out, SymbTable_get_define_body(st, s));
    fprintf(out, ";\n");
  });
  for (Oiter it = Olist_first(self->subs); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto s = (node_ptr)Oiter_element(it);
    fprintf(out, "SUB ");
    print_expr(p, out, car(s));
    fprintf(out, ": ");
    print_expr(p, out, cdr(s));
    fprintf(out, ";\n");
  }
  for (Oiter it = Olist_first(self->param_subs); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto d = (node_ptr)Oiter_element(it);
    node_ptr guard = cdr(d);
    // A guard that has become false means that the declaration contributes no instance, so it is
    // dropped. A declaration without a guard goes on to the next test.
    if (guard != nullptr && ExprMgr_is_false(exprs_of(env), guard)) continue;
    node_ptr part = car(d);
    bool parametric;
    if (node_get_type(part) == ZELK_SUB) {
      // A single parametric instance counts as instantiated once its name is found among the
      // subcomponents, where the loop over the plain SUB entries has already written it.
      parametric = find_assoc(self->sub_assoc, NodeMgr_find_atom(nodes_of(env), car(part))) == nullptr;
    } else {
      node_ptr size = cdr(car(cdr(part)));
      // For an array of instances the size decides: with a number the array is no longer
      // parametric and is skipped, while a missing or symbolic size keeps the declaration.
      parametric = size == nullptr || node_get_type(size) != NUMBER;
    }
    if (!parametric) continue;
    print_expr(p, out, d);
    fprintf(out, ";\n");
  }
  for (Oiter it = Olist_first(self->connections); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto c = (node_ptr)Oiter_element(it);
    fprintf(out, "CONNECTION ");
    print_expr(p, out, car(c));
    fprintf(out, " := ");
    print_expr(p, out, cdr(c));
    fprintf(out, ";\n");
  }
  for (Oiter it = Olist_first(self->param_connections); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto c = (ParamZelkConnection_ptr)Oiter_element(it);
    if (!ZelkComponent_is_param_connection_instantiated(self, c)) ParamZelkConnection_print(c, out);
  }
  fprintf(out, "\n");
  // The constant true restricts nothing, so no CONSTRAINT section is written for it.
  if (!ExprMgr_is_true(exprs_of(env), self->constraint)) {
    fprintf(out, "CONSTRAINT\n");
    print_expr(p, out, self->constraint);
    fprintf(out, "\n");
  }
  for (Oiter it = Olist_first(self->ltlspecs_ref); !Oiter_is_end(it); it = Oiter_next(it)) {
    fprintf(out, "ASSERTION NAME ");
    print_expr(p, out, car((node_ptr)Oiter_element(it)));
    fprintf(out, ";\n");
  }
  // The refinements come after the SUB declarations whose instances they mention. A contract
  // without a refinement set gets no line.
  for (Oiter it = Olist_first(self->contracts); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto k = (ZelkContract_ptr)Oiter_element(it);
    Set_t set = ZelkComponent_get_contract_refinement(self, k);
    if (set == nullptr) continue;
    fprintf(out, "CONTRACT ");
    print_expr(p, out, ZelkContract_get_id(k));
    fprintf(out, " REFINEDBY ");
    print_member_list(env, out, set);
    fprintf(out, ";\n");
  }
  for (auto& [k, v] : entries(self->param_refine_assoc)) {
    if (ZelkComponent_is_param_refinedby_instantiated(self, (node_ptr)k)) continue;
    // The key is the clause's header (the contract's name with its index,
    // guard and bound), or the name alone.
    auto key = (node_ptr)k;
    // The contract is looked up by its bare name, which has to be taken out of the header first.
    // If it is found, its own header is printed, with index, guard and bound; if not, the key
    // itself is written in its place.
    ParamZelkContract_ptr c = ZelkComponent_get_param_contract(self, node_get_type(key) == CONS ? car(key) : key);
    if (c != nullptr) {
      ParamNodes_print_param_contract_head(env, ParamZelkContract_get_header_node(c), p, out);
    } else {
      fprintf(out, "CONTRACT ");
      print_expr(p, out, (node_ptr)k);
    }
    fprintf(out, "\n REFINEDBY ");
    print_member_list(env, out, (Set_t)v);
    fprintf(out, ";\n");
  }
  fprintf(out, "\n");
  for (auto& [k, v] : entries(self->validation_props)) {
    auto prop = (ZelkValidationProp_ptr)v;
    // Properties that come from the architectural context are kept out of the component's text.
    if (!ZelkValidationProp_is_arch_context_property(env, prop)) ZelkValidationProp_print(env, prop, out);
  }
  if (self->behaviour != nullptr) {
    print_section(env, out, "INIT", HrcNode_get_init_exprs_iter(self->behaviour), true);
    print_section(env, out, "TRANS", HrcNode_get_trans_exprs_iter(self->behaviour), true);
    print_section(env, out, "INVAR", HrcNode_get_invar_exprs_iter(self->behaviour), true);
    print_section(env, out, "FAIRNESS", HrcNode_get_justice_exprs_iter(self->behaviour), true);
    // Unlike in the four sections before, an urgent condition that is true is still written: it
    // makes each state urgent, so dropping it would change the meaning.
    print_section(env, out, "URGENT", HrcNode_get_urgent_exprs_iter(self->behaviour), false);
  }
}

// Writes the time requirement, then the system component, then the remaining ones in list order.
// If both time requirements are set, the discrete one is written.
void ZelkSpec_print(const ZelkSpec_ptr self, FILE* out)
{
  TarvoEnv_ptr env = env_of(self);
  MasterPrinter_ptr p = printer_of(env);
  if (self->required_discrete_time) {
    fprintf(out, "@requires discrete-time\n\n");
  } else if (self->required_hybrid_time) {
    fprintf(out, "@requires hybrid-time\n\n");
  }
  if (self->system != nullptr) {
    fprintf(out, "COMPONENT ");
    print_expr(p, out, ZelkComponent_get_name(self->system));
    // A component named "system" is recognised by its name alone; another top component needs the
    // word after its name, as in "COMPONENT Plant system". The names are compared as nodes and not
    // as text.
    if (ZelkComponent_get_name(self->system) != Zelk_atom(env, "system")) fprintf(out, " system");
    fprintf(out, "\n");
    ZelkComponent_print(self->system, out);
    fprintf(out, "\n");
  }
  for (Oiter it = Olist_first(self->component_list); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto c = (ZelkComponent_ptr)Oiter_element(it);
    // The system component is also met in the list and was written above, so it is passed over
    // here.
    if (c == self->system) continue;
    fprintf(out, "COMPONENT ");
    print_expr(p, out, ZelkComponent_get_name(c));
    fprintf(out, "\n");
    ZelkComponent_print(c, out);
    fprintf(out, "\n");
  }
}

// Lists two names for each contract and two for each contract that refines it, in that order. A
// contract c refined by a.g gives "c.ASSUMPTION,c.GUARANTEE,a.g.ASSUMPTION,a.g.GUARANTEE". Repeats
// are kept, so a.g appears again if a second contract is refined by it. The caller frees the
// result.
char* ZelkComponent_get_contract_ids_as_string(const ZelkComponent_ptr self)
{
  TarvoEnv_ptr env = env_of(self);
  std::vector<std::string> items;
  for (Oiter it = Olist_first(self->contracts); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto k = (ZelkContract_ptr)Oiter_element(it);
    std::string id = sprint(env, ZelkContract_get_id(k));
    items.push_back(id + ".ASSUMPTION");
    items.push_back(id + ".GUARANTEE");
    Set_t set = ZelkComponent_get_contract_refinement(self, k);
    for (Set_Iterator_t s = Set_GetFirstIter(set); !Set_IsEndIter(s); s = Set_GetNextIter(s)) {
      std::string sub = sprint(env, (node_ptr)Set_GetMember(set, s));
      items.push_back(sub + ".ASSUMPTION");
      items.push_back(sub + ".GUARANTEE");
    }
  }
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i > 0 ? "," : "") + items[i];
  return util_strsav(out.c_str());
}

// Lists the assertions of the interface first and those of the refinement after them. The comma
// depends on the text so far, so it is also right at the change from one list to the other. The
// caller frees the result.
char* ZelkComponent_get_ltlspec_ids_as_string(const ZelkComponent_ptr self)
{
  TarvoEnv_ptr env = env_of(self);
  std::string out;
  for (Olist_ptr l : {self->ltlspecs, self->ltlspecs_ref}) {
    for (Oiter it = Olist_first(l); !Oiter_is_end(it); it = Oiter_next(it)) {
      if (!out.empty()) out += ",";
      out += sprint(env, car(car((node_ptr)Oiter_element(it))));
    }
  }
  return util_strsav(out.c_str());
}

char* ZelkComponent_get_contract_and_ltlspec_ids_as_string(const ZelkComponent_ptr self)
{
  char* a = ZelkComponent_get_contract_ids_as_string(self);
  char* b = ZelkComponent_get_ltlspec_ids_as_string(self);
  // The comma is added only when both lists have entries; a component with contracts and no
  // assertions gets no trailing comma.
  std::string out = std::string(a) + (a[0] != '\0' && b[0] != '\0' ? "," : "") + b;
  free(a);
  free(b);
  return util_strsav(out.c_str());
}

// Writes the specification to tmp.jov with each contract of the system component split by the
// conjuncts of its guarantee. A contract c that guarantees g1 & g2 becomes c_1 with g1 and c_2
// with g2, both with c's assumption and refinement. The work is done on a copy, so the caller's
// contracts stay as they are. Returns 0 on success and a negative value otherwise.
int ZelkSpec_print_model_tl_contracts_guarantee_conjucts_splitted(const ZelkSpec_ptr self)
{
  TarvoEnv_ptr env = env_of(self);
  ZelkSpec_ptr copy = ZelkSpec_copy(self);
  ZelkComponent_ptr sys = ZelkSpec_get_system(copy);
  struct Piece {
    ZelkContract_ptr contract;
    Set_t refinement;
  };
  // The new contracts are gathered here first and added later, because the loop below still walks
  // the list that is about to be cleared and reads the refinements of its contracts.
  std::vector<Piece> pieces;
  if (sys != nullptr) {
    for (Oiter it = Olist_first(sys->contracts); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto k = (ZelkContract_ptr)Oiter_element(it);
      Olist_ptr conj = ZelkNode_split_formula_conjucts(env, ZelkContract_get_guarantee(k));
      // Progress lines go to the contract layer's logger.
      auto logger = (Logger_ptr)TarvoEnv_get_value(env, ZELK_ENV_LOGGER);
      if (logger != nullptr) {
        Logger_vnlog(logger, printer_of(env), OptsHandler_of(env), 3, "%s: ",
                     "ZelkSpec_print_model_tl_contracts_guarantee_conjucts_splitted");
        Logger_vnlog(logger, printer_of(env), OptsHandler_of(env), 3, "Contract %N: splitted in %d conjucts\n",
                     ZelkContract_get_id(k), Olist_get_size(conj));
      }
      Set_t ref = ZelkComponent_get_contract_refinement(sys, k);
      int i = 1;
      for (Oiter c = Olist_first(conj); !Oiter_is_end(c); c = Oiter_next(c), ++i) {
        ZelkContract_ptr piece =
            ZelkContract_create_from_assertions(env, ZelkContract_get_assumption(k), (node_ptr)Oiter_element(c));
        ZelkContract_set_id(piece, Zelk_build_symbol(env, ZelkContract_get_id(k), nullptr,
                                                     ("_" + std::to_string(i)).c_str()));
        // Each piece gets its own copy of the refinement set, since the pieces are registered
        // separately and the original belongs to a contract that is removed below.
        pieces.push_back({piece, ref != nullptr ? Set_Copy(ref) : nullptr});
      }
      Olist_destroy(conj);
    }
    ZelkComponent_clear_contracts(sys);
    for (Piece& piece : pieces) {
      ZelkComponent_add_contract(sys, piece.contract);
      if (piece.refinement != nullptr) {
        // The refinement is attached after its contract has been added, under the new name with
        // the suffix.
        ZelkComponent_add_refinedby(sys, ZelkContract_get_id(piece.contract), piece.refinement);
      }
    }
  }
  // Written completely or not at all.
  int status = -1;
  OutFileScope out(OutFile_try_open(env, "tmp.jov"));
  if (out.get() != nullptr) {
    ZelkSpec_print(copy, out.stream());
    status = out.commit() ? 0 : EOF;  // the status of closing the file
  }
  ZelkSpec_destroy(copy);
  return status;
}
