// The engine's sandbox for web processes: whether this system can create its
// namespaces, asked early and answered when the engine's context is made.
#pragma once

#include <string>

typedef struct _WebKitWebContext WebKitWebContext;

namespace tavrel {

// Starts the check in the background: a child that tries the namespaces the
// sandbox needs. Call while the process has one thread (it forks).
void start_sandbox_check();

// Turns the sandbox on for the context when the check says it can run and
// every folder it would share is a folder (the engine's data and cache, the
// desktop's), or says once on stderr why pages run without it. Call before
// the context starts its first web process.
void apply_web_sandbox(WebKitWebContext* context, const std::string& data_dir, const std::string& cache_dir);

}  // namespace tavrel
