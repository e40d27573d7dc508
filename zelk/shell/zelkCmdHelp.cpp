// Help pages of the contract commands, made from their usage tables.
#include "zelk/shell/zelkCmdHelp.h"

#include <cstdlib>
#include <cstring>

#include "tarvo/shell/cmd/cmd.h"
#include "zelk/core/recept/recept.h"
#include "zelk/shell/zelkCmdOpts.h"

namespace {

struct HelpPage {
  const char* key;
  const char* command;  // whose usage the page lists
  const char* title;
  const char* description;
  const char* side_effects;
};

const HelpPage kPages[] = {
    {"zelk_check_refinement", "zelk_check_refinement",
     "check recursively the\n"
     "component contracts refinement.",
     "Check recursively the component contracts refinement.\n"
     "\n"
     "For each refined contract of the component (-c, the system by default)\n"
     "and of the components below it, checks that the refining contracts\n"
     "give the refined one (the implementation check) and that each refining\n"
     "contract gets its assumption from the others and the environment (the\n"
     "environment checks). Each check ends in [OK], [NOT OK, and trace N is a\n"
     "ctx] (a counterexample, printed before it and kept as trace N), [BOUND\n"
     "OK] (no counterexample up to the bound -k, nothing proved) or\n"
     "[UNKNOWN]; a summary line ends the run. The text goes to the shell's\n"
     "output; -f xml writes the same verdicts into an XML document.",
     "the result of a check of the whole tree is kept; a later call\n"
     "that asks the same question (engine, bound and options) prints it\n"
     "again instead of checking. Checks of one contract (-C) with the same\n"
     "engine and bound add their verdicts to it, and their summary line is\n"
     "that of the whole result: after a whole-tree check that failed, a -C\n"
     "check whose own checks all hold still ends \"Summary: some checks\n"
     "failed.\". reset forgets the result."},
    {"zelk_compute_fault_tree", "zelk_compute_fault_tree",
     "contract-based fault tree analysis.",
     "Extends every contract with a failure port for its guarantee and one for\n"
     "its assumption, and computes, for each refinement, the combinations of\n"
     "subcontract failures under which the refined contract fails. The local\n"
     "dependencies are chained into one fault tree for each contract of the\n"
     "system component. Discrete time only (set zelk_discrete_time).",
     "writes the fault-tree tables next to the specification."},
    {"_zelk_generate_miter", "_zelk_generate_miter",
     "miter of a specification and its leaf\n"
     "implementations",
     "Builds a specification in which every leaf component appears twice, a\n"
     "reference copy and a faulty copy, with their outputs compared; the leaf\n"
     "models are copied with their fault variables, and the fault list, the\n"
     "new mapping file and (with modular abstraction) a variable ordering\n"
     "are written beside the mapping file. Discrete time only\n"
     "(set zelk_discrete_time).",
     ""},
    {"zelk_print_proof_obligations", "zelk_print_proof_obligations",
     "print the proof\n"
     "obligation corresponding to a component contracts\n"
     "refinement.",
     "Builds recursively the proof obligations corresponding to\n"
     "the component contracts refinement.",
     ""},
    {"zelk_check_implementation", "zelk_check_implementation",
     "check the contracts of a leaf\n"
     "component on an implementation.",
     "Reads the implementation of a leaf component (-I: an SMV model, or in\n"
     "hybrid time a hybrid-language model), checks that its main module\n"
     "matches the component's interface, and checks each contract guarantee,\n"
     "under its assumption, on the implementation. The component is the one\n"
     "of -c, by default the one named like the -I file (Tank for\n"
     "impl/Tank.lumo). Each contract ends in [OK], [NOT OK] (after the trace\n"
     "that violates it) or [BOUNDED OK] (no violation up to the bound, or no\n"
     "verdict).",
     ""},
    {"zelk_check_syntax", "zelk_check_syntax",
     "parsing, compilation and static checks of a\n"
     "contract specification",
     "Reads a contract specification and checks its syntax, declarations,\n"
     "connections and types; with -p only the syntax of one formula is checked.",
     ""},
    {"zelk_check_validation_prop", "zelk_check_validation_prop",
     "check the validation\n"
     "properties of the specification.",
     "Checks the consistency of a set of formulas, the possibility of a formula\n"
     "given a set of formulas, or the entailment of a formula by a set of\n"
     "formulas. The formulas are named by their ids: contract assumptions and\n"
     "guarantees (c.ASSUMPTION, c.GUARANTEE) and assertions. Without -P and -T\n"
     "every declared validation property is checked.",
     ""},
    {"go_zelk", "go_zelk",
     "parsing, compilation, type checking,\n"
     "syntactic checking",
     "parse a model and type check it",
     ""},
    {"zelk_print_system_implementation", "zelk_print_system_implementation",
     "write the system\n"
     "implementation built from the leaf implementations.",
     "Writes one SMV model of the whole architecture, in which each leaf\n"
     "component is the implementation named in the mapping file.",
     ""},
    {"zelk_print_info", "_zelk_print_info",
     "statistics of the contract specification",
     "Prints the number of components, ports, contracts and refinements of\n"
     "the current specification, reading and compiling one when none is built.",
     ""},
    {"zelk_check_receptiveness", "zelk_check_receptiveness",
     "check the receptiveness of a leaf\n"
     "component implementation.",
     "Checks that, as long as the assumption of each contract holds, the SMV\n"
     "implementation accepts every value of the input ports of the component.\n"
     "Discrete time only (set zelk_discrete_time).",
     ""},
    {"zelk_check_consistency", "zelk_check_consistency",
     "check the consistency of the\n"
     "component contracts.",
     "Checks, for every component, that each assumption and each guarantee\n"
     "of its contracts and its constraint can be satisfied. With -j it checks\n"
     "instead, per contract, the assumption and the guarantee together and,\n"
     "per composite component, one formula for each refined contract in\n"
     "order: its assumption, the constraint, and the assumptions and\n"
     "guarantees of the sub-contracts that refine it and the refined\n"
     "contracts before it. A formula that cannot be satisfied is printed\n"
     "with the component it belongs to.",
     ""},
    {"zelk_validate_xml", "_zelk_validate_xml",
     "validation of an XML document against an XML\n"
     "Schema",
     "Validates the document against the schema and fails when it is not\n"
     "valid.",
     ""},
    {"zelk_check_composite_impl", "zelk_check_composite_impl",
     "compositional check of a system\n"
     "implementation.",
     "Checks the contract refinement of the architecture, then the\n"
     "implementation of every leaf component named in the mapping file\n"
     "against its contracts; with -M, the system model built from the leaf\n"
     "implementations against the system's contracts. The leaf checks -S\n"
     "full and -S receptiveness are refused in hybrid time and with -a kzeno.",
     ""},
    {"zelk_write_anonymized_models", "zelk_write_anonymized_models",
     "write the specification and the\n"
     "leaf models with anonymous names.",
     "Writes <specification>_anonymous.jov, in which every identifier is\n"
     "replaced by a meaningless one, and with -m the flat model of each\n"
     "mapped leaf implementation with the same replacement names. Not in\n"
     "timed time (set zelk_timed).",
     ""},
    {"zelk_print_implementation_template", "zelk_print_implementation_template",
     "write an implementation\n"
     "template for leaf components.",
     "Writes, for each leaf component, an SMV model that declares the\n"
     "component's interface: a module named like the component, with the\n"
     "input ports as its parameters, instantiated in main. Each file is\n"
     "named after its component, or as the mapping file says. In hybrid time the\n"
     "template is a hybrid-language model (\".lumo\"): main declares the discrete\n"
     "inputs and one process of the component's module with the outputs and\n"
     "continuous inputs, shown in main through defines; the contracts are\n"
     "comments.",
     ""},
    {"zelk_show_traces", "zelk_show_traces",
     "print the traces produced by the\n"
     "contract checks.",
     "Prints a stored trace, or all of them, followed by the component\n"
     "and the check that produced it.",
     ""},
    {"zelk_show_property", "zelk_show_property",
     "print the contract properties.",
     "Lists the properties stored by the contract checks, with their\n"
     "status, filtered by component, category and status.",
     ""},
    {"zelk_check_ltlspec_on_trace", "zelk_check_ltlspec_on_trace",
     "check LTL formulas on a trace.",
     "Evaluates a stored property, a given formula, or every contract\n"
     "assumption and guarantee on a stored looping trace; the answers are\n"
     "remembered by the properties. The formula of -p is written in the LTL\n"
     "of the model language (G, F, X, U, Y, O, H, S, &, |, !). Traces over\n"
     "integer or real ports (also with -i), traces of timed time, and in\n"
     "hybrid time the traces of a specification with continuous ports,\n"
     "derivatives or event clocks are refused.",
     ""},
    {"zelk_debug_property", "zelk_debug_property",
     "explain the verdict of a property on its\n"
     "trace.",
     "Evaluates, on the trace of a property, the formulas involved in its\n"
     "verdict down to their sub-formulas: for a proof obligation the\n"
     "assumption and guarantee of the contract and of each refining\n"
     "sub-contract, for a validation property its formulas and assertion.\n"
     "Without -n and -P every NOT OK proof obligation and entailment is\n"
     "explained. Traces over integer or real ports, traces of timed time,\n"
     "and in hybrid time the traces of a specification with continuous\n"
     "ports, derivatives or event clocks are refused.",
     ""},
    {"zelk_tighten_contract_refinement", "zelk_tighten_contract_refinement",
     "tighten a contract refinement.",
     "Looks for weaker assumptions of the refined contract and weaker\n"
     "guarantees of the refining sub-contracts (top-down), or stronger\n"
     "guarantees and stronger assumptions (bottom-up), that keep the\n"
     "refinement correct. Discrete time only (set zelk_discrete_time), over\n"
     "ports of finite types (boolean, ranges, enumerations).",
     ""},
    {"zelk_instantiate_parametric_arch", "zelk_instantiate_parametric_arch",
     "instantiate a parametric\n"
     "architecture.",
     "Gives the architecture parameters their values, writes the plain\n"
     "specification and keeps it as the current one.",
     ""},
    {"zelk_instantiate_automatically_arch", "zelk_instantiate_automatically_arch",
     "instantiate a parametric\n"
     "architecture for every configuration.",
     "Writes one specification (instantiated_<n>.jov) and its values\n"
     "(instantiated_<n>.csv) for every assignment of the architecture\n"
     "parameters that satisfies the parameter assumptions. Parameters of\n"
     "integer type need the SMT solver.",
     ""},
    {"zelk_get_required_arch_params", "zelk_get_required_arch_params",
     "list the architecture parameters\n"
     "that need a value.",
     "Lists the architecture parameters of a parametric specification that\n"
     "have no value, written to the output file.",
     ""},
    {"zelk_check_param_refinement", "zelk_check_param_refinement",
     "check the contract refinements of\n"
     "a parametric architecture for every parameter configuration.",
     "Checks every proof obligation of the refined contracts (plain contracts\n"
     "and parametric contract families) for every assignment of the\n"
     "architecture parameters that satisfies the parameter assumptions, and\n"
     "gives for each obligation the parameter values where it holds and\n"
     "where it fails. Parameters of integer or real type need the SMT\n"
     "solver. When no structure depends on the parameters (they are only\n"
     "read by formulas), each obligation is checked once for all\n"
     "configurations, the parameters being frozen variables; otherwise\n"
     "every configuration is instantiated and checked.",
     "the results are kept; a later run without -C on the same\n"
     "specification, with the same engine and bounds, prints them again once\n"
     "every refinement was checked."},
    {"_zelk_validate_async", "_zelk_validate_async",
     "self-check of the asynchronous composition",
     "Checks, on witness traces of every contract, that the guarantees\n"
     "rewritten for stuttering agree with the plain ones.",
     ""},
    {"_recept_edit_uncontrollables", "_recept_edit_uncontrollables",
     "edit the list of uncontrollable\n"
     "variables of the receptiveness check",
     "Adds a variable of the loaded model to the list of uncontrollable\n"
     "(input) variables, removes one from it, or prints the list.",
     ""},
    {"_recept_check_receptiveness", "_recept_check_receptiveness",
     "check the receptiveness of the\n"
     "loaded model",
     "Checks that, as long as the assumption holds, the loaded model accepts\n"
     "every value of the uncontrollable variables, at the first step and at\n"
     "every later step.",
     ""},
    {"_zelk_print_info", "_zelk_print_info",
     "statistics of the contract specification",
     "Prints the number of components, ports, contracts and refinements of\n"
     "the current specification, reading and compiling one when none is built.",
     ""},
    {"_zelk_validate_xml", "_zelk_validate_xml",
     "validation of an XML document against an XML\n"
     "Schema",
     "Validates the document against the schema and fails when it is not\n"
     "valid.",
     ""},
    {"_zelk_split_contracts", "_zelk_split_contracts",
     "split the contracts of the system\n"
     "component",
     "Writes to tmp.jov the specification in which every contract of the\n"
     "system component is split into one contract per conjunct of its\n"
     "guarantee.",
     ""},
    {"_zelk_generate_tighten_script", "_zelk_generate_tighten_script",
     "write scripts that tighten every\n"
     "contract refinement",
     "Writes, for every refined contract, a command script that checks its\n"
     "refinement, tightens it top-down and bottom-up, and checks the\n"
     "tightened specifications again.",
     ""},
    {"_zelk_write_constraint_2_behaviour_model", "_zelk_write_constraint_2_behaviour_model",
     "write the specification\n"
     "with constraints turned into behaviour",
     "Writes the current specification with the CONSTRAINT of every refined\n"
     "component turned into behaviour (to tmp.jov without -o).",
     ""},
};

const HelpPage* page_of(const char* key)
{
  for (const HelpPage& p : kPages) {
    if (strcmp(p.key, key) == 0) return &p;
  }
  return nullptr;
}

char* generate(TarvoEnv_ptr env, const char* key)
{
  const HelpPage* page = page_of(key);
  ZelkUsage usage;
  if (page == nullptr || !zelk_cmd_usage_of(env, page->command, &usage)) return nullptr;
  return strdup(ZelkUsage_help_page(page->command, page->title, usage, page->description, page->side_effects).c_str());
}

}  // namespace

bool zelk_cmd_usage_of(TarvoEnv_ptr env, const char* command, ZelkUsage* usage)
{
  if (ZelkCmdOpts_is_known_command(command)) {
    ZelkCmdOpts_ptr opts = ZelkCmdOpts_create_for(env, command);
    *usage = ZelkCmdOpts_usage(opts);
    ZelkCmdOpts_destroy(opts);
    return true;
  }
  const std::string c = command;
  if (c == "zelk_show_traces") *usage = zelk_cmd_show_traces_usage();
  else if (c == "zelk_check_ltlspec_on_trace") *usage = zelk_cmd_check_ltlspec_on_trace_usage();
  else if (c == "_recept_edit_uncontrollables") *usage = Recept_edit_uncontrollables_usage();
  else if (c == "_recept_check_receptiveness") *usage = Recept_check_receptiveness_usage();
  else return false;
  return true;
}

std::vector<std::string> zelk_cmd_help_keys()
{
  std::vector<std::string> keys;
  for (const HelpPage& p : kPages) keys.emplace_back(p.key);
  return keys;
}

void zelk_cmd_help_init(TarvoEnv_ptr env)
{
  for (const HelpPage& p : kPages) cmd_help_add_generator(env, p.key, generate);
}

void zelk_cmd_help_quit(TarvoEnv_ptr env)
{
  for (const HelpPage& p : kPages) free(cmd_help_remove(env, p.key));
}
