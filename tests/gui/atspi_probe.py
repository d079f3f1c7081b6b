"""Reads the program's accessibility tree on the session bus it is given
(run with DBUS_SESSION_BUS_ADDRESS set), for the real-program tests.

  atspi_probe.py dump PID [shallow]  the tree of the process's application, as JSON;
                                     shallow: not into the pages (a page that waits
                                     for a script dialog answers nothing)
  atspi_probe.py act PID ROLE NAME ACTION
                                     does the named action of the first showing
                                     object of that role and name

Each node: role, name, description, states, actions, children, and for
page tab lists the selected children's indices."""

import json
import sys

import pyatspi


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None:
            continue
        try:
            if app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def node(obj, depth=0, shallow=False):
    states = obj.getState().getStates()
    out = {
        "role": obj.getRoleName(),
        "name": obj.name or "",
        "description": obj.description or "",
        "states": sorted(pyatspi.stateToString(s) for s in states),
        "attributes": dict(a.split(":", 1) for a in (obj.getAttributes() or []) if ":" in a),
        "actions": [],
        "children": [],
    }
    try:
        action = obj.queryAction()
        out["actions"] = [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        pass
    try:
        text = obj.queryText()
        out["text"] = text.getText(0, -1)
    except NotImplementedError:
        pass
    if obj.getRole() == pyatspi.ROLE_PAGE_TAB_LIST:
        try:
            sel = obj.querySelection()
            out["selected"] = [c.getIndexInParent() for c in
                               (sel.getSelectedChild(i) for i in range(sel.nSelectedChildren))]
        except NotImplementedError:
            pass
    # Pages here are small; a runaway tree stops somewhere.
    # The engine's view holds the page's tree from its web process (a socket,
    # toolkit unnamed): a page blocked in a script dialog answers nothing.
    if depth > 40 or (shallow and out["role"] == "filler" and "toolkit" not in out["attributes"]):
        return out
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is not None:
            out["children"].append(node(child, depth + 1, shallow))
    return out


def find(obj, role, name):
    if obj.getRoleName() == role and (obj.name or "") == name and \
            obj.getState().contains(pyatspi.STATE_SHOWING):
        return obj
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is None or child.getRoleName() == "document web":
            continue
        found = find(child, role, name)
        if found is not None:
            return found
    return None


def main():
    command, pid = sys.argv[1], int(sys.argv[2])
    app = application(pid)
    if app is None:
        print("null")
        return
    if command == "dump":
        print(json.dumps(node(app, shallow=sys.argv[3:4] == ["shallow"]), ensure_ascii=False))
    elif command == "act":
        role, name, action_name = sys.argv[3:6]
        obj = find(app, role, name)
        if obj is None:
            print(json.dumps({"done": False, "why": "no such object"}))
            return
        action = obj.queryAction()
        for i in range(action.nActions):
            if action.getName(i) == action_name:
                print(json.dumps({"done": bool(action.doAction(i))}))
                return
        print(json.dumps({"done": False, "why": "no such action"}))


if __name__ == "__main__":
    main()
