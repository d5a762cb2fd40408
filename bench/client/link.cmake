# The runtime client against the real corvane-runtime.
target_link_libraries(${exe} PRIVATE corvane-app-runtime)
add_dependencies(${exe} corvane-runtime)
