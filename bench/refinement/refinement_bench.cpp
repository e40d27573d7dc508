// Usage: refinement_bench [-s chain|tree] [-e bdd|bmc] [-t seconds] [sizes...]
//        (default: both shapes, both engines, 120 s per run, sizes 10 25 50 100 200)
//        refinement_bench -o DIR [-s shape] [-e engine] sizes...: writes the
//        inputs of each size to DIR and runs nothing (chain_scaling.sh).
// For each size n: a chain of n stages refining the system's contract, and
// a tree of about n components (binary, one component type per level).
// Ports are Boolean: small-range ports are typed by the contract compiler
// as needing the SMT solver, which this version does not have.
// Each architecture is checked with -a bdd and with -a bmc -k 10; the
// figures are the wall time of the run divided by the obligations checked.
// A run that exceeds the time limit is reported as such.
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char* const kStage =
    "COMPONENT Stage\n INTERFACE\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n"
    "  INPUT PORT v : boolean;\n  OUTPUT PORT w : boolean;\n"
    "  CONTRACT pass assume : always v; guarantee : always (i -> in the future o) and always w;\n";

std::string system_header()
{
  return "COMPONENT System system\n INTERFACE\n  INPUT PORT req : boolean;\n  OUTPUT PORT ack : boolean;\n"
         "  INPUT PORT x : boolean;\n  OUTPUT PORT y : boolean;\n"
         "  CONTRACT pass assume : always x; guarantee : always (req -> in the future ack) and always y;\n"
         " REFINEMENT\n";
}

std::string chain(int n)
{
  std::string s = system_header();
  std::string refined;
  for (int k = 1; k <= n; ++k) {
    s += "  SUB s" + std::to_string(k) + " : Stage;\n";
    refined += (k > 1 ? ", s" : "s") + std::to_string(k) + ".pass";
  }
  s += "  CONNECTION s1.i := req;\n  CONNECTION s1.v := x;\n";
  for (int k = 2; k <= n; ++k) {
    const std::string a = "s" + std::to_string(k - 1), b = "s" + std::to_string(k);
    s += "  CONNECTION " + b + ".i := " + a + ".o;\n  CONNECTION " + b + ".v := " + a + ".w;\n";
  }
  s += "  CONNECTION ack := s" + std::to_string(n) + ".o;\n  CONNECTION y := s" + std::to_string(n) + ".w;\n";
  s += "  CONTRACT pass REFINEDBY " + refined + ";\n";
  return s + kStage;
}

// Levels of two-child nodes over Stage leaves: node type L_d splits its
// input in two halves (a pipeline of its two children).
std::string tree(int n)
{
  int depth = 1;
  while ((1 << depth) < n) ++depth;
  std::string s;
  for (int d = depth; d >= 1; --d) {
    const std::string name = d == depth ? "System" : "L" + std::to_string(d);
    const std::string child = d == 1 ? "Stage" : "L" + std::to_string(d - 1);
    const bool top = d == depth;
    const std::string in = top ? "req" : "i", out = top ? "ack" : "o", vin = top ? "x" : "v", vout = top ? "y" : "w";
    s += "COMPONENT " + name + (top ? " system" : "") + "\n INTERFACE\n";
    s += "  INPUT PORT " + in + " : boolean;\n  OUTPUT PORT " + out + " : boolean;\n";
    s += "  INPUT PORT " + vin + " : boolean;\n  OUTPUT PORT " + vout + " : boolean;\n";
    s += "  CONTRACT pass assume : always " + vin + "; guarantee : always (" + in + " -> in the future " + out +
         ") and always " + vout + ";\n";
    s += " REFINEMENT\n  SUB c1 : " + child + ";\n  SUB c2 : " + child + ";\n";
    s += "  CONNECTION c1.i := " + in + ";\n  CONNECTION c1.v := " + vin + ";\n";
    s += "  CONNECTION c2.i := c1.o;\n  CONNECTION c2.v := c1.w;\n";
    s += "  CONNECTION " + out + " := c2.o;\n  CONNECTION " + vout + " := c2.w;\n";
    s += "  CONTRACT pass REFINEDBY c1.pass, c2.pass;\n";
  }
  return s + kStage;
}

struct Figures {
  double seconds = 0;
  int obligations = 0;
  int not_ok = 0;
  bool timeout = false;
};

Figures run(const std::string& dir, const std::string& spec, const std::string& options, int limit)
{
  std::ofstream(dir + "/spec.jov") << spec;
  std::ofstream(dir + "/run.cmd") << "set zelk_discrete_time\nzelk_check_refinement -i spec.jov " << options
                                  << "\nquit\n";
  const std::string cmd = "cd " + dir + " && HOME=" + dir + " timeout " + std::to_string(limit) + " " ZELK_BINARY_DIR
                          "/zelk -quiet -source run.cmd </dev/null 2>&1";
  Figures f;
  const auto start = std::chrono::steady_clock::now();
  FILE* p = popen(cmd.c_str(), "r");
  if (getenv("REFBENCH_SHOW") != nullptr) fprintf(stderr, "%s\n", cmd.c_str());
  std::string text;
  char buf[4096];
  size_t n;
  while (p != nullptr && (n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  const int status = p != nullptr ? pclose(p) : -1;
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (getenv("REFBENCH_SHOW") != nullptr) fprintf(stderr, "%s\n", text.c_str());
  f.timeout = WIFEXITED(status) && WEXITSTATUS(status) == 124;
  for (size_t pos = 0; (pos = text.find("Checking the correct ", pos)) != std::string::npos; ++pos) ++f.obligations;
  for (size_t pos = 0; (pos = text.find("[NOT OK", pos)) != std::string::npos; ++pos) ++f.not_ok;
  return f;
}

}  // namespace

int main(int argc, char** argv)
{
  std::vector<int> sizes;
  std::string only_shape, only_engine, write_dir;
  int limit = 120;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "-s" || a == "-e" || a == "-t" || a == "-o") && i + 1 < argc) {
      const char* v = argv[++i];
      if (a == "-s") only_shape = v;
      else if (a == "-e") only_engine = v;
      else if (a == "-o") write_dir = v;
      else limit = atoi(v);
    } else {
      sizes.push_back(atoi(argv[i]));
    }
  }
  if (sizes.empty()) sizes = {10, 25, 50, 100, 200};
  if (!write_dir.empty()) {
    // Only the inputs: DIR/<shape><n>.jov and DIR/<shape><n>.cmd, for timing
    // the tool on them from outside.
    const std::string shape = only_shape.empty() ? "chain" : only_shape;
    const std::string engine = only_engine.empty() ? "bdd" : only_engine;
    for (int n : sizes) {
      const std::string base = shape + std::to_string(n);
      std::ofstream(write_dir + "/" + base + ".jov") << (shape == "chain" ? chain(n) : tree(n));
      std::ofstream(write_dir + "/" + base + ".cmd")
          << "set zelk_discrete_time\nzelk_check_refinement -i " << write_dir << "/" << base << ".jov -a " << engine
          << (engine == "bmc" ? " -k 10" : "") << "\nquit\n";
    }
    return 0;
  }
  char tmpl[] = "/tmp/zelk_refbench_XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  const std::string dir = tmpl;
  printf("%-6s %5s %-6s %8s %6s %12s %s\n", "shape", "n", "engine", "total_s", "POs", "ms_per_PO", "note");
  for (int n : sizes) {
    for (const char* shape : {"chain", "tree"}) {
      if (!only_shape.empty() && only_shape != shape) continue;
      const std::string spec = std::string(shape) == "chain" ? chain(n) : tree(n);
      for (const char* engine : {"bdd", "bmc"}) {
        if (!only_engine.empty() && only_engine != engine) continue;
        const std::string opts = std::string("-a ") + engine + (std::string(engine) == "bmc" ? " -k 10" : "");
        Figures f = run(dir, spec, opts, limit);
        const double per = f.obligations > 0 ? 1000.0 * f.seconds / f.obligations : 0;
        printf("%-6s %5d %-6s %8.2f %6d %12.1f %s\n", shape, n, engine, f.seconds, f.obligations, per,
               f.timeout ? "time limit reached" : (f.not_ok > 0 ? "some NOT OK" : ""));
        fflush(stdout);
      }
    }
  }
  unlink((dir + "/spec.jov").c_str());
  unlink((dir + "/run.cmd").c_str());
  rmdir(dir.c_str());
  return 0;
}
