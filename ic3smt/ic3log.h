// The one route of the SMT IC3 library's messages: the logger an engine or
// module was given (the library environment's, which writes to standard
// error), section "IC3", at the message's level.
//
//   if (ic3_verbosity(logger) >= 5) ic3log(logger, 5) << "[step:1] ..." << endlog;
//
// The verbosity test in front only spares building a message that would
// not print. Made without a logger (null), an engine writes nowhere.
#pragma once

#include "smt/utils/logger.h"

namespace trux::ic3 {

// The given logger, or a sink with every section off for null.
Logger &ic3_logger(Logger *logger);

// The logger's level; 0 without one.
inline int ic3_verbosity(const Logger *logger) { return logger ? logger->verbosity() : 0; }

// Starts a message of the level in section "IC3".
inline Logger &ic3log(Logger *logger, int level) { return ic3_logger(logger)("IC3") << loglevel(level); }

} // namespace trux::ic3
