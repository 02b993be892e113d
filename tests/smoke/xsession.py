"""An X session of its own for driving the program as a person does: Xvfb, a window manager,
the program, keys typed through xdotool, and pictures of the screen.

Every wait is on the event itself (a window with a title, a window gone, a file there, a process
ended), polled up to a long limit; nothing waits a fixed time for a result. Every process started
here dies with the script (parent-death signal) and is ended at close whatever happened.
"""

import ctypes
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


def xwd_pixels(data):
    """A TrueColor xwd dump (as `xwd` writes it) as (width, height, rows of RGB bytes)."""
    header = struct.unpack(">25I", data[:100])
    (header_size, _version, _format, _depth, width, height, _xoffset, byte_order, _unit, _bit_order,
     _pad, bits_per_pixel, bytes_per_line, _visual, red_mask, green_mask, blue_mask, _bits_rgb,
     _entries, ncolors) = header[:20]
    offset = header_size + ncolors * 12
    pixel_bytes = bits_per_pixel // 8
    if pixel_bytes not in (2, 3, 4):
        raise ValueError("unsupported xwd pixel size %d" % bits_per_pixel)
    order = "little" if byte_order == 0 else "big"

    def shift_of(mask):
        s = 0
        while mask and not (mask >> s) & 1:
            s += 1
        return s

    rs, gs, bs = shift_of(red_mask), shift_of(green_mask), shift_of(blue_mask)
    rows = []
    for y in range(height):
        start = offset + y * bytes_per_line
        line = data[start:start + pixel_bytes * width]
        out = bytearray(3 * width)
        for x in range(width):
            p = int.from_bytes(line[pixel_bytes * x:pixel_bytes * (x + 1)], order)
            out[3 * x] = (p & red_mask) >> rs
            out[3 * x + 1] = (p & green_mask) >> gs
            out[3 * x + 2] = (p & blue_mask) >> bs
        rows.append(out)
    return width, height, rows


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


def xwd_to_png(data, path):
    write_png(*xwd_pixels(data), path)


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
        """The screen as a PNG: the root, then each window drawn over it from the bottom of the
        stack up (a dump of the root alone leaves some dialogs black)."""
        width, height, rows = xwd_pixels(self._xwd(["-root"]))
        stack = self._run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"])
        for wid in re.findall(r"0x[0-9a-fA-F]+", stack.split("#")[-1] if "#" in stack else ""):
            info = self._run(["xwininfo", "-id", wid])
            geo = {k: int(v) for k, v in re.findall(r"(Absolute upper-left [XY]|Width|Height):\s+(-?\d+)", info)}
            if "Map State: IsViewable" not in info or len(geo) < 4:
                continue
            try:
                w, h, part = xwd_pixels(self._xwd(["-id", wid]))
            except (StepFailed, ValueError, struct.error):
                continue
            x0, y0 = geo["Absolute upper-left X"], geo["Absolute upper-left Y"]
            for y in range(h):
                ty = y0 + y
                if not 0 <= ty < height:
                    continue
                lo, hi = max(0, -x0), min(w, width - x0)
                if lo < hi:
                    rows[ty][3 * (x0 + lo):3 * (x0 + hi)] = part[y][3 * lo:3 * hi]
        write_png(width, height, rows, path)
        return path

    def _xwd(self, target):
        r = subprocess.run(["xwd", "-silent"] + target, env=self.env, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE)
        if r.returncode != 0 or len(r.stdout) < 100:
            raise StepFailed("xwd: " + r.stderr.decode(errors="replace"))
        return r.stdout
