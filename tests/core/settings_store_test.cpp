#include <gtest/gtest.h>

#include "rig.h"
#include "settings/settings_store.h"

namespace tavrel::testing {
namespace {

const std::string kKey = "HKCU\\kst\\wz\\";

TEST(SettingsStore, ReadsTheKeysDefaultValueWithOneAsFallback) {
    Rig r;
    EXPECT_EQ(read_setting(r.p, "wz"), "1");
    EXPECT_GE(r.trace_index("read_registry_text " + kKey), 0);
    r.ui.registry[kKey] = "0";
    EXPECT_EQ(read_setting(r.p, "wz"), "0");
    r.ui.registry["HKCU\\kst\\other\\"] = "x";
    EXPECT_EQ(read_setting(r.p, "other"), "x");
}

// Whatever stands in the store is loaded as it converts and handed to the
// tab strip's header side unchanged.
TEST(SettingsStore, StartUpLoadsAndConvertsTheStoredText) {
    struct Case {
        std::optional<std::string> stored;
        int32_t position;
    };
    const Case cases[] = {
        {std::nullopt, 1}, {"0", 0}, {"1", 1}, {"1.9", 1}, {"abc", 0}, {"2", 2}, {"", 0}, {" 1", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or("(missing)"));
        Rig r;
        if (c.stored) r.ui.registry[kKey] = *c.stored;
        r.boot();
        EXPECT_EQ(r.p.app_settings->tab_bar_position, c.position);
        EXPECT_EQ(r.get(r.strip(), Prop::HeaderSide), c.position);
    }
}

TEST(SettingsStore, StoredPositionIsInForceBeforeTheFirstTab) {
    Rig r;
    r.boot();
    int read = r.trace_index("read_registry_text " + kKey);
    int header = r.trace_index("set main.高级选择夹_网页.HeaderSide=1", read);
    int first_tab = r.trace_index("clone_control main.互联网浏览器1");
    ASSERT_GE(read, 0);
    ASSERT_GE(header, 0);
    if (first_tab >= 0) {
        EXPECT_LT(header, first_tab);
    }
}

TEST(SettingsStore, SaveWritesThenReloadsAndRelaysOut) {
    Rig r;
    r.boot_and_activate();
    ASSERT_EQ(r.p.app_settings->tab_bar_position, 1);

    size_t before = r.ui.trace.size();
    save_setting(r.p, "wz", "0");
    EXPECT_EQ(r.ui.registry[kKey], "0");
    int write = r.trace_index("write_registry_value " + kKey + "=0", int(before));
    int read = r.trace_index("read_registry_text " + kKey, write);
    ASSERT_GE(write, 0);
    EXPECT_GT(read, write);
    EXPECT_EQ(r.p.app_settings->tab_bar_position, 0);
    // The layout, not the save itself, moves the headers.
    EXPECT_EQ(r.get(r.strip(), Prop::HeaderSide), 0);
}

TEST(SettingsStore, EverySaveRelaysOutEvenWithTheSameValue) {
    Rig r;
    r.ui.registry[kKey] = "1";
    r.boot_and_activate();
    // Disturb the header side behind the store's back: only a fresh layout
    // puts it back.
    r.ui.set_int(r.strip(), Prop::HeaderSide, 0);
    save_setting(r.p, "wz", "1");
    EXPECT_EQ(r.get(r.strip(), Prop::HeaderSide), 1);
}

TEST(SettingsStore, ReloadsFromTheStoreWhateverTheNameSaved) {
    Rig r;
    r.ui.registry[kKey] = "0";
    r.boot_and_activate();
    save_setting(r.p, "other", "1");
    EXPECT_EQ(r.ui.registry["HKCU\\kst\\other\\"], "1");
    // The position follows the store, not the argument.
    EXPECT_EQ(r.p.app_settings->tab_bar_position, 0);

    // Another instance changed the value meanwhile: our next save sees it.
    r.ui.registry[kKey] = "1";
    save_setting(r.p, "other", "0");
    EXPECT_EQ(r.p.app_settings->tab_bar_position, 1);
}

}  // namespace
}  // namespace tavrel::testing
