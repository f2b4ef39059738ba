# Sourced, not run. A private apt configuration that reaches the machine's own
# Debian archive, for downloads that must leave the system's apt state alone:
# its own sources file, lists and cache below one folder, no root needed.
#
#   debian_apt_init DIR TYPE SUITE   writes DIR/debian.sources and sets the
#                                    array debian_apt (the apt-get command)
#
# The archive URI and the keyring come from the machine's own sources, found
# where apt itself looks for them (apt-config: Dir::Etc::sourcelist and
# Dir::Etc::sourceparts), in either form apt reads: deb822 `.sources` files,
# as Debian 12's images write them, or one-line `sources.list` entries, as
# Debian 12's installer writes them. So no host name is written into the
# repository.

# The system's sources files: the one-line list and the files of the parts
# folder, each as "list FILE" or "deb822 FILE".
debian_apt_system_sources() {
  local SOURCELIST='' SOURCEPARTS='' f
  eval "$(apt-config shell SOURCELIST Dir::Etc::sourcelist/f SOURCEPARTS Dir::Etc::sourceparts/d)"
  [ -n "$SOURCELIST" ] && [ -f "$SOURCELIST" ] && printf 'list %s\n' "$SOURCELIST"
  for f in "$SOURCEPARTS"*.list; do
    [ -f "$f" ] && printf 'list %s\n' "$f"
  done
  for f in "$SOURCEPARTS"*.sources; do
    [ -f "$f" ] && printf 'deb822 %s\n' "$f"
  done
}

# "URI KEYRING" of the first binary or source entry for bookworm, the
# machine's own release, deb822 files first; KEYRING is empty where the
# entry names none (apt's own keyrings then apply). The private
# configuration may then ask that archive for another suite.
debian_apt_archive() {
  local suite=bookworm sources kind file files found=''
  sources=$(debian_apt_system_sources)
  while read -r kind file; do
    [ -n "$found" ] && break
    [ "$kind" = deb822 ] || continue
    found=$(awk -v suite="$suite" '
      function flush() {
        if (uri != "" && enabled && (" " types " ") ~ / deb(-src)? / && (" " suites " ") ~ (" " suite " ") && found == "")
          found = uri " " key
        uri = ""; suites = ""; key = ""; types = ""; enabled = 1
      }
      BEGIN { enabled = 1 }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      tolower($1) == "types:" { $1 = ""; types = substr($0, 2) }
      tolower($1) == "uris:" { uri = $2 }
      tolower($1) == "suites:" { $1 = ""; suites = substr($0, 2) }
      # A key embedded in the stanza cannot be passed on; the keyrings of apt
      # then apply.
      tolower($1) == "signed-by:" && $2 !~ /^-----/ { key = $2 }
      tolower($1) == "enabled:" { enabled = tolower($2) != "no" }
      END { flush(); if (found != "") print found }
    ' "$file")
  done <<<"$sources"
  while read -r kind file; do
    [ -n "$found" ] && break
    [ "$kind" = list ] || continue
    found=$(awk -v suite="$suite" '
      $1 != "deb" && $1 != "deb-src" { next }
      {
        key = ""; i = 2
        if ($2 ~ /^\[/) {
          for (; i <= NF; i++) {
            option = $i; gsub(/[][]/, "", option)
            if (tolower(option) ~ /^signed-by=/) key = substr(option, 11)
            if ($i ~ /\]$/) break
          }
          i++
        }
        if ($(i + 1) == suite) { print $i " " key; exit }
      }
    ' "$file")
  done <<<"$sources"
  if [ -z "$found" ]; then
    files=$(awk '{ printf "%s%s", sep, $2; sep = ", " }' <<<"$sources")
    echo "debian-apt: no entry for suite $suite in the system's apt sources (${files:-no sources files}); cannot find the Debian archive" >&2
    return 1
  fi
  printf '%s\n' "$found"
}

debian_apt_init() {
  local dir=$1 type=$2 suite=$3 archive uri key
  archive=$(debian_apt_archive) || return 1
  uri=${archive%% *}
  key=${archive#* }
  mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial"
  {
    echo "Types: $type"
    echo "URIs: $uri"
    echo "Suites: $suite"
    echo "Components: main"
    [ -n "$key" ] && echo "Signed-By: $key"
  } > "$dir/debian.sources"
  debian_apt=(apt-get -q
    -o Dir::Etc::SourceList=/dev/null
    -o Dir::Etc::SourceParts=/dev/null
    -o "Dir::Etc::sourcelist=$dir/debian.sources"
    -o "Dir::State::Lists=$dir/lists"
    -o "Dir::Cache=$dir/cache"
    -o Debug::NoLocking=1)
  if [ "$(id -u)" -eq 0 ]; then
    debian_apt+=(-o APT::Sandbox::User=root)
  fi
}

# Updates the private lists into LOG. apt-get update reports a list it could
# not fetch or verify as a warning and goes on without it; that is a failure
# here. On failure apt's output goes to standard error, and the status is 1
# when apt-get itself failed, 2 when it warned.
debian_apt_update() {
  local log=$1
  "${debian_apt[@]}" update >"$log" 2>&1 || { cat "$log" >&2; return 1; }
  if grep -qE '^(W|E): ' "$log"; then
    cat "$log" >&2
    return 2
  fi
}

# Copyright (c) 2026, Quarn Firmware. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
