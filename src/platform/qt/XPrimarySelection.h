#pragma once

#include <cstdint>
#include <memory>

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QTimer>

#include "platform/qt/SelectionReader.h"

class SelectionTransfers;

// The owner of the X11 PRIMARY selection for one text view, on Qt's own
// connection to the X server but with a window of its own, so that a text
// of any size can be offered: Qt's clipboard makes the whole text at once
// while the asker waits, where this owner streams it (INCR) a chunk at a
// time, made in short steps between turns of the event loop
// (SelectionTransfers holds the protocol). It sees the X events before Qt
// does and takes those of its window and of the requestors it serves.
//
// When another client takes PRIMARY, or Qt does for one of the program's
// own widgets (a line edit's selection), the text stops being offered.
class XPrimarySelection : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    // Null where the application does not run on X11 (the platform "xcb").
    static std::unique_ptr<XPrimarySelection> Create();
    ~XPrimarySelection() override;

    // Offers what `source` reads as PRIMARY: the window takes the
    // selection at the server's time of an event of its own (ICCCM), once
    // that time is back.
    void Offer(SelectionSource source);
    // Whether the selection is this owner's now.
    bool Owns() const;
    // The transfers running.
    std::size_t TransferCount() const;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    struct Connection;

    explicit XPrimarySelection(std::unique_ptr<Connection> connection);
    void TakeSelection(std::uint32_t time);
    void LoseSelection();
    void ScheduleWork();
    void Work();
    void DropStalled();

    std::unique_ptr<Connection> m_pConnection;
    std::unique_ptr<SelectionTransfers> m_pTransfers;
    // Offered and waiting for the timestamp to take the selection with.
    SelectionSource m_pending;
    bool m_bAskedForTime = false;
    QTimer m_workTimer;
    QTimer m_stallTimer;
};
