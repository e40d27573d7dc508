// Node type codes of the hybrid temporal logic (HRELTL): the slice 7000-7016
// of the shared node-type numbering. Walkers of the logic claim the whole
// range; codes marked reserved are never built and must not be reused.
#pragma once

enum HreltlNodeType {
  HRELTL_SYMBOL_FIRST = 7000,
  HRELTL_EVENT = 7001,       // the event type
  HRELTL_STEP = 7002,        // the current step is a discrete step
  HRELTL_EVOL = 7003,
  HRELTL_DER = 7004,         // der(operand)
  // 7005-7008 reserved
  HRELTL_CONSTRAINT = 7009,  // CONSTRAINT section of a problem
  // 7010-7011 reserved
  HRELTL_TIME_UNTIL = 7012,  // event clock: time until the formula next holds
  HRELTL_TIME_SINCE = 7013,  // event clock: time since the formula last held
  HRELTL_CONSTANT = 7014,
  HRELTL_INT_SYMBOLIC_ENUM_TYPE = 7015,
  HRELTL_PURE_SYMBOL_ENUM_TYPE = 7016,
};

enum { HRELTL_SYMBOL_COUNT = 17 };
