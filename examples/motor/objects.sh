# The first step of each of the example's scripts, which source this file:
# makes the script's folder $out afresh, turns the YAML descriptions named
# (from $here) into object files there with $bin/yaml2coff, puts motor.cmd
# beside them and goes into $out.
make_objects() {
  local f
  rm -rf "$out" && mkdir -p "$out"
  for f in "$@"; do
    "$bin/yaml2coff" "$here/$f.yaml" -o "$out/$f.obj" || exit 1
  done
  cp "$here/motor.cmd" "$out/"
  cd "$out" || exit 1
}
