#!/usr/bin/env bash
# Checks that every program the project's scripts run comes from a package that
# scripts/install-deps.sh installs, directly or through what those packages depend on (Depends and
# Pre-Depends, as installed here), or from a package every Debian system has (Essential, or
# Priority required). Names each program that does not, with its package, and exits with 1.
#
#   scripts/check-deps.sh [-v] [-d DEPS_SCRIPT] [ROOT]
#
# ROOT is the checkout (default: this one): its shell scripts (*.sh, and files that start with a
# shell's #!) and the programs its *.cmake files look up with find_program. DEPS_SCRIPT (default:
# ROOT/scripts/install-deps.sh) declares the packages in its packages="..." list. -v lists every
# program with the package it comes from.
#
# A program counts as run where its name stands first in a command: at a line's start, after
# ; | & ( ) { ! $( ` <( or a keyword such as if, then or do, and after the wrappers exec,
# command [-v], env, nice, nohup and timeout. Comments, quoted texts and here-documents (but not
# the $(...) in them), redirections' targets, the words of for and case, functions and shell
# builtins are not programs. The check itself runs in scripts/check-deps.pl.
set -eu
verbose=0
deps=""
while getopts "vd:" opt; do
    case $opt in
        v) verbose=1 ;;
        d) deps=$OPTARG ;;
        *) echo "usage: $0 [-v] [-d DEPS_SCRIPT] [ROOT]" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
deps=${deps:-$root/scripts/install-deps.sh}
[ -f "$deps" ] || { echo "check-deps: no $deps" >&2; exit 2; }
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    files=$(git -C "$root" ls-files)
else
    files=$(cd "$root" && find . \( -name .git -o -name 'build*' \) -prune -o -type f -print | cut -c3-)
fi
builtins=$(compgen -b -k | tr '\n' ' ')
exec perl "$(dirname "$0")/check-deps.pl" "$root" "$deps" "${deps#"$root"/}" "$verbose" "$builtins" <<<"$files"
