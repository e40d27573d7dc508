// Term manager: array types and the read, write and constant-array operators.
// One symbol per operator and (index, element) pair, cached by the pair; the
// recognisers go through symbol_tags and read the types off the symbol's
// own type, so there is no reverse cache to keep in step.
#include "smt/terms/termmanager.h"

namespace trux {

const Type *TermManager::get_array_type(const Type *index, const Type *element)
{
    if (bool_args_forbidden && (index == bool_type || element == bool_type)) {
        throw error("Arrays with Bool as argument are not supported");
    }
    if (is_function_type(index) || is_function_type(element)) {
        throw error("Arrays with functions as arguments are not supported");
    }
    scratch_types.assign({array_ctor_type, index, element});
    return universe->make_type(scratch_types);
}

bool TermManager::is_array_type(const Type *t) const
{
    return t->components.size() == 3 && t->components[0] == array_ctor_type;
}

// Finds or makes the symbol of one array operator for (index, element). The
// array type is made first: get_array_type reuses scratch_types.
const Symbol *TermManager::make_array_symbol(const char *prefix, SymbolTag::tag tag, const Type *index,
                                             const Type *element, KeyToSym<ArrIndex> &cache)
{
    ArrIndex key{index, element};
    if (!cache.empty()) {
        auto it = cache.find(key);
        if (it != cache.end()) {
            return it->second;
        }
    }
    const Type *a = get_array_type(index, element);
    scratch_types.assign(1, universe->get_application_type());
    switch (tag) {
    case SymbolTag::ARRAY_READ:
        scratch_types.insert(scratch_types.end(), {a, index, element});
        break;
    case SymbolTag::ARRAY_WRITE:
        scratch_types.insert(scratch_types.end(), {a, index, element, a});
        break;
    default:
        scratch_types.insert(scratch_types.end(), {element, a});
        break;
    }
    const Type *ft = universe->make_type(scratch_types);
    name_stream.str(std::string());
    name_stream << prefix << type_suffix(index) << '_' << type_suffix(element);
    std::string name = name_stream.str();
    const Symbol *s = add_interpreted_symbol(name.c_str(), ft, tag);
    cache[key] = s;
    return s;
}

const Symbol *TermManager::make_array_read_symbol(const Type *index, const Type *element)
{
    return make_array_symbol("read_", SymbolTag::ARRAY_READ, index, element, array_read_symbols);
}

const Symbol *TermManager::make_array_write_symbol(const Type *index, const Type *element)
{
    return make_array_symbol("write_", SymbolTag::ARRAY_WRITE, index, element, array_write_symbols);
}

const Symbol *TermManager::make_array_const_symbol(const Type *index, const Type *element)
{
    return make_array_symbol("const_", SymbolTag::ARRAY_CONST, index, element, array_const_symbols);
}

const Term_ *TermManager::make_array_read(const Term_ *a, const Term_ *i)
{
    const Type *t = a->symbol->get_output_type();
    if (!is_array_type(t)) {
        type_error(a, " is not an array");
    }
    const Symbol *s = make_array_read_symbol(t->components[1], t->components[2]);
    return make_app(s, "make_array_read", {a, i});
}

const Term_ *TermManager::make_array_write(const Term_ *a, const Term_ *i, const Term_ *v)
{
    const Type *t = a->symbol->get_output_type();
    if (!is_array_type(t)) {
        type_error(a, " is not an array");
    }
    const Symbol *s = make_array_write_symbol(t->components[1], t->components[2]);
    return make_app(s, "make_array_write", {a, i, v});
}

const Term_ *TermManager::make_array_const(const Type *t, const Term_ *v)
{
    if (!is_array_type(t)) {
        throw error("type error. type " + t->to_str() + " is not an array");
    }
    const Symbol *s = make_array_const_symbol(t->components[1], t->components[2]);
    return make_app(s, "make_array_const", {v});
}

// The array type sits in component 1 of a read or write symbol's function
// type (its first argument) and is the output type of a constant-array one.
bool TermManager::is_array_symbol(const Symbol *s, SymbolTag::tag tag, const Type **index,
                                  const Type **element) const
{
    if (symbol_tags.empty()) {
        return false;
    }
    auto it = symbol_tags.find(s);
    if (it == symbol_tags.end() || it->second != tag) {
        return false;
    }
    const Type *a = tag == SymbolTag::ARRAY_CONST ? s->get_output_type() : s->type->components[1];
    if (index) *index = a->components[1];
    if (element) *element = a->components[2];
    return true;
}

bool TermManager::is_array_read(const Symbol *s, const Type **index, const Type **element) const
{
    return is_array_symbol(s, SymbolTag::ARRAY_READ, index, element);
}

bool TermManager::is_array_write(const Symbol *s, const Type **index, const Type **element) const
{
    return is_array_symbol(s, SymbolTag::ARRAY_WRITE, index, element);
}

bool TermManager::is_array_const(const Symbol *s, const Type **index, const Type **element) const
{
    return is_array_symbol(s, SymbolTag::ARRAY_CONST, index, element);
}

} // namespace trux
