# Whole-program benchmarks of the daemon: they start the real corvane-runtime.
target_link_libraries(${exe} PRIVATE corvane-daemon-core util)
target_compile_definitions(${exe} PRIVATE CORVANE_BINARY_DIR="${PROJECT_BINARY_DIR}")
add_dependencies(${exe} corvane-runtime)
