// The desktop portal's D-Bus client against a fake portal on a private session bus
// (run-with-private-bus): what each answer becomes, and what the portal was asked.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <optional>
#include <ostream>

#include "colour/colour_value.h"
#include "platform/portal_colour_picker.h"

namespace {

using colour::Compose;

enum class Outcome { Picked, Cancelled, Failed };

struct PortalCase {
    const char* name;
    QStringList fake;  // the fake portal's arguments; empty: no portal on the bus
    Outcome outcome;
    std::optional<colour::ColorValue> colour;
};

void PrintTo(const PortalCase& c, std::ostream* out) { *out << c.name; }

const PortalCase kCases[] = {
    {"colour",
     {"colour", "0.23529411764705882", "0.35294117647058826", "1"},
     Outcome::Picked,
     Compose(60, 90, 255)},
    {"cancel", {"cancel"}, Outcome::Cancelled, std::nullopt},
    {"failure", {"failure"}, Outcome::Failed, std::nullopt},
    {"answer_later", {"delay", "0.3", "0", "0.5", "1"}, Outcome::Picked, Compose(0, 128, 255)},
    {"not_a_colour", {"colour", "0.5", "1.5", "0"}, Outcome::Failed, std::nullopt},
    {"no_portal", {}, Outcome::Failed, std::nullopt},
    {"portal_without_screenshot", {"no-screenshot"}, Outcome::Failed, std::nullopt},
};

constexpr std::uint32_t kParent = 0x2a0001f;

// One whole line of the fake's output; a line may reach us in pieces.
QByteArray ReadLine(QProcess& process) {
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(10000)) return {};
    }
    return process.readLine().trimmed();
}

class PortalPickerTest : public ::testing::TestWithParam<PortalCase> {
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
        ASSERT_TRUE(QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QStringLiteral("org.freedesktop.portal.Desktop")));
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

TEST_P(PortalPickerTest, AnswerBecomesOneSignal) {
    const PortalCase& c = GetParam();
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    if (!c.fake.isEmpty()) {
        StartFake(c.fake);
    }
    platform::PortalColourPicker picker;
    QSignalSpy picked(&picker, &platform::ColourPicker::Picked);
    QSignalSpy cancelled(&picker, &platform::ColourPicker::Cancelled);
    QSignalSpy failed(&picker, &platform::ColourPicker::Failed);

    picker.Pick(kParent);
    EXPECT_TRUE(picker.RequestOpen());
    picker.Pick(kParent);  // still open: asks nothing more
    QTRY_VERIFY_WITH_TIMEOUT(picked.count() + cancelled.count() + failed.count() > 0, 10000);
    // A second answer, if any, was sent before the portal answers a ping, and
    // is delivered by the event pass after it.
    QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
    QCoreApplication::processEvents();

    EXPECT_FALSE(picker.RequestOpen());
    EXPECT_EQ(picked.count(), c.outcome == Outcome::Picked ? 1 : 0);
    EXPECT_EQ(cancelled.count(), c.outcome == Outcome::Cancelled ? 1 : 0);
    EXPECT_EQ(failed.count(), c.outcome == Outcome::Failed ? 1 : 0);
    if (c.colour) {
        ASSERT_EQ(picked.count(), 1);
        EXPECT_EQ(picked.at(0).at(0).value<colour::ColorValue>(), *c.colour);
    }
    if (!c.fake.isEmpty() && c.fake.first() != QLatin1String("no-screenshot")) {
        EXPECT_EQ(Asked(), QStringList{QStringLiteral("asked x11:2a0001f tintovo1")});
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, PortalPickerTest, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

// A second request after the first has ended asks again, with a fresh token.
TEST(PortalPicker, EachRequestHasItsOwnToken) {
    QProcess fake;
    fake.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(FAKE_PORTAL), QStringLiteral("cancel")});
    ASSERT_EQ(ReadLine(fake), "ready");
    platform::PortalColourPicker picker;
    QSignalSpy cancelled(&picker, &platform::ColourPicker::Cancelled);
    for (int request = 1; request <= 2; ++request) {
        picker.Pick(kParent);
        QTRY_COMPARE_WITH_TIMEOUT(cancelled.count(), request, 10000);
    }
    EXPECT_EQ(ReadLine(fake), "asked x11:2a0001f tintovo1");
    EXPECT_EQ(ReadLine(fake), "asked x11:2a0001f tintovo2");
    fake.kill();
    fake.waitForFinished();
}

}  // namespace
