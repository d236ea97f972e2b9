#!/bin/bash
# Builds the Debian packages of a finished build (ntpclock-config with the window and the
# building window, ntpclock-cli, ntpclock-sim), unpacks each into a scratch root of its own and
# checks that every file is where it belongs and works from there; then lintian (no error, no
# warning, no hardening tag), each window program's desktop entry and AppStream metainfo through
# their validators, the libraries each program needs (readelf -d), and the bash completion of
# ntpclock-cli.
#
#   check-package.sh BUILD_DIR SCRATCH_DIR PROGRAM:PACKAGE...
#
# Exits 77 (skipped) where dpkg-deb is missing.
set -eu
build=$1
scratch=$2
shift 2
# The programs, each with its package; the packages, each once.
declare -A package_of
programs=()
packages=()
for entry in "$@"; do
    program=${entry%%:*}
    package=${entry#*:}
    programs+=("$program")
    package_of[$program]=$package
    case " ${packages[*]} " in *" $package "*) ;; *) packages+=("$package") ;; esac
done
# The programs of a package.
programs_of() {
    for program in "${programs[@]}"; do
        [ "${package_of[$program]}" = "$1" ] && echo "$program"
    done
    return 0
}
# The window programs: Qt Widgets, a desktop entry with icons and metainfo.
windowed() { case $1 in ntpclock-config | ntpclock-building) return 0 ;; *) return 1 ;; esac; }
command -v dpkg-deb >/dev/null || { echo "no dpkg-deb: skipped"; exit 77; }

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
has() { command -v "$1" >/dev/null; }

rm -rf "$scratch"
mkdir -p "$scratch"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log"; echo "FAIL: cpack"; exit 1; }

# Each package: named as given, with its programs and its documents, checked by lintian.
for package in "${packages[@]}"; do
    debs=("$scratch"/out/"${package}"_*.deb)
    if [ ! -f "${debs[0]}" ]; then
        fail "no package $package"
        continue
    fi
    deb=${debs[0]}
    root="$scratch/root-$package"
    dpkg -x "$deb" "$root"
    echo "== package: $deb"
    [ "$(dpkg-deb -f "$deb" Package)" = "$package" ] || fail "$deb: Package is not $package"
    [ "$(dpkg-deb -f "$deb" Source)" = "ntpclock-config" ] || fail "$deb: Source is not ntpclock-config"

    # Only /usr, nothing else in the root; only this package's programs in usr/bin.
    extra=$(cd "$root" && ls -A | grep -vx usr || true)
    [ -z "$extra" ] || fail "$package: files outside /usr: $extra"
    own=$(programs_of "$package")
    for bin in "$root"/usr/bin/*; do
        echo "$own" | grep -Fxq "$(basename "$bin")" || fail "$package: unexpected program $bin"
    done

    # The package documents, in the package's own folder.
    doc="$root/usr/share/doc/$package"
    [ -f "$doc/copyright" ] || fail "no usr/share/doc/$package/copyright"
    gzip -t "$doc/changelog.gz" 2>/dev/null || fail "no compressed usr/share/doc/$package/changelog.gz"
    gzip -dc "$doc/changelog.gz" | grep -q "^  \* $package:" ||
        fail "the changelog has no entry for $package"

    # lintian: no error, no warning, no hardening tag.
    if has lintian; then
        lintian --tag-display-limit 0 "$deb" >"$scratch/lintian-$package.log" 2>&1 || true
        cat "$scratch/lintian-$package.log"
        if grep -Eq '^[EW]:' "$scratch/lintian-$package.log"; then
            fail "lintian reports errors or warnings for $package"
        fi
        if grep -q 'hardening' "$scratch/lintian-$package.log"; then
            fail "lintian reports a hardening tag for $package"
        fi
    else
        echo "note: no lintian on this machine; its check is left out"
    fi
done

# Each program: it runs from its package's unpacked root, with its manual page, the libraries it
# needs and its package's dependencies on them, hardened and without a run path.
for program in "${programs[@]}"; do
    package=${package_of[$program]}
    root="$scratch/root-$package"
    debs=("$scratch"/out/"${package}"_*.deb)
    [ -f "${debs[0]}" ] || continue
    deb=${debs[0]}
    bin="$root/usr/bin/$program"
    if [ ! -x "$bin" ]; then
        fail "no program usr/bin/$program in $package"
        continue
    fi
    version=$(QT_QPA_PLATFORM=offscreen "$bin" --version 2>&1) || fail "$program --version: $version"
    echo "$version" | grep -q "^$program " || fail "$program --version gave: $version"
    page="$root/usr/share/man/man1/$program.1.gz"
    if [ ! -f "$page" ]; then
        fail "no manual page usr/share/man/man1/$program.1.gz"
    elif ! gzip -t "$page" || ! gzip -dc "$page" | grep -q "^\.TH $(echo "$program" | tr a-z A-Z) 1 "; then
        fail "$page is not a gzip-compressed section 1 page of $program"
    elif has man && ! man -l -Tutf8 "$page" >/dev/null 2>"$scratch/man-$program.log"; then
        fail "$page does not format: $(cat "$scratch/man-$program.log")"
    fi

    # The libraries the program needs, and the package's dependencies on them.
    needed=$(readelf -d "$bin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    echo "$program needs: $(echo $needed)"
    depends=$(dpkg-deb -f "$deb" Depends)
    names=$(echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//')
    case $program in
        ntpclock-config) libs="libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6" ;;
        ntpclock-building) libs="libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6" ;;
        *) libs="libc6 libstdc++6 libqt6core6" ;;
    esac
    for lib in $libs; do
        echo "$names" | grep -Fxq "$lib" || fail "$program: Depends lacks $lib: $depends"
    done
    if ! windowed "$program"; then
        # No window: neither the widgets nor the GUI library, nor their packages.
        if echo "$needed" | grep -Eq '^libQt6(Widgets|Gui|OpenGL)\.so'; then
            fail "$program needs a window library: $(echo $needed)"
        fi
        if echo "$names" | grep -Eq '^(libqt6widgets6|libqt6gui6|qt6-qpa-plugins)$'; then
            fail "$program depends on a window package: $depends"
        fi
    fi
    if [ "$package" = ntpclock-config ]; then
        # The UDP sockets and host lookup of the window programs are the system's own: no Qt
        # Network.
        if echo "$needed" | grep -Fxq libQt6Network.so.6; then
            fail "$program needs Qt Network: $(echo $needed)"
        fi
        if echo "$names" | grep -Fxq libqt6network6; then
            fail "$package depends on Qt Network: $depends"
        fi
    fi
    if [ "$program" = ntpclock-cli ]; then
        # Qt Core, nothing else: its UDP socket, host lookup and local addresses are the
        # system's own, not Qt Network, and its serial port is the terminal device itself, not
        # Qt SerialPort (which would load libudev besides).
        echo "$needed" | grep -Fxq libQt6Core.so.6 || fail "ntpclock-cli does not need libQt6Core"
        other=$(echo "$needed" | grep '^libQt6' | grep -Fvx libQt6Core.so.6 | tr '\n' ' ' || true)
        [ -z "$other" ] || fail "ntpclock-cli needs Qt libraries beyond Core: $other"
        if echo "$names" | grep -Eq '^(libqt6network6|libqt6serialport6)$'; then
            fail "ntpclock-cli depends on Qt Network or SerialPort: $depends"
        fi
    fi
    # Hardened: full RELRO with immediate binding, and a stack protector.
    readelf -lW "$bin" | grep -q GNU_RELRO || fail "$program: no RELRO"
    readelf -dW "$bin" | grep -Eq '\(BIND_NOW\)|\(FLAGS\).*BIND_NOW' || fail "$program: no BIND_NOW"
    readelf -W --dyn-syms "$bin" | grep -q '__stack_chk_fail' || fail "$program: no stack protector"
    # No run path: the libraries are the system's, found where the system looks.
    ! readelf -dW "$bin" | grep -Eq '\((RUNPATH|RPATH)\)' ||
        fail "$program: $(readelf -dW "$bin" | grep -E '\((RUNPATH|RPATH)\)')"
done

# check_desktop PROGRAM RUSSIAN_NAME EXEC_ARGUMENTS: the window program's desktop entry (its
# Russian name, the program it runs with those arguments), its icons and its AppStream metainfo.
check_desktop() {
    program=$1
    root="$scratch/root-${package_of[$program]}"
    desktop="$root/usr/share/applications/$program.desktop"
    if [ ! -f "$desktop" ]; then
        fail "no desktop entry $program.desktop"
        return
    fi
    grep -qx 'Type=Application' "$desktop" || fail "$program.desktop: no Type=Application"
    grep -qx "Name\[ru\]=$2" "$desktop" || fail "$program.desktop: Russian name"
    grep -q '^Name=.' "$desktop" || fail "$program.desktop: no Name"
    grep -q '^Keywords\[ru\]=.*часы;' "$desktop" || fail "$program.desktop: no Russian keywords"
    grep -q '^Categories=\(.*;\)\?Utility;' "$desktop" || fail "$program.desktop: not in Utility"
    grep -q '^Categories=\(.*;\)\?Clock;' "$desktop" || fail "$program.desktop: not in Clock"
    grep -qx "Exec=$program$3" "$desktop" || fail "$program.desktop: Exec is not '$program$3'"
    icon=$(sed -n 's/^Icon=//p' "$desktop")
    [ "$icon" = "$program" ] || fail "$program.desktop: Icon=$icon, not its own"
    [ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] ||
        fail "no scalable icon $icon.svg"
    for side in 16 22 24 32 48 64 128 256; do
        png="$root/usr/share/icons/hicolor/${side}x${side}/apps/$icon.png"
        if [ ! -f "$png" ]; then
            fail "no icon ${side}x${side}/apps/$icon.png"
        elif has file && ! file "$png" | grep -q "PNG image data, $side x $side"; then
            fail "$png: $(file -b "$png")"
        fi
    done
    if has desktop-file-validate; then
        desktop-file-validate "$desktop" || fail "desktop-file-validate $program.desktop"
    else
        fail "no desktop-file-validate (desktop-file-utils)"
    fi
    metainfo="$root/usr/share/metainfo/org.example.${program//-/_}.metainfo.xml"
    if [ ! -f "$metainfo" ]; then
        fail "no AppStream metainfo ${metainfo#"$root"/}"
        return
    fi
    grep -q "<launchable type=\"desktop-id\">$program.desktop</launchable>" "$metainfo" ||
        fail "metainfo does not launch $program.desktop"
    grep -q "<binary>$program</binary>" "$metainfo" || fail "metainfo does not provide $program"
    grep -Eq '<url type="homepage">https?://[^<]+</url>' "$metainfo" || fail "metainfo: no homepage URL"
    if has appstreamcli; then
        appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate $metainfo"
        # A reverse-DNS id (the validator only mentions it, at its pedantic level).
        ! appstreamcli validate --no-net --pedantic "$metainfo" 2>&1 | grep -q 'cid-maybe-not-rdns' ||
            fail "metainfo: the id is not a reverse-DNS name"
    else
        fail "no appstreamcli (appstream)"
    fi
}
# The window, and the building window where this build has it (it opens the file given).
check_desktop ntpclock-config "Настройка NTP-часов" ""
if [ -n "${package_of[ntpclock-building]:-}" ]; then
    check_desktop ntpclock-building "Здание: NTP-часы" " %f"
fi

# The bash completion of ntpclock-cli: commands, options and file arguments.
root="$scratch/root-ntpclock-cli"
completion="$root/usr/share/bash-completion/completions/ntpclock-cli"
if [ ! -f "$completion" ]; then
    fail "no bash completion usr/share/bash-completion/completions/ntpclock-cli"
elif [ ! -f /usr/share/bash-completion/bash_completion ]; then
    fail "no bash-completion on this machine to try the completion with"
else
    mkdir -p "$scratch/files"
    touch "$scratch/files/floor.json" "$scratch/files/building.txt"
    complete_words() {
        (cd "$scratch/files" && PATH="$root/usr/bin:$PATH" bash -c '
            . /usr/share/bash-completion/bash_completion
            . "$0"
            COMP_WORDS=(ntpclock-cli "$@")
            COMP_CWORD=$#
            COMP_LINE="ntpclock-cli $*"
            COMP_POINT=${#COMP_LINE}
            _ntpclock_cli ntpclock-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
            [ ${#COMPREPLY[@]} -eq 0 ] || printf "%s\n" "${COMPREPLY[@]}" | sort' "$completion" "$@")
    }
    check_completion() {
        expected=$1
        shift
        got=$(complete_words "$@" | tr '\n' ' ')
        [ "$got" = "$expected" ] || fail "completion of '$*': '$got', not '$expected'"
    }
    check_completion "read " re
    check_completion "set-defaults " set
    # The options of the command given, and only those; all of them before a command.
    check_completion "--host --hosts " read --ho
    check_completion "--hosts-out " scan --ho
    check_completion "--host --hosts --hosts-out " --ho
    check_completion "--plan " commission --pl
    check_completion "" write --pl
    check_completion "--gateway " write --gat
    check_completion "" read --gat
    check_completion "--json --json-lines " --timeout 5 read --js
    # help: the commands, once.
    check_completion "commission " help co
    check_completion "" help read ""
    check_completion "floor.json " write --profile fl
    check_completion "building.txt " verify --hosts bu
    check_completion "even " read --serial /dev/ttyS0 --parity e
    check_completion "" read --host 1
fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "package OK"
