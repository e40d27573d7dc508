// The kinds of property, apart from the property itself: the readers that
// take a property text by kind need the codes before properties exist.
#pragma once

enum PropType {
  Prop_NoType = 101,
  Prop_Ctl = 102,
  Prop_Ltl = 103,
  Prop_Psl = 104,
  Prop_Invar = 105,
  Prop_Compute = 106,
  Prop_CompId = 107,
};
