// The symbol table of one term manager: name -> Symbol. Removed symbols are
// not deleted at once (terms built on them may live until the next
// collection); they wait in a second table, or in a deferred list when that
// table already holds their name, and come back unchanged when re-added
// under the same name and type. A name is live at most once.
#pragma once

#include "smt/terms/term.h"
#include "smt/terms/typeuniverse.h"
#include "smt/utils/exception.h"
#include "smt/utils/hashtable.h"

#include <cstdint>
#include <vector>

namespace trux {

class Signature {
public:
    class error : public Exception {
    public:
        explicit error(const std::string &msg) : Exception(msg, true) {}
    };
    struct CStr_eq {
        bool operator()(const char *a, const char *b) const;
    };
    // Name text -> symbol; the text is the symbol's own name.
    using Table = hsh::HashMap<const char *, Symbol *, hsh::hash<const char *>, CStr_eq>;

    explicit Signature(TypeUniverse *universe);
    ~Signature();
    Signature(const Signature &) = delete;
    Signature &operator=(const Signature &) = delete;

    Symbol *get_symbol(const char *name) const;
    uint64_t compute_arity(const Type *t) const;
    Symbol *add_symbol(const char *name, const Type *t);
    void remove_symbol(const char *name);
    uint64_t gc(const hsh::HashSet<const Symbol *> &keep);
    uint64_t gc_removed();

    Table::iterator begin() const { return live_.begin(); }
    Table::iterator end() const { return live_.end(); }
    size_t size() const { return live_.size(); }
    uint64_t next_id() const { return next_id_; }

private:
    static void destroy(Symbol *s);

    TypeUniverse *universe_;
    Table live_;
    uint64_t next_id_;
    Table removed_;
    std::vector<Symbol *> deferred_;
};

} // namespace trux
