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
