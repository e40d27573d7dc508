// `time` in dependency analysis and predicate extraction once the timed
// walkers are installed: no variable dependency, and a predicate subject of
// its own (the core walkers do not know the node).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "kavri/core/time/walker/TimedPne.h"
#include "tarvo/core/compile/compileCone.h"
#include "tarvo/core/compile/pne/pne.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/compile/dependency/DependencyBase.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/node/Set.h"
#include "timed_env.h"

TEST(TimedPne, TimeHasNoDependenciesAndIsAPredicateSubject)
{
  TimedModel m("@TIME_DOMAIN discrete\nMODULE main\nVAR x : clock; s : boolean;\n", true);
  ASSERT_TRUE(m.ok) << m.take_err();
  TimedDependencyPkg_init(m.env);
  TimedPredicateNormaliserPkg_init(m.env);
  TimedPredicateExtractorPkg_init(m.env);
  node_ptr time_ge = m.find(GE, m.find(TIME), m.num(5));
  node_ptr e = m.find(AND, time_ge, m.find(LE, m.var("x"), m.num(3)));
  std::set<std::string> deps, preds;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(m.env), [&] {
    Set_t d = Formula_GetDependencies(m.st(), m.find(AND, e, m.var("s")), nullptr);
    SET_FOREACH(d, it) deps.insert(m.text((node_ptr)Set_GetMember(d, it)));
    Set_ReleaseSet(d);
    auto pe = MasterCompilePredicateExtractor_create(m.st(), false);
    MasterCompilePredicateExtractor_compute_preds(pe, e);
    Set_t p = MasterCompilePredicateExtractor_get_all_preds(pe);
    SET_FOREACH(p, it) preds.insert(m.text((node_ptr)Set_GetMember(p, it)));
    MasterCompilePredicateExtractor_destroy(pe);
  });
  ASSERT_TRUE(ok) << m.take_err();
  EXPECT_EQ(deps, (std::set<std::string>{"x", "s"}));
  EXPECT_EQ(preds, (std::set<std::string>{"time >= 5", "x <= 3"}));
  TimedPredicateExtractorPkg_quit(m.env);
  TimedPredicateNormaliserPkg_quit(m.env);
  TimedDependencyPkg_quit(m.env);
}

// The timed dependency walker stands in the extended one's place once,
// answers `time` from and into the cache, and gives the extended walker
// back when the timed package stops (the extended packages start again
// over it).
TEST(TimedPne, TimedDependencyWalkerTakesTheExtendedPlace)
{
  TimedModel m("@TIME_DOMAIN discrete\nMODULE main\nVAR x : clock; s : boolean;\n", true);
  ASSERT_TRUE(m.ok) << m.take_err();
  auto master = (MasterNodeWalker_ptr)TarvoEnv_get_value(m.env, ENV_DEPENDENCY);
  TimedDependencyPkg_init(m.env);
  EXPECT_EQ(MasterNodeWalker_get_walker(master, "Kavri Dependency core"), nullptr);
  auto w = (DependencyBase_ptr)MasterNodeWalker_get_walker(master, "Timed Dependency core");
  ASSERT_NE(w, nullptr);
  hash_ptr cache = formula_dependency_get_hash(master, m.st());
  node_ptr time = m.find(TIME);
  Set_t d = w->get_dependencies(w, m.st(), time, nullptr, VFT_CNIF, false, DEPENDENCY_UNTIMED_CURRENT, cache);
  EXPECT_TRUE(Set_IsEmpty(d));
  Set_ReleaseSet(d);
  Tuple5_TAG key;
  formula_dependency_mk_hash_key(time, nullptr, VFT_CNIF, false, DEPENDENCY_UNTIMED_CURRENT, &key);
  EXPECT_EQ(formula_dependency_lookup_hash(cache, &key), (node_ptr)DEPENDENCY_MEMO_EMPTY);
  // Other nodes are the extended walker's: x @F~ s depends on both.
  d = w->get_dependencies(w, m.st(), m.find(AT_NEXT, m.var("x"), m.var("s")), nullptr, VFT_CNIF, false,
                          DEPENDENCY_UNTIMED_CURRENT, cache);
  EXPECT_EQ(Set_GiveCardinality(d), 2);
  Set_ReleaseSet(d);
  // time_until is translated away before any dependency question.
  EXPECT_EXIT(w->get_dependencies(w, m.st(), m.find(TIME_UNTIL, m.var("s")), nullptr, VFT_CNIF, false,
                                  DEPENDENCY_UNTIMED_CURRENT, nullptr),
              testing::ExitedWithCode(4), "reached invalid code");
  TimedDependencyPkg_quit(m.env);
  EXPECT_EQ(MasterNodeWalker_get_walker(master, "Timed Dependency core"), nullptr);
  EXPECT_NE(MasterNodeWalker_get_walker(master, "Kavri Dependency core"), nullptr);
  KavriDependencyPkg_init(m.env);  // no range collision
  TimedDependencyPkg_init(m.env);
  EXPECT_NE(MasterNodeWalker_get_walker(master, "Timed Dependency core"), nullptr);
}
