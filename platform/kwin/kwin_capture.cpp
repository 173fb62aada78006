#include "kwin_capture.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cmath>

#include "xwayland_scale.h"

namespace platform {

namespace {

const QString kService = QStringLiteral("org.kde.KWin.ScreenShot2");
const QString kPath = QStringLiteral("/org/kde/KWin/ScreenShot2");
const QString kInterface = QStringLiteral("org.kde.KWin.ScreenShot2");
const QString kNotAuthorised = QStringLiteral("org.kde.KWin.ScreenShot2.Error.NoAuthorized");

// An image this big is no answer to the small square we ask for.
constexpr std::size_t kMostBytes = std::size_t{16} << 20;

std::int64_t NowMs() {
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

std::uint32_t UintIn(const QVariantMap& results, const char* key) {
    const QVariant value = results.value(QString::fromLatin1(key));
    return value.canConvert<std::uint32_t>() ? value.value<std::uint32_t>() : 0;
}

}  // namespace

struct KWinCapture::Request {
    ScreenRect rect;
    QDBusPendingCall call;
    QDBusPendingCallWatcher* watcher = nullptr;
    int pipe = -1;  // the read end
    std::unique_ptr<QSocketNotifier> notifier;
    // Our own copy of the pipe's write end lives in the sent message as long as the
    // call does, so the pipe never ends while we wait: a request that has not
    // brought all its pixels by then is given up.
    std::unique_ptr<QTimer> giveUp;
    std::vector<std::uint8_t> bytes;
    std::optional<kwin::ImageLayout> layout;
    bool replied = false;
    bool ended = false;  // KWin closed the pipe
    std::vector<ScreenRect> ownWindows;

    Request(QDBusPendingCall pending, int readEnd)
        : call(std::move(pending)),
          pipe(readEnd),
          notifier(std::make_unique<QSocketNotifier>(readEnd, QSocketNotifier::Read)),
          giveUp(std::make_unique<QTimer>()) {
        giveUp->setSingleShot(true);
    }
    ~Request() {
        // A request ends from the timer's or the notifier's own signal: they go
        // once that has returned.
        giveUp->stop();
        giveUp.release()->deleteLater();
        notifier->setEnabled(false);
        notifier.release()->deleteLater();
        if (pipe >= 0) {
            ::close(pipe);
        }
        if (watcher != nullptr) {
            watcher->deleteLater();
        }
    }
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;
};

KWinCapture::KWinCapture(QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        answered_ = true;
        return;
    }
    // Whether KWin's capture is there, asked without waiting: the window shows
    // meanwhile, and the first drag comes long after the answer.
    const QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(QDBusMessage(ask) << kService), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<bool> reply = *w;
        present_ = present_ || (!reply.isError() && reply.value());
        answered_ = true;
        w->deleteLater();
        emit Ready();
    });
    // KWin restarting takes the name away and brings it back.
    auto* owner =
        new QDBusServiceWatcher(kService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                present_ = !newOwner.isEmpty();
                if (!present_) {
                    Drop();
                    image_.reset();
                }
            });
}

KWinCapture::~KWinCapture() = default;

bool KWinCapture::Available() const { return present_ && !refused_; }

bool KWinCapture::Connected() const {
    return !refused_ && (present_ || !answered_) && QDBusConnection::sessionBus().isConnected();
}

void KWinCapture::BeginDrag(ScreenPoint pointer) {
    dragging_ = true;
    // Read at each drag: a few hundred bytes, and the user may have changed it.
    xwaylandScale_ = kwin::XwaylandScale();
    image_.reset();
    Ask(pointer);
}

void KWinCapture::EndDrag() {
    dragging_ = false;
    image_.reset();
    // An answer on its way is not waited for: its pipe is closed, which KWin
    // takes as the end of that capture.
    Drop();
}

void KWinCapture::OwnWindowsAt(const ScreenRect& place) {
    ownWindows_.Tell(NowMs(), place);
    if (request_ != nullptr) {
        AddPlace(request_->ownWindows, place);
    }
}

void KWinCapture::Ask(ScreenPoint pointer) {
    if (request_ != nullptr || !Available() || !dragging_) {
        return;
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        ++capturesFailed_;
        return;
    }
    // KWin's logical pixels, and the root pixels they cover.
    const auto toLogical = [this](int root) {
        return static_cast<int>(std::floor(root / xwaylandScale_));
    };
    const auto toRoot = [this](int logical) {
        return static_cast<int>(std::lround(logical * xwaylandScale_));
    };
    const ScreenRect asked{toLogical(pointer.x) - kRegionReach, toLogical(pointer.y) - kRegionReach,
                           2 * kRegionReach + 1, 2 * kRegionReach + 1};
    const ScreenRect rect{toRoot(asked.x), toRoot(asked.y), toRoot(asked.Right()) - toRoot(asked.x),
                          toRoot(asked.Bottom()) - toRoot(asked.y)};
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CaptureArea"));
    const QVariantMap options{{QStringLiteral("include-cursor"), false},
                              {QStringLiteral("native-resolution"), true}};
    call << asked.x << asked.y << static_cast<std::uint32_t>(asked.width)
         << static_cast<std::uint32_t>(asked.height) << options
         << QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]));
    ::close(ends[1]);  // the message holds a copy of its own, which KWin gets
    request_ = std::make_unique<Request>(
        QDBusConnection::sessionBus().asyncCall(call, kAnswerTimeout), ends[0]);
    request_->rect = rect;
    // Our windows where they are, and where an image may still show them.
    request_->ownWindows = ownWindows_.Since(NowMs() - kOwnWindowLag);
    request_->watcher = new QDBusPendingCallWatcher(request_->call, this);
    QDBusPendingCallWatcher* watcher = request_->watcher;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        if (request_ != nullptr && request_->watcher == watcher) {
            TakeReply();
        }
    });
    connect(request_->notifier.get(), &QSocketNotifier::activated, this, [this] { ReadPipe(); });
    connect(request_->giveUp.get(), &QTimer::timeout, this, [this] { Finish(false); });
    request_->giveUp->start(kAnswerTimeout);
}

void KWinCapture::TakeReply() {
    if (request_ == nullptr || request_->replied || !request_->call.isFinished()) {
        return;
    }
    request_->replied = true;
    const QDBusPendingReply<QVariantMap> reply = request_->call;
    if (reply.isError()) {
        const QDBusError error = reply.error();
        if (error.name() == kNotAuthorised) {
            refused_ = true;  // for good: the desktop file does not change under us
        } else if (error.type() == QDBusError::ServiceUnknown) {
            present_ = false;
        }
        Finish(false);
        return;
    }
    const QVariantMap results = reply.value();
    const kwin::ImageLayout layout{UintIn(results, "width"), UintIn(results, "height"),
                                   UintIn(results, "stride"), UintIn(results, "format")};
    if (results.value(QStringLiteral("type")).toString() != QLatin1String("raw") ||
        !layout.Bytes() || *layout.Bytes() > kMostBytes) {
        Finish(false);
        return;
    }
    request_->layout = layout;
    ReadPipe();
}

void KWinCapture::ReadPipe() {
    if (request_ == nullptr) {
        return;
    }
    Request& request = *request_;
    std::uint8_t chunk[16384];
    while (!request.ended) {
        const ssize_t got = ::read(request.pipe, chunk, sizeof chunk);
        if (got > 0) {
            request.bytes.insert(request.bytes.end(), chunk, chunk + got);
            if (request.bytes.size() > kMostBytes) {
                Finish(false);
                return;
            }
        } else if (got == 0) {
            request.ended = true;
            request.notifier->setEnabled(false);
        } else if (errno != EINTR) {
            break;  // EAGAIN: the rest is still to come
        }
    }
    if (!request.replied) {
        return;  // the layout comes with the reply
    }
    const std::size_t wanted = *request.layout->Bytes();
    if (request.bytes.size() >= wanted) {
        Finish(true);
    } else if (request.ended) {
        Finish(false);
    }
}

void KWinCapture::Finish(bool taken) {
    if (taken) {
        std::optional<kwin::AreaImage> image =
            kwin::AreaImage::FromRaw(request_->rect, *request_->layout, request_->bytes);
        if (image && dragging_) {
            image->excluded = std::move(request_->ownWindows);
            image_ = std::move(image);
            ++capturesDone_;
            Drop();
            emit Captured();
            return;
        }
    }
    ++capturesFailed_;
    Drop();
}

void KWinCapture::Drop() { request_.reset(); }

CapturedSample KWinCapture::Read(ScreenPoint pointer) {
    if (!Available()) {
        return {};
    }
    if (dragging_) {
        Ask(pointer);
    }
    return Peek(pointer);
}

CapturedSample KWinCapture::Peek(ScreenPoint at) const {
    if (!Available()) {
        return {};
    }
    CapturedSample sample;
    sample.status = CapturedSample::Status::NotCaptured;
    if (!image_) {
        return sample;
    }
    const std::optional<PixelArea> area = image_->AreaAt(at);
    if (!area || area->At(0, 0) == kInvalidPixel) {
        return sample;
    }
    sample.status = CapturedSample::Status::Read;
    sample.colour = area->At(0, 0);
    sample.area = *area;
    return sample;
}

bool KWinCapture::WaitForDesktop(int timeoutMs) {
    if (request_ == nullptr) {
        return false;
    }
    const long before = capturesDone_;
    const QDeadlineTimer deadline(timeoutMs);
    if (!request_->replied) {
        // Blocks without the event loop, kAnswerTimeout at most: the call's own.
        request_->call.waitForFinished();
        TakeReply();
    }
    while (request_ != nullptr && !deadline.hasExpired()) {
        pollfd ready{request_->pipe, POLLIN, 0};
        const int waited = ::poll(&ready, 1, static_cast<int>(deadline.remainingTime()));
        if (waited < 0 && errno != EINTR) {
            break;
        }
        ReadPipe();
        if (waited == 0) {
            break;
        }
    }
    return capturesDone_ > before;
}

}  // namespace platform
