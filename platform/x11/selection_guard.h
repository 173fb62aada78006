#pragma once

#include <cstdint>

namespace platform {

// The most pairs of forms that one MULTIPLE request may ask for; a longer list
// is refused unread.
inline constexpr std::uint32_t kMostSelectionPairs = 64;

// Another X client asks for the clipboard (or the primary selection) in several
// forms at once with a MULTIPLE request, which names its forms as pairs of atoms
// in an ATOM_PAIR property. Qt 6.4 copies an odd number of atoms into a buffer
// one atom too small, and reads the property a second time, after any client
// could have rewritten it. From this call on, MULTIPLE requests never reach Qt:
// they are answered here from one read of the list, converting our own text,
// and refused (as the ICCCM says for a malformed request) when the list is
// missing, of another type, of odd length, longer than a few dozen pairs, or
// over this second's allowance. Requests that the server did not address to one
// of our windows are dropped. Every other request goes to Qt as before. Nothing
// here grabs the server. A no-op where Qt does not run on X.
void GuardSelectionRequests();

}  // namespace platform
