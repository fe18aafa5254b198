/*
 * Notes what happens to the view in a shared ViewRecord, which tests can read even after the view
 * is gone.
 */
#include "support/RecordingView.h"

#include <utility>

#include <QLineEdit>
#include <QVBoxLayout>

#include "window/CommandIds.h"

RecordingView::RecordingView(QWidget *parent, std::shared_ptr<ViewRecord> record)
    : CView(parent)
    , m_record(std::move(record))
    , m_field(new QLineEdit(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_field);
    layout->addStretch();
}

RecordingView::~RecordingView()
{
    // Tested first, since calling an empty std::function throws. The callback still sees destroyed
    // as false.
    if (m_record->onDestroy) {
        m_record->onDestroy();
    }
    m_record->destroyed = true;
}

void RecordingView::OnInitialUpdate()
{
    ++m_record->initialUpdates;
}

bool RecordingView::HandlesCommand(UINT id) const
{
    return id == ID_CONSOLE_NEW || id == ID_VIEW_COLOURS;
}

void RecordingView::OnCommand(UINT id)
{
    m_record->commands.push_back(id);
}
