// Random models and their explicit-state oracle (see xmodel.h).
#include "xmodel.h"

#include <algorithm>
#include <cassert>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>

namespace xcheck {

const char* kind_name(Kind k) {
  switch (k) {
    case Kind::Ctl: return "CTL";
    case Kind::Compute: return "COMPUTE";
    case Kind::Ltl: return "LTL";
    case Kind::Psl: return "PSL";
    case Kind::Invar: return "INVAR";
  }
  return "?";
}

namespace {

// An Enum value is an index into this table, so value 1 prints as kb. The generator picks an enum
// size of 2 or 3, which stays inside the four entries; a larger size needs more names here first.
const char* const kEnumNames[] = {"ka", "kb", "kc", "kd"};

// The meaning of value depends on op: the constant itself for Const, a variable index for Var and
// Next, a define index for Define, the modulus for Mod, and an unused 0 elsewhere. Nodes are
// shared between expressions through the pointer, so treat a node as fixed once it is built.
ExprP mk(Op op, Ty ty, int value, std::vector<ExprP> args = {}) {
  auto e = std::make_shared<Expr>();
  e->op = op;
  e->ty = ty;
  e->value = value;
  e->args = std::move(args);
  return e;
}

// Unary operators fill a alone and atoms fill atom alone. The null operands are relied on: the
// recursive walks over formulas (uses_inputs, formula_vars, the remapping in cone_model) stop at
// null instead of looking at the operator.
FormulaP fm(F op, FormulaP a = nullptr, FormulaP b = nullptr, ExprP atom = nullptr) {
  auto f = std::make_shared<Formula>();
  f->op = op;
  f->a = std::move(a);
  f->b = std::move(b);
  f->atom = std::move(atom);
  return f;
}

const char* binary_text(Op op) {
  switch (op) {
    case Op::And: return " & ";
    case Op::Or: return " | ";
    case Op::Xor: return " xor ";
    case Op::Implies: return " -> ";
    case Op::Iff: return " <-> ";
    case Op::Eq: return " = ";
    case Op::Ne: return " != ";
    case Op::Lt: return " < ";
    case Op::Le: return " <= ";
    case Op::Gt: return " > ";
    case Op::Ge: return " >= ";
    case Op::Plus: return " + ";
    case Op::Minus: return " - ";
    default: return " ? ";
  }
}

}  // namespace

std::string Model::value_text(int var, int value) const {
  switch (vars[var].ty) {
    case Ty::Bool: return value ? "TRUE" : "FALSE";
    case Ty::Int: return std::to_string(value);
    case Ty::Enum: return kEnumNames[value];
  }
  return "?";
}

// Binary operators, Not and Mod bring their own parentheses, so the result does not depend on the
// reader's precedence rules. For example Mod with value 3 over Plus(n0, 1) prints as (((n0 + 1))
// mod 3).
std::string Model::expr_text(const ExprP& e) const {
  switch (e->op) {
    case Op::Const:
      if (e->ty == Ty::Bool) return e->value ? "TRUE" : "FALSE";
      if (e->ty == Ty::Enum) return kEnumNames[e->value];
      return std::to_string(e->value);
    case Op::Var: return vars[e->value].name;
    case Op::Next: return "next(" + vars[e->value].name + ")";
    case Op::Define: return defines[e->value].name;
    case Op::Not: return "!(" + expr_text(e->args[0]) + ")";
    case Op::Mod: return "((" + expr_text(e->args[0]) + ") mod " + std::to_string(e->value) + ")";
    case Op::Case: {
      std::string t = "case ";
      // Case arguments alternate condition and value, so the loop takes them in pairs. The
      // generator closes the list with a TRUE condition, which comes out as an ordinary last
      // branch.
      for (size_t k = 0; k + 1 < e->args.size(); k += 2) {
        t += expr_text(e->args[k]) + " : " + expr_text(e->args[k + 1]) + "; ";
      }
      return t + "esac";
    }
    case Op::Set: {
      std::string t = "{";
      for (size_t k = 0; k < e->args.size(); ++k) t += (k ? ", " : "") + expr_text(e->args[k]);
      return t + "}";
    }
    default: return "(" + expr_text(e->args[0]) + binary_text(e->op) + expr_text(e->args[1]) + ")";
  }
}

std::string Model::formula_text(const FormulaP& f, Kind kind) const {
  auto un = [&](const char* op) { return std::string(op) + " (" + formula_text(f->a, kind) + ")"; };
  // Operands in parentheses: unary temporal operators reach as far right
  // as they can.
  auto bin = [&](const char* op) {
    return "((" + formula_text(f->a, kind) + ") " + op + " (" + formula_text(f->b, kind) + "))";
  };
  switch (f->op) {
    case F::Atom: return "(" + expr_text(f->atom) + ")";
    case F::True: return "TRUE";
    case F::False: return "FALSE";
    case F::Not: return "!(" + formula_text(f->a, kind) + ")";
    case F::And: return bin("&");
    case F::Or: return bin("|");
    case F::Implies: return bin("->");
    case F::Iff: return bin("<->");
    case F::EX: return un("EX");
    case F::AX: return un("AX");
    case F::EF: return un("EF");
    case F::AF: return un("AF");
    case F::EG: return un("EG");
    case F::AG: return un("AG");
    // The square brackets delimit both operands here, so they get no extra parentheses, unlike the
    // operators that go through bin.
    case F::EU: return "E [" + formula_text(f->a, kind) + " U " + formula_text(f->b, kind) + "]";
    case F::AU: return "A [" + formula_text(f->a, kind) + " U " + formula_text(f->b, kind) + "]";
    case F::X: return un("X");
    case F::Fut: return un("F");
    case F::G: return un("G");
    case F::U: return bin("U");
    case F::V: return bin("V");
    case F::Y: return un("Y");
    case F::Z: return un("Z");
    case F::O: return un("O");
    case F::H: return un("H");
    case F::S: return bin("S");
    case F::T: return bin("T");
    case F::Always: return un("always");
    case F::Never: return un("never");
    case F::Eventually: return un("eventually!");
    case F::Next: return un("next");
    case F::NextStrong: return un("next!");
    case F::Until: return bin("until");
    case F::UntilStrong: return bin("until!");
    case F::UntilIncl: return bin("until_");
    case F::UntilStrongIncl: return bin("until!_");
    case F::Before: return bin("before");
    case F::BeforeStrong: return bin("before!");
    case F::Min: return "MIN [" + formula_text(f->a, kind) + ", " + formula_text(f->b, kind) + "]";
    case F::Max: return "MAX [" + formula_text(f->a, kind) + ", " + formula_text(f->b, kind) + "]";
  }
  return "?";
}

// Looks through defines, because an atom that names only a define can still depend on an input.
// The recursion ends because the generator lets a define refer to earlier defines only. Next has
// no arguments and yields false, which fits the generator: it applies next to state variables
// alone.
bool Model::uses_inputs(const ExprP& e) const {
  if (e == nullptr) return false;
  if (e->op == Op::Var) return vars[e->value].input;
  if (e->op == Op::Define) return uses_inputs(defines[e->value].body);
  for (const ExprP& a : e->args)
    if (uses_inputs(a)) return true;
  return false;
}

bool Model::uses_inputs(const FormulaP& f) const {
  if (f == nullptr) return false;
  return uses_inputs(f->atom) || uses_inputs(f->a) || uses_inputs(f->b);
}

std::string Model::text() const {
  std::string t = "MODULE main\n";
  // Called twice so that state variables and inputs land in separate sections, whatever their
  // order in vars. An Int variable of size 3 is declared as 0..2, and an Enum lists the first size
  // names of kEnumNames.
  auto section = [&](bool input) {
    std::string s;
    for (const Var& v : vars) {
      if (v.input != input) continue;
      s += "  " + v.name + " : ";
      if (v.ty == Ty::Bool) {
        s += "boolean";
      } else if (v.ty == Ty::Int) {
        s += "0.." + std::to_string(v.size - 1);
      } else {
        s += "{";
        for (int k = 0; k < v.size; ++k) s += std::string(k ? ", " : "") + kEnumNames[k];
        s += "}";
      }
      s += ";\n";
    }
    return s;
  };
  // Both sections are rendered before any heading is written, so a heading with nothing under it
  // is left out. DEFINE and ASSIGN follow the same rule.
  const std::string state = section(false), input = section(true);
  if (!state.empty()) t += "VAR\n" + state;
  if (!input.empty()) t += "IVAR\n" + input;
  if (!defines.empty()) {
    t += "DEFINE\n";
    for (const Define& d : defines) t += "  " + d.name + " := " + expr_text(d.body) + ";\n";
  }
  std::string assigns;
  // init_assign and next_assign run parallel to vars and must have the same length. A null entry
  // means the variable is unassigned there, and no line is printed for it.
  for (size_t k = 0; k < vars.size(); ++k) {
    if (init_assign[k]) assigns += "  init(" + vars[k].name + ") := " + expr_text(init_assign[k]) + ";\n";
    if (next_assign[k]) assigns += "  next(" + vars[k].name + ") := " + expr_text(next_assign[k]) + ";\n";
  }
  if (!assigns.empty()) t += "ASSIGN\n" + assigns;
  for (const ExprP& e : init) t += "INIT " + expr_text(e) + "\n";
  for (const ExprP& e : invar) t += "INVAR " + expr_text(e) + "\n";
  for (const ExprP& e : trans) t += "TRANS " + expr_text(e) + "\n";
  for (const ExprP& e : justice) t += "JUSTICE " + expr_text(e) + "\n";
  for (const auto& c : compassion) t += "COMPASSION (" + expr_text(c.first) + ", " + expr_text(c.second) + ")\n";
  for (const Property& p : props) {
    switch (p.kind) {
      case Kind::Ctl: t += "CTLSPEC " + formula_text(p.f, p.kind) + "\n"; break;
      case Kind::Compute: t += "COMPUTE " + formula_text(p.f, p.kind) + "\n"; break;
      case Kind::Ltl: t += "LTLSPEC " + formula_text(p.f, p.kind) + "\n"; break;
      case Kind::Psl: t += "PSLSPEC " + formula_text(p.f, p.kind) + ";\n"; break;
      // An invariant is printed from its atom directly, without formula_text, so the formula of an
      // Invar property must be a plain Atom node. The oracle reads it in the same way.
      case Kind::Invar: t += "INVARSPEC " + expr_text(p.f->atom) + "\n"; break;
    }
  }
  return t;
}

/* ------------------------------------------------------------ generation */

namespace {

// What a generated expression may mention: inputs admits input variables and the defines that
// depend on them, next admits next() of state variables. The default admits neither, which is what
// places evaluated per state need, since the oracle sets inputs to 0 there.
struct Scope {
  bool inputs = false;
  bool next = false;
};

// Builds one model step by step in m. The random choices all draw from the caller's rng, so
// adding, removing or moving a single draw changes everything generated after it for the same
// seed.
struct Gen {
  std::mt19937& rng;
  const GenOptions& o;
  Model m;

  Gen(std::mt19937& r, const GenOptions& opt) : rng(r), o(opt) {}

  // Yields 0 to n - 1. For n of 1 or less it returns 0 without drawing from rng, so such a call
  // does not advance the random sequence.
  int pick(int n) { return n <= 1 ? 0 : (int)(rng() % (unsigned)n); }
  // pick(100) is at most 99, so 0 percent never succeeds and 100 percent always does.
  bool chance(int percent) { return pick(100) < percent; }

  // Number of values of the type. The Int and Enum sizes are chosen in variables(), which
  // therefore has to run before anything that draws constants.
  int range(Ty ty) const { return ty == Ty::Bool ? 2 : ty == Ty::Int ? m.int_size : m.enum_size; }
  ExprP constant(Ty ty, int v) { return mk(Op::Const, ty, v); }
  ExprP random_constant(Ty ty) { return constant(ty, pick(range(ty))); }

  // A variable (or next of a state variable, or a define) of the type.
  ExprP leaf(Ty ty, const Scope& s) {
    // Collects every candidate first and then picks one uniformly. With next allowed, a state
    // variable enters twice, once as itself and once as next(). Without any candidate the result
    // is null, and callers that cannot rule this out fall back to a constant.
    std::vector<ExprP> c;
    for (size_t k = 0; k < m.vars.size(); ++k) {
      const Var& v = m.vars[k];
      if (v.ty != ty) continue;
      if (!v.input || s.inputs) c.push_back(mk(Op::Var, ty, (int)k));
      if (!v.input && s.next) c.push_back(mk(Op::Next, ty, (int)k));
    }
    for (size_t k = 0; k < m.defines.size(); ++k) {
      const Define& d = m.defines[k];
      // A define that reads inputs, directly or through another define, is kept out of scopes
      // without inputs; otherwise an input would slip into a state-only expression behind a name.
      if (d.ty == ty && (s.inputs || !m.uses_inputs(d.body))) c.push_back(mk(Op::Define, ty, (int)k));
    }
    if (c.empty()) return nullptr;
    return c[pick((int)c.size())];
  }

  // A value of the type, within its range.
  ExprP value(Ty ty, int depth, const Scope& s) {
    if (ty == Ty::Bool) return boolean(depth, s);
    // Depth 0 forces a leaf or a constant, which bounds the recursion. Above that, 45 percent stop
    // early, so trees vary in size. Three in four of these try a variable or define first, and a
    // null leaf turns into a constant.
    if (depth <= 0 || chance(45)) {
      ExprP l = chance(75) ? leaf(ty, s) : nullptr;
      return l ? l : random_constant(ty);
    }
    if (ty == Ty::Int && chance(50)) {
      // The sum can leave the range, so Mod by int_size brings it back. With int_size 3, 2 + 2
      // becomes 4 mod 3 = 1. Both operands come from value() or a positive constant, so the sum is
      // not negative and the remainder lies in 0 to int_size - 1.
      ExprP a = value(Ty::Int, depth - 1, s);
      ExprP b = chance(50) ? value(Ty::Int, depth - 1, s) : constant(Ty::Int, 1 + pick(m.int_size - 1));
      return mk(Op::Mod, Ty::Int, m.int_size, {mk(Op::Plus, Ty::Int, 0, {a, b})});
    }
    return conditional(ty, depth, s, false);
  }

  // One or two guarded branches followed by a TRUE branch, so some branch applies in every state.
  // With sets on, a branch may be a set of values; this is meant for assignments, where eval_set
  // gathers the whole set, while eval would take its first member.
  ExprP conditional(Ty ty, int depth, const Scope& s, bool sets) {
    std::vector<ExprP> args;
    const int branches = 1 + pick(2);
    for (int k = 0; k < branches; ++k) {
      args.push_back(boolean(depth - 1, s));
      args.push_back(sets && chance(40) ? set(ty) : value(ty, depth - 1, s));
    }
    args.push_back(constant(Ty::Bool, 1));
    args.push_back(sets && chance(30) ? set(ty) : value(ty, depth - 1, s));
    return mk(Op::Case, ty, 0, std::move(args));
  }

  ExprP set(Ty ty) {
    const int n = range(ty);
    std::vector<int> vals;
    for (int v = 0; v < n; ++v) vals.push_back(v);
    // Shuffling all values and taking a prefix gives distinct members without retries. For three
    // values the size is 2 + pick(2), so 2 or 3; for two values pick(1) is 0 and both are taken.
    std::shuffle(vals.begin(), vals.end(), rng);
    const int size = 2 + pick(std::max(1, n - 1));
    std::vector<ExprP> members;
    for (int k = 0; k < std::min(size, n); ++k) members.push_back(constant(ty, vals[k]));
    return mk(Op::Set, ty, 0, std::move(members));
  }

  // A value or a non-deterministic choice, for assignments.
  ExprP choice(Ty ty, int depth, const Scope& s) {
    // One draw splits three ways: 25 percent a plain set, 15 percent a case whose branches may be
    // sets, and 60 percent a deterministic value.
    const int r = pick(100);
    if (r < 25) return set(ty);
    if (r < 40) return conditional(ty, depth, s, true);
    return value(ty, depth, s);
  }

  // An integer term for comparisons (may leave the range).
  ExprP int_term(int depth, const Scope& s) {
    // No Mod is applied here: a difference such as 0 - 2 stays negative. That is harmless inside a
    // comparison, but such a term must not be assigned to a variable, which is why assignments use
    // value() and choice() instead.
    if (depth > 0 && chance(30)) {
      return mk(chance(50) ? Op::Plus : Op::Minus, Ty::Int, 0,
                {value(Ty::Int, depth - 1, s), value(Ty::Int, depth - 1, s)});
    }
    return value(Ty::Int, depth, s);
  }

  // Looks at variables and ignores defines. A true result guarantees that leaf() with the same
  // type and scope returns something other than null.
  bool has_type(Ty ty, const Scope& s) const {
    for (const Var& v : m.vars)
      if (v.ty == ty && (!v.input || s.inputs)) return true;
    return false;
  }

  ExprP atom(int depth, const Scope& s) {
    // The tests share one draw, so cases that do not apply fall through. Without an Int variable
    // in scope, values below 30 go to the Enum test; without an Enum either, everything below 48
    // becomes a Boolean constant.
    const int r = pick(100);
    if (r < 30 && has_type(Ty::Int, s)) {
      static const Op rel[] = {Op::Eq, Op::Ne, Op::Lt, Op::Le, Op::Gt, Op::Ge};
      return mk(rel[pick(6)], Ty::Bool, 0, {int_term(depth, s), chance(50) ? int_term(depth, s) : random_constant(Ty::Int)});
    }
    if (r < 45 && has_type(Ty::Enum, s)) {
      // The result is used unchecked: has_type has just shown that an Enum variable is in scope,
      // so leaf() cannot return null here.
      ExprP a = leaf(Ty::Enum, s);
      ExprP b = chance(60) ? random_constant(Ty::Enum) : value(Ty::Enum, depth, s);
      return mk(chance(70) ? Op::Eq : Op::Ne, Ty::Bool, 0, {a, b});
    }
    if (r < 48) return random_constant(Ty::Bool);
    ExprP l = leaf(Ty::Bool, s);
    return l ? l : random_constant(Ty::Bool);
  }

  ExprP boolean(int depth, const Scope& s) {
    if (depth <= 0 || chance(35)) return atom(depth, s);
    const int r = pick(100);
    if (r < 15) return mk(Op::Not, Ty::Bool, 0, {boolean(depth - 1, s)});
    if (r < 25) return conditional(Ty::Bool, depth, s, false);
    // And and Or are listed twice, which gives each 2 chances in 7 against 1 in 7 for the others.
    // The number passed to pick must match the length of the table.
    static const Op ops[] = {Op::And, Op::Or, Op::Xor, Op::Implies, Op::Iff, Op::And, Op::Or};
    return mk(ops[pick(7)], Ty::Bool, 0, {boolean(depth - 1, s), boolean(depth - 1, s)});
  }

  void variables() {
    const int total = o.min_vars + pick(o.max_vars - o.min_vars + 1);
    // Inputs appear from three variables upwards, and at least two variables remain state
    // variables. With total 3, pick(2) gives 0 or 1 inputs; from 4 on, pick(3) gives 0 to 2.
    int inputs = total >= 3 ? pick(std::min(3, total - 1)) : 0;
    if (inputs > 2) inputs = 2;
    const int states = total - inputs;
    // Int variables share one size of 2 to 4 and Enum variables one size of 2 or 3, so any two
    // terms of the same type range over the same values.
    m.int_size = 2 + pick(3);
    m.enum_size = 2 + pick(2);
    int state_space = 1, input_space = 1;
    int counter = 0;
    for (int k = 0; k < states; ++k) {
      Ty ty = Ty::Bool;
      const int r = pick(100);
      if (r < 30) ty = Ty::Int;
      else if (r < 45) ty = Ty::Enum;
      int size = ty == Ty::Bool ? 2 : ty == Ty::Int ? m.int_size : m.enum_size;
      // Keeps the product of the sizes within max_states, since the oracle enumerates every
      // valuation. With a limit of 16 and 8 states so far, a variable of size 4 would give 32, so
      // it becomes a Boolean and gives 16; the next one would give 32 even as a Boolean, and the
      // loop stops with fewer variables than planned.
      if (state_space * size > o.max_states) {
        ty = Ty::Bool;
        size = 2;
        if (state_space * 2 > o.max_states) break;
      }
      state_space *= size;
      // The prefix tells the type, while the counter runs on across all types and on into the
      // inputs, so no two variables share a name.
      const char* prefix = ty == Ty::Bool ? "p" : ty == Ty::Int ? "n" : "c";
      m.vars.push_back({prefix + std::to_string(counter++), ty, size, false});
    }
    for (int k = 0; k < inputs; ++k) {
      Ty ty = chance(75) ? Ty::Bool : Ty::Int;
      int size = ty == Ty::Bool ? 2 : m.int_size;
      if (input_space * size > o.max_input_values) {
        ty = Ty::Bool;
        size = 2;
        if (input_space * 2 > o.max_input_values) break;
      }
      input_space *= size;
      m.vars.push_back({(ty == Ty::Bool ? "i" : "j") + std::to_string(counter++), ty, size, true});
    }
    // Done after the last variable is added, so that both arrays match vars in length. Null
    // entries mean that the initial value, or the next value, is left free.
    m.init_assign.assign(m.vars.size(), nullptr);
    m.next_assign.assign(m.vars.size(), nullptr);
  }

  void defines() {
    for (int k = pick(3); k > 0; --k) {
      Scope s;
      s.inputs = chance(30);
      const Ty ty = chance(70) || !has_type(Ty::Int, s) ? Ty::Bool : Ty::Int;
      // The body is drawn before the define is appended, so leaf() can offer earlier defines only.
      // This keeps the chain of defines free of cycles, on which the recursive walks and eval
      // depend.
      ExprP body = value(ty, 2, s);
      m.defines.push_back({"d" + std::to_string(m.defines.size()), ty, body});
    }
  }

  void assignments() {
    for (size_t k = 0; k < m.vars.size(); ++k) {
      const Var& v = m.vars[k];
      if (v.input) continue;
      if (chance(55)) {
        // Initial values are constants or choices among constants (INIT
        // constraints relate variables).
        m.init_assign[k] = chance(50) ? set(v.ty) : random_constant(v.ty);
      }
      if (chance(80)) {
        Scope s;
        // Inputs are allowed on the right-hand side but next() is not. The oracle relies on this
        // when eval_set passes the current values in place of the next ones.
        s.inputs = true;
        m.next_assign[k] = choice(v.ty, 2, s);
      }
    }
  }

  void constraints() {
    // INIT is drawn before the option is checked, so it can occur in models generated without
    // constraints. INIT and INVAR use an empty scope because the oracle judges them for a state
    // alone, with no input chosen.
    if (chance(15)) m.init.push_back(boolean(2, Scope{}));
    if (!o.constraints) return;
    if (chance(15)) m.invar.push_back(boolean(2, Scope{}));
    if (chance(20)) {
      Scope s;
      s.inputs = true;
      s.next = true;
      m.trans.push_back(boolean(2, s));
    }
  }

  void fairness() {
    if (!o.fairness) return;
    Scope s;
    // One scope serves all fairness constraints of the model. In half of the models they may read
    // inputs, so whether a constraint is met can depend on the input and not on the state alone;
    // the oracle therefore judges them on (state, input) pairs.
    s.inputs = chance(50);
    if (chance(45)) {
      for (int k = 1 + pick(2); k > 0; --k) m.justice.push_back(boolean(1, s));
    }
    if (o.compassion && chance(20)) m.compassion.push_back({boolean(1, s), boolean(1, s)});
  }

  FormulaP ctl(int depth) {
    // CTL atoms are built without inputs, because the oracle labels states and evaluates these
    // atoms with the inputs at 0.
    if (depth <= 0 || chance(25)) return fm(F::Atom, nullptr, nullptr, boolean(1, Scope{}));
    // AG and EF stand twice in the table to make them more frequent. The table has 14 entries, the
    // number pick is given below; change both together.
    static const F ops[] = {F::Not, F::And, F::Or, F::Implies, F::EX, F::AX, F::EF, F::AF,
                            F::EG, F::AG, F::EU, F::AU, F::AG, F::EF};
    const F op = ops[pick(14)];
    FormulaP a = ctl(depth - 1);
    FormulaP b = (op == F::And || op == F::Or || op == F::Implies || op == F::EU || op == F::AU) ? ctl(depth - 1)
                                                                                              : nullptr;
    return fm(op, a, b);
  }

  FormulaP ltl(int depth, const Scope& s) {
    if (depth <= 0 || chance(20)) return fm(F::Atom, nullptr, nullptr, boolean(1, s));
    // G and F stand twice for extra weight. Half of the operators look into the past or mix with
    // those that do, so the oracle has to carry memory along a path as well as claims about its
    // future.
    static const F ops[] = {F::Not, F::And, F::Or, F::Implies, F::Iff, F::X, F::Fut, F::G, F::U, F::V,
                            F::Y, F::Z, F::O, F::H, F::S, F::T, F::G, F::Fut};
    const F op = ops[pick(18)];
    FormulaP a = ltl(depth - 1, s);
    const bool binary = op == F::And || op == F::Or || op == F::Implies || op == F::Iff || op == F::U ||
                        op == F::V || op == F::S || op == F::T;
    return fm(op, a, binary ? ltl(depth - 1, s) : nullptr);
  }

  // PSL in the LTL subset; negation stays on booleans.
  FormulaP psl(int depth, const Scope& s) {
    if (depth <= 0 || chance(20)) return fm(F::Atom, nullptr, nullptr, boolean(1, s));
    // Neither Not nor Implies is listed, so negation can occur only inside the Boolean atoms.
    // Always stands twice for extra weight.
    static const F ops[] = {F::And, F::Or, F::Always, F::Never, F::Eventually, F::Next, F::NextStrong,
                            F::Until, F::UntilStrong, F::UntilIncl, F::UntilStrongIncl, F::Before,
                            F::BeforeStrong, F::Always};
    const F op = ops[pick(14)];
    const bool binary = op == F::And || op == F::Or || op == F::Until || op == F::UntilStrong ||
                        op == F::UntilIncl || op == F::UntilStrongIncl || op == F::Before || op == F::BeforeStrong;
    FormulaP a = psl(depth - 1, s);
    return fm(op, a, binary ? psl(depth - 1, s) : nullptr);
  }

  void properties() {
    // The order in which properties are appended fixes their index, which is the prop argument of
    // the Oracle methods. Temporal depth is 1 to 3.
    for (int k = 0; k < o.ctl; ++k) m.props.push_back({Kind::Ctl, ctl(1 + pick(3))});
    for (int k = 0; k < o.compute; ++k) {
      // Both operands of MIN and MAX are bare atoms over state variables. The oracle reads
      // p.f->a->atom and p.f->b->atom without checking, so anything more complex here needs a
      // change there too.
      m.props.push_back({Kind::Compute, fm(chance(50) ? F::Min : F::Max, fm(F::Atom, nullptr, nullptr, boolean(1, Scope{})),
                                           fm(F::Atom, nullptr, nullptr, boolean(1, Scope{})))});
    }
    Scope with_inputs;
    with_inputs.inputs = true;
    for (int k = 0; k < o.ltl; ++k) m.props.push_back({Kind::Ltl, ltl(1 + pick(3), with_inputs)});
    for (int k = 0; k < o.psl; ++k) m.props.push_back({Kind::Psl, psl(1 + pick(3), with_inputs)});
    for (int k = 0; k < o.invar; ++k) {
      m.props.push_back({Kind::Invar, fm(F::Atom, nullptr, nullptr, boolean(2 + pick(2), Scope{}))});
    }
  }
};

}  // namespace

// The order of the calls matters: variables sets the sizes and the list the others draw from, and
// defines comes next so that the later steps can use the names. The explicit move avoids a copy,
// since a member of a local object is not moved out on return by itself.
Model generate(std::mt19937& rng, const GenOptions& opt) {
  Gen g(rng, opt);
  g.variables();
  g.defines();
  g.assignments();
  g.constraints();
  g.fairness();
  g.properties();
  return std::move(g.m);
}

/* ------------------------------------------------------------ cone of influence */

namespace {

// Adds to out without clearing it, so one set can gather several expressions. next(v) counts as
// reading v, and a define contributes the variables of its body.
void expr_vars(const Model& m, const ExprP& e, std::set<int>& out) {
  if (e == nullptr) return;
  if (e->op == Op::Var || e->op == Op::Next) out.insert(e->value);
  if (e->op == Op::Define) expr_vars(m, m.defines[e->value].body, out);
  for (const ExprP& a : e->args) expr_vars(m, a, out);
}

void formula_vars(const Model& m, const FormulaP& f, std::set<int>& out) {
  if (f == nullptr) return;
  expr_vars(m, f->atom, out);
  formula_vars(m, f->a, out);
  formula_vars(m, f->b, out);
}

// Splits at top-level And nodes and does not look inside defines or other operators: a & (b | c) &
// d gives the three parts a, b | c and d. Taken whole, the constraint would tie a, b, c and d
// together in the cone even though they are unrelated.
void conjuncts(const ExprP& e, std::vector<ExprP>& out) {
  if (e->op == Op::And) {
    conjuncts(e->args[0], out);
    conjuncts(e->args[1], out);
    return;
  }
  out.push_back(e);
}

}  // namespace

// Reduces the model to one property and the variables that can influence it. The fairness
// constraints seed the cone along with the property, because they decide which paths count at all.
// The result holds a single property, so its index there is 0.
Model cone_model(const Model& m, size_t prop) {
  std::set<int> cone;
  formula_vars(m, m.props[prop].f, cone);
  for (const ExprP& j : m.justice) expr_vars(m, j, cone);
  for (const auto& c : m.compassion) {
    expr_vars(m, c.first, cone);
    expr_vars(m, c.second, cone);
  }
  std::vector<ExprP> init, invar, trans;
  for (const ExprP& e : m.init) conjuncts(e, init);
  for (const ExprP& e : m.invar) conjuncts(e, invar);
  for (const ExprP& e : m.trans) conjuncts(e, trans);
  // Repeats until nothing is added. A variable in the cone pulls in what its assignments read, and
  // a constraint conjunct that mentions one cone variable pulls in all of its variables. The set
  // only grows, so comparing the sizes is enough to detect the end.
  for (bool grew = true; grew;) {
    grew = false;
    std::set<int> more = cone;
    for (int v : cone) {
      expr_vars(m, m.init_assign[v], more);
      expr_vars(m, m.next_assign[v], more);
    }
    for (const auto* list : {&init, &invar, &trans}) {
      for (const ExprP& e : *list) {
        std::set<int> vs;
        expr_vars(m, e, vs);
        bool touches = false;
        for (int v : vs) touches = touches || cone.count(v);
        if (touches) more.insert(vs.begin(), vs.end());
      }
    }
    grew = more.size() != cone.size();
    cone = std::move(more);
  }
  // The variables outside the cone are dropped (renumbering the others):
  // read by nothing, they would only multiply the states.
  std::vector<int> index(m.vars.size(), -1);
  Model r;
  r.int_size = m.int_size;
  r.enum_size = m.enum_size;
  // The surviving variables keep their relative order, and index maps old positions to new ones,
  // with -1 for dropped variables.
  for (size_t v = 0; v < m.vars.size(); ++v) {
    if (!cone.count((int)v)) continue;
    index[v] = (int)r.vars.size();
    r.vars.push_back(m.vars[v]);
  }
  // Builds new nodes and leaves the source model's shared ones untouched. Var and Next hold a
  // variable index that has to be translated; for constants, defines and Mod the value means
  // something else and is copied as it is.
  std::function<ExprP(const ExprP&)> remap = [&](const ExprP& e) -> ExprP {
    if (e == nullptr) return nullptr;
    std::vector<ExprP> args;
    for (const ExprP& a : e->args) args.push_back(remap(a));
    const int value = (e->op == Op::Var || e->op == Op::Next) ? index[e->value] : e->value;
    return mk(e->op, e->ty, value, std::move(args));
  };
  std::function<FormulaP(const FormulaP&)> remap_f = [&](const FormulaP& f) -> FormulaP {
    if (f == nullptr) return nullptr;
    return fm(f->op, remap_f(f->a), remap_f(f->b), remap(f->atom));
  };
  // Every define is carried over in its place, so the define indices inside the remapped
  // expressions stay valid without translation.
  for (const Define& d : m.defines) r.defines.push_back({d.name, d.ty, remap(d.body)});
  for (size_t v = 0; v < m.vars.size(); ++v) {
    if (index[v] < 0) continue;
    r.init_assign.push_back(remap(m.init_assign[v]));
    r.next_assign.push_back(remap(m.next_assign[v]));
  }
  // After the loop above, the variables of a conjunct lie either all inside the cone or all
  // outside it. A conjunct without variables passes the test too, and it must: a constant FALSE
  // rules out states or steps whatever the property reads.
  auto keep = [&](const std::vector<ExprP>& list) {
    std::vector<ExprP> kept;
    for (const ExprP& e : list) {
      std::set<int> vs;
      expr_vars(m, e, vs);
      bool in = true;
      for (int v : vs) in = in && cone.count(v);
      if (in) kept.push_back(remap(e));  // constant conjuncts stay
    }
    return kept;
  };
  r.init = keep(init);
  r.invar = keep(invar);
  r.trans = keep(trans);
  for (const ExprP& j : m.justice) r.justice.push_back(remap(j));
  for (const auto& c : m.compassion) r.compassion.push_back({remap(c.first), remap(c.second)});
  r.props.push_back({m.props[prop].kind, remap_f(m.props[prop].f)});
  return r;
}

/* ------------------------------------------------------------ the oracle */

namespace {

// Evaluation over a valuation of every variable (cur) and of the next
// state (nxt, indexed alike).
int eval(const Model& m, const Expr& e, const int* cur, const int* nxt) {
  switch (e.op) {
    case Op::Const: return e.value;
    case Op::Var: return cur[e.value];
    case Op::Next: return nxt[e.value];
    case Op::Define: return eval(m, *m.defines[e.value].body, cur, nxt);
    case Op::Not: return !eval(m, *e.args[0], cur, nxt);
    // The C++ remainder takes the sign of its left operand. The generator puts Mod only over sums
    // of values that are not negative, so the result stays in 0 to value - 1.
    case Op::Mod: {
      const int a = eval(m, *e.args[0], cur, nxt);
      return a % e.value;
    }
    case Op::Case:
      for (size_t k = 0; k + 1 < e.args.size(); k += 2)
        if (eval(m, *e.args[k], cur, nxt)) return eval(m, *e.args[k + 1], cur, nxt);
      return 0;
    // A set yields its first member here. The full choice is available through eval_set, which is
    // what assignments go through.
    case Op::Set: return eval(m, *e.args[0], cur, nxt);
    default: break;
  }
  // Both operands are evaluated before the operator is looked at. Evaluation has no side effects,
  // so the lack of short-circuiting costs only time.
  const int a = eval(m, *e.args[0], cur, nxt);
  const int b = eval(m, *e.args[1], cur, nxt);
  switch (e.op) {
    case Op::And: return a && b;
    case Op::Or: return a || b;
    case Op::Xor: return (a != 0) != (b != 0);
    case Op::Implies: return !a || b;
    case Op::Iff: return (a != 0) == (b != 0);
    case Op::Eq: return a == b;
    case Op::Ne: return a != b;
    case Op::Lt: return a < b;
    case Op::Le: return a <= b;
    case Op::Gt: return a > b;
    case Op::Ge: return a >= b;
    case Op::Plus: return a + b;
    case Op::Minus: return a - b;
    default: return 0;
  }
}

// Appends every value the expression may take, so callers clear out first. Set and Case are
// followed recursively, so a set inside the chosen branch of a case contributes all of its
// members; everything else has exactly one value.
void eval_set(const Model& m, const Expr& e, const int* cur, std::vector<int>& out) {
  if (e.op == Op::Set) {
    for (const ExprP& a : e.args) out.push_back(eval(m, *a, cur, cur));
    return;
  }
  if (e.op == Op::Case) {
    for (size_t k = 0; k + 1 < e.args.size(); k += 2) {
      if (eval(m, *e.args[k], cur, cur)) {
        eval_set(m, *e.args[k + 1], cur, out);
        return;
      }
    }
    // When no condition holds, nothing is appended. In build() an empty result means that no value
    // is allowed, so the state has no successor under that input.
    return;
  }
  out.push_back(eval(m, e, cur, cur));
}

/* ------------------------------------------------------------ LTL as a DAG */

enum class N : uint8_t { Atom, True, Not, And, Or, X, U, Y, S };

// A formula reduced to a few operators, with equal subformulas stored once. Operands are added
// before the node that uses them, so a node's operands have smaller indices than the node itself;
// Product::values depends on this to evaluate in one pass.
struct Dag {
  struct Node {
    N op;
    int a = -1, b = -1, atom = -1;
    int xbit = -1, ybit = -1;  // X and U: claim bit; Y and S: memory bit
  };
  std::vector<Node> nodes;
  std::vector<ExprP> atoms;
  std::map<std::tuple<int, int, int, int>, int> index;
  int xbits = 0, ybits = 0;
  int root = -1;

  int add(N op, int a = -1, int b = -1, int atom = -1) {
    // A double negation gives back the inner node. This keeps the negated root small: G p is
    // stored as !(TRUE U !p), so negating it returns the U node already there instead of a new
    // one.
    if (op == N::Not && a >= 0 && nodes[a].op == N::Not) return nodes[a].a;
    auto key = std::make_tuple((int)op, a, b, atom);
    auto it = index.find(key);
    if (it != index.end()) return it->second;
    Node n;
    n.op = op;
    n.a = a;
    n.b = b;
    n.atom = atom;
    // Bits are handed out to new nodes only, after the lookup above failed, so a shared subformula
    // costs one bit. That matters because the search tries all 2^xbits claim assignments.
    if (op == N::X || op == N::U) n.xbit = xbits++;
    if (op == N::Y || op == N::S) n.ybit = ybits++;
    nodes.push_back(n);
    index[key] = (int)nodes.size() - 1;
    return (int)nodes.size() - 1;
  }
  int t() { return add(N::True); }
  int neg(int a) { return add(N::Not, a); }
  int conj(int a, int b) { return add(N::And, a, b); }
  int disj(int a, int b) { return add(N::Or, a, b); }

  int build(const FormulaP& f) {
    switch (f->op) {
      case F::Atom: {
        // Each atom occurrence gets its own entry and node, even if the same expression appeared
        // before, because atoms are not compared.
        atoms.push_back(f->atom);
        return add(N::Atom, -1, -1, (int)atoms.size() - 1);
      }
      case F::True: return t();
      case F::False: return neg(t());
      case F::Not: return neg(build(f->a));
      case F::And: return conj(build(f->a), build(f->b));
      case F::Or: return disj(build(f->a), build(f->b));
      case F::Implies: return disj(neg(build(f->a)), build(f->b));
      case F::Iff: {
        // The operands are built once and used twice. Building them again for the second half
        // would add fresh atoms and fresh claim bits for the same subformulas.
        const int a = build(f->a), b = build(f->b);
        return disj(conj(a, b), conj(neg(a), neg(b)));
      }
      // Weak and strong next coincide here, because the search looks at infinite paths only, where
      // a next position always exists.
      case F::X: case F::Next: case F::NextStrong: return add(N::X, build(f->a));
      case F::Fut: case F::Eventually: return add(N::U, t(), build(f->a));
      // G a becomes !(TRUE U !a): a never fails. V, H and T below use the same duality with their
      // own counterparts, so only U and S need rules of their own in the product.
      case F::G: case F::Always: return neg(add(N::U, t(), neg(build(f->a))));
      case F::Never: return neg(add(N::U, t(), build(f->a)));
      case F::U: case F::UntilStrong: return add(N::U, build(f->a), build(f->b));
      case F::V: return neg(add(N::U, neg(build(f->a)), neg(build(f->b))));
      case F::Y: return add(N::Y, build(f->a));
      // Z differs from Y at the first position, where Y is false. Written as !Y !a it comes out
      // true there without a special case.
      case F::Z: return neg(add(N::Y, neg(build(f->a))));
      case F::O: return add(N::S, t(), build(f->a));
      case F::H: return neg(add(N::S, t(), neg(build(f->a))));
      case F::S: return add(N::S, build(f->a), build(f->b));
      case F::T: return neg(add(N::S, neg(build(f->a)), neg(build(f->b))));
      case F::Until: {
        const int a = build(f->a), b = build(f->b);
        // Weak until is the strong form or G a, the case where b never comes. The inclusive
        // variants add that a still holds at the position where b does, hence the right operand a
        // & b.
        return disj(add(N::U, a, b), neg(add(N::U, t(), neg(a))));
      }
      case F::UntilStrongIncl: {
        const int a = build(f->a), b = build(f->b);
        return add(N::U, a, conj(a, b));
      }
      case F::UntilIncl: {
        const int a = build(f->a), b = build(f->b);
        return disj(add(N::U, a, conj(a, b)), neg(add(N::U, t(), neg(a))));
      }
      case F::BeforeStrong: {
        const int a = build(f->a), nb = neg(build(f->b));
        // a must come strictly earlier than b: b stays false up to and including the position
        // where a holds. The weak form below also accepts paths on which b never occurs.
        return add(N::U, nb, conj(a, nb));
      }
      case F::Before: {
        const int a = build(f->a), b = build(f->b), nb = neg(b);
        return disj(add(N::U, nb, conj(a, nb)), neg(add(N::U, t(), b)));
      }
      default: return t();  // not a linear-time operator
    }
  }
};

// Per product node, the values of the DAG nodes in a bit vector.
using Bits = std::vector<char>;

/* ------------------------------------------------------------ pair graphs */

// A graph over (state, input) pairs: the model's, or one lasso.
struct PairGraph {
  std::vector<std::vector<int>> values;  // per pair: every variable's value
  std::vector<int> init;
  std::vector<std::vector<int>> succ;
};

// SCCs of the subgraph of `alive` nodes (iterative lowlink search); calls fn with
// each component's nodes.
void sccs(const std::vector<std::vector<int>>& adj, const std::vector<char>& alive,
          const std::function<void(const std::vector<int>&)>& fn) {
  const int n = (int)adj.size();
  // index is the visiting order, with -1 for unvisited; low is the smallest order known to be
  // reachable among nodes still on the stack. The explicit call stack holds a node and the
  // position of its next edge, so a long chain of nodes cannot exhaust the program stack.
  std::vector<int> index(n, -1), low(n, 0), stack;
  std::vector<char> on(n, 0);
  int counter = 0;
  std::vector<std::pair<int, size_t>> call;
  for (int root = 0; root < n; ++root) {
    if (!alive[root] || index[root] >= 0) continue;
    call.push_back({root, 0});
    index[root] = low[root] = counter++;
    stack.push_back(root);
    on[root] = 1;
    while (!call.empty()) {
      int v = call.back().first;
      // This reference points into call, so push_back below can invalidate it. It is therefore
      // advanced while reading the edge and not touched again in that round.
      size_t& k = call.back().second;
      if (k < adj[v].size()) {
        const int w = adj[v][k++];
        if (!alive[w]) continue;
        if (index[w] < 0) {
          index[w] = low[w] = counter++;
          stack.push_back(w);
          on[w] = 1;
          call.push_back({w, 0});
        } else if (on[w]) {
          // Nodes already assigned to a finished component are visited but off the stack; they
          // must not lower low, or separate components would merge.
          low[v] = std::min(low[v], index[w]);
        }
        continue;
      }
      // Nothing in v's subtree reaches further back than v, so v and everything above it on the
      // stack form one component.
      if (low[v] == index[v]) {
        std::vector<int> comp;
        int w;
        do {
          w = stack.back();
          stack.pop_back();
          on[w] = 0;
          comp.push_back(w);
        } while (w != v);
        fn(comp);
      }
      call.pop_back();
      // Hands the result to the parent, the step a recursive version would do after its call
      // returns.
      if (!call.empty()) low[call.back().first] = std::min(low[call.back().first], low[v]);
    }
  }
}

// Tells whether a component contains a cycle: several nodes always do, a single node only with an
// edge to itself. An infinite path cannot stay in a component without one. The component must not
// be empty.
bool nontrivial(const std::vector<std::vector<int>>& adj, const std::vector<int>& comp) {
  if (comp.size() > 1) return true;
  for (int w : adj[comp[0]])
    if (w == comp[0]) return true;
  return false;
}

// Fair cycles under justice (sets of nodes) and compassion (pairs of
// sets): the nodes of one strongly connected set in which every justice
// set and, for every compassion pair whose p occurs, its q occur; empty if
// none. Classic Streett emptiness: a component that meets some p but no
// matching q loses its p-nodes and is decomposed again.
std::vector<int> fair_component(const std::vector<std::vector<int>>& adj, const std::vector<char>& alive0,
                                const std::vector<std::vector<char>>& justice,
                                const std::vector<std::pair<std::vector<char>, std::vector<char>>>& compassion) {
  std::vector<std::vector<int>> work;
  std::vector<int> found;
  {
    std::vector<std::vector<int>> first;
    sccs(adj, alive0, [&](const std::vector<int>& c) { first.push_back(c); });
    work = std::move(first);
  }
  std::vector<char> alive(adj.size(), 0);
  while (!work.empty() && found.empty()) {
    // Components wait in work until one is accepted. The loop ends because a component goes back
    // only after losing at least one node, so the pieces keep shrinking.
    std::vector<int> comp = std::move(work.back());
    work.pop_back();
    if (!nontrivial(adj, comp)) continue;
    std::vector<char> bad_p(adj.size(), 0);
    bool bad = false;
    for (const auto& pq : compassion) {
      bool p = false, q = false;
      for (int v : comp) {
        p = p || pq.first[v];
        q = q || pq.second[v];
      }
      // No cycle inside this component can visit such a p-node infinitely often and also meet q,
      // so these nodes cannot belong to a fair cycle here. What remains may have fallen apart and
      // is searched again below.
      if (p && !q) {
        bad = true;
        for (int v : comp)
          if (pq.first[v]) bad_p[v] = 1;
      }
    }
    if (!bad) {
      // Justice is checked only once compassion is satisfied. If a justice set is missed, the
      // component is dropped for good, since any part of it would miss that set too.
      bool all = true;
      for (const auto& j : justice) {
        bool hit = false;
        for (int v : comp) hit = hit || j[v];
        all = all && hit;
      }
      if (all) found = comp;
      continue;
    }
    // Only the surviving nodes of this component are alive during the search, and the mask is
    // cleared afterwards so that the next component starts from an empty one. With nodes 1, 2, 3,
    // p at 2 and q nowhere, the search runs on 1 and 3 and succeeds if they still form a cycle
    // that meets justice.
    for (int v : comp) alive[v] = !bad_p[v];
    sccs(adj, alive, [&](const std::vector<int>& c) { work.push_back(c); });
    for (int v : comp) alive[v] = 0;
  }
  return found;
}

// Breadth-first path inside `within` from any node of `from` to any node of
// `to` (at least one step when `step`); returns the nodes after the start,
// with the start first.
std::vector<int> bfs_path(const std::vector<std::vector<int>>& adj, const std::vector<char>& within,
                          const std::vector<int>& from, const std::vector<char>& to, bool step) {
  // -2 marks a node not seen yet and -1 a start node, so following the parents stops at the first
  // negative entry.
  std::vector<int> parent(adj.size(), -2);
  std::deque<int> q;
  for (int s : from) {
    if (!step && to[s]) return {s};
    parent[s] = -1;
    q.push_back(s);
  }
  while (!q.empty()) {
    const int v = q.front();
    q.pop_front();
    for (int w : adj[v]) {
      if (!within[w]) continue;
      // The target test comes before the seen test, so a start node that is also the target can be
      // reached again. With step set, this is how a path from a node back to itself is found, even
      // over a self-loop.
      if (to[w]) {
        std::vector<int> path{w};
        for (int x = v; x >= 0; x = parent[x]) path.push_back(x);
        std::reverse(path.begin(), path.end());
        return path;
      }
      if (parent[w] != -2) continue;
      parent[w] = v;
      q.push_back(w);
    }
  }
  return {};
}

// The tableau product of a pair graph with the DAG of a formula to
// satisfy, and its search for fair lassos.
struct Product {
  // A product node is a pair of the graph, a guess xs about the next position, a memory ys of the
  // previous one, and a flag for the first position. The vectors below are indexed by node id and
  // grow together in node().
  const Model& m;
  const PairGraph& g;
  const Dag& d;
  std::vector<int> pair_of;
  std::vector<uint32_t> xs_of, ys_of;
  std::vector<char> first_of;
  std::vector<Bits> vals;
  std::vector<std::vector<int>> adj;
  std::unordered_map<uint64_t, int> ids;
  std::vector<int> initial;
  // Per (pair, memory): the claims of each X/U assignment, grouped.
  std::unordered_map<uint64_t, std::unordered_map<uint32_t, std::vector<uint32_t>>> by_claims;

  Product(const Model& mm, const PairGraph& gg, const Dag& dd) : m(mm), g(gg), d(dd) {}

  // One pass in index order suffices, because operands have smaller indices. U holds if b holds
  // now, or a holds and xs claims U for the next position; S mirrors this with the memory bit. At
  // the first position nothing was remembered, so Y is false and S needs b itself.
  Bits values(int pair, uint32_t xs, uint32_t ys, bool first) const {
    Bits v(d.nodes.size(), 0);
    const int* cur = g.values[pair].data();
    for (size_t k = 0; k < d.nodes.size(); ++k) {
      const Dag::Node& n = d.nodes[k];
      switch (n.op) {
        case N::Atom: v[k] = eval(m, *d.atoms[n.atom], cur, cur) != 0; break;
        case N::True: v[k] = 1; break;
        case N::Not: v[k] = !v[n.a]; break;
        case N::And: v[k] = v[n.a] && v[n.b]; break;
        case N::Or: v[k] = v[n.a] || v[n.b]; break;
        case N::X: v[k] = (xs >> n.xbit) & 1; break;
        case N::U: v[k] = v[n.b] || (v[n.a] && ((xs >> n.xbit) & 1)); break;
        case N::Y: v[k] = !first && ((ys >> n.ybit) & 1); break;
        case N::S: v[k] = v[n.b] || (v[n.a] && !first && ((ys >> n.ybit) & 1)); break;
      }
    }
    return v;
  }

  // What a node's predecessor claims about it: the X operands' and the U
  // formulas' values here.
  uint32_t claims(const Bits& v) const {
    // A step from one node to another is allowed when the first node's xs equals this value for
    // the second, so the guess made earlier is checked one position later. For X the bit is the
    // operand's value, for U the value of the U node itself.
    uint32_t c = 0;
    for (size_t k = 0; k < d.nodes.size(); ++k) {
      const Dag::Node& n = d.nodes[k];
      if (n.op == N::X && v[n.a]) c |= 1u << n.xbit;
      if (n.op == N::U && v[k]) c |= 1u << n.xbit;
    }
    return c;
  }
  // What a node hands to its successor: the Y operands' and the S
  // formulas' values here.
  uint32_t memory(const Bits& v) const {
    uint32_t c = 0;
    for (size_t k = 0; k < d.nodes.size(); ++k) {
      const Dag::Node& n = d.nodes[k];
      if (n.op == N::Y && v[n.a]) c |= 1u << n.ybit;
      if (n.op == N::S && v[k]) c |= 1u << n.ybit;
    }
    return c;
  }

  int node(int pair, uint32_t xs, uint32_t ys, bool first, std::deque<int>& todo) {
    // Packs pair and first above bit 40, xs in bits 20 to 39 and ys in the low 20 bits; pair 3,
    // not first, xs 1, ys 2 gives (6 << 40) | (1 << 20) | 2. Keys stay distinct as long as xs and
    // ys each fit in 20 bits.
    const uint64_t key = (((uint64_t)pair * 2 + first) << 40) | ((uint64_t)xs << 20) | ys;
    auto it = ids.find(key);
    if (it != ids.end()) return it->second;
    const int id = (int)pair_of.size();
    ids[key] = id;
    pair_of.push_back(pair);
    xs_of.push_back(xs);
    ys_of.push_back(ys);
    first_of.push_back(first);
    vals.push_back(values(pair, xs, ys, first));
    adj.emplace_back();
    todo.push_back(id);
    return id;
  }

  const std::unordered_map<uint32_t, std::vector<uint32_t>>& grouped(int pair, uint32_t ys) {
    const uint64_t key = ((uint64_t)pair << 32) | ys;
    // Many product nodes ask for the same pair and memory, and each answer takes 2^xbits
    // evaluations, so the groups are kept. The returned reference stays valid as more entries are
    // added, because unordered_map does not move its elements when it rehashes.
    auto it = by_claims.find(key);
    if (it != by_claims.end()) return it->second;
    auto& groups = by_claims[key];
    for (uint32_t xs = 0; xs < (1u << d.xbits); ++xs) groups[claims(values(pair, xs, ys, false))].push_back(xs);
    return groups;
  }

  void explore() {
    std::deque<int> todo;
    for (int p : g.init) {
      // Tries every claim assignment for each initial pair and keeps those under which the root
      // holds at the first position, with empty memory.
      for (uint32_t xs = 0; xs < (1u << d.xbits); ++xs) {
        const Bits v = values(p, xs, 0, true);
        if (v[d.root]) node(p, xs, 0, true, todo);
      }
    }
    initial.clear();
    // At this point only the start nodes have been created, so every id so far is initial. This
    // has to stay ahead of the loop, which adds further nodes.
    for (int k = 0; k < (int)pair_of.size(); ++k) initial.push_back(k);
    while (!todo.empty()) {
      const int id = todo.front();
      todo.pop_front();
      const uint32_t want = xs_of[id];
      const uint32_t ys = memory(vals[id]);
      for (int p2 : g.succ[pair_of[id]]) {
        const auto& groups = grouped(p2, ys);
        auto it = groups.find(want);
        // No assignment at this successor fulfils the claims, so the step does not exist. A node
        // left without successors lies on no cycle and so drops out of the search for fair
        // components.
        if (it == groups.end()) continue;
        for (uint32_t xs2 : it->second) {
          // The target id is computed before adj[id] is indexed, because node() appends to adj and
          // may move its storage.
          const int to = node(p2, xs2, ys, false, todo);
          adj[id].push_back(to);
        }
      }
    }
  }
};

}  // namespace

// Enumerates all states and inputs and decides each property by direct search. build() must run
// before any query. The model is held by reference, so it has to outlive the object.
struct Oracle::Impl {
  const Model& m;
  std::vector<int> svars, ivars;
  int nS = 1, nI = 1;
  // sval is indexed by variable number, ival by position in ivars. full() joins the two into one
  // valuation.
  std::vector<std::vector<int>> sval;  // per state: values of every variable (inputs 0)
  std::vector<std::vector<int>> ival;  // per input valuation: the input variables' values
  std::vector<char> legal, init;
  std::vector<std::vector<int>> succ;  // per state * nI + input
  std::vector<char> reach;
  std::vector<int> reach_list;
  PairGraph pairs;             // over reachable states
  std::vector<int> pair_state;  // pair -> state
  std::vector<char> fair;      // per state: a fair path (justice) starts there
  std::vector<int> results;
  std::vector<Path> witnesses;

  explicit Impl(const Model& mm) : m(mm) {}

  // Mixed-radix numbering with the first state variable as the lowest digit, the inverse of the
  // decoding in build(). For sizes 2 and 3, the values 1 and 2 give 2 * 2 + 1 = 5, and 5 decodes
  // to 5 % 2 = 1 and 5 / 2 = 2. Values outside their ranges would give a wrong index.
  int state_index(const std::vector<int>& values) const {
    int idx = 0;
    for (int k = (int)svars.size() - 1; k >= 0; --k) idx = idx * m.vars[svars[k]].size + values[svars[k]];
    return idx;
  }
  int input_index(const std::vector<int>& values) const {
    int idx = 0;
    for (int k = (int)ivars.size() - 1; k >= 0; --k) idx = idx * m.vars[ivars[k]].size + values[ivars[k]];
    return idx;
  }
  std::vector<int> full(int s, int i) const {
    std::vector<int> v = sval[s];
    for (size_t k = 0; k < ivars.size(); ++k) v[ivars[k]] = ival[i][k];
    return v;
  }
  bool in_domain(int var, int value) const { return value >= 0 && value < m.vars[var].size; }

  // Each stage uses the ones before it: numbering, legal and initial states, transitions,
  // reachability, the pair graph, fair states, and the properties last. fair has to be filled
  // before decide(), since the CTL and COMPUTE operators read it.
  void build() {
    for (size_t k = 0; k < m.vars.size(); ++k) (m.vars[k].input ? ivars : svars).push_back((int)k);
    for (int v : svars) nS *= m.vars[v].size;
    for (int v : ivars) nI *= m.vars[v].size;
    sval.assign(nS, std::vector<int>(m.vars.size(), 0));
    for (int s = 0; s < nS; ++s) {
      int x = s;
      for (int v : svars) {
        sval[s][v] = x % m.vars[v].size;
        x /= m.vars[v].size;
      }
    }
    ival.assign(nI, std::vector<int>(ivars.size(), 0));
    for (int i = 0; i < nI; ++i) {
      int x = i;
      for (size_t k = 0; k < ivars.size(); ++k) {
        ival[i][k] = x % m.vars[ivars[k]].size;
        x /= m.vars[ivars[k]].size;
      }
    }
    legal.assign(nS, 1);
    init.assign(nS, 0);
    std::vector<int> set;
    for (int s = 0; s < nS; ++s) {
      const int* cur = sval[s].data();
      for (const ExprP& e : m.invar) legal[s] = legal[s] && eval(m, *e, cur, cur);
      if (!legal[s]) continue;
      bool ok = true;
      for (const ExprP& e : m.init) ok = ok && eval(m, *e, cur, cur);
      for (int v : svars) {
        if (!ok || !m.init_assign[v]) continue;
        set.clear();
        eval_set(m, *m.init_assign[v], cur, set);
        // An init assignment acts as a filter: the state's value must be among the values the
        // right-hand side can take. Unassigned variables accept any value, so INIT and INVAR alone
        // restrict them.
        ok = std::find(set.begin(), set.end(), cur[v]) != set.end();
      }
      init[s] = ok;
    }
    succ.assign((size_t)nS * nI, {});
    std::vector<std::vector<int>> allowed(svars.size());
    for (int s = 0; s < nS; ++s) {
      if (!legal[s]) continue;
      for (int i = 0; i < nI; ++i) {
        const std::vector<int> cur = full(s, i);
        for (size_t k = 0; k < svars.size(); ++k) {
          allowed[k].clear();
          const int v = svars[k];
          if (m.next_assign[v]) {
            eval_set(m, *m.next_assign[v], cur.data(), allowed[k]);
            // Duplicates are removed so that no successor is listed twice under one input. Values
            // outside the variable's range are dropped; if none remains, the state has no
            // successor for this input.
            std::sort(allowed[k].begin(), allowed[k].end());
            allowed[k].erase(std::unique(allowed[k].begin(), allowed[k].end()), allowed[k].end());
            allowed[k].erase(std::remove_if(allowed[k].begin(), allowed[k].end(),
                                            [&](int x) { return !in_domain(v, x); }),
                             allowed[k].end());
          } else {
            for (int x = 0; x < m.vars[v].size; ++x) allowed[k].push_back(x);
          }
        }
        // pos counts through the product of the allowed lists like an odometer: the first digit
        // advances, and a digit that wraps to 0 carries into the next. Lists of 2 and 3 values
        // give 6 combinations, and the loop ends when every digit has wrapped.
        std::vector<size_t> pos(svars.size(), 0);
        bool any = true;
        for (const auto& a : allowed) any = any && !a.empty();
        while (any) {
          std::vector<int> next(m.vars.size(), 0);
          for (size_t k = 0; k < svars.size(); ++k) next[svars[k]] = allowed[k][pos[k]];
          const int s2 = state_index(next);
          // A step must lead to a legal state and satisfy every TRANS. The next-state row holds 0
          // for the inputs, which is enough because next() is generated for state variables only.
          bool ok = legal[s2];
          for (const ExprP& e : m.trans) ok = ok && eval(m, *e, cur.data(), sval[s2].data());
          if (ok) succ[(size_t)s * nI + i].push_back(s2);
          size_t k = 0;
          for (; k < svars.size(); ++k) {
            if (++pos[k] < allowed[k].size()) break;
            pos[k] = 0;
          }
          if (k == svars.size()) break;
        }
      }
    }
    reach.assign(nS, 0);
    std::deque<int> q;
    for (int s = 0; s < nS; ++s)
      if (init[s]) {
        reach[s] = 1;
        q.push_back(s);
      }
    while (!q.empty()) {
      const int s = q.front();
      q.pop_front();
      reach_list.push_back(s);
      for (int i = 0; i < nI; ++i)
        for (int s2 : succ[(size_t)s * nI + i])
          if (!reach[s2]) {
            reach[s2] = 1;
            q.push_back(s2);
          }
    }
    std::sort(reach_list.begin(), reach_list.end());
    // The pair graph over reachable states.
    std::vector<int> pos_of(nS, -1);
    // Pair numbers use the position in reach_list, not the state number, so unreachable states
    // take no room: position k with input i is pair k * nI + i.
    for (size_t k = 0; k < reach_list.size(); ++k) pos_of[reach_list[k]] = (int)k;
    const int np = (int)reach_list.size() * nI;
    pairs.values.resize(np);
    pairs.succ.assign(np, {});
    pair_state.assign(np, 0);
    for (size_t k = 0; k < reach_list.size(); ++k) {
      const int s = reach_list[k];
      for (int i = 0; i < nI; ++i) {
        const int p = (int)k * nI + i;
        pairs.values[p] = full(s, i);
        pair_state[p] = s;
        if (init[s]) pairs.init.push_back(p);
        // The input is chosen anew at each step, so a successor state is entered with every input.
        // A successor of a reachable state is itself reachable, so pos_of is set for it.
        for (int s2 : succ[(size_t)s * nI + i])
          for (int i2 = 0; i2 < nI; ++i2) pairs.succ[p].push_back(pos_of[s2] * nI + i2);
      }
    }
    // The mask allows every state, so this finds plain fairness. Compassion takes no part in it;
    // only the LTL and PSL search considers compassion.
    fair = fair_states(std::vector<char>(nS, 1));
    for (size_t k = 0; k < m.props.size(); ++k) {
      Path w;
      results.push_back(decide(m.props[k], &w));
      witnesses.push_back(w);
    }
  }

  std::vector<char> justice_mask(const PairGraph& g, const ExprP& e) const {
    std::vector<char> r(g.values.size());
    for (size_t p = 0; p < g.values.size(); ++p) r[p] = eval(m, *e, g.values[p].data(), g.values[p].data()) != 0;
    return r;
  }

  // States (reachable, within `in`) from which a path inside `in` visits
  // every justice constraint infinitely often.
  std::vector<char> fair_states(const std::vector<char>& in) const {
    const int np = (int)pairs.values.size();
    std::vector<char> alive(np);
    for (int p = 0; p < np; ++p) alive[p] = in[pair_state[p]];
    std::vector<std::vector<char>> justice;
    for (const ExprP& j : m.justice) justice.push_back(justice_mask(pairs, j));
    std::vector<char> good(np, 0);
    sccs(pairs.succ, alive, [&](const std::vector<int>& comp) {
      // In a component with a cycle that meets every justice set, a walk can visit all of these
      // sets again and again, so each of its nodes starts a fair path. Without justice constraints
      // any cycle qualifies.
      if (!nontrivial(pairs.succ, comp)) return;
      for (const auto& j : justice) {
        bool hit = false;
        for (int v : comp) hit = hit || j[v];
        if (!hit) return;
      }
      for (int v : comp) good[v] = 1;
    });
    // Backwards closure inside `in`.
    std::vector<std::vector<int>> pred(np);
    for (int p = 0; p < np; ++p)
      for (int w : pairs.succ[p]) pred[w].push_back(p);
    std::deque<int> q;
    for (int p = 0; p < np; ++p)
      if (good[p]) q.push_back(p);
    while (!q.empty()) {
      const int w = q.front();
      q.pop_front();
      for (int p : pred[w])
        if (alive[p] && !good[p]) {
          good[p] = 1;
          q.push_back(p);
        }
    }
    std::vector<char> r(nS, 0);
    // A state counts as fair if at least one input leads on to a fair path. States whose paths all
    // end in a deadlock are not fair.
    for (int p = 0; p < np; ++p)
      if (good[p]) r[pair_state[p]] = 1;
    return r;
  }

  // Successor relation over states, any input.
  std::vector<int> successors(int s) const {
    // A state reached under several inputs appears several times. Callers only test membership or
    // emptiness, so duplicates do no harm.
    std::vector<int> r;
    for (int i = 0; i < nI; ++i)
      for (int s2 : succ[(size_t)s * nI + i]) r.push_back(s2);
    return r;
  }

  std::vector<char> atom_states(const ExprP& e) const {
    std::vector<char> r(nS, 0);
    for (int s : reach_list) r[s] = eval(m, *e, sval[s].data(), sval[s].data()) != 0;
    return r;
  }

  std::vector<char> ex(const std::vector<char>& g) const {
    std::vector<char> r(nS, 0);
    for (int s : reach_list)
      for (int s2 : successors(s))
        if (g[s2] && fair[s2]) r[s] = 1;
    return r;
  }
  std::vector<char> eu(const std::vector<char>& f, const std::vector<char>& g) const {
    std::vector<char> y(nS, 0);
    // Starts from the fair states where g holds and adds states of f with a successor already in
    // the set, until a round adds nothing. Fairness is needed at the g end only, since a finite
    // prefix does not affect it.
    for (int s : reach_list) y[s] = g[s] && fair[s];
    for (bool changed = true; changed;) {
      changed = false;
      const std::vector<char> e = ex(y);
      for (int s : reach_list)
        if (!y[s] && f[s] && e[s]) {
          y[s] = 1;
          changed = true;
        }
    }
    return y;
  }
  // EG under fairness is exactly a fair path that stays inside g, so the cycle search restricted
  // to g answers it.
  std::vector<char> eg(const std::vector<char>& g) const { return fair_states(g); }
  std::vector<char> neg(const std::vector<char>& a) const {
    std::vector<char> r(nS, 0);
    // The complement is taken within the reachable states; unreachable ones stay 0, as in the
    // other labellings.
    for (int s : reach_list) r[s] = !a[s];
    return r;
  }

  std::vector<char> ctl(const FormulaP& f) const {
    auto all = [&](const std::function<bool(int)>& fn) {
      std::vector<char> r(nS, 0);
      for (int s : reach_list) r[s] = fn(s);
      return r;
    };
    switch (f->op) {
      case F::Atom: return atom_states(f->atom);
      case F::Not: return neg(ctl(f->a));
      case F::And: {
        auto a = ctl(f->a), b = ctl(f->b);
        return all([&](int s) { return a[s] && b[s]; });
      }
      case F::Or: {
        auto a = ctl(f->a), b = ctl(f->b);
        return all([&](int s) { return a[s] || b[s]; });
      }
      case F::Implies: {
        auto a = ctl(f->a), b = ctl(f->b);
        return all([&](int s) { return !a[s] || b[s]; });
      }
      case F::EX: return ex(ctl(f->a));
      case F::AX: return neg(ex(neg(ctl(f->a))));
      case F::EF: return eu(all([](int) { return true; }), ctl(f->a));
      case F::AG: return neg(eu(all([](int) { return true; }), neg(ctl(f->a))));
      case F::EG: return eg(ctl(f->a));
      case F::AF: return neg(eg(neg(ctl(f->a))));
      case F::EU: return eu(ctl(f->a), ctl(f->b));
      case F::AU: {
        auto a = ctl(f->a), b = ctl(f->b);
        auto nb = neg(b);
        auto nanb = all([&](int s) { return !a[s] && !b[s]; });
        // A[a U b] fails in two ways: a stops before b has come, which is E[!b U (!a & !b)], or b
        // never comes along some fair path, which is EG !b. The result is the complement of both.
        auto e1 = eu(nb, nanb), e2 = eg(nb);
        return all([&](int s) { return !(e1[s] || e2[s]); });
      }
      default: return all([](int) { return true; });
    }
  }

  // The distances of COMPUTE, as the BDD fixpoints define them over fair
  // reachable states.
  int minu(const std::vector<char>& f, const std::vector<char>& g) const {
    std::vector<char> rp(nS, 0), gg(nS, 0);
    for (int s : reach_list) {
      rp[s] = f[s] && fair[s];
      gg[s] = g[s] && fair[s];
    }
    // rp holds the fair states within i steps of a fair f-state, so the first i at which it meets
    // g is the shortest distance, and 0 means f and g share a fair state. A round that adds
    // nothing means g is out of reach: -1.
    for (int i = 0;; ++i) {
      for (int s : reach_list)
        if (rp[s] && gg[s]) return i;
      std::vector<char> next = rp;
      for (int s : reach_list)
        if (rp[s])
          for (int s2 : successors(s))
            if (fair[s2]) next[s2] = 1;
      if (next == rp) return -1;
      rp = next;
    }
  }
  // With `reachables` off the fair states are those of every legal state
  // (reachable or not); that only matters for the emptiness test.
  int maxu(const std::vector<char>& f, const std::vector<char>& g, bool reachables = true) const {
    bool fair_empty = true;
    for (int s : reach_list) fair_empty = fair_empty && !fair[s];
    if (!reachables) fair_empty = !fair_cycle_anywhere();
    bool f_any = false, g_any = false;
    for (int s : reach_list) {
      f_any = f_any || (f[s] && (fair_empty || fair[s]));
      g_any = g_any || (g[s] && (fair_empty || fair[s]));
    }
    // -2 says that there is no start or no target state to measure between. If there are no fair
    // states at all, this test ignores fairness.
    if (!f_any || !g_any) return -2;
    std::vector<char> ng(nS, 0), rp(nS, 0);
    for (int s : reach_list) ng[s] = !g[s] && fair[s];
    rp = ng;
    // After k rounds rp holds the states that can take k steps without leaving the fair states
    // where g fails. For a chain s0, s1, s2 with f at s0 and g at s2, rp is {s0, s1}, then {s0},
    // then empty, so the result is 2. If rp stops shrinking while it still meets f, g can be put
    // off forever: -1.
    for (int result = 0;; ++result) {
      bool meets = false;
      for (int s : reach_list) meets = meets || (rp[s] && f[s]);
      if (!meets) return result;
      std::vector<char> next(nS, 0);
      for (int s : reach_list) {
        if (!ng[s]) continue;
        for (int s2 : successors(s))
          if (rp[s2]) next[s] = 1;
      }
      if (next == rp) return -1;
      rp = next;
    }
  }

  // A fair cycle (justice) among all legal states, reachable or not.
  bool fair_cycle_anywhere() const {
    const int np = nS * nI;
    std::vector<std::vector<int>> adj(np);
    std::vector<char> alive(np, 0);
    std::vector<std::vector<char>> justice(m.justice.size(), std::vector<char>(np, 0));
    for (int s = 0; s < nS; ++s) {
      if (!legal[s]) continue;
      for (int i = 0; i < nI; ++i) {
        // Pairs are numbered by the state itself here, since unreachable states take part and the
        // compact numbering of pairs does not cover them. Illegal states stay out through alive.
        const int p = s * nI + i;
        alive[p] = 1;
        const std::vector<int> v = full(s, i);
        for (size_t j = 0; j < m.justice.size(); ++j) justice[j][p] = eval(m, *m.justice[j], v.data(), v.data()) != 0;
        for (int s2 : succ[(size_t)p])
          for (int i2 = 0; i2 < nI; ++i2) adj[p].push_back(s2 * nI + i2);
      }
    }
    return !fair_component(adj, alive, justice, {}).empty();
  }

  // AG-only checking (see Oracle::ag_only_verdict).
  static FormulaP pop(const FormulaP& f) {
    if (f == nullptr || f->op == F::Atom) return f;
    FormulaP a = pop(f->a), b = pop(f->b);
    // Moves AG outwards: AG AG x becomes AG x, AG (AG x & y) becomes AG (x & y), and AG x & AG y
    // becomes AG (x & y). The merged formula goes through pop again because the new conjunction
    // may expose another AG. Unchanged subtrees are returned as they are.
    if (f->op == F::AG) {
      if (a->op == F::AG) return a;
      if (a->op == F::And && (a->a->op == F::AG || a->b->op == F::AG)) {
        FormulaP x = a->a->op == F::AG ? a->a->a : a->a;
        FormulaP y = a->b->op == F::AG ? a->b->a : a->b;
        return pop(fm(F::AG, fm(F::And, x, y)));
      }
      return fm(F::AG, a);
    }
    if (f->op == F::And && a->op == F::AG && b->op == F::AG) return pop(fm(F::AG, fm(F::And, a->a, b->a)));
    if (a == f->a && b == f->b) return f;
    return fm(f->op, a, b, f->atom);
  }
  // Accepts formulas without path quantifiers other than a single AG. count is shared over the
  // whole formula, so two AG operators in different branches are refused as well.
  static bool ag_shape(const FormulaP& f, int* count) {
    if (f == nullptr || f->op == F::Atom || f->op == F::True || f->op == F::False) return true;
    switch (f->op) {
      case F::EX: case F::AX: case F::EF: case F::AF: case F::EG: case F::EU: case F::AU: return false;
      case F::AG:
        if (++*count > 1) return false;
        return ag_shape(f->a, count);
      default: return ag_shape(f->a, count) && ag_shape(f->b, count);
    }
  }
  // 1 holds, 0 violated, -1 skipped.
  int ag_check(const FormulaP& f) const {
    if (f->op == F::And) {
      // The left conjunct decides unless it holds: AG p & q gives 0 when p fails somewhere, and -1
      // when AG p holds, since q alone has no AG to check.
      const int l = ag_check(f->a);
      return l != 1 ? l : ag_check(f->b);
    }
    if (f->op != F::AG) return -1;
    const std::vector<char> p = ctl(f->a);
    // Every reachable state must satisfy the operand, fair or not. This differs from the CTL
    // verdict, which looks at fair paths only.
    for (int s : reach_list)
      if (!p[s]) return 0;
    return 1;
  }
  int ag_only(const Property& p) const {
    const FormulaP f = pop(p.f);
    int count = 0;
    if (!ag_shape(f, &count)) return -1;
    return ag_check(f);
  }

  // LTL and PSL: a fair path of the pair graph satisfying the negation.
  bool fair_lasso(const PairGraph& g, const FormulaP& f, bool with_compassion, Path* witness) const {
    Dag d;
    // The search looks for a path that violates f, so the root is the negation of f. Finding a
    // fair lasso means that the property fails.
    d.root = d.neg(d.build(f));
    Product prod(m, g, d);
    prod.explore();
    const size_t n = prod.pair_of.size();
    if (n == 0) return false;
    std::vector<char> alive(n, 1);
    std::vector<std::vector<char>> justice;
    for (const ExprP& j : m.justice) {
      std::vector<char> mask(n);
      for (size_t k = 0; k < n; ++k) {
        const auto& v = g.values[prod.pair_of[k]];
        mask[k] = eval(m, *j, v.data(), v.data()) != 0;
      }
      justice.push_back(std::move(mask));
    }
    for (size_t self = 0; self < d.nodes.size(); ++self) {
      const Dag::Node& node = d.nodes[self];
      if (node.op != N::U) continue;
      std::vector<char> mask(n);
      // Each U node adds a justice set: positions where b holds or the U formula is false. Without
      // it, a path on which a holds forever could go on claiming a U b without b ever coming,
      // since every single step would be consistent.
      for (size_t k = 0; k < n; ++k) mask[k] = prod.vals[k][node.b] || !prod.vals[k][self];
      justice.push_back(std::move(mask));
    }
    std::vector<std::pair<std::vector<char>, std::vector<char>>> compassion;
    if (with_compassion) {
      for (const auto& c : m.compassion) {
        std::vector<char> p(n), q(n);
        for (size_t k = 0; k < n; ++k) {
          const auto& v = g.values[prod.pair_of[k]];
          p[k] = eval(m, *c.first, v.data(), v.data()) != 0;
          q[k] = eval(m, *c.second, v.data(), v.data()) != 0;
        }
        compassion.push_back({std::move(p), std::move(q)});
      }
    }
    const std::vector<int> comp = fair_component(prod.adj, alive, justice, compassion);
    if (comp.empty()) return false;
    if (witness == nullptr) return true;
    // A lasso: a shortest prefix into the component, then a cycle through
    // every requirement met inside it.
    std::vector<char> in(n, 0), everywhere(n, 1);
    for (int v : comp) in[v] = 1;
    // Every product node was found from an initial one, so a path into the component always
    // exists. Its last node is the entry, where the cycle starts.
    std::vector<int> prefix = bfs_path(prod.adj, everywhere, prod.initial, in, false);
    std::vector<int> cycle{prefix.back()};
    auto go = [&](const std::vector<char>& target) {
      std::vector<char> t(n, 0);
      bool any = false;
      for (int v : comp)
        if (target[v]) {
          t[v] = 1;
          any = true;
        }
      // Nothing to do when the component has no target node, or when the walk already stands on
      // one. Otherwise the walk is extended by a shortest path; the first node of p is skipped
      // because the cycle already ends with it.
      if (!any || t[cycle.back()]) return;
      std::vector<int> p = bfs_path(prod.adj, in, {cycle.back()}, t, true);
      cycle.insert(cycle.end(), p.begin() + 1, p.end());
    };
    for (const auto& j : justice) go(j);
    for (const auto& c : compassion) {
      bool p_in = false;
      for (int v : comp) p_in = p_in || c.first[v];
      // A compassion pair asks for q only if p occurs. Where the component has p-nodes, visiting q
      // is enough, whether or not the cycle passes through p.
      if (p_in) go(c.second);
    }
    std::vector<char> start(n, 0);
    start[cycle.front()] = 1;
    // At least one step is forced, so a cycle of a single node still uses its self-loop. Both ends
    // of back are cut off: the first is already in the cycle, the last is the loop target.
    std::vector<int> back = bfs_path(prod.adj, in, {cycle.back()}, start, true);
    cycle.insert(cycle.end(), back.begin() + 1, back.end() - 1);
    witness->values.clear();
    // The entry node is left to the cycle so that it appears once. With prefix nodes 5, 7, 9 and
    // cycle 9, 4, the path holds 5, 7, 9, 4 and loop is 2.
    for (size_t k = 0; k + 1 < prefix.size(); ++k) witness->values.push_back(g.values[prod.pair_of[prefix[k]]]);
    witness->loop = (int)witness->values.size();
    for (int v : cycle) witness->values.push_back(g.values[prod.pair_of[v]]);
    return true;
  }

  // Returns 1 for holds and 0 for violated, except for COMPUTE, where the result is the distance,
  // or -1 or -2 as minu and maxu define them. Only LTL and PSL fill the witness.
  int decide(const Property& p, Path* witness) const {
    switch (p.kind) {
      case Kind::Invar: {
        // Invariants are judged on every reachable state, without regard to fairness.
        for (int s : reach_list)
          if (!eval(m, *p.f->atom, sval[s].data(), sval[s].data())) return 0;
        return 1;
      }
      case Kind::Ctl: {
        const std::vector<char> sat = ctl(p.f);
        // Only fair initial states are asked, so a property holds if no fair path starts in an
        // initial state.
        for (int s : reach_list)
          if (init[s] && fair[s] && !sat[s]) return 0;
        return 1;
      }
      case Kind::Compute: {
        const auto f = atom_states(p.f->a->atom), g = atom_states(p.f->b->atom);
        return p.f->op == F::Min ? minu(f, g) : maxu(f, g);
      }
      case Kind::Ltl:
      case Kind::Psl: return fair_lasso(pairs, p.f, true, witness) ? 0 : 1;
    }
    return 1;
  }

  /* ---------------------------------------------------- bounded semantics */

  // Whether the atom's value at the last position of a finite path is
  // known: the same for every input.
  int atom_at_end(const ExprP& e, const std::vector<int>& values) const {
    // Returns 0 or 1, or -1 when two inputs disagree. For p & i, a state with p false gives 0
    // under both inputs, while p true gives -1.
    int value = -1;
    std::vector<int> v = values;
    for (int i = 0; i < nI; ++i) {
      for (size_t k = 0; k < ivars.size(); ++k) v[ivars[k]] = ival[i][k];
      const int x = eval(m, *e, v.data(), v.data()) != 0;
      if (value >= 0 && x != value) return -1;
      value = x;
    }
    return value;
  }

  // Bounded semantics of a formula in negation normal form (`neg` tells
  // whether f stands negated) at position t of a finite path.
  bool bounded(const FormulaP& f, bool neg, const Path& p, int t) const {
    // A true result means the finite path already settles the matter, whatever follows. False
    // means not shown, and both f and its negation can come out false; so a result must not be
    // inverted, and negation is carried down through the neg flag instead.
    const int k = (int)p.values.size() - 1;
    auto sub = [&](const FormulaP& g, bool n, int u) { return bounded(g, n, p, u); };
    switch (f->op) {
      case F::Atom: {
        int v = t == k && m.uses_inputs(f->atom) ? atom_at_end(f->atom, p.values[t])
                                                  : eval(m, *f->atom, p.values[t].data(), p.values[t].data()) != 0;
        if (v < 0) return false;
        return neg ? !v : v;
      }
      case F::True: return !neg;
      case F::False: return neg;
      case F::Not: return sub(f->a, !neg, t);
      case F::And:
      case F::Or: {
        // Negation swaps And and Or, so a negated Or needs both negated operands.
        const bool conj = (f->op == F::And) != neg;
        return conj ? sub(f->a, neg, t) && sub(f->b, neg, t) : sub(f->a, neg, t) || sub(f->b, neg, t);
      }
      case F::Implies: {
        // !a | b
        if (!neg) return sub(f->a, true, t) || sub(f->b, false, t);
        return sub(f->a, false, t) && sub(f->b, true, t);
      }
      case F::Iff: {
        // Equality needs both sides shown true or both shown false, and the negation needs one of
        // each. If either side is undecided, both answers are false.
        const bool both = sub(f->a, false, t) && sub(f->b, false, t);
        const bool none = sub(f->a, true, t) && sub(f->b, true, t);
        const bool differ = (sub(f->a, false, t) && sub(f->b, true, t)) || (sub(f->a, true, t) && sub(f->b, false, t));
        return neg ? differ : both || none;
      }
      case F::X: case F::Next: case F::NextStrong: return t < k && sub(f->a, neg, t + 1);
      case F::Fut: case F::Eventually: case F::G: case F::Always: case F::Never: {
        const bool g = (f->op == F::G || f->op == F::Always || f->op == F::Never) != neg;
        // never a is G !a, so its operand has the opposite sign. Negated, it becomes F a: g turns
        // false, n is false, and the loop looks for a position where a holds.
        const bool n = f->op == F::Never ? !neg : neg;
        if (g) return false;  // G on a finite path without loop
        for (int u = t; u <= k; ++u)
          if (sub(f->a, n, u)) return true;
        return false;
      }
      case F::U: case F::UntilStrong: case F::V: {
        // A negated until is a release of the negated operands, and the other way round. Until
        // fails once a stops before b; release succeeds only when a arrives while b still holds.
        // Reaching the end of the path settles neither, hence the final false.
        const bool until = (f->op != F::V) != neg;
        // until: a U b; release: a R b (both with the negation pushed in).
        for (int u = t; u <= k; ++u) {
          if (until) {
            if (sub(f->b, neg, u)) return true;
            if (!sub(f->a, neg, u)) return false;
          } else {
            if (!sub(f->b, neg, u)) return false;
            if (sub(f->a, neg, u)) return true;
          }
        }
        return false;
      }
      case F::Y: case F::Z: {
        const bool strong = (f->op == F::Y) != neg;
        // At the first position there is no predecessor: Y is false and Z is true. A negated Y
        // acts as a Z over the negated operand, which strong takes into account.
        if (t == 0) return !strong;
        return sub(f->a, neg, t - 1);
      }
      case F::O: case F::H: {
        const bool once = (f->op == F::O) != neg;
        for (int u = t; u >= 0; --u) {
          const bool v = sub(f->a, neg, u);
          if (once && v) return true;
          if (!once && !v) return false;
        }
        // The past is complete on a finite path, so running out of positions is an answer here: H
        // holds because nothing failed, and O fails. S and T below end in the same way.
        return !once;
      }
      case F::S: case F::T: {
        const bool since = (f->op == F::S) != neg;
        for (int u = t; u >= 0; --u) {
          if (since) {
            if (sub(f->b, neg, u)) return true;
            if (!sub(f->a, neg, u)) return false;
          } else {
            if (!sub(f->b, neg, u)) return false;
            if (sub(f->a, neg, u)) return true;
          }
        }
        return !since;
      }
      case F::Until: case F::UntilIncl: case F::UntilStrongIncl: case F::Before: case F::BeforeStrong: {
        // Through the LTL forms of the PSL operators.
        const FormulaP a = f->a, b = f->b;
        FormulaP g;
        auto nt = [](FormulaP x) { return fm(F::Not, x); };
        auto an = [](FormulaP x, FormulaP y) { return fm(F::And, x, y); };
        auto o = [](FormulaP x, FormulaP y) { return fm(F::Or, x, y); };
        switch (f->op) {
          case F::Until: g = o(fm(F::U, a, b), fm(F::G, a)); break;
          case F::UntilIncl: g = o(fm(F::U, a, an(a, b)), fm(F::G, a)); break;
          case F::UntilStrongIncl: g = fm(F::U, a, an(a, b)); break;
          case F::Before: g = o(fm(F::U, nt(b), an(a, nt(b))), fm(F::G, nt(b))); break;
          default: g = fm(F::U, nt(b), an(a, nt(b))); break;
        }
        // The rewritten formula keeps the incoming sign, so the rules for U and G above handle the
        // negation. The expansions have to agree with those in Dag::build, or the bounded and the
        // unbounded answers would drift apart.
        return sub(g, neg, t);
      }
      default: return false;
    }
  }
};

// All the work happens here: the state space is built and every property decided, so verdict and
// ltl_witness only look up results.
Oracle::Oracle(const Model& m) : impl(new Impl(m)) { impl->build(); }
Oracle::~Oracle() = default;

int Oracle::verdict(size_t prop) const { return impl->results[prop]; }
// Computed on demand from the stored labelling, and -1 when the formula does not have the shape
// this method handles.
int Oracle::ag_only_verdict(size_t prop) const { return impl->ag_only(impl->m.props[prop]); }
int Oracle::compute_without_reachables(size_t prop) const {
  const Property& p = impl->m.props[prop];
  const auto f = impl->atom_states(p.f->a->atom), g = impl->atom_states(p.f->b->atom);
  // MIN does not depend on this choice, so only MAX is told to look for a fair cycle among all
  // legal states.
  return p.f->op == F::Min ? impl->minu(f, g) : impl->maxu(f, g, false);
}
Path Oracle::ltl_witness(size_t prop) const { return impl->witnesses[prop]; }

// A reachable state counts as a deadlock when it has no successor under any input. One blocked
// input is not enough.
bool Oracle::has_deadlock() const {
  for (int s : impl->reach_list)
    if (impl->successors(s).empty()) return true;
  return false;
}

int Oracle::reachable_states() const { return (int)impl->reach_list.size(); }

// Checks a path against the explicit transition relation and reports the first problem in why, if
// given. Step numbers in the messages start at 1.
bool Oracle::is_path(const Path& p, std::string* why) const {
  const Impl& o = *impl;
  auto fail = [&](const std::string& w) {
    if (why) *why = w;
    return false;
  };
  if (p.values.empty()) return fail("empty path");
  std::vector<int> states;
  for (size_t t = 0; t < p.values.size(); ++t) {
    // The range check has to come first: state_index turns out-of-range values into a wrong or
    // invalid index, which would then be used on legal and init.
    for (size_t v = 0; v < o.m.vars.size(); ++v)
      if (!o.in_domain((int)v, p.values[t][v])) return fail("value out of range at step " + std::to_string(t + 1));
    const int s = o.state_index(p.values[t]);
    if (!o.legal[s]) return fail("state " + std::to_string(t + 1) + " violates INVAR");
    states.push_back(s);
  }
  if (!o.init[states[0]]) return fail("first state is not initial");
  auto step = [&](size_t t, int to) {
    // The input stored at step t selects the transitions that leave step t. The input of the last
    // step is therefore consulted only when a loop closes the path.
    const int i = o.input_index(p.values[t]);
    const auto& next = o.succ[(size_t)states[t] * o.nI + i];
    return std::find(next.begin(), next.end(), to) != next.end();
  };
  for (size_t t = 0; t + 1 < states.size(); ++t)
    if (!step(t, states[t + 1])) return fail("no transition from step " + std::to_string(t + 1));
  // A negative loop marks a finite path. Otherwise loop is the position the last step returns to.
  if (p.loop >= 0) {
    if (p.loop >= (int)states.size()) return fail("loop outside the path");
    if (!step(states.size() - 1, states[p.loop])) return fail("no transition closing the loop");
  }
  return true;
}

bool Oracle::lasso_violates(size_t prop, const Path& p, bool with_compassion) const {
  if (p.loop < 0 || p.values.empty()) return false;
  PairGraph g;
  g.values = p.values;
  g.init = {0};
  const int n = (int)p.values.size();
  g.succ.resize(n);
  // Turns the lasso into a graph with one path: four positions with loop 2 get the successors 1,
  // 2, 3 and 2. Whether the steps are transitions of the model is not checked here; that is the
  // job of is_path.
  for (int t = 0; t < n; ++t) g.succ[t] = {t + 1 < n ? t + 1 : p.loop};
  return impl->fair_lasso(g, impl->m.props[prop].f, with_compassion, nullptr);
}

bool Oracle::finite_violates(size_t prop, const Path& p) const {
  if (p.values.empty()) return false;
  // Asks for the negation at position 0. False means that this finite path alone does not prove a
  // violation, not that the property holds.
  return impl->bounded(impl->m.props[prop].f, true, p, 0);
}

bool Oracle::continues_forever(const std::vector<int>& state_values) const {
  const Impl& o = *impl;
  const int s = o.state_index(state_values);
  // A state with an infinite path: one that reaches a cycle.
  std::vector<char> seen(o.nS, 0), on(o.nS, 0);
  std::vector<std::pair<int, std::vector<int>>> stack;
  // on marks the states of the current search path, so meeting one of them closes a cycle. A state
  // that is seen but no longer on the path was finished without finding a cycle and need not be
  // searched again. Fairness plays no part.
  std::function<bool(int)> dfs = [&](int x) {
    seen[x] = on[x] = 1;
    for (int y : o.successors(x)) {
      if (on[y]) return true;
      if (!seen[y] && dfs(y)) return true;
    }
    on[x] = 0;
    return false;
  };
  return dfs(s);
}

bool Oracle::violates_invariant(size_t prop, const std::vector<int>& state_values) const {
  return !eval(impl->m, *impl->m.props[prop].f->atom, state_values.data(), state_values.data());
}

// Breadth-first search gives each state its shortest distance from an initial state, and the
// result is the largest of these. It is 0 when there is no initial state.
int Oracle::reach_depth() const {
  const Impl& o = *impl;
  std::vector<int> depth(o.nS, -1);
  std::deque<int> q;
  int deepest = 0;
  for (int s = 0; s < o.nS; ++s)
    if (o.init[s]) {
      depth[s] = 0;
      q.push_back(s);
    }
  while (!q.empty()) {
    const int s = q.front();
    q.pop_front();
    deepest = std::max(deepest, depth[s]);
    for (int i = 0; i < o.nI; ++i)
      for (int s2 : o.succ[(size_t)s * o.nI + i])
        if (depth[s2] < 0) {
          depth[s2] = depth[s] + 1;
          q.push_back(s2);
        }
  }
  return deepest;
}

int Oracle::invariant_depth(size_t prop) const {
  const Impl& o = *impl;
  const Expr& atom = *o.m.props[prop].f->atom;
  std::vector<int> depth(o.nS, -1);
  std::deque<int> q;
  for (int s = 0; s < o.nS; ++s)
    if (o.init[s]) {
      depth[s] = 0;
      q.push_back(s);
    }
  while (!q.empty()) {
    const int s = q.front();
    q.pop_front();
    // States leave the queue in order of distance, so the first violating one is a nearest one. An
    // initial state that violates the invariant gives 0; -1 means that no reachable state violates
    // it.
    if (!eval(o.m, atom, o.sval[s].data(), o.sval[s].data())) return depth[s];
    for (int i = 0; i < o.nI; ++i)
      for (int s2 : o.succ[(size_t)s * o.nI + i])
        if (depth[s2] < 0) {
          depth[s2] = depth[s] + 1;
          q.push_back(s2);
        }
  }
  return -1;
}

}  // namespace xcheck
