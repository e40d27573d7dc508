// The SMT IC3 library on scaling families, one CSV line per run:
//   family,n,engine,verdict,secs,frames_or_k
// Families (each system given as VMT text, so the reader is timed too):
// - "chain": n integer variables, x0 counts up without bound and each
//   x(i+1) may take the value of x(i); the property "x(n-1) <= x0" needs
//   the invariant x0 >= x1 >= ... >= x(n-1) (safe).
// - "counter": a counter that must not reach n, reached after n steps
//   (unsafe, counterexample of n + 1 states).
// - "leaky": n real accumulators, each halved and refilled by an input in
//   [0, 1]; the property "each stays below 2" needs one bound per variable
//   (safe).
// - "pair": two integer counters stepped together with a nondeterministic
//   reset, property "x - y stays within 0..n" (safe, invariant x = y).
// Engines: IC3 (mode 0), IC3 with implicit predicate abstraction (mode 1),
// k-induction (mode 6) and BMC (mode 4), each with
// a time limit; z3's Horn-clause engine on the same system written as
// constrained Horn clauses, when z3 is installed.
// Usage: ic3smt_bench [seconds per run, default 30] [max n, default 64]
#include "ic3smt/environment.h"
#include "ic3smt/truxic3.h"
#include "smt/api/parvend.h"
#include "smt/utils/rusage.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct System {
    std::vector<std::pair<std::string, std::string>> vars;  // name, sort
    std::vector<std::pair<std::string, std::string>> inputs;
    std::string init, trans, prop;
};

std::string next(const std::string &v) { return v + ".next"; }

std::string to_vmt(const System &s)
{
    std::ostringstream o;
    for (const auto &v : s.vars) {
        o << "(declare-fun " << v.first << " () " << v.second << ")\n(declare-fun " << next(v.first) << " () "
          << v.second << ")\n(define-fun .sv." << v.first << " () " << v.second << " (! " << v.first << " :next "
          << next(v.first) << "))\n";
    }
    for (const auto &v : s.inputs) o << "(declare-fun " << v.first << " () " << v.second << ")\n";
    o << "(define-fun .init () Bool (! " << s.init << " :init true))\n";
    o << "(define-fun .trans () Bool (! " << s.trans << " :trans true))\n";
    o << "(define-fun .prop () Bool (! " << s.prop << " :invar-property 0))\n";
    return o.str();
}

// The system as Horn clauses over one relation Inv of the state variables.
std::string to_horn(const System &s)
{
    std::ostringstream o, sig, cur, nxt, bind;
    o << "(set-logic HORN)\n";
    for (const auto &v : s.vars) {
        sig << " " << v.second;
        cur << " " << v.first;
        nxt << " " << next(v.first);
        bind << "(" << v.first << " " << v.second << ")(" << next(v.first) << " " << v.second << ")";
    }
    for (const auto &v : s.inputs) bind << "(" << v.first << " " << v.second << ")";
    o << "(declare-fun Inv (" << sig.str() << ") Bool)\n";
    o << "(assert (forall (" << bind.str() << ") (=> " << s.init << " (Inv" << cur.str() << "))))\n";
    o << "(assert (forall (" << bind.str() << ") (=> (and (Inv" << cur.str() << ") " << s.trans << ") (Inv"
      << nxt.str() << "))))\n";
    o << "(assert (forall (" << bind.str() << ") (=> (and (Inv" << cur.str() << ") (not " << s.prop
      << ")) false)))\n(check-sat)\n";
    return o.str();
}

System chain(int n)
{
    System s;
    std::string init = "(and", trans = "(and (= x0.next (+ x0 1))", prop;
    for (int i = 0; i < n; ++i) {
        std::string v = "x" + std::to_string(i);
        s.vars.push_back({v, "Int"});
        init += " (= " + v + " 0)";
        if (i > 0) {
            std::string p = "x" + std::to_string(i - 1);
            trans += " (or (= " + next(v) + " " + v + ") (= " + next(v) + " " + p + "))";
        }
    }
    s.init = init + ")";
    s.trans = trans + ")";
    s.prop = "(<= x" + std::to_string(n - 1) + " x0)";
    return s;
}

System counter(int n)
{
    System s;
    s.vars.push_back({"x", "Int"});
    s.init = "(= x 0)";
    s.trans = "(= x.next (+ x 1))";
    s.prop = "(< x " + std::to_string(n) + ")";
    return s;
}

System leaky(int n)
{
    System s;
    std::string init = "(and", trans = "(and", prop = "(and";
    for (int i = 0; i < n; ++i) {
        std::string v = "r" + std::to_string(i), in = "u" + std::to_string(i);
        s.vars.push_back({v, "Real"});
        s.inputs.push_back({in, "Real"});
        init += " (= " + v + " 0.0)";
        trans += " (<= 0.0 " + in + ") (<= " + in + " 1.0) (= " + next(v) + " (+ (* 0.5 " + v + ") " + in + "))";
        prop += " (< " + v + " 2.0)";
    }
    s.init = init + ")";
    s.trans = trans + ")";
    s.prop = prop + ")";
    return s;
}

System pair(int n)
{
    System s;
    s.vars = {{"x", "Int"}, {"y", "Int"}};
    s.inputs = {{"r", "Bool"}};
    s.init = "(and (= x 0) (= y 0))";
    s.trans = "(and (= x.next (ite r 0 (+ x 1))) (= y.next (ite r 0 (+ y 1))))";
    s.prop = "(and (<= 0 (- x y)) (<= (- x y) " + std::to_string(n) + "))";
    return s;
}

struct Result {
    std::string verdict;
    double secs;
    std::string detail;
};

// One engine run in a child process, so that a time-out can be enforced.
Result run_engine(const std::string &vmt, int mode, double limit)
{
    int fds[2];
    if (pipe(fds) != 0) return {"error", 0, ""};
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        alarm(static_cast<unsigned>(limit + 1));
        trux_config cfg = trux_create_config();
        trux_env env = trux_create_env(cfg);
        trux_ic3 h = trux_create_ic3(env);
        std::string out = "error";
        if (trux_ic3_from_vmtlib(h, vmt.c_str()) == 0 && trux_ic3_init(h, mode) == 0) {
            int r = trux_ic3_prove(h, 0);
            out = r == 0 ? "safe" : r == 1 ? "unsafe" : r == -4 ? "unknown" : "error";
            char **st = trux_ic3_stats(h);
            for (char **p = st; p && *p; p += 2) {
                if (std::string(p[0]) == "num_frames" || std::string(p[0]) == "k" ||
                    std::string(p[0]) == "reached_k") {
                    out += std::string(",") + p[1];
                }
            }
        }
        if (write(fds[1], out.c_str(), out.size()) < 0) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    char buf[256] = {};
    ssize_t n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (n <= 0) return {"timeout", secs, ""};
    std::string s(buf, static_cast<size_t>(n));
    size_t comma = s.find(',');
    return {s.substr(0, comma), secs, comma == std::string::npos ? "" : s.substr(comma + 1)};
}

Result run_z3(const std::string &horn, double limit)
{
    char path[] = "/tmp/ic3smt_bench_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return {"error", 0, ""};
    if (write(fd, horn.c_str(), horn.size()) < 0) {
        close(fd);
        return {"error", 0, ""};
    }
    close(fd);
    std::string cmd = "timeout " + std::to_string(static_cast<int>(limit)) + " z3 " + path + " 2>/dev/null";
    auto t0 = std::chrono::steady_clock::now();
    FILE *p = popen(cmd.c_str(), "r");
    char buf[64] = {};
    std::string out = p && fgets(buf, sizeof buf, p) ? buf : "";
    if (p) pclose(p);
    unlink(path);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // A model of the clauses is an inductive invariant.
    if (out.rfind("sat", 0) == 0) return {"safe", secs, ""};
    if (out.rfind("unsat", 0) == 0) return {"unsafe", secs, ""};
    return {"timeout", secs, ""};
}

} // namespace

int main(int argc, char **argv)
{
    double limit = argc > 1 ? std::atof(argv[1]) : 30;
    int max_n = argc > 2 ? std::atoi(argv[2]) : 64;
    bool z3 = std::system("command -v z3 >/dev/null 2>&1") == 0;
    struct Family {
        const char *name;
        std::function<System(int)> make;
    } families[] = {{"chain", chain}, {"counter", counter}, {"leaky", leaky}, {"pair", pair}};
    std::printf("family,n,engine,verdict,secs,frames_or_k\n");
    for (const Family &f : families) {
        for (int n = 2; n <= max_n; n *= 2) {
            System s = f.make(n);
            std::string vmt = to_vmt(s);
            bool any = false;
            for (auto e : {std::make_pair(0, "ic3"), std::make_pair(1, "ic3-ia"), std::make_pair(6, "kind"),
                           std::make_pair(4, "bmc")}) {
                // BMC proves nothing here: only the unsafe family.
                if (e.first == 4 && std::string(f.name) != "counter") continue;
                Result r = run_engine(vmt, e.first, limit);
                any |= r.verdict != "timeout" && r.verdict != "unknown";
                std::printf("%s,%d,%s,%s,%.3f,%s\n", f.name, n, e.second, r.verdict.c_str(), r.secs, r.detail.c_str());
                std::fflush(stdout);
            }
            if (z3) {
                Result r = run_z3(to_horn(s), limit);
                std::printf("%s,%d,z3-horn,%s,%.3f,\n", f.name, n, r.verdict.c_str(), r.secs);
                std::fflush(stdout);
            }
            if (!any) break;
        }
    }
    return 0;
}
