// Node type codes of the scenario language: the slice 8201-8210 of the
// shared node-type numbering. Only the scenario grammar builds them and only
// the scenario compilation reads them.
#pragma once

enum DravinScenarioNodeType {
  DRAVIN_SCENARIO_MS = 8201,                    // CONS(name, context), body list
  DRAVIN_SCENARIO_MSC = 8202,                   // chart name, sequence names (last written first)
  DRAVIN_SCENARIO_EMSC = 8203,                  // extended-chart name, body list (last written first)
  DRAVIN_SCENARIO_EVENT_BLOCK = 8204,           // DRAVIN_EVENT(event name), EVENT_CONDITION
  DRAVIN_SCENARIO_EVENT_CONDITION = 8205,       // condition (kind next)
  DRAVIN_SCENARIO_NEXT_EVENT_CONDITION = 8206,  // condition (kind next)
  DRAVIN_SCENARIO_ABSTRACTION = 8207,           // sequence name, items (last written first)
  DRAVIN_SCENARIO_PREDICATE = 8208,             // NUMBER index, expression
  DRAVIN_SCENARIO_MIRROR = 8209,                // NUMBER index, expression
  DRAVIN_SCENARIO_BOUND = 8210,                 // NUMBER index, expression
};
