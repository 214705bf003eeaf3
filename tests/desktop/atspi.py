"""Finds and drives a running program's controls through the accessibility bus (AT-SPI), by
accessible name and role, as a screen reader would. The caller's environment must name the same
D-Bus session as the program's (DBUS_SESSION_BUS_ADDRESS) before this module is imported."""

import time

import pyatspi


def application(pid, timeout=10.0):
    """The accessible application of process `pid`, once it has registered, or None."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:  # an application that went away while being listed
                continue
        time.sleep(0.1)
    return None


def find(root, name, role=None, timeout=5.0):
    """The first node under `root` (depth first) named `name`, of `role` when given (a role
    name such as "push button" or "frame"), or None."""
    deadline = time.monotonic() + timeout
    while True:
        node = _search(root, name, role)
        if node is not None or time.monotonic() > deadline:
            return node
        time.sleep(0.1)


def _search(node, name, role):
    try:
        if node.name == name and (role is None or node.getRoleName() == role):
            return node
        for index in range(node.childCount):
            found = _search(node.getChildAtIndex(index), name, role)
            if found is not None:
                return found
    except Exception:  # the tree changed under the walk
        return None
    return None


def find_editable(root, name, timeout=5.0):
    """The first node under `root` named `name` whose text can be edited (a text field rather than
    a button of the same name), or None."""
    deadline = time.monotonic() + timeout
    while True:
        node = _search_editable(root, name)
        if node is not None or time.monotonic() > deadline:
            return node
        time.sleep(0.1)


def _search_editable(node, name):
    try:
        if node.name == name:
            try:
                node.queryEditableText()
                return node
            except NotImplementedError:
                pass
        for index in range(node.childCount):
            found = _search_editable(node.getChildAtIndex(index), name)
            if found is not None:
                return found
    except Exception:  # the tree changed under the walk
        return None
    return None


def set_text(node, text):
    """Replaces the text of an editable node, as typing it would."""
    if not node.queryEditableText().setTextContents(text):
        raise RuntimeError(f"{node.name!r} took no text")


def press(node):
    """Runs the node's first action (press, click, activate)."""
    actions = node.queryAction()
    if actions.nActions < 1:
        raise RuntimeError(f"{node.name!r} has no action")
    actions.doAction(0)


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)
