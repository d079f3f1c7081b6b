// A site's request for a user name and password (HTTP authentication),
// answered on a card over the tab's page. The engine's own dialog is drawn
// inside the view, where no screen reader can reach it; this card is made
// of ordinary widgets, in Chinese, and keeps nothing: the credential lasts
// for the session, as the engine's default does when not told to save it.
#pragma once

#include <memory>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace tavrel {

class SignInCard {
public:
    // overlay: the tab's GtkOverlay, where the card lies over the page.
    explicit SignInCard(GtkWidget* overlay);
    ~SignInCard();
    SignInCard(const SignInCard&) = delete;
    SignInCard& operator=(const SignInCard&) = delete;

    void attach(WebKitWebView* view);
    // Before the view goes: a waiting request is cancelled.
    void detach();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace tavrel
