// zelk_compute_fault_tree end to end: the fault tree written for the top
// contract, read back from its XML form (checked against the schema), is
// the expected boolean function of the leaf failures, with the BDD engine,
// with SAT bounded model checking and with the default engine. The example
// in examples/contracts reproduces its expected output.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "zelk_run.h"

namespace {

using zelk_test::command_output;
using zelk_test::run_script;

struct TempDir {
  std::string path;
  TempDir()
  {
    char tmpl[] = "/tmp/zelk_fta_XXXXXX";
    path = mkdtemp(tmpl) != nullptr ? tmpl : "";
  }
  ~TempDir() { command_output("rm -rf " + path); }
  void write(const std::string& name, const std::string& text) const { std::ofstream(path + "/" + name) << text; }
  std::string read(const std::string& name) const
  {
    std::ifstream in(path + "/" + name);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

// Schema errors of a document (empty when valid).
std::string xsd_errors(const std::string& xml, const std::string& xsd)
{
  std::string errors;
  xmlSchemaParserCtxtPtr pc = xmlSchemaNewParserCtxt(xsd.c_str());
  xmlSchemaPtr schema = xmlSchemaParse(pc);
  xmlSchemaFreeParserCtxt(pc);
  if (schema == nullptr) return "schema unreadable";
  xmlDocPtr doc = xmlReadFile(xml.c_str(), nullptr, 0);
  if (doc == nullptr) {
    xmlSchemaFree(schema);
    return "document unreadable";
  }
  xmlSchemaValidCtxtPtr vc = xmlSchemaNewValidCtxt(schema);
  if (xmlSchemaValidateDoc(vc, doc) != 0) errors = "document not valid";
  xmlSchemaFreeValidCtxt(vc);
  xmlFreeDoc(doc);
  xmlSchemaFree(schema);
  return errors;
}

std::string attribute(xmlNodePtr n, const char* name)
{
  xmlChar* v = xmlGetProp(n, (const xmlChar*)name);
  std::string s = v != nullptr ? (const char*)v : "";
  xmlFree(v);
  return s;
}

bool is_element(xmlNodePtr n, const char* name)
{
  return n->type == XML_ELEMENT_NODE && std::string((const char*)n->name) == name;
}

// Value of a tree node for an assignment of its events (by description);
// every event met is added to `leaves`.
bool evaluate(xmlNodePtr n, const std::map<std::string, bool>& values, std::set<std::string>* leaves)
{
  if (is_element(n, "event")) {
    const std::string d = attribute(n, "description");
    if (d == "FALSE") return false;
    if (d == "TRUE") return true;
    if (leaves != nullptr) leaves->insert(d);
    auto it = values.find(d);
    return it != values.end() && it->second;
  }
  const bool conjunction = attribute(n, "type") == "AND";
  bool v = conjunction;
  for (xmlNodePtr c = n->children; c != nullptr; c = c->next) {
    if (!is_element(c, "gate") && !is_element(c, "event")) continue;
    const bool cv = evaluate(c, values, leaves);
    v = conjunction ? (v && cv) : (v || cv);
  }
  return v;
}

xmlNodePtr root_of(xmlDocPtr doc)
{
  xmlNodePtr top = xmlDocGetRootElement(doc);
  for (xmlNodePtr c = top != nullptr ? top->children : nullptr; c != nullptr; c = c->next) {
    if (is_element(c, "gate") || is_element(c, "event")) return c;
  }
  return nullptr;
}

using Function = std::function<bool(const std::map<std::string, bool>&)>;

// Compares the tree in `xml` with `expected` on every assignment of
// `leaves`; the tree must mention exactly those leaves.
void expect_tree_function(const std::string& xml, const std::vector<std::string>& leaves, const Function& expected,
                          const std::string& what)
{
  xmlDocPtr doc = xmlReadFile(xml.c_str(), nullptr, 0);
  ASSERT_NE(doc, nullptr) << what;
  xmlNodePtr root = root_of(doc);
  ASSERT_NE(root, nullptr) << what;
  std::set<std::string> seen;
  evaluate(root, {}, &seen);
  EXPECT_EQ(seen, std::set<std::string>(leaves.begin(), leaves.end())) << what;
  int disagreements = 0;
  for (unsigned bits = 0; bits < (1u << leaves.size()); ++bits) {
    std::map<std::string, bool> values;
    for (size_t i = 0; i < leaves.size(); ++i) values[leaves[i]] = ((bits >> i) & 1u) != 0;
    if (evaluate(root, values, nullptr) != expected(values)) ++disagreements;
  }
  EXPECT_EQ(disagreements, 0) << what;
  xmlFreeDoc(doc);
}

const char* kSensor = R"(COMPONENT Sensor
 INTERFACE
  INPUT PORT input : boolean;
  OUTPUT PORT output : boolean;
  CONTRACT sense assume : TRUE; guarantee : always (input -> output);
)";

const char* kVoter = R"(COMPONENT Voter
 INTERFACE
  INPUT PORT a : boolean;
  INPUT PORT b : boolean;
  OUTPUT PORT out : boolean;
  CONTRACT vote assume : TRUE; guarantee : always ((a | b) -> out);
)";

const char* kSystemHead = R"(COMPONENT System system
 INTERFACE
  INPUT PORT hazard : boolean;
  OUTPUT PORT alarm : boolean;
  CONTRACT detect assume : TRUE; guarantee : always (hazard -> alarm);
 REFINEMENT
)";

struct Case {
  const char* name;
  std::string spec;
  std::vector<std::string> leaves;  // without the "System." prefix and "-FAILURE_O"
  Function top;
};

std::vector<Case> cases()
{
  auto at = [](const std::map<std::string, bool>& v, const char* leaf) {
    return v.at(std::string("System.") + leaf + "-FAILURE_O");
  };
  std::vector<Case> out;
  out.push_back({"redundant pair with a voter",
                 std::string(kSystemHead) + R"(  SUB s1 : Sensor;
  SUB s2 : Sensor;
  SUB v : Voter;
  CONNECTION s1.input := hazard;
  CONNECTION s2.input := hazard;
  CONNECTION v.a := s1.output;
  CONNECTION v.b := s2.output;
  CONNECTION alarm := v.out;
  CONTRACT detect REFINEDBY s1.sense, s2.sense, v.vote;
)" + kSensor + kVoter,
                 {"s1.sense", "s2.sense", "v.vote"},
                 [=](const auto& v) { return at(v, "v.vote") || (at(v, "s1.sense") && at(v, "s2.sense")); }});
  out.push_back({"two out of three",
                 std::string(kSystemHead) + R"(  SUB s1 : Sensor;
  SUB s2 : Sensor;
  SUB s3 : Sensor;
  SUB v : Voter3;
  CONNECTION s1.input := hazard;
  CONNECTION s2.input := hazard;
  CONNECTION s3.input := hazard;
  CONNECTION v.a := s1.output;
  CONNECTION v.b := s2.output;
  CONNECTION v.c := s3.output;
  CONNECTION alarm := v.out;
  CONTRACT detect REFINEDBY s1.sense, s2.sense, s3.sense, v.vote;
)" + kSensor + R"(COMPONENT Voter3
 INTERFACE
  INPUT PORT a : boolean;
  INPUT PORT b : boolean;
  INPUT PORT c : boolean;
  OUTPUT PORT out : boolean;
  CONTRACT vote assume : TRUE; guarantee : always (((a & b) | (a & c) | (b & c)) -> out);
)",
                 {"s1.sense", "s2.sense", "s3.sense", "v.vote"},
                 [=](const auto& v) {
                   const int failed = at(v, "s1.sense") + at(v, "s2.sense") + at(v, "s3.sense");
                   return at(v, "v.vote") || failed >= 2;
                 }});
  // The sensors sit one level down: the tree chains the intermediate
  // events of the front end's contracts down to the sensors.
  out.push_back({"two levels",
                 std::string(kSystemHead) + R"(  SUB front : Front;
  SUB v : Voter;
  CONNECTION front.input := hazard;
  CONNECTION v.a := front.o1;
  CONNECTION v.b := front.o2;
  CONNECTION alarm := v.out;
  CONTRACT detect REFINEDBY front.c1, front.c2, v.vote;
COMPONENT Front
 INTERFACE
  INPUT PORT input : boolean;
  OUTPUT PORT o1 : boolean;
  OUTPUT PORT o2 : boolean;
  CONTRACT c1 assume : TRUE; guarantee : always (input -> o1);
  CONTRACT c2 assume : TRUE; guarantee : always (input -> o2);
 REFINEMENT
  SUB s1 : Sensor;
  SUB s2 : Sensor;
  CONNECTION s1.input := input;
  CONNECTION s2.input := input;
  CONNECTION o1 := s1.output;
  CONNECTION o2 := s2.output;
  CONTRACT c1 REFINEDBY s1.sense;
  CONTRACT c2 REFINEDBY s2.sense;
)" + kSensor + kVoter,
                 {"front.s1.sense", "front.s2.sense", "v.vote"},
                 [=](const auto& v) {
                   return at(v, "v.vote") || (at(v, "front.s1.sense") && at(v, "front.s2.sense"));
                 }});
  // Two instances of one refined type: the second reuses the first's
  // dependencies (the engine runs once), qualified with its own path.
  out.push_back({"two instances of a refined type",
                 std::string(kSystemHead) + R"(  SUB f1 : Front;
  SUB f2 : Front;
  SUB v : Voter;
  CONNECTION f1.input := hazard;
  CONNECTION f2.input := hazard;
  CONNECTION v.a := f1.o;
  CONNECTION v.b := f2.o;
  CONNECTION alarm := v.out;
  CONTRACT detect REFINEDBY f1.c, f2.c, v.vote;
COMPONENT Front
 INTERFACE
  INPUT PORT input : boolean;
  OUTPUT PORT o : boolean;
  CONTRACT c assume : TRUE; guarantee : always (input -> o);
 REFINEMENT
  SUB s1 : Sensor;
  SUB s2 : Sensor;
  CONNECTION s1.input := input;
  CONNECTION s2.input := input;
  CONNECTION o := s1.output | s2.output;
  CONTRACT c REFINEDBY s1.sense, s2.sense;
)" + kSensor + kVoter,
                 {"f1.s1.sense", "f1.s2.sense", "f2.s1.sense", "f2.s2.sense", "v.vote"},
                 [=](const auto& v) {
                   return at(v, "v.vote") || (at(v, "f1.s1.sense") && at(v, "f1.s2.sense") && at(v, "f2.s1.sense") &&
                                              at(v, "f2.s2.sense"));
                 }});
  // The voter assumes that both inputs agree: one failed sensor breaks the
  // assumption and leaves the alarm unconstrained.
  out.push_back({"assumption broken by one failure",
                 std::string(kSystemHead) + R"(  SUB s1 : Sensor;
  SUB s2 : Sensor;
  SUB v : Voter;
  CONNECTION s1.input := hazard;
  CONNECTION s2.input := hazard;
  CONNECTION v.a := s1.output;
  CONNECTION v.b := s2.output;
  CONNECTION alarm := v.out;
  CONTRACT detect REFINEDBY s1.sense, s2.sense, v.vote;
COMPONENT Sensor
 INTERFACE
  INPUT PORT input : boolean;
  OUTPUT PORT output : boolean;
  CONTRACT sense assume : TRUE; guarantee : always (output <-> input);
COMPONENT Voter
 INTERFACE
  INPUT PORT a : boolean;
  INPUT PORT b : boolean;
  OUTPUT PORT out : boolean;
  CONTRACT vote assume : always (a <-> b); guarantee : always (a -> out);
)",
                 {"s1.sense", "s2.sense", "v.vote"},
                 [=](const auto& v) { return at(v, "v.vote") || at(v, "s1.sense") || at(v, "s2.sense"); }});
  return out;
}

const std::string kSchema = ZELK_SOURCE_DIR "/rilm/share/fault_tree.xsd";

TEST(FaultTreeCommand, TopEventIsTheExpectedFunctionOfTheLeafFailuresWithEveryEngine)
{
  int checked = 0;
  for (const Case& c : cases()) {
    TempDir dir;
    dir.write("spec.jov", c.spec);
    std::vector<std::string> leaves;
    for (const std::string& l : c.leaves) leaves.push_back("System." + l + "-FAILURE_O");
    for (const char* engine : {"bdd", "bmc -k 4", "auto", "ic3"}) {
      const std::string what = std::string(c.name) + " with -a " + engine;
      const std::string out =
          run_script(dir.path, std::string("set zelk_discrete_time\nzelk_compute_fault_tree -i spec.jov -a ") +
                                   engine + " -f xml -o tree.xml\nquit\n");
      ASSERT_NE(out.find("FT+ generated: System.detect-FAILURE_O"), std::string::npos) << what << out;
      EXPECT_EQ(xsd_errors(dir.path + "/tree.xml", kSchema), "") << what;
      expect_tree_function(dir.path + "/tree.xml", leaves, c.top, what);
      // With an XML path the tree goes to that file only: no tables, no
      // SMV model of the tree.
      for (const char* f : {"gates.txt", "events.txt", "ft.xml", "model.smv"}) {
        EXPECT_EQ(access((dir.path + "/System.detect-FAILURE_O-" + f).c_str(), F_OK), -1) << what << " " << f;
      }
      unlink((dir.path + "/tree.xml").c_str());
      ++checked;
    }
  }
  EXPECT_EQ(checked, 20);
}

// Integer and real ports: cut sets as the parameter region by SMT bounded
// model checking. The voters pass on the larger readings, so a low reading
// needs the voter or enough sensors to fail; the unbounded route gives the
// same tree.
TEST(FaultTreeCommand, IntegerAndRealPortsBySmtBoundedModelChecking)
{
  const char* head = R"(COMPONENT System system
 INTERFACE
  INPUT PORT temp : integer;
  OUTPUT PORT reading : integer;
  CONTRACT detect assume : always (temp >= 0); guarantee : always (reading >= temp);
 REFINEMENT
)";
  const char* sensor = R"(COMPONENT Sensor
 INTERFACE
  INPUT PORT input : integer;
  OUTPUT PORT output : integer;
  CONTRACT sense assume : TRUE; guarantee : always (output >= input);
)";
  auto at = [](const std::map<std::string, bool>& v, const char* leaf) {
    return v.at(std::string("System.") + leaf + "-FAILURE_O");
  };
  std::vector<Case> integer_cases = {
      {"integer pair with a maximum voter",
       std::string(head) + R"(  SUB s1 : Sensor;
  SUB s2 : Sensor;
  SUB v : Voter;
  CONNECTION s1.input := temp;
  CONNECTION s2.input := temp;
  CONNECTION v.a := s1.output;
  CONNECTION v.b := s2.output;
  CONNECTION reading := v.out;
  CONTRACT detect REFINEDBY s1.sense, s2.sense, v.vote;
)" + sensor + R"(COMPONENT Voter
 INTERFACE
  INPUT PORT a : integer;
  INPUT PORT b : integer;
  OUTPUT PORT out : integer;
  CONTRACT vote assume : TRUE; guarantee : always (out >= a and out >= b);
)",
       {"s1.sense", "s2.sense", "v.vote"},
       [=](const auto& v) { return at(v, "v.vote") || (at(v, "s1.sense") && at(v, "s2.sense")); }},
      {"integer median of three",
       std::string(head) + R"(  SUB s1 : Sensor;
  SUB s2 : Sensor;
  SUB s3 : Sensor;
  SUB v : Median;
  CONNECTION s1.input := temp;
  CONNECTION s2.input := temp;
  CONNECTION s3.input := temp;
  CONNECTION v.a := s1.output;
  CONNECTION v.b := s2.output;
  CONNECTION v.c := s3.output;
  CONNECTION reading := v.out;
  CONTRACT detect REFINEDBY s1.sense, s2.sense, s3.sense, v.vote;
)" + sensor + R"(COMPONENT Median
 INTERFACE
  INPUT PORT a : integer;
  INPUT PORT b : integer;
  INPUT PORT c : integer;
  OUTPUT PORT out : integer;
  CONTRACT vote assume : TRUE;
   guarantee : always ((out >= a and out >= b) or (out >= a and out >= c) or (out >= b and out >= c));
)",
       {"s1.sense", "s2.sense", "s3.sense", "v.vote"},
       [=](const auto& v) {
         return at(v, "v.vote") || at(v, "s1.sense") + at(v, "s2.sense") + at(v, "s3.sense") >= 2;
       }},
  };
  // The median of three over real ports: the same function.
  {
    Case real = integer_cases.back();
    real.name = "real median of three";
    for (size_t at = real.spec.find("integer"); at != std::string::npos; at = real.spec.find("integer", at))
      real.spec.replace(at, 7, "real");
    integer_cases.push_back(real);
  }
  for (const Case& c : integer_cases) {
    TempDir dir;
    dir.write("spec.jov", c.spec);
    std::vector<std::string> leaves;
    for (const std::string& l : c.leaves) leaves.push_back("System." + l + "-FAILURE_O");
    const std::string out = run_script(
        dir.path, "set zelk_discrete_time\nzelk_compute_fault_tree -i spec.jov -a bmc -k 3 -f xml -o tree.xml\nquit\n");
    ASSERT_NE(out.find("FT+ generated: System.detect-FAILURE_O"), std::string::npos) << c.name << out;
    EXPECT_EQ(xsd_errors(dir.path + "/tree.xml", kSchema), "") << c.name;
    expect_tree_function(dir.path + "/tree.xml", leaves, c.top, c.name);
    // The unbounded route (parameter regions by SMT IC3 with k-liveness;
    // bdd falls back to it for integer ports) gives the same tree.
    for (const char* engine : {"auto", "bdd"}) {
      const std::string out2 = run_script(dir.path, std::string("set zelk_discrete_time\nzelk_compute_fault_tree -i "
                                                                "spec.jov -a ") +
                                                        engine + " -f xml -o tree_" + engine + ".xml\nquit\n");
      ASSERT_NE(out2.find("FT+ generated: System.detect-FAILURE_O"), std::string::npos) << engine << out2;
      expect_tree_function(dir.path + "/tree_" + engine + ".xml", leaves, c.top, std::string(c.name) + " " + engine);
    }
  }
}

// Without -o the writer produces the FT+ tables and the XML tree next to the
// specification; the text output names every intermediate and basic event.
TEST(FaultTreeCommand, TextOutputAndTablesOfTheRedundantPair)
{
  TempDir dir;
  const Case c = cases()[0];
  dir.write("spec.jov", c.spec);
  const std::string out = run_script(dir.path, "set zelk_discrete_time\nzelk_compute_fault_tree -i spec.jov\nquit\n");
  EXPECT_NE(out.find("Result: System.v.vote-FAILURE_I := FALSE"), std::string::npos) << out;
  EXPECT_NE(out.find("Basic Fault:        System.v.vote-FAILURE_O;"), std::string::npos) << out;
  EXPECT_NE(out.find("Intermediate Event: System.detect-FAILURE_O := "), std::string::npos) << out;
  EXPECT_EQ(xsd_errors(dir.path + "/System.detect-FAILURE_O-ft.xml", kSchema), "");
  std::vector<std::string> leaves;
  for (const std::string& l : c.leaves) leaves.push_back("System." + l + "-FAILURE_O");
  expect_tree_function(dir.path + "/System.detect-FAILURE_O-ft.xml", leaves, c.top, "text run");
  const std::string gates = dir.read("System.detect-FAILURE_O-gates.txt");
  EXPECT_NE(gates.find("G1_000\tOR\t\"System.detect-FAILURE_O\""), std::string::npos) << gates;
  const std::string events = dir.read("System.detect-FAILURE_O-events.txt");
  for (const std::string& l : leaves) EXPECT_NE(events.find("\tBasic\t" + l + "\r\n"), std::string::npos) << events;
  EXPECT_NE(dir.read("System.detect-FAILURE_O-model.smv").find("VAR\n  System.v.vote-FAILURE_O : boolean;\n"),
            std::string::npos);
}

// Refusals: each command of the script fails on its own and names why.
TEST(FaultTreeCommand, RefusalsAndWarnings)
{
  TempDir dir;
  dir.write("spec.jov", cases()[0].spec);
  struct Refusal {
    const char* command;
    const char* message;
  } refusals[] = {
      {"zelk_compute_fault_tree -i spec.jov -m map.txt", "Mapping file map.txt could not be opened"},
      {"zelk_compute_fault_tree -i spec.jov -x faults.xml", "ERROR: mapfile or xml file not provided."},
      {"zelk_compute_fault_tree -i spec.jov -C missing", "contract \"missing\" is not defined."},
  };
  for (const Refusal& r : refusals) {
    const std::string out = run_script(dir.path, std::string("set zelk_discrete_time\n") + r.command + "\nquit\n");
    EXPECT_NE(out.find(r.message), std::string::npos) << r.command << out;
    EXPECT_EQ(out.find("FT+ generated"), std::string::npos) << r.command << out;
  }
  const std::string continuous = run_script(dir.path, "zelk_compute_fault_tree -i spec.jov\nquit\n");
  EXPECT_NE(continuous.find("ERROR: continuous time is not supported yet."), std::string::npos) << continuous;
  // Timed time is refused also beside discrete time.
  const std::string timed =
      run_script(dir.path, "set zelk_discrete_time\nset zelk_timed\nzelk_compute_fault_tree -i spec.jov\nquit\n");
  EXPECT_NE(timed.find("ERROR: timed time is not supported yet."), std::string::npos) << timed;
  EXPECT_EQ(timed.find("FT+ generated"), std::string::npos) << timed;
  const std::string text_only =
      run_script(dir.path, "set zelk_discrete_time\nzelk_compute_fault_tree -i spec.jov -o tree.xml\nquit\n");
  EXPECT_NE(text_only.find("Warning: output file has impact only in case of xml format."), std::string::npos);
  // -o names the XML tree only: with text output the file of that name is
  // the empty one the writability test of -o made, and a file already there
  // keeps its contents.
  EXPECT_EQ(access((dir.path + "/tree.xml").c_str(), F_OK), 0);
  EXPECT_EQ(dir.read("tree.xml"), "");
  EXPECT_NE(text_only.find("FT+ generated: System.detect-FAILURE_O"), std::string::npos) << text_only;
  EXPECT_EQ(xsd_errors(dir.path + "/System.detect-FAILURE_O-ft.xml", kSchema), "");
  dir.write("old.xml", "kept\n");
  run_script(dir.path, "set zelk_discrete_time\nzelk_compute_fault_tree -i spec.jov -o old.xml\nquit\n");
  EXPECT_EQ(dir.read("old.xml"), "kept\n");
}

// At verbose level 2 the obligations after the substitutions of the
// connections are logged (the contract logger writes to the error stream);
// the obligations before them are printed on the output.
TEST(FaultTreeCommand, SubstitutedObligationsAreLogged)
{
  TempDir dir;
  dir.write("spec.jov", cases()[0].spec);
  std::ofstream(dir.path + "/script.cmd")
      << "set zelk_discrete_time\nset verbose_level 2\nzelk_compute_fault_tree -i spec.jov\nquit\n";
  const std::string run = "cd " + dir.path + " && HOME=" + dir.path + " " ZELK_BINARY_DIR "/zelk -quiet -source script.cmd </dev/null";
  const std::string out = command_output(run + " 2>/dev/null");
  const std::string err = command_output(run + " 2>&1 >/dev/null");
  EXPECT_NE(out.find("Proof obligation:\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("after defined substitutions"), std::string::npos) << out;
  EXPECT_NE(err.find("Proof obligation after defined substitutions:\n"), std::string::npos) << err;
}

// The example runs in a copy of its folder and prints what it says it
// prints; it leaves no file behind.
TEST(FaultTreeCommand, ExampleReproducesItsExpectedOutput)
{
  TempDir dir;
  const std::string src = ZELK_SOURCE_DIR "/examples/contracts/";
  for (const char* f : {"fault_tree.cmd", "redundant_sensors.jov", "Sensor.smv", "sensors.map", "sensor_faults.xml"}) {
    ASSERT_EQ(std::system(("cp " + src + f + " " + dir.path + "/").c_str()), 0) << f;
  }
  const std::string out = command_output("cd " + dir.path + " && HOME=" + dir.path + " " ZELK_BINARY_DIR
                                         "/zelk -quiet -source fault_tree.cmd </dev/null 2>/dev/null");
  std::ifstream expected_in(src + "fault_tree.out");
  const std::string expected((std::istreambuf_iterator<char>(expected_in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(out, expected);
  EXPECT_EQ(command_output("ls " + dir.path + " | sort | tr '\\n' ' '"),
            "Sensor.smv fault_tree.cmd redundant_sensors.jov sensor_faults.xml sensors.map ");
}

// Leaf implementations extended with a fault mode: the sensors' failures
// become their stuck-at fault modes.
TEST(FaultTreeCommand, LeafImplementationsGiveFaultModes)
{
  TempDir dir;
  const std::string src = ZELK_SOURCE_DIR "/examples/contracts/";
  for (const char* f : {"redundant_sensors.jov", "Sensor.smv", "sensors.map", "sensor_faults.xml"}) {
    ASSERT_EQ(std::system(("cp " + src + f + " " + dir.path + "/").c_str()), 0) << f;
  }
  for (const char* engine : {"bdd", "bmc -k 3"}) {
    const std::string out = run_script(
        dir.path, std::string("set zelk_discrete_time\nzelk_compute_fault_tree -i redundant_sensors.jov -a ") + engine +
                      " -m sensors.map -x sensor_faults.xml -f xml -o tree.xml\nquit\n");
    EXPECT_NE(out.find("Warning: the mapping file misses component Voter"), std::string::npos) << out;
    EXPECT_EQ(xsd_errors(dir.path + "/tree.xml", kSchema), "") << engine;
    const std::vector<std::string> leaves = {"System.s1.SensorFM.mode_is_stuck_at_0",
                                             "System.s2.SensorFM.mode_is_stuck_at_0", "System.v.vote-FAILURE_O"};
    expect_tree_function(dir.path + "/tree.xml", leaves,
                         [&](const auto& v) { return v.at(leaves[2]) || (v.at(leaves[0]) && v.at(leaves[1])); },
                         engine);
  }
}

// Fault modes of one fault model with no event: each may happen at any
// step and need not. Two modes on the sensor's output both break its
// contract; a sensor that breaks it with no fault (its output lags the
// input) fails with no fault at all.
TEST(FaultTreeCommand, FaultModesMayHappenAndNeedNot)
{
  const std::string src = ZELK_SOURCE_DIR "/examples/contracts/";
  std::ifstream in(src + "sensor_faults.xml");
  std::string two_modes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string inverted = R"(      <fault_mode name="inverted" probability="1e-3">
       <effects_model name="Inverted">
        <values><output binds="output" reads="v_in" writes="v_out"/><input value="input" reads="i"/></values>
        <effect><entering>v_out = !i</entering><during>v_out = !i</during></effect>
       </effects_model>
       <local_dynamics_model name="Transient">
        <transitions><transition from="nominal" to="fault"/><transition from="fault" to="nominal"/></transitions>
       </local_dynamics_model>
      </fault_mode>
)";
  two_modes.insert(two_modes.find("     </fault_modes>"), inverted);
  TempDir dir;
  for (const char* f : {"redundant_sensors.jov", "Sensor.smv", "sensors.map"}) {
    ASSERT_EQ(std::system(("cp " + src + f + " " + dir.path + "/").c_str()), 0) << f;
  }
  dir.write("faults.xml", two_modes);
  const std::string script =
      "set zelk_discrete_time\nzelk_compute_fault_tree -i redundant_sensors.jov -m sensors.map -x faults.xml -f xml "
      "-o tree.xml\nquit\n";
  const std::string out = run_script(dir.path, script);
  EXPECT_EQ(xsd_errors(dir.path + "/tree.xml", kSchema), "") << out;
  const std::vector<std::string> leaves = {
      "System.s1.SensorFM.mode_is_stuck_at_0", "System.s1.SensorFM.mode_is_inverted",
      "System.s2.SensorFM.mode_is_stuck_at_0", "System.s2.SensorFM.mode_is_inverted", "System.v.vote-FAILURE_O"};
  expect_tree_function(
      dir.path + "/tree.xml", leaves,
      [&](const auto& v) {
        return v.at(leaves[4]) || ((v.at(leaves[0]) || v.at(leaves[1])) && (v.at(leaves[2]) || v.at(leaves[3])));
      },
      "two modes");
  // The lagging sensor: its contract fails in the second step with no fault.
  dir.write("Sensor.smv", R"(MODULE Sensor(input)
VAR output : boolean;
ASSIGN
  init(output) := TRUE;
  next(output) := input;
MODULE main
VAR input : boolean;
VAR Sensor : Sensor(input);
DEFINE output := Sensor.output;
)");
  const std::string lagging = run_script(dir.path, script);
  EXPECT_NE(lagging.find("Intermediate Event: System.s1.sense-FAILURE_O := TRUE;"), std::string::npos) << lagging;
  EXPECT_NE(lagging.find("Intermediate Event: System.s2.sense-FAILURE_O := TRUE;"), std::string::npos) << lagging;
}

// Random leaf implementations with two boolean outputs, each given a fault
// model with stuck-at-0 and stuck-at-1 modes: the leaf's dependencies, read
// from the fault tree, are the function computed by an explicit search of
// the intended semantics (a faulty output reads its stuck value from the
// step the fault occurs on, for every reader, the nominal state going on
// from those values; faults are permanent and need not occur).
struct RandomLeaf {
  // Expressions over inp, o1, o2 as text and as evaluator.
  struct Expr {
    std::string text;
    std::function<bool(bool, bool, bool)> eval;
  };
  bool init[2];
  Expr next[2];
  Expr bad;

  static Expr literal(std::mt19937& rng)
  {
    const int v = (int)(rng() % 3);
    const bool neg = rng() % 2 == 0;
    const char* names[] = {"inp", "o1", "o2"};
    return {std::string(neg ? "!" : "") + names[v], [=](bool i, bool a, bool b) {
              const bool x = v == 0 ? i : v == 1 ? a : b;
              return neg ? !x : x;
            }};
  }
  static Expr binary(std::mt19937& rng)
  {
    Expr a = literal(rng), b = literal(rng);
    switch (rng() % 3) {
      case 0: return {"(" + a.text + " & " + b.text + ")", [=](bool i, bool x, bool y) { return a.eval(i, x, y) && b.eval(i, x, y); }};
      case 1: return {"(" + a.text + " | " + b.text + ")", [=](bool i, bool x, bool y) { return a.eval(i, x, y) || b.eval(i, x, y); }};
      default: return {"(" + a.text + " xor " + b.text + ")", [=](bool i, bool x, bool y) { return a.eval(i, x, y) != b.eval(i, x, y); }};
    }
  }
  explicit RandomLeaf(unsigned seed)
  {
    std::mt19937 rng(seed);
    for (int i = 0; i < 2; ++i) {
      init[i] = rng() % 2 == 0;
      next[i] = binary(rng);
    }
    Expr a = binary(rng), b = binary(rng);
    bad = {"(" + a.text + " & " + b.text + ")", [=](bool i, bool x, bool y) { return a.eval(i, x, y) && b.eval(i, x, y); }};
  }
  std::string smv() const
  {
    std::string m = "MODULE Comp(inp)\nVAR o1 : boolean; o2 : boolean;\nASSIGN\n";
    for (int i = 0; i < 2; ++i) {
      const std::string o = "o" + std::to_string(i + 1);
      m += "  init(" + o + ") := " + (init[i] ? "TRUE" : "FALSE") + ";\n  next(" + o + ") := " + next[i].text + ";\n";
    }
    return m + "MODULE main\nVAR inp : boolean;\nVAR Comp : Comp(inp);\nDEFINE o1 := Comp.o1; o2 := Comp.o2;\n";
  }
  // Mode of output i: 0 nominal, 1 stuck at 0, 2 stuck at 1. `allowed` has
  // bit 2*i for stuck at 0 and bit 2*i+1 for stuck at 1.
  bool reachable(unsigned allowed) const
  {
    // State: n1, n2, inp, m1, m2.
    auto key = [](int n1, int n2, int in, int m1, int m2) { return (((n1 * 2 + n2) * 2 + in) * 3 + m1) * 3 + m2; };
    std::vector<bool> seen(72, false);
    std::vector<std::array<int, 5>> todo;
    for (int in = 0; in < 2; ++in) {
      todo.push_back({init[0], init[1], in, 0, 0});
      seen[key(init[0], init[1], in, 0, 0)] = true;
    }
    auto value = [](int n, int m) { return m == 0 ? n != 0 : m == 2; };
    while (!todo.empty()) {
      auto [n1, n2, in, m1, m2] = todo.back();
      todo.pop_back();
      const bool e1 = value(n1, m1), e2 = value(n2, m2);
      if (bad.eval(in, e1, e2)) return true;
      const int x1 = next[0].eval(in, e1, e2), x2 = next[1].eval(in, e1, e2);
      for (int j1 = 0; j1 < 3; ++j1) {
        for (int j2 = 0; j2 < 3; ++j2) {
          if ((m1 != 0 && j1 != m1) || (m2 != 0 && j2 != m2)) continue;  // permanent
          if ((j1 != 0 && !((allowed >> (j1 - 1)) & 1)) || (j2 != 0 && !((allowed >> (2 + j2 - 1)) & 1))) continue;
          for (int i2 = 0; i2 < 2; ++i2) {
            const int k = key(x1, x2, i2, j1, j2);
            if (!seen[(size_t)k]) {
              seen[(size_t)k] = true;
              todo.push_back({x1, x2, i2, j1, j2});
            }
          }
        }
      }
    }
    return false;
  }
};

std::string stuck_fault_model(const std::string& output)
{
  std::string fm = "    <fault_model name=\"FM_" + output + "\">\n     <fault_modes>\n";
  for (const char* v : {"0", "1"}) {
    const std::string value = v[0] == '0' ? "FALSE" : "TRUE";
    fm += std::string("      <fault_mode name=\"stuck_at_") + v + "\" probability=\"0.01\">\n" +
          "       <effects_model name=\"StuckAt\">\n        <values><output binds=\"" + output +
          "\" reads=\"v_in\" writes=\"v_out\"/></values>\n        <effect><entering>next(v_out) = " + value +
          "</entering><during>next(v_out) = " + value +
          "</during></effect>\n       </effects_model>\n       <local_dynamics_model name=\"Permanent\">\n"
          "        <transitions><transition from=\"nominal\" to=\"fault\"/></transitions>\n"
          "       </local_dynamics_model>\n      </fault_mode>\n";
  }
  return fm + "     </fault_modes>\n    </fault_model>\n";
}

TEST(FaultTreeCommand, LeafFaultModesAgreeWithAnExplicitSearch)
{
  const std::string spec = R"(COMPONENT System system
 INTERFACE
  INPUT PORT inp : boolean;
  OUTPUT PORT o1 : boolean;
  OUTPUT PORT o2 : boolean;
  CONTRACT top assume : TRUE; guarantee : always !(BAD);
 REFINEMENT
  SUB c : Comp;
  CONNECTION c.inp := inp;
  CONNECTION o1 := c.o1;
  CONNECTION o2 := c.o2;
  CONTRACT top REFINEDBY c.k;
COMPONENT Comp
 INTERFACE
  INPUT PORT inp : boolean;
  OUTPUT PORT o1 : boolean;
  OUTPUT PORT o2 : boolean;
  CONTRACT k assume : TRUE; guarantee : always !(BAD);
)";
  const std::string faults = "<?xml version=\"1.0\"?>\n<fault_extension name=\"stuck\" smv_file=\"Comp.smv\">\n"
                             " <extensions>\n  <nominal_component_extensions module=\"Comp\">\n   <fault_models>\n" +
                             stuck_fault_model("o1") + stuck_fault_model("o2") +
                             "   </fault_models>\n  </nominal_component_extensions>\n </extensions>\n</fault_extension>\n";
  const std::vector<std::string> modes = {"System.c.FM_o1.mode_is_stuck_at_0", "System.c.FM_o1.mode_is_stuck_at_1",
                                          "System.c.FM_o2.mode_is_stuck_at_0", "System.c.FM_o2.mode_is_stuck_at_1"};
  TempDir dir;
  dir.write("faults.xml", faults);
  dir.write("comp.map", "Comp Comp.smv\n");
  // Models whose event needs a fault, and a few whose event happens with no
  // fault or never.
  // SA_LEAF_MODELS=N checks N models that need faults (a longer campaign).
  const int wanted = getenv("SA_LEAF_MODELS") != nullptr ? atoi(getenv("SA_LEAF_MODELS")) : 25;
  int models = 0, nontrivial = 0, trivial = 0;
  for (unsigned seed = 1; seed <= 100000 && nontrivial < wanted; ++seed) {
    RandomLeaf leaf(seed);
    const bool needs_faults = !leaf.reachable(0) && leaf.reachable(15);
    if (!needs_faults && trivial >= 4) continue;
    (needs_faults ? nontrivial : trivial) += 1;
    std::string text = spec;
    for (size_t p = text.find("BAD"); p != std::string::npos; p = text.find("BAD")) text.replace(p, 3, leaf.bad.text);
    dir.write("spec.jov", text);
    dir.write("Comp.smv", leaf.smv());
    const std::string out = run_script(dir.path,
                                       "set zelk_discrete_time\nzelk_compute_fault_tree -i spec.jov -m comp.map -x "
                                       "faults.xml\nquit\n");
    ASSERT_NE(out.find("FT+ generated: System.top-FAILURE_O"), std::string::npos) << seed << out;
    // The leaf's formula over its fault modes (absent when the event cannot
    // happen: the port is then a basic event that never occurs).
    const std::string key = "Intermediate Event: System.c.k-FAILURE_O := ";
    const size_t at = out.find(key);
    const std::string formula =
        at == std::string::npos ? "none" : out.substr(at + key.size(), out.find(";\n", at) - at - key.size());
    std::map<std::string, bool> values;
    for (unsigned a = 0; a < 16; ++a) {
      for (size_t i = 0; i < 4; ++i) values[modes[i]] = ((a >> i) & 1) != 0;
      xmlDocPtr doc = xmlReadFile((dir.path + "/System.top-FAILURE_O-ft.xml").c_str(), nullptr, 0);
      ASSERT_NE(doc, nullptr) << seed;
      const bool got = evaluate(root_of(doc), values, nullptr);
      xmlFreeDoc(doc);
      ASSERT_EQ(leaf.reachable(a), got) << "seed " << seed << " faults " << a << "\n"
                                        << leaf.smv() << "bad " << leaf.bad.text << "\nformula " << formula;
    }
    ++models;
  }
  EXPECT_EQ(nontrivial, wanted);
  EXPECT_EQ(models, wanted + 4);
}

// A fault-extension file is checked before the leaves are extended: each
// malformed file is refused with the check's message and no tree is made
// (the document type is the one built into the tool: no library folder).
TEST(FaultTreeCommand, MalformedFaultExtensionFilesAreRefused)
{
  const std::string src = ZELK_SOURCE_DIR "/examples/contracts/";
  std::ifstream in(src + "sensor_faults.xml");
  const std::string valid((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = valid;
    const size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? s : s.replace(at, from.size(), to);
  };
  struct Bad {
    const char* name;
    std::string text;
    const char* message;
  } bad[] = {
      {"not xml", "<fault_extension>", "Error: the fault extension file faults.xml could not be read"},
      {"unknown element", replaced("<fault_models>", "<fault_models><bogus/>"),
       "[ERROR faults.xml:6] DTD Error: No declaration for element bogus"},
      {"unknown module", replaced("module=\"Sensor\"", "module=\"Nope\""),
       "[ERROR faults.xml:5] Nominal Component 'Nope' does not exists in the Nominal Model"},
      {"unknown port", replaced("binds=\"output\"", "binds=\"nosuch\""),
       "[ERROR faults.xml:7] Affected symbol 'nosuch' does not exists or is not declared as DEFINE or state VAR in "
       "the Nominal Model"},
      {"effect that does not parse", replaced("v_out = FALSE</entering>", "v_out = = FALSE</entering>"),
       "[ERROR faults.xml:12] Entering/during section contents error: syntax error at token '=' in line 1"},
      {"probability that is no number", replaced("probability=\"0.01\"", "probability=\"abc\""),
       "[ERROR faults.xml:9] In Fault Mode 'stuck_at_0' invalid probability value 'abc'"},
  };
  for (const Bad& b : bad) {
    TempDir dir;
    for (const char* f : {"redundant_sensors.jov", "Sensor.smv", "sensors.map"}) {
      ASSERT_EQ(std::system(("cp " + src + f + " " + dir.path + "/").c_str()), 0) << f;
    }
    dir.write("faults.xml", b.text);
    const std::string out = run_script(dir.path,
                                       "set zelk_discrete_time\nzelk_compute_fault_tree -i redundant_sensors.jov -m "
                                       "sensors.map -x faults.xml -f xml -o tree.xml\nquit\n");
    EXPECT_NE(out.find(b.message), std::string::npos) << b.name << "\n" << out;
    EXPECT_EQ(out.find("FT+ generated"), std::string::npos) << b.name << "\n" << out;
    EXPECT_EQ(dir.read("tree.xml"), "") << b.name;
  }
}

}  // namespace
