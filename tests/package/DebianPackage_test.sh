#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Wixen developers
# SPDX-License-Identifier: MIT
#
# cpack makes a .deb of this build that holds every installed file where a
# Debian system looks for it, depends on what the binary needs, registers
# itself as an x-terminal-emulator, and that lintian finds no error in (its
# warnings are printed).
# Usage: DebianPackage_test.sh BUILD_DIR CPACK_COMMAND
set -eu
build_dir=$1
cpack=$2
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The permissions in the package are those of the staged files.
umask 022
"$cpack" -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log" >&2
    exit 1
}
deb=$(find "$work" -maxdepth 1 -name 'wixen_*.deb')
[ -n "$deb" ] || { echo "cpack made no .deb" >&2; exit 1; }

contents=$(dpkg-deb -c "$deb")
for file in usr/bin/wixen usr/share/man/man1/wixen.1.gz usr/share/doc/wixen/copyright \
    usr/share/doc/wixen/changelog.gz usr/share/applications/io.github.wixen.Wixen.desktop \
    usr/share/metainfo/io.github.wixen.Wixen.metainfo.xml usr/share/icons/hicolor/48x48/apps/wixen.png; do
    printf '%s\n' "$contents" | grep -q " \./$file\$" || fail "the package lacks /$file"
done

depends=$(dpkg-deb -f "$deb" Depends)
for package in libc6 libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins; do
    printf '%s\n' "$depends" | grep -qE "(^|, )$package( |,|\$)" || fail "Depends lacks $package: $depends"
done
[ "$(dpkg-deb -f "$deb" Provides)" = "x-terminal-emulator" ] || fail "the package does not provide x-terminal-emulator"

dpkg-deb -e "$deb" "$work/control"
grep -q 'update-alternatives --install /usr/bin/x-terminal-emulator x-terminal-emulator /usr/bin/wixen' \
    "$work/control/postinst" || fail "postinst does not register the x-terminal-emulator alternative"
grep -q 'update-alternatives --remove x-terminal-emulator /usr/bin/wixen' "$work/control/prerm" ||
    fail "prerm does not remove the alternative"
for script in postinst prerm; do
    sh -n "$work/control/$script" || fail "$script is not valid sh"
done

# lintian ends with 1 when it finds errors, and above that when it fails.
status=0
# Its own temporary files (it leaves an mldbm-elf-* file behind) go to the
# work folder, which is removed at the end.
TMPDIR=$work lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || status=$?
grep -v '^running with root privileges' "$work/lintian.log" || true
[ "$status" -le 1 ] || fail "lintian did not run (status $status)"
! grep -q '^E: ' "$work/lintian.log" || fail "lintian reports errors"

[ "$failures" -eq 0 ] || exit 1
echo "$(basename "$deb"): $(dpkg-deb -f "$deb" Depends)"
