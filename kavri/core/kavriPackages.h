// The small extended-engine packages whose whole content is their start and
// stop: the log-only packages, the IC3 option, the symbolic-to-explicit
// options and the requirements-analysis hooks.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

void Veltrum_init(TarvoEnv_ptr env);
void Veltrum_quit(TarvoEnv_ptr env);
void Veltrum_reset(TarvoEnv_ptr env);

void GR_init(TarvoEnv_ptr env);
void GR_quit(TarvoEnv_ptr env);

void Invgen_init(TarvoEnv_ptr env);
void Invgen_quit(TarvoEnv_ptr env);
void Invgen_reset(TarvoEnv_ptr env);

// Registers the option "ic3.portfolio_exe" (the external IC3 portfolio
// executable, empty by default); the quit removes it again.
void Ic3_init(TarvoEnv_ptr env);
void Ic3_quit(TarvoEnv_ptr env);

void ICoiMc_init(TarvoEnv_ptr env);
void ICoiMc_quit(TarvoEnv_ptr env);

// The package of invariant checks on a trace has nothing to start.
void Invmc_init(TarvoEnv_ptr env);
void Invmc_quit(TarvoEnv_ptr env);

void Reqan_init(TarvoEnv_ptr env);
void Reqan_quit(TarvoEnv_ptr env);

// The options of the symbolic-to-explicit package are registered once per
// environment and survive its quit (a private marker option remembers
// that they exist).
void Sym2ex_init(TarvoEnv_ptr env);
void Sym2ex_quit(TarvoEnv_ptr env);
void Sym2ex_reset(TarvoEnv_ptr env);
void Sym2ex_init_opt(TarvoEnv_ptr env);
