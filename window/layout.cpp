/*
 * Finds a control's row by name at run time, scanning the table from the top.
 */
#include "layout.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace window {

const ControlLayout& LayoutOf(std::string_view name) {
    const auto* found = std::find_if(kFormLayout.begin(), kFormLayout.end(),
                                     [name](const ControlLayout& row) { return row.name == name; });
    // Unlike RowIndex, a wrong name shows up only when this runs.
    if (found == kFormLayout.end()) {
        throw std::logic_error("no control named " + std::string(name) + " in the layout");
    }
    return *found;
}

}  // namespace window
