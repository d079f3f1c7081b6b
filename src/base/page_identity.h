// Who the page on a tab is, as the address box's mark tells it: decided from
// the address the page committed under and the connection its view reported,
// so every backend that can tell the connection shows the same marks.
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"

namespace tavrel {

// The address box's mark (Prop::SecureMark).
namespace PageIdentity {
inline constexpr int32_t None = 0;       // nothing to tell: a blank tab, a local file
inline constexpr int32_t Secure = 1;
inline constexpr int32_t NotSecure = 2;
inline constexpr int32_t Accepted = 3;   // a certificate the user let through
inline constexpr int32_t OwnPage = 4;    // a page of the browser's own
}  // namespace PageIdentity

// own_page: the tab shows a page of the browser's own under the address (a
// failed load's, a held one).
int32_t page_identity(const std::string& address, int32_t connection, bool own_page);

}  // namespace tavrel
