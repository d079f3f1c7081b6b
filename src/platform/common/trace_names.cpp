/*
 * Turns event kinds and properties into the fixed words that traces print. Each of the two
 * functions is a single switch from a value to a string literal; they share no state and call
 * nothing, so they can be used in any order and from any thread. The words are the enumerators'
 * own spellings, written out by hand, so renaming an enumerator leaves the trace as it was until
 * its literal is changed as well. A value without a case comes out as "?".
 */
#include "platform/common/trace_names.h"

namespace tavrel {

// The result points to a string literal: it is never null, stays valid for the whole run, and must
// not be freed or written to.
const char* event_kind_name(EventKind kind) {
    // A default label here would silence the warning compilers such as GCC and Clang give for an
    // enumerator without a case (-Wswitch), and a new kind would then turn up as "?" with no
    // notice at build time. The order of the cases does not change any result.
    switch (kind) {
        case EventKind::Created: return "Created";
        case EventKind::SizeChanged: return "SizeChanged";
        case EventKind::PositionChanged: return "PositionChanged";
        case EventKind::FirstActivated: return "FirstActivated";
        case EventKind::Destroyed: return "Destroyed";
        // This word is also the end of DoubleClicked, TabSoundClicked, IdentityClicked,
        // NotificationClicked and ReaderClicked, so a search of a trace for it has to match the
        // whole word.
        case EventKind::Clicked: return "Clicked";
        case EventKind::GotFocus: return "GotFocus";
        case EventKind::LostFocus: return "LostFocus";
        case EventKind::KeyPressed: return "KeyPressed";
        case EventKind::CharInput: return "CharInput";
        case EventKind::DoubleClicked: return "DoubleClicked";
        case EventKind::MouseDown: return "MouseDown";
        case EventKind::MouseMove: return "MouseMove";
        case EventKind::TimerTick: return "TimerTick";
        case EventKind::ListItemSelected: return "ListItemSelected";
        case EventKind::TabSelected: return "TabSelected";
        case EventKind::TabClose: return "TabClose";
        case EventKind::BeforeNavigate: return "BeforeNavigate";
        case EventKind::NewWindowRequested: return "NewWindowRequested";
        case EventKind::NavigateComplete: return "NavigateComplete";
        // DownloadBegin and DownloadComplete are kinds of their own beside DownloadStarted,
        // DownloadProgress, DownloadFinished and DownloadFailed below; a test has to name the
        // exact one it waits for.
        case EventKind::DownloadBegin: return "DownloadBegin";
        case EventKind::DownloadComplete: return "DownloadComplete";
        case EventKind::ProgressChange: return "ProgressChange";
        case EventKind::StatusTextChange: return "StatusTextChange";
        case EventKind::TitleChange: return "TitleChange";
        case EventKind::CommandStateChange: return "CommandStateChange";
        case EventKind::EndRequested: return "EndRequested";
        case EventKind::TabsScrolled: return "TabsScrolled";
        case EventKind::DownloadStarted: return "DownloadStarted";
        case EventKind::DownloadProgress: return "DownloadProgress";
        case EventKind::DownloadFinished: return "DownloadFinished";
        case EventKind::DownloadFailed: return "DownloadFailed";
        case EventKind::ShortcutKey: return "ShortcutKey";
        case EventKind::SecurityChange: return "SecurityChange";
        case EventKind::CloseAnswered: return "CloseAnswered";
        case EventKind::PopupsBlocked: return "PopupsBlocked";
        case EventKind::RequestsBlocked: return "RequestsBlocked";
        case EventKind::CloseRequested: return "CloseRequested";
        case EventKind::FindMatches: return "FindMatches";
        case EventKind::PageUnresponsive: return "PageUnresponsive";
        case EventKind::PageFullscreen: return "PageFullscreen";
        case EventKind::OpenLinkInNewTab: return "OpenLinkInNewTab";
        case EventKind::PageClosed: return "PageClosed";
        case EventKind::MenuChosen: return "MenuChosen";
        case EventKind::UserFileOpened: return "UserFileOpened";
        case EventKind::UserFileSaved: return "UserFileSaved";
        case EventKind::TabMoved: return "TabMoved";
        case EventKind::TabMenuRequested: return "TabMenuRequested";
        case EventKind::TabSoundClicked: return "TabSoundClicked";
        case EventKind::TabHovered: return "TabHovered";
        case EventKind::AudioStateChange: return "AudioStateChange";
        case EventKind::PermissionRequested: return "PermissionRequested";
        case EventKind::PermissionQueried: return "PermissionQueried";
        case EventKind::IdentityClicked: return "IdentityClicked";
        case EventKind::PagePoliciesAsked: return "PagePoliciesAsked";
        case EventKind::NotificationAsked: return "NotificationAsked";
        case EventKind::NotificationClicked: return "NotificationClicked";
        case EventKind::SiteDataCounted: return "SiteDataCounted";
        case EventKind::NoProgram: return "NoProgram";
        case EventKind::LoginSubmitted: return "LoginSubmitted";
        case EventKind::LoginFormSeen: return "LoginFormSeen";
        case EventKind::LoginStoreNews: return "LoginStoreNews";
        case EventKind::ViewSourceAsked: return "ViewSourceAsked";
        case EventKind::PageSaved: return "PageSaved";
        case EventKind::ArticleChecked: return "ArticleChecked";
        case EventKind::ReaderViewChanged: return "ReaderViewChanged";
        case EventKind::ReaderClicked: return "ReaderClicked";
    }
    // Reached only when kind equals none of the cases, as a number cast to the enum can. Without
    // this return such a value would run off the end of the function, which is undefined
    // behaviour.
    return "?";
}

// Works as event_kind_name does, and its result has the same lifetime. No word is returned by both
// functions, though some are close: SelectedTab is a property and TabSelected an event.
const char* prop_name(Prop prop) {
    switch (prop) {
        case Prop::Left: return "Left";
        case Prop::Top: return "Top";
        // Width and Height are also parts of PageWidth, PageHeight and HeaderHeight, so these too
        // need a whole-word match in a trace.
        case Prop::Width: return "Width";
        case Prop::Height: return "Height";
        case Prop::Visible: return "Visible";
        case Prop::Enabled: return "Enabled";
        case Prop::Tag: return "Tag";
        case Prop::Caption: return "Caption";
        // Also found inside TextColour and, among the events, StatusTextChange.
        case Prop::Text: return "Text";
        case Prop::TextColour: return "TextColour";
        case Prop::PenColour: return "PenColour";
        case Prop::TimerPeriod: return "TimerPeriod";
        case Prop::WindowState: return "WindowState";
        case Prop::WindowClassName: return "WindowClassName";
        case Prop::SelectedItem: return "SelectedItem";
        case Prop::HeaderSide: return "HeaderSide";
        case Prop::SelectedTab: return "SelectedTab";
        case Prop::HeaderHeight: return "HeaderHeight";
        case Prop::PageWidth: return "PageWidth";
        case Prop::PageHeight: return "PageHeight";
        case Prop::LocationAddress: return "LocationAddress";
        case Prop::LocationTitle: return "LocationTitle";
        case Prop::HeaderScroll: return "HeaderScroll";
        case Prop::HeaderReserve: return "HeaderReserve";
        case Prop::SecureMark: return "SecureMark";
        case Prop::Picture: return "Picture";
        case Prop::Fullscreen: return "Fullscreen";
        case Prop::AccessibleName: return "AccessibleName";
        case Prop::AccessibleHint: return "AccessibleHint";
        case Prop::ReaderMark: return "ReaderMark";
    }
    // As above, for a value that equals no case; the trace line still gets a printable word.
    return "?";
}

}  // namespace tavrel
