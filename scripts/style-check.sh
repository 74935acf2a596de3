#!/usr/bin/env bash
# The tree's own habits, checked: every C++ file in the layout .clang-format
# states, and clang-tidy's checks in .clang-tidy clean over the program's
# sources, read through the compile commands of the build folder given.
# The layout is the one clang-format 14 writes (Debian 12's); another
# version lays some lines out otherwise, so the layout is checked only with
# that one, and says so.
set -euo pipefail
source "$(dirname "$0")/common.sh"
build_folder=${1:?the build folder, configured with CMAKE_EXPORT_COMPILE_COMMANDS=ON}

ensure_packages clang-format clang-tidy git
started=$SECONDS
cd "$repo"
if [ "$(clang-format --version | sed -n 's/.*version \([0-9]*\).*/\1/p')" = 14 ]; then
  git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
  echo "Style: every C++ file in the layout .clang-format states"
else
  echo "Style: layout not checked, clang-format $(clang-format --version) is not the 14 it is written for"
fi
# Its count of the warnings it suppressed in headers not ours is left out.
# The Win32 sources are compiled by mingw-w64 alone, and so are not in this
# build's compile commands.
git ls-files -z 'src/*.cpp' ':!src/*/win32/*' | xargs -0 -P "$(nproc)" -n 4 clang-tidy -p "$build_folder" --quiet \
  2> >(grep -v '^[0-9]* warnings\? generated\.$' >&2)
echo "clang-tidy: the program's sources clean"
echo "Time: the layout and clang-tidy, $((SECONDS - started)) s"
