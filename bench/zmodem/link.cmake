# The ZModem bridge process around the local lrzsz tools.
target_link_libraries(${exe} PRIVATE corvane-app-zmodem)
