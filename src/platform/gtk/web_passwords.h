// Saved logins between a page and the desktop's keyring (the Secret
// Service, through libsecret).
//
// The page side is a script in a world of the browser's own, in the top
// frame only: the page's scripts can neither see it nor call its message
// handler, and no frame of another origin gets it. It tells the browser
// when a login form shows and when one is sent; the browser fills a form
// through the same world. Every message is checked against the origin the
// engine committed, never the one the message names.
//
// The password stays here, in the UI process, between the message and the
// keyring: the core sees the site and the user name only, no trace line
// names it, and nothing of it is written to a file of ours. The keyring's
// items name the site's origin and the user name; the password is the
// item's secret.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/types.h"

typedef struct _WebKitWebView WebKitWebView;

namespace tavrel {

class GtkToolkit;

// Looks for a keyring service on the session bus, in the background;
// LoginStoreNews goes to the toolkit's start window.
void start_login_store(GtkToolkit* toolkit);
void stop_login_store();
int32_t login_store_state();
Platform::LoginOffer login_offer(uint64_t id);
void answer_login_offer(uint64_t id, bool save);
void list_saved_logins();
std::vector<Platform::SavedLogin> saved_logins();
void remove_saved_login(const Platform::SavedLogin& login);
void reveal_saved_password(const Platform::SavedLogin& login);

class PagePasswords {
public:
    // raise hands an event to the view's handlers; false once the view is gone.
    explicit PagePasswords(std::function<bool(Event)> raise);
    ~PagePasswords();
    PagePasswords(const PagePasswords&) = delete;
    PagePasswords& operator=(const PagePasswords&) = delete;

    // The page side goes into the view's pages; a view that keeps nothing
    // (a private one) gets none.
    void attach(WebKitWebView* view);
    // Before the view goes: answers that come later find no page.
    void detach();
    // The core's yes to filling the view's form for origin.
    void fill(const std::string& origin);

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace tavrel
