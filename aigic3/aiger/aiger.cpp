// AIGER record: building operations, checking (with an explicit-stack cycle
// check), compact renumbering and lookups.
#include <limits.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <vector>

#include "aigic3/aiger/aiger_private.h"
#include "base/Sort.h"

namespace {

// The default callbacks ignore the manager and the block size, which malloc and free do not need.
void* default_malloc(void*, size_t bytes) { return malloc(bytes); }
void default_free(void*, void* block, size_t) { free(block); }

// Exhausted memory is the caller's to handle: the operation stops before it
// changes the record, and the program decides what to do (a caller that
// wants its own report passes an allocation callback that gives it).
[[noreturn]] __attribute__((noinline, cold)) void out_of_memory() { throw std::bad_alloc(); }

// Grows an array by doubling until it holds `need` elements; new slots zero.
// The capacity stays a 32-bit count: past 2^31 it becomes `need` itself.
template <class T>
void grow_to(aiger_private* p, T*& arr, unsigned& cap, uint64_t need) {
    if (need <= cap) return;
    if (need > UINT_MAX) out_of_memory();
    // Starts from 1 because doubling 0 would not end. Capacity 4 with need 9 goes through 8 to 16.
    uint64_t ncap = cap ? cap : 1;
    while (ncap < need) ncap *= 2;
    if (ncap > UINT_MAX) ncap = need;
    // The old array is released only after the new one exists, so a throw here leaves arr and cap
    // untouched. After a growth, pointers and references into the old array are dead.
    T* n = (T*)aiger_xmalloc(p, sizeof(T) * ncap);
    memset((void*)n, 0, sizeof(T) * ncap);
    if (arr) {
        memcpy((void*)n, (void*)arr, sizeof(T) * cap);
        aiger_xfree(p, arr, sizeof(T) * cap);
    }
    arr = n;
    cap = ncap;
}

// Allocates everything first, so that a failed allocation leaves the list
// as it was.
aiger_symbol* push_symbol(aiger_private* p, aiger_symbol*& arr, unsigned& num, unsigned& cap,
                          unsigned lit, const char* name) {
    // A null or empty name is stored as null, so a stored name has at least one character.
    char* copy = (name && *name) ? aiger_xstrdup(p, name) : nullptr;
    try {
        // The sum is taken in 64 bits, so a full 32-bit count reaches the range test in grow_to
        // instead of wrapping to 0.
        grow_to(p, arr, cap, (uint64_t)num + 1);
    } catch (...) {
        if (copy) aiger_xfree(p, copy, strlen(copy) + 1);
        throw;
    }
    aiger_symbol* s = &arr[num++];
    memset(s, 0, sizeof *s);
    s->lit = lit;
    s->name = copy;
    return s;
}

// Literals 0 and 1 are the constants and need no definition. Both polarities of a variable share
// one type entry, and a variable beyond the table counts as undefined.
bool defined(aiger_private* p, unsigned lit) {
    if (lit <= 1) return true;
    unsigned v = lit / 2;
    if (v >= p->size_types) return false;
    const aiger_type& t = p->types[v];
    return t.input || t.latch || t.and_gate;
}

// Contents are released for the num entries in use, but the array itself by its capacity, because
// the free callback receives the size that was allocated.
void release_symbols(aiger_private* p, aiger_symbol* arr, unsigned num, unsigned cap) {
    for (unsigned i = 0; i < num; ++i) {
        if (arr[i].name) aiger_xfree(p, arr[i].name, strlen(arr[i].name) + 1);
        if (arr[i].lits) aiger_xfree(p, arr[i].lits, sizeof(unsigned) * arr[i].size);
    }
    if (arr) aiger_xfree(p, arr, sizeof(aiger_symbol) * cap);
}

}  // namespace

void* aiger_xmalloc(aiger_private* p, size_t bytes) {
    void* block = p->malloc_callback(p->memory_mgr, bytes);
    // A null result for zero bytes is accepted, as an allocator may answer that way without having
    // failed.
    if (block == nullptr && bytes > 0) out_of_memory();
    return block;
}

// The byte count must equal the one given at allocation, since a caller's callback may rely on it.
// Null blocks are skipped, so callers need not test.
void aiger_xfree(aiger_private* p, void* block, size_t bytes) {
    if (block) p->free_callback(p->memory_mgr, block, bytes);
}

// Allocates strlen + 1 bytes; the places that release such strings recompute exactly that size, so
// a copy must not be shortened in place.
char* aiger_xstrdup(aiger_private* p, const char* s) {
    size_t n = strlen(s) + 1;
    char* r = (char*)aiger_xmalloc(p, n);
    memcpy(r, s, n);
    return r;
}

// Formats into a local buffer, cutting messages at 511 characters, and copies the text before
// releasing the old one. A failed allocation thus keeps the previous message.
void aiger_set_error(aiger_private* p, const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    char* text = aiger_xstrdup(p, buf);
    if (p->error) aiger_xfree(p, p->error, strlen(p->error) + 1);
    p->error = text;
}

// Sizes the type table and the eight lists for a header's counts at once
// (the reader has bounded them by the input's size).
void aiger_reserve_header(aiger_private* p, unsigned maxvar, const unsigned counts[8]) {
    // Only capacities change here; the element counts and maxvar stay as they are. The order of
    // counts is inputs, latches, outputs, ANDs, bad, constraints, justice, fairness. The type
    // table gets one extra entry because variable 0 is the constant.
    aiger* r = &p->pub;
    grow_to(p, p->types, p->size_types, (uint64_t)maxvar + 1);
    grow_to(p, r->inputs, p->size_inputs, counts[0]);
    grow_to(p, r->latches, p->size_latches, counts[1]);
    grow_to(p, r->outputs, p->size_outputs, counts[2]);
    grow_to(p, r->ands, p->size_ands, counts[3]);
    grow_to(p, r->bad, p->size_bad, counts[4]);
    grow_to(p, r->constraints, p->size_constraints, counts[5]);
    grow_to(p, r->justice, p->size_justice, counts[6]);
    grow_to(p, r->fairness, p->size_fairness, counts[7]);
}

// Makes types[lit / 2] valid without touching maxvar. The add functions call it first because it
// may throw.
void aiger_reserve_lit(aiger_private* p, unsigned lit) { grow_to(p, p->types, p->size_types, (uint64_t)lit / 2 + 1); }

// Raises maxvar to cover lit. After a matching aiger_reserve_lit the table is large enough, so
// this step allocates nothing and cannot fail halfway through an update.
void aiger_import_lit(aiger_private* p, unsigned lit) {
    aiger_reserve_lit(p, lit);
    if (lit / 2 > p->pub.maxvar) p->pub.maxvar = lit / 2;
}

extern "C" {

aiger* aiger_init_mem(void* mgr, aiger_malloc m, aiger_free f) {
    aiger_private* p = (aiger_private*)m(mgr, sizeof(aiger_private));
    // The record does not exist yet, so the callback's result is tested directly instead of going
    // through aiger_xmalloc.
    if (p == nullptr) out_of_memory();
    memset(p, 0, sizeof *p);
    p->memory_mgr = mgr;
    p->malloc_callback = m;
    p->free_callback = f;
    try {
        grow_to(p, p->pub.comments, p->size_comments, 1);
    } catch (...) {
        f(mgr, p, sizeof(aiger_private));
        throw;
    }
    // The count includes the null entry that ends the comment list, so an empty list has count 1.
    p->num_comments = 1;
    return &p->pub;
}

aiger* aiger_init(void) { return aiger_init_mem(nullptr, default_malloc, default_free); }

// Releases everything the record owns, including the error text and the cone array, so pointers
// obtained from it end here. The record goes last because the callbacks are stored in it.
void aiger_reset(aiger* r) {
    aiger_private* p = aiger_priv(r);
    release_symbols(p, r->inputs, r->num_inputs, p->size_inputs);
    release_symbols(p, r->latches, r->num_latches, p->size_latches);
    release_symbols(p, r->outputs, r->num_outputs, p->size_outputs);
    release_symbols(p, r->bad, r->num_bad, p->size_bad);
    release_symbols(p, r->constraints, r->num_constraints, p->size_constraints);
    release_symbols(p, r->justice, r->num_justice, p->size_justice);
    release_symbols(p, r->fairness, r->num_fairness, p->size_fairness);
    aiger_xfree(p, r->ands, sizeof(aiger_and) * p->size_ands);
    for (unsigned i = 0; i < p->num_comments; ++i)
        if (r->comments[i]) aiger_xfree(p, r->comments[i], strlen(r->comments[i]) + 1);
    aiger_xfree(p, r->comments, sizeof(char*) * p->size_comments);
    aiger_xfree(p, p->coi, p->size_coi);
    aiger_xfree(p, p->types, sizeof(aiger_type) * p->size_types);
    if (p->error) aiger_xfree(p, p->error, strlen(p->error) + 1);
    p->free_callback(p->memory_mgr, p, sizeof *p);
}

void aiger_add_input(aiger* r, unsigned lit, const char* name) {
    aiger_private* p = aiger_priv(r);
    // Everything that can throw runs before the record changes: first the type table, then the
    // symbol. The import afterwards just raises maxvar, and the type flags are set last.
    aiger_reserve_lit(p, lit);
    push_symbol(p, r->inputs, r->num_inputs, p->size_inputs, lit, name);
    aiger_import_lit(p, lit);
    aiger_type& t = p->types[lit / 2];
    t.input = 1;
    // Links the variable to its position in the list; the aiger_is_* lookups and aiger_add_reset
    // depend on this index.
    t.idx = r->num_inputs - 1;
}

void aiger_add_latch(aiger* r, unsigned lit, unsigned next, const char* name) {
    aiger_private* p = aiger_priv(r);
    aiger_reserve_lit(p, lit);
    // The next-state literal may name a variable that is defined later, so it needs a table entry
    // as well.
    aiger_reserve_lit(p, next);
    aiger_symbol* s = push_symbol(p, r->latches, r->num_latches, p->size_latches, lit, name);
    s->next = next;
    // Latches start at reset value 0; aiger_add_reset changes that later.
    s->reset = 0;
    aiger_import_lit(p, lit);
    aiger_import_lit(p, next);
    aiger_type& t = p->types[lit / 2];
    t.latch = 1;
    t.idx = r->num_latches - 1;
}

// Stores the value without checking it or importing it into maxvar, and must follow
// aiger_add_latch for the same literal. The literal itself is imported even when it turns out to
// be no latch.
void aiger_add_reset(aiger* r, unsigned lit, unsigned reset) {
    aiger_private* p = aiger_priv(r);
    aiger_import_lit(p, lit);
    // A literal that is no latch has no entry to take the value.
    if (!p->types[lit / 2].latch) return;
    r->latches[p->types[lit / 2].idx].reset = reset;
}

// An output refers to a literal without defining it, so no type flag is set. It may be added
// before its gate; aiger_check finds those that stay undefined.
void aiger_add_output(aiger* r, unsigned lit, const char* name) {
    aiger_private* p = aiger_priv(r);
    aiger_reserve_lit(p, lit);
    push_symbol(p, r->outputs, r->num_outputs, p->size_outputs, lit, name);
    aiger_import_lit(p, lit);
}

void aiger_add_bad(aiger* r, unsigned lit, const char* name) {
    aiger_private* p = aiger_priv(r);
    aiger_reserve_lit(p, lit);
    push_symbol(p, r->bad, r->num_bad, p->size_bad, lit, name);
    aiger_import_lit(p, lit);
}

void aiger_add_constraint(aiger* r, unsigned lit, const char* name) {
    aiger_private* p = aiger_priv(r);
    aiger_reserve_lit(p, lit);
    push_symbol(p, r->constraints, r->num_constraints, p->size_constraints, lit, name);
    aiger_import_lit(p, lit);
}

void aiger_add_fairness(aiger* r, unsigned lit, const char* name) {
    aiger_private* p = aiger_priv(r);
    aiger_reserve_lit(p, lit);
    push_symbol(p, r->fairness, r->num_fairness, p->size_fairness, lit, name);
    aiger_import_lit(p, lit);
}

// Copies the caller's literals, so the record owns its list. The symbol's own lit is 0 because a
// justice property is a set of literals, and size 0 stores a null list.
void aiger_add_justice(aiger* r, unsigned size, unsigned* lits, const char* name) {
    aiger_private* p = aiger_priv(r);
    unsigned* copy = nullptr;
    for (unsigned i = 0; i < size; ++i) aiger_reserve_lit(p, lits[i]);
    if (size) {
        copy = (unsigned*)aiger_xmalloc(p, sizeof(unsigned) * size);
        memcpy(copy, lits, sizeof(unsigned) * size);
    }
    aiger_symbol* s;
    try {
        s = push_symbol(p, r->justice, r->num_justice, p->size_justice, 0, name);
    } catch (...) {
        // The copy belongs to no symbol yet and would leak if the push failed. For size 0 it is
        // null, which aiger_xfree accepts.
        aiger_xfree(p, copy, sizeof(unsigned) * size);
        throw;
    }
    s->size = size;
    s->lits = copy;
    for (unsigned i = 0; i < size; ++i) aiger_import_lit(p, lits[i]);
}

// The operands may name variables that are not defined yet, and they are stored in the given
// order; aiger_reencode later puts the larger first.
void aiger_add_and(aiger* r, unsigned lhs, unsigned rhs0, unsigned rhs1) {
    aiger_private* p = aiger_priv(r);
    for (unsigned l : {lhs, rhs0, rhs1}) aiger_reserve_lit(p, l);
    grow_to(p, r->ands, p->size_ands, (uint64_t)r->num_ands + 1);
    for (unsigned l : {lhs, rhs0, rhs1}) aiger_import_lit(p, l);
    aiger_type& t = p->types[lhs / 2];
    t.and_gate = 1;
    // The index is the count before the increment, which is the slot the gate takes just below.
    t.idx = r->num_ands;
    aiger_and& a = r->ands[r->num_ands++];
    a.lhs = lhs;
    a.rhs0 = rhs0;
    a.rhs1 = rhs1;
}

void aiger_add_comment(aiger* r, const char* text) {
    aiger_private* p = aiger_priv(r);
    char* copy = (text && *text) ? aiger_xstrdup(p, text) : nullptr;
    try {
        // Room is needed for the new text and for the null entry behind it.
        grow_to(p, r->comments, p->size_comments, (uint64_t)p->num_comments + 1);
    } catch (...) {
        if (copy) aiger_xfree(p, copy, strlen(copy) + 1);
        throw;
    }
    // The text replaces the old end marker and a new one follows. With one comment stored,
    // num_comments is 2. A null or empty text still takes a slot, as a null pointer, so the
    // release loops test each entry.
    r->comments[p->num_comments - 1] = copy;
    r->comments[p->num_comments++] = nullptr;
}

const char* aiger_error(aiger* r) { return aiger_priv(r)->error; }

// Returns null if the record is well formed, otherwise a message the record owns. An earlier error
// is returned at once, without checking again. Definitions are checked before cycles, because the
// cycle walk indexes the type table by operand without a bound test.
const char* aiger_check(aiger* r) {
    aiger_private* p = aiger_priv(r);
    if (p->error) return p->error;
    for (unsigned i = 0; i < r->num_latches; ++i) {
        unsigned n = r->latches[i].next;
        if (!defined(p, n)) {
            aiger_set_error(p, "next state function %u of latch %u undefined", n, r->latches[i].lit);
            return p->error;
        }
    }
    struct {
        aiger_symbol* arr;
        unsigned num;
        const char* what;
    } lists[] = {{r->outputs, r->num_outputs, "output"},
                 {r->bad, r->num_bad, "bad"},
                 {r->constraints, r->num_constraints, "constraint"}};
    for (auto& l : lists)
        for (unsigned i = 0; i < l.num; ++i)
            if (!defined(p, l.arr[i].lit)) {
                // Clearing the lowest bit reports the variable's even literal, so an undefined 7
                // is shown as 6.
                aiger_set_error(p, "%s %u undefined", l.what, l.arr[i].lit & ~1u);
                return p->error;
            }
    for (unsigned i = 0; i < r->num_justice; ++i)
        for (unsigned j = 0; j < r->justice[i].size; ++j)
            if (!defined(p, r->justice[i].lits[j])) {
                aiger_set_error(p, "justice %u undefined", r->justice[i].lits[j] & ~1u);
                return p->error;
            }
    for (unsigned i = 0; i < r->num_fairness; ++i)
        if (!defined(p, r->fairness[i].lit)) {
            aiger_set_error(p, "fairness %u undefined", r->fairness[i].lit & ~1u);
            return p->error;
        }
    for (unsigned i = 0; i < r->num_ands; ++i) {
        const aiger_and& a = r->ands[i];
        if (!defined(p, a.rhs0)) {
            aiger_set_error(p, "literal %u in AND %u undefined", a.rhs0, a.lhs);
            return p->error;
        }
        if (!defined(p, a.rhs1)) {
            aiger_set_error(p, "literal %u in AND %u undefined", a.rhs1, a.lhs);
            return p->error;
        }
    }
    // Depth-first walk on an explicit stack, so a deep circuit cannot exhaust the call stack. The
    // value 0 serves as a marker, which is possible because the constant's variable 0 is not
    // pushed as an operand.
    std::vector<unsigned> stack;
    for (unsigned v = 1; v <= r->maxvar && v < p->size_types; ++v) {
        if (!p->types[v].and_gate || p->types[v].mark) continue;
        stack.push_back(v);
        while (!stack.empty()) {
            unsigned x = stack.back();
            // The marker surfaces once everything above it is done, so the gate right below it is
            // finished and leaves the current path. Gate 5 with operand variables 3 and 4 stacks
            // 5, 0, 3, 4.
            if (x == 0) {
                stack.pop_back();
                unsigned y = stack.back();
                stack.pop_back();
                p->types[y].onstack = 0;
                continue;
            }
            aiger_type& t = p->types[x];
            // An expanded gate that is still on the current path was reached through its own
            // inputs, hence a cycle. A gate that is marked but off the path is merely shared.
            if (t.mark && t.onstack) {
                aiger_set_error(p, "cyclic definition for and gate %u", x);
                return p->error;
            }
            // Inputs and latches end the walk, so a loop that passes through a latch is legal.
            if (!t.and_gate || t.mark) {
                stack.pop_back();
                continue;
            }
            // The mark outlives the path flag, so a gate with many users is expanded once.
            t.mark = 1;
            t.onstack = 1;
            stack.push_back(0);
            const aiger_and& a = r->ands[t.idx];
            if (a.rhs0 / 2) stack.push_back(a.rhs0 / 2);
            if (a.rhs1 / 2) stack.push_back(a.rhs1 / 2);
        }
    }
    return nullptr;
}

// Tests for the numbering aiger_reencode produces: inputs, then latches, then ANDs, without gaps
// and with the larger operand first. With two inputs and one latch, the inputs are 2 and 4, the
// latch 6, and the ANDs 8, 10 and on.
int aiger_is_reencoded(aiger* r) {
    for (unsigned k = 0; k < r->num_inputs; ++k)
        if (r->inputs[k].lit != 2 * (k + 1)) return 0;
    for (unsigned k = 0; k < r->num_latches; ++k)
        if (r->latches[k].lit != 2 * (r->num_inputs + k + 1)) return 0;
    unsigned m = 2 * (r->num_inputs + r->num_latches);
    for (unsigned k = 0; k < r->num_ands; ++k) {
        const aiger_and& a = r->ands[k];
        if (a.lhs != m + 2 + 2 * k) return 0;
        // Given the equality just tested, this can hold only if the expected literal wrapped past
        // the 32-bit range.
        if (a.lhs <= m) return 0;
        if (a.lhs < a.rhs0 || a.rhs0 < a.rhs1) return 0;
    }
    return 1;
}

// Renumbers inputs, latches and then the gates reached from latches, outputs and properties,
// dropping gates nothing reaches. Type entries and symbol literals keep the old numbering until
// every reference is translated, because recode and the code lookups depend on them.
void aiger_reencode(aiger* r) {
    if (aiger_is_reencoded(r)) return;
    aiger_private* p = aiger_priv(r);
    // Maps an old literal to its new one, with both polarities of each variable up to maxvar. Zero
    // means not numbered yet, so literal 1 needs its own entry.
    std::vector<unsigned> code(std::max<size_t>(2, 2 * (size_t)r->maxvar + 2), 0);
    code[1] = 1;
    // The next free even literal; each numbered variable takes m and m + 1.
    unsigned m = 2;
    for (unsigned i = 0; i < r->num_inputs; ++i) {
        unsigned l = r->inputs[i].lit;
        code[l] = m;
        code[l + 1] = m + 1;
        m += 2;
    }
    for (unsigned i = 0; i < r->num_latches; ++i) {
        unsigned l = r->latches[i].lit;
        code[l] = m;
        code[l + 1] = m + 1;
        m += 2;
    }
    std::vector<unsigned> stack;
    // Translates one literal, numbering its whole unvisited cone first. Gates get their number
    // after their operands, so in an acyclic cone an operand's literal is smaller than its gate's.
    // A literal that stays without a code is returned unchanged.
    auto recode = [&](unsigned lit) -> unsigned {
        if (lit <= 1) return lit;
        // A reset value is stored unchecked and may lie beyond maxvar: such a
        // literal is undefined, and undefined literals keep their number.
        if (lit >= code.size()) return lit;
        if (code[lit]) return code[lit];
        unsigned v = lit / 2;
        if (v >= p->size_types || !p->types[v].and_gate) return lit;
        stack.push_back(v);
        while (!stack.empty()) {
            unsigned x = stack.back();
            stack.pop_back();
            // Marker 0 works as in aiger_check: the gate beneath it has all its operands numbered
            // and now takes the next pair.
            if (x == 0) {
                unsigned y = stack.back();
                stack.pop_back();
                p->types[y].onstack = 0;
                code[2 * y] = m;
                code[2 * y + 1] = m + 1;
                m += 2;
                continue;
            }
            // A shared gate can be stacked several times; later copies find a code and are
            // dropped. The path flag stops the walk from looping when the record has a cycle.
            if (code[2 * x] || p->types[x].onstack) continue;
            p->types[x].onstack = 1;
            stack.push_back(x);
            stack.push_back(0);
            // An undefined variable in the cone (an unchecked record) is
            // numbered like a gate without inputs.
            if (!p->types[x].and_gate) continue;
            const aiger_and& a = r->ands[p->types[x].idx];
            unsigned c0 = a.rhs0 / 2, c1 = a.rhs1 / 2;
            unsigned hi = std::max(c0, c1), lo = std::min(c0, c1);
            // The smaller variable is pushed last and so handled first. Operands 8 and 12 are
            // variables 4 and 6, and the cone of 4 gets its numbers before that of 6.
            for (unsigned c : {hi, lo}) {
                if (!c || c >= p->size_types) continue;
                const aiger_type& t = p->types[c];
                if (t.input || t.latch || t.onstack) continue;
                stack.push_back(c);
            }
        }
        // The code table holds both polarities, so an odd literal maps to an odd one.
        return code[lit] ? code[lit] : lit;
    };
    // The order of these loops fixes the gate numbers: cones of latch next and reset literals come
    // first, then outputs, bad, constraints, justice and fairness.
    for (unsigned i = 0; i < r->num_latches; ++i) {
        r->latches[i].next = recode(r->latches[i].next);
        r->latches[i].reset = recode(r->latches[i].reset);
    }
    for (unsigned i = 0; i < r->num_outputs; ++i) r->outputs[i].lit = recode(r->outputs[i].lit);
    for (unsigned i = 0; i < r->num_bad; ++i) r->bad[i].lit = recode(r->bad[i].lit);
    for (unsigned i = 0; i < r->num_constraints; ++i)
        r->constraints[i].lit = recode(r->constraints[i].lit);
    for (unsigned i = 0; i < r->num_justice; ++i)
        for (unsigned j = 0; j < r->justice[i].size; ++j)
            r->justice[i].lits[j] = recode(r->justice[i].lits[j]);
    for (unsigned i = 0; i < r->num_fairness; ++i) r->fairness[i].lit = recode(r->fairness[i].lit);

    unsigned j = 0;
    for (unsigned i = 0; i < r->num_ands; ++i) {
        aiger_and a = r->ands[i];
        // No code means that no root reached the gate, so it is left out. The survivors move down
        // in place, which works because j does not pass i.
        if (!code[a.lhs]) continue;
        unsigned x = a.rhs0 <= 1 || code[a.rhs0] == 0 ? a.rhs0 : code[a.rhs0];
        unsigned y = a.rhs1 <= 1 || code[a.rhs1] == 0 ? a.rhs1 : code[a.rhs1];
        a.lhs = code[a.lhs];
        // Renumbering can reverse the operands' order, while aiger_is_reencoded expects the larger
        // one first.
        a.rhs0 = std::max(x, y);
        a.rhs1 = std::min(x, y);
        r->ands[j++] = a;
    }
    // The gates are still in their old order; sorting by new left side puts them in the gapless
    // sequence that aiger_is_reencoded tests.
    trux::sortimpl::sort(r->ands, static_cast<unsigned long>(j), [](const aiger_and& a, const aiger_and& b) { return a.lhs < b.lhs; });
    r->num_ands = j;
    // The highest variable handed out: if the next free literal is 10, variables 1 to 4 are in
    // use.
    unsigned newmax = (m - 1) / 2;
    // The old kinds and indices must go before the new ones are entered below, or a variable could
    // appear both as its old and its new kind.
    for (unsigned v = 1; v < p->size_types; ++v) {
        aiger_type& t = p->types[v];
        if (v <= newmax) {
            t.input = t.latch = t.and_gate = 0;
            t.idx = 0;
        } else {
            memset(&t, 0, sizeof t);
        }
    }
    r->maxvar = newmax;
    grow_to(p, p->types, p->size_types, newmax + 1);
    for (unsigned k = 0; k < r->num_ands; ++k) {
        aiger_type& t = p->types[r->ands[k].lhs / 2];
        t.and_gate = 1;
        t.idx = k;
    }
    for (unsigned k = 0; k < r->num_inputs; ++k) {
        // The symbol still carries its old literal here, which is the key into code; it is
        // overwritten afterwards.
        unsigned l = code[r->inputs[k].lit];
        r->inputs[k].lit = l;
        p->types[l / 2].input = 1;
        p->types[l / 2].idx = k;
    }
    for (unsigned k = 0; k < r->num_latches; ++k) {
        unsigned l = code[r->latches[k].lit];
        r->latches[k].lit = l;
        p->types[l / 2].latch = 1;
        p->types[l / 2].idx = k;
    }
}

// Returns one byte per variable from 0 to maxvar, all set to 1, so no cone is computed and each
// variable counts as inside. The record owns the array, which is valid until the next call or
// aiger_reset. The new block is allocated before the old one goes, so a failure keeps the old.
unsigned char* aiger_coi(aiger* r) {
    aiger_private* p = aiger_priv(r);
    unsigned char* coi = (unsigned char*)aiger_xmalloc(p, (size_t)r->maxvar + 1);
    aiger_xfree(p, p->coi, p->size_coi);
    p->size_coi = r->maxvar + 1;
    p->coi = coi;
    memset(p->coi, 1, p->size_coi);
    return p->coi;
}

// Returns how many symbol names were removed; comments are dropped without being counted. The
// symbols themselves and the capacity of the arrays remain.
unsigned aiger_strip_symbols_and_comments(aiger* r) {
    aiger_private* p = aiger_priv(r);
    unsigned n = 0;
    struct {
        aiger_symbol* arr;
        unsigned num;
    } lists[] = {{r->inputs, r->num_inputs},     {r->latches, r->num_latches},
                 {r->outputs, r->num_outputs},   {r->bad, r->num_bad},
                 {r->constraints, r->num_constraints}, {r->justice, r->num_justice},
                 {r->fairness, r->num_fairness}};
    for (auto& l : lists)
        for (unsigned i = 0; i < l.num; ++i)
            if (l.arr[i].name) {
                aiger_xfree(p, l.arr[i].name, strlen(l.arr[i].name) + 1);
                l.arr[i].name = nullptr;
                ++n;
            }
    for (unsigned i = 0; i < p->num_comments; ++i)
        if (r->comments[i]) {
            aiger_xfree(p, r->comments[i], strlen(r->comments[i]) + 1);
            r->comments[i] = nullptr;
        }
    // Slot 0 is null by now and serves as the end marker, the same state as after aiger_init_mem.
    p->num_comments = 1;
    return n;
}

// Either polarity finds the input, and null means the variable is something else or unknown. The
// pointer leads into the list and may dangle once another input is added; the latch and AND
// lookups below work the same way on their lists.
aiger_symbol* aiger_is_input(aiger* r, unsigned lit) {
    aiger_private* p = aiger_priv(r);
    unsigned v = lit / 2;
    if (v >= p->size_types || !p->types[v].input) return nullptr;
    return &r->inputs[p->types[v].idx];
}

aiger_symbol* aiger_is_latch(aiger* r, unsigned lit) {
    aiger_private* p = aiger_priv(r);
    unsigned v = lit / 2;
    if (v >= p->size_types || !p->types[v].latch) return nullptr;
    return &r->latches[p->types[v].idx];
}

aiger_and* aiger_is_and(aiger* r, unsigned lit) {
    aiger_private* p = aiger_priv(r);
    unsigned v = lit / 2;
    if (v >= p->size_types || !p->types[v].and_gate) return nullptr;
    return &r->ands[p->types[v].idx];
}

// Null can mean an unnamed input or latch, or a literal that is neither, so it does not tell the
// cases apart.
const char* aiger_get_symbol(aiger* r, unsigned lit) {
    if (aiger_symbol* s = aiger_is_input(r, lit)) return s->name;
    if (aiger_symbol* s = aiger_is_latch(r, lit)) return s->name;
    return nullptr;
}

// Gives 0 for constants, 1 for inputs, 2 for latches and 3 for the rest. An undefined variable
// also yields 3, so that value does not prove an AND gate exists.
int aiger_lit2tag(aiger* r, unsigned lit) {
    if (lit <= 1) return 0;
    if (aiger_is_input(r, lit)) return 1;
    if (aiger_is_latch(r, lit)) return 2;
    return 3;
}

const char* aiger_id(void) { return "invalid id"; }
const char* aiger_version(void) { return "1.9"; }

}  // extern "C"
