// SMT-LIB 1 grammar: one benchmark per parse; every attribute, declaration
// and term is handed to the reader (SmtLib1Parser) as soon as it is reduced.
// The first syntax error ends the read ("syntax error", no expected tokens).
%require "3.2"
%language "c++"
%define api.namespace {trux::smtlib1}
%define api.parser.class {Grammar}
%define api.value.type variant
%define parse.error simple
%define parse.trace
%lex-param {void *scanner}
%parse-param {void *scanner} {trux::SmtLib1Parser *reader}

%code requires {
#include "smt/parser/smtlib1parser.h"
#include <string>
#include <vector>
namespace trux {
struct Term_;
class Type;
}
}

%code {
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Takes the next token; its heap text goes on the parser's stack as it is.
int grammar_lex(trux::smtlib1::Grammar::value_type *yylval, void *scanner)
{
    trux::SmtLib1TokenValue v;
    v.text = nullptr;
    int tok = trux_smtlib1_parser_lex(&v, scanner);
    if (v.text) {
        yylval->emplace<char *>(v.text);
    }
    return tok;
}

// A width in decimal; one that does not fit in a 32-bit signed integer is
// refused rather than silently truncated.
int width_of(trux::SmtLib1Parser *reader, const std::string &text)
{
    errno = 0;
    long w = std::strtol(text.c_str(), nullptr, 10);
    if (errno == ERANGE || w > INT_MAX) {
        reader->raise_error("width out of range: " + text);
    }
    return static_cast<int>(w);
}

} // namespace
#define yylex grammar_lex
}

%token <char *> VAR 258 FVAR 259 IDENTIFIER 260 BVDECCONSTANT 261 BVBINCONSTANT 262 BVHEXCONSTANT 263
%token <char *> NUMERAL 264 STRING 265 USER_VALUE 266 SYMBOL 267 ATTRIBUTE 268
%token TK_EOF 269
%token TK_LET 270 "let" TK_FLET 271 "flet"
%token TK_ASSUMPTION 272 ":assumption" TK_FORMULA 273 ":formula" TK_EXTRAFUNS 274 ":extrafuns"
%token TK_EXTRAPREDS 275 ":extrapreds" TK_EXTRASORTS 276 ":extrasorts" TK_LOGIC 277 ":logic"
%token TK_STATUS 278 ":status"
%token '(' ')' '[' ']' ':'

%type <char *> bench_name logic_name status_name term_symbol term_var
%type <const trux::Term_ *> an_term
%type <std::vector<const trux::Term_ *> *> an_term_list
%type <const trux::Type *> sort_symb
%type <std::vector<const trux::Type *> *> sort_list

// Texts are heap strings of the scanner and lists heap vectors, owned by
// the parser's stack: a value is freed when the rule that consumes it has
// been reduced (a rule that passes a value on takes it off its symbol), or
// when the parse stops with it on the stack (an error, an exception).
%destructor { std::free($$); } <char *>
%destructor { delete $$; } <std::vector<const trux::Term_ *> *> <std::vector<const trux::Type *> *>

%%

benchmark: '(' IDENTIFIER bench_name bench_attribute_list ')'
    { (void)$3; if (std::strcmp($2, "benchmark") != 0) reader->handle_error("syntax error"); } ;

bench_name: IDENTIFIER { $$ = $1; $1 = nullptr; } | SYMBOL { $$ = $1; $1 = nullptr; } ;

bench_attribute_list: bench_attribute | bench_attribute_list bench_attribute ;

bench_attribute: ":logic" logic_name { reader->handle_logic($2); }
  | ":status" status_name { reader->handle_status($2); }
  | ":assumption" an_term { reader->handle_assumption($2); }
  | ":formula" an_term { reader->handle_formula($2); }
  | ":extrasorts" '(' extra_sort_list ')'
  | ":extrafuns" '(' func_decl_list ')'
  | ":extrapreds" '(' pred_decl_list ')'
  | ATTRIBUTE STRING { reader->handle_attribute($1, $2); }
  | ATTRIBUTE USER_VALUE { reader->handle_attribute($1, $2); } ;

logic_name: IDENTIFIER { $$ = $1; $1 = nullptr; }
  | IDENTIFIER '[' NUMERAL ']'
    { std::string t = std::string($1) + "[" + $3 + "]";
      $$ = strdup(t.c_str());
      if (!$$) throw std::bad_alloc(); } ;

status_name: IDENTIFIER { $$ = $1; $1 = nullptr; } ;

an_term: '(' begin_define_namespace define_decl an_term ')' { $$ = $4; reader->pop_define_namespace(); }
  | term_var { $$ = reader->make_term($1); }
  | NUMERAL { $$ = reader->make_number_term($1); }
  | BVDECCONSTANT '[' NUMERAL ']'
    { $$ = reader->make_number_term(std::string($1).substr(2), width_of(reader, $3), 10); }
  | BVBINCONSTANT
    { std::string t($1);
      $$ = reader->make_number_term(t.substr(5), static_cast<int>(t.size() - 5), 2); }
  | BVHEXCONSTANT
    { std::string t($1), d = t.substr(5);
      if (d.size() > INT_MAX / 4) reader->raise_error("width out of range: " + t);
      $$ = reader->make_number_term(d, static_cast<int>(4 * d.size()), 16); }
  | '(' term_symbol an_term_list ')' { $$ = reader->make_term($2, *$3); }
  | '(' term_symbol '[' NUMERAL ']' an_term_list ')'
    { $$ = reader->make_term($2, trux::QNumber::from_str($4), *$6); }
  | '(' term_symbol '[' NUMERAL ':' NUMERAL ']' an_term_list ')'
    { $$ = reader->make_term($2, trux::QNumber::from_str($4), trux::QNumber::from_str($6), *$8); }
  | '(' an_term ')' { $$ = $2; } ;

term_symbol: IDENTIFIER { $$ = $1; $1 = nullptr; } | VAR { $$ = $1; $1 = nullptr; } | FVAR { $$ = $1; $1 = nullptr; } | SYMBOL { $$ = $1; $1 = nullptr; } ;

term_var: IDENTIFIER { $$ = $1; $1 = nullptr; } | VAR { $$ = $1; $1 = nullptr; } | FVAR { $$ = $1; $1 = nullptr; } ;

an_term_list: an_term { $$ = new std::vector<const trux::Term_ *>{$1}; }
  | an_term_list an_term { $$ = $1; $1 = nullptr; $$->push_back($2); } ;

begin_define_namespace: "let" { reader->push_define_namespace(); }
  | "flet" { reader->push_define_namespace(); } ;

define_decl: '(' VAR an_term ')' { reader->define_symbol($2, $3); }
  | '(' FVAR an_term ')' { reader->define_symbol($2, $3); } ;

extra_sort_list: IDENTIFIER { reader->handle_extrasort($1); }
  | extra_sort_list IDENTIFIER { reader->handle_extrasort($2); } ;

func_decl_list: func_decl | func_decl_list func_decl ;

// A declaration with one sort is a constant of that sort (make_sort of a
// one-element list is the sort itself).
func_decl: '(' IDENTIFIER sort_list ')'
    { reader->handle_declaration($2, reader->make_sort(*$3)); } ;

sort_list: sort_symb { $$ = new std::vector<const trux::Type *>{$1}; }
  | sort_list sort_symb { $$ = $1; $1 = nullptr; $$->push_back($2); } ;

sort_symb: IDENTIFIER { $$ = reader->make_sort($1); }
  | IDENTIFIER '[' NUMERAL ']' { $$ = reader->make_sort($1, width_of(reader, $3)); }
  | IDENTIFIER '[' NUMERAL ':' NUMERAL ']'
    { $$ = reader->make_sort($1, width_of(reader, $3), width_of(reader, $5)); } ;

pred_decl_list: pred_decl | pred_decl_list pred_decl ;

pred_decl: '(' IDENTIFIER sort_list ')'
    { std::vector<const trux::Type *> s = *$3;
      s.push_back(reader->make_bool_sort());
      reader->handle_declaration($2, reader->make_sort(s)); }
  | '(' IDENTIFIER ')' { reader->handle_declaration($2, reader->make_bool_sort()); } ;

%%

void trux::smtlib1::Grammar::error(const std::string &)
{
    reader->handle_error("syntax error");
}

int trux_smtlib1_parser_debug = 0;

int trux_smtlib1_parser_parse(void *scanner, trux::SmtLib1Parser *reader)
{
    trux::smtlib1::Grammar g(scanner, reader);
    g.set_debug_level(trux_smtlib1_parser_debug);
    return g.parse();
}
