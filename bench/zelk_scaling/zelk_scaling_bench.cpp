// Usage: zelk_scaling_bench [-m syntax|bmc] [-t seconds] [sizes...]
//   syntax: zelk_check_syntax of a system with n instances of one leaf type,
//           wired in a chain, its contract refined by all of them
//           (default sizes 10000 20000 40000 100000);
//   bmc:    zelk_check_refinement -a bmc -k n of a two-stage pipeline (three
//           boolean ports: every obligation holds, so every bound up to n is
//           searched) (default bounds 100 200 400).
// One line per run: mode, size, seconds of the whole tool run, and
// microseconds per instance (syntax) or milliseconds per bound (bmc), so that
// linear growth shows as a flat last column. A run over the time limit is
// reported as such.
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string instances(int n)
{
  std::string s =
      "COMPONENT System system\n INTERFACE\n  INPUT PORT req : boolean;\n  OUTPUT PORT ack : boolean;\n"
      "  CONTRACT pass assume : TRUE; guarantee : always (req -> in the future ack);\n REFINEMENT\n";
  for (int k = 1; k <= n; ++k) s += "  SUB s" + std::to_string(k) + " : Stage;\n";
  s += "  CONNECTION s1.i := req;\n";
  for (int k = 2; k <= n; ++k) s += "  CONNECTION s" + std::to_string(k) + ".i := s" + std::to_string(k - 1) + ".o;\n";
  s += "  CONNECTION ack := s" + std::to_string(n) + ".o;\n  CONTRACT pass REFINEDBY s1.pass";
  for (int k = 2; k <= n; ++k) s += ", s" + std::to_string(k) + ".pass";
  return s + ";\nCOMPONENT Stage\n INTERFACE\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n"
             "  CONTRACT pass assume : TRUE; guarantee : always (i -> in the future o);\n";
}

const char* const kPipeline =
    "COMPONENT System system\n INTERFACE\n  INPUT PORT req : boolean;\n  OUTPUT PORT ack : boolean;\n"
    "  CONTRACT resp assume : TRUE; guarantee : always (req -> in the future ack);\n REFINEMENT\n"
    "  SUB a : Stage;\n  SUB b : Stage;\n  CONNECTION a.i := req;\n  CONNECTION b.i := a.o;\n"
    "  CONNECTION ack := b.o;\n  CONTRACT resp REFINEDBY a.pass, b.pass;\n"
    "COMPONENT Stage\n INTERFACE\n  INPUT PORT i : boolean;\n  OUTPUT PORT o : boolean;\n"
    "  CONTRACT pass assume : always (i -> in the future i); guarantee : always (i -> in the future o);\n";

struct Run {
  double seconds = 0;
  bool timeout = false;
  std::string text;
};

Run run(const std::string& dir, const std::string& spec, const std::string& command, int limit)
{
  std::ofstream(dir + "/spec.jov") << spec;
  std::ofstream(dir + "/run.cmd") << "set zelk_discrete_time\n" << command << "\nquit\n";
  const std::string cmd = "cd " + dir + " && HOME=" + dir + " timeout " + std::to_string(limit) + " " ZELK_BINARY_DIR
                          "/zelk -quiet -source run.cmd </dev/null 2>&1";
  Run r;
  const auto start = std::chrono::steady_clock::now();
  FILE* p = popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while (p != nullptr && (n = fread(buf, 1, sizeof buf, p)) > 0) r.text.append(buf, n);
  const int status = p != nullptr ? pclose(p) : -1;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.timeout = WIFEXITED(status) && WEXITSTATUS(status) == 124;
  return r;
}

}  // namespace

int main(int argc, char** argv)
{
  std::string mode;
  int limit = 300;
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "-m" || a == "-t") && i + 1 < argc) {
      if (a == "-m") mode = argv[++i];
      else limit = atoi(argv[++i]);
    } else {
      sizes.push_back(atoi(argv[i]));
    }
  }
  char tmpl[] = "/tmp/zelk_scaling_XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  const std::string dir = tmpl;
  printf("%-7s %7s %9s %10s %s\n", "mode", "size", "total_s", "per_unit", "note");
  for (const char* m : {"syntax", "bmc"}) {
    if (!mode.empty() && mode != m) continue;
    const bool syntax = std::string(m) == "syntax";
    std::vector<int> ns = sizes;
    if (ns.empty()) ns = syntax ? std::vector<int>{10000, 20000, 40000, 100000} : std::vector<int>{100, 200, 400};
    for (int n : ns) {
      const Run r = syntax ? run(dir, instances(n), "zelk_check_syntax -i spec.jov", limit)
                           : run(dir, kPipeline, "zelk_check_refinement -i spec.jov -a bmc -k " + std::to_string(n),
                                 limit);
      const bool ok = syntax ? r.text.find("Success:") != std::string::npos
                             : r.text.find("Summary: everything is OK") != std::string::npos;
      const double per = syntax ? 1e6 * r.seconds / n : 1e3 * r.seconds / n;
      printf("%-7s %7d %9.2f %10.2f %s\n", m, n, r.seconds, per,
             r.timeout ? "time limit reached" : (ok ? "" : "unexpected output"));
      fflush(stdout);
    }
  }
  unlink((dir + "/spec.jov").c_str());
  unlink((dir + "/run.cmd").c_str());
  rmdir(dir.c_str());
  return 0;
}
