// The error reports about a property, declared with the other reports of
// the error manager and made here, where properties print.
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"

void ErrorMgr_error_property_contains_input_vars(ErrorMgr_ptr self, Prop_ptr prop) {
  StreamMgr_ptr streams = ErrorMgr_get_stream_manager(self);
  ErrorMgr_start_parsing_err(self);
  StreamMgr_print_error(streams, "Property contains input variables:\n");
  Prop_print_db(prop, StreamMgr_get_error_ostream(streams), PROPDB_PRINT_FMT_TABULAR);
  ErrorMgr_finish_parsing_err(self);
}

void ErrorMgr_warning_non_ag_only_spec(ErrorMgr_ptr self, Prop_ptr prop) {
  StreamMgr_ptr streams = ErrorMgr_get_stream_manager(self);
  StreamMgr_flush_streams(streams);
  // The property as the checkers name it in their verdicts: "specification ",
  // the property and a blank.
  StreamMgr_print_error(streams, "\n********   WARNING   ********\nThe specification ");
  Prop_print(prop, StreamMgr_get_error_ostream(streams),
             (PropPrintFormat)get_prop_print_method(ErrorMgr_get_options_handler(self)));
  StreamMgr_print_error(streams, " \nis not an AG-only formula: Skipped\n");
  StreamMgr_print_error(streams, "******** END WARNING ********\n");
}
