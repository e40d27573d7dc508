// Node type codes of contract-language parse trees (37 codes from 7550).
// The contract walkers register exactly this range, so the codes are fixed.
// Children of each kind are listed where the grammar builds them.
#pragma once

enum ZelkNodeType {
  ZELK_SYMBOL_FIRST = 7550,
  ZELK_COMPONENT = 7551,         // (name or ZELK_SYSTEM, cons(interface items, refinement part))
  ZELK_PORT = 7552,              // (name, type possibly under NON_CONTINUOUS)
  ZELK_PARAMETER = 7553,         // (name, type or NFUNCTION_TYPE)
  ZELK_TIMER = 7554,             // (name, expression)
  ZELK_DELAY = 7555,             // (name, cons(first, second))
  ZELK_CONTRACT = 7556,          // (name or ARRAY(name, NUMBER), cons(assumption, guarantee))
  ZELK_SUB = 7557,               // (instance name or ARRAY(name, NUMBER), component type name)
  ZELK_CONNECTION = 7558,        // (target, formula)
  ZELK_REFINEDBY = 7559,         // (contract name or cons(name, header), refined-by items)
  ZELK_CHANGE = 7560,            // never built by the parser
  ZELK_PROVIDED = 7561,          // (ZELK_OPERATION, -)
  ZELK_REQUIRED = 7562,          // (ZELK_OPERATION, -)
  ZELK_OPERATION = 7563,         // (name, cons(parameters, result type or ZELK_VOID))
  ZELK_VOID = 7564,
  ZELK_DIRECTED_PORT = 7565,     // (direction as a plain integer: 2 in, 3 out, 4 none; ZELK_PORT)
  ZELK_CONSTRAINT = 7566,        // (formula, -)
  ZELK_SYSTEM = 7567,            // (component name or empty, -)
  ZELK_REFINEMENT = 7568,        // (refinement items, -)
  ZELK_ASYNC_REFINEMENT = 7569,  // (refinement items, -)
  ZELK_REQUIRES_DISCRETE = 7570,
  ZELK_REQUIRES_HYBRID = 7571,
  ZELK_REQUIRES_TIMED = 7572,
  ZELK_CONSISTENCY = 7573,       // (name, refined-by items)
  ZELK_POSSIBILITY = 7574,       // (name, cons(expression, refined-by items))
  ZELK_ENTAILMENT = 7575,        // (name, cons(expression, refined-by items))
  ZELK_SUB_ARRAY = 7576,         // (cons(instance, type name), ARRAY_TYPE(TWODOTS(0, upper), BOOLEAN))
  ZELK_PARAM_CONNECTION = 7577,  // (cons(target, formula), guard | bound list | DOT(guard, bound list))
  ZELK_PARAM_ASSIGNMENT = 7578,  // (EQDEF(name, constant), bound list or empty)
  ZELK_PARAM_SUB = 7579,         // (ZELK_SUB or ZELK_SUB_ARRAY, guard)
  ZELK_PARAM_PORT = 7580,        // (ZELK_DIRECTED_PORT or ZELK_PARAMETER, guard)
  ZELK_PARAMETER_ASSUMPTIONS = 7581,  // (formula, -)
  ZELK_COUNT = 7582,             // (argument list, iteration bound)
  ZELK_BIG_OR = 7583,            // (formula, iteration bound)
  ZELK_BIG_AND = 7584,           // (formula, iteration bound)
  ZELK_REFINEDBY_BODY = 7585,    // (name or cons(name, guard), bound | bound list | empty)
  ZELK_PARAM_CONTRACT = 7586,    // (cons(name, header), cons(assumption, guarantee))
};

enum { ZELK_SYMBOL_COUNT = 37 };
