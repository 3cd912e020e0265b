// Single-precision sine and cosine that give the same bits on every system.
// The jitter's offsets must not depend on the C library: these evaluate the
// float functions the way the GNU C library does (a double-precision
// polynomial after a reduction by pi/2), so a Windows build, whose library
// rounds differently, writes the same positions as a Linux build.
#pragma once

// Same bits as the GNU C library's sinf and cosf for |x| < 120 (the jitter's
// angles stay within [-pi, pi]); beyond that the C library's own.
float PortableSin(float x);
float PortableCos(float x);

// The sine and cosine the jitter uses: the C library's where it is the GNU
// one, the portable ones elsewhere.
float JitterSin(float x);
float JitterCos(float x);
