# The release artefacts that scripts/package.sh writes to dist/, checked as users install them
# (tests/package/): the artefacts as a whole, the Debian package, and the Windows installer under
# Wine. Each check is skipped while dist/ holds no artefacts, unless ORVAN_REQUIRE_PACKAGES=1 in
# the environment says they were meant to be made (scripts/test.sh sets it after packaging).
if(NOT CMAKE_HOST_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()

set(_orvan_package_environment "ORVAN_DEPS_DIR=${ORVAN_DEPS_DIR}" "ORVAN_TEST_AUDIO_DIR=${ORVAN_TEST_AUDIO_DIR}")
if(ORVAN_WINDOWS_BUILD_DIR)
    list(APPEND _orvan_package_environment "ORVAN_WINDOWS_BUILD_DIR=${ORVAN_WINDOWS_BUILD_DIR}")
endif()
foreach(_orvan_check artefacts deb windows-installer)
    add_test(NAME package.${_orvan_check} COMMAND "${CMAKE_SOURCE_DIR}/tests/package/${_orvan_check}.sh")
    set_tests_properties(package.${_orvan_check} PROPERTIES
        SKIP_RETURN_CODE 77 LABELS package ENVIRONMENT "${_orvan_package_environment}")
endforeach()
# Wine runs one program at a time here; the installer check makes two prefixes of its own.
set_tests_properties(package.windows-installer PROPERTIES RESOURCE_LOCK wine TIMEOUT 900)
