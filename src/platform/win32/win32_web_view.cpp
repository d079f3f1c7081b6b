#include "platform/win32/win32_web_view.h"

#include <exdisp.h>
#include <exdispid.h>
#include <ole2.h>
#include <oleauto.h>
#include <shellapi.h>

#include <cstdio>
#include <map>
#include <utility>

#include "platform/common/address_fixup.h"
#include "platform/win32/win32_text.h"

namespace tavrel {

namespace {

// The newest document mode the engine offers, for FEATURE_BROWSER_EMULATION.
constexpr DWORD kLatestDocumentMode = 11001;

// CommandStateChange's command ids that the program tells apart.
constexpr long kCommandForward = 1;
constexpr long kCommandBack = 2;

struct PendingWindow {
    IDispatch* accepted = nullptr;  // the accepting control's application object, held
    const void* acceptor = nullptr;  // the view that accepted, which must keep its control until it is served
};

// New-window requests of every view, by request id; a request lives only
// while its NewWindow2 event runs.
std::map<uint64_t, PendingWindow>& pending_windows() {
    // Shared by the views because the view that raises a request and the view that accepts it are
    // normally different objects. Erasing one entry leaves iterators to the others valid, so
    // nested requests do not disturb each other.
    static std::map<uint64_t, PendingWindow> pending;
    return pending;
}
// Counts up and does not reuse an id, so an accept that arrives late with an old id finds no entry
// instead of hitting a newer request.
uint64_t g_next_request = 1;

// Links for programs waiting for the browser's answer, by request id.
struct StoppedLink {
    Platform::PermissionAsk ask;
    const void* view = nullptr;
};
std::map<uint64_t, StoppedLink>& stopped_links() {
    static std::map<uint64_t, StoppedLink> links;
    return links;
}

// Input this recent started what the page does now: the control itself
// does not tell a click's navigation from a script's.
constexpr DWORD kGestureLifeMs = 1000;

// Schemes the control shows itself; any other one belongs to a program.
bool control_shows(const std::string& address) {
    const size_t colon = address.find(':');
    if (colon == std::string::npos || colon == 0) return true;
    std::string scheme = address.substr(0, colon);
    for (char& ch : scheme) ch = char(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    for (const char* s : {"http", "https", "file", "about", "javascript", "res", "ftp", "mk", "its", "ms-its",
                          "data", "blob"})
        if (scheme == s) return true;
    // A drive letter ("C:\...") is a file.
    return scheme.size() == 1;
}

std::string scheme_of(const std::string& address) {
    std::string scheme = address.substr(0, address.find(':'));
    for (char& ch : scheme) ch = char(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    return scheme;
}

// scheme://host[:port] of the page on show; "" without a host.
std::string origin_of(const std::string& address) {
    const size_t sep = address.find("://");
    if (sep == std::string::npos) return {};
    const size_t end = address.find_first_of("/?#", sep + 3);
    std::string origin = address.substr(0, end);
    const size_t at = origin.find('@', sep + 3);
    if (at != std::string::npos) origin = origin.substr(0, sep + 3) + origin.substr(at + 1);
    return origin.size() > sep + 3 ? origin : std::string();
}

// The name of the program the shell opens the scheme with; "" none.
std::string program_for(const std::string& scheme) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, widen(scheme).c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return {};
    const bool is_protocol = RegQueryValueExW(key, L"URL Protocol", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    wchar_t name[256] = {};
    DWORD size = sizeof name - sizeof(wchar_t);
    const bool named = RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(name), &size) ==
                       ERROR_SUCCESS;
    RegCloseKey(key);
    if (!is_protocol) return {};
    std::string out = named ? narrow(std::wstring_view(name)) : std::string();
    // "URL:Steam Protocol" reads better as what follows the prefix.
    if (out.rfind("URL:", 0) == 0) out = out.substr(4);
    return out.empty() ? scheme : out;
}

// An event argument, by value or by reference, as the type asked for; the
// caller clears the result.
bool argument_as(const VARIANT& arg, VARTYPE type, VARIANT& out) {
    VariantInit(&out);
    const VARIANT* v = &arg;
    // Unwraps a reference to another VARIANT by hand, one level deep; VariantChangeType follows
    // the plain by-reference types itself.
    if (V_VT(v) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(v)) v = V_VARIANTREF(v);
    return SUCCEEDED(VariantChangeType(&out, const_cast<VARIANT*>(v), 0, type));
}

// Returns the argument as UTF-8, or an empty string when it is absent or cannot become a string.
// The index counts in the documented order while rgvarg is reversed: with two arguments (frame,
// address), index 1 reads rgvarg[2 - 1 - 1], which is rgvarg[0], the address.
std::string text_argument(const DISPPARAMS* params, UINT index_from_first) {
    if (!params || index_from_first >= params->cArgs) return {};
    // Arguments come last first.
    const VARIANT& arg = params->rgvarg[params->cArgs - 1 - index_from_first];
    VARIANT v;
    std::string out;
    // The length comes from the BSTR's own prefix, not from a terminator, so embedded nulls do not
    // cut the text.
    if (argument_as(arg, VT_BSTR, v) && V_BSTR(&v)) out = narrow(std::wstring_view(V_BSTR(&v), SysStringLen(V_BSTR(&v))));
    VariantClear(&v);
    return out;
}

// An absent or unconvertible argument reads as 0, which the caller cannot tell from a real 0.
long long_argument(const DISPPARAMS* params, UINT index_from_first) {
    if (!params || index_from_first >= params->cArgs) return 0;
    const VARIANT& arg = params->rgvarg[params->cArgs - 1 - index_from_first];
    VARIANT v;
    long out = 0;
    if (argument_as(arg, VT_I4, v)) out = V_I4(&v);
    VariantClear(&v);
    return out;
}

bool bool_argument(const DISPPARAMS* params, UINT index_from_first) {
    if (!params || index_from_first >= params->cArgs) return false;
    const VARIANT& arg = params->rgvarg[params->cArgs - 1 - index_from_first];
    VARIANT v;
    bool out = false;
    // VARIANT_TRUE is -1, so the test is against VARIANT_FALSE and not against 1.
    if (argument_as(arg, VT_BOOL, v)) out = V_BOOL(&v) != VARIANT_FALSE;
    VariantClear(&v);
    return out;
}

// The IDispatch an event names as its frame.
IDispatch* dispatch_argument(const DISPPARAMS* params, UINT index_from_first) {
    // The pointer returned is borrowed from the event's arguments: no reference is added, so the
    // caller must neither release it nor keep it past the event. Null means that no frame was
    // named, which is_top_frame takes as the page itself.
    if (!params || index_from_first >= params->cArgs) return nullptr;
    const VARIANT& arg = params->rgvarg[params->cArgs - 1 - index_from_first];
    if (V_VT(&arg) == VT_DISPATCH) return V_DISPATCH(&arg);
    if (V_VT(&arg) == (VT_BYREF | VT_DISPATCH) && V_DISPATCHREF(&arg)) return *V_DISPATCHREF(&arg);
    return nullptr;
}

// COM guarantees a stable pointer only for IUnknown. An object's IDispatch and IWebBrowser2
// pointers may differ in value, so both sides are asked for IUnknown and those are compared. Two
// nulls do not count as the same object.
bool same_object(IUnknown* a, IUnknown* b) {
    if (!a || !b) return false;
    IUnknown* ua = nullptr;
    IUnknown* ub = nullptr;
    a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ua));
    b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ub));
    const bool same = ua && ua == ub;
    if (ua) ua->Release();
    if (ub) ub->Release();
    return same;
}

// Owns one BSTR for the length of a call, made from UTF-8 text. Copying is forbidden because two
// owners would free the same string; SysFreeString accepts null, so a failed allocation needs no
// special case in the destructor.
class BString {
public:
    explicit BString(const std::string& utf8) {
        const std::wstring w = widen(utf8);
        s_ = SysAllocStringLen(w.data(), UINT(w.size()));
    }
    ~BString() { SysFreeString(s_); }
    BString(const BString&) = delete;
    BString& operator=(const BString&) = delete;
    BSTR get() const { return s_; }

private:
    BSTR s_ = nullptr;
};

}  // namespace

// The container side of the control: its client site, its in-place site
// and frame (the least the control asks of them), and the sink of its
// events. One object per view; the view holds one reference and detaches
// itself before letting go, so calls that come later find no view.
class WebSite final : public IOleClientSite, public IOleInPlaceSite, public IOleInPlaceFrame, public IDispatch {
public:
    explicit WebSite(Win32WebView::Impl* view) : view_(view) {}
    // Must run before the view's Impl is freed. Afterwards the site stays valid for whoever still
    // holds a reference, but GetWindow fails, GetWindowContext gives an empty rectangle and Invoke
    // ignores events.
    void detach() { view_ = nullptr; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Each cast picks a different base subobject, and the caller needs the one whose vtable
        // fits the interface asked for. IUnknown goes through IOleClientSite each time, which
        // keeps the object's COM identity stable; IOleWindow, a base of both the in-place site and
        // the frame, is answered by the site.
        if (riid == IID_IUnknown || riid == IID_IOleClientSite) *out = static_cast<IOleClientSite*>(this);
        else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceSite) *out = static_cast<IOleInPlaceSite*>(this);
        else if (riid == IID_IOleInPlaceUIWindow || riid == IID_IOleInPlaceFrame)
            *out = static_cast<IOleInPlaceFrame*>(this);
        else if (riid == IID_IDispatch || riid == DIID_DWebBrowserEvents2) *out = static_cast<IDispatch*>(this);
        else return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is copied first because refs_ no longer exists once the object has deleted
        // itself.
        const ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }

    // IOleClientSite
    HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** m) override {
        if (m) *m = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** c) override {
        if (c) *c = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow (shared by the in-place site and the frame)
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* hwnd) override;
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite
    HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc,
                                               LPRECT pos, LPRECT clip, LPOLEINPLACEFRAMEINFO info) override;
    HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override;

    // IOleInPlaceUIWindow
    HRESULT STDMETHODCALLTYPE GetBorder(LPRECT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }

    // IOleInPlaceFrame
    HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }
    // S_FALSE tells the control that the frame has no use for the key.
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

    // IDispatch: the DWebBrowserEvents2 sink
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
        if (n) *n = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** t) override {
        if (t) *t = nullptr;
        return E_NOTIMPL;
    }
    // Event sinks are called by dispatch id through Invoke, so no names need resolving.
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                     UINT*) override;

private:
    Win32WebView::Impl* view_;
    // Starts at 1 for the reference held by the view that made it; the control adds its own
    // through SetClientSite and Advise.
    ULONG refs_ = 1;
};

struct Win32WebView::Impl {
    HWND host = nullptr;
    WebEventCallback on_event;
    WebSite* site = nullptr;
    IOleObject* object = nullptr;
    IOleInPlaceObject* in_place = nullptr;
    IWebBrowser2* browser = nullptr;
    IConnectionPoint* events = nullptr;
    DWORD cookie = 0;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    // Calls into the control, and its events, now on the stack: the control
    // cannot go while one of them is still to return into it.
    int calls = 0;
    bool releasing = false;
    // A sleeping view has no control; what it showed is read from here.
    bool asleep = false;
    std::string slept_address, slept_title;
    // A text key reached the page since its last load (keeps_awake).
    bool typed = false;
    // The user's last click or key press on the page: its number and when.
    int32_t gesture = 0;
    DWORD gesture_at = 0;

    bool ensure();
    void release();
    bool let_page_go();
    std::string read_location(HRESULT (STDMETHODCALLTYPE IWebBrowser2::*get)(BSTR*)) {
        if (!browser) return {};
        BSTR s = nullptr;
        std::string out;
        if (SUCCEEDED((browser->*get)(&s)) && s) out = narrow(std::wstring_view(s, SysStringLen(s)));
        SysFreeString(s);
        return out;
    }
    // Raises one event; false when the callback destroyed this view, in which
    // case the caller must return without touching anything of it.
    bool raise(EventKind kind, int32_t a = 0, int32_t b = 0, std::string text = {}, uint64_t request = 0) {
        Event ev;
        ev.kind = kind;
        ev.a = a;
        ev.b = b;
        ev.text = std::move(text);
        ev.request = request;
        std::shared_ptr<bool> still_here = alive;
        WebEventCallback cb = on_event;
        if (cb) cb(ev);
        return *still_here;
    }
    void on_event_invoked(DISPID id, DISPPARAMS* params);
    bool is_top_frame(IDispatch* frame) const { return !frame || same_object(frame, browser); }
};

namespace {

// Marks a call into the control for as long as it runs. The view may be
// destroyed inside (an event's handler closes its tab); the mark is then
// left alone.
class InControl {
public:
    explicit InControl(Win32WebView::Impl& view) : view_(view), alive_(view.alive) { ++view_.calls; }
    ~InControl() {
        if (*alive_) --view_.calls;
    }
    InControl(const InControl&) = delete;
    InControl& operator=(const InControl&) = delete;

private:
    Win32WebView::Impl& view_;
    std::shared_ptr<bool> alive_;
};

}  // namespace

HRESULT WebSite::GetWindow(HWND* hwnd) {
    if (!hwnd) return E_POINTER;
    *hwnd = view_ ? view_->host : nullptr;
    return *hwnd ? S_OK : E_FAIL;
}

HRESULT WebSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT pos, LPRECT clip,
                                  LPOLEINPLACEFRAMEINFO info) {
    if (frame) {
        *frame = static_cast<IOleInPlaceFrame*>(this);
        // The caller receives the frame as an out parameter and will release it, so it needs its
        // own reference.
        AddRef();
    }
    // A null document window tells the control that the document window and the frame window are
    // the same.
    if (doc) *doc = nullptr;
    RECT r{0, 0, 0, 0};
    if (view_) GetClientRect(view_->host, &r);
    if (pos) *pos = r;
    if (clip) *clip = r;
    if (info) {
        info->fMDIApp = FALSE;
        // The frame is the top-level window above the host, which may lie several child windows
        // up.
        info->hwndFrame = view_ ? GetAncestor(view_->host, GA_ROOT) : nullptr;
        info->haccel = nullptr;
        info->cAccelEntries = 0;
    }
    return S_OK;
}

HRESULT WebSite::OnPosRectChange(LPCRECT rect) {
    // Accepts the position the control asks for by handing the same rectangle back as both
    // position and clip.
    if (view_ && view_->in_place && rect) view_->in_place->SetObjectRects(rect, rect);
    return S_OK;
}

HRESULT WebSite::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) {
    if (!view_) return S_OK;
    // The view may go away inside; this object stays until the call returns.
    AddRef();
    {
        InControl in(*view_);
        view_->on_event_invoked(id, params);
    }
    Release();
    return S_OK;
}

void Win32WebView::Impl::on_event_invoked(DISPID id, DISPPARAMS* params) {
    switch (id) {
        case DISPID_BEFORENAVIGATE2: {
            const std::string address = text_argument(params, 1);
            if (!control_shows(address) && params && params->cArgs >= 7) {
                // A program's link: stopped here, and handed out only if the browser says so.
                VARIANT& cancel = params->rgvarg[0];
                if (V_VT(&cancel) == (VT_BYREF | VT_BOOL) && V_BOOLREF(&cancel)) *V_BOOLREF(&cancel) = VARIANT_TRUE;
                const bool gesture_on = gesture != 0 && GetTickCount() - gesture_at < kGestureLifeMs;
                const uint64_t request = g_next_request++;
                StoppedLink link;
                link.ask.origin = origin_of(read_location(&IWebBrowser2::get_LocationURL));
                link.ask.permission = "external:" + scheme_of(address);
                link.ask.address = address;
                link.ask.program = program_for(scheme_of(address));
                link.view = this;
                stopped_links()[request] = link;
                raise(EventKind::PermissionRequested, gesture_on ? 1 : 0, gesture_on ? gesture : 0, {}, request);
                break;
            }
            // Frames inside the page navigate too; only the page itself is the tab's.
            if (is_top_frame(dispatch_argument(params, 0))) raise(EventKind::BeforeNavigate, 0, 0, address);
            break;
        }
        case DISPID_NAVIGATECOMPLETE2:
            if (is_top_frame(dispatch_argument(params, 0))) {
                typed = false;
                raise(EventKind::NavigateComplete, 0, 0, text_argument(params, 1));
            }
            break;
        case DISPID_NEWWINDOW2: {
            if (!params || params->cArgs < 2) break;
            VARIANT& target = params->rgvarg[params->cArgs - 1];  // ppDisp, by reference
            VARIANT& cancel = params->rgvarg[params->cArgs - 2];
            const uint64_t request = g_next_request++;
            pending_windows()[request] = PendingWindow{};
            raise(EventKind::NewWindowRequested, 0, 0, {}, request);  // the new tab accepts it inside this call
            auto it = pending_windows().find(request);
            IDispatch* accepted = it != pending_windows().end() ? it->second.accepted : nullptr;
            pending_windows().erase(request);
            if (accepted && V_VT(&target) == (VT_BYREF | VT_DISPATCH) && V_DISPATCHREF(&target)) {
                *V_DISPATCHREF(&target) = accepted;  // the reference passes to the caller
            } else {
                if (accepted) accepted->Release();
                // No tab took it: the page gets no window of its own either.
                if (V_VT(&cancel) == (VT_BYREF | VT_BOOL) && V_BOOLREF(&cancel)) *V_BOOLREF(&cancel) = VARIANT_TRUE;
            }
            break;
        }
        case DISPID_DOWNLOADBEGIN:
            raise(EventKind::DownloadBegin);
            break;
        case DISPID_DOWNLOADCOMPLETE:
            raise(EventKind::DownloadComplete);
            break;
        case DISPID_PROGRESSCHANGE:
            raise(EventKind::ProgressChange, int32_t(long_argument(params, 0)), int32_t(long_argument(params, 1)));
            break;
        case DISPID_STATUSTEXTCHANGE:
            raise(EventKind::StatusTextChange, 0, 0, text_argument(params, 0));
            break;
        case DISPID_TITLECHANGE:
            raise(EventKind::TitleChange, 0, 0, text_argument(params, 0));
            break;
        case DISPID_COMMANDSTATECHANGE: {
            const long command = long_argument(params, 0);
            // Only forward and back concern the program; the rest are the control's own.
            if (command == kCommandForward || command == kCommandBack)
                raise(EventKind::CommandStateChange, int32_t(command), bool_argument(params, 1) ? 1 : 0);
            break;
        }
        case DISPID_SETSECURELOCKICON: {
            // The control's lock (secureLockIcon*): 0 a plain page, 1 a secure
            // page with plain parts, the rest secure at some key length. It
            // tells nothing of a certificate the user let through.
            const long lock = long_argument(params, 0);
            raise(EventKind::SecurityChange, lock == 0 ? Connection::Plain : lock == 1 ? Connection::Mixed
                                                                                      : Connection::Valid);
            break;
        }
        default:
            break;
    }
}

bool Win32WebView::Impl::ensure() {
    if (browser) return true;
    if (releasing) return false;
    if (!site) site = new WebSite(this);
    if (FAILED(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                reinterpret_cast<void**>(&object))) || !object) {
        object = nullptr;
        return false;
    }
    object->SetClientSite(static_cast<IOleClientSite*>(site));
    object->SetHostNames(L"Tavrel", nullptr);
    RECT r;
    GetClientRect(host, &r);
    MSG none{};
    object->DoVerb(OLEIVERB_INPLACEACTIVATE, &none, static_cast<IOleClientSite*>(site), 0, host, &r);
    object->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&in_place));
    if (FAILED(object->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser))) || !browser) {
        browser = nullptr;
        release();
        return false;
    }
    IConnectionPointContainer* points = nullptr;
    if (SUCCEEDED(browser->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&points))) &&
        points) {
        if (SUCCEEDED(points->FindConnectionPoint(DIID_DWebBrowserEvents2, &events)) && events) {
            if (FAILED(events->Advise(static_cast<IDispatch*>(site), &cookie))) {
                events->Release();
                events = nullptr;
            }
        }
        points->Release();
    }
    if (in_place) in_place->SetObjectRects(&r, &r);
    asleep = false;
    slept_address.clear();
    slept_title.clear();
    typed = false;
    return true;
}

void Win32WebView::Impl::release() {
    releasing = true;
    if (events) {
        events->Unadvise(cookie);
        events->Release();
        events = nullptr;
    }
    if (browser) {
        browser->Stop();
        browser->Release();
        browser = nullptr;
    }
    if (in_place) {
        in_place->InPlaceDeactivate();
        in_place->Release();
        in_place = nullptr;
    }
    if (object) {
        object->Close(OLECLOSE_NOSAVE);
        object->SetClientSite(nullptr);
        object->Release();
        object = nullptr;
    }
    releasing = false;
}

bool Win32WebView::Impl::let_page_go() {
    if (asleep) return true;
    if (!browser || calls > 0 || releasing) return false;
    // A page's new window this control took is still on its way to it.
    for (const auto& [request, pending] : pending_windows())
        if (pending.acceptor == this) return false;
    slept_address = read_location(&IWebBrowser2::get_LocationURL);
    slept_title = read_location(&IWebBrowser2::get_LocationName);
    release();
    // The control may still hold its site for a while after the last
    // release; whatever it calls there from now on finds no view, and the
    // next control gets a site of its own.
    site->detach();
    site->Release();
    site = nullptr;
    asleep = true;
    typed = false;
    return true;
}

// Just stores its arguments; no COM object is created before the first call that needs one.
Win32WebView::Win32WebView(HWND host, WebEventCallback on_event) : impl_(std::make_unique<Impl>()) {
    impl_->host = host;
    impl_->on_event = std::move(on_event);
}

Win32WebView::~Win32WebView() {
    *impl_->alive = false;
    // Its links go unanswered: nothing is handed out for a tab that is gone.
    for (auto it = stopped_links().begin(); it != stopped_links().end();)
        it = it->second.view == impl_.get() ? stopped_links().erase(it) : std::next(it);
    impl_->release();
    if (impl_->site) {
        impl_->site->detach();
        impl_->site->Release();
        impl_->site = nullptr;
    }
}

namespace {

AddressRules& search_rules() {
    static AddressRules rules;
    return rules;
}

}  // namespace

bool Win32WebView::created() const { return impl_->browser != nullptr; }

void set_web_search_template(const std::string& search_template) { search_rules().search_template = search_template; }

void Win32WebView::navigate(const std::string& address) {
    if (!impl_->ensure()) return;
    // The control resolves addresses itself; only script typed as an address
    // is kept from running inside whatever page is on show, and a keyword
    // goes to the user's search page rather than the control's own.
    const std::string blank = "about:blank";
    const std::string fixed = fixup_address(address, search_rules());
    const bool script = fixed == blank;
    const bool keyword = !script && !address.empty() && fixed == search_address(address, search_rules());
    BString url(script ? blank : keyword ? fixed : address);
    VARIANT empty;
    VariantInit(&empty);
    InControl in(*impl_);
    impl_->browser->Navigate(url.get(), &empty, &empty, &empty, &empty);
}

void Win32WebView::go_back() {
    if (!impl_->browser) return;
    InControl in(*impl_);
    impl_->browser->GoBack();
}

void Win32WebView::go_forward() {
    if (!impl_->browser) return;
    InControl in(*impl_);
    impl_->browser->GoForward();
}

void Win32WebView::go_home() {
    if (!impl_->ensure()) return;
    InControl in(*impl_);
    impl_->browser->GoHome();
}

void Win32WebView::reload() {
    if (!impl_->browser) return;
    InControl in(*impl_);
    impl_->browser->Refresh();
}

void Win32WebView::stop() {
    if (!impl_->browser) return;
    InControl in(*impl_);
    impl_->browser->Stop();
}

void Win32WebView::accept_new_window(uint64_t request) {
    auto it = pending_windows().find(request);
    // Already served, or no longer pending: the control has moved on.
    if (it == pending_windows().end() || it->second.accepted) return;
    if (!impl_->ensure()) return;
    InControl in(*impl_);
    // The page that asked talks to this control from now on.
    impl_->browser->put_RegisterAsBrowser(VARIANT_TRUE);
    IDispatch* application = nullptr;
    if (SUCCEEDED(impl_->browser->get_Application(&application)) && application) {
        it->second.accepted = application;
        it->second.acceptor = impl_.get();
    }
}

std::string Win32WebView::location_address() {
    if (impl_->asleep) return impl_->slept_address;
    return impl_->read_location(&IWebBrowser2::get_LocationURL);
}

std::string Win32WebView::location_title() {
    if (impl_->asleep) return impl_->slept_title;
    return impl_->read_location(&IWebBrowser2::get_LocationName);
}

// The control hands out no back/forward list, so history_state stays ""
// and the core keeps the address alone; the default restore_history
// navigates there, which makes a new control in the host's place.
bool Win32WebView::sleep() { return impl_->let_page_go(); }

bool Win32WebView::keeps_awake() { return impl_->typed; }

bool Win32WebView::open_find_dialog() {
    if (!impl_->browser) return false;
    // The dialog runs messages of its own until it closes.
    InControl in(*impl_);
    return SUCCEEDED(impl_->browser->ExecWB(OLECMDID_FIND, OLECMDEXECOPT_DODEFAULT, nullptr, nullptr));
}

void Win32WebView::set_zoom(int32_t percent) {
    if (!impl_->browser) return;
    VARIANT level;
    VariantInit(&level);
    level.vt = VT_I4;
    level.lVal = percent;
    InControl in(*impl_);
    impl_->browser->ExecWB(OLECMDID_OPTICAL_ZOOM, OLECMDEXECOPT_DONTPROMPTUSER, &level, nullptr);
}

void Win32WebView::print_page() {
    if (!impl_->browser) return;
    InControl in(*impl_);
    impl_->browser->ExecWB(OLECMDID_PRINT, OLECMDEXECOPT_PROMPTUSER, nullptr, nullptr);
}

void Win32WebView::save_page() {
    if (!impl_->browser) return;
    // The control's own dialog asks before it replaces a file.
    InControl in(*impl_);
    impl_->browser->ExecWB(OLECMDID_SAVEAS, OLECMDEXECOPT_PROMPTUSER, nullptr, nullptr);
}

bool Win32WebView::show_source_apart() {
    // The document's command group and its view-source command, as the
    // control's headers number them.
    static const GUID kDocumentCommands = {0xDE4BA900, 0x59CA, 0x11CF, {0x95, 0x92, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
    constexpr DWORD kViewSource = 2139;
    if (!impl_->browser) return true;
    IDispatch* document = nullptr;
    bool shown = false;
    if (SUCCEEDED(impl_->browser->get_Document(&document)) && document) {
        IOleCommandTarget* commands = nullptr;
        if (SUCCEEDED(document->QueryInterface(IID_IOleCommandTarget, reinterpret_cast<void**>(&commands))) &&
            commands) {
            InControl in(*impl_);
            shown = SUCCEEDED(commands->Exec(&kDocumentCommands, kViewSource, OLECMDEXECOPT_DODEFAULT, nullptr,
                                             nullptr));
            commands->Release();
        }
        document->Release();
    }
    if (!shown) std::fprintf(stderr, "tavrel: the control could not show the page's source\n");
    // Never an empty tab for a source the control keeps to itself.
    return true;
}

// Fits the control to the host's current client area. Before creation there is nothing to do,
// because ensure reads the size itself.
void Win32WebView::resized() {
    if (!impl_->in_place) return;
    RECT r;
    GetClientRect(impl_->host, &r);
    impl_->in_place->SetObjectRects(&r, &r);
}

bool Win32WebView::translate_accelerator(MSG* msg) {
    if (!impl_->browser) return false;
    IOleInPlaceActiveObject* active = nullptr;
    if (FAILED(impl_->browser->QueryInterface(IID_IOleInPlaceActiveObject, reinterpret_cast<void**>(&active))) ||
        !active)
        return false;
    // Characters sent to the page's own windows (not to the empty host) are
    // what the user typed into it; form text would be lost with the page.
    if (msg->message == WM_CHAR && msg->hwnd != impl_->host && msg->wParam >= 0x20 && msg->wParam != 0x7f)
        impl_->typed = true;
    InControl in(*impl_);
    const bool used = active->TranslateAccelerator(msg) == S_OK;
    active->Release();
    return used;
}

void Win32WebView::note_input() {
    ++impl_->gesture;
    impl_->gesture_at = GetTickCount();
}

Platform::PermissionAsk stopped_link(uint64_t id) {
    auto it = stopped_links().find(id);
    return it == stopped_links().end() ? Platform::PermissionAsk{} : it->second.ask;
}

void answer_stopped_link(uint64_t id, bool allow) {
    auto it = stopped_links().find(id);
    if (it == stopped_links().end()) return;
    const std::string address = it->second.ask.address;
    stopped_links().erase(it);
    if (allow) ShellExecuteW(nullptr, L"open", widen(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// Registers the document mode under the executable's file name, which is how the engine looks it
// up. The key is in the current user's hive and is created when absent; a failure to open it
// leaves the mode as it was.
void set_latest_document_mode(const std::string& executable_name) {
    if (executable_name.empty()) return;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER,
                        L"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION",
                        0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    const std::wstring name = widen(executable_name);
    DWORD current = 0, size = sizeof current, type = 0;
    // A value counts as current only when the read succeeds, the type is REG_DWORD and the number
    // matches. A longer value of another type fails with ERROR_MORE_DATA and is therefore
    // overwritten.
    const bool same = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&current), &size) ==
                          ERROR_SUCCESS &&
                      type == REG_DWORD && current == kLatestDocumentMode;
    if (!same) {
        const DWORD mode = kLatestDocumentMode;
        RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mode), sizeof mode);
    }
    RegCloseKey(key);
}

}  // namespace tavrel
