// The window pictures, compiled into the executable as RCDATA resources
// (PNG files) and decoded once with the Windows Imaging Component.
#pragma once

#include <windows.h>

#include <string>

namespace tavrel {

struct Picture {
    HBITMAP bitmap = nullptr;  // 32-bit top-down, premultiplied alpha
    int width = 0, height = 0;
};

// The picture of that name ("back-rest"), or nullptr when it is missing or
// cannot be decoded. Pictures live as long as the process.
const Picture* picture_for(const std::string& name);

// Draws the picture stretched over the rectangle, blending its alpha.
void draw_picture(HDC dc, const Picture& picture, int x, int y, int w, int h);

}  // namespace tavrel
