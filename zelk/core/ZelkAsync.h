// Asynchronous composition by stuttering, at the formula level: a
// subcomponent of an asynchronous component may stutter (keep its outputs,
// raise no event), and its contract formulas are rewritten so that they
// read the stuttering steps correctly.
#pragma once

struct node;
typedef struct node* node_ptr;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;
typedef struct ZelkSpec_TAG* ZelkSpec_ptr;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

// `formula` rewritten for the stuttering of `component` (its stutter
// variable stands for "the component stutters now").
node_ptr ZelkAsync_rewrite_with_stuttering(ZelkComponent_ptr component, node_ptr formula);
// The same for a formula over the symbols of `component`'s architecture:
// a symbol a.b.x of an instance path is read at the steps where the
// innermost instance on its path whose parent is asynchronous moves.
node_ptr ZelkAsync_rewrite_with_stuttering_whole_arch(ZelkSpec_ptr spec, ZelkComponent_ptr component,
                                                      node_ptr formula);
// `formula` and "every subcomponent moves infinitely often" when stutter
// fairness is on and `component` is a composite asynchronous one;
// `formula` otherwise.
node_ptr ZelkAsync_add_gf_not_stutter(ZelkComponent_ptr component, node_ptr formula);
// The value of the option zelk_async_fairness.
bool ZelkAsync_is_stutter_fairness(TarvoEnv_ptr env);
// Whether a component reached from `component` by the instance path or by
// one of its shorter prefixes is asynchronous (the start is not tested).
bool ZelkAsync_subinst_arch_is_async(ZelkSpec_ptr spec, ZelkComponent_ptr component, node_ptr path);
// Declares, in every component type used by an asynchronous component
// (each type once), the INPUT event port "stutter".
void ZelkAsync_zelk_declare_stutter_vars(ZelkSpec_ptr spec);
// G(stutter -> frame): while the component stutters its events are false
// and its outputs keep their values.
node_ptr ZelkAsync_compute_frame_condition(ZelkComponent_ptr component);
// A proof obligation of an asynchronous component with the constraint that
// some subcomponent moves and each subcomponent's frame condition.
node_ptr ZelkAsync_apply_stuttering(ZelkSpec_ptr spec, ZelkComponent_ptr component, node_ptr po);
