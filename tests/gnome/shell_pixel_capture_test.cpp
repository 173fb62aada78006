// The GNOME Shell pixel reader's client against a fake reader on a private
// session bus (tests/portal/run-with-private-bus): the fake is a second
// connection of this process that owns the extension's name and answers
// ReadArea as the test scripts it. It answers from a thread of its own, so a
// drop that waits outside the event loop still gets its answer.
#include "platform/gnome/shell_pixel_capture.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <deque>
#include <mutex>
#include <optional>
#include <ostream>
#include <vector>

#include "colour/colour_value.h"

namespace {

using colour::Compose;
using platform::CapturedSample;
using platform::kInvalidPixel;
using platform::ScreenPoint;
using platform::ScreenRect;
using platform::ShellPixelCapture;

constexpr int kWait = 10000;  // ms: a generous time-out, not a measure

template <typename Condition>
[[nodiscard]] bool WaitFor(Condition condition) {
    return QTest::qWaitFor(condition, kWait);
}

// The colour the fake's screen has at (x, y).
constexpr colour::ColorValue ScreenColour(int x, int y) { return Compose(x % 256, y % 256, 7); }

// What the fake does with one ReadArea call.
struct Behaviour {
    enum class Kind { Answer, Refuse, Hold } kind = Kind::Answer;
    QString error;  // for Refuse: the D-Bus error name
};

const QString kReaderError = QStringLiteral("example.quarnel.Tintovo.PixelReader.Error.");

class FakeReader final : public QDBusVirtualObject {
public:
    FakeReader() : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake")) {
        thread_.start();
        moveToThread(&thread_);  // calls reach the object in its thread
    }
    ~FakeReader() override {
        Leave();
        thread_.quit();
        thread_.wait();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake"));
    }
    FakeReader(const FakeReader&) = delete;
    FakeReader& operator=(const FakeReader&) = delete;

    bool Own() {
        return bus_.registerVirtualObject(QString::fromLatin1(ShellPixelCapture::kPath), this) &&
               bus_.registerService(QString::fromLatin1(ShellPixelCapture::kService));
    }
    void Leave() {
        bus_.unregisterService(QString::fromLatin1(ShellPixelCapture::kService));
        bus_.unregisterObject(QString::fromLatin1(ShellPixelCapture::kPath));
    }
    // The next calls' behaviours; once they are used up, every call is answered.
    void Script(std::vector<Behaviour> behaviours) {
        const std::lock_guard lock(mutex_);
        script_.assign(behaviours.begin(), behaviours.end());
    }
    [[nodiscard]] std::vector<ScreenPoint> Asked() const {
        const std::lock_guard lock(mutex_);
        return asked_;
    }
    [[nodiscard]] int Held() const {
        const std::lock_guard lock(mutex_);
        return static_cast<int>(held_.size());
    }
    // Answers the oldest call held.
    void AnswerHeld() {
        QDBusMessage call;
        {
            const std::lock_guard lock(mutex_);
            call = held_.front();
            held_.pop_front();
        }
        bus_.send(AreaReply(call));
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == QLatin1String("Flush")) {
            connection.send(message.createReply());
            return true;
        }
        if (message.member() != QLatin1String("ReadArea") ||
            message.signature() != QLatin1String("ii")) {
            return false;
        }
        Behaviour behaviour;
        {
            const std::lock_guard lock(mutex_);
            asked_.push_back(
                {message.arguments().at(0).toInt(), message.arguments().at(1).toInt()});
            if (!script_.empty()) {
                behaviour = script_.front();
                script_.pop_front();
            }
            if (behaviour.kind == Behaviour::Kind::Hold) {
                message.setDelayedReply(true);
                held_.push_back(message);
                return true;
            }
        }
        message.setDelayedReply(true);
        connection.send(behaviour.kind == Behaviour::Kind::Refuse
                            ? message.createErrorReply(behaviour.error, QStringLiteral("no"))
                            : AreaReply(message));
        return true;
    }

private:
    // The 11 x 11 square around the point asked, as the extension gives it.
    static QDBusMessage AreaReply(const QDBusMessage& call) {
        const int x = call.arguments().at(0).toInt();
        const int y = call.arguments().at(1).toInt();
        const int left = x - 5;
        const int top = y - 5;
        QByteArray rgb;
        for (int row = top; row < top + 11; ++row) {
            for (int column = left; column < left + 11; ++column) {
                const colour::ColorValue c = ScreenColour(column, row);
                rgb.append(static_cast<char>(colour::ChannelOf(c, colour::Channel::Red)));
                rgb.append(static_cast<char>(colour::ChannelOf(c, colour::Channel::Green)));
                rgb.append(static_cast<char>(colour::ChannelOf(c, colour::Channel::Blue)));
            }
        }
        return call.createReply({left, top, 11, 11, rgb});
    }

    QThread thread_;
    QDBusConnection bus_;
    mutable std::mutex mutex_;
    std::deque<Behaviour> script_;
    std::vector<ScreenPoint> asked_;
    std::deque<QDBusMessage> held_;
};

constexpr ScreenPoint kPointer{300, 200};

// Everything the client's connection sent before has reached the fake, and every
// answer the bus had for the client before is taken in: the bus keeps one
// sender's messages in order, and the answers come before this one's.
void Flush() {
    (void)QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QString::fromLatin1(ShellPixelCapture::kService),
                                       QString::fromLatin1(ShellPixelCapture::kPath),
                                       QStringLiteral("test.Fake"), QStringLiteral("Flush")),
        QDBus::Block, kWait);
    QCoreApplication::processEvents();
}

// The same where no fake owns the name: the bus itself answers.
void FlushBus() {
    (void)QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")),
        QDBus::Block, kWait);
    QCoreApplication::processEvents();
}

class ShellPixelCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run it on a private bus";
    }
    // The reader up, a capture that has found it, and a drag begun at kPointer.
    void StartDrag() {
        ASSERT_TRUE(fake_.Own());
        capture_.emplace();
        ASSERT_TRUE(WaitFor([&] { return capture_->Available(); }));
        capture_->BeginDrag(kPointer);
    }
    // Ticks at `pointer` until the read there is taken from an answer.
    CapturedSample ReadWhenAnswered(ScreenPoint pointer) {
        CapturedSample sample;
        (void)WaitFor([&] {
            sample = capture_->Read(pointer);
            return sample.status == CapturedSample::Status::Read;
        });
        return sample;
    }

    FakeReader fake_;
    std::optional<ShellPixelCapture> capture_;
};

TEST_F(ShellPixelCaptureTest, ReadsThePixelAndAreaAroundThePointer) {
    ASSERT_NO_FATAL_FAILURE(StartDrag());
    const CapturedSample sample = ReadWhenAnswered(kPointer);
    ASSERT_EQ(sample.status, CapturedSample::Status::Read);
    EXPECT_EQ(sample.colour, ScreenColour(kPointer.x, kPointer.y));
    for (const auto& [dx, dy] : {std::pair{-5, -5}, {5, 5}, {0, 3}, {-2, 4}}) {
        EXPECT_EQ(sample.area.At(dx, dy), ScreenColour(kPointer.x + dx, kPointer.y + dy))
            << dx << ", " << dy;
    }
    // A pointer that moved within the area reads from it at once.
    const CapturedSample moved = capture_->Read({kPointer.x + 3, kPointer.y - 2});
    EXPECT_EQ(moved.status, CapturedSample::Status::Read);
    EXPECT_EQ(moved.colour, ScreenColour(kPointer.x + 3, kPointer.y - 2));
    EXPECT_EQ(moved.area.At(2, 0), ScreenColour(kPointer.x + 5, kPointer.y - 2));
    EXPECT_EQ(moved.area.At(3, 0), kInvalidPixel);  // beyond what was read
}

TEST_F(ShellPixelCaptureTest, NothingIsReadOutsideADrag) {
    ASSERT_TRUE(fake_.Own());
    ShellPixelCapture capture;
    ASSERT_TRUE(WaitFor([&] { return capture.Available(); }));
    EXPECT_EQ(capture.Read(kPointer).status, CapturedSample::Status::NotCaptured);
    Flush();
    EXPECT_TRUE(fake_.Asked().empty());
    EXPECT_FALSE(capture.WaitForDesktop(100));
}

TEST_F(ShellPixelCaptureTest, OneReadIsInFlightAtATime) {
    fake_.Script({{Behaviour::Kind::Hold, {}}});
    ASSERT_NO_FATAL_FAILURE(StartDrag());
    ASSERT_TRUE(WaitFor([&] { return fake_.Held() == 1; }));
    for (int x = 0; x < 20; ++x) {
        EXPECT_EQ(capture_->Read({kPointer.x + 20 * x, kPointer.y}).status,
                  CapturedSample::Status::NotCaptured);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(fake_.Asked().size(), 1u);
    fake_.AnswerHeld();
    // The answer for the old place comes back, and the next read asks where the pointer is now.
    const ScreenPoint now{kPointer.x + 400, kPointer.y};
    EXPECT_EQ(ReadWhenAnswered(now).colour, ScreenColour(now.x, now.y));
    const std::vector<ScreenPoint> asked = fake_.Asked();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1], now);
}

// Refusals of one read leave the reader there; the next read asks again.
class Refusals : public ShellPixelCaptureTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(Refusals, LoseOneReadOnly) {
    fake_.Script({{Behaviour::Kind::Refuse, kReaderError + QLatin1String(GetParam())}});
    ASSERT_NO_FATAL_FAILURE(StartDrag());
    const CapturedSample sample = ReadWhenAnswered(kPointer);
    EXPECT_EQ(sample.colour, ScreenColour(kPointer.x, kPointer.y));
    EXPECT_TRUE(capture_->Available());
    EXPECT_EQ(capture_->ReadsRefused(), 1);
}

INSTANTIATE_TEST_SUITE_P(ShellPixelCapture, Refusals,
                         ::testing::Values("NotAtPointer", "OutOfRange", "Busy", "Failed"));

// Errors that say nobody serves the reader end it for good.
struct GoneCase {
    const char* name;
    QString error;
};
void PrintTo(const GoneCase& c, std::ostream* out) { *out << c.name; }

class Gone : public ShellPixelCaptureTest, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(Gone, EndsTheRoute) {
    fake_.Script({{Behaviour::Kind::Refuse, GetParam().error}});
    ASSERT_NO_FATAL_FAILURE(StartDrag());
    ASSERT_TRUE(WaitFor([&] {
        (void)capture_->Read(kPointer);
        return !capture_->Connected();
    }));
    EXPECT_FALSE(capture_->Available());
    EXPECT_EQ(capture_->Read(kPointer).status, CapturedSample::Status::Unavailable);
    const std::size_t asked = fake_.Asked().size();
    capture_->EndDrag();
    capture_->BeginDrag(kPointer);
    (void)capture_->Read(kPointer);
    Flush();
    EXPECT_EQ(fake_.Asked().size(), asked);  // never asked again
}

INSTANTIATE_TEST_SUITE_P(
    ShellPixelCapture, Gone,
    ::testing::Values(
        GoneCase{"ServiceUnknown", QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown")},
        GoneCase{"UnknownObject", QStringLiteral("org.freedesktop.DBus.Error.UnknownObject")},
        GoneCase{"UnknownMethod", QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod")}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(ShellPixelCaptureTest, TheNameLostMidDragEndsTheRoute) {
    ASSERT_NO_FATAL_FAILURE(StartDrag());
    ASSERT_EQ(ReadWhenAnswered(kPointer).status, CapturedSample::Status::Read);
    QSignalSpy lost(&*capture_, &ShellPixelCapture::Lost);
    fake_.Leave();
    ASSERT_TRUE(WaitFor([&] { return !capture_->Connected(); }));
    EXPECT_EQ(lost.count(), 1);
    EXPECT_EQ(capture_->Read(kPointer).status, CapturedSample::Status::Unavailable);
    EXPECT_FALSE(capture_->WaitForDesktop(100));
}

TEST_F(ShellPixelCaptureTest, NoOwnerAtTheStartIsNotAvailableUntilOneComes) {
    ShellPixelCapture capture;
    FlushBus();  // the owner check's answer is in
    EXPECT_FALSE(capture.Available());
    EXPECT_TRUE(capture.Connected());
    capture.BeginDrag(kPointer);
    EXPECT_FALSE(capture.Dragging());
    ASSERT_TRUE(fake_.Own());
    EXPECT_TRUE(WaitFor([&] { return capture.Available(); }));
}

TEST_F(ShellPixelCaptureTest, ReadsTimingOutThreeTimesRunningEndTheRoute) {
    fake_.Script(
        {{Behaviour::Kind::Hold, {}}, {Behaviour::Kind::Hold, {}}, {Behaviour::Kind::Hold, {}}});
    ASSERT_NO_FATAL_FAILURE(StartDrag());
    ASSERT_TRUE(WaitFor([&] {
        (void)capture_->Read(kPointer);
        return capture_->ReadsRefused() == 2;
    }));
    EXPECT_TRUE(capture_->Available());  // two are not yet gone
    ASSERT_TRUE(WaitFor([&] {
        (void)capture_->Read(kPointer);
        return !capture_->Connected();
    }));
    EXPECT_EQ(capture_->ReadsRefused(), 3);
}

TEST_F(ShellPixelCaptureTest, AnAnswerForAnEndedDragIsIgnored) {
    fake_.Script({{Behaviour::Kind::Hold, {}}});
    ASSERT_NO_FATAL_FAILURE(StartDrag());
    ASSERT_TRUE(WaitFor([&] { return fake_.Held() == 1; }));
    capture_->EndDrag();
    capture_->BeginDrag(kPointer);  // waits for the read in flight
    fake_.AnswerHeld();
    ASSERT_TRUE(WaitFor([&] { return !capture_->ReadInFlight(); }));
    EXPECT_EQ(capture_->Peek(kPointer).status, CapturedSample::Status::NotCaptured);
    EXPECT_EQ(ReadWhenAnswered(kPointer).colour, ScreenColour(kPointer.x, kPointer.y));
    EXPECT_EQ(fake_.Asked().size(), 2u);
}

TEST_F(ShellPixelCaptureTest, ADropWaitsForItsPixelOutsideTheEventLoop) {
    fake_.Script({{Behaviour::Kind::Hold, {}}});
    ASSERT_NO_FATAL_FAILURE(StartDrag());
    ASSERT_TRUE(WaitFor([&] { return fake_.Held() == 1; }));
    EXPECT_FALSE(capture_->WaitForDesktop(100));  // held: nothing came
    fake_.AnswerHeld();
    EXPECT_TRUE(capture_->WaitForDesktop(kWait));
    EXPECT_EQ(capture_->Peek(kPointer).colour, ScreenColour(kPointer.x, kPointer.y));
    // With nothing in flight it asks at the pointer, and waits for that.
    const ScreenPoint away{kPointer.x + 100, kPointer.y};
    (void)capture_->Read(away);  // asks there
    EXPECT_TRUE(capture_->WaitForDesktop(kWait));
    EXPECT_EQ(capture_->Peek(away).colour, ScreenColour(away.x, away.y));
}

// The magnifier is painted by the Shell too: where it was, or may have been,
// while an area was painted, that area's pixels are not taken; elsewhere they are.
TEST_F(ShellPixelCaptureTest, PixelsWhereTheMagnifierMayHaveBeenAreNotTaken) {
    fake_.Script({{Behaviour::Kind::Hold, {}}});
    ASSERT_NO_FATAL_FAILURE(StartDrag());
    ASSERT_TRUE(WaitFor([&] { return fake_.Held() == 1; }));
    // It moved over the right half of the area while the read was in flight.
    capture_->OwnWindowsAt({kPointer.x + 2, kPointer.y - 40, 80, 80});
    fake_.AnswerHeld();
    const CapturedSample sample = ReadWhenAnswered(kPointer);
    EXPECT_EQ(sample.colour, ScreenColour(kPointer.x, kPointer.y));
    EXPECT_EQ(sample.area.At(1, 0), ScreenColour(kPointer.x + 1, kPointer.y));
    EXPECT_EQ(sample.area.At(2, 0), kInvalidPixel);
    EXPECT_EQ(sample.area.At(5, 5), kInvalidPixel);
    EXPECT_EQ(capture_->Peek({kPointer.x + 3, kPointer.y}).status,
              CapturedSample::Status::NotCaptured);
}

// The magnifier jumps with the pointer: the places it had are kept out, not the
// screen between them, where the pointer may now be. The first answer there
// gives the pixel.
TEST_F(ShellPixelCaptureTest, TheScreenBetweenTwoPlacesOfTheMagnifierIsRead) {
    ASSERT_NO_FATAL_FAILURE(StartDrag());
    ASSERT_EQ(ReadWhenAnswered(kPointer).status, CapturedSample::Status::Read);
    fake_.Script({{Behaviour::Kind::Hold, {}}});
    capture_->OwnWindowsAt({kPointer.x + 20, kPointer.y + 20, 60, 60});
    const ScreenPoint jumped{kPointer.x + 300, kPointer.y + 300};
    capture_->OwnWindowsAt({jumped.x + 20, jumped.y + 20, 60, 60});
    const ScreenPoint between{kPointer.x + 150, kPointer.y + 150};
    (void)capture_->Read(between);
    ASSERT_TRUE(WaitFor([&] { return fake_.Held() == 1; }));
    fake_.AnswerHeld();
    ASSERT_TRUE(WaitFor([&] { return !capture_->ReadInFlight(); }));
    const CapturedSample sample = capture_->Peek(between);
    EXPECT_EQ(sample.status, CapturedSample::Status::Read);
    EXPECT_EQ(sample.colour, ScreenColour(between.x, between.y));
}

}  // namespace
