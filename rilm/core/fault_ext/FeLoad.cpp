// Loading fault extensions (with optional checks), the package start and
// stop of the fault extension and of its companion project package, and the
// writers of the extended model and of the fault-mode list.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "rilm/core/fault_ext/FaultExt.h"
#include "kavri/core/hrc/dumpers/KavriHrcDumpers.h"
#include "rilm/core/fault_ext/FeCheck.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileWrite.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/hrc/HrcFlattener.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/hrc/dumpers/HrcDumper.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/OutFile.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/wff/ExprMgr.h"

// Returns 0 when the maps are installed, 1 when the file does not parse and 2 when a check finds
// errors. With a result pointer, the findings of both checks gather in *result, which the caller
// keeps also on failure; without one they are destroyed here. The value already in *result is
// passed to the first check, so it must be none or a valid result on entry.
int Fe_load_doc(TarvoEnv_ptr env, bool check, const char* path, FeCheckResult_ptr* result)
{
  FeLibDoc_ptr doc = FeLibDoc_create(path);
  if (doc == nullptr) return 1;
  if (check) {
    FeCheckResult_ptr r = FeCheck_syntactic_check(env, doc, result != nullptr ? *result : nullptr);
    if (result != nullptr) *result = r;
    if (FeCheck_result_has_errors(r)) {
      if (result == nullptr) FeCheck_destroy_result(r);
      // No maps own the document yet, so it is released directly; after FeMaps_create the maps own
      // it and FeMaps_destroy releases it too.
      FeLibDoc_destroy(doc);
      return 2;
    }
    if (result == nullptr) FeCheck_destroy_result(r);
  }
  FeMaps_ptr maps = FeMaps_create(doc, (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR), StreamMgr_of(env),
                                  OptsHandler_of(env));
  if (check) {
    auto root = (HrcNode_ptr)TarvoEnv_get_value(env, ENV_HRC_HIERARCHY);
    FeCheckResult_ptr r = result != nullptr ? *result : nullptr;
    // The semantic check needs a module hierarchy. Without one it is skipped, and r is then either
    // none or the syntactic result, already known to hold no errors.
    if (root != nullptr) r = FeCheck_semantic_check(env, root, maps, r);
    const bool errors = r != nullptr && FeCheck_result_has_errors(r);
    if (result != nullptr) {
      *result = r;
    } else if (r != nullptr) {
      FeCheck_destroy_result(r);
    }
    // The flag was read before the result could be destroyed above, so r is not touched again
    // here.
    if (errors) {
      FeMaps_destroy(maps);
      return 2;
    }
  }
  // The old maps go only once the new ones have passed, so a failed load leaves the previous
  // extension in force. Pointers taken from the old maps are dead from here on.
  if (auto old = (FeMaps_ptr)TarvoEnv_remove_value(env, FE_ENV_MGR_MAPS)) FeMaps_destroy(old);
  TarvoEnv_set_value(env, FE_ENV_MGR_MAPS, maps);
  return 0;
}

// Nothing to set up: the maps enter the environment only through Fe_load_doc.
void FE_init(TarvoEnv_ptr) {}

// Removing the value before destroying it keeps the environment from holding a dead pointer, and
// the test makes a second call, or one without a loaded extension, do nothing.
void FE_quit(TarvoEnv_ptr env)
{
  if (TarvoEnv_has_value(env, FE_ENV_MGR_MAPS)) FeMaps_destroy((FeMaps_ptr)TarvoEnv_remove_value(env, FE_ENV_MGR_MAPS));
}

void Qeto_init(TarvoEnv_ptr) {}

// Releases nothing; with the flag set it only prints the notice, on the error stream.
void Qeto_quit(TarvoEnv_ptr env)
{
  if (TarvoEnv_get_flag(env, "QETO_KEEP_SPEC")) {
    StreamMgr_print_error(StreamMgr_of(env), "QETO_KEEP_SPEC: Resetting but keeping the QETO Specification.\n");
  }
}

// The return value speaks only for the model file: 0 once it is committed, 1 otherwise, also when
// model_path is none. The list is written whenever list_path is given, whatever became of the
// model.
int Fe_dump_extended_module(TarvoEnv_ptr env, FeMaps_ptr maps, hash_ptr cc_comp, HrcNode_ptr root,
                            const char* model_path, Olist_ptr preds, const char* list_path,
                            NodeAnonymizerBase_ptr anonymizer)
{
  int result = 1;
  OutFileScope file(model_path != nullptr ? OutFile_try_open(env, model_path) : nullptr);
  if (file.get() != nullptr) {
    // The dumper owns the stream it is given and closes it: it gets a
    // second stream on the checked file. The anonymising one renames every
    // module but main and every symbol and expression.
    FILE* out = OutFile_share(file.get());
    HrcDumper_ptr dumper = anonymizer != nullptr ? (HrcDumper_ptr)KavriHrcDumperAnonymizer_create(env, out, anonymizer)
                                                 : KavriHrcDumperSmv_create(env, out);
    Hrc_DumpModel(root, dumper);
    // This must come before HrcDumper_destroy, which closes the shared stream; the commit follows
    // only when that stream is closed.
    OutFile_check_shared(file.get(), out);
    HrcDumper_destroy(dumper);
    result = file.commit() ? 0 : 1;
  }
  if (list_path != nullptr) {
    // The list writer below prints the same preds, so the renaming has to come first for the list
    // to match the names in the anonymised model.
    if (anonymizer != nullptr) FeUtils_anonymize_fault_mode_preds(preds, anonymizer);
    Fe_dump_all_fault_mode_predicates(env, maps, cc_comp, preds, list_path);
  }
  return result;
}

void Fe_dump_all_fault_mode_predicates(TarvoEnv_ptr env, FeMaps_ptr maps, hash_ptr cc_comp, Olist_ptr preds,
                                       const char* list_path)
{
  OutFileScope file(OutFile_try_open(env, list_path));
  if (file.get() == nullptr) {
    StreamMgr_print_error(StreamMgr_of(env), "Unable to create file %s\n", list_path);
    return;
  }
  // The stream is the checked file's (OStream_destroy_safe leaves it open
  // for the commit).
  OStream_ptr out = OStream_create(file.stream());
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  // Every fault mode is listed with FALSE as its nominal value: the predicate does not hold while
  // the component works normally.
  node_ptr no = ExprMgr_false((ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER));
  OStream_printf(out, "<?xml version=\"1.0\"?>\n<veltrum>\n");
  OStream_printf(out, " <fmlist>\n");
  for (Oiter it = Olist_first(preds); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto p = (FMPredicate_ptr)Oiter_element(it);
    std::string content;
    // Only a predicate that both can be and is latent gets the inner element. With a latent
    // probability of 0.1 the content is <latent probability="0.1"/>, with no text it says 0, and
    // otherwise the fm element stays empty.
    if (FMPredicate_can_be_latent(p) && FMPredicate_is_latent(p)) {
      const char* lp = FMPredicate_get_latent_prob_str(p);
      content = std::string("<latent probability=\"") + (lp != nullptr ? lp : "0") + "\"/>";
    }
    // The history attribute appears only for predicates that have a history variable.
    if (FMPredicate_get_hvar(p) != nullptr) {
      OStream_nprintf(out, printer, "<fm name=\"%N\" nominal_value=\"%N\" probability=\"%s\" history=\"%N\">%s</fm>",
                      FMPredicate_get_pred(p), no, FMPredicate_get_prob_str(p), FMPredicate_get_hvar(p), content.c_str());
    } else {
      OStream_nprintf(out, printer, "<fm name=\"%N\" nominal_value=\"%N\" probability=\"%s\">%s</fm>",
                      FMPredicate_get_pred(p), no, FMPredicate_get_prob_str(p), content.c_str());
    }
  }
  OStream_printf(out, "\n </fmlist>\n");
  OStream_printf(out, " <cclist>\n");
  for (Oiter it = Olist_first(FeMaps_get_ccs(maps)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto name = (string_ptr)Oiter_element(it);
    // With no cc_comp table each lookup gives none, so the cclist element is written empty.
    auto info = cc_comp != nullptr ? (FeCcCompInfo*)find_assoc(cc_comp, name) : nullptr;
    // A cause without a record (never constructed) has nothing to list.
    if (info == nullptr) continue;
    OStream_nprintf(out, printer, "  <cc name=\"%s\" fm=\"%N\" probability=\"%s\">\n", fe_text(name), info->cause_var,
                    info->cause->probability);
    for (Oiter i = Olist_first(info->instances); !Oiter_is_end(i); i = Oiter_next(i)) {
      auto inst = (FeCcInstance*)Oiter_element(i);
      OStream_nprintf(out, printer, "    <cc_mode name=\"%N\" low=\"%d\" high=\"%d\"/>\n", inst->mode_pred,
                      inst->mode->low, inst->mode->high);
    }
    OStream_printf(out, "  </cc>\n");
  }
  OStream_printf(out, " </cclist>\n");
  OStream_printf(out, " <obslist>\n </obslist>\n</veltrum>\n");
  // The wrapper goes before the commit, so that nothing can write through it once the file is
  // finished.
  OStream_destroy_safe(out);
  file.commit();
}
