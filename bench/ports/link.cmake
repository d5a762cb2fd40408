# The listening-port scanner.
target_link_libraries(${exe} PRIVATE corvane-app-ports)
