// The simple-path SMT engine for LTL with past operators: against the SAT
// engine and the BDD checker on generated boolean models, and against an
// explicit bounded lasso search (and the SMT LTL engine, for pure-future
// properties) on small infinite-state models. Every counterexample is
// replayed on the model by the SMT executor and re-evaluated as a witness.
#include "campaign.h"
#include <gtest/gtest.h>

#include "tarvo/core/utils/Logger.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "../../../tarvo/core/bmc/bmc_env.h"
#include "kavri/core/parvend/bmc/SMTTraceExecutor.h"
#include "kavri/core/parvend/bmc/sbmc/truxSbmcIncr.h"
#include "kavri/core/parvend/bmc/sbmc/truxSbmcTableau.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/mc/bmcProp.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/fsm/FsmBuilder.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/trace/Trace.h"
#include "tarvo/core/trace/TraceMgr.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "tarvo/core/wff/wffFormulas.h"

#include "trux_model.h"

namespace {

// A model with infinite domains, flattened and encoded, with its scalar
// machine only.
struct InfModel : trux_test::Model {
  using trux_test::Model::Model;
  std::string take(FILE* f) { return drain(f); }
};

std::string printed(TarvoEnv_ptr env, node_ptr n)
{
  char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
  std::string r = s != nullptr ? s : "";
  free(s);
  return r;
}

node_ptr atom(TarvoEnv_ptr env, const char* name)
{
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  return NodeMgr_find_node(nodes, DOT, nullptr,
                           NodeMgr_find_node(nodes, ATOM, (node_ptr)UStringMgr_find_string(strings, name), nullptr));
}

struct Verdict {
  PropStatus status;
  int length;  // counterexample length, -1 without one
};

Verdict verdict_of(TraceMgr_ptr traces, Prop_ptr p)
{
  Verdict v{Prop_get_status(p), -1};
  if (v.status == Prop_False && Prop_get_trace(p) > 0) {
    v.length = (int)Trace_get_length(TraceMgr_get_trace_at_index(traces, Prop_get_trace(p) - 1));
  }
  return v;
}

Trace_ptr trace_of(TraceMgr_ptr traces, Prop_ptr p) { return TraceMgr_get_trace_at_index(traces, Prop_get_trace(p) - 1); }

/* ------------------------------------------------------- LTL formulas */

// A formula both as text for the tool and as a tree for the explicit
// evaluator. Atoms are indexes into the test's atom table.
struct Ltl {
  enum Op { Atom, Not, And, Or, X, G, F, U, R, Y, Z, H, O, S, T } op;
  int atom = -1;
  std::shared_ptr<Ltl> a, b;
};
using LtlP = std::shared_ptr<Ltl>;

LtlP mk(Ltl::Op op, LtlP a = nullptr, LtlP b = nullptr)
{
  auto f = std::make_shared<Ltl>();
  f->op = op;
  f->a = a;
  f->b = b;
  return f;
}

std::string text_of(const LtlP& f, const std::vector<std::string>& atoms)
{
  static const char* un[] = {"", "!", "", "", "X ", "G ", "F ", "", "", "Y ", "Z ", "H ", "O ", "", ""};
  switch (f->op) {
    case Ltl::Atom: return "(" + atoms[(size_t)f->atom] + ")";
    case Ltl::And: return "(" + text_of(f->a, atoms) + " & " + text_of(f->b, atoms) + ")";
    case Ltl::Or: return "(" + text_of(f->a, atoms) + " | " + text_of(f->b, atoms) + ")";
    case Ltl::U: return "(" + text_of(f->a, atoms) + " U " + text_of(f->b, atoms) + ")";
    case Ltl::R: return "(" + text_of(f->a, atoms) + " V " + text_of(f->b, atoms) + ")";
    case Ltl::S: return "(" + text_of(f->a, atoms) + " S " + text_of(f->b, atoms) + ")";
    case Ltl::T: return "(" + text_of(f->a, atoms) + " T " + text_of(f->b, atoms) + ")";
    default: return "(" + std::string(un[f->op]) + text_of(f->a, atoms) + ")";
  }
}

bool has_past(const LtlP& f)
{
  if (f == nullptr) return false;
  if (f->op >= Ltl::Y) return true;
  return has_past(f->a) || has_past(f->b);
}

int past_depth(const LtlP& f)
{
  if (f == nullptr || f->op == Ltl::Atom) return 0;
  const int d = std::max(past_depth(f->a), past_depth(f->b));
  return f->op >= Ltl::Y ? d + 1 : d;
}

LtlP nnf(const LtlP& f);

// Negation normal form of NOT f.
LtlP negate(const LtlP& f)
{
  switch (f->op) {
    case Ltl::Atom: return mk(Ltl::Not, f);
    case Ltl::Not: return nnf(f->a);
    case Ltl::And: return mk(Ltl::Or, negate(f->a), negate(f->b));
    case Ltl::Or: return mk(Ltl::And, negate(f->a), negate(f->b));
    case Ltl::X: return mk(Ltl::X, negate(f->a));
    case Ltl::G: return mk(Ltl::F, negate(f->a));
    case Ltl::F: return mk(Ltl::G, negate(f->a));
    case Ltl::U: return mk(Ltl::R, negate(f->a), negate(f->b));
    case Ltl::R: return mk(Ltl::U, negate(f->a), negate(f->b));
    case Ltl::Y: return mk(Ltl::Z, negate(f->a));
    case Ltl::Z: return mk(Ltl::Y, negate(f->a));
    case Ltl::H: return mk(Ltl::O, negate(f->a));
    case Ltl::O: return mk(Ltl::H, negate(f->a));
    case Ltl::S: return mk(Ltl::T, negate(f->a), negate(f->b));
    case Ltl::T: return mk(Ltl::S, negate(f->a), negate(f->b));
  }
  return nullptr;
}

LtlP nnf(const LtlP& f)
{
  switch (f->op) {
    case Ltl::Atom: return f;
    case Ltl::Not: return negate(f->a);
    default: return mk(f->op, f->a ? nnf(f->a) : nullptr, f->b ? nnf(f->b) : nullptr);
  }
}

struct FormulaGen {
  std::mt19937 rng;
  int atoms;
  bool past;
  FormulaGen(unsigned seed, int n, bool with_past) : rng(seed), atoms(n), past(with_past) {}
  int pick(int n) { return (int)(rng() % (unsigned)n); }
  LtlP gen(int depth)
  {
    if (depth == 0 || pick(4) == 0) {
      LtlP a = mk(Ltl::Atom);
      a->atom = pick(atoms);
      return pick(3) == 0 ? mk(Ltl::Not, a) : a;
    }
    static const Ltl::Op future[] = {Ltl::Not, Ltl::And, Ltl::Or, Ltl::X, Ltl::G, Ltl::F, Ltl::U, Ltl::R};
    static const Ltl::Op all[] = {Ltl::Not, Ltl::And, Ltl::Or, Ltl::X, Ltl::G, Ltl::F, Ltl::U, Ltl::R,
                                  Ltl::Y,   Ltl::Z,   Ltl::H,  Ltl::O, Ltl::S, Ltl::T, Ltl::G, Ltl::F};
    const Ltl::Op op = past ? all[pick(16)] : future[pick(8)];
    const bool binary = op == Ltl::And || op == Ltl::Or || op == Ltl::U || op == Ltl::R || op == Ltl::S || op == Ltl::T;
    return mk(op, gen(depth - 1), binary ? gen(depth - 1) : nullptr);
  }
};

/* ---------------------------------------------- explicit bounded search */

// A path of an explicit system: states 0..k, inputs 0..k-1, and the loop
// (state k equals state loop) or -1 for a loop-free path.
struct Path {
  std::vector<std::vector<double>> states;
  std::vector<double> inputs;
  int loop = -1;
};

// atom(state, input, has_input): the value of an atom; atoms reading the
// input are false (in both polarities) where there is no input.
using AtomFn = std::function<bool(const std::vector<double>&, double, bool)>;
struct AtomDef {
  std::string text;
  bool reads_input;
  AtomFn eval;
};

// The bounded semantics of an NNF formula at position 0: on a lasso the
// infinite path, unrolled far enough for its past subformulas to become
// periodic; on a loop-free path the pessimistic finite semantics.
bool holds(const LtlP& f0, const std::vector<AtomDef>& atoms, const Path& p)
{
  const int k = (int)p.states.size() - 1;
  const bool lasso = p.loop >= 0;
  const int period = lasso ? k - p.loop : 0;
  const int last = lasso ? k - 1 + period * (past_depth(f0) + 2) : k;
  auto state_index = [&](int pos) { return pos < k || !lasso ? pos : p.loop + (pos - p.loop) % period; };
  auto succ = [&](int pos) { return pos < last ? pos + 1 : lasso ? last - period + 1 : -1; };
  std::function<std::vector<bool>(const LtlP&)> ev = [&](const LtlP& f) -> std::vector<bool> {
    std::vector<bool> v((size_t)last + 1, false);
    std::vector<bool> a, b;
    if (f->a) a = ev(f->a);
    if (f->b) b = ev(f->b);
    auto walk = [&](int i, const std::function<bool(int)>& stop) {
      // Visits positions from i along succ until every position was seen.
      std::vector<bool> seen((size_t)last + 1, false);
      for (int j = i; j >= 0 && !seen[(size_t)j]; j = succ(j)) {
        seen[(size_t)j] = true;
        if (stop(j)) return true;
      }
      return false;
    };
    for (int i = 0; i <= last; ++i) {
      switch (f->op) {
        case Ltl::Atom:
        case Ltl::Not: {
          const AtomDef& d = atoms[(size_t)(f->op == Ltl::Atom ? f->atom : f->a->atom)];
          const int s = state_index(i);
          const bool has_input = s < k;
          bool val = d.eval(p.states[(size_t)s], has_input ? p.inputs[(size_t)s] : 0, has_input);
          if (f->op == Ltl::Not) val = !val;
          v[(size_t)i] = d.reads_input && !has_input ? false : val;
          break;
        }
        case Ltl::And: v[(size_t)i] = a[(size_t)i] && b[(size_t)i]; break;
        case Ltl::Or: v[(size_t)i] = a[(size_t)i] || b[(size_t)i]; break;
        case Ltl::X: v[(size_t)i] = succ(i) >= 0 && a[(size_t)succ(i)]; break;
        case Ltl::F: v[(size_t)i] = walk(i, [&](int j) { return a[(size_t)j]; }); break;
        case Ltl::G: v[(size_t)i] = lasso && !walk(i, [&](int j) { return !a[(size_t)j]; }); break;
        case Ltl::U: {
          bool res = false;
          walk(i, [&](int j) {
            if (b[(size_t)j]) return res = true;
            return !a[(size_t)j];
          });
          v[(size_t)i] = res;
          break;
        }
        case Ltl::R: {
          // g until and including a position with f, or g forever.
          bool released = false, broken = false;
          walk(i, [&](int j) {
            if (!b[(size_t)j]) return broken = true;
            if (a[(size_t)j]) return released = true;
            return false;
          });
          v[(size_t)i] = released || (lasso && !broken);
          break;
        }
        case Ltl::Y: v[(size_t)i] = i > 0 && a[(size_t)i - 1]; break;
        case Ltl::Z: v[(size_t)i] = i == 0 || a[(size_t)i - 1]; break;
        case Ltl::H: v[(size_t)i] = a[(size_t)i] && (i == 0 || v[(size_t)i - 1]); break;
        case Ltl::O: v[(size_t)i] = a[(size_t)i] || (i > 0 && v[(size_t)i - 1]); break;
        case Ltl::S: v[(size_t)i] = b[(size_t)i] || (i > 0 && a[(size_t)i] && v[(size_t)i - 1]); break;
        case Ltl::T: v[(size_t)i] = b[(size_t)i] && (i == 0 || a[(size_t)i] || v[(size_t)i - 1]); break;
      }
    }
    return v;
  };
  return ev(f0)[0];
}

struct System {
  const char* name;
  std::string smv;
  std::vector<const char*> vars;
  std::vector<std::vector<double>> init;
  std::vector<double> inputs;
  std::function<bool(const std::vector<double>&, double, std::vector<double>&)> step;
  std::vector<AtomDef> atoms;
};

// The smallest bound k <= max_k with a path of k transitions that is a
// witness of the NNF formula (loop-free or a lasso), or -1.
int shortest_witness(const System& m, const LtlP& neg, int max_k)
{
  for (int k = 0; k <= max_k; ++k) {
    bool found = false;
    Path p;
    std::function<void(const std::vector<double>&)> extend = [&](const std::vector<double>& s) {
      if (found) return;
      p.states.push_back(s);
      if ((int)p.states.size() == k + 1) {
        p.loop = -1;
        if (holds(neg, m.atoms, p)) found = true;
        for (int l = 0; l < k && !found; ++l) {
          if (p.states[(size_t)l] == p.states[(size_t)k]) {
            p.loop = l;
            if (holds(neg, m.atoms, p)) found = true;
          }
        }
      } else {
        for (double i : m.inputs) {
          std::vector<double> n;
          if (!m.step(s, i, n)) continue;
          p.inputs.push_back(i);
          extend(n);
          p.inputs.pop_back();
          if (found) break;
        }
      }
      p.states.pop_back();
    };
    for (const auto& s : m.init) extend(s);
    if (found) return k;
  }
  return -1;
}

double value_of(TarvoEnv_ptr env, node_ptr v)
{
  std::string text = printed(env, v);
  if (text.rfind("f'", 0) == 0 || text.rfind("-f'", 0) == 0 || text.rfind("- f'", 0) == 0) {
    double p, q;
    sscanf(text.c_str() + text.find('\'') + 1, "%lf/%lf", &p, &q);
    return (text[0] == '-' ? -p : p) / q;
  }
  if (text == "TRUE") return 1;
  if (text == "FALSE") return 0;
  if (text.rfind("0ud", 0) == 0 || text.rfind("0sd", 0) == 0) return atof(text.c_str() + text.find('_') + 1);
  return atof(text.c_str()[0] == '-' && text[1] == ' ' ? ("-" + text.substr(2)).c_str() : text.c_str());
}

// The trace as an explicit path (the loop from its loopback mark).
Path path_of(TarvoEnv_ptr env, Trace_ptr t, const System& m)
{
  Path p;
  int index = 0;
  for (TraceIter it = Trace_first_iter(t); !TraceIter_is_end(it); it = TraceIter_get_next(it), ++index) {
    std::vector<double> s;
    for (const char* v : m.vars) s.push_back(value_of(env, Trace_step_get_value(t, it, atom(env, v))));
    p.states.push_back(s);
    if (index > 0) p.inputs.push_back(value_of(env, Trace_step_get_value(t, it, atom(env, "i"))));
    if (Trace_step_is_loopback(t, it) && TraceIter_get_next(it) != nullptr) p.loop = index;
  }
  return p;
}

std::vector<System> systems()
{
  std::vector<System> out;
  out.push_back({"counter with reset",
                 "MODULE main\nVAR x : integer;\nIVAR i : 0..2;\nASSIGN init(x) := 0;\n"
                 "next(x) := case x >= 4 : 0; TRUE : x + i; esac;\n",
                 {"x"},
                 {{0}},
                 {0, 1, 2},
                 [](const std::vector<double>& s, double i, std::vector<double>& n) {
                   n = {s[0] >= 4 ? 0 : s[0] + i};
                   return true;
                 },
                 {{"x = 0", false, [](auto& s, double, bool) { return s[0] == 0; }},
                  {"x >= 3", false, [](auto& s, double, bool) { return s[0] >= 3; }},
                  {"x = 5", false, [](auto& s, double, bool) { return s[0] == 5; }},
                  {"i = 0", true, [](auto&, double i, bool) { return i == 0; }},
                  {"x + i >= 4", true, [](auto& s, double i, bool) { return s[0] + i >= 4; }}}});
  out.push_back({"guarded accumulators",
                 "MODULE main\nVAR x : integer; y : integer;\nIVAR i : 0..2;\n"
                 "ASSIGN init(x) := 0; init(y) := 3;\n"
                 "next(x) := case x < y : x + i; TRUE : 0; esac;\n"
                 "next(y) := case i = 0 & y > 0 : y - 1; x >= y : 3; TRUE : y; esac;\n",
                 {"x", "y"},
                 {{0, 3}},
                 {0, 1, 2},
                 [](const std::vector<double>& s, double i, std::vector<double>& n) {
                   n = {s[0] < s[1] ? s[0] + i : 0, i == 0 && s[1] > 0 ? s[1] - 1 : (s[0] >= s[1] ? 3 : s[1])};
                   return true;
                 },
                 {{"x < y", false, [](auto& s, double, bool) { return s[0] < s[1]; }},
                  {"x = 0", false, [](auto& s, double, bool) { return s[0] == 0; }},
                  {"y = 3", false, [](auto& s, double, bool) { return s[1] == 3; }},
                  {"x >= 2", false, [](auto& s, double, bool) { return s[0] >= 2; }},
                  {"i = 2", true, [](auto&, double i, bool) { return i == 2; }}}});
  out.push_back({"real level with a guard",
                 "MODULE main\nVAR r : real; b : boolean;\nIVAR i : 0..1;\n"
                 "ASSIGN init(r) := 0; init(b) := FALSE;\n"
                 "next(r) := case r >= 1 : 0; i = 1 : r + 0.5; TRUE : r; esac;\nnext(b) := r >= 1;\n"
                 "TRANS !(b & next(b))\n",
                 {"r", "b"},
                 {{0, 0}},
                 {0, 1},
                 [](const std::vector<double>& s, double i, std::vector<double>& n) {
                   n = {s[0] >= 1 ? 0 : (i == 1 ? s[0] + 0.5 : s[0]), s[0] >= 1 ? 1.0 : 0.0};
                   return !(s[1] == 1 && n[1] == 1);
                 },
                 {{"r = 0", false, [](auto& s, double, bool) { return s[0] == 0; }},
                  {"r >= 1", false, [](auto& s, double, bool) { return s[0] >= 1; }},
                  {"b", false, [](auto& s, double, bool) { return s[1] == 1; }},
                  {"r < 0.5", false, [](auto& s, double, bool) { return s[0] < 0.5; }},
                  {"i = 1", true, [](auto&, double i, bool) { return i == 1; }}}});
  out.push_back({"word counter and a latch",
                 "MODULE main\nVAR w : unsigned word[3]; b : boolean;\nIVAR i : 0..1;\n"
                 "ASSIGN init(w) := 0ud3_5; init(b) := FALSE;\n"
                 "next(w) := case i = 1 : w + 0ud3_2; TRUE : w; esac;\nnext(b) := b | w = 0ud3_1;\n",
                 {"w", "b"},
                 {{5, 0}},
                 {0, 1},
                 [](const std::vector<double>& s, double i, std::vector<double>& n) {
                   n = {i == 1 ? (double)(((int)s[0] + 2) % 8) : s[0], s[1] == 1 || s[0] == 1 ? 1.0 : 0.0};
                   return true;
                 },
                 {{"w = 0ud3_1", false, [](auto& s, double, bool) { return s[0] == 1; }},
                  {"w > 0ud3_4", false, [](auto& s, double, bool) { return s[0] > 4; }},
                  {"b", false, [](auto& s, double, bool) { return s[1] == 1; }},
                  {"w = 0ud3_3", false, [](auto& s, double, bool) { return s[0] == 3; }},
                  {"i = 1", true, [](auto&, double i, bool) { return i == 1; }}}});
  // A partial transition relation: inputs are constrained, and the last
  // state of a loop-free path has no input to read.
  out.push_back({"bounded stepper",
                 "MODULE main\nVAR x : integer;\nIVAR i : 0..2;\nINIT x = 1\n"
                 "TRANS (x < 3 -> i != 0) & (x >= 3 -> i = 0) & next(x) = case i = 0 : x - 2; TRUE : x + i; esac\n",
                 {"x"},
                 {{1}},
                 {0, 1, 2},
                 [](const std::vector<double>& s, double i, std::vector<double>& n) {
                   if ((s[0] < 3 && i == 0) || (s[0] >= 3 && i != 0)) return false;
                   n = {i == 0 ? s[0] - 2 : s[0] + i};
                   return true;
                 },
                 {{"x = 1", false, [](auto& s, double, bool) { return s[0] == 1; }},
                  {"x >= 3", false, [](auto& s, double, bool) { return s[0] >= 3; }},
                  {"x = 2", false, [](auto& s, double, bool) { return s[0] == 2; }},
                  {"i = 0", true, [](auto&, double i, bool) { return i == 0; }},
                  {"i = 2", true, [](auto&, double i, bool) { return i == 2; }}}});
  return out;
}


// The shortest bound at which the LTL tableau (all loopbacks) of the
// negated property has a model together with the initialised path, -1
// within max_k; the counterexample's trace goes to `trace`.
int tableau_shortest(TarvoEnv_ptr env, const std::string& text, int max_k, Trace_ptr* trace)
{
  auto st = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  auto traces = (TraceMgr_ptr)TarvoEnv_get_value(env, ENV_TRACE_MGR);
  Prop_ptr p = Prop_create_from_string(env, text.c_str(), Prop_Ltl);
  SexpFsm_ptr fsm = Prop_compute_ground_sexp_fsm(env, p);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  node_ptr nnf = trux_bmc_make_nnf(st, Wff_make_not(nodes, Prop_get_flattened_expr(p, st)));
  TruxEnc_ptr enc = trux_bmc_new_encoder((BddEnc_ptr)TarvoEnv_get_value(env, ENV_BDD_ENCODER));
  int found = -1;
  TruxEnc_assert_expr(enc, TruxBmc_Model_GetInit0(enc, fsm));
  for (int i = 0; i <= max_k && found < 0; ++i) {
    if (i > 0) TruxEnc_assert_expr(enc, TruxBmc_Model_GetUnrolling(enc, fsm, i - 1, i));
    TruxEnc_push_backtrack_point(enc);
    TruxEnc_assert_expr(enc, TruxBmc_Tableau_GetLtlTableau(fsm, enc, nnf, i, Bmc_Utils_GetAllLoopbacks()));
    if (TruxEnc_solve(enc) == 1) {
      found = i;
      const int index = Trux_Bmc_Utils_extract_register_trace(fsm, enc, TRACE_TYPE_CNTEXAMPLE, "tableau", i);
      *trace = index >= 0 ? TraceMgr_get_trace_at_index(traces, index) : nullptr;
    }
    TruxEnc_pop_backtrack_point(enc);
  }
  TruxEnc_destroy(enc);
  Prop_destroy(p);
  return found;
}

// Properties that read next values (of states and of inputs) hold on the
// machines they describe: no bound up to 5 finds a counterexample, the
// step after the last one included.
TEST(TruxSbmcRun, NextValuesInPropertiesGiveNoFalseCounterexample)
{
  struct Case {
    const char* model;
    const char* prop;
  } cases[] = {
      {"MODULE main\nVAR x : boolean;\nASSIGN init(x) := FALSE; next(x) := !x;\n", "G (next(x) = !x)"},
      {"MODULE main\nIVAR i : boolean;\nVAR x : boolean;\nASSIGN init(x) := FALSE; next(x) := i;\n", "G (next(x) = i)"},
      {"MODULE main\nIVAR i : boolean;\nVAR x : boolean;\nASSIGN init(x) := FALSE; next(x) := i;\n", "G (next(i) -> X X x)"},
      {"MODULE main\nVAR y : integer;\nASSIGN init(y) := 0; next(y) := y + 1;\n", "G (next(y) > y)"},
  };
  for (const Case& c : cases) {
    InfModel m(c.model);
    ASSERT_TRUE(m.ok);
    Prop_ptr p = Prop_create_from_string(m.env, c.prop, Prop_Ltl);
    ASSERT_NE(p, nullptr) << c.prop;
    Prop_set_status(p, Prop_Unchecked);
    ASSERT_EQ(Parvend_sbmc_check_zigzag_inc(m.env, p, 5, 1, 0), 0) << m.take_err();
    EXPECT_EQ(Prop_get_status(p), Prop_Unchecked) << c.prop << "\n" << m.take_out();
    Prop_destroy(p);
  }
}

// The optimised all-loopbacks tableau finds the shortest counterexample the
// full one finds. A next-state reading or a boolean application left in the
// property is read as an atom (a
// next(i) reading the input of the step); a formula of temporal depth one whose
// shortest witness is a lasso of one transition (X over an input: a
// loop-free path has no input at its last state) keeps that lasso, and its
// trace shows the loop.
TEST(TruxSbmcRun, OptimisedTableauKeepsTheShortestCounterexample)
{
  struct Case {
    const char* model;
    const char* prop;
    int length;
    bool loop;
  } cases[] = {
      {"MODULE main\nIVAR i : boolean;\nVAR x : boolean;\nASSIGN init(x) := FALSE; next(x) := x;\n", "X !i", 1, true},
      // The temporal depth of a next() is not defined: the optimised
      // tableau takes the general form (it stopped on an internal error).
      {"MODULE main\nIVAR i : boolean;\nVAR x : boolean;\nASSIGN init(x) := FALSE; next(x) := i;\n",
       "G (next(i) -> X x)", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prop);
    InfModel m(c.model);
    ASSERT_TRUE(m.ok) << m.take_err();
    OptsHandler_ptr opts = OptsHandler_of(m.env);
    for (const bool optimized : {true, false}) {
      if (optimized) set_bmc_optimized_tableau(opts);
      else unset_bmc_optimized_tableau(opts);
      Trace_ptr t = nullptr;
      EXPECT_EQ(tableau_shortest(m.env, c.prop, 3, &t), c.length) << "optimised " << optimized;
      ASSERT_NE(t, nullptr);
      bool marked = false;
      for (TraceIter it = Trace_first_iter(t); it != nullptr; it = TraceIter_get_next(it)) {
        marked = marked || Trace_step_is_loopback(t, it);
      }
      EXPECT_EQ(marked, c.loop) << "optimised " << optimized;
    }
    set_bmc_optimized_tableau(opts);
  }
}

/* ------------------------------------------------------------- records */

TEST(TruxSbmcRecords, TimeIndexesNamesAndTranslationVariables)
{
  for (auto [t, text] : std::vector<std::pair<unsigned, const char*>>{{0, "L"}, {1, "E"}, {2, "0"}, {7, "5"}}) {
    char* s = trux_sbmc_real_k_string(t);
    EXPECT_STREQ(s, text);
    free(s);
  }
  InfModel m("MODULE main\nVAR x : integer;\n");
  ASSERT_TRUE(m.ok);
  SymbLayer_ptr layer = SymbTable_create_layer(m.st(), "sbmc test layer", SYMB_LAYER_POS_BOTTOM);
  trux_sbmc_reset_unique_id();
  for (int i = 0; i < 5; ++i) trux_sbmc_increment_unique_id();
  EXPECT_EQ(printed(m.env, trux_sbmc_add_new_state_variable(m.env, layer, "#LTL_LastState")), "4_#LTL_LastState");
  // A redeclaration is the error manager's redefinition error.
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { trux_sbmc_add_new_state_variable(m.env, layer, "#LTL_LastState"); }));
  trux_sbmc_node_info* info = trux_sbmc_alloc_node_info();
  info->past_depth = 2;
  NodeList_ptr pd0 = NodeList_create(), pdx = NodeList_create();
  unsigned counter = 7;
  trux_sbmc_allocate_trans_vars(m.env, info, layer, pd0, pdx, &counter);
  EXPECT_EQ(counter, 10u);
  ASSERT_EQ(info->trans_vars.size(), 3u);
  EXPECT_EQ(printed(m.env, info->trans_vars[0]), "4_#LTL_t7");
  EXPECT_EQ(NodeList_get_length(pd0), 1);
  ASSERT_EQ(NodeList_get_length(pdx), 2);
  EXPECT_EQ(printed(m.env, (node_ptr)NodeList_get_elem_at(pdx, NodeList_get_first_iter(pdx))), "4_#LTL_t9");
  EXPECT_EQ(trux_sbmc_node_info_free_func(nullptr, info), 2);
  NodeList_destroy(pd0);
  NodeList_destroy(pdx);
  SymbTable_remove_layer(m.st(), layer);
  // The stand-alone loop variable: adding it again re-creates its layer with
  // the next unique id.
  auto fsm = (SexpFsm_ptr)TarvoEnv_get_value(m.env, ENV_SEXP_FSM);
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  trux_sbmc_add_loop_variable(fsm, enc);
  const std::string first = printed(m.env, trux_sbmc_loop_var_name_get());
  trux_sbmc_add_loop_variable(fsm, enc);
  EXPECT_EQ(first, "5_#TRUX_SBMC_LTL_l");
  EXPECT_EQ(printed(m.env, trux_sbmc_loop_var_name_get()), "6_#TRUX_SBMC_LTL_l");
  EXPECT_FALSE(TRUX_ERROR_TERM(TruxEnc_term_from_timed_var(enc, trux_sbmc_loop_var_name_get(), 1)));
  trux_sbmc_remove_loop_variable(fsm, enc);
  EXPECT_EQ(trux_sbmc_loop_var_name_get(), nullptr);
  EXPECT_EQ(SymbTable_get_layer(m.st(), "TRUX SBMC LOOP var"), nullptr);
  // Removing it again, with no loop layer left, is harmless.
  trux_sbmc_remove_loop_variable(fsm, enc);
  EXPECT_EQ(SymbTable_get_layer(m.st(), "TRUX SBMC LOOP var"), nullptr);
  // A fresh record has no translation variables: its variable map logs
  // nothing, also at verbose level 2.
  {
    FILE* file = tmpfile();
    auto saved = (Logger_ptr)TarvoEnv_remove_value(m.env, ENV_LOGGER);
    TarvoEnv_set_value(m.env, ENV_LOGGER, Logger_create(file));
    OptsHandler_set_int_option_value(OptsHandler_of(m.env), "verbose_level", 2);
    trux_sbmc_node_info* fresh = trux_sbmc_alloc_node_info();
    trux_sbmc_print_varmap(m.env, nullptr, trux_sbmc_loop_var_name_get(), fresh);
    trux_sbmc_node_info_free(fresh);
    OptsHandler_set_int_option_value(OptsHandler_of(m.env), "verbose_level", 0);
    EXPECT_EQ(m.take(file), "");
    Logger_destroy((Logger_ptr)TarvoEnv_remove_value(m.env, ENV_LOGGER));
    TarvoEnv_set_value(m.env, ENV_LOGGER, saved);
  }
  TruxEnc_destroy(enc);
  // The last counter that fits the 16-byte name buffer; the next ends the
  // process with status 5.
  EXPECT_EXIT(
      {
        SymbLayer_ptr l = SymbTable_create_layer(m.st(), "overflow layer", SYMB_LAYER_POS_BOTTOM);
        unsigned c = 999999999u;
        trux_sbmc_1_fresh_state_var(m.env, l, &c);
        fprintf(stderr, "fits ");
        trux_sbmc_1_fresh_state_var(m.env, l, &c);
        exit(0);
      },
      ::testing::ExitedWithCode(5), "fits .*String buffer overflow");
}

// Past depths and variables of the information pass, the InLoop and
// simple-path generators on the first steps.
TEST(TruxSbmcRecords, PastDepthsAndLoopConstraints)
{
  InfModel m("MODULE main\nVAR p : boolean; q : boolean;\nIVAR i : boolean;\n");
  ASSERT_TRUE(m.ok);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  node_ptr p = atom(m.env, "p"), q = atom(m.env, "q");
  node_ptr yyp = NodeMgr_find_node(nodes, OP_PREC, NodeMgr_find_node(nodes, OP_PREC, p, nullptr), nullptr);
  node_ptr f_p = NodeMgr_find_node(nodes, OP_FUTURE, p, nullptr);
  node_ptr f = NodeMgr_find_node(nodes, AND, NodeMgr_find_node(nodes, SINCE, p, NodeMgr_find_node(nodes, OP_PREC, q, nullptr)),
                                 NodeMgr_find_node(nodes, AND, f_p, NodeMgr_find_node(nodes, UNTIL, q, p)));
  struct Case {
    node_ptr formula;
    bool past;
    node_ptr probe;
    uint32_t depth;
    size_t vars;
  } cases[] = {
      {yyp, false, yyp, 0, 1},
      {yyp, true, yyp, 2, 3},
      {yyp, true, car(yyp), 1, 2},
      {f, true, car(f), 2, 3},          // p S (Y q)
      {f, true, cdr(car(f)), 1, 2},     // Y q
  };
  for (const Case& c : cases) {
    SymbLayer_ptr layer = SymbTable_create_layer(m.st(), "info layer", SYMB_LAYER_POS_BOTTOM);
    NodeList_ptr pd0 = NodeList_create(), pdx = NodeList_create(), aux = NodeList_create();
    trux_sbmc_info_map_ptr map = trux_sbmc_init_LTL_info(m.env, layer, c.formula, pd0, pdx, aux, false, c.past);
    trux_sbmc_node_info* r = trux_sbmc_info_map_get(map, c.probe);
    EXPECT_EQ(r->past_depth, c.depth) << printed(m.env, c.probe);
    EXPECT_EQ(r->trans_vars.size(), c.vars) << printed(m.env, c.probe);
    if (c.formula == f) {
      // One <<F p>> for both F p and q U p; none for the right operand of S.
      EXPECT_EQ(NodeList_get_length(aux), 1);
      EXPECT_NE(trux_sbmc_info_map_get(map, p)->aux_F_node, nullptr);
      EXPECT_EQ(trux_sbmc_info_map_get(map, cdr(car(f)))->aux_F_node, nullptr);
    }
    trux_sbmc_info_map_destroy(map);
    NodeList_destroy(pd0);
    NodeList_destroy(pdx);
    NodeList_destroy(aux);
    SymbTable_remove_layer(m.st(), layer);
  }
  // InLoop: step 0 twice gives no constraint; step 1 reduces to TRUE and
  // InLoop_1 is l_1. Simple paths of step 3 are three constraints.
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  trux_sbmc_state_vars_ptr vars = trux_sbmc_state_vars_create(m.env);
  trux_sbmc_state_vars_set_l_var(vars, p);
  trux_sbmc_inloop_array inloop(1, nullptr);
  EXPECT_EQ(trux_sbmc_build_InLoop_i(enc, vars, &inloop, 0), nullptr);
  EXPECT_EQ(trux_sbmc_build_InLoop_i(enc, vars, &inloop, 0), nullptr);
  EXPECT_EQ(printed(m.env, inloop[0]), "FALSE");
  EXPECT_EQ(printed(m.env, trux_sbmc_build_InLoop_i(enc, vars, &inloop, 1)), "TRUE");
  EXPECT_EQ(printed(m.env, inloop[1]), printed(m.env, ExprMgr_attime((ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER), p, 3, nullptr)));
  trux_sbmc_build_InLoop_i(enc, vars, &inloop, 2);
  trux_sbmc_build_InLoop_i(enc, vars, &inloop, 3);
  NodeList_ptr none = trux_sbmc_SimplePaths(enc, vars, &inloop, 0);
  NodeList_ptr three = trux_sbmc_SimplePaths(enc, vars, &inloop, 3);
  EXPECT_EQ(NodeList_get_length(none), 0);
  EXPECT_EQ(NodeList_get_length(three), 3);
  NodeList_ptr empty = NodeList_create();
  EXPECT_EQ(printed(m.env, trux_sbmc_equal_vectors_formula(enc, empty, 2, 3)), "TRUE");
  for (NodeList_ptr l : {none, three, empty}) NodeList_destroy(l);
  for (NodeList_ptr l : {trux_sbmc_state_vars_get_trans_state_vars(vars), trux_sbmc_state_vars_get_translation_vars_pd0(vars),
                         trux_sbmc_state_vars_get_translation_vars_pdx(vars), trux_sbmc_state_vars_get_translation_vars_aux(vars),
                         trux_sbmc_state_vars_get_formula_state_vars(vars), trux_sbmc_state_vars_get_formula_input_vars(vars),
                         trux_sbmc_state_vars_get_simple_path_system_vars(vars)}) {
    NodeList_destroy(l);
  }
  trux_sbmc_state_vars_destroy(vars);
  TruxEnc_destroy(enc);
}

// A mod node is a formula only as a parity test: any other mod stops the
// information and state-vector passes with an internal error naming them,
// and leaves no variable behind; "x mod 2" is an atom.  Other node kinds
// outside the formula grammar stop the information pass.
TEST(TruxSbmcRecords, ModIsAFormulaOnlyAsAParityTest)
{
  InfModel m("MODULE main\nVAR p : boolean; x : integer;\n");
  ASSERT_TRUE(m.ok);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  auto x = (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER);
  node_ptr by3 = NodeMgr_find_node(nodes, MOD, atom(m.env, "x"), ExprMgr_number(x, 3));
  node_ptr by2 = NodeMgr_find_node(nodes, MOD, atom(m.env, "x"), ExprMgr_number(x, 2));
  SymbLayer_ptr layer = SymbTable_create_layer(m.st(), "mod layer", SYMB_LAYER_POS_BOTTOM);
  NodeList_ptr pd0 = NodeList_create(), pdx = NodeList_create(), aux = NodeList_create();
  node_ptr bad = NodeMgr_find_node(nodes, OP_FUTURE, by3, nullptr);
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(m.env),
                                [&] { trux_sbmc_init_LTL_info(m.env, layer, bad, pd0, pdx, aux, false, true); }));
  EXPECT_NE(m.take(m.err).find("trux_sbmc_init_LTL_info: unexpected non-boolean mod"), std::string::npos);
  trux_sbmc_info_map_ptr map = nullptr;
  node_ptr good = NodeMgr_find_node(nodes, OP_FUTURE, by2, nullptr);
  EXPECT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env),
                               [&] { map = trux_sbmc_init_LTL_info(m.env, layer, good, pd0, pdx, aux, false, true); }));
  ASSERT_NE(map, nullptr);
  EXPECT_TRUE(trux_sbmc_info_map_has(map, by2));
  trux_sbmc_info_map_destroy(map);
  // A node of a kind that is neither operator, constant nor atom (here a
  // case expression) is not taken as an atom.
  node_ptr cased = NodeMgr_find_node(
      nodes, CASE, NodeMgr_find_node(nodes, COLON, atom(m.env, "p"), ExprMgr_true(x)), ExprMgr_false(x));
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    trux_sbmc_init_LTL_info(m.env, layer, NodeMgr_find_node(nodes, OP_GLOBAL, cased, nullptr), pd0, pdx, aux, false,
                            true);
  }));
  EXPECT_NE(m.take(m.err).find("Something not yet implemented"), std::string::npos);
  // The information pass takes an implication; the base constraints refuse
  // it as a formula not in negation normal form.
  node_ptr imp = NodeMgr_find_node(nodes, IMPLIES, atom(m.env, "p"), NodeMgr_find_node(nodes, NOT, atom(m.env, "p"), nullptr));
  map = trux_sbmc_init_LTL_info(m.env, layer, imp, pd0, pdx, aux, false, true);
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    NodeList_destroy(trux_sbmc_unroll_base(enc, imp, map, ExprMgr_true(x), true));
  }));
  const std::string nnf = m.take(m.err);
  EXPECT_NE(nnf.find("Formula not in NNF"), std::string::npos) << nnf;
  TruxEnc_destroy(enc);
  trux_sbmc_info_map_destroy(map);
  for (NodeList_ptr l : {pd0, pdx, aux}) NodeList_destroy(l);
  SymbTable_remove_layer(m.st(), layer);
}

// The state-vector pass walks the formula it is given: only that
// formula's nodes get entries (a subformula leaves its parent untouched),
// and a node the information pass never saw stops the pass.
TEST(TruxSbmcRecords, StateVectorPassWalksItsFormula)
{
  InfModel m("MODULE main\nVAR p : boolean; q : boolean;\n");
  ASSERT_TRUE(m.ok);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  node_ptr p = atom(m.env, "p"), q = atom(m.env, "q");
  node_ptr not_p = NodeMgr_find_node(nodes, NOT, p, nullptr);
  node_ptr f = NodeMgr_find_node(nodes, OR, not_p, NodeMgr_find_node(nodes, OP_NEXT, q, nullptr));
  SymbLayer_ptr layer = SymbTable_create_layer(m.st(), "vector layer", SYMB_LAYER_POS_BOTTOM);
  NodeList_ptr pd0 = NodeList_create(), pdx = NodeList_create(), aux = NodeList_create();
  trux_sbmc_info_map_ptr map = trux_sbmc_init_LTL_info(m.env, layer, f, pd0, pdx, aux, false, true);
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { trux_sbmc_init_state_vector(enc, not_p, map, 2, nullptr, nullptr); }))
      << m.take(m.err);
  EXPECT_EQ(trux_sbmc_info_map_get(map, p)->trans_bes.size(), 3u);
  EXPECT_EQ(trux_sbmc_info_map_get(map, not_p)->trans_bes.size(), 3u);
  EXPECT_LT(trux_sbmc_info_map_get(map, f)->trans_bes.size(), 3u);
  EXPECT_LT(trux_sbmc_info_map_get(map, q)->trans_bes.size(), 3u);
  node_ptr stranger = NodeMgr_find_node(nodes, AND, p, q);
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { trux_sbmc_init_state_vector(enc, stranger, map, 2, nullptr, nullptr); }));
  EXPECT_NE(m.take(m.err).find("Should not happen"), std::string::npos);
  trux_sbmc_info_map_destroy(map);
  TruxEnc_destroy(enc);
  for (NodeList_ptr l : {pd0, pdx, aux}) NodeList_destroy(l);
  SymbTable_remove_layer(m.st(), layer);
}

// The generators walk the formula they are given, not the whole map: the
// bound-dependent constraints of X p list the root's newest first, those of
// p alone are p's two; a node of a kind outside the formula grammar stops
// them with the error of each pass.
TEST(TruxSbmcRecords, GeneratorsWalkTheirFormula)
{
  InfModel m("MODULE main\nVAR p : boolean; q : boolean;\n");
  ASSERT_TRUE(m.ok);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  auto x = (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER);
  node_ptr p = atom(m.env, "p"), q = atom(m.env, "q");
  node_ptr xp = NodeMgr_find_node(nodes, OP_NEXT, p, nullptr);
  SymbLayer_ptr layer = SymbTable_create_layer(m.st(), "walk layer", SYMB_LAYER_POS_BOTTOM);
  NodeList_ptr pd0 = NodeList_create(), pdx = NodeList_create(), aux = NodeList_create();
  trux_sbmc_info_map_ptr map = trux_sbmc_init_LTL_info(m.env, layer, xp, pd0, pdx, aux, false, true);
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  for (unsigned t : {0u, 1u, 2u, 3u}) trux_sbmc_init_state_vector(enc, xp, map, t, nullptr, nullptr);
  auto entry = [&](node_ptr n, unsigned t) { return trux_sbmc_info_map_get(map, n)->trans_bes.at(t).at(0); };
  NodeList_ptr all = trux_sbmc_formula_dependent(enc, xp, 0, map);
  ASSERT_EQ(NodeList_get_length(all), 4);
  // The root X p is finished last: its constraint [[X p]]_1^0 <=> [[X p]]_L^0
  // heads the list, the first one made, p's [[p]]_E^0 <=> [[p]]_0^0, ends it.
  EXPECT_EQ((node_ptr)NodeList_get_elem_at(all, NodeList_get_first_iter(all)), ExprMgr_iff(x, entry(xp, 3), entry(xp, 0)));
  std::vector<node_ptr> listed;
  NODE_LIST_FOREACH(all, it) listed.push_back((node_ptr)NodeList_get_elem_at(all, it));
  EXPECT_EQ(listed.back(), ExprMgr_iff(x, entry(p, 1), entry(p, 2)));
  NodeList_ptr own = trux_sbmc_formula_dependent(enc, p, 0, map);
  EXPECT_EQ(NodeList_get_length(own), 2);
  for (NodeList_ptr l : {all, own}) NodeList_destroy(l);
  node_ptr cased = NodeMgr_find_node(nodes, CASE, NodeMgr_find_node(nodes, COLON, q, ExprMgr_true(x)), ExprMgr_false(x));
  node_ptr bad = NodeMgr_find_node(nodes, OR, p, cased);
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { NodeList_destroy(trux_sbmc_formula_dependent(enc, bad, 0, map)); }));
  std::string err = m.take(m.err);
  EXPECT_NE(err.find("Something not implemented"), std::string::npos) << err;
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { NodeList_destroy(trux_sbmc_unroll_base(enc, bad, map, ExprMgr_true(x), true)); }));
  err = m.take(m.err);
  EXPECT_NE(err.find("Something not yet implemented"), std::string::npos) << err;
  TruxEnc_destroy(enc);
  trux_sbmc_info_map_destroy(map);
  for (NodeList_ptr l : {pd0, pdx, aux}) NodeList_destroy(l);
  SymbTable_remove_layer(m.st(), layer);
}

// The variables a property reads: state and input variables sorted apart,
// a frozen one left out of every list, the system vector their union; and
// a machine with a compassion constraint stops the formula's making.
TEST(TruxSbmcRecords, PropertyVariablesAndCompassion)
{
  InfModel m("MODULE main\nVAR p : boolean;\nIVAR i : boolean;\nFROZENVAR k : integer;\n");
  ASSERT_TRUE(m.ok);
  Prop_ptr prop = Prop_create_from_string(m.env, "G (k = 0 | p | i)", Prop_Ltl);
  SexpFsm_ptr fsm = Prop_compute_ground_sexp_fsm(m.env, prop);
  ASSERT_NE(fsm, nullptr);
  node_ptr formula = nullptr;
  ASSERT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { formula = trux_sbmc_make_boolean_formula(m.env, prop); }))
      << m.take(m.err);
  trux_sbmc_state_vars_ptr vars = trux_sbmc_state_vars_create(m.env);
  trux_sbmc_find_relevant_vars(m.env, vars, fsm, formula);
  auto names = [&](NodeList_ptr l) {
    std::string out;
    NODE_LIST_FOREACH(l, it) out += printed(m.env, (node_ptr)NodeList_get_elem_at(l, it)) + " ";
    return out;
  };
  EXPECT_EQ(names(trux_sbmc_state_vars_get_formula_state_vars(vars)), "p ");
  EXPECT_EQ(names(trux_sbmc_state_vars_get_formula_input_vars(vars)), "i ");
  EXPECT_EQ(names(trux_sbmc_state_vars_get_simple_path_system_vars(vars)), "p i ");
  for (NodeList_ptr l : {trux_sbmc_state_vars_get_trans_state_vars(vars), trux_sbmc_state_vars_get_translation_vars_pd0(vars),
                         trux_sbmc_state_vars_get_translation_vars_pdx(vars), trux_sbmc_state_vars_get_translation_vars_aux(vars),
                         trux_sbmc_state_vars_get_formula_state_vars(vars), trux_sbmc_state_vars_get_formula_input_vars(vars),
                         trux_sbmc_state_vars_get_simple_path_system_vars(vars)}) {
    NodeList_destroy(l);
  }
  trux_sbmc_state_vars_destroy(vars);
  Prop_destroy(prop);
  // A property whose machine was not built yet gets it built.
  Prop_ptr fresh = Prop_create_from_string(m.env, "G p", Prop_Ltl);
  EXPECT_TRUE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { formula = trux_sbmc_make_boolean_formula(m.env, fresh); }));
  EXPECT_NE(formula, nullptr);
  Prop_destroy(fresh);

  InfModel c("MODULE main\nVAR p : boolean;\nCOMPASSION (p, !p);\n");
  ASSERT_TRUE(c.ok);
  Prop_ptr q = Prop_create_from_string(c.env, "G p", Prop_Ltl);
  ASSERT_NE(Prop_compute_ground_sexp_fsm(c.env, q), nullptr);
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(c.env), [&] { trux_sbmc_make_boolean_formula(c.env, q); }));
  EXPECT_NE(c.take(c.err).find("Compassion not handled"), std::string::npos);
  Prop_destroy(q);
}

/* ------------------------------------------- against SAT SBMC and BDDs */

TEST(TruxSbmc, AgreesWithSatSbmcAndBddsOnGeneratedBooleanModels)
{
  int checks = 0, compared = 0, falsified = 0, proved = 0, with_past = 0, tableau_compared = 0;
  const std::vector<std::string> atoms = {"a", "b", "c", "i", "a xor c"};
  const int seeds = zelk_test::campaign_rounds(8, 50);
  const unsigned first = zelk_test::campaign_seed(1);
  for (unsigned seed = first; seed < first + seeds; ++seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return (int)(rng() % (unsigned)n); };
    std::function<std::string(int)> expr = [&](int depth) -> std::string {
      static const char* names[] = {"a", "b", "c", "i"};
      if (depth == 0 || pick(3) == 0) return std::string(pick(3) == 0 ? "!" : "") + names[pick(4)];
      static const char* ops[] = {" & ", " | ", " xor ", " -> "};
      return "(" + expr(depth - 1) + ops[pick(4)] + expr(depth - 1) + ")";
    };
    std::string model = "MODULE main\nVAR a : boolean; b : boolean; c : boolean;\nIVAR i : boolean;\nASSIGN\n";
    for (const char* v : {"a", "b", "c"}) {
      if (pick(3) != 0) model += std::string("  init(") + v + ") := " + (pick(2) ? "TRUE" : "FALSE") + ";\n";
      model += std::string("  next(") + v + ") := " + expr(2) + ";\n";
    }
    if (pick(4) == 0) model += "JUSTICE a | b;\n";
    BmcModel sat(model.c_str());
    ASSERT_TRUE(sat.m.ok) << model;
    FormulaGen gen(seed * 7919u, (int)atoms.size(), seed % 5 != 0);
    for (int n = 0; n < 6; ++n) {
      const std::string text = text_of(gen.gen(3), atoms);
      with_past += text.find_first_of("YZHOST") != std::string::npos ? 1 : 0;
      for (bool completeness : {false, true}) {
        Prop_ptr p1 = Prop_create_from_string(sat.m.env, text.c_str(), Prop_Ltl);
        Prop_ptr p2 = Prop_create_from_string(sat.m.env, text.c_str(), Prop_Ltl);
        ASSERT_NE(p1, nullptr) << text;
        Prop_set_status(p1, Prop_Unchecked);
        Prop_set_status(p2, Prop_Unchecked);
        const int k = completeness ? 10 : 6;
        Sbmc_zigzag_incr(sat.m.env, p1, k, true, completeness);
        ASSERT_EQ(Parvend_sbmc_check_zigzag_inc(sat.m.env, p2, k, 1, completeness), 0) << text << sat.m.take_err();
        const Verdict a = verdict_of(sat.traces(), p1), b = verdict_of(sat.traces(), p2);
        // The SAT engine sees inputs through monitor variables of the next
        // state, one step late: its counterexamples of properties that read
        // the input can be longer.
        if (text.find("(i)") == std::string::npos) {
          EXPECT_EQ(a.status, b.status) << model << text << " completeness " << completeness;
          EXPECT_EQ(a.length, b.length) << model << text << " completeness " << completeness;
          ++compared;
        }
        if (b.status == Prop_False) {
          ++falsified;
          sat.expect_replays(trace_of(sat.traces(), p2));
          TruxEnc_ptr enc = trux_bmc_new_encoder(sat.m.enc());
          SMTCompleteTraceExecutor_ptr exec =
              SMTCompleteTraceExecutor_create(Prop_get_scalar_sexp_fsm(p2), enc);
          EXPECT_TRUE(CompleteTraceExecutor_execute(COMPLETE_TRACE_EXECUTOR(exec), trace_of(sat.traces(), p2), nullptr))
              << text;
          SMTCompleteTraceExecutor_destroy(exec);
          TruxEnc_destroy(enc);
        }
        if (!completeness) {
          // The SMT LTL tableau (the past-time one for past operators) finds
          // the same shortest counterexample with the optimised
          // all-loopbacks tableau and without it, and so does SAT BMC
          // (where the formula reads no input); a counterexample is one for
          // the BDD checker too.
          OptsHandler_ptr opts = OptsHandler_of(sat.m.env);
          const bool reads_input = text.find("(i)") != std::string::npos;
          int lengths[2] = {-2, -2};
          for (const bool optimized : {true, false}) {
            if (optimized) set_bmc_optimized_tableau(opts);
            else unset_bmc_optimized_tableau(opts);
            Trace_ptr tt = nullptr;
            const int tb = tableau_shortest(sat.m.env, text, k, &tt);
            lengths[optimized ? 1 : 0] = tb;
            if (reads_input) continue;
            if (tt != nullptr) sat.expect_replays(tt);
            Prop_ptr p4 = Prop_create_from_string(sat.m.env, text.c_str(), Prop_Ltl);
            Prop_set_status(p4, Prop_Unchecked);
            Bmc_GenSolveLtl(sat.m.env, p4, k, Bmc_Utils_GetAllLoopbacks(), true, true, 0, nullptr);
            const Verdict c = verdict_of(sat.traces(), p4);
            EXPECT_EQ(tb, c.length) << model << text << " (LTL tableau against SAT BMC, optimised " << optimized << ")";
            ++tableau_compared;
            Prop_destroy(p4);
          }
          set_bmc_optimized_tableau(opts);
          EXPECT_EQ(lengths[0], lengths[1]) << model << text << " (LTL tableau with and without the optimisation)";
          if (lengths[1] >= 0) {
            Prop_ptr p5 = Prop_create_from_string(sat.m.env, text.c_str(), Prop_Ltl);
            Prop_set_status(p5, Prop_Unchecked);
            Prop_verify(p5);
            EXPECT_EQ(Prop_get_status(p5), Prop_False) << model << text;
            Prop_destroy(p5);
          }
        }
        if (completeness && b.status != Prop_Unchecked) {
          // A decided verdict is the BDD checker's.
          Prop_ptr p3 = Prop_create_from_string(sat.m.env, text.c_str(), Prop_Ltl);
          Prop_set_status(p3, Prop_Unchecked);
          Prop_verify(p3);
          EXPECT_EQ(Prop_get_status(p3), b.status) << model << text;
          proved += b.status == Prop_True ? 1 : 0;
          Prop_destroy(p3);
        }
        ++checks;
        Prop_destroy(p1);
        Prop_destroy(p2);
        sat.m.take_out();
        sat.m.take_err();
      }
    }
  }
  printf("boolean SBMC checks: %d (%d with past operators x2), %d compared with SAT, %d falsified, %d proved; %d LTL "
         "tableau checks against SAT BMC\n",
         checks, with_past, compared, falsified, proved, tableau_compared);
  EXPECT_GT(falsified, 50 * seeds / 50);
  EXPECT_GT(proved, 10);
}

/* ------------------------------------- against an explicit lasso search */

TEST(TruxSbmc, AgreesWithExplicitLassoSearchOnInfiniteStateModels)
{
  int checks = 0, falsified = 0, future_checks = 0, tableau_checks = 0, proved = 0;
  const int max_k = 5;
  unsigned seed = 11;
  for (const System& sys : systems()) {
    InfModel m(sys.smv);
    ASSERT_TRUE(m.ok) << sys.name << m.take(m.err);
    std::vector<std::string> atoms;
    for (const AtomDef& a : sys.atoms) atoms.push_back(a.text);
    for (int n = 0; n < 40; ++n) {
      FormulaGen gen(seed++, (int)atoms.size(), n % 3 != 0);
      LtlP f = gen.gen(1 + n % 3);
      const std::string text = text_of(f, atoms);
      const int expected = shortest_witness(sys, nnf(mk(Ltl::Not, f)), max_k);
      Prop_ptr p = Prop_create_from_string(m.env, text.c_str(), Prop_Ltl);
      ASSERT_NE(p, nullptr) << text;
      Prop_set_status(p, Prop_Unchecked);
      ASSERT_EQ(Parvend_sbmc_check_zigzag_inc(m.env, p, max_k, 1, 0), 0) << text << m.take(m.err);
      const Verdict v = verdict_of(m.traces(), p);
      ++checks;
      EXPECT_EQ(v.status, expected < 0 ? Prop_Unchecked : Prop_False) << sys.name << ": " << text;
      if (v.status == Prop_False) {
        ++falsified;
        // A property that reads the input is checked over a monitor of
        // it, which takes the input's value one step later: its
        // counterexample may be one step longer than the shortest path.
        bool reads_input = false;
        for (const AtomDef& a : sys.atoms) reads_input = reads_input || (a.reads_input && text.find(a.text) != std::string::npos);
        if (reads_input) {
          EXPECT_TRUE(v.length == expected || v.length == expected + 1) << sys.name << ": " << text << " " << v.length;
        } else {
          EXPECT_EQ(v.length, expected) << sys.name << ": " << text;
        }
        Trace_ptr t = trace_of(m.traces(), p);
        // The trace is a path of the model and a witness of the negation.
        TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
        SMTCompleteTraceExecutor_ptr exec =
            SMTCompleteTraceExecutor_create((SexpFsm_ptr)TarvoEnv_get_value(m.env, ENV_SEXP_FSM), enc);
        EXPECT_TRUE(CompleteTraceExecutor_execute(COMPLETE_TRACE_EXECUTOR(exec), t, nullptr)) << sys.name << ": " << text;
        SMTCompleteTraceExecutor_destroy(exec);
        TruxEnc_destroy(enc);
        const Path path = path_of(m.env, t, sys);
        EXPECT_TRUE(holds(nnf(mk(Ltl::Not, f)), sys.atoms, path)) << sys.name << ": " << text << " loop " << path.loop;
      }
      Prop_destroy(p);
      // With the completeness check: the same counterexamples, and a proof
      // only where the search finds none.
      Prop_ptr pc = Prop_create_from_string(m.env, text.c_str(), Prop_Ltl);
      Prop_set_status(pc, Prop_Unchecked);
      ASSERT_EQ(Parvend_sbmc_check_zigzag_inc(m.env, pc, max_k, 1, 1), 0) << text << m.take(m.err);
      const Verdict vc = verdict_of(m.traces(), pc);
      if (vc.status == Prop_True) {
        ++proved;
        EXPECT_LT(shortest_witness(sys, nnf(mk(Ltl::Not, f)), 8), 0) << sys.name << " (completeness): " << text;
      } else {
        EXPECT_EQ(vc.status, v.status) << sys.name << " (completeness): " << text;
        EXPECT_EQ(vc.length, v.length) << sys.name << " (completeness): " << text;
      }
      Prop_destroy(pc);
      // The past-time tableau (forced for pure-future formulas) finds the
      // same bound, with a witness trace.
      if (!has_past(f)) set_bmc_force_pltl_tableau(OptsHandler_of(m.env));
      Trace_ptr tt = nullptr;
      const int tb = tableau_shortest(m.env, text, max_k, &tt);
      unset_bmc_force_pltl_tableau(OptsHandler_of(m.env));
      EXPECT_EQ(tb, expected) << sys.name << " (past-time tableau): " << text;
      if (tb >= 0 && tt != nullptr) {
        const Path path = path_of(m.env, tt, sys);
        EXPECT_TRUE(holds(nnf(mk(Ltl::Not, f)), sys.atoms, path)) << sys.name << " (past-time tableau): " << text;
        TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
        SMTCompleteTraceExecutor_ptr exec =
            SMTCompleteTraceExecutor_create((SexpFsm_ptr)TarvoEnv_get_value(m.env, ENV_SEXP_FSM), enc);
        EXPECT_TRUE(CompleteTraceExecutor_execute(COMPLETE_TRACE_EXECUTOR(exec), tt, nullptr))
            << sys.name << " (past-time tableau): " << text;
        SMTCompleteTraceExecutor_destroy(exec);
        TruxEnc_destroy(enc);
      }
      ++tableau_checks;
      if (!has_past(f)) {
        // The SMT LTL engine gives the same verdict. It checks a formula
        // that reads inputs over monitors, which take the value read in the
        // next state: its shortest counterexample may be one step longer.
        Prop_ptr q = Prop_create_from_string(m.env, text.c_str(), Prop_Ltl);
        Prop_set_status(q, Prop_Unchecked);
        ASSERT_EQ(Parvend_bmc_check_ltl(m.env, q, max_k, Bmc_Utils_GetAllLoopbacks()), 0) << text;
        const Verdict w = verdict_of(m.traces(), q);
        EXPECT_EQ(w.status, v.status) << sys.name << " (LTL BMC): " << text;
        EXPECT_GE(w.length, v.length) << sys.name << " (LTL BMC): " << text;
        EXPECT_LE(w.length, v.length + 1) << sys.name << " (LTL BMC): " << text;
        ++future_checks;
        Prop_destroy(q);
      }
      m.take(m.out);
      m.take(m.err);
    }
  }
  printf("infinite-state SBMC checks: %d, %d falsified, %d proved by the completeness check, %d also by LTL BMC, %d by "
         "the past-time tableau\n",
         checks, falsified, proved, future_checks, tableau_checks);
  EXPECT_GT(falsified, 40);
}

// Verdict lines of the run: the bound range, the completeness check, and a
// lasso counterexample with its loop marked.
TEST(TruxSbmc, VerdictLinesAndLoops)
{
  InfModel m(
      "MODULE main\nVAR x : integer;\nIVAR i : boolean;\nASSIGN init(x) := 0;\n"
      "next(x) := case x >= 3 : 2; i : x + 1; TRUE : x; esac;\n");
  ASSERT_TRUE(m.ok);
  struct Case {
    const char* text;
    int k;
    int completeness;
    PropStatus status;
    int length;
    const char* out;
  } cases[] = {
      {"G x < 5", -1, 0, Prop_Unchecked, -1, "-- terminating with bound -1000.\n"},
      {"x = 1", 0, 0, Prop_False, 0, "-- terminating with bound 0.\n"},
      {"G x < 5", 2, 0, Prop_Unchecked, -1,
       "-- no counterexample found with bound 0\n-- no counterexample found with bound 1\n"
       "-- no counterexample found with bound 2\n-- terminating with bound 2.\n"},
      {"G (x = 3 -> Y x >= 2)", 10, 1, Prop_True, -1, "is true\n"},
      {"F x = 3", 6, 0, Prop_False, 1, "-- no counterexample found with bound 0\n-- terminating with bound 1.\n"},
  };
  for (const Case& c : cases) {
    Prop_ptr p = Prop_create_from_string(m.env, c.text, Prop_Ltl);
    Prop_set_status(p, Prop_Unchecked);
    ASSERT_EQ(Parvend_sbmc_check_zigzag_inc(m.env, p, c.k, 1, c.completeness), 0) << c.text;
    const Verdict v = verdict_of(m.traces(), p);
    EXPECT_EQ(v.status, c.status) << c.text;
    EXPECT_EQ(v.length, c.length) << c.text;
    const std::string out = m.take(m.out);
    EXPECT_NE(out.find(c.out), std::string::npos) << c.text << "\n" << out;
    if (v.status == Prop_False && c.length == 1) {
      // Staying at 0 for ever: a lasso of one step, its loop marked.
      Trace_ptr t = trace_of(m.traces(), p);
      bool marked = false;
      for (TraceIter it = Trace_first_iter(t); !TraceIter_is_end(it); it = TraceIter_get_next(it)) {
        marked = marked || Trace_step_is_loopback(t, it);
      }
      EXPECT_TRUE(marked) << out;
    }
    Prop_destroy(p);
  }
  // Successive runs leave the symbol table as they found it.
  EXPECT_EQ(SymbTable_get_layer(m.st(), "LTL translation vars"), nullptr);
}

// A run that stops on an error after its layer is made (G (p in 0..1)
// with p Boolean, which the SMT encoder refuses as not well typed) returns
// 1 and still takes its layer of translation variables away: skipping the
// clean-up on the error would leave the layer and its variables in the
// model's symbol table for good, one more for every failed run.
TEST(TruxSbmc, FailedRunLeavesNoLayerBehind)
{
  InfModel m("MODULE main\nVAR p : boolean; x : integer;\nASSIGN init(x) := 0; next(x) := x + 1;\n");
  ASSERT_TRUE(m.ok);
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  auto x = (ExprMgr_ptr)TarvoEnv_get_value(m.env, ENV_EXPR_MANAGER);
  node_ptr range = NodeMgr_find_node(nodes, TWODOTS, ExprMgr_number(x, 0), ExprMgr_number(x, 1));
  node_ptr in = NodeMgr_find_node(nodes, SETIN, atom(m.env, "p"), range);
  Prop_ptr bad = Prop_create_partial(m.env, NodeMgr_find_node(nodes, OP_GLOBAL, in, nullptr), Prop_Ltl);
  Prop_set_status(bad, Prop_Unchecked);
  EXPECT_EQ(Parvend_sbmc_check_zigzag_inc(m.env, bad, 2, 1, 0), 1);
  EXPECT_NE(m.take(m.err).find("illegal operand types of \"in\""), std::string::npos);
  m.take(m.out);
  EXPECT_EQ(SymbTable_get_layer(m.st(), "LTL translation vars"), nullptr);
  Prop_ptr good = Prop_create_from_string(m.env, "G x < 3", Prop_Ltl);
  Prop_set_status(good, Prop_Unchecked);
  ASSERT_EQ(Parvend_sbmc_check_zigzag_inc(m.env, good, 5, 1, 0), 0) << m.take(m.err);
  EXPECT_EQ(Prop_get_status(good), Prop_False);
  Prop_destroy(good);
  Prop_destroy(bad);
}

// The state-vector entries built from the children, as logged at verbose
// level 6: atoms, conjunctions and disjunctions with their depths; the
// loop and bound constraints show their expression after the name, and so
// do the future constraints of each step.
TEST(TruxSbmc, StateVectorEntriesAreLogged)
{
  InfModel m("MODULE main\nVAR x : integer; b : boolean;\nASSIGN init(x) := 0; next(x) := x + 1;\n");
  ASSERT_TRUE(m.ok);
  Prop_ptr p = Prop_create_from_string(m.env, "G (x = 0 | b)", Prop_Ltl);
  Prop_set_status(p, Prop_Unchecked);
  FILE* file = tmpfile();
  auto saved = (Logger_ptr)TarvoEnv_remove_value(m.env, ENV_LOGGER);
  TarvoEnv_set_value(m.env, ENV_LOGGER, Logger_create(file));
  OptsHandler_set_int_option_value(OptsHandler_of(m.env), "verbose_level", 6);
  const int result = Parvend_sbmc_check_zigzag_inc(m.env, p, 0, 1, 0);
  OptsHandler_set_int_option_value(OptsHandler_of(m.env), "verbose_level", 0);
  const std::string log = m.take(file);
  Logger_destroy((Logger_ptr)TarvoEnv_remove_value(m.env, ENV_LOGGER));  // closes the file
  TarvoEnv_set_value(m.env, ENV_LOGGER, saved);
  ASSERT_EQ(result, 0);
  EXPECT_NE(log.find("  [[p]]_L^0 := p_L: "), std::string::npos) << log;
  EXPECT_NE(log.find("  [[f & g]]_E^0 := [[f]]_E^0 & [[g]]_E^0: "), std::string::npos) << log;
  for (const char* line : {"Constructed InLoop_0 := FALSE: FALSE\n", "Forced (l_1 <=> FALSE): ", "Forced (s_E = s_0): ",
                           "  [[F f]]_0^0 <=> [[f]]_0^0 | [[F f]]_1^0: ", "  <<F f>>_0 <=> FALSE: ",
                           "  l_0 => ([[f]]_L_0 <=> [[f]]_0^0): ", " Doing binding to L for "}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  // The auxiliary translation is announced on the error stream.
  EXPECT_NE(m.take(m.err).find(" Doing <<F f>> translation for "), std::string::npos);
  m.take(m.out);
  Prop_destroy(p);
}

// Atoms over the next state: on a lasso the state after the last step is
// the loop's, and a loop-free path ends without one.
TEST(TruxSbmc, AtomsOverTheNextState)
{
  InfModel m("MODULE main\nVAR x : 0..1; y : integer;\nASSIGN init(x) := 0; next(x) := 1 - x; init(y) := 0;\n"
             "next(y) := case y < 2 : y + 1; TRUE : y; esac;\n");
  ASSERT_TRUE(m.ok);
  struct Case {
    const char* text;
    PropStatus status;
    int length;
  } cases[] = {
      {"G (x = 0 -> next(x) = 1)", Prop_Unchecked, -1},
      {"G (next(x) != x)", Prop_Unchecked, -1},
      {"G (next(y) = y + 1 | y = 2)", Prop_Unchecked, -1},
      {"G (next(x) = x)", Prop_False, 1},
      {"G !(next(y) = y & x = 0)", Prop_False, 3},  // step 2 (x = 0, y = 2) and its successor
      {"G (next(y) > y)", Prop_False, 3},
  };
  for (const Case& c : cases) {
    Prop_ptr p = Prop_create_from_string(m.env, c.text, Prop_Ltl);
    Prop_set_status(p, Prop_Unchecked);
    ASSERT_EQ(Parvend_sbmc_check_zigzag_inc(m.env, p, 6, 1, 0), 0) << c.text << m.take(m.err);
    const Verdict v = verdict_of(m.traces(), p);
    EXPECT_EQ(v.status, c.status) << c.text;
    EXPECT_EQ(v.length, c.length) << c.text;
    if (v.status == Prop_False) {
      TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
      SMTCompleteTraceExecutor_ptr exec =
          SMTCompleteTraceExecutor_create((SexpFsm_ptr)TarvoEnv_get_value(m.env, ENV_SEXP_FSM), enc);
      EXPECT_TRUE(CompleteTraceExecutor_execute(COMPLETE_TRACE_EXECUTOR(exec), trace_of(m.traces(), p), nullptr))
          << c.text;
      SMTCompleteTraceExecutor_destroy(exec);
      TruxEnc_destroy(enc);
    }
    Prop_destroy(p);
    m.take(m.out);
  }
}

// Loop-free paths of the LTL tableaux: a R b needs a release inside the
// path, and the last state has no input to read (from x < 3 only a
// non-zero input is allowed, so !(i = 0) holds at the start of every path).
TEST(TruxSbmc, LoopFreePathsOfTheLtlTableaux)
{
  InfModel m(
      "MODULE main\nVAR x : integer;\nIVAR i : 0..2;\nINIT x = 0\n"
      "TRANS (x < 3 -> i != 0) & next(x) = case x >= 3 : 0; TRUE : x + i; esac\n");
  ASSERT_TRUE(m.ok);
  struct Case {
    const char* text;
    bool force_past;
    int shortest;
  } cases[] = {
      {"(x = 0) U (x >= 1)", true, -1},   // its negation (x != 0) R (x < 1) has no release
      {"(x = 0) U (x >= 1)", false, -1},
      {"!(i = 0)", false, -1},
      {"!(i = 0)", true, -1},
      {"G (x = 0 | Y (x = 0))", false, 2},  // past operators take the past-time tableau
      {"G (x < 3)", false, 2},
  };
  for (const Case& c : cases) {
    if (c.force_past) set_bmc_force_pltl_tableau(OptsHandler_of(m.env));
    Trace_ptr t = nullptr;
    EXPECT_EQ(tableau_shortest(m.env, c.text, 4, &t), c.shortest) << c.text << (c.force_past ? " (past-time)" : "");
    unset_bmc_force_pltl_tableau(OptsHandler_of(m.env));
    Prop_ptr p = Prop_create_from_string(m.env, c.text, Prop_Ltl);
    Prop_set_status(p, Prop_Unchecked);
    ASSERT_EQ(Parvend_sbmc_check_zigzag_inc(m.env, p, 4, 1, 0), 0) << c.text;
    EXPECT_EQ(verdict_of(m.traces(), p).length, c.shortest) << c.text << " (simple-path engine)";
    Prop_destroy(p);
    m.take(m.out);
  }
}

// The past-time tableau reads only predicates and variable references as
// atoms: a next() left in a formula with past operators is an internal
// error naming the node type.
TEST(TruxSbmc, PastTimeTableauRefusesNextAndApplications)
{
  InfModel m("MODULE main\nVAR x : integer;\nINIT x = 0\nTRANS next(x) = x + 1\n");
  ASSERT_TRUE(m.ok);
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(m.env, ENV_NODE_MGR);
  TruxEnc_ptr enc = trux_bmc_new_encoder(m.bdd());
  // H next(x): the operand of the past operator, read at step 0, is a NEXT.
  node_ptr f = NodeMgr_find_node(nodes, OP_HISTORICAL, NodeMgr_find_node(nodes, NEXT, atom(m.env, "x"), nullptr), nullptr);
  m.take(m.err);
  EXPECT_FALSE(ErrorMgr_protect(ErrorMgr_of(m.env), [&] { TruxBmc_TableauPLTL_GetTableau(enc, f, 2, 0); }));
  const std::string err = m.take(m.err);
  EXPECT_NE(err.find("Unexpected operator, node type " + std::to_string(NEXT)), std::string::npos) << err;
  TruxEnc_destroy(enc);
}

}  // namespace
