// Gives the interpolators' lemma oracle its private solvers (environments);
// called by every environment's constructor.
#pragma once

namespace trux {

void install_lemma_oracle_solver();

} // namespace trux
