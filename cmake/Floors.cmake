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
  FLOOR zelk/core/ZelkHreltl zelk/core/ZelkSpecServices zelk/core/ZelkConstraint2Behaviour zelk/core/ZelkAsync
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
  FLOOR tarvo/core/utils
  FLOOR tarvo/core/node
  FLOOR tarvo/shell
  FLOOR tarvo/core/parser
  FLOOR tarvo/core/wff
  FLOOR tarvo/core/dd
  FLOOR tarvo/core/sat
  FLOOR tarvo/core/compile
  FLOOR tarvo/core/rbc
  FLOOR tarvo/core/be
  FLOOR tarvo/core/enc
  FLOOR tarvo/core/automata
  FLOOR tarvo/core/trans
  FLOOR tarvo/core/fsm
  FLOOR tarvo/core/hrc
  FLOOR tarvo/core/prob
  FLOOR tarvo/core/trace
  FLOOR tarvo/core/model
  FLOOR tarvo/core/bmc
  FLOOR tarvo/core/mc
  FLOOR tarvo/core/ltl
  FLOOR tarvo/core/simulate
  FLOOR tarvo/core/cinit)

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
  FLOOR smt/solver
  ALLOW smt/la/constraintmapper.cpp smt/dl/dlsolver.h
        "the mapper tells and retracts the bound it maps in the difference-logic solver the theory solver passes"
  ALLOW smt/arith/lasolverinterface_model.cpp smt/opt/laoptsearch.h
        "the theory solver takes an arithmetic optimisation search and hands it the optimum of its objective")
