// Extended hierarchy dumpers: functions, extended variable types,
// predicates and mirrors in SMV and XML, and the anonymised SMV dump.
#include "kavri/core/hrc/dumpers/KavriHrcDumpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kavri/core/kltl/Kltl.h"
#include "kavri/core/node/printers/KavriPrinters.h"
#include "kavri/core/prob/patterns/Patterns.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/model/compileHrcBuild.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/hrc/hrc.h"
#include "tarvo/core/node/anonymizers/NodeAnonymizerDot.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/parser/parser_fixture.h"
#include "tarvo/core/utils/symbols.h"

namespace {

const char* const kModel =
    "MODULE sub(a)\n"
    "VAR c : integer;\n"
    "MODULE main\n"
    "VAR i : integer;\n"
    "    r : real;\n"
    "    s : sub(i);\n"
    "FUN f : integer * real -> integer;\n"
    "    g : real -> real;\n"
    "INVAR f(i, r) = i\n"
    "KLTLPROBLEM know := { RECALL 2; AGENT ag := i; SPEC G K[ag] i = 0; }\n"
    "DEFINE_PROPERTY pat := INITIALLY_HOLDS(i > 0, 1, 5)\n";

// Each test gets a freshly built hierarchy whose root is h. The constructor only records failures
// and carries on, so h can still be null when a test body starts; that is why the tests assert on
// it first.
struct KavriDump : ParserTest {
  HrcNode_ptr h = nullptr;
  KavriDump()
  {
    Hrc_init(t.env);
    KavriNodePkg_init(t.env);
    KavriHrc_init(t.env);
    Kltl_init(t.env);
    PatternPkg_init(t.env);
    EXPECT_EQ(read_model(kModel), 0) << t.take_err();
    // The hierarchy builder takes no FUN, KLTLPROBLEM or DEFINE_PROPERTY
    // section (the flattener fills those): they are taken out of main's body
    // and put into the root by hand.
    node_ptr main_module = car(parsed_tree);
    // Both lists grow at the head, so each ends up in the opposite order to the section list being
    // walked.
    node_ptr kept = nullptr, extended = nullptr;
    for (node_ptr l = cdr(main_module); l != nullptr; l = cdr(l)) {
      const int type = node_get_type(car(l));
      if (type == FUN || type == KLTL_PROB || type == DEFINE_PROPERTY) extended = NodeMgr_cons(t.nodes(), car(l), extended);
      else kept = NodeMgr_cons(t.nodes(), car(l), kept);
    }
    // Reversing restores the tree's own section order. This has to happen before the hierarchy is
    // built from the same tree.
    setcdr(main_module, reverse(kept));
    EXPECT_FALSE(t.fails([&] { h = Compile_hrc_from_parse_tree(t.env, t.nodes(), t.atom("main"), parsed_tree); }))
        << t.take_err();
    for (node_ptr l = extended; l != nullptr && h != nullptr; l = cdr(l)) {
      node_ptr section = car(l);
      if (node_get_type(section) == KLTL_PROB) HrcNode_add_kltl_problem(h, section);
      else if (node_get_type(section) == DEFINE_PROPERTY) HrcNode_add_property_pattern_expr(h, section);
      else {
        // Inserting at the front undoes the tree's order, so f is added before g, the order both
        // the SMV and the XML expectations need.
        std::vector<node_ptr> decls;  // last written first in the tree
        for (node_ptr d = car(section); d != nullptr; d = cdr(d)) decls.insert(decls.begin(), car(d));
        for (node_ptr d : decls) HrcNode_add_frozen_function(h, NodeMgr_cons(t.nodes(), car(d), cdr(d)));
      }
    }
  }
  ~KavriDump() override
  {
    // The hierarchy goes first, while the packages are still up; these then quit in the reverse of
    // their init order.
    if (h != nullptr) HrcNode_destroy_recur(h);
    PatternPkg_quit(t.env);
    Kltl_quit(t.env);
    KavriNodePkg_quit(t.env);
    Hrc_quit(t.env);
  }
  // Builds the name as a DOT node with no context around the atom, to stand for a variable of main
  // in hand-made expressions.
  node_ptr id(const char* name) { return t.find(DOT, nullptr, t.atom(name)); }
  // Dumps through a dumper made by `make` into a file and returns the text.
  template <class Make>
  std::string dump(Make make, bool suffix = false)
  {
    // Every dump in a test reuses this path, and opening it with "w" drops the previous text, so a
    // second dump never contains the first.
    std::string path = dir + "/dump.out";
    HrcDumper_ptr d = make(fopen(path.c_str(), "w"));
    // Without indentation the expected strings can begin right after a newline, as in "FUN\nf :
    // ...".
    HrcDumper_enable_indentation(d, false);
    HrcDumper_enable_mod_suffix(d, suffix);
    EXPECT_FALSE(t.fails([&] { Hrc_DumpModel(h, d); })) << t.take_err();
    // The write handle is not closed here directly, so the dumper has to be gone before the file
    // is reopened, or buffered text could be missing from the result.
    HrcDumper_destroy(d);
    std::string out;
    FILE* in = fopen(path.c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, in)) > 0) out.append(buf, n);
    fclose(in);
    return out;
  }
  std::string by_format(int format)
  {
    return dump([&](FILE* f) { return Hrc_create_dumper_from_type(t.env, f, format); });
  }
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(KavriDump, SmvFunctionsTypesPredicatesAndMirrors)
{
  ASSERT_NE(h, nullptr);
  std::string smv = by_format(HRC_DUMP_FORMAT_SMV);
  EXPECT_TRUE(has(smv, "FUN\nf : integer * real -> integer;\ng : real -> real;\n\n")) << smv;
  EXPECT_TRUE(has(smv, "i : integer;\n")) << smv;
  EXPECT_TRUE(has(smv, "r : real;\n")) << smv;
  EXPECT_FALSE(has(smv, "MIRROR")) << smv;
  EXPECT_TRUE(has(smv, "KLTLPROBLEM know := { RECALL 2; AGENT ag := i;  SPEC  G K[ag]i = 0; };\n\n")) << smv;
  // The match stops after the first argument, so the printed form of the bounds 1 and 5 is left
  // open.
  EXPECT_TRUE(has(smv, "DEFINE_PROPERTY pat := INITIALLY_HOLDS (i > 0 ,")) << smv;
  // Predicates and mirrors come from the flattener; add some by hand.
  HrcNode_add_predicate(h, t.find(PRED, t.find(EQDEF, nullptr, t.find(GT, id("i"), t.num(0))), t.num(0)));
  // The left side of EQDEF is the optional name: null gives "PRED [0] i > 0", while p gives "PRED
  // [2] <p> := r < i". The second child of PRED is the number in brackets.
  HrcNode_add_predicate(h, t.find(PRED, t.find(EQDEF, id("p"), t.find(LT, id("r"), id("i"))), t.num(2)));
  HrcNode_add_mirror(h, t.find(MIRROR, id("i"), nullptr));
  smv = by_format(HRC_DUMP_FORMAT_SMV);
  EXPECT_TRUE(has(smv, "PRED [0] i > 0;\n\n")) << smv;
  EXPECT_TRUE(has(smv, "PRED [2] <p> := r < i;\n\n")) << smv;
  EXPECT_TRUE(has(smv, "MIRROR i;\n\n")) << smv;
}

// The SMV dump, predicates and mirrors included, is a model the parser
// reads back.
TEST_F(KavriDump, SmvDumpReadsBack)
{
  ASSERT_NE(h, nullptr);
  HrcNode_add_predicate(h, t.find(PRED, t.find(EQDEF, nullptr, t.find(GT, id("i"), t.num(0))), t.num(0)));
  HrcNode_add_predicate(h, t.find(PRED, t.find(EQDEF, id("p"), t.find(LT, id("r"), id("i"))), t.num(2)));
  HrcNode_add_mirror(h, t.find(MIRROR, id("i"), nullptr));
  const std::string smv = by_format(HRC_DUMP_FORMAT_SMV);
  EXPECT_EQ(read_model(smv), 0) << t.take_err() << smv;
}

TEST_F(KavriDump, XmlFunctionsPredicatesAndMirrors)
{
  ASSERT_NE(h, nullptr);
  std::string xml = by_format(HRC_DUMP_FORMAT_XML);
  EXPECT_FALSE(has(xml, "<Predicates>")) << xml;
  EXPECT_TRUE(has(xml, "<Functions><Function lineno=\"7\"><name>f</name><type>integer * real -> integer</type>"
                       "</Function><Function lineno=\"8\"><name>g</name><type>real -> real</type></Function>"
                       "</Functions>"))
      << xml;
  // A mirror alone, with no predicate added, is enough to make the Predicates element appear.
  HrcNode_add_mirror(h, t.find(MIRROR, id("i"), nullptr));
  xml = by_format(HRC_DUMP_FORMAT_XML);
  const size_t at = xml.find("<Predicates>");
  ASSERT_NE(at, std::string::npos) << xml;
  // Searching again from one past the first match proves that the element is opened only once.
  EXPECT_EQ(xml.find("<Predicates>", at + 1), std::string::npos);
  EXPECT_TRUE(has(xml, "<Predicates><Mirror lineno=")) << xml;
  EXPECT_TRUE(has(xml, "<expr>i</expr></Mirror></Predicates>")) << xml;
}

TEST_F(KavriDump, AnonymisedSmvKeepsMain)
{
  ASSERT_NE(h, nullptr);
  // One anonymizer serves both passes of the loop, so destroying the first pass's dumper must not
  // free it.
  NodeAnonymizerBase_ptr anon = NODE_ANONYMIZER_BASE(NodeAnonymizerDot_create(t.env, "x", 0));
  const std::string plain = by_format(HRC_DUMP_FORMAT_SMV);
  for (bool suffix : {false, true}) {
    const std::string smv = dump(
        [&](FILE* f) { return HRC_DUMPER(KavriHrcDumperAnonymizer_create(t.env, f, anon)); }, suffix);
    EXPECT_TRUE(has(smv, "MODULE main\n")) << smv;
    // Single-letter names are searched with " :" after them, since the bare letter would also
    // match inside keywords.
    for (const char* name : {"sub", "f :", "g :", "i :", "r :", "c :"}) EXPECT_FALSE(has(smv, name)) << name << smv;
    // The suffix must show up exactly when it was asked for, yet main stays unsuffixed in both
    // passes.
    EXPECT_EQ(has(smv, "_hrc"), suffix) << smv;
    EXPECT_TRUE(has(smv, "FUN\n")) << smv;
  }
  NodeAnonymizerBase_destroy(anon);  // the dumpers left it alive
  // Shows that the name sub is present in the ordinary dump, so its absence above is due to the
  // anonymizer.
  EXPECT_TRUE(has(plain, "MODULE sub(a)")) << plain;
}

}  // namespace
