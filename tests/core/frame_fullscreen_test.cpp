#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/fullscreen.h"
#include "frame/work_area.h"
#include "page_rig.h"
#include "tabs/tab_strip.h"

namespace tavrel::testing {
namespace {

namespace m = main_form;

constexpr int32_t kF11 = 122, kEsc = 27;

struct FullscreenRig : PageRig {
    explicit FullscreenRig(int tabs = 2) : PageRig(tabs) {
        for (int i = 1; i <= tabs; ++i) web_calls(i).clear();
    }

    Rect rect(ControlRef r) {
        return {get(r, Prop::Left), get(r, Prop::Top), get(r, Prop::Width), get(r, Prop::Height)};
    }
    void key(int32_t code) { ui.raise(p.main_window, EventKind::ShortcutKey, code, 0); }
    bool masked(uint32_t id) { return ui.control(main(id)).masked; }
    bool in() { return get(p.main_window, Prop::Fullscreen) == 1; }
    // The page asks for fullscreen after the user's input on its view.
    void page_asks(int32_t input, int32_t click_age_ms = -1) {
        ui.raise(view(1), EventKind::PageFullscreen, 1, input, click_age_ms);
    }
    ControlRef notice(uint32_t id = 0) { return {p.fullscreen_notice_window.window, id}; }
    bool notice_shown() {
        return p.fullscreen_notice_window.window != 0 && get(p.fullscreen_notice_window, Prop::Visible) == 1;
    }
};

// Each way in and out, from a normal and from a maximised window: while in,
// the window is the screen, the page fills it and the browser's own controls
// are hidden without their Visible changing; afterwards the window, the
// maximised state and the page's place are exactly as before.
TEST(Fullscreen, InAndOutPutsTheWindowBackExactly) {
    enum class In { F11, Page };
    enum class Out { F11, Esc, PageLeaves };
    struct Case {
        const char* what;
        bool maximised;
        In in;
        Out out;
    };
    const Case cases[] = {
        {"F11, F11", false, In::F11, Out::F11},
        {"F11, Esc", false, In::F11, Out::Esc},
        {"page, page leaves", false, In::Page, Out::PageLeaves},
        {"page, Esc", false, In::Page, Out::Esc},
        {"page, F11", false, In::Page, Out::F11},
        {"maximised: F11, Esc", true, In::F11, Out::Esc},
        {"maximised: page, page leaves", true, In::Page, Out::PageLeaves},
        {"maximised: page, F11", true, In::Page, Out::F11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FullscreenRig r;
        r.ui.set_int(r.p.main_window, Prop::Left, 40);
        r.ui.set_int(r.p.main_window, Prop::Top, 30);
        if (c.maximised) toggle_maximise(r.p);
        const Rect window = r.rect(r.p.main_window), page = r.rect(r.view(1)), restore = *r.p.restore_rect;
        const bool on_work_area = is_on_work_area(r.p, r.p.main_window);
        ASSERT_EQ(on_work_area, c.maximised);

        if (c.in == In::F11) r.key(kF11);
        else r.from_tab(1, EventKind::PageFullscreen, 1);
        EXPECT_TRUE(r.in());
        EXPECT_EQ(r.rect(r.p.main_window), (Rect{0, 0, r.ui.screen_w, r.ui.screen_h}));
        EXPECT_EQ(r.rect(r.view(1)), (Rect{0, 0, r.ui.screen_w, r.ui.screen_h}));
        for (uint32_t id : {m::标题标签, m::标签_工具栏背景, m::高级选择夹_网页, m::画板_边框, m::地址编辑框}) {
            EXPECT_TRUE(r.masked(id)) << id;
            EXPECT_EQ(r.get(r.main(id), Prop::Visible), 1) << id;
        }
        EXPECT_FALSE(r.ui.control(r.view(1)).masked);

        r.web_calls(1).clear();
        if (c.out == Out::F11) r.key(kF11);
        else if (c.out == Out::Esc) r.key(kEsc);
        else r.from_tab(1, EventKind::PageFullscreen, 0);
        // A page still in fullscreen is told to leave it; one that left is not.
        const bool told = c.in == In::Page && c.out != Out::PageLeaves;
        EXPECT_EQ(r.web_calls(1), told ? std::vector<std::string>{"leave_fullscreen"} : std::vector<std::string>{});
        if (told) r.from_tab(1, EventKind::PageFullscreen, 0);  // the page's answer changes nothing

        EXPECT_FALSE(r.in());
        EXPECT_EQ(r.rect(r.p.main_window), window);
        EXPECT_EQ(r.rect(r.view(1)), page);
        EXPECT_EQ(is_on_work_area(r.p, r.p.main_window), on_work_area);
        EXPECT_EQ(*r.p.restore_rect, restore);
        EXPECT_FALSE(r.masked(m::标题标签));
        EXPECT_FALSE(r.visible(r.main(c.maximised ? m::图形按钮_最大化 : m::图形按钮_还原)));
        // Esc ended fullscreen and stopped nothing.
        EXPECT_EQ(r.web_calls(1), told ? std::vector<std::string>{"leave_fullscreen"} : std::vector<std::string>{});
    }
}

// The user's F11 outlasts a page's fullscreen inside it; a page in
// fullscreen whose tab is left (chosen away from, closed) gives the screen
// back, and the closed tab's view is not called.
TEST(Fullscreen, PagesAndTabsWhileIn) {
    {
        SCOPED_TRACE("F11, then the page's own fullscreen ends");
        FullscreenRig r;
        r.key(kF11);
        r.from_tab(1, EventKind::PageFullscreen, 1);
        r.from_tab(1, EventKind::PageFullscreen, 0);
        EXPECT_TRUE(r.in());
        r.key(kF11);
        EXPECT_FALSE(r.in());
    }
    {
        SCOPED_TRACE("another tab chosen");
        FullscreenRig r;
        const Rect window = r.rect(r.p.main_window);
        r.from_tab(1, EventKind::PageFullscreen, 1);
        select_tab(r.p, 2);
        EXPECT_FALSE(r.in());
        EXPECT_EQ(r.rect(r.p.main_window), window);
        EXPECT_EQ(r.web_calls(1), std::vector<std::string>{"leave_fullscreen"});
    }
    {
        SCOPED_TRACE("another tab chosen under F11: the window stays, the new page fills it");
        FullscreenRig r;
        r.key(kF11);
        r.from_tab(1, EventKind::PageFullscreen, 1);
        select_tab(r.p, 2);
        EXPECT_TRUE(r.in());
        EXPECT_EQ(r.rect(r.view(2)), (Rect{0, 0, r.ui.screen_w, r.ui.screen_h}));
    }
    {
        SCOPED_TRACE("its tab closed");
        FullscreenRig r;
        const Rect window = r.rect(r.p.main_window);
        r.from_tab(1, EventKind::PageFullscreen, 1);
        r.ui.raise(r.p.tabs().at(1).close_button, EventKind::Clicked);  // throws if the dead view is called
        EXPECT_EQ(r.p.tabs().count(), 1);
        EXPECT_FALSE(r.in());
        EXPECT_EQ(r.rect(r.p.main_window), window);
    }
    {
        SCOPED_TRACE("a tab opened while in: hidden with the rest, shown on the way out");
        FullscreenRig r(1);
        r.key(kF11);
        r.from_tab(1, EventKind::OpenLinkInNewTab, 0, 0, "http://a.test/");
        EXPECT_TRUE(r.ui.control(r.p.tabs().at(2).close_button).masked);
        r.key(kF11);
        EXPECT_FALSE(r.ui.control(r.p.tabs().at(2).close_button).masked);
    }
}

// Soon after a page's fullscreen ends only a click the user made since
// lets a page back in; a key that asks the page for nothing never does. A
// refused page is told to leave from inside its request.
TEST(Fullscreen, APageComesBackOnlyWhenTheUserAsks) {
    struct Case {
        const char* what;
        double after_leaving;  // seconds
        int32_t input;
        int32_t click_age_ms;
        bool enters;
    };
    const Case cases[] = {
        {"a key at once", 0.5, PageInput::Key, 5000, false},
        {"input the backend cannot tell", 0.5, PageInput::Unknown, -1, false},
        {"a click from before the leave", 1.0, PageInput::Click, 3000, false},
        {"a click since", 1.0, PageInput::Click, 200, true},
        {"a key a while later", 6.0, PageInput::Key, 9000, true},
        {"the Ctrl of a browser key, much later", 60.0, PageInput::BareKey, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FullscreenRig r;
        r.ui.clock = 100;
        const Rect window = r.rect(r.p.main_window);
        r.page_asks(PageInput::Click, 10);
        ASSERT_TRUE(r.in());
        r.from_tab(1, EventKind::PageFullscreen, 0);  // the engine's Esc
        ASSERT_FALSE(r.in());
        r.web_calls(1).clear();

        r.ui.clock += c.after_leaving;
        r.page_asks(c.input, c.click_age_ms);
        EXPECT_EQ(r.in(), c.enters);
        EXPECT_EQ(r.web_calls(1), c.enters ? std::vector<std::string>{} : std::vector<std::string>{"leave_fullscreen"});
        if (!c.enters) {
            EXPECT_EQ(r.rect(r.p.main_window), window);
            EXPECT_FALSE(r.notice_shown());
        }
    }
    {
        SCOPED_TRACE("Ctrl+L and Alt+D bring the browser back, the address box focused");
        for (const auto& [key, modifiers] : {std::pair{'L', 1}, std::pair{'D', 4}}) {
            FullscreenRig r;
            r.page_asks(PageInput::Click, 10);
            r.ui.raise(r.p.main_window, EventKind::ShortcutKey, key, modifiers);
            EXPECT_FALSE(r.in()) << char(key);
        }
    }
    {
        SCOPED_TRACE("the user's own F11 is never held back");
        FullscreenRig r;
        r.ui.clock = 100;
        r.page_asks(PageInput::Click, 10);
        r.key(kEsc);
        r.key(kF11);
        EXPECT_TRUE(r.in());
    }
}

// Every way in shows the notice at the top of the screen with the host of
// the page now covering it, for a few seconds; leaving takes it away.
TEST(Fullscreen, EveryEntryIsAnnouncedWithTheHost) {
    FullscreenRig r;
    r.ui.set_location(r.view(1), "http://video.example.test:8080/watch", "t");
    namespace n = fullscreen_notice_form;

    r.key(kF11);
    ASSERT_TRUE(r.notice_shown());
    EXPECT_EQ(r.text(r.notice(n::标签_网站), Prop::Caption), "video.example.test");
    EXPECT_EQ(r.text(r.notice(n::标签_提示), Prop::Caption), "按 Esc 退出全屏");
    const int32_t width = r.get(r.p.fullscreen_notice_window, Prop::Width);
    EXPECT_EQ(r.get(r.p.fullscreen_notice_window, Prop::Left), (r.ui.screen_w - width) / 2);
    EXPECT_LT(r.get(r.p.fullscreen_notice_window, Prop::Top), 20);
    EXPECT_TRUE(r.ui.tick(r.notice(n::时钟_全屏提示)));
    EXPECT_FALSE(r.notice_shown());

    // A page's own fullscreen inside the user's is an entry too.
    r.page_asks(PageInput::Click, 10);
    EXPECT_TRUE(r.notice_shown());
    r.key(kF11);
    EXPECT_FALSE(r.notice_shown());

    // A page without a host: the way out alone.
    r.ui.set_location(r.view(1), "about:blank", "t");
    r.key(kF11);
    EXPECT_TRUE(r.notice_shown());
    EXPECT_EQ(r.get(r.notice(n::标签_网站), Prop::Visible), 0);
}

}  // namespace
}  // namespace tavrel::testing
