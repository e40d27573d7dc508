// Start and stop of the extended engines as one unit, every package in its
// fixed place.
#include "kavri/core/kavri.h"

#include "kavri/core/abstraction/abstraction.h"
#include "kavri/core/aig/aig.h"
#include "kavri/core/bapsl/bapsl.h"
#include "kavri/core/cegar/cegar.h"
#include "kavri/core/cores/cores.h"
#include "kavri/core/compile/KavriSymbTable.h"
#include "kavri/core/ctp/ctp.h"
#include "kavri/core/hrc/dumpers/KavriHrcDumpers.h"
#include "kavri/core/kavriPackages.h"
#include "kavri/core/ltlmc/ltlmc.h"
#include "kavri/core/node/printers/KavriPrinters.h"
#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/parvend.h"
#include "kavri/core/prenvo/prenvo.h"
#include "kavri/core/kltl/Kltl.h"
#include "kavri/core/prob/kavriProbPkg.h"
#include "kavri/core/psynth/PSynthProblem.h"
#include "kavri/core/qe/qe.h"
#include "kavri/core/simp/simp.h"
#include "kavri/core/sugar/sugarMemo.h"
#include "kavri/core/time/printers/TimedPrinter.h"
#include "kavri/core/time/wff/rewrite/WffAtExprRewriter.h"
#include "kavri/core/trace_executor/TraceExecutor.h"
#include "tarvo/core/automata/automata.h"
#include "tarvo/core/cinit/cinit.h"

namespace {

// Every package start and stop is shown to the start-up trace hook, with
// its name, before it runs.
void run(const char* name, void (*fn)(TarvoEnv_ptr), TarvoEnv_ptr env)
{
  cinit_trace(name, fn);
  fn(env);
}

#define RUN(fn, env) run(#fn, fn, env)

}  // namespace

void Kavri_Init(TarvoEnv_ptr env)
{
  RUN(KavriCompilePkg_init, env);
  RUN(Aig_init, env);
  RUN(Automata_init, env);
  RUN(BaPsl_Init, env);
  RUN(GR_init, env);
  RUN(KavriHrc_init, env);
  RUN(Invgen_init, env);
  RUN(Parvend_init, env);
  RUN(KavriProbPkg_init, env);
  RUN(Bmc_Addon_init, env);
  RUN(Cegar_init, env);
  RUN(Cores_Init, env);
  RUN(ICoiMc_init, env);
  RUN(Ic3_init, env);
  RUN(Qe_init, env);
  RUN(AbsBmc_init, env);
  RUN(Abstraction_init, env);
  RUN(Reqan_init, env);
  RUN(Simp_init, env);
  RUN(SugarTarvo_Init, env);
  RUN(Sym2ex_init, env);
  RUN(Trace_Executor_init, env);
  RUN(Prenvo_init, env);
  RUN(Ltlmc_init, env);
  RUN(Invmc_init, env);
  RUN(Ctp_init, env);
  RUN(Kltl_init, env);
  RUN(Param_init, env);
  RUN(KavriNodePkg_init, env);
  RUN(WffAtExprRewriterPkg_init, env);
  RUN(TimePkg_init, env);
}

// The reverse of the start order, but for the two packages of checks on a
// trace: the LTL one stops before the invariant one.
void Kavri_Quit(TarvoEnv_ptr env)
{
  RUN(TimePkg_quit, env);
  RUN(WffAtExprRewriterPkg_quit, env);
  RUN(KavriNodePkg_quit, env);
  RUN(Param_quit, env);
  RUN(Kltl_quit, env);
  RUN(Ctp_quit, env);
  RUN(Ltlmc_quit, env);
  RUN(Invmc_quit, env);
  RUN(Prenvo_quit, env);
  RUN(Trace_Executor_quit, env);
  RUN(Sym2ex_quit, env);
  RUN(SugarTarvo_Quit, env);
  RUN(Simp_quit, env);
  RUN(Reqan_quit, env);
  RUN(Abstraction_quit, env);
  RUN(AbsBmc_quit, env);
  RUN(Qe_quit, env);
  RUN(Ic3_quit, env);
  RUN(ICoiMc_quit, env);
  RUN(Cores_Quit, env);
  RUN(Cegar_quit, env);
  RUN(Bmc_Addon_quit, env);
  RUN(KavriProbPkg_quit, env);
  RUN(Parvend_quit, env);
  RUN(Invgen_quit, env);
  RUN(KavriHrc_quit, env);
  RUN(GR_quit, env);
  RUN(BaPsl_Quit, env);
  RUN(Automata_quit, env);
  RUN(Aig_quit, env);
  RUN(KavriCompilePkg_quit, env);
}

void Kavri_Reset(TarvoEnv_ptr env)
{
  Kavri_Quit(env);
  Kavri_Init(env);
}
