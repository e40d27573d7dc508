// Sugar formula trees to automata, bottom-up: every operator combines the
// automata of its operands with the SERE and property constructions, and
// the result is pruned unless the operator returns an operand's automaton
// directly. G and N call each other where negation meets a dual.
#include "kavri/core/sugar/sugarFormula.h"

#include <cstring>

#include <cstdio>
#include <cstdlib>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/StreamMgr.h"

namespace {

using Node = const SugarFormulaNode*;

StreamMgr_ptr streams(TarvoEnv_ptr env) { return (StreamMgr_ptr)TarvoEnv_get_value(env, ENV_STREAM_MANAGER); }

[[noreturn]] void unexpected_kind(int line)
{
  fprintf(stderr, "Fatal error: file %s, line %d\n%s\n", __FILE__, line, "Unexpected type");
  fflush(stdout);
  exit(1);
}

Node L(Node n) { return (Node)n->left; }
Node R(Node n) { return (Node)n->right; }
const char* atom_name(Node n) { return (const char*)n->left; }

Sugar_Automaton_ptr pruned(Sugar_Automaton_ptr a)
{
  SugarAutomatonPruneLocs(a);
  return a;
}
Sugar_Automaton_ptr true1() { return SugarAutomatonIdentifier(nullptr, 0, 0); }
Sugar_Automaton_ptr true_star() { return SugarAutomatonSelfLoopIdentifier(nullptr, 0); }
Sugar_Automaton_ptr cat(Sugar_Automaton_ptr a, Sugar_Automaton_ptr b, int mode = 0)
{
  SugarAutomatonConcat(a, b, mode);
  return a;
}
Sugar_Automaton_ptr lor(Sugar_Automaton_ptr a, Sugar_Automaton_ptr b)
{
  SugarAutomatonOr(a, b);
  return a;
}
Sugar_Automaton_ptr land(Sugar_Automaton_ptr a, Sugar_Automaton_ptr b)
{
  SugarAutomatonAndEq(a, b);
  return a;
}
Sugar_Automaton_ptr closed(Sugar_Automaton_ptr a)
{
  SugarAutomatonClose(a);
  return a;
}
Sugar_Automaton_ptr star(Sugar_Automaton_ptr a)
{
  SugarAutomatonStar(a);
  return a;
}
void all_accepting(Sugar_Automaton_ptr a) { a->accepting.assign(a->nodes.begin(), a->nodes.end()); }

// The complement of a SERE automaton on finite words, with the source's
// atom names copied in; consumes the source.
Sugar_Automaton_ptr complement_of(TarvoEnv_ptr env, Sugar_Automaton_ptr a)
{
  Sugar_Automaton_ptr c = SugarAutomatonNegateNFA(env, a);
  SugarAutomatonCopySymbols(c, a);
  Sugar_AutomatonFree(a);
  return pruned(c);
}

Sugar_Automaton_ptr G(TarvoEnv_ptr env, Node n);
Sugar_Automaton_ptr N(TarvoEnv_ptr env, Node n);

// Next with a count: each step is one letter of TRUE before the operand;
// the weak form also accepts a word that ends before the step.
Sugar_Automaton_ptr next_with_count(Node n, Sugar_Automaton_ptr x)
{
  int c = n->low == -1 ? 1 : n->low;
  if (c <= 0) return x;
  for (; c > 0; --c) {
    Sugar_Automaton_ptr w = cat(true1(), x);
    if (n->flag == 0) w->accepting.push_back(w->initial_sets[0][0]);
    x = w;
  }
  return x;
}

// Zero to k further copies: accepting after each complete copy, and on the
// empty word by a separate alternative. Making every location of the copies
// accepting would also accept the prefixes of a copy longer than one letter
// ({a;b}[*0..1] would match "a"), and an initial location may lie on a loop
// of the operand.
Sugar_Automaton_ptr optional_copies(TarvoEnv_ptr env, Node n, int k)
{
  Sugar_Automaton_ptr q = G(env, L(n));
  SugarLocSet acc = q->accepting;
  for (int i = 1; i < k; ++i) {
    q = cat(q, G(env, L(n)));
    acc.insert(acc.end(), q->accepting.begin(), q->accepting.end());
  }
  q->accepting = acc;
  return lor(SugarAutomatonEpsilon(), q);
}

// r[*l..h] with the operand's automaton A already built once: l copies,
// then the optional copies.
Sugar_Automaton_ptr bounded_repetition(TarvoEnv_ptr env, Node n, Sugar_Automaton_ptr a)
{
  const int l = n->low, h = n->high;
  if (l == -1 && h == -1) return star(a);
  if (l == 0 && (h == -1 || h == 0)) {
    // r[*0] is the empty word, not one copy.
    Sugar_AutomatonFree(a);
    return SugarAutomatonEpsilon();
  }
  for (int i = 2; i <= l; ++i) a = cat(a, G(env, L(n)));
  if (h == -1) return a;
  Sugar_Automaton_ptr q = nullptr;
  if (h == SUGAR_INFINITY) {
    q = star(G(env, L(n)));
  } else {
    // r[*l..l] is l copies alone.
    const int lo = l < 0 ? 0 : l;
    if (h <= lo) return a;
    q = optional_copies(env, n, h - lo);
  }
  if (l != 0) return cat(a, q);
  Sugar_AutomatonFree(a);
  return q;
}

// p[->l..h] (t = 0: ends on the last p) and p[=l..h] (t = 1: then any
// letters without p).
Sugar_Automaton_ptr atom_repetition(Node n, int t)
{
  const char* p = atom_name(L(n));
  const int l = n->low, h = n->high;
  auto go = [&] { return SugarAutomatonGoto(p); };
  auto not_p_star = [&] { return star(SugarAutomatonIdentifier(p, 1, 0)); };
  auto true_star1 = [&] { return star(true1()); };
  if (l == -1 && h == -1) return go();
  auto gotos = [&](int k) {
    Sugar_Automaton_ptr a = go();
    for (int i = 2; i <= k; ++i) a = cat(a, go());
    return a;
  };
  // Exactly k occurrences of p (the empty word, or the words without p, for
  // k = 0).
  auto exact = [&](int k) {
    if (k <= 0) return t ? not_p_star() : SugarAutomatonEpsilon();
    Sugar_Automaton_ptr a = gotos(k);
    return t ? cat(a, not_p_star()) : a;
  };
  if (h == -1) return exact(l);
  if (h == SUGAR_INFINITY && t == 1) {
    Sugar_Automaton_ptr q = cat(not_p_star(), true_star1());
    return l == 0 ? q : cat(gotos(l), q);
  }
  if (h == SUGAR_INFINITY) {
    // l gotos, then any letters ending on p, or nothing more: a tail of
    // TRUE* p alone would refuse the word with exactly l gotos.
    Sugar_Automaton_ptr tail = lor(SugarAutomatonEpsilon(), cat(true_star1(), SugarAutomatonIdentifier(p, 0, 0)));
    return l == 0 ? tail : cat(gotos(l), tail);
  }
  if (t == 0 && l > 0 && h > l) {
    // Bounded tail: accepting after each of its gotos, and after the l
    // gotos before it.
    Sugar_Automaton_ptr a = gotos(l);
    Sugar_Automaton_ptr q = go();
    SugarLocSet k = q->accepting;
    for (int c = l; c <= h - 2; ++c) {
      q = cat(q, go());
      k.insert(k.end(), q->accepting.begin(), q->accepting.end());
    }
    q->accepting = k;
    SugarLocSet k2 = a->accepting;
    a = cat(a, q);
    k2.insert(k2.end(), a->accepting.begin(), a->accepting.end());
    a->accepting = k2;
    return a;
  }
  // p[=l..h] and p[->0..h]: one alternative per count. A shared tail
  // accepting after each goto would refuse p[=l] followed by letters
  // without p, and would never match zero occurrences.
  const int lo = l < 0 ? 0 : l;
  Sugar_Automaton_ptr r = nullptr;
  for (int k = lo; k <= (h > lo ? h : lo); ++k) r = r == nullptr ? exact(k) : lor(r, exact(k));
  return r;
}

int implication_mode(TarvoEnv_ptr env, int flag, int weak_mode)
{
  if (flag == 0) return weak_mode;
  if (flag == 1) return 1;
  StreamMgr_print_output(streams(env), "Operator |=> : wrong Strongflag, using strong version\n");
  return 1;
}

Sugar_Automaton_ptr ignored(TarvoEnv_ptr env, const char* name, Sugar_Automaton_ptr a, Sugar_Automaton_ptr b)
{
  static const char* const messages[][2] = {
      {"before", "Construct 'before' not implemented yet! IGNORED!\n"},
      {"before_", "Construct 'before_' not implemented yet! IGNORED!\n"},
      {"within", "Construct 'within' not implemented yet! IGNORED!\n"},
      {"within_", "Construct 'within_' not implemented yet! IGNORED!\n"},
      {"whilenot", "Construct 'whilenot' not implemented yet! IGNORED!\n"},
      {"whilenot_", "Construct 'whilenot_' not implemented yet! IGNORED!\n"}};
  for (const auto& m : messages)
    if (strcmp(m[0], name) == 0) StreamMgr_print_output_text(streams(env), m[1]);
  if (b != nullptr) Sugar_AutomatonFree(b);
  return a;
}

Sugar_Automaton_ptr G(TarvoEnv_ptr env, Node n)
{
  if (n == nullptr) return nullptr;
  switch (n->kind) {
    case SUGAR_NEVER: return SugarAutomatonAlways(N(env, L(n)));
    case SUGAR_NOT: return N(env, L(n));
    case SUGAR_ATOM: return SugarAutomatonIdentifier(atom_name(n), 0, n->flag);
    case SUGAR_TRUE: return SugarAutomatonIdentifier(nullptr, 0, n->flag);
    case SUGAR_FALSE: return SugarAutomatonIdentifier(nullptr, 1, n->flag);
    case 14:
    case 21:
    case 26: unexpected_kind(__LINE__);
    default:
      if (n->kind < 0 || n->kind > SUGAR_FALSE) unexpected_kind(__LINE__);
  }
  // The operands of atom repetitions are names only.
  if (n->kind == SUGAR_NONCONSECUTIVE || n->kind == SUGAR_GOTO)
    return pruned(atom_repetition(n, n->kind == SUGAR_NONCONSECUTIVE));
  Sugar_Automaton_ptr a = G(env, L(n));
  Sugar_Automaton_ptr b = G(env, R(n));
  Sugar_Automaton_ptr r = nullptr;
  switch (n->kind) {
    case SUGAR_NEXT: r = next_with_count(n, a); break;
    case SUGAR_ALWAYS: r = SugarAutomatonAlways(a); break;
    case SUGAR_EVENTUALLY: r = SugarAutomatonEventually(a); break;
    case SUGAR_RELEASE: r = SugarAutomatonUntil(b, land(a, G(env, R(n))), 0); break;
    case SUGAR_UNTIL: r = SugarAutomatonUntil(a, b, n->flag); break;
    case SUGAR_UNTIL_OVERLAP: r = SugarAutomatonUntil(a, land(b, G(env, L(n))), n->flag); break;
    case SUGAR_BEFORE: r = ignored(env, "before", a, b); break;
    case SUGAR_BEFORE_OVERLAP: r = ignored(env, "before_", a, b); break;
    case SUGAR_AND: r = land(a, b); break;
    case SUGAR_OR:
    case SUGAR_SERE_OR: r = lor(a, b); break;
    case SUGAR_IMPLIES:
      Sugar_AutomatonFree(a);
      r = lor(N(env, L(n)), b);
      break;
    case SUGAR_IFF: {
      r = land(a, b);
      Sugar_Automaton_ptr na = N(env, L(n));
      r = lor(r, land(na, N(env, R(n))));
      break;
    }
    case SUGAR_ALWAYS_SERE:
      r = SugarAutomatonAlways(closed(a));
      all_accepting(r);
      break;
    case SUGAR_NEVER_SERE: r = SugarAutomatonAlways(complement_of(env, closed(a))); break;
    case SUGAR_EVENTUALLY_SERE: r = closed(cat(true_star(), a)); break;
    case SUGAR_SUFFIX_IMPLICATION:
    case SUGAR_SERE_IMPLIES_OVERLAP:
    case SUGAR_SERE_IMPLIES_NEXT: {
      int m = 0;
      if (n->kind == SUGAR_SERE_IMPLIES_OVERLAP) m = n->flag == 2 ? 2 : implication_mode(env, n->flag, 3);
      if (n->kind == SUGAR_SERE_IMPLIES_NEXT) {
        b = cat(true1(), b);
        m = implication_mode(env, n->flag, 3);
      }
      r = SugarAutomatonImplyNFA(env, a, b, m);
      Sugar_AutomatonFree(a);
      Sugar_AutomatonFree(b);
      break;
    }
    case SUGAR_WITHIN: r = ignored(env, "within", a, b); break;
    case SUGAR_WITHIN_OVERLAP: r = ignored(env, "within_", a, b); break;
    case SUGAR_WHILENOT: r = ignored(env, "whilenot", a, b); break;
    case SUGAR_WHILENOT_OVERLAP: r = ignored(env, "whilenot_", a, b); break;
    case SUGAR_CONCAT: r = cat(a, b); break;
    case SUGAR_FUSION: r = cat(a, b, 1); break;
    case SUGAR_SERE_AND: {
      // One side matches while the other matches a prefix of it.
      Sugar_Automaton_ptr c = G(env, L(n));
      c = land(c, cat(G(env, R(n)), true_star()));
      Sugar_Automaton_ptr e = Sugar_AutomatonSubsetConstruction(c);
      Sugar_AutomatonFree(c);
      Sugar_Automaton_ptr d = land(cat(a, true_star()), b);
      r = Sugar_AutomatonSubsetConstruction(d);
      Sugar_AutomatonFree(d);
      r = lor(r, e);
      break;
    }
    case SUGAR_SERE_AND_LENGTH: {
      Sugar_Automaton_ptr d = land(a, b);
      r = Sugar_AutomatonSubsetConstruction(d);
      Sugar_AutomatonFree(d);
      break;
    }
    case SUGAR_PLUS:
      SugarAutomatonPlus(a);
      r = a;
      break;
    case SUGAR_STAR: r = bounded_repetition(env, n, a); break;
    default: unexpected_kind(__LINE__);
  }
  return pruned(r);
}

Sugar_Automaton_ptr N(TarvoEnv_ptr env, Node n)
{
  if (n == nullptr) return nullptr;
  switch (n->kind) {
    case SUGAR_TRUE: return SugarAutomatonIdentifier(nullptr, 1, n->flag);
    case SUGAR_FALSE: return SugarAutomatonIdentifier(nullptr, 0, n->flag);
    case SUGAR_ATOM: return SugarAutomatonIdentifier(atom_name(n), 1, n->flag);
    case SUGAR_NOT: return G(env, L(n));
    case SUGAR_NEVER: return SugarAutomatonEventually(G(env, L(n)));
    case SUGAR_NEVER_SERE: return closed(cat(true_star(), G(env, L(n))));
    case SUGAR_EVENTUALLY_SERE: return SugarAutomatonAlways(complement_of(env, closed(G(env, L(n)))));
    case 14:
    case 21:
    case SUGAR_WITHIN:
    case SUGAR_WITHIN_OVERLAP:
    case SUGAR_WHILENOT:
    case SUGAR_WHILENOT_OVERLAP: unexpected_kind(__LINE__);
    default: break;
  }
  if (n->kind >= SUGAR_NEXT && n->kind <= SUGAR_IFF) {
    Sugar_Automaton_ptr a = N(env, L(n));
    Sugar_Automaton_ptr b = N(env, R(n));
    Sugar_Automaton_ptr r = nullptr;
    switch (n->kind) {
      case SUGAR_NEXT: r = next_with_count(n, a); break;
      case SUGAR_ALWAYS: r = SugarAutomatonEventually(a); break;
      case SUGAR_EVENTUALLY: r = SugarAutomatonAlways(a); break;
      case SUGAR_RELEASE: r = SugarAutomatonUntil(a, b, 1); break;
      case SUGAR_UNTIL: {
        Sugar_Automaton_ptr v = SugarAutomatonUntil(b, land(a, N(env, R(n))), 0);
        r = n->flag != 0 ? v : land(v, SugarAutomatonEventually(N(env, L(n))));
        break;
      }
      case SUGAR_UNTIL_OVERLAP: {
        Sugar_Automaton_ptr v = SugarAutomatonUntil(lor(a, b), N(env, L(n)), 0);
        r = n->flag != 0 ? v : land(v, SugarAutomatonEventually(N(env, L(n))));
        break;
      }
      case SUGAR_BEFORE: r = ignored(env, "before", a, b); break;
      case SUGAR_BEFORE_OVERLAP: r = ignored(env, "before_", a, b); break;
      case SUGAR_AND: r = lor(a, b); break;
      case SUGAR_OR: r = land(a, b); break;
      case SUGAR_IMPLIES:
        Sugar_AutomatonFree(a);
        r = land(G(env, L(n)), b);
        break;
      case SUGAR_IFF: {
        r = lor(a, b);
        Sugar_Automaton_ptr ga = G(env, L(n));
        r = land(r, lor(ga, G(env, R(n))));
        break;
      }
      default: unexpected_kind(__LINE__);
    }
    return pruned(r);
  }
  if (n->kind == SUGAR_SUFFIX_IMPLICATION) {
    Sugar_Automaton_ptr g = G(env, L(n));
    Sugar_Automaton_ptr d = Sugar_AutomatonDeterministic(g);
    Sugar_AutomatonFree(g);
    Sugar_Automaton_ptr x = N(env, R(n));
    Sugar_Automaton_ptr e = Sugar_AutomatonExpand(x);
    Sugar_AutomatonFree(x);
    return pruned(cat(d, e, 1));
  }
  if (n->kind == SUGAR_ALWAYS_SERE || n->kind == SUGAR_SERE_IMPLIES_OVERLAP || n->kind == SUGAR_SERE_IMPLIES_NEXT) {
    Sugar_Automaton_ptr a, b;
    if (n->kind == SUGAR_ALWAYS_SERE) {
      a = true1();
      SugarAutomatonPlus(a);
      b = G(env, L(n));
    } else if (n->kind == SUGAR_SERE_IMPLIES_OVERLAP) {
      a = G(env, L(n));
      b = G(env, R(n));
    } else {
      a = G(env, L(n));
      b = cat(true1(), G(env, R(n)));
    }
    // Some match of the premise is followed by a word that the consequent
    // refutes: no prefix of it matches (strong), or some prefix of it leaves
    // the consequent (weak). The third form closes the consequent as the
    // positive side does, only where it cannot go on: left open, the
    // complement of {b[->] | b[->1..inf]} |-> {a} would accept the word
    // whose first letter holds a and b, which the positive side accepts too.
    SugarAutomatonPruneLocs(b);
    if (n->flag != 2) {
      SugarAutomatonClose(b);
      if (n->flag == 0) all_accepting(b);
    } else {
      for (SugarAutomatonNode* x : SugarLocSet(b->accepting))
        if (x->out_edges.empty()) SugarAutomatonNewEdgeLoop(b, x);
    }
    // The complement is pruned before the consequent's names are copied in.
    Sugar_Automaton_ptr c = pruned(SugarAutomatonNegateNFA(env, b));
    SugarAutomatonCopySymbols(c, b);
    Sugar_AutomatonFree(b);
    return pruned(cat(a, c, 1));
  }
  // The SERE operators and anything unassigned: complement the automaton
  // of the formula (which stops on an unassigned kind).
  Sugar_Automaton_ptr g = G(env, n);
  Sugar_Automaton_ptr r = SugarAutomatonNegate(g);
  Sugar_AutomatonFree(g);
  return pruned(r);
}

}  // namespace

Sugar_Automaton_ptr Sugar_AutomatonGenerate(TarvoEnv_ptr env, const SugarFormulaNode* node) { return G(env, node); }

Sugar_Automaton_ptr SugarAutomatonNot(TarvoEnv_ptr env, const SugarFormulaNode* node) { return N(env, node); }
