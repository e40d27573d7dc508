/*
 * Drives the logger through its stream operators and compares the exact bytes that reach the
 * stream. A message is opened by naming a section, may set its own level, and is closed by endlog
 * or flushlog. Most cases write to a string stream, while the spinner case needs a
 * pseudo-terminal.
 */
#include "smt/utils/logger.h"

#include "smt/terms/termmanager.h"
#include "smt/utils/exception.h"
#include "smt/utils/osutils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <sstream>
#include <string>

namespace {

using trux::endlog;
using trux::loglevel;

TEST(Logger, LevelsSectionsAndReset)
{
    std::ostringstream out;
    trux::Logger log;
    log.set_stream(&out);
    log("") << loglevel(1) << "hidden" << endlog;
    log("") << "shown " << 3 << endlog;
    EXPECT_EQ(out.str(), "shown 3\n");

    out.str("");
    log.set_verbosity(5);
    log("SAT") << "muted" << endlog;  // section not enabled
    log.enable_section("SAT");
    // Enabling twice is deliberate: the single disable below still switches the section off, so
    // calls are not counted.
    log.enable_section("SAT");
    log("SAT") << loglevel(5) << "on " << std::string("x") << endlog;
    log("SAT") << loglevel(6) << "too verbose" << trux::flushlog;
    log.disable_section("SAT");
    log("SAT") << "off again" << endlog;
    log.disable_section("SAT");
    EXPECT_EQ(out.str(), "on x\n");

    // The unnamed section counts as enabled without having been switched on.
    EXPECT_TRUE(log.section_enabled(""));
    EXPECT_FALSE(log.section_enabled("LA"));
    log.enable_all_sections(true);
    EXPECT_TRUE(log.section_enabled("LA"));
}

TEST(Logger, BareTermIsWrittenShallow)
{
    trux::TermManager tm;
    const trux::Type *R = tm.real_type;
    const trux::Term_ *x = tm.make_constant(tm.make_symbol("x", R));
    const trux::Symbol *f = tm.make_symbol("f", tm.get_function_type({R, R}, R));
    const trux::Term_ *fx = tm.make_term(f, {x, x});
    std::ostringstream out;
    trux::Logger log;
    log.set_stream(&out);
    // Const and non-const term pointers must both print as terms, not addresses. Arguments of an
    // application shrink to "_", while the constant x keeps its name.
    log("") << fx << " " << x << " " << const_cast<trux::Term_ *>(fx) << endlog;
    EXPECT_EQ(out.str(), "(f _ _) x (f _ _)\n");
}

TEST(Logger, SectionNamesAreCopied)
{
    trux::Logger log;
    char name[] = "EUF";
    log.enable_section(name);
    name[0] = 'X';
    EXPECT_TRUE(log.section_enabled("EUF"));
    EXPECT_FALSE(log.section_enabled("XUF"));
}

TEST(Logger, TtyOnlyTextAndSpinnerOffTerminal)
{
    std::ostringstream out;
    trux::Logger log;
    log.set_stream(&out);
    log.enable_interactive_progress(true);
    // After TTYLog the rest of the message is dropped off a terminal, its newline included, so "c"
    // follows "a" directly.
    log("") << "a" << trux::TTYLog() << "b" << endlog;
    log("") << "c" << endlog;
    log.show_interactive_progress();
    log("") << "d" << endlog;
    // No newline for the suppressed message end, and never a '\r'.
    EXPECT_EQ(out.str(), "a" "c\nd\n");
}

// Writes through a pseudo-terminal so that the logger sees a real terminal.
TEST(Logger, SpinnerCyclesOnTerminal)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no pty";
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    struct termios tio;
    tcgetattr(slave, &tio);
    tio.c_oflag &= ~OPOST;  // keep "\n" as it is
    tcsetattr(slave, TCSANOW, &tio);
    FILE *f = fdopen(slave, "w");
    std::string got;
    {
        trux::file_ostream out(f);
        EXPECT_TRUE(trux::is_terminal(out));
        trux::Logger log;
        log.set_stream(&out);
        log.show_interactive_progress();  // not enabled: nothing
        log.enable_interactive_progress(true);
        log("") << "x" << endlog;
        // Five calls wrap the four-frame cycle back to "-". Each frame ends in '\r', so the "y"
        // written next lands on top of it.
        for (int i = 0; i < 5; ++i) log.show_interactive_progress();
        log("") << "y" << trux::TTYLog() << "z" << endlog;
    }
    // The terminal may hand the bytes over in pieces.
    const std::string want = "x\n\r-\r\\\r|\r/\r-\ryz\n";
    for (int tries = 0; got.size() < want.size() && tries < 100; ++tries) {
        struct pollfd pfd = {master, POLLIN, 0};
        // A timeout uses up one try, so missing output ends the wait after about 100 times 20 ms
        // instead of blocking in read.
        if (poll(&pfd, 1, 20) <= 0) continue;
        char buf[256];
        ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) got.append(buf, size_t(n));
    }
    EXPECT_EQ(got, want);
    // This also closes the slave descriptor, which f took over through fdopen.
    std::fclose(f);
    close(master);
}

} // namespace
