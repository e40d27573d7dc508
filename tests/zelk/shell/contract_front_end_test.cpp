// The contract front end on inputs that its checks judge: real constants in
// formulas over finite ports, errors named after the specification file a
// command read, warnings of connections at their own lines, and a broken
// fault-extension file reported with the XML reader's file, line and reason
// before any analysis.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "zelk/shell/zelk_tool_fixture.h"

namespace {

struct TempDir {
  std::string path;
  TempDir()
  {
    char tmpl[] = "/tmp/zelk_front_XXXXXX";
    path = mkdtemp(tmpl) != nullptr ? tmpl : "";
  }
  ~TempDir()
  {
    if (path.empty()) return;
    const int rc = std::system(("rm -rf " + path).c_str());
    (void)rc;
  }
  std::string write(const std::string& name, const std::string& text) const
  {
    std::ofstream(path + "/" + name) << text;
    return path + "/" + name;
  }
};

// A one-component specification over boolean ports with these contracts.
std::string leaf_spec(const std::string& contracts, const std::string& out_type = "boolean")
{
  return "COMPONENT A system\n"
         " INTERFACE\n"
         "  INPUT PORT p0 : boolean;\n"
         "  OUTPUT PORT p1 : " + out_type + ";\n" + contracts;
}

struct Session {
  int status;
  std::string text;  // output and error streams
};

Session run_commands(const std::vector<std::string>& lines)
{
  Tool tool;
  tool.run("set zelk_discrete_time");
  tool.take(tool.out);
  tool.take(tool.err);
  Session r{0, ""};
  for (const std::string& line : lines) {
    r.status = tool.run(line);
    r.text += tool.take(tool.out) + tool.take(tool.err);
    if (r.status != 0) break;
  }
  return r;
}

// Real constants are computed with exactly: the decision diagrams cannot
// hold them (0.5 < 1 ended in an internal error, and 1.0 != 1 held because
// the two literals are different leaves).
TEST(ContractFrontEnd, RealConstantsInFormulasOverFinitePorts)
{
  struct Case {
    std::string contracts;
    std::string out_type;
    std::string verdict;
  };
  const std::vector<Case> cases = {
      {"  CONTRACT c0 assume : TRUE; guarantee : p1 until (0.5 < 1);\n"
       "  CONTRACT c1 assume : TRUE; guarantee : p1;\n",
       "boolean", "Success: all the contracts are consistent"},
      {"  CONTRACT c0 assume : TRUE; guarantee : (1 + 0.5) > 0;\n", "0..7",
       "Success: all the contracts are consistent"},
      {"  CONTRACT c0 assume : TRUE; guarantee : p1 & (1.0 != 1);\n", "boolean", "is not satisfiable"},
      {"  CONTRACT c0 assume : TRUE; guarantee : always (p1 <-> (0.25 * 4 = 1));\n", "boolean",
       "Success: all the contracts are consistent"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string file = dir.write("t.jov", leaf_spec(c.contracts, c.out_type));
    const Session r = run_commands({"zelk_check_syntax -i " + file, "zelk_check_consistency"});
    EXPECT_NE(r.text.find("Success: the jov specification is syntactically correct"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find(c.verdict), std::string::npos) << c.contracts << r.text;
    EXPECT_EQ(r.text.find("internal error"), std::string::npos) << r.text;
    EXPECT_EQ(r.text.find("not suitable constant"), std::string::npos) << r.text;
  }
}

// Real constants in a leaf model are compared for equality by value by
// every engine; ordering them, or arithmetic on them, which the decision
// diagrams do not do, is an error that names the operator (and the
// model's line), also from inside nested defines (the stack
// of definitions it printed was popped again: an internal error).
TEST(ContractFrontEnd, RealConstantsInLeafModels)
{
  struct Case {
    std::string defines;
    std::string algorithm;
    std::string verdict;
  };
  const std::vector<Case> cases = {
      {"DEFINE d := (1.0 = 1);\n", "bdd", "[OK]"},
      {"DEFINE d := (1.0 = 1);\n", "bmc", "[BOUNDED OK]"},
      {"DEFINE d := (f'1/2 = 0.50) & (2.5e-1 = 0.25) & (1e2 = 100);\n", "bdd", "[OK]"},
      {"DEFINE d := (0.5 != 0.50) | (3 = 2.9);\n", "bdd", "The implementation violates the contract"},
      // Ordering is on integers only: a real literal is not a suitable constant.
      {"DEFINE d := (2.5e-1 < 0.3);\n", "bdd", "not suitable constants for operator '<'"},
      {"DEFINE c := 0.5 + 1;\nDEFINE d := c > 0;\n", "bdd", "line 3: not suitable constants for operator '+'"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string spec = dir.write("leaf.jov",
                                       "COMPONENT L system\n"
                                       " INTERFACE\n"
                                       "  INPUT PORT i : boolean;\n"
                                       "  OUTPUT PORT o : boolean;\n"
                                       "  CONTRACT k assume : TRUE; guarantee : always o;\n");
    const std::string model = dir.write("L.smv", "MODULE L(i)\nVAR o : boolean;\n" + c.defines +
                                                     "ASSIGN o := d;\n\nMODULE main\nVAR i : boolean;\n"
                                                     "VAR L : L(i);\nDEFINE o := L.o;\n");
    const Session r =
        run_commands({"zelk_check_implementation -i " + spec + " -c L -I " + model + " -a " + c.algorithm});
    EXPECT_NE(r.text.find(c.verdict), std::string::npos) << c.defines << c.algorithm << "\n" << r.text;
    EXPECT_EQ(r.text.find("internal error"), std::string::npos) << r.text;
  }
}

// An error found by a check of a specification read with -i names that
// file, not the standard input.
TEST(ContractFrontEnd, ErrorsOfChecksNameTheSpecificationFile)
{
  TempDir dir;
  const std::string file = dir.write(
      "arr.jov", "COMPONENT A system\n"
                 " INTERFACE\n"
                 "  INPUT PORT a : array 0..2 of boolean;\n"
                 "  OUTPUT PORT p1 : boolean;\n"
                 "  CONTRACT c0 assume : TRUE; guarantee : always (p1 -> a[p1 + 5]);\n");
  const Session r = run_commands({"zelk_check_consistency -i " + file});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.text.find("file " + file + ": line 5 : illegal operand types"), std::string::npos) << r.text;
  EXPECT_EQ(r.text.find("file stdin"), std::string::npos) << r.text;
}

// A port without a direction passes the syntax check with a warning; the
// checks repeat the warning at the connection's line and refuse.
TEST(ContractFrontEnd, DirectionWarningsKeepTheirLineAndStopTheChecks)
{
  TempDir dir;
  const std::string file = dir.write("nodir.jov",
                                     "COMPONENT Top system\n"
                                     " INTERFACE\n"
                                     "  INPUT PORT a : boolean;\n"
                                     "  OUTPUT PORT b : boolean;\n"
                                     "  CONTRACT c assume : TRUE; guarantee : always (b = a);\n"
                                     " REFINEMENT\n"
                                     "  SUB s : Leaf;\n"
                                     "  CONNECTION s.x := a;\n"
                                     "  CONNECTION b := s.y;\n"
                                     "  CONTRACT c REFINEDBY s.k;\n"
                                     "COMPONENT Leaf\n"
                                     " INTERFACE\n"
                                     "  INPUT PORT x : boolean;\n"
                                     "  PORT y : boolean;\n"
                                     "  CONTRACT k assume : TRUE; guarantee : always (y = x);\n");
  const std::string warning = "Warning at line 9:\nport s.y should have a direction\n";
  const Session syntax = run_commands({"zelk_check_syntax -i " + file});
  EXPECT_EQ(syntax.status, 0) << syntax.text;
  EXPECT_NE(syntax.text.find(warning), std::string::npos) << syntax.text;
  for (const char* check : {"zelk_check_refinement", "zelk_check_consistency"}) {
    const Session r = run_commands({std::string(check) + " -i " + file});
    EXPECT_EQ(r.status, 1) << check;
    EXPECT_NE(r.text.find(warning, r.text.find(warning) + 1), std::string::npos) << check << "\n" << r.text;
    EXPECT_EQ(r.text.find("line 0"), std::string::npos) << check << "\n" << r.text;
    EXPECT_NE(r.text.find("the verification cannot be performed until the warnings are resolved"),
              std::string::npos)
        << check << "\n" << r.text;
  }
}

// A fault-extension file that is not well-formed XML, or whose contents
// fail the checks of the file alone, stops the command where the analysis
// reaches the leaf whose model it extends, with the XML file's own name,
// line and reason.
TEST(ContractFrontEnd, BrokenFaultExtensionIsReportedAtItsLeaf)
{
  const std::string examples = ZELK_SOURCE_DIR "/examples/contracts/";
  struct Case {
    std::string xml;
    std::string report;  // after "file <path>"
  };
  const std::vector<Case> cases = {
      {"<?xml version=\"1.0\"?>\n<fault_extension name=\"x\" smv_file=\"Sensor.smv\">\n",
       ": line 3: Premature end of data in tag fault_extension line 2\n"},
      {"<?xml version=\"1.0\"?>\n<fault_extension name=\"x\" smv_file=\"Sensor.smv\">\n <extensions>\n"
       "  <nominal_component_extensions module=\"Sensor\">\n   <fault_models>\n"
       "    <fault_model name=\"F\">\n     <fault_modes>\n"
       "      <fault_mode name=\"m\" probability=\"0.ity=\"0.01\">\n",
       ": line 8: attributes construct error\n"},
      {"", ": line 1: Document is empty\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string xml = dir.write("fe.xml", c.xml);
    const std::string map = dir.write("s.map", "Sensor " + examples + "Sensor.smv\n");
    const Session r =
        run_commands({"zelk_compute_fault_tree -i " + examples + "redundant_sensors.jov -m " + map + " -x " + xml + " -a bdd"});
    EXPECT_EQ(r.status, 1) << r.text;
    EXPECT_NE(r.text.find("Error: the fault extension file " + xml + " could not be read:\nfile " + xml + c.report),
              std::string::npos)
        << r.text;
    EXPECT_LT(r.text.find("Checking implementation \"Sensor\""), r.text.find("Error: the fault extension file"))
        << r.text;
  }
  TempDir dir;
  const std::string map = dir.write("s.map", "Sensor " + examples + "Sensor.smv\n");
  const std::string missing = dir.path + "/none.xml";
  const Session r = run_commands({"zelk_compute_fault_tree -i " + examples + "redundant_sensors.jov -m " + map + " -x " + missing});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.text.find("file " + missing + ": cannot open the file: No such file or directory"), std::string::npos)
      << r.text;
  // Well-formed, but a connected event has no binding.
  const std::string unbound = dir.write(
      "unbound.xml",
      "<?xml version=\"1.0\"?>\n<fault_extension name=\"x\" smv_file=\"Sensor.smv\">\n <extensions>\n"
      "  <nominal_component_extensions module=\"Sensor\">\n   <fault_models>\n"
      "    <fault_model name=\"F\">\n     <fault_modes>\n      <fault_mode name=\"m\" probability=\"0.1\">\n"
      "       <effects_model name=\"E\"/>\n       <local_dynamics_model name=\"L\">\n"
      "        <events><event name=\"go\" connected=\"yes\"/></events>\n"
      "       </local_dynamics_model>\n      </fault_mode>\n     </fault_modes>\n    </fault_model>\n"
      "   </fault_models>\n  </nominal_component_extensions>\n </extensions>\n</fault_extension>\n");
  const Session u = run_commands({"zelk_compute_fault_tree -i " + examples + "redundant_sensors.jov -m " + map + " -x " + unbound});
  EXPECT_EQ(u.status, 1);
  EXPECT_NE(u.text.find("Connected event 'go' has no defined binding"), std::string::npos) << u.text;
  EXPECT_LT(u.text.find("Checking implementation \"Sensor\""), u.text.find("Connected event 'go'")) << u.text;
  // Without the document type the check stops, naming the extension file and
  // no line of the leaf model read before it.
  const char* saved = getenv("ZELK_LIBRARY_PATH");
  const std::string before = saved != nullptr ? saved : "";
  setenv("ZELK_LIBRARY_PATH", dir.path.c_str(), 1);
  const Session d = run_commands({"zelk_compute_fault_tree -i " + examples + "redundant_sensors.jov -m " + map + " -x " + unbound});
  if (saved != nullptr) setenv("ZELK_LIBRARY_PATH", before.c_str(), 1);
  else unsetenv("ZELK_LIBRARY_PATH");
  EXPECT_EQ(d.status, 1);
  EXPECT_NE(d.text.find("file " + unbound + ": Unable to find 'fe.dtd' in path '" + dir.path + "'"), std::string::npos)
      << d.text;
}

}  // namespace
