/*
 * Checks how the term manager declares symbols and types, type-checks applications and hands out
 * shared terms, with a fresh manager for each test. Asking twice for the same thing must give the
 * same object, so results are compared by pointer, while refusals are compared by their message or
 * exception class. Several tests depend on the order of their steps, because the counter for fresh
 * variables, the kept operation name and the values of a half-declared enumeration carry over from
 * one step to the next. Others switch a manager flag and show that what was refused before is then
 * accepted.
 */
#include "smt/terms/termmanager.h"

#include <gtest/gtest.h>

#include <functional>

using namespace trux;

namespace {

// The message of the TermManager::error thrown by f, or a marker.
std::string tm_error(const std::function<void()> &f)
{
    try {
        f();
    } catch (const TermManager::error &e) {
        // Returned without a prefix, so a result that starts with "other: " shows that the error
        // was of a different class.
        return e.what();
    } catch (const Exception &e) {
        return std::string("other: ") + e.what();
    }
    return "<no error>";
}

struct TermManagerTest : ::testing::Test {
    // Declared first because the initialisers below run in declaration order and use it.
    TermManager tm;
    const Type *S = tm.get_simple_type("S");
    // Makes a constant of a declared symbol, not a variable that a quantifier can bind;
    // make_forall refuses such a term.
    const Term_ *var(const char *name, const Type *t) { return tm.make_constant(tm.make_symbol(name, t)); }
    const Term_ *i = var("i", tm.int_type);
    const Term_ *j = var("j", tm.int_type);
    const Term_ *r = var("r", tm.real_type);
    const Term_ *p = var("p", tm.bool_type);
    const Term_ *q = var("q", tm.bool_type);
    const Term_ *s = var("s", S);
};

TEST(TermManagerSignature, StandardSymbolsAndTags)
{
    TermManager tm;
    struct Row {
        const Symbol *sym;
        const char *name;
        SymbolTag::tag tag;
    } rows[] = {
        {tm.true_symbol, "`true`", SymbolTag::TRUE},
        {tm.false_symbol, "`false`", SymbolTag::FALSE},
        {tm.not_symbol, "`not`", SymbolTag::NOT},
        {tm.and_symbol, "`and`", SymbolTag::AND},
        {tm.or_symbol, "`or`", SymbolTag::OR},
        {tm.iff_symbol, "`iff`", SymbolTag::IFF},
        {tm.plus_rat_symbol, "`+_rat`", SymbolTag::PLUS},
        {tm.times_rat_symbol, "`*_rat`", SymbolTag::TIMES},
        {tm.divide_symbol, "`/_rat`", SymbolTag::DIVIDE},
        {tm.leq_rat_symbol, "`<=_rat`", SymbolTag::LEQ},
        {tm.eq_rat_symbol, "`=_rat`", SymbolTag::EQ},
        {tm.plus_int_symbol, "`+_int`", SymbolTag::PLUS},
        {tm.times_int_symbol, "`*_int`", SymbolTag::TIMES},
        {tm.leq_int_symbol, "`<=_int`", SymbolTag::LEQ},
        {tm.eq_int_symbol, "`=_int`", SymbolTag::EQ},
        {tm.floor_symbol, "`floor`", SymbolTag::FLOOR},
        {tm.pi_symbol, "`pi`", SymbolTag::PI},
        {tm.exp_symbol, "`exp`", SymbolTag::EXP},
        {tm.sin_symbol, "`sin`", SymbolTag::SIN},
        {tm.log_symbol, "`log`", SymbolTag::LOG},
        {tm.asin_symbol, "`asin`", SymbolTag::ASIN},
        {tm.pow_symbol, "`pow`", SymbolTag::POW},
        {tm.fprounding_even_symbol, "`fprounding_even`", SymbolTag::UNKNOWN},
        {tm.fprounding_zero_symbol, "`fprounding_zero`", SymbolTag::UNKNOWN},
        {tm.fprounding_plus_inf_symbol, "`fprounding_plus_inf`", SymbolTag::UNKNOWN},
        {tm.fprounding_minus_inf_symbol, "`fprounding_minus_inf`", SymbolTag::UNKNOWN},
    };
    // Equals the number of rows above, so a new standard symbol needs a row here too. It is
    // checked before the test declares anything, since a declaration would raise the count.
    EXPECT_EQ(tm.signature->size(), 26u);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(row.sym->name, row.name);
        EXPECT_EQ(tm.signature->get_symbol(row.name), row.sym);
        EXPECT_EQ(tm.get_tag(row.sym), row.tag);
        // The tag does not decide this: the four rounding modes carry UNKNOWN, the same tag as the
        // user symbol u below, and still count as interpreted.
        EXPECT_TRUE(tm.is_interpreted(row.sym));
    }
    EXPECT_EQ(tm.true_term->symbol, tm.true_symbol);
    EXPECT_EQ(tm.floor_symbol->get_output_type(), tm.int_type);
    EXPECT_EQ(tm.equality_by_type.find(tm.real_type)->second, tm.eq_rat_symbol);
    EXPECT_EQ(tm.equality_by_type.find(tm.int_type)->second, tm.eq_int_symbol);
    // At the start only Real and Int have an equality symbol; one for another type is made on
    // first use.
    EXPECT_EQ(tm.equality_symbols.size(), 2u);
    // The relation runs one way, which is why an Int is accepted where a Real is wanted but not
    // the reverse.
    EXPECT_TRUE(tm.is_subtype(tm.int_type, tm.real_type));
    EXPECT_FALSE(tm.is_subtype(tm.real_type, tm.int_type));
    EXPECT_EQ(tm.get_tag(tm.make_symbol("u", tm.int_type)), SymbolTag::UNKNOWN);

    // Re-registering: same symbol, last tag wins; another type is refused.
    EXPECT_EQ(tm.add_interpreted_symbol("and", tm.and_symbol->type, SymbolTag::OR), tm.and_symbol);
    EXPECT_EQ(tm.get_tag(tm.and_symbol), SymbolTag::OR);
    // Here the type is plain Bool instead of the function type of `and`. The clash is raised by
    // the signature, so the class is Signature::error and not TermManager::error.
    EXPECT_THROW(tm.add_interpreted_symbol("and", tm.bool_type, SymbolTag::AND), Signature::error);
}

TEST(TermManagerSignature, SimplifierHookIsBorrowed)
{
    // Gives the same answer whatever it is asked, so the tests can tell a hook's answer from a
    // term the manager built.
    struct Swap : TermSimplifier {
        const Term_ *answer = nullptr;
        int calls = 0;
        const Term_ *operator()(const Symbol *, const std::vector<const Term_ *> &) override
        {
            ++calls;
            return answer;
        }
    } hook;
    {
        // The inner block destroys the manager while the hook, a local object outside it, lives
        // on. A manager that deleted its simplifier would break here.
        TermManager tm;
        const Term_ *p = tm.make_constant(tm.make_symbol("p", tm.bool_type));
        tm.simplifier = &hook;
        const Term_ *plain = tm.make_not(p);  // disabled: not asked
        EXPECT_EQ(hook.calls, 0);
        // Setting the hook is not enough; it is asked only once this flag is on as well.
        tm.simplification_enabled = true;
        EXPECT_EQ(tm.make_not(p), plain);  // null answer: plain term
        hook.answer = p;
        // An answer that is not null takes the place of the application, so the conjunction comes
        // back as p itself.
        EXPECT_EQ(tm.make_and(p, p), p);
        // One call for the null answer and one for p: the hook is asked once per term.
        EXPECT_EQ(hook.calls, 2);
    }
    EXPECT_EQ(hook.calls, 2);  // still alive after the manager is gone
}

TEST_F(TermManagerTest, TypeErrorsOfBadApplications)
{
    const Symbol *f = tm.make_symbol("f", tm.get_function_type({S, tm.int_type}, S));
    // The lambdas run later, in the loop, and reach the fixture and f by reference. A type error
    // names the offending term, its type, the type wanted and, for an application, the operation
    // in parentheses.
    struct Case {
        const char *what;
        std::function<void()> make;
        std::string message;
    } cases[] = {
        {"plus of Int and Bool", [&] { tm.make_plus(i, p); },
         "type error. term p has type Bool, but Real was expected. (make_plus)"},
        {"and of Int", [&] { tm.make_and(p, i); },
         "type error. term i has type Int, but Bool was expected. (make_and)"},
        {"Real where Int is expected", [&] { tm.make_int_modular_congruence(QNumber(3L), r, i); },
         "type error. term r has type Real, but Int was expected. (make_int_modular_congruence)"},
        {"ite with a non-Boolean condition", [&] { tm.make_term_ite(i, i, j); },
         "type error. term i has type Int, but Bool was expected. (make_term_ite)"},
        {"equality of unrelated types", [&] { tm.make_equal(s, i); },
         "type error. term i has type Int, but S was expected. (make_equal)"},
        {"equality of Booleans", [&] { tm.make_equal(p, q); }, "Equality arguments can't be Boolean"},
        {"ite over Booleans", [&] { tm.make_term_ite(p, p, q); }, "Term-ITE arguments can't be Boolean"},
        {"Real where an uninterpreted function wants Int", [&] { tm.make_uninterpreted_function(f, {s, r}); },
         "type error. term r has type Real, but Int was expected. (make_uninterpreted_function)"},
        {"argument printed shallowly", [&] { tm.make_uninterpreted_function(f, {tm.make_plus(i, j), i}); },
         "type error. term (`+_int` _ _) has type Int, but S was expected. (make_uninterpreted_function)"},
        {"constant of a function symbol", [&] { tm.make_constant(f); },
         "wrong arity for symbol f. expected 2, got 0"},
        {"forall over a constant", [&] { tm.make_forall(i, p); }, "type error. term i is not a variable"},
        {"forall with an Int body", [&] { tm.make_forall(tm.make_fresh_variable(tm.int_type), i); },
         "type error. term i has type Int, but Bool was expected. (make_forall)"},
        {"modulus 0", [&] { tm.make_int_modular_congruence_symbol(QNumber(0L)); },
         "invalid modulus in make_int_modular_congruence_symbol: 0"},
        {"modulus -3", [&] { tm.make_int_modular_congruence_symbol(QNumber(-3L)); },
         "invalid modulus in make_int_modular_congruence_symbol: -3"},
        {"modulus 1/2", [&] { tm.make_int_modular_congruence_symbol(QNumber(1L, 2L)); },
         "invalid modulus in make_int_modular_congruence_symbol: 1/2"},
        {"direct make_term names the symbol", [&] { tm.make_term(tm.not_symbol, {i}); },
         "type error. term i has type Int, but Bool was expected. (`not`)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tm_error(c.make), c.message);
        // A name left by a failed case would turn up in the next message. The last case calls
        // make_term directly and reports `not` only because the field is empty by then.
        tm.op_name = "";
    }
    // A failed construction keeps its operation name until the next
    // operation sets one, so a direct make_term after it reports that name.
    EXPECT_EQ(tm_error([&] { tm.make_uninterpreted_function(f, {s, r}); }).substr(0, 10), "type error");
    EXPECT_STREQ(tm.op_name, "make_uninterpreted_function");
    EXPECT_EQ(tm_error([&] { tm.make_term(tm.not_symbol, {i}); }),
              "type error. term i has type Int, but Bool was expected. (make_uninterpreted_function)");
    // A direct make_term reports its own symbol only when this field is empty; a name left from
    // before wins and is not overwritten.
    EXPECT_STREQ(tm.op_name, "make_uninterpreted_function");
    tm.op_name = "";
    // A failed direct make_term keeps its symbol's name as the location too.
    // The kept text is a copy that outlives the symbol: after the collection
    // frees g, the next direct make_term still reads and reports g.
    const Symbol *g = tm.make_symbol("g", tm.get_function_type({S}, S));
    EXPECT_EQ(tm_error([&] { tm.make_term(g, {i}); }),
              "type error. term i has type Int, but S was expected. (g)");
    EXPECT_STREQ(tm.op_name, "g");
    // i and r are used again below, so they are passed as terms to keep. j, p and q are not
    // passed, and the test does not touch them afterwards.
    tm.gc({i, r, s}, {}, {});
    EXPECT_STREQ(tm.op_name, "g");
    EXPECT_EQ(tm_error([&] { tm.make_term(tm.not_symbol, {i}); }),
              "type error. term i has type Int, but Bool was expected. (g)");
    tm.op_name = "";
    // Once the name is cleared, a correct application works as usual; the failures before it left
    // the manager usable.
    EXPECT_EQ(tm.make_term(tm.not_symbol, {tm.true_term})->children[0], tm.true_term);
    // With checking off, a wrong application is stored as it is and its
    // operation name stays until the next operation sets one.
    tm.typecheck_enabled = false;
    // Neither argument is Bool, so with checking on this would throw at i.
    const Term_ *bad = tm.make_and(i, r);
    EXPECT_EQ(bad->children[0], i);
    EXPECT_STREQ(tm.op_name, "make_and");
}

TEST_F(TermManagerTest, ArithmeticChoosesIntOrReal)
{
    const Term_ *ij = tm.make_plus(i, j);
    // The Int symbol is taken only when both arguments are Int. One Real argument is enough for
    // the Real symbol, as i + r shows below.
    EXPECT_EQ(ij->symbol, tm.plus_int_symbol);
    EXPECT_EQ(ij->symbol->get_output_type(), tm.int_type);
    // The same symbol and arguments give the same object, which is what makes comparing terms by
    // pointer valid.
    EXPECT_EQ(tm.make_plus(i, j), ij);
    EXPECT_EQ(tm.make_plus(i, r)->symbol, tm.plus_rat_symbol);
    EXPECT_EQ(tm.make_times(i, j)->symbol, tm.times_int_symbol);
    EXPECT_EQ(tm.make_leq(i, j)->symbol, tm.leq_int_symbol);
    EXPECT_EQ(tm.make_leq(r, j)->symbol, tm.leq_rat_symbol);
    // Division has no Int form: even two Int arguments give a Real.
    EXPECT_EQ(tm.make_divide(i, j)->symbol->get_output_type(), tm.real_type);
    EXPECT_EQ(tm.make_floor(r)->symbol->get_output_type(), tm.int_type);
    EXPECT_EQ(tm.make_pi()->symbol, tm.pi_symbol);
    EXPECT_EQ(tm.make_equal(r, i)->symbol, tm.eq_rat_symbol);
    EXPECT_EQ(tm.make_equal(i, j)->symbol, tm.eq_int_symbol);
    EXPECT_EQ(tm.make_term_ite(p, i, j)->symbol->get_output_type(), tm.int_type);
    // The branches differ, so the result takes their common supertype, Real.
    EXPECT_EQ(tm.make_term_ite(p, i, r)->symbol->get_output_type(), tm.real_type);
    EXPECT_STREQ(tm.make_term_ite(p, i, j)->symbol->name, "`ite_int`");
}

TEST_F(TermManagerTest, PerTypeSymbolsAreMadeOnce)
{
    // Even s = s stays an equality term, as simplification is off by default, so its symbol can be
    // inspected.
    const Term_ *e = tm.make_equal(s, s);
    // The name carries a short form of the type: S stays as it is, while Int appears as int and
    // Real as rat in names such as `=_int` and `=_rat`.
    EXPECT_STREQ(e->symbol->name, "`=_S`");
    EXPECT_EQ(tm.make_equality_symbol(S), e->symbol);
    // Starts as null, so the comparison below shows that the recogniser filled it in.
    const Type *et = nullptr;
    EXPECT_TRUE(tm.is_equality(e->symbol, &et));
    EXPECT_EQ(et, S);
    EXPECT_EQ(tm.get_tag(e->symbol), SymbolTag::EQ);

    const Symbol *c3 = tm.make_int_modular_congruence_symbol(QNumber(3L));
    EXPECT_EQ(tm.make_int_modular_congruence_symbol(QNumber(3L)), c3);
    // The modulus is part of the symbol and not an argument, so each modulus has a symbol of its
    // own; the recogniser gives the value back.
    EXPECT_STREQ(c3->name, "`int_mod_congr_3`");
    QNumber m;
    EXPECT_TRUE(tm.is_int_modular_congruence(c3, &m));
    EXPECT_EQ(m, QNumber(3L));

    const Term_ *v = tm.make_named_variable("x", tm.int_type);
    const Term_ *all = tm.make_forall(v, tm.make_leq(v, i));
    // The type in the name is that of the bound variable, as the body is Bool in any case.
    EXPECT_STREQ(all->symbol->name, "`forall_int`");
    EXPECT_EQ(tm.make_forall_symbol(tm.int_type), all->symbol);
    const Type *vt = nullptr;
    EXPECT_TRUE(tm.is_forall(all->symbol, &vt));
    EXPECT_EQ(vt, tm.int_type);
    EXPECT_FALSE(tm.is_exists(all->symbol));
    EXPECT_TRUE(tm.is_quantifier(all->symbol));
    // v does not occur in p, and the quantifier is still built, not dropped.
    const Term_ *ex = tm.make_exists(v, p);
    EXPECT_TRUE(tm.is_quantifier(SymbolTag::EXISTS, ex->symbol));
    EXPECT_EQ(tm.get_tag(ex->symbol), SymbolTag::EXISTS);

    const Type *ite_t = nullptr;
    EXPECT_TRUE(tm.is_term_ite(tm.make_term_ite(p, s, s)->symbol, &ite_t));
    EXPECT_EQ(ite_t, S);
}

TEST_F(TermManagerTest, NumeralsAreCachedByValue)
{
    const Term_ *five = tm.make_number(QNumber(5L));
    // The plain integer and the QNumber overload must lead to the same term.
    EXPECT_EQ(tm.make_number(5), five);
    EXPECT_STREQ(five->symbol->name, "5");
    // The value picks the type: a whole number is Int, and 1/2 below is Real.
    EXPECT_EQ(five->symbol->type, tm.int_type);
    QNumber v;
    EXPECT_TRUE(tm.is_number(five->symbol, &v));
    EXPECT_EQ(v, QNumber(5L));
    EXPECT_TRUE(tm.is_interpreted(five->symbol));
    // A numeral takes no arguments but does not count as a constant, because its symbol is
    // interpreted.
    EXPECT_FALSE(tm.is_constant(five->symbol));
    const Term_ *half = tm.make_number(QNumber(1L, 2L));
    EXPECT_STREQ(half->symbol->name, "1/2");
    EXPECT_EQ(half->symbol->type, tm.real_type);
    EXPECT_EQ(tm.make_number(-7), tm.make_number(QNumber(-7L)));
    // A big value, equal across its two representations.
    QNumber big = QNumber::from_str("123456789012345678901234567890");
    // The value is far beyond 64 bits and is parsed twice into separate objects, so a cache keyed
    // by address or by machine integer would miss it.
    EXPECT_EQ(tm.make_number(big), tm.make_number(QNumber::from_str("123456789012345678901234567890")));

    // A numeral's symbol is named by its digits, so a user symbol called 42 blocks the number 42.
    tm.make_symbol("42", S);
    EXPECT_EQ(tm_error([&] { tm.make_number(42); }),
              "a symbol for 42 already exists, but it has the wrong type: S");
    // The type is right this time, but the symbol was declared by the user and not registered as a
    // number, so it is refused as well.
    tm.make_symbol("43", tm.int_type);
    EXPECT_EQ(tm_error([&] { tm.make_number(43); }),
              "a symbol for 43 already exists, but it is not a number");
}

TEST_F(TermManagerTest, FunctionAndCompoundTypes)
{
    EXPECT_EQ(tm_error([&] { tm.get_function_type({tm.bool_type}, tm.int_type); }),
              "Functions with Bool arguments not supported");
    // Bool is refused as an argument but allowed as a result, so predicates can be declared.
    const Type *ib = tm.get_function_type({tm.int_type}, tm.bool_type);
    EXPECT_EQ(tm.get_function_type({tm.int_type}, tm.bool_type), ib);
    // A function type is refused in each position: as an argument, as a result and, below, as a
    // component of a compound type.
    EXPECT_EQ(tm_error([&] { tm.get_function_type({ib}, tm.int_type); }),
              "Higher-order functions not supported");
    EXPECT_EQ(tm_error([&] { tm.get_function_type({tm.int_type}, ib); }),
              "Higher-order functions not supported");
    EXPECT_EQ(tm_error([&] { tm.get_compound_type({S, tm.bool_type}); }),
              "Higher-order compound types not supported");
    EXPECT_EQ(tm_error([&] { tm.get_compound_type({S, ib}); }), "Higher-order compound types not supported");
    std::vector<const Type *> args;
    const Type *res = nullptr;
    EXPECT_TRUE(tm.is_function_type(ib, &args, &res));
    EXPECT_EQ(args, std::vector<const Type *>{tm.int_type});
    EXPECT_EQ(res, tm.bool_type);
    // With an empty argument list the type obtained is not a function type.
    EXPECT_FALSE(tm.is_function_type(tm.get_function_type({}, tm.int_type)));
    // One flag governs both restrictions on Bool. With it off, Bool is accepted as a function
    // argument, and {S, Bool}, refused above, becomes a valid compound type.
    tm.bool_args_forbidden = false;
    EXPECT_TRUE(tm.is_function_type(tm.get_function_type({tm.bool_type}, tm.int_type)));
    EXPECT_TRUE(tm.get_compound_type({S, tm.bool_type})->components.size() == 2);

    EXPECT_EQ(tm.get_supertype(tm.int_type, tm.real_type), tm.real_type);
    // The order of the two types does not matter; the wider one is returned.
    EXPECT_EQ(tm.get_supertype(tm.real_type, tm.int_type), tm.real_type);
    EXPECT_EQ(tm_error([&] { tm.get_supertype(tm.int_type, tm.bool_type); }), "unrelated types: Int and Bool");
    // A built-in name finds the existing type instead of declaring a second one. With true as
    // second argument, an unknown name gives null and declares nothing.
    EXPECT_EQ(tm.get_simple_type("Int"), tm.int_type);
    EXPECT_EQ(tm.get_simple_type("Nope", true), nullptr);
}

TEST_F(TermManagerTest, FiniteDomainsAndEnumerations)
{
    QNumber n;
    EXPECT_TRUE(tm.is_finite_domain_type(tm.bool_type, &n));
    EXPECT_EQ(n, QNumber(2L));
    EXPECT_TRUE(tm.is_finite_domain_type(tm.fprounding_type, &n));
    // One value for each of the four rounding mode symbols.
    EXPECT_EQ(n, QNumber(4L));
    EXPECT_FALSE(tm.is_finite_domain_type(tm.int_type, &n));
    EXPECT_TRUE(tm.is_finite_domain_type(tm.get_fp_type(8, 23), &n));
    // The count is over bit patterns: 1 sign bit, 8 and 23 bits make 32, and 2 to the power 32 is
    // 4294967296.
    EXPECT_EQ(n, QNumber(4294967296L));

    const Type *color = tm.get_enum_type("Color", {"red", "green", "blue"});
    // Repeating the declaration with the same values is allowed and returns the existing type; a
    // different list of values is an error.
    EXPECT_EQ(tm.get_enum_type("Color", {"red", "green", "blue"}), color);
    EXPECT_TRUE(tm.is_finite_domain_type(color, &n));
    EXPECT_EQ(n, QNumber(3L));
    EXPECT_EQ(tm_error([&] { tm.get_enum_type("Color", {"red", "green"}); }),
              "enum type `Color' already declared, but with different domain");
    // S is already a simple type from the fixture, and it cannot be turned into an enumeration
    // afterwards.
    EXPECT_EQ(tm_error([&] { tm.get_enum_type("S", {"a"}); }), "type `S' already declared");
    // Enumeration values are symbols under their plain names, so two enumerations cannot share
    // one. dark is declared before red fails.
    EXPECT_EQ(tm_error([&] { tm.get_enum_type("Shade", {"dark", "red"}); }), "symbol `red' already declared");
    const Symbol *red = tm.signature->get_symbol("red");
    EXPECT_TRUE(tm.is_enum_value(red));
    EXPECT_TRUE(tm.is_interpreted(red));
    EXPECT_FALSE(tm.is_enum_value(s->symbol));
    // Filled with the symbols of the values, so its size matches the domain size found above.
    TermManager::SymbolSet values;
    EXPECT_TRUE(tm.is_enum_type(color, &values));
    EXPECT_EQ(values.size(), 3u);
    // The half-declared enumeration keeps what it declared before failing.
    EXPECT_NE(tm.signature->get_symbol("dark"), nullptr);
    // Freeing the type removes both its record as an enumeration and its name, so neither lookup
    // finds it afterwards.
    tm.free_type(color);
    EXPECT_FALSE(tm.is_enum_type(color));
    EXPECT_EQ(tm.get_simple_type("Color", true), nullptr);
}

TEST_F(TermManagerTest, SymbolsAndVariables)
{
    EXPECT_EQ(tm.make_symbol("x", S), tm.make_symbol("x", S));
    // One name has one type. The clash is found by the signature, hence the different exception
    // class.
    EXPECT_THROW(tm.make_symbol("x", tm.int_type), Signature::error);
    EXPECT_EQ(tm_error([&] { tm.make_symbol("", S); }), "Empty name for symbol");
    // Both leading characters are reserved, the quote for variables and the back quote for
    // built-in symbols, so user names cannot collide with either.
    EXPECT_EQ(tm_error([&] { tm.make_symbol("'x", S); }), "Symbols can't start with the \"'\" character");
    EXPECT_EQ(tm_error([&] { tm.make_symbol("`x", S); }), "Symbols can't start with the \"`\" character");

    // The numbers checked in this test depend on each earlier request for a fresh variable, so an
    // added call would shift the later ones. Named variables use up no number.
    EXPECT_STREQ(tm.make_fresh_variable(tm.int_type)->symbol->name, "'1");
    EXPECT_STREQ(tm.make_fresh_variable(S)->symbol->name, "'2");
    const Term_ *vx = tm.make_named_variable("x", S);
    // The symbol x declared above does not clash, because the leading quote makes this a different
    // name.
    EXPECT_STREQ(vx->symbol->name, "'x");
    EXPECT_STREQ(tm.make_named_variable("x", S)->symbol->name, "'x_0");
    // An empty name is accepted here, unlike in make_symbol, and leaves the quote alone as the
    // name.
    EXPECT_STREQ(tm.make_named_variable("", S)->symbol->name, "'");
    // Names with a leading digit are left to the numbered fresh variables, so a named one cannot
    // take '1 or '2.
    EXPECT_EQ(tm_error([&] { tm.make_named_variable("1x", S); }), "Variable names can't start with a number");
    const Type *fn = tm.get_function_type({S}, S);
    EXPECT_EQ(tm_error([&] { tm.make_named_variable("g", fn); }), "Higher-order variables are not supported");
    EXPECT_EQ(tm_error([&] { tm.make_fresh_variable(fn); }), "Higher-order variables are not supported");
    EXPECT_STREQ(tm.make_fresh_variable(S)->symbol->name, "'4");  // the failed call used 3
    // A fresh name already taken (a symbol copied in by name) is refused,
    // and its number is used up all the same.
    tm.signature->add_symbol("'5", S);
    // The name got in through the signature itself, which skips the ban on a leading quote that
    // make_symbol applies.
    EXPECT_EQ(tm_error([&] { tm.make_fresh_variable(S); }),
              "impossible to create variable '5, because there's already a symbol with the same name");
    EXPECT_STREQ(tm.make_fresh_variable(S)->symbol->name, "'6");
    for (int k = 0; k < 10; ++k) {
        tm.make_symbol("x_" + std::to_string(k), S);
    }
    // x was declared at the top of the test and x_0 to x_9 in the loop, so the first free suffix
    // is 10.
    EXPECT_EQ(tm.get_unused_symbol_name("x"), "x_10");
}

TEST_F(TermManagerTest, Recognisers)
{
    for (int k = 0; k < 10; ++k) {
        tm.make_symbol("y_" + std::to_string(k), S);
    }
    // Without this symbol the plain name y would still be free and would come back without a
    // suffix.
    tm.make_symbol("y", S);
    EXPECT_EQ(tm.get_unused_symbol_name("y"), "y_10");
    // A name that is not taken comes back unchanged.
    EXPECT_EQ(tm.get_unused_symbol_name("free"), "free");
    // The lookup above only proposed y_10 and reserved nothing, so the symbol made here still gets
    // that name.
    EXPECT_EQ(tm.make_unique_symbol("y", S)->name, std::string("y_10"));

    const Symbol *f = tm.make_symbol("f", tm.get_function_type({S}, S));
    const Term_ *v = tm.make_fresh_variable(S);
    EXPECT_TRUE(tm.is_constant(s->symbol));
    // s and v both have type S and no arguments; what tells them apart is that v was made as a
    // variable.
    EXPECT_FALSE(tm.is_constant(v->symbol));
    EXPECT_TRUE(tm.is_variable(v->symbol));
    EXPECT_TRUE(tm.is_uninterpreted_function(f));
    // `and` has a function type too, but it is interpreted, and that excludes it.
    EXPECT_FALSE(tm.is_uninterpreted_function(tm.and_symbol));
    EXPECT_FALSE(tm.is_interpreted(f));

    // f was never applied, so no term still refers to the symbol when it is freed.
    tm.free_symbol(f);
    EXPECT_EQ(tm.signature->get_symbol("f"), nullptr);
}

} // namespace
