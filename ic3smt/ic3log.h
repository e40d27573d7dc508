// The one route of the SMT IC3 library's messages: the logger of the
// options manager (the library environment's, which writes to standard
// error), section "IC3", at the message's level.
//
//   if (opts->verbosity >= 5) ic3log(opts, 5) << "[step:1] ..." << endlog;
//
// The verbosity test in front only spares building a message that would
// not print: the options manager's verbosity is the logger's level. An
// options manager without a logger (one made on its own) writes through a
// library-wide logger on standard error at its own verbosity.
#pragma once

#include "smt/utils/logger.h"

namespace trux::ic3 {

class OptionsManager;

Logger &ic3_logger(const OptionsManager *opts);

// An engine made with a logger writes to it: the logger becomes the
// options' logger (null keeps the options' own). Returns opts.
OptionsManager *use_logger(OptionsManager *opts, Logger *logger);

// Starts a message of the level in section "IC3".
inline Logger &ic3log(const OptionsManager *opts, int level) { return ic3_logger(opts)("IC3") << loglevel(level); }
inline Logger &ic3log(const OptionsManager &opts, int level) { return ic3log(&opts, level); }

} // namespace trux::ic3
