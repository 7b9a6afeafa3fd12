# qm_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable per area.  Its main (tests/support/test_main.cpp)
# selects Qt's offscreen platform and sets QM_TEST_OUT to <build>/test-out.
function(qm_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/test_main.cpp)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  if(QM_SANITIZE MATCHES "undefined")
    # The tests compare fields of the packed file records through
    # GoogleTest's by-reference assertions; the program's code keeps the check.
    target_compile_options(${name} PRIVATE -fno-sanitize=alignment)
  endif()
  target_compile_definitions(${name} PRIVATE
    QM_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    QM_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QM_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)
endfunction()
