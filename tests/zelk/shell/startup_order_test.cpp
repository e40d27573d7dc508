// The start-up, shutdown and reset orders of the whole program, recorded
// through the start-up trace hook while zelk runs a script.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "tarvo/core/cinit/cinit.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "zelk/shell/zelkEnvUtils.h"
#include "zelk/shell/zelkMain.h"

namespace {

using Seq = std::vector<std::string>;

// Shared by the tests. It is cleared right before the hook is installed, so a sequence holds one
// run and not the calls of an earlier test.
Seq g_calls;
// Addons reach the hook as bare function pointers, so their names are looked up here. The map must
// be filled before the hook is installed.
std::map<void (*)(TarvoEnv_ptr), std::string> g_addon_names;

// Entries that come with a name are logged as they are. A null name means that the function
// pointer has to identify the entry.
void record(const char* name, void (*fn)(TarvoEnv_ptr)) {
  if (name != nullptr) {
    g_calls.emplace_back(name);
    return;
  }
  auto it = g_addon_names.find(fn);
  // An unknown function is logged as "?", so an unexpected call shows up as a mismatch instead of
  // vanishing from the sequence.
  g_calls.push_back(it != g_addon_names.end() ? it->second : "?");
}

const Seq kCoreInit = {
    "init_memory",   "Stream_init",  "Logger_init",       "init_string",
    "Opt_Pkg_init",  "Error_init",   "node_pkg_init",     "set_pkg_init",
    "WordNumber_init", "ProbPkg_init", "Parser_Init",     "Hrc_init",
    "WffPkg_init",   "Compile_init", "Dd_init",           "Enc_init_encodings",
    "Fsm_init",      "Bmc_init_opt", "TracePkg_init",     "Utils_pkg_init",
    "Simulate_Pkg_init", "Cmd_Init"};
// Must follow the order of the table from zelk_main_addons, with a name for each entry, because
// names are paired with functions by index.
const Seq kAddonNames = {"AddonsCore_Init", "Kavri_Init",    "Dravin_init",
                         "RILM_init",       "ZelkPkg_Init",  "Cmd_init_cmd",
                         "cinit_AddCmd",    "Opt_Cmd_init",  "Zelk_Cmd_init"};
// Listed in call order, the reverse of the addon table. The dummy stands where cinit_AddCmd and
// Opt_Cmd_init have their turn.
const Seq kAddonQuitNames = {"Zelk_Cmd_quit", "zelk_dummy_init_quit_fun", "zelk_dummy_init_quit_fun",
                             "Cmd_quit_cmd",  "ZelkPkg_Quit",             "RILM_quit",
                             "Dravin_quit",   "Kavri_Quit",               "AddonsCore_Quit"};
// The extended engines report their own packages.
const Seq kKavriInit = {
    "KavriCompilePkg_init", "Aig_init",          "Automata_init",       "BaPsl_Init",     "GR_init",
    "KavriHrc_init",        "Invgen_init",       "Parvend_init",        "KavriProbPkg_init", "Bmc_Addon_init",
    "Cegar_init",           "Cores_Init",        "ICoiMc_init",         "Ic3_init",       "Qe_init",
    "AbsBmc_init",          "Abstraction_init",  "Reqan_init",          "Simp_init",      "SugarTarvo_Init",
    "Sym2ex_init",          "Trace_Executor_init", "Prenvo_init",       "Ltlmc_init",     "Invmc_init",
    "Ctp_init",             "Kltl_init",         "Param_init",          "KavriNodePkg_init", "WffAtExprRewriterPkg_init", "TimePkg_init"};
// The reverse of kKavriInit except for one pair: Ltlmc_quit comes before Invmc_quit although
// Ltlmc_init also comes first. Deriving this list by reversing the other would break the
// comparison.
const Seq kKavriQuit = {
    "TimePkg_quit",     "WffAtExprRewriterPkg_quit", "KavriNodePkg_quit", "Param_quit",        "Kltl_quit",      "Ctp_quit",
    "Ltlmc_quit",       "Invmc_quit",        "Prenvo_quit",       "Trace_Executor_quit", "Sym2ex_quit",
    "SugarTarvo_Quit",  "Simp_quit",         "Reqan_quit",        "Abstraction_quit", "AbsBmc_quit",
    "Qe_quit",          "Ic3_quit",          "ICoiMc_quit",       "Cores_Quit",     "Cegar_quit",
    "Bmc_Addon_quit",   "KavriProbPkg_quit", "Parvend_quit",      "Invgen_quit",    "KavriHrc_quit",
    "GR_quit",          "BaPsl_Quit",        "Automata_quit",     "Aig_quit",       "KavriCompilePkg_quit"};

// `names` with `inner` right after the entry `after`.
Seq with_inner(const Seq& names, const std::string& after, const Seq& inner) {
  Seq r;
  for (const std::string& n : names) {
    r.push_back(n);
    // The outer entry comes first because the hook reports it before the packages it starts or
    // stops. If no name equals `after`, the result is just `names`.
    if (n == after) r.insert(r.end(), inner.begin(), inner.end());
  }
  return r;
}

// Built during static initialisation, which follows definition order within a file, so the lists
// it reads must stay above it.
const Seq kAddonInit = with_inner(kAddonNames, "Kavri_Init", kKavriInit);
const Seq kAddonQuit = with_inner(kAddonQuitNames, "Kavri_Quit", kKavriQuit);
// Not a mirror of kCoreInit: ProbPkg_quit runs early, for example, and init_memory and Fsm_init
// have no counterpart here.
const Seq kCoreQuit = {"Cmd_End",          "Utils_pkg_quit", "TracePkg_quit",      "ProbPkg_quit",
                       "Bmc_Quit",         "Enc_quit_encodings", "WffPkg_quit",    "Parser_Quit",
                       "Compile_quit",     "Hrc_quit",       "Simulate_Pkg_quit",  "Dd_quit",
                       "WordNumber_quit",  "set_pkg_quit",   "node_pkg_quit",      "Error_quit",
                       "Opt_Pkg_deinit",   "quit_string",    "Logger_quit",        "Stream_quit"};
// Fourteen quits, then thirteen inits: Bmc_Quit has no matching init. Streams, logger, strings,
// options and errors are absent, so they stay up across a reset.
const Seq kResetCore = {"TracePkg_quit", "ProbPkg_quit",   "Bmc_Quit",      "Simulate_Pkg_quit",
                        "Fsm_quit",      "Enc_quit_encodings", "Compile_quit", "WffPkg_quit",
                        "Hrc_quit",      "Parser_Quit",    "Dd_quit",       "WordNumber_quit",
                        "set_pkg_quit",  "node_pkg_quit",  "node_pkg_init", "set_pkg_init",
                        "WordNumber_init", "Parser_Init",  "Hrc_init",      "WffPkg_init",
                        "Compile_init",  "Dd_init",        "Enc_init_encodings", "Fsm_init",
                        "ProbPkg_init",  "TracePkg_init",  "Simulate_Pkg_init"};

Seq concat(std::initializer_list<Seq> parts) {
  Seq all;
  for (const Seq& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Runs zelk on a script and returns the recorded sequence and the status.
Seq run_script(const std::string& script, int* status) {
  int n = 0;
  const FP_V_E_pair* addons = zelk_main_addons(&n);
  for (int i = 0; i < n; ++i) {
    g_addon_names[addons[i].init] = kAddonNames[i];
    // Quit names are in reverse order, hence the mirrored index. With n = 9, addon 0 gets entry 8,
    // AddonsCore_Quit, and addon 8 gets entry 0, Zelk_Cmd_quit.
    g_addon_names[addons[i].quit] = kAddonQuitNames[n - 1 - i];
  }
  // A writable array, since mkstemp replaces the X characters in place. The same buffer is later
  // passed to zelk and unlinked.
  char path[] = "/tmp/zelk_order_XXXXXX";
  int fd = mkstemp(path);
  // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning void.
  EXPECT_EQ(write(fd, script.data(), script.size()), static_cast<ssize_t>(script.size()));
  close(fd);
  g_calls.clear();
  CInit_set_trace_hook(record);
  // The final null ends the array as in a real main and is not part of the count of 5.
  char* argv[] = {const_cast<char*>("zelk"), const_cast<char*>("-quiet"),
                  const_cast<char*>("-s"), const_cast<char*>("-source"), path, nullptr};
  *status = zelk_main(5, argv);
  CInit_set_trace_hook(nullptr);
  unlink(path);
  return g_calls;
}

TEST(StartupOrder, QuitRunsEveryQuitInReverseOrder) {
  for (const char* quit : {"quit\n", "quit -s\n"}) {
    SCOPED_TRACE(quit);
    // Starts at a value the check rejects, so a status that was not set cannot pass as success.
    int status = -1;
    Seq calls = run_script(quit, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(calls, concat({kCoreInit, kAddonInit, kAddonQuit, kCoreQuit}));
  }
}

TEST(StartupOrder, QuitXSkipsThePackageQuits) {
  int status = -1;
#if defined(__SANITIZE_ADDRESS__)
  // LeakSanitizer ignores allocations made between this call and the matching enable, so the whole
  // run has to sit between them.
  __lsan_disable();  // quitting at once leaves every package allocated
#endif
  Seq calls = run_script("quit -x\n", &status);
#if defined(__SANITIZE_ADDRESS__)
  __lsan_enable();
#endif
  EXPECT_EQ(status, 0);
  EXPECT_EQ(calls, concat({kCoreInit, kAddonInit}));
}

TEST(StartupOrder, ResetRestartsAroundTheCoreReset) {
  int status = -1;
  Seq calls = run_script("reset\nquit\n", &status);
  EXPECT_EQ(status, 0);
  // The addons are stopped before the core packages restart and are started again afterwards, so
  // both addon lists appear twice while kCoreInit and kCoreQuit appear once.
  EXPECT_EQ(calls, concat({kCoreInit, kAddonInit, kAddonQuit, kResetCore, kAddonInit, kAddonQuit,
                           kCoreQuit}));
}

TEST(StartupOrder, FailingScriptWithOnFailureScriptQuitsEndsWith255) {
  int status = 0;
  Seq calls = run_script("set on_failure_script_quits\nno_such_command\n", &status);
  // Compares the low eight bits, which is what a parent process sees of an exit status: -1 and 255
  // both give 255.
  EXPECT_EQ(status & 0xff, 255);
  // The failing command still leads to the full shutdown, unlike "quit -x".
  EXPECT_EQ(calls, concat({kCoreInit, kAddonInit, kAddonQuit, kCoreQuit}));
}

// The fresh environment of a leaf check starts the extended engines, the
// hybrid front end, the safety layer and the contract layer, in this order,
// and no other package of the program.
TEST(StartupOrder, LeafCheckEnvironmentStartsItsFourPackages) {
  int n = 0;
  const FP_V_E_pair* addons = zelk_main_addons(&n);
  for (int i = 0; i < n; ++i) g_addon_names[addons[i].init] = kAddonNames[i];
  zelk_main_set_identity();
  TarvoEnv_ptr env = TarvoEnv_create();
  TarvoCore_init(env, addons, n);
  // The hook goes in after TarvoCore_init, so the start-up of the parent environment is not
  // recorded.
  g_calls.clear();
  CInit_set_trace_hook(record);
  TarvoEnv_ptr fresh = ZelkEnvUtils_create_and_setup_env_for_impl(env);
  CInit_set_trace_hook(nullptr);
  Seq started;
  for (const std::string& c : g_calls) {
    for (int i = 0; i < n; ++i) {
      // Keeps the addon entries and drops the rest, such as the inner packages reported after
      // Kavri_Init.
      if (c == kAddonNames[i]) started.push_back(c);
    }
  }
  EXPECT_EQ(started, Seq({"Kavri_Init", "Dravin_init", "RILM_init", "ZelkPkg_Init"}));
  // The derived environment goes first, while the one it was created from is still initialised.
  ZelkEnvUtils_destroy_env_for_impl(fresh, nullptr);
  TarvoCore_quit(env);
  TarvoEnv_destroy(env);
}

}  // namespace
