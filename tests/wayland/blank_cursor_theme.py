#!/usr/bin/env python3
"""Writes an Xcursor theme in which every cursor is one transparent pixel.

    blank_cursor_theme.py THEME_FOLDER

Each name a Wayland or X11 client may ask for is a link to the same file.
"""
import os
import struct
import sys

NAMES = """default left_ptr arrow top_left_arrow crosshair cross tcross xterm text pointer hand1
hand2 pointing_hand grab grabbing move fleur all-scroll wait watch progress left_ptr_watch
help question_arrow not-allowed crossed_circle forbidden no-drop copy alias context-menu cell
vertical-text col-resize row-resize ew-resize ns-resize nesw-resize nwse-resize n-resize
s-resize e-resize w-resize ne-resize nw-resize se-resize sw-resize sb_h_double_arrow
sb_v_double_arrow top_side bottom_side left_side right_side top_left_corner top_right_corner
bottom_left_corner bottom_right_corner size_hor size_ver size_bdiag size_fdiag size_all
split_h split_v ibeam X_cursor""".split()

IMAGE = 0xFFFD0002
SIZE = 24


def cursor_file():
    # Xcursor: file header, one table-of-contents entry, one 1 x 1 image chunk.
    header = struct.pack("<4sIII", b"Xcur", 16, 0x10000, 1)
    toc = struct.pack("<III", IMAGE, SIZE, 16 + 12)
    image = struct.pack("<IIIIIIIIII", 36, IMAGE, SIZE, 1, 1, 1, 0, 0, 0, 0x00000000)
    return header + toc + image


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: blank_cursor_theme.py THEME_FOLDER")
    theme = sys.argv[1]
    cursors = os.path.join(theme, "cursors")
    os.makedirs(cursors, exist_ok=True)
    with open(os.path.join(theme, "index.theme"), "w", encoding="ascii") as index:
        index.write("[Icon Theme]\nName=blank\n")
    with open(os.path.join(cursors, "blank"), "wb") as image:
        image.write(cursor_file())
    for name in NAMES:
        link = os.path.join(cursors, name)
        if not os.path.lexists(link):
            os.symlink("blank", link)


if __name__ == "__main__":
    main()
