// The memory window of the selected Keyvaro unit, as the document's memory cells see it. The data
// manager of the link holds the windows and installs itself here; without it the memory cells are
// empty of data and nothing can be edited.
#pragma once

#include <cstdint>

class IMemoryWindow
{
public:
    // A memory read returns this many bytes, so a window covers base to base + 254.
    static constexpr int WINDOW_SIZE = 255;

    virtual ~IMemoryWindow() = default;

    // The first address of the selected unit's window and the number of bytes it covers.
    virtual std::uint32_t GetWindowBase() const = 0;
    virtual int GetWindowSize() const = 0;

    // By offset in the window (0 to size - 1): the byte last read, the value an edit gave it, and
    // whether it carries an edit not yet written.
    virtual std::uint8_t GetWindowByte(int nOffset) const = 0;
    virtual std::uint8_t GetNewValue(int nOffset) const = 0;
    virtual bool IsByteChanged(int nOffset) const = 0;
    virtual void SetByteChanged(int nOffset, bool bChanged) = 0;

    // An edited byte: accepted only online, for a value below 256 and an address inside the
    // selected unit's window (also when the byte already holds the value); false otherwise.
    virtual bool SetMemoryByte(std::uint32_t address, int value) = 0;
};

// The installed window; null when none is. The installer keeps it alive until it uninstalls it
// (installs null). UI thread only.
void InstallMemoryWindow(IMemoryWindow* pWindow);
IMemoryWindow* GetMemoryWindow();
