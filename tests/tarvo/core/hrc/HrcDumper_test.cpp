// Hierarchy dumpers: the SMV text of a small hierarchy line by line, model
// text that reads back into the same hierarchy, a well-formed XML document,
// the debug listing, and the errors of the dump.
#include "tarvo/core/hrc/dumpers/HrcDumper.h"
#include "tarvo/core/hrc/dumpers/HrcDumper_private.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/model/compileHrcBuild.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/hrc/hrc.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/parser/parser_fixture.h"
#include "tarvo/core/utils/symbols.h"

namespace {

// A model with every section kind the model dumper writes: parameters,
// instances (one module used twice), each variable kind and type, defines,
// constants, the three assignment kinds, constraints, fairness and the five
// property kinds.
const char* const kModel =
    "MODULE counter(en, limit)\n"
    "VAR c : 0..7;\n"
    "    mode : {idle, busy, done};\n"
    "IVAR tick : boolean;\n"
    "FROZENVAR f : unsigned word[3];\n"
    "DEFINE full := c = limit;\n"
    "ASSIGN init(c) := 0;\n"
    "  next(c) := case en & !full : c + 1; TRUE : c; esac;\n"
    "INVAR c <= 7\n"
    "JUSTICE en\n"
    "LTLSPEC NAME grows := G (en -> F full)\n"
    "MODULE main\n"
    "VAR go : boolean;\n"
    "    w : signed word[4];\n"
    "    arr : array 0..2 of boolean;\n"
    "    wa : array word[2] of unsigned word[3];\n"
    "    a : counter(go, 3);\n"
    "    b : counter(!go, 5);\n"
    "DEFINE both := a.full & b.full;\n"
    "CONSTANTS k1, k2;\n"
    "ASSIGN go := TRUE;\n"
    "INIT w = 0sd4_0\n"
    "TRANS next(w) = w\n"
    "COMPASSION (go, both)\n"
    "CTLSPEC NAME reach := EF both\n"
    "PSLSPEC G (go -> X both);\n"
    "INVARSPEC a.c <= 7\n"
    "COMPUTE MIN [go, both]\n";

// Holds every hierarchy made by build in built and destroys them before Hrc_quit. A test that
// hands a hierarchy to another owner must take it out of built first, or it would be destroyed
// here as well.
struct HrcDump : ParserTest {
  std::vector<HrcNode_ptr> built;
  HrcDump() { Hrc_init(t.env); }
  ~HrcDump() override {
    for (HrcNode_ptr h : built) HrcNode_destroy_recur(h);
    Hrc_quit(t.env);
  }
  // Parses the text and compiles the parse tree into a hierarchy rooted at main. Failures are only
  // recorded, so the caller may get a null pointer.
  HrcNode_ptr build(const std::string& model) {
    EXPECT_EQ(read_model(model), 0) << t.take_err();
    HrcNode_ptr h = nullptr;
    EXPECT_FALSE(t.fails([&] {
      h = Compile_hrc_from_parse_tree(t.env, t.nodes(), t.atom("main"), parsed_tree);
    })) << t.take_err();
    // The destructor passes every entry on without a check, so a null result is not stored.
    if (h != nullptr) built.push_back(h);
    return h;
  }
  // Runs a dump into a temporary file (closed by the dumper) and returns the text.
  std::string dump(HrcNode_ptr h, int format, bool indent = true, bool suffix = false,
                   bool* failed = nullptr) {
    // Each call overwrites the same file, so the text has to be read back before the next dump.
    std::string path = dir + "/dump.out";
    FILE* f = fopen(path.c_str(), "w");
    HrcDumper_ptr d = Hrc_create_dumper_from_type(t.env, f, format);
    HrcDumper_enable_indentation(d, indent);
    HrcDumper_enable_mod_suffix(d, suffix);
    // A failing dump does not end the helper: the dumper is still destroyed and the text written
    // so far is returned, with the outcome in *failed if the caller asked for it.
    const bool bad = t.fails([&] { Hrc_DumpModel(h, d); });
    if (failed != nullptr) *failed = bad;
    // Must come before the file is opened for reading. Closing the stream flushes its buffer;
    // without that the text read below could be cut short.
    HrcDumper_destroy(d);
    std::string out;
    FILE* in = fopen(path.c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, in)) > 0) out.append(buf, n);
    fclose(in);
    return out;
  }
  std::string text(node_ptr n) {
    // A null node gets a fixed text, so two absent instance names compare as equal.
    if (n == nullptr) return "-";
    auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(t.env, ENV_WFF_PRINTER);
    char* s = sprint_node(printer, n);
    std::string out = s;
    // The printed string is allocated for the caller, so it is freed once out holds a copy.
    free(s);
    return out;
  }
  // The printed entries of a list, sorted: the lists of sections are filed
  // newest section first, so their order is not part of the model.
  std::vector<std::string> entries(Oiter it, bool pairs) {
    // With pairs set, each element is taken as a cons cell and both halves are printed; otherwise
    // the element is printed whole.
    std::vector<std::string> out;
    for (; !Oiter_is_end(it); it = Oiter_next(it)) {
      node_ptr e = (node_ptr)Oiter_element(it);
      out.push_back(pairs ? show(car(e)) + " : " + show(cdr(e)) : show(e));
    }
    // Sorting keeps duplicates, so a section entry written twice still makes the comparison fail.
    std::sort(out.begin(), out.end());
    return out;
  }
  // Every list and child of two hierarchies, side by side.
  void expect_same(HrcNode_ptr x, HrcNode_ptr y, const std::string& where) {
    // ASSERT leaves only the current call, which protects the accessors below from a null node;
    // the comparison of sibling instances goes on in the caller.
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    // Module names are compared as node pointers, which needs both hierarchies to take their atoms
    // from the same node manager. Instance names are compared as printed text.
    EXPECT_EQ(HrcNode_get_name(x), HrcNode_get_name(y)) << where;
    EXPECT_EQ(text(HrcNode_get_instance_name(x)), text(HrcNode_get_instance_name(y))) << where;
// The accessor's name goes into the failure message through #iter, which shows the section that
// differs. The second argument is true for lists whose elements are pairs.
#define SAME(iter, pairs) \
  EXPECT_EQ(entries(iter(x), pairs), entries(iter(y), pairs)) << where << " " #iter;
    SAME(HrcNode_get_formal_parameters_iter, true)
    SAME(HrcNode_get_actual_parameters_iter, true)
    SAME(HrcNode_get_state_variables_iter, true)
    SAME(HrcNode_get_input_variables_iter, true)
    SAME(HrcNode_get_frozen_variables_iter, true)
    SAME(HrcNode_get_defines_iter, true)
    SAME(HrcNode_get_array_defines_iter, true)
    SAME(HrcNode_get_constants_iter, false)
    SAME(HrcNode_get_init_assign_exprs_iter, true)
    SAME(HrcNode_get_next_assign_exprs_iter, true)
    SAME(HrcNode_get_invar_assign_exprs_iter, true)
    SAME(HrcNode_get_init_exprs_iter, false)
    SAME(HrcNode_get_invar_exprs_iter, false)
    SAME(HrcNode_get_trans_exprs_iter, false)
    SAME(HrcNode_get_justice_exprs_iter, false)
    SAME(HrcNode_get_compassion_exprs_iter, true)
    SAME(HrcNode_get_ctl_properties_iter, true)
    SAME(HrcNode_get_ltl_properties_iter, true)
    SAME(HrcNode_get_psl_properties_iter, true)
    SAME(HrcNode_get_invar_properties_iter, true)
    SAME(HrcNode_get_compute_properties_iter, true)
#undef SAME
    std::map<std::string, HrcNode_ptr> kx, ky;
    // Children are matched by instance name instead of position, because their order may change
    // between two dumps.
    SLIST_FOREACH(HrcNode_get_child_hrc_nodes(x), it) {
      HrcNode_ptr c = HRC_NODE(Siter_element(it));
      kx[text(HrcNode_get_instance_name(c))] = c;
    }
    SLIST_FOREACH(HrcNode_get_child_hrc_nodes(y), it) {
      HrcNode_ptr c = HRC_NODE(Siter_element(it));
      ky[text(HrcNode_get_instance_name(c))] = c;
    }
    ASSERT_EQ(kx.size(), ky.size()) << where;
    // With equal sizes, finding each name of kx in ky proves the two sets equal. A name missing
    // from ky makes operator[] insert a null pointer, which the first assertions of the nested
    // call report.
    for (auto& [name, c] : kx) expect_same(c, ky[name], where + "." + name);
  }
};

// Pins the exact layout: instances get a VAR section of their own ahead of the plain variables,
// main comes before the module it uses, and the property gains a semicolon that the input did not
// have.
TEST_F(HrcDump, SmvTextLineByLine) {
  HrcNode_ptr h = build("MODULE m(p)\nVAR v : boolean;\n"
                        "MODULE main\nVAR x : boolean;\n y : m(x);\n"
                        "ASSIGN init(x) := TRUE;\nCTLSPEC AG x\n");
  const std::string rule = "-- " + std::string(79, '=');
  const std::string expected =
      "\n" + rule + "\n"            // top header
      "\n" + rule + "\n"            // module header
      "MODULE main\n"
      "    VAR\n"
      "        y : m(x);\n"
      "    VAR\n"
      "        x : boolean;\n"
      "\n"
      "    ASSIGN\n"
      "        init(x) := TRUE;\n"
      "    CTLSPEC AG x;\n"
      "\n"
      "\n" + rule + "\n" + "-- " + std::string(30, ' ') + "End of module\n" + rule + "\n"
      "\n" + rule + "\n"
      "MODULE m(p)\n"
      "    VAR\n"
      "        v : boolean;\n"
      "\n"
      "\n" + rule + "\n" + "-- " + std::string(30, ' ') + "End of module\n" + rule + "\n";
  EXPECT_EQ(dump(h, HRC_DUMP_FORMAT_SMV), expected);

  // With the module suffix, instances and non-root modules get "_hrc".
  std::string s = dump(h, HRC_DUMP_FORMAT_SMV, true, true);
  EXPECT_NE(s.find("y : m_hrc(x);"), std::string::npos);
  EXPECT_NE(s.find("MODULE m_hrc(p)\n"), std::string::npos);
  EXPECT_NE(s.find("MODULE main\n"), std::string::npos);
  // Without indentation no line starts with a blank.
  EXPECT_EQ(dump(h, HRC_DUMP_FORMAT_SMV, false).find("\n "), std::string::npos);
}

// Uses parse, dump and parse again as the check, so no expected text is needed. A section that the
// dumper drops or changes shows up as a difference between the two hierarchies.
TEST_F(HrcDump, SmvTextReadsBackIntoTheSameHierarchy) {
  HrcNode_ptr first = build(kModel);
  const std::string text1 = dump(first, HRC_DUMP_FORMAT_SMV);
  HrcNode_ptr second = build(text1);
  expect_same(first, second, "main");
  // And once more: the text is stable from the second dump on.
  const std::string text2 = dump(second, HRC_DUMP_FORMAT_SMV);
  HrcNode_ptr third = build(text2);
  expect_same(second, third, "main");
  // The module used twice is written once.
  size_t at = 0, count = 0;
  while ((at = text1.find("MODULE counter", at)) != std::string::npos) ++count, ++at;
  EXPECT_EQ(count, 1u);
  // Enumerations keep their written order.
  EXPECT_NE(text1.find("mode : {idle, busy, done};"), std::string::npos);
  EXPECT_NE(text1.find("CONSTANTS k1, k2;\n"), std::string::npos);
  EXPECT_NE(text1.find("CTLSPEC NAME reach := EF both;"), std::string::npos);
}

TEST_F(HrcDump, XmlIsWellFormed) {
  HrcNode_ptr h = build(kModel);
  for (bool indent : {true, false}) {
    const std::string xml = dump(h, HRC_DUMP_FORMAT_XML, indent);
    // The flags keep libxml2 off the network and stop it from printing its own messages; a parse
    // failure shows up as a null document, reported with the whole text.
    xmlDocPtr doc = xmlReadMemory(xml.data(), (int)xml.size(), "dump.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    ASSERT_NE(doc, nullptr) << xml;
    xmlNodePtr root = xmlDocGetRootElement(doc);
    EXPECT_STREQ((const char*)root->name, "SmvHRC");
    // Modules: main and counter; main has two instances, each with its
    // actual parameters.
    int modules = 0, instances = 0, actuals = 0, specs = 0;
    // Visits a node, its later siblings and, by recursion, their children. It is a std::function
    // because the lambda has to call itself by name.
    std::function<void(xmlNodePtr)> walk = [&](xmlNodePtr n) {
      for (; n != nullptr; n = n->next) {
        // Text nodes are skipped, so the blanks added by indentation do not affect the counts.
        if (n->type != XML_ELEMENT_NODE) continue;
        std::string name = (const char*)n->name;
        modules += name == "Module";
        instances += name == "ModInstance";
        actuals += name == "ActualParameters";
        specs += name == "Spec";
        walk(n->children);
      }
    };
    walk(root->children);
    EXPECT_EQ(modules, 2);
    EXPECT_EQ(instances, 2);
    // There is one ActualParameters element per instance, not per parameter: the two counter
    // instances pass two values each, yet the count is 2.
    EXPECT_EQ(actuals, 2);
    // Four properties come from main and one from counter. As counter is written once, its LTLSPEC
    // counts once although two instances use it.
    EXPECT_EQ(specs, 5);
    xmlFreeDoc(doc);
    // Without indentation the whole document is a single line, with no newline even at its end.
    if (!indent) {
      EXPECT_EQ(xml.find('\n'), std::string::npos);
    }
  }
  // A property with "<" is escaped; an instance without actual parameters
  // still has its (empty) ActualParameters element.
  HrcNode_ptr small = build("MODULE m\nMODULE main\nVAR i : m;\nx : 0..3;\nINVARSPEC x < 3\n");
  const std::string xml = dump(small, HRC_DUMP_FORMAT_XML);
  EXPECT_NE(xml.find("<expr>x&#032;&lt;&#032;3</expr>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<ActualParameters></ActualParameters>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<name></name>"), std::string::npos);  // unnamed property
}

TEST_F(HrcDump, DebugListing) {
  HrcNode_ptr h = build("MODULE main\nVAR x : boolean;\n");
  const std::string text = dump(h, HRC_DUMP_FORMAT_DEBUG);
  // Compares only the part before the first formal parameter list, which fixes how the outer
  // snippets nest without pinning the whole listing.
  EXPECT_EQ(text.substr(0, text.find("HDS_LIST_MOD_FORMAL_PARAMS")),
            "Begin HDS_HRC_TOP\nBegin HDS_LIST_MODS\nBegin HDS_MOD\n    Begin End HDS_MOD_NAME\n    Begin ");
  // Eight blanks are two indentation levels of four: the symbol lies in a list inside the module.
  EXPECT_NE(text.find("        Begin End HDS_SYMBOL\n"), std::string::npos);
  EXPECT_NE(text.find("End HDS_COMPILER_INFO\nEnd HDS_HRC_TOP\n"), std::string::npos);
}

TEST_F(HrcDump, ErrorsAndFormats) {
  // Integer variables cannot be written; the dump of the environment's
  // hierarchy reports the failure and returns 1.
  HrcNode_ptr h = build("MODULE main\nVAR n : integer;\n");
  bool failed = false;
  dump(h, HRC_DUMP_FORMAT_SMV, true, false, &failed);
  EXPECT_TRUE(failed);
  EXPECT_NE(t.take_err().find("Type 222 not supported by hrc emitter."), std::string::npos);

  // Takes the environment's present hierarchy out so that h can stand in its place. From here on
  // this test is responsible for old.
  auto old = (HrcNode_ptr)TarvoEnv_remove_value(t.env, ENV_HRC_HIERARCHY);
  TarvoEnv_set_value(t.env, ENV_HRC_HIERARCHY, h);
  FILE* f = fopen((dir + "/env.out").c_str(), "w");
  EXPECT_EQ(Hrc_dump_model(t.env, HRC_DUMP_FORMAT_XML, f, false, true), 1);
  // Only detaches h from the environment; built still holds it and the fixture destroys it.
  TarvoEnv_remove_value(t.env, ENV_HRC_HIERARCHY);
  TarvoEnv_set_value(t.env, ENV_HRC_HIERARCHY, build("MODULE main\nVAR x : boolean;\n"));
  // Drops the hierarchy that build has just appended. The environment keeps it now, and leaving it
  // in built would destroy it while the environment still refers to it.
  built.pop_back();
  f = fopen((dir + "/env.out").c_str(), "w");
  EXPECT_EQ(Hrc_dump_model(t.env, HRC_DUMP_FORMAT_DEBUG, f, false, true), 0);
  // Neither the environment nor this test's list refers to old any more, so it is destroyed here.
  if (old != nullptr) HrcNode_destroy_recur(old);
  // Without a hierarchy the dump is an empty document, not a crash.
  auto current = (HrcNode_ptr)TarvoEnv_remove_value(t.env, ENV_HRC_HIERARCHY);
  const std::string empty_path = dir + "/empty.xml";
  f = fopen(empty_path.c_str(), "w");
  EXPECT_EQ(Hrc_dump_model(t.env, HRC_DUMP_FORMAT_XML, f, false, true), 0);
  // Puts the hierarchy back, so the fixture's Hrc_quit meets an environment that has one again.
  TarvoEnv_set_value(t.env, ENV_HRC_HIERARCHY, current);
  FILE* in = fopen(empty_path.c_str(), "r");
  char buf[256] = {0};
  size_t got = fread(buf, 1, sizeof buf - 1, in);
  fclose(in);
  EXPECT_EQ(std::string(buf, got), "<SmvHRC xmlns=\"urn:zelk:smv-hrc\"></SmvHRC>\n");

  EXPECT_EQ(Hrc_dump_format_str_to_enum("smv"), HRC_DUMP_FORMAT_SMV);
  EXPECT_EQ(Hrc_dump_format_str_to_enum("xml"), HRC_DUMP_FORMAT_XML);
  EXPECT_EQ(Hrc_dump_format_str_to_enum("debug"), HRC_DUMP_FORMAT_DEBUG);
  // Format names are matched with case, so the upper-case spelling is invalid.
  EXPECT_EQ(Hrc_dump_format_str_to_enum("SMV"), HRC_DUMP_FORMAT_INVALID);
  EXPECT_STREQ(Hrc_dump_format_enum_to_str(HRC_DUMP_FORMAT_XML), "xml");
  EXPECT_EQ(Hrc_dump_format_enum_to_str(0), nullptr);
  EXPECT_STREQ(Hrc_dump_format_get_available(), "debug, smv, xml");
}

}  // namespace

namespace {

TEST_F(HrcDump, SyntaxErrorsOfTheLastParse) {
  // Has to be set before build, which expects the parser to return 0 even though this model has a
  // broken INIT.
  set_bool("parser_is_lax", true);
  HrcNode_ptr h = build("MODULE main\nVAR x : boolean;\nINIT x <\nINVAR x\n");
  const std::string smv = dump(h, HRC_DUMP_FORMAT_SMV);
  EXPECT_NE(smv.find("Syntactic Errors"), std::string::npos) << smv;
  EXPECT_NE(smv.find("-- File "), std::string::npos) << smv;
  EXPECT_NE(smv.find(": line 4: at token \"INVAR\": "), std::string::npos) << smv;
  // The same errors appear in a second dump, so writing them out once does not use them up.
  const std::string xml = dump(h, HRC_DUMP_FORMAT_XML);
  EXPECT_NE(xml.find("<SyntaxErrors><Error><filename>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<lineno>4</lineno>"), std::string::npos) << xml;
  xmlDocPtr doc = xmlReadMemory(xml.data(), (int)xml.size(), "e.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  EXPECT_NE(doc, nullptr) << xml;
  // xmlFreeDoc accepts null, so a failed parse needs no early exit here.
  xmlFreeDoc(doc);
}

}  // namespace

namespace {

// One HDS_ERROR snippet through a dumper of the format, as text.
std::string error_snippet(TarvoEnv_ptr env, const std::string& path, int format, const char* token,
                          const char* message) {
  // Sends a single record straight to the dumper, so neither a hierarchy nor a failed parse is
  // needed to test how errors are written.
  FILE* f = fopen(path.c_str(), "w");
  HrcDumper_ptr d = Hrc_create_dumper_from_type(env, f, format);
  // Value initialisation clears the fields that are not set below.
  HrcDumperInfo info{};
  info.stage = HRC_STAGE_BEGIN_END;
  info.error.lineno = 7;
  info.error.filename = nullptr;
  info.error.token = token;
  info.error.message = message;
  HrcDumper_dump_snippet(d, HDS_ERROR, &info);
  HrcDumper_destroy(d);
  std::string out;
  FILE* in = fopen(path.c_str(), "r");
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, in)) > 0) out.append(buf, n);
  fclose(in);
  return out;
}

TEST_F(HrcDump, SyntaxErrorRecords) {
  const std::string path = dir + "/err.out";
  // The percent sign has to come out unchanged, so the message must not be used as a format
  // string. Without a token the "at token" part is left out, which leaves the two colons side by
  // side.
  EXPECT_EQ(error_snippet(t.env, path, HRC_DUMP_FORMAT_SMV, nullptr, "100% <odd> & bad"),
            "-- File stdin: line 7: : 100% <odd> & bad\n");
  EXPECT_EQ(error_snippet(t.env, path, HRC_DUMP_FORMAT_SMV, "x", "m"),
            "-- File stdin: line 7: at token \"x\": m\n");
  const std::string xml = error_snippet(t.env, path, HRC_DUMP_FORMAT_XML, nullptr, "100% <odd> & bad");
  // The SMV text names stdin when the file name is null, whereas XML keeps the element and leaves
  // it empty; a null token is treated the same way.
  EXPECT_NE(xml.find("<filename></filename>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<lineno>7</lineno>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<token></token>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("100%"), std::string::npos) << xml;
  EXPECT_NE(xml.find("&lt;odd&gt;"), std::string::npos) << xml;
  EXPECT_NE(xml.find("&amp;"), std::string::npos) << xml;
  // A snippet code outside the table is an internal error.
  FILE* f = fopen(path.c_str(), "w");
  HrcDumper_ptr d = Hrc_create_dumper_from_type(t.env, f, HRC_DUMP_FORMAT_DEBUG);
  HrcDumperInfo info{};
  info.stage = HRC_STAGE_BEGIN_END;
  // The failure is caught by t.fails, and the dumper can still be destroyed afterwards.
  EXPECT_TRUE(t.fails([&] { HrcDumper_dump_snippet(d, 39, &info); }));
  EXPECT_NE(t.take_err().find("Unexpected node 39"), std::string::npos);
  HrcDumper_destroy(d);
}

// The pieces derived dumpers write with: indentation once per line start,
// and node texts escaped for XML.
TEST_F(HrcDump, PiecesForDerivedDumpers) {
  const std::string path = dir + "/pieces.out";
  FILE* f = fopen(path.c_str(), "w");
  HrcDumper_ptr d = HRC_DUMPER(HrcDumperXml_create(t.env, f));
  // Raises the level to one, which gives the four blanks in front of the second line of the
  // expected text.
  HrcDumper_inc_indent(d);
  hrc_dumper_dump_indent(d);  // not at a line start yet: nothing
  hrc_dumper_write(d, "a");
  hrc_dumper_nl(d);
  hrc_dumper_dump_indent(d);
  hrc_dumper_dump_indent(d);  // once per line
  hrc_dumper_xml_dump_escaped_node(d, t.find(LT, t.atom("x"), t.atom("y")));
  HrcDumper_dec_indent(d);
  // Closes the stream, so that the read below sees everything that was written.
  HrcDumper_destroy(d);
  FILE* in = fopen(path.c_str(), "r");
  char buf[256] = {0};
  const size_t got = fread(buf, 1, sizeof buf - 1, in);
  fclose(in);
  EXPECT_EQ(std::string(buf, got), "a\n    x&#032;&lt;&#032;y");
}

}  // namespace

namespace {

// What the model language cannot hold stops the SMV dump: frozen functions
// (also in XML) and urgent assignments (XML writes an UrgentAssign element).
TEST_F(HrcDump, FrozenFunctionsAndUrgentAssignmentsStopTheDump) {
  struct Case {
    bool urgent;  // an urgent assignment, else a frozen function
    int format;
    const char* message;  // empty: the dump succeeds
  } cases[] = {
      {false, HRC_DUMP_FORMAT_SMV, "Unexpected type of list of symbols"},
      {false, HRC_DUMP_FORMAT_XML, "Unexpected type of list of symbols"},
      {true, HRC_DUMP_FORMAT_SMV, "Unexpected node 19"},
      {true, HRC_DUMP_FORMAT_XML, ""},
  };
  for (const auto& k : cases) {
    HrcNode_ptr h = build("MODULE main\nVAR x : boolean;\n");
    if (k.urgent) {
      // The entry is added to the finished hierarchy by hand, since it cannot come from model
      // text.
      HrcNode_add_urgent_assign_expr(h, NodeMgr_new_node(t.nodes(), ASSIGN, t.atom("x"), t.atom("TRUE")));
    } else {
      HrcNode_add_frozen_function(h, NodeMgr_cons(t.nodes(), t.atom("f"), t.atom("boolean")));
    }
    // Discards messages left over from building, so the search below sees only what the dump
    // reports.
    t.take_err();
    bool failed = false;
    const std::string text = dump(h, k.format, true, false, &failed);
    // An empty message stands for a dump that must succeed, so the expected outcome follows from
    // the same field as the expected text.
    EXPECT_EQ(failed, *k.message != '\0') << text;
    if (*k.message != '\0') EXPECT_NE(t.take_err().find(k.message), std::string::npos);
    else EXPECT_NE(text.find("<UrgentAssign lineno="), std::string::npos) << text;
  }
}

}  // namespace
