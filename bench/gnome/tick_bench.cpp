// What one pick tick costs on GNOME through the Shell's pixel reader extension,
// beside the X11 and wlroots paths' figures: run inside
//   tests/gnome/run-with-gnome --extension gnome-shell-extension/pixel-reader --
//       env QT_QPA_PLATFORM=xcb build/bench/gnome/gnome_tick_bench
// The screen's part of a tick through CompositedScreen (the pointer query and
// the read as the tick makes them, during a drag with the pointer at rest on
// the desktop), its round trips on their own (X's pointer query, and one
// blocking ReadArea call to the extension), and the whole tick of the real
// window with the magnifier following. Every figure is wall time. The pointer
// is moved through mutter's remote-desktop API: the extension answers only near
// the Shell's pointer, and X's warp would stay in XWayland. X hears of the
// pointer only over an X window, or while a button pressed on one holds it, so
// each drag here holds the button from a window of ours.
#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/qt_x11.h"
#include "platform/composited/composited_screen.h"
#include "platform/gnome/shell_pixel_capture.h"
#include "platform/widgets/picture_box.h"
#include "platform/x11/connection.h"
#include "window/form1.h"

namespace {

using bench::QtConnection;
using bench::RootOf;
using bench::XPointer;

using platform::ScreenPoint;
using platform::ShellPixelCapture;

// The desktop, well away from the window (which opens near the top left).
constexpr ScreenPoint kRest{700, 600};
// Where the window that holds the button for a drag lies: away from both.
constexpr ScreenPoint kPad{40, 680};

// Where `local` of `widget` is on X's root, as X has it now (the Shell places
// windows itself, and Qt may not have heard yet).
ScreenPoint OnRoot(const QWidget& widget, QPoint local) {
    xcb_connection_t* connection = QtConnection();
    const xcb_window_t root = RootOf(connection);
    xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
        connection,
        xcb_translate_coordinates(connection, static_cast<xcb_window_t>(widget.winId()), root,
                                  static_cast<std::int16_t>(local.x()),
                                  static_cast<std::int16_t>(local.y())),
        nullptr);
    const ScreenPoint at =
        reply == nullptr ? ScreenPoint{-1, -1} : ScreenPoint{reply->dst_x, reply->dst_y};
    std::free(reply);
    return at;
}

// The same once the Shell has placed and framed the window, which it does after
// the window is shown.
ScreenPoint Settled(const QWidget& widget, QPoint local) {
    ScreenPoint at = OnRoot(widget, local);
    (void)QTest::qWaitFor(
        [&] {
            QTest::qWait(100);
            const ScreenPoint now = OnRoot(widget, local);
            const bool settled = now == at;
            at = now;
            return settled;
        },
        5000);
    return at;
}

// A pointer of mutter's remote-desktop API; absolute positions need a screen
// cast of the monitor for their frame of reference, whose frames nobody reads.
class RemotePointer {
public:
    RemotePointer() {
        const QString service = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
        QDBusInterface desktop(service, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"), service);
        const QDBusReply<QDBusObjectPath> path = desktop.call(QStringLiteral("CreateSession"));
        if (!path.isValid()) return;
        session_ = std::make_unique<QDBusInterface>(service, path.value().path(),
                                                    service + QStringLiteral(".Session"));
        const QString id = session_->property("SessionId").toString();
        const QString cast = QStringLiteral("org.gnome.Mutter.ScreenCast");
        QDBusInterface casts(cast, QStringLiteral("/org/gnome/Mutter/ScreenCast"), cast);
        const QDBusReply<QDBusObjectPath> castPath =
            casts.call(QStringLiteral("CreateSession"),
                       QVariantMap{{QStringLiteral("remote-desktop-session-id"), id}});
        if (!castPath.isValid()) return;
        QDBusInterface castSession(cast, castPath.value().path(),
                                   cast + QStringLiteral(".Session"));
        const QDBusReply<QDBusObjectPath> stream =
            castSession.call(QStringLiteral("RecordMonitor"), QString(), QVariantMap{});
        if (!stream.isValid()) return;
        stream_ = stream.value().path();
        ready_ = session_->call(QStringLiteral("Start")).type() != QDBusMessage::ErrorMessage;
    }
    [[nodiscard]] bool Ready() const { return ready_; }
    // Moves the Shell's pointer there (a pixel aside first, so that it moves even
    // if it was there), and waits until X has it too.
    bool MoveTo(ScreenPoint at) {
        for (const int x : {at.x + 1, at.x}) {
            session_->asyncCall(QStringLiteral("NotifyPointerMotionAbsolute"), stream_, double(x),
                                double(at.y));
        }
        return QTest::qWaitFor([at] { return XPointer() == at; }, 5000);
    }
    // The same without waiting for X.
    void Jump(ScreenPoint at) {
        for (const int x : {at.x + 1, at.x}) {
            session_->asyncCall(QStringLiteral("NotifyPointerMotionAbsolute"), stream_, double(x),
                                double(at.y));
        }
    }
    // The left button, as the user's hand presses it or lets go.
    void Button(bool pressed) {
        constexpr int kLeft = 0x110;  // BTN_LEFT
        session_->asyncCall(QStringLiteral("NotifyPointerButton"), kLeft, pressed);
    }

private:
    std::unique_ptr<QDBusInterface> session_;
    QString stream_;
    bool ready_ = false;
};

RemotePointer& Pointer() {
    static RemotePointer pointer;
    return pointer;
}

// The GNOME screen, with the extension answering, or the reason it is not.
struct Screen {
    Screen() {
        auto made = std::make_unique<ShellPixelCapture>();
        capture = made.get();
        (void)QTest::qWaitFor([this] { return capture->Available() || !capture->Connected(); },
                              5000);
        screen = std::make_unique<platform::CompositedScreen>(x, std::move(made));
        form = std::make_unique<Form1>(*screen);
        form->show();
        (void)QTest::qWaitForWindowExposed(form.get());
    }
    ~Screen() {
        if (held) {
            Pointer().Button(false);
            QTest::qWait(50);
        }
    }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    [[nodiscard]] const char* Problem() const {
        if (QtConnection() == nullptr) return "needs Qt on xcb (QT_QPA_PLATFORM=xcb)";
        if (!x.Connected()) return "no X display";
        if (!Pointer().Ready()) return "needs mutter's remote-desktop API";
        if (!capture->Available()) return "needs GNOME Shell with the pixel reader enabled";
        return nullptr;
    }
    // Presses the button on a window of ours that is not the program's (whose
    // own drag would tick), and brings the pointer to rest at kRest.
    bool HoldAtRest() {
        // Override-redirect, so that it lies exactly where it is put.
        pad = std::make_unique<QWidget>(nullptr,
                                        Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
        pad->setGeometry(kPad.x, kPad.y, 64, 64);
        pad->show();
        if (!QTest::qWaitForWindowExposed(pad.get())) return false;
        if (!Pointer().MoveTo(OnRoot(*pad, QPoint(32, 32)))) return false;
        Pointer().Button(true);
        held = true;
        return Pointer().MoveTo(kRest);
    }
    // Begins a drag with the pointer at rest there, once its pixel is read.
    bool BeginDragAtRest() {
        if (!HoldAtRest()) return false;
        screen->BeginDrag();
        return QTest::qWaitFor(
            [this] {
                const ScreenPoint at = screen->GetCursorPos().at;
                return at == kRest &&
                       screen->GetDC().Read(at, platform::ReadKind::Drag, true).Readable();
            },
            5000);
    }
    [[nodiscard]] std::string Counts() const {
        return " (" + std::to_string(capture->AreasRead()) + " areas read, " +
               std::to_string(capture->ReadsRefused()) + " refused)";
    }

    bool held = false;
    platform::X11Connection x;
    ShellPixelCapture* capture = nullptr;  // owned by the screen
    std::unique_ptr<platform::CompositedScreen> screen;
    std::unique_ptr<Form1> form;
    std::unique_ptr<QWidget> pad;
};

bool Usable(benchmark::State& state, const Screen& s) {
    if (const char* problem = s.Problem()) {
        state.SkipWithError(problem);
        return false;
    }
    return true;
}

bool DragAtRest(benchmark::State& state, Screen& s) {
    if (s.BeginDragAtRest()) return true;
    const std::string why = "the extension never gave the pixel at rest" + s.Counts();
    state.SkipWithError(why.c_str());
    return false;
}

// a. The screen's part of a tick during a drag: where the pointer is, then the
// pixel there with the area around it for the magnifier (from the latest area;
// a read asks for the next one, without waiting, once the last is back).
void BM_GnomePointerAndRead(benchmark::State& state) {
    Screen s;
    if (!Usable(state, s) || !DragAtRest(state, s)) return;
    const long before = s.capture->AreasRead();
    for (auto _ : state) {
        const ScreenPoint at = s.screen->GetCursorPos().at;
        benchmark::DoNotOptimize(s.screen->GetDC().Read(at, platform::ReadKind::Drag, true));
        QCoreApplication::processEvents();  // the answers, as the event loop takes them in
    }
    state.counters["areas"] = double(s.capture->AreasRead() - before);
    s.screen->EndDrag();
}
BENCHMARK(BM_GnomePointerAndRead)->UseRealTime();

// a2. Its second half alone: the read.
void BM_GnomeRead(benchmark::State& state) {
    Screen s;
    if (!Usable(state, s) || !DragAtRest(state, s)) return;
    const ScreenPoint at = s.screen->GetCursorPos().at;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.screen->GetDC().Read(at, platform::ReadKind::Drag, true));
        QCoreApplication::processEvents();
    }
    s.screen->EndDrag();
}
BENCHMARK(BM_GnomeRead)->UseRealTime();

// b. The whole tick of the real window during a drag, pointer at rest on the
// desktop, the magnifier following, as the 1 ms timer runs it.
void BM_TickDuringDragWithMagnifier(benchmark::State& state) {
    Screen s;
    if (!Usable(state, s)) return;
    auto* timer = s.form->findChild<QTimer*>("Timer1");
    auto* arrow = s.form->findChild<platform::PictureBox*>("Picture1");
    const ScreenPoint tip = Settled(*arrow, QPoint(16, 16));
    if (!Pointer().MoveTo(tip)) {
        state.SkipWithError("the pointer did not reach the arrow");
        return;
    }
    Pointer().Button(true);  // the real press, through the Shell and X
    s.held = true;
    auto tick = [timer] { QMetaObject::invokeMethod(timer, "timeout"); };
    bool ready = Pointer().MoveTo(kRest);
    ready = ready &&
            QTest::qWaitFor(
                [&] {
                    const ScreenPoint at = s.screen->GetCursorPos().at;
                    return at == kRest &&
                           s.screen->GetDC().Read(at, platform::ReadKind::Drag, true).Readable();
                },
                5000);
    QTest::qWait(50);
    if (!ready || !timer->isActive()) {
        const std::string why = "the drag did not get under way" + s.Counts();
        state.SkipWithError(why.c_str());
        return;
    }
    for (auto _ : state) {
        tick();
        QCoreApplication::processEvents();
    }
    if (!timer->isActive()) state.SkipWithError("the drag ended during the benchmark");
}
BENCHMARK(BM_TickDuringDragWithMagnifier)->UseRealTime();

// c. The program's part of the pick latency: during a real drag the pointer
// jumps (mutter's remote-desktop pointer) between the desktop and an X11 window
// of another program (TINTOVO_X11_WINDOW names tests/wayland's x11_window),
// the window's own timer ticking, until its swatch holds the colour there: the
// pointer's way through the Shell and XWayland, the tick, and the extension's
// read. Each jump's time is one iteration's; p50 and p90 of them are counters.
void BM_PickLatencyProgramPart(benchmark::State& state) {
    const QString tool = qEnvironmentVariable("TINTOVO_X11_WINDOW");
    if (tool.isEmpty()) {
        state.SkipWithError("needs TINTOVO_X11_WINDOW, the x11_window test tool");
        return;
    }
    QProcess other;
    other.start(tool, {QStringLiteral("900"), QStringLiteral("200"), QStringLiteral("150"),
                       QStringLiteral("120"), QStringLiteral("14C864")});
    if (!other.waitForReadyRead(5000) || !other.readLine().startsWith("ready")) {
        state.SkipWithError("the X11 window did not show");
        return;
    }
    constexpr ScreenPoint kWindow{975, 260};
    Screen s;
    if (!Usable(state, s)) return;
    auto* arrow = s.form->findChild<platform::PictureBox*>("Picture1");
    auto* swatch = s.form->findChild<platform::PictureBox*>("PicColorDis");
    if (!Pointer().MoveTo(Settled(*arrow, QPoint(16, 16)))) {
        state.SkipWithError("the pointer did not reach the arrow");
        return;
    }
    Pointer().Button(true);
    s.held = true;
    // The colours as the route reads them, once the swatch has shown each.
    colour::ColorValue colours[2] = {platform::kInvalidPixel, platform::kInvalidPixel};
    const ScreenPoint points[2] = {kRest, kWindow};
    for (int i = 0; i < 2; ++i) {
        if (!Pointer().MoveTo(points[i]) ||
            !QTest::qWaitFor(
                [&] {
                    colours[i] =
                        s.screen->GetDC().Read(points[i], platform::ReadKind::Point, false).colour;
                    return colours[i] != platform::kInvalidPixel &&
                           swatch->BackColor() == colours[i];
                },
                5000)) {
            state.SkipWithError("the swatch did not follow the pointer");
            return;
        }
    }
    std::vector<double> times;
    int next = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Pointer().Jump(points[next]);
        const auto deadline = start + std::chrono::seconds(2);
        while (swatch->BackColor() != colours[next] &&
               std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents();
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (swatch->BackColor() != colours[next]) {
            state.SkipWithError("the swatch did not follow within 2 s");
            return;
        }
        state.SetIterationTime(took.count());
        times.push_back(took.count() * 1000);
        next = 1 - next;
    }
    std::sort(times.begin(), times.end());
    state.counters["p50_ms"] = times[times.size() / 2];
    state.counters["p90_ms"] = times[(times.size() - 1) * 9 / 10];
}
BENCHMARK(BM_PickLatencyProgramPart)->UseManualTime()->Iterations(100);

// Floor: the X pointer query alone on Qt's connection, the round trip that any
// tick under XWayland makes.
void BM_XWaylandQueryPointer(benchmark::State& state) {
    if (QtConnection() == nullptr) {
        state.SkipWithError("needs Qt on xcb (QT_QPA_PLATFORM=xcb)");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(XPointer());
    }
}
BENCHMARK(BM_XWaylandQueryPointer)->UseRealTime();

// The route's own round trip: one blocking ReadArea call at the resting
// pointer, what a tick would cost if it waited for the Shell.
void BM_ReadAreaRoundTrip(benchmark::State& state) {
    Screen s;
    if (!Usable(state, s)) return;
    if (!s.HoldAtRest()) {
        state.SkipWithError("the pointer did not come to rest");
        return;
    }
    QDBusInterface reader(QString::fromLatin1(ShellPixelCapture::kService),
                          QString::fromLatin1(ShellPixelCapture::kPath),
                          QString::fromLatin1(ShellPixelCapture::kInterface));
    for (auto _ : state) {
        const QDBusMessage reply = reader.call(QStringLiteral("ReadArea"), kRest.x, kRest.y);
        if (reply.type() == QDBusMessage::ErrorMessage) {
            state.SkipWithError(qPrintable(reply.errorMessage()));
            return;
        }
    }
}
BENCHMARK(BM_ReadAreaRoundTrip)->UseRealTime();

}  // namespace
