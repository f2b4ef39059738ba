#!/usr/bin/env bash
# EDK II CI's DscCompleteCheck and DependencyCheck on the package, by the
# rules of edk2 2025.02's plugins (.pytool/Plugin), with the settings of the
# package's one *.ci.yaml; edk2-pytool, which runs them in EDK II's CI, is on
# no registry these machines reach.
#
#   scripts/check-ci-plugins.sh [--package DIR]
#
# DIR is the package (default: the repository); its name in an EDK II
# workspace is the ci.yaml's (QuarnRuxelPkg.ci.yaml: QuarnRuxelPkg), and
# every path below is given as EDK II gives it, from that name on. The INFs
# are every *.inf below DIR but those that the package's .gitignore leaves
# out (the build trees): a checkout that EDK II's CI sees has none of those.
#
# DscCompleteCheck: every INF must be a module of a [Components] section of
# the section's DscPath (an INF that only the <LibraryClasses> of a
# component's block names is not), unless a line of its IgnoreInf
# (gitignore syntax, from the folder that holds the package) matches it, its
# MODULE_TYPE is HOST_APPLICATION or missing, or it is a library for
# HOST_APPLICATION alone.
# DependencyCheck: every package in the [Packages] of an INF that has a
# MODULE_TYPE must be in AcceptableDependencies or in
# AcceptableDependencies-<MODULE_TYPE>, unless its IgnoreInf names the INF.
# Stricter than the plugins, which only log it: an IgnoreInf line that
# matches no INF fails.
#
# Each finding is one line, as the plugin words it. The exit status is 0 when
# there is none, 1 when there is one or the ci.yaml is not YAML or lacks a
# setting the plugins need, 2 when the check cannot run (no python3 or its
# yaml module, no git, which applies the gitignore patterns, no ci.yaml).
set -euo pipefail
# Copyright (c) 2026, Quarn Firmware. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

package=$root
while [ $# -gt 0 ]; do
  case $1 in
    --package) package=${2:?--package needs a folder}; shift 2 ;;
    -h|--help) sed -n '2,30p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "check-ci-plugins: unknown option '$1' (see --help)" >&2; exit 2 ;;
  esac
done

setup_error() {
  echo "check-ci-plugins: $*" >&2
  exit 2
}

[ -d "$package" ] || setup_error "no such folder: $package"
package=$(cd "$package" && pwd)
command -v python3 >/dev/null || setup_error "python3 is not installed (scripts/setup-debian.sh installs it)"
python3 -c 'import yaml' 2>/dev/null ||
  setup_error "python3 has no yaml module (apt-get install python3-yaml, or scripts/setup-debian.sh)"
command -v git >/dev/null ||
  setup_error "git is not installed: it applies the gitignore patterns (apt-get install git)"
ci_yamls=("$package"/*.ci.yaml)
[ -f "${ci_yamls[0]}" ] || setup_error "no *.ci.yaml at the top of $package"
[ ${#ci_yamls[@]} -eq 1 ] || setup_error "more than one *.ci.yaml at the top of $package: ${ci_yamls[*]}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

exec python3 - "$package" "${ci_yamls[0]}" "$work" <<'EOF'
import os, subprocess, sys, yaml

package, ci_yaml, work = sys.argv[1:]
ci_name = os.path.basename(ci_yaml)
name = ci_name[:-len(".ci.yaml")]

def fail(text):
    print(f"check-ci-plugins: {text}", file=sys.stderr)
    sys.exit(1)

def ignored(patterns, paths, tag):
    """The paths that gitignore patterns, at the top of a repository, leave out, by git's own rules."""
    if not patterns or not paths:
        return set()
    repo = os.path.join(work, tag)
    if not os.path.isdir(repo):
        subprocess.run(["git", "init", "-q", repo], check=True)
    with open(os.path.join(repo, ".gitignore"), "w", encoding="utf-8") as f:
        f.write("".join(f"{p}\n" for p in patterns))
    result = subprocess.run(["git", "check-ignore", "--no-index", "--stdin"], cwd=repo, text=True,
                            input="".join(f"{p}\n" for p in paths), capture_output=True)
    if result.returncode not in (0, 1):
        print(f"check-ci-plugins: git check-ignore failed: {result.stderr.strip()}", file=sys.stderr)
        sys.exit(2)
    return set(result.stdout.splitlines())

def lines(path):
    """The lines of an EDK II metadata file without comments and blanks, with their numbers."""
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            if line:
                yield number, line

def section_kind(header):
    """[Components.X64, Components.IA32] -> components."""
    kinds = {part.strip().split(".")[0].lower() for part in header.strip("[]").split(",")}
    return kinds.pop() if len(kinds) == 1 else "mixed"

# ---- The ci.yaml, loaded as EDK II's CI loads it.
try:
    with open(ci_yaml, encoding="utf-8") as f:
        config = yaml.safe_load(f)
except yaml.YAMLError as error:
    mark = getattr(error, "problem_mark", None)
    fail(f"{ci_name}:{mark.line + 1 if mark else '?'}: not YAML: {getattr(error, 'problem', error)}")
if not isinstance(config, dict):
    fail(f"{ci_name} is not a mapping of plugin names to settings")

def setting(plugin, key, kind, required=True):
    section = config.get(plugin)
    if not isinstance(section, dict):
        fail(f"{ci_name} has no {plugin} section: the plugin would skip the package")
    if key not in section:
        if required:
            fail(f"{ci_name}: {plugin} has no {key}: the plugin would skip the package")
        return []
    value = section[key]
    if kind is list and not (isinstance(value, list) and all(isinstance(item, str) for item in value)):
        fail(f"{ci_name}: {plugin}'s {key} is not a list of strings")
    if kind is str and not isinstance(value, str):
        fail(f"{ci_name}: {plugin}'s {key} is not a string")
    return value

# ---- The package's INFs, by their paths in an EDK II workspace.
gitignore = os.path.join(package, ".gitignore")
left_out = open(gitignore, encoding="utf-8").read().splitlines() if os.path.isfile(gitignore) else []
infs = []
for folder, folders, files in os.walk(package):
    relative = os.path.relpath(folder, package)
    below = {d: os.path.normpath(os.path.join(relative, d)) + "/" for d in folders if d != ".git"}
    skip = ignored(left_out, list(below.values()), "gitignore")
    folders[:] = sorted(d for d, path in below.items() if path not in skip)
    infs += [os.path.normpath(os.path.join(relative, f)) for f in files if f.endswith(".inf")]
infs = sorted(set(infs) - ignored(left_out, infs, "gitignore"))
if not infs:
    print(f"check-ci-plugins: no INF in {package}", file=sys.stderr)
    sys.exit(2)

def inf_facts(relative):
    """MODULE_TYPE, the phases LIBRARY_CLASS names, and the [Packages] of an INF."""
    facts = {"type": None, "phases": [], "packages": []}
    kind = None
    for _, line in lines(os.path.join(package, relative)):
        if line.startswith("["):
            kind = section_kind(line)
        elif kind == "defines" and "=" in line:
            key, value = (part.strip() for part in line.split("=", 1))
            if key == "MODULE_TYPE":
                facts["type"] = value
            elif key == "LIBRARY_CLASS" and "|" in value:
                facts["phases"] = value.split("|", 1)[1].split()
        elif kind == "packages":
            facts["packages"].append(line)
    return facts

facts = {inf: inf_facts(inf) for inf in infs}
edk2 = {inf: f"{name}/{inf}" for inf in infs}
findings = []

def stale(plugin, entries, matched):
    for entry in entries:
        if entry.strip() and entry not in matched:
            findings.append(f"{plugin}.IgnoreInf: '{entry}' names no INF of {name}")

# ---- DscCompleteCheck
dsc_path = setting("DscCompleteCheck", "DscPath", str).strip()
dsc = os.path.join(package, dsc_path)
if not os.path.isfile(dsc):
    fail(f"{ci_name}: DscCompleteCheck's DscPath {dsc_path} is no file of {name}")
modules = []
kind = None
depth = 0
for number, line in lines(dsc):
    if depth == 0 and line.startswith("["):
        kind = section_kind(line)
        continue
    if kind != "components":
        continue
    if line.startswith("!") or "$(" in line:
        fail(f"{dsc_path}:{number}: a directive or macro in [Components], which this check does not evaluate")
    if depth == 0:
        opens = line.endswith("{")
        modules.append(line[:-1].strip() if opens else line)
        depth += 1 if opens else 0
    elif line == "}":
        depth -= 1
ignore_inf = setting("DscCompleteCheck", "IgnoreInf", list, required=False)
# Each pattern apart too, to tell one that matches nothing.
stale("DscCompleteCheck", ignore_inf,
      {entry for index, entry in enumerate(ignore_inf) if ignored([entry], list(edk2.values()), f"dsc-ignore-{index}")})
dsc_ignored = ignored(ignore_inf, list(edk2.values()), "dsc-ignore")
for inf in infs:
    path = edk2[inf]
    if path in dsc_ignored or any(path in module for module in modules):
        continue
    f = facts[inf]
    if f["type"] is None or f["type"] == "HOST_APPLICATION" or f["phases"] == ["HOST_APPLICATION"]:
        continue
    findings.append(f"DscCompleteCheck: {path} not in {name}/{dsc_path}")

# ---- DependencyCheck
accepted = setting("DependencyCheck", "AcceptableDependencies", list)
for key in config["DependencyCheck"]:
    if key.startswith("AcceptableDependencies-"):
        setting("DependencyCheck", key, list)
ignore_inf = setting("DependencyCheck", "IgnoreInf", list, required=False)
stale("DependencyCheck", ignore_inf, {entry for entry in ignore_inf if entry.replace(os.sep, "/") in edk2.values()})
skipped = {entry.replace(os.sep, "/") for entry in ignore_inf}
for inf in infs:
    f = facts[inf]
    if edk2[inf] in skipped or f["type"] is None:
        continue
    by_type = config["DependencyCheck"].get("AcceptableDependencies-" + f["type"].upper(), [])
    for used in f["packages"]:
        if used not in accepted and used not in by_type:
            findings.append(f"DependencyCheck: {edk2[inf]} depends on pkg {used} but pkg is not listed in "
                            "AcceptableDependencies")

for finding in findings:
    print(finding)
if findings:
    print(f"check-ci-plugins: {len(findings)} finding(s) in {len(infs)} INFs of {name}")
    sys.exit(1)
listed = sum(1 for inf in infs if any(edk2[inf] in module for module in modules))
print(f"check-ci-plugins: DscCompleteCheck and DependencyCheck find nothing in the {len(infs)} INFs of {name} "
      f"({listed} in {dsc_path}, {len(dsc_ignored)} in DscCompleteCheck's IgnoreInf)")
EOF
