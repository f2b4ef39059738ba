# Sourced, not run. A private apt configuration that reaches the machine's own
# Debian archive, for downloads that must leave the system's apt state alone:
# its own sources file, lists and cache below one folder, no root needed.
#
#   debian_apt_init DIR TYPE SUITE   writes DIR/debian.sources and sets the
#                                    array debian_apt (the apt-get command)
#
# The archive URI and the keyring come from the machine's own sources, so no
# host name is written into the repository.

debian_apt_system_sources() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && printf '%s\n' "$f"
  done
}

# The first URI of a stanza whose Suites name bookworm (the machine's own
# release), and that stanza's Signed-By.
debian_apt_archive() {
  local files
  files=$(debian_apt_system_sources)
  if [ -z "$files" ]; then
    echo "debian-apt: no deb822 sources in /etc/apt/sources.list.d; cannot find the Debian archive" >&2
    return 1
  fi
  # shellcheck disable=SC2086
  awk '
    function flush() {
      if (uri != "" && suites ~ /(^| )bookworm( |$)/ && found == "") found = uri " " key
      uri = ""; suites = ""; key = ""
    }
    /^[ \t]*$/ { flush(); next }
    /^URIs:/ { uri = $2 }
    /^Suites:/ { $1 = ""; suites = substr($0, 2) }
    /^Signed-By:/ { key = $2 }
    END { flush(); if (found != "") print found }
  ' $files
}

debian_apt_init() {
  local dir=$1 type=$2 suite=$3 archive uri key
  archive=$(debian_apt_archive) || return 1
  if [ -z "$archive" ]; then
    echo "debian-apt: no source for suite bookworm in /etc/apt/sources.list.d; cannot find the Debian archive" >&2
    return 1
  fi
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
