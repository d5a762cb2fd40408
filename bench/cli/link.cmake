# The composed bridge script comes from the installer's target.
target_link_libraries(${exe} PRIVATE corvane-app-cli)
