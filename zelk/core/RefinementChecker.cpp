#include "zelk/core/RefinementChecker.h"

#include <cstdlib>
#include <cstring>
#include <set>

#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileWrite.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/opt/OptsHandler.h"
#include "tarvo/core/opt/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/wff/ExprMgr.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkRefinement.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/utils/ZelkSymbTable.h"
#include "zelk/core/zelkPkg.h"

using namespace zelk_int;

struct RefinementChecker_TAG {
  std::set<node_ptr> visited;
  ZelkSpec_ptr spec = nullptr;
  int algorithm = -1;
  int bound = -1;
  ZelkOutputMgr_ptr manager = nullptr;
  bool summarize = false;
  const char* output = nullptr;
  unsigned file_counter = 0;
  const char* jov = nullptr;
};

RefinementChecker_ptr RefinementChecker_create(ZelkSpec_ptr spec)
{
  auto self = new RefinementChecker_TAG;
  self->spec = spec;
  return self;
}
void RefinementChecker_destroy(RefinementChecker_ptr self) { delete self; }
ZelkSpec_ptr RefinementChecker_get_zelk(const RefinementChecker_ptr self) { return self->spec; }
void RefinementChecker_set_algorithm(RefinementChecker_ptr self, int algorithm) { self->algorithm = algorithm; }
int RefinementChecker_get_algorithm(const RefinementChecker_ptr self) { return self->algorithm; }
void RefinementChecker_set_bound(RefinementChecker_ptr self, int bound) { self->bound = bound; }
int RefinementChecker_get_bound(const RefinementChecker_ptr self) { return self->bound; }
void RefinementChecker_set_manager(RefinementChecker_ptr self, ZelkOutputMgr_ptr m) { self->manager = m; }
void RefinementChecker_set_summarize(RefinementChecker_ptr self) { self->summarize = true; }
void RefinementChecker_set_output(RefinementChecker_ptr self, const char* output) { self->output = output; }
void RefinementChecker_set_jov(RefinementChecker_ptr self, const char* path) { self->jov = path; }

namespace {

void log1(RefinementChecker_ptr self, const char* text, node_ptr n, const char* tail)
{
  TarvoEnv_ptr env = env_of(self->spec);
  if (!opt_verbose_level_ge(OptsHandler_of(env), 1)) return;
  auto logger = (Logger_ptr)TarvoEnv_get_value(env, ZELK_ENV_LOGGER);
  if (logger == nullptr) return;
  Logger_nlog(logger, (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), "%s%N%s", text, n, tail);
}

// One obligation as a flat model file; constant obligations are skipped.
void write_obligation(RefinementChecker_ptr self, node_ptr po, ZelkComponent_ptr k, const ZelkProofObligDescriptor& d)
{
  TarvoEnv_ptr env = env_of(self->spec);
  ExprMgr_ptr exprs = (ExprMgr_ptr)TarvoEnv_get_value(env, ENV_EXPR_MANAGER);
  if (ExprMgr_is_true(exprs, po) || ExprMgr_is_false(exprs, po)) return;
  if (ZelkTimeDomain_get_time_domain(env) == ZELK_TIME_HYBRID) {
    ErrorMgr_rpterr(ErrorMgr_of(env), "Error: writing proof obligations in hybrid time is not supported yet");
  }
  char* path = nullptr;
  const bool descriptive = self->output != nullptr && self->jov != nullptr && strcmp(self->output, self->jov) == 0;
  FILE* f = descriptive ? ZelkRefinement_open_file_for_proof_obligation(self->spec, k, ".smv", &path, &d)
                        : ZelkRefinement_open_file_with_counter(env, self->output != nullptr ? self->output : "out",
                                                                &self->file_counter, ".smv", &path);
  FlatHierarchy_ptr fh = nullptr;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    fh = ZelkSpec_build_flat_hierarchy(self->spec, k, po);
    SymbTable_ptr st = FlatHierarchy_get_symb_table(fh);
    array_t* layers = SymbTable_get_class_layer_names(st, "Model Class");
    Compile_WriteFlattenModel(env, f, st, layers, "MODULE main", fh, true);
  });
  const bool closed = fclose(f) == 0;
  if (fh != nullptr) {
    SymbTable_ptr st = FlatHierarchy_get_symb_table(fh);
    FlatHierarchy_destroy(fh);
    ZelkSymbTable_destroy(st);
  }
  if (!ok || !closed) {
    free(path);
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  StreamMgr_print_error(StreamMgr_of(env), "Written file %s\n", path);
  free(path);
}

}  // namespace

void RefinementChecker_dump_component(RefinementChecker_ptr self, node_ptr name)
{
  ZelkComponent_ptr k = ZelkSpec_get_component(self->spec, name);
  if (k == nullptr) return;
  log1(self, "\nDumping proof obligations for component: ", name, "");
  for (Oiter it = Olist_first(ZelkComponent_get_contract_list(k)); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto c = (ZelkContract_ptr)Oiter_element(it);
    log1(self, "\nDumping proof obligations for contract: ", ZelkContract_get_id(c), "");
    Olist_ptr subs = ZelkRefinement_get_subcontracts_contextualized(self->spec, k, c);
    if (!Olist_is_empty(subs)) {
      const bool ok = ErrorMgr_protect(ErrorMgr_of(env_of(self->spec)), [&] {
        node_ptr po = ZelkRefinement_build_PO_implementation(self->spec, k, c, nullptr, subs);
        log1(self, "\nDumping proof obligation for implementatation of contract: ", ZelkContract_get_id(c), "\n");
        write_obligation(self, po, k, ZelkProofObligDescriptor{c, nullptr, "i", self->jov});
        for (Oiter si = Olist_first(subs); !Oiter_is_end(si); si = Oiter_next(si)) {
          auto s = (ZelkContract_ptr)Oiter_element(si);
          node_ptr env_po = ZelkRefinement_build_PO_environment(self->spec, k, c, s, nullptr, subs);
          log1(self, "\nDumping proof obligation for environment of contract: ", ZelkContract_get_id(s), "\n");
          write_obligation(self, env_po, k, ZelkProofObligDescriptor{c, s, "e", self->jov});
        }
      });
      if (!ok) {
        ZelkRefinement_destroy_subcontracts(subs);
        ErrorMgr_tarvo_exit(ErrorMgr_of(env_of(self->spec)), 1);
      }
    }
    ZelkRefinement_destroy_subcontracts(subs);
  }
  self->visited.insert(name);
  for (Oiter it = Olist_first(ZelkComponent_get_sub_list(k)); !Oiter_is_end(it); it = Oiter_next(it)) {
    ZelkComponent_ptr t = ZelkSpec_get_subcomponent(self->spec, k, car((node_ptr)Oiter_element(it)));
    if (t != nullptr && self->visited.count(ZelkComponent_get_name(t)) == 0) {
      RefinementChecker_dump_component(self, ZelkComponent_get_name(t));
    }
  }
}

void RefinementChecker_dump_specification(RefinementChecker_ptr self)
{
  self->file_counter = 1;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env_of(self->spec)), [&] {
    RefinementChecker_dump_component(self, ZelkComponent_get_name(ZelkSpec_get_system_component(self->spec)));
  });
  self->visited.clear();
  if (!ok) ErrorMgr_tarvo_exit(ErrorMgr_of(env_of(self->spec)), 1);
}
