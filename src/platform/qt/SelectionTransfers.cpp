#include "platform/qt/SelectionTransfers.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/qt/Latin1Encoder.h"

namespace {

constexpr std::uint32_t kNone = 0;

// The shortest slice of Work a transfer gets when several share a step.
constexpr std::chrono::microseconds kShortestSlice(200);

} // namespace

struct SelectionTransfers::Transfer {
    SelectionRequest request;
    std::uint32_t property = kNone; // where the answer goes
    std::uint32_t type = kNone;     // the type of that property
    bool bLatin1 = false;
    bool bIncr = false;
    std::unique_ptr<SelectionReader> reader;
    // Made and not sent yet, as UTF-8.
    QByteArray text;
    Latin1Encoder latin1;
    // The reader has given all of the text.
    bool bRead = false;
    // INCR: the requestor deleted the property, so the next chunk may go.
    bool bWanted = false;
    Clock::time_point deadline;
};

SelectionTransfers::SelectionTransfers(SelectionWire &wire, const SelectionAtoms &atoms, const Limits &limits)
    : m_wire(wire)
    , m_atoms(atoms)
    , m_limits(limits)
{
}

SelectionTransfers::~SelectionTransfers()
{
    Clear();
}

void SelectionTransfers::Clear()
{
    while (!m_transfers.empty()) {
        Remove(m_transfers.size() - 1, true);
    }
}

void SelectionTransfers::Own(SelectionSource source, std::uint32_t time)
{
    m_source = std::move(source);
    m_ownedSince = time;
}

void SelectionTransfers::Disown()
{
    m_source = nullptr;
    m_ownedSince = 0;
}

void SelectionTransfers::Refuse(const SelectionRequest &request)
{
    m_wire.Notify(request, kNone);
}

void SelectionTransfers::Request(const SelectionRequest &request, Requestor requestor, Clock::time_point now)
{
    // A client older than ICCCM 2 names no property: the target is one.
    const std::uint32_t property = request.property != kNone ? request.property : request.target;
    // A request made before the selection was ours (its time is earlier,
    // as the server's clock counts, wrapping after 49 days) is for an
    // earlier owner.
    const bool bTooEarly = request.time != 0 && std::int32_t(request.time - m_ownedSince) < 0;
    if (request.selection != m_atoms.selection || !Owns() || bTooEarly || request.requestor == kNone) {
        Refuse(request);
        return;
    }
    if (request.target == m_atoms.targets) {
        const std::uint32_t targets[] = {m_atoms.targets,       m_atoms.timestamp, m_atoms.utf8String,
                                         m_atoms.textPlainUtf8, m_atoms.string,    m_atoms.text};
        m_wire.SetProperty(request.requestor, property, m_atoms.atom, 32, targets, std::uint32_t(std::size(targets)));
        m_wire.Notify(request, property);
    } else if (request.target == m_atoms.timestamp) {
        m_wire.SetProperty(request.requestor, property, m_atoms.integer, 32, &m_ownedSince, 1);
        m_wire.Notify(request, property);
    } else if (request.target == m_atoms.utf8String || request.target == m_atoms.textPlainUtf8
               || request.target == m_atoms.text || request.target == m_atoms.string) {
        StartText(request, property, requestor, now);
    } else {
        // MULTIPLE among them: each of its pairs could start a transfer of
        // its own, and no text client needs it.
        Refuse(request);
    }
}

void SelectionTransfers::StartText(const SelectionRequest &request, std::uint32_t property, Requestor requestor,
                                   Clock::time_point now)
{
    // A requestor asking again into the same property gave up on the
    // earlier answer.
    for (std::size_t i = 0; i < m_transfers.size(); ++i) {
        if (m_transfers[i]->request.requestor == request.requestor && m_transfers[i]->property == property) {
            Remove(i, true);
            break;
        }
    }
    if (m_transfers.size() >= m_limits.maxTransfers) {
        Refuse(request);
        return;
    }
    std::unique_ptr<SelectionReader> reader = m_source();
    if (!reader) {
        Refuse(request);
        return;
    }
    auto transfer = std::make_unique<Transfer>();
    transfer->request = request;
    transfer->property = property;
    transfer->bLatin1 = request.target == m_atoms.string;
    // TEXT leaves the encoding to the owner: UTF-8, which holds every
    // character, and the property's type says so.
    transfer->type = request.target == m_atoms.text ? m_atoms.utf8String : request.target;
    transfer->reader = std::move(reader);
    const std::uint64_t size = transfer->reader->Size();

    if (requestor == Requestor::ThisProcess) {
        if (size > m_limits.propertyBytes) {
            Refuse(request);
            return;
        }
        const qsizetype limit = qsizetype(size) + 1;
        for (;;) {
            const SelectionReader::Progress progress =
                transfer->reader->Read(std::chrono::milliseconds(100), transfer->text, limit);
            if (progress == SelectionReader::Progress::Lost) {
                Refuse(request);
                return;
            }
            if (progress == SelectionReader::Progress::Done) {
                break;
            }
        }
        transfer->bRead = true;
        SendWhole(*transfer);
        return;
    }

    if (size > m_limits.chunkBytes) {
        // INCR: the property says how large the text is at least (for
        // Latin-1 each character takes a byte, and UTF-8 up to four), and
        // each deletion of it asks for the next chunk. Readers that take
        // the figure as signed get no more than they can hold.
        transfer->bIncr = true;
        const std::uint64_t atLeast = transfer->bLatin1 ? size / 4 : size;
        const std::uint32_t announced =
            std::uint32_t(std::min<std::uint64_t>(atLeast, std::uint64_t(std::numeric_limits<std::int32_t>::max())));
        if (!Involves(request.requestor)) {
            m_wire.Watch(request.requestor, true);
        }
        m_wire.SetProperty(request.requestor, property, m_atoms.incr, 32, &announced, 1);
        m_wire.Notify(request, property);
        transfer->deadline = now + m_limits.stall;
    }
    m_transfers.push_back(std::move(transfer));
}

bool SelectionTransfers::NeedsText(const Transfer &transfer) const
{
    // INCR: one chunk made ahead of the one the requestor is reading.
    return !transfer.bRead && (!transfer.bIncr || std::size_t(transfer.text.size()) < m_limits.chunkBytes);
}

bool SelectionTransfers::CanSend(const Transfer &transfer) const
{
    if (!transfer.bIncr) {
        return transfer.bRead;
    }
    return transfer.bWanted && (transfer.bRead || std::size_t(transfer.text.size()) >= m_limits.chunkBytes);
}

bool SelectionTransfers::HasWork() const
{
    return std::any_of(m_transfers.begin(), m_transfers.end(), [this](const std::unique_ptr<Transfer> &transfer) {
        return NeedsText(*transfer) || CanSend(*transfer);
    });
}

void SelectionTransfers::SendWhole(Transfer &transfer)
{
    QByteArray latin1;
    const QByteArray *data = &transfer.text;
    if (transfer.bLatin1) {
        transfer.latin1.Encode(transfer.text.constData(), std::size_t(transfer.text.size()), true, latin1);
        data = &latin1;
    }
    m_wire.SetProperty(transfer.request.requestor, transfer.property, transfer.type, 8, data->constData(),
                       std::uint32_t(data->size()));
    m_wire.Notify(transfer.request, transfer.property);
}

bool SelectionTransfers::Send(Transfer &transfer, Clock::time_point now)
{
    if (!transfer.bIncr) {
        SendWhole(transfer);
        return false;
    }
    while (CanSend(transfer)) {
        const qsizetype size = std::min(transfer.text.size(), qsizetype(m_limits.chunkBytes));
        const bool bLast = transfer.bRead && size == transfer.text.size();
        QByteArray latin1;
        const char *data = transfer.text.constData();
        qsizetype length = size;
        if (transfer.bLatin1) {
            transfer.latin1.Encode(transfer.text.constData(), std::size_t(size), bLast, latin1);
            data = latin1.constData();
            length = latin1.size();
        }
        if (length == 0 && size > 0) {
            // Only the start of a character, carried over: a chunk of no
            // bytes would end the transfer.
            transfer.text.remove(0, size);
            continue;
        }
        m_wire.SetProperty(transfer.request.requestor, transfer.property, transfer.type, 8, data,
                           std::uint32_t(length));
        transfer.bWanted = false;
        transfer.deadline = now + m_limits.stall;
        if (size == 0) {
            // The chunk of no bytes that ends the transfer.
            return false;
        }
        transfer.text.remove(0, size);
    }
    return true;
}

void SelectionTransfers::Work(std::chrono::nanoseconds budget, Clock::time_point now)
{
    // Each transfer in turn sends what it has ready or else makes more: a
    // chunk's trip to the server (which may wait while the server is busy)
    // and the making of text are never in one step.
    const Clock::time_point until = Clock::now() + budget;
    std::size_t waiting = std::size_t(std::count_if(m_transfers.begin(), m_transfers.end(), [this](const auto &t) {
        return NeedsText(*t) || CanSend(*t);
    }));
    for (std::size_t visited = 0; waiting > 0 && visited < m_transfers.size() + 1 && Clock::now() < until;
         ++visited) {
        if (m_nextTurn >= m_transfers.size()) {
            m_nextTurn = 0;
        }
        const std::size_t index = m_nextTurn;
        Transfer &transfer = *m_transfers[index];
        if (CanSend(transfer)) {
            --waiting;
            if (!Send(transfer, now)) {
                Remove(index, transfer.bIncr);
                continue;
            }
            ++m_nextTurn;
            continue;
        }
        if (!NeedsText(transfer)) {
            ++m_nextTurn;
            continue;
        }
        const Clock::duration left = until - Clock::now();
        const auto slice = std::max<Clock::duration>(left / Clock::rep(waiting), kShortestSlice);
        --waiting;
        const qsizetype limit = transfer.bIncr ? qsizetype(m_limits.chunkBytes)
                                               : std::numeric_limits<qsizetype>::max();
        const SelectionReader::Progress progress = transfer.reader->Read(slice, transfer.text, limit);
        if (progress == SelectionReader::Progress::Lost) {
            if (!transfer.bIncr) {
                Refuse(transfer.request);
            }
            Remove(index, transfer.bIncr);
            continue;
        }
        transfer.bRead = progress == SelectionReader::Progress::Done;
        ++m_nextTurn;
    }
}

bool SelectionTransfers::PropertyDeleted(std::uint32_t window, std::uint32_t property, Clock::time_point now)
{
    for (std::size_t i = 0; i < m_transfers.size(); ++i) {
        Transfer &transfer = *m_transfers[i];
        if (!transfer.bIncr || transfer.request.requestor != window || transfer.property != property) {
            continue;
        }
        // The next chunk goes in the next step of Work, not while the
        // event is handled.
        transfer.bWanted = true;
        transfer.deadline = now + m_limits.stall;
        return true;
    }
    return false;
}

void SelectionTransfers::WindowGone(std::uint32_t window)
{
    for (std::size_t i = m_transfers.size(); i-- > 0;) {
        if (m_transfers[i]->request.requestor == window) {
            Remove(i, false);
        }
    }
}

bool SelectionTransfers::Involves(std::uint32_t window) const
{
    return std::any_of(m_transfers.begin(), m_transfers.end(), [window](const std::unique_ptr<Transfer> &transfer) {
        return transfer->request.requestor == window;
    });
}

bool SelectionTransfers::DropStalled(Clock::time_point now)
{
    for (std::size_t i = m_transfers.size(); i-- > 0;) {
        if (m_transfers[i]->bIncr && now >= m_transfers[i]->deadline) {
            Remove(i, true);
        }
    }
    return !m_transfers.empty();
}

void SelectionTransfers::Remove(std::size_t index, bool bUnwatch)
{
    const bool bWatched = m_transfers[index]->bIncr;
    const std::uint32_t window = m_transfers[index]->request.requestor;
    m_transfers.erase(m_transfers.begin() + std::ptrdiff_t(index));
    if (m_nextTurn > index) {
        --m_nextTurn;
    }
    if (bWatched && bUnwatch) {
        Unwatch(window);
    }
}

void SelectionTransfers::Unwatch(std::uint32_t window)
{
    const bool bStillWatched = std::any_of(m_transfers.begin(), m_transfers.end(),
                                           [window](const std::unique_ptr<Transfer> &transfer) {
                                               return transfer->bIncr && transfer->request.requestor == window;
                                           });
    if (!bStillWatched) {
        m_wire.Watch(window, false);
    }
}
