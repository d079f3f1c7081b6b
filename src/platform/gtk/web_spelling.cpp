/*
 * Each watched view's key handler leads to one shared load, which hands the engine the languages
 * that the setting stored earlier without loading them.
 */
#include "platform/gtk/web_spelling.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

#include "platform/gtk/web_sleep.h"
#include "platform/runtime/runtime.h"

namespace tavrel {

namespace {

gboolean on_key(GtkWidget*, GdkEventKey* key, gpointer data) {
    auto* self = static_cast<SpellDictionaries*>(data);
    if (!self->loaded() && is_text_key(key)) self->load();
    return FALSE;  // the page gets the key as ever
}

}  // namespace

void SpellDictionaries::set(bool on, std::vector<std::string> languages) {
    on_ = on;
    // A list given with the setting off is dropped, so the call that turns it on must bring the
    // languages again.
    if (on && languages != languages_) {
        languages_ = std::move(languages);
        // Dictionaries in use already follow the new list at once.
        if (loaded_) {
            // Cleared first, or load() would return early and keep the old list.
            loaded_ = false;
            load();
        }
    }
    webkit_web_context_set_spell_checking_enabled(context_, on ? TRUE : FALSE);
}

void SpellDictionaries::watch(WebKitWebView* view) {
    g_signal_connect(view, "key-press-event", G_CALLBACK(on_key), this);
}

void SpellDictionaries::load() {
    // Returning before loaded_ is set lets a later text key try again once the setting is on.
    if (loaded_ || !on_ || languages_.empty()) return;
    loaded_ = true;
    std::vector<const gchar*> list;
    for (const auto& l : languages_) list.push_back(l.c_str());
    list.push_back(nullptr);
    webkit_web_context_set_spell_checking_languages(context_, list.data());
    if (Runtime::tracing()) std::fprintf(stderr, "tavrel: spelling dictionaries loaded\n");
}

}  // namespace tavrel
