# shellcheck shell=bash
# The home and the temporary files of a run of the checks, in a directory of their own, so that
# the run leaves the contributor's home and /tmp as it found them: what the tests and the tools
# they start leave behind (shells' histories, wine's prefix, menus and temporary folders, tmux's
# socket, the compilers' temporary files, configuration of the tools the sync tests run) lands
# there and goes with the directory. Sourced by tools/check and tools/check-leftovers:
#
#   source "$root/tools/lib/own-home.sh"
#   own_home_and_tmp DIR     DIR/home is HOME, DIR/tmp is TMPDIR, both made afresh
#   trap remove_own_tmp EXIT
#
# TMPDIR is shared as /tmp is (mode 1777): the tests of two users make folders there that other
# users enter. Where another user cannot reach DIR (the tree in a home of mode 700), TMPDIR is a
# folder of /tmp instead, made here and removed by remove_own_tmp at the end of the run.
# KALVET_CHECK_USER_HOME keeps the home that was set before (the contributor's own), for the check
# that nothing was left in it.
own_tmp_outside=''
own_home_and_tmp() {
  local dir=$1 tmp
  export KALVET_CHECK_USER_HOME=${KALVET_CHECK_USER_HOME:-${HOME:-}}
  # A file that a test gave to another id may stay behind where that test failed; it is only
  # cleared away, never a reason to stop.
  rm -rf "$dir" 2>/dev/null || true
  mkdir -p "$dir/home" "$dir/runtime"
  chmod 700 "$dir/home" "$dir/runtime"
  tmp=$dir/tmp
  if ! reachable_by_others "$dir"; then
    tmp=$(mktemp -d /tmp/kalvet-check.XXXXXX)
    own_tmp_outside=$tmp
  else
    mkdir -p "$tmp"
  fi
  chmod 1777 "$tmp"
  export HOME=$dir/home TMPDIR=$tmp TMUX_TMPDIR=$tmp XDG_RUNTIME_DIR=$dir/runtime
  export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share
  export XDG_CACHE_HOME=$HOME/.cache XDG_STATE_HOME=$HOME/.local/state
  # Interactive shells write their history to HISTFILE when they end.
  export HISTFILE=$HOME/.bash_history
  # Wine's prefix is the tools' own (under TMPDIR) or the default one, under this HOME.
  unset WINEPREFIX
}

# Whether every folder from / down to DIR lets other users through (o+x).
reachable_by_others() {
  local path=$1 mode
  while [[ -n $path && $path != / ]]; do
    mode=$(stat -c %A "$path" 2>/dev/null) || return 1
    [[ ${mode:9:1} == [xt] ]] || return 1
    path=$(dirname "$path")
  done
}

remove_own_tmp() {
  [[ -z $own_tmp_outside ]] || rm -rf "$own_tmp_outside" 2>/dev/null || true
}
