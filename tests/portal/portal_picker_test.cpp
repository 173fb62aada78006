// The desktop portal's D-Bus client against a fake portal on a private session bus
// (run-with-private-bus): what each answer becomes, and what the portal was asked.
// Whatever the portal sends, or fails to send, each request ends with one signal
// naming it, and the process lives.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "colour/colour_value.h"
#include "platform/memory_colour_picker.h"
#include "platform/portal/colour_picker.h"

namespace {

using colour::Compose;
using Failure = platform::ColourPicker::Failure;

enum class Outcome { Picked, Cancelled, NoColour, NoPicker };

void PrintTo(Outcome outcome, std::ostream* out) {
    constexpr const char* kNames[] = {"Picked", "Cancelled", "NoColour", "NoPicker"};
    *out << kNames[static_cast<int>(outcome)];
}

struct PortalCase {
    const char* name;
    QStringList fake;  // the fake portal's arguments; empty: no portal on the bus
    Outcome outcome;
    std::optional<colour::ColorValue> colour;
};

void PrintTo(const PortalCase& c, std::ostream* out) { *out << c.name; }

constexpr std::chrono::milliseconds kShortCallTimeout{1000};

const PortalCase kCases[] = {
    {"colour",
     {"colour", "0.23529411764705882", "0.35294117647058826", "1"},
     Outcome::Picked,
     Compose(60, 90, 255)},
    {"cancel", {"cancel"}, Outcome::Cancelled, std::nullopt},
    {"failure", {"failure"}, Outcome::NoColour, std::nullopt},
    {"answer_later", {"delay", "0.3", "0", "0.5", "1"}, Outcome::Picked, Compose(0, 128, 255)},
    {"not_a_colour", {"colour", "0.5", "1.5", "0"}, Outcome::NoColour, std::nullopt},
    {"no_portal", {}, Outcome::NoPicker, std::nullopt},
    {"portal_without_screenshot", {"no-screenshot"}, Outcome::NoPicker, std::nullopt},
    // Answers of another shape than (u, a{sv}); reading the first as a map crashed.
    {"response_ua_ss", {"shape", "ua{ss}"}, Outcome::NoColour, std::nullopt},
    {"response_u", {"shape", "u"}, Outcome::NoColour, std::nullopt},
    {"response_ia_sv", {"shape", "ia{sv}"}, Outcome::NoColour, std::nullopt},
    {"response_empty", {"shape", ""}, Outcome::NoColour, std::nullopt},
    // The portal gone after it took the call: nobody is left to answer.
    {"name_released_after_the_reply", {"release"}, Outcome::NoColour, std::nullopt},
    {"portal_left_after_the_reply", {"exit"}, Outcome::NoColour, std::nullopt},
    {"call_never_replied", {"no-reply"}, Outcome::NoPicker, std::nullopt},
    // Responses from another client on the request's path, a colour and an a{ss}
    // body, come first; only the portal's own answer counts.
    {"forged_answers_ignored", {"forged", "0", "0.5", "1"}, Outcome::Picked, Compose(0, 128, 255)},
    {"reply_names_another_path",
     {"other-path", "1", "0.5", "0"},
     Outcome::Picked,
     Compose(255, 128, 0)},
    // A portal that ignores handle_token and answers on its own path at once,
    // right after its reply or even before it.
    {"answer_at_once_on_its_own_path",
     {"own-path", "1", "0.5", "0"},
     Outcome::Picked,
     Compose(255, 128, 0)},
    {"answer_on_its_own_path_before_the_reply",
     {"own-path-first", "0", "0.5", "1"},
     Outcome::Picked,
     Compose(0, 128, 255)},
};

constexpr std::uint32_t kParent = 0x2a0001f;
const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
// Less than Qt's default call timeout of 25 s, so that a call left to that
// default never ends a case in time; the client's own timeout is 5 s.
constexpr int kAnswerWait = 20000;

// Under GoogleTest a failing QTRY macro returns from the test without failing it.
template <typename Condition>
[[nodiscard]] bool WaitFor(Condition condition) {
    return QTest::qWaitFor(condition, kAnswerWait);
}

// One whole line of a process's output; a line may reach us in pieces.
QByteArray ReadLine(QProcess& process) {
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(10000)) return {};
    }
    return process.readLine().trimmed();
}

// Lets a second answer, if the portal sent one, arrive: the portal sent it before
// it answers a ping, and the event pass after the ping delivers it.
void FlushAnswers() {
    QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        kPortal, QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.Peer"),
        QStringLiteral("Ping")));
    QCoreApplication::processEvents();
}

// The picker's signals, as the window would see them.
struct Ends {
    explicit Ends(platform::ColourPicker& picker)
        : picked(&picker, &platform::ColourPicker::Picked),
          cancelled(&picker, &platform::ColourPicker::Cancelled),
          failed(&picker, &platform::ColourPicker::Failed) {}

    [[nodiscard]] int Count() const {
        return static_cast<int>(picked.count() + cancelled.count() + failed.count());
    }
    // The one signal so far, or nullopt when there is not exactly one.
    [[nodiscard]] std::optional<Outcome> Only() const {
        if (Count() != 1) return std::nullopt;
        if (picked.count() == 1) return Outcome::Picked;
        if (cancelled.count() == 1) return Outcome::Cancelled;
        return failed.at(0).at(0).value<Failure>() == Failure::NoColour ? Outcome::NoColour
                                                                        : Outcome::NoPicker;
    }
    // The request that the one signal names.
    [[nodiscard]] std::uint64_t Request() const {
        const QSignalSpy& spy = picked.count() == 1   ? picked
                                : failed.count() == 1 ? failed
                                                      : cancelled;
        return spy.isEmpty() ? 0 : spy.at(0).constLast().value<platform::PickRequest>().serial;
    }

    QSignalSpy picked;
    QSignalSpy cancelled;
    QSignalSpy failed;
};

class PortalPickerTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (fake_.state() != QProcess::NotRunning) {
            fake_.kill();
            fake_.waitForFinished();
        }
    }

    // Starts the fake and waits until it owns the portal's name.
    void StartFake(const QStringList& arguments) {
        fake_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        fake_.start(QStringLiteral("/usr/bin/python3"),
                    QStringList{QStringLiteral(FAKE_PORTAL)} + arguments);
        ASSERT_EQ(ReadLine(fake_), "ready") << "the fake portal did not start";
        ASSERT_TRUE(QDBusConnection::sessionBus().interface()->isServiceRegistered(kPortal));
    }

    // What the fake was asked, one "asked PARENT TOKEN" line per call. It
    // prints each line before it answers, so the lines are there by now.
    QStringList Asked() {
        QStringList lines;
        while (fake_.canReadLine() || fake_.waitForReadyRead(100)) {
            if (fake_.canReadLine()) lines << QString::fromUtf8(fake_.readLine().trimmed());
        }
        return lines;
    }

    QProcess fake_;
};

class PortalAnswers : public PortalPickerTest, public ::testing::WithParamInterface<PortalCase> {};

TEST_P(PortalAnswers, BecomeOneSignal) {
    const PortalCase& c = GetParam();
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    if (!c.fake.isEmpty()) {
        ASSERT_NO_FATAL_FAILURE(StartFake(c.fake));
    }
    // The fake answers at once; a call it never answers ends after this.
    platform::PortalColourPicker picker(QDBusConnection::sessionBus(), kShortCallTimeout);
    Ends ends(picker);

    const platform::PickRequest request = picker.Pick(kParent);
    EXPECT_EQ(request.serial, 1u);
    EXPECT_TRUE(picker.RequestOpen());
    EXPECT_EQ(ends.Count(), 0);  // never from inside Pick
    ASSERT_TRUE(WaitFor([&] { return ends.Count() > 0; }));
    FlushAnswers();

    EXPECT_FALSE(picker.RequestOpen());
    EXPECT_EQ(ends.Only(), c.outcome) << ends.Count() << " signals";
    EXPECT_EQ(ends.Request(), request.serial);
    if (c.colour) {
        ASSERT_EQ(ends.picked.count(), 1);
        EXPECT_EQ(ends.picked.at(0).at(0).value<colour::ColorValue>(), *c.colour);
    }
    if (!c.fake.isEmpty() && c.fake.first() != QLatin1String("no-screenshot")) {
        EXPECT_EQ(Asked(), QStringList{QStringLiteral("asked x11:2a0001f tintovo1")});
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, PortalAnswers, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

// A request the portal never answers: the next drop closes it and asks anew, and
// the old request's answer, sent after all, is not taken for the new one's.
TEST_F(PortalPickerTest, NewPickClosesTheOpenRequest) {
    ASSERT_NO_FATAL_FAILURE(StartFake(
        {QStringLiteral("late"), QStringLiteral("0"), QStringLiteral("0.5"), QStringLiteral("1")}));
    platform::PortalColourPicker picker;
    Ends ends(picker);
    const platform::PickRequest first = picker.Pick(kParent);
    ASSERT_EQ(ReadLine(fake_), "asked x11:2a0001f tintovo1");

    const platform::PickRequest second = picker.Pick(kParent);
    EXPECT_EQ(second.serial, first.serial + 1);
    EXPECT_TRUE(picker.RequestOpen());
    ASSERT_TRUE(WaitFor([&] { return ends.Count() > 0; }));
    FlushAnswers();

    EXPECT_EQ(ends.Only(), Outcome::Picked) << ends.Count() << " signals";
    EXPECT_EQ(ends.Request(), second.serial);
    ASSERT_EQ(ends.picked.count(), 1);
    EXPECT_EQ(ends.picked.at(0).at(0).value<colour::ColorValue>(), Compose(0, 128, 255));
    EXPECT_EQ(ReadLine(fake_), "closed tintovo1");
    EXPECT_EQ(ReadLine(fake_), "asked x11:2a0001f tintovo2");
}

// The same while the first call has not been replied to: its error, which comes
// after the second call's reply, does not end the second request.
TEST_F(PortalPickerTest, NewPickWhileTheCallIsUnrepliedAsksAnew) {
    ASSERT_NO_FATAL_FAILURE(StartFake({QStringLiteral("late-error"), QStringLiteral("1"),
                                       QStringLiteral("0.5"), QStringLiteral("0")}));
    platform::PortalColourPicker picker;
    Ends ends(picker);
    picker.Pick(kParent);
    ASSERT_EQ(ReadLine(fake_), "asked x11:2a0001f tintovo1");
    const platform::PickRequest second = picker.Pick(kParent);

    ASSERT_TRUE(WaitFor([&] { return ends.Count() > 0; }));
    FlushAnswers();
    EXPECT_EQ(ends.Only(), Outcome::Picked) << ends.Count() << " signals";
    EXPECT_EQ(ends.Request(), second.serial);
    EXPECT_EQ(ReadLine(fake_), "asked x11:2a0001f tintovo2");
}

TEST_F(PortalPickerTest, PickerGoneClosesItsRequest) {
    ASSERT_NO_FATAL_FAILURE(StartFake({QStringLiteral("silent")}));
    auto picker = std::make_unique<platform::PortalColourPicker>();
    picker->Pick(kParent);
    ASSERT_EQ(ReadLine(fake_), "asked x11:2a0001f tintovo1");
    picker.reset();
    EXPECT_EQ(ReadLine(fake_), "closed tintovo1");
}

// A second request after the first has ended asks again, with a fresh token.
TEST_F(PortalPickerTest, EachRequestHasItsOwnToken) {
    ASSERT_NO_FATAL_FAILURE(StartFake({QStringLiteral("cancel")}));
    platform::PortalColourPicker picker;
    QSignalSpy cancelled(&picker, &platform::ColourPicker::Cancelled);
    for (int request = 1; request <= 2; ++request) {
        EXPECT_EQ(picker.Pick(kParent).serial, static_cast<std::uint64_t>(request));
        ASSERT_TRUE(WaitFor([&] { return cancelled.count() == request; }));
        EXPECT_EQ(cancelled.at(request - 1).at(0).value<platform::PickRequest>().serial,
                  static_cast<std::uint64_t>(request));
    }
    EXPECT_EQ(ReadLine(fake_), "asked x11:2a0001f tintovo1");
    EXPECT_EQ(ReadLine(fake_), "asked x11:2a0001f tintovo2");
}

// Kills the session bus's daemon (run-with-private-bus names it), so it runs alone.
TEST_F(PortalPickerTest, BusGoneEndsTheRequestAndLaterPicksFail) {
    const char* daemon = std::getenv("PRIVATE_BUS_PID");
    ASSERT_NE(daemon, nullptr) << "run it through run-with-private-bus";
    ASSERT_NO_FATAL_FAILURE(StartFake({QStringLiteral("silent")}));
    platform::PortalColourPicker picker;
    Ends ends(picker);
    const platform::PickRequest first = picker.Pick(kParent);
    ASSERT_EQ(ReadLine(fake_), "asked x11:2a0001f tintovo1");
    // The portal's reply to the call comes before its reply to this ping, so the
    // request waits for its Response alone when the bus dies.
    FlushAnswers();

    ASSERT_EQ(kill(std::atoi(daemon), SIGKILL), 0);
    ASSERT_TRUE(WaitFor([&] { return ends.Count() > 0; }));
    EXPECT_EQ(ends.Only(), Outcome::NoColour) << ends.Count() << " signals";
    EXPECT_EQ(ends.Request(), first.serial);
    EXPECT_FALSE(picker.RequestOpen());

    const platform::PickRequest second = picker.Pick(kParent);
    ASSERT_TRUE(WaitFor([&] { return ends.failed.count() == 2; }));
    EXPECT_EQ(ends.failed.at(1).at(0).value<Failure>(), Failure::NoPicker);
    EXPECT_EQ(ends.failed.at(1).at(1).value<platform::PickRequest>().serial, second.serial);
    EXPECT_FALSE(picker.RequestOpen());
}

// The in-memory picker that the window's headless tests use keeps the same rules:
// a new Pick closes the open request without a signal, and each end names its request.
TEST(MemoryPicker, KeepsThePortalsRules) {
    platform::MemoryColourPicker picker;
    Ends ends(picker);
    const platform::PickRequest first = picker.Pick(kParent);
    const platform::PickRequest second = picker.Pick(kParent);
    EXPECT_EQ(first.serial, 1u);
    EXPECT_EQ(second.serial, 2u);
    EXPECT_EQ(picker.OpenRequest(), second);
    EXPECT_EQ(picker.Closed(), std::vector<platform::PickRequest>{first});
    EXPECT_EQ(ends.Count(), 0);

    EXPECT_TRUE(picker.Fail(Failure::NoColour));
    EXPECT_FALSE(picker.RequestOpen());
    EXPECT_EQ(ends.Only(), Outcome::NoColour);
    EXPECT_EQ(ends.Request(), second.serial);
    EXPECT_FALSE(picker.Answer(Compose(1, 2, 3)));  // nothing open: nothing more
    EXPECT_EQ(ends.Count(), 1);

    const platform::PickRequest third = picker.Pick(kParent);
    EXPECT_TRUE(picker.Answer(Compose(1, 2, 3)));
    ASSERT_EQ(ends.picked.count(), 1);
    EXPECT_EQ(ends.picked.at(0).at(1).value<platform::PickRequest>(), third);
    EXPECT_EQ(picker.Requests(), (std::vector<std::uint32_t>{kParent, kParent, kParent}));
}

}  // namespace
