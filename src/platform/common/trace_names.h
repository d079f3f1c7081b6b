// Names of event kinds and properties as the runtimes' traces print them.
// Tests read traces by these names, so a value added to an enum anywhere
// moves no test; the switches below make the compiler ask for a name for
// every new value.
#pragma once

#include "platform/types.h"

namespace tavrel {

const char* event_kind_name(EventKind kind);
const char* prop_name(Prop prop);

}  // namespace tavrel
