# Sourced by the shell scripts that run their own X server.
# start_xvfb FOLDER XVFB_ARGS...: starts Xvfb in the background, sets
# xvfb_pid and exports DISPLAY; FOLDER is scratch space. The display is one
# of PALVO_TEST_DISPLAYS ("FIRST-LAST") when that is set, else the first free
# one Xvfb finds itself (-displayfd), as palvo_e2e.py does.
start_xvfb() {
  local folder=$1 numbers=("") number first last
  shift
  if [ -n "${PALVO_TEST_DISPLAYS:-}" ]; then
    if [[ ! $PALVO_TEST_DISPLAYS =~ ^([0-9]+)-([0-9]+)$ ]] ||
        ((BASH_REMATCH[1] > BASH_REMATCH[2])); then
      echo "PALVO_TEST_DISPLAYS=$PALVO_TEST_DISPLAYS is not FIRST-LAST" >&2
      return 1
    fi
    first=${BASH_REMATCH[1]} last=${BASH_REMATCH[2]}
    numbers=($(seq "$first" "$last"))
  fi
  for number in "${numbers[@]}"; do
    if [ -n "$number" ] && [ -e "/tmp/.X$number-lock" -o -e "/tmp/.X11-unix/X$number" ]; then
      continue
    fi
    : > "$folder/display"
    exec {xvfb_fd}> "$folder/display"
    Xvfb ${number:+":$number"} -displayfd "$xvfb_fd" "$@" >/dev/null 2>&1 &
    xvfb_pid=$!
    exec {xvfb_fd}>&-
    for _ in $(seq 300); do
      if [ -s "$folder/display" ]; then
        DISPLAY=:$(tr -d '\n' < "$folder/display")
        export DISPLAY
        return 0
      fi
      kill -0 "$xvfb_pid" 2>/dev/null || break   # the number was taken meanwhile
      sleep 0.05
    done
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  done
  echo "Xvfb did not start${first:+ on any free display of $first-$last}" >&2
  return 1
}
