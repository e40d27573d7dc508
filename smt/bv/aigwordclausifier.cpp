// Driver, caches, CNF output and word circuits of the AIG bit-blaster.
// Translation is an iterative post-order walk that calls one hook per
// term; conversion to clauses happens per requested edge through a clause
// sink record that labels graph nodes with literals.
#include "smt/bv/aigwordclausifier.h"

#include "smt/aig/aigcnf.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"
#include "smt/utils/terminationtest.h"

namespace trux {
namespace bv {

Logger &operator<<(Logger &log, const AigList &l)
{
    if (!log.printable()) return log;
    log << "[";
    // Bit 0 is the least significant, so counting down prints the word with its top bit first.
    // Only node ids are shown: an edge and its complement look the same, and both constants print
    // as 0.
    for (size_t i = l.size(); i-- > 0;) {
        if (l[i] == 0) {
            log << " <NULL>,";
        } else {
            log << " " << AigManager::node_of(l[i])->id << ",";
        }
    }
    return log << " ]";
}

namespace {

// One conversion's view of the clausifier's labels.
struct AigClauseSink {
    TermManager *mgr;
    ClauseSink *clauses;
    hsh::HashMap<uint64_t, BvLit> &lit_map;
    std::vector<uint64_t> *level_list;
    BvLit result = l_undef;
    uint64_t preset_node = 0;
    BvLit preset_lit = l_undef;

    BvLit set_label(AigManager::Node *n)
    {
        // Labels are keyed by the plain edge of the node, so both polarities of an edge share one
        // entry.
        uint64_t h = AigManager::edge_of(n);
        // The preset literal goes to one chosen node only; all others get a new atom.
        BvLit l = (preset_lit == l_undef || h != preset_node) ? clauses->new_atom() : preset_lit;
        lit_map[h] = l;
        // Recording the key lets pop_backtrack_point remove the label. Without an open level the
        // label is permanent.
        if (level_list) level_list->push_back(h);
        return l;
    }
    void label_leaf(AigManager::Node *n) { set_label(n); }
};

} // namespace

// ------------------------------------------------------------ life cycle

AigWordClausifier::AigWordClausifier(TermManager *m, const Configuration::Theory::Bv *c, bool ite_hook)
    : WordClausifierBase(m, "BV:AIG Word clausifier - "), config(c), use_ls(c && c->bit_blast_mode == 2)
{
    register_hook(SymbolTag::BV_NOT, &AigWordClausifier::word_not);
    register_hook(SymbolTag::BV_OR, &AigWordClausifier::word_or);
    register_hook(SymbolTag::BV_AND, &AigWordClausifier::word_and);
    register_hook(SymbolTag::BV_XOR, &AigWordClausifier::word_xor);
    register_hook(SymbolTag::BV_LSHR, &AigWordClausifier::word_lsr);
    register_hook(SymbolTag::BV_ASHR, &AigWordClausifier::word_asr);
    register_hook(SymbolTag::BV_LSHL, &AigWordClausifier::word_lsl);
    register_hook(SymbolTag::BV_ROL, &AigWordClausifier::word_rol);
    register_hook(SymbolTag::BV_ROR, &AigWordClausifier::word_ror);
    register_hook(SymbolTag::BV_EXTRACT, &AigWordClausifier::word_sel);
    register_hook(SymbolTag::BV_CONCAT, &AigWordClausifier::word_concat);
    register_hook(SymbolTag::BV_ZEXT, &AigWordClausifier::word_zext);
    register_hook(SymbolTag::BV_SEXT, &AigWordClausifier::word_sext);
    register_hook(SymbolTag::BV_NEG, &AigWordClausifier::word_neg);
    register_hook(SymbolTag::BV_ADD, &AigWordClausifier::word_add);
    register_hook(SymbolTag::BV_SUB, &AigWordClausifier::word_sub);
    register_hook(SymbolTag::BV_MUL, &AigWordClausifier::word_mul);
    register_hook(SymbolTag::BV_SDIV, &AigWordClausifier::word_sdiv);
    register_hook(SymbolTag::BV_SREM, &AigWordClausifier::word_srem);
    register_hook(SymbolTag::BV_UDIV, &AigWordClausifier::word_udiv);
    register_hook(SymbolTag::BV_UREM, &AigWordClausifier::word_urem);
    register_hook(SymbolTag::BV_ULT, &AigWordClausifier::word_ult);
    register_hook(SymbolTag::BV_ULE, &AigWordClausifier::word_ule);
    register_hook(SymbolTag::BV_SLT, &AigWordClausifier::word_slt);
    register_hook(SymbolTag::BV_SLE, &AigWordClausifier::word_sle);
    // Both comparison tags share one circuit, because its result is a one-bit list that serves as
    // a bit-vector of width 1 as well as a Boolean.
    register_hook(SymbolTag::BV_COMP, &AigWordClausifier::word_equal);
    register_hook(SymbolTag::EQ, &AigWordClausifier::word_equal);
    register_hook(SymbolTag::NOT, &AigWordClausifier::bool_not);
    register_hook(SymbolTag::AND, &AigWordClausifier::bool_and);
    register_hook(SymbolTag::OR, &AigWordClausifier::bool_or);
    register_hook(SymbolTag::IFF, &AigWordClausifier::bool_iff);
    register_hook(SymbolTag::FALSE, &AigWordClausifier::bool_false);
    register_hook(SymbolTag::TRUE, &AigWordClausifier::bool_true);
    register_hook(SymbolTag::FP_TO_SBV, &AigWordClausifier::fp_to_sbv);
    register_hook(SymbolTag::FP_TO_UBV, &AigWordClausifier::fp_to_ubv);
    register_hook(SymbolTag::FP_AS_IEEEBV, &AigWordClausifier::fp_as_ieeebv);
    // Without this hook an if-then-else ends up in generic_variable and becomes free input bits,
    // leaving its meaning to be enforced elsewhere.
    if (ite_hook) register_hook(SymbolTag::ITE, &AigWordClausifier::word_ite);
}

void AigWordClausifier::fail(const Term_ *t) { throw error("not supported! " + t->to_shallow_str()); }

// ------------------------------------------------------------ queries

SymbolTag::tag AigWordClausifier::tag_of(const Term_ *t) const { return mgr->get_tag(t->symbol); }

unsigned long AigWordClausifier::width_of(const Term_ *t) const
{
    // The width stays 0 for a term that is not a bit-vector.
    unsigned long w = 0;
    mgr->is_bv_type(t->symbol->get_output_type(), &w);
    return w;
}

bool AigWordClausifier::is_terminal(const Term_ *t) const
{
    // At a terminal term the translation treats the term as a leaf. Array reads and writes,
    // if-then-else terms and uninterpreted applications count as leaves although they have
    // children.
    if (t->arity() == 0) return true;
    SymbolTag::tag tag = tag_of(t);
    if (tag == SymbolTag::ITE || tag == SymbolTag::ARRAY_READ || tag == SymbolTag::ARRAY_WRITE) return true;
    if (tag != SymbolTag::UNKNOWN) return false;
    return mgr->is_uninterpreted_function(t->symbol);
}

void AigWordClausifier::add_to_cache(const Term_ *t, AigList *l)
{
    AigList *&slot = cache[t];
    // The cache owns its lists, so a replaced one goes back to the pool. The slot != l test avoids
    // releasing the very list being stored.
    if (slot && slot != l) pool.release(slot);
    slot = l;
    trail.push_back(t);
}

bool AigWordClausifier::get_bits(const Term_ *t, BvLitList &out)
{
    SymbolTag::tag tag = tag_of(t);
    // Terms with a hook are refused: their bits may be inner nodes or complemented edges, for
    // which the plain lookup below would not work.
    if (static_cast<size_t>(tag) < hooks.size() && hooks[tag]) return false;
    AigList *l = lookup(t);
    if (!l) return false;
    out.assign(l->size(), l_undef);
    for (size_t i = 0; i < l->size(); ++i) {
        // The bits of a term without a hook are plain inputs or constants,
        // so the edge itself is the key of its node's label.
        AigEdge e = (*l)[i];
        // A bit that is neither labelled nor constant stays l_undef, so a true result does not
        // mean that each bit has a literal.
        auto it = lit_map.find(e);
        if (it != lit_map.end()) {
            out[i] = it->second;
        } else if (e == aig.aig_false()) {
            out[i] = l_false;
        } else if (e == aig.aig_true()) {
            out[i] = l_true;
        }
    }
    return true;
}

// ------------------------------------------------------------ translation

AigEdge AigWordClausifier::bit_blast(const Term_ *t) { return (*bit_blast_term(t))[0]; }

AigList *AigWordClausifier::bit_blast_term(const Term_ *t)
{
    // t goes on the trail before its sub-terms as a marker, so that retract_upto(t) also drops
    // whatever was translated for it.
    trail.push_back(t);
    size_t s = trail.size();
    translate_uncached(
        t, [this](const Term_ *u) { return tag_of(u); }, [this](const Term_ *u, SymbolTag::tag k) { call_hook(u, k); });
    // The walk finishes with t itself, which add_to_cache has just pushed a second time. That copy
    // must go, or retract_upto(t) would stop at it and leave the sub-terms cached. If t was
    // already cached, nothing was added and the marker stays.
    if (trail.size() > s) trail.pop_back();
    return lookup(t);
}

void AigWordClausifier::call_hook(const Term_ *u, SymbolTag::tag k)
{
    if (termination_test) (*termination_test)();
    if (log_active(3)) log(3) << "calling a hook for " << u->to_shallow_str() << endlog;
    if (static_cast<size_t>(k) < hooks.size() && hooks[k]) {
        if (log_active(3))
            if (const char *e = hook_entry_text(k, false)) log(3) << e << u->to_shallow_str() << endlog;
        (this->*hooks[k])(u);
        return;
    }
    if (log_active(1)) log(1) << "no hook for " << u->to_shallow_str() << endlog;
    // Numbers must be caught before generic_variable, which looks only at the type and would turn
    // a numeral into free bits.
    if (mgr->is_number(u->symbol)) {
        word_constant(u);
        return;
    }
    if (generic_variable(u)) return;
    if (log_active(1)) {
        const Type *ty = u->symbol->get_output_type();
        log(1) << "Trying to bitblast the unsuported term " << u->to_shallow_str() << " type:" << ty
               << " symbol:" << u->symbol->name << " number:" << (mgr->is_number(u->symbol) ? 1 : 0)
               << " function:" << (mgr->is_function_type(u->symbol->type) ? 1 : 0)
               << " bv:" << (mgr->is_bv_type(ty) ? 1 : 0) << " bool:" << (ty == mgr->bool_type ? 1 : 0) << endlog;
    }
    fail(u);
}

bool AigWordClausifier::generic_variable(const Term_ *u)
{
    // Gives the term unconstrained bits according to its type. False means that the type has no
    // bit representation; the caller then decides whether to fail.
    if (log_active(3)) log(3) << "generic variable " << u->to_shallow_str() << endlog;
    const Type *ty = u->symbol->get_output_type();
    if (mgr->is_bv_type(ty)) {
        word_variable(u);
    } else if (ty == mgr->bool_type) {
        add_to_cache(u, pool.take(1, fresh()));
    } else if (mgr->is_fp_type(ty)) {
        fp_variable(u);
    } else if (ty == mgr->fprounding_type) {
        fp_rounding_variable(u);
    } else {
        return false;
    }
    return true;
}

// ------------------------------------------------------------ clauses

BvLit AigWordClausifier::convert(AigEdge e, ClauseSink *sink, BvLit preset)
{
    AigClauseSink cs{mgr, sink, lit_map, levels.empty() ? nullptr : &levels.back()};
    if (preset != l_undef) {
        cs.preset_node = AigManager::edge_of(AigManager::node_of(e));
        // The label belongs to the node, not the edge. If e is complemented, the node gets
        // -preset, so that the edge itself reads as preset.
        cs.preset_lit = AigManager::is_complemented(e) ? -preset : preset;
    }
    if (use_ls) {
        aig.aig2cnf_ls(e, cs);
    } else {
        aig.aig2cnf_tseitin(e, cs);
    }
    return cs.result;
}

BvLit AigWordClausifier::bit_blast(const Term_ *t, ClauseSink *sink)
{
    AigEdge e = bit_blast(t);
    // Constants need no clauses and return before the sink is asked for a proxy, so a proxy of t
    // is not tied to the constant here.
    if (e == aig.aig_true()) return l_true;
    if (e == aig.aig_false()) return l_false;
    BvLit p = l_undef;
    if (!sink->get_proxy(t, &p)) p = l_undef;
    BvLit preset = l_undef;
    // If the node has no label yet, the proxy becomes its label, which saves an atom and two
    // clauses. Clearing p then marks that nothing is left to connect.
    if (p != l_undef && !lit_map.count(AigManager::edge_of(AigManager::node_of(e)))) {
        preset = p;
        p = l_undef;
    }
    if (log_active(4)) log(4) << "bit blasting term: " << t->id << endlog;
    BvLit r = convert(e, sink, preset);
    if (p == l_undef) return r;
    // The node already had a literal r of its own, so two clauses make r and the proxy equivalent:
    // r implies p, and p implies r.
    sink->clause(-r, p);
    sink->clause(-p, r);
    return p;
}

bool AigWordClausifier::bit_blast_theory_eq(BvLit lit, const Term_ *a, const Term_ *b, ClauseSink *sink)
{
    // Makes lit equivalent to the equality of both words, which must have the same width. False
    // means that the words can never be equal; no clause is added then, and the caller has to deal
    // with lit.
    AigList *x = is_cached(a) ? lookup(a) : bit_blast_term(a);
    AigList *y = is_cached(b) ? lookup(b) : bit_blast_term(b);
    AigEdge eq = aig.aig_true();
    for (size_t i = 0; i < x->size(); ++i) eq = AND(eq, IFF((*x)[i], (*y)[i]));
    if (eq == aig.aig_false()) return false;
    // The words are equal bit by bit already, so lit is simply asserted as a unit clause.
    if (eq == aig.aig_true()) {
        sink->lits.clear();
        sink->lits.push_back(lit);
        sink->add_clause();
        return true;
    }
    BvLit preset = l_undef;
    // As with a proxy, lit labels an unlabelled node directly; otherwise two clauses tie it to the
    // existing literal.
    if (!lit_map.count(AigManager::edge_of(AigManager::node_of(eq)))) {
        preset = lit;
        lit = l_undef;
    }
    BvLit r = convert(eq, sink, preset);
    if (lit == l_undef) return true;
    sink->clause(-r, lit);
    sink->clause(-lit, r);
    return true;
}

bool AigWordClausifier::make_bits(const Term_ *t, BvLitList &out, ClauseSink *sink)
{
    // t must be in the cache already, as the result of the lookup is used without a test.
    AigList *l = lookup(t);
    AigList f(l->size());
    // The bits of t may be inner nodes or complemented edges without a label of their own. Fresh
    // inputs are forced equal to them instead, and since inputs are labelled by the conversion,
    // their literals can be handed out as the bits.
    for (size_t i = 0; i < l->size(); ++i) f[i] = fresh();
    AigList *q = word_equal(f, *l);
    AigEdge e = (*q)[0];
    pool.release(q);
    BvLit r = convert(e, sink, l_undef);
    // The unit clause asserts the equality itself; without it the returned literals would be
    // unrelated to t.
    sink->lits.clear();
    sink->lits.push_back(r);
    sink->add_clause();
    out.assign(l->size(), l_undef);
    for (size_t i = 0; i < f.size(); ++i) {
        auto it = lit_map.find(f[i]);
        if (it == lit_map.end()) return false;
        out[i] = it->second;
    }
    return true;
}

void AigWordClausifier::set_bits(const Term_ *t, ClauseSink *sink, const BvLitList &bits)
{
    std::vector<uint64_t> *L = levels.empty() ? nullptr : &levels.back();
    auto label = [&](AigEdge e, BvLit b) {
        lit_map[e] = b;
        if (L) L->push_back(e);
    };
    if (is_cached(t)) {
        BvLitList c;
        if (!get_bits(t, c)) return;
        AigList *l = lookup(t);
        for (size_t i = 0; i < c.size() && i < bits.size(); ++i) {
            // An unlabelled bit simply adopts the given literal. One that has a literal or is
            // constant is tied to the given one by two clauses.
            if (c[i] == l_undef) {
                label((*l)[i], bits[i]);
            } else {
                sink->clause(-c[i], bits[i]);
                sink->clause(c[i], -bits[i]);
            }
        }
        return;
    }
    // A term not seen before becomes plain input bits that take the given literals as labels, so
    // no clauses are needed.
    if (!generic_variable(t)) fail(t);
    AigList *l = lookup(t);
    for (size_t i = 0; i < l->size() && i < bits.size(); ++i) label((*l)[i], bits[i]);
}

void AigWordClausifier::notify_interface_term(const Term_ *t, ClauseSink *)
{
    if (!is_cached(t)) bit_blast(t);
}

void AigWordClausifier::pop_backtrack_point()
{
    if (levels.empty()) return;
    // Only the labels go; the graph and the cached words stay. A later conversion that meets these
    // nodes labels them anew and adds their clauses again.
    for (uint64_t h : levels.back()) lit_map.erase(h);
    levels.pop_back();
}

void AigWordClausifier::retract_upto(const Term_ *t)
{
    while (!trail.empty()) {
        const Term_ *u = trail.back();
        trail.pop_back();
        auto it = cache.find(u);
        // The trail can name a term more than once, and a marker may stand for a term that was
        // never cached, so a miss is normal.
        if (it != cache.end()) {
            pool.release(it->second);
            cache.erase(u);
        }
        // A null t never matches, which empties the whole trail and drops every cached term on it.
        if (t && u == t) break;
    }
}

// ------------------------------------------------------------ circuits

AigList *AigWordClausifier::word_equal(const AigList &a, const AigList &b)
{
    // Starting from true makes two empty words equal. b must be at least as long as a.
    AigEdge acc = aig.aig_true();
    for (size_t i = 0; i < a.size(); ++i) acc = AND(acc, IFF(a[i], b[i]));
    return pool.take(1, acc);
}

void AigWordClausifier::word_and(AigList &dst, const AigList &a, const AigList &b)
{
    word_and_traced(dst, a, b, [this](AigEdge x, AigEdge y) { return AND(x, y); });
}

void AigWordClausifier::full_adder(AigEdge &sum, AigEdge &carry, AigEdge x, AigEdge y, AigEdge cin)
{
    if (log_active(3)) log(3) << "full adder " << endlog;
    AigEdge d = XOR(x, y);
    AigEdge p = AND(d, cin);
    AigEdge q = AND(x, y);
    // The carry is q or p, written with and-nodes and complements only. For x = 1, y = 0, cin = 1:
    // d = 1, p = 1, q = 0, so carry = 1 and sum = 0.
    carry = AigManager::aig_not(AND(AigManager::aig_not(q), AigManager::aig_not(p)));
    sum = XOR(d, cin);
}

AigList *AigWordClausifier::word_add(const AigList &a, const AigList &b)
{
    if (log_active(3)) log(3) << "word_add " << endlog;
    // A ripple-carry adder running from bit 0 upwards. The last carry is dropped, so the sum
    // wraps: on 4 bits, 15 + 1 gives 0. The caller must release the returned list.
    AigList *r = pool.take(a.size(), 0);
    AigEdge carry = aig.aig_false();
    for (size_t i = 0; i < a.size(); ++i) {
        AigEdge s, c;
        full_adder(s, c, a[i], b[i], carry);
        (*r)[i] = s;
        carry = c;
    }
    if (log_active(4)) log(4) << a << " + " << b << " = " << *r << endlog;
    return r;
}

AigList *AigWordClausifier::word_neg(const AigList &a)
{
    if (log_active(3)) log(3) << "word_neg " << endlog;
    // Two's complement: invert all bits and add one. On 4 bits, 0011 becomes 1100 and then 1101,
    // which is -3. Zero and the smallest value map to themselves.
    AigList *inv = pool.take(a.size(), 0);
    for (size_t i = 0; i < a.size(); ++i) (*inv)[i] = AigManager::aig_not(a[i]);
    AigList *one = pool.take(a.size(), aig.aig_false());
    if (!a.empty()) (*one)[0] = aig.aig_true();
    AigList *r = word_add(*inv, *one);
    pool.release(inv);
    pool.release(one);
    return r;
}

AigList *AigWordClausifier::word_ult(const AigList &a, const AigList &b)
{
    if (log_active(3)) log(3) << "wordt ult " << endlog;
    if (log_active(4)) log(4) << a << " < " << b << endlog;
    AigEdge acc = aig.aig_false();
    // Going from the lowest bit to the highest lets the highest differing bit decide: a is smaller
    // exactly if b has the 1 there. For a = 01 and b = 10, bit 0 sets acc to 0, then bit 1 sets it
    // to 1.
    for (size_t i = 0; i < a.size(); ++i) acc = ITE(IFF(a[i], b[i]), acc, b[i]);
    return pool.take(1, acc);
}

AigList *AigWordClausifier::word_ule(const AigList &a, const AigList &b)
{
    if (log_active(3)) log(3) << "word_ule " << endlog;
    if (log_active(4)) log(4) << a << " <=u " << b << endlog;
    // The only difference from word_ult is this start value, which survives when all bits are
    // equal.
    AigEdge acc = aig.aig_true();
    for (size_t i = 0; i < a.size(); ++i) acc = ITE(IFF(a[i], b[i]), acc, b[i]);
    return pool.take(1, acc);
}

// True if shift-amount bit i alone moves everything out of an n-bit word. For n = 8 that holds
// from i = 3 on, as 1 << 3 is 8. The test against 63 comes first to keep the shift in range.
static bool saturated(size_t i, size_t n) { return i >= 63 || (size_t(1) << i) >= n; }

AigList *AigWordClausifier::word_sl(const AigList &a, const AigList &s)
{
    size_t n = a.size();
    AigList *out = new_AigList(a);
    AigList &o = *out;
    AigEdge F = aig.aig_false();
    // A barrel shifter: stage i moves the word by 2^i if bit i of the amount is set. An amount of
    // 5 shifts by 1 in stage 0 and by 4 in stage 2. A set bit in a saturated stage clears the
    // word.
    for (size_t i = 0; i < n && i < s.size(); ++i) {
        if (saturated(i, n)) {
            for (size_t j = n; j-- > 0;) o[j] = ITE(s[i], F, o[j]);
            continue;
        }
        size_t d = size_t(1) << i;
        // The word is updated in place, so j must count down: o[j - d] still has to hold the value
        // from before this stage.
        for (size_t j = n; j-- > 0;) o[j] = ITE(s[i], j >= d ? o[j - d] : F, o[j]);
    }
    return out;
}

AigList *AigWordClausifier::word_sr(const AigList &a, const AigList &s, bool arithmetic)
{
    size_t n = a.size();
    AigList *out = new_AigList(a);
    AigList &o = *out;
    // An arithmetic shift fills with the sign bit, a logical one with zero.
    AigEdge fill = arithmetic && n > 0 ? a[n - 1] : aig.aig_false();
    for (size_t i = 0; i < n && i < s.size(); ++i) {
        if (saturated(i, n)) {
            for (size_t j = 0; j < n; ++j) o[j] = ITE(s[i], fill, o[j]);
            continue;
        }
        size_t d = size_t(1) << i;
        // Here j counts up, because o[j + d] must be read before this stage overwrites it.
        for (size_t j = 0; j < n; ++j) o[j] = ITE(s[i], j + d < n ? o[j + d] : fill, o[j]);
    }
    return out;
}

void AigWordClausifier::word_udiv_simple(const AigList &a, const AigList &b, AigList &q, AigList &r)
{
    if (log_active(3)) log(3) << "word_udiv " << endlog;
    const bool trace = log_active(4);
    if (trace) log(4) << a << " /u " << b << endlog;
    size_t n = a.size();
    // r is sized here but q is not, so the caller must pass q with n entries. Neither may be the
    // same list as a or b, which are read in every stage.
    r.assign(n, aig.aig_false());
    AigList *mask = pool.take(n, 0);
    // Restoring long division, one quotient bit per stage from the top. For 7 / 2 on 3 bits, the
    // shifted remainder is 1, 3, 3, the quotient bits are 0, 1, 1 and the remainder ends as 1,
    // giving 3 rest 1.
    for (size_t k = n; k-- > 0;) {
        if (trace) {
            log(4) << "stage = " << k << endlog;
            this->trace("   quotient (before) = ", q, "   remainder (before) = ", &r);
        }
        // Shifts the remainder left and brings in the next dividend bit. The lost top bit is
        // always 0, because the remainder never exceeds the part of a consumed so far. j counts
        // down so that no bit is overwritten before it is copied.
        for (size_t j = n - 1; j > 0; --j) r[j] = r[j - 1];
        r[0] = a[k];
        if (trace) this->trace("      remainder (1) = ", r);
        AigList *ge = word_ule(b, r);
        q[k] = (*ge)[0];
        if (trace) log(4) << "      " << r << " >= " << b << " = " << *ge << endlog;
        pool.release(ge);
        if (trace) this->trace("      quotient (2) = ", q);
        // A circuit cannot branch, so each stage subtracts: the divisor if the quotient bit is 1,
        // otherwise zero, by masking b with that bit.
        mask->assign(n, q[k]);
        word_and(*mask, b, *mask);
        AigList *nm = word_neg(*mask);
        if (trace) this->trace("      neg_div = ", *nm);
        AigList *sum = word_add(r, *nm);
        r = *sum;
        pool.release(nm);
        pool.release(sum);
        if (trace) this->trace("   quotient (after) = ", q, "   remainder (after) = ", &r);
    }
    if (trace) this->trace("   quotient (after) = ", q, "   remainder (after) = ", &r);
    pool.release(mask);
}

void AigWordClausifier::word_sdiv_simple(const AigList &a, const AigList &b, AigList &q, AigList &r)
{
    if (log_active(3)) log(3) << "word_sdiv simple " << endlog;
    size_t n = a.size();
    // The sign bits are read directly, so the words must not be empty.
    AigEdge sa = a[n - 1], sb = b[n - 1];
    AigList *na = word_neg(a), *nb = word_neg(b);
    AigList *aa = pool.take(n, 0), *ab = pool.take(n, 0);
    // Divides the absolute values. The smallest value is its own negation, but read as unsigned it
    // is the right magnitude: 1000 on 4 bits is 8.
    for (size_t i = 0; i < n; ++i) (*aa)[i] = ITE(sa, (*na)[i], a[i]);
    for (size_t i = 0; i < n; ++i) (*ab)[i] = ITE(sb, (*nb)[i], b[i]);
    word_udiv_simple(*aa, *ab, q, r);
    pool.release(na);
    pool.release(nb);
    pool.release(aa);
    pool.release(ab);
    AigList *nr = word_neg(r);
    // The remainder takes the sign of the dividend, the quotient is negative if the signs differ.
    // For -7 / 2 the unsigned step gives 3 rest 1, which becomes -3 rest -1.
    for (size_t i = 0; i < n; ++i) r[i] = ITE(sa, (*nr)[i], r[i]);
    pool.release(nr);
    AigList *nq = word_neg(q);
    AigEdge o = XOR(sa, sb);
    for (size_t i = 0; i < n; ++i) q[i] = ITE(o, (*nq)[i], q[i]);
    pool.release(nq);
    if (log_active(4)) trace("Final signed quotient = ", q, "Final signed remainder = ", &r);
}

void AigWordClausifier::word_div_complete_semantics(const AigList &divisor, AigList &result)
{
    // Outside mode 1 the circuit's own answer for a zero divisor stands: word_udiv_simple then
    // yields an all-ones quotient and the dividend as remainder.
    if (!config || config->div_by_zero_mode != 1) return;
    AigList zeros(divisor.size(), aig.aig_false());
    AigList *z = word_equal(divisor, zeros);
    AigEdge ze = (*z)[0];
    pool.release(z);
    for (size_t i = 0; i < divisor.size(); ++i) {
        // With a zero divisor each result bit becomes a separate new input, so the result is
        // unconstrained. Another division by zero gets its own inputs and may differ.
        AigEdge v = fresh();
        result[i] = ITE(ze, v, result[i]);
    }
}

AigList AigWordClausifier::fp_rounding(IEEEFloat::rounding_mode m) const
{
    int v = static_cast<int>(m);
    // The mode is encoded in two bits, lowest first, so a value of 2 gives false, true.
    return AigList{(v & 1) ? aig.aig_true() : aig.aig_false(), (v & 2) ? aig.aig_true() : aig.aig_false()};
}

} // namespace bv
} // namespace trux
