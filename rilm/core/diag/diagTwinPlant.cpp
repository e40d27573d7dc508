// Observables and the twin-plant construction.
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rilm/core/diag/diag.h"
#include "rilm/core/diag/diagUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/compile/symb_table/symb_table.h"
#include "tarvo/core/compile/type_checking/TypeChecker.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// Reads the list of observables and turns a model into two copies of itself, twin_L and twin_R,
// tied together by equalities over those observables. The user's main module is renamed and
// instantiated twice by a small new main, the result is flattened, and constraints are then
// conjoined to the sections of the flat hierarchy. Settings kept in the environment choose whether
// copies may stutter, whether equality is remembered in a history variable and whether each
// observable gets a switch. The precondition check refuses a flattened model, so it must come
// before the build.
const size_t kLineBuffer = 65538;

NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
ExprMgr_ptr exprs_of(TarvoEnv_ptr env) { return (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER); }
MasterPrinter_ptr printer_of(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }
bool verbose_gt(TarvoEnv_ptr env, int level) { return opt_verbose_level_gt(OptsHandler_of(env), level); }
SymbTable_ptr st_of(TarvoEnv_ptr env) { return (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE); }
// Null until a flat hierarchy has been stored in the environment, so code that may run before
// flattening has to test the result.
FlatHierarchy_ptr fh_of(TarvoEnv_ptr env)
{
  return TarvoEnv_has_value(env, ENV_FLAT_HIERARCHY) ? (FlatHierarchy_ptr)TarvoEnv_get_value(env, ENV_FLAT_HIERARCHY)
                                                     : nullptr;
}

void error(TarvoEnv_ptr env, const char* text) { StreamMgr_print_error_text(StreamMgr_of(env), text); }

void error_node(TarvoEnv_ptr env, const char* fmt, node_ptr n)
{
  StreamMgr_nprint_error(StreamMgr_of(env), printer_of(env), fmt, n);
}

// Gives a one-component dotted name, DOT(null, text), from shared nodes. Calling it twice with the
// same text yields the same pointer, which is how stutter_L or h_obs_eq can be named in separate
// places and still be one symbol.
node_ptr name_atom(TarvoEnv_ptr env, const char* text)
{
  return NodeMgr_find_node(nodes_of(env), DOT, nullptr, sym_intern(env, text));
}

// Accepts plain decimal digits and nothing else: "12" passes, while "-3", "+3" and "1 2" fail, as
// does a text with no characters. The cast keeps isdigit defined for bytes above 127.
bool all_digits(const char* s)
{
  if (*s == '\0') return false;
  for (; *s != '\0'; ++s) {
    if (!isdigit((unsigned char)*s)) return false;
  }
  return true;
}

// These node kinds carry a value where others carry children, so a tree walk has to stop at them
// and not follow car or cdr.
bool is_number_leaf(int t)
{
  return t == NUMBER || t == NUMBER_UNSIGNED_WORD || t == NUMBER_SIGNED_WORD || t == NUMBER_FRAC ||
         t == NUMBER_REAL || t == NUMBER_EXP;
}

// Conjoins `c` in front of one section of the flat hierarchy.
void add_front_trans(TarvoEnv_ptr env, FlatHierarchy_ptr fh, node_ptr c)
{
  FlatHierarchy_set_trans(fh, ExprMgr_and(exprs_of(env), c, FlatHierarchy_get_trans(fh)));
}
void add_front_invar(TarvoEnv_ptr env, FlatHierarchy_ptr fh, node_ptr c)
{
  FlatHierarchy_set_invar(fh, ExprMgr_and(exprs_of(env), c, FlatHierarchy_get_invar(fh)));
}
void add_front_init(TarvoEnv_ptr env, FlatHierarchy_ptr fh, node_ptr c)
{
  FlatHierarchy_set_init(fh, ExprMgr_and(exprs_of(env), c, FlatHierarchy_get_init(fh)));
}

// Whether a temporary file can be named, created, closed and removed.
bool temporary_files_work(TarvoEnv_ptr env)
{
  std::string path = std::string(P_tmpdir) + "/diagXXXXXX";
  // mkstemp writes the chosen name into its argument, so it needs a writable, terminated copy; the
  // same buffer then names the file to unlink.
  std::vector<char> buf(path.begin(), path.end());
  buf.push_back('\0');
  const int fd = mkstemp(buf.data());
  if (fd < 0) {
    // EINVAL means the name template itself was unusable; any other error is put down to the
    // directory not accepting files.
    error(env, errno == EINVAL ? "Error: Temporary filenames cannot be generated.\n"
                               : "Error: Temporary files are not writeable.\n");
    return false;
  }
  if (close(fd) != 0) {
    error(env, "Error: Temporary files cannot be closed.\n");
    return false;
  }
  if (unlink(buf.data()) != 0) {
    error(env, "Error: Temporary files cannot be deleted.\n");
    return false;
  }
  return true;
}

// Null counts as unsupported, so a type that could not be determined is refused along with kinds
// such as real.
bool observable_type_supported(SymbType_ptr t)
{
  return t != nullptr && (SymbType_is_enum(t) || SymbType_is_integer(t) || SymbType_is_boolean(t) ||
                          SymbType_is_word(t) || SymbType_is_pure_int_enum(t));
}

}  // namespace

/* ------------------------------------------------------------ observables */

Diag_Observable* Diag_Observable_create(TarvoEnv_ptr env, char* line)
{
  char* text = trim(line);
  int cost = 1;
  char* blank = strchr(text, ' ');
  if (blank != nullptr) {
    *blank = '\0';
    char* rest = trim(blank + 1);
    if (!all_digits(rest)) return nullptr;
    const long value = strtol(rest, nullptr, 10);
    // Holds the cost within 1 to 2147483647 before it is narrowed to int, so "0" is refused and
    // the cast cannot change the value.
    if (value <= 0 || value > 2147483647L) return nullptr;
    cost = (int)value;
  }
  node_ptr name = build_dot_name_from_string(env, text);
  // A name that already carries a tag is refused, since both tags are attached below and would
  // otherwise stack up. Every rejection happens before the object is allocated, so there is
  // nothing to free.
  if (name == nullptr || get_twin_tag(name) != nullptr) return nullptr;
  NodeMgr_ptr nodes = nodes_of(env);
  auto self = new Diag_Observable;
  self->name = name;
  // Copied before the dots in the text are replaced further down, so the stored string keeps its
  // dotted form.
  self->name_string = strdup(text);
  self->twinL_name = attach_twin_tag(nodes, name, diag_twin_tag(env, true));
  self->twinR_name = attach_twin_tag(nodes, name, diag_twin_tag(env, false));
  // Dots must go before the name is built, or it would be split into components. With them
  // replaced, a.b gives the single component diaguse_a_b, which has no twin tag and so is one
  // switch shared by both copies.
  std::string activation = std::string("diaguse_") + text;
  for (char& c : activation) {
    if (c == '.') c = '_';
  }
  // The line keeps the replaced text, as the caller may print it.
  for (char* c = text; *c != '\0'; ++c) {
    if (*c == '.') *c = '_';
  }
  self->activation_name = build_dot_name_from_string(env, activation.c_str());
  self->cost = cost;
  return self;
}

// Only the copied string and the object are owned here. The name pointers refer to nodes held by
// the node manager and must not be freed.
void Diag_Observable_destroy(Diag_Observable* self)
{
  if (self == nullptr) return;
  free(self->name_string);
  delete self;
}

node_ptr Diag_Observable_get_name(const Diag_Observable* self) { return self->name; }
const char* Diag_Observable_get_name_string(const Diag_Observable* self) { return self->name_string; }
node_ptr Diag_Observable_get_twinL_name(const Diag_Observable* self) { return self->twinL_name; }
node_ptr Diag_Observable_get_twinR_name(const Diag_Observable* self) { return self->twinR_name; }
node_ptr Diag_Observable_get_activation_name(const Diag_Observable* self) { return self->activation_name; }
int Diag_Observable_get_cost(const Diag_Observable* self) { return self->cost; }

// Looks up the tagged names, so it can pass only against a symbol table that already holds both
// copies. Beyond the declaration test just the left copy is examined, as both copies are instances
// of the same module and declare the same kinds of symbol.
bool Diag_Observable_is_valid(const Diag_Observable* self, TarvoEnv_ptr env, SymbTable_ptr st)
{
  if (!SymbTable_is_symbol_declared(st, self->twinL_name) || !SymbTable_is_symbol_declared(st, self->twinR_name)) {
    error_node(env, "Error: Observable not found in model (%N).\n", self->name);
    return false;
  }
  if (SymbTable_is_symbol_define(st, self->twinL_name)) {
    // A define can hide an input variable behind other defines, so its dependencies are searched
    // rather than its kind. The set is released before the result is acted on, which covers both
    // outcomes.
    Set_t deps = Formula_GetDependencies(st, self->twinL_name, nullptr);
    bool input = false;
    for (Set_Iterator_t it = Set_GetFirstIter(deps); !Set_IsEndIter(it); it = Set_GetNextIter(it)) {
      input = input || SymbTable_is_symbol_input_var(st, (node_ptr)Set_GetMember(deps, it));
    }
    Set_ReleaseSet(deps);
    if (input) {
      StreamMgr_nprint_error(StreamMgr_of(env), printer_of(env),
                             "Error: DEFINEs depending on input variables (%N/%N) are not supported as observables.\n",
                             self->twinL_name, self->name);
      return false;
    }
  }
  if (SymbTable_is_symbol_frozen_var(st, self->twinL_name)) {
    error_node(env,
               "Error: FROZENVARs (%N) are not supported as observables, as they don't affect the observability "
               "of the system.\n",
               self->name);
    return false;
  }
  return true;
}

void Diag_ObservableList_destroy(DiagObservableList* list)
{
  if (list == nullptr) return;
  for (Diag_Observable* o : *list) Diag_Observable_destroy(o);
  delete list;
}

// Returns a list the caller must destroy, or null if anything went wrong; one bad line discards
// the observables read so far. Blank and comment-only lines are skipped but still counted, so
// reported numbers match the file. New entries go to the front, so a file listing a then b yields
// b, a.
DiagObservableList* Diag_parseObservablesFile(TarvoEnv_ptr env, const char* path, bool validate)
{
  FILE* f = path != nullptr ? Utils_fopen_read(path) : nullptr;
  if (f == nullptr) {
    error(env, "Error: Couldn't read observables file.\n");
    return nullptr;
  }
  auto list = new DiagObservableList();
  std::vector<char> buf(kLineBuffer);
  int line_no = 0;
  bool failed = false;
  const bool flattened = cmp_struct_get_flatten_hrc(cmps) != 0;
  while (fgets(buf.data(), (int)buf.size(), f) != nullptr) {
    ++line_no;
    // A line of 65,537 characters or more, its line end included, does not fit.
    if (strlen(buf.data()) >= kLineBuffer - 1) {
      StreamMgr_print_error(StreamMgr_of(env), "Error in observables file file at line %d (line length exceeded).\n",
                            line_no);
      failed = true;
      break;
    }
    strip_comments(buf.data());
    char* text = trim(buf.data());
    if (*text == '\0') continue;
    Diag_Observable* o = Diag_Observable_create(env, text);
    if (o == nullptr) {
      StreamMgr_print_error(StreamMgr_of(env),
                            "Error: Line #%d in observables file has an invalid format. Aborting parsing.\n", line_no);
      StreamMgr_print_error(StreamMgr_of(env), "'%s'\n", text);
      failed = true;
      break;
    }
    // Validation needs the symbol table of a flattened model. Before flattening it is skipped even
    // when asked for, and Diag_build_twin_plant later checks declaration, kind and type for
    // itself.
    if (validate && flattened && !Diag_Observable_is_valid(o, env, st_of(env))) {
      StreamMgr_print_error(StreamMgr_of(env), "Invalid observable at line %d.\n", line_no);
      Diag_Observable_destroy(o);
      failed = true;
      break;
    }
    // From here the list owns the observable; on the failing paths above it was not yet in the
    // list and had to be destroyed separately.
    list->insert(list->begin(), o);
  }
  // fgets returns null both at the end of the file and on a read error, and only ferror tells them
  // apart. Without this test a list cut short by an error would pass as complete.
  if (!failed && ferror(f)) {
    error(env, "An error occurred while reading the observable variables from disk.\n");
    failed = true;
  }
  const bool closed = fclose(f) == 0;
  if (failed) {
    Diag_ObservableList_destroy(list);
    return nullptr;
  }
  // By now all lines have been read, so a failed close cannot affect the list and is merely
  // mentioned at higher verbosity.
  if (!closed && verbose_gt(env, 3)) {
    error(env, "Warning: Observables file could not be closed after reading it. Continuing anyway.\n");
  }
  return list;
}

// The tag is stripped first, so a, twin_L.a and twin_R.a all find the observable a. Its activation
// name finds it as well. Names are compared by pointer, which relies on them being shared nodes,
// and the first match wins.
Diag_Observable* get_observable_by_name(TarvoEnv_ptr env, const DiagObservableList* list, node_ptr name)
{
  if (list == nullptr) return nullptr;
  node_ptr plain = strip_twin_tag(nodes_of(env), name);
  for (Diag_Observable* o : *list) {
    if (o->name == plain || o->activation_name == plain) return o;
  }
  return nullptr;
}

bool symb_is_observable(TarvoEnv_ptr env, const DiagObservableList* list, node_ptr name)
{
  return get_observable_by_name(env, list, name) != nullptr;
}

int get_total_observables_cost(TarvoEnv_ptr env)
{
  // -1 stands for no parameters or no list at all; an empty list gives 0, so the two cases stay
  // distinct.
  DiagTwinPlantParams* p = Diag_get_params(env);
  if (p == nullptr || p->observables == nullptr) return -1;
  int total = 0;
  for (Diag_Observable* o : *p->observables) total += o->cost;
  return total;
}

/* ------------------------------------------------------------- parameters */

void init_twinplant_params(DiagTwinPlantParams* p)
{
  p->observables = nullptr;
  p->c1c2_synthesis = false;
  p->asl_synthesis = false;
  p->history_vars = false;
  p->async_twin_plant = false;
  p->delta_t_name = nullptr;
  p->delay_counter = nullptr;
  p->delay = -1.0;
}

// Frees what the parameters own but not the structure itself. The pointers are reset to null, so a
// second call does nothing more.
void deinit_twinplant_params(DiagTwinPlantParams* p)
{
  Diag_ObservableList_destroy(p->observables);
  p->observables = nullptr;
  free(p->delta_t_name);
  p->delta_t_name = nullptr;
}

DiagTwinPlantParams* Diag_get_params(TarvoEnv_ptr env)
{
  return TarvoEnv_has_value(env, DIAG_ENV_TP_PARAMS) ? (DiagTwinPlantParams*)TarvoEnv_get_value(env, DIAG_ENV_TP_PARAMS)
                                                     : nullptr;
}

DiagProgress* Diag_get_progress(TarvoEnv_ptr env)
{
  return TarvoEnv_has_value(env, DIAG_ENV_PROGRESS) ? (DiagProgress*)TarvoEnv_get_value(env, DIAG_ENV_PROGRESS)
                                                    : nullptr;
}

/* ----------------------------------------------------------- construction */

bool preconditions_for_BTP_are_met(TarvoEnv_ptr env)
{
  DiagProgress* progress = Diag_get_progress(env);
  if (progress != nullptr && progress->twin_plant_failed) {
    error(env,
          "Error: An unrecoverable error has been encountered previously while building the twin plant. Please "
          "start a new Tarvo session to build a new twin plant.\n");
    return false;
  }
  if (progress != nullptr && progress->twin_plant_built) {
    error(env, "Error: A twin plant has already been built. Please start a new Tarvo session to build a new twin plant.\n");
    return false;
  }
  if (cmp_struct_get_encode_variables(cmps) != 0) {
    error(env, "Error: The variables of the model are already encoded.\n");
    return false;
  }
  if (cmp_struct_get_flatten_hrc(cmps) != 0) {
    error(env, "Error: The hierarchy has already been flattened.\n");
    return false;
  }
  return temporary_files_work(env);
}

// Answers the atom holding the module's name, not the module node, so it mainly serves to test
// whether a module exists. Null means no such module, and an empty tree gives null too.
node_ptr find_module_node(node_ptr module_name, node_ptr parse_tree)
{
  for (node_ptr l = parse_tree; l != nullptr; l = cdr(l)) {
    node_ptr m = car(l);
    if (m == nullptr || node_get_type(m) != MODULE) continue;
    // The list element is MODULE, its left child describes the module type, and the left child of
    // that is the name.
    node_ptr atom = car(car(m));
    if (atom == module_name) return atom;
    // Atoms in a parse tree may be different nodes from the interned one, so two atoms also match
    // when they hold the same string pointer.
    if (atom != nullptr && module_name != nullptr && node_get_type(atom) == ATOM && node_get_type(module_name) == ATOM &&
        car(atom) == car(module_name)) {
      return atom;
    }
  }
  return nullptr;
}

// Finds which copy an expression speaks about by looking for the tag atoms in its tree. For
// twin_L.a = twin_L.b the answer is the twin_L atom; for twin_L.a = twin_R.a both children answer
// different tags and the result is null, the same as for an expression with no tag.
node_ptr get_twinplant_context(TarvoEnv_ptr env, node_ptr e)
{
  if (e == nullptr) return nullptr;
  const int t = node_get_type(e);
  if (t == ATOM) {
    return (e == diag_twin_tag(env, true) || e == diag_twin_tag(env, false)) ? e : nullptr;
  }
  if (t == FAILURE || is_number_leaf(t)) return nullptr;
  node_ptr l = get_twinplant_context(env, car(e));
  // The right child of a bit selection is its number, not a node.
  node_ptr r = t == BIT ? nullptr : get_twinplant_context(env, cdr(e));
  // Covers a right side without a tag, two sides that agree and two sides that are both null; what
  // remains is one-sided or a conflict.
  if (r == nullptr || r == l) return l;
  if (l == nullptr) return r;
  return nullptr;
}

// Rebuilds the AND/CONS skeleton and guards each conjunct with the stutter input of its copy. With
// A over the left copy and B over the right one, A & B becomes (!stutter_L -> A) & (!stutter_R ->
// B), so an idle copy is not held to its own constraints. An empty section stays null.
node_ptr add_stutter_constraints(TarvoEnv_ptr env, node_ptr c)
{
  if (c == nullptr) return nullptr;
  NodeMgr_ptr nodes = nodes_of(env);
  const int t = node_get_type(c);
  if (t == AND || t == CONS) {
    return NodeMgr_find_node(nodes, t, add_stutter_constraints(env, car(c)), add_stutter_constraints(env, cdr(c)));
  }
  const bool left = get_twinplant_context(env, c) == diag_twin_tag(env, true);
  node_ptr stutter = name_atom(env, left ? "stutter_L" : "stutter_R");
  return NodeMgr_find_node(nodes, IMPLIES, NodeMgr_find_node(nodes, NOT, stutter, nullptr), c);
}

// Returns the assignments without the one for the target, or null when none is left. A branch that
// empties out is replaced by its sibling, so no AND with a null side arises: taking x from (x :=
// 1) & (y := 2) leaves y := 2 alone.
node_ptr remove_assignment(TarvoEnv_ptr env, node_ptr tree, node_ptr target)
{
  if (tree == nullptr) return nullptr;
  const int t = node_get_type(tree);
  if (t == EQDEF) return assign_ids_are_equal(env, car(tree), target) ? nullptr : tree;
  if (t == AND || t == CONS) {
    node_ptr l = remove_assignment(env, car(tree), target);
    node_ptr r = remove_assignment(env, cdr(tree), target);
    if (l == nullptr) return r;
    if (r == nullptr) return l;
    return NodeMgr_find_node(nodes_of(env), t, l, r);
  }
  return tree;
}

// Replaces the assignment to the target, so it is not assigned twice: the old one is removed and
// the new one joined at the end. The section is a one-element list of a pair whose right half is
// the body, and the list is rebuilt from the first element alone. Models with more than one
// element must be refused beforehand, as Diag_build_twin_plant does.
void update_fh_assign(TarvoEnv_ptr env, FlatHierarchy_ptr fh, node_ptr target, node_ptr value)
{
  NodeMgr_ptr nodes = nodes_of(env);
  node_ptr assign = FlatHierarchy_get_assign(fh);
  node_ptr body = assign != nullptr ? cdr(car(assign)) : nullptr;
  if (body != nullptr) {
    // The body is normalized first so that the shared target and the nodes built here are matched
    // against shared nodes.
    auto normalizer = (MasterNormalizer_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER);
    body = MasterNormalizer_normalize_node(normalizer, body);
  }
  body = remove_assignment(env, body, target);
  node_ptr eq = NodeMgr_find_node(nodes, EQDEF, target, value);
  body = body != nullptr ? NodeMgr_find_node(nodes, AND, body, eq) : eq;
  FlatHierarchy_set_assign(fh, NodeMgr_cons(nodes, NodeMgr_cons(nodes, nullptr, body), nullptr));
}

// The old associations are cleared before the sections are processed again, so entries for
// replaced assignments do not linger. Without a flat hierarchy there is nothing to do.
void refresh_global_flat_hierarchy(TarvoEnv_ptr env, SymbTable_ptr st)
{
  FlatHierarchy_ptr fh = fh_of(env);
  if (fh == nullptr) return;
  FlatHierarchy_clear_var_expr_associations(fh);
  Compile_ProcessHierarchy(env, st, SymbTable_get_layer(st, "model"), fh, nullptr, false, true);
  if (verbose_gt(env, 2)) StreamMgr_print_output(StreamMgr_of(env), "MainFlatHierarchy hashes and lists have been refreshed\n");
}

namespace {

// Reads the new main module from a temporary file; the parse tree of the
// user's model is restored on failure. The new main module, or none.
node_ptr read_twin_main(TarvoEnv_ptr env)
{
  std::string path = P_tmpdir "/XXXXXXXXXXXX";
  std::vector<char> buf(path.begin(), path.end());
  buf.push_back('\0');
  const int fd = mkstemp(buf.data());
  if (fd < 0) {
    error(env, "Error: standard temporary directory is not writeable.\n");
    return nullptr;
  }
  FILE* f = fdopen(fd, "w");
  if (f == nullptr || fputs("MODULE main VAR twin_L : twin; twin_R : twin;\n", f) < 0 || fclose(f) != 0) {
    if (f == nullptr) close(fd);
    unlink(buf.data());
    error(env, "Error: filesystem error during twin plant creation.\n");
    return nullptr;
  }
  // The parser hands over its result through the global parsed_tree. The user's tree is put back
  // on success as well as on failure, because the caller still has to link the two together.
  node_ptr saved = parsed_tree;
  const int r = Parser_ReadSMVFromFile(env, buf.data());
  node_ptr tree = parsed_tree;
  parsed_tree = saved;
  // The file is needed just for the parse and is removed whether or not that succeeded; failing to
  // remove it does not stop the build.
  if (unlink(buf.data()) != 0 && verbose_gt(env, 3)) {
    error(env, "Notice: Temporary file of twin plant creation could not be removed.\n");
  }
  if (r != 0 || tree == nullptr) {
    error(env, "Error: read_smv_from_file failed.\n");
    return nullptr;
  }
  return car(tree);
}

// Type of an observable's left copy (a variable's declared type, or a
// define's type from the type checker).
SymbType_ptr symbol_type(SymbTable_ptr st, node_ptr name)
{
  if (SymbTable_is_symbol_var(st, name)) return SymbTable_get_var_type(st, name);
  // A define has no declared type, so its body is flattened with nested defines expanded and the
  // type is computed from that.
  node_ptr body = Compile_FlattenSexpExpandDefine(st, name, nullptr);
  return TypeChecker_get_expression_type(SymbTable_get_type_checker(st), body, nullptr);
}

}  // namespace

// Answers 0 on success and 1 on failure. The stages depend on this order: rewrite the parse tree,
// flatten, check observables and delta_t, add stuttering, add equalities, add history, refresh.
// The progress flags tested by preconditions_for_BTP_are_met are not set here, so recording the
// outcome is left to the caller.
int Diag_build_twin_plant(TarvoEnv_ptr env)
{
  DiagTwinPlantParams* params = Diag_get_params(env);
  StreamMgr_ptr streams = StreamMgr_of(env);
  NodeMgr_ptr nodes = nodes_of(env);
  ExprMgr_ptr x = exprs_of(env);
  if (params == nullptr) return 1;
  if (params->c1c2_synthesis) {
    StreamMgr_print_output(streams, "Building twin-plant for c1/c2 synthesis.\n");
  } else if (params->asl_synthesis) {
    StreamMgr_print_output(streams, "Building twin-plant for ASL synthesis.\n");
  }
  if (cmp_struct_get_read_model(cmps) == 0) {
    // r starts at 1 so that an error which leaves the callback before the assignment still counts
    // as a failure.
    int r = 1;
    const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] { r = Parser_read_model(env, nullptr); });
    if (!ok || r != 0) return 1;
  }
  // The two tags become instance names in the new main module, so a user module with either name
  // is refused before anything is changed.
  if (find_module_node(sym_intern(env, DIAG_TWIN_L), parsed_tree) != nullptr) {
    error(env, "Error: A module named 'twin_L' is already present in the original model.\n");
    return 1;
  }
  if (find_module_node(sym_intern(env, DIAG_TWIN_R), parsed_tree) != nullptr) {
    error(env, "Error: A module named 'twin_R' is already present in the original model.\n");
    return 1;
  }
  node_ptr user_main = nullptr;
  // The module node itself is needed here for renaming, which find_module_node does not give. The
  // name is mapped to its shared atom so that it can be compared by pointer.
  for (node_ptr l = parsed_tree; l != nullptr && user_main == nullptr; l = cdr(l)) {
    node_ptr m = car(l);
    if (m != nullptr && node_get_type(m) == MODULE && NodeMgr_find_atom(nodes, car(car(m))) == sym_intern(env, "main")) {
      user_main = m;
    }
  }
  if (user_main == nullptr) {
    error(env, "Error: No 'main' module found.\n");
    return 1;
  }
  node_ptr new_main = read_twin_main(env);
  if (new_main == nullptr) return 1;
  // Renames the user's main in place to twin, the module type that the new main instantiates
  // twice. This waits until the new main has been read, so a failure there leaves the user's tree
  // as it was; later failures do not undo it.
  setcar(car(user_main), sym_intern(env, "twin"));
  parsed_tree = NodeMgr_cons(nodes, new_main, parsed_tree);

  if (CompileFlatten_flatten_smv(env, true) != 0) return 1;
  // Fetched only after flattening, which fills the symbol table with the tagged names looked up
  // below.
  SymbTable_ptr st = st_of(env);
  FlatHierarchy_ptr fh = fh_of(env);
  const bool verbose3 = verbose_gt(env, 3);

  if (params->observables != nullptr) {
    for (Diag_Observable* o : *params->observables) {
      node_ptr l = o->twinL_name;
      if (!SymbTable_is_symbol_declared(st, l)) {
        error_node(env, "Symbol '%N' not found in model.\n", o->name);
        return 1;
      }
      if (!SymbTable_is_symbol_var(st, l) && !SymbTable_is_symbol_define(st, l)) {
        error_node(env, "Symbol '%N' is not a variable nor a define.\n", o->name);
        return 1;
      }
      if (verbose3) StreamMgr_nprint_output(streams, printer_of(env), "checking type of symbol '%N'\n", l);
      SymbType_ptr type = nullptr;
      // Computing a define's type can raise an error. The guard turns that into a false result,
      // which is then reported like an unsupported type.
      const bool typed = ErrorMgr_protect(ErrorMgr_of(env), [&] { type = symbol_type(st, l); });
      if (!typed || !observable_type_supported(type)) {
        error_node(env, "Error: Observable '%N' is of an unsupported type.\n", o->name);
        return 1;
      }
    }
  }

  node_ptr delta_t = nullptr;
  if (params->delta_t_name != nullptr && params->delta_t_name[0] != '\0') {
    if (verbose3) {
      fprintf(stdout, "parsing delta_t string '%s'\n", params->delta_t_name);
    }
    node_ptr d = build_dot_name_from_string(env, params->delta_t_name);
    if (d == nullptr) return 1;
    if (verbose3) StreamMgr_nprint_output(streams, printer_of(env), "validating delta_t variable '%N'\n", d);
    // Only the left copy is checked, as both copies come from one module. The loop over symbols
    // later matches either copy against this name.
    delta_t = attach_twin_tag(nodes, d, diag_twin_tag(env, true));
    if (!SymbTable_is_symbol_declared(st, delta_t)) {
      error(env, "Error: The selected delta_t name cannot be found in the model.\n");
      return 1;
    }
    // A define is declared but has no variable type, so it ends up with null here and is refused
    // by the type test, before the input test is reached.
    SymbType_ptr t = SymbTable_is_symbol_var(st, delta_t) ? SymbTable_get_var_type(st, delta_t) : nullptr;
    if (t == nullptr || !(SymbType_is_integer(t) || SymbType_is_real(t) || SymbType_is_pure_int_enum(t))) {
      error(env, "Error: Delta-t variable has an unsupported type.\n");
      return 1;
    }
    if (!SymbTable_is_symbol_input_var(st, delta_t)) {
      error(env, "Error: Delta-t variable is not an input variable.\n");
      return 1;
    }
  }

  // One list element stands for one process. update_fh_assign keeps a single element, so longer
  // lists have to be turned away before any assignment is touched.
  if (llength(FlatHierarchy_get_assign(fh)) > 1) {
    error(env, "Error: Models with process definitions are not supported by diagnosability analysis.\n");
    return 1;
  }

  SymbLayer_ptr model_layer = SymbTable_get_layer(st, "model");
  // History variables need the stutter inputs even without the asynchronous mode, since the last
  // constraint added for them makes both copies stutter.
  const bool stuttering = params->history_vars || params->async_twin_plant;
  node_ptr stutter_l = name_atom(env, "stutter_L");
  node_ptr stutter_r = name_atom(env, "stutter_R");
  if (stuttering) {
    SymbLayer_declare_input_var(model_layer, stutter_l, SymbTablePkg_boolean_type(env));
    SymbLayer_declare_input_var(model_layer, stutter_r, SymbTablePkg_boolean_type(env));
    FlatHierarchy_add_var(fh, stutter_l);
    FlatHierarchy_add_var(fh, stutter_r);
    // Guards the constraints that came from the two copies. It has to run before anything is added
    // below, because the equalities, the history step and the movement rule must also hold while a
    // copy is idle.
    FlatHierarchy_set_input(fh, add_stutter_constraints(env, FlatHierarchy_get_input(fh)));
    FlatHierarchy_set_trans(fh, add_stutter_constraints(env, FlatHierarchy_get_trans(fh)));
    SymbTableIter it;
    std::vector<node_ptr> vars;
    SYMB_TABLE_FOREACH(st, it, STT_STATE_VAR) vars.push_back(SymbTable_iter_get_symbol(st, &it));
    for (node_ptr v : vars) {
      node_ptr tag = get_twin_tag(v);
      if (tag == nullptr) continue;
      node_ptr stutter = tag == diag_twin_tag(env, true) ? stutter_l : stutter_r;
      node_ptr next_key = NodeMgr_find_node(nodes, NEXT, v, nullptr);
      // A state variable with a next assignment cannot simply get another constraint, as the
      // assignment would still force its new value. Its right side is wrapped instead: next(v) :=
      // e becomes next(v) := stutter ? v : e. Variables without one get a transition constraint
      // that keeps v unchanged while its copy stutters.
      node_ptr e = FlatHierarchy_lookup_assign(fh, next_key);
      if (e != nullptr) {
        update_fh_assign(env, fh, next_key, ExprMgr_ite(x, stutter, v, e, st));
      } else {
        add_front_trans(env, fh, NodeMgr_find_node(nodes, IMPLIES, stutter,
                                                   NodeMgr_find_node(nodes, EQUAL, v, next_key)));
      }
    }
    node_ptr moves = nullptr;
    node_ptr nl = NodeMgr_find_node(nodes, NOT, stutter_l, nullptr);
    node_ptr nr = NodeMgr_find_node(nodes, NOT, stutter_r, nullptr);
    node_ptr h = name_atom(env, "h_obs_eq");
    // Limits idling. In the purely asynchronous mode at least one copy moves in each step. With
    // history alone both must move as long as h_obs_eq holds, and with both settings at least one
    // must move while it holds. The history variable is merely named here and declared after the
    // equalities are gathered.
    if (params->async_twin_plant && !params->history_vars) {
      moves = NodeMgr_find_node(nodes, OR, nl, nr);
    } else if (params->history_vars && !params->async_twin_plant) {
      moves = NodeMgr_find_node(nodes, IMPLIES, h, NodeMgr_find_node(nodes, AND, nl, nr));
    } else {
      moves = NodeMgr_find_node(nodes, IMPLIES, h, NodeMgr_find_node(nodes, OR, nl, nr));
    }
    add_front_trans(env, fh, moves);
  }

  node_ptr S = nullptr;
  node_ptr R = nullptr;
  const bool synthesis = params->c1c2_synthesis || params->asl_synthesis;
  NodeList_ptr layers = SymbTable_get_layers(st);
  // Layers, and the symbols of each one, are copied before use because the loop declares
  // activation variables in the layer it is working on.
  std::vector<SymbLayer_ptr> layer_list;
  NODE_LIST_FOREACH(layers, li) layer_list.push_back((SymbLayer_ptr)NodeList_get_elem_at(layers, li));
  for (SymbLayer_ptr layer : layer_list) {
    if (verbose_gt(env, 2)) StreamMgr_print_output(streams, "Processing observables in layer %s.\n", SymbLayer_get_name(layer));
    std::vector<node_ptr> symbols;
    SymbLayerIter it;
    SymbLayer_gen_iter(layer, &it, STT_STATE_VAR | STT_INPUT_VAR | STT_DEFINE);
    for (; !SymbLayer_iter_is_end(layer, &it); SymbLayer_iter_next(layer, &it)) {
      symbols.push_back(SymbLayer_iter_get_symbol(layer, &it));
    }
    // Each symbol of one copy has a partner in the other, and stutter_L and stutter_R form a pair
    // as well. This is why h_obs_eq, which has no partner, is declared only after this loop.
    if (symbols.size() % 2 != 0) {
      fprintf(stdout, "Bug: uneven number of twin variables.");
      UTILS_UNREACHABLE();
    }
    while (!symbols.empty()) {
      node_ptr p = symbols.front();
      symbols.erase(symbols.begin());
      // The final true lets delta_t match itself as well as its twin, so whichever copy comes
      // first in the list is recognised.
      const bool d = delta_t != nullptr && names_are_twins(env, p, delta_t, true);
      const bool o = symb_is_observable(env, params->observables, p);
      if (!d && !o) continue;
      node_ptr q = nullptr;
      for (size_t i = 0; i < symbols.size(); ++i) {
        // Here the tags must be opposite. The partner is taken out of the list along with p, so a
        // pair is constrained once and not again from the other side.
        if (names_are_twins(env, p, symbols[i], false)) {
          q = symbols[i];
          symbols.erase(symbols.begin() + (long)i);
          break;
        }
      }
      if (q == nullptr) continue;
      const bool input = SymbTable_is_symbol_input_var(st, p);
      // No time may pass in a step where a copy stands still. Both copies are set to zero if
      // either one stutters, in keeping with the equality between them added below.
      if (d && stuttering) {
        node_ptr any = NodeMgr_find_node(nodes, OR, stutter_l, stutter_r);
        node_ptr zero = ExprMgr_number(x, 0);
        add_front_trans(env, fh, NodeMgr_find_node(nodes, IMPLIES, any, NodeMgr_find_node(nodes, EQUAL, p, zero)));
        add_front_trans(env, fh, NodeMgr_find_node(nodes, IMPLIES, any, NodeMgr_find_node(nodes, EQUAL, q, zero)));
      }
      node_ptr eq = NodeMgr_find_node(nodes, EQUAL, p, q);
      // delta_t is tied unconditionally in every mode, while observables are tied this way only
      // without history and synthesis. Equalities over inputs go into the transition relation,
      // since an invariant speaks about states and cannot mention inputs.
      if (d || (!params->history_vars && !synthesis)) {
        if (input) {
          add_front_trans(env, fh, eq);
        } else {
          add_front_invar(env, fh, eq);
        }
        continue;
      }
      node_ptr E = eq;
      if (synthesis) {
        // delta_t has already been dealt with, so p is an observable at this point and the lookup
        // finds it.
        Diag_Observable* obs = get_observable_by_name(env, params->observables, p);
        node_ptr a = obs->activation_name;
        // The activation name has no tag and both copies share it, so it is declared just once.
        // For c1/c2 synthesis alone it is a state variable, which could change from step to step,
        // so the constraint below keeps next(a) equal to a.
        if (!SymbTable_is_symbol_declared(st, a)) {
          if (params->asl_synthesis) {
            SymbLayer_declare_frozen_var(layer, a, SymbTablePkg_boolean_type(env));
          } else {
            SymbLayer_declare_state_var(layer, a, SymbTablePkg_boolean_type(env));
          }
          FlatHierarchy_add_var(fh, a);
        }
        if (params->c1c2_synthesis) {
          add_front_trans(env, fh, NodeMgr_find_node(nodes, EQUAL, NodeMgr_find_node(nodes, NEXT, a, nullptr), a));
        }
        // Makes the equality conditional: while the switch is off, the two copies may differ in
        // this observable.
        E = NodeMgr_find_node(nodes, IMPLIES, a, eq);
      }
      if (!params->history_vars) {
        if (input) {
          add_front_trans(env, fh, E);
        } else {
          add_front_invar(env, fh, E);
        }
      } else if (input) {
        // With history the equalities are not enforced but collected, S over inputs and R over
        // states and defines, so that h_obs_eq can record whether they have held so far.
        S = S == nullptr ? E : NodeMgr_find_node(nodes, AND, S, E);
      } else {
        R = R == nullptr ? E : NodeMgr_find_node(nodes, AND, R, E);
      }
    }
  }

  if (params->history_vars) {
    node_ptr h = name_atom(env, "h_obs_eq");
    SymbLayer_declare_state_var(model_layer, h, SymbTablePkg_boolean_type(env));
    FlatHierarchy_add_var(fh, h);
    if (R != nullptr) {
      // h_obs_eq starts out as the equality of the observables in the initial state. After that
      // next(h) is h & next(R), and S as well when inputs are observed. If h is 1 and next(R) is
      // 0, next(h) becomes 0, and from then on h itself keeps it at 0, so a difference is never
      // forgotten.
      add_front_init(env, fh, NodeMgr_find_node(nodes, IFF, h, R));
      node_ptr next_r = NodeMgr_find_node(nodes, NEXT, R, nullptr);
      node_ptr step = NodeMgr_find_node(nodes, AND, h, next_r);
      if (S != nullptr) step = NodeMgr_find_node(nodes, AND, step, S);
      add_front_trans(env, fh, NodeMgr_find_node(nodes, IFF, NodeMgr_find_node(nodes, NEXT, h, nullptr), step));
    } else {
      add_front_invar(env, fh, h);
    }
    // Once the observations have differed, both copies must stutter, so their states stay frozen
    // from then on. The movement rule above agrees with this, as it demands movement only while h
    // holds.
    add_front_trans(env, fh, NodeMgr_find_node(nodes, IMPLIES, NodeMgr_find_node(nodes, NOT, h, nullptr),
                                               NodeMgr_find_node(nodes, AND, stutter_l, stutter_r)));
  }
  // Comes last because the assignments and other sections were replaced above, and the
  // associations set up by flattening would still point to the old expressions.
  refresh_global_flat_hierarchy(env, st);
  return 0;
}
