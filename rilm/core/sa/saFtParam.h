// Minimal cut sets and fault trees by parameter synthesis (plain and
// layered enumeration with probability bounds).
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;
typedef struct SaParamProbMgr_TAG* SaParamProbMgr_ptr;
