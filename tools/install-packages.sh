#!/usr/bin/env bash
# Installs the packages of tools/packages.txt that are missing, for the groups named (`all` for
# every group). As root it adds a foreign architecture a package needs (i386, for wine32), runs
# apt-get quietly and shows apt's log only when it fails. Without root, or without apt, it
# installs nothing: it prints the one command that would, and exits 1.
#
# Usage: tools/install-packages.sh [--missing] GROUP...
#   --missing   only print the missing packages of those groups, one a line; exit 0
# Environment:
#   LORQ_PACKAGE_LIST   another list in the same format (default tools/packages.txt)
# Exits 0 when every package of the groups is installed at the end.
set -euo pipefail
list=${LORQ_PACKAGE_LIST:-$(dirname "$0")/packages.txt}

only_list=0
groups=()
for arg in "$@"; do
  case $arg in
    --missing) only_list=1 ;;
    -h|--help) sed -n '2,/^set -eu/{/^set -eu/d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
    -*) echo "install-packages: unknown option $arg (see --help)" >&2; exit 2 ;;
    *) groups+=("$arg") ;;
  esac
done
[[ ${#groups[@]} -gt 0 ]] || { echo "install-packages: name the groups to install (see --help)" >&2; exit 2; }
[[ -r $list ]] || { echo "install-packages: no package list $list" >&2; exit 2; }

# The packages of the groups asked for: the second word of each line whose first word is one.
wanted() {
  local group package rest g
  while read -r group package rest; do
    [[ -z $group || $group == \#* || -z $package ]] && continue
    for g in "${groups[@]}"; do
      if [[ $g == all || $g == "$group" ]]; then echo "$package"; break; fi
    done
  done <"$list"
}

is_installed() {
  command -v dpkg-query >/dev/null &&
    dpkg-query -W -f='${db:Status-Status}\n' "$1" 2>/dev/null | grep -qx installed
}

missing=()
while read -r package; do
  is_installed "$package" || missing+=("$package")
done < <(wanted)

if [[ $only_list -eq 1 ]]; then
  for package in "${missing[@]+"${missing[@]}"}"; do echo "$package"; done
  exit 0
fi
[[ ${#missing[@]} -eq 0 ]] && exit 0

# Foreign architectures that the missing packages name (wine32:i386) and dpkg lacks.
architectures=()
for package in "${missing[@]}"; do
  [[ $package == *:* ]] || continue
  arch=${package##*:}
  command -v dpkg >/dev/null && dpkg --print-architecture | grep -qx "$arch" && continue
  command -v dpkg >/dev/null && dpkg --print-foreign-architectures | grep -qx "$arch" && continue
  [[ " ${architectures[*]-} " == *" $arch "* ]] || architectures+=("$arch")
done

if [[ $(id -u) -ne 0 ]] || ! command -v apt-get >/dev/null; then
  echo "install-packages: missing ${missing[*]}; to install them (as root):" >&2
  prefix=""
  for arch in "${architectures[@]+"${architectures[@]}"}"; do prefix+="dpkg --add-architecture $arch && "; done
  echo "  ${prefix}apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
  exit 1
fi

log=$(mktemp "${TMPDIR:-/tmp}/lorq-apt.XXXXXX")
trap 'rm -f "$log"' EXIT
# Runs a package command with its output in the log; shows the log if it fails.
quietly() {
  if ! "$@" >>"$log" 2>&1; then
    echo "install-packages: '$*' failed; its output:" >&2
    cat "$log" >&2
    exit 1
  fi
}

export DEBIAN_FRONTEND=noninteractive
echo "install-packages: installing ${missing[*]}"
for arch in "${architectures[@]+"${architectures[@]}"}"; do quietly dpkg --add-architecture "$arch"; done
quietly apt-get update -o DPkg::Lock::Timeout=600
quietly apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}"
