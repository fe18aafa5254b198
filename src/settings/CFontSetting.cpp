#include "settings/CFontSetting.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>

#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QGroupBox>

#include "platform/Profile.h"
#include "platform/qt/FaceName.h"
#include "platform/qt/FontConversion.h"
#include "platform/qt/ModalDialog.h"
#include "settings/FontDescription.h"

namespace {

constexpr char kDefaultFaceName[] = "Lucida Sans Unicode";
constexpr LONG kDefaultHeight = -11;

// The chooser offers fonts only, no effects: Qt's dialog shows underline and
// strike-out in a group box of check boxes, which is hidden. The sample
// beside it took its height from that box (its own field asks for none), so
// it keeps that height.
void HideEffects(QFontDialog &dialog)
{
    const QList<QGroupBox *> groups = dialog.findChildren<QGroupBox *>();
    int effectsHeight = 0;
    for (QGroupBox *group : groups) {
        if (!group->findChildren<QCheckBox *>().isEmpty()) {
            effectsHeight = std::max(effectsHeight, group->sizeHint().height());
            group->hide();
        }
    }
    for (QGroupBox *group : groups) {
        if (group->isVisibleTo(&dialog)) {
            group->setMinimumHeight(std::max(group->minimumHeight(), effectsHeight));
        }
    }
}

// `font` with the name of its family's style that matches it: upright or
// slanted as it is, at the nearest weight, and of those the plainest (the
// shortest name: "Book" before "Condensed"). Qt counts only italic styles
// as slanted, so the slant is read from each style's own font.
QFont WithStyleName(QFont font)
{
    const QString family = QFontInfo(font).family();
    const bool slanted = font.style() != QFont::StyleNormal;
    QString best;
    int bestDistance = INT_MAX;
    for (const QString &style : QFontDatabase::styles(family)) {
        const QFont candidate = QFontDatabase::font(family, style, 12);
        if ((candidate.style() != QFont::StyleNormal) != slanted) {
            continue;
        }
        const int distance = std::abs(candidate.weight() - font.weight());
        if (distance < bestDistance || (distance == bestDistance && style.size() < best.size())) {
            best = style;
            bestDistance = distance;
        }
    }
    if (!best.isEmpty()) {
        font.setFamily(family);
        font.setStyleName(best);
    }
    return font;
}

} // namespace

CFontSetting::CFontSetting(const CString &section, const CString &entry)
    : m_section(section), m_entry(entry)
{
    SetDefault();
    Load();
}

void CFontSetting::SetDefault()
{
    LOGFONT logFont;
    logFont.lfHeight = kDefaultHeight;
    logFont.lfWidth = 0;
    logFont.lfEscapement = 0;
    logFont.lfOrientation = 0;
    logFont.lfWeight = FW_NORMAL;
    logFont.lfItalic = 0;
    logFont.lfUnderline = 0;
    logFont.lfStrikeOut = 0;
    logFont.lfCharSet = ANSI_CHARSET;
    logFont.lfOutPrecision = OUT_STRING_PRECIS;
    logFont.lfClipPrecision = CLIP_STROKE_PRECIS;
    logFont.lfQuality = DEFAULT_QUALITY;
    logFont.lfPitchAndFamily = FF_SWISS | VARIABLE_PITCH;
    SetFaceName(logFont, kDefaultFaceName);
    m_logFont = logFont;
}

void CFontSetting::Load()
{
    const CString description =
        GetProfileString(m_section.c_str(), DescriptionEntry(m_entry).c_str());
    if (description.empty()) {
        return;
    }
    std::optional<LOGFONT> stored = ParseFontDescription(description);
    if (!stored) {
        return;
    }
    const CString name = GetProfileString(m_section.c_str(), NameEntry(m_entry).c_str());
    if (name.empty()) {
        return;
    }
    // A name longer than the record holds is cut to fit.
    SetFaceName(*stored, name);
    m_logFont = *stored;
}

void CFontSetting::Save()
{
    WriteProfileString(m_section.c_str(), DescriptionEntry(m_entry).c_str(),
                       FormatFontDescription(m_logFont).c_str());
    WriteProfileString(m_section.c_str(), NameEntry(m_entry).c_str(), FaceName(m_logFont).c_str());
}

BOOL CFontSetting::Choose()
{
    const LOGFONT working = m_logFont;
    QFontDialog dialog(QApplication::activeWindow());
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    // The chooser opens on the font as it is drawn, in its own style: Qt's
    // dialog would otherwise take the first style it lists, an oblique one
    // for some families, and hand it back as chosen.
    dialog.setCurrentFont(WithStyleName(QFontFromLogFont(DrawnLogFont(working))));
    HideEffects(dialog);
    // What the chooser shows for the current font (its nearest installed
    // face, in whole points): handed back as it is, the font is unchanged.
    const QFont shown = dialog.currentFont();
    if (ModalDialog::RunModal(dialog) != QDialog::Accepted) {
        return FALSE;
    }
    QFont chosen = dialog.currentFont();
    if (chosen != shown) {
        // The chooser knows nothing of antialiasing: the setting's stays.
        chosen.setStyleStrategy(QFontFromLogFont(working).styleStrategy());
        m_logFont = LogFontFromQFont(chosen, working);
    }
    return TRUE;
}
