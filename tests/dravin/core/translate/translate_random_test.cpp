// Differential test of the translation chain: random discrete networks of
// two or three processes with strong and weak synchronisations are compiled,
// translated to one monolithic machine and checked with BDDs; an explicit
// exploration of the asynchronous semantics written here (interleaving, a
// process stutters when another takes an event it does not share, strong
// partners move together, a weak partner joins when its can-do guard holds
// and stutters otherwise) decides the same invariants.
#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "campaign.h"
#include "dravin/core/compile/DravinCompileStruct.h"
#include "dravin/core/compile/DravinCompiler.h"
#include "dravin/core/parser/dravinParser.h"
#include "dravin/core/parser/lumo_fixture.h"
#include "dravin/core/prop/DravinProp.h"
#include "dravin/core/translate/DravinTranslate.h"
#include "dravin/core/translate/DravinTranslateBase.h"
#include "dravin/core/utils/dravinCmdUtils.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/mc/mc.h"
#include "tarvo/core/prob/Problem.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"

namespace {

// A network: process k has x_k : 0..2, events a and b; f[k][e][x] is the
// next value of x_k when k takes event e. A target lists the values of the
// x_k and then of the step counter.
struct Net {
  int n;
  int f[3][2][3];
  // A weak synchronisation carries can-do guards x_p != gp and x_q != gq.
  struct Sync {
    int p, e, q, g;
    bool weak;
    int gp, gq;
  };
  std::vector<Sync> syncs;
  std::vector<std::vector<int>> targets;  // states whose reachability is asked
};

const char* const kEv[] = {"a", "b"};

std::string fun_text(const int* f)
{
  // case x = 0 : f0; x = 1 : f1; TRUE : f2; esac
  return "case x = 0 : " + std::to_string(f[0]) + "; x = 1 : " + std::to_string(f[1]) + "; TRUE : " +
         std::to_string(f[2]) + "; esac";
}

std::string model_text(const Net& net)
{
  // The main process counts steps up to 3, so that the invariants also tell
  // how many steps a state needs (one process moving at a time or several).
  std::string s = "MODULE main\nVAR k : 0..3;";
  for (int k = 0; k < net.n; ++k) s += " p" + std::to_string(k) + " : P" + std::to_string(k) + ";";
  s += "\nINIT k = 0\nTRANS next(k) = case k < 3 : k + 1; TRUE : 3; esac\n";
  for (auto& y : net.syncs) {
    const std::string procs = "p" + std::to_string(y.p) + ", p" + std::to_string(y.q);
    if (y.weak)
      s += "WEAK " + procs + " CAN_DO (" + kEv[y.e] + ", " + kEv[y.g] + ", x != " + std::to_string(y.gp) +
           ", x != " + std::to_string(y.gq) + ");\n";
    else
      s += "SYNC " + procs + " EVENTS " + kEv[y.e] + ", " + kEv[y.g] + ";\n";
  }
  for (auto& t : net.targets) {
    s += "INVARSPEC !(k = " + std::to_string(t[net.n]);
    for (int k = 0; k < net.n; ++k) s += " & p" + std::to_string(k) + ".x = " + std::to_string(t[k]);
    s += ")\n";
  }
  for (int k = 0; k < net.n; ++k) {
    s += "MODULE P" + std::to_string(k) + "\nEVENT a, b;\nVAR x : 0..2;\nINIT x = 0\n";
    s += "TRANS (EVENT = a -> next(x) = " + fun_text(net.f[k][0]) + ") & (EVENT = b -> next(x) = " +
         fun_text(net.f[k][1]) + ")\n";
  }
  return s;
}

// Component of each (process, event) node under the synchronisations.
struct Components {
  std::vector<int> parent;
  explicit Components(int n) : parent(n * 2) { for (int i = 0; i < n * 2; ++i) parent[i] = i; }
  int find(int v) { return parent[v] == v ? v : parent[v] = find(parent[v]); }
};

std::set<std::vector<int>> reachable(const Net& net)
{
  Components c(net.n);
  for (auto& y : net.syncs) c.parent[c.find(y.p * 2 + y.e)] = c.find(y.q * 2 + y.g);
  // shared(q, x, p): q's event x is synchronised with some event of p.
  auto shared = [&](int q, int x, int p) {
    for (int e = 0; e < 2; ++e)
      if (c.find(q * 2 + x) == c.find(p * 2 + e)) return true;
    return false;
  };
  // States: the process variables, then the step counter.
  std::set<std::vector<int>> seen{std::vector<int>(net.n + 1, 0)};
  std::vector<std::vector<int>> todo{std::vector<int>(net.n + 1, 0)};
  int choices = 1;
  for (int k = 0; k < net.n; ++k) choices *= 3;
  while (!todo.empty()) {
    std::vector<int> s = todo.back();
    todo.pop_back();
    for (int code = 0; code < choices; ++code) {
      std::vector<int> ev(net.n);  // -1 stutter, 0 a, 1 b
      for (int k = 0, r = code; k < net.n; ++k, r /= 3) ev[k] = r % 3 - 1;
      bool ok = true;
      for (auto& y : net.syncs) {
        const bool a1 = ev[y.p] == y.e, a2 = ev[y.q] == y.g;
        if (!y.weak) {
          ok = ok && a1 == a2;
          continue;
        }
        // A partner joins when it can and stutters when it cannot.
        const bool g1 = s[y.p] != y.gp, g2 = s[y.q] != y.gq;
        ok = ok && !(a1 && g2 && !a2) && !(a2 && g1 && !a1) && !(a1 && !g2 && ev[y.q] != -1) &&
             !(a2 && !g1 && ev[y.p] != -1);
      }
      for (int p = 0; p < net.n && ok; ++p)
        for (int q = 0; q < net.n && ok; ++q)
          if (q != p && ev[q] >= 0 && !shared(q, ev[q], p) && ev[p] != -1) ok = false;
      if (!ok) continue;
      std::vector<int> t = s;
      t[net.n] = std::min(s[net.n] + 1, 3);
      for (int k = 0; k < net.n; ++k)
        if (ev[k] >= 0) t[k] = net.f[k][ev[k]][s[k]];
      if (seen.insert(t).second) todo.push_back(t);
    }
  }
  return seen;
}

Net random_net(std::mt19937& rng)
{
  Net net;
  net.n = 2 + (int)(rng() % 2);
  for (int k = 0; k < net.n; ++k)
    for (int e = 0; e < 2; ++e)
      for (int x = 0; x < 3; ++x) net.f[k][e][x] = (int)(rng() % 3);
  Components c(net.n);
  const int wanted = (int)(rng() % 3);
  for (int tries = 0; tries < 10 && (int)net.syncs.size() < wanted; ++tries) {
    Net::Sync y{(int)(rng() % net.n), (int)(rng() % 2), (int)(rng() % net.n), (int)(rng() % 2), rng() % 2 == 0,
                (int)(rng() % 3), (int)(rng() % 3)};
    if (y.p == y.q) continue;
    // Keep at most one event of a process in a synchronised group.
    std::set<int> procs;
    bool clash = false;
    for (int v = 0; v < net.n * 2; ++v) {
      int cv = c.find(v);
      if (cv != c.find(y.p * 2 + y.e) && cv != c.find(y.q * 2 + y.g)) continue;
      if (!procs.insert(v / 2).second) clash = true;
    }
    if (clash || c.find(y.p * 2 + y.e) == c.find(y.q * 2 + y.g)) continue;
    c.parent[c.find(y.p * 2 + y.e)] = c.find(y.q * 2 + y.g);
    net.syncs.push_back(y);
  }
  for (int i = 0; i < 4; ++i) {
    std::vector<int> t(net.n + 1);
    for (int k = 0; k < net.n; ++k) t[k] = (int)(rng() % 3);
    t[net.n] = (int)(rng() % 3);
    net.targets.push_back(t);
  }
  return net;
}

class TranslateRandom : public LumoTest {};

TEST_F(TranslateRandom, MonolithicMachineAgreesWithExplicitAsynchronousSemantics)
{
  std::mt19937 rng(zelk_test::campaign_seed(20261218));
  const int rounds = zelk_test::campaign_rounds(20, 150);
  int checks = 0, reached = 0, weak = 0;
  for (int round = 0; round < rounds; ++round) {
    Net net = random_net(rng);
    for (auto& y : net.syncs) weak += y.weak;
    std::set<std::vector<int>> states = reachable(net);
    std::vector<bool> expected;
    for (auto& t : net.targets) {
      expected.push_back(states.count(t) == 0);
      reached += states.count(t) != 0;
    }
    const std::string text = model_text(net);
    std::string path = write_file("random.lumo", text);
    for (bool disjunctive : {false, true}) {
      SCOPED_TRACE(text + (disjunctive ? " (disjunctive)" : ""));
      cmp_struct_ptr env_cmps = nullptr;
      TarvoEnv_ptr env = dravin_env_utils_create(t.env, &env_cmps);
      cmp_struct_ptr saved = cmps;
      cmps = env_cmps;
      auto status = (DravinCompileStruct_ptr)TarvoEnv_get_value(env, DRAVIN_ENV_COMPILE_STRUCT);
      ASSERT_EQ(DravinParseFile(env, status, path.c_str()), 0);
      ASSERT_EQ(DravinCompileModel(env, status, true), 0);
      ASSERT_EQ(DravinTranslate_async2sync(env, false, false), 0);
      ASSERT_EQ(DravinTranslate_net2mono(env, disjunctive), 0);
      DravinTranslateBase_ptr n2m = DravinTranslate_get_net2mono(env);
      TarvoEnv_ptr mono = DravinTranslateBase_get_dst_env(n2m);
      cmps = DravinTranslateBase_get_dst_cmps(n2m);
      ASSERT_EQ(Compile_build_model(mono, -1), 0);
      auto db = (PropDbAccessor_ptr)TarvoEnv_get_value(mono, ENV_PROP_DB);
      ProblemDb_ptr pdb = ProblemDbAccessor_get_db(PROBLEM_DB_ACCESSOR(db));
      ASSERT_EQ(ProblemDb_get_size(pdb), (int)expected.size());
      for (int i = 0; i < ProblemDb_get_size(pdb); ++i) {
        auto prop = (Prop_ptr)ProblemDb_get_problem_at(pdb, i);
        Mc_CheckInvarSilently(mono, prop, nullptr);
        EXPECT_EQ(Prop_get_status(prop) == Prop_True, (bool)expected[i]) << "invariant " << i;
        ++checks;
      }
      cmps = env_cmps;
      cmps = saved;
      dravin_env_utils_destroy(env, env_cmps);
    }
  }
  EXPECT_EQ(checks, 8 * rounds);
  EXPECT_GT(weak, 30 * rounds / 150);
  // Both verdicts occur.
  EXPECT_GT(reached, 60 * rounds / 150);
  EXPECT_LT(reached, 540 * rounds / 150);
}

}  // namespace
