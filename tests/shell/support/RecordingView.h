#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/qt/CView.h"

class QLineEdit;

// What a RecordingView saw; it outlives the view, so a test can read what
// happened at the view's destruction too.
struct ViewRecord {
    int initialUpdates = 0;
    std::vector<UINT> commands;
    bool destroyed = false;
    // Called from the view's destructor, while the frame still stands.
    std::function<void()> onDestroy;
};

// A view that stands in for the console view in the shell's tests: it
// handles the same commands (new console session, Colours), counts its
// initial updates and records the commands it receives. It holds one text
// field, which has the focus after each initial update, to show where keys go.
class RecordingView : public CView
{
public:
    RecordingView(QWidget *parent, std::shared_ptr<ViewRecord> record);
    ~RecordingView() override;

    void OnInitialUpdate() override;
    bool HandlesCommand(UINT id) const override;
    void OnCommand(UINT id) override;

    QLineEdit *Field() const { return m_field; }

private:
    std::shared_ptr<ViewRecord> m_record;
    QLineEdit *m_field = nullptr;
};
