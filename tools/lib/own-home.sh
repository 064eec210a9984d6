# shellcheck shell=bash
# The home and the temporary files of a run of the checks, in a directory of their own, so that
# the run leaves the contributor's home and /tmp as it found them: what the tests and the tools
# they start leave behind (shells' histories, wine's prefix, menus and temporary folders, tmux's
# socket, the compilers' temporary files, configuration of the tools the sync tests run) lands
# there and goes with the directory. Sourced by tools/check and tools/check-leftovers:
#
#   source "$root/tools/lib/own-home.sh"
#   own_home_and_tmp DIR     DIR/home is HOME, DIR/tmp is TMPDIR, both made afresh
#
# KALVET_CHECK_USER_HOME keeps the home that was set before (the contributor's own), for the check
# that nothing was left in it.
own_home_and_tmp() {
  local dir=$1
  export KALVET_CHECK_USER_HOME=${KALVET_CHECK_USER_HOME:-${HOME:-}}
  # A file that a test gave to another id may stay behind where that test failed; it is only
  # cleared away, never a reason to stop.
  rm -rf "$dir" 2>/dev/null || true
  mkdir -p "$dir/home" "$dir/tmp" "$dir/runtime"
  chmod 700 "$dir/home" "$dir/tmp" "$dir/runtime"
  export HOME=$dir/home TMPDIR=$dir/tmp TMUX_TMPDIR=$dir/tmp XDG_RUNTIME_DIR=$dir/runtime
  export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share
  export XDG_CACHE_HOME=$HOME/.cache XDG_STATE_HOME=$HOME/.local/state
  # Interactive shells write their history to HISTFILE when they end.
  export HISTFILE=$HOME/.bash_history
  # Wine's prefix is the tools' own (under TMPDIR) or the default one, under this HOME.
  unset WINEPREFIX
}
