// Module instance names of components.
#include "zelk/core/ZelkImplementation.h"

#include "zelk/core/ZelkComponent.h"

node_ptr ZelkImplementation_get_module_instance_name(TarvoEnv_ptr, ZelkComponent_ptr component)
{
  return ZelkComponent_get_name(component);
}
