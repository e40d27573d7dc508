// Usage: ic3_bench [seconds] [--manifest FILE] [file.aig ...] [-- option value ...]
// Expected answers come from the manifest (its column "reference_answer"):
// the one given with --manifest, else the MANIFEST.tsv next to each file
// given, else the benchmark data directory's. Without files, every instance
// of the manifest is run, from the manifest's directory.
// Each instance runs in a child process under a CPU time limit (default
// 20 s) with IC3 through the function interface (another engine with
// "-- -a itp" and the like). "-- -abc pdr" or "-- -abc int" runs
// berkeley-abc's SAT-based command instead, as a black box, in its sound
// form for uninitialised latches. One CSV line per instance: file, expected
// answer, verdict (safe, unsafe, unknown, timeout or error), CPU seconds,
// the witness check (a counterexample replayed on the AIGER record by
// simulation, or the invariant certificate checked) and whether the verdict
// agrees with the expected answer. With the environment variable
// IC3_BENCH_STATS set, the engine's statistics go to standard error. A child is a timeout only when it used up
// its CPU time; any other abnormal end (a crash, an abort, an out-of-memory
// kill) is an error.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "aigic3/aiger/aiger.h"
#include "aigic3/grendal.h"
#include "aigic3/miscutils.h"
#include "tests/aigic3/ic3_oracle.h"

namespace {

// Replays a witness on the record. ANDs of a record read from a binary file
// come in topological order, so one pass per step evaluates them.
bool replay(aiger* r, const int* w, std::string& why) {
    std::vector<std::vector<int>> steps = ic3_test::witness_steps(w);
    if (steps.empty()) return why = "empty", false;
    std::vector<char> val(r->maxvar + 1, 0), state(r->num_latches, 0);
    auto lit = [&](unsigned l) -> bool { return (l / 2 == 0 ? 0 : val[l / 2]) ^ (l & 1); };
    for (size_t k = 0; k < steps.size(); ++k) {
        std::unordered_map<unsigned, int> given;
        for (int l : steps[k]) given[(unsigned)l / 2] = !(l & 1);
        for (unsigned i = 0; i < r->num_inputs; ++i) {
            unsigned v = r->inputs[i].lit / 2;
            val[v] = given.count(v) ? (char)given[v] : 0;
        }
        for (unsigned i = 0; i < r->num_latches; ++i) {
            unsigned v = r->latches[i].lit / 2;
            if (k == 0) {
                unsigned rs = r->latches[i].reset;
                int x = given.count(v) ? given[v] : (rs == 1);
                if (rs != r->latches[i].lit && (unsigned)x != rs) return why = "not initial", false;
                state[i] = (char)x;
            }
            val[v] = state[i];
        }
        for (unsigned a = 0; a < r->num_ands; ++a)
            val[r->ands[a].lhs / 2] = (char)(lit(r->ands[a].rhs0) && lit(r->ands[a].rhs1));
        for (unsigned c = 0; c < r->num_constraints; ++c)
            if (!lit(r->constraints[c].lit)) return why = "constraint fails", false;
        if (k + 1 == steps.size()) {
            unsigned bad = r->num_bad ? r->bad[0].lit : r->outputs[0].lit;
            if (!lit(bad)) return why = "no violation", false;
            return true;
        }
        for (unsigned i = 0; i < r->num_latches; ++i) state[i] = (char)lit(r->latches[i].next);
    }
    return true;
}

void run_one(const std::string& file, const std::string& expected, const std::vector<std::string>& opts) {
    std::string name = file.substr(file.rfind('/') + 1);
    aiger* r = aiger_init();
    if (const char* e = aiger_open_and_read_from_file(r, file.c_str())) {
        std::printf("%s,%s,error,0,%s,-\n", name.c_str(), expected.c_str(), e);
        return;
    }
    grendal_t h = grendal_new();
    if (grendal_init(h, r) != 0) {
        std::printf("%s,%s,error,0,load,-\n", name.c_str(), expected.c_str());
        return;
    }
    for (size_t i = 0; i + 1 < opts.size(); i += 2) grendal_setopt(h, opts[i].c_str(), opts[i + 1].c_str());
    double t0 = grendal::get_cpu_time_sec();
    int res = grendal_prove(h, 0);
    double secs = grendal::get_cpu_time_sec() - t0;
    if (std::getenv("IC3_BENCH_STATS")) {
        if (char** st = grendal_stats(h)) {
            for (char** p = st; *p; ++p) {
                std::fprintf(stderr, "%s%c", *p, (p - st) % 2 ? '\n' : ' ');
                grendal_free(*p);
            }
            grendal_free(st);
        }
    }
    std::string verdict = res == 0 ? "safe" : res == 1 ? "unsafe" : res == 2 ? "unknown" : "error";
    std::string check = "-";
    if (res == 1) {
        int* w = grendal_witness(h);
        std::string why;
        check = !w ? "no-trace" : replay(r, w, why) ? "replayed" : "replay-failed:" + why;
        grendal_free(w);
    } else if (res == 0) {
        int* w = grendal_witness(h);
        if (w) {
            grendal_free(w);
            int c = grendal_check_witness(h);
            check = c == 1 ? "certified" : c == 0 ? "certificate-invalid" : "certificate-error";
        } else {
            check = "no-invariant";  // the engine gives none (itp, dar)
        }
    }
    std::string agree = (verdict == "safe" || verdict == "unsafe") ? (verdict == expected ? "ok" : "WRONG") : "-";
    std::printf("%s,%s,%s,%.3f,%s,%s\n", name.c_str(), expected.c_str(), verdict.c_str(), secs, check.c_str(),
                agree.c_str());
    std::fflush(stdout);
    grendal_delete(h);
    aiger_reset(r);
}

// berkeley-abc on one file (in the child): prints the CSV line from its
// output. Uninitialised latches are made explicit first ("undc", "zero"),
// and invariant constraints are folded into the property.
void run_abc(const std::string& file, const std::string& expected, const std::string& cmd) {
    std::string name = file.substr(file.rfind('/') + 1);
    std::string script = "read " + file + "; logic; undc; strash; zero; fold; " + cmd;
    int fds[2];
    if (pipe(fds) != 0) _exit(1);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        execlp("berkeley-abc", "berkeley-abc", "-c", script.c_str(), (char*)nullptr);
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, (size_t)n);
    close(fds[0]);
    int st = 0;
    struct rusage ru;
    wait4(pid, &st, 0, &ru);
    double secs = (double)ru.ru_utime.tv_sec + ru.ru_utime.tv_usec * 1e-6 + (double)ru.ru_stime.tv_sec +
                  ru.ru_stime.tv_usec * 1e-6;
    std::string verdict = "unknown";
    if (out.find("Property proved") != std::string::npos) verdict = "safe";
    else if (out.find("was asserted") != std::string::npos || out.find("Counter-example") != std::string::npos ||
             out.find("is violated") != std::string::npos)
        verdict = "unsafe";
    else if (WIFSIGNALED(st) && (WTERMSIG(st) == SIGXCPU || WTERMSIG(st) == SIGKILL))
        verdict = "timeout";
    std::string agree = (verdict == "safe" || verdict == "unsafe") ? (verdict == expected ? "ok" : "WRONG") : "-";
    std::printf("%s,%s,%s,%.3f,-,%s\n", name.c_str(), expected.c_str(), verdict.c_str(), secs, agree.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    int limit = argc > 1 ? std::atoi(argv[1]) : 20;
    std::vector<std::string> files, opts;
    std::unordered_map<std::string, std::string> expected;
    bool in_opts = false;
    std::string manifest;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--") in_opts = true;
        else if (!in_opts && a == "--manifest" && i + 1 < argc) manifest = argv[++i];
        else (in_opts ? opts : files).push_back(a);
    }
    std::string abc;
    for (size_t i = 0; i + 1 < opts.size(); i += 2)
        if (opts[i] == "-abc") abc = opts[i + 1];
    bool all = files.empty();
    std::unordered_map<std::string, bool> read_manifests;
    // Reads one manifest; false when it cannot be read.
    auto load = [&](const std::string& path, bool run_all) {
        if (read_manifests.count(path)) return read_manifests[path];
        std::ifstream man(path);
        read_manifests[path] = (bool)man;
        if (!man) return false;
        const std::string dir = path.find('/') == std::string::npos ? "" : path.substr(0, path.rfind('/') + 1);
        std::string line;
        std::getline(man, line);
        while (std::getline(man, line)) {
            std::vector<std::string> f;
            std::stringstream ss(line);
            std::string x;
            while (std::getline(ss, x, '\t')) f.push_back(x);
            if (f.size() < 12) continue;
            expected[dir + f[0]] = f[11];
            if (!expected.count(f[0])) expected[f[0]] = f[11];
            if (run_all) files.push_back(dir + f[0]);
        }
        return true;
    };
    if (!manifest.empty() || all) {
        if (manifest.empty()) manifest = "/work/shared/bench-data/aiger/MANIFEST.tsv";
        if (!load(manifest, all)) {
            std::fprintf(stderr, "cannot read manifest %s\n", manifest.c_str());
            return 1;
        }
    } else {
        for (const auto& file : files) {
            std::string d = file.find('/') == std::string::npos ? "" : file.substr(0, file.rfind('/') + 1);
            load(d + "MANIFEST.tsv", false);
        }
        load("/work/shared/bench-data/aiger/MANIFEST.tsv", false);
    }
    std::printf("file,expected,verdict,cpu_s,witness,agrees\n");
    std::fflush(stdout);
    int wrong = 0, solved = 0, total = 0;
    double solved_time = 0;
    for (const auto& file : files) {
        std::string name = file.substr(file.rfind('/') + 1);
        std::string exp = expected.count(file) ? expected[file] : expected.count(name) ? expected[name] : "unknown";
        int fds[2];
        if (pipe(fds) != 0) return 1;
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            dup2(fds[1], 1);
            struct rlimit rl = {(rlim_t)limit, (rlim_t)limit + 1};
            setrlimit(RLIMIT_CPU, &rl);
            if (abc.empty()) run_one(file, exp, opts);
            else run_abc(file, exp, abc);
            _exit(0);
        }
        close(fds[1]);
        std::string out;
        char buf[4096];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, (size_t)n);
        close(fds[0]);
        int st = 0;
        struct rusage ru;
        wait4(pid, &st, 0, &ru);
        ++total;
        if (out.find(',') == std::string::npos && std::getenv("IC3_BENCH_STATS"))
            std::fputs(out.c_str(), stderr);  // the engine's progress before it was stopped
        // The CPU limit ends a child with SIGXCPU (SIGKILL at the hard
        // limit); a SIGKILL before the limit is the out-of-memory killer's.
        double used = (double)ru.ru_utime.tv_sec + ru.ru_utime.tv_usec * 1e-6 + (double)ru.ru_stime.tv_sec +
                      ru.ru_stime.tv_usec * 1e-6;
        bool limit_hit = WIFSIGNALED(st) &&
                         (WTERMSIG(st) == SIGXCPU || (WTERMSIG(st) == SIGKILL && used >= limit - 0.05));
        if (out.find(',') == std::string::npos && limit_hit) {
            std::printf("%s,%s,timeout,%d,-,-\n", name.c_str(), exp.c_str(), limit);
        } else if (out.find(',') == std::string::npos || !WIFEXITED(st)) {
            // A crash, an abort or an out-of-memory kill.
            std::string why = WIFSIGNALED(st) ? "signal " + std::to_string(WTERMSIG(st))
                                              : "exit " + std::to_string(WEXITSTATUS(st));
            std::printf("%s,%s,error,0,%s,-\n", name.c_str(), exp.c_str(), why.c_str());
            ++wrong;
        } else {
            std::fputs(out.c_str(), stdout);
            if (out.find("WRONG") != std::string::npos || out.find("failed") != std::string::npos ||
                out.find("invalid") != std::string::npos)
                ++wrong;
            if (out.find(",ok") != std::string::npos) {
                ++solved;
                std::vector<std::string> f;
                std::stringstream ss(out);
                std::string x;
                while (std::getline(ss, x, ',')) f.push_back(x);
                solved_time += std::atof(f[3].c_str());
            }
        }
        std::fflush(stdout);
    }
    std::printf("# solved %d of %d within %d s (%.1f s in total), %d wrong or unchecked\n", solved, total, limit,
                solved_time, wrong);
    return wrong ? 1 : 0;
}
