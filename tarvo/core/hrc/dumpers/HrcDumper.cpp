// The dumper base class (accepts every snippet and writes nothing), the
// dump formats, the factory table and the dump of the environment's
// hierarchy.
#include "tarvo/core/hrc/dumpers/HrcDumper.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "tarvo/core/hrc/dumpers/HrcDumper_private.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"

// Provides the default behaviour behind every dumper, plus the table that maps a format to the
// function creating its dumper. Public calls go through function slots in the dumper record, so a
// derived dumper changes the output by replacing slots while sharing the text helpers here. All
// text passes through hrc_dumper_write, which puts in the indentation that hrc_dumper_nl left
// pending. Hrc_dump_model ties it together: it looks up the factory, sets the options, runs the
// traversal under error protection and destroys the dumper, which may also close the output
// stream.
struct HrcDumperFactories_TAG {
  // Indexed directly by format code 1 to 3; slot 0 belongs to the invalid format and check_format
  // keeps it from being used.
  HrcDumperFactory factories[4];
};

namespace {

// Prints a marker and does not return, so a base slot that ends here has to be replaced before
// anything calls it.
[[noreturn]] void not_implemented() {
  printf("TBI");
  UTILS_UNREACHABLE();
}

}  // namespace

/* ------------------------------------------------------------ base class */

HrcDumper_ptr HrcDumper_create(TarvoEnv_ptr env, FILE* fout) {
  HrcDumper_ptr self = ALLOC(HrcDumper_TAG, 1);
  hrc_dumper_init(self, env, fout);
  return self;
}

// Goes through the object's finalize slot, so a derived dumper can release its own data first.
void HrcDumper_destroy(HrcDumper_ptr self) { Object_destroy(OBJECT(self), nullptr); }

// Sets every slot to the base version. A derived initialiser has to call this first and install
// its own functions afterwards, or they would be overwritten. The printer is borrowed from the
// environment and must be registered there beforehand.
void hrc_dumper_init(HrcDumper_ptr self, TarvoEnv_ptr env, FILE* fout) {
  env_object_init(ENV_OBJECT(self), env);
  OBJECT(self)->finalize = hrc_dumper_finalize;
  self->printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
  self->fout = fout;
  self->use_indentation = true;
  self->indent = 0;
  self->indent_size = 4;
  self->indent_pending = false;
  self->columns = 79;
  self->use_mod_suffix = false;
  self->dump_snippet = hrc_dumper_dump_snippet;
  self->dump_comment = hrc_dumper_dump_comment;
  self->dump_header = hrc_dumper_dump_header;
  self->dump_node = hrc_dumper_dump_node;
  self->dump_var_type = hrc_dumper_dump_var_type;
  self->dump_annotations = hrc_dumper_dump_annotations;
}

void hrc_dumper_deinit(HrcDumper_ptr self) {
  if (self->fout != nullptr) {
    StreamMgr_ptr streams = StreamMgr_of(EnvObject_get_environment(ENV_OBJECT(self)));
    // The comparison uses the stream manager's streams at destruction time, not those at creation.
    // The shared ones are only flushed, because others go on writing to them.
    if (self->fout != StreamMgr_get_output_stream(streams) &&
        self->fout != StreamMgr_get_error_stream(streams)) {
      fclose(self->fout);
    } else {
      fflush(self->fout);
    }
    self->fout = nullptr;
  }
  // Comes last because the stream check above still needs the environment.
  env_object_deinit(ENV_OBJECT(self));
}

void hrc_dumper_finalize(Object_ptr object, void*) {
  hrc_dumper_deinit(HRC_DUMPER(object));
  MMfree(object);
}

void hrc_dumper_dump_snippet(HrcDumper_ptr self, int snippet, const HrcDumperInfo*) {
  // Codes 1 to 38 pass silently except 19; 0, 19 and 39, for example, are reported as internal
  // errors.
  if (snippet < HDS_HRC_TOP || snippet > HDS_DEFINE_PROPERTY || snippet == HDS_ASSIGN_URGENT) {
    ErrorMgr_internal_error(ErrorMgr_of(EnvObject_get_environment(ENV_OBJECT(self))),
                            "Unexpected node %d", snippet);
  }
}

void hrc_dumper_dump_comment(HrcDumper_ptr, const char*) { not_implemented(); }
void hrc_dumper_dump_header(HrcDumper_ptr, const char*) { not_implemented(); }
void hrc_dumper_dump_annotations(HrcDumper_ptr) { not_implemented(); }

void hrc_dumper_dump_node(HrcDumper_ptr self, node_ptr node) {
  char* text = hrc_dumper_sprint_node(self, node);
  hrc_dumper_write(self, text);
  free(text);
}

// Writes a type in model syntax, recursing through the slot for element types so that an override
// also sees the nested ones. An array over 0..3 of booleans gives "array 0..3 of boolean".
void hrc_dumper_dump_var_type(HrcDumper_ptr self, node_ptr type) {
  switch (node_get_type(type)) {
    case BOOLEAN:
    case TWODOTS: self->dump_node(self, type); break;
    case SCALAR: {
      // Values are stored last written first: print them in written order.
      node_ptr values = reverse_ns(
          (NodeMgr_ptr)TarvoEnv_get_value(EnvObject_get_environment(ENV_OBJECT(self)), ENV_NODE_MGR),
          car(type));
      hrc_dumper_write(self, "{");
      // Values stored as c, b, a come out as "{a, b, c}"; the comma depends on a following cell,
      // so none trails.
      for (node_ptr l = values; l != nullptr; l = cdr(l)) {
        self->dump_node(self, car(l));
        if (cdr(l) != nullptr) hrc_dumper_write(self, ", ");
      }
      hrc_dumper_write(self, "}");
      // Only the reversed list is temporary; the type keeps its own.
      free_list((NodeMgr_ptr)TarvoEnv_get_value(EnvObject_get_environment(ENV_OBJECT(self)),
                                                ENV_NODE_MGR),
                values);
      break;
    }
    case UNSIGNED_WORD:
    case SIGNED_WORD:
      hrc_dumper_write(self, node_get_type(type) == UNSIGNED_WORD ? "unsigned word[" : "signed word[");
      self->dump_node(self, car(type));
      hrc_dumper_write(self, "]");
      break;
    case ARRAY_TYPE:
      hrc_dumper_write(self, "array ");
      self->dump_node(self, car(type));
      hrc_dumper_write(self, " of ");
      self->dump_var_type(self, cdr(type));
      break;
    case WORDARRAY_TYPE:
      hrc_dumper_write(self, "array word[");
      self->dump_node(self, car(type));
      hrc_dumper_write(self, "] of ");
      self->dump_var_type(self, cdr(type));
      break;
    default:
      ErrorMgr_internal_error(ErrorMgr_of(EnvObject_get_environment(ENV_OBJECT(self))),
                              "Type %d not supported by hrc emitter.\n", node_get_type(type));
  }
}

void HrcDumper_dump_snippet(HrcDumper_ptr self, int snippet, const HrcDumperInfo* info) {
  self->dump_snippet(self, snippet, info);
}
void HrcDumper_dump_var_type(HrcDumper_ptr self, node_ptr type) { self->dump_var_type(self, type); }
void HrcDumper_dump_annotations(HrcDumper_ptr self) { self->dump_annotations(self); }
void HrcDumper_enable_indentation(HrcDumper_ptr self, bool flag) { self->use_indentation = flag; }
void HrcDumper_enable_mod_suffix(HrcDumper_ptr self, bool flag) { self->use_mod_suffix = flag; }
void HrcDumper_inc_indent(HrcDumper_ptr self) { ++self->indent; }
// Calls should pair with HrcDumper_inc_indent. The level may drop below zero, which prints as no
// indentation but still has to be climbed back from.
void HrcDumper_dec_indent(HrcDumper_ptr self) { --self->indent; }

void hrc_dumper_dump_indent(HrcDumper_ptr self) {
  if (self->use_indentation && self->indent_pending) {
    // Level 2 with size 4 gives 8 spaces. The clamp comes before the cast, since a negative level
    // would turn into a huge unsigned count.
    for (size_t i = 0; i < (size_t)(self->indent > 0 ? self->indent : 0) * self->indent_size; ++i)
      fputc(' ', self->fout);
    self->indent_pending = false;
  }
}

void hrc_dumper_write(HrcDumper_ptr self, const char* text) {
  // Only the start of the text is indented: a newline inside it does not make indentation pending,
  // so line breaks should go through hrc_dumper_nl.
  hrc_dumper_dump_indent(self);
  fputs(text, self->fout);
}

void hrc_dumper_printf(HrcDumper_ptr self, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list copy;
  // The measuring pass uses up its argument list, so it works on a copy and leaves args for the
  // real formatting.
  va_copy(copy, args);
  const int n = vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  // The measured length excludes the terminator: "%d" with 42 measures 2 and needs 3 bytes. A
  // formatting error gives a negative length and ends up as an empty string.
  std::string buf((size_t)(n > 0 ? n : 0) + 1, '\0');
  vsnprintf(buf.data(), buf.size(), fmt, args);
  va_end(args);
  hrc_dumper_write(self, buf.c_str());
}

void hrc_dumper_nl(HrcDumper_ptr self) {
  fputc('\n', self->fout);
  // Spaces wait for the next write, so blank lines stay empty and a level changed after the
  // newline still applies to the coming line.
  self->indent_pending = true;
}

char* hrc_dumper_sprint_node(HrcDumper_ptr self, node_ptr node) {
  char* text = sprint_node(self->printer, node);
  // The caller frees the result, so a missing text becomes an allocated empty string rather than a
  // literal.
  return text != nullptr ? text : strdup("");
}

/* ------------------------------------------------------------ formats */

int Hrc_dump_format_str_to_enum(const char* name) {
  // Matching is exact and case-sensitive: "SMV" gives the invalid format, as does a null name.
  if (name == nullptr) return HRC_DUMP_FORMAT_INVALID;
  if (strcmp(name, "debug") == 0) return HRC_DUMP_FORMAT_DEBUG;
  if (strcmp(name, "smv") == 0) return HRC_DUMP_FORMAT_SMV;
  if (strcmp(name, "xml") == 0) return HRC_DUMP_FORMAT_XML;
  return HRC_DUMP_FORMAT_INVALID;
}

const char* Hrc_dump_format_enum_to_str(int format) {
  switch (format) {
    case HRC_DUMP_FORMAT_DEBUG: return "debug";
    case HRC_DUMP_FORMAT_SMV: return "smv";
    case HRC_DUMP_FORMAT_XML: return "xml";
    default: return nullptr;
  }
}

const char* Hrc_dump_format_get_available(void) { return "debug, smv, xml"; }

/* ------------------------------------------------------------ factories */

HrcDumperFactories_ptr HrcDumperFactories_create(void) {
  HrcDumperFactories_ptr self = ALLOC(HrcDumperFactories_TAG, 1);
  for (auto& f : self->factories) f = nullptr;
  return self;
}

void HrcDumperFactories_destroy(HrcDumperFactories_ptr self) { MMfree(self); }

// Guards the table index: 0 is refused as invalid, while -1 or 4 is refused as unknown.
static void check_format(int format) {
  if (format == HRC_DUMP_FORMAT_INVALID) {
    printf("Invalid HrcDumperFormat");
    UTILS_UNREACHABLE();
  }
  if (format < HRC_DUMP_FORMAT_DEBUG || format > HRC_DUMP_FORMAT_XML) {
    printf("Unknown HrcDumperFormat %d", format);
    UTILS_UNREACHABLE();
  }
}

void HrcDumperFactories_set_factory(HrcDumperFactories_ptr self, HrcDumperFactory factory,
                                    int format) {
  check_format(format);
  self->factories[format] = factory;
}

HrcDumperFactory HrcDumperFactories_get_factory(HrcDumperFactories_ptr self, int format) {
  check_format(format);
  return self->factories[format];
}

HrcDumper_ptr Hrc_create_dumper_from_type(TarvoEnv_ptr env, FILE* fout, int format) {
  auto table = (HrcDumperFactories_ptr)TarvoEnv_get_value(env, ENV_HRC_DUMPER_FACTORIES);
  // The slot is called at once, so a factory must have been installed for the format.
  return HrcDumperFactories_get_factory(table, format)(env, fout);
}

int Hrc_dump_model(TarvoEnv_ptr env, int format, FILE* out, bool use_mod_suffix,
                   bool use_indentation) {
  auto root = (HrcNode_ptr)TarvoEnv_get_value(env, ENV_HRC_HIERARCHY);
  HrcDumper_ptr dumper = Hrc_create_dumper_from_type(env, out, format);
  HrcDumper_enable_mod_suffix(dumper, use_mod_suffix);
  HrcDumper_enable_indentation(dumper, use_indentation);
  // Only the traversal and the closing log message run protected. An error there makes the result
  // false, and control still reaches the destroy call below, so the dumper is released either way.
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    Hrc_DumpModel(root, dumper);
    if (opt_verbose_level_gt(OptsHandler_of(env), 0)) Logger_log(Logger_of(env), "  done.\n");
  });
  // Also closes `out` unless it is one of the stream manager's streams, so the caller must not use
  // or close it again.
  HrcDumper_destroy(dumper);
  return ok ? 0 : 1;
}
