# qm_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable per area; every test runs under Qt's offscreen
# platform with the test data folder and a scratch folder of its own.
function(qm_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    QM_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    QM_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QM_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QM_TEST_OUT=${PROJECT_BINARY_DIR}/test-out"
               TIMEOUT 300)
endfunction()
