/*
 * Keeps one plain pointer, null until the first install; a later install replaces it.
 */
#include "model/alphachooser.h"

namespace {

IAlphaChooser* g_pAlphaChooser = nullptr;

} // namespace

void InstallAlphaChooser(IAlphaChooser* pChooser)
{
    g_pAlphaChooser = pChooser;
}

IAlphaChooser* GetAlphaChooser()
{
    return g_pAlphaChooser;
}
