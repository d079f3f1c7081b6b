// The crash kit's own system halves, for the systems whose half is part of
// the kit (the others come from the program; see CrashSystem).
#pragma once

#include "crashkit/crash_kit.h"

namespace tavrel {

#if defined(__unix__)
extern const CrashSystem posix_crash_system;
#endif

}  // namespace tavrel
