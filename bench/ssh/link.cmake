target_link_libraries(${exe} PRIVATE corvane-app-ssh)
