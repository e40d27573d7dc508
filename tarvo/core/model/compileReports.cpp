// Model reports over a flat model: variables with their types and bit
// counts, predicates, and the removal of assignments from constraints.
#include <cstring>
#include <string>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compile.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/pne/pne.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/fsm/bdd/BddFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
MasterPrinter_ptr printer_of(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }

// sprint_node hands back a C buffer that is released here once it is copied. A null result becomes
// an empty string, and freeing null does nothing.
std::string text_of(TarvoEnv_ptr env, node_ptr n) {
  char* t = sprint_node(printer_of(env), n);
  std::string s = t != nullptr ? t : "";
  free(t);
  return s;
}

// Reporting the error leaves through the error manager. Because of the noreturn mark, callers can
// end a switch with this call and need no return value after it.
[[noreturn]] void unsupported(TarvoEnv_ptr env) { ErrorMgr_rpterr(ErrorMgr_of(env), "Unsupported type found."); }

// Selected variables of the default-class layers, in layer order.
NodeList_ptr selected_vars(SymbTable_ptr st, bool state, bool frozen, bool input) {
  // The caller owns the returned list and destroys it. The list may be empty but is not null.
  NodeList_ptr out = NodeList_create();
  array_t* layers = SymbTable_get_class_layer_names(st, nullptr);
  for (int i = 0; layers != nullptr && i < array_count(layers); ++i) {
    SymbLayer_ptr layer = SymbTable_get_layer(st, array_fetch(char*, layers, i));
    if (layer == nullptr) continue;
    SymbLayerIter iter;
    SymbLayer_gen_iter(layer, &iter, STT_VAR);
    for (; !SymbLayer_iter_is_end(layer, &iter); SymbLayer_iter_next(layer, &iter)) {
      node_ptr v = SymbLayer_iter_get_symbol(layer, &iter);
      // Each flag enables one kind, and a symbol is appended once however many tests match. With
      // all three flags false the result is empty, which Compile_show_vars relies on to get an
      // empty group for a kind that was not asked for.
      if ((state && SymbTable_is_symbol_state_var(st, v)) || (frozen && SymbTable_is_symbol_frozen_var(st, v)) ||
          (input && SymbTable_is_symbol_input_var(st, v))) {
        NodeList_append(out, v);
      }
    }
  }
  return out;
}

}  // namespace

// Replaces each assignment that is a conjunct of the expression by true and joins the rest again
// with ExprMgr_and. For (x := 1) & p the operands become true and p. Only AND nodes are opened: an
// EQDEF below another operator stays as it is. A null expression gives true.
node_ptr Compile_remove_assignments(TarvoEnv_ptr env, node_ptr expr) {
  ExprMgr_ptr em = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  // Post-order over the AND tree with explicit stacks.
  struct Frame { node_ptr e; bool expanded; };
  // A frame is seen twice when it is an AND: first to schedule its operands, then, with expanded
  // set, to combine their results. Every finished subtree leaves exactly one entry in results, so
  // the final back() is the answer for the root.
  std::vector<Frame> stack{{expr, false}};
  std::vector<node_ptr> results;
  while (!stack.empty()) {
    Frame f = stack.back();
    stack.pop_back();
    node_ptr e = f.e;
    if (!f.expanded) {
      if (e == nullptr || node_get_type(e) == EQDEF) {
        results.push_back(ExprMgr_true(em));
      } else if (node_get_type(e) == AND) {
        // Pushed in reverse of the order of work: the left operand is popped first, then the right
        // one, and the AND itself once both results are ready.
        stack.push_back({e, true});
        stack.push_back({cdr(e), false});
        stack.push_back({car(e), false});
      } else {
        results.push_back(e);
      }
      continue;
    }
    // The right result was pushed last, so it comes off first. Swapping the two pops would reverse
    // the operands of the conjunction.
    node_ptr r = results.back();
    results.pop_back();
    node_ptr l = results.back();
    results.pop_back();
    results.push_back(ExprMgr_and(em, l, r));
  }
  return results.back();
}

// Turns a symbol table type into a type node in the shape Compile_print_type reads. Every node is
// obtained through NodeMgr_find_node, so Compile_print_summary can compare types by pointer. Array
// types recurse into their element type, and a tag without a case ends in an error.
node_ptr Compile_get_var_type(TarvoEnv_ptr env, SymbType_ptr type) {
  NodeMgr_ptr nodes = nodes_of(env);
  switch (SymbType_get_tag(type)) {
    case SYMB_TYPE_BOOLEAN: return NodeMgr_find_node(nodes, BOOLEAN, nullptr, nullptr);
    case SYMB_TYPE_ENUM:
    {
      // Shared cells, so that equal types are the same node (the summary
      // counts variables per type node); values in their declared order.
      std::vector<node_ptr> values;
      for (node_ptr l = SymbType_get_enum_type_values(type); l != nullptr; l = cdr(l)) {
        values.push_back(NodeMgr_find_atom(nodes, car(l)));
      }
      node_ptr list = nullptr;
      // Built from the last value back, because a shared cell can be looked up only when its tail
      // exists: for {a, b, c} first (c), then (b c), then (a b c).
      for (auto it = values.rbegin(); it != values.rend(); ++it) list = NodeMgr_find_node(nodes, CONS, *it, list);
      return NodeMgr_find_node(nodes, SCALAR, list, nullptr);
    }
    case SYMB_TYPE_INTEGER: return NodeMgr_find_node(nodes, INTEGER, nullptr, nullptr);
    case SYMB_TYPE_REAL: return NodeMgr_find_node(nodes, REAL, nullptr, nullptr);
    case SYMB_TYPE_CLOCK: return NodeMgr_find_node(nodes, CLOCK, nullptr, nullptr);
    case SYMB_TYPE_SIGNED_WORD:
    case SYMB_TYPE_UNSIGNED_WORD:
      return NodeMgr_find_node(nodes, SymbType_get_tag(type) == SYMB_TYPE_SIGNED_WORD ? SIGNED_WORD : UNSIGNED_WORD,
                               NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(SymbType_get_word_width(type)), nullptr),
                               nullptr);
    case SYMB_TYPE_WORDARRAY:
      // The address width sits on the left and the element type on the right. An integer array has
      // no width and keeps its element type on the left, so the printer descends through a
      // different side for each.
      return NodeMgr_find_node(nodes, WORDARRAY_TYPE,
                               NodeMgr_find_node(nodes, NUMBER, NODE_FROM_INT(SymbType_get_wordarray_awidth(type)), nullptr),
                               Compile_get_var_type(env, SymbType_get_wordarray_subtype(type)));
    case SYMB_TYPE_INTARRAY:
      return NodeMgr_find_node(nodes, INTARRAY_TYPE, Compile_get_var_type(env, SymbType_get_intarray_subtype(type)), nullptr);
    default:
      unsupported(env);
  }
}

// Prints one type and ends the line. Array types print their prefix and loop on the element type,
// so nesting needs no recursion, and the width limit counts just the value list of an enumeration,
// not the prefixes. A width of zero or less prints all the values.
void Compile_print_type(TarvoEnv_ptr env, OStream_ptr out, node_ptr type, int width) {
  for (;;) {
    switch (node_get_type(type)) {
      case BOOLEAN: OStream_printf(out, "boolean\n"); return;
      case CLOCK: OStream_printf(out, "clock\n"); return;
      case INTEGER: OStream_printf(out, "integer\n"); return;
      case REAL: OStream_printf(out, "real\n"); return;
      case UNSIGNED_WORD: OStream_printf(out, "unsigned word[%d]\n", node_get_int(car(type))); return;
      case SIGNED_WORD: OStream_printf(out, "signed word[%d]\n", node_get_int(car(type))); return;
      case WORDARRAY_TYPE:
        OStream_printf(out, "array word[%d] of ", node_get_int(car(type)));
        type = cdr(type);
        continue;
      case INTARRAY_TYPE:
        OStream_printf(out, "array integer of ");
        type = car(type);
        continue;
      case SCALAR: {
        std::vector<std::string> values;
        for (node_ptr l = car(type); l != nullptr; l = cdr(l)) values.push_back(text_of(env, car(l)));
        size_t kept = values.size();
        // Finds how many values fit. Ten values of four characters at width 30: five take 30 with
        // their separators and still fit, the sixth makes 36. Values are then dropped until the
        // length is at most 30 - 19 = 11, which leaves one, and the output is "{v, (other 9
        // values)}".
        if (width > 0) {
          long length = 0;
          for (size_t i = 0; i < values.size(); ++i) {
            length += (long)values[i].size() + (i + 1 < values.size() ? 2 : 0);
            if (length > width) {
              kept = i + 1;
              // Once the list is too long, space for the closing note has to be freed as well, so
              // values that fitted before may go too. The test on kept stops at zero when even the
              // first value is too long.
              while (kept > 0 && length > width - 19) {
                --kept;
                length -= (long)values[kept].size() + 2;
              }
              break;
            }
          }
        }
        OStream_printf(out, "{");
        for (size_t i = 0; i < kept; ++i) {
          OStream_printf(out, "%s", values[i].c_str());
          // Compared with the full count and not with kept, so that the last printed value is
          // followed by a comma when the note about the others comes next.
          if (i + 1 < values.size()) OStream_printf(out, ", ");
        }
        if (kept < values.size()) OStream_printf(out, "(other %d values)", (int)(values.size() - kept));
        OStream_printf(out, "}\n");
        return;
      }
      default:
        unsupported(env);
    }
  }
}

// Prints the number of variables and then one line per distinct type with its count, in the order
// in which the types first occur in the list. With limit set, long enumerations are shortened to a
// width of 71.
void Compile_print_summary(TarvoEnv_ptr env, OStream_ptr out, SymbTable_ptr st, NodeList_ptr vars, const char* title,
                           bool limit) {
  OStream_printf(out, "Number of %s: %d\n", title, NodeList_get_length(vars));
  std::vector<std::pair<node_ptr, int>> counts;
  for (ListIter_ptr it = NodeList_get_first_iter(vars); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    node_ptr v = (node_ptr)NodeList_get_elem_at(vars, it);
    node_ptr t = Compile_get_var_type(env, SymbTable_get_var_type(st, v));
    bool found = false;
    for (auto& c : counts) {
      // Pointer equality is enough because Compile_get_var_type returns shared nodes. A type built
      // from fresh nodes would get a line for each variable.
      if (c.first == t) {
        ++c.second;
        found = true;
      }
    }
    if (!found) counts.emplace_back(t, 1);
  }
  for (const auto& c : counts) {
    OStream_printf(out, " %4d: ", c.second);
    Compile_print_type(env, out, c.first, limit ? 71 : 0);
  }
}

// Adds up the bits the listed variables need. A boolean counts 1 and a word its width. A type with
// no case here adds nothing to the sum, with a warning only when the verbose level is above 0, so
// the total can leave variables out silently.
int Compile_get_bits(const SymbTable_ptr st, const NodeList_ptr vars) {
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(st));
  int bits = 0;
  for (ListIter_ptr it = NodeList_get_first_iter(vars); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    node_ptr v = (node_ptr)NodeList_get_elem_at(vars, it);
    // Variable arrays keep their type under a separate accessor, so the kind of symbol decides
    // which one is asked.
    SymbType_ptr t = SymbTable_is_symbol_variable_array(st, v) ? SymbTable_get_variable_array_type(st, v)
                                                                : SymbTable_get_var_type(st, v);
    int multiplier = 1;
    for (;;) {
      if (SymbType_is_boolean(t)) {
        bits += multiplier;
      } else if (SymbType_is_enum(t)) {
        // The largest value index, n - 1, is what has to be encoded. An enumeration with a single
        // value is still counted as one bit, as is any other case where the logarithm comes out
        // below 1.
        const int n = llength(SymbType_get_enum_type_values(t));
        bits += multiplier * (n <= 1 ? 1 : std::max(1, Utils_log2_round((unsigned long)(n - 1))));
      } else if (SymbType_is_word(t)) {
        bits += multiplier * SymbType_get_word_width(t);
      } else if (SymbType_is_wordarray(t)) {
        multiplier *= SymbType_get_wordarray_awidth(t);
        t = SymbType_get_wordarray_subtype(t);
        continue;
      } else if (opt_verbose_level_gt(OptsHandler_of(env), 0)) {
        StreamMgr_ptr streams = StreamMgr_of(env);
        StreamMgr_print_error(streams, "**WARNING** For type ");
        SymbType_print(t, printer_of(env), StreamMgr_get_error_stream(streams));
        StreamMgr_print_error(streams, " not possible to compute bits.\n");
      }
      break;
    }
  }
  return bits;
}

// Three reports share this entry. total_only wins over defines_only and prints one summary;
// defines_only lists the defines with their types; otherwise the selected variables are listed,
// framed by summaries and a bit count unless vars_only is set. verbose turns off the shortening of
// long types.
void Compile_show_vars(TarvoEnv_ptr env, bool total_only, bool defines_only, bool vars_only, bool state, bool frozen,
                       bool input, OStream_ptr out, bool verbose) {
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  if (!total_only && defines_only) {
    OStream_inc_indent_size(out);
    SymbTableIter iter;
    SYMB_TABLE_FOREACH(st, iter, STT_DEFINE) {
      node_ptr d = SymbTable_iter_get_symbol(st, &iter);
      OStream_nprintf(out, printer_of(env), "%N : ", d);
      SymbType_print(TypeChecker_get_expression_type(SymbTable_get_type_checker(st), d, nullptr), printer_of(env),
                     OStream_get_stream(out));
      OStream_printf(out, "\n");
    }
    OStream_dec_indent_size(out);
    return;
  }
  NodeList_ptr selected = selected_vars(st, state, frozen, input);
  if (total_only) {
    Compile_print_summary(env, out, st, selected, "all selected variables", !verbose);
    NodeList_destroy(selected);
    return;
  }
  NodeList_ptr inputs = nullptr, states = nullptr, frozens = nullptr;
  // The groups are selected again, one kind at a time, with the caller's flags. A kind that is
  // switched off gives an empty list and is reported with a count of 0.
  if (!vars_only) {
    inputs = selected_vars(st, false, false, input);
    states = selected_vars(st, state, false, false);
    frozens = selected_vars(st, false, frozen, false);
    Compile_print_summary(env, out, st, inputs, "Input Variables", !verbose);
    Compile_print_summary(env, out, st, states, "State Variables", !verbose);
    Compile_print_summary(env, out, st, frozens, "Frozen Variables", !verbose);
  }
  OStream_inc_indent_size(out);
  for (ListIter_ptr it = NodeList_get_first_iter(selected); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    node_ptr v = (node_ptr)NodeList_get_elem_at(selected, it);
    // The selection admits only these three kinds, so reaching the inside means that selected_vars
    // and this loop no longer agree.
    if (!SymbTable_is_symbol_state_var(st, v) && !SymbTable_is_symbol_frozen_var(st, v) &&
        !SymbTable_is_symbol_input_var(st, v)) {
      UTILS_UNREACHABLE();
    }
    const std::string name = text_of(env, v);
    OStream_printf(out, "%s : ", name.c_str());
    // The room for the type shrinks with the name: a name of 7 characters leaves 70 for the values
    // of an enumeration.
    Compile_print_type(env, out, Compile_get_var_type(env, SymbTable_get_var_type(st, v)),
                       verbose ? 0 : 77 - (int)name.size());
  }
  OStream_dec_indent_size(out);
  if (!vars_only) {
    // The three lists exist only when vars_only is false, the same condition under which they were
    // filled above, and they are released in this block.
    const int fb = Compile_get_bits(st, frozens), ib = Compile_get_bits(st, inputs), sb = Compile_get_bits(st, states);
    OStream_printf(out, "Number of bits: %d (%d frozen, %d input, %d state)\n", fb + ib + sb, fb, ib, sb);
    NodeList_destroy(inputs);
    NodeList_destroy(states);
    NodeList_destroy(frozens);
  }
  NodeList_destroy(selected);
}

// Collects predicates in one set from two sources, the constraint sections of the flat hierarchy
// and the assignments of the variables, and prints them to the output stream of the environment.
// The flat hierarchy must be registered before the call.
void Compile_print_predicates(TarvoEnv_ptr env) {
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
  if (FlatHierarchy_get_urgent(fh) != nullptr) {
    StreamMgr_print_error(StreamMgr_of(env), "Print predicates of models with URGENT constraints is not supported\n");
    UTILS_UNREACHABLE();
  }
  MasterCompilePredicateNormaliser_ptr n = MasterCompilePredicateNormaliser_create(st);
  Set_t preds = Set_MakeEmpty();
  // Sections that are absent are null and are skipped. The set is passed by address, so the
  // normaliser can replace it as it adds members.
  for (node_ptr e : {FlatHierarchy_get_init(fh), FlatHierarchy_get_invar(fh), FlatHierarchy_get_trans(fh),
                     FlatHierarchy_get_input(fh), FlatHierarchy_get_justice(fh), FlatHierarchy_get_compassion(fh)}) {
    if (e == nullptr) continue;
    MasterCompilePredicateNormaliser_get_predicates_only(n, &preds, MasterCompilePredicateNormaliser_normalise_expr(n, e, true));
  }
  NodeList_ptr vars = selected_vars(st, true, true, true);
  NodeMgr_ptr nodes = nodes_of(env);
  for (ListIter_ptr it = NodeList_get_first_iter(vars); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    node_ptr v = (node_ptr)NodeList_get_elem_at(vars, it);
    // An assignment is filed under the variable itself, its initial value or its next value, so
    // all three keys are looked up. The equation is put together again from key and right side, so
    // that the normaliser sees the whole assignment and not just the value.
    for (node_ptr key : {v, NodeMgr_find_node(nodes, SMALLINIT, v, nullptr), NodeMgr_find_node(nodes, NEXT, v, nullptr)}) {
      node_ptr a = FlatHierarchy_lookup_assign(fh, key);
      if (a == nullptr) continue;
      node_ptr eq = NodeMgr_find_node(nodes, EQDEF, key, a);
      MasterCompilePredicateNormaliser_get_predicates_only(n, &preds, MasterCompilePredicateNormaliser_normalise_expr(n, eq, true));
    }
  }
  NodeList_destroy(vars);
  StreamMgr_ptr streams = StreamMgr_of(env);
  StreamMgr_print_output(streams, "\nFSM consists of the following Predicates:\n");
  SET_FOREACH(preds, it) StreamMgr_nprint_output(streams, printer_of(env), "%N\n\n", (node_ptr)Set_GetMember(preds, it));
  Set_ReleaseSet(preds);
  MasterCompilePredicateNormaliser_destroy(n);
}

void Compile_write_coi_prop(TarvoEnv_ptr env, Set_t cone, Set_t props, OStream_ptr out) {
  const PropPrintFormat format = (PropPrintFormat)get_prop_print_method(OptsHandler_of(env));
  const char* word;
  // An empty set takes the singular form as well. From two properties on they are numbered from 1,
  // and the closing word changes from "has" to "share".
  if (Set_GiveCardinality(props) < 2) {
    OStream_printf(out, "Propert%s", "y ");
    SET_FOREACH(props, it) Prop_print((Prop_ptr)Set_GetMember(props, it), out, format);
    word = "has";
  } else {
    OStream_printf(out, "Propert%s", "ies\n");
    int n = 1;
    SET_FOREACH(props, it) {
      OStream_printf(out, "\t%d) ", n++);
      Prop_print((Prop_ptr)Set_GetMember(props, it), out, format);
      OStream_printf(out, "\n");
    }
    word = "share";
  }
  OStream_printf(out, "%s COI:\n", word);
  OStream_printf(out, "   {\n   ");
  bool first = true;
  SET_FOREACH(cone, it) {
    // The separator is written before each element except the first, so no comma trails the last
    // one and an empty cone prints just the braces.
    if (!first) OStream_printf(out, ",\n   ");
    first = false;
    OStream_nprintf(out, printer_of(env), "%N", (node_ptr)Set_GetMember(cone, it));
  }
  OStream_printf(out, "\n   }\n");
}

// Both parts are optional: a null machine skips the statistics. Only these go to `file`; the
// predicates are written to the output stream of the environment, wherever that points. The stream
// wrapper is flushed before it is destroyed, so the statistics are out before the predicates
// start.
int Compile_print_fsm_stats(TarvoEnv_ptr env, BddFsm_ptr bdd_fsm, FILE* file, bool print_preds) {
  if (bdd_fsm != nullptr) {
    OStream_ptr out = OStream_create(file);
    BddFsm_print_info(bdd_fsm, out);
    OStream_flush(out);
    OStream_destroy_safe(out);
  }
  if (print_preds) Compile_print_predicates(env);
  return 0;
}
