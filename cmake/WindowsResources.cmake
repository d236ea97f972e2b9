# The resources of the Windows programs: the icon (from packaging/icons, made into an .ico with
# icoutils' icotool), a manifest (Windows 10 and later, per-monitor DPI awareness, the common
# controls) and the version information; and the PE header's subsystem and OS versions set to
# Windows 10, which Qt 6 needs. scripts/windows gives this file as CMAKE_PROJECT_INCLUDE; its
# work is deferred to the end of the top-level CMakeLists.txt, when every program is defined.
if(NOT WIN32)
    return()
endif()
enable_language(RC)
find_program(NTPCLOCK_ICOTOOL icotool REQUIRED)

function(ntpclock_windows_resources)
    set(dir ${CMAKE_BINARY_DIR}/windows-resources)
    set(templates ${PROJECT_SOURCE_DIR}/packaging/windows)
    set(pngs "")
    foreach(side 16 24 32 48 64 128 256)
        list(APPEND pngs ${PROJECT_SOURCE_DIR}/packaging/icons/ntpclock-config-${side}.png)
    endforeach()
    set(ICON ${dir}/ntpclock-config.ico)
    add_custom_command(OUTPUT ${ICON}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${NTPCLOCK_ICOTOOL} -c -o ${ICON} ${pngs}
        DEPENDS ${pngs} VERBATIM)
    add_custom_target(ntpclock_windows_icon DEPENDS ${ICON})

    set(WINDOWS_VERSION ${PROJECT_VERSION}.0)
    string(REPLACE "." "," VERSION_COMMAS ${WINDOWS_VERSION})
    # The vendor and the year as the program's terms give them.
    file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/copyright copyright REGEX "^Copyright: ")
    list(GET copyright 0 copyright)
    string(REGEX REPLACE "^Copyright: ([0-9]+) (.*)$" "\\1" YEAR "${copyright}")
    string(REGEX REPLACE "^Copyright: ([0-9]+) (.*)$" "\\2" VENDOR "${copyright}")

    set(description_ntpclock-config "Программа настройки NTP-часов")
    set(description_ntpclock-cli "Настройка NTP-часов из командной строки")
    foreach(PROGRAM ntpclock-config ntpclock-cli)
        if(NOT TARGET ${PROGRAM})
            continue()
        endif()
        set(DESCRIPTION ${description_${PROGRAM}})
        set(MANIFEST ${dir}/${PROGRAM}.manifest)
        configure_file(${templates}/ntpclock.manifest.in ${MANIFEST} @ONLY)
        configure_file(${templates}/program.rc.in ${dir}/${PROGRAM}.rc @ONLY)
        target_sources(${PROGRAM} PRIVATE ${dir}/${PROGRAM}.rc)
        set_source_files_properties(${dir}/${PROGRAM}.rc TARGET_DIRECTORY ${PROGRAM}
            PROPERTIES OBJECT_DEPENDS "${ICON};${MANIFEST}")
        add_dependencies(${PROGRAM} ntpclock_windows_icon)
        target_link_options(${PROGRAM} PRIVATE
            -Wl,--major-subsystem-version,10 -Wl,--minor-subsystem-version,0
            -Wl,--major-os-version,10 -Wl,--minor-os-version,0)
    endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL ntpclock_windows_resources)
