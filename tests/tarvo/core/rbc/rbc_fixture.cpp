/*
 * Gives the circuit tests a working environment and two separate ways to compute what a formula
 * means. random_formula grows each subformula twice, as an ExprPool entry and as a circuit vertex,
 * so that ExprPool::eval and eval_circuit can be run on the same variable words and compared. The
 * words come from assignment_words and carry 64 assignments each, one per bit. Circuit handles
 * belong to the manager inside RbcFixtureEnv, so they must not be used after that object is gone.
 */
#include "rbc_fixture.h"

#include <unordered_map>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"

RbcFixtureEnv::RbcFixtureEnv() {
  // The packages are set up inside env, so it comes first and the manager last; the destructor
  // undoes the steps in exactly the reverse order.
  env = TarvoEnv_create();
  Stream_init(env);
  init_string(env);
  Opt_Pkg_init(env);
  Error_init(env);
  node_init(env);  // clause extraction takes its pending-list cells from here
  mgr = Rbc_ManagerAlloc(env, 0);
}

RbcFixtureEnv::~RbcFixtureEnv() {
  Rbc_ManagerFree(mgr);
  node_quit(env);
  Error_quit(env);
  Opt_Pkg_deinit(env);
  quit_string(env);
  Stream_quit(env);
  TarvoEnv_destroy(env);
}

std::string capture(const std::function<void(FILE*)>& write) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* out = open_memstream(&buf, &len);
  write(out);
  // buf and len are settled only once the stream is flushed or closed, so the close must come
  // before the copy.
  fclose(out);
  std::string s(buf, len);
  free(buf);
  return s;
}

std::string RbcFixtureEnv::sexpr(RbcNode f) {
  return capture([&](FILE* out) { Rbc_OutputSexpr(mgr, f, out); });
}

uint64_t ExprPool::eval(int root, const std::vector<uint64_t>& vars) const {
  // Children always have smaller indices, so one pass up to root suffices.
  std::vector<uint64_t> v((size_t)root + 1);
  for (int i = 0; i <= root; ++i) {
    const Expr& e = nodes[(size_t)i];
    auto k = [&](int j) { return v[(size_t)e.kids[(size_t)j]]; };
    switch (e.op) {
      case Expr::Var: v[(size_t)i] = vars[(size_t)e.var]; break;
      case Expr::True: v[(size_t)i] = ~0ull; break;
      case Expr::False: v[(size_t)i] = 0; break;
      case Expr::Not: v[(size_t)i] = ~k(0); break;
      case Expr::And: v[(size_t)i] = k(0) & k(1); break;
      case Expr::Or: v[(size_t)i] = k(0) | k(1); break;
      // Equal bits give 1: for low bits 1100 and 1010 the xor is 0110 and the result ends in 1001.
      case Expr::Iff: v[(size_t)i] = ~(k(0) ^ k(1)); break;
      case Expr::Xor: v[(size_t)i] = k(0) ^ k(1); break;
      case Expr::Ite: v[(size_t)i] = (k(0) & k(1)) | (~k(0) & k(2)); break;
    }
  }
  return v[(size_t)root];
}

int random_formula(RbcFixtureEnv& e, ExprPool& pool, std::mt19937& rng, int nvars, int ops,
                   RbcNode* out) {
  // Subformulas are reused often (shared vertices, opposite literals and
  // repeated operands exercise the simplification rules).
  std::vector<std::pair<int, RbcNode>> made;
  for (int i = 0; i < nvars; ++i) made.push_back({pool.add({Expr::Var, i, {}}), e.var(i)});
  if (rng() % 8 == 0) made.push_back({pool.add({Expr::True, 0, {}}), e.one()});
  auto pick = [&]() {
    // Prefer recent subformulas so the result is deep, not just wide.
    const size_t n = made.size();
    // back counts from the newest entry. Two picks in three stay within the last six, the rest
    // range over everything made so far.
    const size_t back = rng() % 3 == 0 ? rng() % n : rng() % (n < 6 ? n : 6);
    auto p = made[n - 1 - back];
    // The negation enters the pool before the operator that uses it, which keeps child indices
    // below their parent's as eval requires.
    if (rng() % 3 == 0) p = {pool.add({Expr::Not, 0, {p.first}}), e.no(p.second)};
    return p;
  };
  for (int k = 0; k < ops; ++k) {
    auto a = pick();
    auto b = pick();
    const int which = (int)(rng() % 10);
    std::pair<int, RbcNode> r;
    if (which < 4) r = {pool.add({Expr::And, 0, {a.first, b.first}}), e.land(a.second, b.second)};
    else if (which < 6) r = {pool.add({Expr::Or, 0, {a.first, b.first}}), e.lor(a.second, b.second)};
    else if (which < 7) r = {pool.add({Expr::Iff, 0, {a.first, b.first}}), e.iff(a.second, b.second)};
    else if (which < 8) {
      r = {pool.add({Expr::Xor, 0, {a.first, b.first}}),
           Rbc_MakeXor(e.mgr, a.second, b.second, 0)};
    } else {
      auto c = pick();
      r = {pool.add({Expr::Ite, 0, {a.first, b.first, c.first}}),
           e.ite(a.second, b.second, c.second)};
    }
    made.push_back(r);
  }
  *out = made.back().second;
  return made.back().first;
}

uint64_t eval_circuit(RbcNode f, const std::vector<uint64_t>& vars) {
  std::unordered_map<uintptr_t, uint64_t> memo;  // positive vertex -> value
  // The low bit of a handle marks negation. Clearing it lets f and its negation share one memo
  // entry.
  auto regular = [](RbcNode h) { return (uintptr_t)h & ~(uintptr_t)1; };
  auto neg = [](RbcNode h) { return ((uintptr_t)h & 1) != 0; };
  auto value = [&](RbcNode h) {
    const uint64_t v = memo.at(regular(h));
    return neg(h) ? ~v : v;
  };
  std::vector<std::pair<RbcNode, int>> stack{{(RbcNode)regular(f), 0}};
  while (!stack.empty()) {
    const RbcNode v = stack.back().first;
    const int state = stack.back().second;
    // Two parents can both push a vertex before it has a value, so a later copy is dropped here.
    if (memo.count(regular(v))) {
      stack.pop_back();
      continue;
    }
    const int n = Rbc_GetOperandCount(v);
    if (state == 0 && n > 0) {
      // Marked before the operands are pushed, because afterwards back() is a different entry.
      stack.back().second = 1;
      for (int i = 0; i < n; ++i) {
        RbcNode op = (RbcNode)regular(Rbc_GetOperand(v, i));
        if (!memo.count((uintptr_t)op)) stack.push_back({op, 0});
      }
      continue;
    }
    uint64_t r;
    if (Rbc_is_top(v)) r = ~0ull;
    else if (Rbc_is_var(v)) r = vars.at((size_t)Rbc_GetVarIndex(v));
    else if (Rbc_is_and(v)) r = value(Rbc_GetOperand(v, 0)) & value(Rbc_GetOperand(v, 1));
    else if (Rbc_is_iff(v)) r = ~(value(Rbc_GetOperand(v, 0)) ^ value(Rbc_GetOperand(v, 1)));
    else {
      const uint64_t i = value(Rbc_GetOperand(v, 0));
      r = (i & value(Rbc_GetOperand(v, 1))) | (~i & value(Rbc_GetOperand(v, 2)));
    }
    memo[regular(v)] = r;
    stack.pop_back();
  }
  const uint64_t v = memo.at(regular(f));
  return neg(f) ? ~v : v;
}

std::vector<uint64_t> assignment_words(int n, uint64_t base) {
  std::vector<uint64_t> w((size_t)n, 0);
  for (int b = 0; b < 64; ++b) {
    const uint64_t a = base + (uint64_t)b;
    for (int i = 0; i < n; ++i) {
      // With base 0, variable 0 is set in the odd assignments, giving 0xAAAA...AA, and variable 1
      // gives 0xCCCC...CC.
      if ((a >> i) & 1) w[(size_t)i] |= 1ull << b;
    }
  }
  return w;
}
