#pragma once

namespace platform {

// Another X client asks for the clipboard (or the primary selection) in several
// forms at once with a MULTIPLE request, which names its forms as pairs of atoms
// in an ATOM_PAIR property. Qt 6.4 copies an odd number of atoms into a buffer
// one atom too small, so any client could corrupt the heap of a program that
// has copied something. From this call on, such a request (and one whose
// property is missing, of another type or empty) is answered as failed, as the
// ICCCM says for a malformed request, before Qt sees it; every other request
// goes to Qt as before. A no-op where Qt does not run on X.
void GuardSelectionRequests();

}  // namespace platform
