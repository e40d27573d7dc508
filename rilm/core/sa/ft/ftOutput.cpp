// Fault-tree writers: the XML document and the FT+ gates and events tables
// (tab-separated, "\r\n" line ends).
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "rilm/core/sa/ft/FaultTree.h"
#include "rilm/core/sa/ft/ftInt.h"
#include "rilm/core/sa/saBuffer.h"
#include "tarvo/core/utils/OutFile.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"

/* ------------------------------------------------------------------- XML */

void ft_serialize_text(void* file, const char* text)
{
  // Tabs and line breaks go out as numeric references ("\n" becomes "&#10;"), because an XML
  // reader turns the raw characters inside an attribute value into spaces. Bytes outside the
  // listed cases pass unchanged, so UTF-8 text survives. An apostrophe needs no escape while the
  // value stands between double quotes, as it does in ft_element2xml.
  auto f = (FILE*)file;
  for (const char* p = text; *p != '\0'; ++p) {
    switch (*p) {
      case '\t':
      case '\n':
      case '\r': fprintf(f, "&#%d;", (int)(unsigned char)*p); break;
      case '"': fputs("&quot;", f); break;
      case '&': fputs("&amp;", f); break;
      case '<': fputs("&lt;", f); break;
      case '>': fputs("&gt;", f); break;
      default: fputc(*p, f);
    }
  }
}

namespace {

// Exactly -1.0 is the mark of a missing probability and prints as NA; it must reach this test
// uncomputed.
void write_prob(FILE* f, double prob)
{
  if (prob == -1.0) {
    fputs(" probability=\"NA\"", f);
  } else {
    fprintf(f, " probability=\"%.2e\"", prob);
  }
}

}  // namespace

// Writes a node and, for a gate, its whole subtree by recursion. The indent is 2 * (depth + 1), so
// the root that fault_tree2xml passes with depth 1 gets 4 spaces and its children 6. A node shared
// by several gates is written in full under each of them.
void ft_element2xml(void* file, FaultTree_ptr node, int depth, int with_prob)
{
  auto f = (FILE*)file;
  if (node->type == FT_TYPE_UNSET) UTILS_UNREACHABLE();
  // Types above FT_TYPE_NULL have no element here; such a node is dropped together with what lies
  // below it.
  if (node->type > FT_TYPE_NULL) return;
  const int indent = 2 * (depth + 1);
  if (node->type == FT_TYPE_BASIC) {
    fprintf(f, "%*s<event name=\"", indent, "");
    ft_serialize_text(f, node->name);
    fputs("\" description=\"", f);
    ft_serialize_text(f, node->desc);
    fputs("\"", f);
    if (with_prob) write_prob(f, node->prob);
    fputs("/>\n", f);
    return;
  }
  fprintf(f, "%*s<gate type=\"%s\" name=\"", indent, "", ft_type2string(node->env, node->type));
  ft_serialize_text(f, node->name);
  fputs("\" description=\"", f);
  ft_serialize_text(f, node->desc);
  fputs("\"", f);
  if (with_prob) write_prob(f, node->prob);
  fprintf(f, " page=\"%s\">\n", node->page == 2 ? "On" : "Off");
  if (node->children != nullptr) {
    const int n = ft_list_get_size(node->children);
    for (int i = 0; i < n; ++i) ft_element2xml(f, ft_list_get(node->children, i), depth + 1, with_prob);
  }
  fprintf(f, "%*s</gate>\n", indent, "");
}

// A given file_name wins over the prefix. It is cut to the buffer when too long, whereas an
// overlong prefix ends the program in SA_BUFFER_PRINTF. The result is 0 only once the commit has
// succeeded, otherwise -1.
int fault_tree2xml(const char* prefix, FaultTree_ptr tree, int with_prob, const char* file_name)
{
  char path[FT_TEXT_SIZE];
  if (file_name != nullptr) {
    sa_buffer_copy(path, sizeof(path), file_name);
  } else {
    SA_BUFFER_PRINTF(path, sizeof(path), "%sft.xml", prefix);
  }
  // Written completely or not at all: a failed write leaves no partial tree
  // and the earlier file as it was. A file that cannot be opened or written
  // is named with the reason on the error stream, since the callers stop
  // without a word of their own.
  OutFileScope out(OutFile_open(tree->env, path));
  if (out.get() == nullptr) return -1;
  FILE* f = out.stream();
  fputs("<fault-tree>\n", f);
  ft_element2xml(f, tree, 1, with_prob);
  fputs("</fault-tree>\n", f);
  return out.commit() ? 0 : -1;
}

/* ---------------------------------------------------------------- FT+ */

namespace {

// State of one pair of tables. Gate names are interned in a fresh table of
// the call, so equal names are one string; each name keeps (rows written,
// references made).
struct GatesTable {
  TarvoEnv_ptr env;
  UStringMgr_ptr names;
  // Keyed by the interned pointer, so a lookup goes by address and makes sense only while `names`
  // exists.
  std::map<string_ptr, std::pair<int, int>> counts;
  int extended;
  FILE* gates;
  // Runs on through the whole table, so no two continuation gates share a gate_N name.
  int internal_gate_id;
  // Nonzero while the row being written is a continuation, which turns its page flag On.
  int page_row;
};

// A name not met before starts at (0, 0). The pair is a copy, so changes have to go back through
// fault_tree2GatesTable_set_count.
std::pair<int, int> fault_tree2GatesTable_get_count(FaultTree_ptr node, GatesTable& t)
{
  return t.counts.try_emplace(UStringMgr_find_string(t.names, node->name), 0, 0).first->second;
}

void fault_tree2GatesTable_set_count(FaultTree_ptr node, GatesTable& t, int rows, int refs)
{
  t.counts[UStringMgr_find_string(t.names, node->name)] = {rows, refs};
}

void write_prob_note(FILE* f, double prob)
{
  if (prob == -1.0) {
    fputs("Tarvo-SA probability: NA", f);
  } else {
    fprintf(f, "Tarvo-SA probability: %.2e", prob);
  }
}

// Writes one row for this occurrence of the gate, then the rows of its gate children. The suffix
// is the number of rows the name already has: the first row of "top" is top_000, the next top_001.
// Basic events get no row here; they appear only as inputs.
void fault_tree2GatesTable_lowlevel(FaultTree_ptr g, GatesTable& t)
{
  if (g->type == FT_TYPE_BASIC) return;
  if (g->type < FT_TYPE_AND || g->type > FT_TYPE_NULL) UTILS_UNREACHABLE();
  FILE* f = t.gates;
  const auto [a, b] = fault_tree2GatesTable_get_count(g, t);
  const char* type = ft_type2string(g->env, g->type);
  fprintf(f, "%s_%03d\t%s\t\"%s\"", g->name, a, type, g->desc[0] != '\0' ? g->desc : g->name);
  const int n = g->children != nullptr ? ft_list_get_size(g->children) : 0;
  int counter = 1;
  for (int i = 0; i < n; ++i) {
    FaultTree_ptr c = ft_list_get(g->children, i);
    // The counter is one more than the inputs in the current row. At 18, with 17 inputs placed,
    // the last of the 18 input columns takes a reference to gate_N, and a new row of that name and
    // the same type receives the remaining children. With 18 children the first row holds 17
    // inputs and gate_0, the second only the eighteenth child.
    if (counter == 18) {
      char cont[64];
      SA_BUFFER_PRINTF(cont, sizeof(cont), "gate_%d", t.internal_gate_id);
      ++t.internal_gate_id;
      fprintf(f, "\tG:%s\t%s", cont, t.page_row != 0 ? "On" : "Off");
      if (t.extended) {
        fputs("\tOn\t", f);
        write_prob_note(f, g->prob);
      }
      fputs("\r\n", f);
      fprintf(f, "%s\t%s\t%s", cont, type, cont);
      t.page_row = 1;
      // The child at hand becomes the first input of the new row, hence 2 and not 1.
      counter = 2;
    } else {
      ++counter;
    }
    if (c->type == FT_TYPE_BASIC) {
      fprintf(f, "\tE:%s", c->name);
    } else {
      int seen = 0;
      // Earlier places of the same child in this gate shift the suffix: a child without rows that
      // is listed twice is referenced as _000 and then _001.
      for (int j = 0; j < i; ++j) seen += ft_list_get(g->children, j) == c ? 1 : 0;
      const auto [rows, refs] = fault_tree2GatesTable_get_count(c, t);
      fprintf(f, "\tG:%s_%03d", c->name, seen + rows);
      fault_tree2GatesTable_set_count(c, t, rows, refs + 1);
    }
  }
  // Pads the row to 18 input columns so that the page flag lands under its heading: with 2 inputs
  // the counter is 3 and 16 tabs follow.
  for (int i = counter; i < 19; ++i) fputc('\t', f);
  if (t.page_row != 0) {
    fputs("\tOn", f);
    --t.page_row;
  } else {
    fputs("\tOff", f);
  }
  if (t.extended) {
    fputs("\tOn\t", f);
    write_prob_note(f, g->prob);
  }
  fputs("\r\n", f);
  // Children are written only after the row has ended, since they go to the same stream, and after
  // all references of this row are counted, since the loop below relies on those counts.
  for (int i = 0; i < n; ++i) {
    FaultTree_ptr c = ft_list_get(g->children, i);
    if (c->type == FT_TYPE_BASIC) continue;
    fault_tree2GatesTable_lowlevel(c, t);
    // Repeats the child, subtree included, until its name has at least as many rows as references.
    while (true) {
      const auto [rows, refs] = fault_tree2GatesTable_get_count(c, t);
      if (rows >= refs) break;
      fault_tree2GatesTable_lowlevel(c, t);
    }
  }
  fault_tree2GatesTable_set_count(g, t, a + 1, b);
}

// Uses a decimal comma, so 0.0015 becomes "1,50e-03"; the notes in the gates table keep the point.
void write_events_prob(FILE* f, double prob)
{
  if (prob == -1.0) {
    fputs("NA", f);
    return;
  }
  char text[64];
  snprintf(text, sizeof(text), "%.2e", prob);
  for (char* p = text; *p != '\0'; ++p) {
    if (*p == '.') *p = ',';
  }
  fputs(text, f);
}

}  // namespace

// The two tables are written independently. A file that cannot be opened is reported on the output
// stream and leaves the result alone; a failed commit of either file makes it -1.
int fault_tree2FTPlus(TarvoEnv_ptr env, void*, const char* prefix, FaultTree_ptr tree, int extended)
{
  int result = 0;
  StreamMgr_ptr streams = StreamMgr_of(env);
  char gates_path[FT_TEXT_SIZE];
  SA_BUFFER_PRINTF(gates_path, sizeof(gates_path), "%sgates.txt", prefix);
  char events_path[FT_TEXT_SIZE];
  snprintf(events_path, sizeof(events_path), "%sevents.txt", prefix);

  GatesTable t{env, UStringMgr_create(), {}, extended, nullptr, 0, 0};
  OutFileScope gates(OutFile_try_open(env, gates_path));
  t.gates = gates.get() != nullptr ? gates.stream() : nullptr;
  if (t.gates == nullptr) {
    StreamMgr_print_output(streams, "Unable to open file \"%s\".\n", gates_path);
  } else {
    fputs("Name\tType\tDescription", t.gates);
    for (int i = 0; i < 18; ++i) fprintf(t.gates, "%sInput  %d Type and Name", "\t", i);
    fputs("\tPage Flag", t.gates);
    if (extended) fputs("\tRetain Results\tNotes1", t.gates);
    fputs("\r\n", t.gates);
    if (tree != nullptr) fault_tree2GatesTable_lowlevel(tree, t);
    t.gates = nullptr;
    if (!gates.commit()) result = -1;
  }
  // The keys of t.counts point into this table, so the counts must not be used after this.
  UStringMgr_destroy(t.names);

  OutFileScope events_file(OutFile_try_open(env, events_path));
  if (events_file.get() == nullptr) {
    StreamMgr_print_output(streams, "Unable to open file \"%s\".\n", events_path);
    return result;
  }
  FILE* events = events_file.stream();
  fputs("Name\tSymbol Type\tDescription", events);
  if (extended) fputs("\tFailure Model Type\tFailure Model Parameter 0", events);
  fputs("\r\n", events);
  FaultTreeList_ptr leaves = ft_get_leaves(tree);
  const int n = ft_list_get_size(leaves);
  for (int i = 0; i < n; ++i) {
    FaultTree_ptr e = ft_list_get(leaves, i);
    fprintf(events, "%s\tBasic\t%s", e->name, e->desc);
    if (extended) {
      fputs("\tFixed\t", events);
      write_events_prob(events, e->prob);
    }
    fputs("\r\n", events);
  }
  ft_list_free(leaves);
  if (!events_file.commit()) result = -1;
  return result;
}
