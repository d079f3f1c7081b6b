/*
 * Turns PNG resources of the executable into bitmaps that can be blended onto a window.
 * picture_for looks in its cache first and calls decode only for a name it has not met, so each
 * name costs one decoding at most. decode runs the resource bytes through the imaging component
 * into a 32-bit bitmap, whose premultiplied pixels are the form draw_picture needs. COM must be
 * started on the thread before the first picture is asked for.
 */
#include "platform/win32/win32_pictures.h"

#include <wincodec.h>

#include <map>
#include <memory>

#include "platform/win32/win32_text.h"

namespace tavrel {

namespace {

// Releases its interface when the scope ends, so decode can return at any step without cleaning
// up. It must not be copied, as both copies would release the same pointer, and out() is meant for
// a holder that is still empty.
template <class T>
struct ComPtr {
    T* p = nullptr;
    ~ComPtr() {
        if (p) p->Release();
    }
    T** out() { return &p; }
    T* operator->() const { return p; }
};

// Resource names are the picture names in upper case with "_" for "-":
// a minus sign would be read as arithmetic by the resource compiler.
std::wstring resource_name(const std::string& name) {
    // "back-rest" becomes "BACK_REST".
    std::wstring out;
    for (char ch : name) {
        if (ch == '-') out += L'_';
        else if (ch >= 'a' && ch <= 'z') out += wchar_t(ch - 'a' + 'A');
        else out += wchar_t(static_cast<unsigned char>(ch));
    }
    return out;
}

Picture* decode(const std::string& name) {
    const std::wstring rname = resource_name(name);
    HRSRC res = FindResourceW(nullptr, rname.c_str(), MAKEINTRESOURCEW(10));  // RT_RCDATA
    if (!res) return nullptr;
    // The bytes belong to the loaded module and are not freed here. The stream reads them in
    // place, which works because they stay mapped for as long as the module does.
    HGLOBAL loaded = LoadResource(nullptr, res);
    const DWORD size = SizeofResource(nullptr, res);
    auto* bytes = static_cast<BYTE*>(loaded ? LockResource(loaded) : nullptr);
    if (!bytes || size == 0) return nullptr;

    ComPtr<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void**>(factory.out()))))
        return nullptr;
    ComPtr<IWICStream> stream;
    if (FAILED(factory->CreateStream(stream.out())) || FAILED(stream->InitializeFromMemory(bytes, size)))
        return nullptr;
    ComPtr<IWICBitmapDecoder> decoder;
    if (FAILED(factory->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnDemand,
                                                decoder.out())))
        return nullptr;
    ComPtr<IWICBitmapFrameDecode> frame;
    if (FAILED(decoder->GetFrame(0, frame.out()))) return nullptr;
    ComPtr<IWICBitmapSource> converted;
    if (FAILED(WICConvertBitmapSource(GUID_WICPixelFormat32bppPBGRA, frame.p, converted.out())))
        return nullptr;
    UINT w = 0, h = 0;
    // The limit also keeps the byte count below in range: 4096 x 4096 x 4 is 67108864, well within
    // a UINT.
    if (FAILED(converted->GetSize(&w, &h)) || w == 0 || h == 0 || w > 4096 || h > 4096) return nullptr;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = LONG(w);
    // Rows then run from the top down, the order in which CopyPixels delivers them.
    info.bmiHeader.biHeight = -LONG(h);  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) return nullptr;
    // Rows of four-byte pixels need no padding: a picture of 10 x 5 has a stride of 40 and 200
    // bytes in all.
    if (FAILED(converted->CopyPixels(nullptr, w * 4, w * h * 4, static_cast<BYTE*>(bits)))) {
        DeleteObject(bitmap);
        return nullptr;
    }
    auto* p = new Picture;
    p->bitmap = bitmap;
    p->width = int(w);
    p->height = int(h);
    return p;
}

}  // namespace

const Picture* picture_for(const std::string& name) {
    // A missing picture is remembered as missing, so that every repaint
    // does not look again.
    static std::map<std::string, std::unique_ptr<Picture>> cache;
    auto it = cache.find(name);
    if (it != cache.end()) return it->second.get();
    Picture* p = decode(name);
    // The cache takes ownership. Entries are never removed, so pointers handed out earlier stay
    // valid as the map grows.
    cache[name].reset(p);
    return p;
}

void draw_picture(HDC dc, const Picture& picture, int x, int y, int w, int h) {
    HDC src = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(src, picture.bitmap);
    // A constant alpha of 255 leaves the picture's own alpha as the only one that counts.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, x, y, w, h, src, 0, 0, picture.width, picture.height, blend);
    // The bitmap has to leave this context before it is deleted: a bitmap can be selected into
    // only one context at a time, and the next drawing needs it again.
    SelectObject(src, old);
    DeleteDC(src);
}

}  // namespace tavrel
