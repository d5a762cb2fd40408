# The Qt terminal view.
target_link_libraries(${exe} PRIVATE vorlith-view)
