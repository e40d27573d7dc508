/* Scenario-language grammar (LALR(1)). Reads, according to
   dravin_scenario_parse_mode_flag, scenario definitions or the command form
   "SCENARIOWFF" items, and leaves the item list (last written first) in
   parsed_scenario_ast. The first token picks the start form; a form other
   than the mode asks for is an error. Expressions are checked, where they
   are reduced, against the kind (simple or next) their place asks for. */

%define api.prefix {dravin_scenario_yy}
%define parse.error simple

%code requires {
#include "tarvo/core/utils/node.h"
}

%union {
  int lineno;
  node_ptr node;
}

%{
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "dravin/core/parser/dravinSymbols.h"
#include "dravin/core/scenario/scenarioParserInt.h"
#include "dravin/core/scenario/scenarioSymbols.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"

/* The stack starts with 200 entries and doubles when full, up to a cap
   that keeps hostile input from growing it without bound: past it the parse
   ends with "memory exhausted" (result 2). */
#define YYINITDEPTH 200
#define YYMAXDEPTH 1000000

/* The grown stack is tracked so that an error unwinding through the parser
   does not leak it. */
static void* scen_stack_block = nullptr;
static void* scen_stack_alloc(size_t size)
{
  void* p = malloc(size);
  scen_stack_block = p;
  return p;
}
static void scen_stack_free(void* p)
{
  if (p == scen_stack_block) scen_stack_block = nullptr;
  free(p);
}
#define YYMALLOC scen_stack_alloc
#define YYFREE scen_stack_free

/* The first token picks the start form: the parser sees a synthetic form
   token before it, then the real token. */
static int scen_grammar_lex(void);
#undef yylex
#define yylex scen_grammar_lex
static bool scen_form_chosen = false;

static NodeMgr_ptr nodes(void)
{
  return (NodeMgr_ptr)TarvoEnv_get_value(__dravin_scenario_parser_env__, ENV_NODE_MGR);
}
static node_ptr lined(int type, node_ptr l, node_ptr r, int line)
{
  return NodeMgr_new_lined_node(nodes(), type, l, r, line);
}
/* An unlined node: the node manager stamps the core line counter. */
static node_ptr plain(int type, node_ptr l, node_ptr r) { return NodeMgr_new_node(nodes(), type, l, r); }
static node_ptr shared(int type, node_ptr l, node_ptr r) { return NodeMgr_find_node(nodes(), type, l, r); }
static node_ptr cons(node_ptr a, node_ptr b) { return NodeMgr_cons(nodes(), a, b); }
static node_ptr share(node_ptr n) { return NodeMgr_find_atom(nodes(), n); }
static bool checked(node_ptr e, int kind) { return dravinscen::isCorrectExp(e, kind); }

static bool dot_ok(node_ptr x)
{
  int t = node_get_type(x);
  return t == ATOM || t == SELF || t == ARRAY || t == DOT;
}
static bool array_ok(node_ptr x)
{
  if (node_get_type(x) == NEXT) x = car(x);
  return x != nullptr && dot_ok(x);
}
static node_ptr negated(node_ptr number)
{
  setcar(number, NODE_FROM_INT(-node_get_int(number)));
  return number;
}
%}

%initial-action {
  scen_stack_block = nullptr;
  scen_form_chosen = false;
}

%token SC_FORM_DEFS SC_FORM_COMMAND

%token <lineno> SC_MS SC_MSC SC_ESMC SC_NAME SC_INCONTEXT SC_INVAR SC_EVENT SC_EVENT_CONDITION
%token <lineno> SC_NEXT_EVENT_CONDITION SC_ABSTRACTION SC_PREDICATE SC_MIRROR SC_BOUND
%token <lineno> SC_SCENARIOWFF SC_AND2
%token <lineno> SC_CASE SC_ESAC SC_MOD SC_NEXT SC_SMALLINIT SC_SELF SC_UNION SC_SETIN SC_XOR SC_XNOR
%token <lineno> SC_ABS SC_MIN SC_MAX SC_FLOOR
%token <lineno> SC_LP SC_RP SC_LB SC_RB SC_LCB SC_RCB SC_SEMI SC_COMMA SC_COLON SC_CONCATENATION
%token <lineno> SC_EQDEF SC_DOT SC_TWODOTS SC_PLUS SC_MINUS SC_TIMES SC_DIVIDE SC_EQUAL SC_NOTEQUAL
%token <lineno> SC_LT SC_GT SC_LE SC_GE SC_LSHIFT SC_RSHIFT SC_LROTATE SC_RROTATE SC_NOT SC_AND SC_OR
%token <lineno> SC_IMPLIES SC_IFF SC_QUESTIONMARK
%token <node> SC_ATOM SC_NUMBER SC_NUMBER_WORD SC_NUMBER_FRAC SC_NUMBER_REAL SC_NUMBER_EXP
%token <node> SC_TRUEEXP SC_FALSEEXP

/* "! p" and "- p" take a whole name: "! a.b[i]" is NOT(a.b[i]). */
%precedence SC_NOT
%precedence SC_DOT SC_LB

%type <node> items item ms_item body invariant event_block next_condition msc_item msc_names
%type <node> emsc_item emsc_body abs_item abs_entries abs_entry name context
%type <node> simple next expr implies_expr iff_expr ite_expr or_expr and_expr rel_expr in_expr
%type <node> union_expr set_expr set_list shift_expr add_expr mult_expr concat_expr primary
%type <node> integer signed_integer case_list case_item

%start start

%%

start
  : SC_FORM_DEFS
      {
        if (dravin_scenario_parse_mode_flag != DRAVIN_SCENARIO_PARSE_DEFS) {
          dravin_scenario_yyerror("unexpected SCENARIO definition encountered during parsing");
          YYABORT;
        }
      }
    items { parsed_scenario_ast = $3; }
  | SC_FORM_COMMAND
      {
        if (dravin_scenario_parse_mode_flag != DRAVIN_SCENARIO_PARSE_COMMAND) {
          dravin_scenario_yyerror("unexpected command encountered during parsing");
          YYABORT;
        }
      }
    SC_SCENARIOWFF items { parsed_scenario_ast = $4; }
  ;

semicolon_opt : %empty | SC_SEMI ;

items
  : item semicolon_opt { $$ = cons($1, nullptr); }
  | items item semicolon_opt { $$ = cons($2, $1); }
  ;

item : ms_item | msc_item | emsc_item | abs_item ;

/* ------------------------------------------------------------ message sequences */

ms_item
  : SC_MS SC_NAME name SC_LCB body SC_RCB SC_INCONTEXT context
      { $$ = lined(DRAVIN_SCENARIO_MS, cons($3, $8), $5, $1); }
  ;

/* From its first cell: the last invariant, the last next-event condition,
   the last event block, the invariant before them, ... */
body
  : invariant { $$ = cons($1, nullptr); }
  | body SC_SEMI event_block SC_SEMI next_condition SC_SEMI invariant
      { $$ = cons($7, cons($5, cons($3, $1))); }
  ;

invariant : SC_INVAR simple { $$ = lined(INVAR, $2, nullptr, $1); } ;

event_block
  : SC_LCB SC_EVENT SC_EQDEF name SC_SEMI SC_EVENT_CONDITION SC_EQDEF next SC_RCB
      {
        $$ = lined(DRAVIN_SCENARIO_EVENT_BLOCK, lined(DRAVIN_EVENT, $4, nullptr, $2),
                   lined(DRAVIN_SCENARIO_EVENT_CONDITION, $8, nullptr, $6), $1);
      }
  ;

next_condition
  : SC_NEXT_EVENT_CONDITION next { $$ = lined(DRAVIN_SCENARIO_NEXT_EVENT_CONDITION, $2, nullptr, $1); }
  ;

/* ------------------------------------------------------------ charts */

msc_item
  : SC_MSC SC_NAME name SC_LCB msc_names SC_RCB { $$ = lined(DRAVIN_SCENARIO_MSC, $3, $5, $1); }
  ;

msc_names
  : name { $$ = cons($1, nullptr); }
  | msc_names SC_AND2 name { $$ = cons($3, $1); }
  ;

/* From its first cell: the last condition, the last chart name, ... */
emsc_item
  : SC_ESMC SC_NAME name SC_LCB emsc_body SC_RCB { $$ = lined(DRAVIN_SCENARIO_EMSC, $3, $5, $1); }
  ;

emsc_body
  : simple SC_SEMI name SC_SEMI simple { $$ = cons($5, cons($3, cons($1, nullptr))); }
  | emsc_body SC_SEMI name SC_SEMI simple { $$ = cons($5, cons($3, $1)); }
  ;

/* ------------------------------------------------------------ abstractions */

abs_item
  : SC_ABSTRACTION SC_LP name SC_RP SC_LCB abs_entries SC_RCB
      { $$ = lined(DRAVIN_SCENARIO_ABSTRACTION, $3, $6, $1); }
  ;

abs_entries
  : abs_entry semicolon_opt { $$ = cons($1, nullptr); }
  | abs_entries abs_entry semicolon_opt { $$ = cons($2, $1); }
  ;

abs_entry
  : SC_PREDICATE SC_LB integer SC_RB simple { $$ = lined(DRAVIN_SCENARIO_PREDICATE, $3, $5, $1); }
  | SC_MIRROR SC_LB integer SC_RB simple { $$ = lined(DRAVIN_SCENARIO_MIRROR, $3, $5, $1); }
  | SC_BOUND SC_LB integer SC_RB simple { $$ = lined(DRAVIN_SCENARIO_BOUND, $3, $5, $1); }
  ;

/* ------------------------------------------------------------ names */

name
  : SC_ATOM { $$ = $1; }
  | name SC_DOT SC_ATOM { $$ = lined(DOT, $1, $3, $2); }
  ;

context
  : SC_ATOM { $$ = share($1); }
  | context SC_DOT SC_ATOM { $$ = shared(DOT, $1, share($3)); }
  | context SC_LB simple SC_RB { $$ = shared(ARRAY, $1, $3); }
  ;

/* ------------------------------------------------------------ kinds */

simple : expr { if (!checked($1, DRAVIN_SCENARIO_KIND_SIMPLE)) YYABORT; $$ = $1; } ;
next : expr { if (!checked($1, DRAVIN_SCENARIO_KIND_NEXT)) YYABORT; $$ = $1; } ;

/* ------------------------------------------------------------ expressions */

expr : implies_expr { $$ = $1; } ;

implies_expr
  : iff_expr { $$ = $1; }
  | iff_expr SC_IMPLIES implies_expr { $$ = lined(IMPLIES, $1, $3, $2); }
  ;

iff_expr
  : ite_expr { $$ = $1; }
  | iff_expr SC_IFF ite_expr { $$ = lined(IFF, $1, $3, $2); }
  ;

ite_expr
  : or_expr { $$ = $1; }
  | or_expr SC_QUESTIONMARK expr SC_COLON ite_expr
      { $$ = lined(IFTHENELSE, lined(COLON, $1, $3, $2), $5, $2); }
  ;

or_expr
  : and_expr { $$ = $1; }
  | or_expr SC_OR and_expr { $$ = lined(OR, $1, $3, $2); }
  | or_expr SC_XOR and_expr { $$ = lined(XOR, $1, $3, $2); }
  | or_expr SC_XNOR and_expr { $$ = lined(XNOR, $1, $3, $2); }
  ;

and_expr
  : rel_expr { $$ = $1; }
  | and_expr SC_AND rel_expr { $$ = lined(AND, $1, $3, $2); }
  ;

rel_expr
  : in_expr { $$ = $1; }
  | rel_expr SC_EQUAL in_expr { $$ = lined(EQUAL, $1, $3, $2); }
  | rel_expr SC_NOTEQUAL in_expr { $$ = lined(NOTEQUAL, $1, $3, $2); }
  | rel_expr SC_LT in_expr { $$ = lined(LT, $1, $3, $2); }
  | rel_expr SC_GT in_expr { $$ = lined(GT, $1, $3, $2); }
  | rel_expr SC_LE in_expr { $$ = lined(LE, $1, $3, $2); }
  | rel_expr SC_GE in_expr { $$ = lined(GE, $1, $3, $2); }
  ;

in_expr
  : union_expr { $$ = $1; }
  | in_expr SC_SETIN union_expr { $$ = lined(SETIN, $1, $3, $2); }
  ;

union_expr
  : set_expr { $$ = $1; }
  | union_expr SC_UNION set_expr { $$ = lined(UNION, $1, $3, $2); }
  ;

set_expr
  : shift_expr { $$ = $1; }
  | signed_integer SC_TWODOTS signed_integer { $$ = lined(TWODOTS, $1, $3, $2); }
  | SC_LCB set_list SC_RCB { $$ = $2; }
  ;

set_list
  : expr { $$ = $1; }
  | set_list SC_COMMA expr { $$ = lined(UNION, $1, $3, $2); }
  ;

shift_expr
  : add_expr { $$ = $1; }
  | shift_expr SC_LSHIFT add_expr { $$ = lined(LSHIFT, $1, $3, $2); }
  | shift_expr SC_RSHIFT add_expr { $$ = lined(RSHIFT, $1, $3, $2); }
  ;

add_expr
  : mult_expr { $$ = $1; }
  | add_expr SC_PLUS mult_expr { $$ = lined(PLUS, $1, $3, $2); }
  | add_expr SC_MINUS mult_expr { $$ = lined(MINUS, $1, $3, $2); }
  ;

mult_expr
  : concat_expr { $$ = $1; }
  | mult_expr SC_TIMES concat_expr { $$ = lined(TIMES, $1, $3, $2); }
  | mult_expr SC_DIVIDE concat_expr { $$ = lined(DIVIDE, $1, $3, $2); }
  | mult_expr SC_MOD concat_expr { $$ = lined(MOD, $1, $3, $2); }
  ;

concat_expr
  : primary { $$ = $1; }
  | concat_expr SC_CONCATENATION primary { $$ = lined(CONCATENATION, $1, $3, $2); }
  ;

/* ------------------------------------------------------------ primaries */

integer
  : SC_NUMBER { $$ = $1; }
  | SC_PLUS SC_NUMBER { $$ = $2; }
  ;

signed_integer
  : integer { $$ = $1; }
  | SC_MINUS SC_NUMBER { $$ = negated($2); }
  ;

primary
  : integer { $$ = $1; }
  | SC_NUMBER_WORD { $$ = $1; }
  | SC_NUMBER_FRAC { $$ = $1; }
  | SC_NUMBER_REAL { $$ = $1; }
  | SC_NUMBER_EXP { $$ = $1; }
  | SC_TRUEEXP { $$ = $1; }
  | SC_FALSEEXP { $$ = $1; }
  | SC_MINUS primary %prec SC_NOT { $$ = lined(UMINUS, $2, nullptr, $1); }
  | SC_NOT primary %prec SC_NOT { $$ = lined(NOT, $2, nullptr, $1); }
  | SC_EVENT { $$ = dravinscen::event_atom(); }
  | SC_ATOM { $$ = $1; }
  | SC_SELF { $$ = plain(SELF, nullptr, nullptr); }
  | primary SC_DOT SC_ATOM
      {
        if (!dot_ok($1)) { dravin_scenario_yyerror_lined("incorrect DOT expression", $2); YYABORT; }
        $$ = lined(DOT, $1, $3, $2);
      }
  | primary SC_DOT SC_EVENT
      {
        if (!dot_ok($1)) { dravin_scenario_yyerror_lined("incorrect DOT expression", $2); YYABORT; }
        $$ = lined(DOT, $1, dravinscen::event_atom(), $2);
      }
  | primary SC_DOT SC_NUMBER
      {
        if (!dot_ok($1)) { dravin_scenario_yyerror_lined("incorrect DOT expression", $2); YYABORT; }
        $$ = lined(DOT, $1, $3, $2);
      }
  | primary SC_LB next SC_RB
      {
        if (!array_ok($1)) { dravin_scenario_yyerror_lined("incorrect ARRAY expression", $2); YYABORT; }
        $$ = lined(ARRAY, $1, $3, $2);
      }
  | primary SC_LB simple SC_COLON simple SC_RB
      { $$ = lined(BIT_SELECTION, $1, lined(COLON, $3, $5, $4), $2); }
  | SC_LP expr SC_RP { $$ = $2; }
  | SC_ABS SC_LP expr SC_RP
      {
        node_ptr zero = lined(NUMBER, NODE_FROM_INT(0), nullptr, $1);
        $$ = lined(IFTHENELSE, lined(COLON, lined(GE, $3, zero, $1), $3, $1),
                   lined(UMINUS, $3, nullptr, $1), $1);
      }
  | SC_MIN SC_LP expr SC_COMMA expr SC_RP
      { $$ = lined(IFTHENELSE, lined(COLON, lined(LT, $3, $5, $1), $3, $1), $5, $1); }
  | SC_MAX SC_LP expr SC_COMMA expr SC_RP
      { $$ = lined(IFTHENELSE, lined(COLON, lined(LT, $3, $5, $1), $5, $1), $3, $1); }
  | SC_NEXT SC_LP expr SC_RP { $$ = lined(NEXT, $3, nullptr, $1); }
  | SC_FLOOR SC_LP expr SC_RP { $$ = lined(FLOOR, $3, nullptr, $1); }
  | SC_CASE case_list SC_ESAC { $$ = $2; }
  ;

/* The items in order, the last one closed by the failure node. */
case_list
  : case_item
      {
        node_ptr failure = ErrorMgr_failure_make(ErrorMgr_of(__dravin_scenario_parser_env__),
                                                 "case conditions are not exhaustive", 1,
                                                 dravin_scenario_yylineno);
        $$ = plain(CASE, $1, failure);
      }
  | case_item case_list { $$ = plain(CASE, $1, $2); }
  ;

case_item : expr SC_COLON expr SC_SEMI { $$ = lined(COLON, $1, $3, $2); } ;

%%

static bool scen_first_pending = false;
static int scen_first_token = 0;
static DRAVIN_SCENARIO_YYSTYPE scen_first_value;

/* Reads the first token of a parse and announces the start form; the token
   itself follows, except "SCENARIOWFF", which the command form reads. */
static int scen_grammar_lex(void)
{
  if (!scen_form_chosen) {
    scen_form_chosen = true;
    scen_first_token = dravin_scenario_yylex();
    scen_first_value = dravin_scenario_yylval;
    scen_first_pending = true;
    return scen_first_token == SC_SCENARIOWFF ? SC_FORM_COMMAND : SC_FORM_DEFS;
  }
  if (scen_first_pending) {
    scen_first_pending = false;
    dravin_scenario_yylval = scen_first_value;
    return scen_first_token;
  }
  return dravin_scenario_yylex();
}

void dravin_scenario_parser_release_stack(void)
{
  free(scen_stack_block);
  scen_stack_block = nullptr;
  scen_first_pending = false;
}
