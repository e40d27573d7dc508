// Lookups of the node package in its environment: verbosity-gated progress
// messages through the environment's logger, and the option values the
// printers depend on. Each lookup degrades to the option's default when the
// environment has no options handler or the option is not registered, so
// node code also runs in bare environments (tools and tests).
#ifndef TARVO_CORE_NODE_NODE_ENV_H
#define TARVO_CORE_NODE_NODE_ENV_H

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

// True when verbose_level is above `level`.
bool NodeEnv_verbose_above(TarvoEnv_ptr env, int level);

// Logs the message when verbose_level is above `level`.
void NodeEnv_log(TarvoEnv_ptr env, int level, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

// The base in which word constants are printed (output_word_format; 10).
int NodeEnv_output_word_format(TarvoEnv_ptr env);

#endif
