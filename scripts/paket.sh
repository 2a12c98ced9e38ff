#!/usr/bin/env bash
# Builds the Debian packages grammatikus and grammatikus-klasse into
# AUSGABE (default build-pakete/) and checks them with lintian. The build
# runs in a copy of the tree, so build/ and web/node_modules/ stay as they
# are; the version is the one in debian/changelog.
# Usage: scripts/paket.sh [AUSGABE]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh paket
out=$(realpath -m "${1:-build-pakete}")
version=$(dpkg-parsechangelog -S Version)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree="$work/grammatikus-$version"
mkdir "$tree"
# Everything but what a build of this tree left behind.
tar -C . --exclude=./.git --exclude='./build*' --exclude=./web/node_modules \
    --exclude=./obj-\* --exclude=./debian/.debhelper --exclude=./debian/tmp \
    --exclude=./debian/klasse-build -cf - . | tar -C "$tree" -xf -

(cd "$tree" && dpkg-buildpackage -b -us -uc -j"$(nproc)")

mkdir -p "$out"
changes=grammatikus_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).changes
cp "$work/$changes" "$work"/*_"$version"_*.deb "$work"/*_"$version"_*.buildinfo "$out"/
echo "Pakete in $out:"
ls "$out"/*_"$version"_*.deb
# Errors fail the build; warnings and the explained overrides are shown.
lintian --fail-on error --info --show-overrides "$out/$changes"
