#!/usr/bin/env python3
"""Writes the SVG sources of the window pictures into assets/pictures/.

The pictures share one palette and one set of state looks, so they are drawn
from code rather than by hand; the SVG files it writes are the sources the
build renders. Run it again after changing a drawing here:

    python3 cmake/draw_pictures.py [output-directory]
"""
import math
import os
import sys

# Palette: the frame's blues and the toolbar's greys.
BLUE_DARK = "#2E4F8C"
BLUE_MID = "#3B65B5"
BLUE_LIGHT = "#4271C9"
BLUE_EDGE = "#24407A"
BLUE_PALE = "#DCE6F7"
BLUE_SOFT = "#9DB6E3"
WHITE = "#FFFFFF"

# The title bar's gradient, in pixels from the top of the 20-pixel title label.
# The title-bar buttons sit on its first 17 rows and repeat the same stops, so
# they meet the label without a seam.
TITLE_STOPS = [(0.0, "#6F97DE"), (0.06, "#5A87D7"), (0.45, BLUE_LIGHT),
               (0.75, BLUE_MID), (1.0, BLUE_DARK)]
TITLE_HEIGHT = 20
# A private window's title bar: violet, so it is told apart at a glance.
PRIVATE_TITLE_STOPS = [(0.0, "#9A7BC8"), (0.06, "#8A69BD"), (0.45, "#6E4DA6"),
                       (0.75, "#603F94"), (1.0, "#47306E")]


def svg(width, height, body, defs=""):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">\n'
            + (f"<defs>\n{defs}</defs>\n" if defs else "")
            + body + "</svg>\n")


def vgrad(ident, stops, y1=0, y2=1, user=False):
    units = ' gradientUnits="userSpaceOnUse"' if user else ""
    out = f'<linearGradient id="{ident}" x1="0" y1="{y1}" x2="0" y2="{y2}"{units}>\n'
    for offset, colour in stops:
        out += f'  <stop offset="{offset}" stop-color="{colour}"/>\n'
    return out + "</linearGradient>\n"


def title_gradient():
    return vgrad("title", TITLE_STOPS, 0, TITLE_HEIGHT, user=True)


# --- title-bar buttons ----------------------------------------------------

def title_button(width, glyph, state, danger=False):
    """A button on the title bar: white glyph over the bar's own gradient."""
    defs = title_gradient()
    h = 17
    body = f'<rect width="{width}" height="{h}" fill="url(#title)"/>\n'
    if state == "hover":
        if danger:
            defs += vgrad("hot", [(0, "#F0665A"), (0.5, "#DE4236"), (1, "#B72B22")])
            body += f'<rect x="0" y="0" width="{width}" height="{h}" rx="2" fill="url(#hot)"/>\n'
            body += (f'<rect x="0.5" y="0.5" width="{width - 1}" height="{h - 1}" rx="2" '
                     'fill="none" stroke="#FFFFFF" stroke-opacity="0.35"/>\n')
        else:
            defs += vgrad("hot", [(0, "#FFFFFF"), (1, "#FFFFFF")])
            body += (f'<rect x="0.5" y="0.5" width="{width - 1}" height="{h - 1}" rx="2" '
                     'fill="#FFFFFF" fill-opacity="0.22" stroke="#FFFFFF" stroke-opacity="0.45"/>\n')
    elif state == "pressed":
        fill = "#9E2119" if danger else "#132A57"
        opacity = "0.9" if danger else "0.45"
        body += (f'<rect x="0.5" y="0.5" width="{width - 1}" height="{h - 1}" rx="2" '
                 f'fill="{fill}" fill-opacity="{opacity}" stroke="#0E1F42" stroke-opacity="0.5"/>\n')
    shift = 1 if state == "pressed" else 0
    # A faint shadow under the glyph keeps thin white strokes crisp on the blue.
    body += (f'<g transform="translate({shift},{shift + 1})" opacity="0.45">'
             f'{glyph("#0E1F42")}</g>\n')
    body += f'<g transform="translate({shift},{shift})">{glyph(WHITE)}</g>\n'
    return svg(width, h, body, defs)


def glyph_minimise(c):
    return f'<rect x="9" y="10" width="8" height="2" fill="{c}"/>'


def glyph_maximise(c):
    return (f'<rect x="8.5" y="3.5" width="8" height="8" fill="none" stroke="{c}"/>'
            f'<rect x="8" y="3" width="9" height="2" fill="{c}"/>')


def glyph_restore(c):
    return (f'<path d="M10.5 5.5 V2.5 H16.5 V8.5 H13.5" fill="none" stroke="{c}"/>'
            f'<rect x="10" y="2" width="7" height="2" fill="{c}"/>'
            f'<rect x="7.5" y="5.5" width="6" height="6" fill="none" stroke="{c}"/>'
            f'<rect x="7" y="5" width="7" height="2" fill="{c}"/>')


def glyph_closetab(c):
    # A tab header with a small cross on it.
    return (f'<path d="M4.5 12.5 L6.5 3.5 H18.5 L20.5 12.5" fill="{c}" fill-opacity="0.2" stroke="{c}" '
            'stroke-linejoin="round"/>'
            f'<path d="M2 12.5 H23" stroke="{c}"/>'
            f'<path d="M10.5 6 L14.5 10 M14.5 6 L10.5 10" stroke="{c}" stroke-width="1.4" '
            'stroke-linecap="round"/>')


def glyph_exit(c):
    return (f'<path d="M17.5 4.5 L24.5 11.5 M24.5 4.5 L17.5 11.5" stroke="{c}" '
            'stroke-width="2" stroke-linecap="round"/>')


# --- toolbar buttons --------------------------------------------------------

def toolbar_frame(width, state, height=27):
    """The look of a toolbar button's state behind its glyph."""
    defs, body = "", ""
    if state == "hover":
        defs += vgrad("face", [(0, "#FFFFFF"), (1, "#E1EAF8")])
        body += (f'<rect x="0.5" y="0.5" width="{width - 1}" height="{height - 1}" rx="3" '
                 f'fill="url(#face)" stroke="{BLUE_SOFT}"/>\n')
    elif state == "pressed":
        defs += vgrad("face", [(0, "#BFCFEC"), (1, "#DCE5F5")])
        body += (f'<rect x="0.5" y="0.5" width="{width - 1}" height="{height - 1}" rx="3" '
                 f'fill="url(#face)" stroke="#6F8FC8"/>\n')
    return defs, body


def toolbar_button(glyph_defs, glyph, state, width=27, height=27):
    defs, body = toolbar_frame(width, state, height)
    shift = 1 if state == "pressed" else 0
    body += f'<g transform="translate({shift},{shift})">\n{glyph}</g>\n'
    return svg(width, height, body, defs + glyph_defs)


def orb(ident, top, bottom, edge):
    """A round, lightly glossed disc: the base of Back, Forward and Stop."""
    defs = vgrad(ident, [(0, top), (1, bottom)])
    defs += vgrad(ident + "-gloss", [(0, "#FFFFFF"), (1, "#FFFFFF")])
    body = (f'<circle cx="13.5" cy="13.5" r="9.5" fill="url(#{ident})" stroke="{edge}"/>\n'
            f'<ellipse cx="13.5" cy="9.5" rx="7" ry="4.6" fill="#FFFFFF" fill-opacity="0.28"/>\n')
    return defs, body


def arrow_left(c):
    return f'<path d="M7.5 13.5 L12.5 8.5 V11.5 H19 V15.5 H12.5 V18.5 Z" fill="{c}"/>\n'


def arrow_right(c):
    return f'<path d="M19.5 13.5 L14.5 8.5 V11.5 H8 V15.5 H14.5 V18.5 Z" fill="{c}"/>\n'


def back_glyph(disabled=False):
    if disabled:
        defs, body = orb("disc", "#D6D6D6", "#AEAEAE", "#9C9C9C")
        return defs, body + arrow_left("#F4F4F4")
    defs, body = orb("disc", "#6C98E2", BLUE_DARK, BLUE_EDGE)
    return defs, body + arrow_left(WHITE)


def forward_glyph(disabled=False):
    if disabled:
        defs, body = orb("disc", "#D6D6D6", "#AEAEAE", "#9C9C9C")
        return defs, body + arrow_right("#F4F4F4")
    defs, body = orb("disc", "#6C98E2", BLUE_DARK, BLUE_EDGE)
    return defs, body + arrow_right(WHITE)


def stop_glyph():
    defs, body = orb("disc", "#F07A66", "#B3261E", "#8E1C15")
    body += ('<path d="M10 10 L17 17 M17 10 L10 17" stroke="#FFFFFF" stroke-width="2.4" '
             'stroke-linecap="round"/>\n')
    return defs, body


def home_glyph():
    defs = vgrad("roof", [(0, "#6C98E2"), (1, BLUE_DARK)])
    defs += vgrad("wall", [(0, "#FFFFFF"), (1, "#E2E9F5")])
    body = ('<path d="M8.5 13 V21.5 H18.5 V13" fill="url(#wall)" stroke="#2E4F8C"/>\n'
            '<rect x="12" y="16" width="3" height="5.5" fill="#3B65B5"/>\n'
            '<path d="M13.5 4.5 L23 13 L21 14.6 L13.5 8 L6 14.6 L4 13 Z" fill="url(#roof)" '
            'stroke="#24407A" stroke-linejoin="round"/>\n'
            '<rect x="17.5" y="6" width="2.5" height="4" fill="#3B65B5" stroke="#24407A" '
            'stroke-width="0.8"/>\n')
    return defs, body


def refresh_glyph():
    defs = vgrad("green", [(0, "#5CC46E"), (1, "#1F7A3A")], 4, 23, user=True)
    cx, cy, r = 13.5, 13.5, 6.8
    start, end = math.radians(-20), math.radians(250)
    x0, y0 = cx + r * math.cos(start), cy + r * math.sin(start)
    x1, y1 = cx + r * math.cos(end), cy + r * math.sin(end)
    body = (f'<path d="M{x0:.2f} {y0:.2f} A{r} {r} 0 1 1 {x1:.2f} {y1:.2f}" fill="none" '
            'stroke="#17602D" stroke-width="4.2" stroke-linecap="round"/>\n'
            f'<path d="M{x0:.2f} {y0:.2f} A{r} {r} 0 1 1 {x1:.2f} {y1:.2f}" fill="none" '
            'stroke="url(#green)" stroke-width="2.6" stroke-linecap="round"/>\n')
    # The head sits on the open end of the arc and points on round it.
    tx, ty = -math.sin(end), math.cos(end)  # direction of travel at the end
    nx, ny = math.cos(end), math.sin(end)   # outward from the centre
    tip = (x1 + 4.4 * tx, y1 + 4.4 * ty)
    a = (x1 - 0.6 * tx + 4.4 * nx, y1 - 0.6 * ty + 4.4 * ny)
    b = (x1 - 0.6 * tx - 4.4 * nx, y1 - 0.6 * ty - 4.4 * ny)
    body += (f'<path d="M{tip[0]:.2f} {tip[1]:.2f} L{a[0]:.2f} {a[1]:.2f} L{b[0]:.2f} {b[1]:.2f} Z" '
             'fill="url(#green)" stroke="#17602D" stroke-linejoin="round"/>\n')
    return defs, body


def star_glyph(kept=False):
    """The Favourites star: an outline while the page on show is not kept,
    filled gold on a light ring once it is."""
    defs = vgrad("gold", [(0, "#FFE07A"), (0.55, "#F5B82E"), (1, "#D98E0F")])
    pts = []
    for i in range(10):
        angle = math.radians(-90 + 36 * i)
        radius = 9.6 if i % 2 == 0 else 4.3
        pts.append(f"{13.5 + radius * math.cos(angle):.2f},{14.2 + radius * math.sin(angle):.2f}")
    if not kept:
        body = (f'<polygon points="{" ".join(pts)}" fill="#FFFFFF" fill-opacity="0.55" stroke="#A86C08" '
                'stroke-width="1.4" stroke-linejoin="round"/>\n')
        return defs, body
    body = ('<circle cx="13.5" cy="13.5" r="12" fill="#FFE9A8" fill-opacity="0.8" stroke="#E0A526"/>\n'
            f'<polygon points="{" ".join(pts)}" fill="url(#gold)" stroke="#A86C08" '
            'stroke-linejoin="round"/>\n')
    return defs, body


def gear_glyph():
    defs = vgrad("steel", [(0, "#8FA3C4"), (1, "#3E5478")])
    cx, cy = 13.5, 13.5
    teeth, outer, inner = 8, 9.6, 7.0
    pts = []
    for i in range(teeth):
        base = 2 * math.pi * i / teeth
        for offset, radius in ((-0.22, inner), (-0.13, outer), (0.13, outer), (0.22, inner)):
            a = base + offset
            pts.append(f"{cx + radius * math.cos(a):.2f} {cy + radius * math.sin(a):.2f}")
        # valley between teeth on the inner circle
    outline = "M" + " L".join(pts) + " Z"
    hole = (f"M{cx + 3.2} {cy} A3.2 3.2 0 1 0 {cx - 3.2} {cy} "
            f"A3.2 3.2 0 1 0 {cx + 3.2} {cy} Z")
    body = (f'<path d="{outline} {hole}" fill="url(#steel)" fill-rule="evenodd" '
            'stroke="#2F3F5C" stroke-linejoin="round"/>\n'
            f'<circle cx="{cx}" cy="{cy}" r="5.4" fill="none" stroke="#FFFFFF" '
            'stroke-opacity="0.35"/>\n')
    return defs, body


def go_button(state):
    width, height = 48, 27
    defs, body = toolbar_frame(width, state, height)
    tops = {"rest": ("#5C8AD9", BLUE_DARK), "hover": ("#7AA2E6", BLUE_MID),
            "pressed": (BLUE_MID, "#254378")}
    top, bottom = tops[state]
    defs += vgrad("pill", [(0, top), (1, bottom)])
    shift = 1 if state == "pressed" else 0
    body += f'<g transform="translate({shift},{shift})">\n'
    body += ('<rect x="3.5" y="3.5" width="40" height="19" rx="4" fill="url(#pill)" '
             'stroke="#24407A"/>\n'
             '<rect x="5" y="4.5" width="37" height="7" rx="3" fill="#FFFFFF" fill-opacity="0.22"/>\n'
             '<text x="18.5" y="17.6" font-family="Noto Sans CJK SC" font-size="12" '
             'font-weight="bold" text-anchor="middle" fill="#FFFFFF">转到</text>\n'
             '<path d="M32 10 L37 13.5 L32 17 Z" fill="#FFFFFF"/>\n')
    body += "</g>\n"
    return svg(width, height, body, defs)


# --- tab strip buttons ------------------------------------------------------

def newtab_button(state):
    size = 14
    body, defs = "", ""
    colour = BLUE_MID
    if state == "hover":
        body += (f'<rect x="0.5" y="0.5" width="13" height="13" rx="2" fill="{BLUE_PALE}" '
                 f'stroke="{BLUE_SOFT}"/>\n')
        colour = BLUE_DARK
    elif state == "pressed":
        body += ('<rect x="0.5" y="0.5" width="13" height="13" rx="2" fill="#B9CBEB" '
                 'stroke="#6F8FC8"/>\n')
        colour = BLUE_DARK
    shift = 1 if state == "pressed" else 0
    body += (f'<g transform="translate({shift},{shift})">'
             f'<rect x="3" y="6" width="8" height="2" fill="{colour}"/>'
             f'<rect x="6" y="3" width="2" height="8" fill="{colour}"/></g>\n')
    return svg(size, size, body, defs)


def tabclose_button(state):
    size = 16
    body = ""
    cross = "#6E7A8E"
    if state == "hover":
        body += '<circle cx="8" cy="8" r="7" fill="#D9453C"/>\n'
        cross = WHITE
    elif state == "pressed":
        body += '<circle cx="8" cy="8" r="7" fill="#A3271F"/>\n'
        cross = WHITE
    shift = 0.5 if state == "pressed" else 0
    body += (f'<path d="M5.5 5.5 L10.5 10.5 M10.5 5.5 L5.5 10.5" transform="translate({shift},{shift})" '
             f'stroke="{cross}" stroke-width="1.6" stroke-linecap="round"/>\n')
    return svg(size, size, body)


# --- backgrounds ------------------------------------------------------------

def title_background():
    return svg(5, 20, '<rect width="5" height="20" fill="url(#title)"/>\n', title_gradient())


def private_title_background():
    return svg(5, 20, '<rect width="5" height="20" fill="url(#title)"/>\n',
               vgrad("title", PRIVATE_TITLE_STOPS, 0, TITLE_HEIGHT, user=True))


def toolbar_background():
    defs = vgrad("bar", [(0, "#F8F8F8"), (0.5, "#EEEEEE"), (1, "#E0E0E0")])
    body = ('<rect width="4" height="33" fill="url(#bar)"/>\n'
            '<rect width="4" height="1" fill="#FFFFFF"/>\n')
    return svg(4, 33, body, defs)


ADDRESS_BORDER = "#8DA4CC"
ADDRESS_SHADE = "#E3E9F3"


def address_piece(kind):
    """One of the three pieces of the address box's frame, 13 x 27.

    The pieces are cut from one long rounded box: the left piece shows its
    left end, the right piece its right end, and the middle piece a slice
    that is the same in every column, so that it can be stretched.
    """
    w, h = 13, 27
    left = {"left": 0.5, "mid": -20, "right": -40}[kind]
    right = {"left": 60, "mid": 40, "right": 12.5}[kind]
    box = f'x="{left}" y="0.5" width="{right - left}" height="{h - 1}" rx="5"'
    body = (f'<rect {box} fill="#FFFFFF" stroke="{ADDRESS_BORDER}"/>\n'
            # a faint inner shadow under the top edge gives the box some depth
            f'<clipPath id="inside"><rect {box}/></clipPath>\n'
            f'<rect x="-50" y="1" width="120" height="1" fill="{ADDRESS_SHADE}" '
            'clip-path="url(#inside)"/>\n')
    return svg(w, h, body)


# --- the page's identity, at the address box's left end --------------------

def padlock(body_fill, body_edge, shackle, open_shackle=False):
    """A 12 x 14 padlock; an open one has its shackle lifted off the right post."""
    arc = ("M3.2 6.5V3.2a2.8 2.8 0 0 1 5.6 0" if open_shackle
           else "M3.2 6.5V4.4a2.8 2.8 0 0 1 5.6 0v2.1")
    return (f'<path d="{arc}" fill="none" stroke="{shackle}" stroke-width="1.6"/>\n'
            f'<rect x="1" y="6.2" width="10" height="7.3" rx="1.3" fill="{body_fill}" '
            f'stroke="{body_edge}" stroke-width="0.8"/>\n')


def identity_secure():
    body = padlock("#4D8A3C", "#3A6B2D", "#4D6B8F")
    body += '<rect x="5.3" y="8.4" width="1.4" height="2.8" rx="0.7" fill="#FFFFFF"/>\n'
    return svg(12, 14, body)


def identity_insecure():
    # Open and grey: nothing keeps what is sent to this page to itself.
    body = padlock("#9A9A9A", "#777777", "#8A8A8A", open_shackle=True)
    body += '<rect x="5.3" y="8.4" width="1.4" height="2.8" rx="0.7" fill="#FFFFFF"/>\n'
    return svg(12, 14, body)


def identity_accepted():
    # The warning colour: a certificate the user let through.
    body = ('<path d="M6 1.2L11.4 12.6H0.6Z" fill="#E8A317" stroke="#B07508" '
            'stroke-width="0.8" stroke-linejoin="round"/>\n'
            '<rect x="5.3" y="4.6" width="1.4" height="4.6" rx="0.6" fill="#FFFFFF"/>\n'
            '<circle cx="6" cy="10.7" r="0.85" fill="#FFFFFF"/>\n')
    return svg(12, 14, body)


def identity_own():
    # A page of the frame's blue: the browser's own.
    body = (f'<path d="M1.5 1.5H7.6L10.5 4.4V12.5H1.5Z" fill="{BLUE_PALE}" stroke="{BLUE_MID}" '
            'stroke-width="1" stroke-linejoin="round"/>\n'
            f'<path d="M7.4 1.6V4.6H10.4" fill="none" stroke="{BLUE_MID}" stroke-width="0.8"/>\n'
            f'<rect x="3.2" y="6.6" width="5.6" height="1" fill="{BLUE_LIGHT}"/>\n'
            f'<rect x="3.2" y="8.8" width="5.6" height="1" fill="{BLUE_LIGHT}"/>\n')
    return svg(12, 14, body)


# --- the reader view's button, at the address box's right end ---------------

def reader_mark(on):
    """An open book of 14 x 14: grey where an article is offered, the frame's
    blue on a pale ground while its reader page is on show."""
    ink = BLUE_MID if on else "#6A6A6A"
    body = ""
    if on:
        body += f'<rect x="0.5" y="0.5" width="13" height="13" rx="2.5" fill="{BLUE_PALE}" stroke="{BLUE_SOFT}"/>\n'
    body += (f'<path d="M7 3.6C5.6 2.7 3.9 2.5 2 2.7V11.3C3.9 11.1 5.6 11.3 7 12.2Z" fill="{WHITE}" '
             f'stroke="{ink}" stroke-width="1" stroke-linejoin="round"/>\n'
             f'<path d="M7 3.6C8.4 2.7 10.1 2.5 12 2.7V11.3C10.1 11.1 8.4 11.3 7 12.2Z" fill="{WHITE}" '
             f'stroke="{ink}" stroke-width="1" stroke-linejoin="round"/>\n')
    for y in (5.2, 7.2, 9.2):
        body += (f'<path d="M3.4 {y}H5.8M8.2 {y}H10.6" stroke="{ink}" stroke-width="0.8" '
                 'stroke-linecap="round"/>\n')
    return svg(14, 14, body)


# --- the application icon ---------------------------------------------------

def app_icon():
    """The program's icon: a glossy globe, like the toolbar's orbs, inside a
    gold orbit taken from the Favourites star. Drawn on a 256 square and
    rendered from 16 pixels up, so the shapes stay bold: the orbit and the
    globe's edge still read at 16, the grid lines only shade it there."""
    size, c = 256, 128
    r = 98
    defs = vgrad("sea", [(0, "#7AA6EC"), (0.55, BLUE_MID), (1, "#1F3A73")])
    defs += vgrad("ring", [(0, "#FFE07A"), (0.55, "#F5B82E"), (1, "#D98E0F")], 60, 196, user=True)
    defs += f'<clipPath id="globe"><circle cx="{c}" cy="{c}" r="{r}"/></clipPath>\n'
    # The whole orbit lies behind the globe and its near half is drawn again
    # over it; the halves end square on the orbit itself, so they meet
    # without a seam.
    ring = 'transform="rotate(-28 128 128)" fill="none"'
    back = "M12 128 A116 40 0 0 1 244 128 A116 40 0 0 1 12 128 Z"
    front = "M244 128 A116 40 0 0 1 12 128"
    body = (f'<path d="{back}" {ring} stroke="#A86C08" stroke-width="26"/>\n'
            f'<path d="{back}" {ring} stroke="url(#ring)" stroke-width="17"/>\n'
            f'<circle cx="{c}" cy="{c}" r="{r}" fill="url(#sea)"/>\n'
            '<g clip-path="url(#globe)" fill="none" stroke="#FFFFFF" stroke-opacity="0.6" stroke-width="7">\n'
            f'<path d="M{c} {c - r} V{c + r}"/>\n'
            f'<ellipse cx="{c}" cy="{c}" rx="{r * 0.5}" ry="{r}"/>\n'
            f'<path d="M{c - r} {c} H{c + r}"/>\n'
            f'<path d="M{c - r} {c - r * 0.5} H{c + r} M{c - r} {c + r * 0.5} H{c + r}"/>\n'
            '</g>\n'
            f'<circle cx="{c}" cy="{c}" r="{r}" fill="none" stroke="{BLUE_EDGE}" stroke-width="8"/>\n'
            f'<ellipse cx="{c}" cy="{c - r * 0.45}" rx="{r * 0.7}" ry="{r * 0.42}" fill="#FFFFFF" '
            'fill-opacity="0.26"/>\n'
            f'<path d="{front}" {ring} stroke="#A86C08" stroke-width="26"/>\n'
            f'<path d="{front}" {ring} stroke="url(#ring)" stroke-width="17"/>\n')
    return svg(size, size, body, defs)


# ---------------------------------------------------------------------------

def pictures():
    out = {}
    for state in ("rest", "hover", "pressed"):
        out[f"newtab-{state}"] = newtab_button(state)
        out[f"tabclose-{state}"] = tabclose_button(state)
        out[f"restore-{state}"] = title_button(25, glyph_restore, state)
        out[f"maximise-{state}"] = title_button(25, glyph_maximise, state)
        out[f"closetab-{state}"] = title_button(25, glyph_closetab, state)
        out[f"minimise-{state}"] = title_button(26, glyph_minimise, state)
        out[f"exit-{state}"] = title_button(42, glyph_exit, state, danger=True)
        for name, make in (("back", back_glyph), ("forward", forward_glyph),
                           ("home", home_glyph), ("refresh", refresh_glyph),
                           ("favourites", star_glyph), ("stop", stop_glyph),
                           ("settings", gear_glyph)):
            defs, glyph = make()
            out[f"{name}-{state}"] = toolbar_button(defs, glyph, state)
        defs, glyph = star_glyph(kept=True)
        out[f"favourites-kept-{state}"] = toolbar_button(defs, glyph, state)
        out[f"go-{state}"] = go_button(state)
    for name, make in (("back", back_glyph), ("forward", forward_glyph)):
        defs, glyph = make(disabled=True)
        out[f"{name}-disabled-rest"] = toolbar_button(defs, glyph, "rest")
    out["title-bg"] = title_background()
    out["title-bg-private"] = private_title_background()
    out["toolbar-bg"] = toolbar_background()
    for kind in ("left", "mid", "right"):
        out[f"address-{kind}"] = address_piece(kind)
    out["identity-secure"] = identity_secure()
    out["identity-insecure"] = identity_insecure()
    out["identity-accepted"] = identity_accepted()
    out["identity-own"] = identity_own()
    out["reader"] = reader_mark(False)
    out["reader-on"] = reader_mark(True)
    out["tavrel"] = app_icon()
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "assets", "pictures")
    os.makedirs(target, exist_ok=True)
    for name, text in sorted(pictures().items()):
        with open(os.path.join(target, name + ".svg"), "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    main()
