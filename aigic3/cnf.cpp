// CNF converter and the simple (multi-input AND) encoding. Every walk uses
// the explicit stacks of the converter's work data, which are kept between
// calls so that conversions do not allocate once the vectors have grown.
#include "aigic3/cnf.h"

namespace grendal {

// ---------------------------------------------------------------------------
// Work data

AigManager::CnfData AigManager::new_CnfData() { return new CnfData_(); }

void AigManager::delete_CnfData(CnfData d) { delete d; }

// Unmarks just the nodes that were touched, so the cost follows the last walk and not the size of
// the manager. The refs map keeps old counts, which find_parents zeroes for the nodes it reaches.
void AigManager::CnfData_::reset() {
    stack.clear();
    work.clear();
    inputs.clear();
    for (Aig n : seen.touched) seen.marks[id(n)] = 0;
    seen.touched.clear();
}

// Marks the part of the cone of root that still needs encoding and counts,
// for every node reached, how many expanded nodes use it.
void AigManager::find_parents(std::vector<Aig>& stack, Aig root, AigIdMap<int>& refs, SeenMap& seen,
                              CnfClauseSink& sink) {
    size_t first = seen.touched.size();
    stack.push_back(root);
    while (!stack.empty()) {
        Aig n = node(stack.back());
        stack.pop_back();
        char& m = seen.mark(n);
        if (m == 1) continue;
        if (m == 0) seen.touched.push_back(n);
        m = 1;
        if (is_and(n) && !sink.has_var(n)) {
            stack.push_back(left(n));
            stack.push_back(right(n));
        }
    }
    // Zeroing needs a pass of its own: a node's users can come before or after it in touched, so
    // mixing it with the counting could wipe a count.
    for (size_t i = first; i < seen.touched.size(); ++i) refs[seen.touched[i]] = 0;
    for (size_t i = first; i < seen.touched.size(); ++i) {
        Aig n = seen.touched[i];
        if (is_and(n) && !sink.has_var(n)) {
            // A node counts once per expanded user, also when both of its
            // inputs are the same node (x and not x built without rewriting).
            refs[left(n)]++;
            if (node(right(n)) != node(left(n))) refs[right(n)]++;
        }
    }
}

// ---------------------------------------------------------------------------
// Clause writer

bool CnfClauseSink::has_var(Aig n) const { return conv->varmap.get(n) != 0; }

// Ignores the int argument and takes a fresh variable from the sink. It also makes n the label
// under which add_literal collects relevant variables.
void CnfClauseSink::set_label(Aig n, int) {
    n = AigManager::node(n);
    label = n;
    int v = conv->sink->new_var();
    if (conv->freeze) conv->sink->set_frozen(v, true);
    conv->varmap[n] = v;
    if (conv->relevance) conv->relevant_vars[n].insert(v);
}

// Restores the label, so that relevance keeps being collected for the node whose clauses are being
// written.
void CnfClauseSink::label_leaf(Aig n) {
    Aig saved = label;
    set_label(n);
    label = saved;
}

void CnfClauseSink::begin_clause() { conv->clause_buf.clear(); }

void CnfClauseSink::add_literal(Aig n, bool negated) {
    int v = conv->varmap[n];
    conv->clause_buf.push_back(negated ? -v : v);
    if (conv->relevance) {
        auto& rs = conv->relevant_vars[label];
        rs.insert(v);
        // The label's set absorbs the set of its operand, so operands must be complete first. When
        // n is the label itself, the address test keeps the set from being inserted into itself.
        auto it = conv->relevant_vars.find(AigManager::node(n));
        if (it != conv->relevant_vars.end() && &it->second != &rs)
            rs.insert(it->second.begin(), it->second.end());
    }
}

void CnfClauseSink::end_clause() { conv->sink->add_clause(conv->clause_buf); }

void CnfClauseSink::toplevel_literal(Aig n, bool negated) {
    int v = conv->varmap[n];
    result = negated ? -v : v;
}

// ---------------------------------------------------------------------------
// Converter

CnfConv::CnfConv(AigManager* m, CnfSink* s, bool simple_, bool freeze_, bool relevance_)
    : mgr(m), sink(s), cnfdata(AigManager::new_CnfData()), simple(simple_), freeze(freeze_),
      relevance(relevance_), owns_cnfdata(true) {
    // The constant true gets a variable fixed by a unit clause, so walks find it encoded and stop
    // there.
    int v = sink->new_var();
    varmap[mgr->aig_true()] = v;
    sink->add_clause(SatLit(v));
}

CnfConv::~CnfConv() {
    if (owns_cnfdata) AigManager::delete_CnfData(cnfdata);
}

SatLit CnfConv::lookup(Aig a) {
    int v = varmap[a];
    if (!v) return satLit_Undef;
    return AigManager::is_neg(a) ? -v : v;
}

// Binds a to a variable the caller already has. This must come before the first clausify that
// reaches a, which would otherwise make a new variable.
void CnfConv::set_label(Aig a, int var) { varmap[a] = var; }

const CnfConv::VarSet& CnfConv::relevant(Aig a) const {
    static const VarSet empty;
    auto it = relevant_vars.find(AigManager::node(a));
    return it == relevant_vars.end() ? empty : it->second;
}

// Replaces the work data with a fresh object of its own; borrowed data is left to its owner.
// varmap is untouched, so encoded nodes keep their literals.
void CnfConv::gc() {
    if (owns_cnfdata) AigManager::delete_CnfData(cnfdata);
    cnfdata = AigManager::new_CnfData();
    owns_cnfdata = true;
}

// The data is borrowed and not deleted here, so it must outlive its use by this converter.
void CnfConv::set_cnfdata(AigManager::CnfData d) {
    if (owns_cnfdata) AigManager::delete_CnfData(cnfdata);
    cnfdata = d;
    owns_cnfdata = false;
}

// Writes the clauses that define a but does not assert it; the caller puts the returned literal
// into clauses or assumptions.
SatLit CnfConv::clausify(Aig a) {
    SatLit s = lookup(a);
    if (s != satLit_Undef) return s;
    ClauseSink cs(this);
    if (simple)
        simple_encode(a, cs);
    else
        mgr->aig2cnf_ls(a, cs, cnfdata, 0, true);
    return cs.result;
}

// Flattens nested ANDs and encodes operands first. A node stays on the stack until it has a
// variable. For n = (a and b) and not (c and d), the inner AND of c and d gets its own variable x,
// while a and b become direct inputs of n.
void CnfConv::simple_encode(Aig a, ClauseSink& cs) {
    AigManager::CnfData_& d = *cnfdata;
    d.reset();
    AigManager::find_parents(d.stack, a, d.refs, d.seen, cs);
    d.stack.push_back(a);
    while (!d.stack.empty()) {
        Aig n = AigManager::node(d.stack.back());
        if (varmap.get(n)) { d.stack.pop_back(); continue; }
        if (AigManager::is_var(n)) { cs.set_label(n); continue; }
        d.work.clear();
        d.work.push_back(AigManager::left(n));
        d.work.push_back(AigManager::right(n));
        bool ready = true;
        while (!d.work.empty()) {
            Aig c = d.work.back();
            d.work.pop_back();
            Aig cn = AigManager::node(c);
            if (varmap.get(cn)) continue;
            // Leaves, negated nodes and shared nodes need a variable of their own. The walk goes
            // on after finding one, so a single pass stacks the missing inputs together.
            if (AigManager::is_var(cn) || AigManager::is_neg(c) || d.refs[cn] > 1) {
                ready = false;
                d.stack.push_back(c);
            } else {
                d.work.push_back(AigManager::left(cn));
                d.work.push_back(AigManager::right(cn));
            }
        }
        if (ready) write_and(n, cs);
    }
    cs.toplevel_literal(AigManager::node(a), AigManager::is_neg(a));
}

void CnfConv::write_and(Aig n, ClauseSink& cs) {
    AigManager::CnfData_& d = *cnfdata;
    d.inputs.clear();
    d.work.push_back(n);
    while (!d.work.empty()) {
        Aig c = d.work.back();
        d.work.pop_back();
        Aig cn = AigManager::node(c);
        if (varmap.get(cn) || AigManager::is_neg(c) || AigManager::is_var(cn)) {
            // Repeats the flattening of simple_encode, whose ready test ensures that the inputs
            // collected here have variables.
            d.inputs.push_back(c);
        } else if (cn == n || d.refs[cn] <= 1) {
            d.work.push_back(AigManager::left(cn));
            d.work.push_back(AigManager::right(cn));
        } else {
            d.inputs.push_back(c);
        }
    }
    // Labelling waits until the inputs are collected: with a variable already set, n would be
    // taken as its own input.
    cs.set_label(n);
    // For n = a and b and not x this writes (-n a), (-n b), (-n -x), and below the closing clause
    // (n -a -b x).
    for (Aig i : d.inputs) {
        cs.begin_clause();
        cs.add_literal(n, true);
        cs.add_literal(AigManager::node(i), AigManager::is_neg(i));
        cs.end_clause();
    }
    cs.begin_clause();
    cs.add_literal(n, false);
    for (Aig i : d.inputs) cs.add_literal(AigManager::node(i), !AigManager::is_neg(i));
    cs.end_clause();
}

}  // namespace grendal
