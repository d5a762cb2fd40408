# Tabs opened through the host runtime and the view-backed host controller against the real
# corvane-runtime.
target_link_libraries(${exe} PRIVATE corvane-app-host corvane-app-ui)
add_dependencies(${exe} corvane-runtime)
