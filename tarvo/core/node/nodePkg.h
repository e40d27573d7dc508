// Start and stop of the node package: the node manager and the
// environment's master printers ("+(_wff_printer", "+)_iwff_printer",
// "+*_sexp_printer") and master normalizer ("++_normalizer"), each with its
// core walkers. Packages started later register walkers for their own node
// types into these masters and take them out again when they stop; a
// walker still registered at quit is destroyed with its master.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

// A master already present in the environment is kept as it is.
void node_pkg_init(TarvoEnv_ptr env);
void node_pkg_quit(TarvoEnv_ptr env);
