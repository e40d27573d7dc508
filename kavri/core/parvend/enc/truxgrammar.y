/* Grammar of the SMT solver's infix formula format (LALR(1)), loosest
   level first: <-> and -> (right-associative), | and xor, & and nand,
   prefix !, = and !=, the orderings, + and infix -, *, prefix -, then the
   primaries. Every action builds its term in trux_cur_env; the start
   production stores the whole formula's term in trux_parsed_term. The
   scanner (truxlexer.l) hands names and numerals over as heap copies,
   which the actions that take them release. */

%define api.prefix {trux_parvend}
%define parse.error simple

%code requires {
#include "smt/api/parvend.h"
#include "tarvo/core/utils/array.h"
}

%code {
#include <cstdlib>

#include "kavri/core/parvend/compat/truxCompat.h"
#include "kavri/core/parvend/enc/truxparser.h"

#define YYINITDEPTH 200
#define YYMAXDEPTH 10000

namespace {

// The application of a declared function to the terms of `args`. The
// constructor reads as many arguments as the declaration takes, so a call
// with another number of arguments has no term: with f of three
// arguments, "f(x, y, z, x) = z" would silently become f(x, y, z) = z and
// "f(x) <= 3" would read past the one argument given.
trux_term apply(const char* name, array_t* args)
{
  trux_decl d = trux_find_decl(trux_cur_env, name);
  const int n = array_count(args);
  if (d.object != nullptr && trux_decl_get_arity(d) != (size_t)n) return trux_term{nullptr};
  auto* plain = (trux_term*)malloc(sizeof(trux_term) * (size_t)(n > 0 ? n : 1));
  for (int i = 0; i < n; ++i) plain[i] = array_fetch(trux_term, args, i);
  trux_term t = trux_make_uif(trux_cur_env, d, plain);
  free(plain);
  return t;
}

trux_term minus_one() { return trux_make_number(trux_cur_env, "-1"); }

}  // namespace
}

%union {
  char* text;
  trux_term term;
  array_t* list;
}

%token T_END 0
%token T_IFF T_IMPLIES T_OR T_XOR T_AND T_NAND T_NOT T_EQ T_NEQ T_LE T_GE T_LT T_GT
%token T_PLUS T_MINUS T_TIMES T_TRUE T_FALSE
%token <text> T_IDENT T_INTNUM T_DECNUM
%token T_UNKNOWN_CHAR

%type <term> equivalence implication disjunction conjunction negation equality ordering sum product
%type <term> signed_primary primary
%type <list> arg_list

%destructor { free($$); } <text>
%destructor { array_free($$); } <list>

%initial-action { trux_reader_start(); }

%start formula

%%

formula
  : equivalence                        { trux_parsed_term = $1; }
  ;

equivalence
  : implication                        { $$ = $1; }
  | implication T_IFF equivalence      { $$ = trux_make_iff(trux_cur_env, $1, $3); }
  ;

implication
  : disjunction                        { $$ = $1; }
  | disjunction T_IMPLIES implication  { $$ = trux_make_or(trux_cur_env, trux_make_not(trux_cur_env, $1), $3); }
  ;

disjunction
  : conjunction                        { $$ = $1; }
  | disjunction T_OR conjunction       { $$ = trux_make_or(trux_cur_env, $1, $3); }
  | disjunction T_XOR conjunction      { $$ = trux_make_not(trux_cur_env, trux_make_iff(trux_cur_env, $1, $3)); }
  ;

conjunction
  : negation                           { $$ = $1; }
  | conjunction T_AND negation         { $$ = trux_make_and(trux_cur_env, $1, $3); }
  | conjunction T_NAND negation        { $$ = trux_make_not(trux_cur_env, trux_make_and(trux_cur_env, $1, $3)); }
  ;

negation
  : equality                           { $$ = $1; }
  | T_NOT negation                     { $$ = trux_make_not(trux_cur_env, $2); }
  ;

equality
  : ordering                           { $$ = $1; }
  | equality T_EQ ordering             { $$ = trux_make_equal(trux_cur_env, $1, $3); }
  | equality T_NEQ ordering            { $$ = trux_make_not(trux_cur_env, trux_make_equal(trux_cur_env, $1, $3)); }
  ;

ordering
  : sum                                { $$ = $1; }
  | ordering T_LE sum                  { $$ = trux_make_leq(trux_cur_env, $1, $3); }
  | ordering T_LT sum                  { $$ = trux_make_not(trux_cur_env, trux_make_leq(trux_cur_env, $3, $1)); }
  | ordering T_GE sum                  { $$ = trux_make_leq(trux_cur_env, $3, $1); }
  | ordering T_GT sum                  { $$ = trux_make_not(trux_cur_env, trux_make_leq(trux_cur_env, $1, $3)); }
  ;

sum
  : product                            { $$ = $1; }
  | sum T_PLUS product                 { $$ = trux_make_plus(trux_cur_env, $1, $3); }
  | sum T_MINUS product                { $$ = trux_make_plus(trux_cur_env, $1, trux_make_times(trux_cur_env, minus_one(), $3)); }
  ;

product
  : signed_primary                     { $$ = $1; }
  | product T_TIMES signed_primary     { $$ = trux_make_times(trux_cur_env, $1, $3); }
  ;

signed_primary
  : primary                            { $$ = $1; }
  | T_MINUS signed_primary             { $$ = trux_make_times(trux_cur_env, minus_one(), $2); }
  ;

primary
  : T_IDENT                            { $$ = trux_make_constant(trux_cur_env, trux_find_decl(trux_cur_env, $1)); free($1); }
  | T_INTNUM                           { $$ = trux_make_number(trux_cur_env, $1); free($1); }
  | T_DECNUM                           { $$ = trux_make_number(trux_cur_env, $1); free($1); }
  | T_TRUE                             { $$ = trux_make_true(trux_cur_env); }
  | T_FALSE                            { $$ = trux_make_false(trux_cur_env); }
  | T_IDENT '(' arg_list ')'           { $$ = apply($1, $3); free($1); array_free($3); }
  | '(' equivalence ')'                { $$ = $2; }
  ;

arg_list
  : equivalence                        { $$ = array_alloc(trux_term, 1); array_insert_last(trux_term, $$, $1); }
  | arg_list ',' equivalence           { $$ = $1; array_insert_last(trux_term, $$, $3); }
  ;

%%
