/* Hybrid-language grammar (LALR(1)). Reads, according to
   dravin_parse_mode_flag, a model file (modules), one command, or one bare
   expression, and leaves the tree in dravin_parsed_tree. The first token
   picks the start form; a form other than the mode asks for is an error.

   Expressions use one operator ladder, loosest first; every place that needs
   an expression asks for a kind (simple, next, flow, ltl, hreltl, define)
   whose check refuses the operators the kind does not admit. Lists marked
   "last written first" grow at their head. */

%define api.prefix {dravin_yy}
%define parse.error simple

/* The argument types of a FUN declaration ("t1 * t2 -> t") meet the "*" of a
   range bound ("0..3 * 2"): the three conflicts are resolved by shifting, so
   "*" after a range bound multiplies. */
%expect 3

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

#include "dravin/core/hreltl/hreltlSymbols.h"
#include "dravin/core/parser/dravinParserInt.h"
#include "dravin/core/parser/dravinSymbols.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"

/* The parser stack starts with 200 entries and doubles when full, up to a
   cap that keeps hostile input (a megabyte of "(") from growing it without
   bound: past it the parse ends with "memory exhausted" (result 2). */
#define YYINITDEPTH 200
#define YYMAXDEPTH 1000000

/* The grown stack is tracked so that an error unwinding through the parser
   (a scanner refusal, a report in batch mode) does not leak it. */
static void* dravin_stack_block = nullptr;
static void* dravin_stack_alloc(size_t size)
{
  void* p = malloc(size);
  dravin_stack_block = p;
  return p;
}
static void dravin_stack_free(void* p)
{
  if (p == dravin_stack_block) dravin_stack_block = nullptr;
  free(p);
}
#define YYMALLOC dravin_stack_alloc
#define YYFREE dravin_stack_free

/* The first token picks the start form: the parser sees a synthetic form
   token before it, then the real token. */
static int dravin_grammar_lex(void);
#undef yylex
#define yylex dravin_grammar_lex
static bool dravin_form_chosen = false;

static NodeMgr_ptr nodes(void)
{
  return (NodeMgr_ptr)TarvoEnv_get_value(__dravin_parser_env__, ENV_NODE_MGR);
}
/* A node with the line of its construct. */
static node_ptr lined(int type, node_ptr l, node_ptr r, int line)
{
  return NodeMgr_new_lined_node(nodes(), type, l, r, line);
}
/* An unlined node: the node manager stamps the core line counter. */
static node_ptr plain(int type, node_ptr l, node_ptr r) { return NodeMgr_new_node(nodes(), type, l, r); }
static node_ptr shared(int type, node_ptr l, node_ptr r) { return NodeMgr_find_node(nodes(), type, l, r); }
static node_ptr cons(node_ptr a, node_ptr b) { return NodeMgr_cons(nodes(), a, b); }
/* The shared copy of a fresh leaf. */
static node_ptr share(node_ptr n) { return NodeMgr_find_atom(nodes(), n); }
static node_ptr event_atom(void) { return dravinparse::option_atom("dravin_event_symbol", "EVENT"); }
static bool checked(node_ptr e, int kind) { return dravinparse::isCorrectExp(e, kind); }

/* x.y and x[i] need a name form on the left. */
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
  dravin_stack_block = nullptr;
  dravin_form_chosen = false;
}

/* Synthetic tokens that announce the start form chosen from the first token. */
%token TOK_FORM_MODEL TOK_FORM_COMMAND TOK_FORM_EXPR

%token <lineno> TOK_MODULE TOK_PROCESS TOK_VAR TOK_FROZENVAR TOK_IVAR TOK_FUN TOK_DEFINE
%token <lineno> TOK_MDEFINE TOK_ASSIGN TOK_INIT TOK_INVAR TOK_TRANS TOK_FLOW TOK_EXPLICIT_FLOW
%token <lineno> TOK_URGENT TOK_FAIRNESS TOK_JUSTICE TOK_COMPASSION TOK_CONSTANTS TOK_PRED
%token <lineno> TOK_PREDICATES TOK_MIRROR TOK_EVENT TOK_SYNC TOK_WEAK TOK_EVENTS TOK_CAN_DO
%token <lineno> TOK_CONDITION TOK_INVARSPEC TOK_LTLSPEC TOK_HRELTLSPEC TOK_NAME TOK_INCONTEXT
%token <lineno> TOK_CONSTRAINT TOK_SIMPWFF TOK_LTLWFF TOK_HRELTLWFF
%token <lineno> TOK_GLOBAL_TIME_EVENT TOK_DELTA TOK_DER TOK_TIME_UNTIL TOK_TIME_SINCE
%token <lineno> TOK_BOOLEAN TOK_INTEGER TOK_REAL TOK_CONTINUOUS TOK_WORD TOK_ARRAY TOK_OF
%token <lineno> TOK_ABS TOK_MIN TOK_MAX TOK_FLOOR TOK_SIN TOK_COS TOK_TAN TOK_LN TOK_EXP TOK_POW
%token <lineno> TOK_BOOL TOK_WORD1 TOK_SIGNED TOK_UNSIGNED TOK_EXTEND TOK_WRESIZE TOK_UWCONST
%token <lineno> TOK_SWCONST TOK_WSIZEOF TOK_CAST_TOINT TOK_WAREAD TOK_WAWRITE TOK_CONSTARRAY
%token <lineno> TOK_TYPEOF TOK_CHANGE TOK_FALL TOK_RISE
%token <lineno> TOK_NEXT TOK_SMALLINIT TOK_SELF TOK_CASE TOK_ESAC TOK_MOD TOK_UNION TOK_SETIN
%token <lineno> TOK_XOR TOK_XNOR
%token <lineno> TOK_OP_NEXT TOK_OP_PREC TOK_OP_NOTPRECNOT TOK_OP_GLOBAL TOK_OP_HISTORICAL
%token <lineno> TOK_OP_FUTURE TOK_OP_ONCE TOK_UNTIL TOK_SINCE TOK_RELEASES TOK_WEAKUNTIL
%token <lineno> TOK_TRIGGERED
%token <lineno> TOK_LP TOK_RP TOK_LB TOK_RB TOK_LCB TOK_RCB TOK_SEMI TOK_COMMA TOK_COLON
%token <lineno> TOK_CONCATENATION TOK_EQDEF TOK_DOT TOK_TWODOTS TOK_PLUS TOK_MINUS TOK_TIMES
%token <lineno> TOK_DIVIDE TOK_EQUAL TOK_NOTEQUAL TOK_LT TOK_GT TOK_LE TOK_GE TOK_LSHIFT
%token <lineno> TOK_RSHIFT TOK_LROTATE TOK_RROTATE TOK_NOT TOK_AND TOK_OR TOK_IMPLIES TOK_IFF
%token <lineno> TOK_QUESTIONMARK

%token <node> TOK_ATOM TOK_NUMBER TOK_NUMBER_WORD TOK_NUMBER_FRAC TOK_NUMBER_REAL TOK_NUMBER_EXP
%token <node> TOK_TRUEEXP TOK_FALSEEXP TOK_PI TOK_STEP

/* "! p" takes a whole name: "! a.b[i]" is NOT(a.b[i]). */
%precedence TOK_NOT
%precedence TOK_DOT TOK_LB

%type <node> module_list module module_header formal_params formal section_list section
%type <node> var_section var_decls var_decl frozenvar_section simple_decls simple_decl
%type <node> ivar_section fun_section fun_decls fun_decl fun_type fun_arg_types
%type <node> define_section define_list define_item mdefine_section mdefine_list
%type <node> array_def array_elems array_defs assign_section assign_list assign_item
%type <node> constants_section constants_list pred_decl mirror_section
%type <node> sync_section weak_section event_section event_names condition_opt condition
%type <node> invarspec_section ltlspec_section hreltlspec_section
%type <node> invar_property ltl_property hreltl_property
%type <node> command command_item pred_list
%type <node> decl_name var_ref dotted_name context_name
%type <node> type var_type module_type actual_params bound_range enum_list enum_value
%type <node> simple next flow ltl hreltl define
%type <node> expr implies_expr iff_expr ite_expr or_expr and_expr ltl_binary ltl_unary ltl_op
%type <node> rel_expr clock_term in_expr union_expr set_expr set_list shift_expr add_expr
%type <node> mult_expr concat_expr neg_expr term function_term call_args primary
%type <node> shift_b add_b mult_b concat_b neg_b
%type <node> integer signed_integer case_list case_item

%start start

%%

/* ------------------------------------------------------------ start forms */

start
  : TOK_FORM_MODEL
      {
        if (dravin_parse_mode_flag != DRAVIN_PARSE_MODULES) {
          dravin_yyerror("unexpected MODULE definition encountered during parsing");
          YYABORT;
        }
      }
    module_list { dravin_parsed_tree = $3; }
  | TOK_FORM_COMMAND
      {
        if (dravin_parse_mode_flag != DRAVIN_PARSE_COMMAND) {
          dravin_yyerror("unexpected command encountered during parsing");
          YYABORT;
        }
      }
    command { dravin_parsed_tree = $3; }
  | TOK_FORM_EXPR
      {
        if (dravin_parse_mode_flag != DRAVIN_PARSE_EXPR) {
          dravin_yyerror("unexpected expression encountered during parsing");
          YYABORT;
        }
      }
    ltl { dravin_parsed_tree = $3; }
  ;

/* ------------------------------------------------------------ modules */

module_list
  : module { $$ = cons($1, nullptr); }
  | module_list module { $$ = cons($2, $1); }
  ;

module : TOK_MODULE module_header section_list { $$ = lined(MODULE, $2, $3, $1); } ;

module_header
  : TOK_ATOM { $$ = plain(MODTYPE, $1, nullptr); }
  | TOK_ATOM TOK_LP TOK_RP { $$ = plain(MODTYPE, $1, nullptr); }
  | TOK_ATOM TOK_LP formal_params TOK_RP { $$ = plain(MODTYPE, $1, $3); }
  ;

formal_params
  : formal { $$ = cons($1, nullptr); }
  | formal_params TOK_COMMA formal { $$ = cons($3, $1); }
  ;

formal
  : TOK_ATOM { $$ = share($1); }
  | TOK_EVENT { $$ = event_atom(); }
  ;

/* Sections, last written first. */
section_list
  : %empty { $$ = nullptr; }
  | section_list section { $$ = cons($2, $1); }
  ;

semicolon_opt : %empty | TOK_SEMI ;

section
  : var_section | frozenvar_section | ivar_section | fun_section | define_section
  | mdefine_section | assign_section | constants_section | mirror_section | pred_decl
  | sync_section | weak_section | event_section
  | invarspec_section | ltlspec_section | hreltlspec_section
  | TOK_INIT simple semicolon_opt { $$ = lined(INIT, $2, nullptr, $1); }
  | TOK_INVAR simple semicolon_opt { $$ = lined(INVAR, $2, nullptr, $1); }
  | TOK_TRANS next semicolon_opt { $$ = lined(TRANS, $2, nullptr, $1); }
  | TOK_FLOW flow semicolon_opt { $$ = lined(DRAVIN_FLOW, $2, nullptr, $1); }
  | TOK_EXPLICIT_FLOW next semicolon_opt { $$ = lined(DRAVIN_EXPLICIT_FLOW, $2, nullptr, $1); }
  | TOK_URGENT next semicolon_opt { $$ = lined(DRAVIN_URGENT, $2, nullptr, $1); }
  | TOK_FAIRNESS simple semicolon_opt { $$ = lined(JUSTICE, $2, nullptr, $1); }
  | TOK_JUSTICE simple semicolon_opt { $$ = lined(JUSTICE, $2, nullptr, $1); }
  ;

var_section
  : TOK_VAR { $$ = lined(VAR, nullptr, nullptr, $1); }
  | TOK_VAR var_decls { $$ = lined(VAR, $2, nullptr, $1); }
  ;
var_decls
  : var_decl { $$ = cons($1, nullptr); }
  | var_decls var_decl { $$ = cons($2, $1); }
  ;
var_decl : decl_name TOK_COLON var_type TOK_SEMI { $$ = lined(COLON, $1, $3, $2); } ;

frozenvar_section : TOK_FROZENVAR simple_decls { $$ = lined(FROZENVAR, $2, nullptr, $1); } ;

ivar_section
  : TOK_IVAR { $$ = lined(IVAR, nullptr, nullptr, $1); }
  | TOK_IVAR simple_decls { $$ = lined(IVAR, $2, nullptr, $1); }
  ;
simple_decls
  : simple_decl { $$ = cons($1, nullptr); }
  | simple_decls simple_decl { $$ = cons($2, $1); }
  ;
simple_decl : decl_name TOK_COLON type TOK_SEMI { $$ = lined(COLON, $1, $3, $2); } ;

/* A malformed declaration is dropped when parsing is lax; otherwise the
   parse ends. */
fun_section : TOK_FUN fun_decls { $$ = lined(FUN, $2, nullptr, $1); } ;
fun_decls
  : %empty { $$ = nullptr; }
  | fun_decls fun_decl { $$ = cons($2, $1); }
  | fun_decls error TOK_SEMI
      {
        if (!dravinparse::opt_bool("parser_is_lax", false)) YYABORT;
        yyerrok;
        $$ = $1;
      }
  ;
fun_decl : decl_name TOK_COLON fun_type TOK_SEMI { $$ = lined(COLON, $1, $3, $2); } ;
fun_type : fun_arg_types TOK_IMPLIES type { $$ = lined(NFUNCTION_TYPE, reverse($1), $3, $2); } ;
fun_arg_types
  : type { $$ = cons($1, nullptr); }
  | fun_arg_types TOK_TIMES type { $$ = cons($3, $1); }
  ;

define_section : TOK_DEFINE define_list { $$ = lined(DEFINE, $2, nullptr, $1); } ;
define_list
  : %empty { $$ = nullptr; }
  | define_list define_item { $$ = cons($2, $1); }
  ;
define_item : decl_name TOK_EQDEF define TOK_SEMI { $$ = lined(EQDEF, $1, $3, $2); } ;

mdefine_section : TOK_MDEFINE mdefine_list { $$ = lined(DEFINE, $2, nullptr, $1); } ;
mdefine_list
  : %empty { $$ = nullptr; }
  | mdefine_list decl_name TOK_EQDEF array_def TOK_SEMI { $$ = cons(lined(EQDEF, $2, $4, $3), $1); }
  ;

/* Array defines keep the order of their elements. */
array_def
  : TOK_LB array_elems TOK_RB { $$ = lined(ARRAY_DEF, reverse($2), nullptr, $1); }
  | TOK_LB array_defs TOK_RB { $$ = lined(ARRAY_DEF, reverse($2), nullptr, $1); }
  ;
array_elems
  : next { $$ = cons($1, nullptr); }
  | array_elems TOK_COMMA next { $$ = cons($3, $1); }
  ;
array_defs
  : array_def { $$ = cons($1, nullptr); }
  | array_defs TOK_COMMA array_def { $$ = cons($3, $1); }
  ;

/* The chain starts as null; each assignment makes AND(chain, assignment). */
assign_section : TOK_ASSIGN assign_list { $$ = lined(ASSIGN, $2, nullptr, $1); } ;
assign_list
  : %empty { $$ = nullptr; }
  | assign_list assign_item { $$ = plain(AND, $1, $2); }
  ;
assign_item
  : var_ref TOK_EQDEF simple TOK_SEMI { $$ = lined(EQDEF, $1, $3, $2); }
  | TOK_SMALLINIT TOK_LP var_ref TOK_RP TOK_EQDEF simple TOK_SEMI
      { $$ = lined(EQDEF, lined(SMALLINIT, $3, nullptr, $1), $6, $5); }
  | TOK_NEXT TOK_LP var_ref TOK_RP TOK_EQDEF next TOK_SEMI
      { $$ = lined(EQDEF, lined(NEXT, $3, nullptr, $1), $6, $5); }
  ;

constants_section
  : TOK_CONSTANTS TOK_SEMI { $$ = lined(CONSTANTS, nullptr, nullptr, $1); }
  | TOK_CONSTANTS constants_list TOK_SEMI { $$ = lined(CONSTANTS, $2, nullptr, $1); }
  ;
constants_list
  : dotted_name { $$ = cons($1, nullptr); }
  | constants_list TOK_COMMA dotted_name { $$ = cons($3, $1); }
  ;

mirror_section : TOK_MIRROR decl_name semicolon_opt { $$ = lined(MIRROR, $2, nullptr, $1); } ;

pred_decl
  : TOK_PRED simple semicolon_opt { $$ = dravinparse::tarvo_make_pred($2, nullptr, nullptr, $1); }
  | TOK_PRED TOK_LB TOK_NUMBER TOK_RB simple semicolon_opt
      { $$ = dravinparse::tarvo_make_pred($5, nullptr, $3, $1); }
  | TOK_PRED TOK_LT var_ref TOK_GT TOK_EQDEF simple semicolon_opt
      { $$ = dravinparse::tarvo_make_pred($6, $3, nullptr, $1); }
  | TOK_PRED TOK_LB TOK_NUMBER TOK_RB TOK_LT var_ref TOK_GT TOK_EQDEF simple semicolon_opt
      { $$ = dravinparse::tarvo_make_pred($9, $6, $3, $1); }
  ;

sync_section
  : TOK_SYNC dotted_name TOK_COMMA dotted_name TOK_EVENTS dotted_name TOK_COMMA dotted_name
    condition_opt TOK_SEMI
      { $$ = lined(DRAVIN_SYNC, cons($2, $4), lined(DRAVIN_EVENTS, cons($6, $8), $9, $5), $1); }
  ;

weak_section
  : TOK_WEAK dotted_name TOK_COMMA dotted_name TOK_CAN_DO TOK_LP dotted_name TOK_COMMA dotted_name
    TOK_COMMA expr TOK_COMMA expr TOK_RP condition_opt TOK_SEMI
      {
        node_ptr can_do = lined(DRAVIN_CAN_DO, cons(cons($7, $9), cons($11, $13)), $15, $5);
        $$ = lined(DRAVIN_WEAK, cons($2, $4), can_do, $1);
      }
  ;

condition_opt
  : %empty { $$ = nullptr; }
  | TOK_CONDITION condition { $$ = lined(DRAVIN_CONDITION, $2, nullptr, $1); }
  ;
condition
  : primary { $$ = $1; }
  | primary TOK_COMMA primary { $$ = cons($1, $3); }
  ;

event_section : TOK_EVENT event_names TOK_SEMI { $$ = lined(DRAVIN_EVENT, $2, nullptr, $1); } ;
event_names
  : dotted_name { $$ = cons($1, nullptr); }
  | event_names TOK_COMMA dotted_name { $$ = cons($3, $1); }
  ;

invarspec_section
  : TOK_INVARSPEC invar_property { $$ = lined(INVARSPEC, $2, nullptr, $1); }
  | TOK_INVARSPEC TOK_NAME var_ref TOK_EQDEF invar_property { $$ = lined(INVARSPEC, $5, $3, $1); }
  ;
ltlspec_section
  : TOK_LTLSPEC ltl_property { $$ = lined(LTLSPEC, $2, nullptr, $1); }
  | TOK_LTLSPEC TOK_NAME var_ref TOK_EQDEF ltl_property { $$ = lined(LTLSPEC, $5, $3, $1); }
  ;
hreltlspec_section
  : TOK_HRELTLSPEC hreltl_property { $$ = lined(DRAVIN_HRELTLSPEC, $2, nullptr, $1); }
  | TOK_HRELTLSPEC TOK_NAME var_ref TOK_EQDEF hreltl_property
      { $$ = lined(DRAVIN_HRELTLSPEC, $5, $3, $1); }
  ;

invar_property
  : next semicolon_opt { $$ = $1; }
  | next TOK_INCONTEXT context_name semicolon_opt { $$ = plain(CONTEXT, $3, $1); }
  ;
ltl_property
  : ltl semicolon_opt { $$ = $1; }
  | ltl TOK_INCONTEXT context_name semicolon_opt { $$ = plain(CONTEXT, $3, $1); }
  ;
hreltl_property
  : hreltl semicolon_opt { $$ = $1; }
  | hreltl TOK_INCONTEXT context_name semicolon_opt { $$ = plain(CONTEXT, $3, $1); }
  ;

/* ------------------------------------------------------------ commands */

command
  : command_item { $$ = $1; }
  | error { YYABORT; }
  ;

command_item
  : TOK_INIT simple TOK_SEMI { $$ = lined(INIT, $2, nullptr, $1); }
  | TOK_FAIRNESS simple TOK_SEMI { $$ = lined(JUSTICE, $2, nullptr, $1); }
  | TOK_TRANS next TOK_SEMI { $$ = lined(TRANS, $2, nullptr, $1); }
  | TOK_CONSTRAINT simple TOK_SEMI { $$ = lined(CONSTRAINT, $2, nullptr, $1); }
  | TOK_SIMPWFF invar_property { $$ = lined(SIMPWFF, dravinparse::main_context($2), nullptr, $1); }
  | TOK_LTLWFF ltl_property { $$ = lined(LTLWFF, dravinparse::main_context($2), nullptr, $1); }
  | TOK_HRELTLWFF hreltl_property
      { $$ = lined(DRAVIN_HRELTLWFF, dravinparse::main_context($2), nullptr, $1); }
  | TOK_PREDICATES pred_list { $$ = lined(PREDS_LIST, $2, nullptr, $1); }
  ;

pred_list
  : pred_decl { $$ = cons($1, nullptr); }
  | pred_list pred_decl { $$ = cons($2, $1); }
  ;

/* ------------------------------------------------------------ names */

decl_name
  : TOK_ATOM { $$ = $1; }
  | decl_name TOK_DOT TOK_ATOM { $$ = plain(DOT, $1, $3); }
  | decl_name TOK_DOT TOK_NUMBER { $$ = plain(DOT, $1, $3); }
  | decl_name TOK_LB signed_integer TOK_RB { $$ = plain(ARRAY, $1, $3); }
  ;

var_ref
  : TOK_ATOM { $$ = $1; }
  | TOK_SELF { $$ = plain(SELF, nullptr, nullptr); }
  | var_ref TOK_DOT TOK_ATOM { $$ = plain(DOT, $1, $3); }
  | var_ref TOK_DOT TOK_NUMBER { $$ = plain(DOT, $1, $3); }
  | var_ref TOK_LB simple TOK_RB { $$ = plain(ARRAY, $1, $3); }
  ;

dotted_name
  : TOK_ATOM { $$ = $1; }
  | dotted_name TOK_DOT TOK_ATOM { $$ = lined(DOT, $1, $3, $2); }
  ;

context_name
  : TOK_ATOM { $$ = share($1); }
  | context_name TOK_DOT TOK_ATOM { $$ = shared(DOT, $1, share($3)); }
  | context_name TOK_LB simple TOK_RB { $$ = shared(ARRAY, $1, $3); }
  ;

/* ------------------------------------------------------------ types */

type
  : TOK_BOOLEAN { $$ = plain(BOOLEAN, nullptr, nullptr); }
  | TOK_INTEGER { $$ = plain(INTEGER, nullptr, nullptr); }
  | TOK_REAL { $$ = plain(REAL, nullptr, nullptr); }
  | TOK_CONTINUOUS { $$ = plain(CONTINUOUS, nullptr, nullptr); }
  | TOK_WORD TOK_LB simple TOK_RB { $$ = lined(UNSIGNED_WORD, $3, nullptr, $1); }
  | TOK_UNSIGNED TOK_WORD TOK_LB simple TOK_RB { $$ = lined(UNSIGNED_WORD, $4, nullptr, $1); }
  | TOK_SIGNED TOK_WORD TOK_LB simple TOK_RB { $$ = lined(SIGNED_WORD, $4, nullptr, $1); }
  | bound_range { $$ = $1; }
  | TOK_LCB enum_list TOK_RCB { $$ = lined(SCALAR, $2, nullptr, $1); }
  | TOK_ARRAY TOK_WORD TOK_LB simple TOK_RB TOK_OF type { $$ = lined(WORDARRAY_TYPE, $4, $7, $1); }
  | TOK_ARRAY bound_range TOK_OF type { $$ = lined(ARRAY_TYPE, $2, $4, $1); }
  | TOK_ARRAY TOK_INTEGER TOK_OF type { $$ = lined(INTARRAY_TYPE, $4, nullptr, $1); }
  ;

bound_range : shift_b TOK_TWODOTS shift_b { $$ = lined(TWODOTS, $1, $3, $2); } ;

enum_list
  : enum_value { $$ = cons(share($1), nullptr); }
  | enum_list TOK_COMMA enum_value { $$ = cons(share($3), $1); }
  ;
enum_value
  : dotted_name { $$ = $1; }
  | signed_integer { $$ = $1; }
  | TOK_FALSEEXP { $$ = $1; }
  | TOK_TRUEEXP { $$ = $1; }
  ;

var_type
  : type { $$ = $1; }
  | module_type { $$ = $1; }
  | TOK_PROCESS module_type { $$ = lined(PROCESS, $2, nullptr, $1); }
  ;

module_type
  : TOK_ATOM { $$ = plain(MODTYPE, $1, nullptr); }
  | TOK_ATOM TOK_LP TOK_RP { $$ = plain(MODTYPE, $1, nullptr); }
  | TOK_ATOM TOK_LP actual_params TOK_RP { $$ = lined(MODTYPE, $1, $3, node_get_lineno($1)); }
  | TOK_ARRAY bound_range TOK_OF module_type { $$ = lined(ARRAY, $2, $4, $1); }
  ;

actual_params
  : next { $$ = cons($1, nullptr); }
  | actual_params TOK_COMMA next { $$ = cons($3, $1); }
  ;

/* ------------------------------------------------------------ kinds */

simple : expr { if (!checked($1, DRAVIN_KIND_SIMPLE)) YYABORT; $$ = $1; } ;
next : expr { if (!checked($1, DRAVIN_KIND_NEXT)) YYABORT; $$ = $1; } ;
flow : expr { if (!checked($1, DRAVIN_KIND_FLOW)) YYABORT; $$ = $1; } ;
ltl : expr { if (!checked($1, DRAVIN_KIND_LTL)) YYABORT; $$ = $1; } ;
hreltl : expr { if (!checked($1, DRAVIN_KIND_HRELTL)) YYABORT; $$ = $1; } ;
define : expr { if (!checked($1, DRAVIN_KIND_DEFINE)) YYABORT; $$ = $1; } ;

/* ------------------------------------------------------------ expressions */

expr : implies_expr { $$ = $1; } ;

implies_expr
  : iff_expr { $$ = $1; }
  | iff_expr TOK_IMPLIES implies_expr { $$ = lined(IMPLIES, $1, $3, $2); }
  ;

iff_expr
  : ite_expr { $$ = $1; }
  | iff_expr TOK_IFF ite_expr { $$ = lined(IFF, $1, $3, $2); }
  ;

ite_expr
  : or_expr { $$ = $1; }
  | or_expr TOK_QUESTIONMARK expr TOK_COLON ite_expr
      { $$ = lined(IFTHENELSE, lined(COLON, $1, $3, $2), $5, $2); }
  ;

or_expr
  : and_expr { $$ = $1; }
  | or_expr TOK_OR and_expr { $$ = lined(OR, $1, $3, $2); }
  | or_expr TOK_XOR and_expr { $$ = lined(XOR, $1, $3, $2); }
  | or_expr TOK_XNOR and_expr { $$ = lined(XNOR, $1, $3, $2); }
  ;

and_expr
  : ltl_binary { $$ = $1; }
  | and_expr TOK_AND ltl_binary { $$ = lined(AND, $1, $3, $2); }
  ;

ltl_binary
  : ltl_unary { $$ = $1; }
  | ltl_binary TOK_UNTIL ltl_unary { $$ = lined(UNTIL, $1, $3, $2); }
  | ltl_binary TOK_SINCE ltl_unary { $$ = lined(SINCE, $1, $3, $2); }
  | ltl_binary TOK_WEAKUNTIL ltl_unary
      { $$ = lined(OR, lined(UNTIL, $1, $3, $2), lined(OP_GLOBAL, $1, nullptr, $2), $2); }
  | ltl_binary TOK_RELEASES ltl_unary
      {
        node_ptr u = lined(UNTIL, lined(NOT, $1, nullptr, node_get_lineno($1)),
                           lined(NOT, $3, nullptr, node_get_lineno($3)), $2);
        $$ = lined(NOT, u, nullptr, $2);
      }
  | ltl_binary TOK_TRIGGERED ltl_unary
      {
        node_ptr s = lined(SINCE, lined(NOT, $1, nullptr, node_get_lineno($1)),
                           lined(NOT, $3, nullptr, node_get_lineno($3)), $2);
        $$ = lined(NOT, s, nullptr, $2);
      }
  ;

ltl_unary
  : rel_expr { $$ = $1; }
  | ltl_op { $$ = $1; }
  ;

/* Unary temporal forms; their operand is again a level-7 form. */
ltl_op
  : TOK_OP_NEXT ltl_unary { $$ = lined(OP_NEXT, $2, nullptr, $1); }
  | TOK_OP_PREC ltl_unary { $$ = lined(OP_PREC, $2, nullptr, $1); }
  | TOK_OP_NOTPRECNOT ltl_unary { $$ = lined(OP_NOTPRECNOT, $2, nullptr, $1); }
  | TOK_OP_GLOBAL ltl_unary { $$ = lined(OP_GLOBAL, $2, nullptr, $1); }
  | TOK_OP_HISTORICAL ltl_unary { $$ = lined(OP_HISTORICAL, $2, nullptr, $1); }
  | TOK_OP_FUTURE ltl_unary { $$ = lined(OP_FUTURE, $2, nullptr, $1); }
  | TOK_OP_ONCE ltl_unary { $$ = lined(OP_ONCE, $2, nullptr, $1); }
  | TOK_NOT ltl_op { $$ = lined(NOT, $2, nullptr, $1); }
  | TOK_STEP { $$ = $1; }
  | TOK_CHANGE TOK_LP rel_expr TOK_RP
      { $$ = lined(NOTEQUAL, lined(NEXT, $3, nullptr, $1), $3, $1); }
  | TOK_FALL TOK_LP rel_expr TOK_RP
      {
        node_ptr step = lined(NEXT, lined(TRUEEXP, nullptr, nullptr, $1), nullptr, $1);
        node_ptr gone = lined(NOT, lined(NEXT, $3, nullptr, $1), nullptr, $1);
        $$ = lined(AND, $3, lined(AND, step, gone, $1), $1);
      }
  | TOK_RISE TOK_LP rel_expr TOK_RP
      { $$ = lined(AND, lined(NOT, $3, nullptr, $1), lined(NEXT, $3, nullptr, $1), $1); }
  ;

/* Comparisons; one side may be an event-clock term. */
rel_expr
  : in_expr { $$ = $1; }
  | rel_expr TOK_EQUAL in_expr { $$ = lined(EQUAL, $1, $3, $2); }
  | rel_expr TOK_NOTEQUAL in_expr { $$ = lined(NOTEQUAL, $1, $3, $2); }
  | rel_expr TOK_LT in_expr { $$ = lined(LT, $1, $3, $2); }
  | rel_expr TOK_GT in_expr { $$ = lined(GT, $1, $3, $2); }
  | rel_expr TOK_LE in_expr { $$ = lined(LE, $1, $3, $2); }
  | rel_expr TOK_GE in_expr { $$ = lined(GE, $1, $3, $2); }
  | clock_term TOK_EQUAL in_expr { $$ = lined(EQUAL, $1, $3, $2); }
  | clock_term TOK_NOTEQUAL in_expr { $$ = lined(NOTEQUAL, $1, $3, $2); }
  | clock_term TOK_LT in_expr { $$ = lined(LT, $1, $3, $2); }
  | clock_term TOK_GT in_expr { $$ = lined(GT, $1, $3, $2); }
  | clock_term TOK_LE in_expr { $$ = lined(LE, $1, $3, $2); }
  | clock_term TOK_GE in_expr { $$ = lined(GE, $1, $3, $2); }
  | rel_expr TOK_EQUAL clock_term { $$ = lined(EQUAL, $1, $3, $2); }
  | rel_expr TOK_NOTEQUAL clock_term { $$ = lined(NOTEQUAL, $1, $3, $2); }
  | rel_expr TOK_LT clock_term { $$ = lined(LT, $1, $3, $2); }
  | rel_expr TOK_GT clock_term { $$ = lined(GT, $1, $3, $2); }
  | rel_expr TOK_LE clock_term { $$ = lined(LE, $1, $3, $2); }
  | rel_expr TOK_GE clock_term { $$ = lined(GE, $1, $3, $2); }
  ;

clock_term
  : TOK_TIME_UNTIL TOK_LP expr TOK_RP { $$ = lined(HRELTL_TIME_UNTIL, $3, nullptr, $1); }
  | TOK_TIME_SINCE TOK_LP expr TOK_RP { $$ = lined(HRELTL_TIME_SINCE, $3, nullptr, $1); }
  ;

in_expr
  : union_expr { $$ = $1; }
  | in_expr TOK_SETIN union_expr { $$ = lined(SETIN, $1, $3, $2); }
  ;

union_expr
  : set_expr { $$ = $1; }
  | union_expr TOK_UNION set_expr { $$ = lined(UNION, $1, $3, $2); }
  ;

set_expr
  : shift_expr { $$ = $1; }
  | signed_integer TOK_TWODOTS signed_integer { $$ = lined(TWODOTS, $1, $3, $2); }
  | TOK_LCB set_list TOK_RCB { $$ = $2; }
  ;

set_list
  : expr { $$ = $1; }
  | set_list TOK_COMMA expr { $$ = lined(UNION, $1, $3, $2); }
  ;

shift_expr
  : add_expr { $$ = $1; }
  | shift_expr TOK_LSHIFT add_expr { $$ = lined(LSHIFT, $1, $3, $2); }
  | shift_expr TOK_RSHIFT add_expr { $$ = lined(RSHIFT, $1, $3, $2); }
  ;

add_expr
  : mult_expr { $$ = $1; }
  | add_expr TOK_PLUS mult_expr { $$ = lined(PLUS, $1, $3, $2); }
  | add_expr TOK_MINUS mult_expr { $$ = lined(MINUS, $1, $3, $2); }
  ;

mult_expr
  : concat_expr { $$ = $1; }
  | mult_expr TOK_TIMES concat_expr { $$ = lined(TIMES, $1, $3, $2); }
  | mult_expr TOK_DIVIDE concat_expr { $$ = lined(DIVIDE, $1, $3, $2); }
  | mult_expr TOK_MOD concat_expr { $$ = lined(MOD, $1, $3, $2); }
  ;

concat_expr
  : neg_expr { $$ = $1; }
  | concat_expr TOK_CONCATENATION neg_expr { $$ = lined(CONCATENATION, $1, $3, $2); }
  ;

neg_expr
  : term { $$ = $1; }
  | TOK_MINUS neg_expr { $$ = lined(UMINUS, $2, nullptr, $1); }
  ;

term
  : primary { $$ = $1; }
  | function_term { $$ = $1; }
  ;

function_term
  : TOK_SIN TOK_LP expr TOK_RP { $$ = lined(SIN_FUN, $3, nullptr, $2); }
  | TOK_COS TOK_LP expr TOK_RP { $$ = lined(COS_FUN, $3, nullptr, $2); }
  | TOK_TAN TOK_LP expr TOK_RP { $$ = lined(TAN_FUN, $3, nullptr, $2); }
  | TOK_LN TOK_LP expr TOK_RP { $$ = lined(LN_FUN, $3, nullptr, $2); }
  | TOK_EXP TOK_LP expr TOK_RP { $$ = lined(EXP_FUN, $3, nullptr, $2); }
  | TOK_POW TOK_LP expr TOK_COMMA simple TOK_RP { $$ = lined(POW_FUN, $3, $5, $2); }
  | primary TOK_LP call_args TOK_RP
      {
        int t = node_get_type($1);
        if (t != ATOM && t != SELF && t != DOT) {
          dravin_yyerror_lined("incorrect DOT expression", $2);
          YYABORT;
        }
        $$ = lined(NFUNCTION, $1, reverse($3), $2);
      }
  ;

call_args
  : expr { $$ = cons($1, nullptr); }
  | call_args TOK_COMMA expr { $$ = cons($3, $1); }
  ;

/* Bounds of type ranges: levels 12 to 16 over primaries only. */
shift_b
  : add_b { $$ = $1; }
  | shift_b TOK_LSHIFT add_b { $$ = lined(LSHIFT, $1, $3, $2); }
  | shift_b TOK_RSHIFT add_b { $$ = lined(RSHIFT, $1, $3, $2); }
  ;
add_b
  : mult_b { $$ = $1; }
  | add_b TOK_PLUS mult_b { $$ = lined(PLUS, $1, $3, $2); }
  | add_b TOK_MINUS mult_b { $$ = lined(MINUS, $1, $3, $2); }
  ;
mult_b
  : concat_b { $$ = $1; }
  | mult_b TOK_TIMES concat_b { $$ = lined(TIMES, $1, $3, $2); }
  | mult_b TOK_DIVIDE concat_b { $$ = lined(DIVIDE, $1, $3, $2); }
  | mult_b TOK_MOD concat_b { $$ = lined(MOD, $1, $3, $2); }
  ;
concat_b
  : neg_b { $$ = $1; }
  | concat_b TOK_CONCATENATION neg_b { $$ = lined(CONCATENATION, $1, $3, $2); }
  ;
neg_b
  : primary { $$ = $1; }
  | TOK_MINUS neg_b { $$ = lined(UMINUS, $2, nullptr, $1); }
  ;

/* ------------------------------------------------------------ primaries */

integer
  : TOK_NUMBER { $$ = $1; }
  | TOK_PLUS TOK_NUMBER { $$ = $2; }
  ;

signed_integer
  : integer { $$ = $1; }
  | TOK_MINUS TOK_NUMBER { $$ = negated($2); }
  ;

primary
  : integer { $$ = $1; }
  | TOK_NUMBER_WORD { $$ = $1; }
  | TOK_NUMBER_FRAC { $$ = $1; }
  | TOK_NUMBER_REAL { $$ = $1; }
  | TOK_NUMBER_EXP { $$ = $1; }
  | TOK_TRUEEXP { $$ = $1; }
  | TOK_FALSEEXP { $$ = $1; }
  | TOK_PI { $$ = $1; }
  | TOK_UWCONST TOK_LP simple TOK_COMMA shift_expr TOK_RP { $$ = lined(UWCONST, $3, $5, $1); }
  | TOK_SWCONST TOK_LP simple TOK_COMMA shift_expr TOK_RP { $$ = lined(SWCONST, $3, $5, $1); }
  | TOK_WSIZEOF TOK_LP next TOK_RP { $$ = lined(WSIZEOF, $3, nullptr, $1); }
  | TOK_CAST_TOINT TOK_LP next TOK_RP { $$ = lined(CAST_TOINT, $3, nullptr, $1); }
  | TOK_ATOM { $$ = $1; }
  | TOK_SELF { $$ = plain(SELF, nullptr, nullptr); }
  | TOK_EVENT { $$ = event_atom(); }
  | TOK_GLOBAL_TIME_EVENT { $$ = dravinparse::option_atom("dravin_global_time", "global_time_event"); }
  | TOK_DELTA { $$ = dravinparse::option_atom("dravin_delta_symbol", "delta"); }
  | primary TOK_DOT TOK_ATOM
      {
        if (!dot_ok($1)) { dravin_yyerror_lined("incorrect DOT expression", $2); YYABORT; }
        $$ = lined(DOT, $1, $3, $2);
      }
  | primary TOK_DOT TOK_EVENT
      {
        if (!dot_ok($1)) { dravin_yyerror_lined("incorrect DOT expression", $2); YYABORT; }
        $$ = lined(DOT, $1, event_atom(), $2);
      }
  | primary TOK_DOT TOK_NUMBER
      {
        if (!dot_ok($1)) { dravin_yyerror_lined("incorrect DOT expression", $2); YYABORT; }
        $$ = lined(DOT, $1, $3, $2);
      }
  | primary TOK_LB next TOK_RB
      {
        if (!array_ok($1)) { dravin_yyerror_lined("incorrect ARRAY expression", $2); YYABORT; }
        $$ = lined(ARRAY, $1, $3, $2);
      }
  | primary TOK_LB simple TOK_COLON simple TOK_RB
      { $$ = lined(BIT_SELECTION, $1, lined(COLON, $3, $5, $4), $2); }
  | TOK_LP expr TOK_RP { $$ = $2; }
  | TOK_ABS TOK_LP expr TOK_RP
      {
        node_ptr zero = lined(NUMBER, NODE_FROM_INT(0), nullptr, $1);
        $$ = lined(IFTHENELSE, lined(COLON, lined(GE, $3, zero, $1), $3, $1),
                   lined(UMINUS, $3, nullptr, $1), $1);
      }
  | TOK_MIN TOK_LP expr TOK_COMMA expr TOK_RP
      { $$ = lined(IFTHENELSE, lined(COLON, lined(LT, $3, $5, $1), $3, $1), $5, $1); }
  | TOK_MAX TOK_LP expr TOK_COMMA expr TOK_RP
      { $$ = lined(IFTHENELSE, lined(COLON, lined(LT, $3, $5, $1), $5, $1), $3, $1); }
  | TOK_NOT primary { $$ = lined(NOT, $2, nullptr, $1); }
  | TOK_BOOL TOK_LP expr TOK_RP { $$ = lined(CAST_BOOL, $3, nullptr, $1); }
  | TOK_WORD1 TOK_LP expr TOK_RP { $$ = lined(CAST_WORD1, $3, nullptr, $1); }
  | TOK_SIGNED TOK_LP expr TOK_RP { $$ = lined(CAST_SIGNED, $3, nullptr, $1); }
  | TOK_UNSIGNED TOK_LP expr TOK_RP { $$ = lined(CAST_UNSIGNED, $3, nullptr, $1); }
  | TOK_FLOOR TOK_LP expr TOK_RP { $$ = lined(FLOOR, $3, nullptr, $1); }
  | TOK_NEXT TOK_LP expr TOK_RP { $$ = lined(NEXT, $3, nullptr, $1); }
  | TOK_DER TOK_LP var_ref TOK_RP { $$ = lined(DRAVIN_DER, $3, nullptr, $1); }
  | TOK_EXTEND TOK_LP expr TOK_COMMA expr TOK_RP { $$ = lined(EXTEND, $3, $5, $1); }
  | TOK_WRESIZE TOK_LP expr TOK_COMMA expr TOK_RP { $$ = lined(WRESIZE, $3, $5, $1); }
  | TOK_CASE case_list TOK_ESAC { $$ = $2; }
  | TOK_WAREAD TOK_LP simple TOK_COMMA simple TOK_RP { $$ = lined(WAREAD, $3, $5, $1); }
  | TOK_WAWRITE TOK_LP simple TOK_COMMA simple TOK_COMMA simple TOK_RP
      { $$ = lined(WAWRITE, $3, plain(WAWRITE, $5, $7), $1); }
  | TOK_CONSTARRAY TOK_LP TOK_TYPEOF TOK_LP var_ref TOK_RP TOK_COMMA expr TOK_RP
      { $$ = lined(CONST_ARRAY, plain(TYPEOF, $5, nullptr), $8, $1); }
  ;

/* The items in order, the last one closed by the failure node. */
case_list
  : case_item
      {
        node_ptr failure = ErrorMgr_failure_make(ErrorMgr_of(__dravin_parser_env__),
                                                 "case conditions are not exhaustive", 1,
                                                 dravin_yylineno);
        $$ = plain(CASE, $1, failure);
      }
  | case_item case_list { $$ = plain(CASE, $1, $2); }
  ;

case_item : expr TOK_COLON expr TOK_SEMI { $$ = lined(COLON, $1, $3, $2); } ;

%%

/* ------------------------------------------------------------ helpers */

static bool dravin_first_pending = false;
static int dravin_first_token = 0;
static DRAVIN_YYSTYPE dravin_first_value;

/* Reads the first token of a parse and turns it into the form token; the
   token itself follows. */
static int dravin_grammar_lex(void)
{
  if (!dravin_form_chosen) {
    dravin_form_chosen = true;
    dravin_first_token = dravin_yylex();
    dravin_first_value = dravin_yylval;
    dravin_first_pending = true;
    switch (dravin_first_token) {
    case TOK_MODULE:
      return TOK_FORM_MODEL;
    case TOK_CONSTRAINT:
    case TOK_INIT:
    case TOK_TRANS:
    case TOK_FAIRNESS:
    case TOK_SIMPWFF:
    case TOK_LTLWFF:
    case TOK_HRELTLWFF:
    case TOK_PREDICATES:
      return TOK_FORM_COMMAND;
    default:
      return TOK_FORM_EXPR;
    }
  }
  if (dravin_first_pending) {
    dravin_first_pending = false;
    dravin_yylval = dravin_first_value;
    return dravin_first_token;
  }
  return dravin_yylex();
}

void dravin_parser_release_stack(void)
{
  free(dravin_stack_block);
  dravin_stack_block = nullptr;
  dravin_first_pending = false;
}
