# The key presses that finish the busy field in the running program, sourced
# by bench/paints_per_second and scripts/soak: after `[` has loaded the field
# file bench-busy-field wrote, the 20 mesh cells (which a field file cannot
# name) put with the 2 key by walking the camera from cell (30, 30) to (38, 1),
# mesh cells x = 38..42 on row 1, then x = 33..19 on row 2, and back to
# (30, 30). One press moves 0.2 cells.

# xdotool key arguments: `count` presses of `key`.
presses() { local i; for ((i = 0; i < $2; i++)); do printf '%s ' "$1"; done; }

busy_field_mesh_keys() {
  local keys
  keys="$(presses w 145) $(presses d 40) 2"
  for _ in 1 2 3 4; do keys+=" $(presses d 5) 2"; done
  keys+=" $(presses s 5) $(presses a 45) 2"
  for _ in $(seq 1 14); do keys+=" $(presses a 5) 2"; done
  keys+=" $(presses d 55) $(presses s 140)"
  echo "$keys"
}
