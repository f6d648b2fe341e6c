#!/usr/bin/env python3
"""Exits 0 when two text files hold the same words and the same numbers within a relative 1e-12
(a computed profile may differ in its last bit between mathematical libraries), 1 otherwise."""
import re
import sys

NUMBER = re.compile(r"^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$")


def main(expected_path, actual_path):
    with open(expected_path) as e, open(actual_path) as a:
        expected, actual = e.read().split("\n"), a.read().split("\n")
    if len(expected) != len(actual):
        print(f"{actual_path}: {len(actual)} lines, {expected_path}: {len(expected)}", file=sys.stderr)
        return 1
    for number, (x, y) in enumerate(zip(expected, actual), start=1):
        xs, ys = x.replace(",", " ").split(), y.replace(",", " ").split()
        same = len(xs) == len(ys)
        for p, q in zip(xs, ys):
            if NUMBER.match(p) and NUMBER.match(q):
                same = same and abs(float(p) - float(q)) <= 1e-12 * max(abs(float(p)), abs(float(q)))
            else:
                same = same and p == q
        if not same:
            print(f"{actual_path}:{number}: \"{y}\" where {expected_path} holds \"{x}\"", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: same_numbers.py EXPECTED ACTUAL")
    sys.exit(main(sys.argv[1], sys.argv[2]))
