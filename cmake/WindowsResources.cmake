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

set(NTPCLOCK_WINDOWS_RESOURCES ${CMAKE_BINARY_DIR}/windows-resources)

# The .ico of the icon NAME (packaging/icons/NAME-SIDE.png), made once; its target
# ntpclock_windows_icon_NAME, its path in ${out}.
function(ntpclock_windows_icon name out)
    set(icon ${NTPCLOCK_WINDOWS_RESOURCES}/${name}.ico)
    if(NOT TARGET ntpclock_windows_icon_${name})
        set(pngs "")
        foreach(side 16 24 32 48 64 128 256)
            list(APPEND pngs ${PROJECT_SOURCE_DIR}/packaging/icons/${name}-${side}.png)
        endforeach()
        add_custom_command(OUTPUT ${icon}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${NTPCLOCK_WINDOWS_RESOURCES}
            COMMAND ${NTPCLOCK_ICOTOOL} -c -o ${icon} ${pngs}
            DEPENDS ${pngs} VERBATIM)
        add_custom_target(ntpclock_windows_icon_${name} DEPENDS ${icon})
    endif()
    set(${out} ${icon} PARENT_SCOPE)
endfunction()

# Gives the program its resources: the icon ICON, the manifest, and the version information with
# the product PRODUCT and the description DESCRIPTION (Russian), the vendor and year as the
# program's terms give them; and Windows 10 as its subsystem and OS version.
function(ntpclock_windows_program PROGRAM ICON_NAME PRODUCT DESCRIPTION)
    set(templates ${PROJECT_SOURCE_DIR}/packaging/windows)
    ntpclock_windows_icon(${ICON_NAME} ICON)
    set(WINDOWS_VERSION ${PROJECT_VERSION}.0)
    string(REPLACE "." "," VERSION_COMMAS ${WINDOWS_VERSION})
    file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/copyright copyright REGEX "^Copyright: ")
    list(GET copyright 0 copyright)
    string(REGEX REPLACE "^Copyright: ([0-9]+) (.*)$" "\\1" YEAR "${copyright}")
    string(REGEX REPLACE "^Copyright: ([0-9]+) (.*)$" "\\2" VENDOR "${copyright}")
    set(MANIFEST ${NTPCLOCK_WINDOWS_RESOURCES}/${PROGRAM}.manifest)
    set(rc ${NTPCLOCK_WINDOWS_RESOURCES}/${PROGRAM}.rc)
    configure_file(${templates}/ntpclock.manifest.in ${MANIFEST} @ONLY)
    configure_file(${templates}/program.rc.in ${rc} @ONLY)
    target_sources(${PROGRAM} PRIVATE ${rc})
    set_source_files_properties(${rc} TARGET_DIRECTORY ${PROGRAM}
        PROPERTIES OBJECT_DEPENDS "${ICON};${MANIFEST}")
    add_dependencies(${PROGRAM} ntpclock_windows_icon_${ICON_NAME})
    target_link_options(${PROGRAM} PRIVATE
        -Wl,--major-subsystem-version,10 -Wl,--minor-subsystem-version,0
        -Wl,--major-os-version,10 -Wl,--minor-os-version,0)
endfunction()

# Every Windows program with its icon, product and description; one this build does not define
# is left out.
function(ntpclock_windows_resources)
    set(config "Настройка NTP-часов")
    set(building "Здание: NTP-часы")
    set(programs
        "ntpclock-config|ntpclock-config|${config}|Программа настройки NTP-часов"
        "ntpclock-cli|ntpclock-config|${config}|Настройка NTP-часов из командной строки"
        "ntpclock-building|ntpclock-building|${building}|Список NTP-часов здания: чтение, запись, проверка")
    foreach(entry IN LISTS programs)
        string(REPLACE "|" ";" entry "${entry}")
        list(GET entry 0 program)
        if(TARGET ${program})
            ntpclock_windows_program(${entry})
        endif()
    endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL ntpclock_windows_resources)
