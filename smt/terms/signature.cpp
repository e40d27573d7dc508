// Symbol table: creation, lookup, removal and collection of symbols.
#include "smt/terms/signature.h"

#include <cstring>

namespace trux {

// Keeps symbols in tables keyed by name text, where each key points into the symbol's own name. A
// symbol goes from the live table to the removed table or deferred list, from which a collection
// destroys it. Ids come from a counter that gc lowers again after a sweep.
bool Signature::CStr_eq::operator()(const char *a, const char *b) const
{
    return std::strcmp(a, b) == 0;
}

Signature::Signature(TypeUniverse *universe) : universe_(universe), next_id_(1) {}

Signature::~Signature()
{
    gc_removed();
    for (auto &e : live_) {
        destroy(e.second);
    }
    live_.clear();
}

// Frees the text that serves as table key, so no lookup may meet the symbol's entry afterwards.
void Signature::destroy(Symbol *s)
{
    delete[] s->name;
    delete s;
}

Symbol *Signature::get_symbol(const char *name) const
{
    auto it = live_.find(name);
    return it == live_.end() ? nullptr : it->second;
}

// A function type lists the application marker, the argument types and the result, so two
// components are not arguments: marker, A, B, R has size 4 and gives arity 2. Other types give 0,
// a constant.
uint64_t Signature::compute_arity(const Type *t) const
{
    if (t->components.empty() || t->components[0] != universe_->get_application_type()) {
        return 0;
    }
    return t->components.size() - 2;
}

Symbol *Signature::add_symbol(const char *name, const Type *t)
{
    uint64_t arity = compute_arity(t);
    auto it = live_.find(name);
    if (it != live_.end()) {
        Symbol *s = it->second;
        // Types are compared by pointer, so adding the same name and type again just returns the
        // existing symbol.
        if (s->type == t && s->arity == arity) {
            return s;
        }
        throw error(std::string("A symbol with name `") + name + "' already exists, with type: " +
                    s->type->to_str());
    }
    if (!removed_.empty()) {
        auto r = removed_.find(name);
        if (r != removed_.end()) {
            Symbol *s = r->second;
            removed_.erase(r);
            if (s->type == t && s->arity == arity) {
                try {
                    live_.insert({s->name, s});
                } catch (...) {
                    // At this point the symbol is in neither table; the deferred list keeps it
                    // owned until the next collection.
                    deferred_.push_back(s);
                    throw;
                }
                return s;
            }
            // Same name but another type: old terms may still point to this symbol, so it is
            // parked, not destroyed, while a new one takes the name.
            deferred_.push_back(s);
        }
    }
    size_t len = std::strlen(name);
    char *text = new char[len + 1];
    std::memcpy(text, name, len + 1);
    Symbol *s = nullptr;
    try {
        s = new Symbol(next_id_, text, arity, t);
        live_.insert({text, s});
    } catch (...) {
        delete s;
        delete[] text;
        throw;
    }
    // Advanced only after the insertion succeeded, so a failed add uses up no id.
    ++next_id_;
    return s;
}

void Signature::remove_symbol(const char *name)
{
    auto it = live_.find(name);
    if (it == live_.end()) {
        throw error(std::string("No symbol with name `") + name + "' is present");
    }
    Symbol *s = it->second;
    live_.erase(it);
    if (removed_.count(s->name)) {
        deferred_.push_back(s);
    } else {
        removed_.insert({s->name, s});
    }
}

uint64_t Signature::gc_removed()
{
    uint64_t count = 0;
    for (auto &e : removed_) {
        destroy(e.second);
        ++count;
    }
    removed_.clear();
    for (Symbol *s : deferred_) {
        destroy(s);
        ++count;
    }
    deferred_.clear();
    return count;
}

uint64_t Signature::gc(const hsh::HashSet<const Symbol *> &keep)
{
    // Removed symbols go first, whether or not keep holds them. None can then come back with an id
    // that the lowered counter hands out again.
    uint64_t count = gc_removed();
    uint64_t max_id = 0;
    bool any = false;
    for (auto it = live_.begin(); it != live_.end();) {
        Symbol *s = it->second;
        if (keep.count(s)) {
            if (!any || s->id > max_id) max_id = s->id;
            any = true;
            ++it;
        } else {
            // Erase before destroy, because the entry's key is the symbol's name.
            it = live_.erase(it);
            destroy(s);
            ++count;
        }
    }
    // Survivors with ids 2 and 5 make the next id 6; without survivors numbering restarts at 1.
    next_id_ = any ? max_id + 1 : 1;
    return count;
}

} // namespace trux
