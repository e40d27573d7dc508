// Dumps of SMT BMC problems as SMT-LIB benchmarks (format names, file-name
// templates, writing one expression to one file) and the start-up of the
// package's shared tables.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kavri/core/parvend/bmc/truxBmc.h"
#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/utils/bmcUtils.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"

namespace {

// Turns a BMC problem into an SMT-LIB benchmark on disk: the file name is expanded from a template
// with a suffix and the format name added, then the expression is translated by the encoder,
// printed as text and written. A format code is also the index into this table, so the order of
// the names must follow the TRUX_BMC_DUMP_* values. The rest creates an environment's shared
// tables at start-up and releases them at the end, and one flag in the environment makes a
// repeated call of either do nothing.
const char* const kFormatNames[] = {"(no format)", "smtlib1", "smtlib2"};

}  // namespace

int trux_bmc_string_to_dump_format(TarvoEnv_ptr env, const char* text)
{
  // A null text selects no format. The table's own "(no format)" is not accepted back, so the two
  // conversions mirror each other only for the two SMT-LIB names.
  if (text == nullptr) return TRUX_BMC_DUMP_NONE;
  if (Utils_strcasecmp(text, "smtlib1") == 0) return TRUX_BMC_DUMP_SMTLIB1;
  if (Utils_strcasecmp(text, "smtlib2") == 0) return TRUX_BMC_DUMP_SMTLIB2;
  ErrorMgr_internal_error(ErrorMgr_of(env), "Wrong dump format specified.");
}

const char* trux_bmc_dump_format_to_string(TarvoEnv_ptr env, int format)
{
  // The range check must come before the lookup, because the code is used directly as an array
  // index.
  if (format < TRUX_BMC_DUMP_NONE || format > TRUX_BMC_DUMP_SMTLIB2) {
    ErrorMgr_internal_error(ErrorMgr_of(env), "Wrong dump format specified.");
  }
  return kFormatNames[format];
}

void trux_bmc_dump_expand_filename(TarvoEnv_ptr env, int k, int l, int prop_index, const char* fname_template,
                                   const char* suffix, const char* extension, char* dest, size_t capacity)
{
  if (capacity == 0) return;
  Bmc_Utils_ExpandDumpFilename(get_input_file(OptsHandler_of(env)), fname_template, k, l, prop_index, dest, capacity);
  // strncat adds its terminator beyond the given count, hence the extra 1. With capacity 16 and
  // "run_3" in dest, at most 10 characters are added, and the terminator takes the last byte. A
  // longer name is cut silently.
  if (suffix != nullptr) strncat(dest, suffix, capacity - strlen(dest) - 1);
  if (extension != nullptr) {
    strncat(dest, ".", capacity - strlen(dest) - 1);
    strncat(dest, extension, capacity - strlen(dest) - 1);
  }
}

int trux_bmc_dump_to_file(TruxEnc_ptr enc, node_ptr expr, const char* path, int format)
{
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(enc));
  if (format == TRUX_BMC_DUMP_NONE) ErrorMgr_internal_error(ErrorMgr_of(env), "No dump format specified");
  if (format != TRUX_BMC_DUMP_SMTLIB1 && format != TRUX_BMC_DUMP_SMTLIB2) {
    ErrorMgr_internal_error(ErrorMgr_of(env), "Wrong dump format specified");
  }
  trux_env s = TruxEnc_get_environment(enc);
  trux_term t = TruxEnc_expr_to_term(enc, expr);
  char* text = format == TRUX_BMC_DUMP_SMTLIB1 ? trux_to_smtlib1(s, t) : trux_to_smtlib2(s, t);
  if (text == nullptr) return 0;
  int err = 0;
  // Cleared so that a value left by an earlier call is not reported; where a failing call sets
  // nothing, EIO stands in and err stays non-zero.
  errno = 0;
  FILE* f = fopen(path, "wt");
  if (f == nullptr) {
    err = errno != 0 ? errno : EIO;
  } else {
    const size_t n = strlen(text);
    if (fwrite(text, 1, n, f) != n) err = errno != 0 ? errno : EIO;
    // Buffered text may reach the disk only here, so a full disk can show up first in fclose. An
    // earlier write error is kept.
    if (fclose(f) != 0 && err == 0) err = errno != 0 ? errno : EIO;
  }
  trux_free(text);
  if (err != 0) {
    StreamMgr_print_output(StreamMgr_of(env),
                           "\n*************    WARNING    *************\nAn error has occurred when writing the file "
                           "\"%s\".\n(error was '%s')\n%s dumping aborted.\n*************  END WARNING  *************\n\n",
                           path, strerror(err), kFormatNames[format]);
  }
  return err;
}

void trux_bmc_init(TarvoEnv_ptr env)
{
  if (TarvoEnv_has_value(env, ENV_TRUX_BMC_INIT)) return;
  // Only the presence of this key is tested, here and in trux_bmc_quit; the value 1 has no
  // meaning.
  TarvoEnv_set_value(env, ENV_TRUX_BMC_INIT, (void*)1);
  TarvoEnv_set_value(env, ENV_TRUX_BMC_LTL_TABLEAU_LOOPS, new std::vector<node_ptr>());
  TarvoEnv_set_value(env, ENV_TRUX_BMC_TABLEAU_MEMO, new_assoc());
  TarvoEnv_set_value(env, ENV_TRUX_BMC_PLTL_TABLEAU_MEMO, new_assoc());
  TarvoEnv_set_value(env, ENV_TRUX_BMC_SERESAT_RANGE_MEMO, new_assoc());
}

void trux_bmc_quit(TarvoEnv_ptr env)
{
  if (!TarvoEnv_has_value(env, ENV_TRUX_BMC_INIT)) return;
  for (const char* key : {ENV_TRUX_BMC_TABLEAU_MEMO, ENV_TRUX_BMC_PLTL_TABLEAU_MEMO, ENV_TRUX_BMC_SERESAT_RANGE_MEMO}) {
    // Removing the value hands back the stored pointer, so each table is freed once and no stale
    // entry stays in the environment.
    if (TarvoEnv_has_value(env, key)) free_assoc((hash_ptr)TarvoEnv_remove_value(env, key));
  }
  TarvoEnv_remove_value(env, ENV_TRUX_BMC_INIT);
  if (TarvoEnv_has_value(env, ENV_TRUX_BMC_LTL_TABLEAU_LOOPS)) {
    delete (std::vector<node_ptr>*)TarvoEnv_remove_value(env, ENV_TRUX_BMC_LTL_TABLEAU_LOOPS);
  }
}

void Bmc_Addon_init(TarvoEnv_ptr) {}
void Bmc_Addon_quit(TarvoEnv_ptr) {}
