// Fault-mode predicates and the naming and matching utilities of the fault
// extension.
#include <fnmatch.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "rilm/core/fault_ext/FaultExt.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/anonymizers/NodeAnonymizerBase.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/Pair.h"
#include "tarvo/core/node/Set.h"
#include "tarvo/core/utils/Triple.h"
#include "tarvo/core/utils/assoc.h"
#include "tarvo/core/utils/ustring.h"

// The predicate owns its two probability strings and releases them in FMPredicate_destroy; the
// nodes and the document element are borrowed. prob_val holds -1.0 until the text has been parsed,
// and latent_prob_str may be null.
struct FMPredicate_TAG {
  node_ptr pred;
  char* prob_str;
  double prob_val;
  node_ptr hvar;
  bool can_be_latent;
  FeLibElem_ptr latent_elem;
  bool is_latent;
  char* latent_prob_str;
};

// A null probability is stored as "0". The mode record passed as latent also decides
// can_be_latent: with null the predicate cannot be latent and the other latent fields stay empty.
// Both strings are duplicated, so the predicate does not depend on the record's own text.
FMPredicate_ptr FMPredicate_create(node_ptr pred, const char* probability, node_ptr hvar, const FeModeRecord* latent)
{
  auto p = new FMPredicate_TAG();
  p->pred = pred;
  p->prob_str = strdup(probability != nullptr ? probability : "0");
  p->prob_val = -1.0;
  p->hvar = hvar;
  p->can_be_latent = latent != nullptr;
  p->latent_elem = latent != nullptr ? latent->latent_elem : nullptr;
  p->is_latent = latent != nullptr && latent->latent;
  p->latent_prob_str =
      latent != nullptr && latent->latent_probability != nullptr ? strdup(latent->latent_probability) : nullptr;
  return p;
}

// The struct copy shares the nodes, the element and the cached value, then both strings are
// duplicated again. Without that step the original and the copy would free the same memory. p must
// not be null.
FMPredicate_ptr FMPredicate_copy(const FMPredicate_ptr p)
{
  auto c = new FMPredicate_TAG(*p);
  c->prob_str = strdup(p->prob_str);
  c->latent_prob_str = p->latent_prob_str != nullptr ? strdup(p->latent_prob_str) : nullptr;
  return c;
}

void FMPredicate_destroy(FMPredicate_ptr p)
{
  if (p == nullptr) return;
  free(p->prob_str);
  free(p->latent_prob_str);
  delete p;
}

node_ptr FMPredicate_get_pred(const FMPredicate_ptr p) { return p->pred; }
void FMPredicate_set_pred(FMPredicate_ptr p, node_ptr pred) { p->pred = pred; }
node_ptr FMPredicate_get_hvar(const FMPredicate_ptr p) { return p->hvar; }
void FMPredicate_set_hvar(FMPredicate_ptr p, node_ptr hvar) { p->hvar = hvar; }
const char* FMPredicate_get_prob_str(const FMPredicate_ptr p) { return p->prob_str; }

void FMPredicate_set_prob_str(FMPredicate_ptr p, const char* text)
{
  // The new text is duplicated before the old one is freed, so a caller may pass the string
  // obtained from FMPredicate_get_prob_str of the same predicate. Resetting prob_val to -1.0 makes
  // the next read parse the new text.
  char* copy = strdup(text != nullptr ? text : "0");
  free(p->prob_str);
  p->prob_str = copy;
  p->prob_val = -1.0;
}

// Parses on first use and keeps the number: "0.25" is converted once and 0.25 comes straight from
// prob_val afterwards. Text that strtod cannot read counts as 0.
double FMPredicate_get_prob_val(FMPredicate_ptr p)
{
  if (p->prob_val == -1.0) p->prob_val = strtod(p->prob_str, nullptr);
  return p->prob_val;
}

bool FMPredicate_can_be_latent(const FMPredicate_ptr p) { return p->can_be_latent; }
bool FMPredicate_is_latent(const FMPredicate_ptr p) { return p->is_latent; }
const char* FMPredicate_get_latent_prob_str(const FMPredicate_ptr p) { return p->latent_prob_str; }
FeLibElem_ptr FMPredicate_get_latent_elem(const FMPredicate_ptr p) { return p->latent_elem; }

/* ----------------------------------------------------- naming utilities */

namespace {

// Returns a string copy and frees the printer's buffer, so callers own nothing; a null node gives
// empty text.
std::string printed(TarvoEnv_ptr env, node_ptr n)
{
  if (n == nullptr) return "";
  char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), n);
  std::string r = s;
  free(s);
  return r;
}

node_ptr normalize(TarvoEnv_ptr env, node_ptr n)
{
  return MasterNormalizer_normalize_node((MasterNormalizer_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER), n);
}

}  // namespace

// Does not return null for text that fails to parse, unlike the two expression readers below, so
// callers cannot tell a model identifier from a fallback atom by the result alone. A parsed
// identifier sits in the car of the parser's node and is normalized before it is returned.
node_ptr FeUtils_string_to_id_node(TarvoEnv_ptr env, const char* text)
{
  node_ptr parsed = nullptr;
  if (text == nullptr || Parser_ReadIdentifierExprFromString(env, text, &parsed) != 0 || parsed == nullptr ||
      car(parsed) == nullptr) {
    // Not an identifier of the model language: a flat atom of the text.
    return sym_intern(env, text != nullptr ? text : "");
  }
  return normalize(env, car(parsed));
}

node_ptr FeUtils_ustring_to_id_node(TarvoEnv_ptr env, string_ptr text)
{
  return FeUtils_string_to_id_node(env, fe_text(text));
}

// Null means that there was no text or that it did not parse; there is no atom fallback here.
node_ptr FeUtils_ustring_to_simp_expr(TarvoEnv_ptr env, string_ptr text)
{
  node_ptr parsed = nullptr;
  if (text == nullptr || Parser_ReadSimpExprFromString(env, fe_text(text), &parsed) != 0 || parsed == nullptr ||
      car(parsed) == nullptr) {
    return nullptr;
  }
  node_ptr e = car(parsed);
  // The parser may wrap the expression in a CONTEXT node; only the expression inside it is kept,
  // so that what is normalized is the bare expression.
  if (node_get_type(e) == CONTEXT) e = cdr(e);
  return normalize(env, e);
}

node_ptr FeUtils_string_to_next_expr(TarvoEnv_ptr env, const char* text)
{
  node_ptr parsed = nullptr;
  if (text == nullptr || Parser_ReadNextExprFromString(env, text, &parsed) != 0 || parsed == nullptr ||
      car(parsed) == nullptr) {
    return nullptr;
  }
  return normalize(env, car(parsed));
}

// The result is one flat atom made from the printed identifier, not a dotted structure: m.x with
// "_in" becomes the single atom "m.x_in".
node_ptr FeUtils_append_string_to_id(TarvoEnv_ptr env, node_ptr id, const char* text)
{
  return sym_intern(env, (printed(env, id) + text).c_str());
}

node_ptr FeUtils_prepend_string_to_id(TarvoEnv_ptr env, node_ptr id, const char* text)
{
  return sym_intern(env, (std::string(text) + printed(env, id)).c_str());
}

// Only the "." separator goes back through the parser, so m and x give the structured name m.x.
// With "_" the same pair gives the flat atom "m_x".
node_ptr FeUtils_concat_id_nodes(TarvoEnv_ptr env, node_ptr a, node_ptr b, const char* separator)
{
  const std::string joined = printed(env, a) + separator + printed(env, b);
  if (strcmp(separator, ".") == 0) return FeUtils_string_to_id_node(env, joined.c_str());
  return sym_intern(env, joined.c_str());
}

node_ptr Fe_node_hrc_pair(NodeMgr_ptr nodes, node_ptr left, node_ptr right) { return NodeMgr_cons(nodes, left, right); }

// For "stuck" the result is "ev_#stuck". The string comes from strdup and the caller frees it.
char* fe_get_protected_name(const char* name)
{
  std::string s = std::string("ev") + "_#" + name;
  return strdup(s.c_str());
}

// Shell-style wildcards over the whole text. With flags 0 a star also crosses dots, so "sc.*"
// matches "sc.a.b". An empty pattern list matches nothing.
bool fe_matches_any(const std::vector<std::string>& patterns, const char* text)
{
  for (const std::string& p : patterns) {
    if (fnmatch(p.c_str(), text, 0) == 0) return true;
  }
  return false;
}

// A fault model without patterns takes all the nodes, while one that has the patterns flag but an
// empty list takes none. The caller destroys the returned list; its elements are the same nodes as
// in the input, in the same order.
Olist_ptr FeUtils_get_slice_instances(TarvoEnv_ptr env, FeFmRecord* fm, Olist_ptr nodes)
{
  Olist_ptr out = Olist_create();
  for (Oiter it = Olist_first(nodes); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto h = (HrcNode_ptr)Oiter_element(it);
    if (!fm->has_patterns || fe_matches_any(fm->patterns, printed(env, HrcNode_get_flattened_instance_name(h)).c_str())) {
      Olist_append(out, h);
    }
  }
  return out;
}

// Rewrites the predicates in place. Both expressions go through the same anonymizer, so a symbol
// shared by predicate and history variable keeps one mapping; a missing history variable stays
// null.
void FeUtils_anonymize_fault_mode_preds(Olist_ptr preds, NodeAnonymizerBase_ptr anonymizer)
{
  for (Oiter it = Olist_first(preds); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto p = (FMPredicate_ptr)Oiter_element(it);
    p->pred = NodeAnonymizerBase_map_expr(anonymizer, p->pred);
    if (p->hvar != nullptr) p->hvar = NodeAnonymizerBase_map_expr(anonymizer, p->hvar);
  }
}

/* ----------------------------------------------------- cleanup callbacks */

int fe_utils_clear_hash_olist(void*, void* value, void*)
{
  if (value != nullptr) Olist_destroy((Olist_ptr)value);
  return ASSOC_DELETE;
}

// Destroys the triples before the list, because the list is the only path to them here. Returning
// ASSOC_DELETE lets the table drop the entry, whose value is gone by then.
int fe_utils_clear_hash_olist_of_triples(void*, void* value, void*)
{
  if (value == nullptr) return ASSOC_DELETE;
  auto l = (Olist_ptr)value;
  for (Oiter it = Olist_first(l); !Oiter_is_end(it); it = Oiter_next(it)) Triple_destroy((Triple_ptr)Oiter_element(it));
  Olist_destroy(l);
  return ASSOC_DELETE;
}

int fe_utils_clear_hash_pairs(void*, void* value, void*)
{
  if (value != nullptr) Pair_destroy((Pair_ptr)value);
  return ASSOC_DELETE;
}

int fe_utils_clear_hash_set(void*, void* value, void*)
{
  if (value != nullptr) Set_ReleaseSet((Set_t)value);
  return ASSOC_DELETE;
}

// Works from the inside out: the instances, then the list that holds them, then the record that
// holds the list. Reversing the order would read freed memory.
int fe_utils_clear_hash_cc_comp_info(void*, void* value, void*)
{
  if (value == nullptr) return ASSOC_DELETE;
  auto info = (FeCcCompInfo*)value;
  for (Oiter it = Olist_first(info->instances); !Oiter_is_end(it); it = Oiter_next(it)) {
    delete (FeCcInstance*)Oiter_element(it);
  }
  Olist_destroy(info->instances);
  delete info;
  return ASSOC_DELETE;
}
