#include "platform/qt/XPrimarySelection.h"

#include <array>
#include <chrono>
#include <cstring>
#include <utility>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

#include "platform/qt/SelectionTransfers.h"

#ifdef WIXEN_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace {

// One step of making text between turns of the event loop: short enough
// that input and painting never wait long behind it.
constexpr std::chrono::milliseconds kWorkStep(2);
// How often stalled requestors are looked for.
constexpr std::chrono::milliseconds kStallCheck(1000);
// A chunk at most, even where the server takes larger requests: two of
// them per transfer is what a transfer holds in memory.
constexpr std::size_t kLargestChunk = std::size_t(4) << 20;

} // namespace

#ifdef WIXEN_HAVE_XCB

struct XPrimarySelection::Connection : SelectionWire {
    xcb_connection_t *connection = nullptr;
    xcb_window_t window = XCB_NONE;
    xcb_atom_t stampProperty = XCB_NONE;
    SelectionAtoms atoms;
    std::uint32_t resourceBase = 0;
    std::uint32_t resourceMask = 0;
    // The last requestors answered in one property: an error about one of
    // them (it went away before the answer) is this owner's, not Qt's.
    std::array<std::uint32_t, 16> answered{};
    std::size_t nextAnswered = 0;

    ~Connection() override
    {
        // Qt's connection goes with the application.
        if (window != XCB_NONE && qGuiApp) {
            xcb_destroy_window(connection, window);
            xcb_flush(connection);
        }
    }

    void SetProperty(std::uint32_t target, std::uint32_t property, std::uint32_t type, int format, const void *data,
                     std::uint32_t count) override
    {
        if (!qGuiApp) {
            return;
        }
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, target, property, type, std::uint8_t(format), count,
                            data);
    }

    void Notify(const SelectionRequest &request, std::uint32_t property) override
    {
        if (!qGuiApp) {
            return;
        }
        xcb_selection_notify_event_t event{};
        event.response_type = XCB_SELECTION_NOTIFY;
        event.time = request.time;
        event.requestor = request.requestor;
        event.selection = request.selection;
        event.target = request.target;
        event.property = property;
        // The protocol's events are 32 bytes.
        char wire[32] = {};
        std::memcpy(wire, &event, std::min(sizeof event, sizeof wire));
        xcb_send_event(connection, false, request.requestor, XCB_EVENT_MASK_NO_EVENT, wire);
        answered[nextAnswered] = request.requestor;
        nextAnswered = (nextAnswered + 1) % answered.size();
    }

    void Watch(std::uint32_t target, bool watch) override
    {
        if (!qGuiApp) {
            return;
        }
        // The mask is this client's own on the requestor's window; the
        // requestor's own selection of events is untouched.
        const std::uint32_t mask =
            watch ? std::uint32_t(XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY) : 0u;
        xcb_change_window_attributes(connection, target, XCB_CW_EVENT_MASK, &mask);
    }

    bool WasAnswered(std::uint32_t target) const
    {
        return std::find(answered.begin(), answered.end(), target) != answered.end();
    }

    // Windows of this client are Qt's (its clipboard's requestor).
    bool IsOwnWindow(std::uint32_t target) const { return (target & ~resourceMask) == resourceBase; }

    xcb_atom_t Intern(const char *name) const
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
        free(reply);
        return atom;
    }
};

std::unique_ptr<XPrimarySelection> XPrimarySelection::Create()
{
    auto *application = qGuiApp;
    if (!application || QGuiApplication::platformName() != QLatin1String("xcb")) {
        return nullptr;
    }
    auto *x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection || xcb_connection_has_error(connection)) {
        return nullptr;
    }
    auto wire = std::make_unique<Connection>();
    wire->connection = connection;
    const xcb_setup_t *setup = xcb_get_setup(connection);
    wire->resourceBase = setup->resource_id_base;
    wire->resourceMask = setup->resource_id_mask;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(setup).data;
    if (!screen) {
        return nullptr;
    }

    SelectionAtoms &atoms = wire->atoms;
    atoms.selection = XCB_ATOM_PRIMARY;
    atoms.string = XCB_ATOM_STRING;
    atoms.atom = XCB_ATOM_ATOM;
    atoms.integer = XCB_ATOM_INTEGER;
    atoms.targets = wire->Intern("TARGETS");
    atoms.timestamp = wire->Intern("TIMESTAMP");
    atoms.multiple = wire->Intern("MULTIPLE");
    atoms.incr = wire->Intern("INCR");
    atoms.utf8String = wire->Intern("UTF8_STRING");
    atoms.textPlainUtf8 = wire->Intern("text/plain;charset=utf-8");
    atoms.text = wire->Intern("TEXT");
    wire->stampProperty = wire->Intern("_WIXEN_SELECTION_TIME");
    if (atoms.targets == XCB_NONE || atoms.incr == XCB_NONE || atoms.utf8String == XCB_NONE
        || wire->stampProperty == XCB_NONE) {
        return nullptr;
    }

    // An input-only window that is never mapped: it owns the selection and
    // gets the server's time from a change of its own property.
    wire->window = xcb_generate_id(connection);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, wire->window, screen->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    return std::unique_ptr<XPrimarySelection>(new XPrimarySelection(std::move(wire)));
}

XPrimarySelection::XPrimarySelection(std::unique_ptr<Connection> connection)
    : m_pConnection(std::move(connection))
{
    // The server's request size bounds a property; a request carries a
    // header besides (larger with BIG-REQUESTS).
    const std::size_t requestBytes = std::size_t(xcb_get_maximum_request_length(m_pConnection->connection)) * 4;
    SelectionTransfers::Limits limits;
    limits.propertyBytes = requestBytes > 64 ? requestBytes - 64 : requestBytes;
    limits.chunkBytes = std::min(limits.propertyBytes, kLargestChunk);
    m_pTransfers = std::make_unique<SelectionTransfers>(*m_pConnection, m_pConnection->atoms, limits);

    m_workTimer.setInterval(0);
    connect(&m_workTimer, &QTimer::timeout, this, &XPrimarySelection::Work);
    m_stallTimer.setInterval(kStallCheck);
    connect(&m_stallTimer, &QTimer::timeout, this, &XPrimarySelection::DropStalled);

    // Qt takes PRIMARY with a window of its own for a widget's selection.
    // Both windows are this client's, so the server sends no
    // SelectionClear between them: Qt's word that it owns the selection
    // now is the sign.
    QClipboard *clipboard = QGuiApplication::clipboard();
    connect(clipboard, &QClipboard::changed, this, [this, clipboard](QClipboard::Mode mode) {
        if (mode == QClipboard::Selection && clipboard->ownsSelection()) {
            LoseSelection();
        }
    });
    QCoreApplication::instance()->installNativeEventFilter(this);
}

XPrimarySelection::~XPrimarySelection()
{
    // Qt's connection goes with the application: after it, nothing is left
    // to tell the server.
    if (!qGuiApp) {
        return;
    }
    QCoreApplication::instance()->removeNativeEventFilter(this);
    m_pTransfers->Clear();
    xcb_flush(m_pConnection->connection);
}

void XPrimarySelection::Offer(SelectionSource source)
{
    if (Owns()) {
        m_pTransfers->Own(std::move(source), m_pTransfers->OwnedSince());
        return;
    }
    m_pending = std::move(source);
    if (!m_bAskedForTime) {
        // Appending nothing changes nothing but makes the server report
        // the change, with its time.
        xcb_change_property(m_pConnection->connection, XCB_PROP_MODE_APPEND, m_pConnection->window,
                            m_pConnection->stampProperty, XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(m_pConnection->connection);
        m_bAskedForTime = true;
    }
}

bool XPrimarySelection::Owns() const
{
    return m_pTransfers->Owns();
}

std::size_t XPrimarySelection::TransferCount() const
{
    return m_pTransfers->Count();
}

void XPrimarySelection::TakeSelection(std::uint32_t time)
{
    if (!m_pending) {
        return;
    }
    // Qt's clipboard keeps believing it owns PRIMARY when a window of the
    // same client takes it: let go of it first.
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (clipboard->ownsSelection()) {
        clipboard->clear(QClipboard::Selection);
    }
    xcb_connection_t *connection = m_pConnection->connection;
    xcb_set_selection_owner(connection, m_pConnection->window, XCB_ATOM_PRIMARY, time);
    xcb_get_selection_owner_reply_t *reply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, XCB_ATOM_PRIMARY), nullptr);
    const bool bOwner = reply && reply->owner == m_pConnection->window;
    free(reply);
    if (bOwner) {
        m_pTransfers->Own(std::move(m_pending), time);
    }
    m_pending = nullptr;
}

void XPrimarySelection::LoseSelection()
{
    m_pending = nullptr;
    m_pTransfers->Disown();
}

void XPrimarySelection::ScheduleWork()
{
    xcb_flush(m_pConnection->connection);
    if (m_pTransfers->HasWork() && !m_workTimer.isActive()) {
        m_workTimer.start();
    }
    if (m_pTransfers->Count() > 0 && !m_stallTimer.isActive()) {
        m_stallTimer.start();
    }
}

void XPrimarySelection::Work()
{
    m_pTransfers->Work(kWorkStep, SelectionTransfers::Clock::now());
    xcb_flush(m_pConnection->connection);
    if (!m_pTransfers->HasWork()) {
        m_workTimer.stop();
    }
}

void XPrimarySelection::DropStalled()
{
    if (!m_pTransfers->DropStalled(SelectionTransfers::Clock::now())) {
        m_stallTimer.stop();
    }
    xcb_flush(m_pConnection->connection);
}

bool XPrimarySelection::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result)
{
    (void)result;
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    const Connection &wire = *m_pConnection;
    switch (event->response_type & ~0x80) {
    case 0: {
        // An error about a requestor's window that went away meanwhile.
        const auto *error = reinterpret_cast<const xcb_generic_error_t *>(event);
        if (error->error_code == XCB_WINDOW
            && (m_pTransfers->Involves(error->resource_id) || wire.WasAnswered(error->resource_id))) {
            m_pTransfers->WindowGone(error->resource_id);
            return true;
        }
        return false;
    }
    case XCB_SELECTION_REQUEST: {
        const auto *request = reinterpret_cast<const xcb_selection_request_event_t *>(event);
        if (request->owner != wire.window) {
            return false;
        }
        const SelectionRequest asked{request->requestor, request->selection, request->target, request->property,
                                     request->time};
        m_pTransfers->Request(asked,
                              wire.IsOwnWindow(request->requestor) ? SelectionTransfers::Requestor::ThisProcess
                                                                   : SelectionTransfers::Requestor::OtherClient,
                              SelectionTransfers::Clock::now());
        ScheduleWork();
        return true;
    }
    case XCB_SELECTION_CLEAR: {
        const auto *clear = reinterpret_cast<const xcb_selection_clear_event_t *>(event);
        if (clear->owner != wire.window) {
            return false;
        }
        if (clear->selection == XCB_ATOM_PRIMARY) {
            LoseSelection();
        }
        return true;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        if (notify->window == wire.window) {
            if (notify->atom == wire.stampProperty) {
                m_bAskedForTime = false;
                TakeSelection(notify->time);
            }
            return true;
        }
        if (!m_pTransfers->Involves(notify->window)) {
            return false;
        }
        if (notify->state == XCB_PROPERTY_DELETE) {
            m_pTransfers->PropertyDeleted(notify->window, notify->atom, SelectionTransfers::Clock::now());
            ScheduleWork();
        }
        return true;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto *destroyed = reinterpret_cast<const xcb_destroy_notify_event_t *>(event);
        if (!m_pTransfers->Involves(destroyed->window)) {
            return false;
        }
        m_pTransfers->WindowGone(destroyed->window);
        return true;
    }
    default:
        return false;
    }
}

#else

struct XPrimarySelection::Connection {
};

std::unique_ptr<XPrimarySelection> XPrimarySelection::Create()
{
    return nullptr;
}

XPrimarySelection::XPrimarySelection(std::unique_ptr<Connection> connection)
    : m_pConnection(std::move(connection))
{
}

XPrimarySelection::~XPrimarySelection() = default;

void XPrimarySelection::Offer(SelectionSource source)
{
    (void)source;
}

bool XPrimarySelection::Owns() const
{
    return false;
}

std::size_t XPrimarySelection::TransferCount() const
{
    return 0;
}

void XPrimarySelection::TakeSelection(std::uint32_t) {}
void XPrimarySelection::LoseSelection() {}
void XPrimarySelection::ScheduleWork() {}
void XPrimarySelection::Work() {}
void XPrimarySelection::DropStalled() {}

bool XPrimarySelection::nativeEventFilter(const QByteArray &, void *, qintptr *)
{
    return false;
}

#endif
