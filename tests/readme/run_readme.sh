#!/usr/bin/env bash
# Runs the README's commands in order on a fresh clone of the repository's committed state, as a
# new user would: every fenced block whose opening fence follows a line
#     <!-- readme-test: run -->
# runs in bash (errexit, pipefail), each block from the top folder of the clone, with a fresh,
# empty home folder whose ~/.local/bin is on PATH. Afterwards the clone must hold no file the
# commands wrote or changed outside its build folders (build*/), and every program the README
# installed into ~/.local/bin must be named in the README.
# Usage: tests/readme/run_readme.sh [REPOSITORY]   (default: the repository holding this script)
set -euo pipefail
repository=${1:-$(git -C "$(dirname "$0")" rev-parse --show-toplevel)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

git clone --quiet --no-hardlinks "$repository" "$work/clone"
mkdir "$work/home"
clone=$work/clone
readme=$clone/README.md

# The marked blocks, each written to a file of its own, numbered in README order.
awk -v out="$work/block" '
    /^<!-- readme-test: run -->[[:space:]]*$/ { marked = 1; next }
    marked && /^```/ { inside = 1; marked = 0; count++; file = sprintf("%s.%02d.sh", out, count); printf "" >file; next }
    inside && /^```[[:space:]]*$/ { inside = 0; close(file); next }
    inside { print >file; next }
    marked && !/^[[:space:]]*$/ { marked = 0 }
' "$readme"

blocks=("$work"/block.*.sh)
if [ ! -e "${blocks[0]}" ]; then
    echo "run_readme: the README marks no block to run" >&2
    exit 1
fi
for block in "${blocks[@]}"; do
    echo "=== README block $(basename "$block" .sh | cut -d. -f2):"
    sed 's/^/    /' "$block"
    if ! (cd "$clone" && env HOME="$work/home" PATH="$work/home/.local/bin:$PATH" \
            bash -euo pipefail "$block" </dev/null); then
        echo "run_readme: this README block failed" >&2
        exit 1
    fi
done

# The commands write outside the clone or into its build folders; they change no tracked file.
changed=$(git -C "$clone" status --porcelain --ignored --untracked-files=all | grep -v -E '^(!!|\?\?) build[^/]*/' || true)
if [ -n "$changed" ]; then
    echo "run_readme: the README's commands wrote into the source tree (git status):" >&2
    echo "$changed" | head -20 >&2
    exit 1
fi

missing=0
if [ -d "$work/home/.local/bin" ]; then
    for program in "$work"/home/.local/bin/*; do
        name=$(basename "$program")
        if ! grep -q "\`$name\`" "$readme"; then
            echo "run_readme: $name is installed but the README does not name it" >&2
            missing=1
        fi
    done
fi
[ "$missing" -eq 0 ] && echo "run_readme: ${#blocks[@]} README blocks ran"
exit "$missing"
