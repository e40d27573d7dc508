// SMT-LIB 2 grammar: reads one command per call and turns it into calls of
// the reader's operations (SmtLib2AbstractParser). Terms and sorts are built
// bottom-up; the grammar keeps no symbol table of its own.
%require "3.2"
%language "c++"
%define api.namespace {trux::smtlib2}
%define api.parser.class {Grammar}
%define api.value.type variant
%define parse.error verbose
%lex-param {void *scanner}
%parse-param {void *scanner} {trux::SmtLib2AbstractParser *parser}

%code requires {
#include "smt/parser/parserinterface.h"
#include "smt/parser/smtlib2grammar_support.h"
#include <string>
#include <vector>
}

%code {
#include "smt/parser/smtlib2scanner.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Takes the next token from the scanner; a token text becomes a string
// value and is released at once (token text buffer or heap copy).
int grammar_lex(trux::smtlib2::Grammar::value_type *yylval, void *scanner)
{
    trux::ScannerValue v;
    v.text = nullptr;
    trux::ScannerLocation loc;
    int tok = trux_smtlib2_parser_lex(&v, &loc, scanner);
    if (v.text) {
        yylval->emplace<std::string>(v.text);
        trux::release_token_text(trux_smtlib2_parser_get_extra(scanner)->text_buffer, v.text);
    }
    return tok;
}

} // namespace
#define yylex grammar_lex

namespace {

// A numeral read as a machine integer (counts, widths, option values): one
// that does not fit is refused, never wrapped around (a wrapped width or
// count would silently mean another script).
int to_int(trux::SmtLib2AbstractParser *parser, const std::string &text)
{
    errno = 0;
    long v = std::strtol(text.c_str(), nullptr, 10);
    if (errno == ERANGE || v > INT_MAX) {
        parser->handle_error(("numeral out of range: " + text).c_str());
    }
    return static_cast<int>(v);
}

std::vector<const char *> c_strs(const std::vector<std::string> &v)
{
    std::vector<const char *> r;
    r.reserve(v.size());
    for (const std::string &s : v) {
        r.push_back(s.c_str());
    }
    return r;
}

std::string unquote(const std::string &s)
{
    if (s.size() >= 2 && s[0] == '|') {
        return s.substr(1, s.size() - 2);
    }
    return s;
}

} // namespace
}

%token <std::string> BINCONSTANT HEXCONSTANT RATCONSTANT NUMERAL STRING SYMBOL KEYWORD
%token TK_AS "as" TK_UNDERSCORE "_" TK_LET "let" TK_BANG "!" TK_FORALL "forall" TK_EXISTS "exists"
%token TK_SET_LOGIC "set-logic" TK_DECLARE_SORT "declare-sort" TK_DECLARE_ENUM_SORT "declare-enum-sort"
%token TK_DEFINE_SORT "define-sort" TK_DECLARE_FUN "declare-fun" TK_DECLARE_CONST "declare-const"
%token TK_DEFINE_FUN "define-fun" TK_DEFINE_CONST "define-const" TK_PUSH "push" TK_POP "pop"
%token TK_ASSERT "assert" TK_CHECK_SAT "check-sat" TK_GET_ASSERTIONS "get-assertions"
%token TK_GET_UNSAT_CORE "get-unsat-core" TK_GET_PROOF "get-proof" TK_SET_OPTION "set-option"
%token TK_GET_INFO "get-info" TK_SET_INFO "set-info" TK_GET_ASSIGNMENT "get-assignment"
%token TK_GET_MODEL "get-model" TK_GET_VALUE "get-value" TK_EXIT "exit"
%token TK_CHECK_SAT_ASSUMPTIONS
%token TK_GET_UNSAT_ASSUMPTIONS "get-unsat-assumptions" TK_RESET_ASSERTIONS "reset-assertions"
%token TK_GET_INTERPOLANT "get-interpolant" TK_CHECK_ALLSAT "check-allsat"
%token TK_INTERNAL_PARSE_TERMS ".internal-parse-terms" TK_MINIMIZE "minimize" TK_MAXIMIZE "maximize"
%token TK_MINMAX "minmax" TK_MAXMIN "maxmin" TK_ASSERT_SOFT "assert-soft" TK_GET_OBJECTIVES "get-objectives"
%token TK_LOAD_OBJECTIVE_MODEL "load-objective-model"
%token TK_ID ":id" TK_SIGNED ":signed" TK_WEIGHT ":weight" TK_DWEIGHT ":dweight"
%token '(' ')'

%type <std::string> info_argument logic_name
%type <std::string> attribute_value verbatim_term
%type <const trux::Term_ *> a_term annotated_term plain_term term_num_constant
%type <trux::ParsedSymbol> term_symbol term_unqualified_symbol
%type <std::vector<std::pair<std::string, std::string>>> term_attribute_list
%type <std::pair<std::string, std::string>> term_attribute
%type <std::vector<std::string>> attribute_value_list verbatim_term_list
%type <std::vector<trux::QNumber>> num_list
%type <std::vector<unsigned>> int_list
%type <std::vector<const trux::Term_ *>> term_list define_fun_arg_list quantifier_bound_var_list
%type <const trux::Type *> a_sort a_sort_param
%type <std::vector<const trux::Type *>> sort_list sort_param_list
%type <trux::opt::OptAttributes> opt_attributes


%%

single_command: command { YYACCEPT; } ;

command: cmd_set_logic | cmd_declare_sort | cmd_declare_enum_sort | cmd_define_sort | cmd_declare_fun
       | cmd_define_fun | cmd_push | cmd_pop | cmd_assert | cmd_check_sat | cmd_get_assertions
       | cmd_get_unsat_core | cmd_get_proof | cmd_set_option | cmd_get_info | cmd_set_info
       | cmd_get_assignment | cmd_get_model | cmd_get_value | cmd_exit | cmd_get_interpolant
       | cmd_check_allsat | cmd_check_sat_assumptions | cmd_get_unsat_assumptions
       | cmd_reset_assertions | cmd_generic | cmd_internal_parse_term | cmd_minimize | cmd_maximize
       | cmd_minmax | cmd_maxmin | cmd_assert_soft | cmd_get_objectives | cmd_load_objective_model
       | cmd_error ;

cmd_error: %empty { YYABORT; } ;

cmd_set_logic: '(' "set-logic" logic_name ')' { parser->set_logic($3); } ;

logic_name: SYMBOL { $$ = $1; } ;

cmd_declare_sort: '(' "declare-sort" SYMBOL NUMERAL ')'
    { std::string n = unquote($3); int k = to_int(parser, $4);
      parser->declare_sort(n, static_cast<unsigned long>(k)); } ;

cmd_declare_enum_sort: '(' "declare-enum-sort" SYMBOL '(' verbatim_term_list ')' ')'
    { std::vector<std::string> values;
      for (const std::string &v : $5) values.push_back(unquote(v));
      parser->declare_enum_sort(unquote($3), values); } ;

cmd_define_sort: '(' "define-sort" SYMBOL '(' ')' a_sort ')'
    { parser->define_sort(unquote($3), std::vector<const trux::Type *>(), $6); }
  | '(' "define-sort" SYMBOL '(' sort_param_list ')' a_sort ')'
    { parser->define_sort(unquote($3), $5, $7); } ;

cmd_declare_fun: '(' "declare-fun" SYMBOL '(' ')' a_sort ')'
    { parser->declare_function(unquote($3), $6); }
  | '(' "declare-const" SYMBOL a_sort ')'
    { parser->declare_function(unquote($3), $4); }
  | '(' "declare-fun" SYMBOL '(' sort_list ')' a_sort ')'
    { $5.push_back($7); const trux::Type *t = parser->make_function_sort($5);
      parser->declare_function(unquote($3), t); } ;

cmd_define_fun: '(' "define-fun" SYMBOL '(' ')' a_sort a_term ')'
    { parser->define_function(unquote($3), $6, $7); }
  | '(' "define-fun" SYMBOL '(' define_fun_arg_list ')' a_sort a_term ')'
    { parser->pop_let_namespace(true); parser->define_function(unquote($3), $5, $7, $8); }
  | '(' "define-const" SYMBOL a_sort a_term ')'
    { parser->define_function(unquote($3), $4, $5); } ;

cmd_push: '(' "push" NUMERAL ')' { parser->push(to_int(parser, $3)); } ;
cmd_pop: '(' "pop" NUMERAL ')' { parser->pop(to_int(parser, $3)); } ;
cmd_assert: '(' "assert" a_term ')' { parser->assert_formula($3); } ;
cmd_check_sat: '(' "check-sat" ')' { parser->check_sat(); } ;
cmd_get_assertions: '(' "get-assertions" ')' { parser->get_assertions(); } ;
cmd_get_unsat_core: '(' "get-unsat-core" ')' { parser->get_unsat_core(); } ;
cmd_get_proof: '(' "get-proof" ')' { parser->get_proof(); } ;

cmd_set_option: '(' "set-option" KEYWORD NUMERAL ')'
    { std::string k = $3; parser->set_option(k, to_int(parser, $4)); }
  | '(' "set-option" KEYWORD RATCONSTANT ')'
    { std::string k = $3; std::string v = $4; parser->set_option(k, std::strtod(v.c_str(), nullptr)); }
  | '(' "set-option" KEYWORD SYMBOL ')'
    { std::string k = $3; std::string v = $4;
      if (v == "true") parser->set_option(k, 1);
      else if (v == "false") parser->set_option(k, 0);
      else if (v == "none") parser->set_option(k, 0.0);
      else parser->set_option(k, v); }
  | '(' "set-option" KEYWORD STRING ')'
    { std::string k = $3; parser->set_option(k, $4); } ;

cmd_get_info: '(' "get-info" KEYWORD ')' { parser->get_info($3); } ;
cmd_set_info: '(' "set-info" KEYWORD info_argument ')'
    { std::string k = $3; parser->set_info(k, $4); } ;

info_argument: NUMERAL { $$ = $1; } | RATCONSTANT { $$ = $1; } | SYMBOL { $$ = $1; } | STRING { $$ = $1; }
             | BINCONSTANT { $$ = $1; } | HEXCONSTANT { $$ = $1; } ;

cmd_get_assignment: '(' "get-assignment" ')' { parser->get_assignment(); } ;
cmd_get_model: '(' "get-model" ')' { parser->get_model(); } ;
cmd_get_value: '(' "get-value" '(' verbatim_term_list ')' ')' { parser->get_value(c_strs($4)); } ;
cmd_exit: '(' "exit" ')' { parser->exit(); } ;
cmd_get_interpolant: '(' "get-interpolant" '(' ')' ')' { parser->get_interpolant(std::vector<const char *>()); }
  | '(' "get-interpolant" '(' verbatim_term_list ')' ')' { parser->get_interpolant(c_strs($4)); } ;
cmd_check_allsat: '(' "check-allsat" '(' ')' ')' { parser->check_allsat(std::vector<const trux::Term_ *>()); }
  | '(' "check-allsat" '(' term_list ')' ')' { parser->check_allsat($4); } ;
// The empty list is read too: the API tracer writes a check with no
// assumptions as (check-sat-assuming ()), and a traced session must replay
// (refused, the replay of such a trace stops at its first check with a
// syntax error instead of answering sat or unsat).
cmd_check_sat_assumptions: '(' TK_CHECK_SAT_ASSUMPTIONS '(' ')' ')'
    { parser->check_sat_assumptions(std::vector<const trux::Term_ *>()); }
  | '(' TK_CHECK_SAT_ASSUMPTIONS '(' term_list ')' ')' { parser->check_sat_assumptions($4); } ;
cmd_get_unsat_assumptions: '(' "get-unsat-assumptions" ')' { parser->get_unsat_assumptions(); } ;
cmd_reset_assertions: '(' "reset-assertions" ')' { parser->reset_assertions(); } ;
cmd_generic: '(' SYMBOL ')' { parser->generic_command($2); }
  | '(' SYMBOL verbatim_term_list ')' { parser->generic_command($2, c_strs($3)); } ;
cmd_internal_parse_term: '(' ".internal-parse-terms" '(' term_list ')' ')' { parser->internal_set_parsed_terms($4); } ;
cmd_minimize: '(' "minimize" a_term ')' { parser->push_minimize($3, trux::opt::OptAttributes()); }
  | '(' "minimize" a_term opt_attributes ')' { parser->push_minimize($3, $4); } ;
cmd_maximize: '(' "maximize" a_term ')' { parser->push_maximize($3, trux::opt::OptAttributes()); }
  | '(' "maximize" a_term opt_attributes ')' { parser->push_maximize($3, $4); } ;
cmd_minmax: '(' "minmax" term_list ')' { parser->push_minmax($3, trux::opt::OptAttributes()); }
  | '(' "minmax" term_list opt_attributes ')' { parser->push_minmax($3, $4); } ;
cmd_maxmin: '(' "maxmin" term_list ')' { parser->push_maxmin($3, trux::opt::OptAttributes()); }
  | '(' "maxmin" term_list opt_attributes ')' { parser->push_maxmin($3, $4); } ;
cmd_assert_soft: '(' "assert-soft" a_term ')' { parser->assert_soft_formula($3, trux::opt::OptAttributes()); }
  | '(' "assert-soft" a_term opt_attributes ')' { parser->assert_soft_formula($3, $4); } ;
cmd_get_objectives: '(' "get-objectives" ')' { parser->get_objectives(); } ;
cmd_load_objective_model: '(' "load-objective-model" info_argument ')' { parser->load_objective_model($3); } ;

opt_attributes: ":id" SYMBOL { $$ = trux::opt::OptAttributes(); $$.set_id($2); }
  | ":signed" { $$ = trux::opt::OptAttributes(); $$.set_signed(true); }
  | ":weight" plain_term { $$ = trux::opt::OptAttributes(); $$.set_weight($2); }
  | ":dweight" plain_term { $$ = trux::opt::OptAttributes(); $$.set_weight($2); }
  | opt_attributes ":id" SYMBOL { $$ = $1; $$.set_id($3); }
  | opt_attributes ":signed" { $$ = $1; $$.set_signed(true); }
  | opt_attributes ":weight" plain_term { $$ = $1; $$.set_weight($3); }
  | opt_attributes ":dweight" plain_term { $$ = $1; $$.set_weight($3); } ;

a_term: annotated_term { $$ = $1; } | plain_term { $$ = $1; } ;

annotated_term: '(' "!" a_term term_attribute_list ')' { parser->annotate_term($3, $4); $$ = $3; } ;

plain_term: '(' begin_define_namespace '(' let_bindings ')' { parser->end_let_bindings(); } a_term ')' { parser->pop_let_namespace(false); $$ = $7; }
  | '(' "forall" '(' quantifier_bound_var_list ')' a_term ')' { $$ = parser->make_forall_term($4, $6); }
  | '(' "exists" '(' quantifier_bound_var_list ')' a_term ')' { $$ = parser->make_exists_term($4, $6); }
  | term_num_constant { $$ = $1; }
  | term_symbol
    { $$ = $1.indexed ? parser->make_term($1.name, $1.sort, $1.indices) : parser->make_term($1.name, $1.sort); }
  | '(' term_symbol term_list ')'
    { $$ = $2.indexed ? parser->make_term($2.name, $2.sort, $2.indices, $3) : parser->make_term($2.name, $2.sort, $3); } ;

term_symbol: term_unqualified_symbol { $$ = std::move($1); }
  | '(' "as" term_unqualified_symbol a_sort ')' { $$ = std::move($3); $$.sort = $4; } ;

term_unqualified_symbol: SYMBOL { $$ = trux::ParsedSymbol(); $$.name = unquote($1); }
  | '(' "_" SYMBOL num_list ')'
    { $$ = trux::ParsedSymbol(); $$.name = unquote($3); $$.indexed = true; $$.indices = std::move($4); } ;

term_num_constant: NUMERAL { $$ = parser->make_number_term($1); }
  | RATCONSTANT { $$ = parser->make_number_term($1); }
  | BINCONSTANT { std::string d = $1.substr(2); $$ = parser->make_number_term(d, d.size(), 2); }
  | HEXCONSTANT { std::string d = $1.substr(2); $$ = parser->make_number_term(d, 4 * d.size(), 16); } ;

term_list: a_term { $$ = std::vector<const trux::Term_ *>{$1}; }
  | term_list a_term { $$ = std::move($1); $$.push_back($2); } ;

begin_define_namespace: "let" { parser->push_let_namespace(false); parser->begin_let_bindings(); } ;

let_bindings: let_binding | let_binding let_bindings ;

let_binding: '(' SYMBOL a_term ')' { parser->define_let_binding(unquote($2), $3, false); } ;

quantifier_bound_var_list: '(' SYMBOL a_sort ')'
    { std::string n = unquote($2); const trux::Term_ *v = parser->make_named_variable(n, $3);
      parser->push_bound_variable(n, v); $$ = std::vector<const trux::Term_ *>{v}; }
  | quantifier_bound_var_list '(' SYMBOL a_sort ')'
    { std::string n = unquote($3); const trux::Term_ *v = parser->make_named_variable(n, $4);
      parser->push_bound_variable(n, v); $$ = std::move($1); $$.push_back(v); } ;

define_fun_arg_list: '(' SYMBOL a_sort ')'
    { std::string n = unquote($2); parser->push_let_namespace(true);
      const trux::Term_ *v = parser->make_fresh_variable($3); parser->define_let_binding(n, v, true);
      $$ = std::vector<const trux::Term_ *>{v}; }
  | define_fun_arg_list '(' SYMBOL a_sort ')'
    { std::string n = unquote($3); const trux::Term_ *v = parser->make_fresh_variable($4);
      parser->define_let_binding(n, v, true); $$ = std::move($1); $$.push_back(v); } ;

a_sort: SYMBOL { $$ = parser->make_sort(unquote($1)); }
  | '(' "_" SYMBOL int_list ')' { $$ = parser->make_sort(unquote($3), $4); }
  | '(' SYMBOL sort_list ')' { $$ = parser->make_parametric_sort(unquote($2), $3); } ;

sort_list: a_sort { $$ = std::vector<const trux::Type *>{$1}; }
  | sort_list a_sort { $$ = std::move($1); $$.push_back($2); } ;

sort_param_list: a_sort_param { $$ = std::vector<const trux::Type *>{$1}; }
  | sort_param_list a_sort_param { $$ = std::move($1); $$.push_back($2); } ;

a_sort_param: SYMBOL { std::string n = unquote($1); parser->declare_sort(n, 0); $$ = parser->make_sort(n); } ;

int_list: NUMERAL { $$ = std::vector<unsigned>{static_cast<unsigned>(to_int(parser, $1))}; }
  | int_list NUMERAL { $$ = std::move($1); $$.push_back(static_cast<unsigned>(to_int(parser, $2))); } ;

num_list: NUMERAL { $$ = std::vector<trux::QNumber>{trux::QNumber::from_str($1)}; }
  | num_list NUMERAL { $$ = std::move($1); $$.push_back(trux::QNumber::from_str($2)); } ;

term_attribute_list: term_attribute { $$ = std::vector<std::pair<std::string, std::string>>{std::move($1)}; }
  | term_attribute_list term_attribute { $$ = std::move($1); $$.push_back(std::move($2)); } ;

term_attribute: KEYWORD { $$ = std::make_pair($1, std::string()); }
  | KEYWORD attribute_value { $$ = std::make_pair($1, std::move($2)); } ;

attribute_value: info_argument { $$ = $1; }
  | "let" { $$ = "let"; }
  // as: the API tracer writes the value query of a constant array as
  // (get-value (((as const (Array Int Int)) 0))), which must replay.
  | "as" { $$ = "as"; }
  | '(' ')' { $$ = "()"; }
  | '(' "_" SYMBOL num_list ')'
    { std::string s = "(_ " + $3;
      for (const trux::QNumber &q : $4) s += " " + q.to_str();
      $$ = s + ")"; }
  | '(' attribute_value_list ')'
    { std::string s = "(";
      for (size_t i = 0; i < $2.size(); ++i) { if (i) s += " "; s += $2[i]; }
      $$ = s + ")"; } ;

attribute_value_list: attribute_value { $$ = std::vector<std::string>{std::move($1)}; }
  | attribute_value_list attribute_value { $$ = std::move($1); $$.push_back(std::move($2)); } ;

verbatim_term_list: verbatim_term { $$ = std::vector<std::string>{std::move($1)}; }
  | verbatim_term_list verbatim_term { $$ = std::move($1); $$.push_back(std::move($2)); } ;

verbatim_term: attribute_value { $$ = std::move($1); } | KEYWORD { $$ = $1; } ;

%%

void trux::smtlib2::Grammar::error(const std::string &msg)
{
    parser->handle_error(msg.c_str());
}

int trux_smtlib2_parser_parse(void *scanner, trux::SmtLib2AbstractParser *parser)
{
    // The automaton's stack grows on the heap without a fixed bound; when it
    // can no longer be enlarged the reader hears "memory exhausted" and the
    // call gives up with 2.
    try {
        trux::smtlib2::Grammar g(scanner, parser);
        return g.parse();
    } catch (const std::bad_alloc &) {
        parser->handle_error("memory exhausted");
        return 2;
    }
}
