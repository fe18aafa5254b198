#pragma once

#include <utility>

#include "platform/Kernel.h"

// An owned kernel-object handle (pipe end, event, process, thread): closed
// exactly once with CloseHandle, when it is reset or goes out of scope.
// release() hands the handle over without closing it.
class UniqueHandle
{
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : m_handle(handle) { }
    ~UniqueHandle() { reset(); }

    UniqueHandle(UniqueHandle &&other) noexcept : m_handle(other.release()) { }
    UniqueHandle &operator=(UniqueHandle &&other) noexcept
    {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle &) = delete;
    UniqueHandle &operator=(const UniqueHandle &) = delete;

    HANDLE get() const { return m_handle; }
    bool valid() const { return m_handle != nullptr; }
    explicit operator bool() const { return valid(); }

    // Where a call that creates a handle stores it: whatever was held is
    // closed first.
    HANDLE *out()
    {
        reset();
        return &m_handle;
    }

    // Closes what is held (if anything; the last-error code is kept) and
    // holds `handle` instead.
    void reset(HANDLE handle = nullptr)
    {
        if (HANDLE old = std::exchange(m_handle, handle)) {
            CloseHandle(old);
        }
    }

    [[nodiscard]] HANDLE release() { return std::exchange(m_handle, nullptr); }

private:
    HANDLE m_handle = nullptr;
};
