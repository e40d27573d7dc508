// Section filtering, message endings and the terminal spinner of the logger.
#include "smt/utils/logger.h"

#include "smt/utils/osutils.h"

#include <iostream>
#include <vector>

namespace trux {

Logger::Logger() : out_(&std::cout), sections_(31) {}

Logger::~Logger()
{
    for (auto it = sections_.begin(); it != sections_.end(); ++it) {
        // The set holds copies made by enable_section; advancing the iterator follows node links
        // and never reads the freed characters.
        delete[] *it;
    }
}

void Logger::enable_section(const char *name)
{
    // Names compare by content, so a repeated name stops here, before allocating a copy the set
    // would not take.
    if (sections_.find(name) != sections_.end()) return;
    size_t n = std::strlen(name);
    char *copy = new char[n + 1];
    std::memcpy(copy, name, n + 1);
    sections_.insert(copy);
}

void Logger::disable_section(const char *name)
{
    if (sections_.empty()) return;
    auto it = sections_.find(name);
    if (it == sections_.end()) return;
    const char *stored = *it;
    // The lookup compares against the stored characters, so the copy is freed only afterwards,
    // through the pointer saved before its node goes.
    sections_.erase(name);
    delete[] stored;
}

bool Logger::section_enabled(const char *name) const
{
    if (all_sections_) return true;
    if (name[0] == '\0') return true;
    if (sections_.empty()) return false;
    return sections_.find(name) != sections_.end();
}

Logger &Logger::operator<<(const EndLog &)
{
    if (printable()) {
        *out_ << std::endl;
        if (interactive_) progress_pending_ = true;
    }
    // Runs for filtered messages too, so their muting and level do not carry into the next one.
    end_message();
    return *this;
}

Logger &Logger::operator<<(const FlushLog &)
{
    if (printable()) {
        out_->flush();
    }
    end_message();
    return *this;
}

Logger &Logger::operator<<(const TTYLog &)
{
    // At -1 nothing prints and a later loglevel is ignored, until the end of the message restores
    // 0.
    if (!is_terminal(*out_)) level_ = -1;
    return *this;
}

void Logger::show_interactive_progress()
{
    if (!interactive_ || !is_terminal(*out_)) return;
    *out_ << '\r' << spinner_[spinner_idx_];
    ++spinner_idx_;
    out_->flush();
    if (spinner_idx_ > 3) spinner_idx_ = 0;
}

void Logger::clear_interactive_progress()
{
    if (!progress_pending_) return;
    if (is_terminal(*out_)) *out_ << '\r';
    progress_pending_ = false;
}

} // namespace trux
