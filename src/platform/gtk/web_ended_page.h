// The browser's own page for a tab whose web process ended: a widget laid
// over the dead view in the view's overlay, never loaded into the view, so
// the tab's back/forward list stays exactly as it was and Refresh, Back and
// Forward act on the real history. Its one button loads the page again.
#pragma once

#include <functional>
#include <memory>
#include <string>

typedef struct _GtkWidget GtkWidget;

namespace tavrel {

// The tab's title while the page shows, whatever ended the process.
extern const char* const kEndedPageTitle;

class EndedPage {
public:
    enum class Cause { Crashed, OverMemory, Stopped };

    // overlay: the GtkOverlay holding the view; view: the view the page
    // covers (focus goes back to it when the page goes); reload: what the
    // button does. reload may destroy this object.
    EndedPage(GtkWidget* overlay, GtkWidget* view, std::function<void()> reload);
    ~EndedPage();
    EndedPage(const EndedPage&) = delete;
    EndedPage& operator=(const EndedPage&) = delete;

    void show(Cause why, const std::string& address);
    void hide();
    bool shown() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace tavrel
