// What the array solver asks of the rest of the theory layer while it
// builds its model: values of index and element terms from the other
// theories, hints, new shared terms, and the default array of a sort. The
// theory manager implements it.
#pragma once


namespace trux {

struct Term_;
class Type;

namespace arr {

class ModelComputer {
public:
    virtual ~ModelComputer() {}
    // Makes sure the other theories' models are current; true when rebuilt.
    virtual bool compute() = 0;
    // A model value, or null.
    virtual const Term_ *operator()(const Term_ *t) = 0;
    // The term must be shared with the other theories.
    virtual void notify(const Term_ *t) = 0;
    virtual int get_hint(const Term_ *t) = 0;
    virtual const Term_ *get_base_array_value(const Type *array_sort) = 0;
};

} // namespace arr
} // namespace trux
