// How many requests the content filters stopped on a view's page, as the
// browser's extension in the web process counts them (page_extension/).
#pragma once

#include <cstdint>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitUserMessage WebKitUserMessage;

namespace tavrel {

// Points the engine at the extension's folder beside the program (the build
// tree's, else the installed one); before the first web process starts.
// Without it pages run as ever and nothing is counted, said once on stderr.
void use_page_extension(WebKitWebContext* context);

// For a view's user-message-received: true when the message is the
// extension's count (the page's total so far, in *count; it starts again
// with each document of the main frame), false for anyone else's.
bool read_blocked_requests(WebKitUserMessage* message, int32_t* count);

}  // namespace tavrel
