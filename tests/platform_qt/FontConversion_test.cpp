// Fonts between the stored LOGFONT and Qt: the mapping of each field, the
// round trip of an unchanged font, and which fields a change rewrites.

#include <climits>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>

#include "platform/qt/FaceName.h"
#include "platform/qt/FontConversion.h"
#include "platform_qt/support/LogFontTesting.h"

namespace {

struct RoundTripCase {
    const char *name;
    LOGFONT record;
};

LOGFONT Changed(void (*change)(LOGFONT &))
{
    LOGFONT f = DefaultLogFontRecord();
    change(f);
    return f;
}

class UnchangedFontTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(UnchangedFontTest, ComesBackAsTheSameRecord)
{
    const LOGFONT &record = GetParam().record;
    // The record is passed both as the source and as the earlier record. The second use supplies
    // what a QFont cannot hold, such as lfWidth 5, or holds only in normalised form: lfItalic 255
    // becomes plain true and lfWeight 5000 a weight of at most 1000, yet both must come back as
    // stored.
    EXPECT_EQ(LogFontFromQFont(QFontFromLogFont(record), record), record)
        << "case " << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Table, UnchangedFontTest, ::testing::Values(
    RoundTripCase{"default record", DefaultLogFontRecord()},
    RoundTripCase{"installed face", Changed([](LOGFONT &f) { SetFaceName(f, "DejaVu Sans Mono"); })},
    RoundTripCase{"no face", Changed([](LOGFONT &f) { SetFaceName(f, ""); })},
    RoundTripCase{"cell height", Changed([](LOGFONT &f) { f.lfHeight = 17; })},
    RoundTripCase{"default size", Changed([](LOGFONT &f) { f.lfHeight = 0; })},
    RoundTripCase{"smallest height", Changed([](LOGFONT &f) { f.lfHeight = INT_MIN; })},
    RoundTripCase{"weight don't care", Changed([](LOGFONT &f) { f.lfWeight = 0; })},
    RoundTripCase{"weight past 1000", Changed([](LOGFONT &f) { f.lfWeight = 5000; })},
    RoundTripCase{"italic as 255, underline, strike-out",
                  Changed([](LOGFONT &f) { f.lfItalic = 255; f.lfUnderline = 1; f.lfStrikeOut = 7; })},
    RoundTripCase{"fields Qt does not carry",
                  Changed([](LOGFONT &f) { f.lfWidth = 5; f.lfEscapement = 900; f.lfOrientation = -3; f.lfCharSet = 204; })},
    RoundTripCase{"fixed pitch, modern, no antialiasing",
                  Changed([](LOGFONT &f) { f.lfPitchAndFamily = 0x31; f.lfQuality = 3; })}),
    [](const auto &info) { return TestNameOf(std::string(info.param.name)); });

TEST(QFontFromLogFontTest, MapsEachField)
{
    LOGFONT record = DefaultLogFontRecord();
    record.lfWeight = 700;
    record.lfItalic = 1;
    record.lfUnderline = 1;
    record.lfStrikeOut = 1;
    const QFont font = QFontFromLogFont(record);
    EXPECT_EQ(font.family(), QStringLiteral("Lucida Sans Unicode"));
    EXPECT_EQ(font.pixelSize(), 11) << "a negative height is the character height in pixels";
    EXPECT_EQ(font.weight(), QFont::Bold);
    EXPECT_TRUE(font.italic());
    EXPECT_TRUE(font.underline());
    EXPECT_TRUE(font.strikeOut());
    EXPECT_EQ(font.styleHint(), QFont::SansSerif) << "FF_SWISS picks a sans-serif stand-in";

    const QFont plain = QFontFromLogFont(DefaultLogFontRecord());
    EXPECT_EQ(plain.weight(), QFont::Normal);
    EXPECT_FALSE(plain.italic());
    EXPECT_FALSE(plain.underline());
    EXPECT_FALSE(plain.strikeOut());
}

struct WeightCase {
    LONG stored;
    int expected;
};

// QFont accepts weights from 1 to 1000, so -5 becomes 1 and 1001 becomes 1000, while 0 asks for
// the default and becomes 400, not 1.
class WeightTest : public ::testing::TestWithParam<WeightCase> {};

TEST_P(WeightTest, MapsOneToOne)
{
    LOGFONT record = DefaultLogFontRecord();
    record.lfWeight = GetParam().stored;
    EXPECT_EQ(QFontFromLogFont(record).weight(), GetParam().expected)
        << "case lfWeight " << GetParam().stored;
}

INSTANTIATE_TEST_SUITE_P(Table, WeightTest, ::testing::Values(
    WeightCase{100, 100}, WeightCase{300, 300}, WeightCase{400, 400}, WeightCase{550, 550},
    WeightCase{700, 700}, WeightCase{900, 900},
    WeightCase{0, 400},      // don't care: normal
    WeightCase{-5, 1},       // out of range: the nearest weight
    WeightCase{1001, 1000}));

TEST(QFontFromLogFontTest, HeightZeroKeepsTheDefaultSize)
{
    LOGFONT record = DefaultLogFontRecord();
    record.lfHeight = 0;
    const QFont font = QFontFromLogFont(record);
    // QFont reports -1 pixels when its size is held in points, so this shows that zero was not
    // passed on as a pixel size.
    EXPECT_EQ(font.pixelSize(), -1) << "no pixel size is asked for";
    EXPECT_EQ(font.pointSizeF(), QFont().pointSizeF());
}

TEST(QFontFromLogFontTest, PositiveHeightIsTheCellHeight)
{
    for (LONG cell : {12, 20, 40}) {
        LOGFONT record = DefaultLogFontRecord();
        record.lfHeight = cell;
        const QFont font = QFontFromLogFont(record);
        EXPECT_LT(font.pixelSize(), cell) << "the character is smaller than its cell, case " << cell;
        // A font's pixel size is a whole number, so its height may miss the cell slightly; two
        // pixels of slack allow for that.
        EXPECT_NEAR(QFontMetrics(font).height(), cell, 2) << "case cell height " << cell;
    }
}

TEST(QFontFromLogFontTest, ExtremeHeightsStayUsable)
{
    // INT_MIN has no positive counterpart in an int, so a bare negation would overflow; INT_MIN +
    // 1 is the lowest value that can be negated. Results must stay between 1 and 2048 pixels.
    for (LONG height : {INT_MIN, INT_MIN + 1, -100000000, INT_MAX}) {
        LOGFONT record = DefaultLogFontRecord();
        record.lfHeight = height;
        const int pixels = QFontFromLogFont(record).pixelSize();
        EXPECT_GE(pixels, 1) << "case " << height;
        EXPECT_LE(pixels, 2048) << "case " << height;
    }
}

// What a change made in Qt does to the record: the changed field is rewritten,
// the rest stays as it was.
TEST(LogFontFromQFontTest, RewritesOnlyWhatChanged)
{
    const LOGFONT before = DefaultLogFontRecord();
    // Each row pairs an edit of the font with the record edit it should cause; comparing whole
    // records also catches a field rewritten by mistake.
    struct Case {
        const char *name;
        void (*changeFont)(QFont &);
        void (*changeRecord)(LOGFONT &);
    } cases[] = {
        {"pixel size", [](QFont &q) { q.setPixelSize(14); }, [](LOGFONT &f) { f.lfHeight = -14; }},
        {"bold", [](QFont &q) { q.setWeight(QFont::Bold); }, [](LOGFONT &f) { f.lfWeight = 700; }},
        {"light", [](QFont &q) { q.setWeight(QFont::Light); }, [](LOGFONT &f) { f.lfWeight = 300; }},
        {"italic", [](QFont &q) { q.setItalic(true); }, [](LOGFONT &f) { f.lfItalic = 1; }},
        {"underline", [](QFont &q) { q.setUnderline(true); }, [](LOGFONT &f) { f.lfUnderline = 1; }},
        {"strike-out", [](QFont &q) { q.setStrikeOut(true); }, [](LOGFONT &f) { f.lfStrikeOut = 1; }},
        {"no antialiasing", [](QFont &q) { q.setStyleStrategy(QFont::NoAntialias); },
         [](LOGFONT &f) { f.lfQuality = 3; }},
    };
    for (const Case &c : cases) {
        QFont font = QFontFromLogFont(before);
        c.changeFont(font);
        LOGFONT expected = before;
        c.changeRecord(expected);
        EXPECT_EQ(LogFontFromQFont(font, before), expected) << "case " << c.name;
    }
}

TEST(LogFontFromQFontTest, NewFaceTakesItsNameAndPitch)
{
    const LOGFONT before = DefaultLogFontRecord();
    QFont mono = QFontFromLogFont(before);
    mono.setFamily(QStringLiteral("DejaVu Sans Mono"));
    // QFontInfo describes the font actually matched, not the one asked for, so a proportional
    // substitute shows here and the pitch checks are skipped.
    if (!QFontInfo(mono).fixedPitch()) {
        GTEST_SKIP() << "DejaVu Sans Mono is not installed";
    }
    const LOGFONT after = LogFontFromQFont(mono, before);
    EXPECT_EQ(FaceName(after), "DejaVu Sans Mono");
    // The two low bits hold the pitch, 1 for fixed and 2 for variable; the mask leaves the family
    // bits out.
    EXPECT_EQ(after.lfPitchAndFamily & 0x03, 0x01) << "a monospaced face is fixed pitch";
    EXPECT_EQ(after.lfHeight, before.lfHeight) << "the size did not change";
    EXPECT_EQ(after.lfWeight, before.lfWeight);

    // The record already marked fixed serves as the earlier one here, so the pitch bits have to
    // change from 1 to 2.
    QFont sans = mono;
    sans.setFamily(QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(LogFontFromQFont(sans, after).lfPitchAndFamily & 0x03, 0x02)
        << "a proportional face is variable pitch";
}

TEST(LogFontFromQFontTest, LongFamilyIsCutToTheFaceBuffer)
{
    QFont font = QFontFromLogFont(DefaultLogFontRecord());
    // The buffer holds 32 bytes with its terminator, so 31 of the 40 characters remain and index
    // 31 is the null.
    font.setFamily(QString(40, QLatin1Char('x')));
    const LOGFONT after = LogFontFromQFont(font, DefaultLogFontRecord());
    EXPECT_EQ(FaceName(after), std::string(31, 'x'));
    EXPECT_EQ(after.lfFaceName[31], '\0');
}

// Font choosers hand back whole points. A size given in points is stored as
// the pixels it comes to; a pixel size shown rounded and left alone stays.
TEST(LogFontFromQFontTest, PointSizesBecomePixels)
{
    const LOGFONT before = DefaultLogFontRecord();
    QFont font = QFontFromLogFont(before);
    // At 96 dots per inch, for instance, 11 pixels are 8.25 points; that rounds to 8, which is
    // 10.67 pixels. The stored height must stay -11 despite the rounding.
    font.setPointSize(QFontInfo(font).pointSize());
    EXPECT_EQ(LogFontFromQFont(font, before).lfHeight, before.lfHeight)
        << "the rounded point size of the same font keeps its pixel height";

    font.setPointSize(20);
    // QFontInfo is asked for the pixels because font.pixelSize() is -1 once a point size is set.
    // The minus sign marks a character height.
    EXPECT_EQ(LogFontFromQFont(font, before).lfHeight, -QFontInfo(font).pixelSize());
    EXPECT_LT(LogFontFromQFont(font, before).lfHeight, -20) << "20 points are more than 20 pixels";
}

struct FaceNameCase {
    std::string name;
    std::string stored;
};

class FaceNameTest : public ::testing::TestWithParam<FaceNameCase> {};

TEST_P(FaceNameTest, FitsTheBufferWithoutSplittingACharacter)
{
    LOGFONT record;
    // Filled with a non-null byte first, so a missing terminator or leftover bytes would show up.
    std::memset(record.lfFaceName, 'z', LF_FACESIZE);
    SetFaceName(record, GetParam().name);
    EXPECT_EQ(FaceName(record), GetParam().stored) << "case \"" << GetParam().name << '"';
    EXPECT_EQ(record.lfFaceName[LF_FACESIZE - 1], '\0');
}

// Only 31 bytes fit: 30 letters plus a two-byte character make 32, so that character goes
// entirely, while 29 plus two make 31 and stay. The literal before "b" is split because b would
// otherwise be read as part of the hex escape. In the last row the explicit length 5 keeps the
// embedded null, where the stored name ends.
INSTANTIATE_TEST_SUITE_P(Table, FaceNameTest, ::testing::Values(
    FaceNameCase{"Lucida Sans Unicode", "Lucida Sans Unicode"},
    FaceNameCase{"", ""},
    FaceNameCase{std::string(31, 'a'), std::string(31, 'a')},
    FaceNameCase{std::string(32, 'a'), std::string(31, 'a')},
    // "é" is two bytes; the one that would be cut in half is dropped whole.
    FaceNameCase{std::string(30, 'a') + "\xC3\xA9", std::string(30, 'a')},
    FaceNameCase{std::string(29, 'a') + "\xC3\xA9", std::string(29, 'a') + "\xC3\xA9"},
    FaceNameCase{std::string(28, 'a') + "\xE2\x82\xAC" "b", std::string(28, 'a') + "\xE2\x82\xAC"},
    FaceNameCase{std::string("ab\0cd", 5), "ab"}));

TEST(FaceNameTest, ReadsAnUnterminatedBufferToItsEnd)
{
    LOGFONT record;
    std::memset(record.lfFaceName, 'q', LF_FACESIZE);
    EXPECT_EQ(FaceName(record), std::string(LF_FACESIZE, 'q'));
}

} // namespace

namespace {

struct DrawnCase {
    const char *name;
    const char *face;
    bool installed;
};

class DrawnFontTest : public ::testing::TestWithParam<DrawnCase> {};

TEST_P(DrawnFontTest, FaceThatIsNotInstalledIsDrawnFixedWidthAtItsSizeAndWeight)
{
    const DrawnCase &c = GetParam();
    LOGFONT stored = DefaultLogFontRecord();
    SetFaceName(stored, c.face);
    // Size, weight and slant all differ from the default record's, so the checks below cannot pass
    // on defaults.
    stored.lfHeight = -17;
    stored.lfWeight = 700;
    stored.lfItalic = 1;
    const LOGFONT drawn = DrawnLogFont(stored);
    EXPECT_EQ(IsFaceInstalled(c.face), c.installed);
    if (c.installed) {
        EXPECT_EQ(drawn, stored) << "an installed face is drawn as stored";
        return;
    }
    // Resolved through QFontInfo to the family really used, since the system's fixed font may be
    // named by an alias.
    const QString fixed = QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family();
    EXPECT_EQ(QString::fromStdString(FaceName(drawn)), fixed);
    const QFont font = QFontFromLogFont(drawn);
    EXPECT_TRUE(QFontInfo(font).fixedPitch()) << "columns line up";
    EXPECT_EQ(font.pixelSize(), 17);
    EXPECT_EQ(font.weight(), QFont::Bold);
    EXPECT_TRUE(font.italic());
    EXPECT_EQ(drawn.lfCharSet, stored.lfCharSet) << "the rest of the record stays";
}

// The rows depend on the machine: DejaVu Sans and DejaVu Serif must be installed and Lucida Sans
// Unicode must not. An alias such as monospace counts as not installed, and letter case is
// ignored.
INSTANTIATE_TEST_SUITE_P(Table, DrawnFontTest,
                         ::testing::Values(DrawnCase{"TheProfilesDefault", "Lucida Sans Unicode", false},
                                           DrawnCase{"NoFaceAtAll", "", false},
                                           DrawnCase{"AnAlias", "monospace", false},
                                           DrawnCase{"Installed", "DejaVu Sans", true},
                                           DrawnCase{"InstalledAnyCase", "dejavu serif", true}),
                         [](const ::testing::TestParamInfo<DrawnCase> &info) { return std::string(info.param.name); });

} // namespace
