// zelk_check_validation_prop: checks the validation properties declared in
// the specification, or one built from the command's options, or the
// consistency of every component's contracts and assertions.
#include <cstdlib>
#include <string>

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Olist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/hrc/HrcNode.h"
#include "zelk/core/Zelk2Hrc.h"
#include "zelk/core/ZelkCheckValidationProp.h"
#include "zelk/core/ZelkCmdState.h"
#include "zelk/core/ZelkComponent.h"
#include "zelk/core/ZelkContract.h"
#include "zelk/core/ZelkSpec.h"
#include "zelk/core/ZelkSyntacticCheck.h"
#include "zelk/core/ZelkValidationProp.h"
#include "zelk/core/ZelkValidationPropResolve.h"
#include "zelk/core/dumpers/CheckValidationPropDumper.h"
#include "zelk/core/dumpers/ZelkOutputMgr.h"
#include "zelk/core/parser/zelkParser.h"
#include "zelk/core/prop/ZelkProp.h"
#include "zelk/core/reqan/ZelkSat.h"
#include "zelk/core/utils/ZelkCommand.h"
#include "zelk/core/utils/ZelkNode.h"
#include "zelk/core/utils/ZelkWarning.h"
#include "zelk/core/zelkPkg.h"
#include "zelk/shell/zelkCmdOpts.h"


namespace {

// Checks validation properties in one of four ways: one declared property by name, one assembled
// from the options, the consistency of all components, or every declared property. The handler
// parses the options, opens the report, then resolves the property and decides whether the check
// needs the whole architecture. The two scanning helpers answer that question for modes that cover
// many properties at once. The hierarchy must be prepared before a check starts, since the check
// receives it as an argument, and the dumper begins only after that. Clean-up happens after the
// protected body and copes with a stop at any point in it.
int kind_of(const std::string& t)
{
  if (t == "consistency") return ZELK_VALIDATION_CONSISTENCY;
  if (t == "possibility") return ZELK_VALIDATION_POSSIBILITY;
  if (t == "entailment") return ZELK_VALIDATION_ENTAILMENT;
  // Stands for an unknown type. The caller compares with 0, so none of the validation kinds may
  // have that value. The comparison is exact: "Consistency" is unknown too.
  return 0;
}

// Whether some component has a refinement-level assertion, or a contract
// whose assumption or guarantee, that names symbols below its
// subcomponents.
bool any_comp_requires_whole_arch(ZelkSpec_ptr spec)
{
  // Stops at the first hit, because one formula that reaches too deep is enough to need the whole
  // system. An empty specification gives false.
  for (Oiter ci = Olist_first(ZelkSpec_get_component_list(spec)); !Oiter_is_end(ci); ci = Oiter_next(ci)) {
    auto c = (ZelkComponent_ptr)Oiter_element(ci);
    for (Oiter it = Olist_first(ZelkComponent_get_ltlspec_ref_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      // An assertion is (id . formula) under its context.
      auto a = (node_ptr)Oiter_element(it);
      if (ZelkSyntacticCheck_contains_subsubcomponent_symbols(c, cdr(car(a)))) return true;
    }
    for (Oiter it = Olist_first(ZelkComponent_get_contract_list(c)); !Oiter_is_end(it); it = Oiter_next(it)) {
      auto k = (ZelkContract_ptr)Oiter_element(it);
      // Either side of the contract is enough; the guarantee is examined only when the assumption
      // stays within reach.
      if (ZelkSyntacticCheck_contains_subsubcomponent_symbols(c, ZelkContract_get_assumption(k)) ||
          ZelkSyntacticCheck_contains_subsubcomponent_symbols(c, ZelkContract_get_guarantee(k))) {
        return true;
      }
    }
  }
  return false;
}

// Tells whether some declared validation property, in any component, needs the whole architecture.
// It serves the mode that checks all of them with one shared context.
bool any_prop_requires_whole_arch(TarvoEnv_ptr env, ZelkSpec_ptr spec)
{
  for (Oiter ci = Olist_first(ZelkSpec_get_component_list(spec)); !Oiter_is_end(ci); ci = Oiter_next(ci)) {
    auto c = (ZelkComponent_ptr)Oiter_element(ci);
    hash_ptr props = ZelkComponent_get_validation_props_assoc(c);
    st_generator* gen;
    void* key;
    void* value;
    bool found = false;
    st_foreach_item(props, gen, &key, &value)
    {
      // The loop is left to run to its end, since that is when the st iteration frees its
      // generator; returning from inside would leak it. Once found is set, the remaining
      // properties are skipped cheaply.
      if (!found && ZelkValidationProp_prop_requires_check_whole_arch(env, (ZelkValidationProp_ptr)value)) found = true;
    }
    if (found) return true;
  }
  return false;
}

}  // namespace

int zelk_cmd_zelk_check_validation_prop(TarvoEnv_ptr env, int argc, char** argv)
{
  ZelkCmdOpts_ptr opts = ZelkCmdOpts_create_for(env, "zelk_check_validation_prop");
  StreamMgr_ptr streams = StreamMgr_of(env);
  ErrorMgr_ptr errors = ErrorMgr_of(env);
  // All four are filled inside the protected body and released after it. They stay null when an
  // error comes first, and hrc and translator also stay null when no whole-architecture check is
  // needed.
  ZelkOutputMgr_ptr manager = nullptr;
  CheckValidationPropDumper_ptr dumper = nullptr;
  Zelk2Hrc_ptr translator = nullptr;
  HrcNode_ptr hrc = nullptr;
  int result = 0;
  int status = 0;

  const bool ok = ErrorMgr_protect(errors, [&] {
    const int parsed = ZelkCmdOpts_get_opts(opts, argc, argv);
    // Each non-zero parse result leads to status 1, the usage outcome included.
    if (parsed != 0) ErrorMgr_tarvo_exit(errors, 1);
    ZelkSpec_ptr spec = zelk_cmd_current_zelk(opts);
    const int algorithm = ZelkCmdOpts_precondition_algorithm(opts, spec);
    // Done before the output manager exists, so an unavailable engine is met before any report is
    // begun.
    ZelkSat_check_engine_available(spec, algorithm);
    if (zelk_cmd_parse_and_set_time_port(env, spec, opts) != 0) ErrorMgr_tarvo_exit(ErrorMgr_of(env), 1);
    const char* P = ZelkCmdOpts_get_string(opts, 'P');
    const char* T = ZelkCmdOpts_get_string(opts, 'T');
    const char* c_opt = ZelkCmdOpts_get_string(opts, 'c');
    const char* r_opt = ZelkCmdOpts_get_string(opts, 'r');
    const char* p_opt = ZelkCmdOpts_get_string(opts, 'p');
    const bool unsat_cores = ZelkCmdOpts_get_flag(opts, 'u');
    const bool summary = ZelkCmdOpts_get_flag(opts, 's');
    const bool w_given = ZelkCmdOpts_get_flag(opts, 'w');
    // Passed to the checks together with hrc. Both are set in prepare_whole_arch and nowhere else,
    // so a true flag comes with a prepared hierarchy.
    bool whole_arch = false;

    manager = ZelkOutputMgr_create(env, ZelkCmdOpts_get_int(opts, 'f'));
    ZelkOutputMgr_set_output_filename(manager, ZelkCmdOpts_get_string(opts, 'o'));
    ZelkOutputMgr_begin(manager);
    // The dumper is created now but begun only in the branch that runs a check, once its settings
    // are final.
    dumper = CheckValidationPropDumper_create(env, manager, unsat_cores, w_given);
    // Architecture-context checks run over the whole system's hierarchy,
    // contracts included.
    auto prepare_whole_arch = [&] {
      // The translator is stored in the outer variable before the hierarchy is requested, so it is
      // released even if that request fails.
      translator = Zelk2Hrc_create(spec, ZELK2HRC_SYSTEM);
      Zelk2Hrc_set_process_contracts(translator);
      hrc = Zelk2Hrc_get_hrc_node(translator, false);
      whole_arch = true;
    };
    // The automatic switch tells the user first.
    auto automatic_whole_arch = [&] {
      Zelk_warning_or_error_message(env, true,
                                    "Warning: zelk_check_validation_prop requires option -w.\n -w option has been "
                                    "enabled automatically.\n");
      // The dumper was created with w_given false in this case, so it has to be told of the change
      // before it begins.
      CheckValidationPropDumper_set_check_whole_arch(dumper);
      prepare_whole_arch();
    };
    // -w, or the automatic switch when `required` tells that the property
    // needs it.
    auto choose_context = [&](auto required) {
      // The predicate is called only without -w, which saves the scan over the specification when
      // the answer cannot matter.
      if (w_given) prepare_whole_arch();
      else if (required()) automatic_whole_arch();
    };
    // Prints the message and leaves the protected body. The code after each call relies on that,
    // for instance by using a component just tested for null.
    auto fail = [&](const std::string& message) {
      StreamMgr_print_error_text(streams, message.c_str());
      ErrorMgr_tarvo_exit(errors, 1);
    };

    // -P comes first: when it is given, -T is not looked at, and -c only selects the component
    // that declares the property.
    if (P != nullptr) {
      ZelkComponent_ptr component = ZelkSpec_get_system(spec);
      if (c_opt != nullptr) {
        component = ZelkSpec_get_component(spec, Zelk_atom(env, c_opt));
        if (component == nullptr) {
          fail(std::string("Error: the specified component ") + c_opt + " does not belong to zelk specification.\n");
        }
      }
      ZelkValidationProp_ptr vprop = ZelkComponent_get_validation_prop(component, P);
      if (vprop == nullptr) {
        // The printed name is copied into the message and freed before fail, which does not come
        // back.
        char* cname = Zelk_sprint(env, ZelkComponent_get_name(component));
        const std::string m = std::string("Error: ") + P + " is not a validation property in the component " + cname +
                              ".\n";
        free(cname);
        fail(m);
      }
      choose_context([&] { return ZelkValidationProp_prop_requires_check_whole_arch(env, vprop); });
      CheckValidationPropDumper_begin(dumper);
      result = Zelk_CheckValidationProp_check_validation_prop(spec, hrc, algorithm, vprop, whole_arch, unsat_cores,
                                                              summary, dumper);
    } else if (T != nullptr) {
      const int kind = kind_of(T);
      if (kind == 0) fail(std::string("Error: The specified validation type '") + T + "' is incorrect \n");
      const bool c_all = c_opt != nullptr && std::string(c_opt) == "ALL";
      const bool r_all = r_opt != nullptr && std::string(r_opt) == "ALL";
      // This pair checks each component by itself, so no single property is built and the body
      // returns early. That counts as a normal end, and the dumper is ended below.
      if (c_all && r_all) {
        if (kind != ZELK_VALIDATION_CONSISTENCY) {
          fail("Error: option -c ALL -r ALL is valid only for consistency check \n");
        }
        CheckValidationPropDumper_set_comp_consistency_check(dumper);
        choose_context([&] { return any_comp_requires_whole_arch(spec); });
        CheckValidationPropDumper_begin(dumper);
        Zelk_CheckValidationProp_check_all_comps_consistency(spec, hrc, algorithm, whole_arch, unsat_cores,
                                                             summary, dumper);
        return;
      }
      // Reached only when -r is not ALL. Without this test "ALL" would be looked up as the name of
      // a component.
      if (c_all) fail("Error: option -c ALL is valid only for consistency check and option -r ALL\n");
      ZelkComponent_ptr component = ZelkSpec_get_system_component(spec);
      if (c_opt != nullptr) {
        component = ZelkSpec_get_component(spec, Zelk_atom(env, c_opt));
        if (component == nullptr) {
          fail(std::string("Error: The specified component '") + c_opt +
               "' does not belong to the zelk specification\n");
        }
      }
      std::string ids_text = r_opt != nullptr ? r_opt : "";
      // The ids of the chosen component replace the word ALL, and from here on they take the same
      // path as ids typed by the user.
      if (r_all) {
        char* all = ZelkComponent_get_contract_and_ltlspec_ids_as_string(component);
        ids_text = all;
        free(all);
      }
      // Consistency takes -r and refuses -p; possibility and entailment need both. For example,
      // entailment with -p but no -r stops at the missing subset, while entailment with -r but no
      // -p goes to the last branch.
      if (p_opt != nullptr || kind == ZELK_VALIDATION_CONSISTENCY) {
        if (p_opt != nullptr && kind == ZELK_VALIDATION_CONSISTENCY) {
          fail(std::string("Error: assertion/possibility input '") + p_opt +
               "' was given for checking type of validation 'consistency'\n");
        }
        if (r_opt == nullptr) {
          fail(std::string("Error: No subset of properties was given for checking type of validation '") +
               ValidationType_to_str(kind) + "'\n");
        }
      } else {
        fail(std::string("Error: No assertion/possibility was given for checking type of validation '") +
             ValidationType_to_str(kind) + "'\n");
      }
      // The result is left in the global zelk_parsed, which the parsing of -p uses as well. The
      // ids are therefore moved into a list of their own before -p is read.
      if (ZelkParser_ReadPropIdsFromString(env, ids_text.c_str()) != 0) {
        Zelk_warning_or_error_message(env, false, "Error: input properties not wellformed.\n");
        ErrorMgr_tarvo_exit(errors, 1);
      }
      // Holds the normalized ids in the order given. The list is what the property finally
      // receives, so expanded ids have to be in it before the checks start.
      Olist_ptr ids = Olist_create();
      // Released when a check below fails, until the property takes them.
      struct Owner {
        Olist_ptr list;
        ~Owner() { if (list != nullptr) Olist_destroy(list); }
      } owner{ids};
      for (node_ptr l = zelk_parsed; l != nullptr; l = cdr(l)) {
        node_ptr item = ZelkNode_normalize(env, car(l));
        if (item != nullptr && node_get_type(item) == CONS) {
          // An id with iteration bounds: one id per bound value.
          ZelkUtils_expand_iteration_bounds_expression(env, car(item), cdr(item), ids);
        } else {
          Olist_append(ids, item);
        }
      }
      // Runs after the expansion, so each id made from iteration bounds is checked too. The label
      // carries the printed id, as in (Subset props input c.ASSUMPTION), so a message can point to
      // the one at fault.
      for (Oiter it = Olist_first(ids); !Oiter_is_end(it); it = Oiter_next(it)) {
        auto id = (node_ptr)Oiter_element(it);
        char* printed = Zelk_sprint(env, id);
        const std::string name = std::string("'Input_validation_prop' (Subset props input ") + printed + ")";
        free(printed);
        ZelkSyntacticCheck_check_property(spec, component, id, Zelk_atom(env, name.c_str()), false);
      }
      node_ptr assertion = nullptr;
      if (p_opt != nullptr) {
        // Success with nothing parsed is refused as well, because the following lines need a
        // formula.
        if (ZelkParser_ReadJOVFromString(env, p_opt, true) != 0 || zelk_parsed == nullptr) {
          fail("Error: the input value for -p option is wrong\n");
        }
        assertion = ZelkNode_normalize(env, zelk_parsed);
        const char* name = kind == ZELK_VALIDATION_ENTAILMENT ? "'Input_validation_prop' (Entailment input)"
                                                              : "'Input_validation_prop' (Possibility input)";
        ZelkSyntacticCheck_check_property(spec, component, assertion, Zelk_atom(env, name), true);
      }
      // The property's name depends on the options: -r ALL on component A gives "A.all"; a summary
      // with -p x gives "Input_validation_prop x"; otherwise the plain name is used.
      std::string id_name = "Input_validation_prop";
      if (r_all) {
        char* cname = Zelk_sprint(env, ZelkComponent_get_name(component));
        id_name = std::string(cname) + ".all";
        free(cname);
      } else if (summary && p_opt != nullptr) {
        id_name += std::string(" ") + p_opt;
      }
      // Cleared just before the property takes the list. Otherwise the guard would destroy it at
      // the end of this block while the property still refers to it.
      owner.list = nullptr;
      ZelkValidationProp_ptr vprop = ZelkValidationProp_create(env, Zelk_atom(env, id_name.c_str()),
                                                               ZelkComponent_get_name(component), ids, assertion, kind);
      ZelkComponent_add_validation_prop(component, vprop);
      // The property is recorded with the text the user supplied: the ids alone, or a pair of the
      // -p text and the ids. With -r ALL the ids are the expanded ones.
      node_ptr node = Zelk_atom(env, ids_text.c_str());
      if (p_opt != nullptr) node = NodeMgr_find_node(Zelk_nodes(env), CONS, Zelk_atom(env, p_opt), node);
      ZelkSpec_add_validation_property(spec, vprop, node, component, kind);
      // Comes after the property is created, because the question is put to the property itself.
      choose_context([&] { return ZelkValidationProp_prop_requires_check_whole_arch(env, vprop); });
      if (r_all) CheckValidationPropDumper_set_comp_consistency_check(dumper);
      CheckValidationPropDumper_begin(dumper);
      result = Zelk_CheckValidationProp_check_input_validation_prop(spec, hrc, algorithm, vprop, component,
                                                                    whole_arch, unsat_cores, summary, dumper);
    } else if (r_opt != nullptr || c_opt != nullptr || p_opt != nullptr) {
      fail("Error: No validation type was given\n");
    } else if (ZelkSpec_contain_validation_props(spec)) {
      // One context serves all declared properties: if a single one needs the whole architecture,
      // all are checked in it.
      choose_context([&] { return any_prop_requires_whole_arch(env, spec); });
      CheckValidationPropDumper_begin(dumper);
      Zelk_CheckValidationProp_check_all_validation_prop(spec, hrc, algorithm, whole_arch, unsat_cores, summary,
                                                         dumper);
    } else {
      // Not an error: the status stays 0. The dumper was never begun here, so it is not ended
      // below.
      StreamMgr_print_output(streams, "There are not validation properties declared in the input specification \n");
    }
  });
  // Also runs after an error, so a report that was begun is still closed. The has_begun test
  // covers exits that came before that point.
  if (dumper != nullptr && CheckValidationPropDumper_has_begun(dumper)) CheckValidationPropDumper_end(dumper);
  if (dumper != nullptr) CheckValidationPropDumper_destroy(dumper);
  if (manager != nullptr) {
    // A report that cannot be finished makes the command fail even when the check itself went
    // through. The dumper is gone by now, as it writes through this manager.
    if (ZelkOutputMgr_end(manager) != 0) status = 1;
    ZelkOutputMgr_destroy(manager);
  }
  ZelkCmdOpts_destroy(opts);
  // Released after the checks that used it, and before the translator it was obtained from.
  if (hrc != nullptr) HrcNode_destroy_recur(hrc);
  if (translator != nullptr) Zelk2Hrc_destroy(translator);
  // An undecided verdict is reported, not a failure: the handler returns 0,
  // never a negative value, which would end the shell's loop.
  (void)result;
  // Every error, the command's own included, gives 1: scripts see it.
  if (!ok) status = 1;
  return status;
}

// The handler reads each option through these letters; a colon marks those with a value. -w, -u,
// -s and -h are flags, so "-u x" does not give x to -u.
extern const ZelkCommand ZelkCommand_zelk_check_validation_prop = {
    .name = "zelk_check_validation_prop",
    .handler = zelk_cmd_zelk_check_validation_prop,
    .letters = "hi:a:wP:T:c:r:p:f:o:us",
    .synopsis = "[-i <file>] [-a <string>] [-w] [-P <string>] [-T <string> [-c <string>] -r <string> [-p <expr>]] [-f <string>] [-o <file>] [-u] [-s]",
    .title = "check the validation\n"
             "properties of the specification.",
    .description = "Checks the consistency of a set of formulas, the possibility of a formula\n"
                   "given a set of formulas, or the entailment of a formula by a set of\n"
                   "formulas. The formulas are named by their ids: contract assumptions and\n"
                   "guarantees (c.ASSUMPTION, c.GUARANTEE) and assertions. Without -P and -T\n"
                   "every declared validation property is checked.",
    .task = "Consistency and validation",
};
