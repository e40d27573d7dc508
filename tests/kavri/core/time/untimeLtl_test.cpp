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

#include "campaign.h"
#include "kavri/core/time/dependency/DivergingVars.h"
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
#include "tarvo/core/utils/ustring.h"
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
  std::vector<std::vector<int>> delay;                  // the delay of each successor (0: discrete)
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
    g.delay.emplace_back();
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
      g.delay[i].push_back(0);
    }
    if (a.urgent_loc == s[0]) continue;
    for (int d = 1; d <= a.cap; ++d) {
      if (!inv_ok(s[0], s[1] + d)) break;  // convex: longer delays fail too
      const int t = add({s[0], s[1] + d, s[2] + d});
      g.succ[i].push_back({t, true});
      g.delay[i].push_back(d);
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
  // SCCs of the subgraph (lowlink search).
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
// k-liveness may leave a violation undecided (counted: sound, incomplete).
void campaign(const char* domain, int rounds, unsigned seed)
{
  const bool continuous = std::string(domain) == "continuous";
  std::mt19937 rng(seed);
  int checks = 0, violated = 0, proved = 0, undecided = 0, lassos = 0, executed = 0, refused = 0, round_trips = 0, completed = 0, ic3_undecided = 0, bmc_found = 0;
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
          // Completion: the locations forgotten after the first step are
          // found again (a completion that replays, loop included); the whole
          // trace completes piecewise from every complete state.
          {
            TimedTrace_ptr part = TimedTrace_copy(TIMED_TRACE(t), nullptr, true);
            for (TraceIter s = TraceIter_get_next(Trace_first_iter(TRACE(part))); !TraceIter_is_end(s); s = TraceIter_get_next(s)) {
              Trace_step_put_value(TRACE(part), s, m.var("l"), nullptr);
            }
            for (const char* name : {"timed", "timed_r"}) {
              PartialTraceExecutor_ptr pe = TraceMgr_get_partial_trace_executor(TraceMgr_of(m.env), name);
              ASSERT_NE(pe, nullptr);
              Trace_ptr given = std::string(name) == "timed" ? TRACE(part) : t;
              Trace_ptr done = PartialTraceExecutor_execute(pe, given, Trace_get_symbols(given), &steps);
              EXPECT_NE(done, nullptr) << what << name << m.take_out() << m.take_err() << rows;
              if (done != nullptr) {
                EXPECT_TRUE(Trace_has_loopback(done)) << what << name;
                EXPECT_TRUE(CompleteTraceExecutor_execute(exec, done, &steps)) << what << name << m.take_out() << rows;
                ++completed;
                Trace_destroy(done);
              }
            }
            // A first state that is not initial cannot be completed.
            TraceIter first = Trace_first_iter(TRACE(part));
            Trace_step_put_value(TRACE(part), first, m.var("l"), m.num(1));
            PartialTraceExecutor_ptr pe = TraceMgr_get_partial_trace_executor(TraceMgr_of(m.env), "timed");
            m.take_out();
            m.take_err();
            EXPECT_EQ(PartialTraceExecutor_execute(pe, TRACE(part), Trace_get_symbols(TRACE(part)), &steps), nullptr) << what;
            EXPECT_NE(m.take_out().find("-- Trace could not be completed.\n"), std::string::npos) << what;
            EXPECT_NE(m.take_err().find("Error: starting state is not initial state\n"), std::string::npos) << what;
            TimedTrace_destroy(part);
            m.take_out();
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
          if (!use_bmc) ++ic3_undecided;
        }
        Prop_destroy(p);
      }
    }
    m.take_out();
    m.take_err();
    TimePkg_clear_time(m.env);
  }
  printf("timed LTL (%s time): %d checks, %d violations (%d by BMC), %d proofs, %d undecided (%d of them by IC3), %d lassos checked, "
         "%d replayed by the timed executor (loop for every turn), %d refused when altered, %d XML round "
         "trips, %d completions replayed\n", domain, checks, violated, bmc_found, proved, undecided, ic3_undecided, lassos, executed, refused,
         round_trips, completed);
  if (zelk_test::campaign_full()) {  // both verdicts are frequent in the whole campaign
    EXPECT_GT(violated, rounds / 3);
    EXPECT_GT(proved, rounds / 3);
  }
}

// Two different locations of a random automaton: a from 0..2, b another.
std::pair<int, int> two_locations(std::mt19937& rng)
{
  const int la = std::uniform_int_distribution<int>(0, 2)(rng);
  int lb = std::uniform_int_distribution<int>(0, 1)(rng);
  if (lb >= la) ++lb;
  return {la, lb};
}

// The verdicts of a campaign of timed LTL checks against the exploration.
struct Verdicts {
  int checks = 0, violated = 0, proved = 0, undecided = 0;
};

// Checks the LTL property TEXT on M, the timed model of A, after which the
// model's time setup is cleared; EXPECTED: the exploration finds it
// violated. A check the engine leaves undecided counts when
// UNDECIDED_ALLOWED, else it is a wrong verdict. Every counterexample must
// replay (nothing on the error stream).
void check_property(TimedModel& m, const Automaton& a, const std::string& text, bool expected, bool undecided_allowed,
                    Verdicts* v)
{
  const std::string what = smv(a) + "LTLSPEC " + text + ";";
  Prop_ptr p = Prop_create_from_string(m.env, text.c_str(), Prop_Ltl);
  ASSERT_NE(p, nullptr) << text << m.take_err();
  Prop_set_status(p, Prop_Unchecked);
  NodeList_ptr props = NodeList_create();
  NodeList_append(props, p);
  ASSERT_EQ(TimePkg_check_ltl_properties(m.env, props, 30, false), 0) << what << m.take_err();
  NodeList_destroy(props);
  ++v->checks;
  const PropStatus status = Prop_get_status(p);
  if (undecided_allowed && status == Prop_Unchecked) {
    ++v->undecided;
  } else if (expected) {
    EXPECT_EQ(status, Prop_False) << what;
    ++v->violated;
  } else {
    EXPECT_EQ(status, Prop_True) << what;
    ++v->proved;
  }
  EXPECT_EQ(m.take_err(), "") << what;  // every counterexample replays
  Prop_destroy(p);
  m.take_out();
  TimePkg_clear_time(m.env);
}

// The campaign's closing line; in the full campaign both verdicts must be
// frequent (more than AT_LEAST each).
void report(const char* name, const Verdicts& v, bool with_undecided, int at_least)
{
  if (with_undecided) {
    printf("%s: %d checks, %d violated, %d proved, %d undecided\n", name, v.checks, v.violated, v.proved, v.undecided);
  } else {
    printf("%s: %d checks, %d violated, %d proved\n", name, v.checks, v.violated, v.proved);
  }
  if (zelk_test::campaign_full()) {  // both verdicts are frequent in the whole campaign
    EXPECT_GT(v.violated, at_least);
    EXPECT_GT(v.proved, at_least);
  }
}

// A property of a random automaton and whether the exploration finds it
// violated.
struct TimedQuestion {
  std::string text;
  bool violated;
};
// Changes a campaign's automaton A before its model is made (LA, LB: its
// two locations of the round).
using Shape = std::function<void(int round, Automaton& a, int la, int lb)>;
// The property of a round, from the exploration G of its automaton and
// its two locations; RNG draws what else the property needs.
using Ask = std::function<TimedQuestion(int round, std::mt19937& rng, const Graph& g, int la, int lb)>;

// A campaign NAME of timed LTL checks against the exploration, from SEED:
// SAMPLE rounds in the default tier, FULL in the campaign tier. A round
// draws an automaton and two different locations of it, lets SHAPE (when
// given) change it, sets up its timed model, explores it and checks the
// property ASK gives (an undecided check counts when UNDECIDED_ALLOWED);
// in the full campaign both verdicts come more than AT_LEAST times.
void timed_campaign(const char* name, unsigned seed, int sample, int full, bool undecided_allowed, int at_least,
                    const Shape& shape, const Ask& ask)
{
  std::mt19937 rng(seed);
  Verdicts v;
  const int rounds = zelk_test::campaign_rounds(sample, full);
  for (int round = 0; round < rounds; ++round) {
    Automaton a = random_automaton(rng);
    const auto [la, lb] = two_locations(rng);
    if (shape) shape(round, a, la, lb);
    TimedModel m(smv(a));
    ASSERT_TRUE(m.ok) << m.take_err();
    ASSERT_EQ(TimePkg_setup_time(m.env), 0) << m.take_err();
    const TimedQuestion q = ask(round, rng, explore(a), la, lb);
    ASSERT_NO_FATAL_FAILURE(check_property(m, a, q.text, q.violated, undecided_allowed, &v));
  }
  report(name, v, undecided_allowed, at_least);
}

}  // namespace

TEST(UntimeLtl, VerdictsAgreeWithExplicitExploration) { campaign("discrete", zelk_test::campaign_rounds(1, 30), 2718); }

// Closed guards and invariants over integer constants: integer delays reach
// what real delays reach, and location properties keep their verdicts
// (digitisation), so the same exploration is the oracle in continuous time.
TEST(UntimeLtl, ContinuousTimeAgreesOnClosedAutomata) { campaign("continuous", zelk_test::campaign_rounds(2, 12), 31415); }

// At-expressions over locations, against the exploration:
// G (l = a -> (l @F~ (l != a)) = b), the location reached when l next leaves
// a, is violated when some reachable a-state has a discrete edge into a
// location other than a and b followed by a run on which time diverges, or
// when such a run stays in a for ever (the value is never fixed);
// G (l = a -> (l @O~ (l != a)) != b), the location l last left for a, is
// violated when a reachable b-state has a discrete edge into a followed by
// a divergent run, or when a is the initial location (no value yet).
TEST(UntimeLtl, AtExpressionsAgreeWithExplicitExploration)
{
  timed_campaign("timed at-expressions", 1618, 1, 32, false, 4,
                 nullptr,
                 [&](int round, std::mt19937& /*rng*/, const Graph& g, int la, int lb) -> TimedQuestion {
    const bool future = round % 2 == 0;
    const int n = (int)g.states.size();
    std::vector<bool> all(n, true), in_a(n);
    for (int v = 0; v < n; ++v) in_a[v] = g.states[v][0] == la;
    const std::vector<bool> nz = non_zeno(g, all), nz_a = non_zeno(g, in_a);
    bool expected = false;
    if (future) {
      for (int v = 0; v < n && !expected; ++v) {
        if (!in_a[v]) continue;
        if (nz_a[v]) expected = true;
        for (auto [w, d] : g.succ[v]) {
          const int lw = g.states[w][0];
          if (!d && lw != la && lw != lb && nz[w]) expected = true;
        }
      }
    } else {
      expected = la == 0 && nz[0];
      for (int v = 0; v < n && !expected; ++v) {
        if (g.states[v][0] != lb) continue;
        for (auto [w, d] : g.succ[v]) {
          if (!d && in_a[w] && nz[w]) expected = true;
        }
      }
    }
    const std::string sa = std::to_string(la), sb = std::to_string(lb);
    const std::string text = future ? "G (l = " + sa + " -> (l @F~ (l != " + sa + ")) = " + sb + ")"
                                    : "G (l = " + sa + " -> (l @O~ (l != " + sa + ")) != " + sb + ")";
    return {text, expected};
  });
}

// Bounded eventually: G (l = a -> F[0,K] l = b) is violated when from a
// reachable a-state a run avoiding b lets more than K time units pass and
// goes on with time diverging.
TEST(UntimeLtl, BoundedEventuallyAgreesWithExplicitExploration)
{
  timed_campaign("timed bounded eventually", 4242, 2, 24, true, 3,
                 nullptr,
                 [&](int /*round*/, std::mt19937& rng, const Graph& g, int la, int lb) -> TimedQuestion {
    const int n = (int)g.states.size();
    const int K = std::uniform_int_distribution<int>(1, 4)(rng);
    std::vector<bool> all(n, true);
    const std::vector<bool> nz = non_zeno(g, all);
    bool expected = false;
    for (int u = 0; u < n && !expected; ++u) {
      if (g.states[u][0] != la) continue;
      // (state, time since u) over states outside b, time up to K.
      std::set<std::pair<int, int>> seen{{u, 0}};
      std::vector<std::pair<int, int>> todo{{u, 0}};
      while (!todo.empty() && !expected) {
        auto [v, c] = todo.back();
        todo.pop_back();
        for (size_t k = 0; k < g.succ[v].size(); ++k) {
          const int w = g.succ[v][k].first;
          if (g.states[w][0] == lb) continue;
          const int c2 = c + g.delay[v][k];
          if (c2 > K) {
            if (nz[w]) expected = true;
            continue;
          }
          if (seen.insert({w, c2}).second) todo.push_back({w, c2});
        }
      }
    }
    const std::string text = "G (l = " + std::to_string(la) + " -> F [0, " + std::to_string(K) + "] l = " +
                             std::to_string(lb) + ")";
    return {text, expected};
  });
}

// Lower bounds with no upper bound, against the exploration (K >= 1):
// G (l = a -> F[K,+oo) l = b) is violated when from a reachable a-state
// some run first lets K time units pass and then, from a state outside b,
// avoids b for ever with time diverging; G (l = a -> O[K,+oo) l = b) when
// a run reaches an a-state before K time units have passed since it first
// was in b (or without ever being in b) and goes on with time diverging.
TEST(UntimeLtl, LowerBoundsAgreeWithExplicitExploration)
{
  timed_campaign("timed lower bounds", 5151, 1, 12, true, 2,
                 nullptr,
                 [&](int round, std::mt19937& rng, const Graph& g, int la, int lb) -> TimedQuestion {
    const bool future = round % 2 == 0;
    const int n = (int)g.states.size();
    const int K = std::uniform_int_distribution<int>(1, 3)(rng);
    std::vector<bool> all(n, true), not_b(n);
    for (int v = 0; v < n; ++v) not_b[v] = g.states[v][0] != lb;
    const std::vector<bool> nz = non_zeno(g, all), nz_not_b = non_zeno(g, not_b);
    bool expected = false;
    if (future) {
      for (int u = 0; u < n && !expected; ++u) {
        if (g.states[u][0] != la) continue;
        // (state, time since u capped at K); at K the run must stay out of b.
        std::set<std::pair<int, int>> seen{{u, 0}};
        std::vector<std::pair<int, int>> todo{{u, 0}};
        while (!todo.empty() && !expected) {
          auto [v, c] = todo.back();
          todo.pop_back();
          for (size_t k = 0; k < g.succ[v].size(); ++k) {
            const int w = g.succ[v][k].first;
            const int c2 = std::min(c + g.delay[v][k], K);
            if (c2 == K) {
              if (not_b[w] && nz_not_b[w]) expected = true;
              continue;
            }
            if (seen.insert({w, c2}).second) todo.push_back({w, c2});
          }
        }
      }
    } else {
      // (state, time since b was first met capped at K, -1 before).
      auto start = std::make_pair(0, not_b[0] ? -1 : 0);
      std::set<std::pair<int, int>> seen{start};
      std::vector<std::pair<int, int>> todo{start};
      while (!todo.empty() && !expected) {
        auto [v, c] = todo.back();
        todo.pop_back();
        if (g.states[v][0] == la && c < K && nz[v]) expected = true;
        for (size_t k = 0; k < g.succ[v].size(); ++k) {
          const int w = g.succ[v][k].first;
          const int c2 = c < 0 ? (not_b[w] ? -1 : 0) : std::min(c + g.delay[v][k], K);
          if (seen.insert({w, c2}).second) todo.push_back({w, c2});
        }
      }
    }
    const std::string text = "G (l = " + std::to_string(la) + " -> " + (future ? "F" : "O") + " [" +
                             std::to_string(K) + ", +oo) l = " + std::to_string(lb) + ")";
    return {text, expected};
  });
}

// Globally from a lower bound on, against the exploration (K >= 1): every
// instant of a discrete-time run is a time point, so time passes in unit
// delays; G (l = a -> G[K,+oo) l = b) is violated when from a reachable
// a-state some run lets at least K time units pass and reaches a state
// outside b from which time can diverge. (The boundary case where b is
// entered at an instant of several states and time then jumps past K is
// the fixed test of untimeBounds_test.)
TEST(UntimeLtl, GloballyFromALowerBoundAgreesWithExplicitExploration)
{
  timed_campaign("timed globally from a lower bound", 6262, 1, 16, true, 2,
                 [](int round, Automaton& a, int /*la*/, int lb) {
    // Mostly, b is never left, so that the property also holds on some
    // models (when every run from an a-state is in b after K time units).
    if (round % 4 != 0) {
      a.edges.erase(std::remove_if(a.edges.begin(), a.edges.end(), [&](const Edge& e) { return e.from == lb; }),
                    a.edges.end());
      a.inv[lb] = -1;
      if (a.urgent_loc == lb) a.urgent_loc = -1;
    }
                 },
                 [&](int /*round*/, std::mt19937& rng, const Graph& g, int la, int lb) -> TimedQuestion {
    const int n = (int)g.states.size();
    const int K = std::uniform_int_distribution<int>(1, 3)(rng);
    std::vector<bool> all(n, true);
    const std::vector<bool> nz = non_zeno(g, all);
    bool expected = false;
    for (int u = 0; u < n && !expected; ++u) {
      if (g.states[u][0] != la) continue;
      // (state, time since u capped at K), through unit delays only.
      std::set<std::pair<int, int>> seen{{u, 0}};
      std::vector<std::pair<int, int>> todo{{u, 0}};
      while (!todo.empty() && !expected) {
        auto [v, c] = todo.back();
        todo.pop_back();
        if (c == K && g.states[v][0] != lb && nz[v]) expected = true;
        for (size_t k = 0; k < g.succ[v].size(); ++k) {
          if (g.delay[v][k] > 1) continue;
          const int w = g.succ[v][k].first;
          const int c2 = std::min(c + g.delay[v][k], K);
          if (seen.insert({w, c2}).second) todo.push_back({w, c2});
        }
      }
    }
    const std::string text = "G (l = " + std::to_string(la) + " -> G [" + std::to_string(K) + ", +oo) l = " +
                             std::to_string(lb) + ")";
    return {text, expected};
  });
}

// Bounded until and since with a location condition c = (l != d), against
// the exploration: G (l = a -> (c U[0,K] l = b)) is violated when from a
// reachable a-state a run meets !c before b, or lets more than K time
// units pass with c and no b, and goes on with time diverging;
// G (l = a -> (c U[K,+oo) l = b)) when a run meets !c before a b at least
// K time units away, or stays in c without b for ever from K on, with time
// diverging. The since forms hold at an a-state when the latest (for
// [0,K]) or earliest (for [K,+oo)) b after which c held throughout lies
// within (beyond) K time units.
TEST(UntimeLtl, BoundedUntilAgreesWithExplicitExploration)
{
  timed_campaign("timed bounded until and since", 8080, 1, 12, true, 2,
                 nullptr,
                 [&](int round, std::mt19937& rng, const Graph& g, int la, int lb) -> TimedQuestion {
    const bool finite = round % 2 == 0, past = round % 4 >= 2;
    const int n = (int)g.states.size();
    int ld = std::uniform_int_distribution<int>(0, 1)(rng);
    if (ld >= lb) ++ld;
    const int K = std::uniform_int_distribution<int>(1, 3)(rng);
    auto p = [&](int v) { return g.states[v][0] == lb; };
    auto c = [&](int v) { return g.states[v][0] != ld; };
    std::vector<bool> all(n, true), c_not_p(n);
    for (int v = 0; v < n; ++v) c_not_p[v] = c(v) && !p(v);
    const std::vector<bool> nz = non_zeno(g, all), nz_c_not_p = non_zeno(g, c_not_p);
    bool expected = false;
    // (state, time capped at K + 1 or K).
    const int cap = finite ? K + 1 : K;
    for (int u = 0; u < n && !expected && !past; ++u) {
      if (g.states[u][0] != la) continue;
      // The time since u.
      std::set<std::pair<int, int>> seen{{u, 0}};
      std::vector<std::pair<int, int>> todo{{u, 0}};
      while (!todo.empty() && !expected) {
        auto [v, e] = todo.back();
        todo.pop_back();
        if (finite) {
          if (p(v)) continue;
          if (!c(v) || e > K) {
            expected = nz[v];
            continue;
          }
        } else {
          if (e >= K && p(v)) continue;
          if (!c(v)) {
            expected = nz[v];
            continue;
          }
          if (e >= K && nz_c_not_p[v]) expected = true;
        }
        for (size_t k = 0; k < g.succ[v].size(); ++k) {
          const int w = g.succ[v][k].first;
          const int e2 = std::min(e + g.delay[v][k], cap);
          if (seen.insert({w, e2}).second) todo.push_back({w, e2});
        }
      }
    }
    if (past) {
      // The time since the latest (earliest) b with c at every later
      // position, -1 when there is none.
      auto start = std::make_pair(0, p(0) ? 0 : -1);
      std::set<std::pair<int, int>> seen{start};
      std::vector<std::pair<int, int>> todo{start};
      while (!todo.empty() && !expected) {
        auto [v, e] = todo.back();
        todo.pop_back();
        if (g.states[v][0] == la && (e < 0 || (finite ? e > K : e < K)) && nz[v]) expected = true;
        for (size_t k = 0; k < g.succ[v].size(); ++k) {
          const int w = g.succ[v][k].first;
          int e2;
          if (!c(w)) e2 = p(w) ? 0 : -1;
          else if (e >= 0 && !(finite && p(w))) e2 = std::min(e + g.delay[v][k], cap);
          else e2 = p(w) ? 0 : -1;
          if (seen.insert({w, e2}).second) todo.push_back({w, e2});
        }
      }
    }
    const std::string bound = finite ? "[0, " + std::to_string(K) + "]" : "[" + std::to_string(K) + ", +oo)";
    const std::string text = "G (l = " + std::to_string(la) + " -> (l != " + std::to_string(ld) +
                             (past ? " S " : " U ") + bound + " l = " + std::to_string(lb) + "))";
    return {text, expected};
  });
}

// A clock compared in the property: its thresholds join its divergence
// conditions, so a lasso on which it grows stays past them; a lasso on
// which c grew for ever with a false would not satisfy the premise
// G (c >= 5 -> a). (The contract example's entailment check of the
// watchdog met such a lasso before the property's names were flattened.)
TEST(UntimeLtl, ClockThresholdsOfThePropertyBindTheLoop)
{
  // In a module instance: the property's names are not the flat ones as read.
  TimedModel m("@TIME_DOMAIN continuous\nMODULE W\nVAR c : clock; a : boolean;\nINIT c = 0;\n"
               "TRANS next(c) = 0 | next(c) = c;\nMODULE main\nVAR w : W;\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  ASSERT_EQ(TimePkg_setup_time(m.env), 0) << m.take_err();
  Prop_ptr p = Prop_create_from_string(m.env, "(G (w.c >= 5 -> w.a)) -> G (w.c > 1 -> w.a)", Prop_Ltl);
  ASSERT_NE(p, nullptr);
  NodeList_ptr props = NodeList_create();
  NodeList_append(props, p);
  ASSERT_EQ(TimePkg_check_ltl_properties(m.env, props, 10, false), 0) << m.take_err();
  NodeList_destroy(props);
  ASSERT_EQ(Prop_get_status(p), Prop_False);
  Trace_ptr t = TraceMgr_get_trace_at_index(TraceMgr_of(m.env), Prop_get_trace(p) - 1);
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(m.env, ENV_STRING_MGR);
  auto member = [&](const char* name) {
    return m.find(DOT, m.var("w"), m.find(ATOM, (node_ptr)UStringMgr_find_string(strings, name)));
  };
  const bool c_diverges = NodeList_belongs_to(InfiniteTrace_get_diverging_symbs(INFINITE_TRACE(t)), member("c"));
  bool in_loop = false, witnessed = false;
  node_ptr a = nullptr;
  for (TraceIter s = Trace_first_iter(t); !TraceIter_is_end(s); s = TraceIter_get_next(s)) {
    in_loop = in_loop || Trace_step_is_loopback(t, s);
    if (Trace_step_get_value(t, s, member("a")) != nullptr) a = Trace_step_get_value(t, s, member("a"));
    const bool a_true = a != nullptr && node_get_type(a) == TRUEEXP;
    // A growing clock passes 5 in some turn: a must hold all along the loop.
    if (c_diverges && in_loop) {
      EXPECT_TRUE(a_true) << m.take_out();
    }
    node_ptr c = Trace_step_get_value(t, s, member("c"));
    if (!c_diverges && c != nullptr && node_get_type(c) != PLUS && !a_true && m.text(c) != "0.0") witnessed = true;
  }
  EXPECT_TRUE(witnessed || c_diverges);
  EXPECT_EQ(m.take_err(), "");
  Prop_destroy(p);
}


TEST(UntimeLtl, FairnessConstraintsOfTheModelHold)
{
  // Only the fair runs count: s is free, but JUSTICE s makes it hold
  // infinitely often, and COMPASSION (r, s) ties s to a recurring r.
  TimedModel m("@TIME_DOMAIN discrete\nMODULE main\nVAR s : boolean; r : boolean;\nJUSTICE s;\n"
               "COMPASSION (r, !s);\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  ASSERT_EQ(TimePkg_setup_time(m.env), 0) << m.take_err();
  struct Case {
    const char* formula;
    PropStatus expected;
  };
  for (const Case& c : {Case{"G F s", Prop_True}, Case{"G F r -> G F !s", Prop_True}, Case{"G F !s", Prop_False}}) {
    Prop_ptr p = Prop_create_from_string(m.env, c.formula, Prop_Ltl);
    ASSERT_NE(p, nullptr);
    NodeList_ptr props = NodeList_create();
    NodeList_append(props, p);
    ASSERT_EQ(TimePkg_check_ltl_properties(m.env, props, 10, false), 0) << m.take_err();
    NodeList_destroy(props);
    EXPECT_EQ(Prop_get_status(p), c.expected) << c.formula;
    Prop_destroy(p);
  }
}

namespace {

// A lasso whose loop holds discrete transitions: in the timed trace each
// loop step's time is `time` plus the elapse, and the printers show the
// discrete transitions as such.
TEST(UntimeLtl, DiscreteTransitionsInALoop)
{
  TimedModel m("@TIME_DOMAIN continuous\nMODULE main\nVAR x : clock; l : 0..1;\nINIT l = 0 & x = 0;\n"
               "INVAR TRUE -> x <= 2;\nTRANS (x >= 1 & next(l) = 1 - l & next(x) = 0) | (next(l) = l & next(x) = x);\n");
  ASSERT_TRUE(m.ok) << m.take_err();
  ASSERT_EQ(TimePkg_setup_time(m.env), 0) << m.take_err();
  Prop_ptr p = Prop_create_from_string(m.env, "F G l = 0", Prop_Ltl);
  NodeList_ptr props = NodeList_create();
  NodeList_append(props, p);
  ASSERT_EQ(TimePkg_check_ltl_properties(m.env, props, 10, false), 0) << m.take_err();
  ASSERT_EQ(Prop_get_status(p), Prop_False);
  Trace_ptr t = TraceMgr_get_trace_at_index(TraceMgr_of(m.env), Prop_get_trace(p) - 1);
  ASSERT_TRUE(Trace_has_loopback(t));
  bool loop = false;
  for (TraceIter s = Trace_first_iter(t); !TraceIter_is_end(s); s = TraceIter_get_next(s)) {
    loop = loop || Trace_step_is_loopback(t, s);
    node_ptr time = TimedTrace_get_time(TIMED_TRACE(t), s);
    if (loop && TraceIter_get_prev(s) != nullptr) {
      ASSERT_NE(time, nullptr);
      EXPECT_EQ(node_get_type(time), PLUS) << m.text(time);
      EXPECT_EQ(node_get_type(car(time)), TIME) << m.text(time);
    }
  }
  const std::string compact = printed(m, TimedTraceCompact_create(), t);
  size_t discrete = 0;
  for (size_t at = compact.find("[D]"); at != std::string::npos; at = compact.find("[D]", at + 1)) ++discrete;
  EXPECT_GE(discrete, 2u) << compact;
  const std::string explained = printed(m, TimedTraceExplainer_create(false), t);
  EXPECT_NE(explained.find("-- [ discrete transition ] --"), std::string::npos) << explained;
  m.take_out();
  NodeList_destroy(props);
  Prop_destroy(p);
  TimePkg_clear_time(m.env);
}

}  // namespace
