#!/usr/bin/env bash
# Installs the Debian packages that are missing. "build" is enough to build
# and run the program; "klasse" adds the classroom server (Node.js, npm and
# the page's npm packages as locked in web/); "paket" adds the Debian tools
# that build and check the two packages; "test" adds what the tests use, the
# browser tests' Chromium and the packaging tools among it. With --list
# after the mode it only names the packages that mode needs.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-build}
list=false
[ "${2:-}" = --list ] && list=true

packages=(g++ make cmake pkg-config libunibilium-dev libtermkey-dev libcups2-dev libasound2-dev libseccomp-dev)
if [ "$mode" = test ]; then
  packages+=(libgtest-dev libvterm-dev tmux valgrind clang libclang-rt-dev man-db chromium)
  # The service's sandbox is rated by systemd-analyze and tried out under
  # its system call filter.
  packages+=(systemd python3-seccomp)
  # The packages' test traces which files the packaged server opens.
  packages+=(strace)
  # A print server of the tests' own; its pass-through filter comes with
  # the core drivers.
  packages+=(cups-daemon cups-client cups-core-drivers)
  # The spelling of every shipped word list is checked against a dictionary.
  packages+=(hunspell hunspell-de-de)
  # The meanings beside each set: spelt as each language's dictionary
  # knows its words, and compared with FreeDict's translations.
  packages+=(hunspell-en-us hunspell-tr hunspell-ar hunspell-uk hunspell-ru hunspell-pl hunspell-ro myspell-fa
    hunspell-bg)
  packages+=(dict-freedict-deu-eng dict-freedict-deu-tur dict-freedict-deu-rus dict-freedict-deu-pol
    dict-freedict-eng-ara dict-freedict-deu-bul dict-freedict-deu-kur)
  # The shell scripts are checked for their pitfalls.
  packages+=(shellcheck)
  # The C++ layout is checked against .clang-format.
  packages+=(clang-format-14)
fi
if [ "$mode" = test ] || [ "$mode" = paket ]; then
  # dpkg-buildpackage checks build-essential like any other build dependency.
  packages+=(build-essential debhelper dpkg-dev fakeroot lintian)
fi
if $list; then
  printf '%s\n' "${packages[@]}"
  # Installed from Debian only where no Node.js is at hand.
  case $mode in test | klasse | paket) printf '%s\n' nodejs npm libnode-dev python3 ;; esac
  exit 0
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if [ "$mode" = test ] || [ "$mode" = klasse ] || [ "$mode" = paket ]; then
  # A Node.js from elsewhere is fine as it is; only what is missing comes from Debian.
  command -v node > /dev/null || missing+=(nodejs)
  command -v npm > /dev/null || missing+=(npm)
  # node-pty is compiled against the headers of the Node.js that runs it.
  [ -f /usr/include/node/node.h ] || missing+=(libnode-dev)
  command -v python3 > /dev/null || missing+=(python3)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installiere: ${missing[*]}"
  run_as_root=()
  [ "$(id -u)" -eq 0 ] || run_as_root=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${run_as_root[@]}" apt-get update -q
  "${run_as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [ "$mode" = test ] || [ "$mode" = klasse ]; then
  # npm ci again only when the lock file changed since the last install.
  if [ ! -f web/node_modules/.package-lock.json ] || [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
    echo "Installiere die npm-Pakete der Klassenseite (web/)"
    # Headers from the system, since node-gyp cannot download any here.
    nodedir=()
    [ -f /usr/include/node/common.gypi ] && nodedir=(--nodedir=/usr)
    # The add-ons (node-pty, SQLite's binding) are compiled here for the
    # Node.js that runs them, as the package does; none is fetched ready-made.
    (cd web && npm ci --no-audit --no-fund --build-from-source "${nodedir[@]}")
  fi
fi
