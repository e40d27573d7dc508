// Leaf implementations of contract components: naming of their module
// instances.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct ZelkComponent_TAG* ZelkComponent_ptr;

// The module instance name of a component: its name.
node_ptr ZelkImplementation_get_module_instance_name(TarvoEnv_ptr env, ZelkComponent_ptr component);
