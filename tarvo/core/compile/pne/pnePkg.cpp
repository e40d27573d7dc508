// Descriptor lists of the predicate normaliser and extractor walkers.
#include <cstdlib>
#include <cstring>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/pne/pne.h"
#include "tarvo/core/compile/pne/pneInt.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/OStream.h"

#include <unordered_set>

namespace {

constexpr const char* kNormalisers = "PredicateNormaliserCoreWalkers";
constexpr const char* kExtractors = "PredicateExtractorCoreWalkers";

void log(TarvoEnv_ptr env, const char* text) {
  if (opt_verbose_level_gt(OptsHandler_of(env), 4) && TarvoEnv_has_value(env, ENV_LOGGER)) {
    OStream_print_text(Logger_get_ostream((Logger_ptr)TarvoEnv_get_value(env, ENV_LOGGER)), text);
  }
}

void free_descriptor(void* d) {
  auto* desc = (PneWalkerDescriptor*)d;
  free((void*)desc->name);
  delete desc;
}

Slist_ptr list_of(TarvoEnv_ptr env, const char* key, const char* init_message) {
  if (!TarvoEnv_has_value(env, key)) {
    log(env, init_message);
    TarvoEnv_set_value(env, key, Slist_create());
  }
  return (Slist_ptr)TarvoEnv_get_value(env, key);
}

void push(Slist_ptr list, const PneWalkerDescriptor* d) {
  Slist_push(list, new PneWalkerDescriptor{strdup(d->name), d->create});
}

bool remove_named(Slist_ptr list, const char* name) {
  for (Siter it = Slist_first(list); !Siter_is_end(it); it = Siter_next(it)) {
    auto* d = (PneWalkerDescriptor*)Siter_element(it);
    if (strcmp(d->name, name) == 0) {
      Slist_remove(list, d);
      free_descriptor(d);
      return true;
    }
  }
  return false;
}

void drop_list(TarvoEnv_ptr env, const char* key) {
  if (!TarvoEnv_has_value(env, key)) return;
  Slist_destroy_and_free_elements((Slist_ptr)TarvoEnv_remove_value(env, key), free_descriptor);
}

}  // namespace

bool pne_is_bool(SymbType_ptr t) { return t != nullptr && SymbType_is_boolean(t); }

bool pne_is_bool_or_set(SymbType_ptr t) {
  return t != nullptr && (SymbType_is_boolean(t) || SymbType_get_tag(t) == SYMB_TYPE_SET_BOOL);
}

NodeWalker_ptr pne_find_walker(MasterNodeWalker_ptr master, node_ptr expr, const char* missing) {
  NodeWalker_ptr w = master_node_walker_find_walker(master, expr);
  if (w == nullptr) {
    TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(master));
    StreamMgr_ptr streams = StreamMgr_of(env);
    StreamMgr_print_error_text(streams, missing);
    StreamMgr_nprint_error(streams, (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER), "%N\n", expr);
    StreamMgr_nprint_error(streams, (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_SEXP_PRINTER), "%N\n", expr);
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  return w;
}

void pne_master_init(MasterNodeWalker_ptr master, TarvoEnv_ptr env, bool extractors) {
  master_node_walker_init(master, env);
  log(env, extractors ? "Initializing all the predicate extractor within the given environment...\n"
                       : "Initializing all the predicate normaliser within the given environment...\n");
  Slist_ptr list = pne_walker_descriptors(env, extractors);
  for (Siter it = Slist_first(list); !Siter_is_end(it); it = Siter_next(it)) {
    auto* d = (PneWalkerDescriptor*)Siter_element(it);
    MasterNodeWalker_register_walker(master, d->create(env, d->name));
  }
}

void pne_core_walker_finalize(Object_ptr object, void*) {
  node_walker_deinit(NODE_WALKER(object));
  MMfree(object);
}

namespace {

Slist_ptr PnePkg_init_predicate_normaliser_walkers_list(TarvoEnv_ptr env) {
  return list_of(env, kNormalisers, "Initializing the PredicateNormaliserCoreWalkers Slist within the given environment...\n");
}

Slist_ptr PnePkg_init_predicate_extractor_walkers_list(TarvoEnv_ptr env) {
  return list_of(env, kExtractors, "Initializing the PredicateExtractorCoreWalkers Slist within the given environment...\n");
}

}  // namespace

Slist_ptr pne_walker_descriptors(TarvoEnv_ptr env, bool extractors) {
  return extractors ? PnePkg_init_predicate_extractor_walkers_list(env) : PnePkg_init_predicate_normaliser_walkers_list(env);
}

void PredicateNormaliserPkg_init(TarvoEnv_ptr env) {
  log(env, "Instantiating the Predicate Normaliser instance within the given environment...\n");
  const PneWalkerDescriptor d{"Predicate Normaliser core", PredicateNormaliserCore_create};
  push(pne_walker_descriptors(env, false), &d);
}

void PredicateNormaliserPkg_quit(TarvoEnv_ptr env) {
  log(env, "Clearing the Predicate Normaliser instance in the given environment...\n");
  drop_list(env, kNormalisers);
  log(env, "Clearing the Predicate instance in the given environment...\n");
}

void PredicateExtractorPkg_init(TarvoEnv_ptr env) {
  log(env, "Instantiating the Predicate Extractor instance within the given environment...\n");
  const PneWalkerDescriptor d{"Predicate Extractor core", PredicateExtractorCore_create};
  push(pne_walker_descriptors(env, true), &d);
}

void PredicateExtractorPkg_quit(TarvoEnv_ptr env) {
  log(env, "Clearing the Predicate Extractor instance in the given environment...\n");
  drop_list(env, kExtractors);
  log(env, "Clearing the Predicate Extractor instance in the given environment...\n");
}

void PnePkg_init(TarvoEnv_ptr env) {
  PredicateExtractorPkg_init(env);
  PredicateNormaliserPkg_init(env);
}

void PnePkg_quit(TarvoEnv_ptr env) {
  PredicateExtractorPkg_quit(env);
  PredicateNormaliserPkg_quit(env);
}

void PnePkg_register_predicate_normaliser_walker(TarvoEnv_ptr env, const PneWalkerDescriptor* d) {
  log(env, "Registering the predicate normaliser within the given environment...\n");
  push(pne_walker_descriptors(env, false), d);
}

bool PnePkg_unregister_predicate_normaliser_walker(TarvoEnv_ptr env, const char* name) {
  log(env, "Removing the predicate normalise instance within the given environment...\n");
  return remove_named(pne_walker_descriptors(env, false), name);
}

void PnePkg_register_predicate_extractor_walker(TarvoEnv_ptr env, const PneWalkerDescriptor* d) {
  log(env, "Registering the predicate extractor instance within the given environment...\n");
  push(pne_walker_descriptors(env, true), d);
}

bool PnePkg_unregister_predicate_extractor_walker(TarvoEnv_ptr env, const char* name) {
  log(env, "Removing the predicate extractor instance within the given environment...\n");
  return remove_named(pne_walker_descriptors(env, true), name);
}

std::vector<node_ptr> pne_defines_in_dependency_order(SymbTable_ptr st, node_ptr name,
                                                      const std::function<bool(node_ptr)>& done) {
  std::vector<node_ptr> order;
  std::unordered_set<node_ptr> seen{name};
  // Each frame: a define and the defines its flattened body names.
  struct Frame { node_ptr define; std::vector<node_ptr> refs; size_t next; };
  auto refs_of = [&](node_ptr d) {
    std::vector<node_ptr> refs;
    node_ptr body = Compile_FlattenSexp(st, SymbTable_get_define_body(st, d), SymbTable_get_define_context(st, d));
    std::vector<node_ptr> todo{body};
    std::unordered_set<node_ptr> walked;
    while (!todo.empty()) {
      node_ptr e = todo.back();
      todo.pop_back();
      if (e == nullptr || node_is_leaf(e) || !walked.insert(e).second) continue;
      const int t = node_get_type(e);
      if ((t == DOT || t == ATOM || t == ARRAY) && SymbTable_is_symbol_define(st, e)) {
        refs.push_back(e);
        continue;
      }
      if (t == DOT || t == ATOM) continue;
      todo.push_back(cdr(e));
      todo.push_back(car(e));
    }
    return refs;
  };
  std::vector<Frame> stack;
  stack.push_back({name, refs_of(name), 0});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < f.refs.size()) {
      node_ptr r = f.refs[f.next++];
      if (!seen.insert(r).second || done(r)) continue;
      stack.push_back({r, refs_of(r), 0});
      continue;
    }
    order.push_back(f.define);
    stack.pop_back();
  }
  return order;
}
