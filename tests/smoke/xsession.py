"""An X session of its own for driving the program as a person does: Xvfb, a window manager,
the program, keys typed through xdotool, and pictures of the screen.

Every wait is on the event itself (a window with a title, a window gone, a file there, a process
ended), polled up to a long limit; nothing waits a fixed time for a result. Every process started
here dies with the script (parent-death signal) and is ended at close whatever happened.
"""

import ctypes
import ctypes.util
import os
import re
import signal
import struct
import subprocess
import time
import zlib

# Long, for a loaded two-core machine running a sanitizer build.
DEFAULT_WAIT = float(os.environ.get("SMOKE_WAIT", "180"))
POLL = 0.1

_libc = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1


def _die_with_parent():
    # The X server, the window manager and the program end when this script ends, even when
    # it is killed (a CTest timeout) before its own clean-up runs.
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)
    os.setsid()


class StepFailed(Exception):
    pass


def wait_for(what, predicate, timeout=DEFAULT_WAIT):
    """Polls predicate until it returns something true; that value. StepFailed after timeout."""
    limit = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > limit:
            raise StepFailed("timed out waiting for " + what)
        time.sleep(POLL)


class _XImage(ctypes.Structure):
    # Xlib's XImage up to the colour masks (the rest is Xlib's own).
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


def screen_pixels(display):
    """The screen of an X display as (width, height, rows of RGB bytes), read by one GetImage of
    the root window: what the screen shows. (`xwd -root` reads apart the windows that have a
    colormap of their own, as the program's windows have, and leaves black one lying wholly inside
    another, as a form over the main window, although the screen shows it.)"""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    for f in (x11.XDisplayWidth, x11.XDisplayHeight):
        f.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XGetImage.restype = ctypes.POINTER(_XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                              ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise StepFailed("cannot open the display " + display)
    try:
        width, height = x11.XDisplayWidth(dpy, 0), x11.XDisplayHeight(dpy, 0)
        all_planes, z_pixmap = 0xFFFFFFFF, 2
        image = x11.XGetImage(dpy, x11.XDefaultRootWindow(dpy), 0, 0, width, height, all_planes,
                              z_pixmap)
        if not image:
            raise StepFailed("no picture of the screen of " + display)
        try:
            im = image.contents
            pixel_bytes = im.bits_per_pixel // 8
            if pixel_bytes not in (2, 3, 4):
                raise ValueError("unsupported pixel size %d" % im.bits_per_pixel)
            data = ctypes.string_at(im.data, im.bytes_per_line * im.height)
            order = "little" if im.byte_order == 0 else "big"
            masks = (im.red_mask, im.green_mask, im.blue_mask)
            shifts = [(m & -m).bit_length() - 1 for m in masks]
            # The usual 32-bit layout (blue, green, red, pad) is sliced whole; others per pixel.
            plain = pixel_bytes == 4 and order == "little" and masks == (0xFF0000, 0xFF00, 0xFF)
            rows = []
            for y in range(im.height):
                line = data[y * im.bytes_per_line:y * im.bytes_per_line + pixel_bytes * im.width]
                out = bytearray(3 * im.width)
                if plain:
                    out[0::3], out[1::3], out[2::3] = line[2::4], line[1::4], line[0::4]
                    rows.append(out)
                    continue
                for x in range(im.width):
                    p = int.from_bytes(line[pixel_bytes * x:pixel_bytes * (x + 1)], order)
                    for c in range(3):
                        out[3 * x + c] = (p & masks[c]) >> shifts[c]
                rows.append(out)
            return im.width, im.height, rows
        finally:
            x11.XDestroyImage(image)
    finally:
        x11.XCloseDisplay(dpy)


def write_png(width, height, rows, path):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    raw = b"".join(b"\0" + bytes(r) for r in rows)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 6))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


class XSession:
    def __init__(self, workdir, log, geometry="1280x1024x24"):
        self.workdir = workdir
        self.log = log
        self.geometry = geometry
        self.procs = []
        self.env = None
        self.display = None

    # --- start and stop -------------------------------------------------------------------------

    def start(self, env):
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", self.geometry, "-cc", "4", "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_fd,), stdout=self.log, stderr=self.log, preexec_fn=_die_with_parent)
        self.procs.append(xvfb)
        os.close(write_fd)
        # Xvfb writes its display number when it accepts connections.
        number = b""
        with os.fdopen(read_fd, "rb") as r:
            while not number.endswith(b"\n"):
                c = r.read(1)
                if not c:
                    raise StepFailed("Xvfb ended before it was ready (see the log)")
                number += c
        self.display = ":" + number.decode().strip()
        self.env = dict(env, DISPLAY=self.display)
        self.env.pop("WAYLAND_DISPLAY", None)
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env, stdout=self.log,
                              stderr=self.log, preexec_fn=_die_with_parent)
        self.procs.append(wm)
        # The window manager is there once it has named its check window on the root.
        wait_for("the window manager", lambda: wm.poll() is not None or
                 "window id" in self._run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]))
        if wm.poll() is not None:
            raise StepFailed("the window manager ended at its start (see the log)")

    def spawn(self, argv, cwd, out):
        p = subprocess.Popen(argv, cwd=cwd, env=self.env, stdout=out, stderr=subprocess.STDOUT,
                             preexec_fn=_die_with_parent)
        self.procs.append(p)
        return p

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
                try:
                    p.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    try:
                        os.killpg(p.pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass
                    p.wait()
        self.procs = []

    # --- X queries ------------------------------------------------------------------------------

    def _run(self, argv, check=False):
        r = subprocess.run(argv, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           text=True, errors="replace")
        if check and r.returncode != 0:
            raise StepFailed("%s: %s" % (" ".join(argv), r.stderr.strip()))
        return r.stdout

    def windows(self, title_regex):
        """The visible windows whose title matches (Python regex, searched), as (id, title)."""
        ids = self._run(["xdotool", "search", "--onlyvisible", "--name", "."]).split()
        found = []
        for wid in ids:
            title = self.title(wid)
            if title is not None and re.search(title_regex, title):
                found.append((wid, title))
        return found

    def title(self, wid):
        r = subprocess.run(["xdotool", "getwindowname", wid], env=self.env, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, text=True, errors="replace")
        return r.stdout.rstrip("\n") if r.returncode == 0 else None

    def titles(self):
        return [t for _, t in self.windows(".")]

    def active_title(self):
        wid = self._run(["xdotool", "getactivewindow"]).strip()
        return self.title(wid) if wid else None

    def wait_window(self, title_regex, timeout=DEFAULT_WAIT):
        """Waits for a visible window with that title; its id."""
        found = wait_for("a window titled /%s/ (windows: %s)" % (title_regex, "?"),
                         lambda: self.windows(title_regex), timeout)
        return found[-1][0]

    def wait_active(self, title_regex, timeout=DEFAULT_WAIT):
        """Waits for the window with that title to be shown and to hold the keyboard; its id."""
        wid = self.wait_window(title_regex, timeout)

        def active():
            title = self.active_title()
            if title is not None and re.search(title_regex, title):
                return True
            # A dialog that opened without the focus gets it, as a click on it would.
            self._run(["xdotool", "windowactivate", wid])
            return False

        wait_for("the window /%s/ to hold the keyboard (active: %r)" % (title_regex, self.active_title()),
                 active, timeout)
        return wid

    def wait_gone(self, title_regex, timeout=DEFAULT_WAIT):
        wait_for("the window /%s/ to close" % title_regex, lambda: not self.windows(title_regex), timeout)

    def wait_closed(self, wid, timeout=DEFAULT_WAIT):
        """Waits for that one window to be closed or hidden."""
        wait_for("window %s (%r) to close" % (wid, self.title(wid)),
                 lambda: wid not in self._run(["xdotool", "search", "--onlyvisible", "--name", "."]).split(),
                 timeout)

    # --- input ----------------------------------------------------------------------------------

    def key(self, *keys):
        self._run(["xdotool", "key", "--clearmodifiers", "--delay", "60"] + list(keys), check=True)

    def click(self, wid, x, y):
        """A click at a point of a window's inside (for what no key reaches)."""
        self._run(["xdotool", "mousemove", "--sync", "--window", wid, str(x), str(y), "click", "1"],
                  check=True)

    def type(self, text):
        self._run(["xdotool", "type", "--clearmodifiers", "--delay", "40", "--", text], check=True)

    # --- pictures -------------------------------------------------------------------------------

    def screenshot(self, path):
        """The screen as a PNG."""
        write_png(*screen_pixels(self.display), path)
        return path


if __name__ == "__main__":
    # A picture of a display's screen as it shows: xsession.py DISPLAY PNG-PATH
    import sys
    if len(sys.argv) != 3:
        sys.exit("usage: xsession.py DISPLAY PNG-PATH")
    write_png(*screen_pixels(sys.argv[1]), sys.argv[2])
