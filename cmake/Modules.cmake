# ts_module(<name> DEPS <core libs...> QT_DEPS <libs...>)
# Defines ts_<name> from the folder's *.cpp (standard library only) and, when
# the folder has a qt/ subfolder, ts_<name>_qt from qt/*.cpp (Qt and OpenGL).
function(ts_module name)
  cmake_parse_arguments(M "" "" "DEPS;QT_DEPS" ${ARGN})
  file(GLOB core_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  # A program entry (src/shell/main.cpp) belongs to the executable, not the library.
  list(FILTER core_sources EXCLUDE REGEX "/main\\.cpp$")
  if(core_sources)
    add_library(ts_${name} STATIC ${core_sources})
  else()
    add_library(ts_${name} INTERFACE)
  endif()
  get_target_property(kind ts_${name} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(ts_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(ts_${name} INTERFACE ${M_DEPS})
  else()
    target_include_directories(ts_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(ts_${name} PUBLIC ${M_DEPS})
  endif()
  file(GLOB qt_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/qt/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/qt/*.h)
  if(TS_WITH_QT AND qt_sources)
    add_library(ts_${name}_qt STATIC ${qt_sources})
    target_link_libraries(ts_${name}_qt PUBLIC ts_${name} ${M_QT_DEPS}
                          Qt6::Widgets Qt6::OpenGLWidgets OpenGL::GL)
  endif()
endfunction()

# ts_tests(<name> DEPS <libs...>)
# tests/<name>/*.cpp become test_<name> (runs without a display);
# tests/<name>/qt/*.cpp become test_<name>_qt (needs an X display: run under Xvfb).
function(ts_tests name)
  cmake_parse_arguments(T "" "" "DEPS;QT_DEPS" ${ARGN})
  file(GLOB core_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(core_tests)
    add_executable(test_${name} ${core_tests})
    target_link_libraries(test_${name} PRIVATE ${T_DEPS} ts_testsupport GTest::gtest_main GTest::gmock)
    gtest_discover_tests(test_${name} WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${name}
                         PROPERTIES LABELS core DISCOVERY_TIMEOUT 60)
  endif()
  file(GLOB qt_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/qt/*.cpp)
  if(TS_WITH_QT AND qt_tests)
    add_executable(test_${name}_qt ${qt_tests})
    target_link_libraries(test_${name}_qt PRIVATE ${T_DEPS} ${T_QT_DEPS} ts_testsupport
                          Qt6::Test GTest::gtest GTest::gmock)
    target_compile_definitions(test_${name}_qt PRIVATE
      TS_DATA_DIR="${PROJECT_SOURCE_DIR}/data"
      TS_PROGRAM="${CMAKE_BINARY_DIR}/terrain-sandbox")
    gtest_discover_tests(test_${name}_qt WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${name}
                         DISCOVERY_MODE PRE_TEST
                         PROPERTIES LABELS gui RUN_SERIAL TRUE DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
