# Learned commands and the command palette's model.
target_link_libraries(${exe} PRIVATE corvane-app-learned)
