// The engine's helper processes may end before they have told the engine
// who they are; this keeps that from ending the browser.
#pragma once

namespace tavrel {

// The engine starts each helper (web, network, GPU process) with one end of
// a socket on which the helper sends a byte, so the engine learns its
// process id as the kernel sees it from here. If the helper ends before
// that byte, the engine's reader takes the closed socket for a fatal error
// and aborts the whole program. From this call on, every such start is
// watched: a copy of the helper's end is kept until the engine has read its
// byte, and if the helper ends first, a short-lived child of ours sends the
// byte instead. The engine then opens its connection to a process that is
// gone and reports the helper as crashed, as for any later crash. Call
// once, before the engine starts its first process.
void guard_web_process_launches();

}  // namespace tavrel
