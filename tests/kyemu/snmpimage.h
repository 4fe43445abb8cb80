// The Keyvaro's SNMP agent settings in their 1006-byte image, sealed by a CRC-16/MODBUS.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kyemu {

struct SnmpSettings
{
    QString name;               // at most 255 characters travel
    QString location;           // 255
    QString contact;            // 255
    QString readOnlyCommunity;  // 64
    QString readWriteCommunity; // 64
    QString trapCommunity;      // 64
    bool useValidHosts = false;
    std::vector<std::uint32_t> trapTargets; // IPv4 in host order; at most 5 travel, 0 entries are skipped
    std::vector<std::uint32_t> validHosts;

    friend bool operator==(const SnmpSettings&, const SnmpSettings&) = default;
};

// CRC-16/MODBUS (reflected 0xA001, initial 0xFFFF) in its usual numeric form.
std::uint16_t Crc16Modbus(std::span<const std::uint8_t> bytes);

// True for a 1006-byte image whose last two bytes seal the rest (low CRC byte first).
bool SnmpImageValid(const QByteArray& image);

QByteArray EncodeSnmpImage(const SnmpSettings& settings);
// Nothing for an image of the wrong size or with a bad CRC.
std::optional<SnmpSettings> DecodeSnmpImage(const QByteArray& image);

} // namespace kyemu
