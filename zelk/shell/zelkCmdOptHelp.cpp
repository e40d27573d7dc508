// What the help page of a contract command says of each option beyond the
// line its -h prints: the values the option takes, with its default, and
// what else a user needs to know of it (where it is ignored, what it
// writes, what a time domain changes). The -h lines stay as they are.
#include <cstring>
#include <initializer_list>
#include <string>

#include "zelk/core/ZelkOpt.h"
#include "zelk/shell/zelkCmdOpts.h"

namespace {

// Builds the help text of one option from the command's name, the option letter, the list of
// choices passed in and, for -a, the current time domain. ZelkCmdOpts_option_help switches on the
// letter; where a letter means different things in different commands, it branches on the name or
// calls a helper. The helpers that give a letter's values test the special commands first and end
// in a general text, which any command they do not name receives. Nothing is parsed or remembered
// here: the texts restate what the command handlers do, so a changed default or meaning there must
// be repeated here.
bool is(const ZelkCmdOpts_ptr self, const char* command) { return strcmp(ZelkCmdOpts_get_name(self), command) == 0; }

// True when the command's name equals one of the list; an empty list gives false. The comparison
// is exact, so a name is written as in the command's table, leading underscore included:
// "zelk_generate_miter" would not match "_zelk_generate_miter", and the command would silently get
// the general text.
bool is_any(const ZelkCmdOpts_ptr self, std::initializer_list<const char*> commands)
{
  for (const char* c : commands) {
    if (is(self, c)) return true;
  }
  return false;
}

// Shared by the letters that take no argument, so that every flag reads the same on the page.
const char* const kFlag = "none (a flag).\n";

// The engines behind -a in the time domain the page is shown for.
std::string engines(const ZelkCmdOpts_ptr self, const std::string& choices)
{
  // Read on each call, so the same command can show another text once the time domain of the
  // environment has changed.
  const ZelkTimeDomain domain = ZelkTimeDomain_get_time_domain(ZelkCmdOpts_get_env(self));
  // The choices come from the caller and only the default is added: "auto, bdd" becomes "auto,
  // bdd. Default: auto." followed by a newline, and the explanation of the engines starts on the
  // next line.
  std::string values = choices + ". Default: auto.\n";
  // Tested before the domain is looked at: this command gets one text whatever the domain, which
  // is why that text itself says that only discrete time is supported.
  if (is(self, "zelk_compute_fault_tree")) {
    return values +
           "auto is bdd when every port has a finite type; bmc finds the cut sets\n"
           "by bounded model checking up to -k; ic3 by parameter synthesis.\n"
           "Fault trees are computed in discrete time only.\n";
  }
  switch (domain) {
    case ZELK_TIME_HYBRID:
      return values +
             "In hybrid time ic3 names the k-zeno check, which is also what auto\n"
             "runs (kzeno is not a value here: -a kzeno is refused); bmc is SMT\n"
             "bounded model checking up to -k; bdd falls back to auto, with a\n"
             "warning, over continuous ports, derivatives and event clocks.\n";
    case ZELK_TIME_TIMED:
      return values +
             "In timed time auto, ic3 and kzeno all run SMT IC3 on the untimed\n"
             "model; bmc is SMT bounded model checking up to -k; bdd is refused.\n";
    // Takes discrete time and any domain without a case of its own; a new domain would be
    // described as discrete until it gets a case above.
    default:
      return values +
             "In discrete time auto is bdd when every port has a finite type and\n"
             "SMT IC3 (ic3) otherwise; bmc is SAT bounded model checking (SMT with\n"
             "integer or real ports) up to -k; kzeno is the k-zeno check and needs\n"
             "-t.\n";
  }
}

// The texts returned are string literals: the caller has nothing to free, and they outlive the
// call. The same holds for the other helpers that return const char*.
const char* output_file(const ZelkCmdOpts_ptr self)
{
  if (is(self, "zelk_print_proof_obligations")) {
    return "a file name. Default: the specification file's name. The obligations\n"
           "are written to <name>_1.smv, <name>_2.smv, ... (.hreltl in hybrid time);\n"
           "without -o to <specification file>_<component>_<contract>_i.smv (_e for\n"
           "an environment obligation).\n";
  }
  if (is(self, "zelk_compute_fault_tree")) {
    return "a file name, for the fault trees as XML; with -f text it is ignored,\n"
           "with a warning. The tables are written beside the specification either\n"
           "way.\n";
  }
  if (is(self, "zelk_tighten_contract_refinement")) {
    return "a file name. With -f xml the file of the XML report; in every format\n"
           "the prefix of the tightened specifications (<file>1.jov, ...).\n";
  }
  if (is(self, "_zelk_write_constraint_2_behaviour_model")) return "a file name. Default: tmp.jov.\n";
  // For these commands -o receives the product itself and not a report. In the instantiation and
  // miter handlers a missing -o and "-" both select the shell's output stream, while a named file
  // goes through an OutFileScope that is committed only after the printing, hence "completely or
  // not at all". A command belongs in this list only if its handler works that way.
  if (is_any(self, {"zelk_print_system_implementation", "zelk_instantiate_parametric_arch",
                    "zelk_get_required_arch_params", "_zelk_generate_miter"})) {
    return "a file name. Default: - (the shell's output). The file is written\n"
           "completely or not at all.\n";
  }
  // Reached by the commands not named above, which are taken to have the -f formats; a command
  // with -o but without -f needs a branch of its own before this line.
  return "a file name, or - for the shell's output. Default: -.\n"
         "It receives the XML document of -f xml and -f xml_no_text. With -f text\n"
         "(the default) the text goes to the shell's output, not to the file; the\n"
         "file is created empty, with the warning \"o option ignored for text\n"
         "output\". To keep text results in a file, run zelk from the system shell\n"
         "with its output redirected: zelk -quiet -source checks.cmd > results.txt\n";
}

// The default is what varies most here: the base name of the model file, every leaf, every
// component or the system component, depending on the command.
const char* component(const ZelkCmdOpts_ptr self)
{
  if (is_any(self, {"zelk_check_implementation", "zelk_check_receptiveness"})) {
    return "the name of a leaf component. Default: the base name of the -I file,\n"
           "without its directories and extension (-I impl/Tank.lumo checks the\n"
           "component Tank).\n";
  }
  if (is(self, "zelk_print_implementation_template")) {
    return "the name of a leaf component. Default: every leaf component (or those\n"
           "of the mapping file -m), each written to <component>.smv in discrete\n"
           "and timed time, <component>.lumo in hybrid time.\n";
  }
  if (is(self, "zelk_check_validation_prop")) {
    return "the name of a component, or ALL for every component. Default: the\n"
           "system component.\n";
  }
  if (is(self, "zelk_show_property")) return "the name of a component. Default: every component.\n";
  if (is(self, "zelk_tighten_contract_refinement")) {
    return "the name of the component whose contract -C is tightened. Default: the\n"
           "system component.\n";
  }
  return "the name of a component; system also names the system component.\n"
         "Default: the system component.\n";
}

// Where the text speaks of the component of -c, the meaning of -C depends on another option; the
// commands that check the system component only are worded without it.
const char* contract(const ZelkCmdOpts_ptr self)
{
  if (is(self, "zelk_tighten_contract_refinement")) {
    return "the name of a refined contract of the component of -c (of the system\n"
           "component without -c). No default: the option is needed.\n";
  }
  if (is_any(self, {"zelk_check_implementation", "zelk_check_receptiveness"})) {
    return "the name of a contract of the component of -c. Default: every contract\n"
           "of the component.\n";
  }
  if (is_any(self, {"zelk_compute_fault_tree", "zelk_check_composite_impl"})) {
    return "the name of a contract of the system component. Default: every contract\n"
           "of the system component.\n";
  }
  return "the name of a contract of the component of -c (of the system component\n"
         "without -c). Default: every contract.\n";
}

// The -C line of the commands that keep the result of a whole-tree check.
const char* contract_more(const ZelkCmdOpts_ptr self)
{
  // An empty string means that there is nothing to add, so the caller can assign the result
  // without testing the command again.
  if (!is_any(self, {"zelk_check_refinement", "zelk_check_param_refinement"})) return "";
  return "The verdicts of -C join the result kept from an earlier check of the whole\n"
         "tree with the same engine and bound, and the summary line speaks of that\n"
         "result: \"Summary: some checks failed.\" after -C checks that all hold\n"
         "means that a check of the earlier run failed. reset forgets the result.\n";
}

const char* input_file(const ZelkCmdOpts_ptr self)
{
  // These are the three commands that read through read_partial, which ends with an error when a
  // specification is already built. The general text below, where -i is ignored with a warning,
  // would be false for them.
  if (is_any(self, {"zelk_instantiate_parametric_arch", "zelk_instantiate_automatically_arch",
                    "zelk_get_required_arch_params"})) {
    return "a contract specification file (.jov) with architecture parameters. No\n"
           "default: a specification read before is refused (reset first).\n";
  }
  return "a contract specification file (.jov). Default: the variable input_file,\n"
         "else the standard input. Once a specification is read, -i is ignored\n"
         "(with a warning) until reset.\n";
}

const char* implementation_file(const ZelkCmdOpts_ptr self)
{
  // Both commands pass -I to read_values, which parses it as assignments and not as a model.
  // zelk_get_required_arch_params is left out because its option letters have no I.
  if (is_any(self, {"zelk_instantiate_parametric_arch", "zelk_instantiate_automatically_arch"})) {
    return "a file of parameter values, written as for -p (\"<parameter> = <value>,\n"
           "...\"). Either -I or -p.\n";
  }
  return "a model file: an SMV model in discrete and timed time, a\n"
         "hybrid-language model in hybrid time, whatever the file is called. No\n"
         "default: the option is needed.\n";
}

const char* mapping_file(const ZelkCmdOpts_ptr self)
{
  if (is(self, "zelk_print_implementation_template")) {
    return "a mapping file, one \"<component> <file>\" a line: the file each leaf\n"
           "template is written to. Ignored, with a warning, with -c.\n";
  }
  if (is(self, "zelk_compute_fault_tree")) {
    return "a mapping file, one \"<component> <file>\" a line, of the leaf models\n"
           "of the fault extension; needs -x.\n";
  }
  // For the miter the option is needed because its handler stops with "map file not provided" when
  // -m is missing.
  if (is(self, "zelk_check_composite_impl") || is(self, "_zelk_generate_miter")) {
    return "a mapping file, one \"<component> <file>\" a line, naming the model of\n"
           "every leaf component. No default: the option is needed.\n";
  }
  return "a mapping file, one \"<component> <file>\" a line, naming the model of\n"
         "every leaf component (a file name may be quoted with ' or \"). Default:\n"
         "none.\n";
}

}  // namespace

// Returns the texts by value. The choices are used only for -S and for -a where it names an engine
// or a kind of abstraction; for other letters they have no effect.
ZelkOptionHelp ZelkCmdOpts_option_help(const ZelkCmdOpts_ptr self, char letter, const std::string& choices)
{
  // A letter without a case leaves this as constructed. Each non-empty text assigned below ends
  // with a newline, and a new one should too, so that values and more can be printed one after the
  // other.
  ZelkOptionHelp h;
  // zelk_show_property uses a, f and t as plain flags, although other commands give these letters
  // a value, so those cases test this first.
  const bool show = is(self, "zelk_show_property");
  switch (letter) {
    case 'C':
      h.values = contract(self);
      h.more = contract_more(self);
      break;
    // Letters that are flags in every command that has them; the two tests below only add a remark
    // for particular commands. A letter that takes a value in even one command needs its own case,
    // as g, r and s have.
    case 'F': case 'L': case 'M': case 'O': case 'Q': case 'R': case 'X': case 'j': case 'q': case 'u': case 'v':
    case 'w': case 'h':
      h.values = kFlag;
      if (letter == 'j' && is(self, "zelk_check_refinement")) h.more = "Needs -w.\n";
      if (letter == 'L' && is_any(self, {"zelk_print_system_implementation", "zelk_check_composite_impl"})) {
        h.more =
            "Without -L the contracts of the leaves are written into the model as\n"
            "comments.\n";
      }
      break;
    case 'I':
      h.values = implementation_file(self);
      break;
    case 'P':
      if (is(self, "zelk_check_validation_prop"))
        h.values = "the name of a validation property of the specification.\n";
      else
        h.values = "the name of a stored property, as zelk_show_property lists it.\n";
      break;
    case 'S':
      h.values = choices + ". Default: implementation.\n";
      h.more = "full and receptiveness are refused in hybrid time and with -a kzeno.\n";
      break;
    case 'T':
      h.values = "consistency, possibility, entailment. Default: none (every declared\nvalidation property).\n";
      break;
    case 'a':
      // The order matters: the last branch appends the engine explanation to the choices, so a
      // command whose -a is not an engine has to be caught before it.
      if (show) {
        h.values = kFlag;
      } else if (is(self, "zelk_print_system_implementation")) {
        h.values = "a mapping file, as -m.\n";
      } else if (is(self, "_zelk_generate_miter")) {
        h.values = choices + ". Default: auto.\n";
        h.more = "mod_abs abstracts the leaf models modularly (finite-state models).\n";
      } else {
        h.values = engines(self, choices);
      }
      break;
    // Repeats the handler of zelk_instantiate_automatically_arch, which replaces a bound of 0 by
    // 256; the two numbers have to change together.
    case 'b': h.values = "an integer above 0. Default: 256.\n"; break;
    case 'c': h.values = component(self); break;
    case 'd': h.values = "a file name. Default: none (the map is not written).\n"; break;
    case 'f':
      if (show) {
        h.values = kFlag;
      } else {
        h.values = "text, xml, xml_no_text. Default: text.\n";
        if (is(self, "zelk_compute_fault_tree")) {
          h.more = "xml writes the fault trees to the file of -o; another value is ignored\n"
                   "without a message.\n";
        } else if (is_any(self, {"zelk_check_validation_prop"})) {
          h.more = "xml writes the XML document to the file of -o and prints the text too;\n"
                   "xml_no_text writes the XML document only.\n";
        } else {
          h.more = "xml writes the XML document to the file of -o (needed with xml) and\n"
                   "prints the text too; xml_no_text writes the XML document only (to the\n"
                   "shell's output without -o).\n";
        }
      }
      break;
    case 'g':
      if (is(self, "zelk_tighten_contract_refinement")) h.values = "w (top-down) or s (bottom-up). Default: w.\n";
      else h.values = kFlag;
      break;
    case 'i': h.values = input_file(self); break;
    case 'k':
      h.values = "an integer above 0. Default: the variable bmc_length (10).\n";
      h.more = "Ignored, with a warning, with -a bdd.\n";
      break;
    case 'l':
      h.values = "an integer above 0. Default: the variable bmc_length (10).\n";
      h.more = "Ignored, with a warning, unless -a is ic3 or kzeno; the checks of this\n"
               "version use no k-liveness bound of their own.\n";
      break;
    case 'm': h.values = mapping_file(self); break;
    case 'n': h.values = "the number of a stored property, as zelk_show_property lists it.\nDefault: none.\n"; break;
    case 'o': h.values = output_file(self); break;
    // Three meanings: a formula over a component's ports, a formula alone, and, for the remaining
    // commands, the parameter values that read_values takes from the command line in place of a
    // file.
    case 'p':
      if (is(self, "zelk_check_validation_prop")) {
        h.values = "a formula of the contract language over the ports of the component of\n-c, in double quotes.\n";
      } else if (is(self, "zelk_check_syntax")) {
        h.values = "a formula of the contract language, in double quotes.\n";
      } else {
        h.values = "parameter values \"<parameter> = <value>, ...\" in double quotes. Either\n-I or -p.\n";
      }
      break;
    case 'r':
      if (is(self, "zelk_check_validation_prop")) {
        h.values = "formula ids separated by commas: <contract>.ASSUMPTION,\n"
                   "<contract>.GUARANTEE and the names of assertions; or ALL.\n";
      } else {
        h.values = kFlag;
      }
      break;
    case 's':
      if (is(self, "_zelk_validate_xml")) {
        // In this command -s and -x form a pair: the schema here, the document to validate under
        // x.
        h.values = "an XML schema file (ZelkOutput.xsd for result documents).\n";
      } else if (!is_any(self, {"zelk_show_property", "zelk_check_refinement", "zelk_tighten_contract_refinement",
                                "_zelk_generate_tighten_script", "zelk_check_validation_prop", "zelk_debug_property",
                                "zelk_check_param_refinement"})) {
        h.values = "a file name. No default: needed with -M.\n";
      } else {
        h.values = kFlag;
        // zelk_show_property, zelk_tighten_contract_refinement and _zelk_generate_tighten_script
        // match none of these tests and keep the flag text without a remark.
        if (is_any(self, {"zelk_check_refinement", "zelk_check_param_refinement"})) {
          h.more = "Hides the [OK] lines: only the checks that do not hold are printed, and\n"
                   "a contract checked with -C whose checks all hold gets the line \"The\n"
                   "refinement is correct\". The summary line is printed with or without\n"
                   "-s. A check with -s runs again instead of printing a kept result.\n";
        } else if (is(self, "zelk_check_validation_prop")) {
          h.more = "Prints only the result lines: no traces, no unsat cores.\n";
        } else if (is(self, "zelk_debug_property")) {
          h.more = "Prints only the formulas that do not hold on the trace.\n";
        }
      }
      break;
    case 't':
      if (show) {
        h.values = kFlag;
      } else {
        h.values = "the name of a port that holds the time, declared in every component\n"
                   "as a state variable (an output or local port). Default: none.\n";
        h.more = "Read only by -a kzeno in discrete time, which needs it; ignored, with a\n"
                 "warning, otherwise.\n";
      }
      break;
    case 'x':
      if (is(self, "_zelk_validate_xml")) h.values = "an XML file (a result document of -f xml).\n";
      else h.values = "an XML file describing the fault extension; needs -m.\n";
      break;
    // No message for an unknown letter: the caller gets a result to which no text was assigned.
    default: break;
  }
  return h;
}
