#pragma once
// Test bit streams for the transmitter simulation: a maximal-length
// pseudo-random sequence and the alternating 1010... pattern.

#include "core/containers.h"

class BinaryDataSource {
public:
    BinaryDataSource() = default;
    BinaryDataSource(const BinaryDataSource&) = delete;
    BinaryDataSource& operator=(const BinaryDataSource&) = delete;
    virtual ~BinaryDataSource() = default;

    // Restarts the sequence.
    virtual void Reset() = 0;
    // The next bit, 0 or 1.
    virtual int NextBit() = 0;
    virtual void SetBitsPerSymbol(int n) { m_bitsPerSymbol = n; }
    // The next symbol value.
    virtual int NextSymbol() = 0;

    int GetBitsPerSymbol() const { return m_bitsPerSymbol; }

protected:
    int m_bitsPerSymbol = 1;
};

// The 2^r − 1 bits of a linear feedback shift register of order r, generated
// whole at construction.
class prbsDataSource : public BinaryDataSource {
public:
    explicit prbsDataSource(int order);

    void Reset() override { m_position = 0; }
    int NextBit() override;
    // The next bits-per-symbol bits, the first as the least significant.
    int NextSymbol() override;

    int GetLength() const { return m_length; }
    const Vector<char>& GetBits() const { return m_bits; }

    // Fills bits with the whole sequence of order r (2^r − 1 bits, starting
    // from the register all ones). Orders outside 2..30 give no bits.
    static void Generate(Vector<char>& bits, int r);

private:
    Vector<char> m_bits;
    int m_length = 0;
    int m_position = 0;
};

// 1, 0, 1, 0, ... one bit per symbol whatever the bits per symbol.
class clockDataSource : public BinaryDataSource {
public:
    void Reset() override { m_state = 0; }
    int NextBit() override {
        m_state ^= 1;
        return m_state;
    }
    int NextSymbol() override { return NextBit(); }

private:
    int m_state = 0;
};
