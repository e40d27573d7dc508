// Exception base of the SMT solver, allocation helpers that turn an exhausted
// heap into std::bad_alloc, and standard streams over a caller's FILE*.
// Every error class of the solver derives from trux::Exception; its message is
// the complete human-readable text, and more text can be appended with <<.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <istream>
#include <new>
#include <ostream>
#include <sstream>
#include <string>

namespace trux {

class Exception : public std::exception {
public:
    explicit Exception(const std::string &msg, bool raise = true);
    Exception(const Exception &other);
    Exception &operator=(const Exception &other);
    ~Exception() override;

    // The current message; the pointer stays valid until the next what() or
    // get_msg() on this object.
    const char *what() const noexcept override;
    const std::string &get_msg() const;

    // Debugging hook (a convenient breakpoint location); does nothing.
    void dump_msg_and_raise_assertion();

    template <class T>
    Exception &operator<<(const T &value)
    {
        msg_ << value;
        return *this;
    }

private:
    std::ostringstream msg_;
    mutable std::string text_;
};

// Allocation: n elements of T (1 byte when the size is 0); std::bad_alloc
// instead of a null pointer. Release with free().
// A count whose byte size does not fit in size_t also throws: the wrapped
// product would hand back a block far shorter than asked for (xmalloc<int>
// of 2^62 + 1 elements would otherwise get 4 bytes), and the caller would
// write past its end.
template <class T>
T *xmalloc(size_t n)
{
    size_t bytes = n * sizeof(T);
    if (n != 0 && bytes / n != sizeof(T)) {
        throw std::bad_alloc();
    }
    void *p = std::malloc(bytes ? bytes : 1);
    if (!p) {
        throw std::bad_alloc();
    }
    return static_cast<T *>(p);
}

// On failure the old block stays valid and owned by the caller.
template <class T>
T *xrealloc(T *block, size_t n)
{
    size_t bytes = n * sizeof(T);
    if (n != 0 && bytes / n != sizeof(T)) {
        throw std::bad_alloc();
    }
    void *p = std::realloc(block, bytes ? bytes : 1);
    if (!p) {
        throw std::bad_alloc();
    }
    return static_cast<T *>(p);
}

// Output stream over a FILE* opened for writing. The stream buffer is a
// stdio_filebuf so that is_terminal() can see the file descriptor. The
// FILE* stays open and belongs to the caller; destruction flushes.
class file_ostream : public std::ostream {
public:
    explicit file_ostream(FILE *f);
    ~file_ostream() override;

private:
    struct Impl;
    Impl *impl_;
};

// Input stream over a FILE* opened for reading; the FILE* is not owned.
class file_istream : public std::istream {
public:
    explicit file_istream(FILE *f);
    ~file_istream() override;

private:
    struct Impl;
    Impl *impl_;
};

} // namespace trux
