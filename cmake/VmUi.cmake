# The user-interface layer: one library over the shell, the screens and the tools, on Qt Widgets.
# Each folder adds its own sources.
add_library(vm_ui STATIC)
target_link_libraries(vm_ui PUBLIC vm_link vm_platform_ui Qt6::Widgets Qt6::PrintSupport)
vm_precompile_qt_widgets(vm_ui)
add_subdirectory(shell)
add_subdirectory(screens)
add_subdirectory(tools)
