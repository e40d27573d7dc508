// The AIGER-to-SMV converter (see Aig2Smv.h).
#include "kavri/core/aig/Aig2Smv.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "aigic3/aiger/aiger.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/compile/FlatHierarchy.h"
#include "tarvo/core/compile/symb_table/SymbLayer.h"
#include "tarvo/core/compile/symb_table/SymbTable.h"
#include "tarvo/core/compile/symb_table/SymbType.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/EnvObject.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/utils.h"
#include "tarvo/core/wff/ExprMgr.h"

// An EnvObject: its finalizer resets the AIGER structure.
struct Aig2Smv_TAG : EnvObject_TAG {
  // Owned from creation on: the finalizer resets it, so a pointer handed out by Aig2Smv_get_aiger
  // ends with this object.
  aiger* aig;
  // The index is a literal divided by two. Slot 0 (the constant) and variables that no input,
  // latch or gate defines stay null.
  std::vector<node_ptr> symbols;  // by AIGER variable index
  std::unordered_map<node_ptr, node_ptr> defines;
  // Keys of `defines` in insertion order, so that the defines are declared in a fixed order and
  // not in hash order.
  std::vector<node_ptr> define_order;
  // Memo of Aig2Smv_expand_defines, kept for the life of the object: a gate shared by several
  // properties is expanded once.
  std::unordered_map<node_ptr, node_ptr> expansion;
  SymbTable_ptr st;
  SymbLayer_ptr layer;
  node_ptr init;
  node_ptr trans;
  // Null, not TRUE, while there are no constraints; `violation` and the hierarchy builder test for
  // null.
  node_ptr invar;
  std::vector<std::pair<node_ptr, node_ptr>> assignments;  // (init(x) or next(x), value)
  std::vector<node_ptr> outputs, bads, fairness;
  std::vector<std::vector<node_ptr>> justice;
  // Stays 0 when the outputs are ignored in favour of bad, justice or fairness entries.
  int output_count;
  bool outputs_as_justice;
  bool sequential;
  bool processed;
  bool recognition_applied;
  bool functional;
  bool recognition;
};

namespace {

ExprMgr_ptr exprs(Aig2Smv_ptr self) { return (ExprMgr_ptr)TarvoEnv_get_value(self->environment, ENV_EXPR_MANAGER); }
NodeMgr_ptr nodes(Aig2Smv_ptr self) { return (NodeMgr_ptr)TarvoEnv_get_value(self->environment, ENV_NODE_MGR); }
StreamMgr_ptr streams(Aig2Smv_ptr self) { return StreamMgr_of(self->environment); }

node_ptr make_symbol(Aig2Smv_ptr self, const char* text)
{
  auto strings = (UStringMgr_ptr)TarvoEnv_get_value(self->environment, ENV_STRING_MGR);
  node_ptr atom = NodeMgr_find_node(nodes(self), ATOM, (node_ptr)UStringMgr_find_string(strings, text), nullptr);
  return NodeMgr_find_node(nodes(self), DOT, nullptr, atom);
}

// A name formatted into a 400-byte buffer; overflow stops the program.
template <typename... Args>
node_ptr format_symbol(Aig2Smv_ptr self, const char* func, const char* fmt, Args... args)
{
  char buf[400];
  const int n = snprintf(buf, sizeof buf, fmt, args...);
  if (n < 0) {
    fprintf(stderr, "%s:%d:%s: Error in buffer writing", __FILE__, __LINE__, func);
    exit(5);
  }
  // snprintf returns the length it needed without the terminator, so 399 characters still fit and
  // 400 would be cut.
  if (n >= (int)sizeof buf) {
    fprintf(stderr, "%s:%d:%s: String buffer overflow", __FILE__, __LINE__, func);
    exit(5);
  }
  return make_symbol(self, buf);
}

node_ptr named_or(Aig2Smv_ptr self, const char* name, const char* fmt, unsigned pos)
{
  // A name from the input goes in as an argument, never as the format, so a percent sign in it is
  // copied as it stands. Without a name the position is used: the third input (pos 2) becomes
  // _aiger_i2__.
  if (name != nullptr) return format_symbol(self, __func__, "%s", name);
  return format_symbol(self, __func__, fmt, pos);
}

void define(Aig2Smv_ptr self, node_ptr sym, node_ptr body)
{
  // The first body of a symbol wins; a repeated symbol changes neither the map nor the order.
  if (self->defines.emplace(sym, body).second) self->define_order.push_back(sym);
}

std::string printed(Aig2Smv_ptr self, node_ptr n)
{
  char* s = sprint_node((MasterPrinter_ptr)TarvoEnv_get_value(self->environment, ENV_WFF_PRINTER), n);
  std::string r = s != nullptr ? s : "";
  FREE(s);
  return r;
}

// Substitution of the monitor recognition: replaces variables by the
// expressions of `map`, simplifying constants on the way.
node_ptr mvr_substitute(Aig2Smv_ptr self, node_ptr e, const std::unordered_map<node_ptr, node_ptr>& map,
                        std::unordered_map<node_ptr, node_ptr>& memo)
{
  // The memo is right for one map only, which is why each substitution starts with a new pair. It
  // also keeps shared subexpressions from being rewritten once per use.
  auto f = memo.find(e);
  if (f != memo.end()) return f->second;
  ExprMgr_ptr em = exprs(self);
  node_ptr r = nullptr;
  switch (node_get_type(e)) {
    case TRUEEXP:
    case FALSEEXP:
      r = e;
      break;
    case ATOM:
    case DOT: {
      auto m = map.find(e);
      // Symbols without an entry stay. Defines are not looked into, so callers expand them first.
      r = m == map.end() ? e : m->second;
      break;
    }
    case AND:
      r = ExprMgr_and(em, mvr_substitute(self, car(e), map, memo), mvr_substitute(self, cdr(e), map, memo));
      break;
    case IFF:
      r = ExprMgr_iff(em, mvr_substitute(self, car(e), map, memo), mvr_substitute(self, cdr(e), map, memo));
      break;
    case EQUAL:
      r = ExprMgr_equal(em, mvr_substitute(self, car(e), map, memo), mvr_substitute(self, cdr(e), map, memo),
                        self->st);
      break;
    case NOT:
      r = ExprMgr_not(em, mvr_substitute(self, car(e), map, memo));
      break;
    case NEXT:
      r = ExprMgr_next(em, mvr_substitute(self, car(e), map, memo), self->st);
      break;
    default:
      UTILS_UNREACHABLE();
  }
  memo[e] = r;
  return r;
}

// The latches sorted by how their next value and reset look. apply_recognition reads the three
// groups once all latches have been sorted.
struct LatchClass {
  std::vector<std::pair<node_ptr, node_ptr>> next_inputs;  // (latch, input)
  std::vector<node_ptr> init_candidates;
  std::vector<std::pair<node_ptr, node_ptr>> others;  // (latch, next or null)
};

void classify_latch(Aig2Smv_ptr self, LatchClass& lc, node_ptr x, node_ptr n, node_ptr r)
{
  ExprMgr_ptr em = exprs(self);
  StreamMgr_ptr out = streams(self);
  // Both recognised patterns need a latch that starts at 0. A reset of 1, or the latch's own
  // symbol (no fixed start), fails this test.
  const bool reset0 = ExprMgr_is_false(em, r);
  if (reset0 && SymbTable_is_symbol_input_var(self->st, n)) {
    StreamMgr_print_output(out, "[MVR] \"next(%s) := %s\" -> Non determinism pattern recognized\n",
                           printed(self, x).c_str(), printed(self, n).c_str());
    // This latch holds the value its input had one step earlier, so the input can later be
    // replaced by the next value of the latch.
    lc.next_inputs.emplace_back(x, n);
  } else if (reset0 && ExprMgr_is_true(em, n)) {
    StreamMgr_print_output(out, "[MVR] \"next(%s) := TRUE\" -> Aiger initialized pattern recognized\n",
                           printed(self, x).c_str());
    // Such a latch is false in the first step and true in every later one, so it tells the first
    // step from the rest.
    lc.init_candidates.push_back(x);
  } else {
    StreamMgr_print_output(out, "[MVR] Pattern not recognized for variable '%s'\n", printed(self, x).c_str());
    StreamMgr_print_output(out, "-- Next value is '%s'\n", printed(self, n).c_str());
    // Null marks a latch whose reset is not 0; apply_recognition refuses on it.
    lc.others.emplace_back(x, reset0 ? n : nullptr);
  }
}

// Turns the next function f of the one remaining latch into a relational model over the
// input-copying latches. For example, let x copy input p, let i be the initialization latch and f
// = !(i & (x & p)). The initial condition takes i as FALSE and p as x, which gives TRUE; the
// transition takes i as TRUE and p as next(x), which gives !(x & next(x)). The first step of the
// old machine is thereby absorbed into the initial condition.
void apply_recognition(Aig2Smv_ptr self, const LatchClass& lc)
{
  StreamMgr_ptr out = streams(self);
  ExprMgr_ptr em = exprs(self);
  // The sizes are tested before others[0] is read. On refusal nothing has been changed yet: the
  // model built by `process` stays in use and its defines are declared there.
  if (self->aig->num_constraints != 0 || lc.init_candidates.size() != 1 || lc.others.size() != 1 ||
      lc.others[0].second == nullptr) {
    StreamMgr_print_output(out, "[MVR] Cannot apply Monitor Variables Recognition\n");
    return;
  }
  node_ptr i = lc.init_candidates[0];
  node_ptr v = lc.others[0].first;
  // The expansion comes first because the monitor variables and inputs may sit behind gate
  // symbols, which the substitution would leave alone.
  node_ptr f = Aig2Smv_expand_defines(self, lc.others[0].second);
  StreamMgr_print_output(out, "[MVR] Using \"%s\" as initialization variable\n", printed(self, i).c_str());
  StreamMgr_print_output(out, "[MVR] Using \"%s\" as model valid variable\n", printed(self, v).c_str());
  StreamMgr_print_output(out, "[MVR] Init Substitution\n");
  {
    std::unordered_map<node_ptr, node_ptr> map, memo;
    // After the first step a latch holds the input it just read, so here the input is replaced by
    // the latch itself, not by its next value.
    for (const auto& p : lc.next_inputs) map[p.second] = p.first;
    map[i] = ExprMgr_false(em);
    self->init = mvr_substitute(self, f, map, memo);
  }
  StreamMgr_print_output(out, "[MVR] Trans Substitution\n");
  {
    std::unordered_map<node_ptr, node_ptr> map, memo;
    for (const auto& p : lc.next_inputs) map[p.second] = ExprMgr_next(em, p.first, self->st);
    map[i] = ExprMgr_true(em);
    map[v] = ExprMgr_true(em);
    self->trans = mvr_substitute(self, f, map, memo);
  }
  StreamMgr_print_output(out, "[MVR] Outputs Substitution\n");
  {
    std::unordered_map<node_ptr, node_ptr> map, memo;
    map[i] = ExprMgr_true(em);
    map[v] = ExprMgr_true(em);
    std::vector<node_ptr> outs;
    // The outputs turn from symbols into expressions here, so they need no define of their own.
    for (node_ptr o : self->outputs) outs.push_back(mvr_substitute(self, Aig2Smv_expand_defines(self, o), map, memo));
    // Stored backwards: outputs a, b become b, a, and the prepending in Aig2Smv_get_outputs then
    // returns a, b.
    self->outputs.assign(outs.rbegin(), outs.rend());
  }
  // The bad-state, justice and fairness symbols are left undefined by the
  // substitutions above: they get their expressions, read with the two
  // monitor variables true, as defines of the rebuilt model.
  {
    std::unordered_map<node_ptr, node_ptr> map, memo;
    map[i] = ExprMgr_true(em);
    map[v] = ExprMgr_true(em);
    std::vector<node_ptr> syms(self->bads.begin(), self->bads.end());
    syms.insert(syms.end(), self->fairness.begin(), self->fairness.end());
    for (const auto& list : self->justice) syms.insert(syms.end(), list.begin(), list.end());
    for (node_ptr sym : syms) {
      node_ptr body = mvr_substitute(self, Aig2Smv_expand_defines(self, sym), map, memo);
      // Declared here because `process` skips its own declaration of the defines once recognition
      // has been applied.
      SymbLayer_declare_define(self->layer, sym, nullptr, body);
    }
  }
  StreamMgr_print_output(out, "[MVR] Cleanup: Removing monitor variables\n");
  SymbLayer_remove_var(self->layer, i);
  SymbLayer_remove_var(self->layer, v);
  StreamMgr_print_output(out, "[MVR] Cleanup: Removing unused input variables\n");
  for (const auto& p : lc.next_inputs) SymbLayer_remove_var(self->layer, p.second);
  // From here on the hierarchy is built from `init` and `trans` even in functional mode, since the
  // recorded assignments still name the removed variables.
  self->recognition_applied = true;
}

// Translates the whole AIGER structure once, on the first call that needs a result. The order
// matters: name all variables, declare inputs, build gates and properties, then treat latches and
// constraints, and apply recognition last.
void process(Aig2Smv_ptr self)
{
  if (self->processed) return;
  // Set before the work starts, because Aig2Smv_get_symbol and Aig2Smv_expand_defines call back
  // into this function and would otherwise recurse without end.
  self->processed = true;
  aiger* a = self->aig;
  ExprMgr_ptr em = exprs(self);
  StreamMgr_ptr out = streams(self);
  // Every declaration owns its type.
  auto boolean = [&] { return SymbType_create(self->environment, SYMB_TYPE_BOOLEAN, nullptr); };
  // Inputs, latches and gates are all named before any body is built, since a gate may read any of
  // them and Aig2Smv_get_symbol gives null for an unnamed variable. Literal 6 belongs to variable
  // 3.
  for (unsigned k = 0; k < a->num_inputs; ++k) {
    self->symbols[a->inputs[k].lit / 2] = named_or(self, a->inputs[k].name, "_aiger_i%d__", k);
  }
  for (unsigned k = 0; k < a->num_latches; ++k) {
    self->symbols[a->latches[k].lit / 2] = named_or(self, a->latches[k].name, "_aiger_l%d__", k);
  }
  for (unsigned k = 0; k < a->num_ands; ++k) {
    self->symbols[a->ands[k].lhs / 2] = named_or(self, aiger_get_symbol(a, a->ands[k].lhs), "___aiger_a%d__", k);
  }
  // Must come before the latch loop: classify_latch asks the symbol table whether a next value is
  // an input variable.
  for (unsigned k = 0; k < a->num_inputs; ++k) {
    SymbLayer_declare_input_var(self->layer, self->symbols[a->inputs[k].lit / 2], boolean());
  }
  self->sequential = a->num_latches > 0;
  for (unsigned k = 0; k < a->num_ands; ++k) {
    const aiger_and& g = a->ands[k];
    define(self, self->symbols[g.lhs / 2],
           ExprMgr_and(em, Aig2Smv_get_symbol(self, g.rhs0), Aig2Smv_get_symbol(self, g.rhs1)));
  }
  for (unsigned k = 0; k < a->num_fairness; ++k) {
    node_ptr s = named_or(self, a->fairness[k].name, "_aiger_f%d__", k);
    define(self, s, Aig2Smv_get_symbol(self, a->fairness[k].lit));
    self->fairness.push_back(s);
  }
  if (a->num_justice > 0) {
    for (unsigned j = 0; j < a->num_justice; ++j) {
      std::vector<node_ptr> list;
      for (unsigned k = 0; k < a->justice[j].size; ++k) {
        // Each literal of a justice set gets its own symbol. Literal 2 of a set named "p" becomes
        // p_2; in the unnamed set 1 it becomes _aiger_j_1_2__.
        node_ptr s = a->justice[j].name != nullptr
                         ? format_symbol(self, __func__, "%s_%d", a->justice[j].name, k)
                         : format_symbol(self, __func__, "_aiger_j_%d_%d__", j, k);
        define(self, s, Aig2Smv_get_symbol(self, a->justice[j].lits[k]));
        list.push_back(s);
      }
      self->justice.push_back(list);
    }
  }
  for (unsigned k = 0; k < a->num_bad; ++k) {
    // Unnamed bad states share the name pattern of unnamed outputs. The two cannot meet, because
    // outputs get symbols only when there are no bad states.
    node_ptr s = named_or(self, a->bad[k].name, "_aiger_o%d__", k);
    define(self, s, Aig2Smv_get_symbol(self, a->bad[k].lit));
    self->bads.push_back(s);
  }
  // Constraints do not count here: a file with only outputs and constraints still has its outputs
  // read as properties.
  const bool others = a->num_bad > 0 || a->num_justice > 0 || a->num_fairness > 0;
  if (!others && a->num_outputs > 0) {
    self->output_count = (int)a->num_outputs;
    // A single output becomes an invariant; two or more are treated as justice conditions.
    if (a->num_outputs == 1) {
      StreamMgr_print_output(out, "AIG input file cotains %d output\n", (int)a->num_outputs);
      StreamMgr_print_output(out, "We consider it as a bad property.\n");
    } else {
      StreamMgr_print_output(out, "AIG input file cotains %d outputs\n", (int)a->num_outputs);
      StreamMgr_print_output(out, "We consider them as justice properties.\n");
      self->outputs_as_justice = true;
    }
    for (unsigned k = 0; k < a->num_outputs; ++k) {
      node_ptr s = named_or(self, a->outputs[k].name, "_aiger_o%d__", k);
      define(self, s, Aig2Smv_get_symbol(self, a->outputs[k].lit));
      self->outputs.push_back(s);
    }
  } else if (a->num_outputs > 0) {
    StreamMgr_print_output(out,
                           "AIG input file cotains %d bads %d justice constraints, %d fairness constraints, and %d "
                           "outputs.\n",
                           (int)a->num_bad, (int)a->num_justice, (int)a->num_fairness, (int)a->num_outputs);
    StreamMgr_print_output(out,
                           "We ignore the outputs as properties, and we consider only bds, justice, and fairness as "
                           "properties\n");
  }
  LatchClass lc;
  for (unsigned k = 0; k < a->num_latches; ++k) {
    const aiger_symbol& l = a->latches[k];
    node_ptr x = self->symbols[l.lit / 2];
    node_ptr n = Aig2Smv_get_symbol(self, l.next);
    node_ptr r = Aig2Smv_get_symbol(self, l.reset);
    SymbLayer_declare_state_var(self->layer, x, boolean());
    if (self->recognition) classify_latch(self, lc, x, n, r);
    if (self->functional) {
      // A latch whose reset is its own literal has no fixed start, so it gets no init assignment
      // and may begin with either value.
      if (r != x) {
        self->assignments.emplace_back(NodeMgr_find_node(nodes(self), SMALLINIT, x, nullptr), r);
      }
      self->assignments.emplace_back(NodeMgr_find_node(nodes(self), NEXT, x, nullptr), n);
    } else {
      // In relational form such a latch contributes x = x, which restricts nothing.
      self->init = ExprMgr_and(em, ExprMgr_equal(em, x, r, self->st), self->init);
      self->trans = ExprMgr_and(em, ExprMgr_equal(em, ExprMgr_next(em, x, self->st), n, self->st), self->trans);
    }
  }
  for (unsigned k = 0; k < a->num_constraints; ++k) {
    self->invar = ExprMgr_and_nil(em, self->invar, Aig2Smv_get_symbol(self, a->constraints[k].lit));
  }
  // Runs after the loop because it needs the groups of all latches, and after the constraints and
  // properties because it tests the former and rewrites the latter.
  if (self->recognition) apply_recognition(self, lc);
  // After recognition the gate defines are left out: their contents have been expanded into the
  // formulas, and they could name removed variables.
  if (!self->recognition_applied) {
    for (node_ptr d : self->define_order) SymbLayer_declare_define(self->layer, d, nullptr, self->defines.at(d));
  }
}

}  // namespace

namespace {

void aig2smv_finalize(Object_ptr object, void* /*arg*/)
{
  auto self = (Aig2Smv_ptr)object;
  // Only the AIGER structure is released; the symbol table and the layer created in it are left in
  // place.
  aiger_reset(self->aig);
  env_object_deinit(ENV_OBJECT(self));
  delete self;
}

}  // namespace

// Takes over `aig` and adds a layer for the model to `st`. Nothing is translated yet, so the
// representation and recognition can still be chosen.
Aig2Smv_ptr Aig2Smv_create(SymbTable_ptr st, aiger* aig)
{
  auto self = new Aig2Smv_TAG();
  self->aig = aig;
  // One more than maxvar, because variable numbers start at 0 with the constant: maxvar 5 needs
  // six slots.
  self->symbols.assign(aig->maxvar + 1, nullptr);
  self->st = st;
  self->layer = SymbTable_create_layer(st, "model", SYMB_LAYER_POS_BOTTOM);
  // Has to precede the call to `exprs` below, which reads the environment from the object.
  env_object_init(ENV_OBJECT(self), SymbLayer_get_environment(self->layer));
  OBJECT(self)->finalize = aig2smv_finalize;
  if (!SymbTable_layer_class_exists(st, "Model Class")) SymbTable_create_layer_class(st, "Model Class");
  SymbTable_layer_add_to_class(st, "model", "Model Class");
  SymbTable_set_default_layers_class_name(st, "Model Class");
  ExprMgr_ptr em = exprs(self);
  self->init = ExprMgr_true(em);
  self->trans = ExprMgr_true(em);
  self->invar = nullptr;
  self->output_count = 0;
  self->outputs_as_justice = false;
  self->sequential = false;
  self->processed = false;
  self->recognition_applied = false;
  self->functional = true;
  self->recognition = false;
  return self;
}

void Aig2Smv_destroy(Aig2Smv_ptr self)
{
  if (self == nullptr) return;
  Object_destroy(OBJECT(self), nullptr);
}

// Takes effect only before the first call that runs `process`; the latches are classified once and
// not again.
void Aig2Smv_use_monitor_vars_recognition(Aig2Smv_ptr self, bool flag) { self->recognition = flag; }
// Must also be set before `process` runs. The hierarchy builder reads this flag again, and a later
// change would select a form that was never filled.
void Aig2Smv_use_relational_representation(Aig2Smv_ptr self, bool flag) { self->functional = !flag; }

// Maps a literal to an expression: 0 is FALSE, 1 is TRUE, 6 is the symbol of variable 3 and 7 its
// negation. The result is null for a variable out of range or without a definition.
node_ptr Aig2Smv_get_symbol(Aig2Smv_ptr self, unsigned lit)
{
  process(self);
  ExprMgr_ptr em = exprs(self);
  if (lit == 0) return ExprMgr_false(em);
  if (lit == 1) return ExprMgr_true(em);
  node_ptr s = lit / 2 < self->symbols.size() ? self->symbols[lit / 2] : nullptr;
  if (s == nullptr) return nullptr;
  return (lit & 1) ? ExprMgr_not(em, s) : s;
}

SymbTable_ptr Aig2Smv_get_symbol_table(Aig2Smv_ptr self)
{
  process(self);
  return self->st;
}
// In functional form without applied recognition this is just TRUE: the latch equations are then
// kept as assignments and reach the user through the flat hierarchy. The same holds for
// Aig2Smv_get_trans, and neither includes the constraints.
node_ptr Aig2Smv_get_init(Aig2Smv_ptr self)
{
  process(self);
  return self->init;
}
node_ptr Aig2Smv_get_trans(Aig2Smv_ptr self)
{
  process(self);
  return self->trans;
}
node_ptr Aig2Smv_get_outputs(Aig2Smv_ptr self)
{
  process(self);
  // The list is built by prepending: the last output first (after the
  // monitor recognition, which rebuilds it in reverse, the first).
  node_ptr l = nullptr;
  for (node_ptr o : self->outputs) l = NodeMgr_cons(nodes(self), o, l);
  return l;
}
int Aig2Smv_outputs_num(Aig2Smv_ptr self)
{
  process(self);
  return self->output_count;
}
bool Aig2Smv_is_sequential(Aig2Smv_ptr self)
{
  process(self);
  return self->sequential;
}
// Does not trigger the translation, and ownership stays with this object.
aiger* Aig2Smv_get_aiger(Aig2Smv_ptr self) { return self->aig; }

// Replaces every define in `expr` by its body, down to inputs and latches. The defines must not
// depend on themselves, or the loop would not end.
node_ptr Aig2Smv_expand_defines(Aig2Smv_ptr self, node_ptr expr)
{
  process(self);
  ExprMgr_ptr em = exprs(self);
  // Post-order with an explicit stack: gate chains can be deep.
  std::vector<std::pair<node_ptr, bool>> stack{{expr, false}};
  while (!stack.empty()) {
    // `done` is false on the first visit, which pushes the operands, and true on the second, when
    // their expansions are ready to be combined.
    auto [n, done] = stack.back();
    stack.pop_back();
    // A shared node can be on the stack several times; the first completed visit serves the
    // others.
    if (self->expansion.count(n) != 0) continue;
    const int t = node_get_type(n);
    if (t == TRUEEXP || t == FALSEEXP) {
      self->expansion[n] = n;
      continue;
    }
    if (t == ATOM || t == DOT) {
      auto d = self->defines.find(n);
      if (d == self->defines.end()) {
        self->expansion[n] = n;
      } else if (!done) {
        // The symbol goes back below its body, so the body is popped and finished first. For g :=
        // a & !b the body is expanded, then g takes over that result.
        stack.push_back({n, true});
        stack.push_back({d->second, false});
      } else {
        self->expansion[n] = self->expansion.at(d->second);
      }
      continue;
    }
    if (t != AND && t != NOT && t != EQUAL && t != NEXT) UTILS_UNREACHABLE();
    if (!done) {
      stack.push_back({n, true});
      if (car(n) != nullptr) stack.push_back({car(n), false});
      if (cdr(n) != nullptr) stack.push_back({cdr(n), false});
      continue;
    }
    // NOT and NEXT have no right operand; null is passed on instead of being looked up.
    node_ptr a = car(n) != nullptr ? self->expansion.at(car(n)) : nullptr;
    node_ptr b = cdr(n) != nullptr ? self->expansion.at(cdr(n)) : nullptr;
    node_ptr r;
    switch (t) {
      case AND: r = ExprMgr_and(em, a, b); break;
      case NOT: r = ExprMgr_not(em, a); break;
      case EQUAL: r = ExprMgr_equal(em, a, b, self->st); break;
      // Only NEXT is left here, given the check of node types above.
      default: r = ExprMgr_next(em, a, self->st); break;
    }
    self->expansion[n] = r;
  }
  return self->expansion.at(expr);
}

namespace {

// An AIGER constraint must hold in every step of a path up to and
// including the violating one, each step taken with its own inputs. INVAR
// cannot say that (it reads no inputs, and it would also bind the successor
// of the violating step), so the constraints become a TRANS condition over
// the current state and inputs, which covers every step a transition
// leaves, and a bad-state condition is taken together with them, which
// covers the last step (a property that reads inputs is checked on the
// transition leaving its step, which the TRANS condition constrains too).
node_ptr violation(Aig2Smv_ptr self, node_ptr bad)
{
  if (self->invar == nullptr) return bad;
  return ExprMgr_and(exprs(self), self->invar, bad);
}

}  // namespace

// Assembles the model from the translated pieces: specifications first, then the initial and
// transition parts, the constraints, and last the variable list.
FlatHierarchy_ptr Aig2Smv_build_flat_hierarchy(Aig2Smv_ptr self)
{
  process(self);
  ExprMgr_ptr em = exprs(self);
  NodeMgr_ptr nm = nodes(self);
  auto cons = [&](node_ptr a, node_ptr b) { return NodeMgr_cons(nm, a, b); };
  // A specification entry pairs the formula, wrapped in a CONTEXT with no module instance, with
  // its name.
  auto spec = [&](node_ptr formula, node_ptr name) {
    return cons(NodeMgr_find_node(nm, CONTEXT, nullptr, formula), name);
  };
  std::vector<node_ptr> justice_list;  // fairness first, then output justice
  for (node_ptr f : self->fairness) justice_list.push_back(f);
  std::vector<node_ptr> ltl, invar;
  if (self->outputs_as_justice) {
    for (node_ptr o : self->outputs) justice_list.push_back(o);
    node_ptr f = ExprMgr_not(em, NodeMgr_find_node(nm, OP_FUTURE, ExprMgr_false(em), nullptr));
    ltl.push_back(spec(f, make_symbol(self, "AIGER_LTL_SPEC")));
  } else if (self->outputs.size() == 1) {
    invar.push_back(spec(ExprMgr_not(em, violation(self, self->outputs[0])), make_symbol(self, "AIGER_ALWAYS")));
  }
  const int nb = (int)self->bads.size();
  for (int k = 0; k < nb; ++k) {
    invar.push_back(spec(ExprMgr_not(em, violation(self, self->bads[k])),
                         format_symbol(self, __func__, "AIGER_ALWAYS_%d", nb - 1 - k)));
  }
  const int nj = (int)self->justice.size();
  for (int j = 0; j < nj; ++j) {
    node_ptr c = nullptr;
    // A justice set is met by a path on which each literal holds infinitely often, so the set {p,
    // q} gives G F p & G F q. The specification is the negation, and a counterexample to it is
    // such a path.
    for (node_ptr s : self->justice[j]) {
      node_ptr gf = NodeMgr_find_node(nm, OP_GLOBAL, NodeMgr_find_node(nm, OP_FUTURE, s, nullptr), nullptr);
      c = c == nullptr ? gf : ExprMgr_and(em, c, gf);
    }
    // An empty set asks for nothing, so its conjunction is TRUE and the specification its
    // negation.
    if (c == nullptr) c = ExprMgr_true(em);
    ltl.push_back(spec(ExprMgr_not(em, c), format_symbol(self, __func__, "AIGER_JUSTICE_%d", nj - 1 - j)));
  }
  FlatHierarchy_ptr fh = FlatHierarchy_create(self->st);
  if (!self->functional || self->recognition_applied) {
    FlatHierarchy_set_init(fh, self->init);
    FlatHierarchy_set_trans(fh, self->trans);
  } else {
    // Stays null for a purely combinational circuit, which has no assignments; no assign part is
    // set then.
    node_ptr body = nullptr;
    for (const auto& a : self->assignments) {
      node_ptr eq = NodeMgr_find_node(nm, EQDEF, a.first, a.second);
      body = body == nullptr ? eq : NodeMgr_find_node(nm, AND, body, eq);
      FlatHierarchy_insert_assign(fh, a.first, a.second);
    }
    if (body != nullptr) FlatHierarchy_set_assign(fh, cons(cons(nullptr, body), nullptr));
  }
  // The constraints (see `violation`).
  if (self->invar != nullptr) FlatHierarchy_add_trans(fh, self->invar);
  node_ptr jl = nullptr;
  // Walking backwards while prepending keeps the order of the vector; the two specification lists
  // are built the same way.
  for (auto it = justice_list.rbegin(); it != justice_list.rend(); ++it) jl = cons(*it, jl);
  FlatHierarchy_set_justice(fh, jl);
  node_ptr ll = nullptr;
  for (auto it = ltl.rbegin(); it != ltl.rend(); ++it) ll = cons(*it, ll);
  FlatHierarchy_set_ltlspec(fh, ll);
  node_ptr il = nullptr;
  for (auto it = invar.rbegin(); it != invar.rend(); ++it) il = cons(*it, il);
  FlatHierarchy_set_invarspec(fh, il);
  // The model's variables.
  SymbLayerIter iter;
  // Read from the layer and not from `symbols`, so variables removed by the recognition do not
  // appear.
  SymbLayer_gen_iter(self->layer, &iter, STT_VAR);
  for (; !SymbLayer_iter_is_end(self->layer, &iter); SymbLayer_iter_next(self->layer, &iter)) {
    FlatHierarchy_add_var(fh, SymbLayer_iter_get_symbol(self->layer, &iter));
  }
  return fh;
}
