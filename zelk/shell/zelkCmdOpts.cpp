// The contract commands' option parser: one option per letter in a private
// options handler (kind and default by letter, command and time domain),
// the usage lines per letter, and the shared preconditions.
#include "zelk/shell/zelkCmdOpts.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/trace/traceCmd.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/OStream.h"
#include "tarvo/core/utils/OutFile.h"
#include "tarvo/core/utils/SessionInputs.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "dravin/core/reqan/ReqanEngine.h"
#include "kavri/core/compile/compileTheory.h"
#include "kavri/core/ic3/ic3Smt.h"
#include "zelk/core/ZelkCmdState.h"
#include "zelk/core/ZelkImplementation.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/utils/ZelkCommand.h"
#include "zelk/core/utils/ZelkUsage.h"
#include "zelk/core/utils/ZelkWarning.h"
#include "zelk/shell/zelkCmd.h"

// The record ties a command's name and letter string to the private handler that stores the option
// values. The handler and the letters are created with the record and released by
// ZelkCmdOpts_destroy; env, name and synopsis are borrowed pointers that must outlive it. The
// domain is not read again later, so a record keeps the time domain it started with.
struct ZelkCmdOpts_TAG {
  TarvoEnv_ptr env;
  OptsHandler_ptr handler;
  const char* name;
  // Own copy of the getopt-style string: the option letters, with a colon after a letter that
  // takes an argument. Code that walks it has to step over the colons.
  char* letters;
  const char* synopsis;
  int domain;  // time domain when the record was made
};

namespace {

// The kind selects both the registration call in ZelkCmdOpts_create and the setter in
// ZelkCmdOpts_get_opts. Text is the starting value of a Spec, so a letter whose case in spec_of
// changes nothing becomes an option that takes a string and has no default.
enum class Kind { Text, Flag, Int, Choice };

// Describes one letter for one command. It is not stored: spec_of builds it afresh at each use, so
// registration, parsing, the getters and the usage text agree on name and kind as long as they all
// go through spec_of.
struct Spec {
  Kind kind = Kind::Text;
  // Usually the letter itself, but two letters can lead to one stored value: -a of
  // zelk_print_system_implementation is kept under "m", and -c of zelk_check_syntax under "C".
  // Handler calls therefore need this name and not the letter.
  std::string name;              // option name in the handler
  const char* text_def = nullptr;
  bool flag_def = false;
  int int_def = 0;
  bool is_public = true;
  std::vector<Opts_EnumRec> values;
  const char* choice_def = nullptr;
};

bool is(const ZelkCmdOpts_ptr self, const char* command) { return strcmp(self->name, command) == 0; }

bool is_any(const ZelkCmdOpts_ptr self, std::initializer_list<const char*> commands)
{
  for (const char* c : commands) {
    if (is(self, c)) return true;
  }
  return false;
}

// Commands whose -s is a switch; for the others -s takes a file name. Both spec_of and the usage
// text ask here, so a command added to the list changes its parsing and its help together.
bool s_is_flag(const ZelkCmdOpts_ptr self)
{
  return is_any(self, {"zelk_show_property", "zelk_check_refinement", "zelk_tighten_contract_refinement",
                       "_zelk_generate_tighten_script", "zelk_check_validation_prop", "zelk_debug_property",
                       "zelk_check_param_refinement"});
}

// The -a values of the engine table that the command offers in the record's
// time domain.
std::vector<Opts_EnumRec> algorithms(const ZelkCmdOpts_ptr self)
{
  // Fault tree computation narrows the table further: an engine is offered there if it has a code
  // in this domain and is also marked for fault trees in the same domain.
  const bool fault_tree = is(self, "zelk_compute_fault_tree");
  int count = 0;
  const ZelkEngine* engines = ZelkEngine_table(&count);
  std::vector<Opts_EnumRec> values;
  for (int i = 0; i < count; ++i) {
    const ZelkEngine& e = engines[i];
    const int code = e.parsed[self->domain];
    // ZELK_ALG_NONE in the domain's column means that the engine has no option value there, so the
    // name is left out and the handler does not list it as a valid value.
    if (code == ZELK_ALG_NONE || (fault_tree && !e.fault_tree[self->domain])) continue;
    values.push_back({e.option, code});
  }
  return values;
}

// Central mapping from command and letter to option name, kind and default. The letter must be one
// of the cases below; a colon or an unlisted letter ends in UTILS_UNREACHABLE, which is why the
// callers that walk the letter string skip colons first. A new letter needs a case here before it
// can appear in a command's letters.
Spec spec_of(const ZelkCmdOpts_ptr self, char letter)
{
  Spec s;
  s.name = std::string(1, letter);
  const bool syntax = is(self, "zelk_check_syntax");
  const bool show = is(self, "zelk_show_property");
  auto flag = [&](bool def) {
    s.kind = Kind::Flag;
    s.flag_def = def;
  };
  auto integer = [&](int def) {
    s.kind = Kind::Int;
    s.int_def = def;
  };
  // Read from the environment's general options on each call, whatever the letter is. The value
  // matters when the option is registered; a later change of bmc_length leaves the default of an
  // existing record as it was.
  const int bmc_length = OptsHandler_get_int_option_value(OptsHandler_of(self->env), "bmc_length");
  switch (letter) {
    // For zelk_check_syntax this is a switch, for other commands the name of a contract. The
    // letter string has to match: a colon after C belongs with the second form, and the same holds
    // for P below.
    case 'C': if (syntax) flag(false); break;
    case 'F': case 'M': case 'O': case 'Q': case 'R': case 'X': case 'j': case 'q': case 'u': case 'v': case 'w':
      flag(false);
      break;
    // These start as true. Giving -L stores false, so the flag reads as "print the contracts"; -h
    // is answered with the usage text before any value is stored.
    case 'L': case 'h': flag(true); break;
    case 'I': case 'T': case 'm': case 'p': case 'x': break;
    case 'P': if (syntax) flag(false); break;
    case 'S':
      s.kind = Kind::Choice;
      // The codes are compared as plain numbers in the preconditions:
      // ZelkCmdOpts_precondition_S_opt tests 0 and 2, ZelkCmdOpts_precondition_component2impl_file
      // tests 3. Renumbering here means changing those tests too.
      s.values = {{"full", 0}, {"implementation", 1}, {"none", 3}, {"receptiveness", 2}};
      s.choice_def = "implementation";
      break;
    case 'a':
      if (show) {
        flag(false);
      } else if (is(self, "zelk_print_system_implementation")) {
        // The letter acts as another spelling of -m: the kind stays Text and the value lands in
        // the same option, so code that reads 'm' sees it whichever letter was typed.
        s.name = "m";
      } else if (is(self, "_zelk_generate_miter")) {
        s.kind = Kind::Choice;
        s.values = {{"mod_abs", 0}, {"auto", 3}};
        s.choice_def = "auto";
      } else {
        s.kind = Kind::Choice;
        s.values = algorithms(self);
        s.choice_def = "auto";
      }
      break;
    case 'b': integer(256); break;
    case 'c':
      if (syntax) {
        flag(false);
        s.name = "C";
      }
      break;
    case 'd':
      // Only the anonymizing command takes a file name here. Elsewhere the letter is an integer
      // registered as not public, and ZelkCmdOpts_usage prints no text for it.
      if (!is(self, "zelk_write_anonymized_models")) {
        integer(0);
        s.is_public = false;
      }
      break;
    case 'f':
      if (show) {
        flag(false);
      } else {
        s.kind = Kind::Choice;
        // The output format preconditions test these codes directly: 1 for text and 2 for xml. The
        // value xml_no_text, 3, matches neither test.
        s.values = {{"xml", 2}, {"text", 1}, {"xml_no_text", 3}};
        s.choice_def = "text";
      }
      break;
    case 'g': if (!is(self, "zelk_tighten_contract_refinement")) flag(false); break;
    // The session's input file serves as default, so the value can be non-null although no -i was
    // typed. Code that has to tell the two apart uses ZelkCmdOpts_is_given and not a null test.
    case 'i': s.text_def = get_input_file(OptsHandler_of(self->env)); break;
    case 'k': case 'l': integer(bmc_length); break;
    case 'n': integer(-1); break;
    case 'o': s.text_def = "-"; break;
    case 'r': if (!is(self, "zelk_check_validation_prop")) flag(false); break;
    case 's': if (s_is_flag(self)) flag(false); break;
    case 't': if (show) flag(false); break;
    default: UTILS_UNREACHABLE();
  }
  return s;
}

ZelkCmdState_ptr state_of(TarvoEnv_ptr env) { return (ZelkCmdState_ptr)TarvoEnv_get_value(env, ZELK_ENV_CMD_STATE); }

// Tests existence alone, not permission to read; a null path counts as missing.
bool file_exists(const char* path) { return path != nullptr && access(path, F_OK) == 0; }

// Whether a file the command will write can be written: opened for
// appending and closed again, so that a missing file is made empty. A named
// pipe or another special file is only looked at: opening one would wait for
// its reader.
bool can_be_written(const char* path)
{
  // A failed stat, as for a file that does not exist yet, goes on to the opening test below.
  // Because stat follows symbolic links, a link is judged by its target.
  struct stat info;
  if (stat(path, &info) == 0 && !S_ISREG(info.st_mode)) return OutFile_can_write(path);
  return Utils_file_can_be_written(path);
}

// Adapts ZelkCmdOpts_print_usage to the callback shape that Utils_check_non_option_args takes;
// data must be the ZelkCmdOpts record.
int usage_fn(TarvoEnv_ptr, void* data) { return ZelkCmdOpts_print_usage((ZelkCmdOpts_ptr)data); }

MasterPrinter_ptr printer_of(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }

// A usage line: "%c" in `fmt` stands for the letter.
std::string with_letter(const char* fmt, char letter)
{
  std::string out = fmt;
  // The search resumes one place after the letter just written in. " -%c <id>" with 't' becomes "
  // -t <id>", and text without "%c" comes back unchanged, so the letter 0 does no harm there. This
  // is not printf: other percent signs stay as they are.
  for (size_t at = out.find("%c"); at != std::string::npos; at = out.find("%c", at + 1)) {
    out.replace(at, 2, 1, letter);
  }
  return out;
}

// A usage line: "%N" in `fmt` stands for the valid values of option `name`.
std::string with_values(ZelkCmdOpts_ptr self, const char* fmt, const char* name)
{
  int num = 0;
  // The list and the printed string both belong to this function: the list is freed as soon as it
  // is printed, the string after it is copied into the result. Only the first "%N" is replaced,
  // and a null print gives an empty replacement.
  node_ptr values = OptsHandler_get_enum_option_values_as_node(self->handler, self->env, name, &num);
  char* printed = sprint_node(printer_of(self->env), values);
  free_list((NodeMgr_ptr)TarvoEnv_get_value(self->env, ENV_NODE_MGR), values);
  std::string out = fmt;
  const size_t at = out.find("%N");
  if (at != std::string::npos) out.replace(at, 2, printed != nullptr ? printed : "");
  free(printed);
  return out;
}

// The option of a usage text as a help page names it: its first line up to
// the first tab.
std::string head_of(const std::string& text)
{
  // For " -k <int>\twith bmc: ..." the cut at the tab leaves " -k <int>", and trimming the spaces
  // gives "-k <int>". Text with neither tab nor newline is taken whole; a head made of spaces
  // gives an empty string.
  std::string head = text.substr(0, text.find_first_of("\t\n"));
  const size_t b = head.find_first_not_of(' ');
  const size_t e = head.find_last_not_of(' ');
  return b == std::string::npos ? "" : head.substr(b, e - b + 1);
}

// Stores a choice by its name, not its code. When the handler rejects the value, report decides
// whether the user gets the list of valid ones or the rejection passes in silence.
void set_choice(ZelkCmdOpts_ptr self, const std::string& name, const char* value, bool report)
{
  if (OptsHandler_set_enum_option_value(self->handler, name.c_str(), value)) return;
  if (!report) return;
  int num = 0;
  node_ptr values = OptsHandler_get_enum_option_values_as_node(self->handler, self->env, name.c_str(), &num);
  Zelk_warning_or_error_message(self->env, false, "Error: option %s cannot be set to \"%s\". Valid values are\n%N\n",
                                name.c_str(), value, values);
}

// Only prints: the option keeps its value in the handler, so "ignored" holds because the command
// does not use it. The reason is appended without a space, so it has to bring its own: " with bdd
// algorithm" gives "Warning: k option ignored with bdd algorithm".
void warn_ignored(TarvoEnv_ptr env, char letter, const char* why)
{
  Zelk_warning_or_error_message(env, true, "Warning: %c option ignored%s\n", letter, why);
}

// Callers rely on this not returning and do not test the missing value again afterwards. It ends
// through ErrorMgr_tarvo_exit with status 1.
[[noreturn]] void mandatory(TarvoEnv_ptr env, char letter, const char* why)
{
  Zelk_warning_or_error_message(env, false, "Error: option -%c is mandatory%s\n", letter, why);
  ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
}

}  // namespace

// Registers the options from the letters in the order given. The letters are copied, while name
// and synopsis are kept as pointers, so pass strings that live at least as long as the record. The
// caller releases the result with ZelkCmdOpts_destroy.
ZelkCmdOpts_ptr ZelkCmdOpts_create(TarvoEnv_ptr env, const char* name, const char* letters, const char* synopsis)
{
  auto self = new ZelkCmdOpts_TAG;
  self->env = env;
  self->handler = OptsHandler_create();
  self->name = name;
  self->letters = strdup(letters);
  self->synopsis = synopsis;
  // Must be set before the loop: spec_of reaches algorithms() for -a, which indexes the engine
  // table with it. The name and env fields are needed by then as well.
  self->domain = ZelkTimeDomain_get_time_domain(env);
  for (const char* p = letters; *p != '\0'; ++p) {
    if (*p == ':') continue;
    const Spec s = spec_of(self, *p);
    // Two letters may share an option name, as c and C do for zelk_check_syntax. The first one met
    // registers it with its kind and default, and the second is skipped here so that the name is
    // not registered twice.
    if (OptsHandler_is_option_registered(self->handler, s.name.c_str())) continue;
    switch (s.kind) {
      case Kind::Flag: OptsHandler_register_bool_option(self->handler, s.name.c_str(), s.flag_def, s.is_public); break;
      case Kind::Int: OptsHandler_register_int_option(self->handler, s.name.c_str(), s.int_def, s.is_public); break;
      case Kind::Text:
        OptsHandler_register_generic_option(self->handler, s.name.c_str(), s.text_def, s.is_public);
        break;
      case Kind::Choice:
        OptsHandler_register_enum_option(self->handler, s.name.c_str(), s.choice_def, s.values.data(),
                                         (int)s.values.size(), s.is_public);
        break;
    }
  }
  return self;
}

// For commands listed in the command table with a letter string. Any other name ends in
// UTILS_UNREACHABLE, so a name that may be unknown is tested with ZelkCmdOpts_is_known_command
// first.
ZelkCmdOpts_ptr ZelkCmdOpts_create_for(TarvoEnv_ptr env, const char* command)
{
  const ZelkCommand* c = zelk_cmd_find(command);
  if (c == nullptr || c->letters == nullptr) UTILS_UNREACHABLE();
  return ZelkCmdOpts_create(env, c->name, c->letters, c->synopsis);
}

// A table entry without letters counts as unknown here, the same condition under which
// ZelkCmdOpts_create_for refuses a name.
bool ZelkCmdOpts_is_known_command(const char* command)
{
  const ZelkCommand* c = zelk_cmd_find(command);
  return c != nullptr && c->letters != nullptr;
}

// Accepts null. The letters came from strdup and go back with free, the record came from new and
// goes with delete; name, synopsis and env are left alone because they are borrowed.
void ZelkCmdOpts_destroy(ZelkCmdOpts_ptr self)
{
  if (self == nullptr) return;
  OptsHandler_destroy(self->handler);
  free(self->letters);
  delete self;
}

OptsHandler_ptr ZelkCmdOpts_get_handler(const ZelkCmdOpts_ptr self) { return self->handler; }
// Swaps the pointer and nothing else: the former handler is left to the caller, and
// ZelkCmdOpts_destroy will destroy whichever handler is set at that moment. The getters expect the
// new one to hold options under the names spec_of gives.
void ZelkCmdOpts_set_handler(ZelkCmdOpts_ptr self, OptsHandler_ptr handler) { self->handler = handler; }
TarvoEnv_ptr ZelkCmdOpts_get_env(const ZelkCmdOpts_ptr self) { return self->env; }
// The domain is not taken again from the new environment, and defaults registered from the old one
// stay.
void ZelkCmdOpts_set_env(ZelkCmdOpts_ptr self, TarvoEnv_ptr env) { self->env = env; }
const char* ZelkCmdOpts_get_name(const ZelkCmdOpts_ptr self) { return self->name; }
// The name steers spec_of, so changing it can change the kind and option name a letter leads to,
// while the options already registered stay as they were.
void ZelkCmdOpts_set_name(ZelkCmdOpts_ptr self, const char* name) { self->name = name; }

bool ZelkCmdOpts_has(const ZelkCmdOpts_ptr self, char letter)
{
  // The colon is excluded because strchr would find it in the string as a separator, although it
  // is no option.
  return letter != ':' && strchr(self->letters, letter) != nullptr;
}

// The letter is translated through spec_of first. For a letter the command may lack, ask
// ZelkCmdOpts_has beforehand, as the preconditions do for -a, -l, -t and -S, since options are
// registered just for the command's own letters.
const char* ZelkCmdOpts_get_string(const ZelkCmdOpts_ptr self, char letter)
{
  return OptsHandler_get_string_option_value(self->handler, spec_of(self, letter).name.c_str());
}

bool ZelkCmdOpts_get_flag(const ZelkCmdOpts_ptr self, char letter)
{
  return OptsHandler_get_bool_option_value(self->handler, spec_of(self, letter).name.c_str());
}

int ZelkCmdOpts_get_int(const ZelkCmdOpts_ptr self, char letter)
{
  const Spec s = spec_of(self, letter);
  // A choice is returned as its numeric code: -f xml gives 2. Integer options come back as their
  // own value.
  if (s.kind == Kind::Choice) return OptsHandler_get_enum_option_value(self->handler, s.name.c_str());
  return OptsHandler_get_int_option_value(self->handler, s.name.c_str());
}

bool ZelkCmdOpts_is_given(const ZelkCmdOpts_ptr self, char letter)
{
  const std::string name = spec_of(self, letter).name;
  char* v = OptsHandler_get_string_representation_option_value(self->handler, name.c_str());
  char* d = OptsHandler_get_string_representation_option_default_value(self->handler, name.c_str());
  // Given means different from the default, not typed: with a default of 10, "-k 10" counts as not
  // given and "-k 12" as given. An unset string is represented as "NULL" and counts as not given;
  // -L counts, since it turns true into false.
  const bool given = v != nullptr && strcmp(v, "NULL") != 0 && (d == nullptr || strcmp(v, d) != 0);
  free(v);
  free(d);
  return given;
}

// Builds the help entries from the letter string, in its order, without printing. Each letter's
// raw text is collected first; the head, the valid values and the further help are then derived
// from it. The wording depends on the command name in step with spec_of, so a letter whose kind
// changes there needs its text changed here.
ZelkUsage ZelkCmdOpts_usage(const ZelkCmdOpts_ptr self)
{
  ZelkUsage usage;
  usage.synopsis = self->synopsis;
  for (const char* p = self->letters; *p != '\0'; ++p) {
    const char c = *p;
    // The text of this letter: its lines, "%c" standing for the letter.
    std::string text;
    // Set just for -T below and handed on in the usage entry, so the printing code can treat that
    // text apart from the rest.
    bool on_output = false;
    auto err = [&](const char* fmt, char letter = 0) { text += with_letter(fmt, letter); };
    auto print_valid_values = [&](ZelkCmdOpts_ptr, const char* fmt, const char* name) {
      text += with_values(self, fmt, name);
    };
    switch (c) {
      case ':': break;
      case 'C':
        if (is(self, "zelk_tighten_contract_refinement")) err(" -%c <string>\tTighten the specified contract refinement\n", c);
        else err(" -%c <string>\tCheck just the specified contract, rather than all of them\n \t\t[default=none]\n", c);
        break;
      case 'F': err(" -%c\t\tForce the overwriting of output files\n", c); break;
      case 'I':
        if (is_any(self, {"zelk_instantiate_parametric_arch", "zelk_instantiate_automatically_arch"})) {
          err(" -I <file>\tSet the csv input file\n");
        } else {
          err(" -I <file>\tSet the smv input file\n");
        }
        break;
      case 'L': err(" -%c\t\tDisable printing of the contracts [default=enabled]\n", c); break;
      case 'M': err(" -M\t\tPerform a monolithic verification by building the system implementation [default=no]\n"); break;
      case 'O':
        err(" -O \tchecks only the local refinement ofthe selected component, disabling the recursive refinement "
            "check of the subcomponents\n");
        break;
      case 'P':
        if (is(self, "zelk_check_validation_prop")) err(" -P \"name\"\tChecks only the validation property with the given name \n");
        else if (is(self, "zelk_debug_property")) err(" -P \"name\"\tDebugs only the property named \"name\"\n");
        else err(" -P \"name\"\tPrints out the property named \"name\".\n");
        break;
      case 'Q': err(" -Q \t\tSkip instantiation check [default=false]\n"); break;
      case 'R': err(" -%c\t\tSkip the refinement check\n", c); break;
      case 'S':
        err(" -%c <file>\tSelect which checks are performed on the leaves [default=implementation]\n", c);
        print_valid_values(self, " \t\tValid values are %N\n", "S");
        break;
      case 'T':
        err(" -T <string>\tSelect type of validation property to be checked\n");
        err("\t\tValid values are consistency, possibility, entailment\n");
        on_output = true;
        break;
      case 'X': err(" -X\t\tShow parameters to be instantiated in compact form.\n"); break;
      // zelk_print_system_implementation adds no text for this letter: its -a is the deprecated
      // spelling that the text of -m mentions. The option is still parsed.
      case 'a':
        if (is(self, "zelk_show_property")) {
          err(" -a\t\tPrints contract assumptions.\n");
        } else if (!is(self, "zelk_print_system_implementation")) {
          err(" -%c <string>\tforce algorithm type [default=auto]\n\t\tWhere auto in discrete time interpretation is bdd "
              "when the model is finite state, ic3 otherwise.\n",
              c);
          print_valid_values(self, " \t\tValid values are: %N\n", "a");
        }
        break;
      case 'b':
        err(" -b <int>\tBound on the number of assignments to consider during instantiation or parametrized "
            "verification [default=256]\n");
        break;
      case 'c':
        // Here -c sets the same switch as -C, so it stays out of the help while the parser goes on
        // accepting it.
        if (is(self, "zelk_check_syntax")) break;
        if (is(self, "zelk_show_property")) err(" -%c <name>\tPrints properties of the component with the given name.\n", c);
        else if (is(self, "zelk_check_validation_prop")) {
          err(" -%c <name>\tCheck the input validation property in the given component name [default=system]\n\t\tValid "
              "value 'ALL' to consider all components \n",
              c);
        } else {
          err(" -%c <name>\tConsider the specified component, rather than the whole specification\n", c);
        }
        break;
      case 'd':
        if (is(self, "zelk_write_anonymized_models")) err(" -%c <file>\tDump the anonymization map onto file [default= don't dump]\n", c);
        break;
      case 'f':
        if (is(self, "zelk_show_property")) {
          err(" -f\t\tPrints only those properties found to be NOT OK.\n");
        } else {
          err(" -f <string>\tselect output format [default=text]\n");
          err(" \t\tValid values are: text, xml, xml_no_text\n");
        }
        break;
      case 'g':
        if (is(self, "zelk_tighten_contract_refinement")) {
          err(" -g <string>\tSelect approach to tighten contract refinement\n\t\tValid values: 'w' (top-down) and 's' "
              "(bottom-up), [default=w]\n");
        } else {
          err(" -g\t\tPrints contract guarantees.\n");
        }
        break;
      case 'h': err(" -h\t\tPrint the command usage\n"); break;
      case 'i': err(" -i <file>\tRead the specification from the specified file [default=stdin]\n"); break;
      case 'j':
        if (is(self, "zelk_check_refinement")) {
          err(" -j\t\tConsiders leaf component contracts as subcontracts during refinement verification.\n");
        } else {
          err(" -j\t\tFor each contract, checks consistency of the conjunction of its \n   \t\tassumption and guarantee "
              "and for each composite component C, \n   \t\tchecks consistency among assumption of C and assumptions "
              "and \n   \t\tguarantees of all subcomponents\n");
        }
        break;
      case 'k':
        err(" -k <int>\twith bmc: bound on length of path [default=10]\n\t\twith ic3 or kzeno: bound of underlying IC3 "
            "[default=10]\n");
        break;
      case 'l': err(" -l <int>\tbound of K-Liveness [default=10]\n"); break;
      case 'm':
        err(" -m <file>\tSet a file with the mapping JOV component -> SMV file.\n\t\tIts format is:\n\t\t(<JOV "
            "component name> <SMV filename>\\n)+\n\t\tEquivalent to deprecated -a\n");
        break;
      case 'n':
        if (is(self, "zelk_debug_property")) err(" -n index\tDebugs only the property numbered \"index\"\n");
        else err(" -n index\tPrints out the property numbered \"index\".\n");
        break;
      case 'o':
        if (is(self, "zelk_print_proof_obligations")) err(" -o <file>\tSet base output file name [default=<inputfile>]\n");
        else err(" -o <file>\tSet the output file [default=stdout]\n");
        break;
      case 'p':
        if (is(self, "zelk_check_validation_prop")) err(" -%c <expr>\tPossibility/Assertion given as formula 'expr'\n", c);
        else if (is(self, "zelk_check_syntax")) err(" -%c <string>\tRead the specification from a string as an assertion\n", c);
        else if (is_any(self, {"zelk_instantiate_parametric_arch", "zelk_instantiate_automatically_arch"})) {
          err(" -%c <string>\tRead the arch parameters assignment from a string\n", c);
        } else {
          err(" -%c <string>\tRead the specification from a string\n", c);
        }
        break;
      case 'q': err(" -q\t\tPrints validation properties. \n"); break;
      case 'r':
        if (is(self, "zelk_check_validation_prop")) {
          err(" -r <string>\tSubset of properties given as formulas id separated by comma ','\n\t\tValid value 'ALL' "
              "to consider all contracts and all subcomponent contracts \n");
        } else {
          err(" -r\t\tPrints proof obligations. \n");
        }
        break;
      case 's':
        // The first three commands are also in the s_is_flag list, so they have to be tested
        // before that general branch, which would otherwise describe their -s as the summary
        // switch.
        if (is(self, "zelk_tighten_contract_refinement")) {
          err(" -s\t\tTighten the given contract taking into account those contract refinements at same level\n "
              "\t\twhich have subcontracs in common \n");
        } else if (is(self, "_zelk_generate_tighten_script")) {
          err(" -s\t\tGenerate script to check the given contract taking into account those contract refinements at "
              "same level\n \t\twhich have subcontracs in common \n");
        } else if (is(self, "zelk_show_property")) {
          err(" -s\t\tPrints the number of stored properties.\n");
        } else if (s_is_flag(self)) {
          err(" -s\t\tPrints summary of the results\n");
        } else if (is(self, "_zelk_validate_xml")) {
          err(" -%c <file>\tRead the schema [no default]\n", c);
        } else {
          err(" -%c <file>\tSet the output file for the system component [default=None]\n", c);
        }
        break;
      case 't':
        if (is(self, "zelk_show_property")) err(" -t\t\tPrints only those properties found to be OK.\n");
        else err(" -%c <id>\tSpecify the time port for kzeno algorithm [default=none]\n", c);
        break;
      case 'u': err(" -%c\t\tCompute unsat cores\n", c); break;
      case 'v': err(" -v\t\tVerbosely prints formula contents.\n"); break;
      case 'w':
        if (is(self, "zelk_check_refinement")) err(" -%c\t\tEnable cross level refinement verification\n", c);
        else err(" -%c\t\tThe whole architecture is considered for the checks \n \t\t(in this case no property is added to the database)\n", c);
        break;
      case 'x':
        if (is(self, "_zelk_validate_xml")) err(" -x <file>\tRead the xml doc [no defaults].\n");
        else err(" -x <file>\tXML file describing the fault extension.\n");
        break;
      default: break;
    }
    // Colons and the letters left without a text get no entry. The check also comes before
    // spec_of, which does not accept a colon.
    if (text.empty()) continue;
    const Spec s = spec_of(self, c);
    const ZelkOptionHelp help =
        ZelkCmdOpts_option_help(self, c, s.kind == Kind::Choice ? with_values(self, "%N", s.name.c_str()) : "");
    usage.entries.push_back({head_of(text), text, on_output, help.values, help.more});
  }
  return usage;
}

// The 2 it returns is the status ZelkCmdOpts_get_opts passes on and ZelkCmdOpts_parse takes as the
// sign to stop the command.
int ZelkCmdOpts_print_usage(ZelkCmdOpts_ptr self)
{
  ZelkUsage_print(self->env, ZelkCmdOpts_usage(self), self->name, false);
  return 2;
}

// Returns true after printing the error, but does not end the command: that is up to the caller,
// as ZelkCmdOpts_get_opts does with status 1. It works from the environment alone, so it needs no
// option record. The letter is used just in the message.
bool ZelkCmdOpts_output_is_session_input(TarvoEnv_ptr env, const char* out, char letter)
{
  std::string what;
  // The specification an earlier command read, which the command works on
  // (with or without -i: a specification already read is kept), is the
  // user's source.
  auto state = TarvoEnv_has_value(env, ZELK_ENV_CMD_STATE) ? (ZelkCmdState_ptr)TarvoEnv_get_value(env, ZELK_ENV_CMD_STATE)
                                                           : nullptr;
  const char* spec = state != nullptr ? ZelkCmdState_get_jov_model(state) : nullptr;
  // The script that runs the command (or one that sources it), and the rc
  // files: the file would change under the shell that reads it.
  const SessionInput* input = nullptr;
  // Files are compared by identity, so another path to the same file is caught too. With no
  // specification read yet, the test goes straight to the scripts and rc files.
  if (spec != nullptr && Utils_files_are_the_same(out, spec)) {
    what = std::string("the specification ") + spec + " that the command works on";
  } else if ((input = SessionInputs_find(env, out)) != nullptr) {
    what = input->kind == SessionInputKind::Script ? std::string("the script ") + input->name + " being run"
                                                   : std::string("the rc file ") + input->name + " read at start";
  } else {
    return false;
  }
  OStream_ptr err = StreamMgr_get_error_ostream(StreamMgr_of(env));
  OStream_reset_indent_size(err);
  OStream_printf(err, "Error: the output file %s (-%c) is %s: it is not written over\n", out, letter, what.c_str());
  OStream_flush(err);
  return true;
}

// Returns 0 when the options are stored and 2 when the usage was printed. Values are stored while
// the loop runs, but outputs are compared with inputs after it, because -o may come before the -i
// it collides with.
int ZelkCmdOpts_get_opts(ZelkCmdOpts_ptr self, int argc, char** argv)
{
  TarvoEnv_ptr env = self->env;
  UtilsGetoptState st;
  Utils_getopt_init(&st);
  bool seen[128] = {};
  // The files the command reads and writes, as given: no output may be one
  // of its inputs.
  std::vector<std::pair<char, const char*>> read, written_files;
  int c;
  while ((c = Utils_getopt(&st, argc, argv, self->letters)) != -1) {
    // Besides answering -h and bad options, this keeps c between 1 and 127, which the index into
    // seen further down depends on.
    if (c == '?' || c == 'h' || c <= 0 || c >= 128) return ZelkCmdOpts_print_usage(self);
    const Spec s = spec_of(self, (char)c);
    const char* arg = st.optarg;
    switch (s.kind) {
      // Naming a flag turns it on, except for -L, which switches off a flag that starts as true.
      case Kind::Flag: OptsHandler_set_bool_option_value(self->handler, s.name.c_str(), c != 'L'); break;
      case Kind::Int:
        if (!OptsHandler_set_option_value(self->handler, s.name.c_str(), arg)) {
          Zelk_warning_or_error_message(env, false, "Error: int option %s cannot be set to \"%s\".\n", s.name.c_str(), arg);
        }
        break;
      // An unknown -f value of zelk_compute_fault_tree is the one rejection that set_choice keeps
      // silent about.
      case Kind::Choice: set_choice(self, s.name, arg, !(c == 'f' && is(self, "zelk_compute_fault_tree"))); break;
      case Kind::Text: {
        OptsHandler_set_option_value(self->handler, s.name.c_str(), arg);
        // For this command -s names the schema to be read; in the other commands where -s takes
        // text it names a file to be written. The tests for existence, for writing and for the
        // input list all turn on this.
        const bool validate = is(self, "_zelk_validate_xml");
        if ((c == 'i' || c == 'I' || (c == 's' && validate)) && !file_exists(arg)) {
          Zelk_warning_or_error_message(env, false, "Error: file %s does not exist\n", arg);
        }
        // "-o -" names the standard output: no file of that name is tried
        // (in a directory that takes no new file the test would refuse the
        // standard output).
        const bool written = (c == 'o' && !is(self, "zelk_print_proof_obligations") && strcmp(arg, "-") != 0) ||
                             (c == 's' && !validate) || (c == 'd' && is(self, "zelk_write_anonymized_models"));
        // The test can leave a new empty file behind. As it opens for appending, existing content
        // survives, so a file that proves to be an input as well is still whole when the
        // comparison after the loop finds it. The -o of zelk_print_proof_obligations is exempt
        // because it is a base name and not a file.
        if (written && !can_be_written(arg)) {
          Zelk_warning_or_error_message(env, false, "Error: file %s cannot be written\n", arg);
        }
        if (written) written_files.emplace_back((char)c, arg);
        // Inputs are collected for the comparison with the outputs; -a belongs here just where it
        // stands for -m.
        const bool input = c == 'i' || c == 'I' || c == 'x' || c == 'm' || (c == 's' && validate) ||
                           (c == 'a' && s.name == "m");
        if (input) read.emplace_back((char)c, arg);
        break;
      }
    }
    // Duplicates are judged by letter, so two different letters that share one option name do not
    // count as a repeat.
    if (seen[c]) Zelk_warning_or_error_message(env, false, "Error: duplicated option %c\n", c);
    seen[c] = true;
  }
  // The files a mapping file names are read too (the leaf implementations).
  std::vector<std::pair<char, std::string>> mapped;
  // Mapping files are opened for their contents just when there is an output to compare; otherwise
  // nothing is read here.
  if (!written_files.empty()) {
    for (const auto& [in_letter, in] : read) {
      if (in_letter != 'm' && in_letter != 'a') continue;
      for (std::string& f : Zelk_mapping_file_names(in)) mapped.emplace_back(in_letter, std::move(f));
    }
  }
  // The names go into read in a second pass for two reasons: read must not grow while the loop
  // above walks it, and c_str() pointers are taken after mapped has its final size, since growth
  // would move the strings. For the same reason mapped has to stay alive until the comparisons are
  // done.
  for (const auto& [in_letter, in] : mapped) read.emplace_back(in_letter, in.c_str());
  // The same file under two names (a link, another path) is found by its
  // device and inode.
  for (const auto& [out_letter, out] : written_files) {
    for (const auto& [in_letter, in] : read) {
      if (!Utils_files_are_the_same(out, in)) continue;
      Zelk_warning_or_error_message(env, false,
                                    "Error: the output file %s (-%c) is the file %s (-%c) that the command reads: "
                                    "it is not written over\n",
                                    out, out_letter, in, in_letter);
    }
  }
  for (const auto& [out_letter, out] : written_files) {
    if (ZelkCmdOpts_output_is_session_input(env, out, out_letter)) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  // No plain arguments are accepted: the count allowed is 0, and a word left after the options
  // makes the call return 2.
  return Utils_check_non_option_args(env, argc, 0, st.optind, usage_fn, self) != 0 ? 2 : 0;
}

// Writes *status only when it returns false, so the caller has to set it beforehand if it reads it
// after success.
bool ZelkCmdOpts_parse(ZelkCmdOpts_ptr self, int argc, char** argv, int* status)
{
  const int r = ZelkCmdOpts_get_opts(self, argc, argv);
  if (r == 2) {
    *status = 2;
    return false;
  }
  if (r != 0) ErrorMgr_tarvo_exit(ErrorMgr_of(self->env), 1);
  return true;
}

/* ---------------------------------------------------------- preconditions */

void ZelkCmdOpts_precondition_output_fileformat(ZelkCmdOpts_ptr self)
{
  // Code 1 is text, which is also the default, so "-o out" without -f already brings this warning.
  // The command goes on.
  if (ZelkCmdOpts_get_int(self, 'f') == 1 && ZelkCmdOpts_is_given(self, 'o')) {
    warn_ignored(self->env, 'o', " for text output. Did you forget -f xml?");
  }
}

void ZelkCmdOpts_precondition_fileformat(ZelkCmdOpts_ptr self)
{
  // Code 2 is xml. Because given means different from the default, "-f xml -o -" is treated like a
  // missing -o and ends the command; xml_no_text does not require -o.
  if (ZelkCmdOpts_get_int(self, 'f') == 2 && !ZelkCmdOpts_is_given(self, 'o')) mandatory(self->env, 'o', " with -f xml");
  // The refinement result a composite check prints may be one stored by an
  // earlier command, in the format it was computed in.
  if (is(self, "zelk_check_composite_impl") && !ZelkCmdOpts_get_flag(self, 'R')) {
    warn_ignored(self->env, 'f',
                 ". For changing the output format it is necessary to compute again the result. Issue \"reset\" and "
                 "re-execute the command.");
  }
}

// Checks -k, and -l where the command has it. A value of 0 or less ends the command with status 1,
// while a bound the chosen engine does not use brings a warning. The command must have -k.
void ZelkCmdOpts_precondition_bound(ZelkCmdOpts_ptr self)
{
  TarvoEnv_ptr env = self->env;
  // Commands without -a are treated as if auto had been chosen, since there is no option to read.
  const int algorithm = ZelkCmdOpts_has(self, 'a') ? ZelkCmdOpts_get_int(self, 'a') : ZELK_ALG_AUTO;
  if (ZelkCmdOpts_get_int(self, 'k') <= 0) {
    StreamMgr_print_error(StreamMgr_of(env), "Error: The bound specified with -k must be greater than 0\n");
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  if (ZelkCmdOpts_is_given(self, 'k') && ZelkEngine_is_finite_only(algorithm)) warn_ignored(env, 'k', " with bdd algorithm");
  if (!ZelkCmdOpts_has(self, 'l')) return;
  if (ZelkCmdOpts_get_int(self, 'l') <= 0) {
    StreamMgr_print_error(StreamMgr_of(env), "Error: The bound specified with -l must be greater than 0\n");
    ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
  }
  if (algorithm != ZELK_ALG_IC3 && algorithm != ZELK_ALG_KZENO && ZelkCmdOpts_is_given(self, 'l')) {
    warn_ignored(env, 'l', " with bdd and bmc algorithms");
  }
}

// Returns the engine code to use, which can differ from the one stored under -a, so callers must
// take the result and not read the option again. A specification takes precedence; fsm is looked
// at only when spec is null, and with both null the type checks are skipped.
int ZelkCmdOpts_precondition_algorithm(ZelkCmdOpts_ptr self, ZelkSpec_ptr spec, SexpFsm_ptr fsm)
{
  TarvoEnv_ptr env = self->env;
  int algorithm = ZelkCmdOpts_get_int(self, 'a');
  if (self->domain == ZELK_TIME_TIMED) {
    const ZelkEngine* engine = ZelkEngine_of(algorithm);
    // In the timed domain the engine table gives the code that stands in for the chosen one. This
    // return skips everything below, the -t warnings included.
    if (engine != nullptr && engine->timed_as != ZELK_ALG_NONE) return engine->timed_as;
    Zelk_warning_or_error_message(env, false, "Error: choosed algorithm not supported in timed domain.\n");
  }
  if (algorithm == ZELK_ALG_IC3) {
    if (spec != nullptr && !ZelkSpec_is_language_supported_by_ic3_smt(spec)) {
      Zelk_warning_or_error_message(env, false,
                                    "Error: impossible to use the ic3 engine since the zelk specification contains\n "
                                    "unsupported types\n");
    } else if (spec == nullptr && fsm != nullptr) {
      // The check prints the theory the engine does not take.
      Ic3TruxOpts o;
      Ic3_truxic3_opts_init_ltl(&o, env);
      if (!Ic3_smt_check_theory_fsm_constraints(env, fsm, &o, true)) Zelk_warning_or_error_message(env, false, "%s", "");
    }
  } else if (algorithm == ZELK_ALG_KZENO) {
    // kzeno needs a time port in discrete time. A command that has no -t at all fails here too, so
    // it cannot run kzeno in that domain.
    if (self->domain == ZELK_TIME_DISCRETE &&
        (!ZelkCmdOpts_has(self, 't') || ZelkCmdOpts_get_string(self, 't') == nullptr)) {
      mandatory(env, 't', " with kzeno algorithm in discrete time");
    }
  } else if (ZelkEngine_is_finite_only(algorithm)) {
    // The two sources are treated differently: a specification that BDDs cannot handle brings a
    // warning and a change to auto, while a machine with types beyond booleans and bit vectors is
    // an error without a substitute.
    if (spec != nullptr && !ZelkSpec_is_bdd_algo_supported(spec)) {
      Zelk_warning_or_error_message(env, true,
                                    "Warning: infinite precision and BDD algorithm are not compatible, switching to "
                                    "default algorithm.\n");
      // Changes the local value alone; the stored -a stays as typed. The -t test below then sees
      // auto.
      algorithm = ZELK_ALG_AUTO;
    } else if (spec == nullptr && fsm != nullptr &&
               Kavri_compile_check_theory_fsm_language_report(env, fsm, KAVRI_THEORY_BOOL | KAVRI_THEORY_BV) != 0) {
      // The report names the type BDDs cannot represent.
      Zelk_warning_or_error_message(env, false, "%s", "");
    }
  }
  // -t has no default, so a non-null string means that it was typed. Both warnings can appear
  // together, for instance with bmc in hybrid time where that engine is offered.
  if (ZelkCmdOpts_has(self, 't') && ZelkCmdOpts_get_string(self, 't') != nullptr) {
    if (algorithm != ZELK_ALG_KZENO) warn_ignored(env, 't', " with any algorithm other than kzeno");
    if (self->domain == ZELK_TIME_HYBRID) warn_ignored(env, 't', " with hybrid time");
  }
  return algorithm;
}

void ZelkCmdOpts_precondition_jov(ZelkCmdOpts_ptr self)
{
  TarvoEnv_ptr env = self->env;
  ZelkCmdState_ptr state = state_of(env);
  const bool built = state != nullptr && ZelkCmdState_is_zelk_built(state);
  const char* i = ZelkCmdOpts_get_string(self, 'i');
  // Standard input is read when there is neither a file, typed or from the session, nor a
  // specification already built.
  if (i == nullptr && !built) {
    Zelk_warning_or_error_message(env, true, "warning: waiting the jov specification from standard input\n");
  }
  // With a specification already built, a typed -i draws a warning and the old one is kept;
  // zelk_check_syntax treats the same state as an error below.
  if (built && ZelkCmdOpts_is_given(self, 'i')) {
    warn_ignored(env, 'i', ". An jov model has already been read: issue reset to read a new model");
  }
  if (built && is(self, "zelk_check_syntax")) {
    Zelk_warning_or_error_message(env, false, "An jov model has already been read: issue reset to read a new model\n");
  }
}

void ZelkCmdOpts_precondition_jov_string(ZelkCmdOpts_ptr self)
{
  TarvoEnv_ptr env = self->env;
  const char* i = ZelkCmdOpts_get_string(self, 'i');
  const char* p = ZelkCmdOpts_get_string(self, 'p');
  // The null tests alone would not do: -i may be non-null through the session's input file. The
  // conflict is raised only if both options differ from their defaults, so -p can be used in a
  // session that was started with a file.
  if (i != nullptr && p != nullptr && ZelkCmdOpts_is_given(self, 'i') && ZelkCmdOpts_is_given(self, 'p')) {
    Zelk_warning_or_error_message(env, false, "error: it is not possible to specificy both -p and -i\n");
  }
  if (i == nullptr && p == nullptr) {
    Zelk_warning_or_error_message(env, true, "warning: waiting an jov constraint from standard input\n");
  }
}

void ZelkCmdOpts_precondition_impl_file(ZelkCmdOpts_ptr self)
{
  // -I has no default, so null means that it was left out; -m in the next function works the same
  // way.
  if (ZelkCmdOpts_get_string(self, 'I') == nullptr) mandatory(self->env, 'I', "");
}

void ZelkCmdOpts_precondition_map_file(ZelkCmdOpts_ptr self)
{
  const char* m = ZelkCmdOpts_get_string(self, 'm');
  if (m == nullptr) mandatory(self->env, 'm', "");
}

// Without -M a missing -s is fine and a given one is merely reported; with -M it is mandatory.
// Meant for commands whose -s takes a file, since it is read as a string.
void ZelkCmdOpts_precondition_system_file(ZelkCmdOpts_ptr self)
{
  const bool monolithic = ZelkCmdOpts_get_flag(self, 'M');
  if (monolithic && ZelkCmdOpts_get_string(self, 's') == nullptr) mandatory(self->env, 's', " with -M option");
  if (!monolithic && ZelkCmdOpts_is_given(self, 's')) warn_ignored(self->env, 's', " without -M");
}

void ZelkCmdOpts_precondition_S_opt(ZelkCmdOpts_ptr self)
{
  const int s = ZelkCmdOpts_get_int(self, 'S');
  // Codes 0 and 2 are full and receptiveness, the modes refused below for hybrid time and for
  // kzeno. The modes implementation, 1, and none, 3, pass in any domain.
  if (s != 0 && s != 2) return;
  if (self->domain == ZELK_TIME_HYBRID) {
    Zelk_warning_or_error_message(self->env, false, "Error: full and receptiveness mode are not supported with hybrid time\n");
  } else if (ZelkCmdOpts_has(self, 'a') && ZelkCmdOpts_get_int(self, 'a') == ZELK_ALG_KZENO) {
    Zelk_warning_or_error_message(self->env, false, "Error: full and receptiveness mode are not supported by kzeno algorithm\n");
  }
}

void ZelkCmdOpts_precondition_instantiation(ZelkCmdOpts_ptr self)
{
  const bool p = ZelkCmdOpts_get_string(self, 'p') != nullptr;
  const bool i = ZelkCmdOpts_get_string(self, 'I') != nullptr;
  // Having no assignment is allowed and brings a warning; having both -p and -I is an error.
  if (!p && !i) {
    Zelk_warning_or_error_message(self->env, true, "Warning: no parameter assignment input was given to the specification.\n");
  }
  if (p && i) Zelk_warning_or_error_message(self->env, false, "Error: user can specify only -p option or -I, not both options\n");
}

void ZelkCmdOpts_precondition_component2impl_file(ZelkCmdOpts_ptr self)
{
  TarvoEnv_ptr env = self->env;
  // For this command -m is optional, and a component chosen with -c makes it pointless, hence the
  // warning. The other commands go on to the mandatory test.
  if (is(self, "zelk_print_implementation_template")) {
    if (ZelkCmdOpts_is_given(self, 'm') && ZelkCmdOpts_get_string(self, 'c') != nullptr) {
      warn_ignored(env, 'm', " when -c option is specified");
    }
    return;
  }
  if (!ZelkCmdOpts_is_given(self, 'm')) {
    Zelk_warning_or_error_message(env, false, "error: m option is mandatory\n");
  }
  // Code 3 is none: no checks on the leaves, so the mapping to their files is not used.
  if (ZelkCmdOpts_has(self, 'S') && ZelkCmdOpts_get_int(self, 'S') == 3) warn_ignored(env, 'm', " with -S none");
}

// Falls back on the file name given with -I: "models/pump.smv" gives the component "pump". The
// result is stored as if -c had been typed, so ZelkCmdOpts_is_given reports it from then on. With
// neither option set it returns null.
const char* ZelkCmdOpts_default_component(ZelkCmdOpts_ptr self)
{
  const char* c = ZelkCmdOpts_get_string(self, 'c');
  if (c != nullptr) return c;
  char* base = remove_ext(ZelkCmdOpts_get_string(self, 'I'), '.', '/');
  if (base != nullptr) {
    OptsHandler_set_option_value(self->handler, spec_of(self, 'c').name.c_str(), base);
    free(base);
  }
  // Read back from the handler because base has been freed above and must not be returned.
  return ZelkCmdOpts_get_string(self, 'c');
}

// Returns a new string that the caller frees, or null if path is null or the first copy fails.
// With a dir character both the leading directories and the last extension go; with '\0' the
// directories stay.
char* remove_ext(const char* path, char ext, char dir)
{
  if (path == nullptr) return nullptr;
  char* copy = strdup(path);
  if (copy == nullptr) return nullptr;
  char* x = strrchr(copy, ext);
  // Handled apart because strrchr searching for '\0' would find the end of the string and not a
  // separator.
  if (dir == '\0') {
    if (x != nullptr) *x = '\0';
    return copy;
  }
  char* y = strrchr(copy, dir);
  // A dot before the last separator belongs to a directory and is kept from cutting the path: in
  // "v1.2/pump" the slash comes after the dot, nothing is cut, and the result is "pump".
  if (x != nullptr && (y == nullptr || y < x)) *x = '\0';
  if (y == nullptr) return copy;
  // The tail lies inside copy and could not be passed to free by the caller, so it gets its own
  // allocation before copy is released.
  char* rest = strdup(y + 1);
  free(copy);
  return rest;
}
