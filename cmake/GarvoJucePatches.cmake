# JUCE 7.0.5's VST3 and LV2 plug-in wrappers trust size fields inside the states hosts hand them,
# and a damaged project can take the host down (docs/juce-patches.md). The plug-ins are therefore
# built from a copy of Debian's juce_audio_plugin_client module, placed in the build folder with
# the patch below applied; the installed module is never touched. Configuring stops when the patch
# no longer applies, so another JUCE is never built without it by accident.
#
# Include this after find_package(JUCE) and before juce_add_plugin; then give each plug-in's shared
# code target to garvo_use_patched_juce_plugin_client.

# OFF only to see what the patch prevents: the state fuzzers in tests/hosts crash such a build.
option(GARVO_JUCE_PATCHES "Build the plug-ins from the patched copy of JUCE's plug-in client module" ON)
if(NOT GARVO_JUCE_PATCHES)
    message(WARNING "GARVO_JUCE_PATCHES is OFF: the plug-ins are built from Debian's JUCE as it is, "
                    "and a damaged saved state can crash the host (docs/juce-patches.md).")
    function(garvo_use_patched_juce_plugin_client target)
    endfunction()
    return()
endif()

find_program(GARVO_PATCH_EXECUTABLE patch REQUIRED)

# Applied in this order.
set(GARVO_JUCE_PATCHES_TO_APPLY
    ${CMAKE_CURRENT_LIST_DIR}/patches/juce-plugin-client-state.patch
    ${CMAKE_CURRENT_LIST_DIR}/patches/juce-lv2-output-ports.patch)
set(GARVO_JUCE_PRISTINE_CLIENT ${JUCE_MODULES_DIR}/juce_audio_plugin_client)
set(GARVO_JUCE_PATCHED_MODULES ${CMAKE_BINARY_DIR}/juce-patched)
set(GARVO_JUCE_PATCHED_CLIENT ${GARVO_JUCE_PATCHED_MODULES}/juce_audio_plugin_client)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${GARVO_JUCE_PATCHES_TO_APPLY})

# The copy is made anew only when a patch or the installed module changed, so that configuring
# again does not rebuild the plug-ins.
set(garvo_stamp "")
foreach(garvo_patch IN LISTS GARVO_JUCE_PATCHES_TO_APPLY)
    file(SHA256 ${garvo_patch} garvo_patch_hash)
    string(APPEND garvo_stamp " ${garvo_patch_hash}")
endforeach()
file(GLOB_RECURSE garvo_pristine_files LIST_DIRECTORIES FALSE ${GARVO_JUCE_PRISTINE_CLIENT}/*)
list(SORT garvo_pristine_files)
foreach(garvo_file IN LISTS garvo_pristine_files)
    file(SHA256 ${garvo_file} garvo_file_hash)
    string(APPEND garvo_stamp " ${garvo_file_hash}")
endforeach()
string(SHA256 garvo_stamp "JUCE ${JUCE_VERSION} ${garvo_stamp}")

set(garvo_stamp_file ${GARVO_JUCE_PATCHED_CLIENT}/.garvo-patch-stamp)
set(garvo_previous_stamp "")
if(EXISTS ${garvo_stamp_file})
    file(READ ${garvo_stamp_file} garvo_previous_stamp)
endif()

if(NOT garvo_previous_stamp STREQUAL garvo_stamp)
    set(garvo_staging ${GARVO_JUCE_PATCHED_MODULES}/staging)
    file(REMOVE_RECURSE ${garvo_staging} ${GARVO_JUCE_PATCHED_CLIENT})
    file(MAKE_DIRECTORY ${garvo_staging})
    file(COPY ${GARVO_JUCE_PRISTINE_CLIENT} DESTINATION ${garvo_staging})
    # No fuzz: a hunk whose context has changed means the wrapper changed, and the patch has to be
    # looked at again rather than applied somewhere nearby. --binary keeps JUCE's CRLF line ends.
    foreach(garvo_patch IN LISTS GARVO_JUCE_PATCHES_TO_APPLY)
        execute_process(
            COMMAND ${GARVO_PATCH_EXECUTABLE} --binary --forward --batch --fuzz=0 --no-backup-if-mismatch
                    -p1 -d ${garvo_staging} -i ${garvo_patch}
            RESULT_VARIABLE garvo_patch_result
            OUTPUT_VARIABLE garvo_patch_output
            ERROR_VARIABLE garvo_patch_output)
        if(NOT garvo_patch_result EQUAL 0)
            file(REMOVE_RECURSE ${garvo_staging})
            message(FATAL_ERROR
                "${garvo_patch} no longer applies to JUCE ${JUCE_VERSION} in ${GARVO_JUCE_PRISTINE_CLIENT}:\n"
                "${garvo_patch_output}\n"
                "docs/juce-patches.md says how to check whether this JUCE still needs it.")
        endif()
    endforeach()
    file(RENAME ${garvo_staging}/juce_audio_plugin_client ${GARVO_JUCE_PATCHED_CLIENT})
    file(REMOVE_RECURSE ${garvo_staging})
    file(WRITE ${garvo_stamp_file} "${garvo_stamp}")
    message(STATUS "JUCE plug-in client patched in ${GARVO_JUCE_PATCHED_CLIENT}")
endif()

# Every plug-in format target compiles the module's wrapper sources through an interface library
# per format, the shared code target compiles its utilities, and the LV2 manifest helper is found
# through the module path: all of them are pointed at the copy.
get_property(garvo_juce_targets DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
list(FILTER garvo_juce_targets INCLUDE REGEX "^juce_audio_plugin_client")
if(NOT garvo_juce_targets)
    message(FATAL_ERROR "No juce_audio_plugin_client targets: include this after find_package(JUCE)")
endif()
foreach(garvo_target IN LISTS garvo_juce_targets)
    foreach(garvo_property INTERFACE_SOURCES INTERFACE_JUCE_MODULE_SOURCES)
        get_target_property(garvo_sources ${garvo_target} ${garvo_property})
        if(garvo_sources)
            list(TRANSFORM garvo_sources REPLACE "^${GARVO_JUCE_PRISTINE_CLIENT}/" "${GARVO_JUCE_PATCHED_CLIENT}/")
            set_target_properties(${garvo_target} PROPERTIES ${garvo_property} "${garvo_sources}")
        endif()
    endforeach()
endforeach()
set_target_properties(juce_audio_plugin_client PROPERTIES INTERFACE_JUCE_MODULE_PATH ${GARVO_JUCE_PATCHED_MODULES})

# The module's own headers, included as <juce_audio_plugin_client/...>, come from the copy too: its
# folder is searched before Debian's modules folder, where every other module still comes from.
function(garvo_use_patched_juce_plugin_client target)
    target_include_directories(${target} BEFORE PRIVATE ${GARVO_JUCE_PATCHED_MODULES})
endfunction()
