// Events, waits, pipes, handle duplication and threads.

#include <atomic>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Kernel.h"
#include "platform/UniqueHandle.h"
#include "support/ChildTesting.h"

namespace {

// One row of the table: the event's starting state, then which calls are made on it. Set comes
// before reset, so a row asking for both ends unsignalled. The last field is what a wait with a
// zero timeout must return.
struct EventCase {
    const char *name;
    BOOL initial;
    bool set;
    bool reset;
    DWORD expected;
};

class EventTest : public ::testing::TestWithParam<EventCase>
{
};

TEST_P(EventTest, AManualResetEventStaysAsLastSetOrReset)
{
    const EventCase &param = GetParam();
    UniqueHandle event(CreateEventA(nullptr, TRUE, param.initial, nullptr));
    ASSERT_NE(event.get(), nullptr);
    if (param.set) {
        ASSERT_TRUE(SetEvent(event.get()));
        // A repeated call must succeed too and leave the state alone: signals are not counted, so
        // one reset undoes any number of sets.
        ASSERT_TRUE(SetEvent(event.get())) << "setting twice";
    }
    if (param.reset) {
        ASSERT_TRUE(ResetEvent(event.get()));
        ASSERT_TRUE(ResetEvent(event.get())) << "resetting twice";
    }
    // A wait does not consume a manual-reset event's signal.
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), param.expected);
    EXPECT_EQ(WaitForSingleObject(event.get(), 0), param.expected);
}

INSTANTIATE_TEST_SUITE_P(States, EventTest,
                         ::testing::Values(EventCase{"Unset", FALSE, false, false, WAIT_TIMEOUT},
                                           EventCase{"Initial", TRUE, false, false, WAIT_OBJECT_0},
                                           EventCase{"Set", FALSE, true, false, WAIT_OBJECT_0},
                                           EventCase{"SetThenReset", FALSE, true, true, WAIT_TIMEOUT},
                                           EventCase{"InitialThenReset", TRUE, false, true, WAIT_TIMEOUT}),
                         [](const auto &info) { return std::string(info.param.name); });

// Waits for any of two events and reads the winner from the result, which is WAIT_OBJECT_0 plus
// the position in the array.
TEST(WaitTest, TheLowestSignalledIndexWins)
{
    UniqueHandle first(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    UniqueHandle second(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    const HANDLE both[2] = {first.get(), second.get()};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 10), WAIT_TIMEOUT);
    SetEvent(second.get());
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
    SetEvent(first.get());
    // The second event is still set, because the wait before did not consume it. Both are
    // signalled now, and position 0 has to be reported rather than position 1.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, INFINITE), WAIT_OBJECT_0);
}

TEST(WaitTest, WaitingForAllNeedsEveryObject)
{
    UniqueHandle first(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    UniqueHandle second(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    const HANDLE both[2] = {first.get(), second.get()};
    SetEvent(first.get());
    // One signalled object of two is not enough when the third argument is TRUE, so the 20
    // milliseconds run out.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 20), WAIT_TIMEOUT);
    // The set may come before or after the main thread starts waiting, and the wait has to end in
    // both orders.
    std::thread setter([&] { SetEvent(second.get()); });
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, INFINITE), WAIT_OBJECT_0);
    setter.join();
}

// The wait has no timeout, so a wake-up that got lost would show as a test that hangs, not as a
// failed comparison.
TEST(WaitTest, AnotherThreadsSetEndsAnEndlessWait)
{
    UniqueHandle event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    std::thread setter([&] { SetEvent(event.get()); });
    EXPECT_EQ(WaitForSingleObject(event.get(), INFINITE), WAIT_OBJECT_0);
    setter.join();
}

TEST(WaitTest, ANullHandleFailsTheWait)
{
    UniqueHandle event(CreateEventA(nullptr, TRUE, TRUE, nullptr));
    // The valid event comes first and is already signalled. A wait that stopped at the first
    // signalled entry would report success, so this order shows that the null entry is noticed
    // anyway.
    const HANDLE withNull[2] = {event.get(), nullptr};
    SetLastError(0);
    EXPECT_EQ(WaitForMultipleObjects(2, withNull, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(SetEvent(nullptr));
    EXPECT_FALSE(CloseHandle(nullptr));
}

class PipeTest : public ::testing::Test
{
protected:
    // Every test starts with a fresh pipe, both ends open. A fatal failure here keeps the test
    // body from running on null handles.
    void SetUp() override { ASSERT_TRUE(CreatePipe(m_read.out(), m_write.out(), nullptr, 0)); }

    // Counts the bytes waiting in the pipe without taking them. A failed peek is recorded as a
    // test failure, but the caller still gets a number and goes on.
    DWORD Available()
    {
        // An unlikely starting value: a peek that succeeded without storing a count would
        // otherwise pass for an empty pipe.
        DWORD available = 12345;
        EXPECT_TRUE(PeekNamedPipe(m_read.get(), nullptr, 0, nullptr, &available, nullptr))
            << "error " << GetLastError();
        return available;
    }

    UniqueHandle m_read;
    UniqueHandle m_write;
};

TEST_F(PipeTest, PeekCountsWithoutTakingAndReadTakes)
{
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(m_write.get(), "hello", 5, &written, nullptr));
    EXPECT_EQ(written, 5u);
    EXPECT_EQ(Available(), 5u);
    EXPECT_EQ(Available(), 5u);
    char buffer[8] = {};
    DWORD read = 0;
    // Asks for 3 of the 5 bytes, so the count afterwards must be 2.
    ASSERT_TRUE(ReadFile(m_read.get(), buffer, 3, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "hel");
    EXPECT_EQ(Available(), 2u);
}

TEST_F(PipeTest, AnEmptyPipeWithoutWritersIsBroken)
{
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(m_write.get(), "ab", 2, &written, nullptr));
    // This is the only write end, so from here on the pipe has no writer. The two bytes already in
    // it must still be delivered before the broken state shows.
    m_write.reset();
    EXPECT_EQ(Available(), 2u) << "data left behind by a closed writer is still there";
    char buffer[4];
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(m_read.get(), buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(read, 2u);

    DWORD available = 0;
    SetLastError(0);
    EXPECT_FALSE(PeekNamedPipe(m_read.get(), nullptr, 0, nullptr, &available, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
    SetLastError(0);
    EXPECT_FALSE(ReadFile(m_read.get(), buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
    // The variable still held 2 from the read that succeeded, so this shows that a failing read
    // sets the count back to zero.
    EXPECT_EQ(read, 0u);
}

TEST_F(PipeTest, AWriteWithoutReadersFailsAndDoesNotKill)
{
    m_read.reset();
    DWORD written = 0;
    SetLastError(0);
    // On POSIX, writing to a pipe without readers raises SIGPIPE, whose default action ends the
    // process. Reaching the next line already proves that this did not happen.
    EXPECT_FALSE(WriteFile(m_write.get(), "x", 1, &written, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
    struct sigaction action {};
    // With a null new action the call only asks for the current one and changes nothing.
    sigaction(SIGPIPE, nullptr, &action);
    EXPECT_EQ(action.sa_handler, SIG_IGN);
}

TEST_F(PipeTest, AWriteLargerThanThePipeArrivesWhole)
{
    // One mebibyte is more than a pipe holds by default, so the write can finish only while the
    // other thread keeps taking data out.
    const std::string sent(1 << 20, 'w');
    std::string received;
    std::thread reader([&] {
        char buffer[4096];
        DWORD read = 0;
        while (ReadFile(m_read.get(), buffer, sizeof buffer, &read, nullptr)) {
            received.append(buffer, read);
        }
    });
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(m_write.get(), sent.data(), DWORD(sent.size()), &written, nullptr));
    EXPECT_EQ(written, sent.size());
    // Closing the write end is what makes the reader's last ReadFile fail and its loop end.
    // Joining before this would wait forever.
    m_write.reset();
    reader.join();
    // The string is filled without a lock by the reader thread, and may be looked at here only
    // because that thread has been joined.
    EXPECT_EQ(received.size(), sent.size());
}

TEST_F(PipeTest, AWriteIntoAFullPipeGivesUpWhenItsStopEventIsSet)
{
    const UniqueHandle stop(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    const std::string sent(1 << 20, 'w'); // more than the pipe holds
    std::atomic<DWORD> written{0};
    // Starts as neither TRUE nor FALSE, so a result that was never stored cannot be mistaken for a
    // refusal.
    std::atomic<int> result{-1};
    std::atomic<DWORD> error{0};
    std::thread writer([&] {
        DWORD count = 0;
        result = WriteFileUntil(m_write.get(), sent.data(), DWORD(sent.size()), &count, stop.get());
        // Taken on the writing thread, straight after the call, because the last error belongs to
        // the thread that made the call.
        error = GetLastError();
        written = count;
    });
    // The writer fills the pipe, then waits for room that never comes.
    ASSERT_TRUE(ChildTesting::Eventually([&] { return Available() > 0; }));
    // Set only once some bytes have arrived, so the write is known to be under way and its count
    // must be above zero. Nobody reads from the pipe, so the bytes in it stay comparable with that
    // count.
    SetEvent(stop.get());
    writer.join();
    EXPECT_EQ(result, FALSE);
    EXPECT_EQ(error, ERROR_OPERATION_ABORTED);
    EXPECT_GT(written.load(), 0u);
    EXPECT_LT(written.load(), sent.size());
    EXPECT_EQ(Available(), written.load()) << "the count must tell what went into the pipe";
}

// Peek serves for counting only: asking it to copy data out as well must fail with an error of its
// own, even on an empty pipe.
TEST_F(PipeTest, PeekingIntoABufferIsRefused)
{
    char buffer[4];
    SetLastError(0);
    EXPECT_FALSE(PeekNamedPipe(m_read.get(), buffer, sizeof buffer, nullptr, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

TEST_F(PipeTest, ADuplicateKeepsThePipeOpenUntilItIsClosedToo)
{
    UniqueHandle copy;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), m_write.get(), GetCurrentProcess(), copy.out(), 0,
                                FALSE, DUPLICATE_SAME_ACCESS));
    // Closes the original write end. The copy alone must now keep the pipe from counting as
    // broken, which is why the peek below succeeds with zero bytes.
    m_write.reset();
    EXPECT_EQ(Available(), 0u) << "the pipe broke while a copy of its write end was open";
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(copy.get(), "z", 1, &written, nullptr));
    EXPECT_EQ(Available(), 1u);
    copy.reset();
    char buffer[2];
    DWORD read = 0;
    // Takes the "z" that was left behind. Only the read after it finds the pipe both empty and
    // without writers.
    EXPECT_TRUE(ReadFile(m_read.get(), buffer, sizeof buffer, &read, nullptr));
    SetLastError(0);
    EXPECT_FALSE(ReadFile(m_read.get(), buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
}

TEST_F(PipeTest, DuplicatingCanCloseTheSource)
{
    // The wrapper has to give up ownership first, or it would close the same handle a second time
    // when the test ends.
    HANDLE source = m_write.release(); // closed by the duplication
    UniqueHandle copy;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), source, GetCurrentProcess(), copy.out(), 0, FALSE,
                                DUPLICATE_CLOSE_SOURCE | DUPLICATE_SAME_ACCESS));
    // If the duplication had left the source open, a write end would remain and the peek below
    // would succeed with zero bytes instead of failing.
    copy.reset();
    DWORD available = 0;
    EXPECT_FALSE(PeekNamedPipe(m_read.get(), nullptr, 0, nullptr, &available, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
}

TEST(HandleTest, HandlesCrossNoProcesses)
{
    UniqueHandle event(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    HANDLE copy = nullptr;
    SetLastError(0);
    // An event stands where process handles belong, so the call must be refused and the output
    // handle left null.
    EXPECT_FALSE(DuplicateHandle(event.get(), event.get(), GetCurrentProcess(), &copy, 0, FALSE,
                                 DUPLICATE_SAME_ACCESS));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(copy, nullptr);
    EXPECT_TRUE(CloseHandle(GetCurrentProcess())) << "the pseudo-handle";
}

// What a thread saw of itself.
struct ThreadProbe {
    DWORD id = 0;                   // written by CreateThread
    std::atomic<DWORD> seen{0};     // the thread's own idea of its identifier
    std::atomic<bool> knewItself{false};
    // True by default, so a probe thread runs straight through. A test that wants to hold the
    // thread clears it before creating the thread.
    std::atomic<bool> mayEnd{true};
};

// Records what the thread sees of itself, waits for permission to end and returns a fixed result.
// The probe lives on the stack of the test, so the test must wait for the thread before it
// returns.
DWORD ProbeThread(void *parameter)
{
    auto *probe = static_cast<ThreadProbe *>(parameter);
    probe->seen = GetCurrentThreadId();
    // The identifier is a plain field read without a lock. This relies on CreateThread storing it
    // before the new thread starts to run.
    probe->knewItself = probe->id == GetCurrentThreadId();
    // Returns at once if the flag is already true, and otherwise sleeps until it is changed and
    // notified.
    probe->mayEnd.wait(false);
    return 7;
}

TEST(ThreadTest, AThreadKnowsItsIdentifierFromItsStartAndEndsWithItsResult)
{
    ThreadProbe probe;
    UniqueHandle thread(CreateThread(nullptr, 0, ProbeThread, &probe, 0, &probe.id));
    ASSERT_NE(thread.get(), nullptr);
    EXPECT_EQ(WaitForSingleObject(thread.get(), INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(probe.knewItself) << "the identifier was stored after the thread began";
    EXPECT_NE(probe.id, 0u);
    EXPECT_NE(probe.id, GetCurrentThreadId());
    DWORD result = 0;
    ASSERT_TRUE(GetExitCodeThread(thread.get(), &result));
    EXPECT_EQ(result, 7u);
}

TEST(ThreadTest, ARunningThreadIsStillActiveAndOutlivesItsHandle)
{
    ThreadProbe probe;
    probe.mayEnd = false;
    UniqueHandle thread(CreateThread(nullptr, 0, ProbeThread, &probe, 0, &probe.id));
    ASSERT_NE(thread.get(), nullptr);
    UniqueHandle copy;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), thread.get(), GetCurrentProcess(), copy.out(), 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    EXPECT_EQ(WaitForSingleObject(thread.get(), 20), WAIT_TIMEOUT);
    DWORD result = 0;
    ASSERT_TRUE(GetExitCodeThread(thread.get(), &result));
    EXPECT_EQ(result, STILL_ACTIVE);
    // The first handle goes while the thread is still held, so the wait and the result below
    // depend on the copy alone.
    thread.reset();
    probe.mayEnd = true;
    // The flag is stored before the notification, because a woken waiter checks the value again
    // and would go back to sleep if it were still false.
    probe.mayEnd.notify_all();
    EXPECT_EQ(WaitForSingleObject(copy.get(), INFINITE), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeThread(copy.get(), &result));
    EXPECT_EQ(result, 7u);
}

TEST(ThreadTest, ThreadIdentifiersDiffer)
{
    std::vector<DWORD> ids;
    for (int i = 0; i < 4; ++i) {
        ThreadProbe probe;
        UniqueHandle thread(CreateThread(nullptr, 0, ProbeThread, &probe, 0, &probe.id));
        WaitForSingleObject(thread.get(), INFINITE);
        // Safe to collect here because the wait has ended. The threads run one after another, so
        // an identifier reused as soon as its thread is gone would show up as a duplicate below.
        ids.push_back(probe.seen);
    }
    ids.push_back(GetCurrentThreadId());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_NE(ids[i], 0u);
        // Compares each identifier with the earlier ones only, so the five values give ten pairs,
        // each checked once.
        for (std::size_t j = 0; j < i; ++j) {
            EXPECT_NE(ids[i], ids[j]) << "threads " << i << " and " << j;
        }
    }
}

} // namespace
