// The functional SMV-to-AIG writer (see FSmv2Aig.h).
#include "kavri/core/aig/FSmv2Aig.h"

#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "aigic3/aiger/aiger.h"
#include "kavri/core/aig/aig.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/compileFlatten.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/enc/base/BaseEnc.h"
#include "tarvo/core/enc/bdd/BddEnc.h"
#include "tarvo/core/enc/bool/BoolEnc.h"
#include "tarvo/core/fsm/sexp/SexpFsm.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/array.h"
#include "tarvo/core/utils/utils.h"

// State of one conversion, filled in three stages: creation picks the layers and the controllable
// names, convert() gathers the variables and builds the graph once, and the dump functions write
// it. The machine copy and the AIGER graph are owned and released on destruction; the encoder,
// symbol table and hierarchy are obtained from that copy and are not released separately.
struct FSmv2Aig_TAG {
  EnvObject_ptr object;
  TarvoEnv_ptr env;
  BoolSexpFsm_ptr fsm;
  BoolEnc_ptr bool_enc;
  SymbTable_ptr st;
  FlatHierarchy_ptr hierarchy;
  std::vector<SymbLayer_ptr> layers;
  std::vector<std::string> controllable;
  aiger* aig;
  // Memo from an expression or symbol to its literal. A shared subexpression therefore gets its
  // gates once, and a symbol keeps one literal wherever it is read.
  std::unordered_map<node_ptr, unsigned> lits;
  std::vector<node_ptr> state_vars, input_vars;
  std::vector<std::pair<node_ptr, node_ptr>> inits, nexts;
  std::vector<std::pair<node_ptr, node_ptr>> defines;
  node_ptr property;
  bool converted;
  unsigned next_lit;
};

namespace {

std::string printed(FSmv2Aig_ptr self, node_ptr n)
{
  char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(self->env, ENV_WFF_PRINTER), n);
  std::string r = s != nullptr ? s : "";
  FREE(s);
  return r;
}

// Hands out the next even literal. The odd literal above it is the negation of the same variable,
// so the counter moves by 2 and callers negate with ^ 1.
unsigned take(FSmv2Aig_ptr self)
{
  const unsigned l = self->next_lit;
  self->next_lit += 2;
  return l;
}

// Reserves a literal at the first mention of a symbol, which may come before the input, latch or
// gate that defines it is added. A define used in another body is thus a forward reference that
// convert() fills in later.
unsigned lit_of(FSmv2Aig_ptr self, node_ptr var)
{
  auto f = self->lits.find(var);
  if (f != self->lits.end()) return f->second;
  const unsigned l = take(self);
  self->lits[var] = l;
  return l;
}

unsigned gate(FSmv2Aig_ptr self, unsigned a, unsigned b)
{
  const unsigned g = take(self);
  aiger_add_and(self->aig, g, a, b);
  return g;
}

// Builds the gates of a boolean expression bottom-up and returns its literal, possibly odd. AND is
// the only gate AIGER has, so the other operators are rewritten into ANDs with negated edges. A
// node kind outside the switch stops the program.
unsigned translate(FSmv2Aig_ptr self, node_ptr e)
{
  auto f = self->lits.find(e);
  if (f != self->lits.end()) return f->second;
  unsigned r = 0;
  switch (node_get_type(e)) {
    case FALSEEXP:
    case FAILURE:
      r = 0;
      break;
    case TRUEEXP:
      r = 1;
      break;
    case ATOM:
    case DOT:
    case ARRAY:
    case BIT:
      return lit_of(self, e);
    case NOT:
      r = translate(self, car(e)) ^ 1u;
      break;
    case AND: {
      const unsigned a = translate(self, car(e)), b = translate(self, cdr(e));
      r = gate(self, a, b);
      break;
    }
    case OR: {
      const unsigned a = translate(self, car(e)), b = translate(self, cdr(e));
      // De Morgan: a | b is !(!a & !b). With a = 2, b = 4 and 6 as the next free literal, the gate
      // is 6 = 3 & 5 and the result is 7.
      r = gate(self, a ^ 1u, b ^ 1u) ^ 1u;
      break;
    }
    case IMPLIES: {
      const unsigned a = translate(self, car(e)), b = translate(self, cdr(e));
      r = gate(self, a, b ^ 1u) ^ 1u;
      break;
    }
    case IFF:
    case XNOR:
    case XOR: {
      const unsigned a = translate(self, car(e)), b = translate(self, cdr(e));
      // g1 holds when only a is true and g2 when only b is true; neither of them holding is
      // equivalence, and XOR is the negation of that.
      const unsigned g1 = gate(self, a, b ^ 1u), g2 = gate(self, b, a ^ 1u);
      r = gate(self, g1 ^ 1u, g2 ^ 1u);
      if (node_get_type(e) == XOR) r ^= 1u;
      break;
    }
    case CASE: {
      const unsigned c = translate(self, car(car(e))), t = translate(self, cdr(car(e)));
      const unsigned rest = translate(self, cdr(e));
      // The condition selects c & t or !c & rest, and the two are joined by an OR. Nested cases in
      // the rest are handled by the recursion.
      const unsigned g1 = take(self), g2 = take(self);
      aiger_add_and(self->aig, g1, c, t);
      aiger_add_and(self->aig, g2, c ^ 1u, rest);
      r = gate(self, g1 ^ 1u, g2 ^ 1u) ^ 1u;
      break;
    }
    default:
      UTILS_UNREACHABLE();
  }
  self->lits[e] = r;
  return r;
}

// Builds the graph at the first dump and does nothing afterwards, so a second dump writes the same
// graph. The symbols are collected first, then inputs, latches, defines and the output are added
// in that order.
void convert(FSmv2Aig_ptr self)
{
  if (self->converted) return;
  self->converted = true;
  NodeMgr_ptr nm = (NodeMgr_ptr)TarvoEnv_get_value(self->env, ENV_NODE_MGR);
  for (SymbLayer_ptr layer : self->layers) {
    SymbLayerIter it;
    SymbLayer_gen_iter(layer, &it, STT_STATE_VAR | STT_INPUT_VAR | STT_DEFINE);
    for (; !SymbLayer_iter_is_end(layer, &it); SymbLayer_iter_next(layer, &it)) {
      node_ptr s = SymbLayer_iter_get_symbol(layer, &it);
      if (SymbTable_is_symbol_define(self->st, s)) {
        self->defines.emplace_back(s, Compile_FlattenSexp(self->st, SymbTable_get_define_body(self->st, s),
                                                          SymbTable_get_define_context(self->st, s)));
      } else if (SymbTable_is_symbol_input_var(self->st, s)) {
        if (SymbTable_is_symbol_bool_var(self->st, s)) self->input_vars.push_back(s);
      } else if (SymbTable_is_symbol_bool_var(self->st, s)) {
        self->state_vars.push_back(s);
        // Assignments are stored in the hierarchy under the node init(s) or next(s), so the lookup
        // key has to be built in the same form.
        node_ptr i = FlatHierarchy_lookup_assign(self->hierarchy, NodeMgr_find_node(nm, SMALLINIT, s, nullptr));
        if (i != nullptr) self->inits.emplace_back(s, i);
        node_ptr n = FlatHierarchy_lookup_assign(self->hierarchy, NodeMgr_find_node(nm, NEXT, s, nullptr));
        if (n != nullptr) self->nexts.emplace_back(s, Compile_FlattenSexp(self->st, n, nullptr));
      }
    }
  }
  // A state variable without a next assignment has no next literal.
  for (node_ptr v : self->state_vars) {
    bool found = false;
    for (const auto& a : self->nexts) found = found || a.first == v;
    if (!found) {
      ErrorMgr_rpterr(ErrorMgr_of(self->env), "the state variable %s has no next assignment\n", printed(self, v).c_str());
    }
  }
  node_ptr specs = FlatHierarchy_get_invarspec(self->hierarchy);
  if (specs != nullptr) {
    // Only the first specification of the list is taken; a list cell or INVARSPEC wrapper around
    // it is peeled off before flattening.
    node_ptr p = car(specs);
    if (p != nullptr && (node_get_type(p) == CONS || node_get_type(p) == INVARSPEC)) p = car(p);
    self->property = Compile_FlattenSexp(self->st, p, nullptr);
  }
  for (node_ptr v : self->input_vars) {
    std::string name = printed(self, v);
    // The name is compared in its printed form, so an entry of the list has to match that text
    // exactly.
    for (const std::string& c : self->controllable) {
      if (c == name) {
        name = "controllable_" + name;
        break;
      }
    }
    aiger_add_input(self->aig, lit_of(self, v), name.c_str());
  }
  for (const auto& [v, rhs] : self->nexts) {
    // The assignment is translated before the latch is added. If it or an earlier one reads v, the
    // literal of v is already reserved and lit_of returns that same one.
    const unsigned n = translate(self, rhs);
    aiger_add_latch(self->aig, lit_of(self, v), n, printed(self, v).c_str());
  }
  for (const auto& [d, body] : self->defines) {
    const unsigned b = translate(self, body);
    // A define is the gate d = body & 1, which gives it a literal of its own even when its body is
    // a constant, a negation or a plain variable.
    aiger_add_and(self->aig, lit_of(self, d), b, 1);
  }
  // The output is the negated property, so it is 1 exactly when the property is violated. Without
  // a specification the graph has no output.
  if (self->property != nullptr) aiger_add_output(self->aig, translate(self, self->property) ^ 1u, nullptr);
  const char* msg = aiger_check(self->aig);
  if (msg != nullptr) ErrorMgr_internal_error(ErrorMgr_of(self->env), "Aiger reported an error: '%s'\n", msg);
}

}  // namespace

FSmv2Aig_ptr FSmv2Aig_create(EnvObject_ptr object, BoolSexpFsm_ptr fsm, const char* controllable)
{
  auto self = new FSmv2Aig_TAG();
  self->object = object;
  self->env = EnvObject_get_environment(object);
  self->fsm = BoolSexpFsm_copy(fsm);
  self->bool_enc = BoolSexpFsm_get_bool_enc(self->fsm);
  self->st = SexpFsm_get_symb_table(SEXP_FSM(self->fsm));
  self->hierarchy = SexpFsm_get_hierarchy(SEXP_FSM(self->fsm));
  array_t* names = SymbTable_get_class_layer_names(self->st, "Model Class");
  for (int i = 0; names != nullptr && i < array_count(names); ++i) {
    const char* name = array_fetch(const char*, names, i);
    // A scalar layer and its boolean counterpart are both taken when the encoder holds them, since
    // the bits of scalar variables live in the boolean one. The presence check below keeps a
    // boolean layer from being entered twice.
    if (BaseEnc_layer_occurs(BASE_ENC(self->bool_enc), name)) self->layers.push_back(SymbTable_get_layer(self->st, name));
    const char* bname = BoolEnc_scalar_layer_to_bool_layer(self->bool_enc, name);
    if (bname != nullptr && SymbTable_has_layer(self->st, bname) &&
        BaseEnc_layer_occurs(BASE_ENC(self->bool_enc), bname)) {
      SymbLayer_ptr bl = SymbTable_get_layer(self->st, bname);
      bool present = false;
      for (SymbLayer_ptr l : self->layers) present = present || l == bl;
      if (!present) self->layers.push_back(bl);
    }
  }
  if (controllable != nullptr) {
    std::string s = controllable;
    size_t start = 0;
    // The bound includes the end of the string, so a trailing comma yields one empty piece, which
    // is dropped. \"a,,b\" gives a and b; blanks are kept, so \"a, b\" gives a second name that
    // starts with a blank.
    while (start <= s.size()) {
      const size_t comma = s.find(',', start);
      const std::string piece = s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      if (!piece.empty()) self->controllable.push_back(piece);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  self->aig = Aig_create_aiger();
  self->property = nullptr;
  self->converted = false;
  // Literals 0 and 1 are the constants false and true, so the first variable is 2.
  self->next_lit = 2;
  return self;
}

void FSmv2Aig_destroy(FSmv2Aig_ptr self)
{
  if (self == nullptr) return;
  aiger_reset(self->aig);
  BoolSexpFsm_destroy(self->fsm);
  delete self;
}

void FSmv2Aig_set_property(FSmv2Aig_ptr, Prop_ptr) {}

// Triggers the conversion if it has not run yet; the stream stays open and belongs to the caller.
int FSmv2Aig_dump(FSmv2Aig_ptr self, FILE* out, bool binary)
{
  convert(self);
  return aiger_write_to_file(self->aig, binary ? aiger_binary_mode : aiger_ascii_mode, out);
}

int FSmv2Aig_write_aig(FSmv2Aig_ptr self, const char* path, bool binary)
{
  if (path == nullptr) return FSmv2Aig_dump(self, stdout, binary);
  FILE* f = fopen(path, "w");
  if (f == nullptr) {
    ErrorMgr_warning_msg(ErrorMgr_of(self->env), "File %s cannot be opened for writing\n", path);
    return -1;
  }
  FSmv2Aig_dump(self, f, binary);
  return fclose(f);
}
