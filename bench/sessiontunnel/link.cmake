# Whole-program benchmark of the session tunnel in an SSH tab: the application's host controller
# on the offscreen platform, the real daemon, and the helper builds beside the program as the
# application keeps them beside its own.
target_link_libraries(${exe} PRIVATE corvane-app-ui)
add_dependencies(${exe} corvane-runtime corvane-tunnel-resources)
add_custom_command(TARGET ${exe} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E create_symlink "${PROJECT_BINARY_DIR}/app/SessionTunnelHelpers"
        "$<TARGET_FILE_DIR:${exe}>/SessionTunnelHelpers"
    VERBATIM)
