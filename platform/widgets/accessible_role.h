#pragma once

#include <QAccessible>
#include <initializer_list>

namespace platform {

struct AccessibleRole {
    const char* className;  // the widget's metaObject()->className()
    QAccessible::Role role;
};

// Makes screen readers announce every widget of each class with its role, where
// Qt's default says too little: a plain QWidget window is a "filler", a QFrame a
// bare border. Called once at start-up, before the first widget exists.
void InstallAccessibleRoles(std::initializer_list<AccessibleRole> roles);

}  // namespace platform
