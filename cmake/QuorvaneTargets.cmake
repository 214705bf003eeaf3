# Shared compile settings and the helpers every folder uses to declare its targets.

# Reproducible float arithmetic: no fused multiply-add contraction and no host-specific ISA, so
# the same input gives the same samples on every machine and in the Windows build.
function(qv_target_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -ffp-contract=off)
    if(QV_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# qv_add_library(name SOURCES ... [DEPS ...])
function(qv_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    qv_target_defaults(${name})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# qv_add_qt_test(name SOURCES ... [DEPS ...] [LABELS ...] [SCREENSHOTS]): one QTest program, one
# ctest entry, run on the offscreen platform so it needs no display; SCREENSHOTS gives it
# QV_SCREENSHOT_DIR, where it writes its pictures for people to look at.
function(qv_add_qt_test name)
    if(NOT QV_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "SCREENSHOTS" "" "SOURCES;DEPS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    qv_target_defaults(${name})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} Qt6::Test)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        LABELS "${ARG_LABELS}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    if(ARG_SCREENSHOTS)
        target_compile_definitions(${name} PRIVATE
            QV_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
    endif()
endfunction()

# qv_add_test(name SOURCES ... [DEPS ...] [LABELS ...] [RESOURCE_LOCK lock]): one GoogleTest
# program, one ctest entry. Tests that share an outside resource (the sound server) name a lock so
# ctest never runs them at the same time.
# Under the Windows cross build ctest runs it through the cross-compiling emulator (Wine).
function(qv_add_test name)
    if(NOT QV_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "RESOURCE_LOCK" "SOURCES;DEPS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    qv_target_defaults(${name})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
    add_test(NAME ${name} COMMAND ${name})
    if(NOT ARG_LABELS)
        set(ARG_LABELS unit)
    endif()
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    if(ARG_RESOURCE_LOCK)
        set_tests_properties(${name} PROPERTIES RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
    endif()
endfunction()
