/* PSL grammar (LALR(1)). Reads one PSL property up to and including its ";"
   and leaves it in psl_parsed_tree (with the name given after NAME in
   psl_property_name). Every action builds its value through the PSL
   expression builders, which also check the classes of the operands.

   Entered from inside a model (after the model scanner met PSLSPEC: the
   property ends at its ";" and the model scanner takes over again), or on a
   whole string or file that may start with PSLSPEC or grsequence and must
   then end right after the ";".

   Token codes are fixed: the operator tokens carry their own code as value
   and are converted to node codes by psl_conv_op. */

%define api.prefix {psl_yy}
%define parse.error simple

/* "{a}" is a sequence, never a concatenation of one element: a
   concatenation lists at least two expressions. */
%expect 0

%code requires {
#include "tarvo/core/parser/psl/pslExpr.h"
}

%union {
  int ival;
  char* wval;
  PslExpr pslexpr;
}

%{
#include <cstdlib>

#include "tarvo/core/parser/parserInt.h"
#include "tarvo/core/parser/psl/pslInt.h"

#define YYINITDEPTH 200
#define YYMAXDEPTH 10000

#define ENV __psl_parser_env__

int psl_yylex(void);
void psl_yyerror(const char* fmt, ...);

/* The atom of a name (the text belongs to the scanner). */
static PslExpr take_atom(char* text)
{
  return psl_expr_make_atom(ENV, text);
}
%}

%token TKEOF 258
%token <ival> TKNUMBER 262
%token <wval> TKREALNUMBER 263 TKWORDNUMBER 264
%token <ival> TKTRUE 266 TKFALSE 267 TKUWORDNUMBER 268 TKSWORDNUMBER 269
%token <ival> TKINCONTEXT 270 TKASSIGN 271 TKNAME 272
%token <ival> TKSERE 273 TKSERECONCAT 274 TKSEREFUSION 275 TKSERECOMPOUND 276 TKSEREREPEATED 277
%token <ival> TKCONS 278 TKCONCATENATION 279 TKREPLPROP 280 TKARRAY 281 TKCONTEXT 282
%token <wval> TKATOM 283
%token <ival> TKFAILURE 284 TKITE 285 TKINF 339 TKDOT 340 TKPROPERTY 345 TKSEQUENCE 346
%token <ival> TKFORALL 351 TKFORANY 352 TKBOOLEAN 357 TKCASE 358 TKESAC 362 TKRANGE 369
%token <ival> TKPIPEMINUSGT 370 TKPIPEEQGT 371 TKIDENTIFIER 372
%token <ival> TKLP 374 TKRP 375 TKLC 376 TKRC 377 TKLB 378 TKRB 379 TKCOMMA 380
%token <ival> TKALWAYS 385 TKNEVER 386 TKEVENTUALLYBANG 387
%token <ival> TKWITHINBANG 388 TKWITHIN 389 TKWITHINBANG_ 390 TKWITHIN_ 391
%token <ival> TKWHILENOTBANG 392 TKWHILENOT 393 TKWHILENOTBANG_ 394 TKWHILENOT_ 395
%token <ival> TKNEXT_EVENT_ABANG 396 TKNEXT_EVENT_A 397 TKNEXT_EVENT_EBANG 398 TKNEXT_EVENT_E 399
%token <ival> TKNEXT_EVENTBANG 400 TKNEXT_EVENT 401
%token <ival> TKNEXT_ABANG 402 TKNEXT_EBANG 403 TKNEXT_A 404 TKNEXT_E 405 TKNEXTBANG 406 TKNEXT 407
%token <ival> TKBEFOREBANG 409 TKBEFORE 410 TKBEFOREBANG_ 411 TKBEFORE_ 412
%token <ival> TKUNTILBANG 413 TKUNTIL 414 TKUNTILBANG_ 415 TKUNTIL_ 416 TKABORT 417
%token <ival> TKG 421 TKXBANG 422 TKX 423 TKF 424 TKU 425 TKW 426
%token <ival> TKEG 427 TKEX 428 TKEF 429 TKAG 430 TKAX 431 TKAF 432 TKA 433 TKE 434
%token <ival> TKIN 435 TKUNION 436 TKQUESTIONMARK 437 TKCOLON 438 TKSEMI 439
%token <ival> TKPIPEPIPE 440 TKAMPERSANDAMPERSAND 441 TKMINUSGT 442 TKLTMINUSGT 443 TKPIPE 444
%token <ival> TKTILDEPIPE 445 TKOR 446 TKPOSEDGE 447 TKNEGEDGE 448
%token <ival> TKCARET 449 TKXOR 450 TKXNOR 451 TKCARETTILDE 452 TKTILDECARET 453
%token <ival> TKAMPERSAND 454 TKTILDEAMPERSAND 455
%token <ival> TKEQEQ 456 TKBANGEQ 457 TKEQEQEQ 458 TKBANGEQEQ 459 TKEQ 460
%token <ival> TKGT 461 TKGE 462 TKLT 463 TKLE 464 TKLTLT 465 TKGTGT 466 TKSELECT 467
%token <ival> TKGTGTGT 468 TKLTLTLT 469
%token <ival> TKPLUS 470 TKMINUS 471 TKSTAR 472 TKSLASH 473 TKMOD 474 TKSTARSTAR 475
%token <ival> TKBANG 476 TKTILDE 477
%token <ival> TKLBSTAR 478 TKLBEQ 479 TKLBMINUSGT 480 TKLBPLUSRB 481 TKCOLONCOLON 482
%token <ival> TKBOOL 483 TKWRESIZE 484 TKWSIZEOF 485 TKWTOINT 486 TKUWCONST 487
%token <ival> TKWSELECT 488 TKUMINUS 489 TKSWCONST 490 TKWORD1 491 TKSIGNED 492
%token <ival> TKUNSIGNED 493 TKEXTEND 494 TKGRSEQUENCE 496 TKPSLSPEC 497

/* From loosest to tightest. */
%right TKSEMI
%precedence TKG TKALWAYS TKNEVER
%left TKMINUSGT TKLTMINUSGT
%precedence TKNEXT TKNEXTBANG TKEVENTUALLYBANG
%left TKBEFOREBANG TKBEFORE TKBEFOREBANG_ TKBEFORE_
%left TKUNTILBANG TKUNTIL TKUNTILBANG_ TKUNTIL_
%left TKABORT
%precedence TKX TKXBANG TKF TKAX TKAG TKAF TKEX TKEG TKEF
%left TKIN TKUNION
%right TKQUESTIONMARK TKCOLON
%left TKPIPEPIPE
%left TKAMPERSANDAMPERSAND
%left TKPIPE
%left TKCARET TKXOR TKXNOR
%left TKAMPERSAND
%left TKEQ TKEQEQ TKBANGEQ
%left TKLT TKLE TKGT TKGE
%left TKLTLT TKGTGT
%left TKPLUS TKMINUS
%left TKSTAR TKSLASH TKMOD TKCOLONCOLON
%precedence TKLBSTAR TKLBPLUSRB

%type <pslexpr> named_property property temporal_expr opt_index_range index_range value_set
%type <pslexpr> value_list value fl_property sequence_or_expr implication_property sequence sere
%type <pslexpr> opt_count count range low_bound high_bound obe_property expr unary_expr
%type <pslexpr> binary_expr conditional_expr case_expr case_list boolean_constant number
%type <pslexpr> word_constant word_function primary identifier concatenation expr_list
%type <pslexpr> multiple_concatenation
%type <ival> replicator_kind compound_op next_a_kind
%type <ival> next_event_kind next_event_ae_kind within_kind whilenot_kind

/* Texts of names and literals belong to the scanner, which releases those of
   the previous parse when a parse starts. */
%initial-action { psl_scanner_release_texts(); }

%start psl_input

%%

psl_input
  : TKPSLSPEC named_property TKSEMI TKEOF { psl_parsed_tree = $2.psl_node; YYACCEPT; }
  | TKGRSEQUENCE sequence TKSEMI TKEOF { psl_parsed_tree = $2.psl_node; YYACCEPT; }
  | named_property TKSEMI
      {
        psl_parsed_tree = $1.psl_node;
        Parser_switch_to_smv();
        YYACCEPT;
      }
  | named_property TKEOF
      {
        psl_yyerror("Unexpected end of file (did you forget a semicolon ';' ?)\n");
        Parser_switch_to_smv();
        YYABORT;
      }
  ;

named_property
  : property { $$ = $1; }
  | TKNAME identifier TKASSIGN property { psl_property_name = $2.psl_node; $$ = $4; }
  ;

property
  : expr { $$ = $1; }
  | expr TKINCONTEXT identifier { $$ = psl_expr_make_context(ENV, $3, $1); }
  | TKSEQUENCE sequence { $$ = $2; }
  ;

/* ------------------------------------------------------------ temporal */

temporal_expr
  : replicator_kind TKATOM opt_index_range TKIN value_set TKCOLON expr
      {
        PslExpr id = take_atom($2);
        PslExpr rep = psl_expr_make_replicator(ENV, $1, id, $3, $5);
        $$ = psl_expr_make_replicated_property(ENV, rep, $7);
      }
  | implication_property { $$ = $1; }
  | fl_property { $$ = $1; }
  | obe_property { $$ = $1; }
  ;

replicator_kind : TKFORALL { $$ = $1; } | TKFORANY { $$ = $1; } ;

opt_index_range : %empty { $$ = psl_expr_make_empty(); } | index_range { $$ = $1; } ;

index_range
  : TKLB range TKRB { $$ = $2; }
  | TKLB error TKRB { psl_error(); $$ = psl_expr_make_empty(); }
  ;

value_set
  : TKLC value_list value TKRC { $$ = psl_expr_make_cons(ENV, $3, $2); }
  | TKLC value_list error TKRC { psl_error(); $$ = $2; }
  | TKBOOLEAN { $$ = psl_expr_make_boolean_type(ENV); }
  ;

value_list
  : %empty { $$ = psl_expr_make_empty(); }
  | value_list value TKCOMMA { $$ = psl_expr_make_cons(ENV, $2, $1); }
  | value_list error TKCOMMA { psl_error(); $$ = $1; }
  ;

value : range { $$ = $1; } | expr { $$ = $1; } ;



next_a_kind
  : TKNEXT_A { $$ = $1; } | TKNEXT_ABANG { $$ = $1; } | TKNEXT_E { $$ = $1; }
  | TKNEXT_EBANG { $$ = $1; }
  ;
next_event_kind : TKNEXT_EVENTBANG { $$ = $1; } | TKNEXT_EVENT { $$ = $1; } ;
next_event_ae_kind
  : TKNEXT_EVENT_ABANG { $$ = $1; } | TKNEXT_EVENT_A { $$ = $1; }
  | TKNEXT_EVENT_EBANG { $$ = $1; } | TKNEXT_EVENT_E { $$ = $1; }
  ;
within_kind
  : TKWITHINBANG { $$ = $1; } | TKWITHIN { $$ = $1; } | TKWITHINBANG_ { $$ = $1; }
  | TKWITHIN_ { $$ = $1; }
  ;
whilenot_kind
  : TKWHILENOTBANG { $$ = $1; } | TKWHILENOT { $$ = $1; } | TKWHILENOTBANG_ { $$ = $1; }
  | TKWHILENOT_ { $$ = $1; }
  ;

fl_property
  : TKX expr { psl_expr_make_unary_op(ENV, &$$, $2, $1, PSL_KLASS_FL_PROPERTY, PSL_KLASS_FL_PROPERTY); }
  | TKXBANG expr { psl_expr_make_unary_op(ENV, &$$, $2, $1, PSL_KLASS_FL_PROPERTY, PSL_KLASS_FL_PROPERTY); }
  | TKF expr { psl_expr_make_unary_op(ENV, &$$, $2, $1, PSL_KLASS_FL_PROPERTY, PSL_KLASS_FL_PROPERTY); }
  | TKG expr { psl_expr_make_unary_op(ENV, &$$, $2, $1, PSL_KLASS_FL_PROPERTY, PSL_KLASS_FL_PROPERTY); }
  | TKALWAYS expr { psl_expr_make_unary_op(ENV, &$$, $2, $1, PSL_KLASS_FL_PROPERTY, PSL_KLASS_FL_PROPERTY); }
  | TKNEVER expr { psl_expr_make_unary_op(ENV, &$$, $2, $1, PSL_KLASS_FL_PROPERTY, PSL_KLASS_FL_PROPERTY); }
  | TKNEXT expr { psl_expr_make_unary_op(ENV, &$$, $2, $1, PSL_KLASS_FL_PROPERTY, PSL_KLASS_FL_PROPERTY); }
  | TKNEXTBANG expr { psl_expr_make_unary_op(ENV, &$$, $2, $1, PSL_KLASS_FL_PROPERTY, PSL_KLASS_FL_PROPERTY); }
  | TKEVENTUALLYBANG expr { psl_expr_make_unary_op(ENV, &$$, $2, $1, PSL_KLASS_FL_PROPERTY, PSL_KLASS_FL_PROPERTY); }
  | TKLB expr TKU expr TKRB
      { psl_expr_make_binary_op(ENV, &$$, $2, $3, $4, PSL_KLASS_FL_PROPERTY, PSL_KLASS_FL_PROPERTY); }
  | TKLB expr TKW expr TKRB
      { psl_expr_make_binary_op(ENV, &$$, $2, $3, $4, PSL_KLASS_FL_PROPERTY, PSL_KLASS_FL_PROPERTY); }
  | expr TKUNTILBANG expr { psl_expr_make_binary_op(ENV, &$$, $1, $2, $3, PSL_KLASS_FL_PROPERTY, PSL_KLASS_FL_PROPERTY); }
  | expr TKUNTIL expr { psl_expr_make_binary_op(ENV, &$$, $1, $2, $3, PSL_KLASS_FL_PROPERTY, PSL_KLASS_FL_PROPERTY); }
  | expr TKUNTILBANG_ expr { psl_expr_make_binary_op(ENV, &$$, $1, $2, $3, PSL_KLASS_FL_PROPERTY, PSL_KLASS_FL_PROPERTY); }
  | expr TKUNTIL_ expr { psl_expr_make_binary_op(ENV, &$$, $1, $2, $3, PSL_KLASS_FL_PROPERTY, PSL_KLASS_FL_PROPERTY); }
  | expr TKBEFOREBANG expr { psl_expr_make_binary_op(ENV, &$$, $1, $2, $3, PSL_KLASS_FL_PROPERTY, PSL_KLASS_FL_PROPERTY); }
  | expr TKBEFORE expr { psl_expr_make_binary_op(ENV, &$$, $1, $2, $3, PSL_KLASS_FL_PROPERTY, PSL_KLASS_FL_PROPERTY); }
  | expr TKBEFOREBANG_ expr { psl_expr_make_binary_op(ENV, &$$, $1, $2, $3, PSL_KLASS_FL_PROPERTY, PSL_KLASS_FL_PROPERTY); }
  | expr TKBEFORE_ expr { psl_expr_make_binary_op(ENV, &$$, $1, $2, $3, PSL_KLASS_FL_PROPERTY, PSL_KLASS_FL_PROPERTY); }
  | TKX TKLB expr TKRB TKLP expr TKRP
      { psl_expr_make_extended_next_op(ENV, $1, $6, $3, psl_expr_make_empty(), &$$); }
  | TKXBANG TKLB expr TKRB TKLP expr TKRP
      { psl_expr_make_extended_next_op(ENV, $1, $6, $3, psl_expr_make_empty(), &$$); }
  | TKNEXT TKLB expr TKRB TKLP expr TKRP
      { psl_expr_make_extended_next_op(ENV, $1, $6, $3, psl_expr_make_empty(), &$$); }
  | TKNEXTBANG TKLB expr TKRB TKLP expr TKRP
      { psl_expr_make_extended_next_op(ENV, $1, $6, $3, psl_expr_make_empty(), &$$); }
  | next_a_kind TKLB range TKRB TKLP expr TKRP
      { psl_expr_make_extended_next_op(ENV, $1, $6, $3, psl_expr_make_empty(), &$$); }
  | next_event_kind TKLP expr TKRP TKLP expr TKRP
      { psl_expr_make_extended_next_op(ENV, $1, $6, psl_expr_make_empty(), $3, &$$); }
  | next_event_kind TKLP expr TKRP TKLB expr TKRB TKLP expr TKRP
      { psl_expr_make_extended_next_op(ENV, $1, $9, $6, $3, &$$); }
  | next_event_ae_kind TKLP expr TKRP TKLB range TKRB TKLP expr TKRP
      { psl_expr_make_extended_next_op(ENV, $1, $9, $6, $3, &$$); }
  | sequence TKLP expr TKRP { $$ = psl_expr_make_suffix_implication_strong(ENV, $1, TKPIPEMINUSGT, $3); }
  | sequence TKPIPEMINUSGT sequence TKBANG { $$ = psl_expr_make_suffix_implication_strong(ENV, $1, $2, $3); }
  | sequence TKPIPEMINUSGT sequence { $$ = psl_expr_make_suffix_implication_weak(ENV, $1, $2, $3); }
  | sequence TKPIPEEQGT sequence TKBANG { $$ = psl_expr_make_suffix_implication_strong(ENV, $1, $2, $3); }
  | sequence TKPIPEEQGT sequence { $$ = psl_expr_make_suffix_implication_weak(ENV, $1, $2, $3); }
  | TKALWAYS sequence { psl_expr_make_unary_op(ENV, &$$, $2, $1, PSL_KLASS_FL_PROPERTY, PSL_KLASS_FL_PROPERTY); }
  | TKNEVER sequence { psl_expr_make_unary_op(ENV, &$$, $2, $1, PSL_KLASS_FL_PROPERTY, PSL_KLASS_FL_PROPERTY); }
  | TKEVENTUALLYBANG sequence { psl_expr_make_unary_op(ENV, &$$, $2, $1, PSL_KLASS_FL_PROPERTY, PSL_KLASS_FL_PROPERTY); }
  | within_kind TKLP sequence_or_expr TKCOMMA expr TKRP sequence
      { $$ = psl_expr_make_within(ENV, $1, $3, $5, $7); }
  | whilenot_kind TKLP expr TKRP sequence { $$ = psl_expr_make_whilenot(ENV, $1, $3, $5); }
  ;

sequence_or_expr : sequence { $$ = $1; } | expr { $$ = $1; } ;

implication_property
  : expr TKABORT expr { $$ = psl_expr_make_abort(ENV, $1, $3); }
  | expr TKLTMINUSGT expr { psl_expr_make_binary_op(ENV, &$$, $1, $2, $3, PSL_KLASS_BOOL_WORD, PSL_KLASS_BOOL_WORD); }
  | expr TKMINUSGT expr { psl_expr_make_binary_op(ENV, &$$, $1, $2, $3, PSL_KLASS_BOOL_WORD, PSL_KLASS_BOOL_WORD); }
  ;

/* ------------------------------------------------------------ SEREs */

sequence : TKLC sere TKRC { $$ = $2; } ;

sere
  : expr { $$ = psl_expr_make_sere(ENV, $1); }
  | sequence { $$ = psl_expr_make_sere(ENV, $1); }
  | sere TKSEMI sere { $$ = psl_expr_make_sere_concat(ENV, $1, $3); }
  | sequence TKCOLON sequence { $$ = psl_expr_make_sere_fusion(ENV, $1, $3); }
  | sequence compound_op sequence { $$ = psl_expr_make_sere_compound_binary_op(ENV, $1, $2, $3); }
  | sere TKLBSTAR opt_count TKRB { $$ = psl_expr_make_repeated_sere(ENV, $2, $1, $3); }
  | TKLBSTAR opt_count TKRB { $$ = psl_expr_make_repeated_sere(ENV, $1, psl_expr_make_empty(), $2); }
  | sere TKLBPLUSRB { $$ = psl_expr_make_repeated_sere(ENV, $2, $1, psl_expr_make_empty()); }
  | TKLBPLUSRB
      { $$ = psl_expr_make_repeated_sere(ENV, $1, psl_expr_make_empty(), psl_expr_make_empty()); }
  | expr TKLBEQ count TKRB { $$ = psl_expr_make_repeated_sere(ENV, $2, $1, $3); }
  | expr TKLBMINUSGT opt_count TKRB { $$ = psl_expr_make_repeated_sere(ENV, $2, $1, $3); }
  ;

compound_op
  : TKAMPERSANDAMPERSAND { $$ = $1; } | TKAMPERSAND { $$ = $1; } | TKPIPE { $$ = $1; } ;

opt_count : %empty { $$ = psl_expr_make_empty(); } | count { $$ = $1; } ;

count
  : range { $$ = $1; }
  | TKNUMBER { $$ = psl_expr_make_number(ENV, $1); }
  | identifier { $$ = $1; }
  ;

range : low_bound TKCOLON high_bound { $$ = psl_expr_make_range(ENV, $1, $3); } ;

low_bound
  : TKNUMBER { $$ = psl_expr_make_number(ENV, $1); }
  | TKMINUS TKNUMBER { $$ = psl_expr_make_number(ENV, -$2); }
  | identifier { $$ = $1; }
  ;

high_bound
  : TKNUMBER { $$ = psl_expr_make_number(ENV, $1); }
  | TKMINUS TKNUMBER { $$ = psl_expr_make_number(ENV, -$2); }
  | TKINF { $$ = psl_expr_make_inf(ENV); }
  | identifier { $$ = $1; }
  ;

/* ------------------------------------------------------------ OBE */


obe_property
  : TKAX expr { $$ = psl_expr_make_obe_unary(ENV, $1, $2); }
  | TKAG expr { $$ = psl_expr_make_obe_unary(ENV, $1, $2); }
  | TKAF expr { $$ = psl_expr_make_obe_unary(ENV, $1, $2); }
  | TKEX expr { $$ = psl_expr_make_obe_unary(ENV, $1, $2); }
  | TKEG expr { $$ = psl_expr_make_obe_unary(ENV, $1, $2); }
  | TKEF expr { $$ = psl_expr_make_obe_unary(ENV, $1, $2); }
  | TKA TKLB expr TKU expr TKRB { $$ = psl_expr_make_obe_binary(ENV, $3, $1, $5); }
  | TKE TKLB expr TKU expr TKRB { $$ = psl_expr_make_obe_binary(ENV, $3, $1, $5); }
  ;

/* ------------------------------------------------------------ expressions */

expr
  : primary { $$ = $1; }
  | unary_expr { $$ = $1; }
  | binary_expr { $$ = $1; }
  | conditional_expr { $$ = $1; }
  | case_expr { $$ = $1; }
  | temporal_expr { $$ = $1; }
  ;

unary_expr
  : TKPLUS primary { psl_expr_make_unary_op(ENV, &$$, $2, $1, PSL_KLASS_NUM_WORD, PSL_KLASS_NUM_WORD); }
  | TKMINUS primary { psl_expr_make_unary_op(ENV, &$$, $2, $1, PSL_KLASS_NUM_WORD, PSL_KLASS_NUM_WORD); }
  | TKBANG primary { psl_expr_make_unary_op(ENV, &$$, $2, $1, PSL_KLASS_BOOL_WORD, PSL_KLASS_BOOL_WORD); }
  | TKBOOL TKLP expr TKRP { psl_expr_make_unary_op(ENV, &$$, $3, $1, PSL_KLASS_WORD, PSL_KLASS_BOOLEAN); }
  | TKWORD1 TKLP expr TKRP { psl_expr_make_unary_op(ENV, &$$, $3, $1, PSL_KLASS_BOOLEAN, PSL_KLASS_WORD); }
  | TKSIGNED TKLP expr TKRP { psl_expr_make_unary_op(ENV, &$$, $3, $1, PSL_KLASS_WORD, PSL_KLASS_WORD); }
  | TKUNSIGNED TKLP expr TKRP { psl_expr_make_unary_op(ENV, &$$, $3, $1, PSL_KLASS_WORD, PSL_KLASS_WORD); }
  | TKEXTEND TKLP expr TKCOMMA primary TKRP
      { psl_expr_make_binary_mixed_op(ENV, &$$, $3, $1, $5, PSL_KLASS_WORD, PSL_KLASS_NUMERIC, PSL_KLASS_WORD); }
  | TKWRESIZE TKLP expr TKCOMMA primary TKRP
      { psl_expr_make_binary_mixed_op(ENV, &$$, $3, $1, $5, PSL_KLASS_WORD, PSL_KLASS_NUMERIC, PSL_KLASS_WORD); }
  ;

binary_expr
  : expr TKPLUS expr { psl_expr_make_binary_op(ENV, &$$, $1, $2, $3, PSL_KLASS_NUM_WORD, PSL_KLASS_NUM_WORD); }
  | expr TKMINUS expr { psl_expr_make_binary_op(ENV, &$$, $1, $2, $3, PSL_KLASS_NUM_WORD, PSL_KLASS_NUM_WORD); }
  | expr TKSTAR expr { psl_expr_make_binary_op(ENV, &$$, $1, $2, $3, PSL_KLASS_NUM_WORD, PSL_KLASS_NUM_WORD); }
  | expr TKSLASH expr { psl_expr_make_binary_op(ENV, &$$, $1, $2, $3, PSL_KLASS_NUM_WORD, PSL_KLASS_NUM_WORD); }
  | expr TKMOD expr { psl_expr_make_binary_op(ENV, &$$, $1, $2, $3, PSL_KLASS_NUM_WORD, PSL_KLASS_NUM_WORD); }
  | expr TKUNION expr { psl_expr_make_binary_op(ENV, &$$, $1, $2, $3, $1.klass, $1.klass); }
  | expr TKIN expr { psl_expr_make_binary_op(ENV, &$$, $1, $2, $3, PSL_KLASS_NUM_BOOL, PSL_KLASS_BOOLEAN); }
  | expr TKEQ expr { psl_expr_make_binary_op(ENV, &$$, $1, $2, $3, PSL_KLASS_NUM_BOOL_WORD, PSL_KLASS_BOOLEAN); }
  | expr TKEQEQ expr { psl_expr_make_binary_op(ENV, &$$, $1, $2, $3, PSL_KLASS_NUM_BOOL_WORD, PSL_KLASS_BOOLEAN); }
  | expr TKBANGEQ expr { psl_expr_make_binary_op(ENV, &$$, $1, $2, $3, PSL_KLASS_NUM_BOOL_WORD, PSL_KLASS_BOOLEAN); }
  | expr TKLT expr { psl_expr_make_binary_op(ENV, &$$, $1, $2, $3, PSL_KLASS_NUM_WORD, PSL_KLASS_BOOLEAN); }
  | expr TKLE expr { psl_expr_make_binary_op(ENV, &$$, $1, $2, $3, PSL_KLASS_NUM_WORD, PSL_KLASS_BOOLEAN); }
  | expr TKGT expr { psl_expr_make_binary_op(ENV, &$$, $1, $2, $3, PSL_KLASS_NUM_WORD, PSL_KLASS_BOOLEAN); }
  | expr TKGE expr { psl_expr_make_binary_op(ENV, &$$, $1, $2, $3, PSL_KLASS_NUM_WORD, PSL_KLASS_BOOLEAN); }
  | expr TKAMPERSAND expr { psl_expr_make_binary_op(ENV, &$$, $1, $2, $3, PSL_KLASS_BOOL_WORD, PSL_KLASS_BOOL_WORD); }
  | expr TKPIPE expr { psl_expr_make_binary_op(ENV, &$$, $1, $2, $3, PSL_KLASS_BOOL_WORD, PSL_KLASS_BOOL_WORD); }
  | expr TKXOR expr { psl_expr_make_binary_op(ENV, &$$, $1, $2, $3, PSL_KLASS_BOOL_WORD, PSL_KLASS_BOOL_WORD); }
  | expr TKXNOR expr { psl_expr_make_binary_op(ENV, &$$, $1, $2, $3, PSL_KLASS_BOOL_WORD, PSL_KLASS_BOOL_WORD); }
  | expr TKAMPERSANDAMPERSAND expr { psl_expr_make_binary_op(ENV, &$$, $1, TKAMPERSAND, $3, PSL_KLASS_BOOLEAN, PSL_KLASS_BOOLEAN); }
  | expr TKPIPEPIPE expr { psl_expr_make_binary_op(ENV, &$$, $1, TKPIPE, $3, PSL_KLASS_BOOLEAN, PSL_KLASS_BOOLEAN); }
  | expr TKCARET expr { psl_expr_make_binary_op(ENV, &$$, $1, $2, $3, PSL_KLASS_BOOLEAN, PSL_KLASS_BOOLEAN); }
  | expr TKLTLT expr
      { psl_expr_make_binary_mixed_op(ENV, &$$, $1, $2, $3, PSL_KLASS_WORD, PSL_KLASS_NUM_WORD, PSL_KLASS_WORD); }
  | expr TKGTGT expr
      { psl_expr_make_binary_mixed_op(ENV, &$$, $1, $2, $3, PSL_KLASS_WORD, PSL_KLASS_NUM_WORD, PSL_KLASS_WORD); }
  | TKSELECT TKLP expr TKCOMMA expr TKCOMMA expr TKRP { $$ = psl_expr_make_bit_selection(ENV, $3, $5, $7); }
  | expr TKCOLONCOLON expr { $$ = psl_expr_make_word_concatenation(ENV, $1, $3); }
  ;

conditional_expr
  : expr TKQUESTIONMARK expr TKCOLON expr { $$ = psl_expr_make_ite(ENV, $1, $3, $5); } ;

case_expr : TKCASE case_list TKESAC { $$ = $2; } ;

case_list
  : %empty { $$ = psl_expr_make_failure(ENV, "case conditions are not exhaustive", 1); }
  | expr TKCOLON expr TKSEMI case_list { $$ = psl_expr_make_case(ENV, $1, $3, $5); }
  ;

boolean_constant
  : TKTRUE { $$ = psl_expr_make_boolean_value(ENV, 1); }
  | TKFALSE { $$ = psl_expr_make_boolean_value(ENV, 0); }
  ;

number
  : TKNUMBER { $$ = psl_expr_make_number(ENV, $1); }
  | TKREALNUMBER { $$ = psl_expr_make_real_number(ENV, $1); }
  ;

word_constant
  : TKUWCONST TKLP expr TKCOMMA expr TKRP
      { psl_expr_make_binary_op(ENV, &$$, $3, $1, $5, PSL_KLASS_NUMERIC, PSL_KLASS_WORD); }
  | TKSWCONST TKLP expr TKCOMMA expr TKRP
      { psl_expr_make_binary_op(ENV, &$$, $3, $1, $5, PSL_KLASS_NUMERIC, PSL_KLASS_WORD); }
  | TKWORDNUMBER { $$ = psl_expr_make_word_number(ENV, $1); }
  ;

word_function
  : TKWSIZEOF TKLP expr TKRP { psl_expr_make_unary_op(ENV, &$$, $3, $1, PSL_KLASS_WORD, PSL_KLASS_BOOLEAN); }
  | TKWTOINT TKLP expr TKRP { psl_expr_make_unary_op(ENV, &$$, $3, $1, PSL_KLASS_WORD, PSL_KLASS_BOOLEAN); }
  ;

primary
  : number { $$ = $1; }
  | boolean_constant { $$ = $1; }
  | word_constant { $$ = $1; }
  | word_function { $$ = $1; }
  | identifier { $$ = $1; }
  | concatenation { $$ = $1; }
  | multiple_concatenation { $$ = $1; }
  | TKLP expr TKRP { $$ = $2; }
  ;

identifier
  : TKATOM { $$ = take_atom($1); }
  | identifier TKDOT TKATOM { $$ = psl_expr_make_id(ENV, $1, take_atom($3)); }
  | identifier TKDOT TKNUMBER { $$ = psl_expr_make_id(ENV, $1, psl_expr_make_number(ENV, $3)); }
  | identifier TKLB expr TKRB { $$ = psl_expr_make_id_array(ENV, $1, $3); }
  ;

concatenation
  : TKLC expr_list TKCOMMA expr TKRC
      { $$ = psl_expr_make_concatenation(ENV, psl_expr_make_cons(ENV, $4, $2)); }
  ;

expr_list
  : expr { $$ = psl_expr_make_cons(ENV, $1, psl_expr_make_empty()); }
  | expr_list TKCOMMA expr { $$ = psl_expr_make_cons(ENV, $3, $1); }
  ;

multiple_concatenation
  : TKLC expr TKLC expr_list TKRC TKRC { $$ = psl_expr_make_multiple_concatenation(ENV, $2, $4); } ;

%%
