// What the pane announces to screen readers as output arrives: all of a
// moment's output in one announcement, a few a second in a flood, only the
// latest text, and a replaced text from its start.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QtTest/QTest>

#include "pane/PaneAnnouncer.h"
#include "pane/PaneTranscript.h"

namespace {

class PaneAnnouncerTest : public ::testing::Test
{
protected:
    PaneAnnouncerTest()
    {
        QObject::connect(&m_announcer, &PaneAnnouncer::Inserted,
                         [this](int position, const QString &text) { m_inserted.push_back({position, text}); });
    }

    void Append(const std::string &text)
    {
        m_transcript.Feed(text.data(), text.size());
        m_announcer.OutputAdded();
    }

    void WaitForAnnouncement()
    {
        const QDeadlineTimer deadline(5000);
        const std::size_t before = m_inserted.size();
        while (m_inserted.size() == before && !deadline.hasExpired()) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }

    struct Inserted {
        int position;
        QString text;
    };

    PaneTranscript m_transcript;
    int m_screenLength = 1000;
    PaneAnnouncer m_announcer{m_transcript, [this] { return m_screenLength; }};
    std::vector<Inserted> m_inserted;
};

TEST_F(PaneAnnouncerTest, OutputOfAMomentIsOneAnnouncementAtTheEndOfTheScreensText)
{
    for (int batch = 0; batch < 5; ++batch) {
        Append("batch " + std::to_string(batch) + "\n");
    }
    WaitForAnnouncement();
    ASSERT_EQ(m_inserted.size(), 1u);
    EXPECT_EQ(m_inserted[0].text, "batch 0\nbatch 1\nbatch 2\nbatch 3\nbatch 4\n");
    EXPECT_EQ(m_inserted[0].position, 1000 - m_inserted[0].text.size());

    // The next output is announced on its own, after what was.
    Append("prompt$ ");
    WaitForAnnouncement();
    ASSERT_EQ(m_inserted.size(), 2u);
    EXPECT_EQ(m_inserted[1].text, "prompt$ ");
}

TEST_F(PaneAnnouncerTest, FloodIsAnnouncedAFewTimesASecondWithItsLatestText)
{
    QElapsedTimer flood;
    flood.start();
    int line = 0;
    while (flood.elapsed() < 1000) {
        std::string text;
        for (int i = 0; i < 200; ++i) {
            text += "flood line " + std::to_string(line++) + "\n";
        }
        Append(text);
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QTest::qWait(400);
    // Four a second at most, however long a busy machine made the flood and
    // the wait after it last.
    const qint64 lasted = flood.elapsed();
    EXPECT_GE(m_inserted.size(), 2u);
    EXPECT_LE(qint64(m_inserted.size()), lasted / 250 + 1) << "at most a few a second, in " << lasted << " ms";
    for (const Inserted &inserted : m_inserted) {
        EXPECT_LE(inserted.text.size(), 4096) << "only the latest of a flood";
        EXPECT_GE(inserted.position, 0);
    }
    ASSERT_FALSE(m_inserted.empty());
    EXPECT_TRUE(m_inserted.back().text.endsWith(QString::fromStdString("flood line " + std::to_string(line - 1) + "\n")));
}

TEST_F(PaneAnnouncerTest, ReplacedTextIsAnnouncedFromItsStart)
{
    Append("old text that goes\n");
    WaitForAnnouncement();
    m_transcript.Clear();
    m_transcript.Feed("new\n", 4);
    m_announcer.TextReplaced();
    WaitForAnnouncement();
    ASSERT_EQ(m_inserted.size(), 2u);
    EXPECT_EQ(m_inserted[1].text, "new\n");
}

} // namespace
