// KWin's area capture client against a stand-in for KWin on a private session bus
// (run-with-private-bus, fake_kwin.py): what it asks for, what each answer becomes, one
// request in flight at a time, our own windows left out, refusal and absence, and answers
// that do not fit. Whatever the stand-in does, the process lives and reads stay quiet.
#include "platform/kwin/kwin_capture.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "colour/colour_value.h"

namespace {

using platform::CapturedSample;
using platform::KWinCapture;
using platform::ScreenPoint;
using platform::ScreenRect;
using Status = CapturedSample::Status;

constexpr int kWait = 10000;  // ms; a time-out, not a measure
constexpr ScreenPoint kPointer{400, 300};
const colour::ColorValue kColour = colour::Compose(0x12, 0x34, 0x56);

template <typename Condition>
[[nodiscard]] bool WaitFor(Condition condition) {
    return QTest::qWaitFor(condition, kWait);
}

class KWinCaptureTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (fake_.state() != QProcess::NotRunning) {
            fake_.kill();
            fake_.waitForFinished();
        }
    }

    void StartFake(const QStringList& arguments) {
        fake_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        fake_.start(QStringLiteral("/usr/bin/python3"),
                    QStringList{QStringLiteral(FAKE_KWIN)} + arguments);
        ASSERT_EQ(ReadLine(), "ready") << "the stand-in for KWin did not start";
    }

    QByteArray ReadLine() {
        while (!fake_.canReadLine()) {
            if (!fake_.waitForReadyRead(kWait)) return {};
        }
        return fake_.readLine().trimmed();
    }

    // The lines the stand-in has printed by now, without waiting for more.
    QStringList Asked() {
        QStringList lines;
        while (fake_.canReadLine()) {
            lines << QString::fromUtf8(fake_.readLine().trimmed());
        }
        return lines;
    }

    // A capture that has heard whether KWin is on the bus.
    static std::unique_ptr<KWinCapture> Ready() {
        auto capture = std::make_unique<KWinCapture>();
        QSignalSpy ready(capture.get(), &KWinCapture::Ready);
        EXPECT_TRUE(ready.count() > 0 || ready.wait(kWait)) << "no answer from the bus";
        return capture;
    }

    QProcess fake_;
};

TEST_F(KWinCaptureTest, AsksForTheSquareAroundThePointerWithoutTheCursor) {
    for (const char* scale : {"1", "2", "3"}) {
        ASSERT_NO_FATAL_FAILURE(
            StartFake({QStringLiteral("colour"), QStringLiteral("123456"), scale}));
        auto capture = Ready();
        EXPECT_TRUE(capture->Available());
        EXPECT_EQ(capture->Read(kPointer).status,
                  Status::NotCaptured);  // not dragging: asks nothing
        capture->BeginDrag(kPointer);
        QSignalSpy captured(capture.get(), &KWinCapture::Captured);
        ASSERT_TRUE(captured.wait(kWait)) << "scale " << scale;
        const CapturedSample sample = capture->Read(kPointer);
        EXPECT_EQ(sample.status, Status::Read) << "scale " << scale;
        EXPECT_EQ(sample.colour, kColour);
        for (int d = -platform::kAreaRadius; d <= platform::kAreaRadius; ++d) {
            EXPECT_EQ(sample.area.At(d, d), kColour) << "scale " << scale << ", cell " << d;
        }
        const int reach = KWinCapture::kRegionReach;
        EXPECT_EQ(ReadLine(), QStringLiteral("asked %1 %2 %3 %3 False True")
                                  .arg(kPointer.x - reach)
                                  .arg(kPointer.y - reach)
                                  .arg(2 * reach + 1)
                                  .toUtf8());
        // Outside the square nothing is known yet.
        EXPECT_EQ(capture->Peek({kPointer.x + reach + 1, kPointer.y}).status, Status::NotCaptured);
        capture->EndDrag();
        EXPECT_EQ(capture->Peek(kPointer).status, Status::NotCaptured);  // dropped at the end
        fake_.kill();
        fake_.waitForFinished();
    }
}

// Plasma's display settings scale XWayland's root where X11 programs scale themselves:
// the square is asked for in KWin's logical pixels and read in the root's.
TEST_F(KWinCaptureTest, AsksInKWinsPixelsWhereXWaylandsRootIsScaled) {
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    QFile kwinrc(config.filePath(QStringLiteral("kwinrc")));
    ASSERT_TRUE(kwinrc.open(QIODevice::WriteOnly));
    kwinrc.write("[Xwayland]\nScale=2\n");
    kwinrc.close();
    const QByteArray before = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    ASSERT_NO_FATAL_FAILURE(
        StartFake({QStringLiteral("colour"), QStringLiteral("123456"), QStringLiteral("2")}));
    auto capture = Ready();
    capture->BeginDrag(kPointer);
    if (before.isNull()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", before);
    }
    ASSERT_TRUE(WaitFor([&] { return capture->CapturesDone() == 1; }));
    const int reach = KWinCapture::kRegionReach;
    EXPECT_EQ(ReadLine(), QStringLiteral("asked %1 %2 %3 %3 False True")
                              .arg(kPointer.x / 2 - reach)
                              .arg(kPointer.y / 2 - reach)
                              .arg(2 * reach + 1)
                              .toUtf8());
    // The root's pixels are the outputs' physical ones here: the square spans twice as many.
    EXPECT_EQ(capture->Peek(kPointer).colour, kColour);
    EXPECT_EQ(capture->Peek({kPointer.x + 2 * reach + 1, kPointer.y}).status, Status::Read);
    EXPECT_EQ(capture->Peek({kPointer.x + 2 * reach + 2, kPointer.y}).status, Status::NotCaptured);
}

TEST_F(KWinCaptureTest, KeepsOneRequestInFlight) {
    ASSERT_NO_FATAL_FAILURE(StartFake({QStringLiteral("slow"), QStringLiteral("123456")}));
    auto capture = Ready();
    capture->BeginDrag(kPointer);
    QSignalSpy captured(capture.get(), &KWinCapture::Captured);
    // Ticks while KWin takes its time: none of them asks again.
    ASSERT_TRUE(WaitFor([&] {
        if (!captured.isEmpty()) {
            return true;
        }
        EXPECT_NE(capture->Read({kPointer.x + 1, kPointer.y}).status, Status::Unavailable);
        return false;
    }));
    EXPECT_EQ(Asked().size(), 1);
    // The next tick asks for the next square, around where the pointer is then.
    (void)capture->Read({kPointer.x + 7, kPointer.y});
    EXPECT_TRUE(capture->CaptureInFlight());
    EXPECT_EQ(ReadLine(), "asked 391 284 33 33 False True");
}

TEST_F(KWinCaptureTest, LeavesOutOurOwnWindows) {
    ASSERT_NO_FATAL_FAILURE(StartFake({QStringLiteral("slow"), QStringLiteral("123456")}));
    auto capture = Ready();
    // Where the magnifier is as the square is asked for, and where it moves meanwhile.
    capture->OwnWindowsAt({kPointer.x + 3, kPointer.y - 10, 20, 20});
    capture->BeginDrag(kPointer);
    capture->OwnWindowsAt({kPointer.x - 10, kPointer.y + 2, 8, 8});
    ASSERT_TRUE(WaitFor([&] { return capture->CapturesDone() == 1; }));
    const CapturedSample sample = capture->Peek(kPointer);
    EXPECT_EQ(sample.status, Status::Read);
    EXPECT_EQ(sample.area.At(2, 0), kColour);
    EXPECT_EQ(sample.area.At(3, 0), platform::kInvalidPixel);
    EXPECT_EQ(sample.area.At(-3, 2), platform::kInvalidPixel);
    EXPECT_EQ(sample.area.At(-3, 1), kColour);
    EXPECT_EQ(capture->Peek({kPointer.x + 4, kPointer.y}).status, Status::NotCaptured);

    // Long gone from a place, a window of ours no longer keeps an image from it.
    capture->OwnWindowsAt({});
    QTest::qWait(static_cast<int>(KWinCapture::kOwnWindowLag) + 50);
    capture->OwnWindowsAt({});
    ASSERT_TRUE(WaitFor([&] {
        (void)capture->Read(kPointer);
        return capture->CapturesDone() == 2;  // asked after the wait
    }));
    EXPECT_EQ(capture->Peek(kPointer).area.At(3, 0), kColour);
}

TEST_F(KWinCaptureTest, RefusedForGood) {
    ASSERT_NO_FATAL_FAILURE(StartFake({QStringLiteral("refuse")}));
    auto capture = Ready();
    EXPECT_TRUE(capture->Available());  // KWin is there; whether it allows us shows at a drag
    capture->BeginDrag(kPointer);
    ASSERT_TRUE(WaitFor([&] { return capture->Refused(); }));
    EXPECT_FALSE(capture->Available());
    EXPECT_FALSE(capture->Connected());
    EXPECT_EQ(capture->Read(kPointer).status, Status::Unavailable);
    EXPECT_FALSE(capture->WaitForDesktop(100));
    capture->EndDrag();
    capture->BeginDrag(kPointer);  // asks no more
    EXPECT_FALSE(capture->CaptureInFlight());
    EXPECT_EQ(Asked().size(), 1);
}

TEST_F(KWinCaptureTest, NotThereWithoutKWin) {
    auto capture = Ready();
    EXPECT_FALSE(capture->Available());
    EXPECT_FALSE(capture->Connected());
    capture->BeginDrag(kPointer);
    EXPECT_FALSE(capture->CaptureInFlight());
    EXPECT_EQ(capture->Read(kPointer).status, Status::Unavailable);
    EXPECT_FALSE(capture->WaitForDesktop(100));
}

TEST_F(KWinCaptureTest, AnswersThatDoNotFitAreDropped) {
    for (const char* mode : {"short", "bad-layout"}) {
        ASSERT_NO_FATAL_FAILURE(StartFake({QString::fromLatin1(mode)}));
        auto capture = Ready();
        capture->BeginDrag(kPointer);
        ASSERT_TRUE(WaitFor([&] { return capture->CapturesFailed() >= 1; })) << mode;
        EXPECT_EQ(capture->CapturesDone(), 0) << mode;
        EXPECT_EQ(capture->Read(kPointer).status, Status::NotCaptured) << mode;
        EXPECT_TRUE(capture->Available()) << mode;  // the next square may do
        capture->EndDrag();
        fake_.kill();
        fake_.waitForFinished();
    }
}

TEST_F(KWinCaptureTest, DropWaitsForTheAnswerOutsideTheEventLoop) {
    ASSERT_NO_FATAL_FAILURE(StartFake({QStringLiteral("slow"), QStringLiteral("123456")}));
    auto capture = Ready();
    capture->BeginDrag(kPointer);
    ASSERT_TRUE(capture->WaitForDesktop(kWait));
    EXPECT_EQ(capture->Peek(kPointer).colour, kColour);
}

TEST_F(KWinCaptureTest, KWinGoneMidDrag) {
    ASSERT_NO_FATAL_FAILURE(StartFake({QStringLiteral("leave"), QStringLiteral("123456")}));
    auto capture = Ready();
    capture->BeginDrag(kPointer);
    ASSERT_TRUE(WaitFor([&] { return capture->CapturesDone() == 1; }));
    ASSERT_TRUE(WaitFor([&] {
        (void)capture->Read(kPointer);
        return !capture->Available();
    }));
    EXPECT_FALSE(capture->Connected());
    EXPECT_EQ(capture->Read(kPointer).status, Status::Unavailable);
}

TEST_F(KWinCaptureTest, EndDragMidRequest) {
    ASSERT_NO_FATAL_FAILURE(StartFake({QStringLiteral("slow"), QStringLiteral("123456")}));
    auto capture = Ready();
    capture->BeginDrag(kPointer);
    EXPECT_TRUE(capture->CaptureInFlight());
    capture->EndDrag();
    EXPECT_FALSE(capture->CaptureInFlight());
    QTest::qWait(400);  // the stand-in's late answer comes, to nobody
    EXPECT_EQ(capture->Peek(kPointer).status, Status::NotCaptured);
    capture->BeginDrag(kPointer);
    ASSERT_TRUE(WaitFor([&] { return capture->CapturesDone() == 1; }));
    EXPECT_EQ(capture->Read(kPointer).colour, kColour);
}

}  // namespace
