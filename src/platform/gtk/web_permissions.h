// What a page asks to do beyond showing itself, handed to the browser to
// decide: the engine's permission requests (location, notifications,
// camera...), its permission queries (navigator.permissions.query), and
// navigations to schemes the browser does not show (mailto:, ssh:, ...),
// which would start a program of the desktop.
//
// Nothing is decided here. Each becomes an event with an id; the question
// waits in the engine's PermissionDesk until the browser answers
// (Platform::answer_permission), and only then is the request allowed or a
// link handed to its program. A view that goes takes its questions along,
// answered no.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/types.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;

namespace tavrel {

// The questions of every view of one engine, by id.
class PermissionDesk {
public:
    PermissionDesk();
    ~PermissionDesk();
    PermissionDesk(const PermissionDesk&) = delete;
    PermissionDesk& operator=(const PermissionDesk&) = delete;

    Platform::PermissionAsk ask(uint64_t id) const;
    void answer(uint64_t id, bool allow);
    void answer_query(uint64_t id, int32_t state);

    struct Pending;
    uint64_t add(std::unique_ptr<Pending> pending);
    // Every question of the owner is answered no (a query: "prompt").
    void drop_owner(const void* owner);

private:
    std::map<uint64_t, std::unique_ptr<Pending>> pending_;
    uint64_t next_ = 1;
};

// With TAVREL_TEST_POSITION=latitude,longitude the engine's location comes
// from there instead of the desktop's location service (for tests).
void use_test_position(WebKitWebContext* context);

class PagePermissions {
public:
    // raise: sends one event to the browser; false when the browser destroyed
    // the view (and this object) meanwhile.
    PagePermissions(PermissionDesk& desk, std::function<bool(Event)> raise);
    ~PagePermissions();
    PagePermissions(const PagePermissions&) = delete;
    PagePermissions& operator=(const PagePermissions&) = delete;

    // Connect before every other decide-policy handler of the view: a link
    // for a program is taken over there and goes no further.
    void attach(WebKitWebView* view);
    void detach();
    // The browser is about to load an address the user gave (typed, chosen,
    // opened from the browser's own menus): the navigation that follows is
    // the user's own gesture, though the engine counts none.
    void user_load_follows();

    // Called with the address of a link for a program that was not handed
    // out (no gesture, or the user said no), once it is known.
    void on_link_refused(std::function<void(const std::string&)> refused);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace tavrel
