/* Contract-language grammar (LALR(1)). The first token decides what is read:
   a start token injected by a reader selects a lone formula, a property-id
   list or a parameter-assignment list; anything else is a specification (an
   optional time requirement and at least one component). The tree is left
   in zelk_parsed.

   Expressions use one operator ladder resolved by precedence; `comparison`,
   `arith_expr` and `primary` are the same expressions restricted in their
   top-level operator. Four checked symbols (formula, condition, next_expr,
   state_expr) run the operator-position check on the finished expression.
   Lists are collected newest first (left recursion keeps the parser stack
   flat on long inputs) and turned into source order where they end. */

%define api.prefix {zelk_yy}
%define parse.error simple

/* Two shift-reduce conflicts, both resolved by shifting as intended: the
   ")" after "array ( N" in a port type and in a sub-component array, where
   the integer form wins over a parenthesised expression. */
%expect 2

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
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/utils/ErrorMgr.h"
#include "tarvo/core/utils/StreamMgr.h"
#include "zelk/core/parser/ParamNodes.h"
#include "zelk/core/parser/zelkParserInt.h"
#include "zelk/core/parser/zelkSymbols.h"

/* The parser stack starts with 200 entries and doubles when full, up to
   10000; past that the parse ends with "memory exhausted" (result 2). */
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000

/* The grown stack is tracked so that an error unwinding through the parser
   (a lexical error, a report in batch mode) does not leak it. */
static void* zelk_stack_block = nullptr;
static void* zelk_stack_alloc(size_t size)
{
  void* p = malloc(size);
  zelk_stack_block = p;
  return p;
}
static void zelk_stack_free(void* p)
{
  if (p == zelk_stack_block) zelk_stack_block = nullptr;
  free(p);
}
#define YYMALLOC zelk_stack_alloc
#define YYFREE zelk_stack_free

static NodeMgr_ptr nodes(void)
{
  return (NodeMgr_ptr)TarvoEnv_get_value(__zelk_parser_env__, ENV_NODE_MGR);
}
/* A fresh node carrying the line of a token. */
static node_ptr lined(int type, node_ptr l, node_ptr r, int line)
{
  return NodeMgr_new_lined_node(nodes(), type, l, r, line);
}
/* A plain node: the line is the one the node manager supplies. */
static node_ptr plain(int type, node_ptr l, node_ptr r) { return NodeMgr_new_node(nodes(), type, l, r); }
static node_ptr cons(node_ptr a, node_ptr b) { return NodeMgr_cons(nodes(), a, b); }
/* The lists below grow newest first; this puts them in source order. */
static node_ptr in_order(node_ptr list) { return reverse(list); }

static bool checked(node_ptr e, int allowed) { return zelkparse::isCorrectExp(e, allowed); }
static node_ptr case_item_of(node_ptr cond, node_ptr value, int line);
static node_ptr function_call_of(node_ptr name, node_ptr args, int line);
static node_ptr filled(node_ptr op, node_ptr l, node_ptr r);
static node_ptr iteration_bound(node_ptr lo, node_ptr r1, node_ptr index, node_ptr r2, node_ptr hi);
static node_ptr negated(node_ptr number);

/* Allowed-operator sets of the checked expression symbols. */
enum { ALLOW_FORMULA = 63, ALLOW_CONDITION = 31, ALLOW_NEXT_EXPR = 29, ALLOW_STATE_EXPR = 28 };
%}

%initial-action {
  zelk_stack_block = nullptr;
}

%token START_FORMULA 258 START_PROP_IDS 259 START_PARAM_ASSIGNMENTS 260

%token <lineno> TOK_COMPONENT TOK_INTERFACE TOK_REFINEMENT TOK_ASYNC TOK_SYSTEM TOK_PORT TOK_IN
%token <lineno> TOK_OUT TOK_PARAMETER TOK_ASSUMPTIONS TOK_NONCONTINUOUS TOK_TIMER
%token <lineno> TOK_TIME_ELAPSED_SINCE TOK_DELAY TOK_DELAY_BETWEEN TOK_CONTRACT TOK_ASSUME
%token <lineno> TOK_GUARANTEE TOK_REFINEDBY TOK_CONSTRAINT TOK_DEFINE TOK_ASSERTION TOK_NAME
%token <lineno> TOK_SUB TOK_CONNECTION TOK_ARRAY TOK_OF TOK_PROVIDED TOK_REQUIRED TOK_OPERATION
%token <lineno> TOK_VOID TOK_CONSISTENCY TOK_POSSIBILITY TOK_GIVEN TOK_ENTAILMENT TOK_BY
%token <lineno> TOK_VAR TOK_INIT TOK_INVAR TOK_TRANS TOK_FAIRNESS TOK_URGENT
%token <lineno> TOK_REQUIRES TOK_DISCRETE_TIME TOK_HYBRID_TIME TOK_TIMED_DOMAIN
%token <lineno> TOK_IF TOK_FOR TOK_FORALL
%token <lineno> TOK_REFINE TOK_EXISTS TOK_THERE_EXISTS TOK_SUCH_THAT TOK_OF_TYPE TOK_SETIN TOK_UNION
%token <lineno> TOK_BOOLEAN TOK_INTEGER TOK_REAL TOK_CONTINUOUS TOK_WORD TOK_EVENT TOK_CLOCK
%token <lineno> TOK_SIGNED TOK_UNSIGNED
%token <lineno> TOK_BOOL TOK_WORD1 TOK_EXTEND TOK_UWCONST TOK_SWCONST TOK_RESIZE TOK_SIZEOF
%token <lineno> TOK_TOINT TOK_COUNT TOK_READ TOK_WRITE TOK_CONSTARRAY TOK_TYPEOF TOK_NEXT
%token <lineno> TOK_CHANGE TOK_FALL TOK_RISE TOK_DER TOK_ABS TOK_MIN TOK_MAX
%token <lineno> TOK_SIN TOK_COS TOK_TAN TOK_LN TOK_EXP TOK_POW TOK_ASIN TOK_ACOS TOK_ATAN TOK_SQRT
%token <lineno> TOK_BIG_OR TOK_BIG_AND TOK_TIME_UNTIL TOK_TIME_SINCE TOK_CASE TOK_ESAC
%token <lineno> TOK_OP_NEXT TOK_OP_FUTURE TOK_OP_GLOBAL TOK_NEVER TOK_UNTIL TOK_RELEASES
%token <lineno> TOK_SINCE TOK_TRIGGERED TOK_OP_PREC TOK_OP_ONCE TOK_OP_HISTORICAL
%token <lineno> TOK_OP_TIMED_NEXT TOK_OP_TIMED_PREC TOK_AT_NEXT TOK_AT_LAST TOK_WITHIN
%token <lineno> TOK_IMPLIES TOK_IFF TOK_OR TOK_XOR TOK_AND TOK_NOT
%token <lineno> TOK_EQUAL TOK_NOTEQUAL TOK_LT TOK_GT TOK_LE TOK_GE TOK_PLUS TOK_MINUS TOK_TIMES
%token <lineno> TOK_DIVIDE TOK_MOD TOK_LSHIFT TOK_RSHIFT
%token <lineno> TOK_LP TOK_RP TOK_LB TOK_RB TOK_LCB TOK_RCB TOK_COMMA TOK_SEMI TOK_COLON
%token <lineno> TOK_EQDEF TOK_DOT TOK_TWODOTS TOK_QUESTION

%token <node> TOK_FALSEEXP TOK_TRUEEXP TOK_STEP TOK_PI TOK_PLUS_INFINITY
%token <node> TOK_NUMBER TOK_NUMBER_REAL TOK_NUMBER_EXP TOK_NUMBER_FRAC TOK_NUMBER_WORD TOK_ATOM

/* Loosest first. The conditional reduces with the precedence of "<->": its
   last operand extends over "or" and everything tighter, and stops before
   "<->", the at operators, "->", "?" and ":". */
%precedence TOK_QUESTION
%right TOK_IMPLIES
%left TOK_AT_NEXT TOK_AT_LAST
%left TOK_IFF
%left TOK_OR TOK_XOR
%left TOK_AND
%left TOK_UNTIL TOK_RELEASES TOK_SINCE TOK_TRIGGERED
%precedence TOK_OP_NEXT TOK_OP_FUTURE TOK_OP_GLOBAL TOK_NEVER TOK_OP_ONCE TOK_OP_HISTORICAL TOK_OP_PREC
      TOK_OP_TIMED_NEXT TOK_OP_TIMED_PREC
%left TOK_EQUAL TOK_NOTEQUAL TOK_LT TOK_GT TOK_LE TOK_GE
%left TOK_LSHIFT TOK_RSHIFT
%left TOK_PLUS TOK_MINUS
%left TOK_TIMES TOK_DIVIDE TOK_MOD
%precedence TOK_NOT

%type <node> specification time_requirement component_list component component_name
%type <node> refinement_part interface_items interface_item refinement_items refinement_item
%type <node> port_decl parameter_decl function_type argument_types contract_name
%type <node> contract_iteration contract_body operation operation_params operation_params_list
%type <node> operation_result subcomponent_decl for_clause bound_list bound const_bound_list
%type <node> const_bound guard refined_by_item refined_by_list prop_id_list prop_id
%type <node> param_assignment_list param_assignment
%type <node> formula condition next_expr state_expr
%type <node> expr time_until_term time_since_term time_bound comparison arith_expr bound_expr
%type <node> primary count_arguments case_list case_item function_call arguments identifier
%type <node> range constant natural integer type enum_values enum_value dotted_name
%type <node> relop bound_rel
%type <lineno> direction opt_port

%start start

%%

/* ------------------------------------------------------------ start symbols */

start
  : START_FORMULA formula { zelk_parsed = $2; }
  | START_PROP_IDS prop_id_list { zelk_parsed = in_order($2); }
  | START_PARAM_ASSIGNMENTS param_assignment_list { zelk_parsed = in_order($2); }
  | specification { zelk_parsed = $1; }
  ;

specification : time_requirement component_list { $$ = cons($1, in_order($2)); } ;

time_requirement
  : %empty { $$ = nullptr; }
  | TOK_REQUIRES TOK_DISCRETE_TIME { $$ = lined(ZELK_REQUIRES_DISCRETE, nullptr, nullptr, $1); }
  | TOK_REQUIRES TOK_HYBRID_TIME { $$ = lined(ZELK_REQUIRES_HYBRID, nullptr, nullptr, $1); }
  | TOK_REQUIRES TOK_TIMED_DOMAIN { $$ = lined(ZELK_REQUIRES_TIMED, nullptr, nullptr, $1); }
  ;

/* ------------------------------------------------------------ components */

component_list
  : component { $$ = cons($1, nullptr); }
  | component_list component { $$ = cons($2, $1); }
  ;

component
  : TOK_COMPONENT component_name TOK_INTERFACE interface_items refinement_part
      { $$ = lined(ZELK_COMPONENT, $2, cons(in_order($4), $5), $1); }
  ;

component_name
  : TOK_SYSTEM { $$ = lined(ZELK_SYSTEM, nullptr, nullptr, $1); }
  | TOK_ATOM { $$ = $1; }
  | TOK_ATOM TOK_SYSTEM { $$ = lined(ZELK_SYSTEM, $1, nullptr, $2); }
  ;

refinement_part
  : %empty { $$ = nullptr; }
  | TOK_REFINEMENT refinement_items { $$ = lined(ZELK_REFINEMENT, in_order($2), nullptr, $1); }
  | TOK_ASYNC TOK_REFINEMENT refinement_items
      { $$ = lined(ZELK_ASYNC_REFINEMENT, in_order($3), nullptr, $1); }
  ;

interface_items
  : %empty { $$ = nullptr; }
  | interface_items interface_item { $$ = cons($2, $1); }
  ;

refinement_items
  : %empty { $$ = nullptr; }
  | refinement_items refinement_item { $$ = cons($2, $1); }
  ;

semi_opt : %empty | TOK_SEMI ;

interface_item
  : port_decl TOK_SEMI { $$ = $1; }
  | port_decl TOK_IF comparison TOK_SEMI { $$ = lined(ZELK_PARAM_PORT, $1, $3, $4); }
  | parameter_decl TOK_SEMI { $$ = $1; }
  | parameter_decl TOK_IF comparison TOK_SEMI { $$ = lined(ZELK_PARAM_PORT, $1, $3, $4); }
  | TOK_PARAMETER TOK_ATOM TOK_COLON function_type TOK_SEMI
      { $$ = lined(ZELK_PARAMETER, $2, $4, $1); }
  | TOK_TIMER TOK_ATOM TOK_COLON TOK_TIME_ELAPSED_SINCE expr TOK_SEMI
      { $$ = lined(ZELK_TIMER, $2, $5, $1); }
  | TOK_DELAY TOK_ATOM TOK_COLON TOK_DELAY_BETWEEN TOK_LP expr TOK_COMMA expr TOK_RP TOK_SEMI
      { $$ = lined(ZELK_DELAY, $2, cons($6, $8), $1); }
  | TOK_CONTRACT contract_name contract_body { $$ = lined(ZELK_CONTRACT, $2, $3, $1); }
  | TOK_CONTRACT contract_name TOK_IF comparison contract_body
      { $$ = lined(ZELK_PARAM_CONTRACT, cons($2, cons(cons(nullptr, $4), nullptr)), $5, $1); }
  | TOK_CONTRACT TOK_ATOM contract_iteration contract_body
      { $$ = lined(ZELK_PARAM_CONTRACT, cons($2, $3), $4, $1); }
  | TOK_PROVIDED operation TOK_SEMI { $$ = lined(ZELK_PROVIDED, $2, nullptr, $1); }
  | TOK_REQUIRED operation TOK_SEMI { $$ = lined(ZELK_REQUIRED, $2, nullptr, $1); }
  | TOK_DEFINE TOK_ATOM TOK_EQDEF expr TOK_SEMI
      { $$ = lined(DEFINE, lined(EQDEF, $2, $4, $1), nullptr, $1); }
  | TOK_PARAMETER TOK_ASSUMPTIONS formula semi_opt
      { $$ = lined(ZELK_PARAMETER_ASSUMPTIONS, $3, nullptr, $1); }
  | TOK_ASSERTION TOK_NAME identifier TOK_EQDEF expr TOK_SEMI
      { $$ = lined(LTLSPEC, lined(EQDEF, $3, $5, $1), nullptr, $1); }
  ;

/* ------------------------------------------------------------ ports, parameters, contracts */

port_decl
  : direction opt_port TOK_ATOM TOK_COLON type
      { $$ = lined(ZELK_DIRECTED_PORT, NODE_FROM_INT($1), lined(ZELK_PORT, $3, $5, $4), $4); }
  | direction opt_port TOK_ATOM TOK_COLON type TOK_NONCONTINUOUS
      {
        int line = $2 != 0 ? $4 : $6;
        node_ptr type = lined(NON_CONTINUOUS, $5, nullptr, $6);
        $$ = lined(ZELK_DIRECTED_PORT, NODE_FROM_INT($1), lined(ZELK_PORT, $3, type, line), line);
      }
  ;

/* The value says whether "PORT" was written. */
opt_port : %empty { $$ = 0; } | TOK_PORT { $$ = 1; } ;

direction
  : %empty { $$ = 4; }
  | TOK_IN { $$ = 2; }
  | TOK_OUT { $$ = 3; }
  ;

parameter_decl : TOK_PARAMETER TOK_ATOM TOK_COLON type { $$ = lined(ZELK_PARAMETER, $2, $4, $1); } ;

function_type
  : argument_types TOK_IMPLIES type { $$ = lined(NFUNCTION_TYPE, in_order($1), $3, $2); }
  ;

argument_types
  : type { $$ = cons($1, nullptr); }
  | argument_types TOK_TIMES type { $$ = cons($3, $1); }
  ;

contract_name
  : TOK_ATOM { $$ = $1; }
  | TOK_ATOM TOK_LB TOK_NUMBER TOK_RB { $$ = lined(ARRAY, $1, $3, $2); }
  ;

contract_iteration
  : TOK_LB TOK_ATOM TOK_RB TOK_LP TOK_FORALL TOK_ATOM TOK_COMMA bound TOK_RP
      { $$ = cons(cons($2, nullptr), $8); }
  | TOK_LB TOK_ATOM TOK_RB TOK_LP TOK_FORALL TOK_ATOM TOK_COMMA bound TOK_RP TOK_IF comparison
      { $$ = cons(cons($2, $11), $8); }
  ;

contract_body
  : TOK_ASSUME TOK_COLON formula TOK_SEMI TOK_GUARANTEE TOK_COLON formula TOK_SEMI
      { $$ = cons($3, $7); }
  ;

operation
  : TOK_OPERATION opt_port TOK_ATOM TOK_LP operation_params TOK_RP TOK_COLON operation_result
      { $$ = lined(ZELK_OPERATION, $3, cons($5, $8), $1); }
  ;

operation_params
  : %empty { $$ = nullptr; }
  | operation_params_list { $$ = in_order($1); }
  ;

operation_params_list
  : port_decl { $$ = cons($1, nullptr); }
  | operation_params_list TOK_COMMA port_decl { $$ = cons($3, $1); }
  ;

operation_result
  : type { $$ = $1; }
  | TOK_VOID { $$ = plain(ZELK_VOID, nullptr, nullptr); }
  ;

/* ------------------------------------------------------------ refinements */

refinement_item
  : subcomponent_decl TOK_SEMI { $$ = $1; }
  | subcomponent_decl TOK_IF comparison TOK_SEMI { $$ = lined(ZELK_PARAM_SUB, $1, $3, $2); }
  | TOK_CONNECTION identifier TOK_EQDEF formula TOK_SEMI { $$ = lined(ZELK_CONNECTION, $2, $4, $1); }
  | TOK_CONNECTION identifier TOK_EQDEF formula TOK_IF comparison TOK_SEMI
      { $$ = lined(ZELK_PARAM_CONNECTION, cons($2, $4), $6, $1); }
  | TOK_CONNECTION identifier TOK_EQDEF formula for_clause TOK_SEMI
      { $$ = lined(ZELK_PARAM_CONNECTION, cons($2, $4), $5, $1); }
  | TOK_CONNECTION identifier TOK_EQDEF formula TOK_IF comparison for_clause TOK_SEMI
      { $$ = lined(ZELK_PARAM_CONNECTION, cons($2, $4), plain(DOT, $6, $7), $1); }
  | TOK_CONTRACT contract_name TOK_REFINEDBY refined_by_list TOK_SEMI
      { $$ = lined(ZELK_REFINEDBY, $2, in_order($4), $1); }
  | TOK_CONTRACT TOK_ATOM contract_iteration TOK_REFINEDBY refined_by_list TOK_SEMI
      { $$ = lined(ZELK_REFINEDBY, cons($2, $3), in_order($5), $1); }
  | TOK_CONTRACT contract_name TOK_IF comparison TOK_REFINEDBY refined_by_list TOK_SEMI
      { $$ = lined(ZELK_REFINEDBY, cons($2, cons(cons(nullptr, $4), nullptr)), in_order($6), $1); }
  | TOK_CONSTRAINT formula semi_opt { $$ = lined(ZELK_CONSTRAINT, $2, nullptr, $1); }
  | TOK_CONSISTENCY TOK_NAME TOK_ATOM TOK_EQDEF refined_by_list TOK_SEMI
      { $$ = lined(ZELK_CONSISTENCY, $3, in_order($5), $1); }
  | TOK_POSSIBILITY TOK_NAME TOK_ATOM TOK_EQDEF expr TOK_GIVEN refined_by_list TOK_SEMI
      { $$ = lined(ZELK_POSSIBILITY, $3, cons($5, in_order($7)), $1); }
  | TOK_ENTAILMENT TOK_NAME TOK_ATOM TOK_EQDEF expr TOK_BY refined_by_list TOK_SEMI
      { $$ = lined(ZELK_ENTAILMENT, $3, cons($5, in_order($7)), $1); }
  | TOK_DEFINE identifier TOK_EQDEF expr TOK_SEMI
      { $$ = lined(DEFINE, lined(EQDEF, $2, $4, $1), nullptr, $1); }
  | TOK_ASSERTION TOK_NAME identifier TOK_EQDEF expr TOK_SEMI
      { $$ = lined(LTLSPEC, lined(EQDEF, $3, $5, $1), nullptr, $1); }
  | TOK_VAR TOK_ATOM TOK_COLON type semi_opt { $$ = lined(VAR, $2, $4, $3); }
  | TOK_VAR TOK_ATOM TOK_COLON type TOK_NONCONTINUOUS semi_opt
      { $$ = lined(VAR, $2, lined(NON_CONTINUOUS, $4, nullptr, $5), $3); }
  | TOK_INIT state_expr semi_opt { $$ = lined(INIT, $2, nullptr, $1); }
  | TOK_INVAR state_expr semi_opt { $$ = lined(INVAR, $2, nullptr, $1); }
  | TOK_TRANS next_expr semi_opt { $$ = lined(TRANS, $2, nullptr, $1); }
  | TOK_FAIRNESS state_expr semi_opt { $$ = lined(JUSTICE, $2, nullptr, $1); }
  | TOK_URGENT next_expr semi_opt { $$ = lined(URGENT, $2, nullptr, $1); }
  ;

subcomponent_decl
  : TOK_SUB TOK_ATOM TOK_COLON TOK_ATOM { $$ = lined(ZELK_SUB, $2, $4, $1); }
  | TOK_SUB TOK_ATOM TOK_LB TOK_NUMBER TOK_RB TOK_COLON TOK_ATOM
      { $$ = lined(ZELK_SUB, lined(ARRAY, $2, $4, $3), $7, $1); }
  | TOK_SUB TOK_ATOM TOK_COLON TOK_ARRAY TOK_LP formula TOK_RP TOK_OF TOK_ATOM
      {
        node_ptr range = lined(TWODOTS, lined(NUMBER, NODE_FROM_INT(0), nullptr, $3), $6, $5);
        node_ptr size = lined(ARRAY_TYPE, range, plain(BOOLEAN, nullptr, nullptr), $4);
        $$ = lined(ZELK_SUB_ARRAY, cons($2, $9), size, $8);
      }
  | TOK_SUB TOK_ATOM TOK_COLON TOK_ARRAY TOK_LP TOK_NUMBER TOK_RP TOK_OF TOK_ATOM
      {
        node_ptr range = lined(TWODOTS, lined(NUMBER, NODE_FROM_INT(0), nullptr, $3), $6, $5);
        node_ptr size = lined(ARRAY_TYPE, range, plain(BOOLEAN, nullptr, nullptr), $4);
        $$ = lined(ZELK_SUB_ARRAY, cons($2, $9), size, $8);
      }
  ;

/* ------------------------------------------------------------ iterations and guards */

for_clause : TOK_FOR bound_list { $$ = in_order($2); } ;

bound_list
  : bound { $$ = cons($1, nullptr); }
  | bound_list TOK_COMMA bound { $$ = cons($3, $1); }
  ;

const_bound_list
  : const_bound { $$ = cons($1, nullptr); }
  | const_bound_list TOK_COMMA const_bound { $$ = cons($3, $1); }
  ;

/* A childless LT or LE node with the operator's line, filled by the bound. */
bound_rel
  : TOK_LT { $$ = lined(LT, nullptr, nullptr, $1); }
  | TOK_LE { $$ = lined(LE, nullptr, nullptr, $1); }
  ;

bound : bound_expr bound_rel identifier bound_rel bound_expr { $$ = iteration_bound($1, $2, $3, $4, $5); } ;

const_bound : integer bound_rel identifier bound_rel integer { $$ = iteration_bound($1, $2, $3, $4, $5); } ;

guard
  : TOK_IF identifier { $$ = $2; }
  | TOK_IF TOK_LP condition TOK_RP { $$ = $3; }
  ;

refined_by_list
  : refined_by_item { $$ = cons($1, nullptr); }
  | refined_by_list TOK_COMMA refined_by_item { $$ = cons($3, $1); }
  ;

refined_by_item
  : identifier { $$ = $1; }
  | identifier TOK_FOR bound { $$ = ParamNodes_create_refinedby_body(nodes(), $1, $3, nullptr); }
  | identifier TOK_LP for_clause TOK_RP
      { $$ = ParamNodes_create_refinedby_body(nodes(), $1, $3, nullptr); }
  | identifier guard { $$ = ParamNodes_create_refinedby_body(nodes(), $1, nullptr, $2); }
  | identifier guard TOK_FOR bound { $$ = ParamNodes_create_refinedby_body(nodes(), $1, $4, $2); }
  | identifier guard TOK_LP for_clause TOK_RP
      { $$ = ParamNodes_create_refinedby_body(nodes(), $1, $4, $2); }
  ;

/* ------------------------------------------------------------ property ids, assignments */

prop_id_list
  : prop_id { $$ = cons($1, nullptr); }
  | prop_id_list TOK_COMMA prop_id { $$ = cons($3, $1); }
  ;

prop_id
  : identifier { $$ = $1; }
  | identifier TOK_FOR const_bound { $$ = cons($1, cons($3, nullptr)); }
  | identifier TOK_LP TOK_FOR const_bound_list TOK_RP { $$ = cons($1, in_order($4)); }
  ;

param_assignment_list
  : param_assignment { $$ = cons($1, nullptr); }
  | param_assignment_list TOK_COMMA param_assignment { $$ = cons($3, $1); }
  ;

param_assignment
  : identifier TOK_EQUAL constant
      { $$ = lined(ZELK_PARAM_ASSIGNMENT, lined(EQDEF, $1, $3, $2), nullptr, $2); }
  | identifier TOK_EQUAL constant TOK_FOR bound
      { $$ = lined(ZELK_PARAM_ASSIGNMENT, lined(EQDEF, $1, $3, $2), cons($5, nullptr), $2); }
  | identifier TOK_EQUAL constant TOK_LP TOK_FOR bound_list TOK_RP
      { $$ = lined(ZELK_PARAM_ASSIGNMENT, lined(EQDEF, $1, $3, $2), in_order($6), $2); }
  ;

/* ------------------------------------------------------------ checked expressions */

formula : expr { if (!checked($1, ALLOW_FORMULA)) YYABORT; $$ = $1; } ;
condition : expr { if (!checked($1, ALLOW_CONDITION)) YYABORT; $$ = $1; } ;
next_expr : expr { if (!checked($1, ALLOW_NEXT_EXPR)) YYABORT; $$ = $1; } ;
state_expr : expr { if (!checked($1, ALLOW_STATE_EXPR)) YYABORT; $$ = $1; } ;

/* ------------------------------------------------------------ expressions */

expr
  : comparison { $$ = $1; }
  | TOK_STEP { $$ = $1; }
  | TOK_CHANGE TOK_LP state_expr TOK_RP
      { $$ = lined(NOTEQUAL, lined(NEXT, $3, nullptr, $1), $3, $1); }
  | TOK_FALL TOK_LP state_expr TOK_RP
      {
        node_ptr next_true = lined(NEXT, lined(TRUEEXP, nullptr, nullptr, $1), nullptr, $1);
        node_ptr not_next = lined(NOT, lined(NEXT, $3, nullptr, $1), nullptr, $1);
        $$ = lined(AND, $3, lined(AND, next_true, not_next, $1), $1);
      }
  | TOK_RISE TOK_LP state_expr TOK_RP
      { $$ = lined(AND, lined(NOT, $3, nullptr, $1), lined(NEXT, $3, nullptr, $1), $1); }
  | TOK_NOT expr { $$ = lined(NOT, $2, nullptr, $1); }
  | expr TOK_OR expr { $$ = lined(OR, $1, $3, $2); }
  | expr TOK_XOR expr { $$ = lined(XOR, $1, $3, $2); }
  | expr TOK_AND expr { $$ = lined(AND, $1, $3, $2); }
  | expr TOK_IMPLIES expr { $$ = lined(IMPLIES, $1, $3, $2); }
  | expr TOK_IFF expr { $$ = lined(IFF, $1, $3, $2); }
  | TOK_BIG_OR TOK_LP TOK_FOR bound TOK_COMMA formula TOK_RP { $$ = lined(ZELK_BIG_OR, $6, $4, $1); }
  | TOK_BIG_AND TOK_LP TOK_FOR bound TOK_COMMA formula TOK_RP { $$ = lined(ZELK_BIG_AND, $6, $4, $1); }
  | expr TOK_UNTIL expr { $$ = lined(UNTIL, $1, $3, $2); }
  | expr TOK_SINCE expr { $$ = lined(SINCE, $1, $3, $2); }
  | expr TOK_RELEASES expr
      {
        node_ptr u = lined(UNTIL, lined(NOT, $1, nullptr, $2), lined(NOT, $3, nullptr, $2), $2);
        $$ = lined(NOT, u, nullptr, $2);
      }
  | expr TOK_TRIGGERED expr
      {
        node_ptr nl = lined(NOT, $1, nullptr, node_get_lineno($1));
        node_ptr nr = lined(NOT, $3, nullptr, node_get_lineno($3));
        $$ = lined(NOT, lined(SINCE, nl, nr, $2), nullptr, $2);
      }
  | TOK_OP_NEXT expr { $$ = lined(OP_NEXT, $2, nullptr, $1); }
  | TOK_OP_FUTURE expr { $$ = lined(OP_FUTURE, $2, nullptr, $1); }
  | TOK_OP_GLOBAL expr { $$ = lined(OP_GLOBAL, $2, nullptr, $1); }
  | TOK_OP_ONCE expr { $$ = lined(OP_ONCE, $2, nullptr, $1); }
  | TOK_OP_HISTORICAL expr { $$ = lined(OP_HISTORICAL, $2, nullptr, $1); }
  | TOK_OP_PREC expr { $$ = lined(OP_PREC, $2, nullptr, $1); }
  | TOK_OP_TIMED_NEXT expr { $$ = lined(OP_TIMED_NEXT, $2, nullptr, $1); }
  | TOK_OP_TIMED_PREC expr { $$ = lined(OP_TIMED_PREC, $2, nullptr, $1); }
  | TOK_NEVER expr { $$ = lined(OP_GLOBAL, lined(NOT, $2, nullptr, $1), nullptr, $1); }
  | TOK_OP_GLOBAL time_bound expr %prec TOK_OP_GLOBAL { $$ = lined(OP_GLOBAL, $3, $2, $1); }
  | TOK_OP_FUTURE time_bound expr %prec TOK_OP_FUTURE { $$ = lined(OP_FUTURE, $3, $2, $1); }
  | TOK_OP_HISTORICAL time_bound expr %prec TOK_OP_HISTORICAL { $$ = lined(OP_HISTORICAL, $3, $2, $1); }
  | TOK_OP_ONCE time_bound expr %prec TOK_OP_ONCE { $$ = lined(OP_ONCE, $3, $2, $1); }
  | TOK_NEVER time_bound expr %prec TOK_NEVER
      { $$ = lined(OP_GLOBAL, lined(NOT, $3, nullptr, $1), $2, $1); }
  | expr TOK_UNTIL time_bound expr %prec TOK_UNTIL
      { $$ = lined(BOUNDED_UNTIL, lined(UNTIL, $1, $4, $2), $3, $2); }
  | expr TOK_SINCE time_bound expr %prec TOK_SINCE
      { $$ = lined(BOUNDED_SINCE, lined(SINCE, $1, $4, $2), $3, $2); }
  | expr TOK_RELEASES time_bound expr %prec TOK_RELEASES
      {
        int l = node_get_lineno($1);
        node_ptr u = lined(UNTIL, lined(NOT, $1, nullptr, l), lined(NOT, $4, nullptr, l), $2);
        $$ = lined(NOT, lined(BOUNDED_UNTIL, u, $3, $2), nullptr, $2);
      }
  | expr TOK_TRIGGERED time_bound expr %prec TOK_TRIGGERED
      {
        int l = node_get_lineno($1);
        node_ptr s = lined(SINCE, lined(NOT, $1, nullptr, l), lined(NOT, $4, nullptr, l), $2);
        $$ = lined(NOT, lined(BOUNDED_SINCE, s, $3, $2), nullptr, $2);
      }
  | time_until_term relop expr %prec TOK_EQUAL { $$ = filled($2, $1, $3); }
  | time_since_term relop expr %prec TOK_EQUAL { $$ = filled($2, $1, $3); }
  | expr TOK_AT_NEXT expr
      {
        if (!checked($1, ALLOW_CONDITION) || !checked($3, ALLOW_CONDITION)) YYABORT;
        $$ = lined(AT_NEXT, $1, $3, $2);
      }
  | expr TOK_AT_LAST expr
      {
        if (!checked($1, ALLOW_CONDITION) || !checked($3, ALLOW_CONDITION)) YYABORT;
        $$ = lined(AT_LAST, $1, $3, $2);
      }
  ;

/* A childless relation node with the operator's line, filled by the caller. */
relop
  : TOK_EQUAL { $$ = lined(EQUAL, nullptr, nullptr, $1); }
  | TOK_NOTEQUAL { $$ = lined(NOTEQUAL, nullptr, nullptr, $1); }
  | TOK_LT { $$ = lined(LT, nullptr, nullptr, $1); }
  | TOK_LE { $$ = lined(LE, nullptr, nullptr, $1); }
  | TOK_GT { $$ = lined(GT, nullptr, nullptr, $1); }
  | TOK_GE { $$ = lined(GE, nullptr, nullptr, $1); }
  ;

time_until_term
  : TOK_TIME_UNTIL TOK_LP expr TOK_RP { $$ = lined(HRELTL_TIME_UNTIL, $3, nullptr, $1); }
  | TOK_LP time_until_term TOK_RP { $$ = $2; }
  ;

time_since_term
  : TOK_TIME_SINCE TOK_LP expr TOK_RP { $$ = lined(HRELTL_TIME_SINCE, $3, nullptr, $1); }
  | TOK_LP time_since_term TOK_RP { $$ = $2; }
  ;

time_bound
  : TOK_LB primary TOK_COMMA primary TOK_RB { $$ = lined(TWODOTS, $2, $4, $1); }
  | TOK_LB primary TOK_COMMA TOK_PLUS_INFINITY TOK_RB { $$ = lined(TWODOTS, $2, $4, $1); }
  | TOK_WITHIN TOK_LB primary TOK_COMMA primary TOK_RB { $$ = lined(TWODOTS, $3, $5, $1); }
  | TOK_WITHIN TOK_LB primary TOK_COMMA TOK_PLUS_INFINITY TOK_RB { $$ = lined(TWODOTS, $3, $5, $1); }
  ;

comparison
  : arith_expr { $$ = $1; }
  | expr TOK_EQUAL expr { $$ = lined(EQUAL, $1, $3, $2); }
  | expr TOK_NOTEQUAL expr { $$ = lined(NOTEQUAL, $1, $3, $2); }
  | expr TOK_LT expr { $$ = lined(LT, $1, $3, $2); }
  | expr TOK_GT expr { $$ = lined(GT, $1, $3, $2); }
  | expr TOK_LE expr { $$ = lined(LE, $1, $3, $2); }
  | expr TOK_GE expr { $$ = lined(GE, $1, $3, $2); }
  ;

arith_expr
  : primary { $$ = $1; }
  | expr TOK_TIMES expr { $$ = lined(TIMES, $1, $3, $2); }
  | expr TOK_DIVIDE expr { $$ = lined(DIVIDE, $1, $3, $2); }
  | expr TOK_MOD expr { $$ = lined(MOD, $1, $3, $2); }
  | expr TOK_PLUS expr { $$ = lined(PLUS, $1, $3, $2); }
  | expr TOK_MINUS expr { $$ = lined(MINUS, $1, $3, $2); }
  | expr TOK_LSHIFT expr { $$ = lined(LSHIFT, $1, $3, $2); }
  | expr TOK_RSHIFT expr { $$ = lined(RSHIFT, $1, $3, $2); }
  | expr TOK_QUESTION expr TOK_COLON expr %prec TOK_IFF
      { $$ = lined(IFTHENELSE, lined(COLON, $1, $3, $2), $5, $2); }
  ;

bound_expr
  : primary { $$ = $1; }
  | bound_expr TOK_TIMES bound_expr { $$ = lined(TIMES, $1, $3, $2); }
  | bound_expr TOK_DIVIDE bound_expr { $$ = lined(DIVIDE, $1, $3, $2); }
  | bound_expr TOK_MOD bound_expr { $$ = lined(MOD, $1, $3, $2); }
  | bound_expr TOK_PLUS bound_expr { $$ = lined(PLUS, $1, $3, $2); }
  | bound_expr TOK_MINUS bound_expr { $$ = lined(MINUS, $1, $3, $2); }
  | bound_expr TOK_LSHIFT bound_expr { $$ = lined(LSHIFT, $1, $3, $2); }
  | bound_expr TOK_RSHIFT bound_expr { $$ = lined(RSHIFT, $1, $3, $2); }
  ;

/* ------------------------------------------------------------ primaries */

primary
  : constant { $$ = $1; }
  | identifier { $$ = $1; }
  | function_call { $$ = $1; }
  | TOK_MINUS primary { $$ = lined(UMINUS, $2, nullptr, $1); }
  | TOK_LP expr TOK_RP { $$ = $2; }
  | TOK_ABS TOK_LP primary TOK_RP
      {
        node_ptr zero = lined(NUMBER, NODE_FROM_INT(0), nullptr, $1);
        node_ptr test = lined(COLON, lined(GE, $3, zero, $1), $3, $1);
        $$ = lined(IFTHENELSE, test, lined(UMINUS, $3, nullptr, $1), $1);
      }
  | TOK_MIN TOK_LP primary TOK_COMMA primary TOK_RP
      { $$ = lined(IFTHENELSE, lined(COLON, lined(LT, $3, $5, $1), $3, $1), $5, $1); }
  | TOK_MAX TOK_LP primary TOK_COMMA primary TOK_RP
      { $$ = lined(IFTHENELSE, lined(COLON, lined(LT, $3, $5, $1), $5, $1), $3, $1); }
  | TOK_BOOL TOK_LP comparison TOK_RP { $$ = lined(CAST_BOOL, $3, nullptr, $1); }
  | TOK_WORD1 TOK_LP comparison TOK_RP { $$ = lined(CAST_WORD1, $3, nullptr, $1); }
  | TOK_SIGNED TOK_LP comparison TOK_RP { $$ = lined(CAST_SIGNED, $3, nullptr, $1); }
  | TOK_UNSIGNED TOK_LP comparison TOK_RP { $$ = lined(CAST_UNSIGNED, $3, nullptr, $1); }
  | TOK_NEXT TOK_LP comparison TOK_RP { $$ = lined(NEXT, $3, nullptr, $1); }
  | TOK_DER TOK_LP identifier TOK_RP { $$ = lined(HRELTL_DER, $3, nullptr, $1); }
  | TOK_EXTEND TOK_LP comparison TOK_COMMA comparison TOK_RP { $$ = lined(EXTEND, $3, $5, $1); }
  | TOK_RESIZE TOK_LP comparison TOK_COMMA comparison TOK_RP { $$ = lined(WRESIZE, $3, $5, $1); }
  | TOK_READ TOK_LP comparison TOK_COMMA comparison TOK_RP { $$ = lined(WAREAD, $3, $5, $1); }
  | TOK_WRITE TOK_LP comparison TOK_COMMA comparison TOK_COMMA comparison TOK_RP
      { $$ = lined(WAWRITE, $3, plain(WAWRITE, $5, $7), $2); }
  | TOK_CONSTARRAY TOK_LP TOK_TYPEOF TOK_LP identifier TOK_RP TOK_COMMA comparison TOK_RP
      { $$ = lined(CONST_ARRAY, plain(TYPEOF, $5, nullptr), $8, $1); }
  | TOK_CASE case_list TOK_ESAC { $$ = $2; }
  | TOK_COUNT TOK_LP count_arguments TOK_RP { $$ = lined(COUNT, in_order($3), nullptr, $2); }
  | TOK_COUNT TOK_LP TOK_FOR bound TOK_COMMA count_arguments TOK_RP
      { $$ = lined(ZELK_COUNT, in_order($6), $4, $2); }
  ;

count_arguments
  : condition { $$ = cons($1, nullptr); }
  | count_arguments TOK_COMMA condition { $$ = cons($3, $1); }
  ;

/* Right recursion: each item is a CASE cell over the rest, the last one over
   the failure of non-exhaustive conditions. */
case_list
  : case_item
      {
        node_ptr failure = ErrorMgr_failure_make(ErrorMgr_of(__zelk_parser_env__),
                                                 "case conditions are not exhaustive", 1, zelk_yylineno);
        $$ = plain(CASE, $1, failure);
      }
  | case_item case_list { $$ = plain(CASE, $1, $2); }
  ;

case_item : condition TOK_COLON condition TOK_SEMI { $$ = case_item_of($1, $3, $2); } ;

function_call
  : TOK_SIN TOK_LP next_expr TOK_RP { $$ = lined(SIN_FUN, $3, nullptr, $2); }
  | TOK_COS TOK_LP next_expr TOK_RP { $$ = lined(COS_FUN, $3, nullptr, $2); }
  | TOK_TAN TOK_LP next_expr TOK_RP { $$ = lined(TAN_FUN, $3, nullptr, $2); }
  | TOK_LN TOK_LP next_expr TOK_RP { $$ = lined(LN_FUN, $3, nullptr, $2); }
  | TOK_EXP TOK_LP next_expr TOK_RP { $$ = lined(EXP_FUN, $3, nullptr, $2); }
  | TOK_ASIN TOK_LP next_expr TOK_RP { $$ = lined(ASIN_FUN, $3, nullptr, $2); }
  | TOK_ACOS TOK_LP next_expr TOK_RP { $$ = lined(ACOS_FUN, $3, nullptr, $2); }
  | TOK_ATAN TOK_LP next_expr TOK_RP { $$ = lined(ATAN_FUN, $3, nullptr, $2); }
  | TOK_SQRT TOK_LP next_expr TOK_RP { $$ = lined(SQRT_FUN, $3, nullptr, $2); }
  | TOK_POW TOK_LP next_expr TOK_COMMA state_expr TOK_RP { $$ = lined(POW_FUN, $3, $5, $2); }
  | identifier TOK_LP arguments TOK_RP
      {
        $$ = function_call_of($1, $3, $2);
        if ($$ == nullptr) YYABORT;
      }
  ;

arguments
  : next_expr { $$ = cons($1, nullptr); }
  | arguments TOK_COMMA next_expr { $$ = cons($3, $1); }
  ;

identifier
  : TOK_ATOM { $$ = $1; }
  | identifier TOK_DOT TOK_ATOM { $$ = lined(DOT, $1, $3, $2); }
  | identifier TOK_LB comparison TOK_RB { $$ = lined(ARRAY, $1, $3, $2); }
  | identifier TOK_LB range TOK_RB { $$ = lined(ARRAY, $1, $3, $2); }
  | identifier TOK_LB comparison TOK_COLON comparison TOK_RB
      { $$ = lined(BIT_SELECTION, $1, lined(COLON, $3, $5, $4), $2); }
  ;

range : primary TOK_TWODOTS primary { $$ = lined(TWODOTS, $1, $3, $2); } ;

/* ------------------------------------------------------------ constants and types */

constant
  : TOK_FALSEEXP { $$ = $1; }
  | TOK_TRUEEXP { $$ = $1; }
  | TOK_PI { $$ = $1; }
  | TOK_UWCONST TOK_LP comparison TOK_COMMA comparison TOK_RP { $$ = lined(UWCONST, $3, $5, $1); }
  | TOK_SWCONST TOK_LP comparison TOK_COMMA comparison TOK_RP { $$ = lined(SWCONST, $3, $5, $1); }
  | TOK_SIZEOF TOK_LP comparison TOK_RP { $$ = lined(WSIZEOF, $3, nullptr, $1); }
  | TOK_TOINT TOK_LP comparison TOK_RP { $$ = lined(CAST_TOINT, $3, nullptr, $1); }
  | natural { $$ = $1; }
  | TOK_NUMBER_WORD { $$ = $1; }
  | TOK_NUMBER_FRAC { $$ = $1; }
  | TOK_NUMBER_EXP { $$ = $1; }
  | TOK_NUMBER_REAL { $$ = $1; }
  ;

natural
  : TOK_NUMBER { $$ = $1; }
  | TOK_PLUS TOK_NUMBER { $$ = $2; }
  ;

integer
  : TOK_NUMBER { $$ = $1; }
  | TOK_PLUS TOK_NUMBER { $$ = $2; }
  | TOK_MINUS TOK_NUMBER { $$ = negated($2); }
  ;

type
  : TOK_BOOLEAN { $$ = plain(BOOLEAN, nullptr, nullptr); }
  | TOK_INTEGER { $$ = plain(INTEGER, nullptr, nullptr); }
  | TOK_REAL { $$ = plain(REAL, nullptr, nullptr); }
  | TOK_CONTINUOUS { $$ = plain(CONTINUOUS, nullptr, nullptr); }
  | TOK_EVENT { $$ = plain(HRELTL_EVENT, nullptr, nullptr); }
  | TOK_CLOCK { $$ = plain(CLOCK, nullptr, nullptr); }
  | TOK_WORD TOK_LB primary TOK_RB { $$ = lined(UNSIGNED_WORD, $3, nullptr, $1); }
  | TOK_UNSIGNED TOK_WORD TOK_LB primary TOK_RB { $$ = lined(UNSIGNED_WORD, $4, nullptr, $1); }
  | TOK_SIGNED TOK_WORD TOK_LB primary TOK_RB { $$ = lined(SIGNED_WORD, $4, nullptr, $1); }
  | range { $$ = $1; }
  | TOK_LCB enum_values TOK_RCB { $$ = lined(SCALAR, $2, nullptr, $1); }
  | TOK_ARRAY TOK_WORD TOK_LB primary TOK_RB TOK_OF type
      { $$ = lined(WORDARRAY_TYPE, $4, $7, $1); }
  | TOK_ARRAY TOK_INTEGER TOK_OF type { $$ = lined(INTARRAY_TYPE, $4, nullptr, $1); }
  | TOK_ARRAY range TOK_OF type { $$ = lined(ARRAY_TYPE, $2, $4, $1); }
  | TOK_ARRAY TOK_LP TOK_NUMBER TOK_RP TOK_OF type
      {
        int n = node_get_int($3);
        /* N elements: indexes 0 .. N-1 (computed without overflow). */
        node_ptr hi = lined(NUMBER, NODE_FROM_INT((int)((long long)n - 1)), nullptr, $2);
        node_ptr range = lined(TWODOTS, lined(NUMBER, NODE_FROM_INT(0), nullptr, $2), hi, $2);
        $$ = lined(ARRAY_TYPE, range, $6, $1);
      }
  | TOK_ARRAY primary TOK_OF type
      {
        node_ptr range = lined(TWODOTS, lined(NUMBER, NODE_FROM_INT(0), nullptr, $3), $2, $3);
        $$ = lined(ARRAY_TYPE, range, $4, $1);
      }
  ;

enum_values
  : enum_value { $$ = cons(NodeMgr_find_atom(nodes(), $1), nullptr); }
  | enum_values TOK_COMMA enum_value { $$ = cons(NodeMgr_find_atom(nodes(), $3), $1); }
  ;

enum_value
  : dotted_name { $$ = $1; }
  | integer { $$ = $1; }
  | TOK_FALSEEXP { $$ = $1; }
  | TOK_TRUEEXP { $$ = $1; }
  ;

dotted_name
  : TOK_ATOM { $$ = $1; }
  | dotted_name TOK_DOT TOK_ATOM { $$ = lined(DOT, $1, $3, $2); }
  ;

%%

/* ------------------------------------------------------------ helpers */

/* Sets the children of a fresh operator node made before its operands were
   known. */
static node_ptr filled(node_ptr op, node_ptr l, node_ptr r)
{
  setcar(op, l);
  setcdr(op, r);
  return op;
}

/* cons(R1(lower, index), R2(index, upper)). */
static node_ptr iteration_bound(node_ptr lo, node_ptr r1, node_ptr index, node_ptr r2, node_ptr hi)
{
  return cons(filled(r1, lo, index), filled(r2, index, hi));
}

/* "-" NUMBER of enumeration values and constant bounds: the literal's node
   negated in place (the scanner refuses literals above INT_MAX). */
static node_ptr negated(node_ptr number)
{
  setcar(number, NODE_FROM_INT(-node_get_int(number)));
  return number;
}

static node_ptr case_item_of(node_ptr cond, node_ptr value, int line)
{
  static bool user_warned = false;
  TarvoEnv_ptr env = __zelk_parser_env__;
  OptsHandler_ptr opts = OptsHandler_of(env);
  bool old = OptsHandler_is_option_registered(opts, "backward_compatibility") &&
             OptsHandler_get_bool_option_value(opts, "backward_compatibility");
  if (old && node_get_type(cond) == NUMBER && node_get_int(cond) == 1) {
    StreamMgr_ptr streams = StreamMgr_of(env);
    if (!user_warned) {
      StreamMgr_print_error(streams, "\nWARNING *** Option backward_compatibility (-old) is deprecate ***\n");
      StreamMgr_print_error(streams,
                            "WARNING *** and will no longer be supported in future Tarvo versions. ***\n\n");
      user_warned = true;
    }
    const char* file = get_input_file(opts);
    StreamMgr_print_error(streams, "WARNING (");
    if (file != nullptr) StreamMgr_print_error(streams, "file %s", file);
    else StreamMgr_print_error(streams, "file stdin");
    StreamMgr_print_error(streams, ", line %d) : Deprecated use of \"1\" for case condition\n", line);
    cond = plain(TRUEEXP, nullptr, nullptr);
  }
  return lined(COLON, cond, value, line);
}

/* Only a plain or dotted name can be called. */
static node_ptr function_call_of(node_ptr name, node_ptr args, int line)
{
  int t = node_get_type(name);
  if (t != ATOM && t != DOT) {
    zelk_yyerror("incorrect DOT expression");
    return nullptr;
  }
  return lined(NFUNCTION, name, in_order(args), line);
}

void zelk_parser_release_stack(void)
{
  free(zelk_stack_block);
  zelk_stack_block = nullptr;
}
