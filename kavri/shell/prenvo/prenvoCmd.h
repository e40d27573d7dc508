// Shell front of the k-zeno checks: the parser of a time-variable name
// (also used by the contract layer for its time port) and the zeno and
// pattern commands, which the tool's start-up does not register.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
struct node;
typedef struct node* node_ptr;

// The identifier named by `text`, or null after "Error parsing the time
// variable name %s\n" on the error stream.
node_ptr PrenvoCmd_parse_time_var(TarvoEnv_ptr env, const char* text);

// Registers the eight zeno and pattern commands ("prenvo_is_state_zeno",
// "check_ltlspec_kzeno", the five "prenvo_check_pattern_..." commands and
// "prenvo_check_clock_divergence"); quit removes them in the same order and
// stops at the first that is not registered (false).
void PrenvoCmd_init(TarvoEnv_ptr env);
bool PrenvoCmd_quit(TarvoEnv_ptr env);
