// The type-checker walker of contract node types: a connection has the type
// of its target; big_and and big_or are boolean and count is an integer,
// once their bodies and iteration bounds are well typed. Registered with
// the type checker of every contract symbol table.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct CheckerBase_TAG* CheckerBase_ptr;

#define ZELK_CHECKER_NAME "ZELK Type Checker"

CheckerBase_ptr CheckerZelk_create(TarvoEnv_ptr env);
void CheckerZelk_destroy(CheckerBase_ptr self);
