// The owner's side of the X selection protocol without an X server: what it
// answers to each target, a small text in one property, a large one by INCR
// in chunks no larger than the limit with memory bounded by about two of
// them, several requestors at once, requestors that stall or go away, and a
// text that goes away under a transfer. Latin-1 for STRING, however the
// text is cut.

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/qt/Latin1Encoder.h"
#include "platform/qt/SelectionTransfers.h"

using namespace std::chrono_literals;

namespace {

// Latin-1 of a whole text, made in one call.
std::string Latin1(const std::string &utf8)
{
    Latin1Encoder encoder;
    QByteArray out;
    encoder.Encode(utf8.data(), utf8.size(), true, out);
    return out.toStdString();
}

struct Latin1Case {
    const char *name;
    std::string utf8;
    std::string latin1;
};

class Latin1EncoderTest : public ::testing::TestWithParam<Latin1Case>
{
};

TEST_P(Latin1EncoderTest, GivesLatin1WithAQuestionMarkForWhatItCannotHoldHoweverTheTextIsCut)
{
    const Latin1Case &c = GetParam();
    EXPECT_EQ(Latin1(c.utf8), c.latin1);
    // Cut in two at every place, as chunks of a transfer cut it.
    for (std::size_t cut = 0; cut <= c.utf8.size(); ++cut) {
        Latin1Encoder encoder;
        QByteArray out;
        encoder.Encode(c.utf8.data(), cut, false, out);
        encoder.Encode(c.utf8.data() + cut, c.utf8.size() - cut, true, out);
        EXPECT_EQ(out.toStdString(), c.latin1) << "cut after " << cut << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Latin1EncoderTest,
    ::testing::Values(Latin1Case{"Ascii", "ls -l\n", "ls -l\n"}, Latin1Case{"LatinLetters", "caf\xC3\xA9 \xC3\xBF", "caf\xE9 \xFF"},
                      Latin1Case{"PastLatin1", "5 \xE2\x82\xAC \xE6\xBC\xA2 \xF0\x9F\x98\x80!", "5 ? ? ?!"},
                      Latin1Case{"LoneContinuation", "a\x80z", "a?z"},
                      Latin1Case{"Overlong", "\xC0\xAF\xE0\x80\xAF", "?????"},
                      Latin1Case{"Surrogate", "\xED\xA0\x80x", "???x"},
                      Latin1Case{"PastUnicode", "\xF4\x90\x80\x80", "????"},
                      Latin1Case{"CutShortInside", "\xC3(\xE2\x82(", "?(?("},
                      Latin1Case{"CutShortAtTheEnd", "ab\xE2\x82", "ab?"}),
    [](const ::testing::TestParamInfo<Latin1Case> &info) { return std::string(info.param.name); });

// The server as the owner sees it: what was set, sent and watched.
struct Call {
    enum Kind { Property, Notify, Watch } kind = Property;
    std::uint32_t window = 0;
    std::uint32_t property = 0; // Notify: None when refused
    std::uint32_t type = 0;
    int format = 0;
    std::string bytes;
    std::vector<std::uint32_t> items; // format 32
    bool bWatch = false;
    std::uint32_t target = 0;
};

class RecordingWire : public SelectionWire
{
public:
    void SetProperty(std::uint32_t window, std::uint32_t property, std::uint32_t type, int format, const void *data,
                     std::uint32_t count) override
    {
        Call call;
        call.kind = Call::Property;
        call.window = window;
        call.property = property;
        call.type = type;
        call.format = format;
        if (format == 8) {
            call.bytes.assign(static_cast<const char *>(data), count);
        } else {
            const auto *items = static_cast<const std::uint32_t *>(data);
            call.items.assign(items, items + count);
        }
        calls.push_back(call);
    }
    void Notify(const SelectionRequest &request, std::uint32_t property) override
    {
        Call call;
        call.kind = Call::Notify;
        call.window = request.requestor;
        call.property = property;
        call.target = request.target;
        calls.push_back(call);
    }
    void Watch(std::uint32_t window, bool watch) override
    {
        Call call;
        call.kind = Call::Watch;
        call.window = window;
        call.bWatch = watch;
        calls.push_back(call);
    }

    // The calls made since the last look, which are forgotten.
    std::vector<Call> Take() { return std::exchange(calls, {}); }

    std::vector<Call> calls;
};

// What the readers of one text have done, shared with the test.
struct ReadLog {
    std::size_t bytesRead = 0;
    qsizetype largestHeld = 0; // the most that `out` held after a read
    bool bLose = false;        // the text goes away at the next read
};

// Reads a text in pieces, as the pane's store keeps it: whole pieces until
// `out` holds the limit, so that a read may go past it by a piece.
class PieceReader : public SelectionReader
{
public:
    PieceReader(std::string text, std::size_t piece, std::shared_ptr<ReadLog> log)
        : m_text(std::move(text))
        , m_piece(piece)
        , m_log(std::move(log))
    {
    }
    std::uint64_t Size() const override { return m_text.size(); }
    Progress Read(std::chrono::nanoseconds, QByteArray &out, qsizetype limit) override
    {
        if (m_log->bLose) {
            return Progress::Lost;
        }
        // A few pieces a call, so that a chunk takes several steps.
        for (int pieces = 0; pieces < 3 && m_at < m_text.size() && out.size() < limit; ++pieces) {
            const std::size_t size = std::min(m_piece, m_text.size() - m_at);
            out.append(m_text.data() + m_at, qsizetype(size));
            m_at += size;
            m_log->bytesRead += size;
        }
        m_log->largestHeld = std::max(m_log->largestHeld, out.size());
        return m_at == m_text.size() ? Progress::Done : Progress::More;
    }

private:
    std::string m_text;
    std::size_t m_piece;
    std::size_t m_at = 0;
    std::shared_ptr<ReadLog> m_log;
};

// Lines of text with characters of one to four bytes, `size` bytes long.
std::string MixedText(std::size_t size)
{
    static const std::string kWords[] = {"plain ", "caf\xC3\xA9 ", "\xE2\x82\xAC", "\xE6\xBC\xA2\xE5\xAD\x97 ",
                                         "\xF0\x9F\x98\x80", "\n"};
    std::string text;
    std::uint32_t state = 12345;
    while (text.size() < size) {
        state = state * 1103515245u + 12345u;
        text += kWords[(state >> 16) % std::size(kWords)];
    }
    text.resize(size);
    return text;
}

constexpr std::uint32_t kPrimary = 1;
constexpr std::uint32_t kOtherSelection = 69;
constexpr std::uint32_t kOwnedSince = 5000;
constexpr std::uint32_t kProperty = 300;
constexpr std::uint32_t kRequestor = 0x600001;

SelectionAtoms Atoms()
{
    SelectionAtoms atoms;
    atoms.selection = kPrimary;
    atoms.string = 31;
    atoms.atom = 4;
    atoms.integer = 19;
    atoms.targets = 100;
    atoms.timestamp = 101;
    atoms.multiple = 102;
    atoms.incr = 103;
    atoms.utf8String = 104;
    atoms.textPlainUtf8 = 105;
    atoms.text = 106;
    return atoms;
}

class SelectionTransfersTest : public ::testing::Test
{
protected:
    static constexpr std::size_t kChunk = 1000;
    static constexpr std::size_t kPiece = 64;

    SelectionTransfersTest() { MakeTransfers(); }

    void MakeTransfers(SelectionTransfers::Limits limits = DefaultLimits())
    {
        m_transfers.reset();
        m_transfers = std::make_unique<SelectionTransfers>(m_wire, m_atoms, limits);
        m_wire.Take();
    }

    static SelectionTransfers::Limits DefaultLimits()
    {
        SelectionTransfers::Limits limits;
        limits.chunkBytes = kChunk;
        limits.propertyBytes = 10 * kChunk;
        limits.stall = 10s;
        limits.maxTransfers = 4;
        return limits;
    }

    // Offers `text`; each request reads it afresh.
    void Offer(const std::string &text)
    {
        m_log = std::make_shared<ReadLog>();
        m_transfers->Own([text, log = m_log] { return std::make_unique<PieceReader>(text, kPiece, log); },
                         kOwnedSince);
    }

    void Ask(std::uint32_t target, std::uint32_t requestor = kRequestor, std::uint32_t property = kProperty,
             SelectionTransfers::Requestor who = SelectionTransfers::Requestor::OtherClient, std::uint32_t time = 0,
             std::uint32_t selection = kPrimary)
    {
        m_transfers->Request({requestor, selection, target, property, time}, who, m_now);
    }

    void WorkUntilIdle()
    {
        for (int step = 0; step < 100000 && m_transfers->HasWork(); ++step) {
            m_transfers->Work(1ms, m_now);
        }
    }

    // Plays the requestor of an INCR transfer to its end: deletes the
    // property after each chunk and gathers them. Nothing if the transfer
    // does not end in the chunk of no bytes.
    std::optional<std::string> ReadIncrementally(std::uint32_t requestor = kRequestor, std::uint32_t type = 0)
    {
        std::string text;
        for (int chunk = 0; chunk < 100000; ++chunk) {
            m_transfers->PropertyDeleted(requestor, kProperty, m_now);
            WorkUntilIdle();
            std::vector<Call> calls = m_wire.Take();
            const auto property = std::find_if(calls.begin(), calls.end(), [&](const Call &call) {
                return call.kind == Call::Property && call.window == requestor && call.format == 8;
            });
            if (property == calls.end()) {
                return std::nullopt;
            }
            EXPECT_LE(property->bytes.size(), kChunk);
            if (type != 0) {
                EXPECT_EQ(property->type, type);
            }
            if (property->bytes.empty()) {
                return text;
            }
            text += property->bytes;
        }
        return std::nullopt;
    }

    RecordingWire m_wire;
    const SelectionAtoms m_atoms = Atoms();
    std::unique_ptr<SelectionTransfers> m_transfers;
    std::shared_ptr<ReadLog> m_log;
    SelectionTransfers::Clock::time_point m_now = SelectionTransfers::Clock::now();
};

TEST_F(SelectionTransfersTest, TargetsAndTimestampAreAnsweredAtOnce)
{
    Offer("text");
    Ask(m_atoms.targets);
    std::vector<Call> calls = m_wire.Take();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, Call::Property);
    EXPECT_EQ(calls[0].type, m_atoms.atom);
    EXPECT_EQ(calls[0].items, (std::vector<std::uint32_t>{m_atoms.targets, m_atoms.timestamp, m_atoms.utf8String,
                                                          m_atoms.textPlainUtf8, m_atoms.string, m_atoms.text}));
    EXPECT_EQ(calls[1].kind, Call::Notify);
    EXPECT_EQ(calls[1].property, kProperty);

    Ask(m_atoms.timestamp);
    calls = m_wire.Take();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].type, m_atoms.integer);
    EXPECT_EQ(calls[0].items, std::vector<std::uint32_t>{kOwnedSince});
}

struct RefusalCase {
    const char *name;
    std::uint32_t target;
    std::uint32_t selection;
    std::uint32_t time;
    bool bOwned;
};

class SelectionRefusalTest : public SelectionTransfersTest, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(SelectionRefusalTest, IsRefusedWithNoPropertySet)
{
    const RefusalCase &c = GetParam();
    Offer("text");
    if (!c.bOwned) {
        m_transfers->Disown();
    }
    const std::uint32_t target = c.target == 0 ? m_atoms.multiple : c.target;
    Ask(target, kRequestor, kProperty, SelectionTransfers::Requestor::OtherClient, c.time, c.selection);
    WorkUntilIdle();
    const std::vector<Call> calls = m_wire.Take();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, Call::Notify);
    EXPECT_EQ(calls[0].property, 0u);
    EXPECT_EQ(calls[0].target, target);
    EXPECT_EQ(m_transfers->Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, SelectionRefusalTest,
                         ::testing::Values(RefusalCase{"Multiple", 0, kPrimary, 0, true},
                                           RefusalCase{"UnknownTarget", 777, kPrimary, 0, true},
                                           RefusalCase{"OtherSelection", 104, kOtherSelection, 0, true},
                                           RefusalCase{"AskedBeforeItWasOurs", 104, kPrimary, kOwnedSince - 1, true},
                                           RefusalCase{"TakenByAnotherClient", 104, kPrimary, 0, false}),
                         [](const ::testing::TestParamInfo<RefusalCase> &info) { return std::string(info.param.name); });

struct TextCase {
    const char *name;
    std::uint32_t target;
    std::uint32_t type; // of the property
    bool bLatin1;
};

class SelectionTextTest : public SelectionTransfersTest, public ::testing::WithParamInterface<TextCase>
{
};

TEST_P(SelectionTextTest, ASmallTextGoesInOneProperty)
{
    const TextCase &c = GetParam();
    const std::string text = MixedText(kChunk);
    Offer(text);
    Ask(c.target, kRequestor, 0); // no property: the target is one
    WorkUntilIdle();
    const std::vector<Call> calls = m_wire.Take();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, Call::Property);
    EXPECT_EQ(calls[0].property, c.target);
    EXPECT_EQ(calls[0].type, c.type);
    EXPECT_EQ(calls[0].format, 8);
    EXPECT_EQ(calls[0].bytes, c.bLatin1 ? Latin1(text) : text);
    EXPECT_EQ(calls[1].kind, Call::Notify);
    EXPECT_EQ(calls[1].property, c.target);
    EXPECT_EQ(m_transfers->Count(), 0u);
}

TEST_P(SelectionTextTest, ALargeTextGoesByIncrInChunksWithAboutTwoChunksHeld)
{
    const TextCase &c = GetParam();
    const std::string text = MixedText(20 * kChunk + 123);
    Offer(text);
    Ask(c.target);
    std::vector<Call> calls = m_wire.Take();
    // Watched before the property says INCR, then told.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, Call::Watch);
    EXPECT_TRUE(calls[0].bWatch);
    EXPECT_EQ(calls[1].type, m_atoms.incr);
    ASSERT_EQ(calls[1].items.size(), 1u);
    EXPECT_EQ(calls[1].items[0], c.bLatin1 ? text.size() / 4 : text.size()) << "a lower bound of the size";
    EXPECT_EQ(calls[2].kind, Call::Notify);
    EXPECT_EQ(calls[2].property, kProperty);

    // Until the requestor deletes the property, one chunk is made ahead.
    WorkUntilIdle();
    EXPECT_LE(m_log->bytesRead, kChunk + 3 * kPiece);

    const std::optional<std::string> read = ReadIncrementally(kRequestor, c.type);
    ASSERT_TRUE(read) << "the transfer did not end in a chunk of no bytes";
    EXPECT_EQ(*read, c.bLatin1 ? Latin1(text) : text);
    EXPECT_LE(m_log->largestHeld, qsizetype(kChunk + 3 * kPiece));
    EXPECT_EQ(m_transfers->Count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Targets, SelectionTextTest,
                         ::testing::Values(TextCase{"Utf8String", 104, 104, false},
                                           TextCase{"TextPlainUtf8", 105, 105, false},
                                           TextCase{"Text", 106, 104, false}, TextCase{"String", 31, 31, true}),
                         [](const ::testing::TestParamInfo<TextCase> &info) { return std::string(info.param.name); });

TEST_F(SelectionTransfersTest, TheRequestorIsNoLongerWatchedOnceItsTransferEnds)
{
    Offer(MixedText(3 * kChunk));
    Ask(m_atoms.utf8String);
    std::vector<Call> log;
    bool bEnded = false;
    for (int chunk = 0; chunk < 10 && !bEnded; ++chunk) {
        m_transfers->PropertyDeleted(kRequestor, kProperty, m_now);
        WorkUntilIdle();
        for (const Call &call : m_wire.Take()) {
            bEnded = bEnded || (call.kind == Call::Property && call.format == 8 && call.bytes.empty());
            log.push_back(call);
        }
    }
    ASSERT_TRUE(bEnded);
    // The chunk of no bytes, then the watch on its window ends.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2].kind, Call::Property);
    EXPECT_EQ(log.back().kind, Call::Watch);
    EXPECT_FALSE(log.back().bWatch);
    EXPECT_EQ(log.back().window, kRequestor);
    EXPECT_FALSE(m_transfers->Involves(kRequestor));
}

TEST_F(SelectionTransfersTest, SeveralRequestorsAreServedAtOnceEachWithItsOwnText)
{
    const std::string first = MixedText(7 * kChunk + 5);
    Offer(first);
    Ask(m_atoms.utf8String, kRequestor);
    Ask(m_atoms.string, kRequestor + 1);
    // The selection changes: the transfers under way keep what they were
    // asked for, a new request gets the new text.
    const std::string second = "second selection";
    Offer(second);
    Ask(m_atoms.utf8String, kRequestor + 2);
    m_wire.Take();

    std::string a, b;
    bool aDone = false, bDone = false;
    for (int round = 0; round < 1000 && !(aDone && bDone); ++round) {
        if (!aDone) {
            m_transfers->PropertyDeleted(kRequestor, kProperty, m_now);
        }
        if (!bDone) {
            m_transfers->PropertyDeleted(kRequestor + 1, kProperty, m_now);
        }
        WorkUntilIdle();
        for (const Call &call : m_wire.Take()) {
            if (call.kind != Call::Property) {
                if (call.kind == Call::Notify && call.window == kRequestor + 2) {
                    EXPECT_EQ(call.property, kProperty);
                }
                continue;
            }
            if (call.window == kRequestor) {
                aDone = call.bytes.empty();
                a += call.bytes;
            } else if (call.window == kRequestor + 1) {
                bDone = call.bytes.empty();
                b += call.bytes;
            } else {
                EXPECT_EQ(call.window, kRequestor + 2);
                EXPECT_EQ(call.bytes, second);
            }
        }
    }
    EXPECT_TRUE(aDone && bDone);
    EXPECT_EQ(a, first);
    EXPECT_EQ(b, Latin1(first));
    EXPECT_EQ(m_transfers->Count(), 0u);
}

TEST_F(SelectionTransfersTest, ARequestorThatStallsIsDroppedAndOneThatGoesAwayIsLeftAlone)
{
    Offer(MixedText(5 * kChunk));
    Ask(m_atoms.utf8String, kRequestor);
    Ask(m_atoms.utf8String, kRequestor + 1);
    m_transfers->PropertyDeleted(kRequestor, kProperty, m_now);
    m_transfers->PropertyDeleted(kRequestor + 1, kProperty, m_now);
    WorkUntilIdle();
    m_wire.Take();

    // One window is destroyed: its transfer ends without a request about it.
    m_transfers->WindowGone(kRequestor + 1);
    EXPECT_TRUE(m_wire.Take().empty());
    EXPECT_TRUE(m_transfers->Involves(kRequestor));
    EXPECT_FALSE(m_transfers->Involves(kRequestor + 1));

    // The other reads no further: it is dropped once it has been still for
    // the stall time, and no longer watched.
    EXPECT_TRUE(m_transfers->DropStalled(m_now + 9s));
    EXPECT_EQ(m_transfers->Count(), 1u);
    EXPECT_FALSE(m_transfers->DropStalled(m_now + 11s));
    const std::vector<Call> calls = m_wire.Take();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, Call::Watch);
    EXPECT_FALSE(calls[0].bWatch);
    EXPECT_FALSE(m_transfers->PropertyDeleted(kRequestor, kProperty, m_now + 12s));
}

TEST_F(SelectionTransfersTest, ATextThatGoesAwayIsNeverSentAsIfWhole)
{
    // Waiting for one property: refused.
    Offer(MixedText(kChunk / 2));
    m_log->bLose = true;
    Ask(m_atoms.utf8String);
    WorkUntilIdle();
    std::vector<Call> calls = m_wire.Take();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, Call::Notify);
    EXPECT_EQ(calls[0].property, 0u);

    // By INCR: it stops, without the chunk of no bytes that would say the
    // text is all there.
    Offer(MixedText(10 * kChunk));
    Ask(m_atoms.utf8String);
    m_transfers->PropertyDeleted(kRequestor, kProperty, m_now);
    WorkUntilIdle();
    m_wire.Take();
    m_log->bLose = true;
    m_transfers->PropertyDeleted(kRequestor, kProperty, m_now);
    WorkUntilIdle();
    calls = m_wire.Take();
    EXPECT_EQ(m_transfers->Count(), 0u);
    for (const Call &call : calls) {
        EXPECT_FALSE(call.kind == Call::Property && call.bytes.empty()) << "an end of the text was sent";
    }
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().kind, Call::Watch);
    EXPECT_FALSE(calls.back().bWatch);

    // A source with nothing left offers nothing.
    m_transfers->Own([] { return std::unique_ptr<SelectionReader>(); }, kOwnedSince);
    Ask(m_atoms.string);
    calls = m_wire.Take();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].property, 0u);
}

TEST_F(SelectionTransfersTest, ThisProcessIsAnsweredBeforeTheRequestReturnsInOneProperty)
{
    // Past a chunk, within what one property holds.
    const std::string text = MixedText(5 * kChunk);
    Offer(text);
    Ask(m_atoms.utf8String, kRequestor, kProperty, SelectionTransfers::Requestor::ThisProcess);
    std::vector<Call> calls = m_wire.Take();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].bytes, text);
    EXPECT_EQ(calls[1].property, kProperty);
    EXPECT_EQ(m_transfers->Count(), 0u);

    // Past what one property holds: refused, since INCR cannot reach it.
    Offer(MixedText(10 * kChunk + 1));
    Ask(m_atoms.utf8String, kRequestor, kProperty, SelectionTransfers::Requestor::ThisProcess);
    calls = m_wire.Take();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].property, 0u);
}

TEST_F(SelectionTransfersTest, TransfersAreBoundedAndARepeatedRequestReplacesTheFirst)
{
    Offer(MixedText(5 * kChunk));
    for (std::uint32_t i = 0; i < 4; ++i) {
        Ask(m_atoms.utf8String, kRequestor + i);
    }
    EXPECT_EQ(m_transfers->Count(), 4u);
    m_wire.Take();
    Ask(m_atoms.utf8String, kRequestor + 4);
    std::vector<Call> calls = m_wire.Take();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].property, 0u) << "a fifth transfer at once was taken";

    // The same window into the same property: the first transfer is given up.
    Ask(m_atoms.string, kRequestor);
    EXPECT_EQ(m_transfers->Count(), 4u);
    const std::optional<std::string> read = ReadIncrementally(kRequestor, m_atoms.string);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, Latin1(MixedText(5 * kChunk)));
}

} // namespace
