// Cardinality constraints as AIG literals: at most / at least k of a list
// true, by cardinality networks (sorting and simplified merging networks of
// comparators) or by a binary adder and comparator.
#pragma once

#include <cstdint>
#include <vector>

#include "aigic3/aig.h"

namespace grendal {

class Model;

Aig make_atmost(Model& model, const std::vector<Aig>& lits, unsigned k, bool adder);
Aig make_atmost(Model& model, const std::vector<Aig>& lits, const std::vector<Aig>& bound);
Aig make_atleast(Model& model, const std::vector<Aig>& lits, unsigned k, bool adder);
void make_number(AigManager& mgr, uint64_t value, std::vector<Aig>& bits);
unsigned get_atmost_num_bits(const std::vector<Aig>& lits);

}  // namespace grendal
