// Labels: the base class, BDD labels (the condition held as a BDD, its
// expression kept alongside or converted back on demand), hybrid labels and
// the label combinator. Every BDD a label holds carries one reference that
// the label releases.
#include "tarvo/core/automata/labels/AutomataLabel.h"

#include <vector>

#include "bdd/ddk.h"
#include "tarvo/core/automata/labels/AutomataBddEncoding.h"
#include "tarvo/core/automata/utils/AutomataContainers.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/dd/dd.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

namespace {

// ------------------------------------------------------------------ base

void base_set_expr(AutomataLabel_ptr self, node_ptr expr) { self->expr = expr; }
node_ptr base_get_expr(AutomataLabel_ptr self) { return self->expr; }
int base_get_label_type(AutomataLabel_ptr self) { return self->label_type; }
// Slots the base class has no answer for. They stay in place until a derived init overwrites them,
// so these questions may only be put to a label class that supplies its own versions. The hybrid
// label does not, hence it cannot be tested, combined or copied.
bool abstract_is_sat(AutomataLabel_ptr) { UTILS_UNREACHABLE(); }
bool abstract_is_model(AutomataLabel_ptr, node_ptr) { UTILS_UNREACHABLE(); }
bool abstract_is_true(AutomataLabel_ptr) { UTILS_UNREACHABLE(); }
bool abstract_is_equivalent(AutomataLabel_ptr, AutomataLabel_ptr) { UTILS_UNREACHABLE(); }
bool abstract_is_contained(AutomataLabel_ptr, AutomataLabel_ptr) { UTILS_UNREACHABLE(); }
AutomataLabel_ptr abstract_intersection(AutomataLabel_ptr, AutomataLabel_ptr) { UTILS_UNREACHABLE(); }
AutomataLabel_ptr abstract_union(AutomataLabel_ptr, AutomataLabel_ptr) { UTILS_UNREACHABLE(); }
AutomataLabel_ptr abstract_complement(AutomataLabel_ptr) { UTILS_UNREACHABLE(); }
Set_t abstract_get_support(AutomataLabel_ptr) { UTILS_UNREACHABLE(); }
AutomataLabel_ptr abstract_copy(AutomataLabel_ptr) { UTILS_UNREACHABLE(); }

void base_print_label(AutomataLabel_ptr self, TarvoEnv_ptr env, FILE* stream)
{
  if (stream == nullptr) automata_error_null_output_file(ErrorMgr_of(env));
  // The expression is fetched through the slot, not the field, so a BDD label converts its diagram
  // on demand. A hybrid label yields its cached expression, which is null until
  // AutomataHybridLabel_compute_expr has filled it.
  print_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), stream,
             AutomataLabel_get_expr(self));
}

void label_finalize(Object_ptr object, void*)
{
  automata_label_deinit(AUTOMATA_LABEL(object));
  MMfree(object);
}

// ------------------------------------------------------------------- BDD

DdkManager* dd_of(AutomataBddLabel_ptr l) { return l->enc->dd; }
ExprMgr_ptr exprs_of(AutomataBddLabel_ptr l) { return (ExprMgr_ptr)TarvoEnv_get_value(l->enc->env, ENV_EXPR_MANAGER); }

void automata_bdd_label_init(AutomataBddLabel_ptr self, AutomataBddEncoding_ptr enc);

// Takes over the caller's reference to the new BDD and gives back the one held so far. The
// argument must already be referenced, or be null to leave the label empty.
void replace_bdd(AutomataBddLabel_ptr self, DdkNode* referenced)
{
  if (self->bdd != nullptr) Ddk_RecursiveDeref(dd_of(self), self->bdd);
  self->bdd = referenced;
}

void automata_bdd_label_set_expr(AutomataLabel_ptr self, node_ptr expr)
{
  AutomataBddLabel_ptr l = AUTOMATA_BDD_LABEL(self);
  self->expr = expr;
  // expr_to_bdd hands over a referenced BDD, so it is stored without another Ddk_Ref; an extra one
  // would never be released.
  replace_bdd(l, l->enc->expr_to_bdd(l->enc->data, expr));
}

node_ptr automata_bdd_label_get_expr(AutomataLabel_ptr self)
{
  AutomataBddLabel_ptr l = AUTOMATA_BDD_LABEL(self);
  // Converted at most once, as the result is kept in expr. A label with neither expression nor BDD
  // returns null.
  if (self->expr == nullptr && l->bdd != nullptr) self->expr = l->enc->bdd_to_expr(l->enc->data, l->bdd);
  return self->expr;
}

// Lets the queries treat a label with no BDD as the constant FALSE: it is unsatisfiable, contained
// in every label, and its complement is TRUE. The returned node carries no new reference.
DdkNode* bdd_or_false(AutomataBddLabel_ptr l) { return l->bdd != nullptr ? l->bdd : Ddk_ReadLogicFalse(dd_of(l)); }

bool bdd_is_sat(AutomataLabel_ptr self)
{
  AutomataBddLabel_ptr l = AUTOMATA_BDD_LABEL(self);
  // BDDs are canonical within one manager, so comparing with the constant node settles
  // satisfiability without any search.
  return bdd_or_false(l) != Ddk_ReadLogicFalse(dd_of(l));
}

bool bdd_is_true(AutomataLabel_ptr self)
{
  AutomataBddLabel_ptr l = AUTOMATA_BDD_LABEL(self);
  return bdd_or_false(l) == Ddk_ReadTrue(dd_of(l));
}

// Asks whether the label and expr can hold together, not whether expr implies the label. With
// label a AND b and expr a the answer is true, since a AND b satisfies both; with expr NOT a it is
// false.
bool bdd_is_model(AutomataLabel_ptr self, node_ptr expr)
{
  AutomataBddLabel_ptr l = AUTOMATA_BDD_LABEL(self);
  DdStopDeferral whole;
  DdkNode* e = l->enc->expr_to_bdd(l->enc->data, expr);
  // The label fails to imply NOT e exactly when some assignment satisfies both the label and e.
  // This gets the answer without building the conjunction.
  const bool res = !Ddk_bddLeq(dd_of(l), bdd_or_false(l), Ddk_Not(e));
  // expr_to_bdd returned a reference owned by this function, and the comparison result is already
  // stored, so e can be dropped here.
  Ddk_RecursiveDeref(dd_of(l), e);
  return res;
}

bool bdd_is_equivalent(AutomataLabel_ptr self, AutomataLabel_ptr other)
{
  // Equal functions share one node in a manager, so pointer equality is enough. Both labels must
  // therefore use the same manager.
  return bdd_or_false(AUTOMATA_BDD_LABEL(self)) == bdd_or_false(AUTOMATA_BDD_LABEL(other));
}

bool bdd_is_contained(AutomataLabel_ptr self, AutomataLabel_ptr other)
{
  AutomataBddLabel_ptr l = AUTOMATA_BDD_LABEL(self);
  // Ddk_bddLeq is implication between functions: a AND b is contained in a, but a is not contained
  // in a AND b.
  return Ddk_bddLeq(dd_of(l), bdd_or_false(l), bdd_or_false(AUTOMATA_BDD_LABEL(other))) != 0;
}

// A new label over the same encoding with the given referenced BDD and
// expression.
AutomataLabel_ptr make_bdd_label(AutomataBddLabel_ptr like, DdkNode* referenced, node_ptr expr)
{
  // The fields are filled directly instead of through set_expr, which would evaluate the
  // expression again. The passed reference now belongs to the new label, so callers must not
  // release it.
  AutomataBddLabel_ptr res = AutomataBddLabel_create(like->enc);
  res->bdd = referenced;
  AUTOMATA_LABEL(res)->expr = expr;
  return AUTOMATA_LABEL(res);
}

// Takes a reference and returns the same node, so that a fresh result can be protected within the
// expression that creates it.
DdkNode* ref(DdkNode* n)
{
  Ddk_Ref(n);
  return n;
}

// Labels are small diagrams, made in one go: an interrupt waits for the
// next operation of the check (DdStopDeferral).

AutomataLabel_ptr bdd_intersection(AutomataLabel_ptr self, AutomataLabel_ptr other)
{
  AutomataBddLabel_ptr l = AUTOMATA_BDD_LABEL(self);
  DdStopDeferral whole;
  // The result is referenced before the expressions are fetched below, because that may convert a
  // BDD and so run further diagram operations, during which an unreferenced node could be
  // reclaimed.
  DdkNode* b = ref(Ddk_bddAnd(dd_of(l), bdd_or_false(l), bdd_or_false(AUTOMATA_BDD_LABEL(other))));
  return make_bdd_label(l, b, ExprMgr_and(exprs_of(l), AutomataLabel_get_expr(self), AutomataLabel_get_expr(other)));
}

AutomataLabel_ptr bdd_union(AutomataLabel_ptr self, AutomataLabel_ptr other)
{
  AutomataBddLabel_ptr l = AUTOMATA_BDD_LABEL(self);
  DdStopDeferral whole;
  DdkNode* b = ref(Ddk_bddOr(dd_of(l), bdd_or_false(l), bdd_or_false(AUTOMATA_BDD_LABEL(other))));
  return make_bdd_label(l, b, ExprMgr_or(exprs_of(l), AutomataLabel_get_expr(self), AutomataLabel_get_expr(other)));
}

AutomataLabel_ptr bdd_complement(AutomataLabel_ptr self)
{
  AutomataBddLabel_ptr l = AUTOMATA_BDD_LABEL(self);
  // Negation in this package only flips a mark on the pointer, so the reference counts on the node
  // shared with the original label. Each label then releases its own.
  DdkNode* b = ref(Ddk_Not(bdd_or_false(l)));
  return make_bdd_label(l, b, ExprMgr_not(exprs_of(l), AutomataLabel_get_expr(self)));
}

AutomataLabel_ptr bdd_copy(AutomataLabel_ptr self)
{
  AutomataBddLabel_ptr l = AUTOMATA_BDD_LABEL(self);
  // Reads the expr field directly, so copying never forces a conversion; a copy without an
  // expression works it out when asked. An unset BDD stays null rather than becoming FALSE.
  return make_bdd_label(l, l->bdd != nullptr ? ref(l->bdd) : nullptr, self->expr);
}

// The support cube, converted to an expression and walked: AND nodes are
// split, a DOT stands for its right child, anything else is a variable.
Set_t bdd_get_support(AutomataLabel_ptr self)
{
  AutomataBddLabel_ptr l = AUTOMATA_BDD_LABEL(self);
  Set_t res = Set_MakeEmpty();
  if (l->bdd == nullptr) return res;
  // The cube must stay referenced while it is being converted; afterwards only the expression is
  // used, so it is released before the walk.
  DdkNode* cube = ref(Ddk_Support(dd_of(l), l->bdd));
  node_ptr e = l->enc->bdd_to_expr(l->enc->data, cube);
  Ddk_RecursiveDeref(dd_of(l), cube);
  // Cubes are conjunction chains; an explicit stack keeps deep ones safe.
  std::vector<node_ptr> stack{e};
  while (!stack.empty()) {
    node_ptr x = stack.back();
    stack.pop_back();
    if (x == nullptr) continue;
    switch (node_get_type(x)) {
      // A constant label has no support variables; its cube is the constant TRUE, which adds
      // nothing and leaves the set empty.
      case TRUEEXP: case FALSEEXP: break;
      // The right child is pushed first so that the left one is visited first. For AND(a,
      // AND(DOT(c, b), d)) the members are added in the order a, b, d.
      case AND: stack.push_back(cdr(x)); stack.push_back(car(x)); break;
      case DOT: stack.push_back(cdr(x)); break;
      default: res = Set_AddMember(res, x); break;
    }
  }
  return res;
}

void bdd_label_finalize(Object_ptr object, void*)
{
  AutomataBddLabel_ptr l = AUTOMATA_BDD_LABEL(object);
  // Must come before the memory is freed, since it reaches the manager through enc. The encoding
  // therefore has to be alive whenever a label is destroyed.
  replace_bdd(l, nullptr);
  automata_label_deinit(AUTOMATA_LABEL(object));
  MMfree(object);
}

void automata_bdd_label_init(AutomataBddLabel_ptr self, AutomataBddEncoding_ptr enc)
{
  // Runs first because it fills every slot with the base versions; the assignments below then
  // replace them. The type getter and the printer are kept from the base.
  automata_label_init(AUTOMATA_LABEL(self));
  automata_label_set_label_type(AUTOMATA_LABEL(self), AUTOMATA_LABEL_BDD);
  self->enc = enc;
  // The memory is not cleared on allocation, and replace_bdd would release whatever pointer it
  // found here, so this must be null before the first set.
  self->bdd = nullptr;
  self->finalize = bdd_label_finalize;
  self->set_expr = automata_bdd_label_set_expr;
  self->get_expr = automata_bdd_label_get_expr;
  self->is_sat = bdd_is_sat;
  self->is_model = bdd_is_model;
  self->is_true = bdd_is_true;
  self->is_equivalent = bdd_is_equivalent;
  self->is_contained = bdd_is_contained;
  self->intersection = bdd_intersection;
  self->union_ = bdd_union;
  self->complement = bdd_complement;
  self->get_support = bdd_get_support;
  self->copy_label = bdd_copy;
}

// ---------------------------------------------------------------- hybrid

void hybrid_set_expr(AutomataLabel_ptr, node_ptr)
{
  fprintf(stdout, "expression member of an Hybrid Label must not be set directly.");
  UTILS_UNREACHABLE();
}

void hybrid_finalize(Object_ptr object, void*)
{
  AutomataHybridLabel_ptr l = AUTOMATA_HYBRID_LABEL(object);
  // The two lists belong to the label and are destroyed with it.
  Olist_destroy(l->guards);
  Olist_destroy(l->effects);
  automata_label_deinit(AUTOMATA_LABEL(object));
  MMfree(object);
}

// ------------------------------------------------------------ combinator

void combinator_finalize(Object_ptr object, void*)
{
  env_object_deinit(ENV_OBJECT(object));
  MMfree(object);
}

Set_t abstract_combine(AutomataLabelCombinator_ptr, Set_t) { UTILS_UNREACHABLE(); }

// The regions separated by the labels of the pairs, each with the locations
// whose labels contain it. Works from the last pair to the first, splitting
// every region of the rest by the label of the current pair.
Set_t bdd_combine(AutomataLabelCombinator_ptr self, Set_t pairs)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  NodeMgr_ptr nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  // Needed before the last pair is read below: with a count of zero the index would be -1.
  if (Set_IsEmpty(pairs)) return Set_MakeEmpty();
  // Collect the pairs so that they can be walked backwards.
  const int count = Set_GiveCardinality(pairs);
  node_ptr* items = ALLOC(node_ptr, count);
  int k = 0;
  SET_FOREACH(pairs, it) items[k++] = (node_ptr)Set_GetMember(pairs, it);

  // R: the regions of the last pair.
  Set_t regions = Set_MakeEmpty();
  {
    // Each pair holds a label in car and a location in cdr. The pairs and their labels remain the
    // caller's: they are only read here, and this first label is copied into its region.
    auto l = (AutomataLabel_ptr)car(items[count - 1]);
    auto x = (AutomataLoc_ptr)cdr(items[count - 1]);
    AutomataLocSet_ptr with = AutomataLocSet_create(env);
    AutomataLocSet_add_element(with, x);
    regions = Set_AddMember(regions, NodeMgr_new_node(nodes, CONS, (node_ptr)AutomataLabel_copy(l), (node_ptr)with));
    AutomataLabel_ptr nl = AutomataLabel_complement(l);
    // When the last label is TRUE its complement is empty, so there is no second region. Otherwise
    // the second one starts with an empty location set, as the label does not cover it.
    if (AutomataLabel_is_sat(nl)) {
      regions = Set_AddMember(regions, NodeMgr_new_node(nodes, CONS, (node_ptr)nl,
                                                        (node_ptr)AutomataLocSet_create(env)));
    } else {
      AutomataLabel_destroy(nl);
    }
  }
  // Before and after each pass the regions are disjoint and together cover every assignment. For
  // pairs (a, x) and (b, y) the start is b:{y}, NOT b:{}; the pass for a gives b AND a:{y, x}, b
  // AND NOT a:{y}, NOT b AND a:{x} and NOT b AND NOT a:{}. With n independent labels this reaches
  // 2^n regions.
  for (int i = count - 2; i >= 0; --i) {
    auto q = (AutomataLabel_ptr)car(items[i]);
    auto x = (AutomataLoc_ptr)cdr(items[i]);
    AutomataLabel_ptr nq = AutomataLabel_complement(q);
    Set_t next = Set_MakeEmpty();
    SET_FOREACH(regions, it) {
      node_ptr pair = (node_ptr)Set_GetMember(regions, it);
      auto r = (AutomataLabel_ptr)car(pair);
      auto s = (AutomataLocSet_ptr)cdr(pair);
      AutomataLabel_ptr rq = AutomataLabel_intersection(r, q);
      if (AutomataLabel_is_sat(rq)) {
        // The half inside q gets its own copy of the set, because x must be added to it alone; the
        // original s is still needed for the other half.
        AutomataLocSet_ptr s2 = AutomataLocSet_copy(s);
        AutomataLocSet_add_element(s2, x);
        next = Set_AddMember(next, NodeMgr_new_node(nodes, CONS, (node_ptr)rq, (node_ptr)s2));
      } else {
        AutomataLabel_destroy(rq);
      }
      AutomataLabel_ptr rnq = AutomataLabel_intersection(r, nq);
      if (AutomataLabel_is_sat(rnq)) {
        // The half outside q keeps the same locations, so s is moved into it rather than copied.
        // If that half is empty, s has no owner left and is destroyed in the else branch.
        next = Set_AddMember(next, NodeMgr_new_node(nodes, CONS, (node_ptr)rnq, (node_ptr)s));
      } else {
        AutomataLabel_destroy(rnq);
        AutomataLocSet_destroy(s);
      }
      // Both halves are new labels, so the old region's label and its pair node are finished with.
      // The set s is not freed here because it was settled just above.
      AutomataLabel_destroy(r);
      NodeMgr_free_node(nodes, pair);
    }
    AutomataLabel_destroy(nq);
    // Only the container is released; its members were dealt with one by one in the loop.
    Set_ReleaseSet(regions);
    regions = next;
  }
  MMfree(items);
  return regions;
}

}  // namespace

// ------------------------------------------------------------- factories

AutomataLabel_ptr automata_create_label(int label_type, AutomataBddEncoding_ptr enc)
{
  switch (label_type) {
    case AUTOMATA_LABEL_BDD: return AUTOMATA_LABEL(AutomataBddLabel_create(enc));
    // The encoding is not used for this type, so it may be null here, whereas a BDD label stores
    // it and needs it as soon as an expression is set.
    case AUTOMATA_LABEL_HYBRID: return AUTOMATA_LABEL(AutomataHybridLabel_create());
    default: automata_error_unknown_label_type(enc != nullptr ? ErrorMgr_of(enc->env) : nullptr, label_type);
  }
}

// Usable with the BDD type only: a hybrid label rejects set_expr and has to be built from its
// event, guards and effects.
AutomataLabel_ptr automata_create_label_from_expr(int label_type, AutomataBddEncoding_ptr enc, node_ptr expr)
{
  AutomataLabel_ptr l = automata_create_label(label_type, enc);
  AutomataLabel_set_expr(l, expr);
  return l;
}

AutomataLabelCombinator_ptr automata_create_combinator(int label_type, AutomataBddEncoding_ptr enc)
{
  switch (label_type) {
    // Only the environment is taken from the encoding, and it is read without a test, so enc must
    // not be null for this type.
    case AUTOMATA_LABEL_BDD: return AutomataBddLabelCombinator_create(enc->env);
    case AUTOMATA_LABEL_HYBRID:
      fprintf(stdout, "Feature not available.");
      UTILS_UNREACHABLE();
    default: automata_error_unknown_label_type(enc != nullptr ? ErrorMgr_of(enc->env) : nullptr, label_type);
  }
}

// ------------------------------------------------------- virtual wrappers

void AutomataLabel_set_expr(AutomataLabel_ptr self, node_ptr expr) { self->set_expr(self, expr); }
node_ptr AutomataLabel_get_expr(AutomataLabel_ptr self) { return self->get_expr(self); }
int AutomataLabel_get_label_type(AutomataLabel_ptr self) { return self->get_label_type(self); }
bool AutomataLabel_is_sat(AutomataLabel_ptr self) { return self->is_sat(self); }
bool AutomataLabel_is_model(AutomataLabel_ptr self, node_ptr expr) { return self->is_model(self, expr); }
bool AutomataLabel_is_true(AutomataLabel_ptr self) { return self->is_true(self); }
// The two-label operations dispatch on self alone, and the BDD versions cast other without
// checking its type. Both labels must be of the same class and use the same encoding.
bool AutomataLabel_is_equivalent(AutomataLabel_ptr self, AutomataLabel_ptr other)
{
  return self->is_equivalent(self, other);
}
bool AutomataLabel_is_contained(AutomataLabel_ptr self, AutomataLabel_ptr other)
{
  return self->is_contained(self, other);
}
AutomataLabel_ptr AutomataLabel_intersection(AutomataLabel_ptr self, AutomataLabel_ptr other)
{
  return self->intersection(self, other);
}
AutomataLabel_ptr AutomataLabel_union(AutomataLabel_ptr self, AutomataLabel_ptr other)
{
  return self->union_(self, other);
}
AutomataLabel_ptr AutomataLabel_complement(AutomataLabel_ptr self) { return self->complement(self); }
Set_t AutomataLabel_get_support(AutomataLabel_ptr self) { return self->get_support(self); }
AutomataLabel_ptr AutomataLabel_copy(AutomataLabel_ptr self) { return self->copy_label(self); }
void AutomataLabel_print_label(AutomataLabel_ptr self, TarvoEnv_ptr env, FILE* stream)
{
  self->print_label(self, env, stream);
}

// ------------------------------------------------------------ base class

AutomataLabel_ptr AutomataLabel_create(void)
{
  auto* self = (AutomataLabel_ptr)MMalloc(sizeof(AutomataLabel_TAG));
  automata_label_init(self);
  return self;
}

AutomataLabel_ptr AutomataLabel_create_from_expr(node_ptr expr)
{
  AutomataLabel_ptr self = AutomataLabel_create();
  AutomataLabel_set_expr(self, expr);
  return self;
}

// Object_destroy goes through the finalize slot, so a derived label releases its own parts even
// when it is destroyed through a base pointer.
void AutomataLabel_destroy(AutomataLabel_ptr self) { Object_destroy(OBJECT(self), nullptr); }

void automata_label_init(AutomataLabel_ptr self)
{
  object_init(OBJECT(self));
  self->finalize = label_finalize;
  // Matches no label type code; derived inits set the real one afterwards.
  self->label_type = -1;
  self->expr = nullptr;
  self->set_expr = base_set_expr;
  self->get_expr = base_get_expr;
  self->get_label_type = base_get_label_type;
  self->is_sat = abstract_is_sat;
  self->is_model = abstract_is_model;
  self->is_true = abstract_is_true;
  self->is_equivalent = abstract_is_equivalent;
  self->is_contained = abstract_is_contained;
  self->intersection = abstract_intersection;
  self->union_ = abstract_union;
  self->complement = abstract_complement;
  self->get_support = abstract_get_support;
  self->copy_label = abstract_copy;
  self->print_label = base_print_label;
}

void automata_label_deinit(AutomataLabel_ptr self) { object_deinit(OBJECT(self)); }
void automata_label_set_label_type(AutomataLabel_ptr self, int label_type) { self->label_type = label_type; }

// ------------------------------------------------------------ BDD labels

AutomataBddLabel_ptr AutomataBddLabel_create(AutomataBddEncoding_ptr enc)
{
  auto* self = (AutomataBddLabel_ptr)MMalloc(sizeof(AutomataBddLabel_TAG));
  automata_bdd_label_init(self, enc);
  return self;
}

AutomataBddLabel_ptr AutomataBddLabel_create_from_expr(AutomataBddEncoding_ptr enc, node_ptr expr)
{
  AutomataBddLabel_ptr self = AutomataBddLabel_create(enc);
  AutomataLabel_set_expr(AUTOMATA_LABEL(self), expr);
  return self;
}

AutomataBddLabel_ptr AutomataBddLabel_create_from_bdd(AutomataBddEncoding_ptr enc, DdkNode* bdd)
{
  AutomataBddLabel_ptr self = AutomataBddLabel_create(enc);
  AutomataBddLabel_set_bdd(self, bdd);
  return self;
}

void AutomataBddLabel_set_bdd(AutomataBddLabel_ptr self, DdkNode* bdd)
{
  // The new reference is taken before the old one is dropped. If the label already holds this very
  // node with a count of 1, it goes 1, 2, 1; the other order would pass through 0 and let the node
  // be reclaimed.
  if (bdd != nullptr) Ddk_Ref(bdd);
  replace_bdd(self, bdd);
}

DdkNode* AutomataBddLabel_get_bdd(AutomataBddLabel_ptr self)
{
  // The caller must release the returned reference. An unset label gives null here, not the
  // constant FALSE that the queries use in its place.
  return self->bdd != nullptr ? ref(self->bdd) : nullptr;
}

void AutomataBddLabel_destroy(AutomataBddLabel_ptr self) { Object_destroy(OBJECT(self), nullptr); }

// ---------------------------------------------------------- hybrid labels

AutomataHybridLabel_ptr AutomataHybridLabel_create(void)
{
  auto* self = (AutomataHybridLabel_ptr)MMalloc(sizeof(AutomataHybridLabel_TAG));
  automata_label_init(AUTOMATA_LABEL(self));
  automata_label_set_label_type(AUTOMATA_LABEL(self), AUTOMATA_LABEL_HYBRID);
  self->event = nullptr;
  self->guards = Olist_create();
  self->effects = Olist_create();
  self->finalize = hybrid_finalize;
  // Only finalize and set_expr are replaced; the other operations remain those of the base class.
  self->set_expr = hybrid_set_expr;
  return self;
}

void AutomataHybridLabel_destroy(AutomataHybridLabel_ptr self) { Object_destroy(OBJECT(self), nullptr); }
node_ptr AutomataHybridLabel_get_event(AutomataHybridLabel_ptr self) { return self->event; }
void AutomataHybridLabel_set_event(AutomataHybridLabel_ptr self, node_ptr event)
{
  self->event = event;
  // The cached expression was built from the old event, so it is cleared and the next
  // AutomataHybridLabel_compute_expr builds it again. Adding a guard or an effect does the same.
  self->expr = nullptr;
}
// Returns the label's own list, not a copy. Additions should go through
// AutomataHybridLabel_add_guard, since appending to this list directly would leave a stale cached
// expression.
Olist_ptr AutomataHybridLabel_get_guards(AutomataHybridLabel_ptr self) { return self->guards; }
void AutomataHybridLabel_add_guard(AutomataHybridLabel_ptr self, node_ptr guard)
{
  Olist_append(self->guards, guard);
  self->expr = nullptr;
}
Olist_ptr AutomataHybridLabel_get_effects(AutomataHybridLabel_ptr self) { return self->effects; }
void AutomataHybridLabel_add_effect(AutomataHybridLabel_ptr self, node_ptr effect)
{
  Olist_append(self->effects, effect);
  self->expr = nullptr;
}

node_ptr AutomataHybridLabel_compute_expr(AutomataHybridLabel_ptr self, NodeMgr_ptr nodes)
{
  if (self->expr != nullptr) return self->expr;
  // The chain starts from the event, so with no guards and no effects the result is the event
  // itself.
  node_ptr p = self->event;
  for (Olist_ptr l : {self->guards, self->effects}) {
    for (Oiter i = Olist_first(l); !Oiter_is_end(i); i = Oiter_next(i)) {
      // Each step wraps the chain so far as the left child, guards before effects. Event e, guard
      // g and effect f give AND(AND(e, g), f).
      p = NodeMgr_find_node(nodes, AND, p, (node_ptr)Oiter_element(i));
    }
  }
  self->expr = p;
  return p;
}

// ------------------------------------------------------------ combinators

AutomataLabelCombinator_ptr AutomataLabelCombinator_create(TarvoEnv_ptr env)
{
  auto* self = (AutomataLabelCombinator_ptr)MMalloc(sizeof(AutomataLabelCombinator_TAG));
  env_object_init(ENV_OBJECT(self), env);
  self->finalize = combinator_finalize;
  self->label_type = -1;
  // The base combinator has no way to split regions; a derived factory must install its own
  // function before combine is called.
  self->combine = abstract_combine;
  return self;
}

AutomataLabelCombinator_ptr AutomataBddLabelCombinator_create(TarvoEnv_ptr env)
{
  AutomataLabelCombinator_ptr self = AutomataLabelCombinator_create(env);
  self->label_type = AUTOMATA_LABEL_BDD;
  self->combine = bdd_combine;
  return self;
}

Set_t AutomataLabelCombinator_combine(AutomataLabelCombinator_ptr self, Set_t pairs)
{
  return self->combine(self, pairs);
}
void AutomataLabelCombinator_destroy(AutomataLabelCombinator_ptr self) { Object_destroy(OBJECT(self), nullptr); }
// The BDD combinator adds no state to the base one, so the same destruction serves both.
void AutomataBddLabelCombinator_destroy(AutomataLabelCombinator_ptr self) { AutomataLabelCombinator_destroy(self); }
