#pragma once

#include <unistd.h>

#include <cerrno>
#include <utility>

// An owned file descriptor: closed exactly once, when it is reset or goes
// out of scope. release() hands the descriptor over without closing it, so
// ownership can pass to a kernel object or a child's file actions.
class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int descriptor) : m_descriptor(descriptor) { }
    ~UniqueFd() { reset(); }

    UniqueFd(UniqueFd &&other) noexcept : m_descriptor(other.release()) { }
    UniqueFd &operator=(UniqueFd &&other) noexcept
    {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int get() const { return m_descriptor; }
    bool valid() const { return m_descriptor >= 0; }
    explicit operator bool() const { return valid(); }

    // Closes what is held (if anything) and holds `descriptor` instead.
    // Returns false when that close reported an error (a late write error
    // on some file systems); errno tells which. EINTR is not retried: on
    // Linux the descriptor is closed whatever close() returned.
    bool reset(int descriptor = -1)
    {
        const int old = std::exchange(m_descriptor, descriptor);
        if (old < 0) {
            return true;
        }
        const int savedErrno = errno;
        if (::close(old) == 0) {
            errno = savedErrno;
            return true;
        }
        return errno == EINTR;
    }

    [[nodiscard]] int release() { return std::exchange(m_descriptor, -1); }

private:
    int m_descriptor = -1;
};
