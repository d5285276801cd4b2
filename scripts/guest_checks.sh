# Sourced by the scripts that judge what a guest printed: check "what"
# command... prints "ok" or "FAIL" with the text and counts the failures in
# fails; has, not_has, count and value read the guest's output file, TXT.
fails=0
check() {
    local what=$1; shift
    if "$@" >/dev/null 2>&1; then echo "ok   $what"; else echo "FAIL $what"; fails=$((fails + 1)); fi
}
has() { grep -Eq -- "$1" "$TXT"; }
not_has() { ! grep -Eq -- "$1" "$TXT"; }
count() { grep -Ec -- "$1" "$TXT"; }
value() { sed -n "s/$1/\\1/p" "$TXT" | head -n1; }
