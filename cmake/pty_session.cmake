# The pseudo-terminal harness (tests/e2e/pty_session.*): the real binary on a
# pseudo-terminal, its screen read back through libvterm. Built once, for the
# end-to-end tests, the pictures and the benchmarks alike; needs
# PkgConfig::VTERM found by the caller.
if(NOT TARGET vorlindex_pty)
  add_library(vorlindex_pty STATIC ${PROJECT_SOURCE_DIR}/tests/e2e/pty_session.cpp)
  target_include_directories(vorlindex_pty PUBLIC ${PROJECT_SOURCE_DIR}/tests/e2e)
  target_link_libraries(vorlindex_pty PRIVATE PkgConfig::VTERM PUBLIC util)
endif()
