// What KWin shows of an area of the screen, from its own area capture: the tests' eye on
// a headless KWin. KWin allows it only to a program that a desktop file names (the test's
// session has one for this tool).
//
//   kwin_screen_area X Y WIDTH HEIGHT
//
// X, Y, WIDTH and HEIGHT are KWin's logical pixels (XWayland's root pixels). Prints the
// image's width and height in physical pixels on the first line, then one line a row of
// RRGGBB words; a pixel off the outputs is "------". Exits 1 with KWin's error on stderr
// when it refuses.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: kwin_screen_area X Y WIDTH HEIGHT\n");
        return 2;
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        std::perror("pipe2");
        return 1;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.KWin.ScreenShot2"), QStringLiteral("/org/kde/KWin/ScreenShot2"),
        QStringLiteral("org.kde.KWin.ScreenShot2"), QStringLiteral("CaptureArea"));
    call << std::atoi(argv[1]) << std::atoi(argv[2])
         << static_cast<std::uint32_t>(std::atoi(argv[3]))
         << static_cast<std::uint32_t>(std::atoi(argv[4]))
         << QVariantMap{{QStringLiteral("include-cursor"), false},
                        {QStringLiteral("native-resolution"), true}}
         << QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]));
    ::close(ends[1]);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
    call = QDBusMessage();  // its copy of the write end, so that the pipe ends with KWin's
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(reply.errorName()));
        return 1;
    }
    const QVariantMap results = qdbus_cast<QVariantMap>(reply.arguments().at(0));
    const auto width = results.value(QStringLiteral("width")).toUInt();
    const auto height = results.value(QStringLiteral("height")).toUInt();
    const auto stride = results.value(QStringLiteral("stride")).toUInt();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stride) * height);
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(ends[0], bytes.data() + got, bytes.size() - got);
        if (n <= 0) {
            std::fprintf(stderr, "the pipe ended after %zu of %zu bytes\n", got, bytes.size());
            return 1;
        }
        got += static_cast<std::size_t>(n);
    }
    std::printf("%u %u\n", width, height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint32_t argb = 0;
            std::memcpy(&argb, bytes.data() + static_cast<std::size_t>(y) * stride + x * 4, 4);
            if ((argb >> 24) == 0) {
                std::printf(x ? " ------" : "------");
            } else {
                std::printf(x ? " %06X" : "%06X", argb & 0xFFFFFF);
            }
        }
        std::printf("\n");
    }
    return 0;
}
