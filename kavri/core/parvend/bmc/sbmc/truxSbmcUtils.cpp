// Records, fresh variables, printing and the loop-variable layer of the
// simple-path SMT engine. Fresh names carry a process-wide unique id, so
// that the variables of successive runs never clash.
#include "kavri/core/parvend/bmc/sbmc/truxSbmcUtils.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "kavri/core/parvend/enc/TruxEnc.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/Logger.h"
#include "tarvo/core/utils/NodeList.h"
#include "tarvo/core/utils/ustring.h"

// Keeps the bookkeeping of one encoding run: a record of variable lists, a record per formula
// node, and the fresh boolean state variables both refer to. Creating the run record raises the
// shared unique id, and variable names made afterwards are built from that id, a running counter
// and a fixed stem, then declared in a symbol layer. A node's past depth has to be set before its
// translation variables are allocated, since it decides how many there are. The loop variable
// lives in a layer of its own, which is committed to two encoders when added and withdrawn from
// them in reverse order. The id, the loop variable's name and its flag are process-wide, not part
// of either record.
struct trux_sbmc_state_vars_TAG {
  TarvoEnv_ptr env;
  NodeList_ptr trans_state_vars;
  // Translation variables are split by past depth: depth 0 goes here, depths 1 and up into the
  // next list.
  NodeList_ptr translation_vars_pd0;
  NodeList_ptr translation_vars_pdx;
  NodeList_ptr translation_vars_aux;
  // This and the next two variables are null until set; the printing code accepts null and shows
  // only the caption.
  node_ptr l_var;
  node_ptr LoopExists_var;
  node_ptr LastState_var;
  NodeList_ptr formula_state_vars;
  NodeList_ptr formula_input_vars;
  NodeList_ptr simple_path_system_vars;
};

namespace {

// Starts at -1 so that the first increment gives 0, the id of the first run.
int unique_id = -1;
node_ptr loop_var_name = nullptr;
// True between a completed add and the next remove; it makes a second add drop the old layer
// first.
bool loop_var_added = false;

// The layer is created, committed, looked up and removed by this name alone, so all those calls
// must use the same constant.
constexpr const char* kLoopLayer = "TRUX SBMC LOOP var";
constexpr const char* kArtifacts = "Artifacts Class";

MasterPrinter_ptr printer_of(TarvoEnv_ptr env) { return (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER); }

void print_list(TarvoEnv_ptr env, FILE* out, NodeList_ptr list)
{
  // The comma goes before each element but the first, so an empty list prints nothing and there is
  // no trailing comma.
  bool first = true;
  NODE_LIST_FOREACH(list, it)
  {
    if (!first) fputs(",", out);
    first = false;
    print_node(printer_of(env), out, (node_ptr)NodeList_get_elem_at(list, it));
  }
}

}  // namespace

// Returns a malloc'ed string that the caller must release with free, not delete. L and E are
// tested first because they are not path steps and have no step number; any other time is printed
// as its step number, and 32 bytes hold any 32-bit value.
char* trux_sbmc_real_k_string(unsigned t)
{
  char* s = (char*)malloc(32);
  if (t == trux_sbmc_L_state()) snprintf(s, 32, "L");
  else if (t == trux_sbmc_E_state()) snprintf(s, 32, "E");
  else snprintf(s, 32, "%u", trux_sbmc_model_k(t));
  return s;
}

/* ------------------------------------------------------ state variables */

trux_sbmc_state_vars_ptr trux_sbmc_state_vars_create(TarvoEnv_ptr env)
{
  // Done before any variable of the run is made, so that their names get the new id; a second
  // record created later moves the id on for names made from then on.
  trux_sbmc_increment_unique_id();
  auto self = new trux_sbmc_state_vars_TAG();
  self->env = env;
  self->trans_state_vars = NodeList_create();
  self->translation_vars_pd0 = NodeList_create();
  self->translation_vars_pdx = NodeList_create();
  self->translation_vars_aux = NodeList_create();
  self->l_var = self->LoopExists_var = self->LastState_var = nullptr;
  self->formula_state_vars = NodeList_create();
  self->formula_input_vars = NodeList_create();
  self->simple_path_system_vars = NodeList_create();
  return self;
}

void trux_sbmc_state_vars_destroy(trux_sbmc_state_vars_ptr self) { delete self; }

// Generates one getter and one setter per field. The name argument is pasted into the function
// names and used as the member name, so it must match the struct exactly. Both pass the bare
// pointer: a list obtained from the getter is the record's own, and changes to it show in the
// record.
#define TRUX_SBMC_FIELD(type, name)                                                                        \
  type trux_sbmc_state_vars_get_##name(trux_sbmc_state_vars_ptr self) { return self->name; }             \
  void trux_sbmc_state_vars_set_##name(trux_sbmc_state_vars_ptr self, type v) { self->name = v; }
TRUX_SBMC_FIELD(NodeList_ptr, trans_state_vars)
TRUX_SBMC_FIELD(NodeList_ptr, translation_vars_pd0)
TRUX_SBMC_FIELD(NodeList_ptr, translation_vars_pdx)
TRUX_SBMC_FIELD(NodeList_ptr, translation_vars_aux)
TRUX_SBMC_FIELD(node_ptr, l_var)
TRUX_SBMC_FIELD(node_ptr, LoopExists_var)
TRUX_SBMC_FIELD(node_ptr, LastState_var)
TRUX_SBMC_FIELD(NodeList_ptr, formula_state_vars)
TRUX_SBMC_FIELD(NodeList_ptr, formula_input_vars)
TRUX_SBMC_FIELD(NodeList_ptr, simple_path_system_vars)
#undef TRUX_SBMC_FIELD

void trux_sbmc_state_vars_print(trux_sbmc_state_vars_ptr self, FILE* out)
{
  TarvoEnv_ptr env = self->env;
  auto var = [&](const char* caption, node_ptr v) {
    fputs(caption, out);
    if (v != nullptr) print_node(printer_of(env), out, v);
    fputs("\n", out);
  };
  auto list = [&](const char* caption, NodeList_ptr l) {
    fputs(caption, out);
    print_list(env, out, l);
    fputs("\n", out);
  };
  fprintf(out, "The %d state variables in transition relation are: ", NodeList_get_length(self->trans_state_vars));
  print_list(env, out, self->trans_state_vars);
  fputs("\n", out);
  var("The l variable is: ", self->l_var);
  var("The LoopExists variable is: ", self->LoopExists_var);
  var("The LastState variable is: ", self->LastState_var);
  list("Translation state variables at depth 0 are: ", self->translation_vars_pd0);
  list("Translation state variables at depth d>0 are: ", self->translation_vars_pdx);
  list("Translation state variables for aux translation are: ", self->translation_vars_aux);
  list("State variables in formula are: ", self->formula_state_vars);
  list("Input variables in formula are: ", self->formula_input_vars);
  fprintf(out, "The %d system variables in the simple path constraint are: ",
          NodeList_get_length(self->simple_path_system_vars));
  print_list(env, out, self->simple_path_system_vars);
  fputs("\n", out);
  fflush(out);
}

/* ------------------------------------------------------------ node info */

trux_sbmc_node_info* trux_sbmc_alloc_node_info(void) { return new trux_sbmc_node_info(); }

// The record owns its two auxiliary vectors, so they go with it; either may be null, as delete
// ignores null. The nodes inside the vectors are not freed.
void trux_sbmc_node_info_free(trux_sbmc_node_info* info)
{
  if (info == nullptr) return;
  delete info->aux_F_trans;
  delete info->aux_G_trans;
  delete info;
}

// Callback form of the function above, taking a key and its record. The key is left alone, and the
// result is 2 whether or not there was a record.
int trux_sbmc_node_info_free_func(node_ptr, trux_sbmc_node_info* info)
{
  if (info != nullptr) trux_sbmc_node_info_free(info);
  return 2;
}

uint32_t trux_sbmc_node_info_get_past_depth(trux_sbmc_node_info* info) { return info->past_depth; }
// Points into the record itself: writes through it change the record, and it must not be used
// after the record is freed.
std::vector<node_ptr>* trux_sbmc_node_info_get_trans_vars(trux_sbmc_node_info* info) { return &info->trans_vars; }
std::vector<std::vector<node_ptr>>* trux_sbmc_node_info_get_trans_bes(trux_sbmc_node_info* info)
{
  return &info->trans_bes;
}
node_ptr trux_sbmc_node_info_get_aux_F_node(trux_sbmc_node_info* info) { return info->aux_F_node; }
std::vector<node_ptr>* trux_sbmc_node_info_get_aux_F_trans(trux_sbmc_node_info* info) { return info->aux_F_trans; }
node_ptr trux_sbmc_node_info_get_aux_G_node(trux_sbmc_node_info* info) { return info->aux_G_node; }
std::vector<node_ptr>* trux_sbmc_node_info_get_aux_G_trans(trux_sbmc_node_info* info) { return info->aux_G_trans; }
void trux_sbmc_node_info_set_past_depth(trux_sbmc_node_info* info, uint32_t pd) { info->past_depth = pd; }
// Copies the vector, so the caller keeps its own; the auxiliary setters below store the pointer
// instead.
void trux_sbmc_node_info_set_past_trans_vars(trux_sbmc_node_info* info, const std::vector<node_ptr>& vars)
{
  info->trans_vars = vars;
}
void trux_sbmc_node_info_set_trans_bes(trux_sbmc_node_info* info, const std::vector<std::vector<node_ptr>>& bes)
{
  info->trans_bes = bes;
}
void trux_sbmc_node_info_set_aux_F_node(trux_sbmc_node_info* info, node_ptr v) { info->aux_F_node = v; }
// The record takes over the vector, which is later deleted with it: it must come from new and must
// not be given to a second record.
void trux_sbmc_node_info_set_aux_F_trans(trux_sbmc_node_info* info, std::vector<node_ptr>* a) { info->aux_F_trans = a; }
void trux_sbmc_node_info_set_aux_G_node(trux_sbmc_node_info* info, node_ptr v) { info->aux_G_node = v; }
void trux_sbmc_node_info_set_aux_G_trans(trux_sbmc_node_info* info, std::vector<node_ptr>* a) { info->aux_G_trans = a; }

/* ------------------------------------------------------------ unique id */

int trux_sbmc_get_unique_id(void) { return unique_id; }
void trux_sbmc_increment_unique_id(void) { ++unique_id; }
// After a reset the ids start again from 0, so names can repeat; a repeated name that the layer
// cannot declare ends in the redefinition error.
void trux_sbmc_reset_unique_id(void) { unique_id = -1; }

/* -------------------------------------------------------- fresh variables */

node_ptr trux_sbmc_add_new_state_variable(TarvoEnv_ptr env, SymbLayer_ptr layer, const char* name)
{
  // The ten extra bytes cover the underscore, the terminating zero and up to eight characters of
  // id. With id 0 and name "#LTL_t3" the buffer has 17 bytes and the result is "0_#LTL_t3".
  const size_t size = strlen(name) + 10;
  std::string buf(size, '\0');
  const int n = snprintf(buf.data(), size, "%d_%s", trux_sbmc_get_unique_id(), name);
  if (n < 0) ErrorMgr_internal_error(ErrorMgr_of(env), "%s:%d: Unable to create unique string", __FILE__, __LINE__);
  // Cuts the string down to the text written, dropping the zero bytes left over from the generous
  // size.
  buf.resize(strlen(buf.c_str()));
  auto nodes = (NodeMgr_ptr)TarvoEnv_get_value(env, ENV_NODE_MGR);
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
  // The variable is a DOT node with an empty left side and the name's ATOM on the right.
  node_ptr var = NodeMgr_find_node(
      nodes, DOT, nullptr, NodeMgr_find_node(nodes, ATOM, (node_ptr)UStringMgr_find_string(strings, buf.c_str()), nullptr));
  // Checked before declaring, so that a name clash is reported as a redefinition.
  if (!SymbLayer_can_declare_var(layer, var)) ErrorMgr_error_redefining(ErrorMgr_of(env), var);
  SymbLayer_declare_state_var(layer, var, SymbType_create(env, SYMB_TYPE_BOOLEAN, nullptr));
  return var;
}

// The counter belongs to the caller and must be shared by all calls under one id; starting it over
// under the same id would produce the same names again.
node_ptr trux_sbmc_1_fresh_state_var(TarvoEnv_ptr env, SymbLayer_ptr layer, unsigned* counter)
{
  char buf[16];
  const int n = snprintf(buf, sizeof buf, "#LTL_t%u", *counter);
  // The stem takes six characters and the final zero one, leaving room for nine digits: 999999999
  // fits, while a ten-digit counter makes n 16 and ends the process with status 5 rather than use
  // a cut-off, possibly repeated name.
  if (n < 0 || n >= (int)sizeof buf) {
    fprintf(stderr, "%s:%d:%s: String buffer overflow", __FILE__, __LINE__, __func__);
    exit(5);
  }
  ++*counter;
  return trux_sbmc_add_new_state_variable(env, layer, buf);
}

std::vector<node_ptr> trux_sbmc_n_fresh_state_vars(TarvoEnv_ptr env, SymbLayer_ptr layer, int n, unsigned* counter)
{
  std::vector<node_ptr> out;
  for (int i = 0; i < n; ++i) out.push_back(trux_sbmc_1_fresh_state_var(env, layer, counter));
  return out;
}

// Makes one variable per depth from 0 to the past depth, which must already be set. With past
// depth 2 three variables are made and the counter rises by 3: the first is put at the head of
// pd0, and pdx then starts with depth 2 followed by depth 1. The vector in the record stays in
// depth order, so index d is depth d.
void trux_sbmc_allocate_trans_vars(TarvoEnv_ptr env, trux_sbmc_node_info* info, SymbLayer_ptr layer, NodeList_ptr pd0,
                                   NodeList_ptr pdx, unsigned* counter)
{
  info->trans_vars = trux_sbmc_n_fresh_state_vars(env, layer, (int)info->past_depth + 1, counter);
  NodeList_prepend(pd0, info->trans_vars[0]);
  for (size_t d = 1; d < info->trans_vars.size(); ++d) NodeList_prepend(pdx, info->trans_vars[d]);
}

/* --------------------------------------------------------------- printing */

void trux_sbmc_print_node(TarvoEnv_ptr env, FILE* out, const char* prefix, node_ptr n, const char* suffix)
{
  if (prefix != nullptr) fputs(prefix, out);
  print_node(printer_of(env), out, n);
  if (suffix != nullptr) fputs(suffix, out);
}

void trux_sbmc_print_node_list(TarvoEnv_ptr env, FILE* out, NodeList_ptr list) { print_list(env, out, list); }

// Writes through the logger, not to the FILE argument, and only from verbosity 2. A node of past
// depth 1 with both variables allocated gives two lines, for depths 0 and 1.
void trux_sbmc_print_varmap(TarvoEnv_ptr env, FILE*, node_ptr n, trux_sbmc_node_info* info)
{
  if (!opt_verbose_level_ge(OptsHandler_of(env), 2)) return;
  // Only the depths that have a variable: a record fresh from
  // trux_sbmc_alloc_node_info (past depth 0, no translation variables)
  // would otherwise read past the end of its empty array.
  for (uint32_t d = 0; d <= info->past_depth && d < info->trans_vars.size(); ++d) {
    Logger_nlog(Logger_of(env), printer_of(env), "[[%N]]^%u = %N;\n", n, d, info->trans_vars[d]);
  }
}

void trux_sbmc_print_Gvarmap(TarvoEnv_ptr env, FILE*, node_ptr aux_var, node_ptr n)
{
  if (opt_verbose_level_ge(OptsHandler_of(env), 2)) Logger_nlog(Logger_of(env), printer_of(env), "<<G %N>> = %N;\n", n, aux_var);
}

void trux_sbmc_print_Fvarmap(TarvoEnv_ptr env, FILE*, node_ptr aux_var, node_ptr n)
{
  if (opt_verbose_level_ge(OptsHandler_of(env), 2)) Logger_nlog(Logger_of(env), printer_of(env), "<<F %N>> = %N;\n", n, aux_var);
}

/* ---------------------------------------------------------- loop variable */

void trux_sbmc_loop_var_name_set(node_ptr n) { loop_var_name = n; }
node_ptr trux_sbmc_loop_var_name_get(void) { return loop_var_name; }

void trux_sbmc_add_loop_variable(SexpFsm_ptr fsm, TruxEnc_ptr enc)
{
  // The layer name is fixed, so an earlier loop layer has to go before a new one is created under
  // it.
  if (loop_var_added) trux_sbmc_remove_loop_variable(fsm, enc);
  TarvoEnv_ptr env = EnvObject_get_environment(ENV_OBJECT(enc));
  SymbTable_ptr st = SexpFsm_get_symb_table(fsm);
  SymbLayer_ptr layer = SymbTable_create_layer(st, kLoopLayer, SYMB_LAYER_POS_BOTTOM);
  // A new id gives the variable a different name each time it is added, even after its predecessor
  // was removed.
  trux_sbmc_increment_unique_id();
  trux_sbmc_loop_var_name_set(trux_sbmc_add_new_state_variable(env, layer, "#TRUX_SBMC_LTL_l"));
  // The class is created only when absent: removal takes the layer out of the class but leaves the
  // class in place.
  if (!SymbTable_layer_class_exists(st, kArtifacts)) SymbTable_create_layer_class(st, kArtifacts);
  SymbTable_layer_add_to_class(st, kLoopLayer, kArtifacts);
  // The variable is already declared when the layer is committed. The boolean encoder comes first
  // because enc is its client; removal goes the other way round.
  BaseEnc_commit_layer(BASE_ENC(BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(enc))), kLoopLayer);
  BaseEnc_commit_layer(BASE_ENC(enc), kLoopLayer);
  loop_var_added = true;
}

void trux_sbmc_remove_loop_variable(SexpFsm_ptr fsm, TruxEnc_ptr enc)
{
  SymbTable_ptr st = SexpFsm_get_symb_table(fsm);
  // A removal with no loop layer (before any add, or a second removal)
  // has nothing to remove: the symbol table would be handed a null layer.
  if (SymbTable_get_layer(st, kLoopLayer) != nullptr) {
    // Both encoders let go of the layer before the symbol table drops it, so neither is left
    // holding a layer that no longer exists.
    BaseEnc_remove_layer(BASE_ENC(enc), kLoopLayer);
    BaseEnc_remove_layer(BASE_ENC(BoolEncClient_get_bool_enc(BOOL_ENC_CLIENT(enc))), kLoopLayer);
    SymbTable_layer_remove_from_class(st, kLoopLayer, kArtifacts);
    SymbTable_remove_layer(st, SymbTable_get_layer(st, kLoopLayer));
  }
  // Reset even when there was no layer, so the name never outlives the variable; callers of the
  // getter then see null.
  trux_sbmc_loop_var_name_set(nullptr);
  loop_var_added = false;
}
