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
option(VM_SANITIZE_THREAD "Build with ThreadSanitizer (a build folder of its own, not with VM_SANITIZE)" OFF)
if(VM_SANITIZE_THREAD)
    if(VM_SANITIZE)
        message(FATAL_ERROR "VM_SANITIZE_THREAD cannot be combined with VM_SANITIZE")
    endif()
    target_compile_options(vm_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(vm_options INTERFACE -fsanitize=thread)
endif()

# Precompiled headers: the Qt and standard headers nearly every file of a layer includes, parsed
# once per target instead of once per file.
set(VM_PCH_CORE <QByteArray> <QDir> <QFile> <QList> <QObject> <QString> <QStringList> <algorithm>
                <array> <atomic> <chrono> <cstdint> <deque> <functional> <map> <memory> <mutex>
                <optional> <span> <vector>)
set(VM_PCH_WIDGETS <QAction> <QApplication> <QDialog> <QLabel> <QMainWindow> <QMenu> <QPainter>
                   <QWidget>)
set(VM_PCH_TEST <QSignalSpy> <QTest>)

function(vm_precompile_qt_core target)
    if(VM_PCH)
        target_precompile_headers(${target} PRIVATE ${VM_PCH_CORE})
    endif()
endfunction()

function(vm_precompile_qt_widgets target)
    if(VM_PCH)
        target_precompile_headers(${target} PRIVATE ${VM_PCH_CORE} ${VM_PCH_WIDGETS})
    endif()
endfunction()
