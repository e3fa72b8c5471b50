// The buffers allocate with the nothrow form of new[]; the tests of this
// folder replace it (BufferTest.cpp) so that they can count those
// allocations and make the k-th of them fail.
#pragma once

// Allocations still to succeed; 0 makes the next one fail, -1: never fail.
extern int g_nothrowAllocationsLeft;
// Every nothrow new[] made so far.
extern long g_nothrowAllocations;
