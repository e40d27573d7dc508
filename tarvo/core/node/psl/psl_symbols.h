// Node type codes of the PSL-only structures. A PSL tree mixes these with
// core node types (ATOM, AND, UNTIL, CONS, ...) used with their core meaning;
// the codes 1000 to 1061 form one walker range (1000 itself is unused).
#ifndef TARVO_CORE_PARSER_PSL_PSL_SYMBOLS_H
#define TARVO_CORE_PARSER_PSL_PSL_SYMBOLS_H

enum PslOpType {
  PSL_SYMBOL_FIRST = 1000,
  PSL_SEREBRACKETS = 1001,       // {r}: left the element, right nil
  PSL_SERECONCAT = 1002,         // r ; s
  PSL_SEREFUSION = 1003,         // r : s
  PSL_SERECOMPOUND = 1004,       // left: (AND | PSL_2AMPERSAND | OR, r, s)
  PSL_SEREREPEATED = 1005,       // left: (repetition kind, sere, nil), right: count
  PSL_CONCATENATION = 1006,
  PSL_REPLPROP = 1007,           // left: replicator, right: property
  PSL_INF = 1008,
  PSL_FORALL = 1009,             // left: id, right: SETIN(range, value set)
  PSL_FORANY = 1010,
  PSL_SUFFIX_OVERLAP = 1011,     // left: COLON(premise, consequence), right: strength
  PSL_SUFFIX_DIAMOND = 1012,
  PSL_SUFFIX_NONOVERLAP = 1013,
  PSL_ALWAYS = 1014,
  PSL_NEVER = 1015,
  PSL_EVENTUALLY_STRONG = 1016,
  PSL_WITHIN_STRONG = 1017,      // left: COMMA(r1, b), right: r2
  PSL_WITHIN = 1018,
  PSL_WITHIN_STRONG_INCL = 1019,
  PSL_WITHIN_INCL = 1020,
  PSL_WHILENOT_STRONG = 1021,    // left: b, right: r
  PSL_WHILENOT = 1022,
  PSL_WHILENOT_STRONG_INCL = 1023,
  PSL_WHILENOT_INCL = 1024,
  PSL_NEXT_EVENT_A_STRONG = 1025,  // left: f, right: COLON(range, b)
  PSL_NEXT_EVENT_A = 1026,
  PSL_NEXT_EVENT_E_STRONG = 1027,
  PSL_NEXT_EVENT_E = 1028,
  PSL_NEXT_EVENT_STRONG = 1029,    // left: f, right: COLON(count or nil, b)
  PSL_NEXT_EVENT = 1030,
  PSL_NEXT_A_STRONG = 1031,        // left: f, right: COLON(range, nil)
  PSL_NEXT_E_STRONG = 1032,
  PSL_NEXT_A = 1033,
  PSL_NEXT_E = 1034,
  PSL_NEXT_STRONG = 1035,          // left: f, right: nil or COLON(count, nil)
  PSL_NEXT = 1036,
  PSL_BEFORE_STRONG = 1037,
  PSL_BEFORE = 1038,
  PSL_BEFORE_STRONG_INCL = 1039,
  PSL_BEFORE_INCL = 1040,
  PSL_UNTIL_STRONG = 1041,
  PSL_UNTIL = 1042,
  PSL_UNTIL_STRONG_INCL = 1043,
  PSL_UNTIL_INCL = 1044,
  PSL_ABORT = 1045,
  PSL_X_STRONG = 1046,             // left: f, right: nil or COLON(count, nil)
  PSL_X = 1047,
  PSL_W = 1048,
  PSL_2PIPE = 1049,
  PSL_2AMPERSAND = 1050,
  PSL_OR = 1051,
  PSL_CARET = 1052,
  PSL_STAR = 1053,                 // repetition kinds, inside PSL_SEREREPEATED only
  PSL_STAREQ = 1054,
  PSL_STARMINUSGT = 1055,
  PSL_PLUS = 1056,
  PSL_TILDE = 1057,
  PSL_EQEQ = 1058,
  PSL_RANGE = 1059,                // low : high
  PSL_ITE = 1060,                  // left: COLON(cond, then), right: else
  PSL_SELECT = 1061,               // left: w, right: COLON(high, low)
  PSL_SYMBOL_LAST = 1062
};

#endif
