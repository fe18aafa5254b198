#pragma once

#include "platform/qt/CDialog.h"

class QSlider;

// The Transparency dialog: a slider from "Transparent" (0) to "Opaque"
// (255) that picks the main window's level. It stays above other windows so
// that the user sees it over the translucent frame. The level handed in sets
// the thumb (the slider clamps it to its range); on OK the level becomes the
// slider's position, and Cancel leaves it as it was.
class CTransparencyDlg : public CDialog
{
    Q_OBJECT

public:
    static constexpr int kSliderId = 1003;

    CTransparencyDlg(QWidget *parent, int level);

    int GetLevel() const { return m_level; }

    void accept() override;

private:
    QSlider *m_slider = nullptr;
    int m_level = 0;
};
