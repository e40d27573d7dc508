// Printers of automata: plain text, Graphviz dot, and a UML state machine in
// XMI 2.1 (plain, or in the form of the Enterprise Architect tool).
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tarvo/core/automata/automaton_private.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/st.h"
#include "tarvo/core/utils/utils.h"

using namespace automata_detail;

// Writes an automaton to a caller-supplied stream as plain text, as a Graphviz digraph or as a UML
// state machine in XMI. The text and dot printers each write a header for the automaton and then
// hand every location to a per-location printer, which writes that location's outgoing
// transitions. The XMI writer works in passes: it first maps transitions to their source and
// target locations, then writes the locations while numbering transitions, and last writes the
// transitions in that numbering. Nothing here opens or closes the stream. A null stream is
// reported through the environment's error manager before anything is written.
void AutomataLoc_print(AutomataLoc_ptr self, TarvoEnv_ptr env, FILE* stream)
{
  if (stream == nullptr) automata_error_null_output_file(ErrorMgr_of(env));
  fprintf(stream, "STATE %d\n", self->id);
  if (self->final) fprintf(stream, "FINAL STATE\n");
  // A location without outgoing transitions ends here, so its text has no START TRANS and END
  // TRANS pair; code that reads the output has to accept both shapes.
  if (self->transitions_count == 0) {
    fprintf(stream, "NO OUT TRANS\n");
    return;
  }
  fprintf(stream, "START TRANS: \n");
  for_each_transition(self, [&](AutomataTransition_ptr t) {
    fprintf(stream, "End location: %d - label: ", t->end_location->id);
    AutomataLabel_print_label(t->label, env, stream);
    fprintf(stream, "\n");
  });
  fprintf(stream, "END TRANS\n");
}

void AutomataLoc_print_dot(AutomataLoc_ptr self, TarvoEnv_ptr env, FILE* stream)
{
  if (stream == nullptr) automata_error_null_output_file(ErrorMgr_of(env));
  // Both formats take the same two ids, so one argument list serves either choice. Final location
  // 3 becomes a doublecircle node3 labelled "3". The edges below write the name in quotes, which
  // dot treats as the same node.
  fprintf(stream, self->final ? "node%d [shape = doublecircle] [label = \"%d\"]\n" : "node%d [shape = circle] [label = \"%d\"]\n",
          self->id, self->id);
  for_each_transition(self, [&](AutomataTransition_ptr t) {
    fprintf(stream, "\"node%d\" -> \"node%d\" [label = \"", self->id, t->end_location->id);
    AutomataLabel_print_label(t->label, env, stream);
    fprintf(stream, "\"]\n");
  });
}

namespace {

// The type, completeness and label type are printed as raw integer codes, so a deterministic
// automaton shows 0. The initial and sink lines appear only when those locations exist.
void automaton_print_impl(AbstractAutomaton_ptr self, TarvoEnv_ptr env, FILE* stream)
{
  if (stream == nullptr) automata_error_null_output_file(ErrorMgr_of(env));
  Automaton_ptr a = AUTOMATON(self);
  fprintf(stream, "Print of automaton:\n");
  fprintf(stream, "Type of automaton = %d\n", self->type);
  fprintf(stream, "Is complete = %d\n", a->complete ? 1 : 0);
  fprintf(stream, "Type of labels = %d\n", self->label_type);
  fprintf(stream, "Number of locations %d\n", self->location_count);
  // An empty automaton stops after its count line, before the initial location is looked up.
  if (self->location_count == 0) return;
  AutomataLoc_ptr init = init_of(a);
  if (init != nullptr) fprintf(stream, "Initial location: %d\n", init->id);
  if (self->sink != nullptr) fprintf(stream, "Sink location: %d\n", self->sink->id);
  for_each_location(a, [&](AutomataLoc_ptr l) { AutomataLoc_print(l, env, stream); });
}

void automaton_print_dot_impl(AbstractAutomaton_ptr self, TarvoEnv_ptr env, FILE* stream)
{
  if (stream == nullptr) automata_error_null_output_file(ErrorMgr_of(env));
  fprintf(stream, "digraph {\n");
  fprintf(stream, "  center = true;\n");
  fprintf(stream, "  edge [fontname=\"Courier\", fontsize=10];\n");
  AutomataLoc_ptr init = init_of(AUTOMATON(self));
  if (init != nullptr) {
    // The extra node has no outline and an empty label, so the drawing shows just an arrow
    // entering the initial location. Without an initial location both lines are left out.
    fprintf(stream, "init [shape=plaintext,label=\"\"]\n");
    fprintf(stream, "init -> \"node%d\"\n", init->id);
  }
  for_each_location(AUTOMATON(self), [&](AutomataLoc_ptr l) { AutomataLoc_print_dot(l, env, stream); });
  fprintf(stream, "}\n");
}

// ------------------------------------------------------------------- XMI

[[noreturn]] void buffer_overflow(const char* func)
{
  // Ends the whole process with status 5, so callers need no path for a failed identifier.
  fprintf(stderr, "%s:%d:%s: String buffer overflow", __FILE__, __LINE__, func);
  exit(5);
}

// Identifiers are formatted into 13-byte buffers.
std::string ident(const char* fmt, int n)
{
  // Twelve characters plus the terminator fit. With a two-character prefix, 2147483647 gives
  // exactly 12 and passes, while -2147483648 gives 13 and ends in buffer_overflow. A longer prefix
  // in a format would cut into this margin.
  char buf[13];
  const int len = snprintf(buf, sizeof(buf), fmt, n);
  if (len < 0 || len >= (int)sizeof(buf)) buffer_overflow("Automaton_print_xmi");
  return buf;
}

// Streams indented XML directly to the file, keeping just the nesting depth and no stack of open
// tags. Callers must therefore pair each start with an end of the same tag, in reverse order.
struct XmlWriter {
  FILE* out;
  int depth = 0;
  using Attrs = std::vector<std::pair<const char*, std::string>>;

  void open_tag(const char* tag, const Attrs& attrs)
  {
    // Each tag begins with its own newline and two spaces per level, so nothing writes a newline
    // after a tag. At depth 2 the padding is four spaces. The tag is left unclosed for the caller
    // to finish with " />" or ">".
    fprintf(out, "\n%*s<%s", depth * 2, "", tag);
    for (const auto& a : attrs) {
      fprintf(out, " %s=\"", a.first);
      // Only values pass through the escaping; tag and attribute names go out as they are and must
      // already be valid XML names.
      Utils_str_escape_xml_file(a.second.c_str(), out);
      fprintf(out, "\"");
    }
  }
  void empty(const char* tag, const Attrs& attrs)
  {
    open_tag(tag, attrs);
    fprintf(out, " />");
  }
  void start(const char* tag, const Attrs& attrs)
  {
    open_tag(tag, attrs);
    fprintf(out, ">");
    ++depth;
  }
  void end(const char* tag)
  {
    // Depth drops before printing so that the closing tag lines up with its opening tag.
    --depth;
    fprintf(out, "\n%*s</%s>", depth * 2, "", tag);
  }
};

}  // namespace

void automata_automaton_print(AbstractAutomaton_ptr self, TarvoEnv_ptr env, FILE* stream)
{
  automaton_print_impl(self, env, stream);
}
void automata_automaton_print_dot(AbstractAutomaton_ptr self, TarvoEnv_ptr env, FILE* stream)
{
  automaton_print_dot_impl(self, env, stream);
}

// Fills the caller's table with transition to source location, keyed by pointer, so the table must
// compare keys by address. Entries refer to live objects and are of use only while the automaton
// is unchanged.
void Automaton_compute_all_trans_source_location(Automaton_ptr self, st_table* table)
{
  for_each_location(self, [&](AutomataLoc_ptr l) {
    for_each_transition(l, [&](AutomataTransition_ptr t) { st_insert(table, t, l); });
  });
}

void Automaton_print_xmi(Automaton_ptr self, TarvoEnv_ptr env, FILE* stream, int form)
{
  if (stream == nullptr) automata_error_null_output_file(ErrorMgr_of(env));
  auto* printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  // Form 1 selects the tool-specific output; every other value gives the plain form.
  const bool ea = form == 1;
  st_table* sources = st_init_table(st_ptrcmp, st_ptrhash);
  Automaton_compute_all_trans_source_location(self, sources);

  // Transitions entering each location, and the numbering of transitions in
  // the order they are met while the subvertices are written.
  std::unordered_map<AutomataLoc_ptr, std::vector<AutomataTransition_ptr>> incoming;
  // This pass has to finish before any subvertex is written, because a location's incoming
  // transitions may start at locations visited later.
  for_each_location(self, [&](AutomataLoc_ptr l) {
    for_each_transition(l, [&](AutomataTransition_ptr t) { incoming[t->end_location].push_back(t); });
  });
  std::unordered_map<AutomataTransition_ptr, int> number;
  std::vector<AutomataTransition_ptr> numbered;
  // Gives a transition its number on first sight and the same number afterwards, starting at 1.
  // With A visited first, A->B and B->A become _t1 and _t2, since A lists its outgoing transitions
  // before its incoming ones; B then reuses both numbers.
  auto num = [&](AutomataTransition_ptr t) {
    auto it = number.find(t);
    if (it != number.end()) return it->second;
    numbered.push_back(t);
    return number[t] = (int)numbered.size();
  };
  // The cast requires the automaton's locations to be named ones. A null name becomes an empty
  // string, because std::string must not be built from a null pointer.
  auto name_of = [](AutomataLoc_ptr l) -> std::string {
    const char* n = AutomataNamedLoc_get_name(AUTOMATA_NAMED_LOC(l));
    return n != nullptr ? n : "";
  };

  // No newline here, since the first tag writes one itself.
  fprintf(stream, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  XmlWriter w{stream};
  if (ea) {
    w.start("xmi:XMI", {{"xmi:version", "2.1"},
                        {"xmlns:uml", "http://schema.omg.org/spec/UML/2.1"},
                        {"xmlns:xmi", "http://schema.omg.org/spec/XMI/2.1"}});
    w.empty("xmi:Documentation", {{"exporter", "Enterprise Architect"}, {"exporterVersion", "6.5"}});
  } else {
    w.start("xmi:XMI", {{"xmi:version", "2.1"},
                        {"xmlns:uml", "http://www.eclipse.org/uml2/2.1.0/UML"},
                        {"xmlns:xmi", "http://www.w3.org/2001/XMLSchema-instance"},
                        {"xmlns:ecore", "http://www.eclipse.org/emf/2002/Ecore"}});
  }
  w.start("uml:Model", {{"xmi:type", "uml:Model"}, {"xmi:id", "model"}, {"name", "_Modello"}});
  if (ea) w.start("uml:Package", {{"xmi:type", "uml:Package"}, {"xmi:id", "pack"}, {"name", "_Package"}});
  w.start("uml:StateMachine", {{"xmi:type", "uml:StateMachine"}, {"xmi:id", "fsm"}, {"name", "_StateMachine"}});
  for_each_location(self, [&](AutomataLoc_ptr l) {
    const std::string name = name_of(l);
    // The initial state is recognised by its name, exactly "Initial", and not by the automaton's
    // initial location.
    const bool initial = name == "Initial";
    std::string out_ids, in_ids;
    for_each_transition(l, [&](AutomataTransition_ptr t) {
      out_ids += (out_ids.empty() ? "" : " ") + ident("_t%d", num(t));
    });
    // Looking up a location that nothing enters creates an empty list, so its incoming attribute
    // is written as an empty string.
    for (AutomataTransition_ptr t : incoming[l]) in_ids += (in_ids.empty() ? "" : " ") + ident("_t%d", num(t));
    XmlWriter::Attrs attrs{{"xmi:type", initial ? "uml:Pseudolocation" : "uml:State"},
                           {"xmi:id", ident("_s%d", l->id)},
                           {"name", name}};
    if (initial) attrs.push_back({"kind", "initial"});
    attrs.push_back({"outgoing", out_ids});
    attrs.push_back({"incoming", in_ids});
    w.empty("subvertex", attrs);
  });
  // Each transition was numbered as an outgoing one of some location, so this list is complete,
  // and its order matches the ids 1, 2, 3 and so on.
  for (AutomataTransition_ptr t : numbered) {
    AutomataLoc_ptr src = nullptr;
    st_lookup(sources, t, (void**)&src);
    XmlWriter::Attrs attrs{{"xmi:type", "uml:Transition"},
                           {"xmi:id", ident("_t%d", number[t])},
                           {"kind", "local"},
                           {"target", ident("_s%d", t->end_location->id)},
                           {"source", ident("_s%d", src != nullptr ? src->id : 0)}};
    node_ptr e = AutomataLabel_get_expr(t->label);
    // A label that is the constant true needs no trigger, so the transition is a single empty
    // element. A null expression does not take this path: it gets a trigger with an empty name.
    if (e != nullptr && node_get_type(e) == TRUEEXP) {
      w.empty("transition", attrs);
      continue;
    }
    w.start("transition", attrs);
    char* text = e != nullptr ? sprint_node(printer, e) : nullptr;
    w.empty("trigger", {{"xmi:type", "uml:Trigger"}, {"xmi:id", ident("_T%d", number[t])}, {"name", text != nullptr ? text : ""}});
    // The text was copied into the attribute and written out by now, so it can be released; free
    // accepts the null left by a missing expression.
    free(text);
    w.end("transition");
  }
  w.end("uml:StateMachine");
  if (ea) w.end("uml:Package");
  w.end("uml:Model");
  if (ea) {
    w.start("xmi:Extension", {{"extender", "Enterprise Architect"}, {"extenderID", "6.5"}});
    w.start("diagrams", {});
    w.start("diagram", {{"xmi:id", "diagram"}});
    w.empty("model", {{"package", "pack"}, {"owner", "pack"}});
    // These subjects are built from the count alone, so they refer to the subvertices above when
    // location ids run from 1 to location_count.
    for (int i = 1; i <= ABSTRACT_AUTOMATON(self)->location_count; ++i) w.empty("element", {{"subject", ident("_s%d", i)}});
    w.end("diagram");
    w.end("diagrams");
    w.end("xmi:Extension");
  }
  w.end("xmi:XMI");
  fprintf(stream, "\n");
  // Releases the table only; the transitions and locations it refers to belong to the automaton.
  st_free_table(sources);
}
