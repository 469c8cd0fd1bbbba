# Sourced by the checks: llvm_tool NAME prints the path of NAME-14 (Debian 12's
# LLVM, whose output the checks are pinned to) or of NAME, or fails with what
# to install.
llvm_tool() {
  local path
  path=$(command -v "$1-14" || command -v "$1" || true)
  if [[ -z "$path" ]]; then
    echo "$1 is missing (scripts/install-deps.sh installs it)" >&2
    return 1
  fi
  echo "$path"
}
