// Values of the SMT-LIB 2 grammar's symbols that are not plain texts, terms
// or sorts, and the entry point of the grammar. Shared by the generated
// grammar and scanner.
#pragma once

#include "smt/utils/qnumber.h"

#include <string>
#include <utility>
#include <vector>

namespace trux {

class Type;
class SmtLib2AbstractParser;

// An identifier as the grammar read it: its name (quoting bars removed),
// the numerals of (_ name ...), and the sort of (as name sort).
struct ParsedSymbol {
    std::string name;
    bool indexed = false;
    std::vector<QNumber> indices;
    const Type *sort = nullptr;
};

} // namespace trux

// Reads one command from the scanner and hands it to the reader. 0: a
// command was read; 1: no command (stray token or end of input) or a syntax
// error the reader let pass.
int trux_smtlib2_parser_parse(void *scanner, trux::SmtLib2AbstractParser *parser);
