// The contract layer's printer of warnings and errors: warnings can be
// silenced ("zelk_ignore_warnings") or turned into errors
// ("zelk_make_warnings_errors"); an error leaves through the error manager.
// Also the contract layer's logger, which its progress lines go to.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;
typedef struct Logger_TAG* Logger_ptr;

// The contract logger (environment key "ezelklogger"), or the environment's
// logger before the contract package has made it.
Logger_ptr Zelk_logger(TarvoEnv_ptr env);

// The format may print nodes with "%N".
void Zelk_warning_or_error_message(TarvoEnv_ptr env, bool is_warning, const char* fmt, ...);
