// Routes every event of the platform to the handler its form binds.
#pragma once

#include "platform/types.h"

namespace tavrel {

struct Program;

void dispatch_event(Program& p, const Event& e);

}  // namespace tavrel
