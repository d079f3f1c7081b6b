// The system's requests to end (SIGTERM, SIGINT, SIGHUP) as calls on the
// main loop, so the program ends the way its exit button ends it: windows
// closed, the exit routine run, the web engine shut down and exit code 0.
#pragma once

#include <functional>

namespace tavrel {

class EndSignals {
public:
    // on_request runs on the main loop at the first of these signals. From
    // then on the system's own action applies: a second signal ends the
    // process at once, whatever the first one's ending is waiting for.
    explicit EndSignals(std::function<void()> on_request);
    ~EndSignals();
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

private:
    static int on_signal(void* self);  // a GSourceFunc
    void stop_watching();

    std::function<void()> on_request_;
    unsigned sources_[3] = {0, 0, 0};
};

}  // namespace tavrel
