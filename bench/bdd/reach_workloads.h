// Reachability of an AIGER circuit by breadth-first image computation over
// a partitioned transition relation with early quantification, written
// once against a small backend
// interface so that this package and the baseline run exactly the same
// operations. A backend provides: var(i), one(), zero(), Not, And, Or, Xnor
// (each returning a referenced result), ref/deref, relprod(f, g, cube)
// (existential quantification of cube's variables from f AND g), cube(vars),
// setRename(from, to) and rename(f) (a referenced result), satcount(f, vars)
// (models over the given variables), live(), nodes(f) (the nodes of one
// diagram), stepCounters(stream) (its work counters on one line) and
// autoReorder() (dynamic sifting from now on).
//
// With REACH_STEP_STATS set, every image step also writes a line to the
// error stream: the step, the nodes of the new frontier and of the reached
// set, the live nodes and the backend's work counters so far
// (stepCounters), so both packages can be compared step by step.
//
// Variables: every AIGER input, then for every latch its current-state
// variable followed at once by its next-state variable, in file order.
// Clusters and the quantification schedule come from the circuit's structure
// alone (the cone of each next-state function), so both packages get the
// same ones whatever their variable order: consecutive latches are grouped
// while the union of their cones has at most REACH_CLUSTER (default 24)
// variables, and each input or current-state variable is quantified in the
// image step of the last cluster that depends on it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <ctime>
#include <vector>

#include "aigic3/aiger/aiger.h"

namespace reachbench {

struct Result {
  double seconds = 0;
  int steps = 0;          // images until the fixpoint
  double states = 0;      // reachable states
  bool badReachable = false;
  unsigned long peakLive = 0;
  unsigned long relationNodes = 0;
};

template <typename B>
Result reach(B& b, const aiger* aig, bool sift) {
  using H = typename B::H;
  std::clock_t t0 = std::clock();
  Result res;
  const unsigned ni = aig->num_inputs, nl = aig->num_latches;
  std::vector<int> varOf(aig->maxvar + 1, -1);
  std::vector<int> cur(nl), nxt(nl), quant;
  for (unsigned i = 0; i < ni; i++) {
    varOf[aig->inputs[i].lit / 2] = (int)i;
    quant.push_back((int)i);
  }
  for (unsigned i = 0; i < nl; i++) {
    cur[i] = (int)(ni + 2 * i);
    nxt[i] = cur[i] + 1;
    varOf[aig->latches[i].lit / 2] = cur[i];
    quant.push_back(cur[i]);
  }
  if (sift) b.autoReorder();
  // BDD of every AIG variable (ANDs come in topological order).
  std::vector<H> node(aig->maxvar + 1, b.zero());
  std::vector<bool> made(aig->maxvar + 1, false);
  node[0] = b.zero();
  b.ref(node[0]);
  made[0] = true;
  for (unsigned v = 1; v <= aig->maxvar; v++)
    if (varOf[v] >= 0) {
      node[v] = b.var(varOf[v]);
      b.ref(node[v]);
      made[v] = true;
    }
  auto lit = [&](unsigned l) {
    H h = node[l / 2];
    return (l & 1) ? b.Not(h) : (b.ref(h), h);
  };
  for (unsigned a = 0; a < aig->num_ands; a++) {
    const aiger_and& g = aig->ands[a];
    H x = lit(g.rhs0), y = lit(g.rhs1);
    node[g.lhs / 2] = b.And(x, y);
    made[g.lhs / 2] = true;
    b.deref(x);
    b.deref(y);
  }
  // Cone of every AIG variable: the input and current-state variables it
  // depends on (sorted).
  std::vector<std::vector<int>> cone(aig->maxvar + 1);
  for (unsigned v = 1; v <= aig->maxvar; v++)
    if (varOf[v] >= 0) cone[v].push_back(varOf[v]);
  for (unsigned a = 0; a < aig->num_ands; a++) {
    const aiger_and& g = aig->ands[a];
    std::vector<int>& c = cone[g.lhs / 2];
    const std::vector<int>&c0 = cone[g.rhs0 / 2], &c1 = cone[g.rhs1 / 2];
    c.resize(c0.size() + c1.size());
    c.resize((size_t)(std::set_union(c0.begin(), c0.end(), c1.begin(), c1.end(), c.begin()) - c.begin()));
  }
  const char* env = getenv("REACH_CLUSTER");
  const size_t limit = env != nullptr ? (size_t)atoi(env) : 24;
  struct Cluster {
    H rel;
    std::vector<int> support;
    H cube;
  };
  std::vector<Cluster> clusters;
  auto conjoin = [&](H& acc, H f) {
    H r = b.And(acc, f);
    b.deref(acc);
    b.deref(f);
    acc = r;
  };
  for (unsigned i = 0; i < nl; i++) {
    const std::vector<int>& c = cone[aig->latches[i].next / 2];
    std::vector<int> u;
    if (!clusters.empty()) {
      const std::vector<int>& s0 = clusters.back().support;
      u.resize(s0.size() + c.size());
      u.resize((size_t)(std::set_union(s0.begin(), s0.end(), c.begin(), c.end(), u.begin()) - u.begin()));
    }
    if (clusters.empty() || u.size() > limit) {
      H one = b.one();
      b.ref(one);
      clusters.push_back({one, c, one});
    } else {
      clusters.back().support = u;
    }
    H f = lit(aig->latches[i].next);
    H eq = b.Xnor(b.var(nxt[i]), f);
    b.deref(f);
    conjoin(clusters.back().rel, eq);
  }
  // Invariant constraints restrict the current state (and inputs): one more
  // cluster in front.
  H constraint = b.one();
  b.ref(constraint);
  std::vector<int> csupport;
  for (unsigned i = 0; i < aig->num_constraints; i++) {
    conjoin(constraint, lit(aig->constraints[i].lit));
    const std::vector<int>& c = cone[aig->constraints[i].lit / 2];
    std::vector<int> u(csupport.size() + c.size());
    u.resize((size_t)(std::set_union(csupport.begin(), csupport.end(), c.begin(), c.end(), u.begin()) - u.begin()));
    csupport = u;
  }
  if (aig->num_constraints > 0) {
    b.ref(constraint);
    H one = b.one();
    b.ref(one);
    clusters.insert(clusters.begin(), Cluster{constraint, csupport, one});
  }
  H bad = b.zero();
  b.ref(bad);
  auto orInto = [&](H& acc, H f) {
    H r = b.Or(acc, f);
    b.deref(acc);
    b.deref(f);
    acc = r;
  };
  for (unsigned i = 0; i < aig->num_bad; i++) orInto(bad, lit(aig->bad[i].lit));
  if (aig->num_bad == 0 && aig->num_outputs > 0) orInto(bad, lit(aig->outputs[0].lit));
  {
    H c = constraint;
    b.ref(c);
    conjoin(bad, c);
  }
  for (unsigned v = 0; v <= aig->maxvar; v++)
    if (made[v]) b.deref(node[v]);
  b.deref(constraint);
  // Quantification schedule: each variable goes with the last cluster whose
  // support holds it (the first cluster takes those of no cluster).
  std::vector<int> last(ni + 2 * nl, 0);
  for (size_t k = 0; k < clusters.size(); k++)
    for (int v : clusters[k].support) last[(size_t)v] = (int)k;
  for (size_t k = 0; k < clusters.size(); k++) {
    std::vector<int> vars;
    for (int v : quant)
      if (last[(size_t)v] == (int)k) vars.push_back(v);
    b.deref(clusters[k].cube);
    clusters[k].cube = b.cube(vars);
  }
  res.relationNodes = b.live();
  // Initial states: latches at their reset values (uninitialised ones free).
  H init = b.one();
  b.ref(init);
  for (unsigned i = 0; i < nl; i++) {
    unsigned r = aig->latches[i].reset;
    if (r == aig->latches[i].lit) continue;
    H l = b.var(cur[i]);
    H x = r == 0 ? b.Not(l) : (b.ref(l), l);
    conjoin(init, x);
  }
  b.setRename(nxt, cur);
  H reached = init;
  H frontier = init;
  b.ref(frontier);
  unsigned long peak = b.live();
  const bool stepStats = getenv("REACH_STEP_STATS") != nullptr;
  for (;;) {
    H img = frontier;
    b.ref(img);
    for (const Cluster& c : clusters) {
      H r = b.relprod(img, c.rel, c.cube);
      b.deref(img);
      img = r;
    }
    H next = b.rename(img);
    b.deref(img);
    H notReached = b.Not(reached);
    H fresh = b.And(next, notReached);
    b.deref(notReached);
    b.deref(next);
    b.deref(frontier);
    if (fresh == b.zero()) {
      b.deref(fresh);
      break;
    }
    res.steps++;
    H r = b.Or(reached, fresh);
    b.deref(reached);
    reached = r;
    frontier = fresh;
    if (b.live() > peak) peak = b.live();
    if (stepStats) {
      fprintf(stderr, "step=%d frontier=%lu reached=%lu live=%lu", res.steps, b.nodes(frontier), b.nodes(reached),
              b.live());
      b.stepCounters(stderr);
      fprintf(stderr, "\n");
    }
  }
  std::vector<int> curVars(cur);
  res.states = b.satcount(reached, curVars);
  H hit = b.And(reached, bad);
  res.badReachable = hit != b.zero();
  b.deref(hit);
  for (H h : {reached, bad}) b.deref(h);
  for (Cluster& c : clusters) {
    b.deref(c.rel);
    b.deref(c.cube);
  }
  res.peakLive = peak;
  res.seconds = (double)(std::clock() - t0) / CLOCKS_PER_SEC;
  return res;
}

// Usage: PROGRAM [-s] FILE.aig...  (-s: dynamic sifting). One CSV line per
// file: package,file,mode,answer,steps,states,seconds,peak_live,relation_live.
template <typename B>
int runReach(const char* pkg, int argc, char** argv) {
  bool sift = false;
  int first = 1;
  if (argc > 1 && argv[1][0] == '-' && argv[1][1] == 's') {
    sift = true;
    first = 2;
  }
  printf("package,file,mode,answer,steps,states,seconds,peak_live,relation_live\n");
  for (int i = first; i < argc; i++) {
    aiger* aig = aiger_init();
    const char* err = aiger_open_and_read_from_file(aig, argv[i]);
    if (err != nullptr) {
      fprintf(stderr, "%s: %s\n", argv[i], err);
      aiger_reset(aig);
      return 2;
    }
    Result r;
    {
      B b((int)(aig->num_inputs + 2 * aig->num_latches));
      r = reach(b, aig, sift);
    }
    const char* base = argv[i];
    for (const char* p = argv[i]; *p; p++)
      if (*p == '/') base = p + 1;
    printf("%s,%s,%s,%s,%d,%.0f,%.3f,%lu,%lu\n", pkg, base, sift ? "sift" : "fixed",
           r.badReachable ? "unsafe" : "safe", r.steps, r.states, r.seconds, r.peakLive, r.relationNodes);
    fflush(stdout);
    aiger_reset(aig);
  }
  return 0;
}

}  // namespace reachbench
