// The random source of the particle modifiers: a fixed table of raw
// Mersenne Twister outputs (seed 1), read through a cursor as floats in [0, 1].
#pragma once

#include <boost/random/mersenne_twister.hpp>
#include <boost/scoped_array.hpp>

#include <cstdint>

// The same cursor position gives the same values in every instance, render
// and machine. Not copyable (the table is owned exclusively); not safe for
// concurrent use, since draws and moves write the cursor.
class mtf_rand
{
public:
    mtf_rand();                     // a table of 10000 entries
    explicit mtf_rand(unsigned n);  // a table of n entries (at least 5)
    ~mtf_rand();

    // Rebuilds the table: sizes below 5 become 5, the engine is reseeded
    // with 1 and the cursor returns to 0. The new array is obtained before
    // the old one is released, so a failed allocation keeps the old table.
    void resize(unsigned n);
    // Places the cursor at entry i modulo the table size.
    void move(unsigned i);
    // The next table entry divided by max(), in single precision; after the
    // last entry the first one is read.
    float operator()();
    // The engine's largest output, 2^32 - 1.
    uint32_t max() const;

    uint32_t _Cursor;
    uint32_t _Size;
    boost::random::mt11213b _Engine;
    boost::scoped_array<uint32_t> _Values;
};
