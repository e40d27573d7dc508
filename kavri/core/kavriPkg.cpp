// Start and stop of the extended engines as one unit. Packages are started
// in their fixed order; those whose subsystem is not part of this version
// have no entry here and take their place in the order when they arrive.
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
#include "kavri/core/trace_executor/TraceExecutor.h"
#include "tarvo/core/automata/automata.h"

void Kavri_Init(TarvoEnv_ptr env)
{
  KavriCompilePkg_init(env);
  Aig_init(env);
  Automata_init(env);
  GR_init(env);
  KavriHrc_init(env);
  Invgen_init(env);
  Parvend_init(env);
  KavriProbPkg_init(env);
  Bmc_Addon_init(env);
  ICoiMc_init(env);
  Ic3_init(env);
  Qe_init(env);
  Reqan_init(env);
  BaPsl_Init(env);
  Cegar_init(env);
  Cores_Init(env);
  AbsBmc_init(env);
  Abstraction_init(env);
  Simp_init(env);
  SugarTarvo_Init(env);
  Sym2ex_init(env);
  Ctp_init(env);
  Prenvo_init(env);
  Ltlmc_init(env);
  Kltl_init(env);
  Param_init(env);
  Trace_Executor_init(env);
  KavriNodePkg_init(env);
  TimePkg_init(env);
}

void Kavri_Quit(TarvoEnv_ptr env)
{
  TimePkg_quit(env);
  KavriNodePkg_quit(env);
  Trace_Executor_quit(env);
  Param_quit(env);
  Kltl_quit(env);
  Ltlmc_quit(env);
  Prenvo_quit(env);
  Ctp_quit(env);
  Sym2ex_quit(env);
  SugarTarvo_Quit(env);
  Simp_quit(env);
  Abstraction_quit(env);
  AbsBmc_quit(env);
  Cores_Quit(env);
  Cegar_quit(env);
  BaPsl_Quit(env);
  Reqan_quit(env);
  Qe_quit(env);
  Ic3_quit(env);
  ICoiMc_quit(env);
  Bmc_Addon_quit(env);
  KavriProbPkg_quit(env);
  Parvend_quit(env);
  Invgen_quit(env);
  KavriHrc_quit(env);
  GR_quit(env);
  Automata_quit(env);
  Aig_quit(env);
  KavriCompilePkg_quit(env);
}

void Kavri_Reset(TarvoEnv_ptr env)
{
  Kavri_Quit(env);
  Kavri_Init(env);
}
