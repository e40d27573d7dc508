// The precision of the abstraction (its predicates and mirrors): filled
// from the PRED and MIRROR declarations of the flat model, printed, and
// saved to and read from precision files.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kavri/core/abstraction/AbstractionMgr.h"
#include "kavri/core/abstraction/abstraction.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compile.h"
#include "tarvo/core/compile/compileCheck.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/pne/pne.h"
#include "tarvo/core/compile/symb_table/ResolveSymbol.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/BiMap.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/StreamMgr.h"

namespace {

// Moves predicates and mirrors between the flat model, the abstraction manager, the output stream
// and precision files. Each operation first builds an Env, which gathers borrowed pointers from
// the environment and so needs the package to be started. Expressions are flattened and normalised
// on the way in, so the manager's duplicate tests compare one common form. Mirrors enter as
// Boolean variables or as single bits. What was added before an error stays in the manager, since
// nothing is rolled back.
struct Env {
  TarvoEnv_ptr env;
  AbstractionMgr_ptr mgr;
  SymbTable_ptr st;
  MasterNormalizer_ptr norm;
  MasterPrinter_ptr printer;
  StreamMgr_ptr streams;
  BoolEnc_ptr bool_enc;
  explicit Env(TarvoEnv_ptr e)
      : env(e),
        mgr(AbstractionMgr_of(e)),
        st((SymbTable_ptr)TarvoEnv_get_value(e, ENV_SYMB_TABLE)),
        norm((MasterNormalizer_ptr)TarvoEnv_get_value(e, ENV_NODE_NORMALIZER)),
        printer((MasterPrinter_ptr)TarvoEnv_get_value(e, ENV_WFF_PRINTER)),
        streams((StreamMgr_ptr)TarvoEnv_get_value(e, ENV_STREAM_MANAGER)),
        bool_enc((BoolEnc_ptr)TarvoEnv_get_value(e, ENV_BOOL_ENCODER))
  {
  }
  node_ptr normalize(node_ptr n) const { return MasterNormalizer_normalize_node(norm, n); }
};

// The mirror units of a variable: itself when Boolean, else its bits.
void add_mirror_units(const Env& e, node_ptr var)
{
  SymbType_ptr t = SymbTable_get_var_type(e.st, var);
  if (t != nullptr && SymbType_is_boolean(t)) {
    if (!AbstractionMgr_has_mirror(e.mgr, var)) AbstractionMgr_add_mirror(e.mgr, var);
    return;
  }
  NodeList_ptr bits = BoolEnc_get_var_bits(e.bool_enc, var);
  for (ListIter_ptr it = NodeList_get_first_iter(bits); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    auto b = (node_ptr)NodeList_get_elem_at(bits, it);
    if (!AbstractionMgr_has_mirror(e.mgr, b)) AbstractionMgr_add_mirror(e.mgr, b);
  }
  // The list of bits belongs to this function and is released here; the nodes in it are what the
  // manager was given.
  NodeList_destroy(bits);
}

std::vector<node_ptr> list_items(node_ptr list)
{
  // The copy in a vector lets read_precision_from_file walk the list backwards. A null list gives
  // an empty vector.
  std::vector<node_ptr> items;
  for (node_ptr l = list; l != nullptr; l = cdr(l)) items.push_back(car(l));
  return items;
}

// The caller owns the returned string and releases it with free.
char* printed(MasterPrinter_ptr printer, node_ptr n) { return sprint_node(printer, n); }

}  // namespace

// Takes all declarations, or one predicate and one mirror by zero-based index, where a negative
// index means none. Predicates come first, and a failure among them returns 1 before any mirror is
// looked at. Returns 0 on success.
int Abstraction_compute_precision(TarvoEnv_ptr env, bool all, int pred_index, int mirror_index)
{
  Env e(env);
  auto fh = (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  bool failed = false;
  if (all || pred_index >= 0) {
    MasterCompilePredicateNormaliser_ptr pn = MasterCompilePredicateNormaliser_create(e.st);
    int position = 0;
    for (node_ptr decl : list_items(FlatHierarchy_get_preds(fh))) {
      if (all || position == pred_index) {
        node_ptr name = car(car(decl));
        node_ptr expr = cdr(car(decl));
        if (name != nullptr) {
          // A CONTEXT node is rebuilt as a DOT node with the same two children before the name is
          // normalised and looked up in the symbol table.
          if (node_get_type(name) == CONTEXT) name = NodeMgr_find_node(nodes, DOT, car(name), cdr(name));
          name = e.normalize(name);
          ResolveSymbol_ptr rs = SymbTable_resolve_symbol(e.st, name, nullptr);
          if (ResolveSymbol_is_defined(rs)) {
            StreamMgr_nprint_error(e.streams, e.printer,
                                   "Error: found a predicate name with same name of another previously\n"
                                   "       declared symbol: '%N'\n",
                                   name);
            failed = true;
            // Leaves the loop before the predicate is added. The index message below is then
            // suppressed, because failed is already set.
            break;
          }
        }
        bool boolean = false;
        // The checks run under the error manager's protection, so one that raises an error makes
        // checked false and does not leave this function. In that case boolean keeps its initial
        // false.
        const bool checked = ErrorMgr_protect(ErrorMgr_of(env), [&] {
          Compile_check_next(e.st, expr, nullptr, true);
          SymbType_ptr t = TypeChecker_get_expression_type(SymbTable_get_type_checker(e.st), expr, nullptr);
          if (t != nullptr && !SymbType_is_boolean(t) && !SymbType_is_error(t)) {
            StreamMgr_nprint_error(e.streams, e.printer, "Error: found non boolean predicate\n%N\n", expr);
          }
          boolean = t != nullptr && SymbType_is_boolean(t);
        });
        // A declaration that fails its checks is still taken; the walk
        // stops after it.
        if (!checked || !boolean) failed = true;
        // Defines are expanded and the result normalised before the duplicate test. Two
        // declarations that reduce to the same form therefore give one predicate, and the name of
        // the second is not used.
        node_ptr p = e.normalize(Compile_FlattenSexpExpandDefine(e.st, expr, nullptr));
        p = MasterCompilePredicateNormaliser_normalise_expr(pn, p, true);
        if (!AbstractionMgr_has_predicate(e.mgr, p)) {
          if (name != nullptr) {
            char* text = printed(e.printer, name);
            AbstractionMgr_add_predicate_with_name(e.mgr, p, text);
            free(text);
          } else {
            AbstractionMgr_add_predicate(e.mgr, p);
          }
        }
      }
      ++position;
      if (failed) break;
    }
    MasterCompilePredicateNormaliser_destroy(pn);
    // After a full walk position is the number of declarations. With five predicates, index 4 is
    // the last valid one and 5 is reported as invalid.
    if (!failed && pred_index >= position) {
      StreamMgr_print_error(e.streams, "Invalid predicate index.\n");
      failed = true;
    }
  }
  if (failed) return 1;
  if (!all && mirror_index < 0) return 0;
  int position = 0;
  for (node_ptr decl : list_items(FlatHierarchy_get_mirrors(fh))) {
    if (all || position == mirror_index) {
      node_ptr var = Compile_FlattenSexp(e.st, car(decl), nullptr);
      if (!SymbTable_is_symbol_var(e.st, var)) {
        StreamMgr_nprint_error(e.streams, e.printer, "Error: mirror %N is not a variable\n", var);
        return 1;
      }
      // Checked before the mirror is added, since a variable that is not Boolean is split into its
      // bits, and an infinite domain has no finite set of them.
      if (SymbType_is_infinite_precision(SymbTable_get_var_type(e.st, var))) {
        StreamMgr_nprint_error(e.streams, e.printer,
                               "Error: mirror %N has infinite precision domain, which is not supported yet\n", var);
        return 1;
      }
      add_mirror_units(e, e.normalize(var));
    }
    ++position;
  }
  if (mirror_index >= position) {
    StreamMgr_print_error(e.streams, "Invalid mirror index.\n");
    return 1;
  }
  return 0;
}

// Lists each predicate as abstract variable <=> concrete expression, then the mirrors. An empty
// list shows as dashes.
int Abstraction_print_precision(TarvoEnv_ptr env)
{
  Env e(env);
  TarvoEnv_ptr aenv = AbstractionMgr_get_abstract_environment(e.mgr);
  auto aprinter = (MasterPrinter_ptr)TarvoEnv_get_value(aenv, ENV_WFF_PRINTER);
  BiMap_ptr preds = abstractionmgr_get_predicate_map(e.mgr);
  NodeList_ptr plist = BiMap_domain(preds);
  StreamMgr_print_output(e.streams, "Predicates:\n");
  if (NodeList_is_empty(plist)) StreamMgr_print_output(e.streams, "  ---\n");
  for (ListIter_ptr it = NodeList_get_first_iter(plist); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    auto p = (node_ptr)NodeList_get_elem_at(plist, it);
    // The abstract variable is rendered to text first, with the printer of the abstract
    // environment, because the print call below takes just one printer and uses the concrete one
    // for the predicate.
    char* var = printed(aprinter, (node_ptr)BiMap_get(preds, p));
    StreamMgr_nprint_output(e.streams, e.printer, "  %s <=> %N\n", var, p);
    free(var);
  }
  NodeList_ptr mlist = abstractionmgr_get_mirrors(e.mgr);
  StreamMgr_print_output(e.streams, "Mirrors:\n");
  if (NodeList_is_empty(mlist)) StreamMgr_print_output(e.streams, "  ---\n");
  for (ListIter_ptr it = NodeList_get_first_iter(mlist); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    StreamMgr_nprint_output(e.streams, e.printer, "  %N \n", (node_ptr)NodeList_get_elem_at(mlist, it));
  }
  return 0;
}

// Writes the predicates and then the mirrors as declarations, and replaces an existing file.
// Returns 1 if the file cannot be opened. Only the expression of a predicate is written, so a name
// given to it in the model is not in the file.
int write_precision_to_file(TarvoEnv_ptr env, const char* path)
{
  Env e(env);
  FILE* f = fopen(path, "w");
  if (f == nullptr) return 1;
  fprintf(f, "PREDICATES\n");
  NodeList_ptr plist = abstractionmgr_get_predicates(e.mgr);
  for (ListIter_ptr it = NodeList_get_first_iter(plist); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    char* text = printed(e.printer, (node_ptr)NodeList_get_elem_at(plist, it));
    fprintf(f, "PRED %s;\n", text);
    free(text);
  }
  NodeList_ptr mlist = abstractionmgr_get_mirrors(e.mgr);
  for (ListIter_ptr it = NodeList_get_first_iter(mlist); !ListIter_is_end(it); it = ListIter_get_next(it)) {
    char* text = printed(e.printer, (node_ptr)NodeList_get_elem_at(mlist, it));
    fprintf(f, "MIRROR %s;\n", text);
    free(text);
  }
  fclose(f);
  return 0;
}

// Adds the contents of a file to the present precision without clearing it first. Returns 1 when
// parsing fails and 2 when the file holds something other than a precision list or a mirror is
// refused.
int read_precision_from_file(TarvoEnv_ptr env, const char* path)
{
  Env e(env);
  node_ptr parsed = nullptr;
  if (Parser_ReadCmdFromFile(env, path, &parsed) != 0) return 1;
  if (parsed == nullptr || node_get_type(parsed) != PREDS_LIST) return 2;
  // The parser builds the list newest first.
  std::vector<node_ptr> items = list_items(car(parsed));
  MasterCompilePredicateNormaliser_ptr pn = MasterCompilePredicateNormaliser_create(e.st);
  int result = 0;
  // Walking backwards restores the order of the file, so predicates are added in the order they
  // were written. The loop ends at the first refused entry.
  for (auto it = items.rbegin(); it != items.rend() && result == 0; ++it) {
    node_ptr item = *it;
    if (node_get_type(item) == PRED) {
      // The expression is the second half of the pair; the first half, where the model
      // declarations keep a name, is ignored. Normalising as Abstraction_compute_precision does
      // makes the duplicate test recognise predicates that are already there.
      node_ptr p = e.normalize(Compile_FlattenSexpExpandDefine(e.st, cdr(car(item)), nullptr));
      p = MasterCompilePredicateNormaliser_normalise_expr(pn, p, true);
      if (!AbstractionMgr_has_predicate(e.mgr, p)) AbstractionMgr_add_predicate(e.mgr, p);
      continue;
    }
    node_ptr var = e.normalize(Compile_FlattenSexp(e.st, car(item), nullptr));
    // A bit written by the writer reads back as that bit; anything that is
    // no finite variable is refused as the declarations are.
    auto benc = e.bool_enc;
    // A DOT node may be a bit or an ordinary variable, so the encoder has to decide; a BIT node
    // needs no such question. Bits are added directly, without being split again.
    if (node_get_type(var) == BIT || (node_get_type(var) == DOT && BoolEnc_is_var_bit(benc, var))) {
      if (!AbstractionMgr_has_mirror(e.mgr, var)) AbstractionMgr_add_mirror(e.mgr, var);
      continue;
    }
    if (!SymbTable_is_symbol_var(e.st, var)) {
      StreamMgr_nprint_error(e.streams, e.printer, "Error: mirror %N is not a variable\n", var);
      result = 2;
      // Leaves by break and not by return, so that the predicate normaliser is still destroyed
      // below.
      break;
    }
    if (SymbType_is_infinite_precision(SymbTable_get_var_type(e.st, var))) {
      StreamMgr_nprint_error(e.streams, e.printer,
                             "Error: mirror %N has infinite precision domain, which is not supported yet\n", var);
      result = 2;
      break;
    }
    add_mirror_units(e, var);
  }
  MasterCompilePredicateNormaliser_destroy(pn);
  return result;
}
