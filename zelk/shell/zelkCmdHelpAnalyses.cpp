// Help entries of the contract analyses: diagnosis on traces, parametric
// architectures and tightening. The hidden commands _zelk_split_contracts,
// _zelk_generate_tighten_script and _zelk_write_constraint_2_behaviour_model
// have no entry.
#include <cstdlib>

#include "tarvo/shell/cmd/cmd.h"

namespace {

// One help page as plain data. There is no constructor, so the entries of the table are filled by
// position: name first, then text. Both fields have the same type, and the compiler would not
// notice if they were swapped. Both point to string literals, which last as long as the program
// and must never be passed to free.
struct HelpEntry {
  // The key under which the page is added and later removed. The text repeats it twice, after
  // "Command" and after "usage:", so renaming a command takes three edits in its entry.
  const char* name;
  // The complete page, with its line breaks already in it; nothing here wraps or formats it. An
  // edited sentence therefore needs its \n moved by hand to keep the lines short.
  const char* text;
};

// The pages are written out by hand and not derived from an option table, so a change to a
// command's options, valid values or defaults must be repeated here. The default of 256 for -b,
// for example, is plain text in two entries. The compiler joins neighbouring literals without
// adding anything between them, so spaces and \n at the edges of the pieces count: "usage:
// zelk_debug_property " needs its last space to stay apart from "[-h]". The comma after the name
// matters too: without it the name and the text would merge into one string and the text field
// would be null.
const HelpEntry kHelp[] = {
    {"zelk_debug_property",
     "Command zelk_debug_property: explain the verdict of a property on its\ntrace.\n\nusage: zelk_debug_property "
     "[-h] [-n | -P] [-s]\n\nEvaluates, on the trace of a property, the formulas involved in its\nverdict down to "
     "their sub-formulas: for a proof obligation the\nassumption and guarantee of the contract and of each refining\n"
     "sub-contract, for a validation property its formulas and assertion.\nWithout -n and -P every NOT OK proof "
     "obligation and entailment is\nexplained. Command options:\n\n    -h\n\n    Prints the command usage.\n\n"
     "    -n index\n\n    Debugs only the property numbered \"index\".\n\n    -P \"name\"\n\n    Debugs only the "
     "property named \"name\".\n\n    -s\n\n    Prints only the formulas that are not satisfied.\n\nSide Effects:"},
    {"zelk_check_ltlspec_on_trace",
     "Command zelk_check_ltlspec_on_trace: check LTL formulas on a trace.\n\nusage: zelk_check_ltlspec_on_trace "
     "[-h] [-i] [-n <number> | -P <name> | [[-c <name>] -p \"expr\"]]]\n[-l loopback] trace_number\n\nEvaluates a "
     "stored property, a given formula, or every contract\nassumption and guarantee on a stored looping trace; the "
     "answers are\nremembered by the properties. Command options:\n\n    -h\n\n    Prints the command usage.\n\n"
     "    -i\n\n    Forces the use of the SMT solver.\n\n    -n number\n\n    Checks only the property with the "
     "given index.\n\n    -P name\n\n    Checks only the property with the given name.\n\n    -c name\n\n    The "
     "component of the formula given with -p [default=system].\n\n    -p \"expr\"\n\n    Checks the given formula.\n\n"
     "    -l loopback\n\n    The loopback to use [default=the first of the trace].\n\n    trace_number\n\n    The "
     "trace to check.\n\nSide Effects:"},
    {"zelk_tighten_contract_refinement",
     "Command zelk_tighten_contract_refinement: tighten a contract refinement.\n\nusage: "
     "zelk_tighten_contract_refinement -C <string> [-h] [-c <name>] [-g <string>]\n[-i <file>] [-f <string>] [-o "
     "<file>] [-s]\n\nLooks for weaker assumptions of the refined contract and weaker\nguarantees of the refining "
     "sub-contracts (top-down), or stronger\nguarantees and stronger assumptions (bottom-up), that keep the\n"
     "refinement correct. Command options:\n\n    -C string\n\n    The contract to tighten.\n\n    -c name\n\n    "
     "The component of the contract [default=system].\n\n    -g string\n\n    The approach: w (top-down) or s "
     "(bottom-up) [default=w].\n\n    -i file\n\n    Reads the specification from the specified file.\n\n    -f "
     "string\n\n    Output format: text, xml, xml_no_text [default=text].\n\n    -o file\n\n    The output file "
     "[default=stdout].\n\n    -s\n\n    Keeps correct the refinements of the other contracts that share\n    a "
     "sub-contract with it.\n\nSide Effects:"},
    {"zelk_check_param_refinement",
     "Command zelk_check_param_refinement: check the contract refinements of\na parametric architecture for every "
     "parameter configuration.\n\nusage: zelk_check_param_refinement [-C <string>] [-h] [-i <file>] [-k <int>] "
     "[-a <string> [-t <id>]] [-f <string>] [-o <file>] [-s] [-b <int>]\n\nChecks every proof obligation of the "
     "refined contracts (plain contracts\nand parametric contract families) for every assignment of the\n"
     "architecture parameters that satisfies the parameter assumptions, and\ngives for each obligation the "
     "parameter values where it holds and\nwhere it fails. Parameters of integer or real type need the SMT\n"
     "solver. When no structure depends on the parameters (they are only\n"
     "read by formulas), each obligation is checked once for all\n"
     "configurations, the parameters being frozen variables; otherwise\n"
     "every configuration is instantiated and checked. Command options:\n\n    -i file\n\n    Reads the specification from the specified file.\n\n    "
     "-c name\n\n    Checks the specified component [default=system].\n\n    -C string\n\n    Checks just the "
     "specified contract of the component.\n\n    -O\n\n    Checks only the component, not its subcomponents."
     "\n\n    -a string\n\n    Selects the engine: auto, bdd, bmc [default=auto].\n\n    -k int\n\n    The "
     "bound of bounded model checking.\n\n    -b int\n\n    The largest number of configurations of a component "
     "[default=256].\n\n    -f string\n\n    Output format: text, xml, xml_no_text [default=text].\n\n    "
     "-o file\n\n    The output file [default=stdout].\n\nSide Effects: the results are kept; a later run "
     "without -C on the same\nspecification prints them again once every refinement was checked."},
    {"zelk_instantiate_parametric_arch",
     "Command zelk_instantiate_parametric_arch: instantiate a parametric\narchitecture.\n\nusage: "
     "zelk_instantiate_parametric_arch (-I <file> | -p <string>) -i <file> -o <file>\n\nGives the architecture "
     "parameters their values, writes the plain\nspecification and keeps it as the current one. Command options:\n\n"
     "    -i file\n\n    Reads the specification from the specified file.\n\n    -I file\n\n    Reads the parameter "
     "values from the file (\"n = 2, s[0].k = 1\").\n\n    -p string\n\n    Reads the parameter values from the "
     "string.\n\n    -o file\n\n    The output file [default=stdout].\n\nSide Effects:"},
    {"zelk_instantiate_automatically_arch",
     "Command zelk_instantiate_automatically_arch: instantiate a parametric\narchitecture for every configuration."
     "\n\nusage: zelk_instantiate_automatically_arch (-I <file> | -p <string>) -i <file> [-b <int>]\n\nWrites one "
     "specification (instantiated_<n>.jov) and its values\n(instantiated_<n>.csv) for every assignment of the "
     "architecture\nparameters that satisfies the parameter assumptions. Parameters of\ninteger type need the SMT "
     "solver. Command options:\n\n    -i file\n\n    Reads the specification from the specified file.\n\n    -I "
     "file\n\n    Values given to some parameters.\n\n    -p string\n\n    Values given to some parameters.\n\n    "
     "-b int\n\n    The largest number of configurations [default=256].\n\nSide Effects:"},
    {"zelk_get_required_arch_params",
     "Command zelk_get_required_arch_params: list the architecture parameters\nthat need a value.\n\nusage: "
     "zelk_get_required_arch_params -i <file> -o <file> [-X]\n\nCommand options:\n\n    -i file\n\n    Reads the "
     "specification from the specified file.\n\n    -o file\n\n    The output file [default=stdout].\n\n    -X\n\n    "
     "Shows the parameters of consecutive array elements as one range.\n\nSide Effects:"},
    {"zelk_write_anonymized_models",
     "Command zelk_write_anonymized_models: write the specification and the\nleaf models with anonymous names.\n\n"
     "usage: zelk_write_anonymized_models [-h] [-i <file>] [-m <file>] [-d <file>]\n\nWrites "
     "<specification>_anonymous.jov, in which every identifier is\nreplaced by a meaningless one, and with -m the flat "
     "model of each\nmapped leaf implementation with the same replacement names. Command\noptions:\n\n    -i file\n\n"
     "    Reads the specification from the specified file.\n\n    -m file\n\n    The mapping of leaf components to "
     "their SMV models.\n\n    -d file\n\n    Writes the map from the real to the anonymous names.\n\nSide "
     "Effects:"},
};

}  // namespace

// Adds the pages to the given environment, one call for each entry and in table order. The array
// takes its size from its initializer, so a new entry is registered here and removed by the quit
// function with no other edit. The pages are registered as finished text, whereas the pages of the
// other contract commands are registered with a generator that builds them on request.
void zelk_cmd_help_analyses_init(TarvoEnv_ptr env)
{
  // The entry is taken by reference, so h.name and h.text are the table's own pointers and remain
  // valid after the loop and after this function returns.
  for (const HelpEntry& h : kHelp) cmd_help_add(env, h.name, h.text);
}

// The counterpart of the init function, to be called with the same environment. Both walk the same
// table, so the names removed are exactly the names added. The table itself is constant and is not
// changed by this, so its entries are still there if the pages are to be added again.
void zelk_cmd_help_analyses_quit(TarvoEnv_ptr env)
{
  // What gets freed is the pointer that cmd_help_remove hands back, so the caller owns the removed
  // entry's result and dropping the free would leak it. A null result is harmless, since free
  // ignores it.
  for (const HelpEntry& h : kHelp) free(cmd_help_remove(env, h.name));
}
