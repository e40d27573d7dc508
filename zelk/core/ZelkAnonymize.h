// Anonymisation of contract specifications: a copy in which every
// identifier is replaced by a meaningless one through an atom anonymiser,
// which remembers the correspondence (and can write it to a map file, so
// that anonymised implementation models use the same names).
#pragma once

typedef struct ZelkSpec_TAG* ZelkSpec_ptr;
typedef struct NodeAnonymizerBase_TAG* NodeAnonymizerBase_ptr;

// A new anonymised specification, compiled like any other; the given one
// is not changed. The component named "system", the suffixes of formula
// ids (ASSUMPTION, GUARANTEE) and the reserved names keep their names.
// Errors leave through the error manager.
ZelkSpec_ptr Zelk_Anonymize_spec(ZelkSpec_ptr spec, NodeAnonymizerBase_ptr anonymizer);
