// Proof obligations of a parametric refinement, rewritten for the
// largest-size instance of the component: every array of sub-components
// and every parametric port takes the largest size any admissible
// configuration gives it, the parameters stay frozen variables, and each
// obligation (its violation condition) is a plain formula over that
// instance in which
// - iterative formulas (big_and, big_or, count, and the ranges of
//   parametric contracts and REFINEDBY items) are expanded over the largest
//   index range, each instance guarded by the range test over the
//   parameters and its array elements read for the configurations that
//   pass the test (so an element that only they have is read only there);
// - parametric connections become chains of if-then-else over the
//   connection instances that may drive an identifier (guard, range test
//   and index equality);
// - array elements whose index reads parameters become if-then-else over
//   the values the index takes;
// - parametric port ranges become invariants over the parameters;
// - interface definitions are replaced by their bodies (those of
//   sub-components that connections read under their instance);
// - members of contract families of sub-components that refining items
//   name are read where the member exists; an item over several bounds has
//   one instance per tuple of its index variables;
// - in an asynchronous refinement, the refining contracts are read at their
//   instance's moving steps, and at every step some instance that exists
//   (its index below its array's size, its guard true) moves.
// Restricted to one admissible configuration, the violation condition has
// a model exactly when the plain obligations the configuration's instance
// has fail. Index ranges and index values are taken over the corners of
// the box of the component's bounds map, widened to the values the
// admissible configurations themselves give (the corners miss the extremes
// of a non-monotone expression).
//
// A construct the rewrite does not cover raises
// ZelkParamRefinementUnsupported; the caller then decides the obligations
// configuration by configuration.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct ZelkSpec_TAG* ZelkSpec_ptr;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;
typedef struct ZelkInstantiator_TAG* ZelkInstantiator_ptr;

struct ZelkParamRefinementUnsupported {
  std::string why;
};

struct ZelkParamWordCache;

// One admissible configuration: normalised parameter name -> value.
typedef std::map<node_ptr, node_ptr> ZelkParamValues;

// One entry of a component's bounds map: a numeric parameter (normalised
// name, without empty context) with the smallest and the largest value
// (NUMBER nodes) its admissible assignments give it.
struct ZelkParamBound {
  node_ptr name;
  node_ptr smallest;
  node_ptr largest;
};
typedef std::vector<ZelkParamBound> ZelkParamBoundsMap;

struct ZelkParamObligations {
  ZelkSpec_ptr spec;             // the parametric (partially compiled) specification
  ZelkComponent_ptr component;   // the component in it
  ZelkComponent_ptr largest;     // the same component in the largest-size instance (compiled)
  std::vector<ZelkParamValues> configs;
  ZelkParamValues largest_values;  // the values the largest-size instance was made with
  ZelkSpec_ptr largest_spec = nullptr;  // the largest-size instance (for asynchronous components)
  // What the rewrites of the obligations share (words read over the
  // largest width).
  mutable std::shared_ptr<ZelkParamWordCache> words = nullptr;
  // The component's bounds map, as the checker's preparation made it from
  // the component's assignments: the box of parameter ranges whose corners
  // bound the index ranges and index values.
  ZelkParamBoundsMap bounds = {};
};

// The range a parametric-range port of a component type must declare in the
// largest-size instance: the smallest lower and the largest upper end over
// the configurations and the instances of the problem.
struct ZelkParamRangeWidening {
  node_ptr type;  // component type name (atom)
  node_ptr port;  // port name (atom)
  long lo;
  long hi;
};
// The ranges every parametric-range port of the problem needs; false when
// the largest-size instance declares one narrower (it is then to be made
// again with these ranges). Raises ZelkParamRefinementUnsupported when a
// range end is outside the rewrite.
bool ZelkParamRefinement_range_needs(const ZelkParamObligations& po, std::vector<ZelkParamRangeWidening>* needs);

// Raises ZelkParamRefinementUnsupported when some array of sub-components or
// parametric port of the component, or of its sub-components, is smaller
// in the largest-size instance than in some configuration (a size that the
// largest parameter values do not maximise, such as 4 - n).
void ZelkParamRefinement_check_largest_sizes(const ZelkParamObligations& po);

// The largest last index of each level of a port array of a
// sub-component type, over every instance of the type in the problem and
// every configuration (an instance's parameters read through the
// connections that set them: a size 4 - n, which the largest values do not
// maximise, included).
struct ZelkParamSizeWidening {
  node_ptr type;           // component type name (atom)
  node_ptr port;           // port name (atom)
  std::vector<long> last;  // per array level, outermost first
  std::vector<long> first;  // smallest first index per level
};
// The widenings the port arrays of the sub-component types need; false when
// the largest-size instance declares some level smaller.
bool ZelkParamRefinement_size_needs(const ZelkParamObligations& po, std::vector<ZelkParamSizeWidening>* needs);

// The type a behaviour variable whose type reads parameters has in the
// largest-size instance: one that holds every value of each configuration's
// type (ranges widened to the smallest lower and largest upper end,
// enumerations to every value their elements take, arrays to every index a
// configuration has, words to the largest width). Variables whose type has
// no such one (arrays of words whose width varies) are left out.
struct ZelkParamVariableType {
  node_ptr name;  // atom
  node_ptr type;  // the widened type, over numbers only
};
std::vector<ZelkParamVariableType> ZelkParamRefinement_variable_types(const ZelkParamObligations& po);

// Replaces the formulas of the behaviour of the component in the
// largest-size instance (made with the largest values) by those of the
// parametric component read for every configuration: definitions expanded,
// iterative formulas over their largest ranges under their range tests,
// what parametric connections drive as the if-then-else over them.
// A behaviour variable whose type reads parameters (declared in the
// instance with the type of ZelkParamRefinement_variable_types) is kept in
// its configuration's values by an invariant (a word of several widths:
// its high bits extend the configuration's). Formulas read words of
// several widths over the largest width, the operators that depend on the
// width followed by the extension of the configuration's low bits, and
// compare arrays whose sizes read parameters (behaviour variables and
// ports) element by element over the elements each configuration has; the
// instance's plain connections and definitions that do either are
// rewritten so. For a variable whose type has no widened one, an array of
// such a type that a formula reads as a whole other than by a comparison,
// or a word of several widths under an operator the rewrite does not keep,
// ZelkParamRefinementUnsupported is raised.
void ZelkParamRefinement_rewrite_behaviour(const ZelkParamObligations& po);

// Why the component's parametric constructs are outside the rewrite (empty
// when they are inside): an unknown sub-component type. Interface
// definitions (also those of sub-components that connections read), the
// definitions of the refinement and the constraint are expanded in the
// obligations; the behaviour is rewritten (ZelkParamRefinement_rewrite_behaviour).
std::string ZelkParamRefinement_unsupported(ZelkSpec_ptr spec, ZelkComponent_ptr component);
// Whether the component has constructs that depend on parameters (arrays of
// sub-components, parametric ports, connections, contracts, REFINEDBY
// clauses, or plain connections indexed by parameters).
bool ZelkParamRefinement_is_structural(TarvoEnv_ptr env, ZelkComponent_ptr component);
// Whether the component has guarded SUBs, or it or one of its
// sub-components guarded ports or ports whose ranges read parameters, or
// a sub-component guarded contracts (which refining items may name): the
// largest-size instance holds every such item whatever its guard and with
// its widest range, so each configuration must be well formed on its own
// (connected ports of one type, no reference to an item its guards leave
// out).
bool ZelkParamRefinement_needs_well_formed_configurations(ZelkSpec_ptr spec, ZelkComponent_ptr component);
// Whether the component has definitions of its refinement, a constraint
// or a behaviour: their formulas may name array elements that some
// configurations do not have, so each configuration must be well formed on
// its own.
bool ZelkParamRefinement_has_refinement_formulas(ZelkComponent_ptr component);
// Whether the expression reads a definition of the component or of one of
// its sub-components.
bool ZelkParamRefinement_reads_definition(ZelkSpec_ptr spec, ZelkComponent_ptr component, node_ptr expr);
// Whether the plain connection sets a parameter of a sub-component: the
// largest-size instance leaves such parameters free (their domains need not
// be those of what sets them) and the obligations read them through the
// connection.
bool ZelkParamRefinement_is_parameter_connection(ZelkSpec_ptr spec, ZelkComponent_ptr component, node_ptr connection);
// Whether the plain connection reads an identifier in an array index.
bool ZelkParamRefinement_is_indexed_connection(node_ptr connection);
// Whether the expression reads a behaviour variable of the component whose
// word width reads a parameter (the largest-size instance declares it with
// the largest width, and the obligations read it over that width).
bool ZelkParamRefinement_reads_parametric_word(ZelkComponent_ptr component, node_ptr expr);
// Whether the largest-size instance keeps the plain connection: it reads no
// identifier in an index, sets no parameter of a sub-component and reads
// no definition of a sub-component (whose body the instance has with the
// largest values). The others enter the obligations.
bool ZelkParamRefinement_is_instance_connection(ZelkSpec_ptr spec, ZelkComponent_ptr component, node_ptr connection);

// The parameter assumption of the component's refinement: its own
// parameter assumptions, those of its plain sub-components under their
// names, and those of its parametric sub-components (every element of an
// array of them, each under its guard).
node_ptr ZelkParamRefinement_get_refinement_param_assumption(ZelkSpec_ptr spec, ZelkComponent_ptr component);

// The obligations of a refinement clause of the prepared component
// `component` of the instantiator's specification (the preparation has
// declared its widened ports and its arrays of sub-components there): the
// contract `contract` is the clause as the component keeps it (a plain
// contract name, or the header of a parametric clause), its refinement set
// is the one the component keeps under it, `bounds` is the component's
// bounds map and `parametric` tells that the contract has a guard or an
// iteration bound. `instance` gives what the rewrite reads beside them: the
// largest-size instance the obligations are checked on and the
// configurations (its specification, component and bounds are not read).
//
// The violation condition of the implementation obligation.
node_ptr ZelkParamRefinement_build_imp_ppo(ZelkInstantiator_ptr instantiator, ZelkComponent_ptr component,
                                           node_ptr contract, const ZelkParamBoundsMap& bounds, bool parametric,
                                           const ZelkParamObligations& instance);
// The violation condition of the environment obligation of `item`, an
// element of the refinement set.
node_ptr ZelkParamRefinement_build_env_ppo(ZelkInstantiator_ptr instantiator, ZelkComponent_ptr component,
                                           node_ptr contract, node_ptr item, const ZelkParamBoundsMap& bounds,
                                           bool parametric, const ZelkParamObligations& instance);

// The rewrite alone, for a formula over the parametric component.
node_ptr ZelkParamRefinement_transform(const ZelkParamObligations& po, node_ptr formula);
// The same for a formula over the parameters (the assumptions of real
// parameters): the stuttering constraints of an asynchronous component are
// left out, as the parameters are frozen.
node_ptr ZelkParamRefinement_transform_assumption(const ZelkParamObligations& po, node_ptr formula);
// The smallest (mode 0) or largest (mode 1) value of an expression over
// the parameters on the configurations that give it a value.
long ZelkParamRefinement_resolve_bounds_with_assoc(const ZelkParamObligations& po, node_ptr expr, int mode);
