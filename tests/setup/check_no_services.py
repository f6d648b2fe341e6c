"""Checks that what tools/setup installs enables no service on this machine.

Walks the installed dependencies (Depends and Pre-Depends, each group's first installed choice) of
every package that `tools/setup --tests --list` names for installing, and fails for each package
among them that has a systemd unit enabled (linked under /etc/systemd/system) or an init script that starts in a
runlevel and that no systemd unit of its name (masked or not) replaces. Packages of priority required or
important are part of every Debian installation and are not counted.

    check_no_services.py SETUP
Exits 77 (skipped) where dpkg is not the package manager or a listed package is not installed.
"""

import os
import re
import subprocess
import sys

SKIP = 77
UNIT_FOLDERS = ("lib/systemd/system", "usr/lib/systemd/system")
UNIT = re.compile(r"[^/]+\.(service|socket|timer|path)$")
BASE_PRIORITIES = {"required", "important"}


def installed_packages(root):
    """name -> (priority, dependency groups), and virtual name -> providers."""
    status = os.path.join(root, "var/lib/dpkg/status")
    if not os.path.exists(status):
        print(f"SKIPPED: no dpkg database at {status}")
        sys.exit(SKIP)
    packages, providers = {}, {}
    with open(status, encoding="utf-8", errors="replace") as file:
        for stanza in file.read().split("\n\n"):
            fields, name = {}, None
            for line in stanza.splitlines():
                if line[:1] in (" ", "\t") and name:
                    fields[name] += " " + line.strip()
                elif ":" in line:
                    name, value = line.split(":", 1)
                    fields[name] = value.strip()
            if "Package" not in fields or not fields.get("Status", "").endswith(" installed"):
                continue
            groups = []
            for field in ("Pre-Depends", "Depends"):
                for group in filter(None, (g.strip() for g in fields.get(field, "").split(","))):
                    groups.append([bare_name(choice) for choice in group.split("|")])
            packages[fields["Package"]] = (fields.get("Priority", ""), groups)
            for provided in filter(None, (p.strip() for p in fields.get("Provides", "").split(","))):
                providers.setdefault(bare_name(provided), []).append(fields["Package"])
    return packages, providers


def bare_name(choice):
    return re.split(r"[\s(:]", choice.strip(), maxsplit=1)[0]


def closure(start, packages, providers):
    seen, todo = set(), list(start)
    while todo:
        name = todo.pop()
        if name in seen:
            continue
        seen.add(name)
        for group in packages[name][1]:
            for choice in group:
                found = [choice] if choice in packages else [p for p in providers.get(choice, []) if p in packages]
                if found:
                    todo.append(found[0])
                    break
    return seen


def package_files(root, name):
    info = os.path.join(root, "var/lib/dpkg/info")
    for list_name in (f"{name}.list", *(f for f in os.listdir(info) if f.startswith(f"{name}:") and f.endswith(".list"))):
        path = os.path.join(info, list_name)
        if os.path.exists(path):
            with open(path, encoding="utf-8", errors="replace") as file:
                return [line.rstrip("\n") for line in file]
    return []


def enabled_units(root):
    """Unit names linked under /etc/systemd/system (wants, requires and aliases), masks left out."""
    names = set()
    for folder, _, files in os.walk(os.path.join(root, "etc/systemd/system")):
        for file in files:
            path = os.path.join(folder, file)
            if os.path.islink(path) and os.readlink(path) != "/dev/null":
                names.add(os.path.basename(os.readlink(path)))
                names.add(file)
    return names


def started_init_scripts(root):
    names = set()
    for level in "S2345":
        folder = os.path.join(root, f"etc/rc{level}.d")
        if os.path.isdir(folder):
            names.update(re.sub(r"^S\d\d", "", f) for f in os.listdir(folder) if f.startswith("S"))
    return names


def main():
    setup = sys.argv[1]
    root = "/"
    listed = subprocess.run(["bash", setup, "--tests", "--list"], check=True, capture_output=True, text=True).stdout
    installed_by_setup = [line for line in listed.splitlines() if line.strip() and not line.endswith(" unpack")]
    packages, providers = installed_packages(root)
    absent = [name for name in installed_by_setup if name not in packages]
    if absent:
        print(f"SKIPPED: not installed (run tools/setup --tests): {' '.join(absent)}")
        return SKIP

    units, scripts = enabled_units(root), started_init_scripts(root)
    problems = []
    for name in sorted(closure(installed_by_setup, packages, providers)):
        if packages[name][0] in BASE_PRIORITIES:
            continue
        files = package_files(root, name)
        native = {os.path.basename(f) for f in files if os.path.dirname(f).lstrip("/") in UNIT_FOLDERS and UNIT.search(f)}
        for unit in sorted(native & units):
            problems.append(f"{name} enables {unit}")
        for script in sorted(os.path.basename(f) for f in files if os.path.dirname(f) == "/etc/init.d"):
            if script in scripts and not any(os.path.lexists(os.path.join(root, folder, f"{script}.service"))
                                             for folder in UNIT_FOLDERS):
                problems.append(f"{name} starts /etc/init.d/{script}")
    for problem in problems:
        print(f"tools/setup installs {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
