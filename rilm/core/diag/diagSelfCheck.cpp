// Self-checks of the diagnosability package: each runs one group of
// behaviours of the name utilities, the twin-plant construction, the
// conditions reader and the trace printer, and answers 0 when all hold.
#include "rilm/core/diag/diagSelfCheck.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rilm/core/diag/TraceDiag.h"
#include "rilm/core/diag/diag.h"
#include "rilm/core/diag/diagUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/OutFile.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"

namespace {

// Builds small names, parse trees and text lines by hand, feeds them to the functions under check
// and compares the answers with expected values. Dotted names come from find-or-create builders
// that hand back one shared node for equal content, so the name checks compare pointers. Parse
// trees are made of fresh nodes, so they are compared by shape and text instead. The environment
// passed in supplies the node manager, printer and streams, and one check also swaps the global
// parsed_tree and puts it back.
NodeMgr_ptr nodes_of(TarvoEnv_ptr env) { return (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR); }
MasterPrinter_ptr printer_of(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }
node_ptr name(TarvoEnv_ptr env, const char* t) { return build_dot_name_from_string(env, t); }
node_ptr atom(TarvoEnv_ptr env, const char* t) { return sym_intern(env, t); }
// Appends one component on the right: the prefix stays in the left child and a null prefix starts
// a name. Nesting calls therefore spells a name out node by node, independently of the string
// parser that name() uses.
node_ptr dot(TarvoEnv_ptr env, node_ptr l, const char* t) { return NodeMgr_find_node(nodes_of(env), DOT, l, atom(env, t)); }

// The text is copied with its terminator (the + 1) into a writable buffer because trim takes a
// char*, and a string literal must not be written to. The result is compared before the buffer
// goes out of scope.
int trim_case(const char* input, const char* expected)
{
  std::vector<char> buf(input, input + strlen(input) + 1);
  return strcmp(trim(buf.data()), expected) == 0 ? 0 : 1;
}

// Pointer comparison is enough only while both sides were built from shared nodes; a name made
// with NodeMgr_new_node would fail here even if it printed the same. Returning 0 or 1 lets callers
// gather results with |=.
int expect_name(TarvoEnv_ptr env, node_ptr expected, node_ptr result)
{
  if (expected == result) return 0;
  StreamMgr_nprint_error(StreamMgr_of(env), printer_of(env), "\nexpected: '%N'\n", expected);
  StreamMgr_nprint_error(StreamMgr_of(env), printer_of(env), "result: '%N'\n", result);
  return 1;
}

}  // namespace

int unit_utils_trim_01() { return trim_case("\t\n\v\f\r ", ""); }
int unit_utils_trim_02() { return trim_case(" \na1 d \t", "a1 d"); }
int unit_utils_trim_03() { return trim_case("a ", "a"); }
int unit_utils_trim_04() { return trim_case(" -- a ", "-- a"); }
int unit_utils_trim_05() { return trim_case("abcd", "abcd"); }
int unit_utils_trim_06() { return trim_case("a", "a"); }

// Fixes the shape of a parsed name: components nest to the left and the innermost prefix is null,
// so "a.b" is DOT(DOT(null, a), b). All four lengths run even after a failure, so one run reports
// every wrong one.
int unit_utils_builddotnamefromstring(TarvoEnv_ptr env)
{
  int r = 0;
  r |= expect_name(env, dot(env, nullptr, "a"), name(env, "a"));
  r |= expect_name(env, dot(env, dot(env, nullptr, "a"), "b"), name(env, "a.b"));
  r |= expect_name(env, dot(env, dot(env, dot(env, nullptr, "twin_L"), "a"), "b"), name(env, "twin_L.a.b"));
  r |= expect_name(env, dot(env, dot(env, dot(env, dot(env, nullptr, "a"), "b"), "c"), "d"), name(env, "a.b.c.d"));
  return r;
}

int unit_utils_istwintag(TarvoEnv_ptr env)
{
  // The match is on the whole atom: "twin_LR" begins with a real tag and still must be refused.
  const bool ok = is_twin_tag(atom(env, "twin_L")) && is_twin_tag(atom(env, "twin_R")) &&
                  !is_twin_tag(atom(env, "twin-L")) && !is_twin_tag(atom(env, "twin_LR"));
  return ok ? 0 : 1;
}

int unit_utils_gettwintag(TarvoEnv_ptr env)
{
  // An untagged name answers null, and a tagged one answers the shared tag atom itself, which is
  // why callers can compare the result by pointer.
  const bool ok = get_twin_tag(name(env, "foo")) == nullptr &&
                  get_twin_tag(name(env, "twin_L.foo")) == atom(env, "twin_L") &&
                  get_twin_tag(name(env, "twin_L.foo.bar")) == atom(env, "twin_L");
  return ok ? 0 : 1;
}

int unit_utils_namesaretwins(TarvoEnv_ptr env)
{
  // The last argument loosens the test. With false, just opposite tags over the same rest count as
  // twins; with true, the same name twice or a tagged name beside its untagged form also counts.
  // The rest must still match in full, so "a.b.b" is no twin of "twin_L.a.b", and a null name is
  // no twin.
  const bool ok = names_are_twins(env, name(env, "twin_L.a.b"), name(env, "twin_R.a.b"), false) &&
                  !names_are_twins(env, name(env, "twin_L.a.b"), name(env, "twin_L.a.b"), false) &&
                  names_are_twins(env, name(env, "twin_L.a.b"), name(env, "twin_L.a.b"), true) &&
                  names_are_twins(env, name(env, "twin_R.a.b"), name(env, "a.b"), true) &&
                  names_are_twins(env, name(env, "a.b"), name(env, "twin_R.a.b"), true) &&
                  !names_are_twins(env, name(env, "twin_L.a.b"), name(env, "a.b.b"), true) &&
                  !names_are_twins(env, nullptr, name(env, "a.b"), true);
  return ok ? 0 : 1;
}

int unit_utils_striptwintag(TarvoEnv_ptr env)
{
  int r = 0;
  // Both tags must strip to the same node as the plain name, since observables are looked up by
  // that stripped pointer.
  for (const char* t : {"twin_L.a.b.c", "twin_R.a.b.c"}) {
    node_ptr actual = strip_twin_tag(nodes_of(env), name(env, t));
    node_ptr expected = name(env, "a.b.c");
    if (actual != expected) {
      StreamMgr_print_output(StreamMgr_of(env), "\nexpected: '");
      StreamMgr_nprint_output(StreamMgr_of(env), printer_of(env), "%N", expected);
      StreamMgr_print_output(StreamMgr_of(env), "'\nactual: '");
      StreamMgr_nprint_output(StreamMgr_of(env), printer_of(env), "%N", actual);
      StreamMgr_print_output(StreamMgr_of(env), "'\n");
      r = 1;
    }
  }
  return r;
}

int unit_utils_attachtwintag(TarvoEnv_ptr env)
{
  int r = 0;
  // The tag has to become the leftmost component, so attaching it rebuilds the whole DOT chain;
  // the two-component case covers a name where the innermost node is not the outermost one.
  r |= expect_name(env, name(env, "twin_L.variable_A"),
                   attach_twin_tag(nodes_of(env), name(env, "variable_A"), atom(env, "twin_L")));
  r |= expect_name(env, name(env, "twin_L.variable_A.variable_B"),
                   attach_twin_tag(nodes_of(env), name(env, "variable_A.variable_B"), atom(env, "twin_L")));
  return r;
}

int unit_utils_atomnameisvalid(TarvoEnv_ptr env)
{
  // The characters -, $ and # are refused as a first character, yet "_-$#" below is accepted, so
  // they are legal later on. Inside double quotes special characters are fine, but a further quote
  // between the outer two is not.
  for (const char* bad : {"8", "-", "$", "#", "a!", "\"\"\"", "\"\"\"\""}) {
    if (atom_name_is_valid(atom(env, bad))) return 1;
  }
  for (const char* good : {"_-$#", "\"\"", "\"#$%^&*\""}) {
    if (!atom_name_is_valid(atom(env, good))) return 1;
  }
  return 0;
}

int unit_utils_dotnameisvalid(TarvoEnv_ptr env)
{
  // A tag is legal just as the first component; here twin_L stands second, after a, which makes
  // the whole name invalid.
  node_ptr bad = dot(env, dot(env, dot(env, dot(env, nullptr, "a"), "twin_L"), "c"), "d");
  node_ptr good = dot(env, dot(env, dot(env, dot(env, nullptr, "twin_L"), "a"), "c"), "d");
  // A bit selection over a valid name counts as a valid name too. Its index is packed straight
  // into the right child and is not a node to walk into.
  node_ptr bit = NodeMgr_find_node(nodes_of(env), BIT, dot(env, nullptr, "a"), NODE_FROM_INT(0));
  const bool ok = !dot_name_is_valid(bad) && dot_name_is_valid(good) && dot_name_is_valid(bit) &&
                  !dot_name_is_valid(atom(env, "a")) && !dot_name_is_valid(nullptr);
  return ok ? 0 : 1;
}

/* ----------------------------------------------------------- twin plant */

int unit_btp_isobservable(TarvoEnv_ptr env)
{
  // A writable array is needed because Diag_Observable_create edits the line it is given.
  char line[] = "a";
  Diag_Observable* o = Diag_Observable_create(env, line);
  if (o == nullptr) return 1;
  // The list lives on the stack, so at the end just the observable is released;
  // Diag_ObservableList_destroy would also delete the list itself.
  DiagObservableList list{o};
  int r = 0;
  // The one observable is "a". A lookup has to match the entire name behind the tag, so neither a
  // longer name starting with a nor one ending in a may be found.
  struct Probe {
    const char* text;
    bool expected;
    const char* failure;
  } probes[] = {{"twin_L.a", true, "fail on twin_L.a\n"},
                {"twin_L.b", false, "fail on twin_L.b\n"},
                {"twin_L.a.b", false, "fail on twin_L.a.b\n"},
                {"twin_L.b.a", false, "fail on twin_L.b.a\n"}};
  for (const Probe& p : probes) {
    if (symb_is_observable(env, &list, name(env, p.text)) != p.expected) {
      StreamMgr_print_error_text(StreamMgr_of(env), p.failure);
      r = 1;
    }
  }
  Diag_Observable_destroy(o);
  return r;
}

namespace {

// MODULE name; the parse-tree shape of an empty module.
node_ptr module_node(TarvoEnv_ptr env, const char* module)
{
  NodeMgr_ptr nodes = nodes_of(env);
  return NodeMgr_new_node(nodes, MODULE, NodeMgr_new_node(nodes, MODTYPE, atom(env, module), nullptr), nullptr);
}

}  // namespace

node_ptr unit_btp_helper_buildmockupfile(TarvoEnv_ptr env)
{
  NodeMgr_ptr nodes = nodes_of(env);
  return NodeMgr_cons(nodes, module_node(env, "main"), NodeMgr_cons(nodes, module_node(env, "other"), nullptr));
}

// The declarations are listed with twin_R first although the text form names twin_L first: the
// check against the real parser compares trees position by position, so this list has to follow
// the order the parser produces.
node_ptr get_twin_mockup(TarvoEnv_ptr env)
{
  NodeMgr_ptr nodes = nodes_of(env);
  auto decl = [&](const char* inst) {
    return NodeMgr_new_node(nodes, COLON, atom(env, inst), NodeMgr_new_node(nodes, MODTYPE, atom(env, "twin"), nullptr));
  };
  node_ptr decls = NodeMgr_cons(nodes, decl("twin_R"), NodeMgr_cons(nodes, decl("twin_L"), nullptr));
  node_ptr var = NodeMgr_new_node(nodes, VAR, decls, nullptr);
  return NodeMgr_new_node(nodes, MODULE, NodeMgr_new_node(nodes, MODTYPE, atom(env, "main"), nullptr),
                          NodeMgr_cons(nodes, var, nullptr));
}

// Walks both trees in step. Null matches just null, atoms match by their text so that separately
// created nodes agree, and numbers match by their stored value. Other node types are taken to have
// two child nodes, so trees holding packed values elsewhere, such as a BIT index, must not be
// passed in.
bool have_identical_structure(node_ptr a, node_ptr b)
{
  if (a == nullptr || b == nullptr) return a == b;
  if (node_get_type(a) != node_get_type(b)) return false;
  if (node_get_type(a) == ATOM) {
    return strcmp(UStringMgr_get_string_text((string_ptr)car(a)), UStringMgr_get_string_text((string_ptr)car(b))) == 0;
  }
  if (node_get_type(a) == NUMBER) return car(a) == car(b);
  return have_identical_structure(car(a), car(b)) && have_identical_structure(cdr(a), cdr(b));
}

int unit_btp_findmodulename_existing(TarvoEnv_ptr env)
{
  node_ptr tree = unit_btp_helper_buildmockupfile(env);
  const bool ok = find_module_node(atom(env, "main"), tree) != nullptr &&
                  find_module_node(atom(env, "other"), tree) != nullptr;
  return ok ? 0 : 1;
}

int unit_btp_findmodulename_nonexisting(TarvoEnv_ptr env)
{
  node_ptr tree = unit_btp_helper_buildmockupfile(env);
  // An unknown name and an empty tree must both give null and not an error, as the twin-plant
  // builder uses null to mean the name is free.
  const bool ok = find_module_node(atom(env, "third"), tree) == nullptr &&
                  find_module_node(atom(env, "main"), nullptr) == nullptr;
  return ok ? 0 : 1;
}

int unit_btp_findmodulename_twinmain(TarvoEnv_ptr env)
{
  // The mock-up is a single module while find_module_node walks a list, hence the one-element cons
  // around it. The module's body must not disturb the search for its name.
  node_ptr tree = NodeMgr_cons(nodes_of(env), get_twin_mockup(env), nullptr);
  return find_module_node(atom(env, "main"), tree) != nullptr ? 0 : 1;
}

int unit_btp_parsenewmodel_identicalstructure(TarvoEnv_ptr env)
{
  char path[] = "/tmp/diagXXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 1;
  FILE* f = fdopen(fd, "w");
  // When fdopen fails no stream owns the descriptor, so it has to be closed here directly.
  if (f == nullptr) close(fd);
  if (f != nullptr) fputs("MODULE main VAR twin_L : twin; twin_R : twin;\n", f);
  // A model that did not reach the file whole is not read back.
  if (!OutFile_close_checked(f)) {
    unlink(path);
    return 1;
  }
  // The parser leaves its result in the global parsed_tree. The caller's tree is put back before
  // any result is judged, so no return path leaves this small model in its place.
  node_ptr saved = parsed_tree;
  const int r = Parser_ReadSMVFromFile(env, path);
  node_ptr tree = parsed_tree;
  parsed_tree = saved;
  unlink(path);
  if (r != 0 || tree == nullptr) return 1;
  // The parser yields a list of modules and the mock-up is one module, so the list's first element
  // is compared.
  return have_identical_structure(car(tree), get_twin_mockup(env)) ? 0 : 1;
}

/* ------------------------------------------------------------ conditions */

int unit_ldc_getmonitorname(TarvoEnv_ptr env)
{
  // The whole monitor name is a single atom under one DOT, with the two numbers and then the side
  // letter joined by underscores; it is not split into dotted components.
  const bool ok = get_monitor_name(env, 10, 20, 'R') == dot(env, nullptr, "have_monitor_10_20_R") &&
                  get_monitor_name(env, 0, 1, 'L') == dot(env, nullptr, "have_monitor_0_1_L");
  return ok ? 0 : 1;
}

int unit_ldc_add_ltl_context(TarvoEnv_ptr env)
{
  Diag_Condition* c = Diag_Condition_create();
  node_ptr l = name(env, "twin_L.a");
  node_ptr r = name(env, "twin_R.a");
  // A context counts as present just when both sides are set, so the answer is read after none,
  // after the left one and after both.
  bool ok = !Diag_Condition_has_ltl_context(c);
  Diag_Condition_set_ltl_context_left(c, l);
  ok = ok && !Diag_Condition_has_ltl_context(c);
  Diag_Condition_set_ltl_context_right(c, r);
  ok = ok && Diag_Condition_has_ltl_context(c) && Diag_Condition_get_ltl_context_left(c) == l &&
       Diag_Condition_get_ltl_context_right(c) == r;
  Diag_Condition_destroy(c);
  return ok ? 0 : 1;
}

int unit_ldc_identifyldclinetype()
{
  // A tag must match in case, stand at the very start of the line and be followed by some content:
  // "CONDITION_L " has the tag and its blank but nothing after it, so it is invalid.
  for (const char* bad : {"abcdefghijkl", "!@#$%^&*()_+", "", "cONDITION_L a", "-- CONDITION_L a", "CONDITION_L "}) {
    if (identify_ldc_line_type(bad) != DIAG_LINE_INVALID) return 1;
  }
  const bool ok = identify_ldc_line_type("CONDITION_L a") == DIAG_LINE_CONDITION_L &&
                  identify_ldc_line_type("CONDITION_R a") == DIAG_LINE_CONDITION_R &&
                  identify_ldc_line_type("RESTRICTION a") == DIAG_LINE_RESTRICTION &&
                  identify_ldc_line_type("CONTEXT_LTL a") == DIAG_LINE_CONTEXT_LTL;
  return ok ? 0 : 1;
}

int unit_ldc_striplinetag()
{
  // The caller passes the line type, and that decides how much is cut. This matters for CONTEXT_L
  // and CONTEXT_LTL, where one tag is a prefix of the other, so cutting the shorter from
  // "CONTEXT_LTL x" would leave part of the tag behind.
  const bool ok = strcmp(strip_line_tag("CONDITION_R x", DIAG_LINE_CONDITION_R), "x") == 0 &&
                  strcmp(strip_line_tag("RESTRICTION x", DIAG_LINE_RESTRICTION), "x") == 0 &&
                  strcmp(strip_line_tag("CONDITION_L x", DIAG_LINE_CONDITION_L), "x") == 0 &&
                  strcmp(strip_line_tag("CONTEXT_LTL x", DIAG_LINE_CONTEXT_LTL), "x") == 0 &&
                  strcmp(strip_line_tag("CONTEXT_L x", DIAG_LINE_CONTEXT_L), "x") == 0 &&
                  strcmp(strip_line_tag("CONTEXT_R x", DIAG_LINE_CONTEXT_R), "x") == 0;
  return ok ? 0 : 1;
}

/* ---------------------------------------------------------- trace printer */

int unit_trace_leq(TarvoEnv_ptr env)
{
  // The cases spell out the sort order: untagged names come before tagged ones, then the name
  // behind the tag decides, and twins tie. The tie shows in twin_R.i3 <= twin_L.i3 being true just
  // as twin_L.a.b <= twin_R.a.b is. The message gives the relation that was wrongly found, so it
  // reads as the opposite of the expected one.
  struct Case {
    const char* a;
    const char* b;
    bool expected;
    const char* message;
  } cases[] = {
      {"twin_L.b", "twin_R.a.b", false, "\ntwin_L.b <= twin_R.a.b"},
      {"twin_L.a.b", "twin_L.a.b", true, "\ntwin_L.a.b > twin_L.a.b"},
      {"twin_L.a.b", "twin_R.a.b", true, "\ntwin_L.a.b > twin_R.a.b"},
      {"twin_L.a.b", "a.b", false, "\ntwin_L.a.b <= a.b"},
      {"a.b", "b.a", true, "\na.b > b.a"},
      {"b.a", "a.b", false, "\nb.a <= a.b"},
      {"twin_R.i3", "twin_L.i3", true, "\ntwin_R.i3 > twin_L.i3"},
      {"twin_L.i30", "twin_R.i3", false, "\ntwin_L.i30 <= twin_R.i3"},
      {"twin_L.i30", "twin_L.i3", false, "\ntwin_L.i30 <= twin_L.i3"},
  };
  for (const Case& c : cases) {
    if (qs_less_equal(env, name(env, c.a), name(env, c.b)) != c.expected) {
      fputs(c.message, stdout);
      return 1;
    }
  }
  return 0;
}

int unit_trace_sort(TarvoEnv_ptr env)
{
  NodeList_ptr list = NodeList_create();
  // The input is shuffled, with twin_R.a.b ahead of twin_L.a.b. As the comparison lets twins tie,
  // the expected list below also pins which twin the sort puts first, and a change of sorting
  // method can break it while the comparison stays correct.
  for (const char* t : {"b.a", "twin_L.i3", "twin_R.a.b", "twin_L.i30", "twin_L.a.b", "twin_R.i3", "a.b", "a.a.b"}) {
    NodeList_append(list, name(env, t));
  }
  NodeList_ptr sorted = sort_symblist(env, list);
  const char* expected[] = {"a.a.b", "a.b", "b.a", "twin_L.a.b", "twin_R.a.b", "twin_L.i3", "twin_R.i3", "twin_L.i30"};
  int i = 0;
  bool ok = NodeList_get_length(sorted) == 8;
  NODE_LIST_FOREACH(sorted, it)
  {
    // The bound on i keeps a result with too many elements from reading past the expected array;
    // the length test above has already marked that case as failed.
    if (i < 8 && (node_ptr)NodeList_get_elem_at(sorted, it) != name(env, expected[i])) ok = false;
    ++i;
  }
  if (!ok) {
    StreamMgr_print_error(StreamMgr_of(env), "\n\nUnexpected ordering result:\n");
    NODE_LIST_FOREACH(sorted, it)
    {
      StreamMgr_nprint_output(StreamMgr_of(env), printer_of(env), "%N\n", (node_ptr)NodeList_get_elem_at(sorted, it));
    }
  }
  // The sort returns a list of its own, so both lists are released. The names in them are shared
  // nodes and are left alone.
  NodeList_destroy(list);
  NodeList_destroy(sorted);
  return ok ? 0 : 1;
}
