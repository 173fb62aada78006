#include "colour_picker.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>

#include "colour/unit_channels.h"

namespace platform {

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenshot = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kResponse = QStringLiteral("Response");
const QString kResponseSignature = QStringLiteral("ua{sv}");

// libdbus tells its own connection that the bus has gone with this signal.
const QString kLocalPath = QStringLiteral("/org/freedesktop/DBus/Local");
const QString kLocal = QStringLiteral("org.freedesktop.DBus.Local");
const QString kDisconnected = QStringLiteral("Disconnected");

// Response codes of org.freedesktop.portal.Request.
constexpr uint kSuccess = 0;
constexpr uint kCancelled = 1;
constexpr uint kFailed = 2;

// The answer's "color" entry: three doubles from 0 to 1.
std::optional<colour::ColorValue> ColourInResults(const QVariantMap& results) {
    const QVariant entry = results.value(QStringLiteral("color"));
    if (!entry.canConvert<QDBusArgument>()) {
        return std::nullopt;
    }
    const auto argument = entry.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("(ddd)")) {
        return std::nullopt;
    }
    double red = 0;
    double green = 0;
    double blue = 0;
    argument.beginStructure();
    argument >> red >> green >> blue;
    argument.endStructure();
    return colour::FromUnitChannels(red, green, blue);
}

}  // namespace

PortalColourPicker::PortalColourPicker(QDBusConnection bus, std::chrono::milliseconds callTimeout)
    : callTimeout_(callTimeout),
      bus_(std::move(bus)),
      portalOwner_(kPortal, bus_, QDBusServiceWatcher::WatchForOwnerChange) {
    // Whoever owned the portal's name held our request; a new owner knows nothing
    // of it. A first owner (the portal started for our call) changes nothing. The
    // picker was asked, so this ends the request quietly, like the bus going away;
    // the next drop asks again and says so if then nothing can be asked.
    connect(&portalOwner_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString& oldOwner, const QString&) {
                if (!oldOwner.isEmpty()) {
                    Fail(Failure::NoColour);
                }
            });
    bus_.connect(QString(), kLocalPath, kLocal, kDisconnected, this, SLOT(OnBusDisconnected()));
}

PortalColourPicker::~PortalColourPicker() {
    if (RequestOpen()) {
        // Lets the desktop take its picker down; nobody is left to answer.
        SendClose(open_->path);
        EndRequest();
    }
}

// Only the message reaches the slot, its body unread: Qt reads a signal's
// arguments as a typed slot's types whatever the body holds, and reading
// "a{ss}" as a QVariantMap crashes. Answer reads the body once its signature
// is known.
void PortalColourPicker::ListenEverywhere() {
    open_->everywhere = true;
    bus_.connect(kPortal, QString(), kRequest, kResponse, this, SLOT(OnResponse(QDBusMessage)));
}

void PortalColourPicker::Listen(const QString& path) {
    open_->listened = path;
    bus_.connect(kPortal, path, kRequest, kResponse, this, SLOT(OnResponse(QDBusMessage)));
}

void PortalColourPicker::StopListening() {
    if (open_->everywhere) {
        open_->everywhere = false;
        bus_.disconnect(kPortal, QString(), kRequest, kResponse, this,
                        SLOT(OnResponse(QDBusMessage)));
    }
    if (!open_->listened.isEmpty()) {
        bus_.disconnect(kPortal, open_->listened, kRequest, kResponse, this,
                        SLOT(OnResponse(QDBusMessage)));
        open_->listened.clear();
    }
}

void PortalColourPicker::SendClose(const QString& path) {
    if (path.isEmpty() || !bus_.isConnected()) {
        return;
    }
    QDBusMessage close =
        QDBusMessage::createMethodCall(kPortal, path, kRequest, QStringLiteral("Close"));
    close.setAutoStartService(false);  // a portal that is not running has nothing to close
    bus_.send(close);
}

PickRequest PortalColourPicker::EndRequest() {
    StopListening();
    const PickRequest ended = open_->request;
    open_.reset();
    return ended;
}

void PortalColourPicker::Fail(Failure why) {
    if (RequestOpen()) {
        const PickRequest ended = EndRequest();
        emit Failed(why, ended);
    }
}

PickRequest PortalColourPicker::Pick(std::uint32_t parent) {
    if (RequestOpen()) {
        SendClose(open_->path);
        EndRequest();  // its late answer, if any, finds nobody listening
    }
    const PickRequest request{++serials_};
    open_ = OpenRequest{};
    open_->request = request;
    if (!bus_.isConnected()) {
        // No session bus, or it has gone: fail as a missing portal would, from the event loop.
        QTimer::singleShot(0, this, [this, request] {
            if (RequestOpen() && open_->request == request) {
                Fail(Failure::NoPicker);
            }
        });
        return request;
    }
    const QString token = QStringLiteral("tintovo%1").arg(request.serial);
    // The portal names the request after the caller: ":1.42" becomes "1_42".
    const QString sender = bus_.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
    open_->ours = kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/');
    const QString predicted = open_->ours + token;
    open_->path = predicted;
    // Before the call, so that no answer can come before we listen.
    ListenEverywhere();

    QDBusMessage call = QDBusMessage::createMethodCall(kPortal, kPortalPath, kScreenshot,
                                                       QStringLiteral("PickColor"));
    call << QStringLiteral("x11:%1").arg(parent, 0, 16)
         << QVariantMap{{QStringLiteral("handle_token"), token}};
    auto* watcher = new QDBusPendingCallWatcher(
        bus_.asyncCall(call, static_cast<int>(callTimeout_.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, request, predicted](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                OnCallFinished(request, predicted, *finished);
            });
    return request;
}

void PortalColourPicker::OnCallFinished(PickRequest request, const QString& predicted,
                                        QDBusPendingCallWatcher& call) {
    const QDBusPendingReply<QDBusObjectPath> reply = call;
    const QString handle = reply.isError() ? QString() : reply.value().path();
    if (!RequestOpen() || open_->request != request) {
        // Already answered, or closed by a later Pick at the path we predicted.
        if (handle != predicted) {
            SendClose(handle);
        }
        return;
    }
    if (reply.isError()) {
        Fail(Failure::NoPicker);  // no portal, one without Screenshot, or no reply in time
        return;
    }
    open_->portal = reply.reply().service();
    open_->replied = true;
    // Portals older than the handle_token option, and some others, choose the
    // path themselves; their answer may have come already.
    open_->path = handle;
    Listen(handle);
    const std::vector<QDBusMessage> early = std::move(open_->early);
    open_->early.clear();
    for (const QDBusMessage& message : early) {
        if (IsAnswer(message)) {
            Answer(message);
            return;
        }
    }
    // The one path from now on; listened on before the other stopped, so no
    // answer falls between them.
    bus_.disconnect(kPortal, QString(), kRequest, kResponse, this, SLOT(OnResponse(QDBusMessage)));
    open_->everywhere = false;
}

// Qt lets through only signals from the portal name's owner; the path and the
// owner that took our call are checked here too, against a late or stray signal.
bool PortalColourPicker::IsAnswer(const QDBusMessage& message) const {
    return RequestOpen() && message.path() == open_->path &&
           (open_->portal.isEmpty() || message.service() == open_->portal);
}

void PortalColourPicker::OnResponse(const QDBusMessage& message) {
    if (!RequestOpen()) {
        return;
    }
    if (IsAnswer(message)) {
        Answer(message);
        return;
    }
    // Until the reply names the path, a Response on another path of ours may be the answer.
    if (!open_->replied && message.path().startsWith(open_->ours) &&
        open_->early.size() < kEarlyLimit) {
        open_->early.push_back(message);
    }
}

// A Response of any shape ends the request: the picker ran, and it will not
// answer again; only (u, a{sv}) can carry a colour.
void PortalColourPicker::Answer(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    const bool portalShape = message.signature() == kResponseSignature && arguments.size() == 2;
    const uint response = portalShape ? arguments.at(0).toUInt() : kFailed;
    const std::optional<colour::ColorValue> picked =
        response == kSuccess ? ColourInResults(qdbus_cast<QVariantMap>(arguments.at(1)))
                             : std::nullopt;
    const PickRequest ended = EndRequest();
    if (picked) {
        emit Picked(*picked, ended);
    } else if (response == kCancelled) {
        emit Cancelled(ended);
    } else {
        emit Failed(Failure::NoColour, ended);  // an error, or success without a colour
    }
}

void PortalColourPicker::OnBusDisconnected() { Fail(Failure::NoColour); }

}  // namespace platform
