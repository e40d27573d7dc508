// Reader of VMT models: an SMT-LIB 2 script whose annotated terms are the
// pieces of a transition system (":init", ":trans", ":next", properties,
// parameters, predicates and k-zeno data), or a constrained Horn clause
// script ("(set-logic HORN)"), which the Horn clause manager encodes as a
// transition system. The script is read into a private term manager; every
// term kept in the result is copied into the library's one.
#pragma once

#include "ic3smt/ic3types.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace trux {
class Logger;
}

namespace trux::ic3 {

class OptionsManager;

class SmtModelParser {
public:
    // A property read: its formula, kind (0 invariant, 1 liveness) and the
    // index of its annotation (Horn path: its position).
    struct ReadProperty {
        const Term_ *formula;
        int kind;
        int index;
    };

    SmtModelParser(Logger *logger, TermManager *tm, OptionsManager *opts);

    // Reads the whole stream into the result fields below. Raises the
    // reader's errors, "bad index value: V" and "model can contain at most
    // one time var".
    void parse(std::istream &in);
    // Starts a warning line (level 2, section "IC3") and returns the logger.
    Logger &warn();
    // True when the value is empty or "true"; otherwise warns "ignoring K
    // annotation with value V" and gives false.
    bool check_true_val(const std::string &keyword, const std::string &value);

    Logger *logger;
    TermManager *tm;
    OptionsManager *opts;
    const Term_ *init;
    const Term_ *trans;
    std::vector<std::pair<const Term_ *, const Term_ *>> statevars;
    std::vector<ReadProperty> properties;
    std::vector<const Term_ *> params;
    std::vector<const Term_ *> predicates;
    const Term_ *time_var = nullptr;
    std::vector<std::pair<const Term_ *, int32_t>> kzeno_bounds;
};

// Read order of the properties: annotated index, then the formula's id.
bool props_lt(const SmtModelParser::ReadProperty &a, const SmtModelParser::ReadProperty &b);
// Read order of the state variables: current variable's id, then the next one's.
bool statevars_lt(const std::pair<const Term_ *, const Term_ *> &a, const std::pair<const Term_ *, const Term_ *> &b);

} // namespace trux::ic3
