// Loaders, and the XML trace loader: libxml2's push parser feeds element
// and character events to the callbacks below, which build the trace step
// by step. A fatal problem sets the error flag; the reading stops after the
// chunk in hand (whose later elements are still reported) and the partial
// trace is discarded; the caller gets NULL.
//
// Callbacks run inside libxml2's C frames, so nothing may unwind through
// them: errors raised by the layers they call are caught in the callback
// and turned into the error flag.
#include "tarvo/core/trace/loaders/TraceLoader.h"
#include "tarvo/core/trace/loaders/TraceXmlLoader_private.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <sys/stat.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <algorithm>
#include <unordered_set>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/trace/plugins/TracePlugin.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

/* ---------------------------------------------------------------- base */

Trace_ptr TraceLoader_load_trace(TraceLoader_ptr self, SymbTable_ptr st, NodeList_ptr symbols) {
  // The slot decides what is read; for the XML loader it is trace_xml_loader_load, unless a
  // derived loader has replaced it.
  return self->load(self, st, symbols);
}
const char* TraceLoader_get_desc(const TraceLoader_ptr self) { return self->desc; }
void TraceLoader_destroy(TraceLoader_ptr self) { Object_destroy(OBJECT(self), nullptr); }

// Placeholders for the two slots a concrete loader must fill. Neither is meant to be reached.
[[noreturn]] static Trace_ptr loader_pure_load(TraceLoader_ptr, SymbTable_ptr, NodeList_ptr) { UTILS_UNREACHABLE(); }
[[noreturn]] static void loader_pure_finalize(Object_ptr, void*) { UTILS_UNREACHABLE(); }

// Must be called first by a derived initialiser, because it fills finalize and load with the
// placeholders; slots set earlier would be overwritten. The description is copied and belongs to
// the loader.
void trace_loader_init(TraceLoader_ptr self, const char* desc) {
  object_init(OBJECT(self));
  self->finalize = loader_pure_finalize;
  self->copy = nullptr;
  self->desc = util_strsav(desc);
  self->load = loader_pure_load;
}

void trace_loader_deinit(TraceLoader_ptr self) { FREE(self->desc); }

/* ---------------------------------------------------------- XML loader */

// Longest symbol name or value text a value element may carry.
static const size_t kMaxText = 16381;
// The error flag is looked at once per chunk, so this is also the most input, in bytes, that can
// still be parsed after a failure.
static const size_t kReadChunk = 32768;
// Longest expression text formed from a value element.
static const size_t kMaxExpr = 32767;


namespace {

// These helpers read the environment from the loader, which has none until trace_xml_loader_load
// takes it from the symbol table.
StreamMgr_ptr streams(TraceXmlLoader_ptr self) { return StreamMgr_of(self->env); }
MasterPrinter_ptr printer(TraceXmlLoader_ptr self) {
  return (MasterPrinter_ptr)TarvoEnv_get_value(self->env, ENV_WFF_PRINTER);
}
NodeMgr_ptr nodes(TraceXmlLoader_ptr self) { return (NodeMgr_ptr)TarvoEnv_get_value(self->env, ENV_NODE_MGR); }
node_ptr normalize(TraceXmlLoader_ptr self, node_ptr n) {
  return MasterNormalizer_normalize_node((MasterNormalizer_ptr)TarvoEnv_get_value(self->env, ENV_NODE_NORMALIZER), n);
}

// Only raises the flag. The caller still has to return by itself, and the read loop stops once the
// parser comes back from the current chunk.
void fail(TraceXmlLoader_ptr self) { self->error = true; }

const char* section_name(int section) {
  // The section is -1 between sections, hence the lower bound; such a value is shown as "none".
  return section >= 0 && section <= TRACE_XML_RIGIDFUNCTIONS_TAG ? TraceXmlTag_to_string((TraceXmlTag)section)
                                                                  : "none";
}

// Reports an invalid assignment: 0 undefined symbol, 1 wrong section,
// 2 inconsistent rigid function. Kinds 0 and 1 once per symbol.
void report(TraceXmlLoader_ptr self, int kind, node_ptr symb) {
  StreamMgr_ptr s = streams(self);
  if (kind != 2) {
    // Both kinds share one set, so a symbol repeated in a thousand steps gives one message. Only
    // the message is suppressed: end_value still applies the halt flags each time.
    if (self->reported->count(symb) != 0) return;
    self->reported->insert(symb);
  }
  switch (kind) {
    case 0:
      StreamMgr_print_error(s, "%s: undefined symbol '", self->halt_undef ? "Error" : "Warning");
      break;
    case 1: {
      const TraceSection sec = Trace_symbol_get_section(self->trace, symb);
      const char* cat = sec == TRACE_SECTION_INVALID ? "" : trace_symb_category_to_string(trace_section_to_category(sec));
      StreamMgr_print_error(s, "%s: %s '", self->halt_wrong_section ? "Error" : "Warning", cat);
      break;
    }
    default:
      // The wording follows halt_undef because end_value uses that same flag to decide whether an
      // inconsistent function fails the load.
      StreamMgr_print_error(s, "%s: multiple inconsistent assignement for function '",
                            self->halt_undef ? "Error" : "Warning");
      StreamMgr_nprint_error(s, printer(self), "%N", symb);
      StreamMgr_print_error(s, "' in section %s.\n", section_name(self->section));
      return;
  }
  StreamMgr_nprint_error(s, printer(self), "%N", symb);
  StreamMgr_print_error(s, "' is in section %s (time %u).\n", section_name(self->section), self->time);
  StreamMgr_print_error(s, "(Each symbol is reported only once)\n\n");
}

// A parsed identifier as the flat symbol of the symbol table.
node_ptr flatten_symbol(TraceXmlLoader_ptr self, node_ptr n) {
  NodeMgr_ptr nm = nodes(self);
  switch (node_get_type(n)) {
    case ATOM:
      // A bare name x becomes DOT(nil, x), the form of a symbol at the top level.
      return normalize(self, NodeMgr_find_node(nm, DOT, nullptr, n));
    case DOT:
      // A DOT with nothing on its left is already flat, which ends the recursion. For a.b the left
      // part is flattened first, giving DOT(DOT(nil, a), b).
      if (car(n) == nullptr) return normalize(self, n);
      return NodeMgr_find_node(nm, DOT, flatten_symbol(self, car(n)), normalize(self, cdr(n)));
    case ARRAY:
      // The parser reads the index of a[-1] as a minus applied to the number 1, while the flat
      // symbol carries the number -1. Without this folding, array elements with negative indices
      // would not be found in the symbol table.
      if (cdr(n) != nullptr && node_get_type(cdr(n)) == UMINUS && car(cdr(n)) != nullptr &&
          node_get_type(car(cdr(n))) == NUMBER) {
        return NodeMgr_find_node(nm, ARRAY, flatten_symbol(self, car(n)),
                                 NodeMgr_find_node(nm, NUMBER, NODE_FROM_INT(-node_get_int(car(cdr(n)))), nullptr));
      }
      return NodeMgr_find_node(nm, ARRAY, flatten_symbol(self, car(n)), normalize(self, cdr(n)));
    default:
      return Compile_FlattenSexp(Trace_get_symb_table(self->trace), n, nullptr);
  }
}

// The trace keeps the value whatever the type checker says of it (a value
// outside a variable's range included) and refuses only an ill-typed one.
void store(TraceXmlLoader_ptr self, TraceIter step, node_ptr symb, node_ptr value) {
  if (!Trace_step_put_value(self->trace, step, symb, value)) fail(self);
}

TraceIter next_step(TraceXmlLoader_ptr self) {
  // Reuses a following step if there is one, because end_value may already have appended it for a
  // value that belongs one step later. Appending blindly would put that value in a step of its
  // own.
  TraceIter next = TraceIter_get_next(self->step);
  return next != nullptr ? next : Trace_append_step(self->trace);
}

void end_value(TraceXmlLoader_ptr self) {
  // on_chars keeps one character more than the limit, so a value of 16382 characters means the
  // text was too long and is refused rather than cut.
  if (self->symbol->size() > kMaxText || self->value->size() > kMaxText) {
    StreamMgr_print_error(streams(self), "Error: symbol name or value longer than %zu characters in XML File\n",
                          kMaxText);
    fail(self);
    return;
  }
  // A comma marks a set: x with "1,2" gives "x in { 1,2 }", and x with "1" gives "x = 1". Two
  // texts at the limit make 32762 characters; " = " brings that to 32765, which fits, while the
  // set form adds 8 and reaches 32770, so only the set form can exceed kMaxExpr.
  std::string text = self->value->find(',') != std::string::npos ? *self->symbol + " in { " + *self->value + " }"
                                                                  : *self->symbol + " = " + *self->value;
  // The expression text has room for 32767 characters. A longer one fails
  // this load only: the session and what it holds go on.
  if (text.size() > kMaxExpr) {
    StreamMgr_print_error(streams(self), "%s:%d:%s: String buffer overflow\n", "tarvo/core/trace/loaders/TraceXmlLoader",
                          __LINE__, "trace_xml_loader_tag_end");
    fail(self);
    return;
  }
  node_ptr symb = nullptr, value = nullptr;
  // The same assignment text tends to recur in many steps, so each distinct text is parsed once
  // per load and its two nodes are reused.
  auto hit = self->parsed->find(text);
  if (hit != self->parsed->end()) {
    symb = hit->second.first;
    value = hit->second.second;
  } else {
    node_ptr tree = nullptr;
    // A zero return is not enough: an empty tree or a recorded syntax error fails the load too.
    if (Parser_ReadSimpExprFromString(self->env, text.c_str(), &tree) != 0 || tree == nullptr ||
        car(tree) == nullptr || Parser_get_syntax_errors_list(self->env) != nullptr) {
      fail(self);
      return;
    }
    node_ptr expr = car(tree);
    // The parser may wrap the expression in a CONTEXT node; the comparison itself is its right
    // side. After that, the left child is the symbol and the right child the value, for both = and
    // in.
    if (node_get_type(expr) == CONTEXT) expr = cdr(expr);
    symb = flatten_symbol(self, car(expr));
    value = normalize(self, Compile_FlattenSexp(Trace_get_symb_table(self->trace), cdr(expr), nullptr));
    self->parsed->emplace(text, std::make_pair(symb, value));
  }

  // Rigid functions hold for the whole trace, so their values go to the trace itself and skip the
  // section and step checks below.
  if (self->section == TRACE_XML_RIGIDFUNCTIONS_TAG) {
    if (!Trace_rigidfunctions_put_value(self->trace, symb, value)) {
      report(self, 2, symb);
      if (self->halt_undef) fail(self);
    }
    return;
  }
  const TraceSection sec = Trace_symbol_get_section(self->trace, symb);
  if (sec == TRACE_SECTION_INVALID) {
    report(self, 0, symb);
    if (self->halt_undef) fail(self);
    // Without the halt flag an undefined symbol is only warned about and its value dropped; the
    // load goes on.
    return;
  }
  // The value goes to the current step unless it was found in the wrong kind of element, in which
  // case the code below may move it to a neighbour.
  TraceIter target = self->step;
  bool wrong = false;
  if (sec == TRACE_SECTION_FROZEN_VAR || sec == TRACE_SECTION_STATE_VAR || sec == TRACE_SECTION_STATE_DEFINE) {
    if (self->section != TRACE_XML_STATE_TAG) {
      wrong = true;
      if ((self->section == TRACE_XML_COMB_TAG || self->section == TRACE_XML_INPUT_TAG) &&
          TraceIter_get_prev(self->step) != nullptr) {
        // Combinational and input elements describe the move into the current step, so a state
        // value found there belongs to the state before it. At time 3 it is stored in step 2; at
        // time 1 there is no earlier step and it stays in step 1.
        target = TraceIter_get_prev(self->step);
      }
    }
  } else {
    const int own = (sec == TRACE_SECTION_INPUT_VAR || sec == TRACE_SECTION_INPUT_DEFINE) ? TRACE_XML_INPUT_TAG
                                                                                            : TRACE_XML_COMB_TAG;
    if (self->section != own) {
      wrong = true;
      // The reverse case: an input or combinational value inside the state element of time 3
      // belongs to the move into step 4, which is appended if needed. The halt flag is tested
      // first so that a load about to fail does not grow the trace. An input value in a
      // combinational element, or the reverse, keeps the current step.
      if (self->section == TRACE_XML_STATE_TAG && !self->halt_wrong_section) target = next_step(self);
    }
  }
  if (wrong) {
    // Without the halt flag this is a warning only, and the value is still stored in the step
    // chosen above.
    report(self, 1, symb);
    if (self->halt_wrong_section) {
      fail(self);
      return;
    }
  }
  store(self, target, symb, value);
}

const char* attribute(const xmlChar** attrs, const char* name, size_t prefix) {
  if (attrs == nullptr) return nullptr;
  // libxml2 passes attributes as a flat array of name and value pairs ended by a null name, hence
  // the step of 2. An element without attributes gets a null array.
  for (size_t k = 0; attrs[k] != nullptr; k += 2) {
    if (strncmp((const char*)attrs[k], name, prefix) == 0) return (const char*)attrs[k + 1];
  }
  return nullptr;
}

void on_start(void* data, const xmlChar* name, const xmlChar** attrs) {
  auto* self = (TraceXmlLoader_ptr)data;
  try {
    // A recovery point of its own: an error the layers below report (a
    // number the model parser refuses) fails this load and unwinds no further.
    if (!ErrorMgr_protect(ErrorMgr_of(self->env), [&] {
      // Each opening element starts with empty buffers. This matters because closing a value
      // element does not stop the collecting, so white space after it still lands in the value
      // buffer until the next element opens.
      self->symbol->clear();
      self->value->clear();
      self->collect = false;
      const TraceXmlTag tag = TraceXmlTag_from_string((const char*)name);
      const char* id = nullptr;
      switch (tag) {
        case TRACE_XML_CNTX_TAG: {
          const char* type = attribute(attrs, "type", 4);
          if (type != nullptr) {
            char* end = nullptr;
            // The whole text must be a number: an empty value leaves end at the start, and
            // trailing characters leave it before the terminator. Both are refused.
            const long code = strtol(type, &end, 10);
            // Only the trace types there are: another code would be kept as a
            // type no printer knows.
            if (end == type || *end != '\0' || code < TRACE_TYPE_UNSPECIFIED || code > TRACE_TYPE_INDUCTION_SEQUENCE) {
              StreamMgr_print_error(streams(self), "Invalid trace type : <%s> detected in XML File\n", type);
              fail(self);
              return;
            }
            Trace_set_type(self->trace, (TraceType)code);
          }
          const char* desc = attribute(attrs, "desc", 4);
          if (desc != nullptr) Trace_set_desc(self->trace, desc);
          break;
        }
        case TRACE_XML_NODE_TAG:
          break;
        case TRACE_XML_STATE_TAG: case TRACE_XML_COMB_TAG: case TRACE_XML_INPUT_TAG:
          // The id is optional here; without one the element belongs to the current time.
          id = attribute(attrs, "id", 2);
          self->section = tag;
          break;
        case TRACE_XML_VALUE_TAG: {
          self->collect = true;
          // Ordinary values name their symbol in "variable" and rigid functions in "function"; the
          // name is kept until the closing tag, when the value text is complete.
          const char* v = attribute(attrs, "variable", 8);
          if (v == nullptr) v = attribute(attrs, "function", 8);
          if (v != nullptr) self->symbol->assign(v);
          break;
        }
        case TRACE_XML_LOOPS_TAG:
          self->collect = true;
          self->section = tag;
          break;
        case TRACE_XML_RIGIDFUNCTIONS_TAG:
          self->section = tag;
          break;
        default:
          // A derived loader can accept tags of its own through this hook. An accepted tag returns
          // at once and leaves the time alone, and after an error the hook is no longer asked.
          if (!self->error && self->try_handle_invalid_tag_begin(self, (const char*)name, (const char**)attrs)) return;
          StreamMgr_print_error(streams(self), "Invalid TAG : <%s> Encountered in XML File\n", (const char*)name);
          fail(self);
          return;
      }
      // Starting from the current time makes the checks and the loop below do nothing for elements
      // without an id.
      long t = self->time;
      if (id != nullptr) {
        char* end = nullptr;
        t = strtol(id, &end, 10);
        // max_time is the file's size in bytes for a regular file, so an id far beyond what the
        // file could describe is refused before the loop below starts appending steps for it.
        if (end == id || *end != '\0' || t < 1 || (unsigned long)t > self->max_time) {
          StreamMgr_print_error(streams(self), "Invalid time : <%s> detected in XML File\n", id);
          fail(self);
          return;
        }
      }
      // Time may stand still, since the state, combinational and input elements of one step can
      // share an id, but it may not go back: an id of 2 after time 3 fails the load.
      if (t < (long)self->time) {
        StreamMgr_print_error(streams(self), "Invalid time : <%ld> detected in XML File\n", t);
        fail(self);
        return;
      }
      // Step and time move together, so self->step is the step numbered self->time. From time 1,
      // an id of 3 runs this twice and leaves step 2 in place even if no element described it.
      while ((long)self->time < t) {
        self->step = next_step(self);
        self->time++;
      }
    })) {
      fail(self);
    }
  } catch (...) {
    fail(self);
  }
}

void on_end(void* data, const xmlChar* name) {
  auto* self = (TraceXmlLoader_ptr)data;
  try {
    // A recovery point of its own: an error the layers below report (a
    // number the model parser refuses) fails this load and unwinds no further.
    if (!ErrorMgr_protect(ErrorMgr_of(self->env), [&] {
      switch (TraceXmlTag_from_string((const char*)name)) {
        case TRACE_XML_VALUE_TAG:
          // Elements later in the same chunk are still reported after a failure; skipping them
          // avoids further messages and work on a trace that will be discarded.
          if (!self->error) end_value(self);
          break;
        case TRACE_XML_LOOPS_TAG: {
          size_t start = 0;
          const std::string& text = *self->value;
          // Splits the text at commas. For "2,5" start is 0, then 2, then 4, which is past the
          // size of 3 and ends the loop, giving 2 and 5. An empty text makes one pass, reads 0 and
          // adds nothing.
          while (start <= text.size()) {
            size_t comma = text.find(',', start);
            if (comma == std::string::npos) comma = text.size();
            const long n = strtol(text.substr(start, comma - start).c_str(), nullptr, 10);
            // Zero, negative and non-numeric entries are skipped, and the upper bound keeps the
            // value within an int. Whether the step exists can only be told once the trace is
            // read, so the numbers are just stored here.
            if (n > 0 && n <= 1000000000L) self->loops->push_back((int)n);
            start = comma + 1;
          }
          // The section stays the loops one until another element opens.
          self->collect = false;
          break;
        }
        case TRACE_XML_STATE_TAG: case TRACE_XML_COMB_TAG: case TRACE_XML_INPUT_TAG:
        case TRACE_XML_RIGIDFUNCTIONS_TAG:
          self->section = -1;
          break;
        case TRACE_XML_CNTX_TAG: case TRACE_XML_NODE_TAG:
          break;
        default:
          // The counterpart of the hook in on_start: a derived loader that accepts an opening tag
          // must accept its closing tag too, or the load fails here.
          if (self->error || !self->try_handle_invalid_tag_end(self, (const char*)name)) fail(self);
          break;
      }
    })) {
      fail(self);
    }
  } catch (...) {
    fail(self);
  }
}

void on_chars(void* data, const xmlChar* text, int len) {
  auto* self = (TraceXmlLoader_ptr)data;
  if (!self->collect) return;
  // Keep one character past the limit so overlong texts are detected.
  const size_t room = kMaxText + 1 > self->value->size() ? kMaxText + 1 - self->value->size() : 0;
  // libxml2 may deliver the text of one element in several calls, so the pieces are appended, and
  // each has a length rather than a terminator. With 16000 characters held there is room for 382
  // more; anything beyond is dropped, which also bounds the memory used.
  self->value->append((const char*)text, std::min<size_t>((size_t)len, room));
}

// Keeps libxml2 from printing by itself; the read loop fetches the last error from the parser and
// sends it to the stream manager.
void on_silent(void*, const char*, ...) {}

}  // namespace

// The load slot of this class; derived loaders that replace the slot call it
// for the parsing itself.
Trace_ptr trace_xml_loader_load(TraceLoader_ptr loader, SymbTable_ptr st, NodeList_ptr symbols) {
  auto* self = (TraceXmlLoader_ptr)loader;
  self->env = EnvObject_get_environment(ENV_OBJECT(st));
  // Opened before anything else is set up, so a file that cannot be opened needs no cleanup.
  FILE* f = fopen(self->path, "r");
  if (f == nullptr) return nullptr;
  OptsHandler_ptr opts = OptsHandler_of(self->env);
  Logger_ptr logger = Logger_of(self->env);
  xmlSAXHandler sax;
  // Handlers left null are simply not called, so comments and the like are ignored and no document
  // tree is built.
  memset(&sax, 0, sizeof(sax));
  sax.startElement = on_start;
  sax.endElement = on_end;
  sax.characters = on_chars;
  sax.warning = on_silent;
  sax.error = on_silent;
  sax.fatalError = on_silent;
  // Created through a slot so that a derived loader can supply its own way of making the trace.
  self->trace = self->create_trace(st, "(no description available)", TRACE_TYPE_UNSPECIFIED, symbols, false);
  self->step = Trace_first_iter(self->trace);
  // Matches the first step of the new trace, so a file whose first id is 1 fills that step instead
  // of adding one.
  self->time = 1;
  struct stat info;
  // Something other than a regular file, such as a pipe, has no useful size and gets a fixed bound
  // of 1000000 steps.
  self->max_time = fstat(fileno(f), &info) == 0 && S_ISREG(info.st_mode) ? (unsigned long)info.st_size : 1000000UL;
  self->error = false;
  self->collect = false;
  self->section = -1;
  self->loops->clear();
  self->reported->clear();
  self->parsed->clear();
  // The loader is passed as user data and comes back as the first argument of each callback.
  self->parser = xmlCreatePushParserCtxt(&sax, self, nullptr, 0, self->path);

  // The expression parser shares its line number and input file name with the rest of the session.
  // Both are saved here, replaced for the load and put back at the end, so every path from here on
  // must reach the restoring code below.
  const int saved_line = tarvo_yylineno;
  const char* old_input = get_input_file(opts);
  // A copy, because the option's own string may not survive set_input_file. had_input records
  // separately whether a file was set at all.
  std::string saved_input = old_input != nullptr ? old_input : "";
  const bool had_input = old_input != nullptr;
  tarvo_yylineno = -1;
  set_input_file(opts, self->path);
  Logger_vlog(logger, opts, 4, "xml parser ready\n");

  bool ok = true;
  std::vector<char> buf(kReadChunk);
  for (;;) {
    const size_t n = fread(buf.data(), 1, buf.size(), f);
    if (n == 0 && ferror(f)) {
      StreamMgr_print_error(streams(self), "I/O Error occurred while reading file '%s'\n", self->path);
      ok = false;
      break;
    }
    // At the end of the file an empty chunk is passed with the final flag set. This is what lets
    // libxml2 report a document that stops before its root element is closed, so the loop ends
    // only after this call.
    const int rc = xmlParseChunk(self->parser, buf.data(), (int)n, n == 0 ? 1 : 0);
    if (rc != 0 || self->error) {
      const xmlError* err = xmlCtxtGetLastError(self->parser);
      // A failure raised by a callback often has no libxml2 error behind it and has already
      // printed its own message where one exists; then nothing is added here.
      if (err != nullptr && err->message != nullptr && err->code != XML_ERR_USER_STOP) {
        StreamMgr_print_error(streams(self), "At line %d: %s", err->line, err->message);
      }
      ok = false;
      break;
    }
    if (n == 0) break;
  }
  Trace_ptr result = nullptr;
  if (ok) {
    // Frozen before the marks are set: the loops are then the explicit ones from the file, which
    // is what the partial executor's loopback check relies on.
    Trace_freeze(self->trace);
    for (int n : *self->loops) {
      TraceIter step = Trace_ith_iter(self->trace, (unsigned)n);
      // A loop number beyond the last step fails the whole load, for example 7 in a trace of 4
      // steps; the trace is then destroyed even though it was read in full.
      if (step == nullptr) {
        StreamMgr_print_error(streams(self), "Error: loopback to step %d, which the trace does not have, in XML File\n",
                              n);
        ok = false;
        break;
      }
      Trace_step_force_loopback(self->trace, step);
    }
  }
  if (ok) {
    result = self->trace;
  } else {
    // The trace has exactly one fate: it passes to the caller or is destroyed here. The loader
    // forgets it below in both cases.
    Trace_destroy(self->trace);
  }
  Logger_vlog(logger, opts, 4, "xml parser reset\n");
  self->trace = nullptr;
  self->section = -1;
  self->error = false;
  xmlFreeParserCtxt(self->parser);
  self->parser = nullptr;
  // The cached nodes belong to this load's symbol table and environment, so they are not kept for
  // later.
  self->reported->clear();
  self->parsed->clear();
  tarvo_yylineno = saved_line;
  if (had_input) set_input_file(opts, saved_input.c_str());
  else reset_input_file(opts);
  fclose(f);
  return result;
}

namespace {

// Default hooks: every unknown tag is refused, which fails the load.
bool refuse_tag_begin(TraceXmlLoader_ptr, const char*, const char**) { return false; }
bool refuse_tag_end(TraceXmlLoader_ptr, const char*) { return false; }

void xml_finalize(Object_ptr object, void*) {
  auto* self = (TraceXmlLoader_ptr)object;
  // The members are released before the struct that points to them.
  trace_xml_loader_deinit(self);
  MMfree(self);
}

}  // namespace

// The base initialiser comes first because it writes placeholders into finalize and load. The
// strings and containers are held by pointer and made with new, since the struct itself is freed
// as plain memory.
void trace_xml_loader_init(TraceXmlLoader_ptr self, const char* path, bool halt_if_undef, bool halt_if_wrong_section) {
  trace_loader_init(self, "TRACE XML LOADER");
  self->finalize = xml_finalize;
  self->load = trace_xml_loader_load;
  self->parser = nullptr;
  self->env = nullptr;
  self->path = util_strsav(path);
  self->symbol = new std::string();
  self->value = new std::string();
  self->trace = nullptr;
  self->step = nullptr;
  self->section = -1;
  self->error = false;
  self->time = 1;
  // Computed from the file at load time.
  self->max_time = 0;
  self->collect = false;
  self->loops = new std::vector<int>();
  self->reported = new std::unordered_set<node_ptr>();
  self->parsed = new std::unordered_map<std::string, std::pair<node_ptr, node_ptr>>();
  self->halt_undef = halt_if_undef;
  self->halt_wrong_section = halt_if_wrong_section;
  self->try_handle_invalid_tag_begin = refuse_tag_begin;
  self->try_handle_invalid_tag_end = refuse_tag_end;
  // Derived loaders replace the hooks and this slot after calling this function.
  self->create_trace = Trace_create;
}

// Undoes trace_xml_loader_init without freeing the struct, so a derived finalizer can call it and
// then release its own part. The environment, which the loader only borrows, is left alone.
void trace_xml_loader_deinit(TraceXmlLoader_ptr self) {
  trace_loader_deinit(self);
  FREE(self->path);
  delete self->symbol;
  delete self->value;
  delete self->loops;
  delete self->reported;
  delete self->parsed;
}

TraceXmlLoader_ptr TraceXmlLoader_create(const char* path, bool halt_if_undef, bool halt_if_wrong_section) {
  TraceXmlLoader_ptr self = ALLOC(TraceXmlLoader_TAG, 1);
  trace_xml_loader_init(self, path, halt_if_undef, halt_if_wrong_section);
  return self;
}

// Goes through the finalize slot, so a derived loader that installed its own finalizer is
// destroyed properly as well.
void TraceXmlLoader_destroy(TraceXmlLoader_ptr self) { TraceLoader_destroy(self); }
