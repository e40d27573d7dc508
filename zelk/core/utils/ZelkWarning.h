// The contract layer's printer of warnings and errors: warnings can be
// silenced ("zelk_ignore_warnings") or turned into errors
// ("zelk_make_warnings_errors"); an error leaves through the error manager.
#pragma once

struct TarvoEnv_TAG;
typedef struct TarvoEnv_TAG* TarvoEnv_ptr;

// The format may print nodes with "%N".
void Zelk_warning_or_error_message(TarvoEnv_ptr env, bool is_warning, const char* fmt, ...);
