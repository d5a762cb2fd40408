# The preview's Markdown page and its peer, cmark-gfm's own HTML renderer.
pkg_check_modules(BENCH_CMARK_GFM REQUIRED IMPORTED_TARGET libcmark-gfm)
target_link_libraries(${exe} PRIVATE corvane-app-preview corvane-app-gallery PkgConfig::BENCH_CMARK_GFM)
