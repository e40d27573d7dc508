// zelk_compute_fault_tree end to end: the fault tree written for the top
// contract, read back from its XML form (checked against the schema), is
// the expected boolean function of the leaf failures, with the BDD engine,
// with SAT bounded model checking and with the default engine. The example
// in examples/contracts reproduces its expected output.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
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
    for (const char* engine : {"bdd", "bmc -k 4", "auto"}) {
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
  EXPECT_EQ(checked, 12);
}

// Integer ports: cut sets by SMT bounded model checking. The voters pass on
// the larger readings, so a low reading needs the voter or enough sensors
// to fail; the unbounded engines are refused by name.
TEST(FaultTreeCommand, IntegerPortsBySmtBoundedModelChecking)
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
  const std::vector<Case> integer_cases = {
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
    for (const char* engine : {"auto", "bdd"}) {
      const std::string refused = run_script(
          dir.path, std::string("set zelk_discrete_time\nzelk_compute_fault_tree -i spec.jov -a ") + engine + "\nquit\n");
      EXPECT_NE(refused.find("the SMT parameter synthesis engine is not available"), std::string::npos)
          << engine << refused;
      EXPECT_EQ(refused.find("FT+ generated"), std::string::npos) << engine << refused;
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
      {"zelk_compute_fault_tree -i spec.jov -a ic3", "engine is not available in this version"},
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
  const std::string text_only =
      run_script(dir.path, "set zelk_discrete_time\nzelk_compute_fault_tree -i spec.jov -o tree.xml\nquit\n");
  EXPECT_NE(text_only.find("Warning: output file has impact only in case of xml format."), std::string::npos);
  EXPECT_EQ(dir.read("tree.xml"), "");  // the option parser checks that it can be written
  EXPECT_NE(text_only.find("FT+ generated: System.detect-FAILURE_O"), std::string::npos) << text_only;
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
