# The user-interface layer: the shell, the screens and the tools, on Qt Widgets.
vm_layer_sources(VM_SHELL_SOURCES ${PROJECT_SOURCE_DIR}/shell)
vm_layer_sources(VM_SCREENS_SOURCES ${PROJECT_SOURCE_DIR}/screens)
vm_layer_sources(VM_TOOLS_SOURCES ${PROJECT_SOURCE_DIR}/tools)
add_library(vm_ui STATIC ${VM_SHELL_SOURCES} ${VM_SCREENS_SOURCES} ${VM_TOOLS_SOURCES})
target_link_libraries(vm_ui PUBLIC vm_link $<TARGET_NAME_IF_EXISTS:vm_platform_ui> Qt6::Widgets Qt6::PrintSupport)
