#!/usr/bin/python3
"""What a screen reader learns of Wixen through AT-SPI.

Run inside a session bus of its own (dbus-run-session) on an X server:
starts the accessibility bus and the program, finds the output pane and the
command box by role, types a command and a flood into the box with xdotool,
and listens for the pane's "object:text-changed:insert" events. Prints one
"key=value" line per finding; exits 0 when it could look at all of it.

usage: atspi_probe.py WIXEN

The shell's start-up file touches $HOME/.prompted at each prompt: what is
typed before the first one may be dropped.
"""

import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import Gio, GLib

PANE_ROLES = (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_TERMINAL)


def say(key, value):
    print("%s=%s" % (key, value), flush=True)


def find(node, test, depth=0):
    if node is None or depth > 30:
        return None
    try:
        if test(node):
            return node
        for index in range(node.childCount):
            found = find(node.getChildAtIndex(index), test, depth + 1)
            if found is not None:
                return found
    except Exception:  # a node that went away while it was walked
        return None
    return None


def accessibility_bus_up():
    """Whether the launcher answers on the session bus with the address of
    the accessibility bus it started."""
    try:
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        reply = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                  GLib.VariantType.new("(s)"), Gio.DBusCallFlags.NO_AUTO_START, 1000, None)
        return bool(reply.unpack()[0])
    except GLib.Error:
        return False


def main():
    wixen = sys.argv[1]
    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
    deadline = time.monotonic() + 30
    while not accessibility_bus_up():
        if time.monotonic() > deadline:
            say("failed", "the accessibility bus did not start")
            launcher.terminate()
            return 1
        time.sleep(0.05)
    prompted = os.path.join(os.environ["HOME"], ".prompted")
    environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    program = subprocess.Popen([wixen], env=environment)
    events = []
    state = {"app": None, "pane": None, "box": None, "step": "find", "deadline": time.monotonic() + 30,
             "flood_start": None, "failed": None}

    def on_insert(event):
        try:
            if state["pane"] is not None and event.source == state["pane"]:
                events.append((time.monotonic(), str(event.any_data)))
        except Exception:
            pass

    pyatspi.Registry.registerEventListener(on_insert, "object:text-changed:insert")

    def xdotool(*words):
        subprocess.run(["xdotool"] + list(words), check=False)

    def window_of_program():
        found = subprocess.run(["xdotool", "search", "--pid", str(program.pid)], capture_output=True, text=True)
        windows = found.stdout.split()
        return windows[-1] if windows else None

    def step():
        now = time.monotonic()
        if now > state["deadline"]:
            state["failed"] = "gave up at step " + state["step"]
            pyatspi.Registry.stop()
            return False
        if state["step"] == "find":
            desktop = pyatspi.Registry.getDesktop(0)
            app = find(desktop, lambda n: n.getRole() == pyatspi.ROLE_APPLICATION and "wixen" in n.name.lower())
            if app is None:
                return True
            pane = find(app, lambda n: n.getRole() in PANE_ROLES and n.name == "Console output window")
            box = find(app, lambda n: n.getRole() == pyatspi.ROLE_COMBO_BOX)
            if pane is None or box is None:
                return True
            state.update(app=app, pane=pane, box=box)
            say("pane_name", pane.name)
            say("pane_description", pane.description)
            say("pane_role", pane.getRoleName())
            say("box_name", box.name)
            say("box_description", box.description)
            say("box_role", box.getRoleName())
            window = window_of_program()
            if window is None:
                return True
            state["window"] = window
            if not os.path.exists(prompted):
                return True
            xdotool("windowfocus", "--sync", window)
            xdotool("type", "--delay", "20", "echo atspi-$((6*7))")
            xdotool("key", "Return")
            state["step"] = "echo"
            state["deadline"] = now + 20
            return True
        if state["step"] == "echo":
            if any("atspi-42" in text for _, text in events):
                say("answer_announced", "yes")
                events.clear()
                xdotool("type", "--delay", "20", "seq 1 3000000")
                xdotool("key", "Return")
                state["flood_start"] = time.monotonic()
                state["step"] = "flood"
                state["deadline"] = now + 60
            return True
        if state["step"] == "flood":
            if any("3000000" in text for _, text in events) or now - state["flood_start"] > 20:
                seconds = max(now - state["flood_start"], 0.001)
                say("flood_events", len(events))
                say("flood_seconds", "%.2f" % seconds)
                # The busiest second of the flood.
                busiest = 0
                for start, _ in events:
                    busiest = max(busiest, sum(1 for at, _ in events if start <= at < start + 1.0))
                say("flood_busiest_second", busiest)
                say("flood_end_announced", "yes" if any("3000000" in text for _, text in events) else "no")
                pyatspi.Registry.stop()
                return False
            return True
        return False

    GLib.timeout_add(200, step)
    pyatspi.Registry.start()
    program.terminate()
    try:
        program.wait(10)
    except subprocess.TimeoutExpired:
        program.kill()
    launcher.terminate()
    if state["failed"]:
        say("failed", state["failed"])
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
