#pragma once

// What a HANDLE points to. Every kernel object is one heap record with a
// descriptor that polls readable once the object is signalled: an eventfd for
// events and thread ends, a pidfd for processes, the pipe end itself for pipes.
// Only the platform layer sees this header; callers hold opaque HANDLEs.

#include <atomic>

#include "platform/WinTypes.h"

namespace wixen::kernel {

class KernelObject
{
public:
    enum class Kind { Event, Pipe, Process, Thread, CurrentProcess };

    virtual ~KernelObject() = default;
    KernelObject(const KernelObject &) = delete;
    KernelObject &operator=(const KernelObject &) = delete;

    Kind kind() const { return m_kind; }
    // The descriptor that poll() watches for the signalled state; -1 for none.
    virtual int waitDescriptor() const = 0;
    // Called by a wait that saw the object signalled. poll() orders no memory,
    // so objects whose signal publishes data (a thread's end) acquire it here.
    virtual void acquireSignal() const { }
    // A second, independent handle on the same object; null with errno set.
    virtual KernelObject *duplicate() const = 0;

protected:
    explicit KernelObject(Kind kind) : m_kind(kind) { }

private:
    Kind m_kind;
};

// An object whose whole state is one descriptor (events, pipe ends).
class DescriptorObject : public KernelObject
{
public:
    DescriptorObject(Kind kind, int descriptor) : KernelObject(kind), m_descriptor(descriptor) { }
    ~DescriptorObject() override;
    int waitDescriptor() const override { return m_descriptor; }
    void acquireSignal() const override { m_signals.load(std::memory_order_acquire); }
    KernelObject *duplicate() const override;
    int descriptor() const { return m_descriptor; }
    // What a writer did before signalling is seen by whoever waits on it.
    void releaseSignal() { m_signals.fetch_add(1, std::memory_order_release); }

private:
    int m_descriptor;
    mutable std::atomic<unsigned> m_signals{0};
};

// Turns a HANDLE back into its record; null (and the last error set to
// ERROR_INVALID_HANDLE) when the handle is null or not of the wanted kind.
KernelObject *objectOf(HANDLE handle);
KernelObject *objectOf(HANDLE handle, KernelObject::Kind kind);
DescriptorObject *descriptorOf(HANDLE handle, KernelObject::Kind kind);

inline HANDLE handleOf(KernelObject *object) { return object; }

// Ignores SIGPIPE for the whole program, once: writes to a pipe without a
// reader then fail with EPIPE. Children get the default action back.
void ignoreBrokenPipeSignal();

} // namespace wixen::kernel
