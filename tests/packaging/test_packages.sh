#!/usr/bin/env bash
# scripts/paket.sh builds both Debian packages (lintian without an error);
# their file lists hold what an administrator is promised; and the trainer,
# the checker and the classroom server run from a tree unpacked with
# dpkg-deb -x, on the packaged word lists, the server holding nothing it
# does not load and working under the unit's sandbox.
# Usage: test_packages.sh SOURCE_DIR
# Exit status 77 (skipped) when the Debian packaging tools are missing.
set -u
src=$(realpath "$1")
for tool in dpkg-buildpackage dh lintian node npm strace; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed (scripts/install-deps.sh test)"
        exit 77
    fi
done
tmp=$(mktemp -d)
server=
tracer=
# shellcheck disable=SC2317 # run by the EXIT trap
cleanup() {
    [ -z "$server" ] || kill "$server" 2>/dev/null
    [ -z "$tracer" ] || kill "$tracer" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
stop() { echo "FAIL: $*" >&2; exit 1; }

if ! "$src/scripts/paket.sh" "$tmp/out" >"$tmp/build.log" 2>&1; then
    tail -n 60 "$tmp/build.log"
    stop "scripts/paket.sh failed (lintian errors count)"
fi
grep -E '^[EW]: ' "$tmp/build.log" && echo "(lintian warnings above)"

version=$(cd "$src" && dpkg-parsechangelog -S Version)
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
trainer_deb="$tmp/out/grammatikus_${version}_${arch}.deb"
klasse_deb="$tmp/out/grammatikus-klasse_${version}_${arch}.deb"
{ [ -f "$trainer_deb" ] && [ -f "$klasse_deb" ]; } || stop "packages missing: $(ls "$tmp/out")"

# --- Fields -------------------------------------------------------------
field() { dpkg-deb -f "$1" "$2"; }
for deb in "$trainer_deb" "$klasse_deb"; do
    [ "$(field "$deb" Version)" = "$version" ] || fail "$(basename "$deb"): version is not the changelog's $version"
done
[[ $(field "$trainer_deb" Recommends) == *libcups2* ]] || fail "grammatikus does not recommend libcups2"
[[ $(field "$trainer_deb" Depends) != *libcups* ]] || fail "grammatikus depends on libcups, which it loads only to print"
depends=$(field "$klasse_deb" Depends)
[[ $depends == *"nodejs (>= 18.17)"* ]] || fail "grammatikus-klasse does not depend on nodejs (>= 18.17): $depends"
[[ $depends == *"grammatikus (= $version)"* ]] || fail "grammatikus-klasse does not depend on its trainer: $depends"

# --- File lists ---------------------------------------------------------
# has DEB MODE PATH: the package holds PATH with these permissions.
has() {
    local line
    line=$(dpkg-deb -c "$1" | awk -v p="$3" '$6 == p { print $1 " " $2 }')
    [ -n "$line" ] || { fail "$(basename "$1") lacks $3"; return; }
    [[ $line == "$2"* ]] || fail "$(basename "$1"): $3 is $line, not $2"
}
has "$trainer_deb" -rwxr-xr-x ./usr/games/grammatikus
has "$trainer_deb" -rwxr-xr-x ./usr/bin/grammatikus-pruefen
has "$trainer_deb" -rw-r--r-- ./usr/share/man/man6/grammatikus.6.gz
has "$trainer_deb" -rw-r--r-- ./usr/share/man/man1/grammatikus-pruefen.1.gz
has "$trainer_deb" -rw-r--r-- ./usr/share/applications/grammatikus.desktop
has "$trainer_deb" -rwxr-xr-x ./usr/lib/grammatikus/grammatikus-fenster
has "$trainer_deb" -rw-r--r-- ./usr/share/doc/grammatikus/copyright
for set in "" a1/ a2/ b1/ tiere-natur/ essen-einkaufen/; do
    for list in artikel konjug plural steigern gegensa lautschr bedeutungen; do
        has "$trainer_deb" -rw-r--r-- "./usr/share/grammatikus/wortlisten/$set$list.txt"
    done
done
has "$klasse_deb" "-rw------- root/root" ./etc/default/grammatikus-klasse
has "$klasse_deb" -rw-r--r-- ./lib/systemd/system/grammatikus-klasse.service
has "$klasse_deb" -rwxr-xr-x ./usr/bin/grammatikus-klasse
has "$klasse_deb" -rwxr-xr-x ./usr/lib/grammatikus-klasse/dienst
has "$klasse_deb" -rwxr-xr-x ./usr/lib/grammatikus-klasse/server.js
has "$klasse_deb" -rw-r--r-- ./usr/lib/grammatikus-klasse/node_modules/node-pty/build/Release/pty.node
has "$klasse_deb" -rw-r--r-- ./usr/share/man/man1/grammatikus-klasse.1.gz
has "$klasse_deb" -rw-r--r-- ./usr/share/doc/grammatikus-klasse/copyright
# Built here, for this system only: no prebuilt add-ons, no sources of the
# add-on, no development packages.
extra=$(dpkg-deb -c "$klasse_deb" | awk '{ print $6 }' |
    grep -E '/prebuilds/|/node-pty/(src|deps|third_party)/|/puppeteer|\.(cc|h|gyp|map)$')
[ -z "$extra" ] || fail "grammatikus-klasse carries what only a build needs: $extra"

root="$tmp/root"
dpkg-deb -x "$trainer_deb" "$root"
dpkg-deb -x "$klasse_deb" "$root"
lists="$root/usr/share/grammatikus/wortlisten"

# Every set of the source tree, byte for byte.
for set in "$src/wordlists" "$src/wordlists"/*/; do
    rel=${set#"$src/wordlists"}
    for file in "$set"/*.txt; do
        cmp -s "$file" "$lists/$rel/$(basename "$file")" || fail "packaged $rel$(basename "$file") differs from the source"
    done
done
cmp -s "$src/debian/grammatikus-klasse.service" "$root/lib/systemd/system/grammatikus-klasse.service" ||
    fail "the packaged unit differs from the one systemd_unit_verify checks"

modules="$root/usr/lib/grammatikus-klasse/node_modules"
# Each npm package at the version the lock file names, and every add-on for
# this machine's architecture.
# shellcheck disable=SC2016 # JavaScript's own template strings
node -e '
const fs = require("fs");
const [lockFile, modules] = process.argv.slice(1);
const lock = JSON.parse(fs.readFileSync(lockFile, "utf8")).packages;
for (const name of ["@xterm/xterm", "node-pty", "ws"]) {
    const installed = JSON.parse(fs.readFileSync(`${modules}/${name}/package.json`, "utf8")).version;
    const locked = lock[`node_modules/${name}`].version;
    if (installed !== locked) { console.error(`FAIL: ${name} ${installed}, locked ${locked}`); process.exitCode = 1; }
}' "$src/web/package-lock.json" "$modules" || failed=1
# Every npm package shipped has a stanza of its own in the copyright file:
# the packages' licence files stay out of the package.
copyright="$root/usr/share/doc/grammatikus-klasse/copyright"
while IFS= read -r manifest; do
    name=${manifest#"$modules/"}
    name=${name%/package.json}
    grep -qxF "Files: usr/lib/grammatikus-klasse/node_modules/$name/*" "$copyright" ||
        fail "the copyright file has no notice for the npm package $name"
done < <(find "$modules" -mindepth 2 -maxdepth 3 -name package.json | grep -E "^$modules/(@[^/]+/)?[^/@]+/package.json$")
grep -qx 'License: GPL-3+' "$copyright" || fail "the copyright file does not release Grammatikus under GPL-3+"
machine() { readelf -h "$1" | awk -F: '/Machine/ { gsub(/^ +/, "", $2); print $2 }'; }
while IFS= read -r addon; do
    [ "$(machine "$addon")" = "$(machine "$root/usr/games/grammatikus")" ] ||
        fail "${addon#"$root"} is built for $(machine "$addon")"
done < <(find "$modules" -name '*.node')

# --- The manual pages describe what the packages install ----------------
# Each file named under DATEIEN is in a package, and each command of the
# synopsis is one the packages install (or systemctl).
for page in "$root"/usr/share/man/man*/*.gz; do
    name=$(basename "$page" .gz)
    while IFS= read -r path; do
        [ -e "$root$path" ] || fail "$name names $path under DATEIEN, which no package holds"
    done < <(zcat "$page" | awk '/^\.SH/ { files = ($2 == "DATEIEN") } files && previous == ".TP" { sub(/^\.[BI]R? /, ""); gsub(/\\/, ""); print $1 } { previous = $0 }')
    while IFS= read -r command; do
        [ "$command" = systemctl ] || [ -x "$root/usr/bin/$command" ] || [ -x "$root/usr/games/$command" ] ||
            fail "$name shows $command in its synopsis, which no package installs"
    done < <(zcat "$page" | awk '/^\.SH/ { synopsis = ($2 == "ÜBERSICHT") } synopsis && /^\.B / { sub(/^\.B /, ""); gsub(/\\/, ""); print $1 }')
done

# --- The desktop entry starts the trainer in a terminal -----------------
desktop="$root/usr/share/applications/grammatikus.desktop"
grep -qx 'Terminal=true' "$desktop" || fail "the desktop entry does not ask for a terminal"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ -x "$root$exec_line" ] || fail "the desktop entry starts $exec_line, which the package lacks"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate"
fi
grep -q '^cd /usr/share/grammatikus/wortlisten ' "$root$exec_line" || fail "the desktop start is not in the default set"

# --- Every setting becomes the server option of its name -----------------
sed 's|^exec /usr/bin/grammatikus-klasse |printf "%s\\n" |' "$root/usr/lib/grammatikus-klasse/dienst" >"$tmp/dienst"
# The secrets stay in the server's environment, out of the process list.
# shellcheck disable=SC2016 # expanded by the copied script
echo 'echo "env:${KLASSE_CODE-}:${KLASSE_LEHRER_TOKEN-}"' >>"$tmp/dienst"
args=$(env -i KLASSE_PORT=8437 KLASSE_LEHRER_TOKEN="a b" KLASSE_CODE=ABC234 KLASSE_ORDNER= KLASSE_HOECHSTENS=30 \
    KLASSE_OHNE_CODE=ja KLASSE_DRUCKEN=server OTHER=1 bash "$tmp/dienst" | paste -sd'|')
[ "$args" = "--drucken|server|--hoechstens|30|--ohne-code|--port|8437|env:ABC234:a b" ] ||
    fail "settings map to '$args'"

# --- The trainer and the checker on the packaged lists -----------------
bash "$src/tests/wordlists/test_sets_usable.sh" "$root/usr/bin/grammatikus-pruefen" "$lists" || fail "packaged sets"
bash "$src/tests/tools/test_pruefen_cli.sh" "$root/usr/bin/grammatikus-pruefen" "$lists" || fail "packaged checker"
if command -v tmux >/dev/null; then
    # Side by side, each in a terminal of its own: every start of the
    # packaged trainer waits for its title.
    runs=() logs=() whats=()
    run_packaged() {
        local what=$1 log="$tmp/trainer-run${#runs[@]}.log"
        shift
        bash "$@" >"$log" 2>&1 &
        runs+=($!) logs+=("$log") whats+=("$what")
    }
    run_packaged "main menu" "$src/tests/e2e/test_main_menu.sh" "$root/usr/games/grammatikus" "$lists"
    for set in "$lists" "$lists"/*/; do
        run_packaged "on ${set#"$lists"}" "$src/tests/e2e/test_article_run.sh" "$root/usr/games/grammatikus" "$set"
    done
    for n in "${!runs[@]}"; do
        wait "${runs[$n]}" || fail "packaged trainer, ${whats[$n]}"
        cat "${logs[$n]}"
    done
else
    echo "skipped: the packaged trainer in a terminal (tmux is not installed)"
fi

# --- The classroom server from the packaged tree ------------------------
# The add-on compiled in the package opens a terminal.
# shellcheck disable=SC2016 # JavaScript's own template strings
node -e '
const pty = require(process.argv[1] + "/node-pty");
const [checker, folder] = process.argv.slice(2);
const term = pty.spawn(checker, [folder], { cols: 80, rows: 25 });
let text = "";
term.onData((data) => { text += data; });
term.onExit(() => {
    if (!text.includes("brauchbar")) { console.error(`FAIL: through node-pty: ${text}`); process.exitCode = 1; }
});' "$modules" "$root/usr/games/../bin/grammatikus-pruefen" "$lists/a1" || failed=1

# A pupil gets a trainer from the packaged server; every file the package
# holds under node_modules is one the server, its processes of seats or the
# page opened on the way (traced, so that nothing unused is shipped).
# Started as root, the server goes on as nobody, whose processes of seats
# load node-pty from the unpacked tree. With a data folder and one class it
# opens the record, and so loads the SQLite add-on; a teacher's work on the
# word sets loads what writes lists and packs sets.
chmod 0755 "$tmp"
mkdir "$tmp/sammlungen"
chown nobody "$tmp/sammlungen" 2>/dev/null || true
# shellcheck disable=SC2016 # expanded by the inner shell
KLASSE_CODE=ABC234 strace -f -qq -e trace=open,openat,execve -e status=successful -o "$tmp/opened" \
    sh -c 'echo $$ >"$0"; exec "$@"' "$tmp/server.pid" \
    node "$root/usr/lib/grammatikus-klasse/server.js" --port 0 --programm "$root/usr/games/grammatikus" \
    --pruefer "$root/usr/bin/grammatikus-pruefen" --ordner "$lists/b1" --daten "$tmp/aufzeichnung" --klasse 5a \
    --sammlungen "$tmp/sammlungen" >"$tmp/server.log" 2>&1 &
tracer=$!
for _ in $(seq 600); do
    [ -s "$tmp/server.pid" ] || ! kill -0 "$tracer" 2>/dev/null && break
    sleep 0.1
done
server=$(cat "$tmp/server.pid" 2>/dev/null)
url=
for _ in $(seq 600); do
    url=$(grep -o 'http://127\.0\.0\.1:[0-9]*/' "$tmp/server.log" | head -n 1)
    [ -n "$url" ] || ! kill -0 "$tracer" 2>/dev/null && break
    sleep 0.1
done
served=false
if [ -z "$url" ]; then
    fail "the packaged server did not start: $(cat "$tmp/server.log")"
elif KLASSE_CODE=ABC234 node "$src/tests/packaging/pupil.js" "$url" "$modules"; then
    served=true
else
    fail "no trainer from the packaged server: $(cat "$tmp/server.log")"
fi
teacher=$(grep -o 'http://127\.0\.0\.1:[0-9]*/lehrer?t=[^ ]*' "$tmp/server.log" | head -n 1)
if [ -z "$teacher" ] || ! node "$src/tests/packaging/teacher-sets.js" "$teacher"; then
    served=false
    fail "the word sets of the packaged server: $(cat "$tmp/server.log")"
fi
# The trace is complete once the server and every process it started are gone.
[ -z "$server" ] || kill "$server"
for _ in $(seq 600); do
    kill -0 "$tracer" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$tracer" 2>/dev/null && fail "the packaged server did not end on SIGTERM"
server=
grep -o "\"$modules/[^\"]*\"" "$tmp/opened" | tr -d '"' | sort -u >"$tmp/loaded"
find "$modules" -type f | sort >"$tmp/shipped"
unused=$(comm -23 "$tmp/shipped" "$tmp/loaded")
grep -q "Aufzeichnung: ein, $tmp/aufzeichnung, 365 Tage" "$tmp/server.log" || fail "no record: $(cat "$tmp/server.log")"
# Only a pupil who got a trainer made the server load all it needs.
! $served || [ -z "$unused" ] || fail "grammatikus-klasse holds what the server never loads:$(echo; echo "${unused//"$root"/}")"
echo "node_modules in the package: $(wc -l <"$tmp/shipped") files, $(du -sk "$modules" | cut -f1) KiB"

# The packaged command for teachers' access: every module it loads is
# shipped, and it prints the link last.
link=$(node "$root/usr/lib/grammatikus-klasse/teacher-command.js" lehrer neu "Anna Abel" --daten "$tmp/daten" 2>&1 | tail -n 1)
[[ $link =~ ^http://127\.0\.0\.1:8437/lehrer\?t=[A-Za-z0-9_-]{43}$ ]] ||
    fail "the packaged command for teachers' access printed no link: $link"

# The packaged server under the packaged unit's sandbox.
bash "$src/tests/packaging/test_unit_sandbox.sh" "$src" "$root/usr/lib/grammatikus-klasse/server.js" \
    "$root/usr/games/grammatikus" "$lists" "$modules" || fail "the packaged server under the unit's sandbox"

[ $failed = 0 ] && echo "ok: packages built, file lists, packaged programs run"
exit $failed
