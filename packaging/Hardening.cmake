# Debian's hardening flags for the programs of an optimised build (stack protector, fortified
# libc calls, format checks; full RELRO with immediate binding), as dpkg-buildflags gives them
# with every hardening feature on. Its -g and -O2 are left to the build type. Not in the
# sanitizer and fuzz builds, nor where dpkg-buildflags is missing.
option(NTPCLOCK_HARDENING "Build with Debian's hardening flags (dpkg-buildflags)" ON)
find_program(NTPCLOCK_DPKG_BUILDFLAGS dpkg-buildflags)
if(NTPCLOCK_HARDENING AND NTPCLOCK_DPKG_BUILDFLAGS AND NOT NTPCLOCK_SANITIZE AND NOT NTPCLOCK_FUZZ
        AND CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release|MinSizeRel)$")
    function(ntpclock_buildflags variable flag)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${NTPCLOCK_DPKG_BUILDFLAGS} --get ${flag}
            OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
        separate_arguments(value UNIX_COMMAND "${value}")
        list(FILTER value EXCLUDE REGEX "^(-g|-O[0-9s]?|-ffile-prefix-map=.*)$")
        set(${variable} ${value} PARENT_SCOPE)
    endfunction()
    ntpclock_buildflags(hardening_cpp CPPFLAGS)
    ntpclock_buildflags(hardening_cxx CXXFLAGS)
    ntpclock_buildflags(hardening_ld LDFLAGS)
    add_compile_options(${hardening_cpp} ${hardening_cxx})
    add_link_options(${hardening_ld})
    message(STATUS "Hardening flags: ${hardening_cpp} ${hardening_cxx} ${hardening_ld}")
endif()
