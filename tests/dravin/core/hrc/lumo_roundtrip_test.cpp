// The hybrid compiler's hierarchy and the model dumper: a table of models
// covering every production that reaches a hierarchy is read, compiled into
// DravinHrcNodes and written; the text read back gives the same hierarchy,
// and writing that again gives the same text.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "dravin/core/compile/DravinCompiler.h"
#include "dravin/core/hrc/DravinHrcNode.h"
#include "dravin/core/hrc/dumpers/HrcDumperLumo.h"
#include "dravin/core/hreltl/hreltl.h"
#include "dravin/core/parser/lumo_fixture.h"
#include "dravin/core/reqan/ReqanProxy.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"

namespace {

// Reads model texts, compiles them to hierarchies and prints them back, comparing the results as
// strings. Text goes through compile to a hierarchy and through dump to a temporary file and back
// to a string, while canonical flattens a hierarchy so that two can be compared with one equality.
// The later tests look at what surrounds a printed model: the syntax error section of the dump and
// the log that a requirements proxy writes. A compiler returned by compile is destroyed by the
// test, after its last use of the hierarchy.
class LumoRoundTrip : public LumoTest {
 protected:
  // The hierarchy of a model text; null (and a failure) when it is refused.
  DravinCompiler_ptr compile(const std::string& text)
  {
    if (read_model(text) != 0) return nullptr;
    DravinCompiler_ptr c = DravinCompiler_create(t.env, false, tree);
    // When construction fails the compiler is destroyed here, so a caller owns one just when the
    // result is not null.
    if (t.fails([&] { DravinCompiler_construct_hierarchy(c); })) {
      DravinCompiler_destroy(c);
      return nullptr;
    }
    return c;
  }

  std::string dump(DravinHrcNode_ptr root)
  {
    // The same path serves each dump: opening with "w" empties the file, and the text is returned
    // by value, so an earlier result outlives the next call.
    std::string path = dir + "/dump.lumo";
    FILE* f = fopen(path.c_str(), "w");
    HrcDumperLumo_ptr d = HrcDumperLumo_create(t.env, f);
    DravinHrc_DumpModel(root, HRC_DUMPER(d));
    // This has to come before the file is opened for reading, or text still held in the write
    // buffer would be missing.
    HrcDumperLumo_destroy(d);  // closes the file
    f = fopen(path.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
    return out;
  }

  static std::string list(Oiter it)
  {
    // Each element is followed by a semicolon, so an empty list gives [] and the elements x and y
    // give [x;y;]. The iterator's order is kept, so a reordered section counts as a difference.
    std::string s = "[";
    for (; !Oiter_is_end(it); it = Oiter_next(it)) s += show((node_ptr)Oiter_element(it)) + ";";
    return s + "]";
  }

  // The values of an EVENT declaration, sorted: the dump writes them in
  // the order the declaration holds them, which reading reverses.
  static std::string event_values(node_ptr event)
  {
    if (event == nullptr) return "-";
    std::vector<std::string> values;
    for (node_ptr l = car(event); l != nullptr; l = cdr(l)) values.push_back(show(car(l)));
    // The values go, stop, idle and their reverse both come out as EVENT(go;idle;stop;).
    std::sort(values.begin(), values.end());
    std::string s = "EVENT(";
    for (const auto& v : values) s += v + ";";
    return s + ")";
  }

  // Everything the hierarchy holds but its explicit flows (which the dump
  // does not write), without lines, children in order.
  static std::string canonical(HrcNode_ptr n)
  {
    auto d = DRAVIN_HRC_NODE(n);
    std::string s = "{" + show(HrcNode_get_crude_name(n)) + " " + show(HrcNode_get_instance_name(n));
    s += " formals" + list(HrcNode_get_formal_parameters_iter(n));
    s += " actuals" + list(HrcNode_get_actual_parameters_iter(n));
    s += " state" + list(HrcNode_get_state_variables_iter(n));
    s += " input" + list(HrcNode_get_input_variables_iter(n));
    s += " frozen" + list(HrcNode_get_frozen_variables_iter(n));
    s += " fun" + list(HrcNode_get_frozen_functions_iter(n));
    s += " defines" + list(HrcNode_get_defines_iter(n));
    s += " arraydefs" + list(HrcNode_get_array_defines_iter(n));
    s += " constants" + list(HrcNode_get_constants_iter(n));
    s += " init" + list(HrcNode_get_init_exprs_iter(n));
    s += " invar" + list(HrcNode_get_invar_exprs_iter(n));
    s += " trans" + list(HrcNode_get_trans_exprs_iter(n));
    s += " ainit" + list(HrcNode_get_init_assign_exprs_iter(n));
    s += " ainvar" + list(HrcNode_get_invar_assign_exprs_iter(n));
    s += " anext" + list(HrcNode_get_next_assign_exprs_iter(n));
    s += " justice" + list(HrcNode_get_justice_exprs_iter(n));
    s += " ltl" + list(HrcNode_get_ltl_properties_iter(n));
    s += " invarspec" + list(HrcNode_get_invar_properties_iter(n));
    s += " event " + event_values(DravinHrcNode_get_event_var(d));
    s += " sync" + list(DravinHrcNode_get_sync_exprs_iter(d));
    s += " flow" + list(DravinHrcNode_get_flow_exprs_iter(d));
    s += " urgent" + list(DravinHrcNode_get_urgent_exprs_iter(d));
    s += " hreltl" + list(DravinHrcNode_get_hreltl_properties_iter(d));
    std::vector<HrcNode_ptr> children;
    // The child list is gathered first because the walk below runs from its last entry to its
    // first. Both hierarchies under comparison are walked this way, so children that changed
    // places still show as a difference.
    SLIST_FOREACH(HrcNode_get_child_hrc_nodes(n), it) children.push_back(HRC_NODE(Siter_element(it)));
    for (auto c = children.rbegin(); c != children.rend(); ++c) s += " " + canonical(*c);
    return s + "}";
  }
};

// Adjacent literals join into one string and the comma ends a model, so a comma lost between two
// would merge them. The round trip test picks its extra checks by searching these texts for exact
// fragments such as "q : Q; r : Q;", so a line reworded here must be reworded there too.
const char* const kModels[] = {
    // Every section kind of a module, every type.
    "MODULE main\n"
    "VAR x : boolean; y : -3..n + 1; w : word[8]; u : unsigned word[4]; s : signed word[4];\n"
    "  e : {a, 1, -2, TRUE, FALSE, p.q}; r : real; i : integer; c : continuous;\n"
    "  aw : array word[2] of boolean; ar : array 0..3 of real; ai : array integer of word[2];\n"
    "  m.1 : boolean; arr[-1] : boolean;\n"
    "FROZENVAR k : integer;\n"
    "IVAR iv : real;\n"
    "FUN f : integer * real -> boolean; g : real -> real;\n"
    "DEFINE d := der(c) = 1; dd := X x; d3 := time_until(x) <= 2;\n"
    "MDEFINE md := [[1, 2], [3, 4]]; mv := [x, next(x)];\n"
    "ASSIGN init(x) := TRUE; next(x) := !x; i := k + 1;\n"
    "INIT y = 0 INVAR r <= 2.5; TRANS next(y) = y\n"
    "FLOW der(c) = 2 * r;\n"
    "EXPLICIT_FLOW next(c) = c + delta\n"
    "URGENT c >= 3\n"
    "FAIRNESS x JUSTICE !x;\n"
    "INVARSPEC y > 0\n"
    "INVARSPEC NAME n1 := x -> y > 0 IN sub;\n"
    "LTLSPEC G F x\n"
    "LTLSPEC NAME n2 := x U (y = 1 S x)\n"
    "HRELTLSPEC G (time_until(x) <= 3 & time_since(x) > 1)\n"
    "HRELTLSPEC NAME n3 := der(c) > 0 IN sub\n"
    "CONSTANTS ca, cb.cc;\n",
    // Hierarchies, parameters, events and synchronisations.
    "MODULE main\n"
    "VAR p : P(1, q.v); q : Q; r : Q;\n"
    "SYNC p, q EVENTS go, go;\n"
    "SYNC p, r EVENTS go, go CONDITION (p.x = r.v);\n"
    "SYNC p.s, q EVENTS e1, e2 CONDITION x, y;\n"
    "WEAK p, q CAN_DO (go, go, x > 0, TRUE);\n"
    "WEAK p, r CAN_DO (go, stop, g, h) CONDITION (v + 1), w;\n"
    "MODULE P(a, EVENT)\n"
    "EVENT go, stop, idle;\n"
    "VAR x : continuous; s : Q;\n"
    "FLOW der(x) = a & (EVENT = go -> der(x) = 0)\n"
    "MODULE Q\n"
    "EVENT go;\n"
    "VAR v : 0..3;\n"
    "TRANS EVENT = go -> next(v) = (v + 1) mod 4\n",
    // Every expression form.
    "MODULE main\n"
    "VAR a : boolean; b : boolean; n : integer; w : word[4]; v : array 0..2 of integer;\n"
    "DEFINE\n"
    "  e1 := a -> b -> a <-> b;\n"
    "  e2 := a ? n : b ? 1 : 2;\n"
    "  e3 := a | b xor a xnor b & !a;\n"
    "  e4 := a U b S a W b V a T b;\n"
    "  e5 := X Y Z G H F O a & ! G a & STEP;\n"
    "  e6 := change(n) & fall(a) & rise(b);\n"
    "  e7 := n = 1 & n != 2 & n < 3 & n > 4 & n <= 5 & n >= 6;\n"
    "  e8 := n in {1, 2, 3} union 4..5 & n in -3..3;\n"
    "  e9 := (w << 1 >> 2) = (w :: w)[3:0];\n"
    "  e10 := n - 1 + n * n / 2 mod 3 = - - n;\n"
    "  e11 := sin(n) + cos(n) + tan(n) + ln(n) + exp(n) + pow(n, 2) + f(n, a) + m.g(n);\n"
    "  e12 := 0ub4_1 = 0sd8_3 & F'1/2 < 1.5 & 1e-3 < 2.5E3 & PI > pi;\n"
    "  e13 := uwconst(8, 1 + 2) = swconst(4, 1) & sizeof(w) = toint(w);\n"
    "  e14 := self.a & EVENT = GLOBAL_TIME_EVENT & DELTA > 0 & p.EVENT = q.2;\n"
    "  e15 := v[n] = v[next(n)] & abs(n) = min(n, 1) + max(n, 2);\n"
    "  e16 := bool(n) & word1(a) = signed(w) & unsigned(w) = w & floor(n) = 1;\n"
    "  e17 := extend(w, 2) = resize(w, 6) & READ(v, 1) = 0 & WRITE(v, 1, 2) = v;\n"
    "  e18 := case a : 1; b : 2; TRUE : 3; esac;\n"
    "  e19 := CONSTARRAY(typeof(v), 0) = v & \"quoted name\".x;\n"
    "  e20 := !(a & b) & -(n + 1) > 0 & (a -> b) & !!a & -(-n) = n;\n"
    "  e21 := (a ? b : a) = (b ? a : b) & next(a) & der(v[1]) = 0;\n",
};

// Each text is compiled three times: from the source, from its dump, and from the dump of that.
// The first two are compared as hierarchies, the first and third as text, because one reading
// turns the event values round and a second brings them back.
TEST_F(LumoRoundTrip, DumpedModelsReadBackTheSame)
{
  int models = 0;
  for (const char* text : kModels) {
    SCOPED_TRACE(text);
    DravinCompiler_ptr first = compile(text);
    ASSERT_NE(first, nullptr) << t.take_err();
    const std::string dumped = dump(DravinCompiler_get_hrc_node(first));
    DravinCompiler_ptr second = compile(dumped);
    ASSERT_NE(second, nullptr) << dumped << t.take_err();
    EXPECT_EQ(canonical(HRC_NODE(DravinCompiler_get_hrc_node(first))),
              canonical(HRC_NODE(DravinCompiler_get_hrc_node(second))))
        << dumped;
    // The first model does declare such a section, and its loss in the dump is expected.
    EXPECT_EQ(dumped.find("EXPLICIT_FLOW"), std::string::npos) << dumped;
    if (std::string(text).find("EVENT go, stop, idle;") != std::string::npos) {
      EXPECT_NE(dumped.find("EVENT idle, stop, go;"), std::string::npos) << dumped;
    }
    // A module instantiated twice is written once.
    if (std::string(text).find("q : Q; r : Q;") != std::string::npos) {
      // The first and last match at one position mean a single MODULE Q, though this model holds
      // three instances of it: q and r in main, and s inside P.
      EXPECT_EQ(dumped.find("MODULE Q"), dumped.rfind("MODULE Q")) << dumped;
    }
    // Properties with and without a name; a FLOW line ends without ";".
    if (std::string(text).find("FLOW der(c) = 2 * r;") != std::string::npos) {
      for (const char* piece : {"INVARSPEC y > 0;\n", "LTLSPEC NAME n2 := ", "c : continuous;", "FLOW der (c)  = 2 * r\n"})
        EXPECT_NE(dumped.find(piece), std::string::npos) << piece << "\n" << dumped;
    }
    // Read twice, the event values are back in their order.
    DravinCompiler_ptr third = compile(dump(DravinCompiler_get_hrc_node(second)));
    ASSERT_NE(third, nullptr) << t.take_err();
    EXPECT_EQ(dump(DravinCompiler_get_hrc_node(third)), dumped);
    DravinCompiler_destroy(first);
    DravinCompiler_destroy(second);
    DravinCompiler_destroy(third);
    ++models;
  }
  // Shows that the loop covered the whole table; a model added there means raising this number.
  EXPECT_EQ(models, 3);
}


// The compiler information closes the dump with the syntax errors of the
// last parse, as comments.
TEST_F(LumoRoundTrip, DumpListsTheSyntaxErrorsOfTheLastParse)
{
  DravinCompiler_ptr c = compile("MODULE main VAR x : continuous; FLOW der(x) = 1\n");
  ASSERT_NE(c, nullptr) << t.take_err();
  EXPECT_EQ(dump(DravinCompiler_get_hrc_node(c)).find("Syntactic Errors"), std::string::npos);
  OptsHandler_ptr opts = OptsHandler_of(t.env);
  if (!OptsHandler_is_option_registered(opts, "parser_is_lax"))
    OptsHandler_register_bool_option(opts, "parser_is_lax", true, true);
  OptsHandler_set_bool_option_value(opts, "parser_is_lax", true);
  const std::string bad = dir + "/bad.smv";
  FILE* f = fopen(bad.c_str(), "w");
  fputs("MODULE main\nVAR x : boolean;\nINIT x <\nINVAR x\n", f);
  fclose(f);
  t.fails([&] { Parser_ReadSMVFromFile(t.env, bad.c_str()); });
  t.take_err();
  // The hierarchy is the one dumped before the bad parse, so the added section comes from the
  // environment and not from the model.
  const std::string dumped = dump(DravinCompiler_get_hrc_node(c));
  EXPECT_NE(dumped.find("Syntactic Errors"), std::string::npos) << dumped;
  EXPECT_NE(dumped.find(": line 4: at token \"INVAR\": "), std::string::npos) << dumped;
  DravinCompiler_destroy(c);
}

// A hybrid requirements proxy prints its header on the given stream and its
// model, in the hybrid language, at the end of zelk.log in the working
// directory; the given stream is left at its end, so that a log that is
// that same file goes on after the model.
TEST_F(LumoRoundTrip, HybridProxyPrintsItsModelIntoTheLog)
{
  DravinCompiler_ptr c = compile(
      "MODULE main\nVAR r : Room;\n\nMODULE Room\nEVENT step;\nVAR temp : continuous;\n"
      "INIT temp = 20\nFLOW der(temp) = 1\n");
  ASSERT_NE(c, nullptr) << t.take_err();
  // With a null buffer getcwd allocates the string itself, so it is freed once the directory is
  // restored.
  char* here = getcwd(nullptr, 0);
  // The log is opened by a relative name, so the directory is changed to keep it among the test's
  // own files.
  ASSERT_EQ(chdir(dir.c_str()), 0);
  ReqanProxy_ptr proxy = ReqanProxy_create(t.env, HRC_NODE(DravinCompiler_get_hrc_node(c)), REQAN_PROXY_HYBRID,
                                           REQAN_LANGUAGE_HRELTL, false);
  for (int round = 0; round < 2; ++round) {
    // Append mode sends each write to the current end of the file, so the line put after the print
    // does not overwrite what the proxy added.
    FILE* log = fopen("zelk.log", "a");
    ASSERT_NE(log, nullptr);
    fputs(round == 0 ? "before\n" : "between\n", log);
    ReqanProxy_print(proxy, log);
    fputs("after\n", log);
    fclose(log);
  }
  ReqanProxy_destroy(proxy);
  // The working directory belongs to the whole process, so it is restored before the checks, and
  // the log is then opened by its path under dir.
  ASSERT_EQ(chdir(here), 0);
  free(here);
  std::string text;
  FILE* f = fopen((dir + "/zelk.log").c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  fclose(f);
  const size_t header = text.find("Type             : hybrid\nLanguage fragment: HRELTL\n");
  const size_t model = text.find("FLOW der (temp)");
  // This piece spans the end of round one and the start of round two, so nothing else may stand
  // between them.
  const size_t end = text.find("End printing FSM\nEnd printing ReqanProxy\n\nafter\nbetween\n");
  EXPECT_NE(header, std::string::npos) << text;
  EXPECT_NE(model, std::string::npos) << text;
  EXPECT_NE(end, std::string::npos) << text;
  EXPECT_LT(header, model);
  EXPECT_LT(model, end);
  EXPECT_NE(text.find("MODULE Room"), std::string::npos) << text;
  // The search from end finds the first model of the second round and rfind the last in the file,
  // so equal positions mean exactly one was added. Had the second print written none, find would
  // give npos while rfind gave the first model's position.
  EXPECT_EQ(text.rfind("FLOW der (temp)"), text.find("FLOW der (temp)", end)) << "the second print writes the model again";
  DravinCompiler_destroy(c);
}

// The contract layer hands a hybrid proxy a plain hierarchy (no flows or
// events) that may still declare continuous variables: the print writes it
// in the hybrid language, where it once stopped with an internal error.
TEST_F(LumoRoundTrip, HybridProxyPrintsAPlainHierarchyWithContinuousVariables)
{
  HrcNode_ptr root = HrcNode_create(t.env);
  HrcNode_set_name(root, t.atom("main"));
  HrcNode_add_state_variable(root, t.find(CONS, t.atom("x"), Hreltl_find_continuous_type(t.env)));
  HrcNode_add_state_variable(root, t.find(CONS, t.atom("b"), t.find(BOOLEAN)));
  ASSERT_FALSE(DravinHrcNode_is_hybrid(root));
  char* here = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  ReqanProxy_ptr proxy = ReqanProxy_create(t.env, root, REQAN_PROXY_HYBRID, REQAN_LANGUAGE_HRELTL, false);
  FILE* log = fopen("zelk.log", "a");
  ASSERT_NE(log, nullptr);
  // The result is kept and checked later, so that the log is closed, the proxy destroyed and the
  // directory restored even when the print fails.
  const bool failed = t.fails([&] { ReqanProxy_print(proxy, log); });
  fclose(log);
  ReqanProxy_destroy(proxy);
  ASSERT_EQ(chdir(here), 0);
  free(here);
  EXPECT_FALSE(failed) << t.take_err();
  std::string text;
  FILE* f = fopen((dir + "/zelk.log").c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  fclose(f);
  // The last piece is printed after the model, so finding it shows that the print got to the
  // model's end.
  for (const char* piece : {"MODULE main", "x : continuous;", "b : boolean;", "End printing FSM\n"}) {
    EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
  }
  // The test made the root and frees it after the proxy is gone. It has no children, so the call
  // that is not recursive is enough.
  HrcNode_destroy(root);
}

}  // namespace
