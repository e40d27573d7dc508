// Start and stop of the hybrid front end: restarts leave one walker of each
// name and keep the options; the options are registered once.
#include <string>

#include "dravin/core/compile/DravinCompileStruct.h"
#include "dravin/core/dravin.h"
#include "dravin/core/parser/lumo_fixture.h"
#include "dravin/core/utils/dravinWalkers.h"
#include "tarvo/core/node/NodeWalker.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/Logger.h"

namespace {

using DravinPkg = LumoTest;

// Finds the master walker stored in the environment under key and asks it for a walker by name; a
// null answer counts as not registered. The answer is only yes or no, so a walker registered twice
// looks the same as one registered once, and the restart test counts the list entries itself.
bool registered(TarvoEnv_ptr env, const char* key, const char* name)
{
  auto master = (MasterNodeWalker_ptr)TarvoEnv_get_value(env, key);
  return MasterNodeWalker_get_walker(master, name) != nullptr;
}

// The order of steps matters: defaults are read before anything is set, two options are changed,
// the front end is shut down and started again, and then walkers, flags, status and options are
// compared with what was there before.
TEST_F(DravinPkg, RestartKeepsOptionsAndOneWalkerEach)
{
  OptsHandler_ptr opts = OptsHandler_of(t.env);
  EXPECT_STREQ(OptsHandler_get_string_option_value(opts, "dravin_event_symbol"), "EVENT");
  EXPECT_STREQ(OptsHandler_get_string_option_value(opts, "dravin_time_symbol"), "time");
  EXPECT_STREQ(OptsHandler_get_string_option_value(opts, "dravin_delta_symbol"), "delta");
  EXPECT_STREQ(OptsHandler_get_string_option_value(opts, "dravin_not_time_event_value"), "discrete");
  EXPECT_STREQ(OptsHandler_get_string_option_value(opts, "dravin_time_event_value"), "timed");
  EXPECT_STREQ(OptsHandler_get_string_option_value(opts, "dravin_global_time"), "global_time_event");
  EXPECT_STREQ(OptsHandler_get_string_option_value(opts, "dravin_stutter_event_value"), "stutter");
  // Neither value is a default, so a later registration that wrote the defaults back would show up
  // as "stutter" or "EVENT".
  OptsHandler_set_option_value(opts, "dravin_stutter_event_value", "__dravin_stutter__");
  OptsHandler_set_option_value(opts, "dravin_event_symbol", "EV");
  Dravin_init_opt(t.env);  // a second registration changes nothing
  EXPECT_STREQ(OptsHandler_get_string_option_value(opts, "dravin_event_symbol"), "EV");

  auto status = (DravinCompileStruct_ptr)TarvoEnv_get_value(t.env, DRAVIN_ENV_COMPILE_STRUCT);
  // Writes to the status word before the shutdown, so that the 0 expected at the end is not merely
  // a word nobody touched.
  DravinCompileStruct_set_status(status, DRAVIN_STATUS_MODEL_READ);
  Dravin_reset(t.env);
  Dravin_quit(t.env);
  EXPECT_FALSE(registered(t.env, ENV_WFF_PRINTER, DRAVIN_PRINTER_NAME));
  EXPECT_FALSE(registered(t.env, ENV_FLATTENER, "DRAVIN FLATTENER"));
  EXPECT_FALSE(registered(t.env, ENV_DEPENDENCY, "DRAVIN DEPENDENCY"));
  EXPECT_FALSE(registered(t.env, ENV_FLATTENER, "HRELTL FLATTENER"));
  EXPECT_FALSE(registered(t.env, ENV_DEPENDENCY, "DRAVIN HRELTL DEPENDENCY"));
  // Asks whether the flag exists at all; after the restart its value is read instead.
  EXPECT_FALSE(TarvoEnv_has_flag(t.env, "env_dravin_is_bmc_init"));
  Dravin_init(t.env);
  Dravin_init_opt(t.env);
  EXPECT_STREQ(OptsHandler_get_string_option_value(opts, "dravin_stutter_event_value"), "__dravin_stutter__");
  EXPECT_TRUE(registered(t.env, ENV_WFF_PRINTER, DRAVIN_PRINTER_NAME));
  EXPECT_TRUE(registered(t.env, ENV_SEXP_PRINTER, DRAVIN_SEXP_PRINTER_NAME));
  EXPECT_TRUE(registered(t.env, ENV_NODE_NORMALIZER, DRAVIN_NORMALIZER_NAME));
  // The flattener and dependency walkers of the compile package and of the
  // HRELTL package, by name, once each.
  const struct {
    const char* key;
    const char* name;
  } named[] = {{ENV_FLATTENER, "DRAVIN FLATTENER"},
               {ENV_DEPENDENCY, "DRAVIN DEPENDENCY"},
               {ENV_FLATTENER, "HRELTL FLATTENER"},
               {ENV_DEPENDENCY, "DRAVIN HRELTL DEPENDENCY"}};
  for (const auto& n : named) {
    auto master = (MasterNodeWalker_ptr)TarvoEnv_get_value(t.env, n.key);
    int count = 0;
    // Walks the master's own list, because a lookup by name would hide a second registration.
    for (ListIter_ptr it = NodeList_get_first_iter(master->walkers); !ListIter_is_end(it); it = ListIter_get_next(it)) {
      auto w = (NodeWalker_ptr)NodeList_get_elem_at(master->walkers, it);
      // The null test must come first: constructing a std::string from a null pointer is
      // undefined.
      if (w->name != nullptr && std::string(w->name) == n.name) ++count;
    }
    EXPECT_EQ(count, 1) << n.name;
  }
  EXPECT_TRUE(TarvoEnv_get_flag(t.env, "env_dravin_is_bmc_init"));
  EXPECT_TRUE(TarvoEnv_get_flag(t.env, "env_dravin_is_scen_init"));
  // A fresh status word after the restart.
  status = (DravinCompileStruct_ptr)TarvoEnv_get_value(t.env, DRAVIN_ENV_COMPILE_STRUCT);
  EXPECT_EQ(DravinCompileStruct_get_status(status), 0u);
  // The keyword EVENT reads as the current event symbol.
  EXPECT_EQ(expr("EVENT = p.EVENT"), "EQUAL(EV, DOT(p, EV))");
}

TEST_F(DravinPkg, WalkersOfHybridNodes)
{
  ASSERT_EQ(read_model("MODULE main\n"
                       "SYNC a, b EVENTS e1, e2 CONDITION (x = y);\n"
                       "EVENT e1, e2;\n"),
            0);
  // Skips the head of the module to reach its list of sections. The list runs last declared first:
  // EVENT follows SYNC in the text but is the first element here, and its names print as e2, e1,
  // while the SYNC names keep their order.
  node_ptr sections = cdr(car(tree));
  EXPECT_EQ(printed(car(sections)), "EVENT (e2, e1)");
  EXPECT_EQ(printed(car(cdr(sections))), "SYNC a, b  EVENTS e1, e2  CONDITION (x = y); ");
  // Normalising the same tree twice gives one shared node.
  auto norm = (MasterNormalizer_ptr)TarvoEnv_get_value(t.env, ENV_NODE_NORMALIZER);
  node_ptr n1 = MasterNormalizer_normalize_node(norm, car(cdr(sections)));
  EXPECT_EQ(MasterNormalizer_normalize_node(norm, car(cdr(sections))), n1);
  // These are pointer comparisons: the normaliser hands back a node of its own, not the one passed
  // in.
  EXPECT_NE(n1, car(cdr(sections)));
  // The conjunct iterator: leftmost first, one element for a non-AND.
  ASSERT_EQ(read_model("MODULE main INIT a & b & (c | d)"), 0);
  // The path goes from the module to its section list, to the INIT section, to that section's
  // expression.
  DravinExprIter_ptr it = DravinExprIter_create(car(car(cdr(car(tree)))));
  std::string seen;
  for (; !DravinExprIter_is_empty(it); DravinExprIter_next(it)) seen += printed(DravinExprIter_get_expr(it)) + ";";
  DravinExprIter_destroy(it);
  EXPECT_EQ(seen, "a;b;(c | d);");
  // A null expression gives an iterator that is empty from the start, yet it still has to be
  // destroyed.
  it = DravinExprIter_create(nullptr);
  EXPECT_TRUE(DravinExprIter_is_empty(it));
  DravinExprIter_destroy(it);
}

}  // namespace
