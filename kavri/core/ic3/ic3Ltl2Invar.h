// Safety LTL to invariant: an LTL property without eventualities (no F or
// U in positive position, no G or R in negative position) becomes an
// invariant over the model composed with a tableau monitor.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct Prop_TAG* Prop_ptr;
typedef struct BddEnc_TAG* BddEnc_ptr;

// True when the property's core formula contains an eventuality; false for
// a property without formula.
bool Ltl2Invar_is_cosafety_prop(TarvoEnv_ptr env, Prop_ptr prop);
// A new invariant property (Unchecked, owned by the caller) for a safety
// LTL property: the output of the structural LTL check's safety
// construction, with the construction's BDD machine and its boolean
// machine in product with the model's attached (the construction and its
// tableau layer stay). When the environment has no BDD machine, one is
// made from the scalar machine with `enc` for the construction and removed
// afterwards. The property itself for any other property, and for one
// whose temporal operators read inputs or next values.
Prop_ptr Ltl2Invar_safetyltl2invar(TarvoEnv_ptr env, Prop_ptr prop, BddEnc_ptr enc);
