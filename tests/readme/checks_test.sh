#!/usr/bin/env bash
# run_readme.sh on small repositories, one a case: a README with one marked block, and whether
# run_readme.sh must accept it.
#   checks_test.sh RUN_README
set -euo pipefail
run_readme=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# expected outcome | the block's commands
cases=(
  "pass|mkdir -p build/out && echo made > build/out/file"
  "pass|mkdir -p build-other && echo made > build-other/file"
  "pass|mkdir -p ~/out && echo made > ~/out/file"
  "fail|mkdir -p src/out && echo made > src/out/file"
  "fail|echo changed > docs/picture.svg"
  "fail|echo left > notes.swp"
  "fail|false"
  "fail|mkdir -p ~/.local/bin && printf '#!/bin/sh\n' > ~/.local/bin/unnamed && chmod +x ~/.local/bin/unnamed"
  "pass|mkdir -p ~/.local/bin && printf '#!/bin/sh\n' > ~/.local/bin/named && chmod +x ~/.local/bin/named"
)
failures=0
for index in "${!cases[@]}"; do
  expected=${cases[$index]%%|*}
  commands=${cases[$index]#*|}
  repository=$work/repository.$index
  mkdir -p "$repository/docs"
  printf '/build*/\n*.swp\n' > "$repository/.gitignore"
  echo '<svg/>' > "$repository/docs/picture.svg"
  printf '# Example\n\nInstalls `named`.\n\n<!-- readme-test: run -->\n```sh\n%s\n```\n' "$commands" > "$repository/README.md"
  git -C "$repository" init -q
  git -C "$repository" add -A
  git -C "$repository" -c user.name=test -c user.email=test@example.org commit -q -m fixture
  if bash "$run_readme" "$repository" > "$work/log" 2>&1; then outcome=pass; else outcome=fail; fi
  if [ "$outcome" != "$expected" ]; then
    echo "run_readme.sh should $expected, but did $outcome, on the block: $commands"
    sed 's/^/    /' "$work/log"
    failures=1
  fi
done
exit "$failures"
