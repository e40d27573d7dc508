// Parametric contracts and connections.
#include "zelk/core/param/ParamZelk.h"

#include <cstdlib>

#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/node.h"
#include "tarvo/core/utils/utils.h"
#include "zelk/core/utils/ZelkNode.h"

namespace {

// Builds, copies, normalizes, frees and prints parametric contracts and connections, holding their
// formulas as node pointers that it does not free. A contract extends the base contract, so
// creation runs the base init first and then fills the function slots with the local functions
// here. A connection is a plain struct without that base and keeps its own environment for
// printing and copying. Both printers take the expression printer from the environment and write a
// guard or bound only when its node is non-null.
MasterPrinter_ptr printer_of(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }

void param_contract_finalize(Object_ptr object, void*)
{
  // The base part is deinitialised while the struct still exists, then the struct is freed; the
  // three added node pointers are just dropped.
  zelk_contract_deinit(ZELK_CONTRACT(object));
  free(object);
}

void param_contract_normalize(ZelkContract_ptr c)
{
  auto self = (ParamZelkContract_ptr)c;
  // The base call gets the contract as a plain ZelkContract, so the three fields this type adds
  // are replaced here by the nodes ZelkNode_normalize returns.
  zelk_contract_normalize(c);
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  self->index_var = ZelkNode_normalize(env, self->index_var);
  self->guard = ZelkNode_normalize(env, self->guard);
  self->iteration_bound = ZelkNode_normalize(env, self->iteration_bound);
}

Object_ptr param_contract_copy(const Object_ptr object)
{
  return OBJECT(ParamZelkContract_copy((ParamZelkContract_ptr)object));
}

// lo <= i < hi, with the bound's own comparison signs.
void print_bound(TarvoEnv_ptr env, FILE* out, node_ptr bound)
{
  MasterPrinter_ptr p = printer_of(env);
  // A bound pair holds two comparisons on the index: cons(LE(0, i), LT(i, n)) prints as 0 <= i <
  // n. The index comes from the first one, so the left operand of the second is not printed.
  node_ptr l = car(bound);
  node_ptr r = cdr(bound);
  print_node(p, out, car(l));
  // Only LT is tested; a node of another type prints as <=.
  fprintf(out, node_get_type(l) == LT ? " < " : " <= ");
  print_node(p, out, cdr(l));
  fprintf(out, node_get_type(r) == LT ? " < " : " <= ");
  print_node(p, out, cdr(r));
}

}  // namespace

ParamZelkContract_ptr ParamZelkContract_create(TarvoEnv_ptr env, node_ptr name, node_ptr index_var,
                                               node_ptr assumption, node_ptr guarantee, node_ptr guard,
                                               node_ptr bound)
{
  auto self = ALLOC(ParamZelkContract_TAG, 1);
  zelk_contract_init(self, env);
  // Set after zelk_contract_init, so that the base setup cannot replace them.
  OBJECT(self)->finalize = param_contract_finalize;
  OBJECT(self)->copy = param_contract_copy;
  self->normalize = param_contract_normalize;
  self->id = name;
  self->assumption = assumption;
  self->guarantee = guarantee;
  self->index_var = index_var;
  self->guard = guard;
  self->iteration_bound = bound;
  return self;
}

ParamZelkContract_ptr ParamZelkContract_copy(const ParamZelkContract_ptr self)
{
  auto copy = ALLOC(ParamZelkContract_TAG, 1);
  zelk_contract_init(copy, EnvObject_get_environment(ENV_OBJECT(self)));
  zelk_contract_copy_aux(self, copy);
  OBJECT(copy)->finalize = param_contract_finalize;
  OBJECT(copy)->copy = param_contract_copy;
  // The fields added by this type are copied by hand as pointers, so both contracts refer to the
  // same nodes.
  copy->index_var = self->index_var;
  copy->guard = self->guard;
  copy->iteration_bound = self->iteration_bound;
  return copy;
}

// Goes through Object_destroy rather than a bare free, because the base part needs its deinit too.
void ParamZelkContract_destroy(ParamZelkContract_ptr self) { Object_destroy(OBJECT(self), nullptr); }
void ParamZelkContract_normalize(ParamZelkContract_ptr self) { ZelkContract_normalize(self); }
node_ptr ParamZelkContract_get_id(const ParamZelkContract_ptr self) { return self->id; }
node_ptr ParamZelkContract_get_index_var(const ParamZelkContract_ptr self) { return self->index_var; }
node_ptr ParamZelkContract_get_assumption(const ParamZelkContract_ptr self) { return self->assumption; }
node_ptr ParamZelkContract_get_guarantee(const ParamZelkContract_ptr self) { return self->guarantee; }
node_ptr ParamZelkContract_get_guard(const ParamZelkContract_ptr self) { return self->guard; }
node_ptr ParamZelkContract_get_iteration_bound(const ParamZelkContract_ptr self) { return self->iteration_bound; }

// Writes no newline, so the caller decides what follows. With all parts present the result looks
// like CONTRACT c[i] (forall 0 <= i < n) if (g).
void ParamNodes_print_param_contract_head(TarvoEnv_ptr env, FILE* out, ParamZelkContract_ptr c)
{
  MasterPrinter_ptr p = printer_of(env);
  fprintf(out, "CONTRACT ");
  print_node(p, out, c->id);
  if (c->index_var != nullptr) {
    fprintf(out, "[");
    print_node(p, out, c->index_var);
    fprintf(out, "]");
  }
  if (c->iteration_bound != nullptr) {
    fprintf(out, " (forall ");
    print_bound(env, out, c->iteration_bound);
    fprintf(out, ")");
  }
  if (c->guard != nullptr) {
    fprintf(out, " if (");
    print_node(p, out, c->guard);
    fprintf(out, ")");
  }
}

void ParamZelkContract_print(const ParamZelkContract_ptr self, FILE* out)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(self));
  MasterPrinter_ptr p = printer_of(env);
  ParamNodes_print_param_contract_head(env, out, self);
  fprintf(out, "\nassume:\n");
  print_node(p, out, self->assumption);
  fprintf(out, ";\nguarantee:\n");
  print_node(p, out, self->guarantee);
  fprintf(out, ";\n");
}

ParamZelkConnection_ptr ParamZelkConnection_create(TarvoEnv_ptr env, node_ptr lhs, node_ptr rhs, node_ptr guard,
                                                   node_ptr bounds)
{
  auto self = ALLOC(ParamZelkConnection_TAG, 1);
  self->env = env;
  self->lhs = lhs;
  self->rhs = rhs;
  self->guard = guard;
  self->bounds = bounds;
  return self;
}

ParamZelkConnection_ptr ParamZelkConnection_copy(const ParamZelkConnection_ptr self)
{
  // A new struct over the same nodes; destroying either connection leaves the other usable.
  return ParamZelkConnection_create(self->env, self->lhs, self->rhs, self->guard, self->bounds);
}

void ParamZelkConnection_destroy(ParamZelkConnection_ptr self) { free(self); }
node_ptr ParamZelkConnection_get_left_side(const ParamZelkConnection_ptr self) { return self->lhs; }
node_ptr ParamZelkConnection_get_right_side(const ParamZelkConnection_ptr self) { return self->rhs; }
node_ptr ParamZelkConnection_get_guard(const ParamZelkConnection_ptr self) { return self->guard; }
node_ptr ParamZelkConnection_get_iteration_bounds(const ParamZelkConnection_ptr self) { return self->bounds; }

void ParamZelkConnection_print(const ParamZelkConnection_ptr self, FILE* out)
{
  MasterPrinter_ptr p = printer_of(self->env);
  fprintf(out, "CONNECTION ");
  print_node(p, out, self->lhs);
  fprintf(out, " := ");
  print_node(p, out, self->rhs);
  if (self->guard != nullptr) {
    fprintf(out, " if (");
    print_node(p, out, self->guard);
    fprintf(out, ")");
  }
  if (self->bounds != nullptr) {
    fprintf(out, " for ");
    // Unlike a contract's single bound pair, this is a list of pairs: two of them print as 0 <= i
    // < n, 0 <= j < m, with the comma only between entries.
    for (node_ptr b = self->bounds; b != nullptr; b = cdr(b)) {
      print_bound(self->env, out, car(b));
      if (cdr(b) != nullptr) fprintf(out, ", ");
    }
  }
  fprintf(out, ";\n");
}
