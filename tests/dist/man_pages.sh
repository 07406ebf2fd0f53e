#!/bin/sh
# The manual pages as man shows them: in the C locale (ASCII) and in a UTF-8
# one, with every troff warning on; any warning fails. The pages are ASCII, so
# that no locale changes what they say; a word written in Cyrillic shows as
# its letters in UTF-8 and transliterated, saying so, in ASCII.
# Usage: man_pages.sh PAGE...   (the configured pages, build/dist/)
set -eu
status=0
fail() { echo "man_pages: $*"; status=1; }
for page in "$@"; do
  name=$(basename "$page")
  if LC_ALL=C grep -n '[^ -~	]' "$page"; then fail "$name holds bytes that are not ASCII (above)"; fi
  for device in ascii latin1 utf8; do
    warnings=$(LC_ALL=C groff -ww -z -man -T"$device" "$page" 2>&1)
    [ -z "$warnings" ] || fail "$name on -T$device: $warnings"
  done
  # A page with Cyrillic words: their letters in UTF-8, transliterated in ASCII.
  if grep -q '\\\[u04[0-4][0-9A-F]\]' "$page"; then
    utf8=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -Tutf8 -l "$page" 2>/dev/null)
    ascii=$(LC_ALL=C MANWIDTH=80 man -l "$page" 2>/dev/null | tr -s ' \n' '  ')
    printf '%s' "$utf8" | LC_ALL=C grep -q "$(printf '[\320\321]')" || fail "$name shows no Cyrillic letter in UTF-8"
    if printf '%s' "$utf8" | grep -q 'transliterated'; then fail "$name says it is transliterated in UTF-8"; fi
    printf '%s' "$ascii" | grep -q 'transliterated from Cyrillic' ||
      fail "$name does not say that its ASCII rendering is transliterated"
    if printf '%s' "$ascii" | LC_ALL=C grep -q '[^ -~]'; then fail "$name renders bytes that are not ASCII in ASCII"; fi
  fi
  # As a user reads it: man in the C locale, and as lintian checks it.
  warnings=$(LC_ALL=C MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$name with LC_ALL=C man -l: $warnings"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$name with man -E UTF-8 -Tutf8: $warnings"
done
exit $status
