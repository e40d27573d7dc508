// Anonymizer base: the identifier map, the expression walk with its two
// caches, and the map file (writing, reading, merging).
#include "tarvo/core/node/anonymizers/NodeAnonymizerBase.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/node/anonymizers/PrinterNonAmbiguousDot.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/BiMap.h"
#include "tarvo/core/utils/LRUCache.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"

namespace {

TarvoEnv_ptr env_of(NodeAnonymizerBase_ptr self) { return EnvObject_get_environment(ENV_OBJECT(self)); }

NodeMgr_ptr nodes_of(NodeAnonymizerBase_ptr self)
{
  return (NodeMgr_ptr)TarvoEnv_get_value(env_of(self), ENV_NODE_MGR);
}

// Map keys are normalised, so private and shared copies of a name meet.
node_ptr normalize(NodeAnonymizerBase_ptr self, node_ptr id)
{
  if (id == nullptr) return nullptr;
  auto normalizer = (MasterNormalizer_ptr)TarvoEnv_get_value(env_of(self), ENV_NODE_NORMALIZER);
  return MasterNormalizer_normalize_node(normalizer, id);
}

bool base_is_leaf(NodeAnonymizerBase_ptr self, node_ptr node)
{
  return node_is_leaf(node) || self->is_id(self, node);
}

bool base_is_id(NodeAnonymizerBase_ptr /*self*/, node_ptr /*node*/)
{
  printf("Error: NodeAnonymizerBase is an abstract class and method is_id has to be implemented "
         "by the subclasses");
  fflush(stdout);
  UTILS_UNREACHABLE();
}

// The cached result of a walk, or the miss marker (results may be NULL).
node_ptr const kMiss = NODE_NO_VALUE;

node_ptr cache_lookup(LRUCache_ptr cache, node_ptr key)
{
  if (!OAHash_has_key(cache, key)) return kMiss;
  return (node_ptr)LRUCache_lookup(cache, key);
}

// One walk for both directions: `forward` maps identifiers to anonymous
// names, otherwise anonymous names back to their originals. Children are
// done right first, then left, and rebuilt as a shared node.
node_ptr walk_expr(NodeAnonymizerBase_ptr self, node_ptr expr, bool forward)
{
  if (expr == nullptr) return nullptr;
  if (self->is_id(self, expr)) {
    if (forward) return self->translate(self, expr, "");
    return (node_ptr)BiMap_inverse_get(self->map, normalize(self, expr));
  }
  if (self->is_leaf(self, expr)) return expr;

  LRUCache_ptr cache = forward ? self->expr_cache : self->reverse_cache;
  node_ptr cached = cache_lookup(cache, expr);
  if (cached != kMiss) return cached;

  node_ptr right = walk_expr(self, cdr(expr), forward);
  node_ptr left = walk_expr(self, car(expr), forward);
  node_ptr result = NodeMgr_find_node(nodes_of(self), node_get_type(expr), left, right);
  LRUCache_insert(cache, expr, result);
  return result;
}

/* ------------------------------------------------------- map-file input */

// One identifier of a map-file field; advances *p past what it used.
// "," is NULL, "." a DOT of the next two identifiers, otherwise a name up
// to the next "." or "," (a "," right after the name is consumed).
node_ptr parse_id(NodeAnonymizerBase_ptr self, const char** p)
{
  const char* s = *p;
  if (*s == ',') {
    *p = s + 1;
    return nullptr;
  }
  if (*s == '.') {
    *p = s + 1;
    node_ptr left = parse_id(self, p);
    node_ptr right = parse_id(self, p);
    return NodeMgr_find_node(nodes_of(self), DOT, left, right);
  }
  size_t len = strcspn(s, ".,");
  std::string name(s, len);
  s += len;
  if (*s == ',') ++s;
  *p = s;
  return node_anonymizer_base_intern(self, name.c_str());
}

node_ptr parse_field(NodeAnonymizerBase_ptr self, const char* field)
{
  return parse_id(self, &field);
}

}  // namespace

/* ------------------------------------------------------------ life cycle */

void node_anonymizer_base_init(NodeAnonymizerBase_ptr self, TarvoEnv_ptr env, const char* prefix,
                               size_t memoization_size)
{
  env_object_init(ENV_OBJECT(self), env);
  self->map = BiMap_create();
  size_t capacity = memoization_size / 2 > 0 ? memoization_size / 2 : 1;
  self->expr_cache = LRUCache_create(capacity, OAHash_pointer_eq_fun, OAHash_pointer_hash_fun,
                                     nullptr, nullptr);
  self->reverse_cache = LRUCache_create(capacity, OAHash_pointer_eq_fun, OAHash_pointer_hash_fun,
                                        nullptr, nullptr);
  self->memoization_size = memoization_size;
  self->counter = 1;
  self->default_prefix = util_strsav(prefix != nullptr ? prefix : "x");

  self->finalize = node_anonymizer_base_finalize;
  self->translate = node_anonymizer_base_translate;
  self->build_anonymous = node_anonymizer_base_build_anonymous;
  self->is_leaf = base_is_leaf;
  self->is_id = base_is_id;
}

void node_anonymizer_base_deinit(NodeAnonymizerBase_ptr self)
{
  BiMap_destroy(self->map);
  LRUCache_destroy(self->expr_cache);
  LRUCache_destroy(self->reverse_cache);
  MMfree(self->default_prefix);
  env_object_deinit(ENV_OBJECT(self));
}

void node_anonymizer_base_finalize(Object_ptr object, void* /*arg*/)
{
  auto self = NODE_ANONYMIZER_BASE(object);
  node_anonymizer_base_deinit(self);
  MMfree(self);
}

void NodeAnonymizerBase_destroy(NodeAnonymizerBase_ptr self) { Object_destroy(OBJECT(self), nullptr); }

/* --------------------------------------------------------------- naming */

node_ptr node_anonymizer_base_search_mapping(NodeAnonymizerBase_ptr self, node_ptr id)
{
  return (node_ptr)BiMap_get(self->map, normalize(self, id));
}

// A new anonymous name may turn a NULL of an earlier map_back into an
// original, so the reverse cache is dropped whenever the map grows.
void node_anonymizer_base_insert_mapping(NodeAnonymizerBase_ptr self, node_ptr id, node_ptr anonymous)
{
  BiMap_put(self->map, normalize(self, id), anonymous);
  LRUCache_clear(self->reverse_cache);
}

const char* node_anonymizer_base_choose_prefix(NodeAnonymizerBase_ptr self, const char* prefix)
{
  return prefix == nullptr || *prefix == '\0' ? self->default_prefix : prefix;
}

node_ptr node_anonymizer_base_intern(NodeAnonymizerBase_ptr self, const char* text)
{
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env_of(self), ENV_STRING_MGR);
  return NodeMgr_find_node(nodes_of(self), ATOM,
                           NODE_PTR(UStringMgr_escape_string_for_atom(strings, text)), nullptr);
}

node_ptr node_anonymizer_base_translate(NodeAnonymizerBase_ptr self, node_ptr id, const char* prefix)
{
  node_ptr found = node_anonymizer_base_search_mapping(self, id);
  if (found != nullptr) return found;

  // A name read from a map file may already hold the next counter value.
  node_ptr anonymous;
  do {
    char* text = self->build_anonymous(self, id, prefix);
    anonymous = node_anonymizer_base_intern(self, text);
    MMfree(text);
  } while (NodeAnonymizerBase_is_id_anonymous(self, anonymous));

  node_anonymizer_base_insert_mapping(self, id, anonymous);
  return anonymous;
}

char* node_anonymizer_base_build_anonymous(NodeAnonymizerBase_ptr self, node_ptr /*id*/,
                                           const char* prefix)
{
  const char* chosen = node_anonymizer_base_choose_prefix(self, prefix);
  size_t size = strlen(chosen) + 21;  // 20 digits of a 64-bit counter and the terminator
  char* text = ALLOC(char, size);
  int written = snprintf(text, size, "%s%llu", chosen, (unsigned long long)self->counter);
  if (written < 0) {
    fprintf(stderr, "%s:%d:%s: Error in buffer writing", __FILE__, __LINE__, __func__);
    exit(5);
  }
  if ((size_t)written >= size) {
    fprintf(stderr, "%s:%d:%s: String buffer overflow", __FILE__, __LINE__, __func__);
    exit(5);
  }
  ++self->counter;
  return text;
}

/* ------------------------------------------------------------ public API */

node_ptr NodeAnonymizerBase_map_expr(NodeAnonymizerBase_ptr self, node_ptr expr)
{
  return walk_expr(self, expr, true);
}

node_ptr NodeAnonymizerBase_map_back(NodeAnonymizerBase_ptr self, node_ptr expr)
{
  return walk_expr(self, expr, false);
}

void NodeAnonymizerBase_map(NodeAnonymizerBase_ptr self, node_ptr id, const char* prefix)
{
  self->translate(self, id, prefix);
}

// Pairs put from outside may change the names of identifiers met before:
// both caches are dropped.
void NodeAnonymizerBase_force_map(NodeAnonymizerBase_ptr self, node_ptr id, node_ptr anonymous)
{
  node_anonymizer_base_insert_mapping(self, id, anonymous);
  LRUCache_clear(self->expr_cache);
}

bool NodeAnonymizerBase_is_id_anonymous(NodeAnonymizerBase_ptr self, node_ptr id)
{
  return BiMap_codomain_contains(self->map, normalize(self, id));
}

bool NodeAnonymizerBase_is_id_original(NodeAnonymizerBase_ptr self, node_ptr id)
{
  return BiMap_domain_contains(self->map, normalize(self, id));
}

size_t NodeAnonymizerBase_get_map_size(NodeAnonymizerBase_ptr self) { return BiMap_size(self->map); }

bool NodeAnonymizerBase_is_map_empty(NodeAnonymizerBase_ptr self) { return BiMap_is_empty(self->map); }

int NodeAnonymizerBase_print_map(NodeAnonymizerBase_ptr self, FILE* out)
{
  TarvoEnv_ptr env = env_of(self);
  fprintf(out, "ORIGINAL ID %s ANONYMOUS ID\n", ":");

  MasterPrinter_ptr printer = MasterPrinter_create(env);
  MasterNodeWalker_register_walker(MASTER_NODE_WALKER(printer),
                                   NODE_WALKER(PrinterNonAmbiguousDot_create(env)));
  StreamTarget target;
  target.file = out;
  MasterPrinter_set_stream_type(printer, STREAM_TYPE_FILE, &target);

  int status = 0;
  BiMapIter iter;
  BI_MAP_FOREACH(self->map, iter)
  {
    auto orig = (node_ptr)BiMap_iter_get_domain_element(self->map, &iter);
    auto anon = (node_ptr)BiMap_iter_get_codomain_element(self->map, &iter);
    status = MasterPrinter_print_node(printer, orig) && MasterPrinter_print_string(printer, ":") &&
             MasterPrinter_print_node(printer, anon) && MasterPrinter_print_string(printer, "\n");
  }
  MasterPrinter_flush_stream(printer);
  MasterNodeWalker_destroy(MASTER_NODE_WALKER(printer));
  fflush(out);
  return status;
}

int NodeAnonymizerBase_read_map_from_stream(NodeAnonymizerBase_ptr self, FILE* in)
{
  char line[1000];
  BiMap_ptr tmp = BiMap_create();
  bool ok = true;
  bool first = true;
  while (ok && fgets(line, sizeof(line), in) != nullptr) {
    // A line longer than the buffer would be read as two truncated lines
    // and give wrong pairs: it is refused (a long header is skipped whole).
    bool cut = strchr(line, '\n') == nullptr && !feof(in);
    if (first) {  // the header, whatever it holds
      if (!cut) first = false;
      continue;
    }
    if (cut) {
      ok = false;
      break;
    }
    char* save = nullptr;
    char* orig_text = strtok_r(line, ":", &save);
    char* anon_text = orig_text != nullptr ? strtok_r(nullptr, ":\r\n", &save) : nullptr;
    if (anon_text == nullptr || strtok_r(nullptr, ":\r\n", &save) != nullptr) {
      ok = false;
      break;
    }
    node_ptr orig = parse_field(self, orig_text);
    node_ptr anon = parse_field(self, anon_text);
    ok = orig != nullptr && anon != nullptr;
    // Pairs that contradict each other are found by the merge, in file order.
    if (ok) BiMap_put(tmp, normalize(self, orig), normalize(self, anon));
  }
  int result = ok ? NodeAnonymizer_read_map_from_bimap(self, tmp) : 1;
  BiMap_destroy(tmp);
  return result;
}

int NodeAnonymizer_read_map_from_bimap(NodeAnonymizerBase_ptr self, BiMap_ptr map)
{
  BiMapIter iter;
  BI_MAP_FOREACH(map, iter)
  {
    node_ptr orig = normalize(self, (node_ptr)BiMap_iter_get_domain_element(map, &iter));
    node_ptr anon = normalize(self, (node_ptr)BiMap_iter_get_codomain_element(map, &iter));
    if (BiMap_domain_contains(self->map, orig)) {
      if (BiMap_get(self->map, orig) != anon) return 1;
      continue;
    }
    if (BiMap_codomain_contains(self->map, anon)) return 1;
    NodeAnonymizerBase_force_map(self, orig, anon);
  }
  return 0;
}
