/*
 * Keeps the newest area of screen pixels that came back over D-Bus and answers samples from it at
 * once. BeginDrag(), Read() and WaitForDesktop() send requests through Ask(); the reply arrives
 * through Answered() from the event loop, or is fetched by WaitForDesktop() without it. Both hand
 * it to TakeAnswer(), which checks it, leaves out our own windows and stores the rest for Peek().
 * inFlight_ guards the single request, and drag_ ties it to the drag that asked.
 */
#include "shell_pixel_capture.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDeadlineTimer>
#include <QThread>
#include <algorithm>
#include <ctime>

namespace platform {

namespace {

const QString kBus = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");

// Monotonic, so that setting the wall clock cannot stretch or cut short the intervals measured
// with it.
std::int64_t Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// Errors that say nobody serves the reader any more: no owner of its name, or an
// owner without the object or method (another program took the name).
bool SaysGone(QDBusError::ErrorType type) {
    switch (type) {
        case QDBusError::ServiceUnknown:
        case QDBusError::UnknownObject:
        case QDBusError::UnknownInterface:
        case QDBusError::UnknownMethod:
        case QDBusError::InvalidSignature:
        case QDBusError::Disconnected:
            return true;
        default:
            return false;
    }
}

bool TimedOut(QDBusError::ErrorType type) {
    return type == QDBusError::NoReply || type == QDBusError::Timeout ||
           type == QDBusError::TimedOut;
}

}  // namespace

ShellPixelCapture::ShellPixelCapture(QDBusConnection bus, QObject* parent)
    : QObject(parent),
      bus_(std::move(bus)),
      owner_(QString::fromLatin1(kService), bus_, QDBusServiceWatcher::WatchForOwnerChange) {
    // Lost() is not emitted here, since nobody can be connected to it before the constructor
    // returns; Connected() tells the caller instead.
    if (!bus_.isConnected()) {
        gone_ = true;
        return;
    }
    // An owner that goes, or gives way to another, was the extension we knew:
    // the Shell restarted, or the extension was disabled.
    connect(&owner_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString& oldOwner, const QString& newOwner) {
                if (!oldOwner.isEmpty()) {
                    Lose();
                } else if (!newOwner.isEmpty()) {
                    // After Lose() this changes nothing that callers see: gone_ stays set, so a
                    // new owner does not bring Available() back.
                    owned_ = true;
                }
            });
    // The service watcher reports only changes, so an owner that was there before us has to be
    // asked for. An error leaves owned_ as it is, and a later owner change can still set it.
    QDBusMessage ask =
        QDBusMessage::createMethodCall(kBus, kBusPath, kBus, QStringLiteral("GetNameOwner"));
    ask << QString::fromLatin1(kService);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(ask, kCallTimeout), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                if (!finished->isError()) {
                    owned_ = true;
                }
            });
}

ShellPixelCapture::~ShellPixelCapture() = default;

void ShellPixelCapture::BeginDrag(ScreenPoint pointer) {
    // Also ends a drag that was never ended, so that its area and its late answer cannot pass for
    // this drag's.
    EndDrag();
    if (!Available()) {
        return;
    }
    dragging_ = true;
    pointer_ = pointer;
    // With an older read still out nothing is asked here; the first Read() after its answer asks
    // for this drag.
    if (inFlight_ == nullptr) {
        Ask(pointer);
    }
}

void ShellPixelCapture::EndDrag() {
    // A read still in flight is left to come back, and ignored then: the next
    // drag's first read waits for it, so that never two are in flight.
    dragging_ = false;
    // request_.drag keeps the old number, so TakeAnswer() knows the old answer even when a new
    // drag has set dragging_ again.
    ++drag_;
    latest_ = {};
    lastAsked_ = {-1, -1};
}

void ShellPixelCapture::Ask(ScreenPoint at) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                       QString::fromLatin1(kInterface), QStringLiteral("ReadArea"));
    call << at.x << at.y;
    // An absent owner must come back as an error, not make the bus start a program for the name.
    call.setAutoStartService(false);
    const std::int64_t now = Now();
    // Copied when asked; OwnWindowsAt() adds the places our windows take while the read is out.
    request_ = {drag_, at, ownWindows_.Since(now - kOwnWindowLag)};
    lastAsked_ = at;
    lastAskedAt_ = now;
    inFlight_ = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallTimeout), this);
    connect(inFlight_, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) { Answered(*finished); });
}

void ShellPixelCapture::Answered(QDBusPendingCallWatcher& watcher) {
    watcher.deleteLater();
    if (&watcher != inFlight_) {
        return;
    }
    // Cleared before the answer is taken, so that a slot of Captured() can already ask for the
    // next area.
    inFlight_ = nullptr;
    TakeAnswer(watcher);
}

void ShellPixelCapture::TakeAnswer(const QDBusPendingCall& call) {
    const QDBusMessage reply = call.reply();
    if (reply.type() == QDBusMessage::ErrorMessage) {
        const QDBusError::ErrorType type = QDBusError(reply).type();
        // Timeouts count only in a row: the first two leave the extension in use and the third
        // loses it, while a good reply or another kind of error in between starts the count again.
        if (SaysGone(type) || (TimedOut(type) && ++timeoutsRunning_ >= kTimeoutsLimit)) {
            Lose();
        } else if (!TimedOut(type)) {
            timeoutsRunning_ = 0;  // refused for its point (the pointer moved on), or busy
        }
        ++readsRefused_;
        return;
    }
    // Even an answer that is thrown away below shows that the extension is alive, so this comes
    // before the drag is checked.
    timeoutsRunning_ = 0;
    owned_ = true;
    if (gone_ || !dragging_ || request_.drag != drag_) {
        return;
    }
    const QList<QVariant> values = reply.arguments();
    // The signature is checked first because toInt() quietly gives 0 for a value it cannot
    // convert.
    if (reply.signature() != QLatin1String("iiiiay") || values.size() != 5) {
        ++readsRefused_;
        return;
    }
    const ScreenRect rect{values[0].toInt(), values[1].toInt(), values[2].toInt(),
                          values[3].toInt()};
    const QByteArray rgb = values[4].toByteArray();
    // The side limits are tested before the product, which keeps it small: 11 x 11 pixels need 363
    // bytes. A smaller rectangle is accepted as long as it holds the point asked for.
    if (rect.Empty() || rect.width > kAreaSide || rect.height > kAreaSide ||
        !rect.Contains(request_.at) || rgb.size() != rect.width * rect.height * 3) {
        ++readsRefused_;
        return;
    }
    Area area{rect, std::vector<colour::ColorValue>(
                        static_cast<std::size_t>(rect.width * rect.height), kInvalidPixel)};
    const auto* bytes = reinterpret_cast<const unsigned char*>(rgb.constData());
    for (int y = 0; y < rect.height; ++y) {
        for (int x = 0; x < rect.width; ++x) {
            // Our own floating windows, where they may have been while it was
            // painted, show us, not the screen.
            const ScreenPoint at{rect.x + x, rect.y + y};
            if (std::ranges::any_of(request_.ownWindows,
                                    [at](const ScreenRect& place) { return place.Contains(at); })) {
                continue;
            }
            // Three bytes a pixel without padding between rows: in an area 11 wide, pixel (2, 1)
            // starts at byte 3 * (1 * 11 + 2) = 39.
            const unsigned char* pixel = bytes + 3 * (y * rect.width + x);
            area.pixels[static_cast<std::size_t>(y * rect.width + x)] =
                colour::Compose(pixel[0], pixel[1], pixel[2]);
        }
    }
    // Stored before the signal, so that a slot calling Peek() already sees this area.
    latest_ = std::move(area);
    ++areasRead_;
    emit Captured();
}

void ShellPixelCapture::Lose() {
    if (gone_) {
        return;
    }
    // Set before the signal, so that slots find Available() false. An answer still on its way is
    // then ignored by TakeAnswer().
    gone_ = true;
    latest_ = {};
    emit Lost();
}

CapturedSample ShellPixelCapture::Read(ScreenPoint pointer) {
    if (!Available()) {
        return {};
    }
    pointer_ = pointer;
    if (dragging_ && inFlight_ == nullptr &&
        (pointer != lastAsked_ || Now() - lastAskedAt_ >= kRestingRefresh)) {
        Ask(pointer);
    }
    // Answers from the area already held; what was just asked for can show only in a later call.
    return Peek(pointer);
}

CapturedSample ShellPixelCapture::Peek(ScreenPoint at) const {
    if (!Available()) {
        return {};
    }
    CapturedSample sample;
    sample.status = CapturedSample::Status::NotCaptured;
    sample.area = PixelArea::Unread(at);
    const ScreenRect& rect = latest_.rect;
    const auto pixelAt = [&](ScreenPoint p) {
        return rect.Contains(p) ? latest_.pixels[static_cast<std::size_t>(
                                      (p.y - rect.y) * rect.width + p.x - rect.x)]
                                : kInvalidPixel;
    };
    const colour::ColorValue centre = pixelAt(at);
    // An unread centre, such as one under our own window, makes the whole sample NotCaptured even
    // where its neighbours are known.
    if (!dragging_ || centre == kInvalidPixel) {
        return sample;
    }
    sample.status = CapturedSample::Status::Read;
    sample.colour = centre;
    for (int dy = -kAreaRadius; dy <= kAreaRadius; ++dy) {
        for (int dx = -kAreaRadius; dx <= kAreaRadius; ++dx) {
            // Neighbours may be unread without spoiling the sample: if the pointer went 2 pixels
            // right since an 11 x 11 area was read around it, the two rightmost columns are
            // kInvalidPixel.
            sample.area.Set(dx, dy, pixelAt({at.x + dx, at.y + dy}));
        }
    }
    return sample;
}

bool ShellPixelCapture::WaitForDesktop(int timeoutMs) {
    if (!Available()) {
        return false;
    }
    if (inFlight_ == nullptr) {
        if (!dragging_) {
            return false;
        }
        Ask(pointer_);  // the drop wants the pixel as it is now
    }
    // The answer reaches the pending call from Qt's D-Bus thread; its watcher's
    // signal would need the event loop, which a drop does not run.
    const QDeadlineTimer deadline(timeoutMs);
    while (!inFlight_->isFinished()) {
        // The read stays in flight after a timeout here, and Answered() takes it in later.
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::usleep(200);
    }
    QDBusPendingCallWatcher* finished = inFlight_;
    inFlight_ = nullptr;
    TakeAnswer(*finished);
    delete finished;  // and with it the signal still queued for it
    // True says that an answer came and the extension is still there, not that an area was taken
    // in: a refused read gives true as well, so the caller has to look with Peek().
    return Available();
}

void ShellPixelCapture::OwnWindowsAt(const ScreenRect& place) {
    // Both need the change: the history for reads asked later, the request for the one already
    // out.
    ownWindows_.Tell(Now(), place);
    if (inFlight_ != nullptr) {
        AddPlace(request_.ownWindows, place);
    }
}

}  // namespace platform
