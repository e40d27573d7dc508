/*
 * Runs an SMT-LIB 2 script on one environment and writes the answers to out_. run_script calls the
 * parser once per command, and the parser calls back the handlers here, which work through env_
 * and opt_env_ (one object under two types) and the SmtLib2Parser base. A handler that prints its
 * own answer sets answered_; otherwise the loop may print success, and errors travel as exceptions
 * to that loop. run_check and answer leave the outcome of a check in member variables, which the
 * get- commands read afterwards. push and pop move the environment's levels, the core labels and
 * the declaration scopes together.
 */
#include "smt/utils/rusage.h"
#include "smt/solver/smtlib2runner.h"

#include "smt/opt/optenvironment.h"
#include "smt/opt/optsearch.h"
#include "smt/opt/pbmanager.h"

#include "smt/api/environment.h"
#include "smt/api/theoryregistry.h"
#include "smt/combination/theorymanager.h"
#include "smt/theory/theorysolver.h"
#include "smt/parser/smtlib2grammar_support.h"
#include "smt/parser/smtlib2scanner.h"
#include "smt/parser/smtlibtermparser.h"
#include "smt/preprocessing/modelstore.h"
#include "smt/printer/smtlibtermprinter.h"
#include "smt/terms/termmanager.h"
#include "smt/utils/configurationsetter.h"
#include "smt/utils/terminationtest.h"
#include "smt/utils/version.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <cstring>
#include <map>
#include <ostream>
#include <sstream>

namespace trux {

namespace {

// Stops the checks of a script once its CPU time limit has passed.
class Deadline : public TerminationTest {
public:
    explicit Deadline(double seconds) : end_(seconds) {}
    // Installed in the environment through set_termination_test. The exception unwinds the running
    // check up to run_script, which answers unknown and goes on with the next command.
    void operator()() const override
    {
        if (end_.passed()) {
            throw terminated("time limit reached");
        }
    }

private:
    CpuDeadline end_;
};

// SMT-LIB 2 strings write a quote inside the text as two quotes, so a"b becomes "a""b". No other
// character is changed: a backslash or a newline goes out as it stands.
std::string quote_string(const std::string &s)
{
    std::string r = "\"";
    for (char c : s) {
        r += c;
        if (c == '"') {
            r += '"';
        }
    }
    return r + "\"";
}

} // namespace

// Works on a copy of the caller's configuration, so options set by the script change this runner's
// settings alone; a null base gives the default configuration.
RunnerEnvironment::RunnerEnvironment(const Configuration *base)
    : config_(base ? new Configuration(*base) : new Configuration())
{
    // get-value and get-model need a model after a satisfiable check, whatever the caller's
    // configuration says.
    config_->model_generation = true;
    // opt_env_ is a plain pointer to the object env_ owns. It gives access to the optimisation
    // calls and has to be set again whenever env_ is replaced, as rebuild does.
    opt_env_ = new opt::OptEnvironment(config_.get(), false);
    env_.reset(opt_env_);
}

RunnerEnvironment::~RunnerEnvironment()
{
    // The environments over the owner's term manager go first.
    env_.reset();
    owner_.reset();
}

// Puts a new environment in place after a change of config_ while the term manager lives on,
// because the parser base was built on that manager. Assertions and levels of the old environment
// are not carried over, which is why set_config_option refuses to come here once env_used_ is set.
void RunnerEnvironment::rebuild()
{
    // The changed configuration may have turned model generation off.
    config_->model_generation = true;
    opt::OptEnvironment *e = new opt::OptEnvironment(config_.get(), env_->get_term_manager(), false);
    // The first rebuild moves the original environment to owner_, since the term manager in use
    // belongs to it. From the second rebuild on, env_ holds an environment that merely borrows the
    // manager and can be deleted. After three rebuilds owner_ has the original and env_ the third
    // replacement.
    if (owner_) {
        env_.reset(e);
    } else {
        owner_ = std::move(env_);
        env_.reset(e);
    }
    opt_env_ = e;
}

// The parser base takes its term manager from env_, so RunnerEnvironment has to be constructed
// before SmtLib2Parser. A timeout of zero or less means no limit and leaves deadline_ null.
SmtLib2Runner::SmtLib2Runner(std::ostream &out, double timeout_seconds, const Configuration *base)
    : RunnerEnvironment(base), SmtLib2Parser(env_->get_term_manager(), true), out_(out)
{
    if (timeout_seconds > 0) {
        deadline_.reset(new Deadline(timeout_seconds));
        env_->set_termination_test(deadline_.get());
    }
}

SmtLib2Runner::~SmtLib2Runner()
{
    // deadline_ belongs to this class and is destroyed before the base that holds env_, so the
    // environment has to let go of it first.
    env_->set_termination_test(nullptr);
}

// One turn of the loop parses one command. An exception from a command is turned into output
// inside the loop, so a bad command does not end the script; the loop ends at the end of the input
// or when stop_ is set.
void SmtLib2Runner::run_script(std::istream &in)
{
    ScannerInput input;
    input.in = &in;
    input.text_buffer = text_buffer;
    text_buffer[0] = 0;
    void *scanner = nullptr;
    if (trux_smtlib2_parser_lex_init(&scanner) != 0) {
        throw std::bad_alloc();
    }
    trux_smtlib2_parser_set_extra(&input, scanner);
    scanner_ = scanner;
    stop_ = false;
    // Its destructor runs on every way out of the function, exceptions included, so the scanner is
    // released and scanner_ does not keep pointing at it.
    struct Cleanup {
        SmtLib2Runner *self;
        void *scanner;
        ~Cleanup()
        {
            trux_smtlib2_parser_lex_destroy(scanner);
            self->scanner_ = nullptr;
            self->text_buffer[0] = 0;
        }
    } cleanup{this, scanner};
    while (!input.at_eof && !stop_) {
        ++commands_run_;
        try {
            // State that belongs to a single command. Clearing named_term_ keeps a :named
            // annotation read in one command from naming the assertion of a later one.
            input.depth = 0;
            input.command.clear();
            answered_ = false;
            named_term_ = nullptr;
            int r = trux_smtlib2_parser_parse(scanner, this);
            // Handlers that printed something have set answered_, so success appears just for
            // commands without an answer of their own, and only under :print-success.
            if (r == 0 && !answered_ && print_success_) {
                out_ << "success" << std::endl;
            }
        } catch (TerminationTest::terminated &) {
            // Running out of time counts as a check answered unknown, not as an error. With
            // last_result_ at -1 and checked_ set, a following get-value reports that the last
            // check answered unknown.
            answered_ = true;
            out_ << "unknown" << std::endl;
            last_result_ = -1;
            checked_ = true;
        } catch (std::exception &e) {
            // The failed command has no effect: its error says where it
            // is, and a failed assertion says that it is not added.
            std::string msg = e.what();
            // Errors that already carry their position keep it; the others get the scanner's
            // current line.
            if (msg.find("(line: ") == std::string::npos)
                msg += " (line: " + std::to_string(trux_smtlib2_parser_get_lineno(scanner)) + ")";
            if (input.command == "assert" || input.command == "assert-soft")
                msg += "; the assertion is not added";
            print_error(msg);
            // The let and parameter scopes the command opened close with it.
            builder_->close_open_scopes();
            // Skip the rest of the failed command.
            try {
                // input.depth is the number of parentheses still open in the failed command.
                // Tokens are dropped until it is back to zero, so the next turn starts at a new
                // command. If the error came with the command already closed, the depth is zero
                // and nothing is dropped.
                ScannerValue v;
                ScannerLocation loc;
                while (input.depth > 0 && !input.at_eof) {
                    // Cleared before each token so that the test below sees text from this call
                    // alone and does not release an earlier token's text a second time.
                    v.text = nullptr;
                    trux_smtlib2_parser_lex(&v, &loc, scanner);
                    if (v.text) {
                        release_token_text(text_buffer, v.text);
                    }
                }
            } catch (std::exception &e2) {
                print_error(e2.what());
            }
            text_buffer[0] = 0;
        }
    }
}

// Empty on purpose of the protocol with run_script: a handler that ends here has left answered_
// clear, and the loop prints the word after the whole command has been parsed.
void SmtLib2Runner::success()
{
}

void SmtLib2Runner::print_error(const std::string &msg)
{
    // Setting answered_ also keeps success from being printed after an error that a handler
    // reports without throwing, as set_logic does.
    ++num_errors_;
    answered_ = true;
    out_ << "(error " << quote_string(msg) << ")" << std::endl;
}

std::string SmtLib2Runner::print_term(const Term_ *t)
{
    return env_->to_smt2_string(t);
}

// Prints a value as a term of the wanted sort, which can differ from the sort of the value term
// itself. With sort Real the number 3 prints as 3.0 and -1/2 as (- (/ 1.0 2.0)); with sort Int the
// number goes to print_term unchanged.
std::string SmtLib2Runner::print_value(const Term_ *v, const Type *sort)
{
    // Array values are constant arrays under stores: their elements (and
    // indices) are values of the array's sorts.
    const Type *index = nullptr, *element = nullptr;
    if (mgr_->is_array_const(v->symbol, &index, &element)) {
        return "(" + SmtLib2TermPrinter(mgr_, nullptr, "", "", false, nullptr).to_smtlib(v->symbol) + " " +
               print_value(v->children[0], element) + ")";
    }
    // The inner array keeps the array sort, while the index and the stored value use their own
    // sorts. An Int to Real array holding 2 at index 1 therefore shows the index as 1 and the
    // value as 2.0.
    if (mgr_->is_array_write(v->symbol, &index, &element)) {
        return "(store " + print_value(v->children[0], sort) + " " + print_value(v->children[1], index) + " " +
               print_value(v->children[2], element) + ")";
    }
    // Two cases need no conversion: a sort other than Real, and a term that already has sort Real
    // but is not a numeral. What goes on from here is a numeral or a term of another sort standing
    // where a real is wanted.
    if (sort != mgr_->real_type || (v->symbol->get_output_type() == mgr_->real_type && !mgr_->is_number(v->symbol))) {
        return print_term(v);
    }
    QNumber q;
    if (!mgr_->is_number(v->symbol, &q)) {
        // An integer-valued term where a real is wanted.
        return "(to_real " + print_term(v) + ")";
    }
    // The sign is taken off first and put back around the whole text, because SMT-LIB has no
    // negative literals and writes the minus as an application.
    bool negative = q.sign() < 0;
    if (negative) {
        q = q.neg();
    }
    std::string text = q.get_num().to_str() + ".0";
    if (!q.is_integer()) {
        text = "(/ " + text + " " + q.get_den().to_str() + ".0)";
    }
    return negative ? "(- " + text + ")" : text;
}

void SmtLib2Runner::set_logic(const std::string &name)
{
    SmtLib2Parser::set_logic(name);
    std::string why = check_logic(name);
    if (!why.empty()) {
        // Printed rather than thrown: the base has already taken the logic, so it stays set and
        // the script goes on after the message.
        print_error(why);
        return;
    }
    success();
}

void SmtLib2Runner::push(int n)
{
    env_used_ = true;
    // Each level costs memory at once: an absurd count is refused rather
    // than exhausting it.
    if (n > max_push_levels) {
        raise(ParserInterface::error("push " + std::to_string(n) + ": more than " +
                                     std::to_string(max_push_levels) + " levels at once"));
    }
    // Each level is entered in four places: the objectives, the environment, the label marks and
    // the declaration scopes. pop takes one entry off each of them, so these stacks have to keep
    // the same number of script levels.
    for (int i = 0; i < n; ++i) {
        opt_env_->push_obj_backtrack_point();
        env_->push_backtrack_point();
        core_label_marks_.push_back(core_labels_.size());
        decl_scopes_.emplace_back();
    }
    success();
}

// --- scoped declarations -------------------------------------------------------------

void SmtLib2Runner::record(ScopedDecl::Kind kind, const std::string &name, const Term_ *named)
{
    (global_declarations_ ? global_decls_ : decl_scopes_.back()).push_back(ScopedDecl{kind, name, named});
}

// Takes declarations back in reverse order, latest first, so that something declared on top of an
// earlier entry goes before that entry.
void SmtLib2Runner::undo(const std::vector<ScopedDecl> &decls)
{
    for (auto it = decls.rbegin(); it != decls.rend(); ++it) {
        switch (it->kind) {
        case ScopedDecl::FUNCTION:
            // The symbol may already be gone, so it is looked up before it is removed.
            if (mgr_->signature->get_symbol(it->name.c_str())) {
                mgr_->signature->remove_symbol(it->name.c_str());
            }
            break;
        case ScopedDecl::DEFINITION:
            if (builder_->get_binding(it->name)) {
                builder_->undefine_binding(it->name);
            }
            real_definitions_.erase(it->name);
            break;
        case ScopedDecl::NAME:
            for (auto n = names_.rbegin(); n != names_.rend(); ++n) {
                if (n->first == it->named && n->second == it->name) {
                    // std::next(n).base() is the forward iterator to the very element n refers to;
                    // n.base() would be the one after it. The loop has to stop here because the
                    // erase invalidates n.
                    names_.erase(std::next(n).base());
                    break;
                }
            }
            break;
        case ScopedDecl::SORT:
            // The sort stays in the term manager and only its name is hidden. make_sort then
            // treats the name as undeclared, and a new declaration makes it visible again.
            hidden_sorts_.insert(it->name);
            parametric_sorts_.erase(it->name);
            break;
        case ScopedDecl::PARAMETRIC_SORT:
            parametric_sorts_.erase(it->name);
            break;
        }
    }
}

// Drops the innermost scope. At least one scope is kept, since record writes to
// decl_scopes_.back() even when nothing has been pushed; popping the last one therefore leaves a
// fresh empty scope.
void SmtLib2Runner::pop_declarations()
{
    std::vector<ScopedDecl> level = std::move(decl_scopes_.back());
    decl_scopes_.pop_back();
    undo(level);
    if (decl_scopes_.empty()) {
        decl_scopes_.emplace_back();
    }
}

const Symbol *SmtLib2Runner::declare_function(const std::string &name, const Type *sort)
{
    // A symbol in scope is not declared again, with the same sort or
    // another (a popped declaration is out of scope).
    const Symbol *held = mgr_->signature->get_symbol(name.c_str());
    // Numerals and built-in names are let through here although the signature may hold a symbol
    // for them; whether they can be declared is left to the base.
    if (held && !mgr_->is_number(held) && !builder_->is_builtin(name)) {
        raise(ParserInterface::error("`" + name + "' is already declared"));
    }
    const Symbol *s = SmtLib2Parser::declare_function(name, sort);
    // Recorded after the base has accepted the declaration, so a refused one leaves nothing to
    // undo. Under :global-declarations the entry goes to global_decls_, which pop does not touch
    // and reset undoes.
    record(ScopedDecl::FUNCTION, name);
    return s;
}

void SmtLib2Runner::define_function(const std::string &name, const Type *sort, const Term_ *body)
{
    if (mgr_->signature->get_symbol(name.c_str()) && !builder_->is_builtin(name) && !builder_->get_binding(name)) {
        raise(ParserInterface::error("`" + name + "' is already declared"));
    }
    SmtLib2Parser::define_function(name, sort, body);
    record(ScopedDecl::DEFINITION, name);
    // written_real consults this set to tell that a defined name stands for a real even if its
    // body was simplified to an integer numeral.
    if (sort == mgr_->real_type) real_definitions_.insert(name);
}

void SmtLib2Runner::define_function(const std::string &name, const std::vector<const Term_ *> &params,
                                    const Type *sort, const Term_ *body)
{
    // A definition without parameters is a plain binding. The other overload records it, so
    // returning here avoids a second entry.
    if (params.empty()) {
        define_function(name, sort, body);
        return;
    }
    SmtLib2Parser::define_function(name, params, sort, body);
    record(ScopedDecl::DEFINITION, name);
    if (sort == mgr_->real_type) real_definitions_.insert(name);
}

void SmtLib2Runner::declare_sort(const std::string &name, unsigned long arity)
{
    bool hidden = hidden_sorts_.count(name) != 0;
    // A sort whose declaration was popped is still known to the manager, but its name is hidden,
    // so it passes this test and may be declared again.
    if (!hidden && (mgr_->get_simple_type(name, true) || parametric_sorts_.count(name))) {
        raise(ParserInterface::error("sort " + name + " already declared"));
    }
    SmtLib2Parser::declare_sort(name, arity);
    hidden_sorts_.erase(name);
    record(ScopedDecl::SORT, name);
}

const Type *SmtLib2Runner::declare_enum_sort(const std::string &name, const std::vector<std::string> &values)
{
    const Type *t = SmtLib2Parser::declare_enum_sort(name, values);
    hidden_sorts_.erase(name);
    record(ScopedDecl::SORT, name);
    // The values become functions of the current scope. They are recorded after the sort, so undo,
    // running backwards, removes them before it hides the sort.
    for (const std::string &v : values) {
        record(ScopedDecl::FUNCTION, v);
    }
    return t;
}

void SmtLib2Runner::define_sort(const std::string &name, const std::vector<const Type *> &params, const Type *body)
{
    SmtLib2Parser::define_sort(name, params, body);
    hidden_sorts_.erase(name);
    record(ScopedDecl::PARAMETRIC_SORT, name);
}

const Type *SmtLib2Runner::make_sort(const std::string &name)
{
    if (hidden_sorts_.count(name)) {
        raise(ParserInterface::error("undeclared sort " + name));
    }
    return SmtLib2Parser::make_sort(name);
}

const Type *SmtLib2Runner::make_parametric_sort(const std::string &name, const std::vector<const Type *> &args)
{
    if (hidden_sorts_.count(name)) {
        raise(ParserInterface::error("sort " + name + " is not parametric"));
    }
    return SmtLib2Parser::make_parametric_sort(name, args);
}

// The levels the script pushed: one mark each. The environment may hold
// more (the optimisation environment's temporary level for the soft
// formulas' definitions), which the script can neither see nor pop.
int SmtLib2Runner::pushed_levels() const { return static_cast<int>(core_label_marks_.size()); }

void SmtLib2Runner::pop(int n)
{
    // Checked before anything is changed: a pop that asks for too many levels removes none. With
    // two levels pushed, pop 3 is an error and both levels remain.
    if (n > pushed_levels()) {
        raise(ParserInterface::error("pop " + std::to_string(n) + ": only " + std::to_string(pushed_levels()) +
                                     " levels pushed"));
    }
    for (int i = 0; i < n; ++i) {
        opt_env_->pop_obj_backtrack_point();
        env_->pop_backtrack_point();
        // The mark is the number of labels there were when the level was pushed. With 2 labels
        // before the push and 3 named assertions inside it, the pop cuts the list from 5 back to
        // 2, and later checks no longer assume the 3.
        core_labels_.resize(core_label_marks_.back());
        core_label_marks_.pop_back();
        pop_declarations();
    }
    success();
}

void SmtLib2Runner::annotate_term(const Term_ *t, const AttributeList &attrs)
{
    SmtLib2Parser::annotate_term(t, attrs);
    bool first = true;
    for (const auto &a : attrs) {
        if (a.first == ":named") {
            // The same name on the same term is kept once, so get-assignment does not list it
            // twice and undo has one entry to remove.
            bool known = false;
            for (const auto &n : names_) {
                known = known || (n.first == t && n.second == a.second);
            }
            if (!known) {
                names_.emplace_back(t, a.second);
                record(ScopedDecl::NAME, a.second, t);
            }
            // The outermost annotation comes last; its first name counts.
            if (first) {
                named_term_ = t;
                named_name_ = a.second;
                first = false;
            }
        }
        if (a.first == ":interpolation-group") {
            itp_annotated_ = t;
            itp_annotation_ = a.second;
        }
    }
}

// A term built after a :named annotation has the annotated term inside it:
// that name then names a subformula, not the asserted formula, even when
// the whole simplifies to the same term (a conjunction with a false part).
const Term_ *SmtLib2Runner::make_term(const std::string &name, const Type *sort, const std::vector<QNumber> &indices,
                                      const std::vector<const Term_ *> &args)
{
    named_term_ = nullptr;
    return SmtLib2Parser::make_term(name, sort, indices, args);
}

void SmtLib2Runner::assert_formula(const Term_ *t)
{
    env_used_ = true;
    if (t->symbol->get_output_type() != mgr_->bool_type) {
        raise(ParserInterface::error("assert: the term is not a formula"));
    }
    // Only the annotation of this very assertion switches the group: the
    // same formula asserted again later stays in the current group.
    if (itp_annotated_ == t) {
        // Cleared before the test that can throw, so a refused assertion does not leave its group
        // annotation behind for the next one.
        itp_annotated_ = nullptr;
        if (!env_->get_config().interpolation) {
            raise(ParserInterface::error("assert: interpolation groups need the option interpolation"));
        }
        auto g = itp_groups_.find(itp_annotation_);
        // The first use of a group name asks the environment for a new number and later uses find
        // it in the map. The group then stays current for the following assertions until another
        // annotation switches it.
        int id = g != itp_groups_.end() ? g->second : (itp_groups_[itp_annotation_] = env_->new_interpolation_group());
        env_->set_interpolation_group(id);
    }
    itp_annotated_ = nullptr;
    // Only the assertion's own annotation names it: a formula named
    // elsewhere (a subformula, an earlier assertion) and asserted again
    // without a name stays unnamed.
    bool named = named_term_ == t;
    named_term_ = nullptr;
    // A named formula F is asserted as (or (not L) F) with a fresh label L. On its own that can be
    // satisfied by making L false; F takes effect because run_check assumes L at each check. If L
    // turns up among the failed assumptions, F's name belongs to the core.
    if (produce_unsat_cores_ && named) {
        const Symbol *s = mgr_->make_symbol(mgr_->get_unused_symbol_name(".core." + named_name_), mgr_->bool_type);
        const Term_ *label = mgr_->make_constant(s);
        env_->assert_formula(mgr_->make_or(mgr_->make_not(label), t));
        core_labels_.emplace_back(label, named_name_);
    } else {
        env_->assert_formula(t);
    }
    success();
}

ParserInterface::error SmtLib2Runner::no_model(const char *command) const
{
    const char *why = !checked_ ? "no check was made" : last_result_ == 0 ? "the last check was unsatisfiable"
                                                                          : "the last check answered unknown";
    return ParserInterface::error(std::string(command) + ": no model (" + why + ")");
}

// The result is 1 for satisfiable, 0 for unsatisfiable and anything else for unknown. last_result_
// is what later get- commands test before they answer.
void SmtLib2Runner::answer(int result)
{
    last_result_ = result;
    checked_ = true;
    answered_ = true;
    out_ << (result == 1 ? "sat" : result == 0 ? "unsat" : "unknown") << std::endl;
}

// Checks under the given literals and the labels of the named assertions. For assumptions p and
// (not q) and one label L the literals are p, q negated, and L. Returns 1, 0 or -1 as answer
// expects.
int SmtLib2Runner::run_check(const std::vector<const Term_ *> &assumptions)
{
    env_used_ = true;
    last_core_.clear();
    last_assumptions_ = assumptions;
    std::vector<Environment::Literal> lits;
    // A literal of check-sat-assuming is a Boolean constant or its negation.
    for (const Term_ *a : assumptions) {
        if (a->symbol == env_->get_term_manager()->not_symbol) {
            lits.push_back(Environment::Literal{a->children[0], true});
        } else {
            lits.push_back(Environment::Literal{a, false});
        }
    }
    for (const auto &l : core_labels_) {
        lits.push_back(Environment::Literal{l.first, false});
    }
    // Set before the check so that an exception leaving this method does not leave the result of
    // an earlier check in force: get-value would otherwise accept a model that is out of date.
    last_result_ = -1;
    int r;
    try {
        r = lits.empty() ? env_->check() : env_->check_with_assumptions(lits);
    } catch (TheorySolver::unknown &) {
        // The theories left the check undecided (no new non-linear lemma,
        // models that cannot be combined): check-sat answers unknown.
        r = -1;
    } catch (TheoryManager::incomplete &) {
        r = -1;
    }
    // The core from the environment mixes labels and script assumptions. Matching its terms
    // against core_labels_ picks out the labels and turns them into the names get-unsat-core
    // prints; the other literals are dropped here and fetched again by get_unsat_assumptions.
    // Without literals there is nothing to ask for and last_core_ stays empty.
    if (r == 0 && !lits.empty()) {
        std::vector<Environment::Literal> core;
        env_->get_unsat_assumptions(core);
        for (const Environment::Literal &c : core) {
            for (const auto &l : core_labels_) {
                if (l.first == c.term) {
                    last_core_.push_back(l.second);
                }
            }
        }
    }
    return r;
}

// ---------------------------------------------------------------- optimisation

void SmtLib2Runner::add_objective(opt::OptSearch *s)
{
    env_used_ = true;
    // The search object is given up here whether or not the assertion succeeds, so callers hand
    // over s and must not use or destroy it afterwards.
    try {
        opt_env_->assert_optsearch(s);
    } catch (...) {
        opt_env_->destroy_optsearch(s);
        throw;
    }
    opt_env_->destroy_optsearch(s);
    success();
}

void SmtLib2Runner::push_minimize(const Term_ *t, const opt::OptAttributes &a)
{
    try {
        add_objective(opt_env_->make_minimize(t, a.get_id(), a.get_signed()));
    } catch (const std::exception &e) {
        raise(e);
    }
}

void SmtLib2Runner::push_maximize(const Term_ *t, const opt::OptAttributes &a)
{
    try {
        add_objective(opt_env_->make_maximize(t, a.get_id(), a.get_signed()));
    } catch (const std::exception &e) {
        raise(e);
    }
}

void SmtLib2Runner::push_minmax(const std::vector<const Term_ *> &t, const opt::OptAttributes &a)
{
    try {
        add_objective(opt_env_->make_minmax(t, a.get_id(), a.get_signed()));
    } catch (const std::exception &e) {
        raise(e);
    }
}

void SmtLib2Runner::push_maxmin(const std::vector<const Term_ *> &t, const opt::OptAttributes &a)
{
    try {
        opt::OptSearch *s = opt_env_->make_maxmin(t, a.get_id(), a.get_signed());
        // A null result stands for an empty list. Thrown inside the try block, the error takes the
        // same way through raise as those of the environment.
        if (!s) throw ParserInterface::error("maxmin objective: empty list of terms");
        add_objective(s);
    } catch (const std::exception &e) {
        raise(e);
    }
}

// A soft formula joins the group of its id (default "I"); the first one of
// a group also makes the objective minimising the group's weight of
// violated formulas.
void SmtLib2Runner::assert_soft_formula(const Term_ *t, const opt::OptAttributes &a)
{
    env_used_ = true;
    try {
        std::string id = a.get_id().empty() ? "I" : a.get_id();
        const Term_ *w = a.get_weight() ? a.get_weight() : mgr_->make_number(1);
        opt::PBManager *pb = opt_env_->get_pb_manager();
        // Whether the group exists has to be found out before the formula is asserted, because the
        // assertion itself adds the group's term. Of two formulas with id g, the first finds known
        // false and creates the objective, and the second merely joins the group.
        bool known = false;
        for (const Term_ *x : pb->id_terms()) known = known || id == x->symbol->name;
        opt_env_->assert_soft_formula(t, w, id);
        if (!known) {
            for (const Term_ *x : pb->id_terms()) {
                if (id == x->symbol->name) {
                    // The group's objective comes with its first soft
                    // formula, also when a trace replays the script.
                    opt_env_->set_trace_objectives(false);
                    try {
                        add_objective(opt_env_->make_minimize(x, "", false));
                    } catch (...) {
                        // Tracing of objectives has to be switched on again on the failing path
                        // too, or later objectives of the script would be missing from the trace.
                        opt_env_->set_trace_objectives(true);
                        throw;
                    }
                    opt_env_->set_trace_objectives(true);
                    return;
                }
            }
        }
        success();
    } catch (const std::exception &e) {
        raise(e);
    }
}

void SmtLib2Runner::get_objectives()
{
    try {
        std::ostringstream s;
        opt_env_->get_objectives(s);
        std::string text = s.str();
        if (!text.empty() && text[0] == '\n') text = text.substr(1);
        out_ << text << std::flush;
    } catch (const std::exception &e) {
        raise(e);
    }
}

void SmtLib2Runner::load_objective_model(const std::string &index)
{
    try {
        // std::stoi throws on text that is not a number or does not fit an int; the handler below
        // turns that into an error of the command.
        opt_env_->load_objective_model(std::stoi(index));
        success();
    } catch (const std::exception &e) {
        raise(e);
    }
}

void SmtLib2Runner::check_sat()
{
    answer(run_check({}));
}

void SmtLib2Runner::check_sat_assumptions(const std::vector<const Term_ *> &terms)
{
    answer(run_check(terms));
}

// Reads a term by running a small script of one internal command through a nested run.
// internal_set_parsed_terms catches the result in captured_ while capturing_ is set. The outer
// scanner, the stop flag and the text buffer are saved and put back on both ways out, since the
// command being executed is still using them.
const Term_ *SmtLib2Runner::parse_term_text(const std::string &text)
{
    // The newline before the closing parentheses ends a comment that the text might finish with;
    // without it a trailing semicolon comment would swallow them.
    std::istringstream in("(.internal-parse-terms (" + text + "\n))");
    void *outer = scanner_;
    bool stop = stop_;
    char saved[sizeof(text_buffer)];
    std::copy(text_buffer, text_buffer + sizeof(text_buffer), saved);
    captured_.clear();
    capturing_ = true;
    try {
        scanner_ = nullptr;
        run(in);
    } catch (...) {
        capturing_ = false;
        scanner_ = outer;
        stop_ = stop;
        std::copy(saved, saved + sizeof(text_buffer), text_buffer);
        throw;
    }
    capturing_ = false;
    scanner_ = outer;
    stop_ = stop;
    std::copy(saved, saved + sizeof(text_buffer), text_buffer);
    if (captured_.size() != 1) {
        raise(ParserInterface::error("get-value: cannot read the term " + text));
    }
    return captured_[0];
}

void SmtLib2Runner::internal_set_parsed_terms(const std::vector<const Term_ *> &terms)
{
    if (capturing_) {
        captured_ = terms;
    } else {
        SmtLib2Parser::internal_set_parsed_terms(terms);
    }
}

namespace {

// A term text read as an s-expression: an atom or a list.
struct Sexp {
    // For a quoted symbol the bars are taken off here but kept in text: |a b| gives the atom a b,
    // and text can still be handed back to the parser as it was written.
    std::string atom;
    std::vector<Sexp> items;
    bool is_list = false;
    std::string text;  // the source text of the expression
};

// Reads one s-expression from s at pos (strings, quoted symbols and
// comments are atoms or skipped as SMT-LIB reads them); false on bad text.
bool read_sexp(const std::string &s, size_t &pos, Sexp &out)
{
    // Blanks and comments can alternate, so after a comment the loop starts over; it returns at a
    // character that belongs to an expression or at the end.
    auto skip = [&]() {
        for (;;) {
            while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos]))) ++pos;
            if (pos < s.size() && s[pos] == ';') {
                while (pos < s.size() && s[pos] != '\n') ++pos;
                continue;
            }
            return;
        }
    };
    skip();
    // A closing parenthesis here has no expression before it. The list loop tests for its own
    // closing one before it recurses, so this is reached only for a stray one at the outermost
    // level.
    if (pos >= s.size() || s[pos] == ')') return false;
    const size_t start = pos;
    if (s[pos] == '(') {
        out.is_list = true;
        ++pos;
        for (;;) {
            skip();
            // The text ended inside the list. On a false result out may be partly filled, so
            // callers must not use it.
            if (pos >= s.size()) return false;
            if (s[pos] == ')') {
                ++pos;
                break;
            }
            out.items.emplace_back();
            if (!read_sexp(s, pos, out.items.back())) return false;
        }
    } else if (s[pos] == '|' || s[pos] == '"') {
        const char close = s[pos];
        ++pos;
        for (;;) {
            if (pos >= s.size()) return false;
            if (s[pos] == close) {
                ++pos;
                // A doubled quote inside a string is an escaped one and the string goes on; the
                // bar of a quoted symbol has no such escape and closes at once.
                if (close == '"' && pos < s.size() && s[pos] == '"') {
                    ++pos;
                    continue;
                }
                break;
            }
            ++pos;
        }
        out.atom = s.substr(start, pos - start);
        if (close == '|') out.atom = out.atom.substr(1, out.atom.size() - 2);
    } else {
        while (pos < s.size() && !std::isspace(static_cast<unsigned char>(s[pos])) && s[pos] != '(' &&
               s[pos] != ')' && s[pos] != ';') {
            ++pos;
        }
        out.atom = s.substr(start, pos - start);
    }
    out.text = s.substr(start, pos - start);
    return true;
}

// Wants digits on both sides of a single dot: 2.0 passes, while 2, .5, 5. and 1.2.3 do not. In the
// last one the second dot fails the digit test.
bool decimal_literal(const std::string &a)
{
    size_t dot = a.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == a.size()) return false;
    for (size_t k = 0; k < a.size(); ++k) {
        if (k != dot && !std::isdigit(static_cast<unsigned char>(a[k]))) return false;
    }
    return true;
}

// Tells whether an expression can't be parsed on its own: a let-bound name has no meaning outside
// its let, and reading an annotation again would run annotate_term a second time.
bool mentions(const Sexp &e, const std::map<std::string, bool> &bound)
{
    if (!e.is_list) return bound.count(e.atom) != 0 || e.atom == "!";
    for (const Sexp &x : e.items)
        if (mentions(x, bound)) return true;
    return false;
}

} // namespace

// Tells whether the source text denotes a real although the term built from it has sort Int, as
// can happen when simplification leaves an integer numeral. It goes by the syntax first and asks
// the parser only for terms the syntax does not settle. Text it cannot read gives false, which
// leaves the term's own sort in force.
bool SmtLib2Runner::written_real(const std::string &text)
{
    size_t pos = 0;
    Sexp top;
    if (!read_sexp(text, pos, top)) return false;
    // Names bound by let, with whether their value is written as a real.
    std::map<std::string, bool> bound;
    std::function<bool(const Sexp &)> real = [&](const Sexp &e) -> bool {
        if (!e.is_list) {
            if (decimal_literal(e.atom)) return true;
            // Let-bound names are looked up before definitions because a let shadows a definition
            // of the same name; the test on h below keeps to the same rule.
            auto it = bound.find(e.atom);
            if (it != bound.end()) return it->second;
            if (real_definitions_.count(e.atom)) return true;
        } else if (!e.items.empty() && !e.items[0].is_list) {
            const std::string &h = e.items[0].atom;
            const size_t n = e.items.size();
            if (!bound.count(h) && real_definitions_.count(h)) return true;
            if (h == "to_real" || h == "/") return true;
            if (h == "to_int" || h == "abs" || h == "div" || h == "mod" || h == "forall" || h == "exists") return false;
            if (h == "+" || h == "-" || h == "*") {
                // One real operand makes the whole sum or product real, as integers beside it are
                // converted: (+ x 2.0) is real whatever x is.
                for (size_t k = 1; k < n; ++k)
                    if (real(e.items[k])) return true;
                return false;
            }
            if (h == "ite") return n == 4 && (real(e.items[2]) || real(e.items[3]));
            if (h == "!") return n >= 2 && real(e.items[1]);
            if (h == "let") {
                if (n != 3 || !e.items[1].is_list) return false;
                // let binds in parallel, so all values are judged before any name enters the map;
                // a value can't see its neighbours. For (let ((x 1.0)) (+ x 2)) x is entered as
                // real and the sum follows. The saved map is put back afterwards so that outer
                // names, shadowed ones too, have their old entry again.
                std::map<std::string, bool> saved = bound;
                std::vector<std::pair<std::string, bool>> binds;
                for (const Sexp &b : e.items[1].items) {
                    if (!b.is_list || b.items.size() != 2 || b.items[0].is_list) return false;
                    binds.emplace_back(b.items[0].atom, real(b.items[1]));
                }
                for (auto &b : binds) bound[b.first] = b.second;
                bool r = real(e.items[2]);
                bound = saved;
                return r;
            }
        }
        // Any other term has the sort its term has (a declared constant or
        // function of sort Real, a read of an array of reals); a term over
        // let-bound names or naming a term is not read again.
        if (mentions(e, bound)) return false;
        const Term_ *t = parse_term_text(e.text);
        return t->symbol->get_output_type() == mgr_->real_type;
    };
    try {
        return real(top);
    } catch (...) {
        // A term that cannot be read again is no error of get-value; it is just printed by the
        // sort it already has.
        return false;
    }
}

void SmtLib2Runner::get_value(const std::vector<const char *> &terms)
{
    if (last_result_ != 1) {
        raise(no_model("get-value"));
    }
    std::vector<std::string> texts;
    std::vector<const Term_ *> values;
    std::vector<const Type *> sorts;
    for (const char *text : terms) {
        const Term_ *t = parse_term_text(text);
        values.push_back(env_->get_model_value(t));
        const Type *sort = t->symbol->get_output_type();
        // Without this a term such as 2.0 would print as 2 if its term had become an integer
        // numeral.
        if (sort == mgr_->int_type && written_real(text)) sort = mgr_->real_type;
        sorts.push_back(sort);
        texts.push_back(text);
    }
    // The answer is built up whole before any output, and all terms were evaluated above, so an
    // error in one of them yields an error alone and not half a list. Terms are echoed in the
    // script's own spelling.
    std::ostringstream s;
    s << "(";
    for (size_t i = 0; i < texts.size(); ++i) {
        s << (i ? " " : "") << "(" << texts[i] << " " << print_value(values[i], sorts[i]) << ")";
    }
    s << ")";
    answered_ = true;
    out_ << s.str() << std::endl;
}

void SmtLib2Runner::get_model()
{
    if (last_result_ != 1) {
        raise(no_model("get-model"));
    }
    std::vector<std::pair<const Term_ *, const Term_ *>> entries;
    env_->get_model(entries);
    // The labels of named assertions and the function of the remainder by
    // zero are the reader's own symbols, not the script's: they stay out of
    // the model.
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const auto &e) {
                                     return std::strncmp(e.first->symbol->name, ".core.", 6) == 0 ||
                                            std::strncmp(e.first->symbol->name, ".uf.", 4) == 0;
                                 }),
                  entries.end());
    // The store lists the symbols of the asserted formulas only; a declared
    // symbol that no formula mentions (or that simplification removed, as
    // in (= (f x) (f x))) is still part of the model: a constant gets the
    // value get-value gives it, a function an empty table whose default is
    // the value of applications outside every table.
    std::unordered_set<const Symbol *> listed;
    for (const auto &e : entries) {
        listed.insert(e.first->symbol);
    }
    std::vector<const Symbol *> bare_functions;
    auto add_declared = [&](const std::vector<ScopedDecl> &decls) {
        for (const ScopedDecl &d : decls) {
            const Symbol *sym = d.kind == ScopedDecl::FUNCTION ? mgr_->signature->get_symbol(d.name.c_str()) : nullptr;
            // The insertion does the duplicate test as well: a symbol that is already in the
            // model, or was met in an earlier scope, gives false and is passed over.
            if (!sym || !listed.insert(sym).second) {
                continue;
            }
            if (sym->arity == 0) {
                const Term_ *c = mgr_->make_constant(sym);
                const Term_ *v = env_->get_model_value(c);
                // A constant that evaluates to itself has been given no value, so there is nothing
                // to list.
                if (v != c) {
                    entries.emplace_back(c, v);
                }
            } else {
                bare_functions.push_back(sym);
            }
        }
    };
    add_declared(global_decls_);
    for (const auto &level : decl_scopes_) {
        add_declared(level);
    }
    SmtLib2TermPrinter printer(mgr_, nullptr, "", "", false, nullptr);
    std::ostringstream s;
    if (env_->get_config().printer.model_as_formula) {
        // The model as one formula: the conjunction of term = value.
        const Term_ *f = mgr_->true_term;
        // The formula starts as true and the first equation replaces it, so the result has no
        // superfluous true conjunct; an empty model prints as true. Boolean entries are joined by
        // an equivalence, the others by an equality.
        for (const auto &e : entries) {
            const Term_ *eq = e.first->symbol->get_output_type() == mgr_->bool_type
                                  ? mgr_->make_iff(e.first, e.second)
                                  : mgr_->make_equal(e.first, e.second);
            f = f == mgr_->true_term ? eq : mgr_->make_and(f, eq);
        }
        answered_ = true;
        out_ << print_term(f) << std::endl;
        return;
    }
    s << "(" << "\n";
    // Constants first; applications grouped by function into one table.
    std::map<uint64_t, std::pair<const Symbol *, std::vector<std::pair<const Term_ *, const Term_ *>>>> tables;
    for (const auto &e : entries) {
        const Symbol *sym = e.first->symbol;
        if (sym->arity == 0) {
            s << "  (define-fun " << printer.to_smtlib(sym) << " () "
              << printer.type_to_smtlib(sym->get_output_type()) << " " << print_value(e.second, sym->get_output_type())
              << ")\n";
        } else {
            // Keyed by symbol number, so the functions come out in the order of their numbers and
            // not in one that depends on addresses.
            auto &tab = tables[sym->id];
            tab.first = sym;
            tab.second.push_back(e);
        }
    }
    for (const Symbol *sym : bare_functions) {
        // Creates a table without rows; the function is then printed as its default value alone.
        tables[sym->id].first = sym;
    }
    for (const auto &entry : tables) {
        const Symbol *sym = entry.second.first;
        const auto &rows_of = entry.second.second;
        std::vector<const Type *> args;
        const Type *result = nullptr;
        mgr_->is_function_type(sym->type, &args, &result);
        // The default is the value that get-value gives an application to
        // arguments outside the table, so that the two answers agree.
        const Term_ *unseen = env_->get_model_store()->get_unseen_application_value(result);
        // With neither a default nor a row there is no value the function's body could show. This
        // test also keeps the row count below from going under zero.
        if (!unseen && rows_of.empty()) {
            continue;
        }
        s << "  (define-fun " << printer.to_smtlib(sym) << " (";
        for (size_t i = 0; i < args.size(); ++i) {
            s << (i ? " " : "") << "(x!" << i << " " << printer.type_to_smtlib(args[i]) << ")";
        }
        s << ") " << printer.type_to_smtlib(result) << " ";
        // Without a value for unseen arguments the last row serves as the default and is left out
        // of the conditions. Rows 1 to 5 and 2 to 7 then give (ite (= x!0 1) 5 7); with an unseen
        // value 0 they give (ite (= x!0 1) 5 (ite (= x!0 2) 7 0)).
        size_t rows = unseen ? rows_of.size() : rows_of.size() - 1;
        std::string body = print_value(unseen ? unseen : rows_of.back().second, result);
        // Built from the inside out, last row first, so the first row ends up as the outermost
        // test.
        for (size_t k = rows; k-- > 0;) {
            const Term_ *app = rows_of[k].first;
            std::string cond;
            for (uint64_t i = 0; i < sym->arity; ++i) {
                // A row holds the application as it was written, so its arguments are evaluated
                // before they are compared: for f(a) with a equal to 3 the condition is (= x!0 3).
                std::string eq = "(= x!" + std::to_string(i) + " " +
                                 print_value(env_->get_model_value(app->children[i]), args[i]) + ")";
                cond = i == 0 ? eq : cond + " " + eq;
            }
            if (sym->arity > 1) {
                cond = "(and " + cond + ")";
            }
            body = "(ite " + cond + " " + print_value(rows_of[k].second, result) + " " + body + ")";
        }
        s << body << ")\n";
    }
    s << ")";
    answered_ = true;
    out_ << s.str() << std::endl;
}

void SmtLib2Runner::get_assertions()
{
    std::vector<const Term_ *> fs;
    env_->get_asserted_formulas(fs);
    std::ostringstream s;
    s << "(";
    for (size_t i = 0; i < fs.size(); ++i) {
        s << (i ? " " : "") << print_term(fs[i]);
    }
    s << ")";
    answered_ = true;
    out_ << s.str() << std::endl;
}

void SmtLib2Runner::get_assignment()
{
    if (last_result_ != 1) {
        raise(no_model("get-assignment"));
    }
    std::ostringstream s;
    s << "(";
    bool first = true;
    for (const auto &n : names_) {
        // Names may be given to terms of any sort, but get-assignment reports truth values only.
        if (n.first->symbol->get_output_type() != mgr_->bool_type) {
            continue;
        }
        s << (first ? "" : " ") << "(" << n.second << " " << print_term(env_->get_model_value(n.first)) << ")";
        first = false;
    }
    s << ")";
    answered_ = true;
    out_ << s.str() << std::endl;
}

void SmtLib2Runner::get_unsat_core()
{
    if (!produce_unsat_cores_) {
        raise(ParserInterface::error("unsat core generation not enabled"));
    }
    if (last_result_ != 0) {
        raise(ParserInterface::error("get-unsat-core: the last check was not unsatisfiable"));
    }
    std::ostringstream s;
    s << "(";
    // These are the names run_check collected. An assertion made while :produce-unsat-cores was
    // off, or without a name, has no label and can't appear in the list.
    for (size_t i = 0; i < last_core_.size(); ++i) {
        s << (i ? " " : "") << last_core_[i];
    }
    s << ")";
    answered_ = true;
    out_ << s.str() << std::endl;
}

void SmtLib2Runner::get_unsat_assumptions()
{
    if (last_result_ != 0) {
        raise(ParserInterface::error("get-unsat-assumptions: the last check was not unsatisfiable"));
    }
    std::vector<Environment::Literal> core;
    env_->get_unsat_assumptions(core);
    std::ostringstream s;
    s << "(";
    bool first = true;
    // Going through the script's own assumptions keeps their order and spelling, and leaves out
    // the labels of named assertions, which the core may contain as well.
    for (const Term_ *a : last_assumptions_) {
        const bool neg = a->symbol == mgr_->not_symbol;
        const Term_ *atom = neg ? a->children[0] : a;
        for (const Environment::Literal &c : core) {
            // The sign has to match too, as p and (not p) share the same atom and may both have
            // been assumed.
            if (c.term == atom && c.negated == neg) {
                s << (first ? "" : " ") << print_term(a);
                first = false;
                break;
            }
        }
    }
    s << ")";
    answered_ = true;
    out_ << s.str() << std::endl;
}

void SmtLib2Runner::get_info(const std::string &key)
{
    answered_ = true;
    if (key == ":error-behavior") {
        out_ << "(:error-behavior continued-execution)" << std::endl;
    } else if (key == ":reason-unknown") {
        out_ << "(:reason-unknown incomplete)" << std::endl;
    } else if (key == ":assertion-stack-levels") {
        out_ << "(:assertion-stack-levels " << pushed_levels() << ")" << std::endl;
    } else if (key == ":name") {
        out_ << "(:name " << quote_string(program_name()) << ")" << std::endl;
    } else if (key == ":version") {
        out_ << "(:version " << quote_string(program_version()) << ")" << std::endl;
    } else if (key == ":authors") {
        out_ << "(:authors " << quote_string(program_authors()) << ")" << std::endl;
    } else if (key == ":all-statistics") {
        std::ostringstream s;
        s << "(";
        bool first = true;
        for (const auto &e : env_->get_stats()) {
            s << (first ? "" : "\n ") << e.first << " " << e.second;
            first = false;
        }
        out_ << s.str() << ")" << std::endl;
    } else {
        out_ << "unsupported" << std::endl;
    }
}

void SmtLib2Runner::set_info(const std::string &, const std::string &)
{
    success();
}

// Common end of the set-option overloads. Three keys are stored in flags; a known key without a
// flag is accepted with no effect, and an unknown one answers unsupported instead of success.
void SmtLib2Runner::option(const std::string &key, bool value, bool known)
{
    if (key == ":print-success") {
        print_success_ = value;
    } else if (key == ":global-declarations") {
        global_declarations_ = value;
    } else if (key == ":produce-unsat-cores") {
        produce_unsat_cores_ = value;
    } else if (!known) {
        answered_ = true;
        out_ << "unsupported" << std::endl;
        return;
    }
    success();
}

void SmtLib2Runner::set_option(const std::string &key, const std::string &value)
{
    if (key == ":config") {
        set_config_option(value);
        return;
    }
    option(key, false, false);
}

void SmtLib2Runner::set_config_option(const std::string &entry)
{
    size_t eq = entry.find('=');
    // The entry is split at the first equals sign, so a value may contain further ones: a=b=c sets
    // a to b=c. An empty key is refused, an empty value is passed on.
    if (eq == std::string::npos || eq == 0) {
        raise(ParserInterface::error(":config: expected key=value, got \"" + entry + "\""));
    }
    if (env_used_) {
        raise(ParserInterface::error(":config: the configuration is fixed once the script has asserted, pushed, "
                                     "checked or set an objective"));
    }
    // The option is applied to a copy first, so one that is refused leaves config_ and the running
    // environment as they were.
    Configuration next(*config_);
    try {
        ConfigurationSetter setter;
        setter.initialize_options();
        setter.set_option(entry.substr(0, eq), entry.substr(eq + 1), 0);
        setter.update_config(&next);
    } catch (const Exception &e) {
        raise(ParserInterface::error(std::string(":config: ") + e.what()));
    }
    next.copy_to(config_.get());
    // The old environment may live on in owner_, so the time limit is taken from it before the
    // rebuild and given to the new one afterwards.
    env_->set_termination_test(nullptr);
    rebuild();
    if (deadline_) env_->set_termination_test(deadline_.get());
    success();
}

void SmtLib2Runner::set_option(const std::string &key, int value)
{
    static const char *known[] = {":print-success", ":produce-models", ":produce-unsat-cores",
                                  ":produce-assignments", ":produce-unsat-assumptions", ":global-declarations",
                                  ":random-seed", ":verbosity", ":incremental", ":interactive-mode",
                                  ":produce-assertions"};
    bool k = false;
    // Keys listed here but not stored by option, such as :random-seed, are accepted and then
    // ignored.
    for (const char *n : known) {
        k = k || key == n;
    }
    option(key, value != 0, k);
}

void SmtLib2Runner::set_option(const std::string &key, double)
{
    option(key, false, false);
}

// Clears assertions, levels and check results while options and global declarations stay. Each
// pop_declarations removes one scope; the last call empties the outermost one, which is then
// recreated.
void SmtLib2Runner::reset_assertions()
{
    env_->reset_assertions();
    while (decl_scopes_.size() > 1) {
        pop_declarations();
    }
    pop_declarations();
    core_labels_.clear();
    core_label_marks_.clear();
    last_result_ = -1;
    checked_ = false;
    success();
}

// Goes further than reset_assertions: global declarations are undone too, the flags return to
// their defaults and a logic may be set again. Printing success is left to the caller, and with
// print_success_ cleared here none is printed.
void SmtLib2Runner::reset()
{
    print_success_ = false;
    reset_assertions();
    undo(global_decls_);
    global_decls_.clear();
    names_.clear();
    itp_annotated_ = nullptr;
    global_declarations_ = false;
    produce_unsat_cores_ = false;
    last_core_.clear();
    last_assumptions_.clear();
    logic_settable_ = true;
    logic_.clear();
}

void SmtLib2Runner::get_option(const std::string &key)
{
    answered_ = true;
    auto b = [](bool v) { return v ? "true" : "false"; };
    if (key == ":print-success") {
        out_ << b(print_success_) << std::endl;
    } else if (key == ":global-declarations") {
        out_ << b(global_declarations_) << std::endl;
    } else if (key == ":produce-unsat-cores") {
        // These three are reported as true whatever the script set, since models are kept switched
        // on and the calls they announce do not depend on a flag.
        out_ << b(produce_unsat_cores_) << std::endl;
    } else if (key == ":produce-models" || key == ":produce-assignments" || key == ":produce-unsat-assumptions") {
        out_ << "true" << std::endl;
    } else {
        out_ << "unsupported" << std::endl;
    }
}

// Queries the runner does not answer: proofs and model enumeration.
void SmtLib2Runner::get_proof()
{
    answered_ = true;
    out_ << "unsupported" << std::endl;
}

void SmtLib2Runner::get_interpolant(const std::vector<const char *> &groups)
{
    if (!env_->get_config().interpolation) {
        raise(ParserInterface::error("get-interpolant: interpolation not enabled (option interpolation)"));
    }
    if (last_result_ != 0) {
        raise(ParserInterface::error("get-interpolant: the last check was not unsatisfiable"));
    }
    std::vector<int> a;
    for (const char *g : groups) {
        auto it = itp_groups_.find(g);
        if (it == itp_groups_.end()) {
            // The lookup result is used right after this, so the code relies on raise not
            // returning.
            raise(ParserInterface::error(std::string("get-interpolant: unknown interpolation group ") + g));
        }
        a.push_back(it->second);
    }
    const Term_ *itp = nullptr;
    try {
        // The groups passed form one side of the interpolation, given by the numbers
        // assert_formula obtained for their names.
        itp = env_->get_interpolant(a);
    } catch (const Exception &e) {
        raise(ParserInterface::error(std::string("get-interpolant: ") + e.what()));
    }
    answered_ = true;
    out_ << print_term(itp) << std::endl;
}

void SmtLib2Runner::check_allsat(const std::vector<const Term_ *> &)
{
    answered_ = true;
    out_ << "unsupported" << std::endl;
}

void SmtLib2Runner::generic_command(const std::string &name)
{
    // Handled here because a reset has to clear the runner's own state as well; names not
    // recognised here go on to the base.
    if (name == "reset") {
        reset();
        success();
        return;
    }
    SmtLib2Parser::generic_command(name);
}

void SmtLib2Runner::generic_command(const std::string &name, const std::vector<const char *> &args)
{
    if (name == "echo" && args.size() == 1) {
        answered_ = true;
        out_ << quote_string(args[0]) << std::endl;
        return;
    }
    if (name == "get-option" && args.size() == 1 && args[0][0] == ':') {
        get_option(args[0]);
        return;
    }
    SmtLib2Parser::generic_command(name, args);
}

} // namespace trux
