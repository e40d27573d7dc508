// Random operation sequences on a manager with tiny unique subtables and a
// tiny computed table, so that subtable doubling, collections (with the
// clearing of dead computed-table entries), computed-table growth and the
// death row all run many times in the middle of the recursive operators.
// Every result is compared with its truth table, and the manager's own
// consistency checks run at the end of each round.
#include "ddkFixture.h"

#include "tests/campaign.h"

#include <vector>

using namespace ddktest;

namespace {

constexpr int kVars = 10;

struct Fn {
  DdkNode* f;  // referenced
  TT t;
};

// The truth table of t with the variables of the cube quantified out.
TT existAll(TT t, unsigned cubeVars) {
  for (int v = 0; v < kVars; v++)
    if ((cubeVars >> v) & 1) t = existTT(t, v);
  return t;
}

// Truth tables here only look at the first kVars variables: the higher
// bits of an assignment copy the table of the lower ones.
TT restrictToVars(const TT& t) {
  TT r;
  for (unsigned a = 0; a < (1u << kMaxVars); a++)
    if (t[a & ((1u << kVars) - 1)]) r.set(a);
  return r;
}

TEST(PressureCampaign, OperatorsUnderCollectionsAndRehashing) {
  const int rounds = zelk_test::campaign_rounds(3, 200);
  zelk_test::CampaignRandom rnd(20261228);
  for (int round = 0; round < rounds; round++) {
    // 8 slots per subtable, 16 computed-table entries and a 160 KiB budget:
    // the tables start far too small for the functions built below, and the
    // budget makes the unique table collect instead of growing on.
    DdkManager* dd = makeManager(kVars, 8, 16, 160u << 10);
    ASSERT_NE(dd, nullptr);
    DdkNode* one = Ddk_ReadTrue(dd);
    auto keep = [&](DdkNode* f) {
      EXPECT_NE(f, nullptr);
      if (f != nullptr) Ddk_Ref(f);
      return f;
    };
    auto literal = [&]() {
      int v = rnd.pick(0, kVars - 1);
      bool neg = rnd.pick(0, 1) == 1;
      DdkNode* x = Ddk_bddIthVar(dd, v);
      return Fn{keep(Ddk_NotCond(x, neg)), restrictToVars(neg ? ~varTT(v) : varTT(v))};
    };
    std::vector<Fn> pool;
    for (int i = 0; i < 12; i++) pool.push_back(literal());
    const int steps = 3000;
    for (int s = 0; s < steps && !::testing::Test::HasFailure(); s++) {
      const Fn& a = pool[(size_t)rnd.pick(0, (int)pool.size() - 1)];
      const Fn& b = pool[(size_t)rnd.pick(0, (int)pool.size() - 1)];
      const Fn& c = pool[(size_t)rnd.pick(0, (int)pool.size() - 1)];
      Fn r;
      unsigned cubeVars = 0;
      int op = rnd.pick(0, 6);
      if (op >= 5) {
        // A positive cube of a few random variables.
        std::vector<int> idx;
        for (int v = 0; v < kVars; v++)
          if (rnd.pick(0, 2) == 0) {
            idx.push_back(v);
            cubeVars |= 1u << v;
          }
        DdkNode* cube = keep(Ddk_IndicesToCube(dd, idx.data(), (int)idx.size()));
        if (op == 5)
          r = {keep(Ddk_bddAndAbstract(dd, a.f, b.f, cube)), existAll(a.t & b.t, cubeVars)};
        else
          r = {keep(Ddk_bddExistAbstract(dd, a.f, cube)), existAll(a.t, cubeVars)};
        Ddk_IterDerefBdd(dd, cube);
      } else {
        switch (op) {
          case 0: r = {keep(Ddk_bddAnd(dd, a.f, b.f)), a.t & b.t}; break;
          case 1: r = {keep(Ddk_bddOr(dd, a.f, b.f)), a.t | b.t}; break;
          case 2: r = {keep(Ddk_bddXor(dd, a.f, b.f)), a.t ^ b.t}; break;
          case 3: r = {keep(Ddk_bddXnor(dd, a.f, b.f)), ~(a.t ^ b.t)}; break;
          default: r = {keep(Ddk_bddIte(dd, a.f, b.f, c.f)), (a.t & b.t) | (~a.t & c.t)}; break;
        }
      }
      if (r.f == nullptr) break;
      ASSERT_EQ(bddTT(dd, r.f), r.t) << "round " << round << " step " << s << " operation " << op;
      // A constant result makes room for a fresh literal, so the pool keeps
      // functions of many variables.
      size_t dst = (size_t)rnd.pick(0, (int)pool.size() - 1);
      Ddk_IterDerefBdd(dd, pool[dst].f);
      if (Ddk_Regular(r.f) == one) {
        Ddk_IterDerefBdd(dd, r.f);
        r = literal();
      }
      pool[dst] = r;
    }
    EXPECT_GT(Ddk_ReadGarbageCollections(dd), 0) << "round " << round << ": no collection ran";
    EXPECT_EQ(Ddk_DebugCheck(dd), 0) << "round " << round;
    EXPECT_EQ(Ddk_CheckKeys(dd), 0) << "round " << round;
    for (const Fn& f : pool) Ddk_IterDerefBdd(dd, f.f);
    Ddk_Quit(dd);
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
