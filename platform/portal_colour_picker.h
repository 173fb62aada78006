#pragma once

#include <QDBusConnection>
#include <QString>
#include <QVariantMap>

#include "colour_picker.h"

namespace platform {

// The desktop portal's colour picker (org.freedesktop.portal.Screenshot.PickColor)
// over D-Bus. GNOME, KDE and the wlroots desktops answer it without asking for
// permission first. The answer comes as the Response signal of a Request object
// whose path follows from our unique bus name and a token we choose, so we listen
// on that path before calling, or a fast answer would be lost.
class PortalColourPicker final : public ColourPicker {
    Q_OBJECT

public:
    // Talks to the portal on `bus`, the session bus unless a test gives another.
    explicit PortalColourPicker(QDBusConnection bus = QDBusConnection::sessionBus());
    ~PortalColourPicker() override;
    PortalColourPicker(const PortalColourPicker&) = delete;
    PortalColourPicker& operator=(const PortalColourPicker&) = delete;

    void Pick(std::uint32_t parent) override;
    [[nodiscard]] bool RequestOpen() const override { return !request_.isEmpty(); }

private slots:
    void OnResponse(uint response, const QVariantMap& results);

private:
    void Listen(const QString& request);
    void EndRequest();
    void Fail();

    QDBusConnection bus_;
    QString request_;  // the open request's object path, empty when none is open
    int tokens_ = 0;
};

}  // namespace platform
