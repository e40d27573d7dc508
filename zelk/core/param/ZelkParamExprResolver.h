// Rewriting of the parametric items of one component under the values of
// its architecture parameters (held by the component itself): array sizes
// of ports and SUBs, guards, iteration bounds, indexes of array elements,
// and the iterative formulas count, big_or and big_and, which become plain
// formulas once their bounds are numbers. Every operation but the last
// ones takes the instantiator (for its environment and its map of
// architecture parameters) and the component; results are shared nodes.
// Errors go through Zelk_warning_or_error_message and end the command.
#pragma once

struct node;
typedef struct node* node_ptr;
typedef struct Set_TAG* Set_t;
typedef struct Olist_TAG* Olist_ptr;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;
typedef struct ZelkInstantiator_TAG* ZelkInstantiator_ptr;
typedef struct IterationBound_TAG* IterationBound_ptr;
typedef struct ParamZelkConnection_TAG* ParamZelkConnection_ptr;
typedef struct ParamZelkContract_TAG ParamZelkContract;
typedef ParamZelkContract* ParamZelkContract_ptr;

// The expression under the component's parameter values, evaluated: a
// constant when every symbol has a value, else the simplified residual
// expression. `allowed` (a set of atoms the expression may use without
// their being architecture parameters, released here; none: the index
// variables of the iterative formulas inside the expression). A define of
// the component read by the expression has its body evaluated and stored
// back; a constant body takes the define's place. A dotted name, or a
// symbol that is neither a parameter, a define nor allowed, is an error.
node_ptr ZelkParamExprResolver_eval_param_expr(ZelkInstantiator_ptr self, ZelkComponent_ptr c, node_ptr expr,
                                               Set_t allowed);
// Normalized, then evaluated with all of its own variables allowed.
node_ptr ZelkParamExprResolver_simplify_expression(ZelkInstantiator_ptr self, ZelkComponent_ptr c, node_ptr expr);
// Every variable with a value replaced by it, without evaluation; the
// bodies of the component's defines read here are rewritten the same way.
node_ptr ZelkParamExprResolver_resolve_only_arch_params(ZelkInstantiator_ptr self, ZelkComponent_ptr c,
                                                        node_ptr expr);
// Normalized, with the index of every array element a[e] evaluated (the
// index variables of the iterative formulas around the element allowed).
node_ptr ZelkParamExprResolver_eval_array_indexes_in_expr(ZelkInstantiator_ptr self, ZelkComponent_ptr c,
                                                          node_ptr expr);
// The type with the range below its array levels evaluated.
node_ptr ZelkParamExprResolver_resolve_param_type(ZelkInstantiator_ptr self, ZelkComponent_ptr c, node_ptr type);
// ZELK_PARAM_PORT(port, guard): the parametric range type resolved, the
// guard evaluated, the array size evaluated.
node_ptr ZelkParamExprResolver_resolve_param_port(ZelkInstantiator_ptr self, ZelkComponent_ptr c, node_ptr port);
// ZELK_PARAM_SUB(declaration, guard): the guard and an array's size evaluated.
node_ptr ZelkParamExprResolver_resolve_param_sub(ZelkInstantiator_ptr self, ZelkComponent_ptr c, node_ptr sub);
// Both ends evaluated, the comparisons rebuilt and the half-open limits
// stored (-1 for an end that is not a number); an instantiated bound is
// checked for an empty or inverted range.
void ZelkParamExprResolver_resolve_iteration_bound(ZelkInstantiator_ptr self, ZelkComponent_ptr c,
                                                   IterationBound_ptr bound);
// ZELK_REFINEDBY_BODY(item, bound) with the bound resolved; `instantiated`
// tells whether its limits are numbers.
node_ptr ZelkParamExprResolver_resolve_it_bound_node(ZelkInstantiator_ptr self, ZelkComponent_ptr c, node_ptr body,
                                                     bool* instantiated);
void ZelkParamExprResolver_resolve_param_connection(ZelkInstantiator_ptr self, ZelkComponent_ptr c,
                                                    ParamZelkConnection_ptr connection);
void ZelkParamExprResolver_resolve_param_contract(ZelkInstantiator_ptr self, ZelkComponent_ptr c,
                                                  ParamZelkContract_ptr contract);
// One iterative node: the bound in half-open form lo' <= i < hi' over the
// evaluated ends; with numbers at both ends big_or is expanded into a
// left-nested disjunction (FALSE when empty), big_and into a conjunction
// (TRUE), count into the core count over its instances, the last first (0).
node_ptr ZelkParamExprResolver_resolve_iterative_node(ZelkInstantiator_ptr self, ZelkComponent_ptr c,
                                                      node_ptr node);
// Every iterative node of the expression, nested ones included.
node_ptr ZelkParamExprResolver_resolve_iterative_nodes(ZelkInstantiator_ptr self, ZelkComponent_ptr c,
                                                       node_ptr expr);
// Every iterative node of the expression gets a fresh index variable named
// from `prefix` in the component's symbol table; the names are appended to
// `names`.
node_ptr ZelkParamExprResolver_rename_iterative_nodes(ZelkComponent_ptr c, node_ptr expr, const char* prefix,
                                                      Olist_ptr names);
// Both present with the same node type and integer field; one absent and
// one present are unequal, two absent are equal.
bool ZelkParamExprResolved_param_values_are_equal(void* any, node_ptr a, node_ptr b);
