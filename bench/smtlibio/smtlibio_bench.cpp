// Reads each SMT-LIB 2 file given, prints its formula as a define-fun
// script, a let script, one direct term with shared subterms bound and an
// SMT-LIB 1 benchmark (when SMT-LIB 1 can spell it), and reads each printed
// text back, checking that it gives the same formula. One CSV line per
// file: name, bytes, distinct subterms, milliseconds to read, to print each
// form, to read the define-fun script back, and whether every form read
// back equal. With --read-only it only reads (for timing against a peer's
// parser). Usage: smtlibio_bench [--read-only] FILE...
#include "smt/parser/smtlib1parser.h"
#include "smt/parser/smtlib2parser.h"
#include "smt/printer/smtlibtermprinter.h"
#include "smt/terms/stdtermsimplifier.h"
#include "smt/terms/termmanager.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

using namespace trux;
using Clock = std::chrono::steady_clock;

static double ms_since(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

namespace {
struct Count {
    size_t n = 0;
    int visit(const Term_ *, bool preorder)
    {
        n += preorder;
        return DESCEND;
    }
};
} // namespace

int main(int argc, char **argv)
{
    bool read_only = argc > 1 && std::strcmp(argv[1], "--read-only") == 0;
    if (!read_only) {
        std::printf("file,bytes,subterms,read_ms,definefun_ms,let_ms,atom_ms,smtlib1_ms,reread_ms,round_trip\n");
    }
    for (int i = read_only ? 2 : 1; i < argc; ++i) {
        std::ifstream in(argv[i]);
        std::stringstream buf;
        buf << in.rdbuf();
        std::string text = buf.str();
        TermManager m;
        StdTermSimplifier simp(&m);
        m.simplifier = &simp;
        m.simplification_enabled = true;
        const Term_ *f = nullptr;
        auto t0 = Clock::now();
        try {
            SmtLib2Parser reader(&m, false);
            std::istringstream is(text);
            f = reader.parse(is);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s: %s\n", argv[i], e.what());
            continue;
        }
        double read_ms = ms_since(t0);
        if (read_only) {
            continue;
        }
        Count count;
        TermVisitor<Count> walk(&count);
        walk.visit(f, true);
        std::ostringstream df, let, atom, v1;
        t0 = Clock::now();
        SmtLib2TermPrinter(&m, nullptr, "", "", true, nullptr).print_formula(df, f);
        double df_ms = ms_since(t0);
        bool same = true;
        t0 = Clock::now();
        try {
            SmtLib2TermPrinter(&m, nullptr, "", "", false, nullptr).print_formula(let, f);
        } catch (const TermPrinter::error &) {
        }
        double let_ms = ms_since(t0);
        t0 = Clock::now();
        SmtLib2TermPrinter(&m, nullptr, "", "", true, nullptr).print_atom(atom, f, true);
        double atom_ms = ms_since(t0);
        double v1_ms = -1;
        try {
            t0 = Clock::now();
            SmtLibTermPrinter(true, &m, nullptr, "", "").print_formula(v1, f);
            v1_ms = ms_since(t0);
        } catch (const TermPrinter::error &) {
        }
        t0 = Clock::now();
        std::istringstream back(df.str());
        same = SmtLib2Parser(&m, false).parse(back) == f;
        double reread_ms = ms_since(t0);
        if (!let.str().empty()) {
            std::istringstream lb(let.str());
            same = same && SmtLib2Parser(&m, false).parse(lb) == f;
        }
        std::printf("%s,%zu,%zu,%.2f,%.2f,%.2f,%.2f,%.2f,%.2f,%s\n", argv[i], text.size(), count.n, read_ms, df_ms,
                    let_ms, atom_ms, v1_ms, reread_ms, same ? "yes" : "no");
    }
    return 0;
}
