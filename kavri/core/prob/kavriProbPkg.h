// The problem databases of the extended engines: the parameter-synthesis and
// knowledge-LTL views of the environment's problem database
// ("_PSynthProblem_DBA", "_KltlProblem_DBA"), the pattern walkers, and the
// one-time filling of both views from the flat model.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

void KavriProbPkg_init(TarvoEnv_ptr env);
void KavriProbPkg_quit(TarvoEnv_ptr env);
// Whether both views were filled since the package started.
bool KavriProbPkg_has_populated_databases(TarvoEnv_ptr env);
// Compiles the parameter-synthesis and then the knowledge-LTL problems of
// the flat model (both always run); 0 when both succeeded (then the
// databases count as populated), else the bitwise or of the two results.
int KavriProbPkg_populate_databases(TarvoEnv_ptr env);
