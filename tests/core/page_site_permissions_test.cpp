// What pages ask to do: the bar above the page, the answers kept per site,
// and links for programs only on the user's say.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page/site_permissions.h"
#include "page_rig.h"

namespace tavrel::testing {
namespace {

namespace m = main_form;
using K = EventKind;

constexpr const char* kSite = "http://127.0.0.1:8000";

struct AskRig : PageRig {
    AskRig() : PageRig(2) {}
    uint64_t next = 1;

    // The tab's page asks; the id the request got.
    uint64_t ask(int tab, const std::string& permission, bool gesture = false, int32_t gesture_number = 0,
                 const std::string& program = "Test handler") {
        const uint64_t id = next++;
        Platform::PermissionAsk a{kSite, permission, {}, {}};
        if (permission.rfind("external:", 0) == 0) {
            a.address = permission.substr(9) + "://run/" + std::to_string(id);
            a.program = program;
        }
        // Filed before the event, which brings the id and the gesture but not what is asked for.
        ui.permission_asks[id] = a;
        from_tab(tab, K::PermissionRequested, gesture ? 1 : 0, gesture_number, {}, id);
        return id;
    }
    bool bar_shown() { return visible(main(m::标签_权限栏)) && p.permissions.bar_view != ControlRef{}; }
    std::string question() { return text(main(m::标签_权限问题), Prop::Caption); }
    void press(uint32_t button) { ui.raise(main(button), K::Clicked); }
    // Tabs count from 1 in these tests and from 0 in the strip, so tab 2 is selected as 1.
    void show_tab(int tab) { ui.set_int(strip(), Prop::SelectedTab, tab - 1); }
    // The address stays on the same site, so what changes after this call comes from the new page
    // and not from a new site.
    void new_page(int tab) { from_tab(tab, K::NavigateComplete, 0, 0, std::string(kSite) + "/next"); }
    // Answers are recorded as a word, a space and the id, such as "allow 3". All that follows the
    // first space must equal the id, so 1 does not match 10, and the first answer for an id is the
    // one returned.
    std::string answer(uint64_t id) {
        for (const auto& a : ui.permission_answers)
            if (a.substr(a.find(' ') + 1) == std::to_string(id)) return a.substr(0, a.find(' '));
        return "waiting";
    }
    std::string strip_text() { return text(status(status_form::标签_状态文本), Prop::Caption); }
    // A site with no row for the permission reads as Ask with no refusals, the same as a row that
    // says so.
    SiteDecision kept(const std::string& permission, int32_t* refusals = nullptr) {
        for (const auto& r : site_permissions_for(p, kSite))
            if (r.permission == permission) {
                if (refusals) *refusals = r.refusals;
                return r.decision;
            }
        if (refusals) *refusals = 0;
        return SiteDecision::Ask;
    }
};

TEST(SitePermissions, TheBarAsksAndTheAnswerIsKeptForTheSite) {
    AskRig r;
    const int32_t strip_top = r.get(r.strip(), Prop::Top);
    const uint64_t id = r.ask(1, "geolocation");
    EXPECT_TRUE(r.bar_shown());
    EXPECT_EQ(r.question(), "127.0.0.1:8000 想要获取您的位置");
    EXPECT_EQ(r.answer(id), "waiting");
    // The bar is a row of its own: the page moves down under it.
    EXPECT_EQ(r.get(r.strip(), Prop::Top), strip_top + 28);

    r.press(m::按钮_权限允许);
    EXPECT_EQ(r.answer(id), "allow");
    EXPECT_FALSE(r.bar_shown());
    EXPECT_EQ(r.get(r.strip(), Prop::Top), strip_top);
    EXPECT_EQ(r.kept("geolocation"), SiteDecision::Allow);
    // Asked again, even by another tab, it is answered without a question.
    const uint64_t again = r.ask(2, "geolocation");
    EXPECT_EQ(r.answer(again), "allow");
    // The tab has to be on show before the check, since a question waiting in a background tab
    // would not raise the bar either.
    r.show_tab(2);
    EXPECT_FALSE(r.bar_shown());
}

TEST(SitePermissions, AFloodIsOneQuestionAndOneAnswerServesIt) {
    AskRig r;
    std::vector<uint64_t> ids;
    // The same permission from the same tab joins the question already waiting. Each request keeps
    // its own id, though, and the one press has to answer all hundred.
    for (int i = 0; i < 100; ++i) ids.push_back(r.ask(1, "notifications"));
    EXPECT_EQ(r.p.permissions.questions.size(), 1u);
    r.press(m::按钮_权限拒绝);
    for (uint64_t id : ids) EXPECT_EQ(r.answer(id), "deny");
}

TEST(SitePermissions, RefusedThreeTimesTheSiteIsNoLongerAsked) {
    AskRig r;
    // Each round makes two requests: the user refuses the first, and the second is refused for the
    // page without a question. The count ends at 3 and not 6, so just the user's own refusals add
    // up.
    for (int time = 1; time <= 3; ++time) {
        const uint64_t id = r.ask(1, "camera+microphone");
        ASSERT_TRUE(r.bar_shown()) << time;
        EXPECT_EQ(r.question(), "127.0.0.1:8000 想要使用您的摄像头和麦克风");
        r.press(m::按钮_权限拒绝);
        EXPECT_EQ(r.answer(id), "deny");
        // The same page is not asked again after a no.
        EXPECT_EQ(r.answer(r.ask(1, "camera+microphone")), "deny");
        EXPECT_FALSE(r.bar_shown());
        // A fresh page lifts the refusal that holds for the old one; without it the next round
        // would find no bar.
        r.new_page(1);
    }
    int32_t refusals = 0;
    // A request for both devices is kept as two permissions, camera and microphone, which is why
    // both are set back to Ask below.
    EXPECT_EQ(r.kept("camera", &refusals), SiteDecision::Deny);
    EXPECT_EQ(refusals, 3);
    // The third round ended on a new page, so this refusal comes from the store and not from the
    // page's own memory of a no.
    EXPECT_EQ(r.answer(r.ask(1, "camera+microphone")), "deny");
    EXPECT_FALSE(r.bar_shown());
    // Until the user changes it.
    set_site_permission(r.p, kSite, "camera", SiteDecision::Ask);
    set_site_permission(r.p, kSite, "microphone", SiteDecision::Ask);
    r.new_page(1);
    r.ask(1, "camera+microphone");
    EXPECT_TRUE(r.bar_shown());
}

TEST(SitePermissions, NoAnswerKeepsNothing) {
    AskRig r;
    // Taken before any question, so that the later comparison shows that neither leaving nor
    // closing wrote to the file.
    const size_t writes = r.ui.site_permissions_writes.size();
    // Leaving the page, or closing the bar, tells the page no and keeps nothing.
    const uint64_t left = r.ask(1, "geolocation");
    r.new_page(1);
    EXPECT_EQ(r.answer(left), "deny");
    EXPECT_FALSE(r.bar_shown());
    const uint64_t closed = r.ask(1, "geolocation");
    r.press(m::按钮_关闭权限栏);
    EXPECT_EQ(r.answer(closed), "deny");
    EXPECT_EQ(r.ui.site_permissions_writes.size(), writes);
    EXPECT_EQ(r.kept("geolocation"), SiteDecision::Ask);
    r.new_page(1);
    r.ask(1, "geolocation");
    EXPECT_TRUE(r.bar_shown());
}

TEST(SitePermissions, TheBarBelongsToTheTabThatAsked) {
    AskRig r;
    // The question waits with its tab. Switching tabs shows and hides the bar without answering,
    // so the request can still be allowed at the end.
    const uint64_t id = r.ask(2, "geolocation");
    EXPECT_FALSE(r.bar_shown());
    r.show_tab(2);
    EXPECT_TRUE(r.bar_shown());
    r.show_tab(1);
    EXPECT_FALSE(r.bar_shown());
    r.show_tab(2);
    r.press(m::按钮_权限允许);
    EXPECT_EQ(r.answer(id), "allow");
}

TEST(SitePermissions, LinksForProgramsOnlyOnTheUsersSay) {
    AskRig r;
    // The cases share one rig and run in order, getting ids 1 to 4. The third depends on the
    // second having used up gesture 7, and the fourth takes a new number so that the missing
    // program is the reason for its refusal.
    const struct {
        const char* name;
        bool gesture;
        int32_t number;
        const char* program;
        bool asks;
    } cases[] = {
        {"no gesture", false, 0, "Test handler", false},
        {"a gesture", true, 7, "Test handler", true},
        {"the same gesture again", true, 7, "Test handler", false},
        {"no program for it", true, 8, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Counted anew for each case, because the second case's question stays open while the
        // later ones run.
        const size_t waiting = r.p.permissions.questions.size();
        const uint64_t id = r.ask(1, "external:steam", c.gesture, c.number, c.program);
        EXPECT_EQ(r.answer(id), c.asks ? "waiting" : "deny");
        EXPECT_EQ(r.p.permissions.questions.size(), waiting + (c.asks ? 1 : 0));
    }
    // Request 2 is the one that asked, hence run/2 in the address.
    EXPECT_NE(r.question().find("想用“Test handler”打开：steam://run/2"), std::string::npos) << r.question();
    EXPECT_EQ(r.strip_text().find("没有程序可以打开此链接"), 0u) << r.strip_text();
    EXPECT_TRUE(r.visible(r.main(m::按钮_始终允许)));

    // A permission's question after a link's lays the bar out again without
    // the link's third button.
    r.ask(1, "geolocation");
    // This press answers the link, which was first in line. The location question behind it then
    // takes over the bar.
    r.press(m::按钮_权限允许);
    EXPECT_EQ(r.question(), "127.0.0.1:8000 想要获取您的位置");
    EXPECT_FALSE(r.visible(r.main(m::按钮_始终允许)));
    // With the refuse button 72 wide, the close button must start after its right edge but less
    // than 20 beyond it. A gap left where the third button stood would break the second check.
    EXPECT_LT(r.get(r.main(m::按钮_权限拒绝), Prop::Left) + 72, r.get(r.main(m::按钮_关闭权限栏), Prop::Left));
    EXPECT_GT(r.get(r.main(m::按钮_权限拒绝), Prop::Left) + 72 + 20, r.get(r.main(m::按钮_关闭权限栏), Prop::Left));
    r.ask(1, "external:steam", true, 9);
    r.ask(1, "geolocation");

    // Opened once keeps nothing; always allowed opens one per gesture unasked.
    r.press(m::按钮_权限允许);
    // Request 2 was allowed by the press that brought up the location question. The press just
    // above answered location, which leaves the link of gesture 9 on the bar for the next steps.
    EXPECT_EQ(r.answer(2), "allow");
    EXPECT_EQ(r.kept("external:steam"), SiteDecision::Ask);
    r.ask(1, "external:steam", true, 9);
    r.press(m::按钮_始终允许);
    EXPECT_EQ(r.kept("external:steam"), SiteDecision::Allow);
    // A kept Allow replaces the question but not the need for a gesture: number 10 opens one link,
    // its second use is refused, and so is a request with no gesture.
    EXPECT_EQ(r.answer(r.ask(1, "external:steam", true, 10)), "allow");
    EXPECT_EQ(r.answer(r.ask(1, "external:steam", true, 10)), "deny");
    EXPECT_EQ(r.answer(r.ask(1, "external:steam", false, 0)), "deny");
    EXPECT_FALSE(r.bar_shown());
}

TEST(SitePermissions, TheStoreHoldsForTheRunWhenItsFileCannotBeRead) {
    AskRig r;
    // The first field says whether the file can be read. While it is false, an answer is held in
    // memory for the run, which is how tab 2 gets its "allow" with no write made.
    r.ui.site_permissions_file = {false, {}, {}};
    const uint64_t id = r.ask(1, "geolocation");
    EXPECT_TRUE(r.bar_shown());
    r.press(m::按钮_权限允许);
    EXPECT_EQ(r.answer(id), "allow");
    EXPECT_TRUE(r.ui.site_permissions_writes.empty());
    EXPECT_EQ(r.answer(r.ask(2, "geolocation")), "allow");
    EXPECT_EQ(r.strip_text(), "无法读取网站权限文件，本次运行中的选择不会保存");

    // Readable again: what it holds counts, and changes are written.
    r.ui.site_permissions_file = {true, "", {}};
    // The Allow held for the run no longer counts once the file can be read. States are -1 for
    // deny, 0 for ask and 1 for allow.
    EXPECT_EQ(permission_state(r.p, kSite, "geolocation"), 0);
    EXPECT_TRUE(set_site_permission(r.p, kSite, "geolocation", SiteDecision::Deny));
    EXPECT_EQ(permission_state(r.p, kSite, "geolocation"), -1);
    // One write, for the Deny; the choice made while the file was unreadable is not written
    // afterwards.
    EXPECT_EQ(r.ui.site_permissions_writes.size(), 1u);
    EXPECT_TRUE(reset_site_permissions(r.p, kSite));
    EXPECT_TRUE(site_permissions_for(r.p, kSite).empty());
}

TEST(SitePermissions, AQueryIsAnsweredFromTheStore) {
    AskRig r;
    set_site_permission(r.p, kSite, "notifications", SiteDecision::Allow);
    // Filed by hand, since ask() raises a request, which may put up a question. A query just reads
    // the state.
    r.ui.permission_asks[50] = {kSite, "notifications", {}, {}};
    r.from_tab(1, K::PermissionQueried, 0, 0, {}, 50);
    r.ui.permission_asks[51] = {kSite, "geolocation", {}, {}};
    r.from_tab(1, K::PermissionQueried, 0, 0, {}, 51);
    // Each reply is the id and the state: 1 for the kept Allow, 0 for the undecided one. Comparing
    // the whole list also shows that nothing else was answered.
    EXPECT_EQ(r.ui.permission_answers, (std::vector<std::string>{"query 50 1", "query 51 0"}));
}

}  // namespace
}  // namespace tavrel::testing
