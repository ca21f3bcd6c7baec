# Sourced by shell scripts: serve_release VELDOR RELEASE_DIR OUT_FILE starts `veldor serve`
# with the demo game server on free loopback ports, waits until both listen and sets
# serve_pid and resource_host (127.0.0.1:PORT); returns 1 when they did not start.
serve_release() {
    "$1" serve "$2" --game-port 0 >"$3" 2>/dev/null &
    serve_pid=$!
    for _ in $(seq 1 100); do
        grep -q '^game server ' "$3" && break
        sleep 0.1
    done
    resource_host=$(sed -n 's/^resource host \(127\.0\.0\.1:[0-9][0-9]*\)$/\1/p' "$3")
    [ -n "$resource_host" ]
}
