/*
 * Asks the desktop portal over D-Bus to let the user pick a colour, and reports the outcome
 * through Picked, Cancelled or Failed. Pick subscribes to the Response signal on a predicted
 * request path, then sends the call without blocking. The call's reply only confirms or corrects
 * that path; the colour itself comes later, in OnResponse. request_ ties the steps together: it is
 * set while a request is pending and cleared before a result is emitted.
 */
#include "portal_colour_picker.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>
#include <optional>

#include "colour/unit_channels.h"

namespace platform {

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenshot = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kResponse = QStringLiteral("Response");

// Response codes of org.freedesktop.portal.Request.
constexpr uint kSuccess = 0;
constexpr uint kCancelled = 1;

// The answer's "color" entry: three doubles from 0 to 1.
std::optional<colour::ColorValue> ColourOf(const QVariantMap& results) {
    const QVariant entry = results.value(QStringLiteral("color"));
    // Qt hands over a D-Bus structure it has no registered type for as an undecoded QDBusArgument,
    // so an entry of another kind, or a missing one, ends here.
    if (!entry.canConvert<QDBusArgument>()) {
        return std::nullopt;
    }
    const auto argument = entry.value<QDBusArgument>();
    // Checked before extraction, because the reads below must match the types actually in the
    // message.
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

PortalColourPicker::PortalColourPicker(QDBusConnection bus) : bus_(std::move(bus)) {}

PortalColourPicker::~PortalColourPicker() {
    if (RequestOpen()) {
        // Lets the desktop take its picker down; nobody is left to answer.
        bus_.send(
            QDBusMessage::createMethodCall(kPortal, request_, kRequest, QStringLiteral("Close")));
        EndRequest();
    }
}

void PortalColourPicker::Listen(const QString& request) {
    request_ = request;
    bus_.connect(kPortal, request_, kRequest, kResponse, this, SLOT(OnResponse(uint, QVariantMap)));
}

void PortalColourPicker::EndRequest() {
    // The match must name the same path as Listen did, so request_ is cleared only afterwards.
    bus_.disconnect(kPortal, request_, kRequest, kResponse, this,
                    SLOT(OnResponse(uint, QVariantMap)));
    request_.clear();
}

void PortalColourPicker::Fail() {
    EndRequest();
    emit Failed();
}

void PortalColourPicker::Pick(std::uint32_t parent) {
    if (RequestOpen()) {
        return;
    }
    const QString token = QStringLiteral("tintovo%1").arg(++tokens_);
    if (!bus_.isConnected()) {
        // No session bus at all: fail as a missing portal would, from the event loop.
        request_ = token;
        // Until this fires, the bare token in request_ marks the request as pending; Fail then
        // clears it.
        QTimer::singleShot(0, this, &PortalColourPicker::Fail);
        return;
    }
    // The portal names the request after the caller: ":1.42" becomes "1_42".
    const QString sender = bus_.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
    // Subscribed before the call goes out, so an early Response is heard. With sender 1_42 and
    // token tintovo1 the path ends in "/request/1_42/tintovo1".
    Listen(kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token);

    QDBusMessage call = QDBusMessage::createMethodCall(kPortal, kPortalPath, kScreenshot,
                                                       QStringLiteral("PickColor"));
    // The parent window's id goes in hexadecimal without a prefix: 255 becomes "x11:ff".
    call << QStringLiteral("x11:%1").arg(parent, 0, 16)
         << QVariantMap{{QStringLiteral("handle_token"), token}};
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, asked = request_](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<QDBusObjectPath> reply = *finished;
                // asked is a copy of the path at call time, so a reply that outlives its request
                // cannot disturb a later one.
                if (request_ != asked) {
                    return;  // already answered
                }
                if (reply.isError()) {
                    Fail();  // no portal, or one without Screenshot
                    return;
                }
                // Portals older than the handle_token option choose the path themselves.
                const QString handle = reply.value().path();
                if (handle != request_) {
                    EndRequest();
                    Listen(handle);
                }
            });
}

void PortalColourPicker::OnResponse(uint response, const QVariantMap& results) {
    if (!RequestOpen()) {
        return;
    }
    const std::optional<colour::ColorValue> picked =
        response == kSuccess ? ColourOf(results) : std::nullopt;
    EndRequest();
    if (picked) {
        emit Picked(*picked);
    } else if (response == kCancelled) {
        emit Cancelled();
    } else {
        // Reached by any other response code, and by a success whose results held no readable
        // colour.
        emit Failed();
    }
}

}  // namespace platform
