/* Abstraction-problem grammar (LALR(1)): variable sections, predicate and
   mirror declarations, then one abstract section; expressions as in the
   model language, with "exists" over variables. The start production
   stores the problem record in the reader's result slot. */

%define api.prefix {parser_aprob_}
%define parse.error simple

/* "-" and "!" before a name with a selector ("-a.b", "!a[1]") apply to
   the selected name: the selector is shifted. */
%expect 4

%code requires {
#include "tarvo/core/utils/node.h"
}

%union {
  int lineno;
  node_ptr node;
}

%{
#include <cstdlib>
#include <string>

#include "kavri/core/aprob/ParserAprob.h"
#include "tarvo/core/node/MasterPrinter.h"
#include "tarvo/core/utils/ustring.h"
#include "tarvo/core/utils/TarvoEnv.h"
#include "tarvo/core/parser/parserInt.h"
#include "tarvo/core/utils/symbols.h"
#include "tarvo/core/utils/ErrorMgr.h"

#define YYINITDEPTH 200
#define YYMAXDEPTH 10000

/* The grown stack is tracked so that an error unwinding through the parser
   (a report in batch mode) does not leak it. */
static void* aprob_stack_block = nullptr;
static void* aprob_stack_alloc(size_t size)
{
  void* p = malloc(size);
  aprob_stack_block = p;
  return p;
}
static void aprob_stack_free(void* p)
{
  if (p == aprob_stack_block) aprob_stack_block = nullptr;
  free(p);
}
#define YYMALLOC aprob_stack_alloc
#define YYFREE aprob_stack_free

int parser_aprob_lex(void);
extern int parser_aprob_lineno;

namespace {

NodeMgr_ptr nodes() { return (NodeMgr_ptr)TarvoEnv_get_value(__aprob_parser_env__, ENV_NODE_MGR); }

node_ptr mk(int type, node_ptr l, node_ptr r) { return NodeMgr_new_node(nodes(), type, l, r); }
node_ptr mkl(int type, node_ptr l, node_ptr r, int line) { return NodeMgr_new_lined_node(nodes(), type, l, r, line); }
node_ptr cons(node_ptr a, node_ptr b) { return NodeMgr_cons(nodes(), a, b); }

bool is_name(node_ptr n)
{
  const int t = node_get_type(n);
  return t == ATOM || t == SELF || t == ARRAY || t == DOT;
}

// A predicate: PRED(EQDEF(name, expression), 0); without a name the
// printed expression in double quotes is the name.
node_ptr make_pred(node_ptr expr, node_ptr name, int line)
{
  TarvoEnv_ptr env = __aprob_parser_env__;
  if (name == nullptr) {
    auto* printer = (MasterPrinter_ptr)TarvoEnv_get_value(env, ENV_WFF_PRINTER);
    char* printed = sprint_node(printer, expr);
    std::string quoted = std::string("\"") + (printed != nullptr ? printed : "") + "\"";
    free(printed);
    auto* strings = (UStringMgr_ptr)TarvoEnv_get_value(env, ENV_STRING_MGR);
    node_ptr atom = NodeMgr_find_node(nodes(), ATOM, NODE_PTR(UStringMgr_find_string(strings, quoted.c_str())), nullptr);
    name = NodeMgr_find_node(nodes(), DOT, nullptr, atom);
  }
  node_ptr number = NodeMgr_new_lined_node(nodes(), NUMBER, NODE_FROM_INT(0), nullptr, line);
  return mkl(PRED, mkl(EQDEF, name, expr, line), number, line);
}

}  // namespace

#define CHECK_NAME(n, message, line)  \
  do {                                \
    if (!is_name(n)) {                \
      yyerror_lined(message, line);   \
      YYABORT;                        \
    }                                 \
  } while (0)
%}

%token <lineno> TOK_VAR TOK_PRED TOK_MIRROR TOK_ABSTRACT TOK_ARRAY TOK_OF TOK_BOOLEAN TOK_INTEGER TOK_REAL
%token <lineno> TOK_WORD TOK_WORD1 TOK_BOOL TOK_SIGNED TOK_UNSIGNED TOK_EXTEND TOK_EXISTS TOK_CASE TOK_ESAC
%token <lineno> TOK_NEXT TOK_SELF TOK_UNION TOK_SETIN TOK_MOD TOK_XOR TOK_XNOR TOK_WAREAD TOK_WAWRITE TOK_FLOOR
%token <lineno> TOK_LP TOK_RP TOK_LB TOK_RB TOK_LCB TOK_RCB TOK_EQDEF TOK_COLON TOK_CONCATENATION TOK_SEMI
%token <lineno> TOK_COMMA TOK_DOT TOK_TWODOTS TOK_PLUS TOK_MINUS TOK_TIMES TOK_DIVIDE TOK_LSHIFT TOK_RSHIFT
%token <lineno> TOK_LROTATE TOK_RROTATE TOK_EQUAL TOK_NOTEQUAL TOK_LT TOK_GT TOK_LE TOK_GE TOK_IMPLIES TOK_IFF
%token <lineno> TOK_OR TOK_AND TOK_NOT
%token <node> T_FALSE T_TRUE T_NUMBER T_NUMBER_WORD T_NUMBER_FRAC T_NUMBER_REAL T_NUMBER_EXP
%token <node> T_ATOM

%type <node> var_sections var_section var_decls var_decl pred_decls pred_decl mirror_decls mirror_decl
%type <node> abstract_section type_spec enum_values enum_value enum_name decl_name pred_name natural integer
%type <node> range constant basic_expr case_list case_item concat_expr mul_expr add_expr shift_expr set_expr
%type <node> set_list union_expr in_expr rel_expr quant_expr exists_expr and_expr or_expr iff_expr expr
%type <node> qvar_list qvar

%start problem

%%

problem
  : var_sections pred_decls mirror_decls abstract_section
      { parser_aprob_set_global_parser_result(aprob_make_abstraction_problem(nodes(), $1, $2, $3, $4)); }
  ;

var_sections
  : %empty                     { $$ = nullptr; }
  | var_sections var_section   { $$ = cons($2, $1); }
  ;
var_section
  : TOK_VAR                    { $$ = mkl(VAR, nullptr, nullptr, $1); }
  | TOK_VAR var_decls          { $$ = mkl(VAR, $2, nullptr, $1); }
  ;
var_decls
  : var_decl                   { $$ = cons($1, nullptr); }
  | var_decls var_decl         { $$ = cons($2, $1); }
  ;
var_decl
  : decl_name TOK_COLON type_spec TOK_SEMI { $$ = mkl(COLON, $1, $3, $2); }
  ;

pred_decls
  : %empty                     { $$ = nullptr; }
  | pred_decls pred_decl       { $$ = cons($2, $1); }
  ;
pred_decl
  : TOK_PRED expr TOK_SEMI     { $$ = make_pred($2, nullptr, $1); }
  | TOK_PRED TOK_LT pred_name TOK_GT TOK_EQDEF expr TOK_SEMI { $$ = make_pred($6, $3, $1); }
  ;

mirror_decls
  : %empty                     { $$ = nullptr; }
  | mirror_decls mirror_decl   { $$ = cons($2, $1); }
  ;
mirror_decl
  : TOK_MIRROR decl_name TOK_SEMI { $$ = mkl(MIRROR, $2, nullptr, $1); }
  ;

abstract_section
  : TOK_ABSTRACT expr TOK_SEMI { $$ = $2; }
  ;

type_spec
  : TOK_BOOLEAN                { $$ = mk(BOOLEAN, nullptr, nullptr); }
  | TOK_INTEGER                { $$ = mk(INTEGER, nullptr, nullptr); }
  | TOK_REAL                   { $$ = mk(REAL, nullptr, nullptr); }
  | TOK_WORD TOK_LB expr TOK_RB { $$ = mkl(UNSIGNED_WORD, $3, nullptr, $1); }
  | TOK_UNSIGNED TOK_WORD TOK_LB expr TOK_RB { $$ = mkl(UNSIGNED_WORD, $4, nullptr, $1); }
  | TOK_SIGNED TOK_WORD TOK_LB expr TOK_RB { $$ = mkl(SIGNED_WORD, $4, nullptr, $1); }
  | range                      { $$ = $1; }
  | TOK_LCB enum_values TOK_RCB { $$ = mkl(SCALAR, $2, nullptr, $1); }
  | TOK_ARRAY TOK_WORD TOK_LB expr TOK_RB TOK_OF TOK_WORD TOK_LB expr TOK_RB
                               { $$ = mkl(WORDARRAY, $4, $9, $1); }
  | TOK_ARRAY range TOK_OF type_spec { $$ = mkl(ARRAY, $2, $4, $1); }
  ;
enum_values
  : enum_value                 { $$ = cons(NodeMgr_find_atom(nodes(), $1), nullptr); }
  | enum_values TOK_COMMA enum_value { $$ = cons(NodeMgr_find_atom(nodes(), $3), $1); }
  ;
enum_value
  : enum_name                  { $$ = $1; }
  | integer                    { $$ = $1; }
  | T_FALSE               { $$ = $1; }
  | T_TRUE                { $$ = $1; }
  ;
enum_name
  : T_ATOM                   { $$ = $1; }
  | enum_name TOK_DOT T_ATOM { $$ = mkl(DOT, $1, $3, $2); }
  ;
decl_name
  : T_ATOM                   { $$ = $1; }
  | decl_name TOK_DOT T_ATOM { $$ = mk(DOT, $1, $3); }
  | decl_name TOK_DOT T_NUMBER { $$ = mk(DOT, $1, $3); }
  | decl_name TOK_LB integer TOK_RB { $$ = mk(ARRAY, $1, $3); }
  ;
pred_name
  : T_ATOM                   { $$ = $1; }
  | TOK_SELF                   { $$ = mk(SELF, nullptr, nullptr); }
  | pred_name TOK_DOT T_ATOM { $$ = mk(DOT, $1, $3); }
  | pred_name TOK_DOT T_NUMBER { $$ = mk(DOT, $1, $3); }
  | pred_name TOK_LB expr TOK_RB { $$ = mk(ARRAY, $1, $3); }
  ;
natural
  : T_NUMBER                 { $$ = $1; }
  | TOK_PLUS T_NUMBER        { $$ = $2; }
  ;
integer
  : T_NUMBER                 { $$ = $1; }
  | TOK_PLUS T_NUMBER        { $$ = $2; }
  | TOK_MINUS T_NUMBER       { setcar($2, NODE_FROM_INT(-node_get_int($2))); $$ = $2; }
  ;
range
  : integer TOK_TWODOTS integer { $$ = mkl(TWODOTS, $1, $3, $2); }
  ;

constant
  : T_FALSE               { $$ = $1; }
  | T_TRUE                { $$ = $1; }
  | natural                    { $$ = $1; }
  | T_NUMBER_WORD            { $$ = $1; }
  | T_NUMBER_FRAC            { $$ = $1; }
  | T_NUMBER_REAL            { $$ = $1; }
  | T_NUMBER_EXP             { $$ = $1; }
  ;
basic_expr
  : constant                   { $$ = $1; }
  | TOK_MINUS basic_expr       { $$ = mkl(UMINUS, $2, nullptr, $1); }
  | T_ATOM                   { $$ = $1; }
  | TOK_SELF                   { $$ = mk(SELF, nullptr, nullptr); }
  | basic_expr TOK_DOT T_ATOM { CHECK_NAME($1, "incorrect DOT expression", $2); $$ = mkl(DOT, $1, $3, $2); }
  | basic_expr TOK_DOT T_NUMBER { CHECK_NAME($1, "incorrect DOT expression", $2); $$ = mkl(DOT, $1, $3, $2); }
  | basic_expr TOK_LB expr TOK_RB { CHECK_NAME($1, "incorrect ARRAY expression", $2); $$ = mkl(ARRAY, $1, $3, $2); }
  | basic_expr TOK_LB expr TOK_COLON expr TOK_RB
                               { $$ = mkl(BIT_SELECTION, $1, mkl(COLON, $3, $5, $4), $2); }
  | TOK_LP expr TOK_RP         { $$ = $2; }
  | TOK_NOT basic_expr         { $$ = mkl(NOT, $2, nullptr, $1); }
  | TOK_BOOL TOK_LP expr TOK_RP { $$ = mkl(CAST_BOOL, $3, nullptr, $1); }
  | TOK_WORD1 TOK_LP expr TOK_RP { $$ = mkl(CAST_WORD1, $3, nullptr, $1); }
  | TOK_NEXT TOK_LP expr TOK_RP { $$ = mkl(NEXT, $3, nullptr, $1); }
  | TOK_SIGNED TOK_LP expr TOK_RP { $$ = mkl(CAST_SIGNED, $3, nullptr, $1); }
  | TOK_UNSIGNED TOK_LP expr TOK_RP { $$ = mkl(CAST_UNSIGNED, $3, nullptr, $1); }
  | TOK_EXTEND TOK_LP expr TOK_COMMA expr TOK_RP { $$ = mkl(EXTEND, $3, $5, $1); }
  | TOK_CASE case_list TOK_ESAC { $$ = $2; }
  | TOK_WAREAD TOK_LP expr TOK_COMMA expr TOK_RP { $$ = mkl(WAREAD, $3, $5, $1); }
  | TOK_WAWRITE TOK_LP expr TOK_COMMA expr TOK_COMMA expr TOK_RP
                               { $$ = mkl(WAWRITE, $3, mk(WAWRITE, $5, $7), $2); }
  | TOK_FLOOR TOK_LP expr TOK_RP { $$ = mkl(FLOOR, $3, nullptr, $1); }
  ;
case_list
  : case_item                  { $$ = mk(CASE, $1, ErrorMgr_failure_make(ErrorMgr_of(__aprob_parser_env__),
                                                                         "case conditions are not exhaustive", 1,
                                                                         parser_aprob_lineno)); }
  | case_item case_list        { $$ = mk(CASE, $1, $2); }
  ;
case_item
  : expr TOK_COLON expr TOK_SEMI { $$ = mkl(COLON, $1, $3, $2); }
  ;
concat_expr
  : basic_expr                 { $$ = $1; }
  | concat_expr TOK_CONCATENATION basic_expr { $$ = mkl(CONCATENATION, $1, $3, $2); }
  ;
mul_expr
  : concat_expr                { $$ = $1; }
  | mul_expr TOK_TIMES concat_expr { $$ = mkl(TIMES, $1, $3, $2); }
  | mul_expr TOK_DIVIDE concat_expr { $$ = mkl(DIVIDE, $1, $3, $2); }
  | mul_expr TOK_MOD concat_expr { $$ = mkl(MOD, $1, $3, $2); }
  ;
add_expr
  : mul_expr                   { $$ = $1; }
  | add_expr TOK_PLUS mul_expr { $$ = mkl(PLUS, $1, $3, $2); }
  | add_expr TOK_MINUS mul_expr { $$ = mkl(MINUS, $1, $3, $2); }
  ;
shift_expr
  : add_expr                   { $$ = $1; }
  | shift_expr TOK_LSHIFT add_expr { $$ = mkl(LSHIFT, $1, $3, $2); }
  | shift_expr TOK_RSHIFT add_expr { $$ = mkl(RSHIFT, $1, $3, $2); }
  ;
set_expr
  : shift_expr                 { $$ = $1; }
  | range                      { $$ = $1; }
  | TOK_LCB set_list TOK_RCB   { $$ = $2; }
  ;
set_list
  : expr                       { $$ = $1; }
  | set_list TOK_COMMA expr    { $$ = mkl(UNION, $1, $3, $2); }
  ;
union_expr
  : set_expr                   { $$ = $1; }
  | union_expr TOK_UNION set_expr { $$ = mkl(UNION, $1, $3, $2); }
  ;
in_expr
  : union_expr                 { $$ = $1; }
  | in_expr TOK_SETIN union_expr { $$ = mkl(SETIN, $1, $3, $2); }
  ;
rel_expr
  : in_expr                    { $$ = $1; }
  | rel_expr TOK_EQUAL in_expr { $$ = mkl(EQUAL, $1, $3, $2); }
  | rel_expr TOK_NOTEQUAL in_expr { $$ = mkl(NOTEQUAL, $1, $3, $2); }
  | rel_expr TOK_LT in_expr    { $$ = mkl(LT, $1, $3, $2); }
  | rel_expr TOK_GT in_expr    { $$ = mkl(GT, $1, $3, $2); }
  | rel_expr TOK_LE in_expr    { $$ = mkl(LE, $1, $3, $2); }
  | rel_expr TOK_GE in_expr    { $$ = mkl(GE, $1, $3, $2); }
  ;
quant_expr
  : rel_expr                   { $$ = $1; }
  | exists_expr                { $$ = $1; }
  ;
exists_expr
  : TOK_EXISTS qvar_list TOK_COLON quant_expr { $$ = mkl(EXISTS, $2, $4, $1); }
  | TOK_NOT exists_expr        { $$ = mkl(NOT, $2, nullptr, $1); }
  ;
and_expr
  : quant_expr                 { $$ = $1; }
  | and_expr TOK_AND quant_expr { $$ = mkl(AND, $1, $3, $2); }
  ;
or_expr
  : and_expr                   { $$ = $1; }
  | or_expr TOK_OR and_expr    { $$ = mkl(OR, $1, $3, $2); }
  | or_expr TOK_XOR and_expr   { $$ = mkl(XOR, $1, $3, $2); }
  | or_expr TOK_XNOR and_expr  { $$ = mkl(XNOR, $1, $3, $2); }
  ;
iff_expr
  : or_expr                    { $$ = $1; }
  | iff_expr TOK_IFF or_expr   { $$ = mkl(IFF, $1, $3, $2); }
  ;
expr
  : iff_expr                   { $$ = $1; }
  | iff_expr TOK_IMPLIES expr  { $$ = mkl(IMPLIES, $1, $3, $2); }
  ;
qvar_list
  : qvar                       { $$ = cons($1, nullptr); }
  | qvar TOK_COMMA qvar_list   { $$ = cons($1, $3); }
  ;
qvar
  : decl_name                  { $$ = $1; }
  | TOK_NEXT TOK_LP decl_name TOK_RP { $$ = mk(NEXT, $3, nullptr); }
  ;

%%

void parser_aprob_release_stack(void)
{
  free(aprob_stack_block);
  aprob_stack_block = nullptr;
}
