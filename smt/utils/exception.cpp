// Exception base and FILE*-backed streams of the SMT solver.
#include "smt/utils/exception.h"

#include <ext/stdio_filebuf.h>

namespace trux {

Exception::Exception(const std::string &msg, bool raise)
{
    msg_ << msg;
    if (raise) {
        dump_msg_and_raise_assertion();
    }
}

Exception::Exception(const Exception &other)
    : std::exception(other)
{
    // A string stream cannot be copied, so only the text is carried over; inserting it leaves the
    // write position at its end, where a later << continues.
    msg_ << other.msg_.str();
}

Exception &Exception::operator=(const Exception &other)
{
    if (this != &other) {
        msg_.str(other.msg_.str());
        // Replacing the text puts the write position at the start; without this seek, appending
        // "x" to "abc" would give "xbc".
        msg_.seekp(0, std::ios_base::end);
        text_.clear();
    }
    return *this;
}

Exception::~Exception() = default;

const char *Exception::what() const noexcept
{
    try {
        // str() returns a temporary, so the text is kept in the object for the returned pointer to
        // outlive this call.
        text_ = msg_.str();
        return text_.c_str();
    } catch (...) {
        return "";
    }
}

const std::string &Exception::get_msg() const
{
    text_ = msg_.str();
    return text_;
}

void Exception::dump_msg_and_raise_assertion() {}

namespace {
constexpr size_t stream_buffer_size = 8192;
}

struct file_ostream::Impl {
    explicit Impl(FILE *f) : buf(f, std::ios_base::out, stream_buffer_size) {}
    __gnu_cxx::stdio_filebuf<char> buf;
};

file_ostream::file_ostream(FILE *f)
    : std::ostream(nullptr), impl_(new Impl(f))
{
    // The base is built before impl_, so it starts with a null buffer and badbit set; installing
    // the buffer here also clears that state.
    rdbuf(&impl_->buf);
}

file_ostream::~file_ostream()
{
    // Closing a stdio_filebuf built from a FILE* writes out its buffer and
    // flushes the FILE* but leaves the FILE* open.
    impl_->buf.close();
    delete impl_;
}

struct file_istream::Impl {
    explicit Impl(FILE *f) : buf(f, std::ios_base::in, stream_buffer_size) {}
    __gnu_cxx::stdio_filebuf<char> buf;
};

file_istream::file_istream(FILE *f)
    : std::istream(nullptr), impl_(new Impl(f))
{
    rdbuf(&impl_->buf);
}

file_istream::~file_istream()
{
    impl_->buf.close();
    delete impl_;
}

} // namespace trux
