#pragma once

#include <QAccessible>

namespace platform {

// Makes screen readers announce every widget of class `className` (its
// metaObject's name) with `role`, where Qt's default role says too little:
// a plain QWidget window is a "filler", a QFrame a bare border.
void SetAccessibleRole(const char* className, QAccessible::Role role);

}  // namespace platform
