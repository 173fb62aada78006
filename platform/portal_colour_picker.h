#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <optional>

#include "colour_picker.h"

class QDBusMessage;
class QDBusPendingCallWatcher;

namespace platform {

// The desktop portal's colour picker (org.freedesktop.portal.Screenshot.PickColor)
// over D-Bus. GNOME, KDE and the wlroots desktops answer it without asking for
// permission first. The answer comes as the Response signal of a Request object
// whose path follows from our unique bus name and a token we choose, so we listen
// on that path before calling, or a fast answer would be lost.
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
    void OnResponse(uint response, const QVariantMap& results, const QDBusMessage& message);
    void OnAnyResponse(const QDBusMessage& message);
    void OnBusDisconnected();

private:
    struct OpenRequest {
        PickRequest request;
        QString path;    // where its Response comes; empty when nothing was asked
        QString portal;  // the unique name that took the call, once it has replied
    };

    void OnCallFinished(PickRequest request, const QString& predicted,
                        QDBusPendingCallWatcher& call);
    [[nodiscard]] bool IsAnswer(const QDBusMessage& message) const;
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
