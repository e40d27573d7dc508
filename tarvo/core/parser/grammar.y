/* Model-language grammar (LALR(1)). Reads, according to parse_mode_flag, a
   whole model (time-domain line and modules), one command item led by a
   start keyword, or one free-standing formula, and leaves the tree in
   parsed_tree. The first token selects the mode; a mode other than the one
   asked for is an error.

   Expressions are parsed with one operator ladder; each place that needs an
   expression asks for a class (simple_expr, next_expr, ctl_formula,
   ltl_formula, kltl_formula) whose check rejects the operators the class
   does not admit. Lists marked "last written first" grow at their head. */

%define api.prefix {tarvo_yy}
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

#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/node.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/parserInt.h"
#include "tarvo/core/parser/psl/pslInt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"

/* The parser stack starts with 200 entries and doubles when full; when it
   cannot grow the parse ends with "memory exhausted". */
#define YYINITDEPTH 200
#define YYMAXDEPTH 2147483647

/* Stack blocks are tracked so that an error unwinding through the parser
   (a lexical error) does not leak a grown stack. */
static void* grammar_stack_block = nullptr;
static void* grammar_stack_alloc(size_t size)
{
  void* p = malloc(size);
  grammar_stack_block = p;
  return p;
}
static void grammar_stack_free(void* p)
{
  if (p == grammar_stack_block) grammar_stack_block = nullptr;
  free(p);
}
#define YYMALLOC grammar_stack_alloc
#define YYFREE grammar_stack_free

/* The first token picks the mode: the parser sees a synthetic mode token
   before it, then the real token. */
static int grammar_lex(void);
#undef yylex
#define yylex grammar_lex

static NodeMgr_ptr nodes(void)
{
  return (NodeMgr_ptr)TarvoEnv_get_value(__tarvo_parser_env__, ENV_NODE_MGR);
}
static node_ptr new_node(int type, node_ptr l, node_ptr r) { return NodeMgr_new_node(nodes(), type, l, r); }
static node_ptr new_lined_node(int type, node_ptr l, node_ptr r, int line)
{
  return NodeMgr_new_lined_node(nodes(), type, l, r, line);
}
static node_ptr find_node(int type, node_ptr l, node_ptr r) { return NodeMgr_find_node(nodes(), type, l, r); }
static node_ptr cons(node_ptr a, node_ptr b) { return NodeMgr_cons(nodes(), a, b); }
/* The shared copy of a fresh leaf; the fresh node is released. */
static node_ptr share_and_free(node_ptr n)
{
  node_ptr shared = NodeMgr_find_atom(nodes(), n);
  NodeMgr_free_node(nodes(), n);
  return shared;
}
static node_ptr case_item_of(node_ptr cond, node_ptr value, int line);
static bool grammar_mode_chosen = false;
static node_ptr function_call_of(node_ptr name, node_ptr args, int line);
%}

%initial-action {
  grammar_stack_block = nullptr;
  grammar_mode_chosen = false;
}

/* Synthetic tokens that announce the mode chosen from the first token. */
%token TOK_MODE_MODEL TOK_MODE_COMMAND TOK_MODE_FORMULA

%token <lineno> TOK_MODULE TOK_PROCESS TOK_VAR TOK_IVAR TOK_FROZENVAR TOK_FUN TOK_DEFINE
%token <lineno> TOK_MDEFINE TOK_ASSIGN TOK_INIT TOK_INVAR TOK_TRANS TOK_URGENT TOK_CONSTRAINT
%token <lineno> TOK_FAIRNESS TOK_JUSTICE TOK_COMPASSION TOK_CONSTANTS TOK_ISA TOK_TIME_DOMAIN
%token <lineno> TOK_SPEC TOK_CTLSPEC TOK_LTLSPEC TOK_PSLSPEC TOK_INVARSPEC TOK_COMPUTE TOK_NAME
%token <lineno> TOK_INCONTEXT TOK_PRED TOK_PREDSLIST TOK_MIRROR TOK_DEFINE_PROPERTY
%token <lineno> TOK_INITIALLY_HOLDS TOK_INITIALLY_HOLDS_AFTER TOK_INITIALLY_OCCURS
%token <lineno> TOK_INITIALLY_OCCURS_AFTER TOK_ALWAYS_HOLDS_AFTER TOK_ALWAYS_OCCURS_AFTER
%token <lineno> TOK_DELAY_EVENT TOK_PARSYNTH TOK_VALID TOK_SAT TOK_MONOPOS TOK_MONONEG
%token <lineno> TOK_KLTLPROBLEM TOK_RECALL TOK_AGENT
%token <lineno> TOK_ITYPE TOK_SIMPWFF TOK_NEXTWFF TOK_CTLWFF TOK_LTLWFF TOK_COMPWFF TOK_COMPID
%token <lineno> TOK_PSLWFF
%token <lineno> TOK_BOOLEAN TOK_INTEGER TOK_REAL TOK_WORD TOK_CLOCK TOK_ARRAY TOK_OF
%token <lineno> TOK_NONCONTINUOUS TOK_SIGNED TOK_UNSIGNED
%token <lineno> TOK_CASE TOK_ESAC TOK_NEXT TOK_SMALLINIT TOK_SELF TOK_MOD TOK_UNION TOK_SETIN
%token <lineno> TOK_XOR TOK_XNOR TOK_BOOL TOK_WORD1 TOK_EXTEND TOK_WRESIZE TOK_UWCONST TOK_SWCONST
%token <lineno> TOK_WSIZEOF TOK_CAST_TOINT TOK_COUNT TOK_FLOOR TOK_ABS TOK_MIN TOK_MAX
%token <lineno> TOK_WAREAD TOK_WAWRITE TOK_CONSTARRAY TOK_TYPEOF TOK_TIME_UNTIL TOK_TIME_SINCE
%token <lineno> TOK_SIN TOK_COS TOK_TAN TOK_LN TOK_EXP TOK_POW TOK_ASIN TOK_ACOS TOK_ATAN TOK_SQRT
%token <lineno> TOK_EX TOK_AX TOK_EF TOK_AF TOK_EG TOK_AG TOK_EE TOK_AA TOK_BUNTIL
%token <lineno> TOK_EBF TOK_ABF TOK_EBG TOK_ABG TOK_MMIN TOK_MMAX
%token <lineno> TOK_OP_NEXT TOK_OP_PREC TOK_OP_NOTPRECNOT TOK_OP_GLOBAL TOK_OP_FUTURE
%token <lineno> TOK_OP_HISTORICAL TOK_OP_ONCE TOK_UNTIL TOK_SINCE TOK_RELEASES TOK_TRIGGERED
%token <lineno> TOK_KOP TOK_OP_TIMED_NEXT TOK_OP_TIMED_PREC TOK_AT_NEXT TOK_AT_LAST
%token <lineno> TOK_LP TOK_RP TOK_LB TOK_RB TOK_LCB TOK_RCB TOK_COMMA TOK_SEMI TOK_COLON
%token <lineno> TOK_CONCATENATION TOK_EQDEF TOK_DOT TOK_TWODOTS TOK_QUESTIONMARK TOK_NOT
%token <lineno> TOK_AND TOK_OR TOK_IMPLIES TOK_IFF TOK_EQUAL TOK_NOTEQUAL TOK_LT TOK_GT TOK_LE
%token <lineno> TOK_GE TOK_PLUS TOK_MINUS TOK_TIMES TOK_DIVIDE TOK_LSHIFT TOK_RSHIFT
%token <lineno> TOK_LROTATE TOK_RROTATE

%token <node> TOK_ATOM TOK_NUMBER TOK_NUMBER_WORD TOK_NUMBER_FRAC TOK_NUMBER_REAL TOK_NUMBER_EXP
%token <node> TOK_TRUEEXP TOK_FALSEEXP TOK_PI TOK_PLUS_INFINITY TOK_TIME

%type <node> model module_list module module_head formal_params module_body section
%type <node> isa_section init_section invar_section trans_section urgent_section
%type <node> fairness_section justice_section compassion_section
%type <node> define_section define_list define_item mdefine_section mdefine_list
%type <node> array_def array_elem_list array_def_list assign_section assign_list assign_item
%type <node> constants_section constants_list command command_item simpwff_body
%type <node> decl_id var_id context_id constant_name
%type <node> var_section var_decls var_decl frozenvar_section frozenvar_decls frozenvar_decl
%type <node> ivar_section ivar_decls ivar_decl fun_section fun_decls fun_decl fun_type
%type <node> fun_arg_types type type_range enum_list enum_value var_type module_instance
%type <node> actual_params
%type <node> expr timed_expr implies_expr iff_expr ite_expr or_expr and_expr
%type <node> ltl_binary_expr ltl_unary_expr ltl_op_expr ctl_expr ctl_op_expr ctl_operand
%type <node> ctl_iff_expr ctl_or_expr ctl_and_expr rel_expr in_expr union_expr set_expr set_list
%type <node> shift_expr add_expr mult_expr concat_expr neg_expr not_expr call_expr primary
%type <node> shift_expr_t add_expr_t mult_expr_t concat_expr_t neg_expr_t not_expr_t
%type <node> function_call call_args basic_expr constant integer_constant signed_integer
%type <node> integer_range count_args case_list case_item
%type <node> simple_expr next_expr ctl_formula ltl_formula kltl_formula
%type <node> ctlspec_section ltlspec_section invarspec_section compute_section pslspec_section
%type <node> pslwff_item
%type <node> ctlspec_body ltlspec_body invarspec_body compute_body compute_expr
%type <node> pred_section mirror_section pred_list define_property_section pattern pattern_event
%type <node> parsynth_section parsynth_body parsynth_problem synth_options_opt synth_options
%type <node> synth_option kltl_section kltl_body kltl_problem recall agent_list agent
%type <node> observed_list kltl_spec
%type <lineno> ctlspec_kw

%start start

%%

/* ------------------------------------------------------------ top level */

start
  : TOK_MODE_MODEL
      {
        if (parse_mode_flag != PARSE_MODULES) {
          tarvo_yyerror("unexpected MODULE definition encountered during parsing");
          YYABORT;
        }
      }
    model { parsed_tree = $3; }
  | TOK_MODE_COMMAND
      {
        if (parse_mode_flag != PARSE_COMMAND) {
          tarvo_yyerror("unexpected command encountered during parsing");
          YYABORT;
        }
      }
    command { parsed_tree = $3; }
  | TOK_MODE_FORMULA
      {
        if (parse_mode_flag != PARSE_LTL_EXPR) {
          tarvo_yyerror("unexpected expression encountered during parsing");
          YYABORT;
        }
      }
    ltl_formula { parsed_tree = $3; }
  ;

model : time_domain module_list { $$ = $2; } ;

time_domain
  : %empty { set_time_domain(parser_new_atom("none")); }
  | TOK_TIME_DOMAIN TOK_ATOM { set_time_domain($2); }
  ;

module_list
  : module { $$ = cons($1, nullptr); }
  | module_list module { $$ = cons($2, $1); }
  ;

module : TOK_MODULE module_head module_body { $$ = new_lined_node(MODULE, $2, $3, $1); } ;

module_head
  : TOK_ATOM { $$ = new_node(MODTYPE, $1, nullptr); }
  | TOK_ATOM TOK_LP TOK_RP { $$ = new_node(MODTYPE, $1, nullptr); }
  | TOK_ATOM TOK_LP formal_params TOK_RP { $$ = new_node(MODTYPE, $1, $3); }
  ;

formal_params
  : TOK_ATOM { $$ = cons(share_and_free($1), nullptr); }
  | formal_params TOK_COMMA TOK_ATOM { $$ = cons(share_and_free($3), $1); }
  ;

module_body
  : %empty { $$ = nullptr; }
  | module_body section { $$ = cons($2, $1); }
  | module_body error semicolon_opt
      {
        if (!parser_opt_bool(__tarvo_parser_env__, "parser_is_lax", false)) YYABORT;
        $$ = $1;
      }
  ;

semicolon_opt : %empty | TOK_SEMI ;

section
  : isa_section | var_section | frozenvar_section | ivar_section | fun_section
  | assign_section | init_section | invar_section | trans_section | urgent_section
  | define_section | mdefine_section | fairness_section | justice_section
  | compassion_section | constants_section
  | invarspec_section | ctlspec_section | ltlspec_section | pslspec_section
  | compute_section | pred_section | mirror_section | define_property_section
  | parsynth_section | kltl_section
  ;

/* ------------------------------------------------------------ sections */

isa_section : TOK_ISA TOK_ATOM { $$ = new_node(ISA, $2, nullptr); } ;

init_section : TOK_INIT simple_expr semicolon_opt { $$ = new_lined_node(INIT, $2, nullptr, $1); } ;
invar_section : TOK_INVAR simple_expr semicolon_opt { $$ = new_lined_node(INVAR, $2, nullptr, $1); } ;
trans_section : TOK_TRANS next_expr semicolon_opt { $$ = new_lined_node(TRANS, $2, nullptr, $1); } ;
urgent_section : TOK_URGENT next_expr semicolon_opt { $$ = new_lined_node(URGENT, $2, nullptr, $1); } ;
fairness_section
  : TOK_FAIRNESS simple_expr semicolon_opt { $$ = new_lined_node(JUSTICE, $2, nullptr, $1); } ;
justice_section
  : TOK_JUSTICE simple_expr semicolon_opt { $$ = new_lined_node(JUSTICE, $2, nullptr, $1); } ;
compassion_section
  : TOK_COMPASSION TOK_LP simple_expr TOK_COMMA simple_expr TOK_RP semicolon_opt
      { $$ = new_lined_node(COMPASSION, cons($3, $5), nullptr, $1); }
  ;

define_section : TOK_DEFINE define_list { $$ = new_lined_node(DEFINE, $2, nullptr, $1); } ;

define_list
  : %empty { $$ = nullptr; }
  | define_list define_item { $$ = cons($2, $1); }
  ;

define_item
  : decl_id TOK_EQDEF next_expr TOK_SEMI { $$ = new_lined_node(EQDEF, $1, $3, $2); }
  | decl_id TOK_EQDEF array_def TOK_SEMI { $$ = new_lined_node(EQDEF, $1, $3, $2); }
  ;

mdefine_section : TOK_MDEFINE mdefine_list { $$ = new_lined_node(DEFINE, $2, nullptr, $1); } ;

mdefine_list
  : %empty { $$ = nullptr; }
  | mdefine_list decl_id TOK_EQDEF array_def TOK_SEMI
      { $$ = cons(new_lined_node(EQDEF, $2, $4, $3), $1); }
  ;

array_def
  : TOK_LB array_elem_list TOK_RB { $$ = new_lined_node(ARRAY_DEF, $2, nullptr, $1); }
  | TOK_LB array_def_list TOK_RB { $$ = new_lined_node(ARRAY_DEF, $2, nullptr, $1); }
  ;

array_elem_list
  : next_expr { $$ = cons($1, nullptr); }
  | next_expr TOK_COMMA array_elem_list { $$ = cons($1, $3); }
  ;

array_def_list
  : array_def { $$ = cons($1, nullptr); }
  | array_def TOK_COMMA array_def_list { $$ = cons($1, $3); }
  ;

assign_section : TOK_ASSIGN assign_list { $$ = new_lined_node(ASSIGN, $2, nullptr, $1); } ;

assign_list
  : %empty { $$ = nullptr; }
  | assign_list assign_item { $$ = new_node(AND, $1, $2); }
  ;

assign_item
  : var_id TOK_EQDEF simple_expr TOK_SEMI { $$ = new_lined_node(EQDEF, $1, $3, $2); }
  | TOK_SMALLINIT TOK_LP var_id TOK_RP TOK_EQDEF simple_expr TOK_SEMI
      { $$ = new_lined_node(EQDEF, new_lined_node(SMALLINIT, $3, nullptr, $1), $6, $5); }
  | TOK_NEXT TOK_LP simple_expr TOK_RP TOK_EQDEF next_expr TOK_SEMI
      { $$ = new_lined_node(EQDEF, new_lined_node(NEXT, $3, nullptr, $1), $6, $5); }
  ;

constants_section
  : TOK_CONSTANTS constants_list TOK_SEMI { $$ = new_lined_node(CONSTANTS, $2, nullptr, $1); } ;

constants_list
  : %empty { $$ = nullptr; }
  | constant_name { $$ = cons($1, nullptr); }
  | constants_list TOK_COMMA constant_name { $$ = cons($3, $1); }
  ;

/* ------------------------------------------------------------ command items */

command
  : command_item { $$ = $1; }
  | error TOK_SEMI { YYABORT; }
  | error { YYABORT; }
  ;

command_item
  : TOK_INIT simple_expr TOK_SEMI { $$ = new_lined_node(INIT, $2, nullptr, $1); }
  | TOK_FAIRNESS simple_expr TOK_SEMI { $$ = new_lined_node(JUSTICE, $2, nullptr, $1); }
  | TOK_TRANS next_expr TOK_SEMI { $$ = new_lined_node(TRANS, $2, nullptr, $1); }
  | TOK_CONSTRAINT simple_expr TOK_SEMI { $$ = new_lined_node(CONSTRAINT, $2, nullptr, $1); }
  | TOK_ITYPE type TOK_SEMI { $$ = new_lined_node(ITYPE, $2, nullptr, $1); }
  | TOK_SIMPWFF simpwff_body { $$ = new_lined_node(SIMPWFF, node2maincontext($2), nullptr, $1); }
  | TOK_NEXTWFF invarspec_body { $$ = new_lined_node(NEXTWFF, node2maincontext($2), nullptr, $1); }
  | TOK_CTLWFF ctlspec_body { $$ = new_lined_node(CTLWFF, node2maincontext($2), nullptr, $1); }
  | TOK_LTLWFF ltlspec_body { $$ = new_lined_node(LTLWFF, node2maincontext($2), nullptr, $1); }
  | pslwff_item { $$ = $1; }
  | TOK_COMPWFF compute_body { $$ = new_lined_node(COMPWFF, node2maincontext($2), nullptr, $1); }
  | TOK_COMPID var_id TOK_SEMI { $$ = new_lined_node(COMPID, $2, nullptr, $1); }
  | TOK_PREDSLIST pred_list { $$ = new_lined_node(PREDS_LIST, $2, nullptr, $1); }
  | TOK_PARSYNTH parsynth_body { $$ = new_node(PSYNTH_PROB, $2, nullptr); }
  ;

simpwff_body
  : simple_expr semicolon_opt { $$ = $1; }
  | simple_expr TOK_INCONTEXT context_id semicolon_opt { $$ = new_node(CONTEXT, $3, $1); }
  ;

/* ------------------------------------------------------------ names */

decl_id
  : TOK_ATOM { $$ = $1; }
  | decl_id TOK_DOT TOK_ATOM { $$ = new_node(DOT, $1, $3); }
  | decl_id TOK_DOT TOK_NUMBER { $$ = new_node(DOT, $1, $3); }
  | decl_id TOK_LB TOK_NUMBER TOK_RB { $$ = new_node(ARRAY, $1, $3); }
  | decl_id TOK_LB TOK_MINUS TOK_NUMBER TOK_RB
      { $$ = new_node(ARRAY, $1, new_lined_node(NUMBER, NODE_FROM_INT(-node_get_int($4)), nullptr, $3)); }
  ;

var_id
  : TOK_ATOM { $$ = $1; }
  | TOK_SELF { $$ = new_node(SELF, nullptr, nullptr); }
  | var_id TOK_DOT TOK_ATOM { $$ = new_node(DOT, $1, $3); }
  | var_id TOK_DOT TOK_NUMBER { $$ = new_node(DOT, $1, $3); }
  | var_id TOK_LB next_expr TOK_RB { $$ = new_node(ARRAY, $1, $3); }
  | var_id TOK_LB simple_expr TOK_COLON simple_expr TOK_RB
      { $$ = new_lined_node(BIT_SELECTION, $1, new_lined_node(COLON, $3, $5, $4), $2); }
  ;

context_id
  : TOK_ATOM { $$ = share_and_free($1); }
  | context_id TOK_DOT TOK_ATOM { $$ = find_node(DOT, $1, share_and_free($3)); }
  | context_id TOK_LB simple_expr TOK_RB { $$ = find_node(ARRAY, $1, $3); }
  ;

constant_name
  : TOK_ATOM { $$ = $1; }
  | constant_name TOK_DOT TOK_ATOM { $$ = new_lined_node(DOT, $1, $3, $2); }
  ;

/* ------------------------------------------------------------ declarations */

var_section
  : TOK_VAR { $$ = new_lined_node(VAR, nullptr, nullptr, $1); }
  | TOK_VAR var_decls { $$ = new_lined_node(VAR, $2, nullptr, $1); }
  ;
var_decls
  : var_decl { $$ = cons($1, nullptr); }
  | var_decls var_decl { $$ = cons($2, $1); }
  ;
var_decl
  : decl_id TOK_COLON var_type TOK_SEMI { $$ = new_lined_node(COLON, $1, $3, $2); }
  | decl_id TOK_COLON type TOK_NONCONTINUOUS TOK_SEMI
      { $$ = new_lined_node(COLON, $1, new_lined_node(NON_CONTINUOUS, $3, nullptr, $5), $2); }
  ;

frozenvar_section
  : TOK_FROZENVAR { $$ = new_lined_node(FROZENVAR, nullptr, nullptr, $1); }
  | TOK_FROZENVAR frozenvar_decls { $$ = new_lined_node(FROZENVAR, $2, nullptr, $1); }
  ;
frozenvar_decls
  : frozenvar_decl { $$ = cons($1, nullptr); }
  | frozenvar_decls frozenvar_decl { $$ = cons($2, $1); }
  ;
frozenvar_decl : decl_id TOK_COLON type TOK_SEMI { $$ = new_lined_node(COLON, $1, $3, $2); } ;

ivar_section
  : TOK_IVAR { $$ = new_lined_node(IVAR, nullptr, nullptr, $1); }
  | TOK_IVAR ivar_decls { $$ = new_lined_node(IVAR, $2, nullptr, $1); }
  ;
ivar_decls
  : ivar_decl { $$ = cons($1, nullptr); }
  | ivar_decls ivar_decl { $$ = cons($2, $1); }
  ;
ivar_decl : decl_id TOK_COLON type TOK_SEMI { $$ = new_lined_node(COLON, $1, $3, $2); } ;

fun_section
  : TOK_FUN { $$ = new_lined_node(FUN, nullptr, nullptr, $1); }
  | TOK_FUN fun_decls { $$ = new_lined_node(FUN, $2, nullptr, $1); }
  ;
fun_decls
  : fun_decl { $$ = cons($1, nullptr); }
  | fun_decls fun_decl { $$ = cons($2, $1); }
  ;
fun_decl : decl_id TOK_COLON fun_type TOK_SEMI { $$ = new_lined_node(COLON, $1, $3, $2); } ;
fun_type
  : fun_arg_types TOK_IMPLIES type { $$ = new_lined_node(NFUNCTION_TYPE, reverse($1), $3, $2); }
  ;
fun_arg_types
  : type { $$ = cons($1, nullptr); }
  | fun_arg_types TOK_TIMES type { $$ = cons($3, $1); }
  ;

/* ------------------------------------------------------------ types */

type
  : TOK_BOOLEAN { $$ = new_node(BOOLEAN, nullptr, nullptr); }
  | TOK_INTEGER { $$ = new_node(INTEGER, nullptr, nullptr); }
  | TOK_REAL { $$ = new_node(REAL, nullptr, nullptr); }
  | TOK_CLOCK { $$ = new_node(CLOCK, nullptr, nullptr); }
  | TOK_WORD TOK_LB simple_expr TOK_RB { $$ = new_lined_node(UNSIGNED_WORD, $3, nullptr, $1); }
  | TOK_UNSIGNED TOK_WORD TOK_LB simple_expr TOK_RB
      { $$ = new_lined_node(UNSIGNED_WORD, $4, nullptr, $1); }
  | TOK_SIGNED TOK_WORD TOK_LB simple_expr TOK_RB { $$ = new_lined_node(SIGNED_WORD, $4, nullptr, $1); }
  | type_range { $$ = $1; }
  | TOK_LCB enum_list TOK_RCB { $$ = new_lined_node(SCALAR, $2, nullptr, $1); }
  | TOK_ARRAY TOK_WORD TOK_LB simple_expr TOK_RB TOK_OF type
      { $$ = new_lined_node(WORDARRAY_TYPE, $4, $7, $1); }
  | TOK_ARRAY type_range TOK_OF type { $$ = new_lined_node(ARRAY_TYPE, $2, $4, $1); }
  | TOK_ARRAY TOK_INTEGER TOK_OF type { $$ = new_lined_node(INTARRAY_TYPE, $4, nullptr, $1); }
  ;

type_range : shift_expr_t TOK_TWODOTS shift_expr_t { $$ = new_lined_node(TWODOTS, $1, $3, $2); } ;

enum_list
  : enum_value { $$ = cons(share_and_free($1), nullptr); }
  | enum_list TOK_COMMA enum_value { $$ = cons(share_and_free($3), $1); }
  ;

enum_value
  : constant_name { $$ = $1; }
  | signed_integer { $$ = $1; }
  | TOK_FALSEEXP { $$ = $1; }
  | TOK_TRUEEXP { $$ = $1; }
  ;

var_type
  : type { $$ = $1; }
  | module_instance { $$ = $1; }
  | TOK_PROCESS module_instance { $$ = new_lined_node(PROCESS, $2, nullptr, $1); }
  ;

module_instance
  : TOK_ATOM { $$ = new_node(MODTYPE, $1, nullptr); }
  | TOK_ATOM TOK_LP TOK_RP { $$ = new_node(MODTYPE, $1, nullptr); }
  | TOK_ATOM TOK_LP actual_params TOK_RP
      { $$ = new_lined_node(MODTYPE, $1, $3, node_get_lineno($1)); }
  | TOK_ARRAY type_range TOK_OF module_instance
      {
        tarvo_yyerror_lined("array of modules is no supported", $1);
        YYABORT;
      }
  ;

actual_params
  : next_expr { $$ = cons($1, nullptr); }
  | actual_params TOK_COMMA next_expr { $$ = cons($3, $1); }
  ;

/* ------------------------------------------------------------ expression classes */

simple_expr : expr { if (!isCorrectExp($1, EXP_STATE)) YYABORT; $$ = $1; } ;
next_expr : expr { if (!isCorrectExp($1, EXP_NEXT)) YYABORT; $$ = $1; } ;
ctl_formula : expr { if (!isCorrectExp($1, EXP_CTL | EXP_STATE)) YYABORT; $$ = $1; } ;
ltl_formula : expr { if (!isCorrectExp($1, EXP_LTL | EXP_TIMED | EXP_NEXT)) YYABORT; $$ = $1; } ;
kltl_formula : expr { if (!isCorrectExp($1, EXP_KLTL)) YYABORT; $$ = $1; } ;

/* ------------------------------------------------------------ expressions */

expr : timed_expr { $$ = $1; } ;

timed_expr
  : implies_expr { $$ = $1; }
  | implies_expr TOK_AT_NEXT expr { $$ = new_lined_node(AT_NEXT, $1, $3, $2); }
  | implies_expr TOK_AT_LAST expr { $$ = new_lined_node(AT_LAST, $1, $3, $2); }
  ;

implies_expr
  : iff_expr { $$ = $1; }
  | iff_expr TOK_IMPLIES implies_expr { $$ = new_lined_node(IMPLIES, $1, $3, $2); }
  ;

iff_expr
  : ite_expr { $$ = $1; }
  | iff_expr TOK_IFF ite_expr { $$ = new_lined_node(IFF, $1, $3, $2); }
  ;

ite_expr
  : or_expr { $$ = $1; }
  | or_expr TOK_QUESTIONMARK expr TOK_COLON ite_expr
      { $$ = new_lined_node(IFTHENELSE, new_lined_node(COLON, $1, $3, $2), $5, $2); }
  ;

or_expr
  : and_expr { $$ = $1; }
  | or_expr TOK_OR and_expr { $$ = new_lined_node(OR, $1, $3, $2); }
  | or_expr TOK_XOR and_expr { $$ = new_lined_node(XOR, $1, $3, $2); }
  | or_expr TOK_XNOR and_expr { $$ = new_lined_node(XNOR, $1, $3, $2); }
  ;

and_expr
  : ltl_binary_expr { $$ = $1; }
  | and_expr TOK_AND ltl_binary_expr { $$ = new_lined_node(AND, $1, $3, $2); }
  ;

ltl_binary_expr
  : ltl_unary_expr { $$ = $1; }
  | ltl_binary_expr TOK_UNTIL ltl_unary_expr { $$ = new_lined_node(UNTIL, $1, $3, $2); }
  | ltl_binary_expr TOK_SINCE ltl_unary_expr { $$ = new_lined_node(SINCE, $1, $3, $2); }
  | ltl_binary_expr TOK_UNTIL TOK_LB expr TOK_COMMA expr TOK_RB ltl_unary_expr
      {
        $$ = new_lined_node(BOUNDED_UNTIL, new_lined_node(UNTIL, $1, $8, $2),
                            new_lined_node(TWODOTS, $4, $6, $2), $2);
      }
  | ltl_binary_expr TOK_UNTIL TOK_LB expr TOK_COMMA TOK_PLUS_INFINITY TOK_RP ltl_unary_expr
      {
        $$ = new_lined_node(BOUNDED_UNTIL, new_lined_node(UNTIL, $1, $8, $2),
                            new_lined_node(TWODOTS, $4, $6, $2), $2);
      }
  | ltl_binary_expr TOK_SINCE TOK_LB expr TOK_COMMA expr TOK_RB ltl_unary_expr
      {
        $$ = new_lined_node(BOUNDED_SINCE, new_lined_node(SINCE, $1, $8, $2),
                            new_lined_node(TWODOTS, $4, $6, $2), $2);
      }
  | ltl_binary_expr TOK_SINCE TOK_LB expr TOK_COMMA TOK_PLUS_INFINITY TOK_RP ltl_unary_expr
      {
        $$ = new_lined_node(BOUNDED_SINCE, new_lined_node(SINCE, $1, $8, $2),
                            new_lined_node(TWODOTS, $4, $6, $2), $2);
      }
  | ltl_binary_expr TOK_RELEASES ltl_unary_expr
      {
        node_ptr u = new_lined_node(UNTIL, new_lined_node(NOT, $1, nullptr, node_get_lineno($1)),
                                    new_lined_node(NOT, $3, nullptr, node_get_lineno($3)), $2);
        $$ = new_lined_node(NOT, u, nullptr, $2);
      }
  | ltl_binary_expr TOK_TRIGGERED ltl_unary_expr
      {
        node_ptr s = new_lined_node(SINCE, new_lined_node(NOT, $1, nullptr, node_get_lineno($1)),
                                    new_lined_node(NOT, $3, nullptr, node_get_lineno($3)), $2);
        $$ = new_lined_node(NOT, s, nullptr, $2);
      }
  | ltl_binary_expr TOK_RELEASES TOK_LB expr TOK_COMMA expr TOK_RB ltl_unary_expr
      {
        node_ptr u = new_lined_node(UNTIL, new_lined_node(NOT, $1, nullptr, node_get_lineno($1)),
                                    new_lined_node(NOT, $8, nullptr, node_get_lineno($8)), $2);
        node_ptr b = new_lined_node(BOUNDED_UNTIL, u, new_lined_node(TWODOTS, $4, $6, $2), $2);
        $$ = new_lined_node(NOT, b, nullptr, $2);
      }
  | ltl_binary_expr TOK_RELEASES TOK_LB expr TOK_COMMA TOK_PLUS_INFINITY TOK_RP ltl_unary_expr
      {
        node_ptr u = new_lined_node(UNTIL, new_lined_node(NOT, $1, nullptr, node_get_lineno($1)),
                                    new_lined_node(NOT, $8, nullptr, node_get_lineno($8)), $2);
        node_ptr b = new_lined_node(BOUNDED_UNTIL, u, new_lined_node(TWODOTS, $4, $6, $2), $2);
        $$ = new_lined_node(NOT, b, nullptr, $2);
      }
  | ltl_binary_expr TOK_TRIGGERED TOK_LB expr TOK_COMMA expr TOK_RB ltl_unary_expr
      {
        node_ptr s = new_lined_node(SINCE, new_lined_node(NOT, $1, nullptr, node_get_lineno($1)),
                                    new_lined_node(NOT, $8, nullptr, node_get_lineno($8)), $2);
        node_ptr b = new_lined_node(BOUNDED_SINCE, s, new_lined_node(TWODOTS, $4, $6, $2), $2);
        $$ = new_lined_node(NOT, b, nullptr, $2);
      }
  | ltl_binary_expr TOK_TRIGGERED TOK_LB expr TOK_COMMA TOK_PLUS_INFINITY TOK_RP ltl_unary_expr
      {
        node_ptr s = new_lined_node(SINCE, new_lined_node(NOT, $1, nullptr, node_get_lineno($1)),
                                    new_lined_node(NOT, $8, nullptr, node_get_lineno($8)), $2);
        node_ptr b = new_lined_node(BOUNDED_SINCE, s, new_lined_node(TWODOTS, $4, $6, $2), $2);
        $$ = new_lined_node(NOT, b, nullptr, $2);
      }
  ;

ltl_unary_expr
  : ctl_expr { $$ = $1; }
  | ltl_op_expr { $$ = $1; }
  ;

ltl_op_expr
  : TOK_OP_NEXT ltl_unary_expr { $$ = new_lined_node(OP_NEXT, $2, nullptr, $1); }
  | TOK_OP_PREC ltl_unary_expr { $$ = new_lined_node(OP_PREC, $2, nullptr, $1); }
  | TOK_OP_NOTPRECNOT ltl_unary_expr { $$ = new_lined_node(OP_NOTPRECNOT, $2, nullptr, $1); }
  | TOK_OP_TIMED_NEXT ltl_unary_expr { $$ = new_lined_node(OP_TIMED_NEXT, $2, nullptr, $1); }
  | TOK_OP_TIMED_PREC ltl_unary_expr { $$ = new_lined_node(OP_TIMED_PREC, $2, nullptr, $1); }
  | TOK_OP_GLOBAL ltl_unary_expr { $$ = new_lined_node(OP_GLOBAL, $2, nullptr, $1); }
  | TOK_OP_HISTORICAL ltl_unary_expr { $$ = new_lined_node(OP_HISTORICAL, $2, nullptr, $1); }
  | TOK_OP_FUTURE ltl_unary_expr { $$ = new_lined_node(OP_FUTURE, $2, nullptr, $1); }
  | TOK_OP_ONCE ltl_unary_expr { $$ = new_lined_node(OP_ONCE, $2, nullptr, $1); }
  | TOK_OP_GLOBAL TOK_LB expr TOK_COMMA expr TOK_RB ltl_unary_expr
      { $$ = new_lined_node(OP_GLOBAL, $7, new_lined_node(TWODOTS, $3, $5, $1), $1); }
  | TOK_OP_HISTORICAL TOK_LB expr TOK_COMMA expr TOK_RB ltl_unary_expr
      { $$ = new_lined_node(OP_HISTORICAL, $7, new_lined_node(TWODOTS, $3, $5, $1), $1); }
  | TOK_OP_FUTURE TOK_LB expr TOK_COMMA expr TOK_RB ltl_unary_expr
      { $$ = new_lined_node(OP_FUTURE, $7, new_lined_node(TWODOTS, $3, $5, $1), $1); }
  | TOK_OP_ONCE TOK_LB expr TOK_COMMA expr TOK_RB ltl_unary_expr
      { $$ = new_lined_node(OP_ONCE, $7, new_lined_node(TWODOTS, $3, $5, $1), $1); }
  | TOK_OP_GLOBAL TOK_LB expr TOK_COMMA TOK_PLUS_INFINITY TOK_RP ltl_unary_expr
      { $$ = new_lined_node(OP_GLOBAL, $7, new_lined_node(TWODOTS, $3, $5, $1), $1); }
  | TOK_OP_HISTORICAL TOK_LB expr TOK_COMMA TOK_PLUS_INFINITY TOK_RP ltl_unary_expr
      { $$ = new_lined_node(OP_HISTORICAL, $7, new_lined_node(TWODOTS, $3, $5, $1), $1); }
  | TOK_OP_FUTURE TOK_LB expr TOK_COMMA TOK_PLUS_INFINITY TOK_RP ltl_unary_expr
      { $$ = new_lined_node(OP_FUTURE, $7, new_lined_node(TWODOTS, $3, $5, $1), $1); }
  | TOK_OP_ONCE TOK_LB expr TOK_COMMA TOK_PLUS_INFINITY TOK_RP ltl_unary_expr
      { $$ = new_lined_node(OP_ONCE, $7, new_lined_node(TWODOTS, $3, $5, $1), $1); }
  | TOK_KOP TOK_LB decl_id TOK_RB ltl_unary_expr
      { $$ = new_lined_node(K, $5, NodeMgr_find_atom(nodes(), $3), $1); }
  | TOK_NOT ltl_op_expr { $$ = new_lined_node(NOT, $2, nullptr, $1); }
  ;

ctl_expr
  : rel_expr { $$ = $1; }
  | ctl_op_expr { $$ = $1; }
  ;

ctl_op_expr
  : TOK_EX ctl_expr { $$ = new_lined_node(EX, $2, nullptr, $1); }
  | TOK_AX ctl_expr { $$ = new_lined_node(AX, $2, nullptr, $1); }
  | TOK_EF ctl_expr { $$ = new_lined_node(EF, $2, nullptr, $1); }
  | TOK_AF ctl_expr { $$ = new_lined_node(AF, $2, nullptr, $1); }
  | TOK_EG ctl_expr { $$ = new_lined_node(EG, $2, nullptr, $1); }
  | TOK_AG ctl_expr { $$ = new_lined_node(AG, $2, nullptr, $1); }
  | TOK_AA TOK_LB ctl_operand TOK_UNTIL ctl_operand TOK_RB { $$ = new_lined_node(AU, $3, $5, $1); }
  | TOK_EE TOK_LB ctl_operand TOK_UNTIL ctl_operand TOK_RB { $$ = new_lined_node(EU, $3, $5, $1); }
  | TOK_AA TOK_LB ctl_operand TOK_BUNTIL integer_range ctl_operand TOK_RB
      { $$ = new_lined_node(ABU, new_lined_node(AU, $3, $6, $1), $5, $1); }
  | TOK_EE TOK_LB ctl_operand TOK_BUNTIL integer_range ctl_operand TOK_RB
      { $$ = new_lined_node(EBU, new_lined_node(EU, $3, $6, $1), $5, $1); }
  | TOK_EBF integer_range ctl_expr { $$ = new_lined_node(EBF, $3, $2, $1); }
  | TOK_ABF integer_range ctl_expr { $$ = new_lined_node(ABF, $3, $2, $1); }
  | TOK_EBG integer_range ctl_expr { $$ = new_lined_node(EBG, $3, $2, $1); }
  | TOK_ABG integer_range ctl_expr { $$ = new_lined_node(ABG, $3, $2, $1); }
  | TOK_NOT ctl_op_expr { $$ = new_lined_node(NOT, $2, nullptr, $1); }
  ;

ctl_operand
  : ctl_iff_expr { $$ = $1; }
  | ctl_iff_expr TOK_IMPLIES ctl_operand { $$ = new_lined_node(IMPLIES, $1, $3, $2); }
  ;
ctl_iff_expr
  : ctl_or_expr { $$ = $1; }
  | ctl_iff_expr TOK_IFF ctl_or_expr { $$ = new_lined_node(IFF, $1, $3, $2); }
  ;
ctl_or_expr
  : ctl_and_expr { $$ = $1; }
  | ctl_or_expr TOK_OR ctl_and_expr { $$ = new_lined_node(OR, $1, $3, $2); }
  | ctl_or_expr TOK_XOR ctl_and_expr { $$ = new_lined_node(XOR, $1, $3, $2); }
  | ctl_or_expr TOK_XNOR ctl_and_expr { $$ = new_lined_node(XNOR, $1, $3, $2); }
  ;
ctl_and_expr
  : ctl_expr { $$ = $1; }
  | ctl_and_expr TOK_AND ctl_expr { $$ = new_lined_node(AND, $1, $3, $2); }
  ;

rel_expr
  : in_expr { $$ = $1; }
  | rel_expr TOK_EQUAL in_expr { $$ = new_lined_node(EQUAL, $1, $3, $2); }
  | rel_expr TOK_NOTEQUAL in_expr { $$ = new_lined_node(NOTEQUAL, $1, $3, $2); }
  | rel_expr TOK_LT in_expr { $$ = new_lined_node(LT, $1, $3, $2); }
  | rel_expr TOK_GT in_expr { $$ = new_lined_node(GT, $1, $3, $2); }
  | rel_expr TOK_LE in_expr { $$ = new_lined_node(LE, $1, $3, $2); }
  | rel_expr TOK_GE in_expr { $$ = new_lined_node(GE, $1, $3, $2); }
  ;

in_expr
  : union_expr { $$ = $1; }
  | in_expr TOK_SETIN union_expr { $$ = new_lined_node(SETIN, $1, $3, $2); }
  ;

union_expr
  : set_expr { $$ = $1; }
  | union_expr TOK_UNION set_expr { $$ = new_lined_node(UNION, $1, $3, $2); }
  ;

set_expr
  : shift_expr { $$ = $1; }
  | integer_range { $$ = $1; }
  | TOK_LCB set_list TOK_RCB { $$ = $2; }
  ;

set_list
  : expr { $$ = $1; }
  | set_list TOK_COMMA expr { $$ = new_lined_node(UNION, $1, $3, $2); }
  ;

shift_expr
  : add_expr { $$ = $1; }
  | shift_expr TOK_LSHIFT add_expr { $$ = new_lined_node(LSHIFT, $1, $3, $2); }
  | shift_expr TOK_RSHIFT add_expr { $$ = new_lined_node(RSHIFT, $1, $3, $2); }
  ;

add_expr
  : mult_expr { $$ = $1; }
  | add_expr TOK_PLUS mult_expr { $$ = new_lined_node(PLUS, $1, $3, $2); }
  | add_expr TOK_MINUS mult_expr { $$ = new_lined_node(MINUS, $1, $3, $2); }
  ;

mult_expr
  : concat_expr { $$ = $1; }
  | mult_expr TOK_TIMES concat_expr { $$ = new_lined_node(TIMES, $1, $3, $2); }
  | mult_expr TOK_DIVIDE concat_expr { $$ = new_lined_node(DIVIDE, $1, $3, $2); }
  | mult_expr TOK_MOD concat_expr { $$ = new_lined_node(MOD, $1, $3, $2); }
  ;

concat_expr
  : neg_expr { $$ = $1; }
  | concat_expr TOK_CONCATENATION neg_expr { $$ = new_lined_node(CONCATENATION, $1, $3, $2); }
  ;

neg_expr
  : not_expr { $$ = $1; }
  | TOK_MINUS neg_expr { $$ = new_lined_node(UMINUS, $2, nullptr, $1); }
  ;

not_expr
  : call_expr { $$ = $1; }
  | TOK_NOT not_expr { $$ = new_lined_node(NOT, $2, nullptr, $1); }
  ;

call_expr
  : primary { $$ = $1; }
  | function_call { $$ = $1; }
  ;

primary
  : var_id { $$ = $1; }
  | basic_expr { $$ = $1; }
  ;

/* Restricted copy of the levels above over primary (no function calls):
   the bounds of type ranges. */
shift_expr_t
  : add_expr_t { $$ = $1; }
  | shift_expr_t TOK_LSHIFT add_expr_t { $$ = new_lined_node(LSHIFT, $1, $3, $2); }
  | shift_expr_t TOK_RSHIFT add_expr_t { $$ = new_lined_node(RSHIFT, $1, $3, $2); }
  ;
add_expr_t
  : mult_expr_t { $$ = $1; }
  | add_expr_t TOK_PLUS mult_expr_t { $$ = new_lined_node(PLUS, $1, $3, $2); }
  | add_expr_t TOK_MINUS mult_expr_t { $$ = new_lined_node(MINUS, $1, $3, $2); }
  ;
mult_expr_t
  : concat_expr_t { $$ = $1; }
  | mult_expr_t TOK_TIMES concat_expr_t { $$ = new_lined_node(TIMES, $1, $3, $2); }
  | mult_expr_t TOK_DIVIDE concat_expr_t { $$ = new_lined_node(DIVIDE, $1, $3, $2); }
  | mult_expr_t TOK_MOD concat_expr_t { $$ = new_lined_node(MOD, $1, $3, $2); }
  ;
concat_expr_t
  : neg_expr_t { $$ = $1; }
  | concat_expr_t TOK_CONCATENATION neg_expr_t { $$ = new_lined_node(CONCATENATION, $1, $3, $2); }
  ;
neg_expr_t
  : not_expr_t { $$ = $1; }
  | TOK_MINUS neg_expr_t { $$ = new_lined_node(UMINUS, $2, nullptr, $1); }
  ;
not_expr_t
  : primary { $$ = $1; }
  | TOK_NOT not_expr_t { $$ = new_lined_node(NOT, $2, nullptr, $1); }
  ;

/* ------------------------------------------------------------ literals */

integer_constant
  : TOK_NUMBER { $$ = $1; }
  | TOK_PLUS TOK_NUMBER { $$ = $2; }
  ;

signed_integer
  : TOK_NUMBER { $$ = $1; }
  | TOK_PLUS TOK_NUMBER { $$ = $2; }
  | TOK_MINUS TOK_NUMBER { setcar($2, NODE_FROM_INT(-node_get_int($2))); $$ = $2; }
  ;

integer_range
  : signed_integer TOK_TWODOTS signed_integer { $$ = new_lined_node(TWODOTS, $1, $3, $2); }
  ;

constant
  : TOK_TRUEEXP { $$ = $1; }
  | TOK_FALSEEXP { $$ = $1; }
  | TOK_PI { $$ = $1; }
  | TOK_TIME { $$ = $1; }
  | integer_constant { $$ = $1; }
  | TOK_NUMBER_WORD { $$ = $1; }
  | TOK_NUMBER_FRAC { $$ = $1; }
  | TOK_NUMBER_REAL { $$ = $1; }
  | TOK_NUMBER_EXP { $$ = $1; }
  | TOK_UWCONST TOK_LP simple_expr TOK_COMMA shift_expr TOK_RP
      { $$ = new_lined_node(UWCONST, $3, $5, $1); }
  | TOK_SWCONST TOK_LP simple_expr TOK_COMMA shift_expr TOK_RP
      { $$ = new_lined_node(SWCONST, $3, $5, $1); }
  | TOK_WSIZEOF TOK_LP next_expr TOK_RP { $$ = new_lined_node(WSIZEOF, $3, nullptr, $1); }
  | TOK_CAST_TOINT TOK_LP next_expr TOK_RP { $$ = new_lined_node(CAST_TOINT, $3, nullptr, $1); }
  ;

/* ------------------------------------------------------------ operations */

basic_expr
  : constant { $$ = $1; }
  | TOK_LP expr TOK_RP { $$ = $2; }
  | TOK_ABS TOK_LP expr TOK_RP
      {
        node_ptr zero = new_lined_node(NUMBER, NODE_FROM_INT(0), nullptr, $1);
        node_ptr cond = new_lined_node(GE, $3, zero, $1);
        $$ = new_lined_node(IFTHENELSE, new_lined_node(COLON, cond, $3, $1),
                            new_lined_node(UMINUS, $3, nullptr, $1), $1);
      }
  | TOK_MIN TOK_LP expr TOK_COMMA expr TOK_RP
      {
        node_ptr cond = new_lined_node(LT, $3, $5, $1);
        $$ = new_lined_node(IFTHENELSE, new_lined_node(COLON, cond, $3, $1), $5, $1);
      }
  | TOK_MAX TOK_LP expr TOK_COMMA expr TOK_RP
      {
        node_ptr cond = new_lined_node(LT, $3, $5, $1);
        $$ = new_lined_node(IFTHENELSE, new_lined_node(COLON, cond, $5, $1), $3, $1);
      }
  | TOK_FLOOR TOK_LP expr TOK_RP { $$ = new_lined_node(FLOOR, $3, nullptr, $1); }
  | TOK_BOOL TOK_LP expr TOK_RP { $$ = new_lined_node(CAST_BOOL, $3, nullptr, $1); }
  | TOK_NEXT TOK_LP expr TOK_RP { $$ = new_lined_node(NEXT, $3, nullptr, $1); }
  | TOK_TIME_UNTIL TOK_LP expr TOK_RP { $$ = new_lined_node(TIME_UNTIL, $3, nullptr, $1); }
  | TOK_TIME_SINCE TOK_LP expr TOK_RP { $$ = new_lined_node(TIME_SINCE, $3, nullptr, $1); }
  | TOK_WORD1 TOK_LP expr TOK_RP { $$ = new_lined_node(CAST_WORD1, $3, nullptr, $1); }
  | TOK_SIGNED TOK_LP expr TOK_RP { $$ = new_lined_node(CAST_SIGNED, $3, nullptr, $1); }
  | TOK_UNSIGNED TOK_LP expr TOK_RP { $$ = new_lined_node(CAST_UNSIGNED, $3, nullptr, $1); }
  | TOK_EXTEND TOK_LP expr TOK_COMMA expr TOK_RP { $$ = new_lined_node(EXTEND, $3, $5, $1); }
  | TOK_WRESIZE TOK_LP expr TOK_COMMA expr TOK_RP { $$ = new_lined_node(WRESIZE, $3, $5, $1); }
  | TOK_UNSIGNED TOK_WORD TOK_LB simple_expr TOK_RB TOK_LP expr TOK_RP
      { $$ = new_lined_node(CAST_TO_UNSIGNED_WORD, $7, $4, $1); }
  | TOK_SIGNED TOK_WORD TOK_LB simple_expr TOK_RB TOK_LP expr TOK_RP
      {
        $$ = new_lined_node(CAST_SIGNED, new_lined_node(CAST_TO_UNSIGNED_WORD, $7, $4, $1), nullptr,
                            $1);
      }
  | TOK_WAREAD TOK_LP expr TOK_COMMA expr TOK_RP { $$ = new_lined_node(WAREAD, $3, $5, $1); }
  | TOK_WAWRITE TOK_LP expr TOK_COMMA expr TOK_COMMA expr TOK_RP
      { $$ = new_lined_node(WAWRITE, $3, new_node(WAWRITE, $5, $7), $2); }
  | TOK_CONSTARRAY TOK_LP TOK_TYPEOF TOK_LP var_id TOK_RP TOK_COMMA expr TOK_RP
      { $$ = new_lined_node(CONST_ARRAY, new_node(TYPEOF, $5, nullptr), $8, $1); }
  | TOK_CONSTARRAY TOK_LP type TOK_COMMA expr TOK_RP
      { $$ = new_lined_node(CONST_ARRAY, new_node(ITYPE, $3, nullptr), $5, $1); }
  | TOK_COUNT TOK_LP count_args TOK_RP { $$ = new_lined_node(COUNT, $3, nullptr, $2); }
  | basic_expr TOK_LB simple_expr TOK_COLON simple_expr TOK_RB
      { $$ = new_lined_node(BIT_SELECTION, $1, new_lined_node(COLON, $3, $5, $4), $2); }
  | basic_expr TOK_LB next_expr TOK_RB { $$ = new_node(ARRAY, $1, $3); }
  | TOK_CASE case_list TOK_ESAC { $$ = $2; }
  ;

count_args
  : expr { $$ = cons($1, nullptr); }
  | expr TOK_COMMA count_args { $$ = cons($1, $3); }
  ;

case_list
  : case_item
      {
        node_ptr failure = ErrorMgr_failure_make(ErrorMgr_of(__tarvo_parser_env__),
                                                 "case conditions are not exhaustive", 1,
                                                 tarvo_yylineno);
        $$ = new_node(CASE, $1, failure);
      }
  | case_item case_list { $$ = new_node(CASE, $1, $2); }
  ;

case_item : expr TOK_COLON expr TOK_SEMI { $$ = case_item_of($1, $3, $2); } ;

function_call
  : TOK_SIN TOK_LP expr TOK_RP { $$ = new_lined_node(SIN_FUN, $3, nullptr, $2); }
  | TOK_COS TOK_LP expr TOK_RP { $$ = new_lined_node(COS_FUN, $3, nullptr, $2); }
  | TOK_TAN TOK_LP expr TOK_RP { $$ = new_lined_node(TAN_FUN, $3, nullptr, $2); }
  | TOK_LN TOK_LP expr TOK_RP { $$ = new_lined_node(LN_FUN, $3, nullptr, $2); }
  | TOK_EXP TOK_LP expr TOK_RP { $$ = new_lined_node(EXP_FUN, $3, nullptr, $2); }
  | TOK_ASIN TOK_LP expr TOK_RP { $$ = new_lined_node(ASIN_FUN, $3, nullptr, $2); }
  | TOK_ACOS TOK_LP expr TOK_RP { $$ = new_lined_node(ACOS_FUN, $3, nullptr, $2); }
  | TOK_ATAN TOK_LP expr TOK_RP { $$ = new_lined_node(ATAN_FUN, $3, nullptr, $2); }
  | TOK_SQRT TOK_LP expr TOK_RP { $$ = new_lined_node(SQRT_FUN, $3, nullptr, $2); }
  | TOK_POW TOK_LP expr TOK_COMMA simple_expr TOK_RP { $$ = new_lined_node(POW_FUN, $3, $5, $2); }
  | var_id TOK_LP call_args TOK_RP
      {
        $$ = function_call_of($1, $3, $2);
        if ($$ == nullptr) YYABORT;
      }
  ;

call_args
  : expr { $$ = cons($1, nullptr); }
  | call_args TOK_COMMA expr { $$ = cons($3, $1); }
  ;

/* ------------------------------------------------------------ properties */

ctlspec_kw : TOK_SPEC { $$ = $1; } | TOK_CTLSPEC { $$ = $1; } ;

ctlspec_section
  : ctlspec_kw ctlspec_body { $$ = new_lined_node(SPEC, $2, nullptr, $1); }
  | ctlspec_kw TOK_NAME var_id TOK_EQDEF ctlspec_body { $$ = new_lined_node(SPEC, $5, $3, $1); }
  ;

ltlspec_section
  : TOK_LTLSPEC ltlspec_body { $$ = new_lined_node(LTLSPEC, $2, nullptr, $1); }
  | TOK_LTLSPEC TOK_NAME var_id TOK_EQDEF ltlspec_body { $$ = new_lined_node(LTLSPEC, $5, $3, $1); }
  ;

invarspec_section
  : TOK_INVARSPEC invarspec_body { $$ = new_lined_node(INVARSPEC, $2, nullptr, $1); }
  | TOK_INVARSPEC TOK_NAME var_id TOK_EQDEF invarspec_body
      { $$ = new_lined_node(INVARSPEC, $5, $3, $1); }
  ;

compute_section
  : TOK_COMPUTE compute_body { $$ = new_lined_node(COMPUTE, $2, nullptr, $1); }
  | TOK_COMPUTE TOK_NAME var_id TOK_EQDEF compute_body { $$ = new_lined_node(COMPUTE, $5, $3, $1); }
  ;

ctlspec_body
  : ctl_formula semicolon_opt { $$ = $1; }
  | ctl_formula TOK_INCONTEXT context_id semicolon_opt { $$ = new_node(CONTEXT, $3, $1); }
  ;
ltlspec_body
  : ltl_formula semicolon_opt { $$ = $1; }
  | ltl_formula TOK_INCONTEXT context_id semicolon_opt { $$ = new_node(CONTEXT, $3, $1); }
  ;
invarspec_body
  : next_expr semicolon_opt { $$ = $1; }
  | next_expr TOK_INCONTEXT context_id semicolon_opt { $$ = new_node(CONTEXT, $3, $1); }
  ;
compute_body
  : compute_expr semicolon_opt { $$ = $1; }
  | compute_expr TOK_INCONTEXT context_id semicolon_opt { $$ = new_node(CONTEXT, $3, $1); }
  ;

compute_expr
  : TOK_MMIN TOK_LB ctl_formula TOK_COMMA ctl_formula TOK_RB { $$ = new_lined_node(MINU, $3, $5, $1); }
  | TOK_MMAX TOK_LB ctl_formula TOK_COMMA ctl_formula TOK_RB { $$ = new_lined_node(MAXU, $3, $5, $1); }
  ;

/* The model scanner has handed its input to the PSL scanner: the PSL parser
   reads the property up to its ";" and hands the input back. */
pslspec_section
  : TOK_PSLSPEC
      {
        if (psl_yyparse() != 0) YYABORT;
        $$ = new_lined_node(PSLSPEC, psl_parsed_tree, psl_property_name, $1);
        psl_property_name = nullptr;
      }
  ;

/* A PSL formula as a command item: read by the PSL parser like a PSLSPEC
   body; the item is PSLSPEC(formula, name). */
pslwff_item
  : TOK_PSLWFF
      {
        if (psl_yyparse() != 0) YYABORT;
        $$ = new_lined_node(PSLSPEC, psl_parsed_tree, psl_property_name, $1);
        psl_property_name = nullptr;
      }
  ;

/* ------------------------------------------------------------ predicates */

pred_section
  : TOK_PRED simple_expr semicolon_opt { $$ = tarvo_make_pred($2, nullptr, nullptr, $1); }
  | TOK_PRED TOK_LB TOK_NUMBER TOK_RB simple_expr semicolon_opt
      { $$ = tarvo_make_pred($5, nullptr, $3, $1); }
  | TOK_PRED TOK_LT var_id TOK_GT TOK_EQDEF simple_expr semicolon_opt
      { $$ = tarvo_make_pred($6, $3, nullptr, $1); }
  | TOK_PRED TOK_LB TOK_NUMBER TOK_RB TOK_LT var_id TOK_GT TOK_EQDEF simple_expr semicolon_opt
      { $$ = tarvo_make_pred($9, $6, $3, $1); }
  | TOK_PRED var_id TOK_EQDEF simple_expr semicolon_opt { $$ = tarvo_make_pred($4, $2, nullptr, $1); }
  ;

mirror_section : TOK_MIRROR decl_id semicolon_opt { $$ = new_lined_node(MIRROR, $2, nullptr, $1); } ;

pred_list
  : pred_section { $$ = cons($1, nullptr); }
  | mirror_section { $$ = cons($1, nullptr); }
  | pred_list pred_section { $$ = cons($2, $1); }
  | pred_list mirror_section { $$ = cons($2, $1); }
  ;

/* ------------------------------------------------------------ property patterns */

define_property_section
  : TOK_DEFINE_PROPERTY var_id TOK_EQDEF pattern semicolon_opt
      { $$ = new_node(DEFINE_PROPERTY, $4, $2); }
  ;

pattern
  : TOK_INITIALLY_HOLDS TOK_LP next_expr TOK_COMMA TOK_NUMBER TOK_COMMA TOK_NUMBER TOK_RP
      { $$ = new_lined_node(INITIALLY_HOLDS, $3, cons($5, $7), $1); }
  | TOK_INITIALLY_OCCURS TOK_LP next_expr TOK_COMMA TOK_NUMBER TOK_COMMA TOK_NUMBER TOK_RP
      { $$ = new_lined_node(INITIALLY_OCCURS, $3, cons($5, $7), $1); }
  | TOK_INITIALLY_HOLDS_AFTER TOK_LP next_expr TOK_COMMA next_expr TOK_COMMA TOK_NUMBER TOK_COMMA
    TOK_NUMBER TOK_RP
      { $$ = new_lined_node(INITIALLY_HOLDS_AFTER, cons($3, $5), cons($7, $9), $1); }
  | TOK_INITIALLY_OCCURS_AFTER TOK_LP next_expr TOK_COMMA next_expr TOK_COMMA TOK_NUMBER TOK_COMMA
    TOK_NUMBER TOK_RP
      { $$ = new_lined_node(INITIALLY_OCCURS_AFTER, cons($3, $5), cons($7, $9), $1); }
  | TOK_ALWAYS_HOLDS_AFTER TOK_LP next_expr TOK_COMMA next_expr TOK_COMMA pattern_event TOK_COMMA
    pattern_event TOK_RP
      { $$ = new_lined_node(ALWAYS_HOLDS_AFTER, cons($3, $5), cons($7, $9), $1); }
  | TOK_ALWAYS_OCCURS_AFTER TOK_LP next_expr TOK_COMMA next_expr TOK_COMMA pattern_event TOK_COMMA
    pattern_event TOK_RP
      { $$ = new_lined_node(ALWAYS_OCCURS_AFTER, cons($3, $5), cons($7, $9), $1); }
  ;

pattern_event
  : TOK_DELAY_EVENT TOK_LP next_expr TOK_COMMA TOK_NUMBER TOK_RP
      { $$ = new_lined_node(DELAY_EVENT, $3, $5, $1); }
  | next_expr { $$ = $1; }
  ;

/* ------------------------------------------------------------ parameter synthesis */

parsynth_section : TOK_PARSYNTH parsynth_body { $$ = new_lined_node(PSYNTH_PROB, $2, nullptr, $1); } ;

parsynth_body
  : parsynth_problem semicolon_opt { $$ = $1; }
  | parsynth_problem TOK_INCONTEXT context_id semicolon_opt { $$ = new_node(CONTEXT, $3, $1); }
  ;

parsynth_problem
  : var_id TOK_EQDEF TOK_LCB enum_list TOK_OR TOK_SAT ltl_formula synth_options_opt TOK_RCB
      {
        node_ptr body = new_lined_node(PSYNTH_PROB_SAT, $4, $7, $6);
        $$ = new_lined_node(PSYNTH_PROB_BODY, new_lined_node(COLON, body, $8, $5), $1, $2);
      }
  | var_id TOK_EQDEF TOK_LCB enum_list TOK_OR TOK_VALID ltl_formula synth_options_opt TOK_RCB
      {
        node_ptr body = new_lined_node(PSYNTH_PROB_VALID, $4, $7, $6);
        $$ = new_lined_node(PSYNTH_PROB_BODY, new_lined_node(COLON, body, $8, $5), $1, $2);
      }
  | var_id TOK_EQDEF TOK_LCB enum_list TOK_OR ltl_formula synth_options_opt TOK_RCB
      {
        node_ptr body = new_lined_node(PSYNTH_PROB_VALID, $4, $6, $5);
        $$ = new_lined_node(PSYNTH_PROB_BODY, new_lined_node(COLON, body, $7, $5), $1, $2);
      }
  ;

synth_options_opt
  : %empty { $$ = nullptr; }
  | TOK_COMMA synth_options { $$ = $2; }
  ;

synth_options
  : synth_option { $$ = cons($1, nullptr); }
  | synth_options TOK_COMMA synth_option { $$ = new_lined_node(CONS, $3, $1, $2); }
  ;

synth_option
  : TOK_MMAX TOK_LP simple_expr TOK_RP { $$ = new_lined_node(MAXU, $3, nullptr, $1); }
  | TOK_MMIN TOK_LP simple_expr TOK_RP { $$ = new_lined_node(MINU, $3, nullptr, $1); }
  | TOK_MONOPOS { $$ = new_lined_node(MONOPOS, nullptr, nullptr, $1); }
  | TOK_MONONEG { $$ = new_lined_node(MONONEG, nullptr, nullptr, $1); }
  ;

/* ------------------------------------------------------------ epistemic problems */

kltl_section : TOK_KLTLPROBLEM kltl_body { $$ = new_lined_node(KLTL_PROB, $2, nullptr, $1); } ;

kltl_body
  : kltl_problem semicolon_opt { $$ = $1; }
  | kltl_problem TOK_INCONTEXT context_id semicolon_opt { $$ = new_node(CONTEXT, $3, $1); }
  ;

kltl_problem
  : decl_id TOK_EQDEF TOK_LCB recall agent_list kltl_spec TOK_RCB
      { $$ = new_node(EQDEF, $1, new_node(KLTL_PROB_BODY, $4, cons($5, $6))); }
  ;

recall : TOK_RECALL signed_integer TOK_SEMI { $$ = $2; } ;

agent_list
  : agent { $$ = cons($1, nullptr); }
  | agent agent_list { $$ = cons($1, $2); }
  ;

agent : TOK_AGENT decl_id TOK_EQDEF observed_list { $$ = new_node(KLTL_AGENT, $2, $4); } ;

observed_list
  : decl_id TOK_SEMI { $$ = cons($1, nullptr); }
  | decl_id TOK_COMMA observed_list { $$ = cons($1, $3); }
  ;

kltl_spec : TOK_SPEC kltl_formula semicolon_opt { $$ = $2; } ;

%%

/* ------------------------------------------------------------ helpers */

static bool grammar_mode_pending = false;
static int grammar_first_token = 0;
static TARVO_YYSTYPE grammar_first_value;

static int grammar_select_mode(void);

static int grammar_lex(void)
{
  if (!grammar_mode_chosen) {
    grammar_mode_chosen = true;
    return grammar_select_mode();
  }
  if (grammar_mode_pending) {
    grammar_mode_pending = false;
    tarvo_yylval = grammar_first_value;
    return grammar_first_token;
  }
  return tarvo_yylex();
}

/* Reads the first token of a parse and turns it into the mode token. */
static int grammar_select_mode(void)
{
  int tok = tarvo_yylex();
  grammar_first_token = tok;
  grammar_first_value = tarvo_yylval;
  grammar_mode_pending = true;
  switch (tok) {
  case TOK_MODULE:
  case TOK_TIME_DOMAIN:
    return TOK_MODE_MODEL;
  case TOK_INIT:
  case TOK_FAIRNESS:
  case TOK_TRANS:
  case TOK_CONSTRAINT:
  case TOK_ITYPE:
  case TOK_SIMPWFF:
  case TOK_NEXTWFF:
  case TOK_CTLWFF:
  case TOK_LTLWFF:
  case TOK_PSLWFF:
  case TOK_COMPWFF:
  case TOK_COMPID:
  case TOK_PREDSLIST:
  case TOK_PARSYNTH:
    return TOK_MODE_COMMAND;
  default:
    return TOK_MODE_FORMULA;
  }
}

static node_ptr case_item_of(node_ptr cond, node_ptr value, int line)
{
  TarvoEnv_ptr env = __tarvo_parser_env__;
  if (node_get_type(cond) == NUMBER && node_get_int(cond) == 1 &&
      parser_opt_bool(env, "backward_compatibility", false)) {
    static bool deprecation_printed = false;
    StreamMgr_ptr streams = StreamMgr_of(env);
    if (!deprecation_printed) {
      StreamMgr_print_error(streams, "\nWARNING *** Option backward_compatibility (-old) is deprecate ***\n");
      StreamMgr_print_error(streams, "WARNING *** and will no longer be supported in future Tarvo versions. ***\n\n");
      deprecation_printed = true;
    }
    const char* file = get_input_file(OptsHandler_of(env));
    StreamMgr_print_error(streams, "WARNING (");
    if (file != nullptr) StreamMgr_print_error(streams, "file %s", file);
    else StreamMgr_print_error(streams, "file stdin");
    StreamMgr_print_error(streams, ", line %d) : Deprecated use of \"1\" for case condition\n", line);
    return new_lined_node(COLON, new_node(TRUEEXP, nullptr, nullptr), value, line);
  }
  return new_lined_node(COLON, cond, value, line);
}

static node_ptr function_call_of(node_ptr name, node_ptr args, int line)
{
  int t = node_get_type(name);
  if (t != ATOM && t != DOT && t != SELF) {
    tarvo_yyerror_lined("incorrect DOT expression", line);
    return nullptr;
  }
  return new_lined_node(NFUNCTION, name, reverse(args), line);
}

void Parser_release_grammar_stack(void)
{
  free(grammar_stack_block);
  grammar_stack_block = nullptr;
  grammar_mode_pending = false;
}
