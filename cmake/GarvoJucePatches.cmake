# JUCE 7.0.5's VST3 and LV2 plug-in wrappers trust size fields inside the states hosts hand them,
# and a damaged project can take the host down; its X11 windows wake the process a hundred times a
# second even when idle (docs/juce-patches.md). Those two modules are therefore built from copies
# of Debian's, placed in the build folder with the patches below applied; the installed modules are
# never touched. Configuring stops when a patch no longer applies, so another JUCE is never built
# without it by accident.
#
# Include this after find_package(JUCE) and before juce_add_plugin; then give each plug-in's shared
# code target to garvo_use_patched_juce_plugin_client.

# OFF only to see what the patch prevents: the state fuzzers in tests/hosts crash such a build.
option(GARVO_JUCE_PATCHES "Build from the patched copies of JUCE's plug-in client and window modules" ON)
if(NOT GARVO_JUCE_PATCHES)
    message(WARNING "GARVO_JUCE_PATCHES is OFF: the plug-ins are built from Debian's JUCE as it is, "
                    "and a damaged saved state can crash the host (docs/juce-patches.md).")
    function(garvo_use_patched_juce_plugin_client target)
    endfunction()
    return()
endif()

find_program(GARVO_PATCH_EXECUTABLE patch REQUIRED)
set(GARVO_JUCE_PATCHED_MODULES ${CMAKE_BINARY_DIR}/juce-patched)

# Copies Debian's `module` to ${GARVO_JUCE_PATCHED_MODULES}/<module>, applies the patches there in
# the order given, and points every target whose name matches `targets_regex` at the copy's
# sources. The copy is made anew only when a patch or the installed module changed, so that
# configuring again does not rebuild anything.
function(garvo_patch_juce_module module targets_regex)
    set(pristine ${JUCE_MODULES_DIR}/${module})
    set(patched ${GARVO_JUCE_PATCHED_MODULES}/${module})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARGN})

    set(stamp "")
    foreach(patch_file IN LISTS ARGN)
        file(SHA256 ${patch_file} hash)
        string(APPEND stamp " ${hash}")
    endforeach()
    file(GLOB_RECURSE pristine_files LIST_DIRECTORIES FALSE ${pristine}/*)
    list(SORT pristine_files)
    foreach(pristine_file IN LISTS pristine_files)
        file(SHA256 ${pristine_file} hash)
        string(APPEND stamp " ${hash}")
    endforeach()
    string(SHA256 stamp "JUCE ${JUCE_VERSION} ${stamp}")

    set(stamp_file ${patched}/.garvo-patch-stamp)
    set(previous_stamp "")
    if(EXISTS ${stamp_file})
        file(READ ${stamp_file} previous_stamp)
    endif()

    if(NOT previous_stamp STREQUAL stamp)
        set(staging ${GARVO_JUCE_PATCHED_MODULES}/staging)
        file(REMOVE_RECURSE ${staging} ${patched})
        file(MAKE_DIRECTORY ${staging})
        file(COPY ${pristine} DESTINATION ${staging})
        # No fuzz: a hunk whose context has changed means JUCE changed there, and the patch has to
        # be looked at again rather than applied somewhere nearby. --binary keeps JUCE's CRLF line
        # ends.
        foreach(patch_file IN LISTS ARGN)
            execute_process(
                COMMAND ${GARVO_PATCH_EXECUTABLE} --binary --forward --batch --fuzz=0 --no-backup-if-mismatch
                        -p1 -d ${staging} -i ${patch_file}
                RESULT_VARIABLE result
                OUTPUT_VARIABLE output
                ERROR_VARIABLE output)
            if(NOT result EQUAL 0)
                file(REMOVE_RECURSE ${staging})
                message(FATAL_ERROR
                    "${patch_file} no longer applies to JUCE ${JUCE_VERSION} in ${pristine}:\n"
                    "${output}\n"
                    "docs/juce-patches.md says how to check whether this JUCE still needs it.")
            endif()
        endforeach()
        file(RENAME ${staging}/${module} ${patched})
        file(REMOVE_RECURSE ${staging})
        file(WRITE ${stamp_file} "${stamp}")
        message(STATUS "JUCE ${module} patched in ${patched}")
    endif()

    get_property(targets DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
    list(FILTER targets INCLUDE REGEX "${targets_regex}")
    if(NOT targets)
        message(FATAL_ERROR "No ${module} targets: include this after find_package(JUCE)")
    endif()
    foreach(target IN LISTS targets)
        foreach(property INTERFACE_SOURCES INTERFACE_JUCE_MODULE_SOURCES)
            get_target_property(sources ${target} ${property})
            if(sources)
                list(TRANSFORM sources REPLACE "^${pristine}/" "${patched}/")
                set_target_properties(${target} PROPERTIES ${property} "${sources}")
            endif()
        endforeach()
    endforeach()
endfunction()

# The plug-in formats' wrappers: every format target compiles the module's wrapper sources through
# an interface library per format, and the shared code target compiles its utilities.
garvo_patch_juce_module(juce_audio_plugin_client "^juce_audio_plugin_client"
    ${CMAKE_CURRENT_LIST_DIR}/patches/juce-plugin-client-state.patch
    ${CMAKE_CURRENT_LIST_DIR}/patches/juce-lv2-output-ports.patch)
set(GARVO_JUCE_PATCHED_CLIENT ${GARVO_JUCE_PATCHED_MODULES}/juce_audio_plugin_client)

# The window system: garvo_juce compiles it for the app, the plug-ins, the tool and the tests.
# Only source files are patched, so the module's header, which every other module includes from
# Debian's folder, stays the same.
garvo_patch_juce_module(juce_gui_basics "^juce_gui_basics$"
    ${CMAKE_CURRENT_LIST_DIR}/patches/juce-idle-display-timer.patch
    ${CMAKE_CURRENT_LIST_DIR}/patches/juce-x11-queued-events.patch)

# The LV2 manifest helper finds the module through its path.
set_target_properties(juce_audio_plugin_client PROPERTIES INTERFACE_JUCE_MODULE_PATH ${GARVO_JUCE_PATCHED_MODULES})

# The module's own headers, included as <juce_audio_plugin_client/...>, come from the copy too: its
# folder is searched before Debian's modules folder, where every other module still comes from.
function(garvo_use_patched_juce_plugin_client target)
    target_include_directories(${target} BEFORE PRIVATE ${GARVO_JUCE_PATCHED_MODULES})
endfunction()
