# shellcheck shell=bash
# What a check script does with a check that cannot run here (a tool or a locale missing).
# Sourced by the scripts of tools/:
#
#   source "$root/tools/lib/skip.sh"
#   command -v strace >/dev/null || skip_or_fail "the trace: strace is not installed"
#
# Run by hand, skip_or_fail says that the check is skipped, and why, and returns: the script goes
# on without it. Under tools/check (KALVET_NO_SKIP set and not 0) there is no green run that
# skipped: it says why the check cannot run, on standard error, and ends the script with status 1.
# Its messages start with the script's name.
skip_or_fail() {
  if [[ -n ${KALVET_NO_SKIP:-} && ${KALVET_NO_SKIP} != 0 ]]; then
    echo "${0##*/}: cannot run, and KALVET_NO_SKIP makes that a failure: $*" >&2
    exit 1
  fi
  echo "${0##*/}: skipped: $*"
}
