#!/usr/bin/env bash
# EDK II CI's spelling check on the package: cspell with EDK II's
# configuration (.pytool/Plugin/SpellCheck/cspell.base.yaml of edk2 2025.02,
# which scripts/fetch-edk2.sh --release 2025.02 caches), its words extended
# by the SpellCheck section of the package's ci.yaml, over the plugin's
# standard paths (**/*.c *.h *.nasm *.asm *.masm *.s *.asl *.dsc *.dec *.fdf
# *.inf *.md *.txt) less IgnoreStandardPaths, plus AdditionalIncludePaths. An
# unknown word in a file that IgnoreFiles (gitignore syntax) matches is left
# out, as EDK II's plugin does.
#
#   scripts/check-spelling.sh [--package DIR] [--config FILE] [--cspell DIR]
#
# DIR is the package, whose one *.ci.yaml at its top is read (default: the
# repository); files that DIR's .gitignore files ignore (the build trees)
# are not the package's and are not read. Neither git nor a checkout is
# needed. --config takes another cspell.base.yaml (else
# the cached edk2 2025.02 tree's), --cspell the folder scripts/setup-cspell.sh
# installed cspell into (else QUARN_CSPELL, else cspell/ in the build tree).
# Each unknown word is shown as FILE:LINE:COLUMN - Unknown word (WORD). The
# exit status is 0 when there is none, 1 when there is one or the ci.yaml is
# not YAML or not of the plugin's form (its line is named), 2 when the check
# cannot run (no cspell, no configuration, no file to check).
set -euo pipefail
# Copyright (c) 2026, Quarn Firmware. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

package=$root
cache=${QUARN_EDK2_CACHE:-${QUARN_BUILD_DIR:-$root/build}/edk2}
config=$cache/edk2-2025.02/.pytool/Plugin/SpellCheck/cspell.base.yaml
prefix=${QUARN_CSPELL:-${QUARN_BUILD_DIR:-$root/build}/cspell}
while [ $# -gt 0 ]; do
  case $1 in
    --package) package=${2:?--package needs a folder}; shift 2 ;;
    --config) config=${2:?--config needs a file}; shift 2 ;;
    --cspell) prefix=${2:?--cspell needs a folder}; shift 2 ;;
    -h|--help) sed -n '2,22p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "check-spelling: unknown option '$1' (see --help)" >&2; exit 2 ;;
  esac
done

setup_error() {
  echo "check-spelling: $*" >&2
  exit 2
}

[ -d "$package" ] || setup_error "no such folder: $package"
package=$(cd "$package" && pwd)
[ -d "$prefix" ] && prefix=$(cd "$prefix" && pwd)
[ -f "$config" ] && config=$(cd "$(dirname "$config")" && pwd)/$(basename "$config")
cspell=$prefix/node_modules/.bin/cspell
[ -x "$cspell" ] || setup_error "no cspell at $cspell (scripts/setup-cspell.sh installs it)"
[ -f "$config" ] ||
  setup_error "no EDK II cspell configuration at $config (run scripts/fetch-edk2.sh --release 2025.02, or give --config)"
command -v python3 >/dev/null || setup_error "python3 is not installed (scripts/setup-debian.sh installs it)"
python3 -c 'import yaml' 2>/dev/null ||
  setup_error "python3 has no yaml module (apt-get install python3-yaml, or scripts/setup-debian.sh)"
ci_yamls=("$package"/*.ci.yaml)
[ -f "${ci_yamls[0]}" ] || setup_error "no *.ci.yaml at the top of $package"
[ ${#ci_yamls[@]} -eq 1 ] || setup_error "more than one *.ci.yaml at the top of $package: ${ci_yamls[*]}"
ci_yaml=${ci_yamls[0]}
name=${ci_yaml#"$package"/}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The ci.yaml and EDK II's configuration, loaded as YAML (PyYAML, as EDK II's
# CI loads them): the configuration with the package's words, as JSON for
# cspell; the globs; and the IgnoreFiles patterns, one a line. A ci.yaml that
# does not parse, or whose SpellCheck section is not of the plugin's form,
# fails with its line.
status=0
python3 - "$ci_yaml" "$name" "$config" "$work" <<'EOF' || status=$?
import json, sys, yaml

ci_yaml, name, base, work = sys.argv[1:]
standard = ["*.c", "*.h", "*.nasm", "*.asm", "*.masm", "*.s", "*.asl", "*.dsc", "*.dec", "*.fdf", "*.inf",
            "*.md", "*.txt"]
lists = ("IgnoreFiles", "ExtendWords", "IgnoreStandardPaths", "AdditionalIncludePaths")

def fail(line, text):
    print(f"check-spelling: {name}:{line}: {text}", file=sys.stderr)
    sys.exit(1)

try:
    with open(ci_yaml, encoding="utf-8") as f:
        root = yaml.compose(f)
except yaml.YAMLError as error:
    mark = getattr(error, "problem_mark", None) or getattr(error, "context_mark", None)
    where = f"{mark.line + 1}:{mark.column + 1}" if mark else "?"
    problem = getattr(error, "problem", None) or str(error)
    fail(where, f"not YAML: {problem}")
if not isinstance(root, yaml.MappingNode):
    fail(root.start_mark.line + 1 if root else 1, "not a mapping of plugin names to settings")
section = None
for key, value in root.value:
    if key.value == "SpellCheck":
        section = value
if section is None:
    fail(1, "no SpellCheck section")
if not isinstance(section, yaml.MappingNode):
    fail(section.start_mark.line + 1, "SpellCheck is not a mapping")
settings = {}
for key, value in section.value:
    line = key.start_mark.line + 1
    if key.value == "AuditOnly":
        if value.tag != "tag:yaml.org,2002:bool":
            fail(line, "SpellCheck's AuditOnly is not true or false")
    elif key.value in lists:
        if not isinstance(value, yaml.SequenceNode) or any(
                not isinstance(item, yaml.ScalarNode) or item.tag != "tag:yaml.org,2002:str"
                for item in value.value):
            fail(line, f"SpellCheck's {key.value} is not a list of strings")
        settings[key.value] = [item.value for item in value.value]
    else:
        fail(line, f"SpellCheck has no setting '{key.value}' (the plugin's are AuditOnly, {', '.join(lists)})")

try:
    with open(base, encoding="utf-8") as f:
        config = yaml.safe_load(f)
except (OSError, yaml.YAMLError) as error:
    print(f"check-spelling: EDK II's {base} does not load: {error}", file=sys.stderr)
    sys.exit(2)
config["words"] = config.get("words", []) + settings.get("ExtendWords", [])
with open(f"{work}/cspell.json", "w", encoding="utf-8") as f:
    json.dump(config, f, indent=2)
ignored_standard = set(settings.get("IgnoreStandardPaths", []))
globs = [f"**/{path}" for path in standard if path not in ignored_standard]
globs += settings.get("AdditionalIncludePaths", [])
with open(f"{work}/globs", "w", encoding="utf-8") as f:
    f.write("".join(f"{glob}\n" for glob in globs))
with open(f"{work}/ignore", "w", encoding="utf-8") as f:
    f.write("".join(f"{pattern}\n" for pattern in settings.get("IgnoreFiles", [])))
EOF
[ $status -eq 0 ] || exit $status

mapfile -t globs <"$work/globs"
[ ${#globs[@]} -gt 0 ] || setup_error "$name leaves no path to check"
version=$("$cspell" --version)
status=0
(cd "$package" && "$cspell" lint --config "$work/cspell.json" --no-progress --no-color --no-must-find-files \
  --gitignore --gitignore-root "$package" "${globs[@]}") >"$work/out" 2>"$work/err" || status=$?
# cspell's exit status is 1 for unknown words, anything else for a failure.
if [ $status -gt 1 ] || grep -qv -E '^(.+):[0-9]+:[0-9]+ - Unknown word \(.+\)$' "$work/out"; then
  cat "$work/out" "$work/err" >&2
  setup_error "cspell $version failed (exit $status)"
fi
checked=$(sed -n 's/^CSpell: Files checked: \([0-9]*\),.*/\1/p' "$work/err")
[ -n "$checked" ] || { cat "$work/err" >&2; setup_error "cspell $version printed no summary"; }
[ "$checked" -gt 0 ] || setup_error "cspell found no file to check in $package"

# The unknown words of files that IgnoreFiles does not match, by the rules
# of a .gitignore file at the package's top (gitignore(5)) as git reads
# them: no git is needed, and the package need not be a checkout.
cut -d: -f1 "$work/out" | sort -u >"$work/files"
python3 - "$work/ignore" "$work/files" >"$work/ignored" <<'EOF'
import re, sys

def translate(pattern):
    """One pattern as (regex over a path from the top, negated, folders
    only), or None for a blank line or a comment."""
    if not pattern or pattern.startswith("#"):
        return None
    while pattern.endswith(" ") and not pattern.endswith("\\ "):
        pattern = pattern[:-1]
    negate = pattern.startswith("!")
    if negate or pattern.startswith("\\!") or pattern.startswith("\\#"):
        pattern = pattern[1:]
    directory = pattern.endswith("/")
    pattern = pattern.rstrip("/")
    if not pattern:
        return None
    # A slash before the end anchors the pattern at the top; else it names
    # an entry at any depth.
    anchored = "/" in pattern
    pattern = pattern[1:] if pattern.startswith("/") else pattern
    out, i, n = [], 0, len(pattern)
    while i < n:
        at_segment = i == 0 or pattern[i - 1] == "/"
        if at_segment and pattern.startswith("**/", i):
            out.append("(?:.*/)?")
            i += 3
        elif at_segment and pattern.startswith("**", i) and i + 2 == n:
            out.append(".*")
            i += 2
        elif pattern[i] == "*":
            out.append("[^/]*")
            i += 1
        elif pattern[i] == "?":
            out.append("[^/]")
            i += 1
        elif pattern[i] == "[":
            j = i + 1
            if j < n and pattern[j] in "!^":
                j += 1
            if j < n and pattern[j] == "]":
                j += 1
            j = pattern.find("]", j)
            if j < 0:
                out.append(re.escape("["))
                i += 1
                continue
            body = pattern[i + 1:j]
            if body[:1] in ("!", "^"):
                body = "^" + body[1:]
            out.append("(?!/)[" + body.replace("\\", "\\\\") + "]")
            i = j + 1
        elif pattern[i] == "\\" and i + 1 < n:
            out.append(re.escape(pattern[i + 1]))
            i += 2
        else:
            out.append(re.escape(pattern[i]))
            i += 1
    prefix = "" if anchored else "(?:.*/)?"
    return re.compile(prefix + "".join(out) + r"\Z", re.DOTALL), negate, directory

with open(sys.argv[1], encoding="utf-8") as f:
    rules = [rule for rule in map(translate, f.read().splitlines()) if rule]

def excluded(path, is_dir):
    # The last pattern that matches decides.
    result = False
    for regex, negate, directory in rules:
        if (is_dir or not directory) and regex.match(path):
            result = not negate
    return result

with open(sys.argv[2], encoding="utf-8") as f:
    for name in f.read().splitlines():
        path = name[2:] if name.startswith("./") else name
        parts = path.split("/")
        # A file in an excluded folder is excluded, whatever pattern names it.
        if any(excluded("/".join(parts[:k]), True) for k in range(1, len(parts))) or excluded(path, False):
            print(name)
EOF
# (By file name: an empty list of ignored files must not take the issues' place.)
pick() {  # pick 0|1: the issues of files not ignored (0) or ignored (1)
  awk -F: -v list="$work/ignored" -v want="$1" \
    'FILENAME == list { ignored[$0] = 1; next } (($1 in ignored) ? 1 : 0) == want' "$work/ignored" "$work/out"
}
pick 0 >"$work/unknown"
left_out=$(pick 1 | wc -l)

count=$(wc -l <"$work/unknown")
if [ "$count" -ne 0 ]; then
  cat "$work/unknown"
  words=$(sed -E 's/.* - Unknown word \((.+)\)$/\1/' "$work/unknown" | sort -u | wc -l)
  files=$(cut -d: -f1 "$work/unknown" | sort -u | wc -l)
  echo "check-spelling: $count unknown word(s), $words distinct, in $files of $checked files (cspell $version)"
  exit 1
fi
echo "check-spelling: no unknown word in $checked files; $left_out in files that $name ignores (cspell $version)"
