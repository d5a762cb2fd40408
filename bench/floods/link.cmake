# The flood benchmarks read the screen and press keys through Xlib, XShm and XTest, and run the
# real application and daemon.
find_package(X11 REQUIRED)
target_include_directories(${exe} PRIVATE "${X11_INCLUDE_DIR}")
target_link_libraries(${exe} PRIVATE X11::X11 X11::Xext X11::Xtst)
add_dependencies(${exe} corvane corvane-runtime)
