// Hash-consed types and the subtype relation.
#include "smt/terms/typeuniverse.h"

#include <ostream>
#include <utility>

namespace trux {

const std::string &Type::get_name() const
{
    if (!components.empty()) {
        throw TypeUniverse::error("Not a simple type!");
    }
    return name;
}

const Type *Type::get_component(uint64_t i) const
{
    if (components.empty()) {
        throw TypeUniverse::error(to_str() + " is a simple type");
    }
    if (i >= components.size()) {
        throw TypeUniverse::error(to_str() + " has not enough components");
    }
    return components[i];
}

std::string Type::to_str() const
{
    if (!name.empty()) {
        return name;
    }
    return "T(" + std::to_string(id) + ")";
}

std::ostream &operator<<(std::ostream &out, const Type *t)
{
    return out << t->to_str();
}

size_t TypeUniverse::Type_hash::operator()(const Type *t) const
{
    uint64_t h = 0;
    if (t->components.empty()) {
        return hsh::hash_chars(t->name.c_str());
    }
    for (const Type *c : t->components) {
        h ^= (h << 6) + (h >> 2) + c->id;
    }
    return h;
}

bool TypeUniverse::Type_eq::operator()(const Type *a, const Type *b) const
{
    if (a->components.empty() != b->components.empty()) {
        return false;
    }
    if (a->components.empty()) {
        return a->name == b->name;
    }
    return a->components == b->components;
}

TypeUniverse::TypeUniverse() : next_id_(2), app_type_(1, "->", {}) {}

TypeUniverse::~TypeUniverse()
{
    for (Type *t : types_) {
        delete t;
    }
    for (const Type *t : removed_) {
        delete t;
    }
}

// Looks the probe up; when absent, a new type takes over the probe's name
// and component list (no second copy).
const Type *TypeUniverse::intern(Type &probe)
{
    auto it = types_.find(&probe);
    if (it != types_.end()) {
        return *it;
    }
    Type *t = new Type(next_id_, std::move(probe.name), std::move(probe.components));
    try {
        types_.insert(t);
    } catch (...) {
        delete t;
        throw;
    }
    ++next_id_;
    return t;
}

const Type *TypeUniverse::make_type(const std::string &name)
{
    Type probe(0, name, {});
    return intern(probe);
}

const Type *TypeUniverse::make_type(const std::vector<const Type *> &components)
{
    Type probe(0, std::string(), components);
    return intern(probe);
}

const Type *TypeUniverse::get_supertype(const Type *t) const
{
    auto it = supertypes_.find(t);
    return it == supertypes_.end() ? nullptr : it->second;
}

// One step of the subtype test: 1 when a reaches b along its supertype
// chain, 0 when it does not and the two cannot be compared componentwise,
// 2 when a (now its topmost ancestor) and b must be compared component by
// component.
int TypeUniverse::subtype_step(const Type *&a, const Type *b) const
{
    if (a == b) {
        return 1;
    }
    for (const Type *p = get_supertype(a); p; p = get_supertype(p)) {
        a = p;
        if (a == b) {
            return 1;
        }
    }
    if (a->components.empty() || a->components.size() != b->components.size()) {
        return 0;
    }
    return 2;
}

// Compound types compare component by component, in order, stopping at the
// first failure. The component pairs wait on an explicit stack, so nested
// types of any depth cannot exhaust the call stack; equal types, a supertype
// and simple types are answered before any stack exists, and the stack
// lives in a small local buffer until a deep type outgrows it.
bool TypeUniverse::is_subtype(const Type *a, const Type *b) const
{
    int r = subtype_step(a, b);
    if (r != 2) {
        return r == 1;
    }
    using Pair = std::pair<const Type *, const Type *>;
    constexpr size_t local_size = 32;
    const Type *local_a[local_size];
    const Type *local_b[local_size];
    size_t n = 0;
    std::vector<Pair> spill;  // newer than every local entry while not empty
    for (;;) {
        for (size_t i = a->components.size(); i-- > 0;) {
            if (spill.empty() && n < local_size) {
                local_a[n] = a->components[i];
                local_b[n] = b->components[i];
                ++n;
            } else {
                spill.emplace_back(a->components[i], b->components[i]);
            }
        }
        do {
            if (!spill.empty()) {
                a = spill.back().first;
                b = spill.back().second;
                spill.pop_back();
            } else if (n > 0) {
                --n;
                a = local_a[n];
                b = local_b[n];
            } else {
                return true;
            }
            r = subtype_step(a, b);
            if (r == 0) {
                return false;
            }
        } while (r == 1);
    }
}

void TypeUniverse::set_subtype(const Type *super, const Type *sub)
{
    if (super == &app_type_ || sub == &app_type_) {
        throw error("the special application type can't occur in the subtype relation");
    }
    if (get_supertype(sub)) {
        throw error(sub->to_str() + " is already a subtype of another type");
    }
    if (is_subtype(super, sub)) {
        throw error(super->to_str() + " is a subtype of " + sub->to_str());
    }
    supertypes_[sub] = super;
}

void TypeUniverse::remove_type(const Type *t)
{
    removed_.insert(t);
    types_.erase(const_cast<Type *>(t));
    supertypes_.erase(t);
}

void TypeUniverse::gc(const hsh::HashSet<const Type *> &keep)
{
    uint64_t max_id = 0;
    bool any = false;
    for (auto it = types_.begin(); it != types_.end();) {
        Type *t = *it;
        if (keep.count(t)) {
            if (!any || t->id > max_id) max_id = t->id;
            any = true;
            ++it;
        } else {
            it = types_.erase(it);
            supertypes_.erase(t);
            removed_.insert(t);
        }
    }
    next_id_ = any ? max_id + 1 : 2;
    if (!removed_.empty()) {
        for (auto it = supertypes_.begin(); it != supertypes_.end();) {
            if (removed_.count(it->second)) {
                it = supertypes_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const Type *t : removed_) {
        delete t;
    }
    removed_.clear();
}

} // namespace trux
