// Auxiliary shell commands of the receptiveness package: the list of
// uncontrollable variables of the loaded model, and the receptiveness check
// of that model with respect to them.
#include <string>

#include "kavri/core/parvend/parvend.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/model/compileBuild.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/compileUtil.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/node/normalizers/MasterNormalizer.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parser.h"
#include "tarvo/core/prob/prop/Prop.h"
#include "tarvo/core/prob/prop/PropDb.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Slist.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/shell/cmd/cmd.h"
#include "zelk/core/recept/recept.h"
#include "zelk/core/utils/ZelkCommand.h"
#include "zelk/core/utils/ZelkUsage.h"

// Two shell commands share a list of variable names kept in the environment: one edits or prints
// it, the other checks receptiveness against it and refuses to start while it is empty. Both call
// ensure_flat_model, which reads and flattens the model if that is still to be done. The check
// then builds the machine as well and hands the list to a Recept problem, which is tested, written
// to a file or turned into a stored property. Each command is tied to its handler and usage table
// by a ZelkCommand record, which the init and quit functions at the end add and remove.
const ZelkUsage& Recept_edit_uncontrollables_usage()
{
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // and nothing depends on the order in which static objects are initialised.
  static const ZelkUsage usage{
      "[-h | -l | [[ -a | -r ] \"var\"]] ",
      {{"-h", "\t -h \t\t Prints the command usage.\n", false, "none (a flag).", ""},
       {"-a \"var\"", "\t -a \"var\" Adds the variable to the controllables list \n", false,
        "a variable of the loaded model.", ""},
       {"-r \"var\"", "\t -r \"var\" Removes the variable to the controllables list \n", false,
        "a variable of the list.", ""},
       {"-l", "\t -l \t\t Prints the controllables list \n", false, "none (a flag).", ""}}};
  return usage;
}

const ZelkUsage& Recept_check_receptiveness_usage()
{
  static const ZelkUsage usage{
      "[-h] [-a \"formula\"] [-e bdd | smt | trux] [-o file] [-p]",
      {{"-h", "\t -h \t\t Prints the command usage.\n", false, "none (a flag).", ""},
       {"-a \"formula\"", "\t -a \"formula\" Checks under the LTL assumption [default: TRUE]\n", false,
        "an LTL formula over the variables of the loaded model, in double quotes. Default: TRUE.", ""},
       {"-e engine",
        "\t -e engine \t Eliminates with decision diagrams (bdd, the default) or\n\t\t\t symbolically (smt: "
        "structural, "
        "trux: solver)\n",
        false, "bdd, smt, trux. Default: bdd.", ""},
       {"-o file", "\t -o file \t Writes the problem as an SMV model instead of checking it\n", false,
        "a file name for the SMV model of the problem.", ""},
       {"-p", "\t -p \t\t Adds the test property to the property database instead\n\t\t\t of checking it\n", false,
        "none (a flag).", ""}}};
  return usage;
}

namespace {

// Environment key of the shared list; both handlers must use the same key, or the check would not
// see what the edit command stored.
const char* const kUncontrollables = "RECEPT_UNCONTROLLABLES";

// Returns 1 so that a handler can return the call directly. -h ends here too, so asking for help
// also yields 1.
int edit_usage(TarvoEnv_ptr env, const char* name)
{
  ZelkUsage_print(env, Recept_edit_uncontrollables_usage(), name, false);
  return 1;
}

int check_usage(TarvoEnv_ptr env, const char* name)
{
  ZelkUsage_print(env, Recept_check_receptiveness_usage(), name, false);
  return 1;
}

// Reads the model file named by the option input_file and flattens it, as
// far as not done yet; false when a step fails. The tool has no model-reading
// commands of its own, so the steps are called directly.
bool ensure_flat_model(TarvoEnv_ptr env)
{
  OptsHandler_ptr opts = OptsHandler_of(env);
  // The cmps flags record which steps are done, so a second command on the same model skips the
  // reading and does not need input_file again.
  if (cmp_struct_get_read_model(cmps) == 0) {
    const char* file = get_input_file(opts);
    if (file == nullptr || *file == '\0') {
      StreamMgr_print_error(StreamMgr_of(env), "Error: no model file: set the option input_file first.\n");
      return false;
    }
    // Reading can leave through the error manager instead of returning; the protection turns that
    // into false here.
    if (!ErrorMgr_protect(ErrorMgr_of(env), [&] { Parser_read_model(env, file); })) return false;
  }
  if (cmp_struct_get_flatten_hrc(cmps) == 0 && CompileFlatten_flatten_smv(env, true) != 0) return false;
  return true;
}

// Builds the scalar machine and the encodings of the flat model: with
// decision diagrams the BDD machine too, for the SMT engines the solver's
// global encoder. The outcome shows in the presence of the scalar machine.
void build_model(TarvoEnv_ptr env, bool smt)
{
  // The result is dropped on purpose: the caller looks for ENV_SEXP_FSM instead, as it does after
  // the decision diagram branch.
  if (smt) {
    (void)Parvend_go(env, false);
    return;
  }
  OptsHandler_ptr opts = OptsHandler_of(env);
  ErrorMgr_protect(ErrorMgr_of(env), [&] {
    // Each step needs the one before it: flat model, then variable encoding, then the machine. A
    // failing step returns from the lambda and so skips the rest, while steps already flagged as
    // done are passed over.
    if (cmp_struct_get_build_flat_model(cmps) == 0 && Compile_create_flat_model(env) != 0) return;
    if (cmp_struct_get_encode_variables(cmps) == 0 &&
        Compile_encode_variables(env, get_input_order_file(opts), false) != 0) {
      return;
    }
    if (cmp_struct_get_build_model(cmps) == 0) (void)Compile_build_model(env, -1);
  });
}

}  // namespace

int CommandEditUnControllables(TarvoEnv_ptr env, int argc, char** argv)
{
  UtilsGetoptState st;
  Utils_getopt_init(&st);
  // Holds the letter of the chosen option, 0 for none. A later option replaces an earlier one: -a
  // "x" -r "y" only removes y.
  int mode = 0;
  const char* var = nullptr;
  int c;
  while ((c = Utils_getopt(&st, argc, argv, "ha:r:l")) != -1) {
    switch (c) {
      case 'a':
      case 'r':
        mode = c;
        var = st.optarg;
        break;
      case 'l': mode = c; break;
      default: return edit_usage(env, argv[0]);
    }
  }
  // Calling without an option, or with words left over after the options, is a usage error and is
  // caught before the model is read.
  if (mode == 0 || st.optind < argc) return edit_usage(env, argv[0]);
  if (!ensure_flat_model(env)) return 1;
  // The list is created on first use, even by -l, and stays in the environment so that later
  // commands find it.
  auto list = (Slist_ptr)TarvoEnv_get_value(env, kUncontrollables);
  if (list == nullptr) {
    list = Slist_create();
    TarvoEnv_set_value(env, kUncontrollables, list);
  }
  StreamMgr_ptr streams = StreamMgr_of(env);
  if (mode == 'l') {
    StreamMgr_print_output(streams, "%d uncontrollables defined:\n", (int)Slist_get_size(list));
    auto printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
    SLIST_FOREACH(list, it) {
      print_node(printer, StreamMgr_get_output_stream(streams), (node_ptr)Siter_element(it));
      StreamMgr_print_output(streams, "\n");
    }
    return 0;
  }
  node_ptr parsed = nullptr;
  // The parser returns a wrapper node whose car is the identifier expression, hence the test of
  // both levels before car(parsed) is used.
  if (Parser_ReadIdentifierExprFromString(env, var, &parsed) != 0 || parsed == nullptr || car(parsed) == nullptr) {
    StreamMgr_print_error(streams, "Uncontrollable not found.\n");
    return 1;
  }
  auto table = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  node_ptr name = Compile_FlattenSexp(table, car(parsed), nullptr);
  // Flattening and normalising bring different spellings of one variable to one node, so that a
  // later -r finds what -a stored.
  name = MasterNormalizer_normalize_node((MasterNormalizer_ptr)TarvoEnv_get_value(env, ENV_NODE_NORMALIZER), name);
  if (mode == 'a') {
    Slist_push(list, name);
    StreamMgr_print_output(streams, "%s added.\n", var);
    return 0;
  }
  // -a pushes without looking for duplicates, so the removal repeats until nothing is found: after
  // adding x twice, a single -r "x" clears both. A name that was not in the list is reported but
  // still returns 0.
  bool removed = false;
  while (Slist_remove(list, name)) removed = true;
  StreamMgr_print_output(streams, removed ? "%s removed.\n" : "%s was not in the list.\n", var);
  return 0;
}

// A const object at namespace scope is local to its file by default in C++; extern gives it
// external linkage so that other files can refer to it.
extern const ZelkCommand ZelkCommand_recept_edit_uncontrollables = {
    .name = "_recept_edit_uncontrollables",
    .handler = CommandEditUnControllables,
    .usage = Recept_edit_uncontrollables_usage,
    .title = "edit the list of uncontrollable\n"
             "variables of the receptiveness check",
    .description = "Adds a variable of the loaded model to the list of uncontrollable\n"
                   "(input) variables, removes one from it, or prints the list.",
    .task = "Other hidden commands",
};

// The list, the engine name and the assumption's syntax are checked before the model is touched,
// so a mistyped call fails early. A return of 0 means that the command did its work, which
// includes a FAILED verdict.
int CommandCheckReceptiveness(TarvoEnv_ptr env, int argc, char** argv)
{
  UtilsGetoptState st;
  Utils_getopt_init(&st);
  const char* assumption_text = nullptr;
  const char* engine = nullptr;
  const char* file = nullptr;
  bool to_db = false;
  int c;
  while ((c = Utils_getopt(&st, argc, argv, "a:e:pho:")) != -1) {
    switch (c) {
      case 'a': assumption_text = st.optarg; break;
      case 'e': engine = st.optarg; break;
      case 'o': file = st.optarg; break;
      case 'p': to_db = true; break;
      default: return check_usage(env, argv[0]);
    }
  }
  StreamMgr_ptr streams = StreamMgr_of(env);
  auto list = (Slist_ptr)TarvoEnv_get_value(env, kUncontrollables);
  if (list == nullptr || Slist_is_empty(list)) {
    StreamMgr_print_error(streams,
                          "At least one uncontrollable must be defined before performing the receptiveness check.\n"
                          "See command _recept_edit_uncontrollables\n");
    return 1;
  }
  int kind = RECEPT_KIND_BDD;
  bool solver = false;
  // smt and trux both select the symbolic problem kind and differ only in the solver flag, which
  // picks the elimination method. With no -e, or with bdd, the defaults above stand.
  if (engine != nullptr && std::string(engine) != "bdd") {
    if (std::string(engine) == "smt") {
      kind = RECEPT_KIND_SMT;
    } else if (std::string(engine) == "trux") {
      kind = RECEPT_KIND_SMT;
      solver = true;
    } else {
      return check_usage(env, argv[0]);
    }
  }
  node_ptr assumption = nullptr;
  if (assumption_text != nullptr) {
    const char* words[2] = {"", assumption_text};
    node_ptr parsed = nullptr;
    // The head and tail strings frame the text as an LTLWFF command, since the parser reads whole
    // commands; the formula is the car of the result.
    if (Parser_ReadCmdFromString(env, 2, words, "LTLWFF ", ";\n", &parsed) != 0 || parsed == nullptr ||
        car(parsed) == nullptr) {
      StreamMgr_print_error(streams, "Parsing error: expected an LTL expression.\n");
      return 1;
    }
    assumption = car(parsed);
  }
  if (ensure_flat_model(env)) build_model(env, kind == RECEPT_KIND_SMT);
  // build_model reports nothing back, so the presence of the scalar machine decides whether to go
  // on.
  if (!TarvoEnv_has_value(env, ENV_SEXP_FSM)) {
    StreamMgr_print_error(streams, "Error: no model has been built.\n");
    return 1;
  }
  auto fsm = (SexpFsm_ptr)TarvoEnv_get_value(env, ENV_SEXP_FSM);
  auto table = (SymbTable_ptr)TarvoEnv_get_value(env, ENV_SYMB_TABLE);
  // Declared outside the protected block so that it can be destroyed after an error inside it; it
  // is still null if the creation itself failed.
  Recept_problem_ptr problem = nullptr;
  int status = 0;
  int result = 0;
  const bool ok = ErrorMgr_protect(ErrorMgr_of(env), [&] {
    if (assumption != nullptr) assumption = Compile_FlattenSexp(table, assumption, nullptr);
    // The null sink makes the problem declare a fresh sink variable of its own. The list is only
    // borrowed, so destroying the problem leaves it intact for the next command.
    problem = Recept_problem_create(env, kind, fsm, nullptr, list);
    Recept_problem_set_solver_elimination(problem, solver);
    // -p is tested before -o: with both given, the property is added and no file is written.
    if (to_db) {
      Prop_ptr prop = Recept_build_receptiveness_test(env, problem, nullptr, assumption);
      PropDbAccessor_add(PropDbAccessor_of(env), prop);
      return;
    }
    if (file != nullptr) {
      result = Recept_dump_receptiveness_smv(env, problem, nullptr, assumption, file);
      return;
    }
    status = Recept_test_receptiveness(env, problem, nullptr, assumption);
  });
  if (problem != nullptr) Recept_problem_destroy(env, problem);
  if (!ok) return 1;
  if (to_db || file != nullptr) return result;
  // Status 2 is a proof and 3 a violation. Status 1, no verdict, is accepted only for the SMT
  // kind, whose bounded search stops at bound 10 when it finds no violation; with decision
  // diagrams it is an error.
  switch (status) {
    case 2: StreamMgr_print_output(streams, "PASSED\n"); return 0;
    case 3: StreamMgr_print_output(streams, "FAILED\n"); return 0;
    case 1:
      if (kind == RECEPT_KIND_SMT) {
        StreamMgr_print_output(streams, "PASSED UP TO BOUND\n");
        return 0;
      }
      break;
    default: break;
  }
  StreamMgr_print_error(streams, "Unexpected error\n");
  return 1;
}

extern const ZelkCommand ZelkCommand_recept_check_receptiveness = {
    .name = "_recept_check_receptiveness",
    .handler = CommandCheckReceptiveness,
    .usage = Recept_check_receptiveness_usage,
    .title = "check the receptiveness of the\n"
             "loaded model",
    .description = "Checks that, as long as the assumption holds, the loaded model accepts\n"
                   "every value of the uncontrollable variables, at the first step and at\n"
                   "every later step.",
    .task = "Other hidden commands",
};

void Recept_init_cmd(TarvoEnv_ptr env)
{
  for (const ZelkCommand* c : {&ZelkCommand_recept_edit_uncontrollables, &ZelkCommand_recept_check_receptiveness}) {
    Cmd_CommandAdd(env, c->name, c->handler, 0, true);
  }
}

int Recept_quit_cmd(TarvoEnv_ptr env)
{
  // The second command is removed only if the first removal succeeded. The result is 1 for
  // success, the reverse of the handlers' convention.
  bool removed = Cmd_CommandRemove(env, ZelkCommand_recept_edit_uncontrollables.name);
  if (removed) removed = Cmd_CommandRemove(env, ZelkCommand_recept_check_receptiveness.name);
  return removed ? 1 : 0;
}
