// The contract commands: registration with the shell and their help
// entries, the steps that read and compile a specification, and the
// commands that only read a specification or an XML document.
#include "zelk/shell/zelkCmd.h"

#include <cstdlib>
#include <string_view>

#include "tarvo/core/cinit/TarvoEnv.h"
#include "tarvo/core/opt/OptsHandler.h"
#include "tarvo/core/opt/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/shell/cmd/cmd.h"
#include "tarvo/core/compile/compileUtil.h"
#include "zelk/core/ZelkCmdState.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkCompile.h"
#include "zelk/core/ZelkOpt.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/param/ZelkInstantiator.h"
#include "zelk/core/parser/zelkParser.h"
#include "zelk/core/prop/CheckRefinementResult.h"
#include "zelk/core/prop/ZelkCheckQuestion.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkWarning.h"
#include "zelk/core/recept/recept.h"
#include "zelk/core/zelkPkg.h"
#include "zelk/shell/zelkCmdOpts.h"
#include "kavri/core/prenvo/prenvo.h"
#include "kavri/shell/prenvo/prenvoCmd.h"
#include "tarvo/core/utils/Olist.h"
#include "zelk/core/utils/ZelkSymbTable.h"

int zelk_cmd_go_zelk(TarvoEnv_ptr env, int argc, char** argv);
int zelk_cmd_zelk_check_syntax(TarvoEnv_ptr env, int argc, char** argv);
int zelk_cmd_zelk_print_info(TarvoEnv_ptr env, int argc, char** argv);
int zelk_cmd_zelk_validate_xml(TarvoEnv_ptr env, int argc, char** argv);
int Zelk_Cmd_zelk_dump_proof_obligations(TarvoEnv_ptr env, int argc, char** argv);
int Zelk_Cmd_zelk_check_refinement(TarvoEnv_ptr env, int argc, char** argv);
int Zelk_Cmd_zelk_check_param_refinement(TarvoEnv_ptr env, int argc, char** argv);
int zelk_cmd_zelk_show_traces(TarvoEnv_ptr env, int argc, char** argv);
int Zelk_Cmd_zelk_check_consistency(TarvoEnv_ptr env, int argc, char** argv);
int zelk_cmd_zelk_show_property(TarvoEnv_ptr env, int argc, char** argv);
int Zelk_Cmd_zelk_check_implementation(TarvoEnv_ptr env, int argc, char** argv);
int Zelk_Cmd_zelk_print_implementation_template(TarvoEnv_ptr env, int argc, char** argv);
int Zelk_Cmd_zelk_print_system_implementation(TarvoEnv_ptr env, int argc, char** argv);
int Zelk_Cmd_zelk_check_composite_impl(TarvoEnv_ptr env, int argc, char** argv);
int Zelk_Cmd_zelk_check_validation_prop(TarvoEnv_ptr env, int argc, char** argv);
int zelk_cmd_zelk_check_receptiveness(TarvoEnv_ptr env, int argc, char** argv);
int zelk_cmd_zelk_validate_async_contract(TarvoEnv_ptr env, int argc, char** argv);
int zelk_cmd_zelk_debug_property(TarvoEnv_ptr env, int argc, char** argv);
void zelk_cmd_help_analyses_init(TarvoEnv_ptr env);
void zelk_cmd_help_analyses_quit(TarvoEnv_ptr env);
int zelk_cmd_zelk_split_contracts(TarvoEnv_ptr env, int argc, char** argv);
int Zelk_Cmd_zelk_generate_miter(TarvoEnv_ptr env, int argc, char** argv);
int zelk_cmd_zelk_write_anononymized_models(TarvoEnv_ptr env, int argc, char** argv);
int zelk_cmd_zelk_tighten_contract_refinement(TarvoEnv_ptr env, int argc, char** argv);
int zelk_cmd_zelk_generate_tighten_script(TarvoEnv_ptr env, int argc, char** argv);
int zelk_cmd_zelk_instantiate_parametric_arch(TarvoEnv_ptr env, int argc, char** argv);
int zelk_cmd_zelk_instantiate_automatically_arch(TarvoEnv_ptr env, int argc, char** argv);
int zelk_cmd_zelk_get_required_arch_params(TarvoEnv_ptr env, int argc, char** argv);
int zelk_cmd_write_constraint2behaviour_model(TarvoEnv_ptr env, int argc, char** argv);
int zelk_cmd_zelk_check_ltlspec_on_trace(TarvoEnv_ptr env, int argc, char** argv);
int Zelk_Cmd_zelk_compute_fault_tree(TarvoEnv_ptr env, int argc, char** argv);

namespace {

struct CommandEntry {
  const char* name;
  CommandHandler handler;
};

// Registered in this order; further contract commands join the table when
// their handlers exist.
const CommandEntry kCommands[] = {
    {"zelk_check_syntax", zelk_cmd_zelk_check_syntax},
    {"_zelk_print_info", zelk_cmd_zelk_print_info},
    {"_zelk_validate_xml", zelk_cmd_zelk_validate_xml},
    {"go_zelk", zelk_cmd_go_zelk},
    {"zelk_print_proof_obligations", Zelk_Cmd_zelk_dump_proof_obligations},
    {"zelk_check_refinement", Zelk_Cmd_zelk_check_refinement},
    {"zelk_check_param_refinement", Zelk_Cmd_zelk_check_param_refinement},
    {"zelk_show_traces", zelk_cmd_zelk_show_traces},
    {"zelk_check_consistency", Zelk_Cmd_zelk_check_consistency},
    {"zelk_show_property", zelk_cmd_zelk_show_property},
    {"zelk_check_implementation", Zelk_Cmd_zelk_check_implementation},
    {"zelk_print_implementation_template", Zelk_Cmd_zelk_print_implementation_template},
    {"zelk_print_system_implementation", Zelk_Cmd_zelk_print_system_implementation},
    {"zelk_check_composite_impl", Zelk_Cmd_zelk_check_composite_impl},
    {"zelk_check_validation_prop", Zelk_Cmd_zelk_check_validation_prop},
    {"zelk_check_receptiveness", zelk_cmd_zelk_check_receptiveness},
    {"_zelk_validate_async", zelk_cmd_zelk_validate_async_contract},
    {"zelk_check_ltlspec_on_trace", zelk_cmd_zelk_check_ltlspec_on_trace},
    {"zelk_debug_property", zelk_cmd_zelk_debug_property},
    {"zelk_write_anonymized_models", zelk_cmd_zelk_write_anononymized_models},
    {"_zelk_split_contracts", zelk_cmd_zelk_split_contracts},
    {"_zelk_generate_miter", Zelk_Cmd_zelk_generate_miter},
    {"_zelk_write_constraint_2_behaviour_model", zelk_cmd_write_constraint2behaviour_model},
    {"zelk_instantiate_parametric_arch", zelk_cmd_zelk_instantiate_parametric_arch},
    {"zelk_instantiate_automatically_arch", zelk_cmd_zelk_instantiate_automatically_arch},
    {"zelk_get_required_arch_params", zelk_cmd_zelk_get_required_arch_params},
    {"zelk_tighten_contract_refinement", zelk_cmd_zelk_tighten_contract_refinement},
    {"_zelk_generate_tighten_script", zelk_cmd_zelk_generate_tighten_script},
    {"zelk_compute_fault_tree", Zelk_Cmd_zelk_compute_fault_tree},
};

struct HelpEntry {
  const char* name;
  const char* text;
};

const HelpEntry kHelp[] = {
    {"zelk_compute_fault_tree",
     "Command zelk_compute_fault_tree: contract-based fault tree analysis.\n\nusage: zelk_compute_fault_tree "
     "[-C <string>] [-h] [-i <file>] [-k <int>] [-a <string>] [-m <file>]\n[-x <file>] [-f <format>] [-o <file>]\n\n"
     "Extends every contract with a failure port for its guarantee and one for\nits assumption, and computes, for "
     "each refinement, the combinations of\nsubcontract failures under which the refined contract fails. The "
     "local\ndependencies are chained into one fault tree for each contract of the\nsystem component. Command "
     "options:\n\n    -h\n\n    Prints the command usage.\n\n    -i file\n\n    Reads the model from the "
     "specified file.\n\n    -C string\n\n    Analyses just the specified contract of the system component\n"
     "[default: all of them].\n\n    -k num\n\n    Sets the bound on the searched path.\n\n    -a string\n\n"
     "    Selects the engine: auto, bdd, bmc, ic3 [default=auto].\n\n    -m file\n\n    The mapping of leaf "
     "components to SMV implementations (with -x).\n\n    -x file\n\n    The fault extension of the "
     "implementations (with -m).\n\n    -f format\n\n    Output format: text, xml, xml_no_text "
     "[default=text].\n\n    -o file\n\n    Writes the fault tree in XML to the file (with -f xml).\n\n"
     "Side Effects: writes the fault-tree tables next to the specification."},
    {"zelk_check_receptiveness",
     "Command zelk_check_receptiveness: check the receptiveness of a leaf\ncomponent implementation.\n\nusage: "
     "zelk_check_receptiveness -I <file> [-C <string>] [-h] [-i <file>] [-c <name>]\n\nChecks that, as long as "
     "the assumption of each contract holds, the SMV\nimplementation accepts every value of the input ports of "
     "the component.\n\nCommand options:\n\n    -I file\n\n    The SMV implementation of the component.\n\n"
     "    -i file\n\n    Reads the specification from the specified file.\n\n    -c name\n\n    The component "
     "[default: the name of the -I file without its\n    extension]\n\n    -C string\n\n    Check just the "
     "specified contract, rather than all of them\n\n    -h\n\n    Prints the command usage.\n\nSide Effects:"},
    {"zelk_check_refinement",
     "Command zelk_check_refinement: check recursively the\ncomponent contracts refinement.\n\nusage: "
     "zelk_check_refinement [-h] [-i file] [-k int]\n\nCheck recursively the component contracts refinement.\n\n"
     "Command options:\n\n    -h\n\n    Prints the command usage.\n\n    -i file\n\n    Reads the model from the "
     "specified file.\n\n    -k num\n\n    Sets the bound on the searched path.\n\n    -w\n\n    Enable cross level "
     "refinement verification by\nconsidering the whole architecture\n\n    -j\n\n    Considers leaf component "
     "contracts as subcontracts\nduring refinement verification\n\n    -C\n\n    Check just the specified contract, "
     "rather than all of\nthem [default=None]\n\n    -c\n\n    Check the specified component [default=system]\n\n"
     "    -O\n\n    Check only the local refinement of the selected\ncomponent, disabling the recursive refinement "
     "check on the\nsubcomponents\n\n    -s\n\n    Prints summary of the results\n\nSide Effects:"},
    {"zelk_print_proof_obligations",
     "Command zelk_print_proof_obligations: print the proof\nobligation corresponding to a component contracts\n"
     "refinement.\n\nusage: zelk_print_proof_obligations [-h] [-i file] [-o file]\n\nBuilds recursively the proof "
     "obligations corresponding to\nthe component contracts refinement. Command options:\n\n    -h\n\n    Prints the "
     "command usage.\n\n    -i file\n\n    Reads the model from the specified file.\n\n    -o file\n\n    Write the "
     "obligations into the file.\n\nSide Effects:"},
    {"zelk_check_consistency",
     "Command zelk_check_consistency: check the consistency of the\ncomponent contracts.\n\nusage: "
     "zelk_check_consistency [-h] [-i file] [-j]\n\nChecks, for every component, that each assumption and each "
     "guarantee\nof its contracts and its constraint can be satisfied. Command options:\n\n    -h\n\n    Prints "
     "the command usage.\n\n    -i file\n\n    Reads the model from the specified file.\n\n    -j\n\n    "
     "Checks the conjunction of assumption and guarantee of each\ncontract and, for each composite component, the "
     "assumption\ntogether with the assumptions and guarantees of the\nsubcomponents\n\nSide Effects:"},
    {"zelk_show_traces",
     "Command zelk_show_traces: print the traces produced by the\ncontract checks.\n\nusage: zelk_show_traces "
     "[-h] [-v] [-t] [-A] [-m | -o file] [-a | trace_number[.from_state[:[to_state]]]\n\nPrints a stored trace, "
     "or all of them, followed by the component\nand the check that produced it. Command options:\n\n    -h\n\n"
     "    Prints the command usage.\n\n    -v\n\n    Verbosely prints traces content (unchanged vars also).\n\n"
     "    -a\n\n    Prints all the currently stored traces.\n\n    -t\n\n    Prints only the total number of "
     "currently stored traces.\n\n    -A\n\n    Prints the trace in anonimized form.\n\n    -m\n\n    Pipes "
     "output through the program specified by the \"PAGER\"\nenvironment variable if defined, else through the "
     "UNIX command\n\"more\".\n\n    -o file\n\n    Writes the generated output to \"file\".\n\n    "
     "trace_number\n\n    The number of the trace to be printed [default=last].\n\n    from_state\n\n    Left "
     "end of the trace slice to be printed.\n\n    to_state\n\n    Right end of the trace slice to be printed\n"
     "[default=last step]\n\nSide Effects:"},
    {"zelk_check_validation_prop",
     "Command zelk_check_validation_prop: check the validation\nproperties of the specification.\n\nusage: "
     "zelk_check_validation_prop [-h] [-i file] [-a string] [-w] [-P string]\n[-T string [-c string] -r string [-p "
     "expr]] [-f string] [-o file] [-u] [-s]\n\nChecks the consistency of a set of formulas, the possibility of a "
     "formula\ngiven a set of formulas, or the entailment of a formula by a set of\nformulas. The formulas are named "
     "by their ids: contract assumptions and\nguarantees (c.ASSUMPTION, c.GUARANTEE) and assertions. Without -P "
     "and -T\nevery declared validation property is checked. Command options:\n\n    -h\n\n    Prints the command "
     "usage.\n\n    -i file\n\n    Reads the model from the specified file.\n\n    -a string\n\n    Selects the "
     "engine: auto, bdd, bmc [default=auto].\n\n    -P name\n\n    Checks only the declared validation property "
     "with the given name.\n\n    -T type\n\n    Checks a validation property given by the options: consistency,"
     "\npossibility or entailment.\n\n    -c name\n\n    The component of the property [default=system]; ALL, "
     "with -r ALL,\nchecks the consistency of every component.\n\n    -r ids\n\n    The formula ids, separated "
     "by ','; ALL for all contracts and\nassertions of the component.\n\n    -p expr\n\n    The possibility or "
     "entailed formula.\n\n    -f format\n\n    Output format: text, xml, xml_no_text [default=text].\n\n    -o "
     "file\n\n    The output file [default=stdout].\n\n    -u\n\n    Computes the unsat cores of the properties "
     "found\nvalid or inconsistent.\n\n    -w\n\n    The whole architecture is considered for the checks (in "
     "this\ncase no property is added to the database).\n\n    -s\n\n    Prints only the result lines.\n\nSide "
     "Effects:"},
    {"zelk_show_property",
     "Command zelk_show_property: print the contract properties.\n\nusage: zelk_show_property [-h] [-v] [[-c "
     "<name>] | [-a] | [-g] | [-q] | [-r] | [-s] [-t | -f] ] | [-n index] | [-P \"name\"]\n\nLists the "
     "properties stored by the contract checks, with their\nstatus, filtered by component, category and status. "
     "Command options:\n\n    -h\n\n    Prints the command usage.\n\n    -v\n\n    Verbosely prints formula "
     "contents.\n\n    -c name\n\n    Prints properties of the component with the given name.\n\n    -a\n\n"
     "    Prints contract assumptions.\n\n    -g\n\n    Prints contract guarantees.\n\n    -q\n\n    Prints "
     "validation properties.\n\n    -r\n\n    Prints proof obligations.\n\n    -s\n\n    Prints the number of "
     "stored properties.\n\n    -t\n\n    Prints only those properties found to be OK.\n\n    -f\n\n    "
     "Prints only those properties found to be NOT OK.\n\n    -n index\n\n    Prints out the property numbered "
     "\"index\".\n\n    -P \"name\"\n\n    Prints out the property named \"name\".\n\nSide Effects:"},
    {"zelk_check_implementation",
     "Command zelk_check_implementation: check the contracts of a leaf\ncomponent on an implementation.\n\n"
     "usage: zelk_check_implementation -I <file> [-C <string>] [-h] [-i <file>] [-c <name>]\n[-k <int>] [-l <int>] "
     "[-a <string> [-t <id>]] [-f (text|xml)] [-o <file>]\n\n"
     "Reads the SMV implementation of a leaf component, checks that its main\nmodule matches the component's "
     "interface, and checks each contract\nguarantee, under its assumption, on the implementation. Command "
     "options:\n\n"
     "    -I file\n\n    The SMV implementation of the component.\n\n"
     "    -i file\n\n    Reads the specification from the specified file.\n\n"
     "    -c name\n\n    The component [default: the name of the -I file without its\n    extension].\n\n"
     "    -C string\n\n    Check just the specified contract, rather than all of them.\n\n"
     "    -a string\n\n    Selects the engine: auto, bdd, bmc [default=auto].\n\n"
     "    -k int\n\n    With bmc: the bound on the length of the paths [default=10].\n\n"
     "    -l int\n\n    The bound of k-liveness [default=10].\n\n"
     "    -t id\n\n    The time port of the k-zeno engine.\n\n"
     "    -f format\n\n    Output format: text, xml, xml_no_text [default=text].\n\n"
     "    -o file\n\n    The output file of the XML result [default=stdout].\n\n"
     "    -h\n\n    Prints the command usage.\n\nSide Effects:"},
    {"zelk_print_implementation_template",
     "Command zelk_print_implementation_template: write an implementation\ntemplate for leaf components.\n\n"
     "usage: zelk_print_implementation_template [-h] [-c <name>] [-F] [-i <file>] [-L]\n[-m <file>]\n\n"
     "Writes, for each leaf component, an SMV model that declares the\ncomponent's interface: a module named "
     "like the component, with the\ninput ports as its parameters, instantiated in main. Each file is\nnamed "
     "after its component, or as the mapping file says. In hybrid time the\ntemplate is a hybrid-language model "
     "(\".lumo\"): main declares the discrete\ninputs and one process of the component's module with the outputs "
     "and\ncontinuous inputs, shown in main through defines; the contracts are\ncomments. Command options:\n\n"
     "    -c name\n\n    Writes the template of this leaf component only.\n\n"
     "    -m file\n\n    The mapping file: one line \"<component> <file>\" per leaf\n    component; only the "
     "components it names are written.\n\n"
     "    -F\n\n    Overwrites existing files.\n\n"
     "    -L\n\n    Leaves the contracts out [default: each normalised guarantee\n    is written as an LTL "
     "specification].\n\n"
     "    -i file\n\n    Reads the specification from the specified file.\n\n"
     "    -h\n\n    Prints the command usage.\n\nSide Effects:"},
    {"zelk_print_system_implementation",
     "Command zelk_print_system_implementation: write the system\nimplementation built from the leaf "
     "implementations.\n\n"
     "usage: zelk_print_system_implementation [-h] [-i <file>] [-L] [-m <file>] [-o <file>]\n\n"
     "Writes one SMV model of the whole architecture, in which each leaf\ncomponent is the implementation "
     "named in the mapping file. Command\noptions:\n\n"
     "    -m file\n\n    The mapping file: one line \"<component> <file>\" per leaf\n    component.\n\n"
     "    -o file\n\n    The output file [default=stdout].\n\n"
     "    -L\n\n    Leaves the contracts out [default: each normalised guarantee\n    is written as an LTL "
     "specification].\n\n"
     "    -i file\n\n    Reads the specification from the specified file.\n\n"
     "    -h\n\n    Prints the command usage.\n\nSide Effects:"},
    {"zelk_check_composite_impl",
     "Command zelk_check_composite_impl: compositional check of a system\nimplementation.\n\n"
     "usage: zelk_check_composite_impl -m <file> [-C <string>] [-h] [-a <string> [-t <id>]]\n[-f <string>] "
     "[-i <file>] [-k <int>] [-l <int>] [-L] [-M] [-o <file>] [-R]\n[-s <file>] [-S <string>]\n\n"
     "Checks the contract refinement of the architecture, then the\nimplementation of every leaf component "
     "named in the mapping file\nagainst its contracts; with -M, the system model built from the leaf\n"
     "implementations against the system's contracts. Command options:\n\n"
     "    -m file\n\n    The mapping file: one line \"<component> <file>\" per leaf\n    component.\n\n"
     "    -C string\n\n    Checks the refinement of this contract of the system\n    component and the leaves "
     "below it only.\n\n"
     "    -R\n\n    Skips the refinement check.\n\n"
     "    -S mode\n\n    The checks on the leaves: implementation, receptiveness, full\n    (both) or none "
     "[default=implementation].\n\n"
     "    -M\n\n    Monolithic check of the system implementation written to the\n    file of -s.\n\n"
     "    -s file\n\n    The file of the system implementation (with -M).\n\n"
     "    -L\n\n    Leaves the contracts out of the system implementation of -M.\n\n"
     "    -a string\n\n    Selects the engine: auto, bdd, bmc [default=auto].\n\n"
     "    -k int\n\n    With bmc: the bound on the length of the paths [default=10].\n\n"
     "    -l int\n\n    The bound of k-liveness [default=10].\n\n"
     "    -t id\n\n    The time port of the k-zeno engine.\n\n"
     "    -f format\n\n    Output format: text, xml, xml_no_text [default=text].\n\n"
     "    -o file\n\n    The output file of the XML result [default=stdout].\n\n"
     "    -i file\n\n    Reads the specification from the specified file.\n\n"
     "    -h\n\n    Prints the command usage.\n\nSide Effects:"},
    {"zelk_check_syntax",
     "Command zelk_check_syntax: parsing, compilation and static checks of a\ncontract specification\n\n"
     "usage: zelk_check_syntax [-h] (-i <file> | -p <string>) [-Q]\n\n"
     "Reads a contract specification and checks its syntax, declarations,\nconnections and types; with -p only "
     "the syntax of one formula is checked. Command options:\n\n"
     "    -h\n\n    Prints the command usage.\n\n"
     "    -i file\n\n    Reads the jov model from the specified file.\n\n"
     "    -p string\n\n    Reads a formula from the string and checks it against the\n    language only.\n\n"
     "    -Q\n\n    Skips the check that every architectural parameter has a value. Side\nEffects:"},
    {"go_zelk",
     "Command go_zelk: parsing, compilation, type checking,\nsyntactic checking\n\nusage: go_zelk [-h] [-i <file>]\n\n"
     "parse a model and type check it Command options:\n\n    -h\n\n    Prints the command usage.\n\n    -i "
     "file\n\n    Reads the jov model from the specified file [default=stdin]. Side\nEffects:"},
    {"zelk_print_info",
     "Command _zelk_print_info: statistics of the contract specification\n\n"
     "usage: _zelk_print_info [-h] [-i <file>]\n\n"
     "Prints the number of components, ports, contracts and refinements of\nthe current specification, reading "
     "and compiling one when none is built. Command options:\n\n"
     "    -h\n\n    Prints the command usage.\n\n"
     "    -i file\n\n    Reads the jov model from the specified file. Side\nEffects:"},
    {"zelk_validate_xml",
     "Command _zelk_validate_xml: validation of an XML document against an XML\nSchema\n\n"
     "usage: _zelk_validate_xml [-h] -x <file> -s <file>\n\n"
     "Validates the document against the schema and fails when it is not\nvalid. Command options:\n\n"
     "    -h\n\n    Prints the command usage.\n\n"
     "    -x file\n\n    The XML document.\n\n"
     "    -s file\n\n    The XML Schema. Side\nEffects:"},
    {"_zelk_validate_async",
     "Command _zelk_validate_async: self-check of the asynchronous composition\n\n"
     "usage: _zelk_validate_async [-h] [-i <file>]\n\n"
     "Checks, on witness traces of every contract, that the guarantees\nrewritten for stuttering agree with the "
     "plain ones. Command options:\n\n"
     "    -h\n\n    Prints the command usage.\n\n"
     "    -i file\n\n    Reads the jov model from the specified file. Side\nEffects:"},
};

// Two help keys lack the underscore of their hidden commands; the texts are
// found under the commands' own names too.
const HelpEntry kHelpAliases[] = {
    {"_zelk_print_info", "zelk_print_info"},
    {"_zelk_validate_xml", "zelk_validate_xml"},
};

const char* help_text(const char* key)
{
  for (const HelpEntry& h : kHelp) {
    if (std::string_view(h.name) == key) return h.text;
  }
  return nullptr;
}

ZelkCmdState_ptr state_of(TarvoEnv_ptr env) { return (ZelkCmdState_ptr)TarvoEnv_get_value(env, ZELK_ENV_CMD_STATE); }

[[noreturn]] void leave(TarvoEnv_ptr env) { ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1); }

// Runs `body` with a recovery point; the record is destroyed on every way
// out. The status of the body, or 1 after an unwind.
template <typename F>
int guarded(TarvoEnv_ptr env, ZelkCmdOpts_ptr opts, F body)
{
  int status = 1;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] { status = body(); });
  ZelkCmdOpts_destroy(opts);
  return ok ? status : 1;
}

}  // namespace

/* ----------------------------------------------------------- shared steps */

void zelk_cmd_parse_jov_model(ZelkCmdOpts_ptr opts)
{
  TarvoEnv_ptr env = ZelkCmdOpts_get_env(opts);
  ZelkCmdState_ptr state = state_of(env);
  if (ZelkCmdOpts_has(opts, 'p') && std::string_view(ZelkCmdOpts_get_name(opts)) == "zelk_check_syntax") {
    ZelkCmdOpts_precondition_jov_string(opts);
    const char* p = ZelkCmdOpts_get_string(opts, 'p');
    if (p != nullptr) {
      if (ZelkParser_ReadJOVFromString(env, p, true) != 0) leave(env);
      Zelk_warning_or_error_message(env, true,
                                    "warning: the assertion is checked only for compliance to the language, no type "
                                    "or identifiers checking is performed\n");
      ZelkCmdState_set_jov_model(state, nullptr);
      return;
    }
  }
  const char* path = nullptr;
  if (ZelkCmdOpts_has(opts, 'i')) {
    ZelkCmdOpts_precondition_jov(opts);
    path = ZelkCmdOpts_get_string(opts, 'i');
  }
  if (ZelkParser_ReadJOVFromFile(env, path, false) != 0) leave(env);
  ZelkCmdState_set_jov_model(state, path);
}

ZelkSpec_ptr zelk_cmd_compile_zelk(ZelkCmdOpts_ptr opts)
{
  TarvoEnv_ptr env = ZelkCmdOpts_get_env(opts);
  ZelkSpec_ptr spec = ZelkCompile_compile(ZelkSpec_create(env), zelk_parsed);
  if (spec == nullptr) leave(env);
  ZelkSpec_normalize(spec);
  ZelkCmdState_ptr state = state_of(env);
  ZelkCmdState_set_zelk(state, spec);
  ZelkCmdState_set_is_zelk_built(state, true);
  return spec;
}

int zelk_cmd_parse_and_set_time_port(TarvoEnv_ptr env, ZelkSpec_ptr spec, ZelkCmdOpts_ptr opts, int algorithm)
{
  if (algorithm != 7 || ZelkTimeDomain_get_time_domain(env) != ZELK_TIME_DISCRETE) return 0;
  if (!ZelkCmdOpts_has(opts, 't') || ZelkCmdOpts_get_string(opts, 't') == nullptr) return 1;
  node_ptr name = PrenvoCmd_parse_time_var(env, ZelkCmdOpts_get_string(opts, 't'));
  if (name == nullptr) return 1;
  node_ptr port = nullptr;
  Olist_ptr components = ZelkSpec_get_component_list(spec);
  for (Oiter it = Olist_first(components); !Oiter_is_end(it); it = Oiter_next(it)) {
    SymbTable_ptr st = ZelkComponent_get_symb_table((ZelkComponent_ptr)Oiter_element(it));
    port = ZelkSymbTable_resolve_symbol(st, name, nullptr);
    if (port == nullptr || !prenvo_check_time_var(env, st, port)) return 1;
  }
  ZelkSpec_set_time_port(spec, port);
  return 0;
}

ZelkSpec_ptr zelk_cmd_current_zelk(ZelkCmdOpts_ptr opts)
{
  ZelkCmdState_ptr state = state_of(ZelkCmdOpts_get_env(opts));
  if (ZelkCmdState_is_zelk_built(state)) {
    ZelkCmdOpts_precondition_jov(opts);
    return ZelkCmdState_get_zelk(state);
  }
  zelk_cmd_parse_jov_model(opts);
  return zelk_cmd_compile_zelk(opts);
}

ZelkCheckQuestion zelk_cmd_refinement_question(ZelkSpec_ptr spec, int algorithm, int bound, ZelkComponent_ptr component,
                                               bool crosslevel, bool leaf_subcontracts)
{
  ZelkCheckQuestion q = ZelkCheckQuestion_of(spec, algorithm, bound);
  q.component = ZelkComponent_get_name(component);
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(spec));
  q.flags = (crosslevel ? 1u : 0u) | (crosslevel && leaf_subcontracts ? 2u : 0u) |
            (opt_zelk_use_contract2smv(env) ? 4u : 0u);
  return q;
}

void zelk_cmd_refuse_read_model(ZelkCmdOpts_ptr opts)
{
  TarvoEnv_ptr env = ZelkCmdOpts_get_env(opts);
  if (cmp_struct_get_read_model(cmps) != 0) {
    StreamMgr_print_error(StreamMgr_of(env),
                          "Error: an SMV model has been read.\nIssue reset in order to use the zelk features\n");
    leave(env);
  }
}

ZelkComponent_ptr zelk_cmd_named_component(ZelkCmdOpts_ptr opts, ZelkSpec_ptr spec, const char* name)
{
  TarvoEnv_ptr env = ZelkCmdOpts_get_env(opts);
  ZelkComponent_ptr component = name != nullptr ? ZelkSpec_get_component(spec, Zelk_atom(env, name)) : nullptr;
  if (component == nullptr) {
    StreamMgr_print_error(StreamMgr_of(env),
                          "Error: The specified component %s does not belong to the zelk specification\n",
                          name != nullptr ? name : "");
    leave(env);
  }
  return component;
}

ZelkContract_ptr zelk_cmd_named_contract(ZelkCmdOpts_ptr opts, ZelkComponent_ptr component, const char* comp_name)
{
  const char* contract_name = ZelkCmdOpts_get_string(opts, 'C');
  if (contract_name == nullptr) return nullptr;
  TarvoEnv_ptr env = ZelkCmdOpts_get_env(opts);
  ZelkContract_ptr contract = ZelkComponent_get_contract(component, Zelk_atom(env, contract_name));
  if (contract == nullptr) {
    StreamMgr_print_error(StreamMgr_of(env), "Error: the specified contract %s does not belong to component %s\n",
                          contract_name, comp_name);
    leave(env);
  }
  return contract;
}

// Builds the specification without the check that every architectural
// parameter has a value and without the second compilation phase.
ZelkSpec_ptr zelk_cmd_instantiate_zelk(ZelkCmdOpts_ptr opts)
{
  TarvoEnv_ptr env = ZelkCmdOpts_get_env(opts);
  ZelkSpec_ptr spec = ZelkCompile_compile_partial(ZelkSpec_create(env), zelk_parsed);
  if (spec == nullptr) leave(env);
  ZelkInstantiator_ptr inst = ZelkInstantiator_create(spec, nullptr);
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] { ZelkInstantiator_instantiate(inst); });
  if (!ok) {
    ZelkInstantiator_destroy(inst);
    leave(env);
  }
  spec = ZelkInstantiator_get_zelk_spec(inst);
  ZelkInstantiator_set_zelk_spec(inst, nullptr);
  ZelkInstantiator_destroy(inst);
  ZelkSpec_normalize(spec);
  ZelkCmdState_ptr state = state_of(env);
  ZelkCmdState_set_zelk(state, spec);
  ZelkCmdState_set_is_zelk_built(state, true);
  return spec;
}

/* --------------------------------------------------------------- commands */

int zelk_cmd_go_zelk(TarvoEnv_ptr env, int argc, char** argv)
{
  ZelkCmdState_ptr state = state_of(env);
  if (ZelkCmdState_is_zelk_built(state)) {
    if (opt_verbose_level_ge(OptsHandler_of(env), 1)) {
      StreamMgr_print_error(StreamMgr_of(env), "warning: the zelk model has already been built\n");
    }
    return 0;
  }
  ZelkCmdOpts_ptr opts = ZelkCmdOpts_create(env, argv[0], "hi:", "[-h] [-i <file>]");
  return guarded(env, opts, [&] {
    const int r = ZelkCmdOpts_get_opts(opts, argc, argv);
    if (r != 0) return r;
    ZelkCmdOpts_precondition_jov(opts);
    const char* path = ZelkCmdOpts_get_string(opts, 'i');
    if (ZelkParser_ReadJOVFromFile(env, path, false) != 0) return 1;
    ZelkCmdState_set_jov_model(state, path);
    zelk_cmd_compile_zelk(opts);
    return 0;
  });
}

int zelk_cmd_zelk_check_syntax(TarvoEnv_ptr env, int argc, char** argv)
{
  ZelkCmdOpts_ptr opts = ZelkCmdOpts_create(env, argv[0], "hi:p:Q", "(-i <file> | -p <string>) [-Q]");
  return guarded(env, opts, [&] {
    if (ZelkCmdOpts_get_opts(opts, argc, argv) != 0) leave(env);
    if (ZelkCmdState_is_zelk_built(state_of(env))) ZelkCmdOpts_precondition_jov(opts);
    zelk_cmd_parse_jov_model(opts);
    if (ZelkCmdOpts_get_string(opts, 'p') == nullptr) {
      if (ZelkCmdOpts_get_flag(opts, 'Q')) zelk_cmd_instantiate_zelk(opts);
      else zelk_cmd_compile_zelk(opts);
    }
    StreamMgr_print_output(StreamMgr_of(env), "Success: the jov specification is syntactically correct\n");
    return 0;
  });
}

int zelk_cmd_zelk_print_info(TarvoEnv_ptr env, int argc, char** argv)
{
  ZelkCmdOpts_ptr opts = ZelkCmdOpts_create(env, argv[0], "hi:", "[-h] [-i <file>]");
  int r = 0;
  if (!ErrorMgr_protect(ErrorMgr_of(env), [&] { r = ZelkCmdOpts_get_opts(opts, argc, argv); })) {
    ZelkCmdOpts_destroy(opts);
    leave(env);
  }
  if (r != 0) {
    ZelkCmdOpts_destroy(opts);
    leave(env);
  }
  return guarded(env, opts, [&] {
    ZelkSpec_ptr spec = zelk_cmd_current_zelk(opts);
    ZelkSpec_print_info(spec);
    return 0;
  });
}

int zelk_cmd_zelk_validate_xml(TarvoEnv_ptr env, int argc, char** argv)
{
  ZelkCmdOpts_ptr opts = ZelkCmdOpts_create(env, argv[0], "hx:s:", "[-h] -x -s");
  int r = 0;
  if (!ErrorMgr_protect(ErrorMgr_of(env), [&] { r = ZelkCmdOpts_get_opts(opts, argc, argv); }) || r != 0) {
    ZelkCmdOpts_destroy(opts);
    leave(env);
  }
  return guarded(env, opts, [&] {
    CheckRefinementResult_validate_xml(env, ZelkCmdOpts_get_string(opts, 'x'), ZelkCmdOpts_get_string(opts, 's'));
    return 0;
  });
}

/* ---------------------------------------------------------- init and quit */

void Zelk_Cmd_init(TarvoEnv_ptr env)
{
  for (const CommandEntry& c : kCommands) Cmd_CommandAdd(env, c.name, c.handler, 0, false);
  ZelkPkg_state_env_init(env);
  ZelkOpt_init_cmd_opt();
  for (const HelpEntry& h : kHelp) cmd_help_add(env, h.name, h.text);
  for (const HelpEntry& a : kHelpAliases) cmd_help_add(env, a.name, help_text(a.text));
  zelk_cmd_help_analyses_init(env);
  Recept_init_cmd(env);
}

void Zelk_Cmd_quit(TarvoEnv_ptr env)
{
  for (const HelpEntry& h : kHelp) free(cmd_help_remove(env, h.name));
  for (const HelpEntry& a : kHelpAliases) free(cmd_help_remove(env, a.name));
  zelk_cmd_help_analyses_quit(env);
  Recept_quit_cmd(env);
  ZelkPkg_state_env_quit(env);
  for (const CommandEntry& c : kCommands) {
    if (!Cmd_CommandRemove(env, c.name)) break;
  }
}
