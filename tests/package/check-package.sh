#!/bin/sh
# Builds the Debian package of a finished build, unpacks it into a scratch root and checks that
# every file is where it belongs and works from there; then lintian, which must report no error.
#
#   check-package.sh BUILD_DIR SCRATCH_DIR PROGRAM...
#
# Exits 77 (skipped) where dpkg-deb is missing.
set -eu
build=$1
scratch=$2
shift 2
command -v dpkg-deb >/dev/null || { echo "no dpkg-deb: skipped"; exit 77; }

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

rm -rf "$scratch"
mkdir -p "$scratch"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$(ls "$scratch"/out/*.deb)
root="$scratch/root"
dpkg -x "$deb" "$root"
echo "package: $deb"

# Dependencies: the Qt 6 runtime packages as dpkg-shlibdeps found them.
depends=$(dpkg-deb -f "$deb" Depends)
names=$(echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//')
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6serialport6; do
    echo "$names" | grep -Fxq "$lib" || fail "Depends lacks $lib: $depends"
done

# Only /usr, nothing else in the root.
extra=$(cd "$root" && ls -A | grep -vx usr || true)
[ -z "$extra" ] || fail "files outside /usr: $extra"

# The programs: each runs from the unpacked root and knows its name and version; each has its
# manual page, compressed.
for program in "$@"; do
    bin="$root/usr/bin/$program"
    if [ ! -x "$bin" ]; then
        fail "no program usr/bin/$program"
        continue
    fi
    version=$(QT_QPA_PLATFORM=offscreen "$bin" --version 2>&1) || fail "$program --version: $version"
    echo "$version" | grep -q "^$program " || fail "$program --version gave: $version"
    page="$root/usr/share/man/man1/$program.1.gz"
    if [ ! -f "$page" ]; then
        fail "no manual page usr/share/man/man1/$program.1.gz"
    elif ! gzip -t "$page" || ! gzip -dc "$page" | grep -q "^\.TH $(echo "$program" | tr a-z A-Z) 1 "; then
        fail "$page is not a gzip-compressed section 1 page of $program"
    fi
done
for bin in "$root"/usr/bin/*; do
    name=$(basename "$bin")
    case " $* " in *" $name "*) ;; *) fail "unexpected program usr/bin/$name" ;; esac
done

# The desktop entry: its names, category, program and icon.
desktop="$root/usr/share/applications/ntpclock-config.desktop"
if [ ! -f "$desktop" ]; then
    fail "no desktop entry"
else
    grep -qx 'Type=Application' "$desktop" || fail "desktop entry: no Type=Application"
    grep -qx 'Name\[ru\]=Настройка NTP-часов' "$desktop" || fail "desktop entry: Russian name"
    grep -q '^Name=.' "$desktop" || fail "desktop entry: no Name"
    grep -q '^Categories=\(.*;\)\?Utility;' "$desktop" || fail "desktop entry: not in Utility"
    exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
    [ -x "$root/usr/bin/$exec_name" ] || fail "desktop entry runs '$exec_name', not in usr/bin"
    icon=$(sed -n 's/^Icon=//p' "$desktop")
    [ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] ||
        fail "no scalable icon $icon.svg"
    for side in 16 32 48 64 128 256; do
        png="$root/usr/share/icons/hicolor/${side}x${side}/apps/$icon.png"
        if [ ! -f "$png" ]; then
            fail "no icon ${side}x${side}/apps/$icon.png"
        elif command -v file >/dev/null && ! file "$png" | grep -q "PNG image data, $side x $side"; then
            fail "$png: $(file -b "$png")"
        fi
    done
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$desktop" || fail "desktop-file-validate"
    fi
fi

# The package documents.
doc="$root/usr/share/doc/ntpclock-config"
[ -f "$doc/copyright" ] || fail "no usr/share/doc/ntpclock-config/copyright"
gzip -t "$doc/changelog.gz" 2>/dev/null || fail "no compressed usr/share/doc/ntpclock-config/changelog.gz"

# lintian: warnings are reported, errors fail.
if command -v lintian >/dev/null; then
    lintian --tag-display-limit 0 "$deb" >"$scratch/lintian.log" 2>&1 || true
    cat "$scratch/lintian.log"
    if grep -q '^E:' "$scratch/lintian.log"; then fail "lintian reports errors"; fi
else
    echo "note: no lintian on this machine; its check is left out"
fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "package OK"
