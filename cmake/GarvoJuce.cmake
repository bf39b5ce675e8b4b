# The JUCE modules are compiled once, into two static libraries: garvo_juce_core holds juce_core,
# the only module the rhythm model may use; garvo_juce holds every other module the app needs and
# builds on garvo_juce_core. The plug-in formats, the CLI, the tests and the benchmarks link them
# instead of recompiling the modules per target.
set(GARVO_JUCE_MODULES
    juce_audio_utils
    juce_audio_processors
    juce_audio_formats
    juce_audio_devices
    juce_gui_extra)

# The JUCE modules that `modules` build on, themselves included, without the juce:: prefix.
function(garvo_juce_module_closure out)
    set(pending ${ARGN})
    set(closure)
    while(pending)
        list(POP_FRONT pending module)
        string(REGEX REPLACE "^juce::" "" module "${module}")
        if(module IN_LIST closure OR NOT TARGET "${module}")
            continue()
        endif()
        # Helper targets such as juce_atomic_wrapper are linked like modules but have no sources.
        get_target_property(sources ${module} INTERFACE_JUCE_MODULE_SOURCES)
        if(NOT sources)
            continue()
        endif()
        list(APPEND closure ${module})
        get_target_property(linked ${module} INTERFACE_LINK_LIBRARIES)
        if(linked)
            list(APPEND pending ${linked})
        endif()
    endwhile()
    set(${out} ${closure} PARENT_SCOPE)
endfunction()

# A folder that shows only `modules` and the modules they build on, for `target` to include JUCE
# from instead of JUCE's modules folder: a library given it cannot include any other module.
function(garvo_juce_module_headers target)
    garvo_juce_module_closure(modules ${ARGN})
    set(folder ${CMAKE_BINARY_DIR}/juce-headers/${target})
    file(MAKE_DIRECTORY ${folder})
    foreach(module IN LISTS modules)
        get_target_property(module_parent ${module} INTERFACE_JUCE_MODULE_PATH)
        set(link ${folder}/${module})
        if(IS_SYMLINK ${link})
            file(READ_SYMLINK ${link} previous)
            if(previous STREQUAL "${module_parent}/${module}")
                continue()
            endif()
        endif()
        file(REMOVE_RECURSE ${link})
        file(CREATE_LINK ${module_parent}/${module} ${link} SYMBOLIC)
    endforeach()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${folder})
endfunction()

# The settings every file that includes a JUCE header is compiled with, whichever library it is
# in: JUCE's classes change their layout with them, so they must read alike everywhere. Every
# module of the build counts as available, also in libraries that may include only some of them.
garvo_juce_module_closure(GARVO_JUCE_ALL_MODULES ${GARVO_JUCE_MODULES})
list(TRANSFORM GARVO_JUCE_ALL_MODULES PREPEND "JUCE_MODULE_AVAILABLE_" OUTPUT_VARIABLE GARVO_JUCE_AVAILABLE)
list(TRANSFORM GARVO_JUCE_AVAILABLE APPEND "=1")
add_library(garvo_juce_settings INTERFACE)
target_compile_definitions(garvo_juce_settings
    INTERFACE
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_ALSA=1
        JUCE_JACK=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        ${GARVO_JUCE_AVAILABLE}
        # JUCE's own: JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED and the build type's NDEBUG or DEBUG.
        $<TARGET_PROPERTY:juce_core,INTERFACE_COMPILE_DEFINITIONS>)
target_link_libraries(garvo_juce_settings INTERFACE juce::juce_recommended_config_flags)

# juce_core, compiled here and nowhere else: its sources are taken off the module target, which
# every other module links, so that no other library compiles them a second time.
get_target_property(GARVO_JUCE_CORE_SOURCES juce_core INTERFACE_SOURCES)
if(NOT GARVO_JUCE_CORE_SOURCES)
    message(FATAL_ERROR "juce_core has no sources: include this once, after find_package(JUCE)")
endif()
set_target_properties(juce_core PROPERTIES INTERFACE_SOURCES "")
add_library(garvo_juce_core STATIC ${GARVO_JUCE_CORE_SOURCES})
garvo_juce_module_headers(garvo_juce_core_headers juce_core)
target_link_libraries(garvo_juce_core
    PRIVATE
        juce::juce_core
    PUBLIC
        garvo_juce_settings
        garvo_juce_core_headers)

# The other modules.
add_library(garvo_juce STATIC)
target_link_libraries(garvo_juce
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_audio_devices
        juce::juce_gui_extra
        PkgConfig::GARVO_SYSTEM_CODECS
    PUBLIC
        garvo_juce_settings
    # Its code calls juce_core's. Its own files find juce_core's headers in JUCE's modules folder,
    # like the other modules' headers.
    INTERFACE
        garvo_juce_core)
target_compile_definitions(garvo_juce INTERFACE $<TARGET_PROPERTY:garvo_juce,COMPILE_DEFINITIONS>)
target_include_directories(garvo_juce INTERFACE $<TARGET_PROPERTY:garvo_juce,INCLUDE_DIRECTORIES>)
target_link_libraries(garvo_juce INTERFACE PkgConfig::GARVO_SYSTEM_CODECS)

# JUCE's audio buffers and audio file formats, and nothing of the rest, for the drum kit and the
# exporters: only these modules' headers can be included, and garvo_juce supplies their code.
garvo_juce_module_headers(garvo_juce_audio_file_headers juce_audio_formats)
add_library(garvo_juce_audio_files INTERFACE)
target_link_libraries(garvo_juce_audio_files INTERFACE garvo_juce_core garvo_juce_audio_file_headers $<LINK_ONLY:garvo_juce>)

set_target_properties(garvo_juce_core garvo_juce PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)
