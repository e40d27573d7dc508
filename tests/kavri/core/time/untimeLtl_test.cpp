// Timed LTL on the discrete model by the k-zeno check, against a direct
// explicit exploration of generated timed automata with integer delays
// (discrete time, where integer delays are the semantics): only runs on
// which time diverges count. Properties over locations only (their truth
// does not change inside an elapse). Every counterexample is a lasso whose
// loop lets time pass, whose locations violate the property, and which the
// timed executor replays, loop included.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <regex>
#include <vector>

#include <unistd.h>

#include "kavri/core/time/infinite_trace/InfiniteTrace.h"
#include "kavri/core/time/trace/TimedTrace.h"
#include "kavri/core/time/trace/timedTracePlugins.h"
#include "kavri/core/time/untime/TranslateUntime.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/trace/TraceOpt.h"
#include "tarvo/core/trace/loaders/TraceLoader.h"
#include "tarvo/core/trace/exec/TraceExecutor.h"
#include "tarvo/core/utils/NodeList.h"
#include "timed_env.h"

namespace {

// Locations 0..2, clocks x and y; guards on one clock, resets, invariants
// x <= k, an urgent location.
struct Edge {
  int from, to, clock, op, k;
  bool reset[2];
};

struct Automaton {
  std::vector<Edge> edges;
  int inv[3];
  int urgent_loc = -1;
  int cap = 6;  // above every constant
};

std::string smv(const Automaton& a, const char* domain = "discrete")
{
  static const char* clocks[] = {"x", "y"};
  static const char* ops[] = {" <= ", " >= ", " = "};
  std::string s = std::string("@TIME_DOMAIN ") + domain + "\nMODULE main\nVAR x : clock; y : clock; l : 0..2;\n";
  s += "INIT l = 0 & x = 0 & y = 0;\n";
  for (int l = 0; l < 3; ++l) {
    if (a.inv[l] >= 0) s += "INVAR l = " + std::to_string(l) + " -> x <= " + std::to_string(a.inv[l]) + ";\n";
  }
  if (a.urgent_loc >= 0) s += "URGENT l = " + std::to_string(a.urgent_loc) + ";\n";
  s += "TRANS FALSE";
  for (const Edge& e : a.edges) {
    s += "\n  | (l = " + std::to_string(e.from);
    if (e.clock >= 0) s += std::string(" & ") + clocks[e.clock] + ops[e.op] + std::to_string(e.k);
    s += " & next(l) = " + std::to_string(e.to);
    for (int c = 0; c < 2; ++c) s += std::string(" & next(") + clocks[c] + ") = " + (e.reset[c] ? "0" : clocks[c]);
    s += ")";
  }
  return s + ";\n";
}

Automaton random_automaton(std::mt19937& rng)
{
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  Automaton a;
  const int n = 2 + pick(4);
  for (int i = 0; i < n; ++i) {
    Edge e;
    e.from = pick(3);
    e.to = pick(3);
    e.clock = pick(3) - 1;
    e.op = pick(3);
    e.k = pick(5);
    e.reset[0] = pick(2) == 0;
    e.reset[1] = pick(3) == 0;
    a.edges.push_back(e);
  }
  for (int& i : a.inv) i = pick(3) == 0 ? 1 + pick(4) : -1;
  if (pick(2) == 0) a.urgent_loc = pick(3);
  return a;
}

// The abstract state graph: clock values capped at `cap` (no constraint
// tells larger values apart); edges are discrete transitions or integer
// delays (marked).
struct Graph {
  std::vector<std::array<int, 3>> states;  // l, x, y
  std::vector<std::vector<std::pair<int, bool>>> succ;  // (target, is a delay)
};

Graph explore(const Automaton& a)
{
  Graph g;
  std::map<std::array<int, 3>, int> index;
  auto inv_ok = [&](int l, int x) { return a.inv[l] < 0 || x <= a.inv[l]; };
  auto add = [&](std::array<int, 3> s) {
    s[1] = std::min(s[1], a.cap);
    s[2] = std::min(s[2], a.cap);
    auto it = index.find(s);
    if (it != index.end()) return it->second;
    const int i = (int)g.states.size();
    index[s] = i;
    g.states.push_back(s);
    g.succ.emplace_back();
    return i;
  };
  add({0, 0, 0});
  for (size_t i = 0; i < g.states.size(); ++i) {
    const auto s = g.states[i];
    for (const Edge& e : a.edges) {
      if (e.from != s[0]) continue;
      if (e.clock >= 0) {
        const int v = s[1 + e.clock];
        if (!(e.op == 0 ? v <= e.k : (e.op == 1 ? v >= e.k : v == e.k))) continue;
      }
      const int x = e.reset[0] ? 0 : s[1], y = e.reset[1] ? 0 : s[2];
      if (!inv_ok(e.to, x)) continue;
      const int t = add({e.to, x, y});
      g.succ[i].push_back({t, false});
    }
    if (a.urgent_loc == s[0]) continue;
    for (int d = 1; d <= a.cap; ++d) {
      if (!inv_ok(s[0], s[1] + d)) break;  // convex: longer delays fail too
      const int t = add({s[0], s[1] + d, s[2] + d});
      g.succ[i].push_back({t, true});
    }
  }
  return g;
}

// The states of `in` from which a run staying in `in` lets time pass
// infinitely often: those that reach, inside `in`, a strongly connected
// part with a delay edge.
std::vector<bool> non_zeno(const Graph& g, const std::vector<bool>& in)
{
  const int n = (int)g.states.size();
  // Tarjan's SCCs of the subgraph.
  std::vector<int> idx(n, -1), low(n, 0), comp(n, -1), stack;
  std::vector<bool> on(n, false);
  int counter = 0, comps = 0;
  std::function<void(int)> dfs = [&](int v) {
    idx[v] = low[v] = counter++;
    stack.push_back(v);
    on[v] = true;
    for (auto [w, d] : g.succ[v]) {
      if (!in[w]) continue;
      if (idx[w] < 0) {
        dfs(w);
        low[v] = std::min(low[v], low[w]);
      } else if (on[w]) {
        low[v] = std::min(low[v], idx[w]);
      }
    }
    if (low[v] == idx[v]) {
      int w;
      do {
        w = stack.back();
        stack.pop_back();
        on[w] = false;
        comp[w] = comps;
      } while (w != v);
      ++comps;
    }
  };
  for (int v = 0; v < n; ++v) {
    if (in[v] && idx[v] < 0) dfs(v);
  }
  std::vector<bool> good(n, false);
  for (int v = 0; v < n; ++v) {
    if (!in[v]) continue;
    for (auto [w, d] : g.succ[v]) {
      if (d && in[w] && comp[w] == comp[v]) good[v] = true;
    }
  }
  for (int v = 0; v < n; ++v) {
    if (good[v]) {
      for (int w = 0; w < n; ++w) good[w] = good[w] || (in[w] && comp[w] == comp[v]);
    }
  }
  // Backward closure inside `in`.
  bool changed = true;
  while (changed) {
    changed = false;
    for (int v = 0; v < n; ++v) {
      if (!in[v] || good[v]) continue;
      for (auto [w, d] : g.succ[v]) {
        if (good[w]) {
          good[v] = true;
          changed = true;
          break;
        }
      }
    }
  }
  return good;
}

// The four property shapes over locations a and b.
struct Question {
  int shape, a, b;
  std::string text() const
  {
    const std::string la = "l = " + std::to_string(a), lb = "l = " + std::to_string(b);
    switch (shape) {
      case 0: return "G F " + lb;
      case 1: return "F G " + lb;
      case 2: return "G (" + la + " -> F " + lb + ")";
      default: return "G !(" + lb + ")";
    }
  }
  // Whether the location sequence of a lasso (prefix, then the loop for
  // ever) violates the property.
  bool violated_by(const std::vector<int>& prefix, const std::vector<int>& loop) const
  {
    auto in_loop = [&](int l) { return std::find(loop.begin(), loop.end(), l) != loop.end(); };
    const bool loop_all_b = std::all_of(loop.begin(), loop.end(), [&](int l) { return l == b; });
    switch (shape) {
      case 0: return !in_loop(b);
      case 1: return !loop_all_b;
      case 2: {
        if (in_loop(a) && !in_loop(b)) return true;
        // An a in the prefix with no b after it anywhere.
        for (size_t i = 0; i < prefix.size(); ++i) {
          if (prefix[i] != a) continue;
          bool b_after = in_loop(b);
          for (size_t j = i; j < prefix.size(); ++j) b_after = b_after || prefix[j] == b;
          if (!b_after) return true;
        }
        return false;
      }
      default: return in_loop(b) || std::find(prefix.begin(), prefix.end(), b) != prefix.end();
    }
  }
};

bool oracle_violated(const Graph& g, const Question& q)
{
  const int n = (int)g.states.size();
  std::vector<bool> all(n, true), not_b(n);
  for (int v = 0; v < n; ++v) not_b[v] = g.states[v][0] != q.b;
  switch (q.shape) {
    case 0: {
      std::vector<bool> nz = non_zeno(g, not_b);
      return std::find(nz.begin(), nz.end(), true) != nz.end();
    }
    case 1: {
      // A strongly connected part with a delay edge and a state outside b:
      // the states that reach such a part within themselves, restricted to
      // the part, are found from the whole graph's SCCs.
      std::vector<bool> nz = non_zeno(g, all);
      for (int v = 0; v < n; ++v) {
        if (!not_b[v] || !nz[v]) continue;
        // v lies on a cycle with a delay when some delay edge u -> w has u
        // reachable from v and v reachable from w.
        std::vector<bool> fwd(n, false);
        std::vector<int> todo{v};
        fwd[v] = true;
        while (!todo.empty()) {
          int u = todo.back();
          todo.pop_back();
          for (auto [w, d] : g.succ[u]) {
            if (!fwd[w]) {
              fwd[w] = true;
              todo.push_back(w);
            }
          }
        }
        for (int u = 0; u < n; ++u) {
          if (!fwd[u]) continue;
          for (auto [w, d] : g.succ[u]) {
            if (!d) continue;
            // is v reachable from w?
            std::vector<bool> seen(n, false);
            std::vector<int> st{w};
            seen[w] = true;
            while (!st.empty()) {
              int z = st.back();
              st.pop_back();
              if (z == v) return true;
              for (auto [y, dd] : g.succ[z]) {
                if (!seen[y]) {
                  seen[y] = true;
                  st.push_back(y);
                }
              }
            }
          }
        }
      }
      return false;
    }
    case 2: {
      std::vector<bool> nz = non_zeno(g, not_b);
      for (int v = 0; v < n; ++v) {
        if (g.states[v][0] == q.a && nz[v]) return true;
      }
      return false;
    }
    default: {
      std::vector<bool> nz = non_zeno(g, all);
      for (int v = 0; v < n; ++v) {
        if (g.states[v][0] == q.b && nz[v]) return true;
      }
      return false;
    }
  }
}

// The trace as printed by a plug-in (destroyed here).
std::string printed(TimedModel& m, TracePlugin_ptr p, Trace_ptr t)
{
  TraceOpt_ptr opt = TraceOpt_create_from_env(m.env);
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  TraceOpt_set_output_stream(opt, f);
  TracePlugin_action(p, t, opt);
  TraceOpt_destroy(opt);
  fclose(f);
  std::string r = buf;
  free(buf);
  TracePlugin_destroy(p);
  return r;
}

// A printed trace without its number (a trace read back is not registered).
std::string unnumbered(const std::string& text)
{
  static const std::regex state("State: -?[0-9]+\\."), id("<counter-example type=\"0\" id=\"[0-9]+\"");
  return std::regex_replace(std::regex_replace(text, state, "State: "), id, "<counter-example type=\"0\"");
}

// Written as XML and read back; null when the loader refuses it.
Trace_ptr xml_round_trip(TimedModel& m, Trace_ptr t, std::string* xml)
{
  *xml = printed(m, TimedTraceXmlDumper_create(false), t);
  char path[] = "/tmp/zelk_ltl_xml_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return nullptr;
  const bool written = write(fd, xml->data(), xml->size()) == (ssize_t)xml->size();
  close(fd);
  Trace_ptr back = nullptr;
  if (written) {
    NodeList_ptr lang = m.language();
    TraceXmlLoader_ptr loader = TimedTraceXmlLoader_create(path, true, true);
    back = TraceLoader_load_trace(TRACE_LOADER(loader), m.st(), lang);
    TraceXmlLoader_destroy(loader);
    NodeList_destroy(lang);
  }
  unlink(path);
  return back;
}

// What tells two timed traces apart (empty when nothing does).
std::string difference(TimedModel& m, Trace_ptr a, Trace_ptr b)
{
  std::string r;
  int n = 1;
  for (TraceIter x = Trace_first_iter(a), y = Trace_first_iter(b); x != nullptr && y != nullptr;
       x = TraceIter_get_next(x), y = TraceIter_get_next(y), ++n) {
    TraceStepIter it;
    node_ptr s, v;
    TRACE_STEP_FOREACH(a, x, TRACE_ITER_ALL, it, s, v)
    {
      if (Trace_step_get_value(b, y, s) != v) r += "step " + std::to_string(n) + " " + m.text(s) + "\n";
    }
    if (Trace_step_is_loopback(a, x) != Trace_step_is_loopback(b, y)) r += "loop at " + std::to_string(n) + "\n";
    auto ta = TIMED_TRACE(a), tb = TIMED_TRACE(b);
    auto text = [&](node_ptr v) { return v == nullptr ? std::string("(none)") : m.text(v); };
    if (TimedTrace_get_time(ta, x) != TimedTrace_get_time(tb, y)) {
      r += "time at " + std::to_string(n) + ": " + text(TimedTrace_get_time(ta, x)) + " vs " + text(TimedTrace_get_time(tb, y)) + "\n";
    }
    if (TimedTrace_get_iota(ta, x) != TimedTrace_get_iota(tb, y)) {
      r += "iota at " + std::to_string(n) + ": " + text(TimedTrace_get_iota(ta, x)) + " vs " + text(TimedTrace_get_iota(tb, y)) + "\n";
    }
    if (TimedTrace_get_delta(ta, x) != TimedTrace_get_delta(tb, y)) {
      r += "delta at " + std::to_string(n) + ": " + text(TimedTrace_get_delta(ta, x)) + " vs " + text(TimedTrace_get_delta(tb, y)) + "\n";
    }
  }
  return r;
}

}  // namespace

namespace {

// One campaign of `rounds` generated automata in the time domain given; in
// continuous time IC3 may leave a violation undecided (counted, not failed).
void campaign(const char* domain, int rounds, unsigned seed)
{
  const bool continuous = std::string(domain) == "continuous";
  const char* rounds_env = getenv("ZELK_UNTIME_LTL_ROUNDS");
  if (rounds_env != nullptr) rounds = atoi(rounds_env);
  std::mt19937 rng(seed);
  int checks = 0, violated = 0, proved = 0, undecided = 0, lassos = 0, executed = 0, refused = 0, round_trips = 0, bmc_found = 0;
  for (int round = 0; round < rounds; ++round) {
    Automaton a = random_automaton(rng);
    TimedModel m(smv(a, domain));
    ASSERT_TRUE(m.ok) << smv(a, domain) << m.take_err();
    ASSERT_EQ(TimePkg_setup_time(m.env), 0) << smv(a, domain) << m.take_err();
    const Graph g = explore(a);
    for (int i = 0; i < 3; ++i) {
      Question q{std::uniform_int_distribution<int>(0, 3)(rng), std::uniform_int_distribution<int>(0, 2)(rng),
                 std::uniform_int_distribution<int>(0, 2)(rng)};
      const bool expected = oracle_violated(g, q);
      const std::string what = smv(a, domain) + "LTLSPEC " + q.text() + ";";
      for (bool use_bmc : {false, true}) {
        Prop_ptr p = Prop_create_from_string(m.env, q.text().c_str(), Prop_Ltl);
        ASSERT_NE(p, nullptr);
        Prop_set_status(p, Prop_Unchecked);
        NodeList_ptr props = NodeList_create();
        NodeList_append(props, p);
        ASSERT_EQ(TimePkg_check_ltl_properties(m.env, props, use_bmc ? 12 : 30, use_bmc), 0) << what << m.take_err();
        NodeList_destroy(props);
        ++checks;
        const PropStatus status = Prop_get_status(p);
        if (status == Prop_True) {
          EXPECT_FALSE(expected) << what << " proved but violated";
          ++proved;
        } else if (status == Prop_False) {
          EXPECT_TRUE(expected) << what << (use_bmc ? " (BMC)" : " (IC3)") << " refuted but holds";
          ++violated;
          if (use_bmc) ++bmc_found;
          ASSERT_GE(Prop_get_trace(p), 1) << what;
          Trace_ptr t = TraceMgr_get_trace_at_index(TraceMgr_of(m.env), Prop_get_trace(p) - 1);
          ASSERT_EQ(t->kind, TRACE_KIND_TIMED) << what;
          EXPECT_TRUE(Trace_has_loopback(t)) << what;
          // The locations of the lasso violate the property; time passes in
          // its loop.
          std::vector<int> prefix, loop;
          bool in_loop = false, loop_delay = false;
          for (TraceIter s = Trace_first_iter(t); !TraceIter_is_end(s); s = TraceIter_get_next(s)) {
            in_loop = in_loop || Trace_step_is_loopback(t, s);
            node_ptr l = Trace_step_get_value(t, s, m.var("l"));
            if (l == nullptr) {
              // unchanged across an elapse: the previous value
              l = m.num(in_loop && !loop.empty() ? loop.back() : (prefix.empty() ? 0 : prefix.back()));
            }
            (in_loop ? loop : prefix).push_back(node_get_int(l));
            node_ptr d = TimedTrace_get_delta(TIMED_TRACE(t), s);
            if (in_loop && d != nullptr && !timed_trace_util_is_zero(m.env, continuous ? 3 : 2, d)) loop_delay = true;
          }
          EXPECT_TRUE(loop_delay) << what << " Zeno loop";
          EXPECT_TRUE(q.violated_by(prefix, loop)) << what << " witness does not violate";
          ++lassos;
          CompleteTraceExecutor_ptr exec = TraceMgr_get_complete_trace_executor(TraceMgr_of(m.env), "timed");
          ASSERT_NE(exec, nullptr);
          int steps = -2;
          std::string rows;
          for (TraceIter s = Trace_first_iter(t); !TraceIter_is_end(s); s = TraceIter_get_next(s)) {
            rows += Trace_step_is_loopback(t, s) ? "* " : "  ";
            for (const char* v : {"l", "x", "y"}) rows += std::string(v) + "=" + m.text(Trace_step_get_value(t, s, m.var(v))) + " ";
            rows += "time=" + m.text(TimedTrace_get_time(TIMED_TRACE(t), s)) + " delta=" + m.text(TimedTrace_get_delta(TIMED_TRACE(t), s)) + "\n";
          }
          EXPECT_TRUE(CompleteTraceExecutor_execute(exec, t, &steps)) << what << m.take_out() << m.take_err() << rows;
          ++executed;
          // XML round trip: the same trace, the same text in every timed
          // printer, and it replays again.
          std::string xml;
          Trace_ptr back = xml_round_trip(m, t, &xml);
          EXPECT_NE(back, nullptr) << xml << m.take_err();
          if (back != nullptr) {
            EXPECT_TRUE(Trace_equals(t, back)) << xml << difference(m, t, back);
            for (auto make : {+[] { return TimedTraceExplainer_create(false); }, +[] { return TimedTraceExplainer_create(true); },
                              +[] { return TimedTraceCompact_create(); }, +[] { return TimedTraceTable_create(0); },
                              +[] { return TimedTraceXmlDumper_create(false); }}) {
              EXPECT_EQ(unnumbered(printed(m, make(), t)), unnumbered(printed(m, make(), back))) << what;
            }
            EXPECT_TRUE(CompleteTraceExecutor_execute(exec, back, &steps)) << what << xml << m.take_out();
            ++round_trips;
            Trace_destroy(back);
          }
          // A location changed in the last step of the loop: refused.
          TimedTrace_ptr bad = TimedTrace_copy(TIMED_TRACE(t), nullptr, true);
          TraceIter last = Trace_last_iter(TRACE(bad));
          node_ptr l = Trace_step_get_value(TRACE(bad), last, m.var("l"));
          if (l != nullptr) {
            Trace_step_put_value(TRACE(bad), last, m.var("l"), m.num((node_get_int(l) + 1) % 3));
            EXPECT_FALSE(CompleteTraceExecutor_execute(exec, TRACE(bad), &steps)) << what << rows;
            ++refused;
          }
          TimedTrace_destroy(bad);
          m.take_out();
        } else {
          ++undecided;
          if (!use_bmc && !continuous) ADD_FAILURE() << what << " undecided by IC3";
        }
        Prop_destroy(p);
      }
    }
    m.take_out();
    m.take_err();
    TimePkg_clear_time(m.env);
  }
  printf("timed LTL (%s time): %d checks, %d violations (%d by BMC), %d proofs, %d undecided (BMC bound), %d lassos checked, "
         "%d replayed by the timed executor (loop for every turn), %d refused when altered, %d XML round "
         "trips\n", domain, checks, violated, bmc_found, proved, undecided, lassos, executed, refused, round_trips);
  EXPECT_GT(violated, rounds / 3);
  EXPECT_GT(proved, rounds / 3);
}

}  // namespace

TEST(UntimeLtl, VerdictsAgreeWithExplicitExploration) { campaign("discrete", 30, 2718); }

// Closed guards and invariants over integer constants: integer delays reach
// what real delays reach, and location properties keep their verdicts
// (digitisation), so the same exploration is the oracle in continuous time.
TEST(UntimeLtl, ContinuousTimeAgreesOnClosedAutomata) { campaign("continuous", 12, 31415); }
