# Whole-program benchmark of the tunnel helper: it starts the real corvane-tunnel-linux-amd64.
add_dependencies(${exe} corvane-tunnel-linux-amd64)
target_compile_definitions(${exe} PRIVATE
    CORVANE_TUNNEL_HELPER="$<TARGET_FILE:corvane-tunnel-linux-amd64>")
