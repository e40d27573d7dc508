// Driver of the direct-CNF bit-blaster: the cache of bit vectors, the trail
// that undoes it, the iterative traversal that brings every sub-term to
// bits before its parent, and the gate and word circuits the hooks use.
// Gates fold constants and equal or complementary inputs before they ask
// the sink for a literal; otherwise they add the minimal defining clauses.
#include "smt/bv/wordclausifier.h"

#include "smt/terms/termmanager.h"
#include "smt/utils/logger.h"
#include "smt/utils/terminationtest.h"

namespace trux {
namespace bv {

// ------------------------------------------------------------ helpers

unsigned long fp_width(const TermManager *mgr, const Type *t)
{
    // The extra 1 is the sign bit, so 8 exponent and 23 fraction bits give 32. A type that is not
    // floating-point yields 0.
    size_t e = 0, m = 0;
    if (mgr->is_fp_type(t, &e, &m)) return e + m + 1;
    return 0;
}

// Values that fit a long are read by shifting, larger ones through a temporary GMP integer that is
// cleared before the return. For q = 5, bits 0 and 2 are true.
bool number_bit(const QNumber &q, unsigned long i)
{
    long v;
    // From index 63 on the sign decides, because a shift by the width of long or more is
    // undefined; a non-negative value gives false there.
    if (q.get_long(&v)) return i < 63 ? ((v >> i) & 1) != 0 : v < 0;
    mpz_t z;
    mpz_init(z);
    q.get_mpz_num(z);
    bool b = mpz_tstbit(z, i) != 0;
    mpz_clear(z);
    return b;
}

// Counts the shifts until x is zero: 5 (binary 101) gives 3, 8 gives 4.
unsigned long bit_length(unsigned long x)
{
    unsigned long n = 0;
    while (x) {
        ++n;
        x >>= 1;
    }
    return n;
}

// ------------------------------------------------------------ life cycle

WordClausifier::WordClausifier(TermManager *m, const Configuration::Theory::Bv *c)
    : WordClausifierBase(m, "BV:Word clausifier - "), config(c)
{
    // The table decides the traversal as well as the dispatch: translate_uncached pushes the
    // children of a term only if its tag has a hook here. ITE and the array operators are left
    // out, so such terms are handled as leaves by the fallbacks of call_hook and their arguments
    // are not visited on their account.
    register_hook(SymbolTag::TRUE, &WordClausifier::bool_true);
    register_hook(SymbolTag::FALSE, &WordClausifier::bool_false);
    register_hook(SymbolTag::AND, &WordClausifier::bool_and);
    register_hook(SymbolTag::OR, &WordClausifier::bool_or);
    register_hook(SymbolTag::NOT, &WordClausifier::bool_not);
    register_hook(SymbolTag::IFF, &WordClausifier::bool_iff);
    register_hook(SymbolTag::EQ, &WordClausifier::word_equal_proxy);
    register_hook(SymbolTag::BV_CONCAT, &WordClausifier::word_concat);
    register_hook(SymbolTag::BV_EXTRACT, &WordClausifier::word_sel);
    register_hook(SymbolTag::BV_NOT, &WordClausifier::word_not);
    register_hook(SymbolTag::BV_AND, &WordClausifier::word_and_hook);
    register_hook(SymbolTag::BV_OR, &WordClausifier::word_or);
    register_hook(SymbolTag::BV_XOR, &WordClausifier::word_xor);
    register_hook(SymbolTag::BV_ULT, &WordClausifier::word_ult_hook);
    register_hook(SymbolTag::BV_SLT, &WordClausifier::word_slt);
    register_hook(SymbolTag::BV_ULE, &WordClausifier::word_ule_hook);
    register_hook(SymbolTag::BV_SLE, &WordClausifier::word_sle);
    register_hook(SymbolTag::BV_COMP, &WordClausifier::word_equal_noproxy);
    register_hook(SymbolTag::BV_NEG, &WordClausifier::word_neg_hook);
    register_hook(SymbolTag::BV_ADD, &WordClausifier::word_add_hook);
    register_hook(SymbolTag::BV_SUB, &WordClausifier::word_sub);
    register_hook(SymbolTag::BV_MUL, &WordClausifier::word_mul);
    register_hook(SymbolTag::BV_UDIV, &WordClausifier::word_udiv);
    register_hook(SymbolTag::BV_SDIV, &WordClausifier::word_sdiv);
    register_hook(SymbolTag::BV_UREM, &WordClausifier::word_urem);
    register_hook(SymbolTag::BV_SREM, &WordClausifier::word_srem);
    register_hook(SymbolTag::BV_LSHL, &WordClausifier::word_lsl);
    register_hook(SymbolTag::BV_LSHR, &WordClausifier::word_lsr);
    register_hook(SymbolTag::BV_ASHR, &WordClausifier::word_asr);
    register_hook(SymbolTag::BV_ROL, &WordClausifier::word_rol);
    register_hook(SymbolTag::BV_ROR, &WordClausifier::word_ror);
    register_hook(SymbolTag::BV_ZEXT, &WordClausifier::word_zext);
    register_hook(SymbolTag::BV_SEXT, &WordClausifier::word_sext);
    register_hook(SymbolTag::FP_TO_SBV, &WordClausifier::fp_to_sbv);
    register_hook(SymbolTag::FP_TO_UBV, &WordClausifier::fp_to_ubv);
    register_hook(SymbolTag::FP_AS_IEEEBV, &WordClausifier::fp_as_ieeebv);
}

// ------------------------------------------------------------ queries

bool WordClausifier::get_bits(const Term_ *t, BvLitList &out)
{
    BvLitList *b = lookup(t);
    if (!b) return false;
    // The caller gets its own copy, which stays valid after the cached vector is retracted and its
    // storage reused.
    out = *b;
    return true;
}

// An operator with a known tag other than the three named is not a leaf, even if it has no hook;
// the symbol is examined only when the tag is UNKNOWN.
bool WordClausifier::is_terminal(const Term_ *t) const
{
    if (t->arity() == 0) return true;
    SymbolTag::tag tag = tag_of(t);
    if (tag == SymbolTag::ITE || tag == SymbolTag::ARRAY_READ || tag == SymbolTag::ARRAY_WRITE) return true;
    if (tag != SymbolTag::UNKNOWN) return false;
    return mgr->is_uninterpreted_function(t->symbol);
}

SymbolTag::tag WordClausifier::tag_of(const Term_ *t) const { return mgr->get_tag(t->symbol); }

unsigned long WordClausifier::width_of(const Term_ *t) const
{
    unsigned long w = 0;
    mgr->is_bv_type(t->symbol->get_output_type(), &w);
    return w;
}

// The cache takes over the vector, which must come from bitvec_pool because it goes back there on
// retraction and destruction. A term added twice gets two trail entries; that is harmless, since
// retract_upto skips terms it no longer finds in the cache.
void WordClausifier::add_to_cache(const Term_ *t, BvLitList *bits)
{
    BvLitList *&slot = cache[t];
    // A replaced vector returns to the pool, but not when the same one is stored again: it would
    // then be handed out by take() while still cached.
    if (slot && slot != bits) bitvec_pool.release(slot);
    slot = bits;
    trail.push_back(t);
}

// Ends the translation with an exception. Sub-terms finished before that stay in the cache and on
// the trail, so the owner can still undo them with retract_upto.
void WordClausifier::fail(ClauseSink *, const Term_ *t)
{
    throw error("not supported: " + t->to_shallow_str());
}

// ------------------------------------------------------------ traversal

BvLit WordClausifier::bit_blast(const Term_ *t, ClauseSink *sink)
{
    // The marker goes in before any sub-term is cached, so that retract_upto(t) pops all entries
    // made during this call before it meets t. It is pushed even if t is already cached.
    trail.push_back(t);
    size_t n = trail.size();
    translate_uncached(
        t, [this](const Term_ *u) { return tag_of(u); },
        [this, sink](const Term_ *u, SymbolTag::tag tag) { call_hook(sink, u, tag); });
    BvLitList *bits = lookup(t);
    // Children are translated first, so the last entry is the one t itself got from add_to_cache.
    // It must go: retract_upto(t) would stop at it and leave the sub-terms below it cached. With
    // trail t, c1, c2, t the pop leaves t, c1, c2, and a retraction then forgets all three.
    if (trail.size() > n) trail.pop_back();
    // A term of width zero has no bit 0, hence l_undef.
    return bits->empty() ? l_undef : (*bits)[0];
}

// Serves the log only and has no effect on translation. Tags not listed, such as IFF and the
// floating-point conversions, give null, and call_hook then writes no entry line.
const char *hook_entry_text(SymbolTag::tag tag, bool boolean_hooks)
{
    switch (tag) {
    case SymbolTag::TRUE: return boolean_hooks ? "bool true " : nullptr;
    case SymbolTag::FALSE: return boolean_hooks ? "bool false " : nullptr;
    case SymbolTag::AND: return boolean_hooks ? "bool and  " : nullptr;
    case SymbolTag::OR: return boolean_hooks ? "bool or " : nullptr;
    case SymbolTag::NOT: return boolean_hooks ? "bool not " : nullptr;
    case SymbolTag::EQ:
    case SymbolTag::BV_COMP: return "word equal B..";
    case SymbolTag::BV_CONCAT: return "word_concat ";
    case SymbolTag::BV_EXTRACT: return "word_sel ";
    case SymbolTag::BV_NOT: return "word_not ";
    case SymbolTag::BV_AND: return "word_and B..";
    case SymbolTag::BV_OR: return "word_or ";
    case SymbolTag::BV_XOR: return "word_xor ";
    case SymbolTag::BV_ULT: return "word ult ";
    case SymbolTag::BV_SLT: return "word_slt ";
    case SymbolTag::BV_ULE: return "word_ule B..";
    case SymbolTag::BV_SLE: return "word_sle ";
    case SymbolTag::BV_NEG: return "word_neg B..";
    case SymbolTag::BV_ADD: return "word_add B..";
    case SymbolTag::BV_SUB: return "word_sub ";
    case SymbolTag::BV_MUL: return "word_mul ";
    case SymbolTag::BV_UDIV: return "word_udiv ";
    case SymbolTag::BV_SDIV: return "word_sdiv B..";
    case SymbolTag::BV_UREM: return "word_urem ";
    case SymbolTag::BV_SREM: return "word_srem B..";
    case SymbolTag::BV_LSHL: return "word_lsl";
    case SymbolTag::BV_LSHR: return "word_lsr..";
    case SymbolTag::BV_ASHR: return "word_asr ";
    case SymbolTag::BV_ROL: return "word_rol..:";
    case SymbolTag::BV_ROR: return "word_ror ";
    case SymbolTag::BV_ZEXT: return "word_zext ";
    case SymbolTag::BV_SEXT: return "word_sext ";
    case SymbolTag::ITE: return "word ite ";  // only the AIG bit-blaster may have this hook
    default: return nullptr;
    }
}

// Translates one term whose children, if it has a hook, are already cached. Without a hook it is
// tried as a number, then as a variable, and fail() is the last resort.
void WordClausifier::call_hook(ClauseSink *s, const Term_ *u, SymbolTag::tag tag)
{
    // Polled once per translated term, before any clause of that term is written.
    if (termination_test) (*termination_test)();
    if (log_active(3)) log(3) << "calling a hook for " << u->to_shallow_str() << endlog;
    // The table is only as long as the largest registered tag requires, so the bound has to be
    // checked before the entry is read.
    if (static_cast<size_t>(tag) < hooks.size() && hooks[tag]) {
        if (log_active(3))
            if (const char *e = hook_entry_text(tag, true)) log(3) << e << u->to_shallow_str() << endlog;
        (this->*hooks[tag])(s, u);
        return;
    }
    if (log_active(1)) log(1) << "no hook for " << u->to_shallow_str() << endlog;
    if (mgr->is_number(u->symbol)) {
        word_constant(s, u);
        return;
    }
    if (generic_variable(s, u)) return;
    if (log_active(1)) {
        const Type *ty = u->symbol->get_output_type();
        log(1) << "Trying to bitblast the unsuported term " << u->to_shallow_str() << " type:" << ty
               << " symbol:" << u->symbol->name << " number:" << (mgr->is_number(u->symbol) ? 1 : 0)
               << " function:" << (mgr->is_function_type(u->symbol->type) ? 1 : 0)
               << " bv:" << (mgr->is_bv_type(ty) ? 1 : 0) << " bool:" << (ty == mgr->bool_type ? 1 : 0) << endlog;
    }
    fail(s, u);
}

// ------------------------------------------------------------ cached bits

void WordClausifier::set_bits(const Term_ *t, ClauseSink *s, const BvLitList &bits)
{
    // An uncached term simply stores a copy and needs no clauses. A cached one keeps its literals,
    // since parents already built refer to them, and the new bits are made equivalent instead.
    BvLitList *mine = lookup(t);
    if (!mine) {
        add_to_cache(t, new_BvLitList(bits));
        return;
    }
    // Each pair of clauses states c <-> g. If the lengths differ, the surplus bits of the longer
    // vector stay untied.
    for (size_t i = 0; i < bits.size() && i < mine->size(); ++i) {
        BvLit c = (*mine)[i], g = bits[i];
        s->clause(-c, g);
        s->clause(c, -g);
    }
}

bool WordClausifier::make_bits(const Term_ *t, BvLitList &out, ClauseSink *s)
{
    // The term must have been bit-blasted before: its cached vector is used without a check. The
    // new literals are not cached, so they belong to the caller alone.
    BvLitList *mine = lookup(t);
    out.assign(mine->size(), l_undef);
    for (size_t i = 0; i < mine->size(); ++i) {
        BvLit f = s->new_atom(), c = (*mine)[i];
        out[i] = f;
        s->clause(-f, c);
        s->clause(f, -c);
    }
    return true;
}

bool WordClausifier::bit_blast_theory_eq(BvLit lit, const Term_ *a, const Term_ *b, ClauseSink *s)
{
    if (!is_cached(a)) bit_blast(a, s);
    if (!is_cached(b)) bit_blast(b, s);
    BvLitList *x = lookup(a), *y = lookup(b);
    // Looks for a complementary pair before any equality clause is written. On false, lit has not
    // been constrained and the caller has to act on the result; only the clauses of the two
    // bit-blastings may have been added. Both terms must have the same width.
    for (size_t i = 0; i < x->size(); ++i) {
        if ((*x)[i] == -(*y)[i]) return false;
    }
    // No proxy is offered, because the result may fold to a constant or to an input bit; the two
    // clauses below tie lit to whatever literal comes back.
    BvLit e = word_equal(s, *x, *y, l_undef);
    s->clause(e, -lit);
    s->clause(-e, lit);
    return true;
}

void WordClausifier::notify_interface_term(const Term_ *t, ClauseSink *s)
{
    if (!is_cached(t)) bit_blast(t, s);
}

// Pops the trail down to and including the latest entry equal to t. Null entries are backtrack
// points: a null t stops at the newest one, while another t passes over them and removes them too.
// If t is not on the trail, the whole trail is emptied. Clauses already sent to a sink are not
// touched.
void WordClausifier::retract_upto(const Term_ *t)
{
    while (!trail.empty()) {
        const Term_ *u = trail.back();
        trail.pop_back();
        if (u) {
            auto it = cache.find(u);
            if (it != cache.end()) {
                // The storage of the elements is freed, but the vector object returns to the pool,
                // so pointers obtained from lookup(u) must not be used afterwards.
                bitvec_pool.discard(it->second);
                cache.erase(u);
            }
        }
        if (u == t) break;
    }
}

// ------------------------------------------------------------ gates

BvLit WordClausifier::bit_and(ClauseSink *s, BvLit a, BvLit b)
{
    if (log_active(3)) log(3) << "bit_and " << endlog;
    if (a == b) return a;
    if (a == -b || b == l_false || a == l_false) return l_false;
    if (a == l_true) return b;
    if (b == l_true) return a;
    BvLit x = s->new_atom();
    // Together the three clauses state x <-> (a and b): the first forces x when both inputs hold,
    // the other two forbid x when one of them fails.
    s->clause(-a, -b, x);
    s->clause(a, -x);
    s->clause(b, -x);
    return x;
}

BvLit WordClausifier::bit_or(ClauseSink *s, BvLit a, BvLit b)
{
    if (log_active(3)) log(3) << "bit_or " << endlog;
    if (b == l_true || a == l_true) return l_true;
    if (a == l_false) return b;
    if (b == l_false) return a;
    if (a == b) return a;
    if (a == -b) return l_true;
    BvLit x = s->new_atom();
    // Either input alone forces x; the third clause forbids x when both are false.
    s->clause(-a, x);
    s->clause(-b, x);
    s->clause(a, b, -x);
    return x;
}

BvLit WordClausifier::bit_xor(ClauseSink *s, BvLit a, BvLit b)
{
    if (log_active(3)) log(3) << "bit xor " << endlog;
    if (a == l_false) return b;
    if (a == l_true) return -b;
    if (b == l_false) return a;
    if (b == l_true) return -a;
    if (a == b) return l_false;
    if (a == -b) return l_true;
    BvLit x = s->new_atom();
    // One clause for each assignment of the inputs. With a true and b false, the third one forces
    // x.
    s->clause(-a, -b, -x);
    s->clause(a, b, -x);
    s->clause(-a, b, x);
    s->clause(a, -b, x);
    return x;
}

BvLit WordClausifier::bit_ite(ClauseSink *s, BvLit c, BvLit t, BvLit e)
{
    if (log_active(3)) log(3) << "bit ite " << endlog;
    if (c == l_false) return e;
    if (c == l_true) return t;
    // These folds need both branches. If only one branch is constant, as in the calls from
    // word_ult and the shifters, a new literal is still made and the constant goes into the
    // clauses.
    if (t == e) return e;
    if (t == l_true && e == l_false) return c;
    if (t == l_false && e == l_true) return -c;
    BvLit x = s->new_atom();
    s->clause(-c, -t, x);
    s->clause(-c, t, -x);
    s->clause(c, -e, x);
    s->clause(c, e, -x);
    return x;
}

static bool is_const(BvLit l) { return l == l_true || l == l_false; }

// Entry point for a single logged cell. word_add calls adder_cell directly, so the entry line is
// not repeated for each bit.
void WordClausifier::full_adder(ClauseSink *s, BvLit &sum, BvLit &carry, BvLit x, BvLit y, BvLit cin)
{
    if (log_active(3)) log(3) << "full adder " << endlog;
    log_sum_consts(x, y, cin);
    adder_cell(s, sum, carry, x, y, cin);
}

void WordClausifier::log_sum_consts(BvLit x, BvLit y, BvLit cin)
{
    if (log_active(5)) log(5) << "sum_consts " << is_const(x) + is_const(y) + is_const(cin) << endlog;
}

// Computes x + y + cin = 2 * carry + sum. Inputs are passed by value, so sum and carry may name
// variables that also served as inputs.
void WordClausifier::adder_cell(ClauseSink *s, BvLit &sum, BvLit &carry, BvLit x, BvLit y, BvLit cin)
{
    int nconst = is_const(x) + is_const(y) + is_const(cin);
    // k is the part of the total contributed by the true constants; the cases below add the
    // remaining literals to it.
    int k = (x == l_true) + (y == l_true) + (cin == l_true);
    if (nconst == 3) {
        carry = k >= 2 ? l_true : l_false;
        sum = (k & 1) ? l_true : l_false;
        return;
    }
    if (nconst == 2) {
        // One literal v is left and the total is v + k. For k = 1 that is 1 or 2, so sum is -v and
        // carry is v. No clause is needed for any k.
        BvLit v = !is_const(x) ? x : (!is_const(y) ? y : cin);
        if (k == 0) {
            sum = v;
            carry = l_false;
        } else if (k == 1) {
            sum = -v;
            carry = v;
        } else {
            sum = v;
            carry = l_true;
        }
        return;
    }
    if (nconst == 1) {
        BvLit u, w;
        if (is_const(x)) {
            u = y;
            w = cin;
        } else if (is_const(y)) {
            u = x;
            w = cin;
        } else {
            u = x;
            w = y;
        }
        // The total is 2u + k, so the carry is u itself and the sum is the constant k.
        if (u == w) {
            sum = k == 1 ? l_true : l_false;
            carry = u;
        } else if (k == 0) {
            sum = bit_xor(s, u, w);
            carry = bit_and(s, u, w);
        } else {
            // The total is u + w + 1: it is odd when u and w agree, and reaches 2 as soon as one
            // of them holds.
            sum = -bit_xor(s, u, w);
            carry = bit_or(s, u, w);
        }
        return;
    }
    // The sum is the parity of the inputs, with one clause per assignment. For x and y true and
    // cin false the second clause forces it to false.
    BvLit sl = s->new_atom();
    s->clause(-x, -y, -cin, sl);
    s->clause(-x, -y, cin, -sl);
    s->clause(-x, y, -cin, -sl);
    s->clause(x, -y, -cin, -sl);
    s->clause(-x, y, cin, sl);
    s->clause(x, -y, cin, sl);
    s->clause(x, y, -cin, sl);
    s->clause(x, y, cin, -sl);
    // The carry is the majority: two true inputs force c, two false inputs force -c.
    BvLit c = s->new_atom();
    s->clause(-x, -y, c);
    s->clause(-x, -cin, c);
    s->clause(-y, -cin, c);
    s->clause(x, y, -c);
    s->clause(x, cin, -c);
    s->clause(cin, y, -c);
    sum = sl;
    carry = c;
}

// ------------------------------------------------------------ word circuits

void WordClausifier::word_and(ClauseSink *s, BvLitList &dst, const BvLitList &a, const BvLitList &b)
{
    // dst must already be as wide as a, as it is written by index and not resized. It may be an
    // operand, because each position is read before it is written.
    word_and_traced(dst, a, b, [this, s](BvLit x, BvLit y) { return bit_and(s, x, y); });
}

// Ripple-carry adder from bit 0 upwards. The carry out of the top bit is dropped, so the result is
// modulo 2^n: on 3 bits, 6 + 5 gives 3. b must be at least as wide as a, and the caller owns the
// returned pool vector.
BvLitList *WordClausifier::word_add(ClauseSink *s, const BvLitList &a, const BvLitList &b)
{
    if (log_active(3)) log(3) << "word_add " << endlog;
    const bool trace = log_active(4);
    BvLitList *r = bitvec_pool.take(a.size(), l_undef);
    BvLit carry = l_false;
    for (size_t i = 0; i < a.size(); ++i) {
        BvLit sum, c;
        // Per bit: the constant count of the cell, then its inputs.
        log_sum_consts(a[i], b[i], carry);
        if (trace) log(4) << "i = " << i << " x = " << a[i] << " y = " << b[i] << " cin = " << carry << endlog;
        adder_cell(s, sum, c, a[i], b[i], carry);
        if (trace) log(4) << "   sum = " << sum << " = " << c << endlog;
        (*r)[i] = sum;
        carry = c;
    }
    if (trace) log(4) << a << " + " << b << " = " << *r << endlog;
    return r;
}

// Two's complement, built as the inverted bits plus one. On 4 bits, 6 (0110) inverts to 1001 and
// gives 1010, which is 10 = 16 - 6. As the second addend is constant, no adder cell needs the full
// set of clauses, and bit 0 needs none.
BvLitList *WordClausifier::word_neg(ClauseSink *s, const BvLitList &a)
{
    if (log_active(3)) log(3) << "word_neg " << endlog;
    BvLitList *inv = bitvec_pool.take(a.size(), l_false);
    for (size_t i = 0; i < a.size(); ++i) (*inv)[i] = -a[i];
    BvLitList *one = bitvec_pool.take(a.size(), l_false);
    // A vector of width zero has no bit to set.
    if (!a.empty()) (*one)[0] = l_true;
    BvLitList *r = word_add(s, *inv, *one);
    bitvec_pool.release(inv);
    bitvec_pool.release(one);
    return r;
}

// Chains the bits upwards: acc says that all positions so far agree, and starts true, so empty
// words are equal. The proxy becomes the result only if the last pair needs a new literal. If that
// pair folds, another literal is returned and the proxy stays unconstrained, so a caller must
// compare the result with it.
BvLit WordClausifier::word_equal(ClauseSink *s, const BvLitList &a, const BvLitList &b, BvLit proxy)
{
    if (log_active(3)) log(3) << "word equal " << endlog;
    BvLit acc = l_true;
    size_t n = a.size();
    for (size_t i = 0; i < n; ++i) {
        BvLit x = a[i], y = b[i];
        if (x == l_true) {
            // Against a constant bit the other bit, or its complement, is the condition itself.
            // Comparing y with the constant 2 (bits 0, 1) gives -y0 and y1, which costs one gate.
            acc = bit_and(s, y, acc);
        } else if (x == l_false) {
            acc = bit_and(s, -y, acc);
        } else if (y == l_true) {
            acc = bit_and(s, x, acc);
        } else if (y == l_false) {
            acc = bit_and(s, -x, acc);
        } else if (x == y) {
        } else if (x == -y) {
            acc = l_false;
        } else {
            BvLit e = (i + 1 == n && proxy != l_undef) ? proxy : s->new_atom();
            // Defines e <-> (acc and x = y). At bit 0 acc is still l_true, so the clauses that
            // mention it are dropped or shortened.
            s->clause(-x, y, -e);
            s->clause(x, -y, -e);
            if (i > 0) {
                s->clause(acc, -e);
                s->clause(-x, -y, -acc, e);
                s->clause(x, y, -acc, e);
            } else {
                s->clause(-x, -y, e);
                s->clause(x, y, e);
            }
            acc = e;
        }
    }
    return acc;
}

// Works from bit 0 upwards: acc says whether the bits of a seen so far are below those of b. A
// higher bit overrides it where the words differ and keeps it where they agree. For a = 1 and b =
// 2 on two bits, bit 0 gives false, then bit 1 (0 against 1) gives true. As in word_equal, the
// proxy is used only if the last pair has no constant.
BvLitList *WordClausifier::word_ult(ClauseSink *s, const BvLitList &a, const BvLitList &b, BvLit proxy)
{
    if (log_active(3)) log(3) << "wordt ult " << endlog;
    const bool trace = log_active(4);
    if (trace) log(4) << a << " < " << b << endlog;
    BvLit acc = l_false;
    size_t n = a.size();
    for (size_t i = 0; i < n; ++i) {
        BvLit x = a[i], y = b[i];
        if (trace) log(4) << "i = " << i << " x = " << x << endlog;
        if (x == l_false) {
            acc = bit_ite(s, y, l_true, acc);
        } else if (x == l_true) {
            acc = bit_ite(s, y, acc, l_false);
        } else if (y == l_false) {
            acc = bit_ite(s, -x, acc, l_false);
        } else if (y == l_true) {
            acc = bit_ite(s, x, acc, l_true);
        } else {
            BvLit m = (i + 1 == n && proxy != l_undef) ? proxy : s->new_atom();
            // x = y hands acc on to m, x false with y true forces m, and x true with y false
            // forbids it.
            s->clause(x, y, acc, -m);
            s->clause(x, y, -acc, m);
            s->clause(x, -y, m);
            s->clause(-x, y, -m);
            s->clause(-x, -y, acc, -m);
            s->clause(-x, -y, -acc, m);
            acc = m;
        }
    }
    return bitvec_pool.take(1, acc);
}

// The same recurrence as word_ult, except that acc starts true, so equal words satisfy it.
BvLitList *WordClausifier::word_ule(ClauseSink *s, const BvLitList &a, const BvLitList &b, BvLit proxy)
{
    if (log_active(3)) log(3) << "word_ule " << endlog;
    if (log_active(4)) log(4) << a << " <=u " << b << endlog;
    BvLit acc = l_true;
    size_t n = a.size();
    for (size_t i = 0; i < n; ++i) {
        BvLit x = a[i], y = b[i];
        if (x == l_true) {
            // With x true, this bit can only keep the relation if y is true as well; with x false,
            // a true y settles it whatever the lower bits say.
            acc = bit_and(s, y, acc);
        } else if (x == l_false) {
            acc = bit_or(s, y, acc);
        } else if (y == l_true) {
            acc = bit_or(s, -x, acc);
        } else if (y == l_false) {
            acc = bit_and(s, -x, acc);
        } else {
            BvLit u = (i + 1 == n && proxy != l_undef) ? proxy : s->new_atom();
            s->clause(-x, -y, -acc, u);
            s->clause(-x, -y, acc, -u);
            s->clause(-x, y, -u);
            s->clause(x, -y, u);
            s->clause(x, y, -acc, u);
            s->clause(x, y, acc, -u);
            acc = u;
        }
    }
    return bitvec_pool.take(1, acc);
}

// True when stage i would move the bits by 2^i >= n places, which pushes them all out. For n = 8
// that begins at i = 3. The test for 63 comes first so that the shift stays within size_t.
static bool stage_saturated(size_t i, size_t n) { return i >= 63 || (size_t(1) << i) >= n; }

// Barrel shifter: stage i moves the word by 2^i places if sh[i] holds, so an amount of 5 takes
// stages 0 and 2 (1 + 4). Stages run only for i < n; with sh as wide as a, that covers each of its
// bits.
BvLitList *WordClausifier::word_sl(ClauseSink *s, const BvLitList &a, const BvLitList &sh)
{
    size_t n = a.size();
    BvLitList *out = new_BvLitList(a);
    BvLitList &o = *out;
    for (size_t i = 0; i < n && i < sh.size(); ++i) {
        if (stage_saturated(i, n)) {
            for (size_t j = n; j-- > 0;) o[j] = bit_ite(s, sh[i], l_false, o[j]);
            continue;
        }
        size_t d = size_t(1) << i;
        // Runs from the top down because it works in place: o[j - d] must still hold its value
        // from before this stage.
        for (size_t j = n; j-- > 0;) o[j] = bit_ite(s, sh[i], j >= d ? o[j - d] : l_false, o[j]);
    }
    return out;
}

// Mirror image of word_sl, with the vacated top positions taking the fill. On 4 bits, 1000 shifted
// by 1 becomes 1100 arithmetically and 0100 logically.
BvLitList *WordClausifier::word_sr(ClauseSink *s, const BvLitList &a, const BvLitList &sh, bool arithmetic)
{
    size_t n = a.size();
    BvLitList *out = new_BvLitList(a);
    BvLitList &o = *out;
    // The sign is taken from a, the unshifted operand, and stays the same for all stages.
    BvLit fill = arithmetic && n > 0 ? a[n - 1] : l_false;
    for (size_t i = 0; i < n && i < sh.size(); ++i) {
        if (stage_saturated(i, n)) {
            for (size_t j = 0; j < n; ++j) o[j] = bit_ite(s, sh[i], fill, o[j]);
            continue;
        }
        size_t d = size_t(1) << i;
        // Runs upwards, since each position reads a higher one that this stage must not have
        // changed yet.
        for (size_t j = 0; j < n; ++j) o[j] = bit_ite(s, sh[i], j + d < n ? o[j + d] : fill, o[j]);
    }
    return out;
}

void WordClausifier::word_udiv_simple(ClauseSink *s, const BvLitList &a, const BvLitList &b, BvLitList &q,
                                      BvLitList &r)
{
    // Restoring long division, one quotient bit per stage from the top. On 4 bits, 13 / 3 brings
    // down 1, then 1: the remainder 3 sets q[2] and drops to 0; the last two stages leave q = 4, r
    // = 1. For b = 0 each comparison holds and nothing is subtracted, so q is all ones and r
    // equals a.
    if (log_active(3)) log(3) << "word_udiv " << endlog;
    const bool trace = log_active(4);
    if (trace) log(4) << a << " /u " << b << endlog;
    size_t n = a.size();
    // r is cleared here, so it must not be the same vector as a or b. q is written by index and
    // must already have n entries.
    r.assign(n, l_false);
    BvLitList *mask = bitvec_pool.take(n, l_false);
    for (size_t k = n; k-- > 0;) {
        if (trace) {
            log(4) << "stage = " << k << endlog;
            this->trace("   quotient (before) = ", q, "   remainder (before) = ", &r);
        }
        BvLit top = r[n - 1];
        // Shifting left loses no value: before stage k the remainder is at most the number formed
        // by the n - 1 - k dividend bits already brought down, so its top bit is zero.
        for (size_t j = n - 1; j > 0; --j) r[j] = r[j - 1];
        r[0] = top;
        r[0] = a[k];
        if (trace) this->trace("      remainder (1) = ", r);
        BvLitList *ge = word_ule(s, b, r, l_undef);
        q[k] = (*ge)[0];
        if (trace) log(4) << "      " << r << " >= " << b << " = " << (*ge)[0] << endlog;
        bitvec_pool.release(ge);
        if (trace) this->trace("      quotient (2) = ", q);
        // The mask becomes b if q[k] holds and zero otherwise, so the addition below subtracts
        // either the divisor or nothing.
        mask->assign(n, q[k]);
        word_and(s, *mask, b, *mask);
        BvLitList *nm = word_neg(s, *mask);
        if (trace) this->trace("      neg_div = ", *nm);
        BvLitList *sum = word_add(s, r, *nm);
        // Copied into the caller's vector, so that sum can go back to the pool for the next stage.
        r = *sum;
        bitvec_pool.release(nm);
        bitvec_pool.release(sum);
        if (trace) this->trace("   quotient (after) = ", q, "   remainder (after) = ", &r);
    }
    if (trace) this->trace("   quotient (after) = ", q, "   remainder (after) = ", &r);
    bitvec_pool.release(mask);
}

void WordClausifier::word_sdiv_simple(ClauseSink *s, const BvLitList &a, const BvLitList &b, BvLitList &q,
                                      BvLitList &r)
{
    if (log_active(3)) log(3) << "word_sdiv simple " << endlog;
    size_t n = a.size();
    // The sign bits are read directly, so the width must be at least 1. Copying them first also
    // keeps them available for the corrections after the division.
    BvLit sa = a[n - 1], sb = b[n - 1];
    BvLitList *na = word_neg(s, a), *nb = word_neg(s, b);
    BvLitList *aa = bitvec_pool.take(n, l_false), *ab = bitvec_pool.take(n, l_false);
    // Divides magnitudes. The smallest value works too: on 4 bits -8 negates to 1000, which the
    // unsigned divider reads as 8.
    for (size_t i = 0; i < n; ++i) (*aa)[i] = bit_ite(s, sa, (*na)[i], a[i]);
    for (size_t i = 0; i < n; ++i) (*ab)[i] = bit_ite(s, sb, (*nb)[i], b[i]);
    word_udiv_simple(s, *aa, *ab, q, r);
    bitvec_pool.release(na);
    bitvec_pool.release(nb);
    bitvec_pool.release(aa);
    bitvec_pool.release(ab);
    BvLitList *nr = word_neg(s, r);
    // The remainder takes the sign of the dividend, and the quotient is negated when the signs
    // differ: -7 / 2 divides 7 by 2 into 3 and 1, and yields -3 and -1.
    for (size_t i = 0; i < n; ++i) r[i] = bit_ite(s, sa, (*nr)[i], r[i]);
    bitvec_pool.release(nr);
    BvLitList *nq = word_neg(s, q);
    BvLit o = bit_xor(s, sa, sb);
    for (size_t i = 0; i < n; ++i) q[i] = bit_ite(s, o, (*nq)[i], q[i]);
    bitvec_pool.release(nq);
    if (log_active(4)) trace("Final signed quotient = ", q, "Final signed remainder = ", &r);
}

// In mode 1 the result for a zero divisor is left open: each bit becomes a new literal without
// further constraints. Separate calls make separate literals, so two divisions by zero need not
// agree. In other modes, or without a configuration, the divider's own result stands.
void WordClausifier::word_div_complete_semantics(ClauseSink *s, const BvLitList &divisor, BvLitList &result)
{
    if (!config || config->div_by_zero_mode != 1) return;
    BvLitList zeros(divisor.size(), l_false);
    BvLit z = word_equal(s, divisor, zeros, l_undef);
    for (size_t i = 0; i < divisor.size(); ++i) {
        BvLit v = s->new_atom();
        // For a divisor known to be non-zero, z folds to l_false and the bit is kept as it was.
        result[i] = bit_ite(s, z, v, result[i]);
    }
}

// Bit 0 comes first and only the two low bits of the mode number are kept: 2 gives l_false,
// l_true.
BvLitList WordClausifier::fp_rounding(IEEEFloat::rounding_mode m)
{
    int v = static_cast<int>(m);
    return BvLitList{(v & 1) ? l_true : l_false, (v & 2) ? l_true : l_false};
}

} // namespace bv
} // namespace trux
