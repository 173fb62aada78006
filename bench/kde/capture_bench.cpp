// KWin's area capture as the drag uses it, on a real headless KWin: run inside
// tests/kde/run-with-kwin with a desktop file that names this program (the `bench` target's
// run does). A drag is held at a point of an X11 window of this program's own:
// - the tick's cost: KWinCapture::Read, as every tick calls it, split into the ticks that
//   ask KWin for the next square and those that only read the image in hand;
// - KWin's answer: from asking for a square until its pixels are in;
// - the latency: from the window's colour changing (flushed to X) until a read shows it;
// - KWin's processor time while the drag reads and while nothing is asked, 2 s each.
// Prints medians and 90th percentiles.
//
//   kwin_capture_bench [CHANGES]
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/kwin/kwin_capture.h"

namespace {

constexpr int kX = 300, kY = 300, kSide = 200;
constexpr platform::ScreenPoint kPoint{kX + kSide / 2, kY + kSide / 2};
constexpr std::uint32_t kColours[] = {0x3366CC, 0xCC6633};

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

void Report(const char* what, const std::vector<double>& values, const char* unit) {
    std::printf("%-58s median %8.3f %s  p90 %8.3f %s  (n = %zu)\n", what, Percentile(values, 0.5),
                unit, Percentile(values, 0.9), unit, values.size());
}

// The processor time a process has used, in seconds (user and system).
double ProcessorTime(uint pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray text = stat.readAll();
    // The fields after the command's name, which ends with the last ')'.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) {
        return 0;
    }
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    return (fields[11].toDouble() + fields[12].toDouble()) / ticks;
}

// KWin's share of one processor over `ms` of the event loop running.
double KWinLoad(uint pid, int ms) {
    const double before = ProcessorTime(pid);
    QElapsedTimer wall;
    wall.start();
    while (wall.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return (ProcessorTime(pid) - before) / (static_cast<double>(wall.elapsed()) / 1000.0);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int changes = argc > 1 ? std::atoi(argv[1]) : 100;

    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x) != 0) {
        std::fprintf(stderr, "no X server\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const xcb_window_t window = xcb_generate_id(x);
    const std::uint32_t values[] = {kColours[0], 1};
    xcb_create_window(x, XCB_COPY_FROM_PARENT, window, screen->root, kX, kY, kSide, kSide, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(x, window);
    xcb_flush(x);

    platform::KWinCapture capture;
    QElapsedTimer clock;
    clock.start();
    while (!capture.Available() && clock.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    if (!capture.Available()) {
        std::fprintf(stderr, "KWin's area capture is not there\n");
        return 1;
    }

    std::vector<double> askingTicks, readingTicks, answers, latencies;
    qint64 askedAt = -1;
    QObject::connect(&capture, &platform::KWinCapture::Captured, [&] {
        if (askedAt >= 0) {
            answers.push_back(static_cast<double>(clock.nsecsElapsed() - askedAt) / 1e6);
        }
        askedAt = -1;
    });

    capture.BeginDrag(kPoint);
    int colour = 0;
    qint64 changedAt = -1;
    bool firstSeen = false;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const bool asks = !capture.CaptureInFlight();
        const qint64 before = clock.nsecsElapsed();
        const platform::CapturedSample sample = capture.Read(kPoint);
        const qint64 after = clock.nsecsElapsed();
        (asks ? askingTicks : readingTicks).push_back(static_cast<double>(after - before) / 1e3);
        if (asks && capture.CaptureInFlight()) {
            askedAt = before;
        }
        if (sample.status != platform::CapturedSample::Status::Read ||
            static_cast<std::uint32_t>(sample.colour) !=
                // ColorValue holds red in its low byte.
                (((kColours[colour] & 0xFF) << 16) | (kColours[colour] & 0xFF00) |
                 (kColours[colour] >> 16))) {
            return;
        }
        if (changedAt >= 0) {
            latencies.push_back(static_cast<double>(after - changedAt) / 1e6);
        } else if (firstSeen) {
            return;
        }
        firstSeen = true;
        if (static_cast<int>(latencies.size()) >= changes) {
            tick.stop();
            QCoreApplication::quit();
            return;
        }
        // The next colour, from a moment that is not tied to KWin's frames.
        colour = 1 - colour;
        const std::uint32_t background = kColours[colour];
        xcb_change_window_attributes(x, window, XCB_CW_BACK_PIXEL, &background);
        xcb_clear_area(x, 0, window, 0, 0, 0, 0);
        xcb_flush(x);
        changedAt = clock.nsecsElapsed();
    });
    tick.start();
    QTimer::singleShot(120000, &app, [] { QCoreApplication::exit(1); });
    const int status = QCoreApplication::exec();

    // KWin's own cost of a drag that reads on every tick, against the same time idle.
    const uint kwin = QDBusConnection::sessionBus()
                          .interface()
                          ->servicePid(QStringLiteral("org.kde.KWin.ScreenShot2"))
                          .value();
    QTimer reader;
    reader.setInterval(1);
    QObject::connect(&reader, &QTimer::timeout, [&] { (void)capture.Read(kPoint); });
    reader.start();
    const double dragging = KWinLoad(kwin, 2000);
    reader.stop();
    capture.EndDrag();
    const double idle = KWinLoad(kwin, 2000);

    Report("Tick's read, asking KWin for the next square", askingTicks, "us");
    Report("Tick's read, from the image in hand", readingTicks, "us");
    Report("KWin's answer: asked until the square's pixels are in", answers, "ms");
    Report("Latency: X window's colour changed until a read shows it", latencies, "ms");
    std::printf("KWin's processor time: %.1f %% of one during the drag, %.1f %% idle\n",
                100 * dragging, 100 * idle);
    std::printf("captures %ld, failed %ld\n", capture.CapturesDone(), capture.CapturesFailed());
    xcb_disconnect(x);
    return status;
}
