// Diagnostic message sink of the SMT solver. A message names its section,
// may state a level, is built with <<, and ends with endlog or flushlog; it
// is written only when its section is enabled and its level is within the
// verbosity. On a terminal the logger can draw a one-character spinner that
// the next printed value overwrites.
//
//   logger("SECTION") << loglevel(2) << "value " << x << endlog;
//
// Per-message state: section call -> (level) -> values -> endlog/flushlog,
// which restores level 0 and unmuted.
#pragma once

#include "smt/utils/hashtable.h"

#include <cstring>
#include <ostream>

namespace trux {

struct loglevel {
    explicit loglevel(int l) : level(l) {}
    int level;
};
struct EndLog {};
struct FlushLog {};
// Drops the rest of the message when the output is not a terminal.
struct TTYLog {};

inline constexpr EndLog endlog{};
inline constexpr FlushLog flushlog{};

class Logger {
public:
    struct StrEq {
        bool operator()(const char *a, const char *b) const { return std::strcmp(a, b) == 0; }
    };

    Logger();
    ~Logger();
    Logger(const Logger &) = delete;
    Logger &operator=(const Logger &) = delete;

    void set_verbosity(int v) { verbosity_ = v; }
    int verbosity() const { return verbosity_; }
    void set_stream(std::ostream *out) { out_ = out; }
    std::ostream *stream() const { return out_; }

    void enable_section(const char *name);
    void disable_section(const char *name);
    void enable_all_sections(bool yes) { all_sections_ = yes; }
    bool section_enabled(const char *name) const;

    // Starts a message in a section.
    Logger &operator()(const char *section)
    {
        muted_ = !section_enabled(section);
        return *this;
    }

    Logger &operator<<(const loglevel &l)
    {
        if (level_ >= 0) level_ = l.level;
        return *this;
    }
    Logger &operator<<(const EndLog &);
    Logger &operator<<(const FlushLog &);
    Logger &operator<<(const TTYLog &);

    template <class T>
    Logger &operator<<(const T &value)
    {
        if (printable()) {
            begin_value();
            *out_ << value;
        }
        return *this;
    }

    // True while values of the current message are written. Printers of
    // other types use it together with begin_value() and stream().
    bool printable() const { return !muted_ && level_ >= 0 && verbosity_ >= level_; }
    // Clears a pending spinner before a value is written.
    void begin_value()
    {
        if (progress_pending_) clear_interactive_progress();
    }

    void enable_interactive_progress(bool yes) { interactive_ = yes; }
    bool interactive_progress_enabled() const { return interactive_; }
    void show_interactive_progress();
    void clear_interactive_progress();

private:
    void end_message()
    {
        level_ = 0;
        muted_ = false;
    }

    int verbosity_ = 0;
    int level_ = 0;
    std::ostream *out_;
    hsh::HashSet<const char *, hsh::hash<const char *>, StrEq> sections_;
    bool muted_ = false;
    bool all_sections_ = false;
    bool interactive_ = false;
    bool progress_pending_ = false;
    char spinner_[4] = {'-', '\\', '|', '/'};
    int spinner_idx_ = 0;
};

} // namespace trux
