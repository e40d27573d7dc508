/*
 * Turns a parsed fault-extension document into linked records and answers lookups on them.
 * FeMaps_create walks the components, their fault models and modes, then groups the connected
 * events of each component, and finally reads the common causes. Names are interned through one
 * string manager, so maps and comparisons work on string addresses, and the lookup functions
 * intern their argument first. Records keep pointers to document nodes and to each other, so the
 * maps take over the document and FeMaps_destroy releases all of it together. FeMaps_print writes
 * the whole structure as text.
 */
#include "rilm/core/fault_ext/FeMaps.h"

#include <libxml/tree.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"

// Owns the document, the records and the two name lists; streams and strings are borrowed and must
// outlive it. The name lists keep document order, which the unordered maps do not.
struct FeMaps_TAG {
  StreamMgr_ptr streams;
  UStringMgr_ptr strings;
  FeLibDoc_ptr doc;
  Olist_ptr component_names;
  std::unordered_map<string_ptr, FeComponentRecord*> components;
  // FeMaps_destroy walks this list and not the components map, since a repeated name has a record
  // that the map does not hold.
  std::vector<FeComponentRecord*> all_components;  // every record, also of repeated names
  std::unordered_map<string_ptr, FeConnRecord*> connected;
  Olist_ptr cause_names;
  std::unordered_map<string_ptr, FeCauseRecord*> causes;
};

const char* fe_text(string_ptr s) { return s != nullptr ? UStringMgr_get_string_text(s) : ""; }

namespace {

// An attribute as an owned C text (none when absent).
std::string attr(FeLibDoc_ptr doc, FeLibElem_ptr e, const char* name, bool* present = nullptr)
{
  char* v = FeLibDoc_get_attr_value(doc, e, name);
  if (present != nullptr) *present = v != nullptr;
  std::string s = v != nullptr ? v : "";
  FeLib_free_text(v);
  return s;
}

// An absent attribute gives none, while an empty one gives the interned empty string, so later
// code can tell the two apart. Equal texts give the same pointer, which is what the maps keyed by
// string_ptr rely on.
string_ptr intern_attr(FeMaps_ptr m, FeLibElem_ptr e, const char* name)
{
  bool present = false;
  std::string v = attr(m->doc, e, name, &present);
  return present ? UStringMgr_find_string(m->strings, v.c_str()) : nullptr;
}

std::string replace_dots(std::string s, char with)
{
  for (char& c : s) {
    if (c == '.') c = with;
  }
  return s;
}

bool yes(const std::string& s) { return strcasecmp(s.c_str(), "yes") == 0; }

// has tells a missing pattern list from a given one: without any pat element it is false, and
// FeMaps_print then shows the entry as covering all instances. A pat without text still counts and
// adds an empty pattern.
std::vector<std::string> patterns_of(FeMaps_ptr m, FeLibElem_ptr e, bool* has)
{
  std::vector<std::string> out;
  FeLibElemsSet_ptr set = FeLibDoc_query_elements(m->doc, e, "./instances/pat");
  *has = !FeLibElemsSet_is_empty(set);
  FE_LIB_ELEMS_FOREACH(set, i)
  {
    char* t = FeLibDoc_get_elem_text(m->doc, FeLibElemsSet_get_ith_element(set, i));
    out.push_back(t != nullptr ? t : "");
    FeLib_free_text(t);
  }
  FeLibElemsSet_destroy(set);
  return out;
}

// Decimal integer; anything else gives -1 (reported by the semantic check
// as an invalid bound).
int decimal(const std::string& s, bool present)
{
  if (!present || s.empty()) return -1;
  char* end = nullptr;
  // strtol sets errno only on failure, so an old value has to be cleared first. "12" gives 12,
  // "3x" gives -1 because end stops at the x, and "2147483648" gives -1 because it exceeds
  // INT_MAX.
  errno = 0;
  const long v = strtol(s.c_str(), &end, 10);
  if (*end != '\0' || errno != 0 || v < INT_MIN || v > INT_MAX) return -1;
  return (int)v;
}

// Reads one fault mode into fm. The outputs and inputs maps are shared by all modes of the same
// fault model: modes that bind the same output, or feed the same value, add entries to one common
// record instead of making their own.
void read_mode(FeMaps_ptr m, FeFmRecord* fm, FeLibElem_ptr me, OptsHandler_ptr opts,
               std::map<string_ptr, FeOutputRecord*>& outputs, std::map<string_ptr, FeInputRecord*>& inputs)
{
  FeLibDoc_ptr doc = m->doc;
  if (opts != nullptr && opt_verbose_level_gt(opts, 1)) {
    FeLibElem_ptr em = FeLibDoc_query_element(doc, me, "./effects_model");
    StreamMgr_print_output(m->streams, "FE: Loaded EM '%s'\n", attr(doc, em, "name").c_str());
  }
  FeModeRecord mode{};
  mode.elem = me;
  mode.name = intern_attr(m, me, "name");
  bool present = false;
  std::string p = attr(doc, me, "probability", &present);
  // The copy is made with strdup because FeMaps_destroy releases it with free; an absent
  // probability becomes "0".
  mode.probability = strdup(present ? p.c_str() : "0");
  mode.latent_elem = FeLibDoc_query_element(doc, me, "./latent");
  mode.latent = false;
  std::string lp = "0";
  if (mode.latent_elem != nullptr) {
    bool has_flag = false, has_prob = false;
    std::string flag = attr(doc, mode.latent_elem, "is_latent", &has_flag);
    std::string prob = attr(doc, mode.latent_elem, "probability", &has_prob);
    // An explicit is_latent decides; without it, a probability alone makes the mode latent. So
    // probability="0.2" gives latent with "0.2", is_latent="no" probability="0.2" gives not latent
    // but keeps "0.2", and a bare latent element gives not latent with "0".
    mode.latent = has_flag ? yes(flag) : has_prob;
    if (has_prob) lp = prob;
  }
  mode.latent_probability = strdup(lp.c_str());
  // The pushed copy takes over the two strdup texts; the local record must not free them.
  fm->modes.push_back(mode);
  // This address goes into the output and input entries and the event lists, so elements of
  // fm->modes must stay where they are while later modes are added.
  const FeModeRecord* rec = &fm->modes.back();

  FeLibElemsSet_ptr outs = FeLibDoc_query_elements(doc, me, "./effects_model/values/output");
  FE_LIB_ELEMS_FOREACH(outs, i)
  {
    FeLibElem_ptr oe = FeLibElemsSet_get_ith_element(outs, i);
    string_ptr binds = intern_attr(m, oe, "binds");
    // A key seen for the first time yields a null slot, and the reference lets the new record be
    // stored in the map by the assignment below.
    FeOutputRecord*& out = outputs[binds];
    if (out == nullptr) {
      out = new FeOutputRecord();
      out->elem = oe;
      out->binds = binds;
      // The dots go after joining: a binds of "a.b" gives the read name "a#b__#read" and the write
      // name "a#b__#write".
      out->read_name = UStringMgr_find_string(m->strings, replace_dots(std::string(fe_text(binds)) + "__#read", '#').c_str());
      out->write_name =
          UStringMgr_find_string(m->strings, replace_dots(std::string(fe_text(binds)) + "__#write", '#').c_str());
      // The type comes from the first mode that binds this output; later modes add only their
      // reads and writes.
      out->type = intern_attr(m, oe, "type");
      fm->outputs.push_back(out);
    }
    out->entries.push_back(FeOutputEntry{rec, intern_attr(m, oe, "reads"), intern_attr(m, oe, "writes")});
  }
  FeLibElemsSet_destroy(outs);

  // Effects model first, then local dynamics model. Both feed the same record when their value is
  // the same, but into separate entry lists.
  for (int kind = 0; kind < 2; ++kind) {
    const char* q = kind == 0 ? "./effects_model/values/input" : "./local_dynamics_model/values/input";
    FeLibElemsSet_ptr ins = FeLibDoc_query_elements(doc, me, q);
    FE_LIB_ELEMS_FOREACH(ins, i)
    {
      FeLibElem_ptr ie = FeLibElemsSet_get_ith_element(ins, i);
      string_ptr value = intern_attr(m, ie, "value");
      FeInputRecord*& in = inputs[value];
      if (in == nullptr) {
        in = new FeInputRecord();
        // Only an effects model element is recorded here; a value first met in a local dynamics
        // model has a record with no elem.
        in->elem = kind == 0 ? ie : nullptr;
        // The name depends on the reads of all modes, so name_inputs fills it in after the last
        // mode is read.
        in->name = nullptr;
        in->value = value;
        fm->inputs.push_back(in);
      }
      (kind == 0 ? in->em_entries : in->ldm_entries).push_back(FeInputEntry{rec, intern_attr(m, ie, "reads")});
    }
    FeLibElemsSet_destroy(ins);
  }
  // The set is kept, not destroyed here: the connected-event pass and FeMaps_print walk it again,
  // and FeMaps_destroy releases it. A mode without events still gets its pair.
  fm->local_events.emplace_back(rec, FeLibDoc_query_elements(doc, me, "./local_dynamics_model/events/event"));
}

// Builds each input's name from the distinct reads of its entries, effects model entries first, in
// the order met. The second input with reads "in.x", "in.x" and "y" joins to "in.xy" and is named
// "in#xy_#2". The position, counted from 1, keeps inputs apart when their reads are the same.
void name_inputs(FeMaps_ptr m, FeFmRecord* fm)
{
  unsigned k = 0;
  for (FeInputRecord* in : fm->inputs) {
    ++k;
    std::vector<string_ptr> seen;
    std::string joined;
    for (auto* list : {&in->em_entries, &in->ldm_entries}) {
      for (const FeInputEntry& e : *list) {
        bool dup = false;
        // Comparing addresses is enough because the reads are interned; an absent reads attribute
        // is none and adds no text.
        for (string_ptr s : seen) dup = dup || s == e.reads;
        if (dup) continue;
        seen.push_back(e.reads);
        joined += fe_text(e.reads);
      }
    }
    // "%s_#%u" of the joined reads names and the position, whatever their length.
    in->name = UStringMgr_find_string(m->strings, replace_dots(joined + "_#" + std::to_string(k), '#').c_str());
  }
}

// Indexes used only while one component's connected events are gathered. The groups and entries
// they point to belong to record and outlive this struct.
struct ConnBuild {
  FeConnRecord* record;
  std::map<string_ptr, FeConnGroup*> groups;
  std::map<std::pair<string_ptr, FeLibElem_ptr>, FeConnEntry*> entries;
};

// Finds or makes the entry for an event, or returns none when its connected attribute is not "yes"
// in any letter case. Events with the same binds share a group, and within it each fault model has
// a single entry, which collects both its local and its global events.
FeConnEntry* connected_entry(FeMaps_ptr m, ConnBuild& b, FeLibElem_ptr event, FeFmRecord* fm)
{
  if (!yes(attr(m->doc, event, "connected"))) return nullptr;
  string_ptr binds = intern_attr(m, event, "binds");
  FeConnGroup*& g = b.groups[binds];
  if (g == nullptr) {
    g = new FeConnGroup();
    g->input = binds;
    b.record->groups.push_back(g);
  }
  // The key includes the fault model's element rather than its name, so two fault models with the
  // same name keep separate entries.
  FeConnEntry*& e = b.entries[{binds, fm->elem}];
  if (e == nullptr) {
    e = new FeConnEntry();
    e->fm_elem = fm->elem;
    // A binds of "go.now" gives the event input "go#now#event".
    e->event_input = UStringMgr_find_string(m->strings, replace_dots(std::string(fe_text(binds)) + "#event", '#').c_str());
    g->entries.push_back(e);
  }
  return e;
}

}  // namespace

// Takes over doc, which FeMaps_destroy later releases. The order matters: modes are read before
// their inputs are named, and all components are read before connected events are grouped, as that
// pass uses the stored event sets.
FeMaps_ptr FeMaps_create(FeLibDoc_ptr doc, UStringMgr_ptr strings, StreamMgr_ptr streams, OptsHandler_ptr opts)
{
  auto m = new FeMaps_TAG();
  m->streams = streams;
  m->strings = strings;
  m->doc = doc;
  m->component_names = Olist_create();
  m->cause_names = Olist_create();
  FeLibElemsSet_ptr comps = FeLibDoc_query_elements(doc, nullptr, "/fault_extension/extensions/nominal_component_extensions");
  FE_LIB_ELEMS_FOREACH(comps, ci)
  {
    FeLibElem_ptr ce = FeLibElemsSet_get_ith_element(comps, ci);
    auto comp = new FeComponentRecord();
    comp->elem = ce;
    comp->name = intern_attr(m, ce, "module");
    Olist_append(m->component_names, comp->name);
    // A repeated component name keeps the first record for lookups.
    m->components.emplace(comp->name, comp);
    m->all_components.push_back(comp);
    FeLibElemsSet_ptr fms = FeLibDoc_query_elements(doc, ce, "./fault_models/fault_model");
    FE_LIB_ELEMS_FOREACH(fms, fi)
    {
      FeLibElem_ptr fe = FeLibElemsSet_get_ith_element(fms, fi);
      auto fm = new FeFmRecord();
      fm->elem = fe;
      fm->name = intern_attr(m, fe, "name");
      fm->patterns = patterns_of(m, fe, &fm->has_patterns);
      // Declared per fault model, so outputs and inputs are merged across its modes but never
      // between fault models.
      std::map<string_ptr, FeOutputRecord*> outputs;
      std::map<string_ptr, FeInputRecord*> inputs;
      FeLibElemsSet_ptr modes = FeLibDoc_query_elements(doc, fe, "./fault_modes/fault_mode");
      FE_LIB_ELEMS_FOREACH(modes, mi) { read_mode(m, fm, FeLibElemsSet_get_ith_element(modes, mi), opts, outputs, inputs); }
      // Destroying the set leaves its nodes alive in the document, so the elem pointers kept in
      // the records stay valid.
      FeLibElemsSet_destroy(modes);
      name_inputs(m, fm);
      // Global events belong to the fault model and not to one mode; like the local sets, this one
      // is kept until FeMaps_destroy.
      fm->global_events = FeLibDoc_query_elements(doc, fe, "./global_dynamics_model/events/event");
      comp->fms.push_back(fm);
    }
    FeLibElemsSet_destroy(fms);
  }
  FeLibElemsSet_destroy(comps);

  // Connected events, one record per component.
  for (Oiter it = Olist_first(m->component_names); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto name = (string_ptr)Oiter_element(it);
    // A repeated component name occurs more than once in the list; it is grouped once, from the
    // record that lookups return.
    if (m->connected.count(name) != 0) continue;
    FeComponentRecord* comp = m->components.at(name);
    ConnBuild b{new FeConnRecord(), {}, {}};
    b.record->component = name;
    for (FeFmRecord* fm : comp->fms) {
      for (auto& [mode, set] : fm->local_events) {
        FE_LIB_ELEMS_FOREACH(set, i)
        {
          FeLibElem_ptr ev = FeLibElemsSet_get_ith_element(set, i);
          // Local events keep the mode they belong to, while global ones below need only the event
          // element.
          if (FeConnEntry* e = connected_entry(m, b, ev, fm)) e->local.emplace_back(mode, ev);
        }
      }
      FE_LIB_ELEMS_FOREACH(fm->global_events, i)
      {
        FeLibElem_ptr ev = FeLibElemsSet_get_ith_element(fm->global_events, i);
        if (FeConnEntry* e = connected_entry(m, b, ev, fm)) e->global.push_back(ev);
      }
    }
    // The record is stored even when no event is connected, so every listed component has one;
    // FeMaps_print depends on this.
    m->connected[name] = b.record;
  }

  FeLibElemsSet_ptr causes = FeLibDoc_query_elements(doc, nullptr, "/fault_extension/common_causes/cause");
  FE_LIB_ELEMS_FOREACH(causes, ci)
  {
    FeLibElem_ptr ce = FeLibElemsSet_get_ith_element(causes, ci);
    auto cause = new FeCauseRecord();
    cause->name = intern_attr(m, ce, "name");
    cause->elem = ce;
    bool present = false;
    std::string p = attr(doc, ce, "probability", &present);
    cause->probability = strdup(present ? p.c_str() : "0");
    FeLibElemsSet_ptr mods = FeLibDoc_query_elements(doc, ce, "./cc_module");
    FE_LIB_ELEMS_FOREACH(mods, mi)
    {
      FeLibElem_ptr me = FeLibElemsSet_get_ith_element(mods, mi);
      FeCauseModule mod;
      mod.name = intern_attr(m, me, "name");
      mod.elem = me;
      mod.patterns = patterns_of(m, me, &mod.has_patterns);
      FeLibElemsSet_ptr ccm = FeLibDoc_query_elements(doc, me, "./cc_mode");
      FE_LIB_ELEMS_FOREACH(ccm, k)
      {
        FeLibElem_ptr ae = FeLibElemsSet_get_ith_element(ccm, k);
        FeCauseMode a{mod.name, intern_attr(m, ae, "slice"), intern_attr(m, ae, "mode"), -1, -1, ae};
        FeLibElem_ptr range = FeLibDoc_query_element(doc, ae, "./cc_range");
        bool has_low = false, has_high = false;
        std::string low = attr(doc, range, "low", &has_low), high = attr(doc, range, "high", &has_high);
        // An absent or malformed bound is stored as -1: low="1" high="x" gives 1 .. -1.
        a.low = decimal(low, has_low);
        a.high = decimal(high, has_high);
        mod.modes.push_back(a);
      }
      FeLibElemsSet_destroy(ccm);
      // The module is copied into the cause, so its modes must be complete before this point.
      cause->modules.push_back(mod);
    }
    FeLibElemsSet_destroy(mods);
    m->causes.emplace(cause->name, cause);
    Olist_append(m->cause_names, cause->name);
  }
  FeLibElemsSet_destroy(causes);
  return m;
}

// Accepts none. The texts made by strdup go through free and the records through delete, and the
// document goes too, so node pointers and records obtained from these maps are dead afterwards.
void FeMaps_destroy(FeMaps_ptr m)
{
  if (m == nullptr) return;
  for (FeComponentRecord* c : m->all_components) {
    for (FeFmRecord* fm : c->fms) {
      for (FeModeRecord& mode : fm->modes) {
        free(mode.probability);
        free(mode.latent_probability);
      }
      for (FeOutputRecord* o : fm->outputs) delete o;
      for (FeInputRecord* i : fm->inputs) delete i;
      for (auto& [mode, set] : fm->local_events) FeLibElemsSet_destroy(set);
      FeLibElemsSet_destroy(fm->global_events);
      delete fm;
    }
    delete c;
  }
  for (auto& [name, rec] : m->connected) {
    // Entries only borrow their modes and event elements, which belong to the components and the
    // document, so just the groups and entries are deleted.
    for (FeConnGroup* g : rec->groups) {
      for (FeConnEntry* e : g->entries) delete e;
      delete g;
    }
    delete rec;
  }
  for (auto& [name, c] : m->causes) {
    free(c->probability);
    delete c;
  }
  Olist_destroy(m->component_names);
  Olist_destroy(m->cause_names);
  // The document goes after the event sets, because libxml2 looks at the nodes of a node set while
  // freeing it.
  FeLibDoc_destroy(m->doc);
  delete m;
}

// Returns none for an unknown name. The record stays owned by the maps.
FeComponentRecord* FeMaps_get_nc_info(FeMaps_ptr m, const char* component)
{
  auto it = m->components.find(UStringMgr_find_string(m->strings, component));
  return it == m->components.end() ? nullptr : it->second;
}

// component must not be none. The search runs in document order, so the first of several fault
// models with the same name is returned.
FeFmRecord* FeMaps_get_FM_info(FeMaps_ptr m, FeComponentRecord* component, const char* fm)
{
  string_ptr name = UStringMgr_find_string(m->strings, fm);
  for (FeFmRecord* r : component->fms) {
    if (r->name == name) return r;
  }
  return nullptr;
}

// mode must be interned by the same string manager, because names are compared by address; another
// copy of the same text would not match. The result points into fm->modes and lives only as long
// as the maps.
const FeModeRecord* FMinfo_get_fm_info(FeFmRecord* fm, string_ptr mode)
{
  for (const FeModeRecord& r : fm->modes) {
    if (r.name == mode) return &r;
  }
  return nullptr;
}

// None means an unknown component; one without connected events gives a record with no groups.
FeConnRecord* FeMaps_get_ce_info(FeMaps_ptr m, const char* component)
{
  auto it = m->connected.find(UStringMgr_find_string(m->strings, component));
  return it == m->connected.end() ? nullptr : it->second;
}

FeCauseRecord* FeMaps_get_cc_info(FeMaps_ptr m, const char* cause)
{
  auto it = m->causes.find(UStringMgr_find_string(m->strings, cause));
  return it == m->causes.end() ? nullptr : it->second;
}

// These getters hand out the maps' own objects: callers must not destroy them or use them after
// FeMaps_destroy.
Olist_ptr FeMaps_get_ncs(FeMaps_ptr m) { return m->component_names; }
Olist_ptr FeMaps_get_ccs(FeMaps_ptr m) { return m->cause_names; }
FeLibDoc_ptr FeMaps_get_doc(FeMaps_ptr m) { return m->doc; }
UStringMgr_ptr FeMaps_get_ustring_mgr(FeMaps_ptr m) { return m->strings; }

namespace {

void print_attrs(FILE* f, FeLibElem_ptr e)
{
  for (FeLibAttr_ptr a = FeLibElem_get_attrs(e); a != nullptr; a = a->next) {
    // The last argument has entities replaced by their text. The result is a new string to release
    // with xmlFree, or none for an attribute with an empty value, which prints as "name= ".
    xmlChar* v = xmlNodeListGetString(e->doc, a->children, 1);
    fprintf(f, "%s=%s ", (const char*)a->name, v != nullptr ? (const char*)v : "");
    if (v != nullptr) xmlFree(v);
  }
}

std::string first_name(FeLibDoc_ptr doc, FeLibElem_ptr mode, const char* query)
{
  return attr(doc, FeLibDoc_query_element(doc, mode, query), "name");
}

}  // namespace

// file is a FILE* passed as void*; the caller keeps it open and closes it.
void FeMaps_print(FeMaps_ptr m, void* file)
{
  auto f = (FILE*)file;
  FeLibDoc_ptr doc = m->doc;
  const char* rule = "------------------------------------------\n";
  for (Oiter it = Olist_first(m->component_names); !Oiter_is_end(it); it = Oiter_next(it)) {
    auto name = (string_ptr)Oiter_element(it);
    // at cannot fail here, since FeMaps_create enters each listed name in the map. A name listed
    // twice prints the same first record twice.
    FeComponentRecord* comp = m->components.at(name);
    fprintf(f, "NC: %s\n", fe_text(name));
    for (FeFmRecord* fm : comp->fms) {
      fprintf(f, "  FM: %s\n", fe_text(fm->name));
      fprintf(f, "    Instances: ");
      // No pattern list means that the fault model applies to every instance, hence the star.
      if (!fm->has_patterns) fprintf(f, "NULL ('*')");
      for (const std::string& p : fm->patterns) fprintf(f, "%s ", p.c_str());
      fprintf(f, "\n");
      fprintf(f, "    Modes: ");
      for (const FeModeRecord& mode : fm->modes) {
        fprintf(f, "\n      name: %s\n", fe_text(mode.name));
        fprintf(f, "      prob: %s\n", mode.probability);
        fprintf(f, "      is_latent: %d\n", mode.latent ? 1 : 0);
        fprintf(f, "      latent_prob: %s\n", mode.latent_probability);
      }
      fprintf(f, "\n");
      for (FeOutputRecord* o : fm->outputs) {
        fprintf(f, "    asf NC name: %s\n", fe_text(o->binds));
        fprintf(f, "    asf FM's input: %s\n", fe_text(o->read_name));
        fprintf(f, "    asf FM's ov name: %s\n", fe_text(o->write_name));
        fprintf(f, "    asf FM's ov type: %s\n", o->type != nullptr ? fe_text(o->type) : "(null)");
        for (const FeOutputEntry& e : o->entries) {
          fprintf(f, "      fm name: %s\n", fe_text(e.mode->name));
          fprintf(f, "      fm (EM) name: %s\n", first_name(doc, e.mode->elem, "./effects_model").c_str());
          fprintf(f, "      fm out read: %s\n", fe_text(e.reads));
          fprintf(f, "      fm out write: %s\n", fe_text(e.writes));
          fprintf(f, "\n");
        }
      }
      for (FeInputRecord* in : fm->inputs) {
        fprintf(f, "    input in FM: %s\n", fe_text(in->name));
        fprintf(f, "    value in NC: %s\n", fe_text(in->value));
        for (const FeInputEntry& e : in->em_entries) {
          fprintf(f, "      fm name: %s\n", fe_text(e.mode->name));
          fprintf(f, "      fm (EM) name: %s\n", first_name(doc, e.mode->elem, "./effects_model").c_str());
          fprintf(f, "      fm (EM) read: %s\n", fe_text(e.reads));
          fprintf(f, "\n");
        }
        for (const FeInputEntry& e : in->ldm_entries) {
          fprintf(f, "      fm name: %s\n", fe_text(e.mode->name));
          fprintf(f, "      fm (LDM) name: %s\n", first_name(doc, e.mode->elem, "./local_dynamics_model").c_str());
          fprintf(f, "      fm (LDM) read: %s\n", fe_text(e.reads));
          fprintf(f, "\n");
        }
      }
      for (auto& [mode, set] : fm->local_events) {
        fprintf(f, "    fm events in: %s\n", fe_text(mode->name));
        fprintf(f, "    fm (LDM) events in: %s\n", first_name(doc, mode->elem, "./local_dynamics_model").c_str());
        FE_LIB_ELEMS_FOREACH(set, i)
        {
          fprintf(f, "      fm (LDM) event: ");
          print_attrs(f, FeLibElemsSet_get_ith_element(set, i));
          fprintf(f, "\n");
        }
      }
      fprintf(f, "\n");
      fprintf(f, "    FM GDM events\n");
      FE_LIB_ELEMS_FOREACH(fm->global_events, i)
      {
        fprintf(f, "      GDM event: ");
        print_attrs(f, FeLibElemsSet_get_ith_element(fm->global_events, i));
        fprintf(f, "\n");
      }
      fputs(rule, f);
    }
    fputs(rule, f);
    FeConnRecord* ce = m->connected.at(name);
    fprintf(f, "NC: %s\n", fe_text(ce->component));
    for (FeConnGroup* g : ce->groups) {
      fprintf(f, "  ce: %s\n", fe_text(g->input));
      for (FeConnEntry* e : g->entries) {
        // The entry keeps only the fault model's element, so its name is read from the document
        // again.
        fprintf(f, "    FM: %s\n", attr(doc, e->fm_elem, "name").c_str());
        fprintf(f, "    input: %s\n", fe_text(e->event_input));
        for (auto& [mode, ev] : e->local) {
          fprintf(f, "      fm: %s\n", fe_text(mode->name));
          fprintf(f, "      fm (LDM): %s\n", first_name(doc, mode->elem, "./local_dynamics_model").c_str());
          fprintf(f, "      LDM event: ");
          print_attrs(f, ev);
          fprintf(f, "\n");
        }
        for (FeLibElem_ptr ev : e->global) {
          fprintf(f, "      GDM event: ");
          print_attrs(f, ev);
          fprintf(f, "\n");
        }
      }
    }
  }
  fputs(rule, f);
  fprintf(f, "Common Causes\n");
  for (Oiter it = Olist_first(m->cause_names); !Oiter_is_end(it); it = Oiter_next(it)) {
    FeCauseRecord* c = m->causes.at((string_ptr)Oiter_element(it));
    fprintf(f, "  CC name: '%s'\n", fe_text(c->name));
    fprintf(f, "  CC modules:\n");
    for (const FeCauseModule& mod : c->modules) {
      fprintf(f, "    Module name: '%s'\n", fe_text(mod.name));
      if (mod.has_patterns) {
        fprintf(f, "    Module instances (%d):\n", (int)mod.patterns.size());
        for (const std::string& p : mod.patterns) fprintf(f, "       %s\n", p.c_str());
      } else {
        fprintf(f, "    Module instances: all\n");
      }
      fprintf(f, "    Module modes (%d):\n", (int)mod.modes.size());
      for (const FeCauseMode& a : mod.modes) {
        fprintf(f, "       Module name: '%s'\n", fe_text(a.module));
        fprintf(f, "       Mode slice: '%s'\n", fe_text(a.slice));
        fprintf(f, "       Mode name: '%s'\n", fe_text(a.mode));
        // A bound of -1 shows that the attribute was absent or not a valid integer, unless the
        // document itself says -1.
        fprintf(f, "       Mode bound: %d .. %d\n", a.low, a.high);
      }
    }
  }
}
