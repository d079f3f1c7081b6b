// The engine's sandbox for web processes: whether this system can create its
// namespaces, asked early and answered when the engine's context is made.
#pragma once

#include <string>

typedef struct _WebKitWebContext WebKitWebContext;

namespace tavrel {

// Points the engine's per-user media cache (the GStreamer registry) into
// the browser's own cache folder: the engine binds the folder that holds
// that registry read-write into every web process, and by default that is
// the user's whole cache folder. Call before the engine is made.
void prepare_sandbox_environment();

// Starts the check in the background: a child that tries the namespaces the
// sandbox needs. Call while the process has one thread (it forks).
void start_sandbox_check();

// Turns the sandbox on for the context when the check says it can run and
// every folder it would share is a folder (the engine's data and cache, the
// desktop's), or says once on stderr why pages run without it. With the
// sandbox on, a session or accessibility bus whose socket folder is gone is
// replaced by an address in a folder of ours (the engine would fail to bind
// it into its D-Bus proxy's sandbox and end the program), and stderr says
// so. Call before the context starts its first web process.
void apply_web_sandbox(WebKitWebContext* context, const std::string& data_dir, const std::string& cache_dir);

}  // namespace tavrel
