// HRELTL problems: module-hierarchy nodes with a list of HRELTL properties.
#include <cstdlib>

#include "dravin/core/hreltl/hreltl.h"
#include "tarvo/core/hrc/HrcNode_private.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/utils.h"

struct Hreltl_TAG : HrcNode_TAG {
  Olist_ptr properties;  // owned list of DRAVIN_HRELTLSPEC nodes
  int fragment;
};

namespace {

void hreltl_finalize(Object_ptr object, void*)
{
  auto self = (Hreltl_ptr)object;
  Olist_destroy(self->properties);
  hrc_node_deinit(self);
  free(self);
}

Object_ptr hreltl_copy(const Object_ptr object) { return OBJECT(Hreltl_copy((Hreltl_ptr)object)); }

void set_slots(Hreltl_ptr self)
{
  self->finalize = hreltl_finalize;
  self->copy = hreltl_copy;
}

}  // namespace

Hreltl_ptr Hreltl_create(TarvoEnv_ptr env)
{
  auto self = ALLOC(Hreltl_TAG, 1);
  hrc_node_init(self, env);
  set_slots(self);
  self->properties = Olist_create();
  self->fragment = HRELTL_FRAGMENT_UNDECIDED;
  return self;
}

void Hreltl_destroy(Hreltl_ptr self) { Object_destroy(OBJECT(self), nullptr); }

Hreltl_ptr Hreltl_copy(const Hreltl_ptr self)
{
  auto copy = ALLOC(Hreltl_TAG, 1);
  hrc_node_copy_aux(self, copy);
  set_slots(copy);
  copy->properties = Olist_copy(self->properties);
  copy->fragment = self->fragment;
  return copy;
}

Olist_ptr Hreltl_get_hreltl_properties(const Hreltl_ptr self) { return self->properties; }

void Hreltl_add_hreltl_property_expr(Hreltl_ptr self, node_ptr property)
{
  if (property != nullptr) Olist_append(self->properties, property);
}

void Hreltl_replace_hreltl_properties(Hreltl_ptr self, Olist_ptr list)
{
  Olist_destroy(self->properties);
  self->properties = list;
}

int Hreltl_get_language_fragment(const Hreltl_ptr self) { return self->fragment; }
void Hreltl_replace_fragment(Hreltl_ptr self, int fragment) { self->fragment = fragment; }
