// Start and stop functions of the core packages, as the start-up and
// shutdown sequences call them.
#pragma once

#include "tarvo/core/bmc/bmc.h"
#include "tarvo/core/compile/compile.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/enc/enc.h"
#include "tarvo/core/fsm/fsm.h"
#include "tarvo/core/hrc/hrc.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/prob/prob.h"
#include "tarvo/core/ltl/ltl.h"
#include "tarvo/core/mc/mc.h"
#include "tarvo/core/simulate/simulate.h"
#include "tarvo/core/trace/trace.h"
#include "tarvo/core/wff/wff.h"
#include "tarvo/core/node/nodePkg.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/WordNumberMgr.h"
