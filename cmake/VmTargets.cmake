# Shared compile settings for every target of ours.
add_library(vm_options INTERFACE)
target_compile_options(vm_options INTERFACE -Wall -Wextra)
if(VM_WERROR)
    target_compile_options(vm_options INTERFACE -Werror)
endif()
target_compile_definitions(vm_options INTERFACE QT_NO_KEYWORDS)
if(VM_SANITIZE)
    target_compile_options(vm_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                -fno-sanitize-recover=undefined)
    target_link_options(vm_options INTERFACE -fsanitize=address,undefined)
endif()

# vm_layer_sources(<var> <dir> [EXCLUDE <subdir>...]): the .cpp/.h files of one layer folder.
function(vm_layer_sources var dir)
    cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
    file(GLOB_RECURSE files CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
    foreach(ex IN LISTS ARG_EXCLUDE)
        list(FILTER files EXCLUDE REGEX "^${dir}/${ex}/")
    endforeach()
    set(${var} ${files} PARENT_SCOPE)
endfunction()
