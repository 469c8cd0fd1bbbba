# Sourced by the checks: source_files PATTERN... lists the repository's files
# matching the patterns (git's pathspecs: '*.cpp', 'core/*.cpp'), from git in a
# checkout and from the tree itself otherwise (a release tarball), leaving out
# build folders.
source_files() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files "$@"
    return
  fi
  local pattern
  for pattern in "$@"; do
    find . -path './build*' -prune -o -type f -path "./$pattern" -print | sed 's|^\./||'
  done | sort -u
}
