#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/qt/SelectionReader.h"

// The atoms the owner of a selection speaks in, as the X server named them.
struct SelectionAtoms {
    std::uint32_t selection = 0; // PRIMARY
    std::uint32_t targets = 0;
    std::uint32_t timestamp = 0;
    std::uint32_t multiple = 0;
    std::uint32_t incr = 0;
    std::uint32_t utf8String = 0;
    std::uint32_t textPlainUtf8 = 0; // text/plain;charset=utf-8
    std::uint32_t string = 0;        // Latin-1
    std::uint32_t text = 0;
    std::uint32_t atom = 0;    // the type ATOM
    std::uint32_t integer = 0; // the type INTEGER
};

// A SelectionRequest event, as the X server delivers it.
struct SelectionRequest {
    std::uint32_t requestor = 0; // the window that asks
    std::uint32_t selection = 0;
    std::uint32_t target = 0;
    std::uint32_t property = 0; // None (0) from a client older than ICCCM 2
    std::uint32_t time = 0;     // CurrentTime (0) or the time of the asker's event
};

// What the owner does on the X server, for SelectionTransfers.
class SelectionWire
{
public:
    virtual ~SelectionWire() = default;
    // Replaces `property` of `window` with `count` items of `format` bits.
    virtual void SetProperty(std::uint32_t window, std::uint32_t property, std::uint32_t type, int format,
                             const void *data, std::uint32_t count) = 0;
    // Sends the requestor its SelectionNotify; `property` None refuses.
    virtual void Notify(const SelectionRequest &request, std::uint32_t property) = 0;
    // Whether the deletion of `window`'s properties, and its destruction,
    // are reported to the owner.
    virtual void Watch(std::uint32_t window, bool watch) = 0;
};

// The owner's side of the X selection protocol (ICCCM), without X: answers
// TARGETS, TIMESTAMP and the text targets (UTF8_STRING,
// text/plain;charset=utf-8 and TEXT as UTF-8, STRING as Latin-1), and
// refuses MULTIPLE and the rest. A text that fits in one chunk goes in one
// property; a larger one goes by the INCR protocol, one chunk each time the
// requestor deletes the property. The text is made from its reader in short
// steps (Work), at most a chunk ahead of what the requestor has taken, so a
// transfer of gigabytes holds about two chunks in memory while the event
// loop keeps turning. Several requestors are served at once; one that stops
// deleting for the stall time, or whose window goes, is dropped.
//
// A transfer under way keeps the text it was asked for: the selection
// changing, or being taken by another client, does not cut it short. A
// text that went away (the pane was cleared) ends it: a requestor still
// waiting for its answer is refused, and an INCR transfer stops sending, so
// the requestor never takes a part for the whole.
class SelectionTransfers
{
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        // An INCR chunk at most; a larger text goes INCR.
        std::size_t chunkBytes = std::size_t(1) << 20;
        // The most one property may hold (the server's request size), for
        // a requestor of this process that cannot take INCR.
        std::size_t propertyBytes = std::size_t(1) << 20;
        // An INCR requestor that deletes nothing for this long is dropped.
        Clock::duration stall = std::chrono::seconds(10);
        // Transfers at once; more requests are refused.
        std::size_t maxTransfers = 16;
    };

    // A requestor of this very process (Qt's own clipboard, reading while
    // it waits for the answer without running the event loop) is answered
    // before Request returns, in one property, since the property changes
    // that drive INCR would reach Qt's wait and never the owner.
    enum class Requestor { OtherClient, ThisProcess };

    SelectionTransfers(SelectionWire &wire, const SelectionAtoms &atoms, const Limits &limits);
    ~SelectionTransfers();
    SelectionTransfers(const SelectionTransfers &) = delete;
    SelectionTransfers &operator=(const SelectionTransfers &) = delete;

    // The selection is ours since `time` (the server's), holding what
    // `source` reads. Another call replaces the text on offer.
    void Own(SelectionSource source, std::uint32_t time);
    // Another client took the selection: new requests are refused.
    void Disown();
    bool Owns() const { return static_cast<bool>(m_source); }
    std::uint32_t OwnedSince() const { return m_ownedSince; }

    void Request(const SelectionRequest &request, Requestor requestor, Clock::time_point now);
    // A PropertyNotify of the kind Deleted; false when no transfer waits
    // for it.
    bool PropertyDeleted(std::uint32_t window, std::uint32_t property, Clock::time_point now);
    // The requestor's window was destroyed (DestroyNotify, or BadWindow
    // for a request of ours): its transfers end, and it is not touched.
    void WindowGone(std::uint32_t window);
    // Whether a transfer involves `window` (an event or error about it is
    // the owner's).
    bool Involves(std::uint32_t window) const;

    // Whether a transfer has text to make or to send; Work makes and sends
    // it for about `budget`.
    bool HasWork() const;
    void Work(std::chrono::nanoseconds budget, Clock::time_point now);
    // Drops the INCR transfers whose requestor stalled; true while any
    // transfer runs.
    bool DropStalled(Clock::time_point now);
    std::size_t Count() const { return m_transfers.size(); }
    // Ends every transfer, leaving the requestors' windows as they were.
    void Clear();

private:
    struct Transfer;

    void Refuse(const SelectionRequest &request);
    void StartText(const SelectionRequest &request, std::uint32_t property, Requestor requestor,
                   Clock::time_point now);
    bool NeedsText(const Transfer &transfer) const;
    // Whether the transfer has an answer or a chunk ready for its requestor.
    bool CanSend(const Transfer &transfer) const;
    // Sends it; false once the transfer is over.
    bool Send(Transfer &transfer, Clock::time_point now);
    void SendWhole(Transfer &transfer);
    void Remove(std::size_t index, bool bUnwatch);
    void Unwatch(std::uint32_t window);

    SelectionWire &m_wire;
    const SelectionAtoms m_atoms;
    const Limits m_limits;
    SelectionSource m_source;
    std::uint32_t m_ownedSince = 0;
    std::vector<std::unique_ptr<Transfer>> m_transfers;
    // Where the next Work starts, so that every transfer gets its turn.
    std::size_t m_nextTurn = 0;
};
