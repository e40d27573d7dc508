// Checks of validation properties: whether a set of a component's formulas
// (contract assumptions and guarantees, named assertions) is consistent,
// makes an assertion possible, or entails it. Each question is asked over
// the component's refinement problem; the verdict is stored in the
// contract property database, witness and counterexample traces are
// related to the component, and the dumper reports the result.
//
// Result codes: consistency 0 OK, 1 NOT OK; possibility n > 0 possible with
// witness trace n, 0 not possible; entailment 0 entailed, n > 0 not
// entailed with counterexample trace n; -1 undecided for every kind.
#pragma once

typedef struct ZelkSpec_TAG* ZelkSpec_ptr;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;
typedef struct ZelkValidationProp_TAG* ZelkValidationProp_ptr;
typedef struct HrcNode_TAG* HrcNode_ptr;
typedef struct CheckValidationPropDumper_TAG* CheckValidationPropDumper_ptr;

// Every declared validation property of every component; returns 0.
int Zelk_CheckValidationProp_check_all_validation_prop(ZelkSpec_ptr spec, HrcNode_ptr hrc, int algorithm,
                                                       bool whole_arch, bool unsat_cores, bool summary,
                                                       CheckValidationPropDumper_ptr dumper);
// One declared property; 0 when its verdict was already stored.
int Zelk_CheckValidationProp_check_validation_prop(ZelkSpec_ptr spec, HrcNode_ptr hrc, int algorithm,
                                                   ZelkValidationProp_ptr vprop, bool whole_arch, bool unsat_cores,
                                                   bool summary, CheckValidationPropDumper_ptr dumper);
// One property built by the command in `component`.
int Zelk_CheckValidationProp_check_input_validation_prop(ZelkSpec_ptr spec, HrcNode_ptr hrc, int algorithm,
                                                         ZelkValidationProp_ptr vprop, ZelkComponent_ptr component,
                                                         bool whole_arch, bool unsat_cores, bool summary,
                                                         CheckValidationPropDumper_ptr dumper);
// The consistency of all contracts and assertions of each component;
// returns 0.
int Zelk_CheckValidationProp_check_all_comps_consistency(ZelkSpec_ptr spec, HrcNode_ptr hrc, int algorithm,
                                                         bool whole_arch, bool unsat_cores, bool summary,
                                                         CheckValidationPropDumper_ptr dumper);
