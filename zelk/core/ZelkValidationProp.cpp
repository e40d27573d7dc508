// Validation properties: record, name and textual form.
#include "zelk/core/ZelkComponentInt.h"
#include "zelk/core/ZelkValidationProp.h"

#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/utils.h"
#include "zelk/core/utils/ZelkNode.h"

// Makes, registers, names, prints and frees validation properties. Creation enters the record and
// its environment in a mutex-guarded table; destroying one record or sweeping a whole environment
// takes entries out of that table before the memory is freed. The getters return the stored
// pointers without copying, so the id list they give lives only as long as the record.
const char* ValidationType_to_str(int type)
{
  switch (type) {
    case ZELK_VALIDATION_CONSISTENCY: return "CONSISTENCY";
    case ZELK_VALIDATION_POSSIBILITY: return "POSSIBILITY";
    case ZELK_VALIDATION_ENTAILMENT: return "ENTAILMENT";
    default: UTILS_UNREACHABLE();
  }
}

namespace {

// A validation property belongs to no component: the components that hold
// it (a component and its copies) share it. Each one is kept here under
// the environment it was made in, until it is destroyed or the package
// quits.
std::mutex g_live_mutex;
std::unordered_map<ZelkValidationProp_ptr, TarvoEnv_ptr> g_live;

// Frees the id list and the record but leaves the nodes alone. Both callers remove the entry from
// g_live first, so a later sweep cannot meet the freed pointer.
void release(ZelkValidationProp_ptr self)
{
  self->prop_id = nullptr;
  Olist_destroy(self->props);
  free(self);
}

}  // namespace

// Takes over `ids`: the list is stored as it is and destroyed with the record, so the caller must
// neither destroy it nor give it to a second property.
ZelkValidationProp_ptr ZelkValidationProp_create(TarvoEnv_ptr env, node_ptr name, node_ptr comp_name, Olist_ptr ids,
                                                 node_ptr assertion, int type)
{
  auto self = ALLOC(ZelkValidationProp_TAG, 1);
  self->prop_id = name;
  self->comp_id = comp_name;
  self->props = ids;
  self->assertion = assertion;
  self->validation_type = type;
  std::lock_guard<std::mutex> lock(g_live_mutex);
  g_live.emplace(self, env);
  return self;
}

void ZelkValidationProp_destroy(ZelkValidationProp_ptr self)
{
  {
    std::lock_guard<std::mutex> lock(g_live_mutex);
    g_live.erase(self);
  }
  release(self);
}

void ZelkValidationProp_release_all(TarvoEnv_ptr env)
{
  // Records are collected under the lock and freed after it is dropped, which keeps the locked
  // section to table work.
  std::vector<ZelkValidationProp_ptr> mine;
  {
    std::lock_guard<std::mutex> lock(g_live_mutex);
    for (auto it = g_live.begin(); it != g_live.end();) {
      if (it->second == env) {
        mine.push_back(it->first);
        // Erasing invalidates the iterator, so the loop goes on from the one that erase returns.
        it = g_live.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (ZelkValidationProp_ptr p : mine) release(p);
}

node_ptr ZelkValidationProp_get_prop_id(const ZelkValidationProp_ptr self) { return self->prop_id; }
node_ptr ZelkValidationProp_get_comp_id(const ZelkValidationProp_ptr self) { return self->comp_id; }
int ZelkValidationProp_get_validation_type(const ZelkValidationProp_ptr self) { return self->validation_type; }
node_ptr ZelkValidationProp_get_assertion(const ZelkValidationProp_ptr self) { return self->assertion; }
Olist_ptr ZelkValidationProp_get_props(const ZelkValidationProp_ptr self) { return self->props; }

node_ptr ZelkValidationProp_get_global_id(const ZelkValidationProp_ptr self, TarvoEnv_ptr env)
{
  return ZelkNode_concat_contexts(env, self->comp_id, self->prop_id);
}

// An entailment p with assertion a is written as "ENTAILMENT NAME p := a BY ", then the ids and
// ";". A consistency has no assertion part, so its ids follow ":=" directly.
void ZelkValidationProp_print(TarvoEnv_ptr env, const ZelkValidationProp_ptr self, FILE* out)
{
  auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  fprintf(out, "%s NAME ", ValidationType_to_str(self->validation_type));
  zelk_int::print_expr(printer, out, self->prop_id);
  fprintf(out, " %s ", ":=");
  switch (self->validation_type) {
    case ZELK_VALIDATION_CONSISTENCY: break;
    case ZELK_VALIDATION_POSSIBILITY:
      zelk_int::print_expr(printer, out, self->assertion);
      fprintf(out, " %s ", "GIVEN");
      break;
    case ZELK_VALIDATION_ENTAILMENT:
      zelk_int::print_expr(printer, out, self->assertion);
      fprintf(out, " %s ", "BY");
      break;
    default: UTILS_UNREACHABLE();
  }
  Olist_print_node(self->props, printer, out);
  fprintf(out, "%s\n", ";");
}
