#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <optional>
#include <vector>

#include "platform/colour_picker.h"

class QDBusPendingCallWatcher;

namespace platform {

// The desktop portal's colour picker (org.freedesktop.portal.Screenshot.PickColor)
// over D-Bus. GNOME, KDE and the wlroots desktops answer it without asking for
// permission first. The answer comes as the Response signal of a Request object
// whose path follows from our unique bus name and a token we choose. A portal
// may ignore the token and answer on a path of its own, which the call's reply
// names, perhaps only after the answer. So until the reply we listen to the
// portal's Responses on every path: one on the expected path is the answer,
// and those on other paths of ours wait for the reply to say which is ours.
//
// Nothing the portal or the bus does can leave a request open for good: an
// answer of any shape ends it, and so do the portal's name losing its owner, the
// bus going away, and a call that is not answered within kCallTimeout.
class PortalColourPicker final : public ColourPicker {
    Q_OBJECT

public:
    // The portal answers the call at once (only the Response waits for the user),
    // also when D-Bus starts it first; a call that takes longer finds no picker.
    static constexpr std::chrono::milliseconds kCallTimeout{5000};

    // Talks to the portal on `bus`, the session bus unless a test gives another,
    // and gives up on a call after `callTimeout`.
    explicit PortalColourPicker(QDBusConnection bus = QDBusConnection::sessionBus(),
                                std::chrono::milliseconds callTimeout = kCallTimeout);
    ~PortalColourPicker() override;
    PortalColourPicker(const PortalColourPicker&) = delete;
    PortalColourPicker& operator=(const PortalColourPicker&) = delete;

    PickRequest Pick(std::uint32_t parent) override;
    [[nodiscard]] bool RequestOpen() const override { return open_.has_value(); }

private slots:
    void OnResponse(const QDBusMessage& message);
    void OnBusDisconnected();

private:
    // Responses from the portal on paths other than the expected one that may
    // come before the reply; more are dropped.
    static constexpr std::size_t kEarlyLimit = 8;

    struct OpenRequest {
        PickRequest request;
        QString path;    // where its Response comes; empty when nothing was asked
        QString portal;  // the unique name that took the call, once it has replied
        bool replied = false;
        QString listened;                 // the one path listened on since the reply
        bool everywhere = false;          // listening on every path, until the reply
        QString ours;                     // the folder of our Request paths
        std::vector<QDBusMessage> early;  // Responses there that came before the reply
    };

    void OnCallFinished(PickRequest request, const QString& predicted,
                        QDBusPendingCallWatcher& call);
    [[nodiscard]] bool IsAnswer(const QDBusMessage& message) const;
    void Answer(const QDBusMessage& message);
    void ListenEverywhere();
    void Listen(const QString& path);
    void StopListening();
    void SendClose(const QString& path);
    PickRequest EndRequest();
    void Fail(Failure why);

    std::chrono::milliseconds callTimeout_;
    QDBusConnection bus_;
    QDBusServiceWatcher portalOwner_;
    std::optional<OpenRequest> open_;
    std::uint64_t serials_ = 0;
};

}  // namespace platform
