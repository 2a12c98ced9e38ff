#!/usr/bin/env bash
# The checker finds every shipped set usable: the default lists and each
# folder beside them.
# Usage: test_sets_usable.sh CHECKER WORDLIST_DIR
set -u
checker=$1
shipped=$2
failed=0
for set in "$shipped" "$shipped"/*/; do
    set=${set%/}
    if out=$("$checker" "$set") && [[ $out == *"Alle sechs Listen sind brauchbar."* ]]; then
        echo "ok: $set"
    else
        echo "FAIL: $set:"
        echo "$out"
        failed=1
    fi
done
exit $failed
