#!/bin/sh
# SPDX-FileCopyrightText: 2026 The Wixen developers
# SPDX-License-Identifier: MIT
#
# The desktop entry and the AppStream metadata pass their validators and name
# the same application; the manual page formats without a warning and
# describes every option that --help lists.
# Usage: DesktopMetadata_test.sh SOURCE_DIR WIXEN_BINARY
set -eu
source_dir=$1
wixen=$2
id=io.github.wixen.Wixen
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

desktop=$source_dir/$id.desktop
metainfo=$source_dir/$id.metainfo.xml

desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate rejects $metainfo"
grep -q "<id>$id</id>" "$metainfo" || fail "the metadata's id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the metadata does not launch $id.desktop"
for line in 'StartupNotify=true' 'Exec=wixen' 'Categories=System;TerminalEmulator;'; do
    grep -qx "$line" "$desktop" || fail "the desktop entry lacks $line"
done

# groff's warnings go to standard error: there must be none.
warnings=$(groff -man -ww -z "$source_dir/wixen.1" 2>&1) || fail "groff cannot format wixen.1"
[ -z "$warnings" ] || fail "groff warns about wixen.1: $warnings"
page=$(MANWIDTH=200 man -l -Tutf8 "$source_dir/wixen.1" 2>/dev/null | sed 's/.\x08//g')
options=$(env -u DISPLAY "$wixen" --help | grep -oE '(^| )--?[A-Za-z][A-Za-z-]*' | sort -u)
[ -n "$options" ] || fail "no option found in wixen --help"
for option in $options; do
    printf '%s\n' "$page" | grep -qe "$option" || fail "the manual page does not describe $option"
done
for section in OPTIONS KEYS ENVIRONMENT FILES WIXEN_SHELL WIXEN_TERMINAL WIXEN_EDITOR; do
    printf '%s\n' "$page" | grep -q "$section" || fail "the manual page has no $section"
done

[ "$failures" -eq 0 ] || exit 1
echo "desktop entry, AppStream metadata and manual page are valid"
