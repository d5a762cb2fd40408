# The command diagnostics and the input safety analysis.
target_link_libraries(${exe} PRIVATE corvane-app-diagnostics)
