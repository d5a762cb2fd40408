# The tool bridge in the application with a real bash tab of the real daemon.
target_link_libraries(${exe} PRIVATE corvane-app-ui)
add_dependencies(${exe} corvane-runtime)
