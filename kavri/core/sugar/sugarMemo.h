// Memoisation tables of the PSL translations: pointer-keyed tables stored in
// the environment under their own names, created and freed together by the
// package entry. Keys are shared expression nodes; the tables own neither
// keys nor values.
#ifndef KAVRI_CORE_SUGAR_SUGARMEMO_H
#define KAVRI_CORE_SUGAR_SUGARMEMO_H

#include "tarvo/core/utils/node.h"

void sugar_memoize_init(TarvoEnv_ptr env, const char* name);
void sugar_memoize_quit(TarvoEnv_ptr env, const char* name);
void sugar_memoize(TarvoEnv_ptr env, node_ptr key, void* value, const char* name);
void* sugar_memoized(TarvoEnv_ptr env, node_ptr key, const char* name);

void suffix_operator_memoize_init(TarvoEnv_ptr env);
void suffix_operator_memoize_quit(TarvoEnv_ptr env);
void suffix_operator_memoize(TarvoEnv_ptr env, node_ptr key, void* value);
void* suffix_operator_memoized(TarvoEnv_ptr env, node_ptr key);
void sere_memoize_init(TarvoEnv_ptr env);
void sere_memoize_quit(TarvoEnv_ptr env);
void sere_memoize(TarvoEnv_ptr env, node_ptr key, void* value);
void* sere_memoized(TarvoEnv_ptr env, node_ptr key);
void sos_automata_memoize_init(TarvoEnv_ptr env);
void sos_automata_memoize_quit(TarvoEnv_ptr env);
void sugar_automata_memoize_init(TarvoEnv_ptr env);
void sugar_automata_memoize_quit(TarvoEnv_ptr env);
void sugar_automata_addon_memoize_init(TarvoEnv_ptr env);
void sugar_automata_addon_memoize_quit(TarvoEnv_ptr env);
void replace_var_normalize_memoize_init(TarvoEnv_ptr env);
void replace_var_normalize_memoize_quit(TarvoEnv_ptr env);
void sonf_replace_var_normalize_memoize_init(TarvoEnv_ptr env);
void sonf_replace_var_normalize_memoize_quit(TarvoEnv_ptr env);
void sonf_replace_var_normalize_memoize(TarvoEnv_ptr env, node_ptr key, void* value);
void* sonf_replace_var_normalize_memoized(TarvoEnv_ptr env, node_ptr key);

// The cache of the LTL syntactic implication test, keyed by pair nodes of
// the environment's node manager (name "ltl_implication_hash").
extern const char* const SUGAR_IMPLICATION_TABLE;

// Package entry: creates / frees every table (and the implication cache).
void SugarTarvo_Init(TarvoEnv_ptr env);
void SugarTarvo_Quit(TarvoEnv_ptr env);
void SugarTarvo_Reset(TarvoEnv_ptr env);

#endif
