/*
 * Builds and reads an enciphered chip library made of records, each with a header of three
 * little-endian 32-bit words (marker, record number, body length), then, for records other than
 * number 0, kChipLibExtraHeader zero bytes, then the body passed through DecFilter.
 * BuildChipLibraryFile writes the index of chip names as record 0 and the chip records after it.
 * ReadChipLibraryRecord walks the records from the start, checking each header, until it reaches
 * the number asked for. A bad marker, a bad length or too few bytes raises
 * LibException::Corrupted.
 */
#include "chipdata/chip_library.h"

#include "platform/archive.h"

namespace {

// Writes the lowest byte first, so 0x11223344 becomes 44 33 22 11; GetWord reverses this.
void PutWord(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The caller must already have checked that at + 3 lies inside `in`.
std::uint32_t GetWord(const std::vector<std::uint8_t>& in, std::size_t at) {
    return std::uint32_t(in[at]) | (std::uint32_t(in[at + 1]) << 8) | (std::uint32_t(in[at + 2]) << 16) |
           (std::uint32_t(in[at + 3]) << 24);
}

// Enciphers one record and appends its header and body. Record 0 gets no extra header bytes, which
// matches the reader, since it skips them only when the number is not 0.
void AppendRecord(std::vector<std::uint8_t>& out, std::int32_t number, const std::vector<std::uint8_t>& plain,
                  const DecFilter& filter) {
    const std::vector<std::uint8_t> body = filter.Encode(plain.data(), plain.size());
    // The reader refuses a body longer than kChipLibMaxBody, so the builder refuses to write one.
    if (body.size() > static_cast<std::size_t>(kChipLibMaxBody)) throw LibException(LibException::Corrupted);
    PutWord(out, kChipLibraryMarker);
    PutWord(out, static_cast<std::uint32_t>(number));
    PutWord(out, static_cast<std::uint32_t>(body.size()));
    // The extra header words of a chip record carry no meaning for the reader;
    // the builder leaves them zero.
    if (number != 0) out.insert(out.end(), kChipLibExtraHeader, 0);
    out.insert(out.end(), body.begin(), body.end());
}

} // namespace

std::vector<std::uint8_t> BuildChipLibraryFile(const std::vector<std::string>& names,
                                               const std::vector<std::vector<std::uint8_t>>& chipRecords,
                                               const ChipLibraryKey& key) {
    DecFilter filter;
    // If the filter rejects the key, the build fails instead of writing a file that could not be
    // read.
    if (!filter.SetKey(key)) throw LibException(LibException::Corrupted);
    Archive index;
    index.WriteCount(names.size());
    for (const std::string& name : names)
        index << name;

    std::vector<std::uint8_t> out;
    // The index must come first as record 0, because the reader treats any other first number as
    // damage. Chip i of chipRecords becomes record i + 1.
    AppendRecord(out, 0, index.Bytes(), filter);
    for (std::size_t i = 0; i < chipRecords.size(); ++i)
        AppendRecord(out, static_cast<std::int32_t>(i + 1), chipRecords[i], filter);
    return out;
}

std::vector<std::uint8_t> ReadChipLibraryRecord(const std::vector<std::uint8_t>& file, int recordNumber,
                                                const DecFilter& filter) {
    std::size_t pos = 0;
    // The loop ends only by returning the record or by throwing. A number that is not in the file
    // runs past the last record and fails the 12-byte check.
    for (bool first = true;; first = false) {
        // Every advance of pos is checked against the size first, so pos never passes file.size()
        // and this subtraction cannot wrap.
        if (file.size() - pos < 12) throw LibException(LibException::Corrupted);
        const std::uint32_t marker = GetWord(file, pos);
        const auto number = static_cast<std::int32_t>(GetWord(file, pos + 4));
        const auto length = static_cast<std::int32_t>(GetWord(file, pos + 8));
        pos += 12;
        if (marker != kChipLibraryMarker) throw LibException(LibException::Corrupted);
        if (first && number != 0) throw LibException(LibException::Corrupted);
        // The body must be whole cipher blocks, as Encode produced it.
        if (length < 0 || length > kChipLibMaxBody || length % DecFilter::kCipherBlockBytes != 0)
            throw LibException(LibException::Corrupted);
        if (number != 0) {
            if (file.size() - pos < static_cast<std::size_t>(kChipLibExtraHeader))
                throw LibException(LibException::Corrupted);
            pos += kChipLibExtraHeader;
        }
        if (file.size() - pos < static_cast<std::size_t>(length)) throw LibException(LibException::Corrupted);
        if (number == recordNumber) {
            std::vector<std::uint8_t> plain(
                static_cast<std::size_t>(filter.Decode(nullptr, length, nullptr, 0)));
            const int got =
                filter.Decode(file.data() + pos, length, plain.data(), static_cast<int>(plain.size()));
            // An empty body deciphers to nothing, which no record can be.
            if (got == 0) throw LibException(LibException::Corrupted);
            return plain;
        }
        // Skips the body of a record that is not the one asked for.
        pos += static_cast<std::size_t>(length);
    }
}
