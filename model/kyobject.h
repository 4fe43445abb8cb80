// The common base of the setup objects: a change-flag word and the record operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Flag bits above the per-field modified bits of every setup object.
inline constexpr std::uint32_t OBJF_MODIFIED = 0x2000;     // some field is modified
inline constexpr std::uint32_t OBJF_INCLUDED = 0x4000;     // in the setup file being read or written
inline constexpr std::uint32_t OBJF_PARTIAL_SAVE = 0x8000; // chosen for a partial save

// The setup-file record of every object; some classes also have a wide-name record of another size.
inline constexpr std::size_t KY_RECORD_SIZE = 32;

class CKYObject
{
public:
    virtual ~CKYObject();

    // The size of the span selects the record: the class's wide-name size gives the wide record,
    // any other size the 32-byte record. Both return the number of bytes consumed or written, and 0
    // (touching nothing) when the span is shorter than the record.
    virtual std::size_t ReadRecord(std::span<const unsigned char> rec, bool bMarkModified) = 0;
    virtual std::size_t WriteRecord(std::span<unsigned char> rec, bool bClearModified) = 0;

    // By default every field has one bit of the flag word (AllFieldBits, FieldModifiedBit); a class
    // that keeps its change state otherwise overrides these.
    virtual bool IsModified() const { return (m_flags & AllFieldBits()) != 0; }
    // FLD_OBJECT asks for any field; an id the class does not know gives false.
    virtual bool IsFieldModified(int nField) const;
    // FLD_OBJECT sets or clears every field; an id the class does not know changes nothing.
    // OBJF_MODIFIED then follows IsModified.
    virtual void SetFieldModified(int nField, bool bModified);
    virtual void ClearModified() { m_flags &= ~(AllFieldBits() | OBJF_MODIFIED); }
    virtual void SetAllModified() { m_flags |= AllFieldBits() | OBJF_MODIFIED; }

    std::uint32_t GetFlags() const { return m_flags; }
    bool HasFlags(std::uint32_t bits) const { return (m_flags & bits) != 0; }
    void SetFlags(std::uint32_t bits, bool bSet) { m_flags = bSet ? (m_flags | bits) : (m_flags & ~bits); }

protected:
    CKYObject() = default;
    CKYObject(const CKYObject&) = default;
    CKYObject& operator=(const CKYObject&) = default;

    // The per-field modified bits of the class: all of them, and the one of a field id (0 for an id
    // without one, FLD_OBJECT included).
    virtual std::uint32_t AllFieldBits() const { return 0; }
    virtual std::uint32_t FieldModifiedBit(int /*nField*/) const { return 0; }

    // Keeps OBJF_MODIFIED equal to IsModified after a change of the per-field state.
    void SyncModifiedFlag() { SetFlags(OBJF_MODIFIED, IsModified()); }

    std::uint32_t m_flags = 0;
};
