/*
 * Keeps a process-wide table from class name to role, filled at installation and read by the
 * factory that Qt calls when it needs an object's accessible interface.
 */
#include "accessible_role.h"

#include <QAccessibleWidget>
#include <QWidget>
#include <map>
#include <string>

namespace platform {

namespace {

std::map<std::string, QAccessible::Role>& Roles() {
    static std::map<std::string, QAccessible::Role> roles;
    return roles;
}

QAccessibleInterface* WidgetWithRole(const QString& className, QObject* object) {
    const auto found = Roles().find(className.toStdString());
    if (found == Roles().end() || !object->isWidgetType()) {
        // Null lets Qt try its other factories, so unlisted classes keep their usual interface.
        return nullptr;
    }
    return new QAccessibleWidget(static_cast<QWidget*>(object), found->second);
}

}  // namespace

void InstallAccessibleRoles(std::initializer_list<AccessibleRole> roles) {
    for (const AccessibleRole& entry : roles) {
        Roles()[entry.className] = entry.role;
    }
    QAccessible::installFactory(WidgetWithRole);
}

}  // namespace platform
