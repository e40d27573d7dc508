// Types of the SMT solver and the universe that makes and shares them.
// Types are hash-consed: one object per simple name and one per exact list of
// component pointers, so types compare by pointer everywhere. The universe
// also keeps the (acyclic, at most one direct supertype per type) subtype
// relation and the special application type that heads every function type.
#pragma once

#include "smt/utils/exception.h"
#include "smt/utils/hashtable.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace trux {

class Type {
public:
    uint64_t id;
    std::string name;
    std::vector<const Type *> components;

    Type(uint64_t i, std::string n, std::vector<const Type *> c)
        : id(i), name(std::move(n)), components(std::move(c))
    {
    }

    bool is_simple() const { return components.empty(); }
    // Throws TypeUniverse::error for a compound type.
    const std::string &get_name() const;
    // Throws TypeUniverse::error for a simple type or an index out of range.
    const Type *get_component(uint64_t i) const;
    // The name, or "T(<id>)" for a type without a name.
    std::string to_str() const;
};

std::ostream &operator<<(std::ostream &out, const Type *t);

class TypeUniverse {
public:
    class error : public Exception {
    public:
        explicit error(const std::string &msg) : Exception(msg, true) {}
    };

    struct Type_hash {
        size_t operator()(const Type *t) const;
    };
    struct Type_eq {
        bool operator()(const Type *a, const Type *b) const;
    };

    TypeUniverse();
    ~TypeUniverse();
    TypeUniverse(const TypeUniverse &) = delete;
    TypeUniverse &operator=(const TypeUniverse &) = delete;

    const Type *make_type(const std::string &name);
    const Type *make_type(const std::vector<const Type *> &components);
    const Type *get_application_type() const { return &app_type_; }

    bool is_subtype(const Type *a, const Type *b) const;
    void set_subtype(const Type *super, const Type *sub);
    // Direct supertype of t, or null.
    const Type *get_supertype(const Type *t) const;

    void remove_type(const Type *t);
    void gc(const hsh::HashSet<const Type *> &keep);

    size_t size() const { return types_.size(); }
    uint64_t next_id() const { return next_id_; }

private:
    using TypeTable = hsh::Hashtable<Type *, hsh::GetKey_identity<Type *>, Type *, Type_hash, Type_eq>;

    const Type *intern(Type &probe);
    int subtype_step(const Type *&a, const Type *b) const;

    TypeTable types_;
    hsh::HashMap<const Type *, const Type *> supertypes_;
    uint64_t next_id_;
    Type app_type_;
    hsh::HashSet<const Type *> removed_;
};

} // namespace trux
