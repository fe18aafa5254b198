// Ctrl+Up and Ctrl+Down as plain logic: the order the commands ran in, each
// command once at its latest place, and the draft given back past the newest.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include <QStringList>

#include "box/CommandRecall.h"

namespace {

struct RecallCase {
    const char *name;
    QStringList kept;     // loaded from an earlier run
    QStringList ran;      // recorded in this run, in order
    const char *draft;    // the field's text when the walk starts
    const char *steps;    // 'U' older, 'D' newer
    std::vector<std::string> shown; // what each step puts in the field, "-" for nothing
};

void PrintTo(const RecallCase &c, std::ostream *os)
{
    *os << c.name;
}

class CommandRecallTest : public ::testing::TestWithParam<RecallCase>
{
};

TEST_P(CommandRecallTest, Walk)
{
    const RecallCase &c = GetParam();
    CommandRecall recall;
    for (const QString &command : c.ran) {
        recall.Record(command);
    }
    recall.Load(c.kept);

    std::vector<std::string> shown;
    for (const char *step = c.steps; *step != '\0'; ++step) {
        const std::optional<QString> text = *step == 'U' ? recall.Older(c.draft) : recall.Newer();
        shown.push_back(text ? text->toStdString() : "-");
    }
    EXPECT_EQ(shown, c.shown) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Walks, CommandRecallTest,
    ::testing::Values(
        RecallCase{"nothing ran", {}, {}, "x", "UD", {"-", "-"}},
        RecallCase{"most recent first, and the oldest stays", {}, {"a", "b", "c"}, "x", "UUUU",
                   {"c", "b", "a", "-"}},
        RecallCase{"back down to the draft, then nothing", {}, {"a", "b", "c"}, "typed", "UUDDD",
                   {"c", "b", "c", "typed", "-"}},
        RecallCase{"an empty draft comes back empty", {}, {"a"}, "", "UD", {"a", ""}},
        RecallCase{"a command run twice is met at its latest place", {}, {"ls", "cd", "ls"}, "", "UUU",
                   {"ls", "cd", "-"}},
        RecallCase{"kept commands come before this run's", {"old1", "old2"}, {"new"}, "", "UUUU",
                   {"new", "old2", "old1", "-"}},
        RecallCase{"a kept command run again moves to its latest place", {"ls", "pwd"}, {"ls"}, "", "UUU",
                   {"ls", "pwd", "-"}},
        RecallCase{"commands differing in case are different", {}, {"ls", "LS"}, "", "UU", {"LS", "ls"}}));

TEST(CommandRecallRunTest, RunningACommandEndsTheWalkAndKeepsEveryRun)
{
    CommandRecall recall;
    recall.Record("a");
    recall.Record("b");
    ASSERT_EQ(recall.Older(""), "b");
    ASSERT_EQ(recall.Older(""), "a");
    recall.Record("a");
    EXPECT_FALSE(recall.IsWalking());
    EXPECT_EQ(recall.Older("draft"), "a") << "the walk starts again at the newest";
    EXPECT_EQ(recall.Entries(), (QStringList{"b", "a"}));
    EXPECT_EQ(recall.Recorded(), (QStringList{"a", "b", "a"})) << "what ran, repeats included";
}

TEST(LatestOnceTest, KeepsEachCommandAtItsLatestPlace)
{
    EXPECT_EQ(LatestOnce({"a", "b", "a", "c", "b"}), (QStringList{"a", "c", "b"}));
    EXPECT_EQ(LatestOnce({}), QStringList{});
}

} // namespace
