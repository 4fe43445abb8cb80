/*
 * Keeps one process-wide, non-owning pointer; installing overwrites the previous one without
 * deleting it.
 */
#include "model/memorywindow.h"

namespace {

IMemoryWindow* g_pMemoryWindow = nullptr;

} // namespace

void InstallMemoryWindow(IMemoryWindow* pWindow)
{
    g_pMemoryWindow = pWindow;
}

IMemoryWindow* GetMemoryWindow()
{
    return g_pMemoryWindow;
}
