#pragma once

// What a HANDLE points to. Every kernel object is one heap record owning one
// descriptor that polls readable once the object is signalled: an eventfd for
// events and thread ends, a pidfd for processes, the pipe end itself for pipes.
// Only the platform layer sees this header; callers hold opaque HANDLEs.

#include <memory>
#include <sys/types.h>

#include "platform/WinTypes.h"

namespace wixen::kernel {

class KernelObject
{
public:
    enum class Kind { Event, PipeRead, PipeWrite, Process, Thread, CurrentProcess };

    virtual ~KernelObject() = default;
    KernelObject(const KernelObject &) = delete;
    KernelObject &operator=(const KernelObject &) = delete;

    Kind kind() const { return m_kind; }
    // The descriptor that poll() watches for the signalled state; -1 for none.
    virtual int waitDescriptor() const = 0;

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
    int descriptor() const { return m_descriptor; }

private:
    int m_descriptor;
};

// Turns a HANDLE back into its record; null (and sets the last error to
// ERROR_INVALID_HANDLE) when the handle is null or not of the wanted kind.
KernelObject *objectOf(HANDLE handle);
DescriptorObject *descriptorOf(HANDLE handle, KernelObject::Kind kind);

inline HANDLE handleOf(KernelObject *object) { return object; }

} // namespace wixen::kernel
