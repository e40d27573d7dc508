// Text forms of terms and the names of the symbol tags.
#include "smt/terms/term.h"

#include "smt/utils/logger.h"

namespace trux {

// Writes terms as prefix text, either in full or as the head with placeholders, and turns symbol
// tags into names by table lookup. The logger operators use the head-only form, whose length
// depends on the arity and not on the depth of the term. The full form repeats shared subterms, so
// its text can be far larger than the DAG.
static void append_term(std::string &out, const Term_ *t)
{
    // Explicit stack: deep terms must not exhaust the call stack. An entry
    // (t, i) means: child i of t is next; i == arity closes the parenthesis.
    struct Frame {
        const Term_ *t;
        uint64_t next;
    };
    std::vector<Frame> stack;
    stack.push_back({t, 0});
    while (!stack.empty()) {
        Frame &f = stack.back();
        const Term_ *u = f.t;
        uint64_t n = u->symbol->arity;
        if (n == 0) {
            out += u->symbol->name;
            stack.pop_back();
            continue;
        }
        // True once per frame, since next is advanced before the first child is pushed. For (f a
        // b) the frame of f is seen with next 0, 1 and 2, and the last visit closes it.
        if (f.next == 0) {
            out += '(';
            out += u->symbol->name;
        }
        if (f.next == n) {
            out += ')';
            stack.pop_back();
            continue;
        }
        out += ' ';
        // Advance next before the push: push_back may move the vector's storage and leave f
        // dangling.
        const Term_ *c = u->children[f.next++];
        stack.push_back({c, 0});
    }
}

std::string Term_::to_str() const
{
    std::string out;
    append_term(out, this);
    return out;
}

std::string Term_::to_shallow_str() const
{
    uint64_t n = symbol->arity;
    if (n == 0) {
        return symbol->name;
    }
    std::string out = "(";
    out += symbol->name;
    for (uint64_t i = 0; i < n; ++i) {
        out += " _";
    }
    out += ')';
    return out;
}

// Indexed by the numeric tag value, so the order must be that of the enumeration; AND is 3 and
// finds the fourth entry. The assertion below checks the number of names, not their order.
static const char *const tag_names[] = {
    "UNKNOWN", "TRUE", "FALSE", "AND", "OR", "NOT", "IFF", "PLUS", "TIMES", "DIVIDE", "FLOOR", "LEQ",
    "EQ", "ITE", "INT_MOD_CONGR", "BV_CONCAT", "BV_EXTRACT", "BV_NOT", "BV_AND", "BV_OR", "BV_XOR",
    "BV_ULT", "BV_SLT", "BV_ULE", "BV_SLE", "BV_COMP", "BV_NEG", "BV_ADD", "BV_SUB", "BV_MUL",
    "BV_UDIV", "BV_SDIV", "BV_UREM", "BV_SREM", "BV_LSHL", "BV_LSHR", "BV_ASHR", "BV_ROL", "BV_ROR",
    "BV_ZEXT", "BV_SEXT", "ARRAY_READ", "ARRAY_WRITE", "ARRAY_CONST", "FP_EQ", "FP_LT", "FP_LE",
    "FP_NEG", "FP_ADD", "FP_SUB", "FP_MUL", "FP_DIV", "FP_SQRT", "FP_ABS", "FP_MIN", "FP_MAX",
    "FP_CAST", "FP_ROUND_TO_INT", "FP_FROM_SBV", "FP_FROM_UBV", "FP_TO_SBV", "FP_TO_UBV",
    "FP_AS_IEEEBV", "FP_ISNAN", "FP_ISINF", "FP_ISZERO", "FP_ISSUBNORMAL", "FP_ISNORMAL", "FP_ISNEG",
    "FP_ISPOS", "FP_FROM_IEEEBV", "INT_FROM_UBV", "INT_FROM_SBV", "INT_TO_BV", "PI", "EXP", "SIN",
    "LOG", "POW", "ASIN", "FORALL", "EXISTS",
};
static_assert(sizeof(tag_names) / sizeof(tag_names[0]) == SymbolTag::EXISTS + 1, "one name per tag");

std::string SymbolTag::to_str(tag t)
{
    // As unsigned, a negative value becomes large and is caught by the same upper bound test.
    unsigned v = static_cast<unsigned>(t);
    if (v > EXISTS) {
        return "";
    }
    return std::string("SymbolTag::") + tag_names[v];
}

Logger &operator<<(Logger &log, const Term_ *t)
{
    if (log.printable()) {
        log.begin_value();
        *log.stream() << t->to_shallow_str();
    }
    return log;
}

Logger &operator<<(Logger &log, Term_ *t)
{
    // The cast selects the const overload; without it this operator would call itself forever.
    return log << static_cast<const Term_ *>(t);
}

} // namespace trux
