// Refinement-check results. The first verdict stored for an obligation
// wins; the summary only moves towards worse verdicts.
#include "zelk/core/prop/CheckRefinementResult.h"

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <cstdlib>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/Triple.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/utils.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/prop/ZelkTraceCount.h"
#include "zelk/core/ZelkEnvKeys.h"

using namespace zelk_int;

// Stores the verdicts of refinement checks in a hash map and answers questions about them.
// CheckRefinementResult_add_value is the main way in: it looks the obligation up, hands back a
// stored result if there is one, and otherwise fills a new single result and passes it to
// CheckRefinementResult_add_result, which builds the key. CheckRefinementResult_is_complete walks
// the specification and probes the same map. The summary is separate state that only its own
// setter moves after initialisation, so storing a verdict does not change it. The XML validation
// at the end shares no data with the rest.
CrrSingleResult_ptr CrrSingleResult_create(void)
{
  auto self = ALLOC(CrrSingleResult_TAG, 1);
  crr_single_result_init(self);
  return self;
}

// The start values are recognisable as unset: -1 is no trace index, and 0 lies outside both the
// verdict codes and the proof types, which start at 1.
void crr_single_result_init(CrrSingleResult_ptr self)
{
  self->contractName = nullptr;
  self->trace_index = -1;
  self->proof_type = 0;
  self->value = 0;
}

// Resetting is enough here because contractName is borrowed; nothing behind it is released.
void crr_single_result_deinit(CrrSingleResult_ptr self) { crr_single_result_init(self); }

void CrrSingleResult_destroy(CrrSingleResult_ptr self)
{
  crr_single_result_deinit(self);
  free(self);
}

node_ptr CrrSingleResult_get_contractName(const CrrSingleResult_ptr self) { return self->contractName; }
void CrrSingleResult_set_contractName(CrrSingleResult_ptr self, node_ptr name) { self->contractName = name; }
int CrrSingleResult_get_proof_type(const CrrSingleResult_ptr self) { return self->proof_type; }
void CrrSingleResult_set_proof_type(CrrSingleResult_ptr self, int type) { self->proof_type = type; }
int CrrSingleResult_get_value(const CrrSingleResult_ptr self) { return self->value; }
void CrrSingleResult_set_value(CrrSingleResult_ptr self, int value) { self->value = value; }
int CrrSingleResult_get_trace_index(const CrrSingleResult_ptr self) { return self->trace_index; }
void CrrSingleResult_set_trace_index(CrrSingleResult_ptr self, int index) { self->trace_index = index; }

namespace {

// Frees the key triple made by CheckRefinementResult_add_result together with its result;
// ASSOC_DELETE then makes the table drop the entry, so no dangling pair stays behind.
assoc_retval free_entry(void* key, void* value, void*)
{
  Triple_destroy((Triple_ptr)key);
  CrrSingleResult_destroy((CrrSingleResult_ptr)value);
  return ASSOC_DELETE;
}

}  // namespace

void check_refinement_result_init(CheckRefinementResult_ptr self, ZelkSpec_ptr spec)
{
  self->zelk = spec;
  // Comparing and hashing through the Triple functions lets a temporary key on the stack find an
  // entry whose key was allocated separately.
  self->contract2results = new_assoc_with_params(Triple_compare, Triple_hash);
  self->res_flag = -1;
  self->res_summary = -1;
  self->free_function = free_entry;
}

void check_refinement_result_deinit(CheckRefinementResult_ptr self)
{
  // Entries go first, since freeing the table alone would lose the only pointers to the triples
  // and results. The object needs a new init before it can store anything again.
  clear_assoc_and_free_entries(self->contract2results, self->free_function);
  free_assoc(self->contract2results);
  self->contract2results = nullptr;
  self->zelk = nullptr;
  self->res_flag = -1;
  self->res_summary = -1;
}

CheckRefinementResult_ptr CheckRefinementResult_create(ZelkSpec_ptr spec)
{
  auto self = ALLOC(CheckRefinementResult_TAG, 1);
  check_refinement_result_init(self, spec);
  return self;
}

void CheckRefinementResult_destroy(CheckRefinementResult_ptr self)
{
  check_refinement_result_deinit(self);
  free(self);
}

ZelkSpec_ptr CheckRefinementResult_get_zelk(const CheckRefinementResult_ptr self) { return self->zelk; }
void CheckRefinementResult_set_zelk(CheckRefinementResult_ptr self, ZelkSpec_ptr spec) { self->zelk = spec; }
hash_ptr CheckRefinementResult_get_contract2results(const CheckRefinementResult_ptr self)
{
  return self->contract2results;
}
// Swaps the pointer only. The previous map stays the caller's concern, and the new one must hold
// allocated Triple keys and CrrSingleResult values, because deinit releases them with free_entry.
void CheckRefinementResult_set_contract2results(CheckRefinementResult_ptr self, hash_ptr map)
{
  self->contract2results = map;
}
TarvoEnv_ptr CheckRefinementResult_get_env(const CheckRefinementResult_ptr self) { return env_of(self->zelk); }

void CheckRefinementResult_add_result(CheckRefinementResult_ptr self, node_ptr component, node_ptr contract,
                                      CrrSingleResult_ptr result)
{
  // The third key part is read from the result, so contractName must be set before this call. From
  // here on the map owns both the new triple and the result.
  insert_assoc(self->contract2results, Triple_create(component, contract, result->contractName), result);
}

CrrSingleResult_ptr CheckRefinementResult_get_single_result(const CheckRefinementResult_ptr self, node_ptr component,
                                                            node_ptr contract, node_ptr subcontract)
{
  // With no sub-contract the contract id is used twice. For contract K with sub-contract S in
  // component C, the implementation obligation is found under (C, K, K) and the environment
  // obligation under (C, K, S).
  node_ptr third = subcontract != nullptr ? subcontract : contract;
  // The environment is reached through the specification, which may be null. The log flag can only
  // be true when it is set, so the later env_of calls under that flag need no check of their own.
  Logger_ptr logger = self->zelk != nullptr ? (Logger_ptr)TarvoEnv_get_value(env_of(self->zelk), ZELK_ENV_LOGGER) : nullptr;
  const bool log = logger != nullptr && opt_verbose_level_ge(OptsHandler_of(env_of(self->zelk)), 3);
  MasterPrinter_ptr p = log ? (MasterPrinter_ptr)TarvoEnv_get_value(env_of(self->zelk), ENV_WFF_PRINTER) : nullptr;
  if (log) {
    Logger_log(logger, "%s: ", __func__);
    Logger_nlog(logger, p, "\n\n\ncontract %N\n\n\n", contract);
    Logger_log(logger, "%s: ", __func__);
    Logger_nlog(logger, p, "\n\n\nsubcontract %N\n\n\n", third);
  }
  // This key serves one lookup and is never stored, hence no allocation and nothing to free.
  Triple_TAG key;
  Triple_init(&key, component, contract, third);
  auto found = (CrrSingleResult_ptr)find_assoc(self->contract2results, &key);
  if (log) {
    Logger_log(logger, "%s: ", __func__);
    Logger_log(logger, "\n\n\nCONTRACT RESULT IS %p\n\n\n", (void*)found);
  }
  return found;
}

// Pass a sub-contract only together with CRR_ENVIRONMENT: the lookup uses its id whenever it is
// given, while the stored key takes it for that proof type alone.
CrrSingleResult_ptr CheckRefinementResult_add_value(CheckRefinementResult_ptr self, int verdict,
                                                    ZelkComponent_ptr component, ZelkContract_ptr contract,
                                                    ZelkContract_ptr subcontract, int proof_type, bool no_trace)
{
  node_ptr cname = ZelkComponent_get_name(component);
  node_ptr kid = ZelkContract_get_id(contract);
  node_ptr sid = subcontract != nullptr ? ZelkContract_get_id(subcontract) : nullptr;
  CrrSingleResult_ptr old = CheckRefinementResult_get_single_result(self, cname, kid, sid);
  // The earlier result comes back unchanged, so its value can differ from the verdict just passed;
  // callers that need the effective verdict must read it from the returned object.
  if (old != nullptr) return old;
  CrrSingleResult_ptr r = CrrSingleResult_create();
  r->contractName = proof_type == CRR_ENVIRONMENT && sid != nullptr ? sid : kid;
  r->proof_type = proof_type;
  r->value = verdict;
  if (verdict == CRR_NOT_OK && !no_trace) {
    // Takes the newest trace, so the counterexample must be registered before this call. With 3
    // traces in the environment the index is 2. If no_trace is set, the index stays -1.
    r->trace_index = Zelk_trace_count(env_of(self->zelk)) - 1;
    ZelkSpec_add_rel_trace_comp(self->zelk, r->trace_index, component, ZELK_CHECK_REFINEMENT);
  }
  CheckRefinementResult_add_result(self, cname, kid, r);
  return r;
}

// Probes only the key with the contract id in second and third place; stored environment results
// do not make a contract count as checked.
bool CheckRefinementResult_has_contract_been_checked(const CheckRefinementResult_ptr self,
                                                     ZelkComponent_ptr component, ZelkContract_ptr contract)
{
  node_ptr kid = ZelkContract_get_id(contract);
  Triple_TAG key;
  Triple_init(&key, ZelkComponent_get_name(component), kid, kid);
  return find_assoc(self->contract2results, &key) != nullptr;
}

bool CheckRefinementResult_is_complete(const CheckRefinementResult_ptr self)
{
  // Without a specification there is nothing left to check, so the answer is true.
  if (self->zelk == nullptr) return true;
  ZelkSpecIter_ptr it = ZelkSpecIter_create(self->zelk, 1);
  bool complete = true;
  // The break below leaves only the inner loop; testing complete here is what ends the walk over
  // components at the first gap.
  for (; complete && !ZelkSpecIter_is_end(it); ZelkSpecIter_next(it)) {
    ZelkComponent_ptr c = ZelkSpecIter_get_element(it);
    if (!ZelkComponent_has_contract_refinement(c)) continue;
    for (auto& [id, set] : entries(ZelkComponent_get_refine_assoc(c))) {
      ZelkContract_ptr k = ZelkComponent_get_contract(c, (node_ptr)id);
      // A refined id for which the component has no contract also counts as incomplete.
      if (k == nullptr || !CheckRefinementResult_has_contract_been_checked(self, c, k)) {
        complete = false;
        break;
      }
    }
  }
  ZelkSpecIter_destroy(it);
  return complete;
}

// Works as a small state machine in which the stored summary selects the case and v the move, so
// the outcome depends on the order of calls. From -1, the sequence CRR_NOT_OK, CRR_UNKNOWN,
// CRR_NOT_OK gives 1, 3, 5.
void CheckRefinementResult_set_res_summary(CheckRefinementResult_ptr self, int v)
{
  // A reference, so the assignments in the switch write the stored field directly.
  int& s = self->res_summary;
  switch (s) {
    case -1: s = v == CRR_NOT_OK ? 1 : -1; break;
    case 1: s = v == CRR_UNKNOWN ? 3 : v == CRR_BOUND_OK ? 2 : v == CRR_NOT_OK ? 5 : 1; break;
    case 2: s = v == CRR_NOT_OK ? 5 : 2; break;
    case 3: s = v == CRR_NOT_OK ? 5 : 3; break;
    default: break;  // 4 and 5 stay
  }
}

int CheckRefinementResult_get_res_summary(const CheckRefinementResult_ptr self) { return self->res_summary; }

void CheckRefinementResult_validate_xml(TarvoEnv_ptr env, const char* xml_path, const char* schema_path)
{
  // Every branch below releases what it holds before calling this, because the steps that follow
  // assume control does not come back from it.
  auto fail = [env](const char* msg) {
    StreamMgr_print_error_text(StreamMgr_of(env), msg);
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  };
  xmlParserCtxtPtr doc_ctxt = xmlNewParserCtxt();
  // A path that was not given is a file that cannot be read; libxml2 is not
  // asked for it, so it does not add a warning about a file named "NULL".
  xmlDocPtr doc = doc_ctxt != nullptr && xml_path != nullptr ? xmlCtxtReadFile(doc_ctxt, xml_path, nullptr, 0) : nullptr;
  // The parsed tree does not depend on its parser context, which can therefore go at once.
  if (doc_ctxt != nullptr) xmlFreeParserCtxt(doc_ctxt);
  xmlDocPtr schema_doc = schema_path != nullptr ? xmlReadFile(schema_path, nullptr, XML_PARSE_NONET) : nullptr;
  // Schema trouble is reported ahead of document trouble: an unreadable document is only carried
  // along as null and rejected at the end.
  if (schema_doc == nullptr) {
    if (doc != nullptr) xmlFreeDoc(doc);
    fail("the schema cannot be loaded or is not well-formed\n");
  }
  xmlSchemaParserCtxtPtr parser = xmlSchemaNewDocParserCtxt(schema_doc);
  if (parser == nullptr) {
    xmlFreeDoc(schema_doc);
    if (doc != nullptr) xmlFreeDoc(doc);
    fail("unable to create a parser context for the schema\n");
  }
  xmlSchemaPtr schema = xmlSchemaParse(parser);
  if (schema == nullptr) {
    xmlSchemaFreeParserCtxt(parser);
    xmlFreeDoc(schema_doc);
    if (doc != nullptr) xmlFreeDoc(doc);
    fail("the schema itself is not valid\n");
  }
  xmlSchemaValidCtxtPtr valid = xmlSchemaNewValidCtxt(schema);
  if (valid == nullptr) {
    xmlSchemaFree(schema);
    xmlSchemaFreeParserCtxt(parser);
    xmlFreeDoc(schema_doc);
    if (doc != nullptr) xmlFreeDoc(doc);
    fail("unable to create a validation context for the schema\n");
  }
  // xmlSchemaValidateDoc returns 0 for a valid document; positive error codes and the negative
  // internal error both count as not valid. A null document never reaches the call.
  const bool ok = doc != nullptr && xmlSchemaValidateDoc(valid, doc) == 0;
  xmlSchemaFreeValidCtxt(valid);
  xmlSchemaFree(schema);
  xmlSchemaFreeParserCtxt(parser);
  // A schema parser context built from an existing tree does not take that tree over, so it is
  // freed separately, after the objects made from it.
  xmlFreeDoc(schema_doc);
  if (doc != nullptr) xmlFreeDoc(doc);
  if (!ok) fail("The document is not valid\n");
}
