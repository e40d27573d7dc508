# The floors inside the areas: for each area its folders (or single files,
# without their suffix) from the lowest floor up, each FLOOR building on the
# ones before it. The layering check refuses an include that runs up a
# floor; ALLOW keeps one that still does, with what ties it. An ALLOW
# marked "not untied yet" is a debt: the declarations it takes belong on a
# lower floor, or the code that takes them on a higher one.

zelk_floors(zelkcore
  FLOOR zelk/core/parser zelk/core/ZelkOpt zelk/core/ZelkEnvKeys zelk/core/ZelkComponentInt
  FLOOR zelk/core/walkers
  FLOOR zelk/core/utils zelk/core/ltl2smv
  FLOOR zelk/core/ZelkContract zelk/core/ParamZelk zelk/core/ZelkValidationProp
  FLOOR zelk/core/ZelkComponent zelk/core/ZelkSpec
  FLOOR zelk/core/ZelkLumoImplementation zelk/core/ZelkHreltl zelk/core/ZelkSpecServices zelk/core/ZelkConstraint2Behaviour zelk/core/ZelkAsync
        zelk/core/ZelkImplementationIndex zelk/core/ZelkSyntacticCheck
  FLOOR zelk/core/reqan
  FLOOR zelk/core/prop
  FLOOR zelk/core/ZelkAsyncSMV zelk/core/ZelkRefinement
  FLOOR zelk/core/ParamCheckRefinementResult
  FLOOR zelk/core/ZelkCmdState
  FLOOR zelk/core/dumpers
  FLOOR zelk/core/ZelkImplementation
  FLOOR zelk/core/ZelkHybridImplementation zelk/core/ZelkSpecProps
  FLOOR zelk/core/Zelk2HrcHybrid
  FLOOR zelk/core/Zelk2Hrc zelk/core/ZelkSpecFlat
  FLOOR zelk/core/param
  FLOOR zelk/core/ZelkComponentParam zelk/core/TypeCheckerZelk zelk/core/recept zelk/core/ZelkTighten zelk/core/RefinementChecker zelk/core/ZelkConsistency
  FLOOR zelk/core/ZelkValidationPropResolve
  FLOOR zelk/core/ZelkPrint zelk/core/ZelkUnsatCores
  FLOOR zelk/core/ZelkComponentSymbols zelk/core/ZelkCompile zelk/core/ZelkFTA zelk/core/ZelkLtl2SmvRefinement zelk/core/ZelkDiagProperty zelk/core/ZelkCheckValidationProp
        zelk/core/ParamRefinementChecker
  FLOOR zelk/core/ZelkMiter zelk/core/ZelkAsyncValidator zelk/core/ZelkAnonymize zelk/core/zelkPkg
  FLOOR zelk/shell)

zelk_floors(tarvo
  FLOOR tarvo/core/utils tarvo/core/cinit/TarvoEnv tarvo/core/cinit/cinitData tarvo/core/parser/symbols
        tarvo/core/bmc/bmcUtils
  FLOOR tarvo/core/opt tarvo/core/utils/Logger tarvo/core/cinit/cinitPreprocessors tarvo/core/dd/ddOrder
        tarvo/core/sat/satNames tarvo/core/utils/ErrorMgr tarvo/core/utils/OutFile tarvo/core/node/node
  FLOOR tarvo/core/node tarvo/core/utils/NodeGraph tarvo/core/utils/Set tarvo/core/utils/utils_nodes
        tarvo/core/parser/psl/pslNode tarvo/core/parser/psl/psl_symbols tarvo/core/compile/compile_internal_array
        tarvo/core/compile/compileContexts
  FLOOR tarvo/shell
  FLOOR tarvo/core/parser tarvo/core/prob/prop/PropType
  FLOOR tarvo/core/wff tarvo/core/enc/operators tarvo/core/enc/nodeWord
  FLOOR tarvo/core/dd
  FLOOR tarvo/core/sat
  FLOOR tarvo/core/compile tarvo/core/node/anonymizers/NodeAnonymizerST tarvo/core/wff/ExprMgrAnalyses
        tarvo/core/wff/rewriters/WffRewriter tarvo/core/wff/wffPkg tarvo/core/wff/wffPropositional
        tarvo/core/opt/optCmd
  FLOOR tarvo/core/rbc
  FLOOR tarvo/core/be
  FLOOR tarvo/core/enc tarvo/core/compile/compileBEval tarvo/core/bmc/bmcConv
  FLOOR tarvo/core/automata
  FLOOR tarvo/core/trans
  FLOOR tarvo/core/fsm tarvo/core/compile/compileWriteBool
  FLOOR tarvo/core/hrc tarvo/core/compile/compileHrcBuild
  FLOOR tarvo/core/prob tarvo/core/compile/compileCoiModels tarvo/core/compile/compileReports
        tarvo/core/compile/compileFlattenHierarchy tarvo/core/parser/parserInput
        tarvo/core/compile/type_checking/TypeCheckerModel
  FLOOR tarvo/core/trace tarvo/core/compile/compileBuild tarvo/core/compile/compilePkg
  FLOOR tarvo/core/bmc tarvo/core/trace/exec/SATTraceExecutor
  FLOOR tarvo/core/mc tarvo/core/bmc/bmcProp
  FLOOR tarvo/core/ltl
  FLOOR tarvo/core/simulate
  FLOOR tarvo/core/cinit tarvo/shell/cmd/cmdCmd)

zelk_floors(smt
  FLOOR smt/utils
  FLOOR smt/aig
  FLOOR smt/numbers
  FLOOR smt/terms
  FLOOR smt/printer
  FLOOR smt/termsimplifications
  FLOOR smt/dpll
  FLOOR smt/parser
  FLOOR smt/proof
  FLOOR smt/theory
  FLOOR smt/acdcl
  FLOOR smt/itp
  FLOOR smt/euf
  FLOOR smt/combination
  FLOOR smt/preprocessing
  FLOOR smt/la
  FLOOR smt/arr
  FLOOR smt/laz
  FLOOR smt/dl
  FLOOR smt/arith
  FLOOR smt/api
  FLOOR smt/existelim
  FLOOR smt/bv
  FLOOR smt/na
  FLOOR smt/opt
  FLOOR smt/fp
  FLOOR smt/solver)
