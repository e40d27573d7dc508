// Term builder of the SMT-LIB readers: name resolution, scopes, definitions
// and numerals. The interpreted-symbol handlers are in smtlibhandlers.cpp.
#include "smt/parser/smtlibtermparser.h"

#include "smt/parser/parserinterface.h"

#include <cctype>

namespace trux {

// Builds terms for the readers by resolving a name through let bindings, definitions, bound
// variables, declared symbols and handlers. Let and parameter names live on one stack, let_names_,
// where a null entry marks the start of each namespace; let_bindings_ maps a name to its stack of
// terms. The two change together, so namespaces are pushed, filled and popped in strict nesting.
// Both the let maps and the definition maps use C strings as keys, which are freed only after the
// entries that use them. Errors leave by exception.
void SmtLibTermParser::raise_error(const std::string &msg)
{
    throw ParserInterface::error(msg);
}

SmtLibTermParser::SmtLibTermParser(TermManager *mgr, bool smtlib1) : mgr_(mgr)
{
    // Handlers come first; the names defined below are then recorded as predefined in one sweep at
    // the end.
    init_symbol_handlers(smtlib1);
    const Term_ *zero = mgr_->make_bv_number(0, 1);
    const Term_ *one = mgr_->make_bv_number(1, 1);
    const Term_ *rne = mgr_->make_fprounding_even();
    const Term_ *rtz = mgr_->make_fprounding_zero();
    const Term_ *rtp = mgr_->make_fprounding_plus_inf();
    const Term_ *rtn = mgr_->make_fprounding_minus_inf();
    const Term_ *pi = mgr_->make_pi();
    const std::vector<const Term_ *> none;
    // A name the term manager already has as a symbol (a script declared
    // it) keeps that meaning.
    auto predefine = [&](const char *name, const Term_ *t) {
        // define_binding raises on a name the signature already holds, so without this test
        // construction would fail on a manager that has, say, RNE.
        if (!mgr_->signature->get_symbol(name)) {
            define_binding(name, none, t);
        }
    };
    if (smtlib1) {
        predefine("bit0", zero);
        predefine("bit1", one);
    } else {
        predefine("roundNearestTiesToEven", rne);
        predefine("RNE", rne);
        predefine("roundTowardZero", rtz);
        predefine("RTZ", rtz);
        predefine("roundTowardPositive", rtp);
        predefine("RTP", rtp);
        predefine("roundTowardNegative", rtn);
        predefine("RTN", rtn);
        predefine("pi", pi);
    }
    // No script definition exists yet, so whatever is in the table now counts as predefined and
    // may later be removed by drop_predefined.
    for (const auto &d : definitions_) {
        predefined_.insert(d.first);
    }
}

// The caller owns the copy and must release it with delete[]; the extra byte carries the
// terminating zero.
char *SmtLibTermParser::copy_name(const std::string &name)
{
    char *c = new char[name.size() + 1];
    std::memcpy(c, name.c_str(), name.size() + 1);
    return c;
}

// Frees a built-in name so that it can be given a new meaning. The name also leaves predefined_,
// so a later script definition of it is not removed by a second call.
void SmtLibTermParser::drop_predefined(const std::string &name)
{
    if (predefined_.count(name)) {
        predefined_.erase(name);
        undefine_binding(name);
    }
}

SmtLibTermParser::~SmtLibTermParser()
{
    for (auto &h : handlers_) {
        delete h.second;
    }
    // Namespace markers are null, and delete[] on null does nothing.
    for (char *n : let_names_) {
        delete[] n;
    }
    // The key pointers are saved first because both maps refer to the same strings; the maps are
    // emptied before the strings are freed.
    std::vector<const char *> keys;
    for (const auto &d : definitions_) {
        keys.push_back(d.first);
    }
    definition_params_.clear();
    definitions_.clear();
    for (const char *k : keys) {
        delete[] k;
    }
}

void SmtLibTermParser::define_binding(const std::string &name, const Term_ *body)
{
    // Both checks run before the key is copied, so a refused name allocates nothing.
    if (mgr_->signature->get_symbol(name.c_str()) || get_binding(name)) {
        raise_error("symbol `" + name + "' already defined");
    }
    char *key = copy_name(name);
    definitions_.insert({key, body});
}

void SmtLibTermParser::define_binding(const std::string &name, const std::vector<const Term_ *> &params,
                                      const Term_ *body)
{
    define_binding(name, body);
    // The parameter table shares the key pointer owned by definitions_ instead of making its own
    // copy. Even an empty list is stored, and make_term then goes through substitute; a definition
    // made without a list returns its body directly.
    definition_params_[definitions_.find(name.c_str())->first] = params;
}

void SmtLibTermParser::undefine_binding(const std::string &name)
{
    auto it = definitions_.find(name.c_str());
    if (it == definitions_.end()) {
        raise_error("symbol `" + name + "' is not defined");
    }
    // The pointer is taken before the entry goes, and the string is freed last, since both
    // erasures still compare its text.
    const char *key = it->first;
    definition_params_.erase(key);
    definitions_.erase(key);
    delete[] key;
}

const Term_ *SmtLibTermParser::do_get_binding(const std::string &name,
                                              const std::vector<const Term_ *> **params) const
{
    if (params) {
        *params = nullptr;
    }
    const Term_ *pending = nullptr;
    auto l = let_bindings_.find(name.c_str());
    if (l != let_bindings_.end()) {
        // Searches from the innermost binding outwards. The first closed one wins; open ones are
        // passed over, with the innermost of them remembered. In (let ((x a) (y x)) ...), the x in
        // the second pair therefore finds an outer x if there is one.
        for (size_t i = l->second.size(); i-- > 0;) {
            if (!l->second[i].second) {
                return l->second[i].first;
            }
            if (!pending) {
                pending = l->second[i].first;
            }
        }
    }
    auto d = definitions_.find(name.c_str());
    if (d == definitions_.end()) {
        // A binding of a let list still open is seen only where the name
        // has no meaning outside the list.
        return pending && !get_bound_variable(name) ? pending : nullptr;
    }
    // The caller receives a pointer into the table, valid only while the definition stays in
    // place.
    if (params) {
        auto p = definition_params_.find(d->first);
        if (p != definition_params_.end()) {
            *params = &p->second;
        }
    }
    return d->second;
}

void SmtLibTermParser::push_let_namespace(bool)
{
    // The null entry bounds both the duplicate check in define_let_binding and the removal in
    // pop_let_namespace.
    let_names_.push_back(nullptr);
}

void SmtLibTermParser::define_let_binding(const std::string &name, const Term_ *t, bool params)
{
    if (let_names_.empty()) {
        raise_error("parse error");
    }
    // A let binding may not take the name of a declared symbol or of a
    // definition; a parameter may, and hides it inside the body.
    if (!params && (mgr_->signature->get_symbol(name.c_str()) || definitions_.count(name.c_str()))) {
        raise_error("symbol `" + name + "' already defined");
    }
    // The scan stops at the nearest marker, so a name may be reused in a nested namespace but not
    // twice in one. With the stack null, x, null, adding x succeeds; adding it once more fails.
    for (size_t i = let_names_.size(); i-- > 0 && let_names_[i];) {
        if (name == let_names_[i]) {
            raise_error("symbol `" + name + "' already defined");
        }
    }
    char *copy = copy_name(name);
    let_names_.push_back(copy);
    // The binding is open if its position is at or after the start of the innermost open list.
    // With the stack holding one marker, begin_let_bindings records 1; the next name lands at
    // index 1 and is open. Parameters are visible at once.
    const bool open = !params && !open_let_lists_.empty() && open_let_lists_.back() <= let_names_.size() - 1;
    auto l = let_bindings_.find(copy);
    if (l == let_bindings_.end()) {
        // The first copy of a name becomes the map key. Inner bindings of that name have their own
        // copies and are popped earlier, so the key outlives them.
        l = let_bindings_.insert({copy, {}}).first;
    }
    l->second.emplace_back(t, open);
}

// Records where the list starts on the name stack; names added from here stay open until
// end_let_bindings.
void SmtLibTermParser::begin_let_bindings()
{
    open_let_lists_.push_back(let_names_.size());
}

void SmtLibTermParser::end_let_bindings()
{
    if (open_let_lists_.empty()) {
        return;
    }
    // Makes the bindings of this list visible to the body. The newest binding of each name is the
    // one to close; markers are skipped.
    for (size_t i = open_let_lists_.back(); i < let_names_.size(); ++i) {
        if (let_names_[i]) {
            let_bindings_.find(let_names_[i])->second.back().second = false;
        }
    }
    open_let_lists_.pop_back();
}

// Removes the names down to the nearest marker, then the marker itself. With params set, fresh
// variables bound there go back to the free list for reuse by make_fresh_variable, so they must no
// longer be needed as distinct variables.
void SmtLibTermParser::pop_let_namespace(bool params)
{
    while (!let_names_.empty() && let_names_.back()) {
        char *name = let_names_.back();
        auto it = let_bindings_.find(name);
        const Term_ *t = it->second.back().first;
        it->second.pop_back();
        if (it->second.empty()) {
            // The map entry must go before the string is freed, because its key may be this very
            // string.
            let_bindings_.erase(it->first);
        }
        let_names_.pop_back();
        delete[] name;
        if (params && t->symbol->name[0] == '\'' && fresh_vars_.count(t)) {
            free_fresh_vars_.push_back(t);
        }
    }
    if (!let_names_.empty()) {
        let_names_.pop_back();
    }
    // Forgets lists that began inside the namespace just removed. If the stack shrinks from null,
    // x to empty, a list starting at 1 is dropped.
    while (!open_let_lists_.empty() && open_let_lists_.back() > let_names_.size()) {
        open_let_lists_.pop_back();
    }
}

// Unwinds all scopes at once, whatever their nesting, while definitions stay. Fresh variables
// still bound are recovered for reuse first, as the bindings are the way to find them.
void SmtLibTermParser::close_open_scopes()
{
    // Seeded with the variables already free, this set keeps one from being listed twice, which
    // would let make_fresh_variable hand it out to two users. Repeats do occur: a name bound in
    // two namespaces has its whole stack visited twice.
    hsh::HashSet<const Term_ *> free;
    for (const Term_ *t : free_fresh_vars_) {
        free.insert(t);
    }
    for (const char *n : let_names_) {
        if (!n) {
            continue;
        }
        for (const auto &b : let_bindings_.find(n)->second) {
            const Term_ *t = b.first;
            if (t->symbol->name[0] == '\'' && fresh_vars_.count(t) && free.insert(t).second) {
                free_fresh_vars_.push_back(t);
            }
        }
    }
    // The map is cleared before the names, since its keys point to them.
    let_bindings_.clear();
    for (char *n : let_names_) {
        delete[] n;
    }
    let_names_.clear();
    open_let_lists_.clear();
    bound_vars_.clear();
}

const Term_ *SmtLibTermParser::make_fresh_variable(const Type *sort)
{
    // Reuses a free variable of exactly the same sort, compared by pointer. The last entry fills
    // the gap, so the order of the list is not kept.
    for (size_t i = 0; i < free_fresh_vars_.size(); ++i) {
        const Term_ *v = free_fresh_vars_[i];
        if (v->symbol->get_output_type() == sort) {
            free_fresh_vars_[i] = free_fresh_vars_.back();
            free_fresh_vars_.pop_back();
            return v;
        }
    }
    const Term_ *v = mgr_->make_fresh_variable(sort);
    // Only variables recorded here can later be recycled by the scope functions.
    fresh_vars_.insert(v);
    return v;
}

const Term_ *SmtLibTermParser::make_named_variable(const std::string &name, const Type *sort)
{
    return mgr_->make_named_variable(name, sort);
}

void SmtLibTermParser::push_bound_variable(const std::string &name, const Term_ *var)
{
    bound_vars_.emplace_back(name, var);
}

void SmtLibTermParser::pop_bound_variables(unsigned n)
{
    // Without this check the unsigned subtraction below would wrap round to a huge size.
    if (n > bound_vars_.size()) {
        raise_error("pop_bound_variables: not enough variables to pop");
    }
    bound_vars_.resize(bound_vars_.size() - n);
}

const Term_ *SmtLibTermParser::get_bound_variable(const std::string &name) const
{
    // Runs backwards so that the innermost variable of a given name hides the outer ones.
    for (size_t i = bound_vars_.size(); i-- > 0;) {
        if (bound_vars_[i].first == name) {
            return bound_vars_[i].second;
        }
    }
    return nullptr;
}

// A null sort means that no particular sort was asked for. A handler returns null to decline,
// which ends in the unknown symbol error.
const Term_ *SmtLibTermParser::make_term(const std::string &name, const Type *sort,
                                         const std::vector<QNumber> &indices,
                                         const std::vector<const Term_ *> &args)
{
    if (!indices.empty()) {
        auto h = handlers_.find(name);
        if (h != handlers_.end()) {
            const Term_ *r = (*h->second)(mgr_, name.c_str(), sort, indices, args);
            if (r) {
                return r;
            }
        } else if (args.empty() && indices.size() == 1 && name.size() >= 2 && name[0] == 'b' && name[1] == 'v') {
            int w;
            // For (_ bv5 8) the text after the prefix is 5 and the index is the width, giving the
            // value 5 in 8 bits.
            numeral_scratch_.assign(name, 2, std::string::npos);
            // The numeral reader takes an empty text (or a lone minus) for
            // 0: (_ bv 8) names no literal.
            if (indices[0].get_int(&w) && w > 0 && !numeral_scratch_.empty() && numeral_scratch_ != "-") {
                return make_number_term(numeral_scratch_, static_cast<unsigned long>(w), 10);
            }
        }
        raise_error("unknown indexed symbol: " + name);
    }
    const std::vector<const Term_ *> *params = nullptr;
    if (const Term_ *b = do_get_binding(name, &params)) {
        if (sort && sort != b->symbol->get_output_type()) {
            raise_error("bad type requested for symbol `" + name + "'");
        }
        if (params) {
            // Cached results hold for one set of arguments only: with f(x) = x + 1, entries left
            // from f(2) would be wrong for f(3). Clearing beforehand also covers an earlier
            // substitution that ended in an exception.
            subst_cache_.clear();
            const Term_ *r = mgr_->substitute(b, *params, args, subst_cache_, subst_marks_);
            subst_cache_.clear();
            return r;
        }
        if (!args.empty()) {
            raise_error("wrong number of arguments for symbol `" + name + "'");
        }
        return b;
    }
    if (const Term_ *v = get_bound_variable(name)) {
        return v;
    }
    const Symbol *s = mgr_->signature->get_symbol(name.c_str());
    // A numeral is written as a numeral, not as a symbol: |5| is not 5.
    // A negative one written as the symbol -1 is still read as the number
    // (no script can declare that name).
    if (s && s->arity == 0 && name[0] != '-' && mgr_->is_number(s)) {
        // With the symbol dropped, a bare |5| goes on to the unknown symbol error.
        s = nullptr;
    }
    if (args.empty()) {
        if (s) {
            if (sort && sort != s->get_output_type()) {
                raise_error("bad type requested for symbol `" + name + "'");
            }
            if (s->arity != 0) {
                raise_error("symbol `" + name + "' has non-zero arity");
            }
            return mgr_->make_constant(s);
        }
        if (name == "true") {
            return mgr_->make_constant(mgr_->true_symbol);
        }
        if (name == "false") {
            return mgr_->make_constant(mgr_->false_symbol);
        }
        // Handlers are not tried for a plain name without arguments or indices.
        raise_error("unknown symbol: " + name);
    }
    // A declared function is taken before a handler of the same name.
    if (s) {
        if (sort && sort != s->get_output_type()) {
            raise_error("bad type requested for symbol `" + name + "'");
        }
        return mgr_->make_uninterpreted_function(s, args);
    }
    auto h = handlers_.find(name);
    if (h != handlers_.end()) {
        if (const Term_ *r = (*h->second)(mgr_, name.c_str(), sort, args)) {
            return r;
        }
    }
    raise_error("unknown symbol: " + name);
}

const Term_ *SmtLibTermParser::make_number_term(const std::string &text, unsigned base)
{
    if (base != 10) {
        raise_error("only base-10 numbers implemented");
    }
    return mgr_->make_number(QNumber::from_str(text));
}

const Term_ *SmtLibTermParser::make_number_term(const std::string &text, unsigned long width, unsigned base)
{
    // The width is in bits: text ff in base 16 with width 8 gives 255. Only bases 2, 10 and 16 are
    // accepted.
    QNumber value;
    if (base == 10) {
        value = QNumber::from_str(text);
    } else if (base == 16 || base == 2) {
        // Exact at any size: hexadecimal or binary digits go through GMP.
        for (char c : text) {
            // GMP would accept a minus sign or white space, and its return code is not examined
            // below, so each character is checked here. The cast matters because isxdigit is
            // undefined for negative char values.
            bool ok = base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : (c == '0' || c == '1');
            if (!ok) {
                raise_error((base == 16 ? "bad value for number in base 16: " : "bad value for number in base 2: ") +
                            text);
            }
        }
        if (!text.empty()) {
            mpz_t z;
            mpz_init_set_str(z, text.c_str(), static_cast<int>(base));
            value = QNumber::from_mpz(z);
            mpz_clear(z);
        }
    } else {
        raise_error("unsupported base for number: " + std::to_string(base));
    }
    return mgr_->make_bv_number(value, width);
}

// Appends the terms this parser still refers to, without clearing out. Free variables are also in
// fresh_vars_, so a term may appear more than once and callers must tolerate repeats.
void SmtLibTermParser::collect_terms_to_keep(std::vector<const Term_ *> &out) const
{
    for (const Term_ *v : fresh_vars_) {
        out.push_back(v);
    }
    out.insert(out.end(), free_fresh_vars_.begin(), free_fresh_vars_.end());
    for (const auto &l : let_bindings_) {
        for (const auto &b : l.second) {
            out.push_back(b.first);
        }
    }
    for (const auto &d : definitions_) {
        out.push_back(d.second);
    }
    for (const auto &p : definition_params_) {
        out.insert(out.end(), p.second.begin(), p.second.end());
    }
}

} // namespace trux
