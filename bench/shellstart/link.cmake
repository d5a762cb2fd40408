# Tabs opened through the host runtime against the real corvane-runtime.
target_link_libraries(${exe} PRIVATE corvane-app-host)
add_dependencies(${exe} corvane-runtime)
