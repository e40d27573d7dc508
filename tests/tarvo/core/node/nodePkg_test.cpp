// Node package start-up and shutdown: the masters it creates, their walkers
// in registration order, a host's own master left alone, and the same state
// again after a core reset.
#include "tarvo/core/node/nodePkg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/NodeWalker.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"

namespace {

const char* const kMasters[] = {ENV_WFF_PRINTER, ENV_IWFF_PRINTER, ENV_SEXP_PRINTER, ENV_NODE_NORMALIZER};

// "name low num" of each walker of a master, in registration order.
std::vector<std::string> walkers_of(TarvoEnv_ptr env, const char* key)
{
  std::vector<std::string> res;
  auto* master = (MasterNodeWalker_ptr)TarvoEnv_get_value(env, key);
  if (master == nullptr) return res;
  NODE_LIST_FOREACH(master->walkers, it)
  {
    auto* w = NODE_WALKER(NodeList_get_elem_at(master->walkers, it));
    res.push_back(std::string(w->name) + " " + std::to_string(w->low) + " " + std::to_string(w->num));
  }
  return res;
}

void expect_started(TarvoEnv_ptr env)
{
  EXPECT_NE(TarvoEnv_get_value(env, ENV_NODE_MGR), nullptr);
  EXPECT_EQ(walkers_of(env, ENV_WFF_PRINTER), (std::vector<std::string>{"Core Wff Printer 100 171", "PSL Printer 1000 62"}));
  EXPECT_EQ(walkers_of(env, ENV_IWFF_PRINTER),
            (std::vector<std::string>{"Core IWff Printer 100 171", "PSL Printer 1000 62"}));
  // Each master owns its own PSL printer.
  auto* wff = (MasterNodeWalker_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  auto* iwff = (MasterNodeWalker_ptr)TarvoEnv_get_value(env, ENV_IWFF_PRINTER);
  EXPECT_NE(MasterNodeWalker_get_walker(wff, "PSL Printer"), MasterNodeWalker_get_walker(iwff, "PSL Printer"));
  EXPECT_EQ(walkers_of(env, ENV_SEXP_PRINTER), (std::vector<std::string>{"Core Sexp Printer 100 171"}));
  EXPECT_EQ(walkers_of(env, ENV_NODE_NORMALIZER),
            (std::vector<std::string>{"Core Normalizer 100 171", "Psl Normalizer 1000 62"}));
}

void expect_stopped(TarvoEnv_ptr env)
{
  EXPECT_FALSE(TarvoEnv_has_value(env, ENV_NODE_MGR));
  for (const char* key : kMasters) EXPECT_FALSE(TarvoEnv_has_value(env, key)) << key;
}

struct BareEnv {
  BareEnv()
  {
    env = TarvoEnv_create();
    Stream_init(env);
    init_string(env);
    Opt_Pkg_init(env);
    Error_init(env);
  }
  ~BareEnv()
  {
    Error_quit(env);
    Opt_Pkg_deinit(env);
    quit_string(env);
    Stream_quit(env);
    TarvoEnv_destroy(env);
  }
  TarvoEnv_ptr env;
};

TEST(NodePkg, StartsWithWalkersInOrderAndStopsCleanly)
{
  BareEnv b;
  node_pkg_init(b.env);
  expect_started(b.env);

  // A walker another package left registered goes with its master.
  auto* wff = (MasterNodeWalker_ptr)TarvoEnv_get_value(b.env, ENV_WFF_PRINTER);
  MasterNodeWalker_register_walker(wff, NodeWalker_create(b.env, "Extension", 5000, 10, false));
  node_pkg_quit(b.env);
  expect_stopped(b.env);
}

TEST(NodePkg, KeepsAMasterTheHostInstalled)
{
  BareEnv b;
  MasterPrinter_ptr own = MasterPrinter_create(b.env);
  TarvoEnv_set_value(b.env, ENV_WFF_PRINTER, own);
  node_pkg_init(b.env);
  EXPECT_EQ(TarvoEnv_get_value(b.env, ENV_WFF_PRINTER), own);
  EXPECT_TRUE(walkers_of(b.env, ENV_WFF_PRINTER).empty());
  EXPECT_EQ(walkers_of(b.env, ENV_SEXP_PRINTER), (std::vector<std::string>{"Core Sexp Printer 100 171"}));
  node_pkg_quit(b.env);  // destroys the host's master too
  expect_stopped(b.env);
}

TEST(NodePkg, SameWalkersAfterCoreReset)
{
  TarvoCore_init_data();
  TarvoEnv_ptr env = TarvoEnv_create();
  TarvoCore_init(env, nullptr, 0);
  set_verbose_level(OptsHandler_of(env), 0);
  expect_started(env);

  auto* normalizer = (MasterNodeWalker_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER);
  MasterNodeWalker_register_walker(normalizer, NodeWalker_create(env, "Extension", 5000, 10, false));
  TarvoCore_reset(env);
  // Fresh masters: the extension is gone, the core walkers are back in order.
  expect_started(env);

  TarvoCore_quit_extended(env, true);
  expect_stopped(env);
  TarvoEnv_destroy(env);
  TarvoCore_free_core_data();
}

}  // namespace
