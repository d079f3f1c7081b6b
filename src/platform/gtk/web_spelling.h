// The spelling dictionaries of the engine's context. They are most of the
// browser's own memory beyond a bare web view (about 7 MiB for English
// alone) and serve only text the user types, so they are loaded at the
// first key that types text into a page, before the page gets that key.
#pragma once

#include <string>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;

namespace tavrel {

class SpellDictionaries {
public:
    explicit SpellDictionaries(WebKitWebContext* context) : context_(context) {}
    SpellDictionaries(const SpellDictionaries&) = delete;
    SpellDictionaries& operator=(const SpellDictionaries&) = delete;

    // The user's setting. On, the engine checks what is typed, with the
    // dictionaries of the given languages from the first text key on.
    void set(bool on, std::vector<std::string> languages);
    // Watches the view's keys; the caller keeps this object alive as long
    // as the view.
    void watch(WebKitWebView* view);
    // Loads the dictionaries now, if the setting is on; once is enough.
    void load();
    bool loaded() const { return loaded_; }

private:

    WebKitWebContext* context_;
    std::vector<std::string> languages_;
    bool on_ = false;
    bool loaded_ = false;
};

}  // namespace tavrel
