// Node type codes of the hybrid language: the slice 8000-8014 of the shared
// node-type numbering. 8000 opens the range and is never built; walkers of
// the hybrid front end claim all 15 codes.
//
// The HRELTL header declares the two codes it shares with the language
// (DRAVIN_DER and DRAVIN_HRELTLSPEC) with the same values; a file includes
// one header or the other, not both.
#pragma once

enum DravinNodeType {
  DRAVIN_SYMBOL_FIRST = 8000,
  DRAVIN_SYNC = 8001,           // CONS(process 1, process 2), DRAVIN_EVENTS
  DRAVIN_WEAK = 8002,           // CONS(process 1, process 2), DRAVIN_CAN_DO
  DRAVIN_EVENTS = 8003,         // CONS(event 1, event 2), DRAVIN_CONDITION or null
  DRAVIN_CONDITION = 8004,      // expression, or CONS(expr over 1, expr over 2)
  DRAVIN_CAN_DO = 8005,         // CONS(CONS(event 1, event 2), CONS(guard 1, guard 2)), condition
  DRAVIN_EVENT = 8006,          // event value names, last written first
  DRAVIN_FLOW = 8007,           // flow expression
  DRAVIN_DER = 8008,            // der(variable reference)
  DRAVIN_URGENT = 8009,         // urgency condition
  DRAVIN_EXPLICIT_FLOW = 8010,  // explicit flow expression
  DRAVIN_HRELTLSPEC = 8011,     // formula (or CONTEXT) and name or null
  DRAVIN_HRELTLWFF = 8012,      // shared CONTEXT(context or null, formula)
  DRAVIN_POWER = 8013,          // base variable ^ exponent number
  DRAVIN_COEF_TIMES = 8014,     // coefficient * DRAVIN_POWER
};

enum { DRAVIN_SYMBOL_COUNT = 15 };
