// Process-wide tuning options of the SAT solvers. Each option object knows its
// name, help text, category ("CORE" or "SIMP"), range and value, registers
// itself in one global list, parses its command-line word and prints its help
// line. Solvers copy the current values when they are constructed.
#pragma once

#include <cstdint>

#include "sat/zsat/SolverTypes.h"

namespace Zsat {

class Option {
protected:
    const char* name;
    const char* description;
    const char* category;
    const char* type_name;

    Option(const char* name_, const char* desc_, const char* cate_, const char* type_);

public:
    static vec<Option*>& getOptionList();

    virtual ~Option() = default;
    virtual bool parse(const char* str) = 0;
    virtual void help(bool verbose = false) = 0;

    const char* getName() const { return name; }
    const char* getCategory() const { return category; }
};

struct DoubleRange {
    double begin;
    double end;
    bool begin_inclusive;
    bool end_inclusive;
};

struct IntRange {
    int32_t begin;
    int32_t end;
};

class DoubleOption : public Option {
    DoubleRange range;
    double value;

public:
    DoubleOption(const char* c, const char* n, const char* d, double def, DoubleRange r);
    operator double() const { return value; }
    DoubleOption& operator=(double x) { value = x; return *this; }
    bool parse(const char* str) override;
    void help(bool verbose = false) override;
};

class IntOption : public Option {
    IntRange range;
    int32_t value;

public:
    IntOption(const char* c, const char* n, const char* d, int32_t def, IntRange r);
    operator int32_t() const { return value; }
    IntOption& operator=(int32_t x) { value = x; return *this; }
    bool parse(const char* str) override;
    void help(bool verbose = false) override;
};

class BoolOption : public Option {
    bool value;

public:
    BoolOption(const char* c, const char* n, const char* d, bool v);
    operator bool() const { return value; }
    BoolOption& operator=(bool b) { value = b; return *this; }
    bool parse(const char* str) override;
    void help(bool verbose = false) override;
};

// Options of the core solver (category "CORE").
extern DoubleOption opt_var_decay;
extern DoubleOption opt_clause_decay;
extern DoubleOption opt_random_var_freq;
extern DoubleOption opt_random_seed;
extern IntOption opt_ccmin_mode;
extern IntOption opt_phase_saving;
extern BoolOption opt_rnd_init_act;
extern BoolOption opt_luby_restart;
extern IntOption opt_restart_first;
extern DoubleOption opt_restart_inc;
extern DoubleOption opt_garbage_frac;
extern IntOption opt_min_learnts_lim;

// Options of the simplifying solver (category "SIMP").
extern BoolOption opt_use_asymm;
extern BoolOption opt_use_rcheck;
extern BoolOption opt_use_elim;
extern IntOption opt_grow;
extern IntOption opt_clause_lim;
extern IntOption opt_subsumption_lim;
extern DoubleOption opt_simp_garbage_frac;

}  // namespace Zsat
