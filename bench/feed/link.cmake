# The peers: Debian's libvterm and libtsm, linked into this benchmark only.
pkg_check_modules(CORVANE_FEED_PEERS REQUIRED IMPORTED_TARGET vterm libtsm)
target_link_libraries(${exe} PRIVATE PkgConfig::CORVANE_FEED_PEERS)
