// Reader of constrained Horn clauses: Horn mode, relations, the parser's
// own quantifier terms and the normalisation of one assertion into a
// HornClause (explicit stack, no recursion over the formula).
#include "ic3smt/hornparser.h"

#include "smt/terms/termmanager.h"
#include "base/Sort.h"

#include <algorithm>

namespace trux::ic3 {

namespace {
// Collects, in walk order, the uninterpreted constants of a term that are
// members of a given set.
class BoundVarCollector : public TermVisitorCallback {
public:
    BoundVarCollector(TermManager *tm, const hsh::HashSet<const Term_ *> &set, std::vector<const Term_ *> &out)
        : tm_(tm), set_(set), out_(out)
    {
    }
    int visit(const Term_ *t, bool preorder) override
    {
        // The test on preorder keeps the visit after the children from recording the same constant
        // a second time.
        if (preorder && t->symbol->arity == 0 && tm_->is_constant(t->symbol) && set_.count(t)) out_.push_back(t);
        return DESCEND;
    }

private:
    TermManager *tm_;
    // Held by reference, so the caller must not change the set until the walk is over;
    // split_forall therefore collects into a separate vector and refills the set afterwards.
    const hsh::HashSet<const Term_ *> &set_;
    std::vector<const Term_ *> &out_;
};

} // namespace

Smt2HornParser::Smt2HornParser(TermManager *tm) : SmtLib2Parser(tm, true) {}

Smt2HornParser::~Smt2HornParser() = default;

// The switch to Horn mode affects what is read from here on. A function declared earlier is not
// entered in relations, so its applications are treated as ordinary terms of the constraint.
void Smt2HornParser::set_logic(const std::string &name)
{
    SmtLib2Parser::set_logic(name);
    if (name == "HORN") horn_mode = true;
}

const Symbol *Smt2HornParser::declare_function(const std::string &name, const Type *sort)
{
    const Symbol *s = SmtLib2Parser::declare_function(name, sort);
    if (!horn_mode) return s;
    // The relation recorded is the symbol the signature holds under this name, with the base
    // reader's result as the fallback. is_relation compares symbol pointers, so the set must hold
    // the very symbol that applications carry.
    const Symbol *d = mgr_->signature->get_symbol(name.c_str());
    if (!d) d = s;
    if (d->get_output_type() != mgr_->bool_type) throw Exception("non-Boolean function declared: " + name, true);
    relations.insert(d);
    return s;
}

void Smt2HornParser::assert_formula(const Term_ *t)
{
    if (!horn_mode) {
        SmtLib2Parser::assert_formula(t);
        return;
    }
    clauses.emplace_back();
    make_horn_clause(t, clauses.back());
}

// define_let_binding reads this flag to tell parameters from ordinary let names. Each push
// overwrites it, so parameters must be bound directly after their own push: a plain scope opened
// inside clears the flag, and closing that scope does not set it again.
void Smt2HornParser::push_let_namespace(bool params)
{
    in_param_scope = params;
    SmtLib2Parser::push_let_namespace(params);
}

void Smt2HornParser::pop_let_namespace(bool params)
{
    if (params) in_param_scope = false;
    SmtLib2Parser::pop_let_namespace(params);
}

const Term_ *Smt2HornParser::make_fresh_variable(const Type *sort)
{
    if (!horn_mode) return SmtLib2Parser::make_fresh_variable(sort);
    return new_variable(sort, nullptr);
}

const Term_ *Smt2HornParser::make_named_variable(const std::string &name, const Type *sort)
{
    if (!horn_mode) return SmtLib2Parser::make_named_variable(name, sort);
    return new_variable(sort, &name);
}

// Every Horn mode variable is made here and entered in vars, which is how make_horn_clause later
// tells a variable from any other argument term. Unnamed ones take their number from a counter
// that is never reset in this code, so the first is .x{1} and the next .x{2}.
const Term_ *Smt2HornParser::new_variable(const Type *sort, const std::string *name)
{
    name_buffer.str(std::string());
    if (name && names_a_numeral(*name)) {
        // Numerals are symbols named by their text (5, 1/2, 5_8 for a
        // bit-vector): a bound variable of such a name would be taken for
        // the numeral, or the numeral for it. Its name is only a binder, so
        // it is renamed. Kept as it is, after (= x 5) had made the numeral,
        // (forall ((|5| Int)) (=> (and (inv |5|) (= |5| 4)) false)) was read
        // as the clause false => false.
        name_buffer << ".n{" << *name << "}";
    } else if (name) {
        name_buffer << *name;
    } else {
        name_buffer << ".x{" << var_counter++ << "}";
    }
    const Symbol *s = mgr_->make_symbol(name_buffer.str(), sort);
    const Term_ *v = mgr_->make_constant(s);
    vars.insert(v);
    return v;
}

// One symbol is kept per sort, of type (S, Bool) -> Bool. The set forall_symbols is what is_forall
// consults, so a quantifier built with a symbol from elsewhere would not be recognised.
const Symbol *Smt2HornParser::make_forall_symbol(const Type *sort)
{
    auto it = forall_symbol_by_sort.find(sort);
    if (it != forall_symbol_by_sort.end()) return it->second;
    name_buffer.str(std::string());
    name_buffer << ".{forall}_" << sort->to_str();
    const Type *ft = mgr_->get_function_type({sort, mgr_->bool_type}, mgr_->bool_type);
    const Symbol *s = mgr_->make_symbol(name_buffer.str(), ft);
    forall_symbol_by_sort[sort] = s;
    forall_symbols.insert(s);
    return s;
}

const Term_ *Smt2HornParser::make_forall(const Term_ *x, const Term_ *body)
{
    const Symbol *s = make_forall_symbol(x->symbol->get_output_type());
    return mgr_->make_uninterpreted_function(s, {x, body});
}

const Term_ *Smt2HornParser::make_forall_term(const std::vector<const Term_ *> &vs, const Term_ *body)
{
    if (!horn_mode) return SmtLib2Parser::make_forall_term(vs, body);
    for (const Term_ *v : vs) vars.insert(v);
    const Term_ *r = body;
    // Wrapping runs from the last variable to the first, so the first one ends outermost: for (x
    // y) and F the result is forall x (forall y F). An empty list returns the body unchanged.
    for (size_t i = vs.size(); i-- > 0;) r = make_forall(vs[i], r);
    // The grammar bound the names; the base reader unbinds them when it
    // builds its own quantifier, so do the same here.
    if (!vs.empty()) pop_bound_variables(static_cast<unsigned>(vs.size()));
    return r;
}

const Term_ *Smt2HornParser::make_exists_term(const std::vector<const Term_ *> &vs, const Term_ *body)
{
    if (!horn_mode) return SmtLib2Parser::make_exists_term(vs, body);
    // The names are unbound inside make_forall_term, so they must not be popped again here.
    return mgr_->make_not(make_forall_term(vs, mgr_->make_not(body)));
}

// Gives parameters of the same name one common constant across definitions. If x is first bound to
// an Int term t1, a constant x is made and t1 maps to it; a later Int parameter x bound to t2 maps
// t2 to the same constant. A later x of sort Real maps to itself, since replacing it by the Int
// constant would be ill-sorted.
void Smt2HornParser::define_let_binding(const std::string &name, const Term_ *t, bool params)
{
    if (horn_mode && in_param_scope) {
        auto it = param_constants.find(name);
        if (it != param_constants.end()) {
            if (it->second->symbol->get_output_type() == t->symbol->get_output_type()) {
                param_map[t] = it->second;
            } else {
                param_map[t] = t;
            }
        } else {
            const Symbol *s = mgr_->make_symbol(name, t->symbol->get_output_type());
            const Term_ *c = mgr_->make_constant(s);
            param_constants[name] = c;
            param_map[t] = c;
        }
    }
    SmtLib2Parser::define_let_binding(name, t, params);
}

const Term_ *Smt2HornParser::make_equal(const Term_ *a, const Term_ *b)
{
    if (a->symbol->get_output_type() == mgr_->bool_type) return mgr_->make_iff(a, b);
    return mgr_->make_equal(a, b);
}

const Term_ *Smt2HornParser::split_forall(const Term_ *t, hsh::HashSet<const Term_ *> &set)
{
    // Reads the layout make_forall builds: child 0 is the variable, child 1 the body. Only leading
    // quantifiers are removed; one deeper in the formula stays and is refused by check_constraint.
    while (is_forall(t->symbol)) {
        set.insert(t->children[0]);
        t = t->children[1];
    }
    std::vector<const Term_ *> found;
    BoundVarCollector cb(mgr_, set, found);
    TermVisitor<BoundVarCollector> v(&cb, &marks_);
    v.visit(t, true);
    set.clear();
    for (const Term_ *x : found) set.insert(x);
    return t;
}

// Treats the formula as a disjunction of literals: a negated relation goes to the body, the single
// positive one is the head, and the negations of the rest form the constraint. For inv(y) or not
// inv(x) or not (x > 0) this gives head inv(y), body inv(x) and constraint x > 0. Without a
// positive relation the head stays null, which marks a query.
void Smt2HornParser::make_horn_clause(const Term_ *t, HornClause &clause)
{
    if (t->symbol->get_output_type() != mgr_->bool_type) handle_error("make_horn_clause: term is not of Bool type");
    clause_vars.clear();
    const Term_ *f = split_forall(t, clause_vars);
    work_stack.clear();
    polarity_stack.clear();
    if (mgr_->get_tag(f->symbol) == SymbolTag::NOT) {
        work_stack.push_back(f->children[0]);
        polarity_stack.push_back(false);
    } else {
        work_stack.push_back(f);
        polarity_stack.push_back(true);
    }
    clause.constraint = mgr_->true_term;
    clause.head = nullptr;
    clause.body.clear();
    while (!work_stack.empty()) {
        const Term_ *cur = work_stack.back();
        bool pos = polarity_stack.back();
        work_stack.pop_back();
        polarity_stack.pop_back();
        SymbolTag::tag tag = mgr_->get_tag(cur->symbol);
        // Only these two cases are disjunctions, since not (A and B) is not A or not B. A
        // conjunction in positive position is kept whole as one literal, and a relation inside it
        // is then rejected by check_constraint.
        if ((tag == SymbolTag::AND && !pos) || (tag == SymbolTag::OR && pos)) {
            for (uint64_t i = 0; i < cur->symbol->arity; ++i) {
                work_stack.push_back(cur->children[i]);
                polarity_stack.push_back(pos);
            }
        } else if (tag == SymbolTag::NOT) {
            work_stack.push_back(cur->children[0]);
            polarity_stack.push_back(!pos);
        } else if (is_relation(cur->symbol)) {
            if (!pos) {
                clause.body.push_back(cur);
            } else {
                if (clause.head) handle_error("make_horn_clause: clause is not horn");
                clause.head = cur;
            }
        } else {
            clause.body.push_back(pos ? cur : mgr_->make_not(cur));
        }
    }
    // Literals of the disjunction are negated into the constraint.
    size_t k = 0;
    // Compacts the body in place: k never passes the element being read, so no unread literal is
    // overwritten.
    for (const Term_ *l : clause.body) {
        if (is_relation(l->symbol)) {
            clause.body[k++] = l;
        } else {
            clause.constraint = mgr_->make_and(clause.constraint, mgr_->make_not(l));
        }
    }
    clause.body.resize(k);
    arg_vars.clear();
    // The walk stack is empty now: it holds the rebuilt argument list.
    auto fix_args = [&](const Term_ *&app) {
        std::vector<const Term_ *> &args = work_stack;
        args.assign(app->children, app->children + app->symbol->arity);
        arg_sorts_.clear();
        const Type *result = nullptr;
        mgr_->is_function_type(app->symbol->type, &arg_sorts_, &result);
        const std::vector<const Type *> &sorts = arg_sorts_;
        bool changed = false;
        for (size_t i = 0; i < args.size(); ++i) {
            const Term_ *&a = args[i];
            // The second test also records the variable, so just its first use is kept. For inv(x,
            // x) the second x becomes a fresh v with v = x added to the constraint; inv(x + 1)
            // likewise becomes inv(v) with v = x + 1.
            if (vars.count(a) && arg_vars.insert(a).second) continue;
            // The relation's own argument sort: an integer numeral may
            // stand where the relation takes a real. With the argument's
            // sort, (assert (s 2)) for s over Real rebuilt s over an Int
            // variable, an ill-sorted application.
            const Type *sort = i < sorts.size() ? sorts[i] : a->symbol->get_output_type();
            const Term_ *v = new_variable(sort, nullptr);
            // The equality must be built before a is overwritten, as a refers to the slot in the
            // argument list.
            clause.constraint = mgr_->make_and(clause.constraint, make_equal(v, a));
            a = v;
            changed = true;
        }
        if (changed) app = mgr_->make_uninterpreted_function(app->symbol, args);
    };
    for (const Term_ *&b : clause.body) {
        if (b->symbol->arity > 0) fix_args(b);
    }
    // The head shares arg_vars with the body, so in inv(x) => inv(x) the body keeps x and the head
    // gets a fresh variable equal to it.
    if (clause.head && clause.head->symbol->arity > 0) fix_args(clause.head);
    sortimpl::sort(clause.body.data(), clause.body.size(), symbol_term_lt);
    // Runs last so that it also covers the equalities added for arguments: a relation application
    // used as a Boolean argument has moved into the constraint by now.
    check_constraint(clause.constraint);
}

int Smt2HornParser::VisitCheckQuantifiers::visit(const Term_ *t, bool preorder)
{
    if (preorder) return DESCEND;
    if (parser->is_forall(t->symbol)) {
        found = true;
        return STOP;
    }
    // The walk goes on after a relation, because a quantifier found later takes precedence in the
    // error reported.
    if (parser->is_relation(t->symbol)) relation = true;
    return DESCEND;
}

void Smt2HornParser::check_constraint(const Term_ *constraint)
{
    // The callback is a member reused for every clause, so flags left from an earlier walk must be
    // cleared first.
    quantifier_callback.found = false;
    quantifier_callback.relation = false;
    quantifier_check.visit(constraint, true);
    if (quantifier_callback.found) throw error("quantifiers found in the constraint part of a clause");
    if (quantifier_callback.relation) handle_error("make_horn_clause: relation application inside the constraint part of a clause");
}

} // namespace trux::ic3
