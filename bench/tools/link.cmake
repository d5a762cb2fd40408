# The tool bridge's records, folder and intake.
target_link_libraries(${exe} PRIVATE corvane-app-tools)
