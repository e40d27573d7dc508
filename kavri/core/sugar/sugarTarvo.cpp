// PSL properties and SEREs to automata, bottom-up over the expression: each
// operator combines the automata of its operands with the SERE and
// property constructions; negation is pushed down by duality, and
// complemented by completion where no dual construction exists. Every
// result is flushed and pruned unless the operator returns it directly.
#include "kavri/core/sugar/sugarTarvo.h"

#include "kavri/core/sugar/sugarPrint.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/psl/pslNode.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"

namespace {

StreamMgr_ptr streams(TarvoEnv_ptr env) { return (StreamMgr_ptr)TarvoEnv_get_value(env, ENV_STREAM_MANAGER); }

std::string text_of(TarvoEnv_ptr env, node_ptr e)
{
  char* s = psl_node_sprint_expr(env, e);
  std::string r = s != nullptr ? s : "";
  free(s);
  return r;
}

void print_expr(TarvoEnv_ptr env, FILE* f, node_ptr e) { fprintf(f, "%s", text_of(env, e).c_str()); }

Sugar_Automaton_ptr finish(Sugar_Automaton_ptr a)
{
  SugarAutomatonFlush(a);
  SugarAutomatonPruneLocs(a);
  return a;
}

Sugar_Automaton_ptr true1() { return SugarAutomatonIdentifier(nullptr, 0, 0); }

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

// Closed complement of a SERE automaton: a word is accepted when no prefix
// of it matches. Consumes a.
Sugar_Automaton_ptr closed_complement(TarvoEnv_ptr env, Sugar_Automaton_ptr a)
{
  SugarAutomatonPruneLocs(a);
  SugarAutomatonClose(a);
  Sugar_Automaton_ptr c = SugarAutomatonNegateNFA(env, a);
  SugarAutomatonPruneLocs(c);
  SugarAutomatonCopySymbols(c, a);
  Sugar_AutomatonFree(a);
  return c;
}

node_ptr left(node_ptr e) { return car(e); }
node_ptr right(node_ptr e) { return cdr(e); }

[[noreturn]] void unsupported(TarvoEnv_ptr env, const char* fmt, int op)
{
  FILE* err = StreamMgr_get_error_stream(streams(env));
  fprintf(err, fmt, op);
  UTILS_UNREACHABLE();
}

// The count of a next operator, 1 when absent.
int next_count(TarvoEnv_ptr env, node_ptr e)
{
  node_ptr c = right(e);
  if (c == nullptr) return 1;
  node_ptr n = car(c);
  if (n == nullptr) return 1;
  if (node_get_type(n) != NUMBER) {
    FILE* err = StreamMgr_get_error_stream(streams(env));
    fprintf(err, "In PSL expression '");
    print_expr(env, err, e);
    fprintf(err, "'\n");
    ErrorMgr_error_psl_not_supported_feature_next_number(
        (ErrorMgr_ptr)TarvoEnv_get_value(env, ENV_ERROR_MANAGER));
  }
  return node_get_int(n);
}

Sugar_Automaton_ptr next_op(TarvoEnv_ptr env, node_ptr e, Sugar_Automaton_ptr a)
{
  const int op = node_get_type(e);
  const int n = next_count(env, e);
  const bool weak = op == PSL_NEXT || op == PSL_X;
  for (int k = 0; k < n; ++k) {
    Sugar_Automaton_ptr w = cat(true1(), a);
    if (weak) w->accepting.push_back(w->initial_sets[0][0]);
    a = w;
  }
  return a;
}

bool is_sere(node_ptr e) { return psl_node_is_sere(e); }

// A propositional expression whose operator the property translations do
// not take apart (a comparison, arithmetic, a case or bit expression): it
// is one atom named by its text. The Boolean connectives are translated
// operand by operand. Left to the operator tables, a valid property such as
// G ((x = 1) & a) would end the run as an unknown operator.
bool is_opaque_atom(node_ptr e)
{
  switch (node_get_type(e)) {
    case IMPLIES:
    case IFF:
    case OR:
    case AND: return false;
    default: return PslNode_is_propositional(e) && !is_sere(e);
  }
}

Sugar_Automaton_ptr G(TarvoEnv_ptr env, node_ptr e);
Sugar_Automaton_ptr N(TarvoEnv_ptr env, node_ptr e);

// The 1011 node that a 1012 node stands for: premise |-> !consequence,
// strong, under NOT.
node_ptr diamond_as_suffix(TarvoEnv_ptr env, node_ptr e)
{
  NodeMgr_ptr m = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  node_ptr pair = left(e);
  node_ptr inner = NodeMgr_find_node(m, PSL_SUFFIX_OVERLAP,
                                     NodeMgr_find_node(m, COLON, car(pair), NodeMgr_find_node(m, NOT, cdr(pair), nullptr)),
                                     NodeMgr_find_node(m, NOT, nullptr, nullptr));
  return NodeMgr_find_node(m, NOT, inner, nullptr);
}

void check_supported(TarvoEnv_ptr env, int op)
{
  if (op == PSL_REPLPROP) {
    fprintf(StreamMgr_get_error_stream(streams(env)), "Sugar_TarvoAutomatonGenerate: Unexpected \"forall\" construct\n");
    UTILS_UNREACHABLE();
  }
  if (op >= PSL_WITHIN_STRONG && op <= PSL_WITHIN_INCL)
    unsupported(env, "Sugar_TarvoAutomatonGenerate: within_* \"%d\" operator not yet handled\n", op);
  if (op >= PSL_WHILENOT_STRONG && op <= PSL_WHILENOT_INCL)
    unsupported(env, "Sugar_TarvoAutomatonGenerate: whilenot_* \"%d\" operator not yet handled\n", op);
  if (op >= PSL_NEXT_EVENT_A_STRONG && op <= PSL_NEXT_E)
    unsupported(env, "Sugar_TarvoAutomatonGenerate: next_* \"%d\" operator not yet handled\n", op);
}

Sugar_Automaton_ptr G(TarvoEnv_ptr env, node_ptr e)
{
  if (e == nullptr) return nullptr;
  const int op = node_get_type(e);
  if (op == TRUEEXP || op == FALSEEXP) return SugarAutomatonIdentifier(nullptr, op == FALSEEXP, 1);
  if (psl_node_is_id(e)) return finish(SugarAutomatonIdentifier(text_of(env, e).c_str(), 0, 1));
  if (op == NOT || op == PSL_TILDE) return N(env, left(e));
  check_supported(env, op);
  if (is_opaque_atom(e)) return finish(SugarAutomatonIdentifier(text_of(env, e).c_str(), 0, 1));
  node_ptr a = left(e), b = right(e);
  Sugar_Automaton_ptr r = nullptr;
  switch (op) {
    case IMPLIES: r = lor(N(env, a), G(env, b)); break;
    case IFF: r = lor(land(G(env, a), G(env, b)), land(N(env, a), N(env, b))); break;
    case OR: r = lor(G(env, a), G(env, b)); break;
    case AND: r = land(G(env, a), G(env, b)); break;
    case RELEASES: r = SugarAutomatonUntil(G(env, b), land(G(env, a), G(env, b)), 0); break;
    case UNTIL:
    case PSL_UNTIL_STRONG: r = SugarAutomatonUntil(G(env, a), G(env, b), 1); break;
    case PSL_UNTIL:
    case PSL_W: r = SugarAutomatonUntil(G(env, a), G(env, b), 0); break;
    case PSL_UNTIL_STRONG_INCL:
    case PSL_UNTIL_INCL:
      r = SugarAutomatonUntil(G(env, a), land(G(env, b), G(env, a)), op == PSL_UNTIL_STRONG_INCL);
      break;
    case PSL_BEFORE_STRONG:
    case PSL_BEFORE:
      r = SugarAutomatonUntil(N(env, b), land(G(env, a), N(env, b)), op == PSL_BEFORE_STRONG);
      break;
    case PSL_BEFORE_STRONG_INCL:
    case PSL_BEFORE_INCL: r = SugarAutomatonUntil(N(env, b), G(env, a), op == PSL_BEFORE_STRONG_INCL); break;
    case OP_GLOBAL:
    case PSL_ALWAYS: {
      Sugar_Automaton_ptr x = G(env, a);
      if (is_sere(a)) SugarAutomatonClose(x);
      r = SugarAutomatonAlways(x);
      break;
    }
    case OP_FUTURE:
    case PSL_EVENTUALLY_STRONG:
      r = is_sere(a) ? closed(cat(SugarAutomatonSelfLoopIdentifier(nullptr, 0), G(env, a)))
                     : SugarAutomatonEventually(G(env, a));
      break;
    case PSL_NEVER:
      if (!is_sere(a)) return SugarAutomatonAlways(N(env, a));
      r = SugarAutomatonAlways(closed_complement(env, G(env, a)));
      break;
    case PSL_SUFFIX_OVERLAP: {
      node_ptr premise = car(a), consequence = cdr(a);
      const int f = is_sere(consequence) ? 1 : 0;
      if (f) StreamMgr_print_output(streams(env), "-- Dorn Suff imp with sere: strong = %d\n", 1);
      Sugar_Automaton_ptr p = G(env, premise), q = G(env, consequence);
      r = SugarAutomatonImplyNFA(env, p, q, f);
      Sugar_AutomatonFree(p);
      Sugar_AutomatonFree(q);
      break;
    }
    case PSL_SUFFIX_NONOVERLAP: {
      // As for the overlapping form, only a SERE consequent is closed by
      // self-loops on its accepting locations: closing a property automaton
      // would let a branch of always stop checking ({a} |=> G b would hold
      // on a word where b fails two letters after a).
      Sugar_Automaton_ptr p = G(env, car(a)), q = cat(true1(), G(env, cdr(a)));
      r = SugarAutomatonImplyNFA(env, p, q, is_sere(cdr(a)) ? 1 : 0);
      Sugar_AutomatonFree(p);
      Sugar_AutomatonFree(q);
      break;
    }
    case PSL_SUFFIX_DIAMOND: return G(env, diamond_as_suffix(env, e));
    case PSL_NEXT_STRONG:
    case PSL_X_STRONG:
    case PSL_NEXT:
    case PSL_X: r = next_op(env, e, G(env, a)); break;
    default:
      if (is_sere(e)) {
        r = SugarTarvoAutomatonSere(env, e);
        break;
      }
      {
        FILE* err = StreamMgr_get_error_stream(streams(env));
        fprintf(err, "Sugar_TarvoAutomatonGenerate: unknown PSL operator %d\n", op);
        fprintf(err, "--- PSL expression = ");
        print_expr(env, err, e);
        fprintf(err, "\n");
        UTILS_UNREACHABLE();
      }
  }
  return finish(r);
}

Sugar_Automaton_ptr N(TarvoEnv_ptr env, node_ptr e)
{
  if (e == nullptr) return nullptr;
  const int op = node_get_type(e);
  if (op == TRUEEXP || op == FALSEEXP) return SugarAutomatonIdentifier(nullptr, op == TRUEEXP, 1);
  if (psl_node_is_id(e)) return finish(SugarAutomatonIdentifier(text_of(env, e).c_str(), 1, 1));
  if (op == NOT || op == PSL_TILDE) return G(env, left(e));
  check_supported(env, op);
  if (is_opaque_atom(e)) return finish(SugarAutomatonIdentifier(text_of(env, e).c_str(), 1, 1));
  node_ptr a = left(e), b = right(e);
  Sugar_Automaton_ptr r = nullptr;
  switch (op) {
    case IMPLIES: r = land(G(env, a), N(env, b)); break;
    case IFF: r = land(lor(N(env, a), N(env, b)), lor(G(env, a), G(env, b))); break;
    case OR: r = land(N(env, a), N(env, b)); break;
    case AND: r = lor(N(env, a), N(env, b)); break;
    case UNTIL:
    case PSL_UNTIL_STRONG: r = SugarAutomatonUntil(N(env, b), land(N(env, b), N(env, a)), 0); break;
    case PSL_UNTIL:
    case PSL_W:
      r = land(SugarAutomatonUntil(N(env, b), land(N(env, b), N(env, a)), 0), SugarAutomatonEventually(N(env, a)));
      break;
    case PSL_UNTIL_STRONG_INCL: r = SugarAutomatonUntil(lor(N(env, a), N(env, b)), N(env, a), 0); break;
    case PSL_UNTIL_INCL:
      r = land(SugarAutomatonUntil(lor(N(env, a), N(env, b)), N(env, a), 0), SugarAutomatonEventually(N(env, a)));
      break;
    case RELEASES: r = SugarAutomatonUntil(N(env, a), N(env, b), 1); break;
    case PSL_BEFORE_STRONG:
    case PSL_BEFORE:
    case PSL_BEFORE_STRONG_INCL:
    case PSL_BEFORE_INCL: {
      // The negation of a before b is the until that lets b come first:
      // (!a | b) until b for the exclusive forms, !a until (b & !a) for
      // the inclusive ones; a strong form's negation is weak and the other
      // way round.
      const bool incl = op == PSL_BEFORE_STRONG_INCL || op == PSL_BEFORE_INCL;
      const bool strong = op == PSL_BEFORE_STRONG || op == PSL_BEFORE_STRONG_INCL;
      r = incl ? SugarAutomatonUntil(N(env, a), land(G(env, b), N(env, a)), strong ? 0 : 1)
               : SugarAutomatonUntil(lor(N(env, a), G(env, b)), G(env, b), strong ? 0 : 1);
      break;
    }
    case OP_GLOBAL:
    case PSL_ALWAYS:
      if (is_sere(a)) {
        Sugar_Automaton_ptr p = true1();
        SugarAutomatonPlus(p);
        r = cat(p, closed_complement(env, G(env, a)), 1);
      } else {
        r = SugarAutomatonEventually(N(env, a));
      }
      break;
    case OP_FUTURE:
    case PSL_EVENTUALLY_STRONG:
      r = is_sere(a) ? SugarAutomatonAlways(closed_complement(env, G(env, a))) : SugarAutomatonAlways(N(env, a));
      break;
    case PSL_NEVER:
      r = is_sere(a) ? closed(cat(SugarAutomatonSelfLoopIdentifier(nullptr, 0), G(env, a)))
                     : SugarAutomatonEventually(G(env, a));
      break;
    case PSL_SUFFIX_OVERLAP:
    case PSL_SUFFIX_NONOVERLAP: {
      node_ptr premise = car(a), consequence = cdr(a);
      if (is_sere(consequence)) {
        Sugar_Automaton_ptr c = G(env, consequence);
        if (op == PSL_SUFFIX_NONOVERLAP) c = cat(true1(), c);
        r = cat(G(env, premise), closed_complement(env, c), 1);
      } else {
        Sugar_Automaton_ptr g = G(env, premise);
        Sugar_Automaton_ptr d = Sugar_AutomatonDeterministic(g);
        Sugar_AutomatonFree(g);
        Sugar_Automaton_ptr n = N(env, consequence);
        Sugar_Automaton_ptr x = Sugar_AutomatonExpand(n);
        Sugar_AutomatonFree(n);
        if (op == PSL_SUFFIX_NONOVERLAP) x = cat(true1(), x);
        r = cat(d, x, 1);
      }
      break;
    }
    case PSL_SUFFIX_DIAMOND: {
      NodeMgr_ptr m = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
      node_ptr pair = left(e);
      return G(env, NodeMgr_find_node(m, PSL_SUFFIX_OVERLAP,
                                      NodeMgr_find_node(m, COLON, car(pair), NodeMgr_find_node(m, NOT, cdr(pair), nullptr)),
                                      NodeMgr_find_node(m, NOT, nullptr, nullptr)));
    }
    case PSL_NEXT_STRONG:
    case PSL_X_STRONG:
    case PSL_NEXT:
    case PSL_X: r = next_op(env, e, N(env, a)); break;
    default:
      if (is_sere(e)) {
        Sugar_Automaton_ptr s = SugarTarvoAutomatonSere(env, e);
        r = SugarAutomatonNegate(s);
        Sugar_AutomatonFree(s);
        break;
      }
      fprintf(StreamMgr_get_error_stream(streams(env)), "Sugar_TarvoAutomatonGenerate: unknown PSL operator %d\n", op);
      UTILS_UNREACHABLE();
  }
  return finish(r);
}

Sugar_Automaton_ptr star_of(Sugar_Automaton_ptr a)
{
  SugarAutomatonStar(a);
  return a;
}

// Copies of the repeated SERE (or TRUE1 for a bare repetition), one per use.
Sugar_Automaton_ptr copies(const std::function<Sugar_Automaton_ptr()>& mk, int n)
{
  if (n <= 0) return SugarAutomatonEpsilon();
  Sugar_Automaton_ptr a = mk();
  for (int i = 1; i < n; ++i) a = cat(a, mk());
  return a;
}

// The tail of hi - lo further copies, accepting after each complete copy.
Sugar_Automaton_ptr optional_copies(const std::function<Sugar_Automaton_ptr()>& mk, int k)
{
  Sugar_Automaton_ptr q = mk();
  SugarLocSet acc = q->accepting;
  for (int i = 1; i < k; ++i) {
    q = cat(q, mk());
    acc.insert(acc.end(), q->accepting.begin(), q->accepting.end());
  }
  q->accepting = acc;
  return q;
}

Sugar_Automaton_ptr repetition(TarvoEnv_ptr env, node_ptr e)
{
  node_ptr inner = car(e);
  const int kind = node_get_type(inner);
  node_ptr sub = car(inner);
  node_ptr count = cdr(e);
  bool ranged = false, inf = false;
  int lo = -1, hi = -1;
  if (count != nullptr) {
    if (node_get_type(count) == PSL_RANGE) {
      ranged = true;
      lo = node_get_int(car(count));
      inf = psl_node_is_infinite(cdr(count));
      if (!inf) hi = node_get_int(cdr(count));
    } else {
      lo = node_get_int(count);
    }
  }
  if (kind == PSL_STAR || kind == PSL_PLUS) {
    auto mk = [&]() { return sub != nullptr ? SugarTarvoAutomatonSere(env, sub) : true1(); };
    if (kind == PSL_PLUS) {
      Sugar_Automaton_ptr a = mk();
      SugarAutomatonPlus(a);
      return a;
    }
    if (count == nullptr) return star_of(mk());
    if (!ranged) return copies(mk, lo);
    Sugar_Automaton_ptr head = copies(mk, lo);
    if (inf) return cat(head, star_of(mk()));
    SugarLocSet acc = head->accepting;
    for (int i = lo; i < hi; ++i) {
      head = cat(head, mk());
      acc.insert(acc.end(), head->accepting.begin(), head->accepting.end());
    }
    head->accepting = acc;
    return head;
  }
  if (kind != PSL_STAREQ && kind != PSL_STARMINUSGT) {
    fprintf(StreamMgr_get_error_stream(streams(env)),
            "SugarTarvoAutomatonSere: unknown PSL SERE Repetition operator %d\n", kind);
    UTILS_UNREACHABLE();
  }
  node_ptr boolean = sub;
  while (boolean != nullptr && node_get_type(boolean) == PSL_SEREBRACKETS) boolean = car(boolean);
  const std::string b = text_of(env, boolean);
  auto go = [&]() { return SugarAutomatonGoto(b.c_str()); };
  auto not_b_star = [&]() { return star_of(SugarAutomatonIdentifier(b.c_str(), 1, 0)); };
  const bool eq = kind == PSL_STAREQ;
  // b[=k] ends anywhere before the next b (NotB* after the k-th goto);
  // b[->k] ends on the k-th b. Zero occurrences are !b[*] and the empty
  // word: a single goto for a zero count would match {b[=0]} and {b[->0]}
  // on the words with one b.
  auto zero = [&]() { return eq ? not_b_star() : SugarAutomatonEpsilon(); };
  auto after = [&](Sugar_Automaton_ptr a) { return eq ? cat(a, not_b_star()) : a; };
  if (count == nullptr) return go();
  if (!ranged) return lo <= 0 ? zero() : after(copies(go, lo));
  if (inf) {
    // At least lo occurrences: lo gotos, then anything (=) or nothing or
    // anything ending on b (->). Without the empty word, {b[->2:inf]} would
    // not match "b b", which ends on its second b.
    Sugar_Automaton_ptr tail = eq ? cat(not_b_star(), star_of(true1()))
                                  : lor(SugarAutomatonEpsilon(), cat(star_of(true1()),
                                                                     SugarAutomatonIdentifier(b.c_str(), 0, 0)));
    if (lo <= 0) return tail;
    return cat(copies(go, lo), tail);
  }
  // lo..hi occurrences: the lo mandatory gotos, then a tail of hi - lo
  // gotos accepting after each of them; the whole also accepts after the
  // mandatory ones alone (the tail's empty word).
  // No mandatory goto: zero occurrences match too, so the tail is joined
  // with the empty word ({b[=0:2]} matches "!b", {b[->0:2]} the empty word).
  if (lo <= 0) return after(hi > 0 ? lor(SugarAutomatonEpsilon(), optional_copies(go, hi)) : SugarAutomatonEpsilon());
  Sugar_Automaton_ptr r = copies(go, lo);
  SugarLocSet acc = r->accepting;
  for (int i = lo; i < hi; ++i) {
    r = cat(r, go());
    acc.insert(acc.end(), r->accepting.begin(), r->accepting.end());
  }
  r->accepting = acc;
  return after(r);
}

}  // namespace

Sugar_Automaton_ptr Sugar_TarvoAutomatonGenerate(TarvoEnv_ptr env, node_ptr property) { return G(env, property); }

Sugar_Automaton_ptr SugarTarvoAutomatonNot(TarvoEnv_ptr env, node_ptr property) { return N(env, property); }

Sugar_Automaton_ptr SugarTarvoAutomatonSere(TarvoEnv_ptr env, node_ptr e)
{
  if (e == nullptr) return nullptr;
  const int op = node_get_type(e);
  if (op == TRUEEXP || op == FALSEEXP) return SugarAutomatonIdentifier(nullptr, op == FALSEEXP, 0);
  if (!is_sere(e) && PslNode_is_propositional(e))
    return finish(SugarAutomatonIdentifier(text_of(env, e).c_str(), 0, 0));
  Sugar_Automaton_ptr r = nullptr;
  switch (op) {
    case PSL_SEREBRACKETS:
    case PSL_SERECOMPOUND: r = SugarTarvoAutomatonSere(env, car(e)); break;
    case PSL_2AMPERSAND: {
      Sugar_Automaton_ptr p = land(SugarTarvoAutomatonSere(env, car(e)), SugarTarvoAutomatonSere(env, cdr(e)));
      r = Sugar_AutomatonSubsetConstruction(p);
      Sugar_AutomatonFree(p);
      break;
    }
    case AND: {
      node_ptr a = car(e), b = cdr(e);
      {
        Sugar_Automaton_ptr p1 = land(SugarTarvoAutomatonSere(env, a),
                                      cat(SugarTarvoAutomatonSere(env, b), SugarAutomatonSelfLoopIdentifier(nullptr, 0)));
        Sugar_Automaton_ptr p2 = land(cat(SugarTarvoAutomatonSere(env, a), SugarAutomatonSelfLoopIdentifier(nullptr, 0)),
                                      SugarTarvoAutomatonSere(env, b));
        Sugar_Automaton_ptr d1 = Sugar_AutomatonSubsetConstruction(p1);
        Sugar_Automaton_ptr d2 = Sugar_AutomatonSubsetConstruction(p2);
        Sugar_AutomatonFree(p1);
        Sugar_AutomatonFree(p2);
        r = lor(d1, d2);
      }
      break;
    }
    case PSL_SERECONCAT: r = cat(SugarTarvoAutomatonSere(env, car(e)), SugarTarvoAutomatonSere(env, cdr(e))); break;
    case PSL_SEREFUSION: r = cat(SugarTarvoAutomatonSere(env, car(e)), SugarTarvoAutomatonSere(env, cdr(e)), 1); break;
    case OR: r = lor(SugarTarvoAutomatonSere(env, car(e)), SugarTarvoAutomatonSere(env, cdr(e))); break;
    case PSL_SEREREPEATED: r = repetition(env, e); break;
    default:
      fprintf(StreamMgr_get_error_stream(streams(env)), "SugarTarvoAutomatonSere: unknown PSL SERE operator %d\n", op);
      UTILS_UNREACHABLE();
  }
  return finish(r);
}
